// The screen check: every page of the factory and a message box, rendered headless on the screens
// people have, from 1024 x 576 to 4K and from 4:3 to 21:9. The main window takes the rectangle and
// design aspect the program gives it on that screen; the pages scale themselves to it as they do
// in the program. On every screen and in both languages, a main window outside the screen, a
// visible control outside the main window, two visible controls that overlap (declared layers
// aside), a text wider or taller than where its control draws it and a caption the layout gives
// left empty fail the check; on the sizes people have (720p, 1080p, 4K) each page is drawn and
// read too: a control's text (a combo box's as the box draws it), a text the page draws itself
// (title, subtitle, clock, its own lines) below 4.5:1 against the pixels under it, a combo box's
// item cut, or a pixel of the colour key fails.
// With CORVEXA_SCREEN_CHECK_OUT set, each render is written there as a PNG a person can look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/testing/process_home.h"
#include "platform/testing/test_rows.h"
#include "platform/user/controls.h"
#include "platform/user/screen.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/main_page.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/control/testing/fake_control_device.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/scan_host.h"
#include "player/pages/scan/vyl_scan_device.h"
#include "player/pages/settings_av/picture/av_page_host.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/vyl_record_page_host.h"
#include "player/pages/settings_general/setting_program_group_page.h"
#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/shell/frame_geometry.h"
#include "player/shell/program/player_pages.h"
#include "player/ui/controls/bars/style_info.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/basic/file_list_label.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/basic/month_label.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/controls/combo/vyl_combo_box.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/images.h"

namespace screen_check_test {

namespace {

// The pages as the program builds them.
const PageFactory& Pages() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterPlayerPages(f);
    return f;
  }();
  return factory;
}

struct Screen {
  int cx, cy;
};
constexpr Screen kScreens[] = {{1280, 720}, {1920, 1080}, {3840, 2160}, {1024, 576}, {1024, 768},
                               {1280, 1024}, {1366, 768}, {1680, 1050}, {2560, 1080}};
std::string Name(const Screen& s) { return std::to_string(s.cx) + "x" + std::to_string(s.cy); }

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// Every visible child of `parent` that is not whole inside `bounds` (screen coordinates), as
// "id (rect)".
std::vector<std::string> ControlsOutside(HWND parent, const RECT& bounds) {
  std::vector<std::string> outside;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    if (!Inside(r, bounds)) outside.push_back(std::to_string(::GetDlgCtrlID(child)) + " " + Text(r));
  }
  return outside;
}

void Settle() {
  MSG msg;
  for (int round = 0; round < 4; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    PaintPending();
  }
}

// The composed screen's pixels inside the rectangle `area` (screen coordinates), row by row, as
// composed (0xAARRGGBB); what lies off the screen is black. Copied and compared a row at a time:
// a 4K screen is eight million pixels, and this program is built without optimisation.
// Pixel buffers kept for the next picture of their size: a fresh 4K buffer costs more in page
// faults than the copy into it.
struct SpareBuffer {
  size_t count;
  std::unique_ptr<uint32_t[]> pixels;
};
std::vector<SpareBuffer>& SpareBuffers() {
  static std::vector<SpareBuffer> spare;
  return spare;
}

struct Picture {
  RECT area{};
  size_t count = 0;
  std::unique_ptr<uint32_t[]> pixels;

  explicit Picture(const RECT& r)
      : area(r),
        count(static_cast<size_t>(std::max<LONG>(0, r.right - r.left)) *
              static_cast<size_t>(std::max<LONG>(0, r.bottom - r.top))) {
    std::vector<SpareBuffer>& spare = SpareBuffers();
    const auto found = std::find_if(spare.begin(), spare.end(), [&](const SpareBuffer& b) { return b.count == count; });
    if (found != spare.end()) {
      pixels = std::move(found->pixels);
      spare.erase(found);
    } else {
      pixels = std::make_unique_for_overwrite<uint32_t[]>(std::max<size_t>(count, 1));
    }
  }
  Picture(Picture&&) = default;
  Picture& operator=(Picture&& other) {
    Keep();
    area = other.area;
    count = other.count;
    pixels = std::move(other.pixels);
    return *this;
  }
  ~Picture() { Keep(); }

  LONG Width() const { return area.right - area.left; }
  const uint32_t* Row(LONG y) const { return pixels.get() + static_cast<size_t>(y - area.top) * Width(); }
  // The pixel at (x, y), inside `area`, as 0x00RRGGBB.
  uint32_t At(LONG x, LONG y) const { return Row(y)[x - area.left] & 0xFFFFFFu; }
  bool SameAs(const Picture& other) const {
    return EqualRect(&area, &other.area) && std::memcmp(pixels.get(), other.pixels.get(), count * 4) == 0;
  }

 private:
  void Keep() {
    if (pixels == nullptr) return;
    std::vector<SpareBuffer>& spare = SpareBuffers();
    if (spare.size() >= 4) spare.erase(spare.begin());
    spare.push_back({count, std::move(pixels)});
  }
};

Picture Take(const RECT& r) {
  Picture picture(r);
  std::memset(picture.pixels.get(), 0, picture.count * 4);
  HBITMAP surface = ComposeScreen();
  DIBSECTION section{};
  if (surface == nullptr || ::GetObjectW(surface, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBits == nullptr)
    return picture;
  const LONG width = section.dsBm.bmWidth, height = std::abs(section.dsBm.bmHeight);
  const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
  const LONG left = std::max<LONG>(r.left, 0), right = std::min(r.right, width);
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min(r.bottom, height) && left < right; ++y)
    std::memcpy(picture.pixels.get() + static_cast<size_t>(y - r.top) * (r.right - r.left) + (left - r.left),
                bits + static_cast<size_t>(y) * width + left, static_cast<size_t>(right - left) * 4);
  return picture;
}

// Relative luminance of a 0x00RRGGBB pixel (sRGB), each channel's linear value from a table.
double Luminance(uint32_t v) {
  static const std::vector<double> linear = [] {
    std::vector<double> table(256);
    for (int c = 0; c < 256; ++c) {
      const double s = static_cast<double>(c) / 255.0;
      table[static_cast<size_t>(c)] = s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    }
    return table;
  }();
  return 0.2126 * linear[v >> 16 & 0xFFu] + 0.7152 * linear[v >> 8 & 0xFFu] + 0.0722 * linear[v & 0xFFu];
}

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// A text against what lies under it, from the screen drawn with the text (`with`) and without
// it (`without`), inside `within` (screen coordinates): the pixels that differ are the text; its
// colour is the one that differs most from what lies under it (a glyph's core, not an
// anti-aliased edge), and the background is what `without` shows inside the box of the glyph
// cores (so an image drawn and hidden with the text, as the title's end cap, is not taken for its
// background). The contrast is the one a tenth of those background pixels fall below; 0 when no
// text differs.
double DifferenceContrast(const Picture& with, const Picture& without, const RECT& within) {
  RECT r{};
  if (!EqualRect(&with.area, &without.area) || !IntersectRect(&r, &within, &with.area)) return 0;
  // The box of every changed pixel first, a row at a time (most rows do not change).
  RECT changed{r.right, r.bottom, r.left, r.top};
  const size_t rowBytes = static_cast<size_t>(r.right - r.left) * 4;
  for (LONG y = r.top; y < r.bottom; ++y) {
    const uint32_t* a = with.Row(y) + (r.left - with.area.left);
    const uint32_t* b = without.Row(y) + (r.left - with.area.left);
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    LONG first = 0, last = r.right - r.left - 1;
    while (first <= last && ((a[first] ^ b[first]) & 0xFFFFFFu) == 0) ++first;
    while (last >= first && ((a[last] ^ b[last]) & 0xFFFFFFu) == 0) --last;
    if (first > last) continue;
    changed = RECT{std::min(changed.left, r.left + first), std::min(changed.top, y),
                   std::max(changed.right, r.left + last + 1), std::max(changed.bottom, y + 1)};
  }
  if (changed.right <= changed.left) return 0;
  auto differs = [](uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return most > 24;
  };
  double textLuminance = 0, widest = -1;
  for (LONG y = changed.top; y < changed.bottom; ++y)
    for (LONG x = changed.left; x < changed.right; ++x) {
      const uint32_t a = with.At(x, y), b = without.At(x, y);
      if (!differs(a, b)) continue;
      const double difference = std::fabs(Luminance(a) - Luminance(b));
      if (difference > widest) widest = difference, textLuminance = Luminance(a);
    }
  if (widest < 0) return 0;
  RECT box{changed.right, changed.bottom, changed.left, changed.top};
  for (LONG y = changed.top; y < changed.bottom; ++y)
    for (LONG x = changed.left; x < changed.right; ++x) {
      const uint32_t a = with.At(x, y);
      if (!differs(a, without.At(x, y)) || std::fabs(Luminance(a) - textLuminance) > 0.1) continue;
      box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  std::vector<double> under;
  under.reserve(static_cast<size_t>(box.right - box.left) * static_cast<size_t>(box.bottom - box.top));
  for (LONG y = box.top; y < box.bottom; ++y)
    for (LONG x = box.left; x < box.right; ++x) under.push_back(Contrast(textLuminance, Luminance(without.At(x, y))));
  std::nth_element(under.begin(), under.begin() + static_cast<std::ptrdiff_t>(under.size() / 10), under.end());
  return under[under.size() / 10];
}

// Whether `text`, drawn as a control draws it (its font and `format`, in `room` of its design
// units), shows whole where it shows (`shown`: the room, or the control's box for a text drawn
// unclipped): the text's advance no wider than the room, its glyphs' ink no higher or lower than
// `shown` (a line taller than its room is not cut while its glyphs stay inside; a glyph's faint
// edge is not ink, nor a letter's overhang past its advance). Nothing when whole; else the text's
// box, its advance across and its ink down.
std::optional<RECT> InkOutside(CFont* font, const CString& text, const RECT& room, UINT format, const RECT& shown) {
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return RECT{};
  const HDC hdc = dc.GetSafeHdc();
  CFont* oldFont = font != nullptr ? dc.SelectObject(font) : nullptr;
  RECT need = room;
  ::DrawTextW(hdc, text.GetString(), text.GetLength(), &need, format | DT_CALCRECT);
  const int margin = static_cast<int>(std::max({need.right - need.left, need.bottom - need.top, room.right - room.left,
                                                room.bottom - room.top})) + 8;
  const int width = static_cast<int>(shown.right - shown.left) + 2 * margin;
  const int height = static_cast<int>(std::max(shown.bottom - shown.top, need.bottom - need.top)) + 2 * margin;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP surface = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (surface == nullptr || bits == nullptr) {
    if (oldFont != nullptr) dc.SelectObject(oldFont);
    return RECT{};
  }
  auto* pixels = static_cast<uint32_t*>(bits);  // a new section is all zero
  HGDIOBJ oldBitmap = ::SelectObject(hdc, surface);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, RGB(255, 255, 255));
  const int dx = margin - static_cast<int>(shown.left), dy = margin - static_cast<int>(shown.top);
  RECT at = room;
  OffsetRect(&at, dx, dy);
  ::DrawTextW(hdc, text.GetString(), text.GetLength(), &at, format | DT_NOCLIP);
  RECT ink{width, height, -1, -1};
  // Most rows of the margins stay blank: compared whole, not pixel by pixel.
  const std::vector<uint32_t> blank(static_cast<size_t>(width), 0u);
  for (int y = 0; y < height; ++y) {
    if (std::memcmp(pixels + static_cast<size_t>(y) * width, blank.data(), blank.size() * sizeof(uint32_t)) == 0)
      continue;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixels[static_cast<size_t>(y) * width + x];
      if ((v >> 16 & 0xFF) < 128 && (v >> 8 & 0xFF) < 128 && (v & 0xFF) < 128) continue;
      ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                 std::max<LONG>(ink.bottom, y + 1)};
    }
  }
  ::SelectObject(hdc, oldBitmap);
  ::DeleteObject(surface);
  if (oldFont != nullptr) dc.SelectObject(oldFont);
  if (ink.right < 0) return std::nullopt;
  OffsetRect(&ink, -dx, -dy);
  const RECT box{room.left, ink.top, room.left + (need.right - need.left), ink.bottom};
  if (need.right - need.left <= room.right - room.left && ink.top >= shown.top && ink.bottom <= shown.bottom)
    return std::nullopt;
  return box;
}

// A combo box's items and where it draws the selected one: its own paint code draws the text
// (an editable box's field is a window of its own, measured as any control).
struct ComboText {
  std::vector<CString> items;
  int selection = -1;
  RECT room{};
  int height = 0;  // the box's, in design units
  UINT format = 0;  // how the box draws its text
  CFont* font = nullptr;
  std::function<void(int)> select;
};

std::optional<ComboText> ComboTexts(CWnd* control) {
  ComboText combo;
  if (auto* box = dynamic_cast<CBitmapComboBox*>(control)) {
    if (box->BuddyEdit() != nullptr) return std::nullopt;
    for (int i = 0; i < box->GetCount(); ++i) box->GetLBText(i, combo.items.emplace_back());
    combo.selection = box->GetCurSel();
    combo.room = box->TextRect();
    combo.height = box->GetDesignSize().cy;
    combo.format = box->textFormat;
    combo.font = box->GetFont();
    combo.select = [box](int index) { box->SetCurSel(index); };
    return combo;
  }
  if (auto* spin = dynamic_cast<CVylComboBox*>(control)) {
    for (int i = 0; i < spin->GetCount(); ++i) spin->GetLBText(i, combo.items.emplace_back());
    combo.selection = spin->GetCurSel();
    combo.room = spin->TextRect();
    combo.height = spin->GetDesignSize().cy;
    combo.format = spin->textFormat;
    combo.font = spin->GetFont();
    combo.select = [spin](int index) { spin->SetCurSel(index); };
    return combo;
  }
  return std::nullopt;
}

// The selected item's text against what lies under it: the box drawn with its selection and
// again with none. 0 when nothing is selected or the item is a colour bar, not a text.
double ComboTextContrast(CWnd* control, const ComboText& combo) {
  if (combo.selection < 0 || combo.selection >= static_cast<int>(combo.items.size()) ||
      IsColorBar(combo.items[static_cast<size_t>(combo.selection)]))
    return 0;
  RECT r{};
  control->GetWindowRect(&r);
  const Picture with = Take(r);
  combo.select(-1);
  control->Invalidate(TRUE);
  Settle();
  const Picture without = Take(r);
  combo.select(combo.selection);
  control->Invalidate(TRUE);
  Settle();
  return DifferenceContrast(with, without, r);
}

// The items whose glyphs, in the box's font and as the box draws them, fall outside where it shows
// them (its text's room, in design units), as "text" (its ink's box outside the room).
std::vector<std::string> ComboItemsCut(const ComboText& combo) {
  std::vector<std::string> cut;
  const RECT shown = (combo.format & DT_NOCLIP) != 0 ? RECT{0, 0, combo.room.right + 61, combo.height} : combo.room;
  for (const CString& item : combo.items) {
    if (item.IsEmpty() || IsColorBar(item)) continue;
    if (const std::optional<RECT> ink = InkOutside(combo.font, item, combo.room, combo.format, shown))
      cut.push_back("\"" + item.ToUtf8() + "\" (" + Text(*ink) + " in " + Text(shown) + ")");
  }
  return cut;
}

// The texts a page draws itself in its bands (the title, the clock, the subtitle) against what
// lies under them, each hidden in turn and the screen compared: "what" and the contrast, for the
// texts the page shows. The clock goes first, so a second turning over cannot leak into the
// others.
struct BandText {
  std::string what;
  double contrast;
};

std::vector<BandText> BandTextContrasts(CWnd& host, CVylPage* page, const RECT& client) {
  // The top bar and the subtitle band under it, on the screen and in the window.
  const PageLayoutValues& layout = CVylPage::Layout();
  RECT bands = client;
  bands.bottom = std::min<LONG>(
      client.bottom,
      client.top + static_cast<LONG>(static_cast<float>(layout.topBarHeight + layout.subtitleBandHeight) * page->GetScaleY()) + 1);
  RECT inWindow = bands;
  OffsetRect(&inWindow, -client.left, -client.top);
  auto redraw = [&] {
    host.InvalidateRect(&inWindow, TRUE);
    Settle();
  };
  std::vector<BandText> found;
  Picture with = Take(bands);
  auto measure = [&](const char* what) {
    redraw();
    Picture without = Take(bands);
    const double contrast = DifferenceContrast(with, without, bands);
    if (contrast > 0) found.push_back({what, contrast});
    with = std::move(without);
  };
  const CString clock = page->GetClockText();
  const bool title = page->IsTitleVisible(), subtitle = page->IsSubtitleVisible();
  if (!clock.IsEmpty()) {
    page->ShowTime(FALSE);
    page->ShowDate(FALSE);
    measure("the clock");
  }
  if (subtitle) {
    page->ShowBkgSubtitle(FALSE, 0);
    measure("the subtitle");
  }
  if (title) {
    page->ShowBkgTitle(FALSE, 0);
    measure("the title");
  }
  // Back as the page had them (a date has letters or '/', a time ':'), drawn at its next paint.
  if (title) page->ShowBkgTitle(TRUE, 0);
  if (subtitle) page->ShowBkgSubtitle(TRUE, 0);
  const std::string shown = clock.ToUtf8();
  page->ShowDate(shown.find_first_of("/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != std::string::npos);
  page->ShowTime(shown.find(':') != std::string::npos);
  host.InvalidateRect(&inWindow, TRUE);
  return found;
}

// The page under its bands (the clock's second cannot change there), on the screen.
RECT BelowTheBands(CVylPage* page, const RECT& client) {
  const PageLayoutValues& layout = CVylPage::Layout();
  RECT below = client;
  below.top = std::min<LONG>(
      client.bottom,
      client.top + static_cast<LONG>(static_cast<float>(layout.topBarHeight + layout.subtitleBandHeight) * page->GetScaleY()) + 1);
  return below;
}

// Repainted until the page stands still (a logo that grows, a caption that rises, each a step
// per paint), at most `rounds` times.
void LetThePageSettle(CWnd& host, CVylPage* page, const RECT& client, int rounds = 80) {
  const RECT below = BelowTheBands(page, client);
  Picture last = Take(below);
  for (int round = 0; round < rounds; ++round) {
    host.Invalidate(TRUE);
    Settle();
    Picture now = Take(below);
    if (now.SameAs(last)) return;
    last = std::move(now);
  }
}

// The texts a page draws with its own paint code under its bands (the about page's lines, the
// main menu's caption), hidden and the screen compared: their contrast with what lies under
// them, 0 when the page draws none.
double OwnTextContrast(CWnd& host, CVylPage* page, const RECT& client) {
  const RECT below = BelowTheBands(page, client);
  const Picture with = Take(below);
  page->ShowOwnTexts(FALSE);
  host.Invalidate(TRUE);
  Settle();
  const Picture without = Take(with.area);
  page->ShowOwnTexts(TRUE);
  host.Invalidate(TRUE);
  Settle();
  return DifferenceContrast(with, without, below);
}

// A frame a page draws round a group of its controls: whole inside the window, and seen, its
// panel or its line standing 3:1 from the page beside it (at the middle of its left edge).
// "" when it is; else what is wrong.
std::string FrameFault(const CVylPage& page, const RECT& designFrame, const RECT& client) {
  RECT frame{};
  page.ScaleRect(&designFrame, &frame);
  OffsetRect(&frame, client.left, client.top);
  if (!Inside(frame, client)) return "the frame " + Text(frame) + " leaves the window " + Text(client);
  const int y = (frame.top + frame.bottom) / 2, edge = std::max(2, (frame.right - frame.left) / 100);
  auto at = [](int x, int y) {
    const COLORREF c = ScreenPixel(x, y);
    return Luminance(static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c));
  };
  const double beside = at(frame.left - edge, y);
  double most = 0;
  for (int x = frame.left; x < frame.left + 3 * edge; ++x)
    most = std::max(most, Contrast(beside, at(x, y)));
  if (most < 3.0) return "the frame " + Text(frame) + " stands " + std::to_string(most) + ":1 from the page";
  return "";
}

// Pairs of visible controls that overlap, as "a (rect) and b (rect)", but for the pairs a page
// lays one over the other on purpose.
struct Layer {
  int page, lower, upper;
};
constexpr Layer kDeclaredLayers[] = {
    {0, 0, 0},  // none yet
};

std::vector<std::string> OverlappingControls(HWND parent, int page) {
  struct Shown {
    int id;
    RECT rect;
  };
  std::vector<Shown> shown;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    shown.push_back({::GetDlgCtrlID(child), r});
  }
  std::vector<std::string> found;
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      RECT both{};
      if (!::IntersectRect(&both, &shown[i].rect, &shown[j].rect)) continue;
      const int a = shown[i].id, b = shown[j].id;
      const bool declared = std::any_of(std::begin(kDeclaredLayers), std::end(kDeclaredLayers), [&](const Layer& l) {
        return l.page == page && ((l.lower == a && l.upper == b) || (l.lower == b && l.upper == a));
      });
      if (!declared)
        found.push_back(std::to_string(a) + " " + Text(shown[i].rect) + " and " + std::to_string(b) + " " +
                        Text(shown[j].rect));
    }
  }
  return found;
}

// The texts their control cannot hold: whose glyphs fall outside where the control draws them (a
// label's design box, a button's or check box's caption box), in its font and as it draws them
// (design units). A text the control shortens with an ellipsis is held. As "id \"text\" (its ink's
// box outside the room)".
std::vector<std::string> TextsCut(HWND parent) {
  std::vector<std::string> cut;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    auto* control = dynamic_cast<CCommonControl*>(CWnd::FromHandlePermanent(child));
    if (control == nullptr || control->GetFont() == nullptr) continue;
    const RECT box{0, 0, control->GetDesignSize().cx, control->GetDesignSize().cy};
    RECT room = box;
    UINT format = control->textFormat;
    if (const auto* button = dynamic_cast<const CEffectButton*>(control)) {
      button->GetTextRect(&room);
    } else if (dynamic_cast<const CMonthLabel*>(control) != nullptr) {
      continue;  // it draws a month's name, not its text
    } else if (dynamic_cast<const CFileListLabel*>(control) != nullptr) {
      format = (format | DT_WORDBREAK) & ~static_cast<UINT>(DT_SINGLELINE | DT_VCENTER);  // as it draws its text
    } else if (dynamic_cast<const CLabel*>(control) == nullptr) {
      continue;
    }
    CString text;
    control->GetWindowText(text);
    if (text.IsEmpty() || room.right <= room.left || room.bottom <= room.top) continue;
    const RECT shown = (format & DT_NOCLIP) != 0 ? box : room;
    if (const std::optional<RECT> ink = InkOutside(control->GetFont(), text, room, format, shown))
      cut.push_back(std::to_string(control->GetDlgCtrlID()) + " \"" + text.ToUtf8() + "\" (" + Text(*ink) +
                    " in " + Text(shown) + ")");
  }
  return cut;
}

// The labels and buttons the page's layout gives a caption that show none, by id.
std::vector<int> CaptionsLeftEmpty(HWND parent, const CVylPage& page) {
  std::vector<int> empty;
  const CUiCtrlList* layout = page.GetLayout();
  if (layout == nullptr) return empty;
  for (int i = 0; i < layout->GetCount(); ++i) {
    const UiCtrlEntry* entry = layout->GetEntry(static_cast<unsigned>(i));
    if (entry == nullptr || entry->caption.IsEmpty()) continue;
    HWND child = ::GetDlgItem(parent, entry->id);
    if (child == nullptr || !::IsWindowVisible(child)) continue;
    CWnd* control = CWnd::FromHandlePermanent(child);
    if (dynamic_cast<CLabel*>(control) == nullptr && dynamic_cast<CEffectButton*>(control) == nullptr) continue;
    CString shown;
    control->GetWindowText(shown);
    if (shown.IsEmpty()) empty.push_back(entry->id);
  }
  return empty;
}

// The pixels of the controls' colour key (magenta) a picture shows: a layered or keyed image
// drawn without its key.
size_t ColourKeyPixels(const Picture& picture) {
  size_t found = 0;
  const uint32_t* p = picture.pixels.get();
  const uint32_t* end = p + static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.area.bottom - picture.area.top);
  for (; p != end; ++p) found += (*p & 0xFFFFFFu) == 0xFF00FFu ? 1 : 0;
  return found;
}

// Every text of the page's visible, enabled controls against what lies under it, each from the
// control drawn with its text and again without (so a control that changes with its text, as a
// menu's button, is measured as it shows): a control's window text, a combo box's selected item
// (drawn by the box), a field's text inside a control. Each as the control, what it shows and the
// contrast; 0 when nothing differs.
struct ControlText {
  CWnd* control;
  CString text;
  double contrast;
};

std::vector<ControlText> ControlTextContrasts(HWND parent, const RECT& client) {
  struct Shown {
    CWnd* control;  // named in the result
    RECT rect;
    CString text;
    std::function<void(bool)> show;
  };
  std::vector<Shown> shown;
  auto addWindowText = [&](CWnd* control, CWnd* window) {
    CString text;
    window->GetWindowText(text);
    if (text.IsEmpty()) return;
    RECT r{};
    window->GetWindowRect(&r);
    shown.push_back({control, r, text, [window, text](bool on) { window->SetWindowText(on ? text.GetString() : u""); }});
  };
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A greyed control says by its dimness that it does not answer now.
    if (!::IsWindowVisible(child) || !::IsWindowEnabled(child)) continue;
    CWnd* control = CWnd::FromHandle(child);
    addWindowText(control, control);
    if (const std::optional<ComboText> combo = ComboTexts(CWnd::FromHandlePermanent(child))) {
      const int selection = combo->selection;
      if (selection >= 0 && selection < static_cast<int>(combo->items.size()) &&
          !IsColorBar(combo->items[static_cast<size_t>(selection)])) {
        RECT r{};
        control->GetWindowRect(&r);
        auto select = combo->select;
        shown.push_back({control, r, combo->items[static_cast<size_t>(selection)],
                         [select, selection](bool on) { select(on ? selection : -1); }});
      }
    }
    // A field inside a control (an editable combo box's) shows its own text.
    for (HWND inner = ::GetWindow(child, GW_CHILD); inner != nullptr; inner = ::GetWindow(inner, GW_HWNDNEXT)) {
      if (::IsWindowVisible(inner) && ::IsWindowEnabled(inner)) addWindowText(control, CWnd::FromHandle(inner));
    }
  }
  std::vector<ControlText> found;
  for (const Shown& s : shown) {
    RECT r{};
    if (!::IntersectRect(&r, &s.rect, &client)) continue;
    const Picture with = Take(r);
    s.show(false);
    s.control->Invalidate(TRUE);
    Settle();
    const Picture without = Take(r);
    s.show(true);
    s.control->Invalidate(TRUE);
    Settle();
    // A control that draws itself anew at each paint (a list fading in) and not its window text
    // shows no text by the difference.
    if (!Take(r).SameAs(with)) continue;
    found.push_back({s.control, s.text, DifferenceContrast(with, without, r)});
  }
  return found;
}

// The screen as a PNG in CORVEXA_SCREEN_CHECK_OUT, when set; `window` drawn whole first (the
// read leaves the page's bands to be drawn at its next paint).
void SaveForAPerson(const std::string& name, CWnd* window = nullptr) {
  const char* out = std::getenv("CORVEXA_SCREEN_CHECK_OUT");
  if (out == nullptr || *out == 0) return;
  if (window != nullptr) {
    window->Invalidate(TRUE);
    Settle();
  }
  SaveScreenPng(std::string(out) + "/" + name + ".png");
}

// The homes of screen-check processes that ended without removing theirs (killed at a timeout,
// stopped by a sanitizer): only a later process can.
void RemoveHomesOfEndedChecks(const std::string& name) {
  const std::string prefix = name + "-";
  std::vector<std::filesystem::path> ended;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), failed)) {
    const std::string folder = entry.path().filename().string();
    if (folder.rfind(prefix, 0) != 0) continue;
    const std::string digits = folder.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (::kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH) ended.push_back(entry.path());
  }
  for (const std::filesystem::path& home : ended) std::filesystem::remove_all(home, failed);
}

// The recording-format pages' host over no card's device but for H.264, which it offers as a
// card with every profile and level the page lists would (the H.264 pages' own tests give a
// scripted card so).
class ScreenRecordHost : public CVylRecordPageHost {
 public:
  using CVylRecordPageHost::CVylRecordPageHost;
  BOOL GetH264SupportProfile(INT, BOOL, BOOL, INT, INT* profiles, INT* levels) override {
    *profiles = 1 | 2 | 4;
    *levels = 0xFFFF | 0x8000;
    return TRUE;
  }
  // Options, sizes, -, minimum and maximum bit rate, -, sample rates, audio bit rates, -.
  BOOL GetH264SupportFormat(INT, BOOL, BOOL, INT, INT, INT, INT out[9]) override {
    constexpr INT kOffers[9] = {3, 0xFF, 0, 300, 20000, 0, 7, 0xFFFF, 0};
    std::copy(std::begin(kOffers), std::end(kOffers), out);
    return TRUE;
  }
};

// The walk's card: one device with every input the pages ask for (analog TV, FM, S-Video,
// composite, DVB-T, DVB-S, DVB-C, component; HDMI and D-Sub), decoding every analog standard, as
// the control layer's scripted cards give it. Its picture's colour answers a full range, as a
// capture chip does; every other call of its traced device is answered as done (so the teletext
// page's decoder takes EnableTeletext), though no picture runs.
constexpr DWORD kCardInputs = 0x7Fu | 1u << 29, kCardInputs2 = 1u | 4u;
constexpr INT kEveryAnalogStandard = 0x7FFFFFFF;

class ScreenCardSource : public control_testing::ScriptedSource {
 public:
  explicit ScreenCardSource(const std::string& name)
      : ScriptedSource({{name, name, name, kCardInputs, kCardInputs2}}) {}
  BOOL TryBuildDevice(KORVAN::DEVICE::CardInfo& card) override {
    const BOOL built = ScriptedSource::TryBuildDevice(card);
    card.SetAnalogCaps(kEveryAnalogStandard, 0, 0);
    return built;
  }
};

class ScreenCardDevice : public control_testing::TracedDevice {
 public:
  using TracedDevice::TracedDevice;
  // The card's inputs, as a device lists them.
  std::vector<KORVAN::DEVICE::InputSourceEntry> GetInSources() override { return TVDevice::GetInSources(); }
  BOOL GetColorControlRange(INT, INT* minimum, INT* maximum, INT* step, INT* defaultValue, INT* flags) override {
    *minimum = 0, *maximum = 255, *step = 1, *defaultValue = 128, *flags = 2;
    return 1;
  }
};

// The walk's main window: the test frame that is also the scan, settings, channel and
// picture-settings host, as the program's main window is, over the walk's store, the program
// lists of its native folder and the card above as the current device (no video window runs).
// Message boxes answer Cancel.
class ScreenFrame : public CTestFrame,
                    public IScanHost,
                    public ISettingsHost,
                    public IChannelHost,
                    public IAvPageHost {
 public:
  ScreenFrame(CResHolder* holder, int width, int height, CVylConfigure* store,
              KORVAN::PROGRAM::ProgramCollector* collector, KORVAN::CONTROL::CVylControl* vyl, IScanDevice* scan)
      : CTestFrame(holder, width, height), store_(store), collector_(collector), vyl_(vyl), scan_(scan) {}

  IScanHost* GetScanHost() override { return this; }
  ISettingsHost* GetSettingsHost() override { return this; }
  IChannelHost* GetChannelHost() override { return this; }
  IAvPageHost* GetAvPageHost() override { return this; }
  int GetCurrentDeviceIndex() override { return 0; }

  // IScanHost and IChannelHost.
  KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() override { return collector_; }
  IScanDevice* GetScanDevice() override { return scan_; }
  void SetCurrentChannelUid(LONG) override {}
  void SetFoundProgramsFlag(BOOL) override {}
  void SetCurrentProgramList(KORVAN::PROGRAM::ProgramInfos*) override {}
  bool HasCableChannelPlans(INT) override {
    return collector_->HasCableChannelPlans(static_cast<INT>(country)) != FALSE;
  }

  // ISettingsHost.
  CVylConfigure* GetConfigure() override { return store_; }
  RatingRegionTable GetRatingRegionTable(int) override { return {}; }
  void RecheckParentalControl() override {}
  int ShowMessageBox(const CString&, const CString&, UINT) override { return IDCANCEL; }
  using CTestFrame::ShowMessageBox;
  void ShowLoading(BOOL) override {}
  int GetCurrentDeviceId() override { return 0; }
  int GetCurrentInputSource() override { return input; }
  KORVAN::CONTROL::CVylControl* GetVylControl() override { return vyl_; }

  // IChannelHost: the window's program, if it shows one; the renderer is the default one.
  LONG GetCurrentChannelUid() override { return input != 0 ? kWatchedUid : -1; }
  BOOL GetShowEncryptedChannels() override { return TRUE; }
  int GetVideoRenderMode() override { return 0; }

  // IAvPageHost: a tuner card, and no window whose source could be selected again.
  bool IsCaptureOnlyMachine() override { return false; }
  bool ReselectSourceAndPreview(const ShownSource&, const RECT&) override { return false; }

  // The device key's country and the window's source (see StateOf).
  DWORD country = 0;
  int input = 0;
  // The program a window that shows one shows, in its source's list.
  static constexpr LONG kWatchedUid = 1;

 private:
  CVylConfigure* store_;
  KORVAN::PROGRAM::ProgramCollector* collector_;
  KORVAN::CONTROL::CVylControl* vyl_;
  IScanDevice* scan_;
};

// What the device shows when a page opens: by default the device key's country is Germany
// (whose cable plans the DVB-C pages offer) and no window shows a picture. The scans of a source
// Germany has no channel plan for ask instead whether to open the region settings and do not
// open: they are walked in a country that has their plan. The channel editors edit the program
// the window shows and do not open without one: they are walked over a program of their input.
constexpr DWORD kGermany = 49;
constexpr int kAnalogTv = 1, kDvbt = 5;
struct PageState {
  int page;
  DWORD country;
  int input;  // the window's source, 0 for none
};
constexpr PageState kPageStates[] = {
    {62, 1, 0},  {63, 1, 0},                            // ATSC scans: the United States
    {115, 86, 0}, {116, 86, 0},                         // DMB-TH scans: China
    {60, kGermany, kAnalogTv}, {61, kGermany, kDvbt},  // the channel editors
};

PageState StateOf(int page) {
  const auto* found = std::find_if(std::begin(kPageStates), std::end(kPageStates),
                                   [&](const PageState& c) { return c.page == page; });
  return found != std::end(kPageStates) ? *found : PageState{page, kGermany, 0};
}

class ScreenCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The walk's entries run side by side: each keeps its own store, removed as it exits.
    static const std::filesystem::path home = [] {
      RemoveHomesOfEndedChecks("screen_check");
      return MakeProcessHome("screen_check");
    }();
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    HKEY machine = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &machine, nullptr) == 0) {
      RegCloseKey(machine);
    }
    store_.Init();
    ASSERT_NO_FATAL_FAILURE(SetUpAsTheProgramLeavesIt(home));
    SetRecordPageHost(&recordHost_);
    ASSERT_NO_FATAL_FAILURE(LoadTheCard(home));
  }

  // The card through the real device wrapper, and the program lists over the native folder's
  // channel plans with a list folder of the process's own.
  void LoadTheCard(const std::filesystem::path& home) {
    KORVAN::CONTROL::InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    for (auto& creator : creators_)
      creator = [](const KORVAN::DEVICE::CardInfo& card) -> std::unique_ptr<KORVAN::DEVICE::TVDevice> {
        return std::make_unique<ScreenCardDevice>(card);
      };
    KORVAN::CONTROL::ControlOptions options;
    options.cards = &cards_;
    options.creators = &creators_;
    options.probe = &probe_;
    vyl_ = std::make_unique<KORVAN::CONTROL::CVylControl>();
    ASSERT_EQ(vyl_->Initialize(nullptr, CString(home.c_str()), 1572, u"Corvexa TV Player", nullptr, u"", options), 1);
    ASSERT_EQ(vyl_->GetDeviceCount(), 1);
    scanDevice_ = std::make_unique<VylScanDevice>(*vyl_);
    const std::filesystem::path lists = home / "lists";
    std::filesystem::create_directories(lists);
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(SKIN_APP_FOLDER "/Native/"),
                                                                     CString((lists.string() + "/").c_str()));
    // The lists of the sources a window shows in the walk, each with the program it shows.
    CVylRegKey* key = store_.OpenDeviceKey(kDevice);
    ASSERT_NE(key, nullptr);
    for (const int input : {kAnalogTv, kDvbt}) {
      CString name;
      ASSERT_EQ(store_.GetProgramListFileName(key, input, name, 0), ERROR_SUCCESS);
      auto* list = new KORVAN::PROGRAM::ProgramInfos(name);
      auto* program = new KORVAN::PROGRAM::BaseProgramInfo;
      program->uid = ScreenFrame::kWatchedUid;
      program->enable = 1;
      program->ch = program->OrgChNo = u"5";
      program->programname = u"Das Erste HD";
      list->Add(program);
      collector_->AddProgramInfos(list);
    }
    store_.CloseDeviceKey(key);
  }

  // The store as the program leaves it for a card with DVB-S, FM and digital radio once its
  // first-run wizard ran: its radio record formats, a direct LNB whose input names a satellite
  // of the satellite list copied from the program's native folder, as the program copies it.
  // The pages that ask for these open on them, as in their own tests.
  void SetUpAsTheProgramLeavesIt(const std::filesystem::path& home) {
    const std::filesystem::path satellites = home / "Satellite";
    if (!std::filesystem::exists(satellites)) {
      std::error_code failed;
      std::filesystem::copy(SKIN_APP_FOLDER "/Native/Satellite", satellites, std::filesystem::copy_options::recursive,
                            failed);
      ASSERT_FALSE(failed) << failed.message();
    }
    ASSERT_EQ(store_.SetSatelliteNativePath(CString((satellites.string() + "/").c_str())), ERROR_SUCCESS);
    CVylRegKey* key = store_.CreateDeviceKey(kDevice);
    ASSERT_NE(key, nullptr);
    store_.SetSourceRecordFormat(key, 4, CString(u"WAV"), FALSE);       // FM radio
    store_.SetSourceRecordFormat(key, 5, CString(u"AUDIOONLY"), TRUE);  // DVB-T radio
    store_.SetConnectType(key, DVBS_CONNECT_DIRECT);
    store_.SetSatName(key, 0, CString((satellites.string() + "/Astra 19.2E.xml").c_str()), FALSE);
    store_.CloseDeviceKey(key);
    ASSERT_NO_FATAL_FAILURE(SetState(StateOf(0)));
  }
  // What the device shows (StateOf): the device key's country, as the country page stores it,
  // and the window's source.
  void SetState(const PageState& state) {
    if (state.country != state_.country) {
      CVylRegKey* key = store_.OpenDeviceKey(kDevice);
      ASSERT_NE(key, nullptr);
      ASSERT_EQ(store_.SetCountryCode(key, state.country), ERROR_SUCCESS);
      store_.CloseDeviceKey(key);
    }
    state_ = state;
    if (frame_ != nullptr) frame_->country = state.country, frame_->input = state.input;
  }
  void TearDown() override {
    Close();
    SetRecordPageHost(nullptr);
    collector_.reset();
    scanDevice_.reset();
    if (vyl_ != nullptr) vyl_->Uninitialize();
    vyl_.reset();
    KORVAN::CONTROL::InstallFileSystemRoots(nullptr);
    unsetenv("CORVEXA_SCREEN");
  }

  // The main window as the program opens it on this screen: its first rectangle, the design
  // aspect of the screen's shape and the skin of that aspect.
  void Open(const Screen& s, int language) {
    setenv("CORVEXA_SCREEN", Name(s).c_str(), 1);
    window_ = InitialFrameRect(s.cx, s.cy, nullptr);
    // The function bar's style asks for a width of its own, as at the program's start.
    std::unique_ptr<CStyleInfo> tool(ReadXML(u"" SKIN_APP_FOLDER "/Res/tenfoot/Tool.xml"));
    ASSERT_NE(tool, nullptr);
    RECT moved{};
    if (ToolBarMinimumRect(tool->minWidth, window_.right - window_.left, s.cx, s.cy, &moved)) window_ = moved;
    const int aspect = DesignSizeByAspect(ScreenAspect(s.cx, s.cy)).aspectIndex;
    holder_ = std::make_unique<CResHolder>(CString(SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"),
                                           language, aspect);
    ASSERT_TRUE(holder_->Init());
    frame_ = std::make_unique<ScreenFrame>(holder_.get(), window_.right - window_.left, window_.bottom - window_.top,
                                           &store_, collector_.get(), vyl_.get(), scanDevice_.get());
    frame_->country = state_.country;
    frame_->input = state_.input;
    frame_->player.vyl = vyl_.get();  // the player's wrapper is the hosts' one, as in the program
    frame_->language = language;
    frame_->aspectIndex = aspect;
    frame_->deviceName = kDevice;
    frame_->configure = &store_;  // the program's store, as the pages that read it find it there
    frame_->Host().MoveWindow(window_.left, window_.top, window_.right - window_.left, window_.bottom - window_.top,
                              TRUE);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &Pages());
    frame_->SetLinker(linker_.get());
  }
  void Close() {
    if (frame_ != nullptr) frame_->SetLinker(nullptr);
    linker_.reset();
    frame_.reset();
    holder_.reset();
    Settle();
  }
  RECT Client() {
    RECT client{};
    frame_->Host().GetClientRect(&client);
    POINT origin{0, 0};
    frame_->Host().ClientToScreen(&origin);
    OffsetRect(&client, origin.x, origin.y);
    return client;
  }

  static constexpr const char16_t* kDevice = u"screen check";
  PageState state_{};
  RECT window_{};
  CVylConfigure store_;
  ScreenRecordHost recordHost_{nullptr, &store_, [] { return 0; },
                               [](const CString&, const CString&, UINT) { return IDOK; }};
  ScreenCardSource cards_{"screen check"};  // kDevice
  KORVAN::DEVICE::DeviceCreators creators_{};
  control_testing::NoAccelerationProbe probe_;
  std::unique_ptr<KORVAN::CONTROL::CVylControl> vyl_;
  std::unique_ptr<VylScanDevice> scanDevice_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<ScreenFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};

// A control's text, measured as the screen shows it: under 4.5:1 fails.
void ExpectLegible(CWnd* control, double contrast, const CString& text, const std::string& name) {
  if (contrast == 0) return;
  EXPECT_GE(contrast, 4.5) << name << ": control " << control->GetDlgCtrlID() << " \"" << text.ToUtf8() << "\" at "
                           << contrast << ":1";
}

// The sizes people have: there every page is drawn and read as well as measured.
constexpr Screen kPeoplesScreens[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

bool IsPeoplesScreen(const Screen& s) {
  return std::any_of(std::begin(kPeoplesScreens), std::end(kPeoplesScreens),
                     [&](const Screen& p) { return p.cx == s.cx && p.cy == s.cy; });
}

// Every page the factory's table builds, in its order: a page added there is checked here too.
// CORVEXA_SCREEN_CHECK_PAGES ("7,18") keeps those alone, for a person looking at a few.
std::vector<int> EveryPage() {
  std::vector<int> pages;
  const char* only = std::getenv("CORVEXA_SCREEN_CHECK_PAGES");
  const std::string kept = only != nullptr ? "," + std::string(only) + "," : std::string();
  for (const PageTableRow& row : PageFactory::Table())
    if (kept.empty() || kept.find("," + std::to_string(row.requestedId) + ",") != std::string::npos)
      pages.push_back(row.requestedId);
  return pages;
}

// A share of the walk: one screen and language, and the part-th of `parts` equal shares of the
// factory's pages (CTest runs the rows as entries side by side; a larger screen costs more, so
// its pages are cut finer).
struct Walk {
  Screen screen;
  int language;
  int part, parts;
};

// Into how many shares a screen's pages are cut: each share a minute or so of a sanitizer build.
int SharesOf(const Screen& s) {
  if (!IsPeoplesScreen(s)) return 2;
  return s.cx >= 3840 ? 8 : s.cx >= 1920 ? 4 : 3;
}

std::vector<Walk> Walks(bool peoples) {
  std::vector<Walk> walks;
  for (int language : {1033, 1031})
    for (const Screen& s : kScreens)
      if (IsPeoplesScreen(s) == peoples)
        for (int part = 0; part < SharesOf(s); ++part) walks.push_back({s, language, part, SharesOf(s)});
  return walks;
}

// What the walk holds a page to.
enum class Check {
  kOpens,      // the page opens on the test frame
  kOutside,    // a visible control lies outside the window
  kOverlap,    // two visible controls overlap
  kCut,        // a control's text (or a combo box's item) does not fit where it is drawn
  kCaption,    // a caption the layout gives is left empty
  kContrast,   // a text stands below 4.5:1 from what lies under it
  kColourKey,  // the colour key shows
  kRows,       // a page with scroll rows shows none of them
};

// Faults the walk finds on the screen that are not mended yet: each is a real fault, named by
// page, check and control (0: the page as a whole), so that every other page, check and control
// is held now. An overlap is named by either of its two controls. A change that mends one takes
// its row out. None is left: every page is held to every check.
struct KnownFault {
  int page;
  Check check;
  int control;
  const char* what;
};
const std::vector<KnownFault> kKnownFaults = {};

bool IsKnownFault(int page, Check check, int control) {
  return std::any_of(kKnownFaults.begin(), kKnownFaults.end(), [&](const KnownFault& f) {
    return f.page == page && f.check == check && (f.control == control || f.control == 0);
  });
}

// The control id a finding starts with ("3539 (...)"), or the id after " and " (an overlap's
// second control).
int LeadingId(const std::string& finding, size_t from = 0) {
  return std::atoi(finding.c_str() + from);
}
int SecondId(const std::string& pair) {
  const size_t at = pair.find(" and ");
  return at == std::string::npos ? 0 : LeadingId(pair, at + 5);
}

class ScreenWalk : public ScreenCheck {
 protected:
  // The shown page as it lies in the window: the page fills the client area, no visible control
  // lies outside the window or over another, each text fits its control and each caption the
  // layout gives is shown. On the sizes people have, the page is drawn too: every text stands
  // 4.5:1 from what lies under it, a combo box's items fit where it shows them, and no pixel of
  // the controls' colour key shows.
  void CheckPage(const std::string& name, int page, bool read) {
    CWnd& host = frame_->Host();
    host.Invalidate(TRUE);
    Settle();
    CVylPage* active = linker_->GetActivePage();
    ASSERT_NE(active, nullptr) << name;
    const RECT client = Client();
    // The page fills the client area: its scale maps the design width onto the client's.
    EXPECT_EQ(static_cast<int>(1280.0f * active->GetScaleX() + 0.5f), client.right - client.left) << name;
    for (const std::string& control : ControlsOutside(host.m_hWnd, client))
      if (!IsKnownFault(page, Check::kOutside, LeadingId(control)))
        ADD_FAILURE() << name << ": control " << control << " outside the window " << Text(client);
    for (const std::string& pair : OverlappingControls(host.m_hWnd, page))
      if (!IsKnownFault(page, Check::kOverlap, LeadingId(pair)) && !IsKnownFault(page, Check::kOverlap, SecondId(pair)))
        ADD_FAILURE() << name << ": controls " << pair << " overlap";
    for (const std::string& text : TextsCut(host.m_hWnd))
      if (!IsKnownFault(page, Check::kCut, LeadingId(text))) ADD_FAILURE() << name << ": control " << text << " cut";
    for (int id : CaptionsLeftEmpty(host.m_hWnd, *active))
      if (!IsKnownFault(page, Check::kCaption, id))
        ADD_FAILURE() << name << ": control " << id << " shows none of the caption its layout gives";
    // A page with scroll rows shows its first one: a scroll area whose bottom lies above its
    // rows hides them all, which the checks above, blind to hidden controls, cannot see.
    const std::vector<PageScrollItem*>& rows = active->GetScrollRows();
    if (!rows.empty() && rows.front()->control != nullptr && !IsKnownFault(page, Check::kRows, 0))
      EXPECT_TRUE(::IsWindowVisible(rows.front()->control->m_hWnd))
          << name << ": none of its " << rows.size() << " scroll rows shows (the first is control "
          << rows.front()->control->GetDlgCtrlID() << ")";
    if (page == 1) {
      // The main menu's dark lower band reaches the window's last row, not a line of the
      // lighter gradient above it.
      const COLORREF last = ScreenPixel(client.left + 5, client.bottom - 1);
      EXPECT_TRUE(GetRValue(last) <= 15 && GetGValue(last) <= 36 && GetBValue(last) <= 63)
          << name << ": the last row is RGB(" << int{GetRValue(last)} << ", " << int{GetGValue(last)} << ", "
          << int{GetBValue(last)} << ")";
    }
    if (const auto* groups = dynamic_cast<const CSettingProgramGroupPage*>(active)) {
      const std::string fault = FrameFault(*groups, groups->GetFrameRect(), client);
      EXPECT_TRUE(fault.empty()) << name << ": " << fault;
    }
    if (!read) return;
    LetThePageSettle(host, active, client);
    const Picture with = Take(client);
    const size_t key = ColourKeyPixels(with);
    if (!IsKnownFault(page, Check::kColourKey, 0))
      EXPECT_EQ(key, 0u) << name << ": " << key << " pixels of the colour key show";
    for (const ControlText& text : ControlTextContrasts(host.m_hWnd, client))
      if (!IsKnownFault(page, Check::kContrast, text.control->GetDlgCtrlID()))
        ExpectLegible(text.control, text.contrast, text.text, name);
    for (HWND child = ::GetWindow(host.m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(child) || IsKnownFault(page, Check::kCut, ::GetDlgCtrlID(child))) continue;
      if (const std::optional<ComboText> combo = ComboTexts(CWnd::FromHandlePermanent(child)))
        for (const std::string& item : ComboItemsCut(*combo))
          ADD_FAILURE() << name << ": combo box " << ::GetDlgCtrlID(child) << " cuts " << item;
    }
    if (IsKnownFault(page, Check::kContrast, 0)) return;
    // (The main menu's big caption in its lower band is the caption's faint echo, not a text
    // to read: the caption above it says the same.)
    const double own = OwnTextContrast(host, active, client);
    if (own != 0) EXPECT_GE(own, 4.5) << name << ": the texts the page draws itself at " << own << ":1";
    for (const BandText& text : BandTextContrasts(host, active, client))
      EXPECT_GE(text.contrast, 4.5) << name << ": " << text.what << " at " << text.contrast << ":1";
  }

  // The walk's share of the factory's pages, each opened from the main menu as a viewer opens it
  // and closed again.
  void WalkPages(const Walk& walk, bool read) {
    const Screen& s = walk.screen;
    ASSERT_NO_FATAL_FAILURE(Open(s, walk.language));
    const RECT screen{0, 0, s.cx, s.cy};
    EXPECT_TRUE(Inside(window_, screen)) << Name(s) << ": the main window " << Text(window_);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << Name(s);
    const std::vector<int> pages = EveryPage();
    const size_t first = pages.size() * static_cast<size_t>(walk.part) / static_cast<size_t>(walk.parts);
    const size_t end = pages.size() * static_cast<size_t>(walk.part + 1) / static_cast<size_t>(walk.parts);
    for (size_t index = first; index < end; ++index) {
      const int page = pages[index];
      const std::string name =
          Name(s) + " page " + std::to_string(page) + " language " + std::to_string(walk.language);
      ASSERT_NO_FATAL_FAILURE(SetState(StateOf(page))) << name;
      if (page != 1 && !linker_->ActivatePage(page, nullptr)) {
        if (!IsKnownFault(page, Check::kOpens, 0)) ADD_FAILURE() << name << ": not activated";
        continue;
      }
      CheckPage(name, page, read);
      if (read || walk.language == 1033)
        SaveForAPerson(Name(s) + "-page" + std::to_string(page) + "-" + std::to_string(walk.language), &frame_->Host());
      if (page != 1) linker_->ActivatePreviousPage();
      // The next page opens from the main menu again, as it would in the program.
      if (linker_->GetActivePageId() != 1) {
        ADD_FAILURE() << name << ": back leads to page " << linker_->GetActivePageId() << ", not the main menu";
        Close();
        ASSERT_NO_FATAL_FAILURE(Open(s, walk.language));
        ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << name;
      }
    }
    Close();
  }
};

// Every page of the factory lies in the window, its controls apart and its texts whole, on every
// screen from 1024 x 576 to 21:9 but the sizes people have (walked below), in both languages.
TEST_F(ScreenWalk, EveryPageFitsTheWindowOnEveryScreen) {
  const std::vector<Walk> walks = Walks(false);
  for (const Walk& walk : TestRows(std::span<const Walk>(walks))) {
    SCOPED_TRACE(Name(walk.screen) + " language " + std::to_string(walk.language) + " share " +
                 std::to_string(walk.part + 1) + "/" + std::to_string(walk.parts));
    WalkPages(walk, false);
  }
}

// On the sizes people have (720p, 1080p, 4K) in both languages, every page of the factory is
// measured as above and read: each text stands out from what lies under it (4.5:1 at least, as
// the screen shows it) and no colour key shows.
TEST_F(ScreenWalk, EveryPageFitsAndReadsOnTheSizesPeopleHave) {
  const std::vector<Walk> walks = Walks(true);
  for (const Walk& walk : TestRows(std::span<const Walk>(walks))) {
    SCOPED_TRACE(Name(walk.screen) + " language " + std::to_string(walk.language) + " share " +
                 std::to_string(walk.part + 1) + "/" + std::to_string(walk.parts));
    WalkPages(walk, true);
  }
}

// The overlap finder itself: two visible controls that share pixels are named, touching edges,
// hidden controls and a declared layer are not.
TEST_F(ScreenCheck, OverlapsAreFoundBetweenVisibleControlsOnly) {
  ASSERT_NO_FATAL_FAILURE(Open(kPeoplesScreens[0], 1033));
  struct Child {
    int id;
    RECT rect;
    bool visible;
  };
  static constexpr Child kChildren[] = {{501, {10, 10, 110, 60}, true},   {502, {100, 50, 200, 100}, true},
                                        {503, {200, 100, 300, 150}, true}, {504, {20, 20, 60, 40}, false}};
  RegisterStandardControls();
  std::vector<HWND> made;
  for (const Child& c : kChildren) {
    HWND child = ::CreateWindowExW(0, WC_STATIC, u"", WS_CHILD | (c.visible ? WS_VISIBLE : 0), c.rect.left, c.rect.top,
                                   c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, frame_->Host().m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), nullptr, nullptr);
    EXPECT_NE(child, nullptr) << c.id;
    made.push_back(child);
  }
  std::vector<std::string> found;
  for (const std::string& pair : OverlappingControls(frame_->Host().m_hWnd, 0))
    if (pair.find("501") != std::string::npos || pair.find("502") != std::string::npos ||
        pair.find("503") != std::string::npos || pair.find("504") != std::string::npos)
      found.push_back(pair);
  EXPECT_EQ(found.size(), 1u) << (found.empty() ? std::string() : found.back());
  if (!found.empty()) {
    EXPECT_NE(found[0].find("501"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("502"), std::string::npos) << found[0];
  }
  for (HWND child : made)
    if (child != nullptr) ::DestroyWindow(child);
  Close();
}

// The fit measure itself: a label's text wider than its box, or whose glyphs reach below it, is
// named; one that fits, or whose line is taller than its box while its glyphs stay inside, is not.
TEST_F(ScreenCheck, TextsTheirControlsCannotHoldAreFound) {
  ASSERT_NO_FATAL_FAILURE(Open(kScreens[0], 1033));
  struct Case {
    int id;
    const char16_t* text;
    SIZE design;
    bool cut;
  };
  // The font's line is 33 units high; its capitals' ink about 24.
  static constexpr Case kCases[] = {{601, u"Fits", {300, 40}, false},
                                    {602, u"Far too long a caption for so narrow a box", {120, 40}, true},
                                    {603, u"Line taller than the box", {400, 31}, false},
                                    {604, u"Glyphs below the box", {400, 18}, true}};
  CFont font;
  ASSERT_TRUE(font.CreateFont(-28, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans"));
  std::vector<std::unique_ptr<CLabel>> labels;
  for (const Case& c : kCases) {
    auto label = std::make_unique<CLabel>();
    const RECT rect{10, 10 + 50 * (c.id - 600), 10 + c.design.cx, 10 + 50 * (c.id - 600) + c.design.cy};
    ASSERT_TRUE(label->Create(c.text, WS_CHILD | WS_VISIBLE, rect, &frame_->Host(), static_cast<UINT>(c.id)));
    label->SetDesignSize(c.design);
    label->SetFont(&font);
    labels.push_back(std::move(label));
  }
  const std::vector<std::string> cut = TextsCut(frame_->Host().m_hWnd);
  for (const Case& c : kCases) {
    const bool named = std::any_of(cut.begin(), cut.end(), [&](const std::string& t) { return LeadingId(t) == c.id; });
    EXPECT_EQ(named, c.cut) << c.id;
  }
  for (auto& label : labels) label->DestroyWindow();
  Close();
}

// The band measure itself: on the cable scan settings, which show a title, a subtitle and the
// clock, each is found and measured against the band under it.
TEST_F(ScreenCheck, TheTextsAPageDrawsInItsBandsAreMeasured) {
  ASSERT_NO_FATAL_FAILURE(Open(kPeoplesScreens[0], 1033));
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  ASSERT_TRUE(linker_->ActivatePage(171, nullptr));
  frame_->Host().Invalidate(TRUE);
  Settle();
  std::string measured;
  for (const BandText& text : BandTextContrasts(frame_->Host(), linker_->GetActivePage(), Client())) {
    EXPECT_GT(text.contrast, 1.0) << text.what;
    measured += (measured.empty() ? "" : ", ") + text.what;
  }
  EXPECT_EQ(measured, "the clock, the subtitle, the title");
  // Shown again as before.
  EXPECT_TRUE(linker_->GetActivePage()->IsTitleVisible());
  EXPECT_TRUE(linker_->GetActivePage()->IsSubtitleVisible());
  EXPECT_FALSE(linker_->GetActivePage()->GetClockText().IsEmpty());
  Close();
}

// The own-text measure: the main menu's caption and the about page's lines, drawn by the pages'
// paint code, are found once the page stands still; a page that draws none gives nothing.
TEST_F(ScreenCheck, TheTextsPagesDrawThemselvesAreMeasured) {
  struct Case {
    int page;
    bool drawsTexts;
  };
  static constexpr Case kCases[] = {{1, true}, {58, true}, {37, false}};
  ASSERT_NO_FATAL_FAILURE(Open(kPeoplesScreens[0], 1033));
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  for (const Case& c : kCases) {
    if (c.page != 1) ASSERT_TRUE(linker_->ActivatePage(c.page, nullptr)) << c.page;
    LetThePageSettle(frame_->Host(), linker_->GetActivePage(), Client());
    const double contrast = OwnTextContrast(frame_->Host(), linker_->GetActivePage(), Client());
    if (c.drawsTexts) EXPECT_GT(contrast, 1.0) << "page " << c.page;
    else EXPECT_EQ(contrast, 0) << "page " << c.page;
    EXPECT_TRUE(linker_->GetActivePage()->OwnTextsShown()) << "page " << c.page;
    if (c.page != 1) linker_->ActivatePreviousPage();
  }
  Close();
}

// The combo box measures: on the more-general settings the language box's text, drawn by the box
// itself, is found and measured against its bar, and an item wider than the box is named as cut.
TEST_F(ScreenCheck, TheTextsOfComboBoxesAreMeasured) {
  ASSERT_NO_FATAL_FAILURE(Open(kPeoplesScreens[0], 1033));
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  ASSERT_TRUE(linker_->ActivatePage(37, nullptr));
  frame_->Host().Invalidate(TRUE);
  Settle();
  CWnd* control = CWnd::FromHandlePermanent(::GetDlgItem(frame_->Host().m_hWnd, 3610));
  auto* box = dynamic_cast<CBitmapComboBox*>(control);
  ASSERT_NE(box, nullptr);
  std::optional<ComboText> combo = ComboTexts(control);
  ASSERT_TRUE(combo.has_value());
  ASSERT_GE(combo->selection, 0);
  CString window;
  control->CWnd::GetWindowText(window);
  EXPECT_TRUE(window.IsEmpty()) << "the window's own text is not what the box shows";
  EXPECT_GT(ComboTextContrast(control, *combo), 1.0);
  EXPECT_EQ(box->GetCurSel(), combo->selection) << "the selection comes back";
  EXPECT_TRUE(ComboItemsCut(*combo).empty());
  const int added = box->AddString(u"Deutsch (Deutschland), Liechtenstein und die Schweiz");
  combo = ComboTexts(control);
  const std::vector<std::string> cut = ComboItemsCut(*combo);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_NE(cut[0].find("Liechtenstein"), std::string::npos) << cut[0];
  box->DeleteString(added);
  Close();
}

// The main menu's banner holds its name: the white letters lie inside the blue box drawn
// behind them, none past its ends.
TEST_F(ScreenCheck, TheMainMenuBannerHoldsItsName) {
  ASSERT_NO_FATAL_FAILURE(Open(kPeoplesScreens[0], 1033));
  HBITMAP banner = holder_->LoadAlphaBmpById(2137);
  ASSERT_NE(banner, nullptr);
  DIBSECTION section{};
  ASSERT_EQ(::GetObjectW(banner, sizeof section, &section), static_cast<int>(sizeof section));
  const int width = section.dsBm.bmWidth, height = std::abs(section.dsBm.bmHeight);
  const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
  ASSERT_NE(bits, nullptr);
  int boxLeft = width, boxRight = -1, textLeft = width, textRight = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t v = bits[static_cast<size_t>(y) * width + x];
      const int a = static_cast<int>(v >> 24), r = static_cast<int>(v >> 16 & 0xFF), b = static_cast<int>(v & 0xFF);
      if (a < 250) continue;
      if (r > 230 && b > 230) textLeft = std::min(textLeft, x), textRight = std::max(textRight, x);
      else if (b > r + 80) boxLeft = std::min(boxLeft, x), boxRight = std::max(boxRight, x);
    }
  }
  ::DeleteObject(banner);
  ASSERT_GE(textRight, 0) << "no letters";
  ASSERT_GE(boxRight, 0) << "no box";
  EXPECT_GT(textLeft, boxLeft) << "the name starts before its box";
  EXPECT_LT(textRight, boxRight) << "the name ends past its box";
  Close();
}

// The first-run question (Yes and No) as the main window shows it: a quarter of the window in
// from each side, its design space of 640 x 512 scaled to that.
// The main menu's name banner and the small picture's frame below it keep apart at every aspect
// (the banner is drawn at its own size, the frame shrinks with the aspect's height).
TEST_F(ScreenCheck, TheMainMenuBannerKeepsClearOfTheSmallPicture) {
  constexpr Screen kAspectScreens[] = {{1280, 1024}, {1024, 768}, {1280, 720}, {1680, 1050}, {3840, 2160}};
  for (const Screen& s : kAspectScreens) {
    ASSERT_NO_FATAL_FAILURE(Open(s, 1033));
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << Name(s);
    const auto* menu = dynamic_cast<const CMainPage*>(linker_->GetActivePage());
    ASSERT_NE(menu, nullptr) << Name(s);
    // The banner's drawn rows: those with an opaque pixel.
    HBITMAP banner = holder_->LoadAlphaBmpById(skin::img::kMainPageBanner);
    ASSERT_NE(banner, nullptr);
    DIBSECTION section{};
    ASSERT_EQ(::GetObjectW(banner, sizeof section, &section), static_cast<int>(sizeof section));
    const int width = section.dsBm.bmWidth, height = std::abs(section.dsBm.bmHeight);
    const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    int lastRow = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((bits[static_cast<size_t>(y) * width + x] >> 24) >= 128) lastRow = y;
    ::DeleteObject(banner);
    ASSERT_GE(lastRow, 0) << Name(s);
    const int bannerBottom = menu->GetBannerPosition().y + lastRow + 1;
    const int frameTop = CVylPage::Layout().videoFrameTop;
    EXPECT_LE(bannerBottom, frameTop) << Name(s) << ": the banner reaches row " << bannerBottom
                                      << ", the small picture's frame starts at " << frameTop;
    Close();
  }
}

// The walk's frame hosts what the scan, settings, channel and picture-settings pages work
// through: each opens from the main menu in the state the walk gives it and, but for the
// teletext page (the TV part is not hosted), without words that the window lacks a part.
TEST_F(ScreenCheck, TheWalksFrameHostsThePagesThatAskForADevice) {
  struct Case {
    int page;
    bool saysNoPart;
  };
  static constexpr Case kCases[] = {{12, true},   {41, false},  {45, false},  {55, false},  {60, false},
                                    {61, false},  {62, false},  {115, false}, {127, false}, {172, false},
                                    {176, false}, {177, false}};
  ASSERT_NO_FATAL_FAILURE(Open(kScreens[0], 1033));
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  for (const Case& c : kCases) {
    ASSERT_NO_FATAL_FAILURE(SetState(StateOf(c.page)));
    if (!linker_->ActivatePage(c.page, nullptr)) {
      ADD_FAILURE() << "page " << c.page << " does not open";
      continue;
    }
    EXPECT_EQ(linker_->GetActivePage()->SaysNoFramePart(), c.saysNoPart) << "page " << c.page;
    linker_->ActivatePreviousPage();
    EXPECT_EQ(linker_->GetActivePageId(), 1) << "page " << c.page;
  }
  Close();
}

// A check killed at a timeout leaves its home: the next removes the homes of ended processes and
// keeps those of running ones and folders not named so.
TEST_F(ScreenCheck, TheHomesOfEndedChecksAreRemoved) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::string name = "screen_check_homes_" + std::to_string(::getpid());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  struct Case {
    std::string folder;
    bool kept;
  };
  const Case kCases[] = {{name + "-" + std::to_string(child), false},        // ended
                         {name + "-" + std::to_string(::getpid()), true},    // running
                         {name + "-12ab", true},                             // not a process's
                         {name + "x-" + std::to_string(child), true}};       // another check's
  for (const Case& c : kCases) std::filesystem::create_directories(temp / c.folder / "Satellite");
  RemoveHomesOfEndedChecks(name);
  for (const Case& c : kCases) {
    EXPECT_EQ(std::filesystem::exists(temp / c.folder), c.kept) << c.folder;
    std::error_code ignored;
    std::filesystem::remove_all(temp / c.folder, ignored);
  }
}

TEST_F(ScreenCheck, TheMessageBoxAndItsButtonsLieInsideTheWindowOnEveryScreen) {
  for (const Screen& s : kScreens) {
    ASSERT_NO_FATAL_FAILURE(Open(s, 1033));
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << Name(s);
    RECT frame{};
    frame_->Host().GetWindowRect(&frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const RECT rect{frame.left + width / 4, frame.top + height / 4, frame.right - width / 4, frame.bottom - height / 4};
    CMessageBox box(holder_.get());
    box.SetDesignSize(640, 512);
    auto* font = new CFont;
    font->CreatePointFont(200, u"Segoe UI");
    box.SetFont(font);
    box.ownsFont = TRUE;
    box.captionRect = RECT{40, 9, 630, 64};
    box.buttonTop = 435;
    box.captionColor = 0xFFFFFF;
    box.textColor = 0xFFFFFF;
    ASSERT_TRUE(box.Create(u"Search for channels now?", u"Corvexa TV", WS_POPUP | WS_VISIBLE, MB_YESNO, rect,
                           &frame_->Host(), 3024, nullptr, FALSE))
        << Name(s);
    Settle();
    RECT shown{};
    box.GetWindowRect(&shown);
    const RECT client = Client();
    EXPECT_TRUE(Inside(shown, client)) << Name(s) << ": the box " << Text(shown);
    // Yes and No are windows of their own on the box, scaled with it.
    for (UINT button : {IDYES, IDNO}) {
      HWND control = ::GetDlgItem(box.m_hWnd, static_cast<int>(button));
      ASSERT_NE(control, nullptr) << Name(s) << " button " << button;
      EXPECT_TRUE(::IsWindowVisible(control)) << Name(s) << " button " << button;
      RECT r{};
      ::GetWindowRect(control, &r);
      EXPECT_GT(r.right - r.left, 0) << Name(s) << " button " << button;
      EXPECT_TRUE(Inside(r, shown)) << Name(s) << " button " << button << " " << Text(r) << " outside the box "
                                    << Text(shown);
    }
    for (const std::string& control : ControlsOutside(box.m_hWnd, shown))
      ADD_FAILURE() << Name(s) << ": box control " << control << " outside the box " << Text(shown);
    SaveForAPerson(Name(s) + "-messagebox");
    box.DestroyWindow();
    Close();
  }
}

}  // namespace

}  // namespace screen_check_test
