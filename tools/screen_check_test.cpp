// The screen check: the pages a person meets first (main menu, live TV, the guide, settings) and a message box, rendered headless on the screens people have, from 1024 x 576 to
// 4K and from 4:3 to 21:9. The main window takes the rectangle and design aspect the program gives
// it on that screen; the pages scale themselves to it as they do in the program. A visible control
// outside the main window, or a main window outside the screen, fails the check; so do, on the
// sizes people have (720p, 1080p, 4K) in both languages, a control's text or a text the page
// draws itself (title, subtitle, clock) below 4.5:1 against the pixels under it and two visible
// controls that overlap; a combo box's text is measured as a control's, and its items must fit
// where it shows them; the texts a page draws with its own paint code are held to 4.5:1 too.
// With CORVEXA_SCREEN_CHECK_OUT set, each render is written there as a PNG a person can look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/testing/test_rows.h"
#include "platform/user/controls.h"
#include "platform/user/screen.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/main_page.h"
#include "player/pages/media/media_pages.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_av/vyl_record_page_host.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/pages/settings_general/setting_program_group_page.h"
#include "player/pages/tv/guide/register_tv_guide_pages.h"
#include "player/pages/tv/watch/register_tv_watch_pages.h"
#include "player/shell/frame_geometry.h"
#include "player/ui/controls/bars/style_info.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/controls/combo/vyl_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/images.h"

namespace screen_check_test {

namespace {

const PageFactory& Pages() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterMediaPages(f);
    RegisterSettingsGeneralPages(f);
    RegisterSettingsAvPages(f);
    RegisterScanPages(f);
    RegisterTvWatchPages(f);
    RegisterTvGuidePages(f);
    return f;
  }();
  return factory;
}

struct Screen {
  int cx, cy;
};
constexpr Screen kScreens[] = {{1280, 720}, {1920, 1080}, {3840, 2160}, {1024, 576}, {1024, 768},
                               {1280, 1024}, {1366, 768}, {1680, 1050}, {2560, 1080}};
// Main menu, TV menu, live TV, the guide, the settings menu, general settings, video settings,
// the channel groups (a frame drawn by the page round its grid).
// (Teletext needs a device that decodes it: the player's own screenshots look at it.)
constexpr int kPages[] = {1, 2, 3, 10, 32, 33, 56, 83};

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

// The composed screen's pixels inside `r` (screen coordinates), row by row, 0x00RRGGBB.
std::vector<uint32_t> Grab(const RECT& r) {
  std::vector<uint32_t> out;
  HBITMAP surface = ComposeScreen();
  DIBSECTION section{};
  if (surface == nullptr || ::GetObjectW(surface, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBits == nullptr)
    return out;
  const int width = section.dsBm.bmWidth, height = std::abs(section.dsBm.bmHeight);
  const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      out.push_back(x >= 0 && y >= 0 && x < width && y < height ? bits[static_cast<size_t>(y) * width + x] & 0xFFFFFFu
                                                               : 0u);
  return out;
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
// it (`without`), both `width` pixels wide: the pixels that differ are the text; its colour is
// the one that differs most from what lies under it (a glyph's core, not an anti-aliased edge),
// and the background is what `without` shows inside the box of the glyph cores (so an image
// drawn and hidden with the text, as the title's end cap, is not taken for its background). The
// contrast is the one a tenth of those background pixels fall below; 0 when no text differs.
double DifferenceContrast(const std::vector<uint32_t>& with, const std::vector<uint32_t>& without, int width) {
  if (with.size() != without.size() || with.empty() || width <= 0) return 0;
  auto differs = [](uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return most > 24;
  };
  double textLuminance = 0, widest = -1;
  for (size_t i = 0; i < with.size(); ++i) {
    if (!differs(with[i], without[i])) continue;
    const double difference = std::fabs(Luminance(with[i]) - Luminance(without[i]));
    if (difference > widest) widest = difference, textLuminance = Luminance(with[i]);
  }
  if (widest < 0) return 0;
  RECT box{width, 1 << 30, -1, -1};
  for (size_t i = 0; i < with.size(); ++i) {
    if (!differs(with[i], without[i]) || std::fabs(Luminance(with[i]) - textLuminance) > 0.1) continue;
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
               std::max<LONG>(box.bottom, y + 1)};
  }
  std::vector<double> under;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      under.push_back(Contrast(textLuminance, Luminance(without[static_cast<size_t>(y) * width + x])));
  std::sort(under.begin(), under.end());
  return under[under.size() / 10];
}

// A control's text against what lies under it, as the screen shows them: the control drawn with
// its text and again without.
double TextContrast(CWnd* control) {
  CString text;
  control->GetWindowText(text);
  if (text.IsEmpty()) return 0;
  RECT r{};
  control->GetWindowRect(&r);
  const std::vector<uint32_t> with = Grab(r);
  control->SetWindowText(u"");
  control->Invalidate(TRUE);
  Settle();
  const std::vector<uint32_t> without = Grab(r);
  control->SetWindowText(text.GetString());
  control->Invalidate(TRUE);
  Settle();
  return DifferenceContrast(with, without, r.right - r.left);
}

// A combo box's items and where it draws the selected one: its own paint code draws the text
// (an editable box's field is a window of its own, measured as any control).
struct ComboText {
  std::vector<CString> items;
  int selection = -1;
  RECT room{};
  int height = 0;  // the box's, in design units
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
    combo.font = box->GetFont();
    combo.select = [box](int index) { box->SetCurSel(index); };
    return combo;
  }
  if (auto* spin = dynamic_cast<CVylComboBox*>(control)) {
    for (int i = 0; i < spin->GetCount(); ++i) spin->GetLBText(i, combo.items.emplace_back());
    combo.selection = spin->GetCurSel();
    combo.room = spin->TextRect();
    combo.height = spin->GetDesignSize().cy;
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
  const std::vector<uint32_t> with = Grab(r);
  combo.select(-1);
  control->Invalidate(TRUE);
  Settle();
  const std::vector<uint32_t> without = Grab(r);
  combo.select(combo.selection);
  control->Invalidate(TRUE);
  Settle();
  return DifferenceContrast(with, without, r.right - r.left);
}

// The items whose text, in the box's font, is wider than where the box draws it or taller than
// the box (in design units, as the box draws), as "text" (width x height in width x height).
std::vector<std::string> ComboItemsCut(const ComboText& combo) {
  std::vector<std::string> cut;
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return {"no drawing context"};
  CFont* old = combo.font != nullptr ? dc.SelectObject(combo.font) : nullptr;
  const int width = combo.room.right - combo.room.left, height = combo.height;
  for (const CString& item : combo.items) {
    if (item.IsEmpty() || IsColorBar(item)) continue;
    const CSize size = dc.GetTextExtent(item);
    if (size.cx > width || size.cy > height)
      cut.push_back("\"" + item.ToUtf8() + "\" (" + std::to_string(size.cx) + " x " + std::to_string(size.cy) +
                    " in " + std::to_string(width) + " x " + std::to_string(height) + ")");
  }
  if (old != nullptr) dc.SelectObject(old);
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
  std::vector<uint32_t> with = Grab(bands);
  const int width = bands.right - bands.left;
  auto measure = [&](const char* what) {
    redraw();
    std::vector<uint32_t> without = Grab(bands);
    const double contrast = DifferenceContrast(with, without, width);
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
  std::vector<uint32_t> last = Grab(below);
  for (int round = 0; round < rounds; ++round) {
    host.Invalidate(TRUE);
    Settle();
    std::vector<uint32_t> now = Grab(below);
    if (now == last) return;
    last = std::move(now);
  }
}

// The texts a page draws with its own paint code under its bands (the about page's lines, the
// main menu's caption), hidden and the screen compared: their contrast with what lies under
// them, 0 when the page draws none.
double OwnTextContrast(CWnd& host, CVylPage* page, const RECT& client) {
  const RECT below = BelowTheBands(page, client);
  const std::vector<uint32_t> with = Grab(below);
  page->ShowOwnTexts(FALSE);
  host.Invalidate(TRUE);
  Settle();
  const std::vector<uint32_t> without = Grab(below);
  page->ShowOwnTexts(TRUE);
  host.Invalidate(TRUE);
  Settle();
  return DifferenceContrast(with, without, below.right - below.left);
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

void SaveForAPerson(const std::string& name) {
  const char* out = std::getenv("CORVEXA_SCREEN_CHECK_OUT");
  if (out == nullptr || *out == 0) return;
  SaveScreenPng(std::string(out) + "/" + name + ".png");
}

class ScreenCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    HKEY machine = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &machine, nullptr) == 0) {
      RegCloseKey(machine);
    }
    // The recording-format pages ask the program's host; without a card it offers no formats.
    store_.Init();
    if (CVylRegKey* key = store_.CreateDeviceKey(kDevice)) store_.CloseDeviceKey(key);
    SetRecordPageHost(&recordHost_);
  }
  void TearDown() override {
    SetRecordPageHost(nullptr);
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
    frame_ = std::make_unique<CTestFrame>(holder_.get(), window_.right - window_.left, window_.bottom - window_.top);
    frame_->language = language;
    frame_->aspectIndex = aspect;
    frame_->deviceName = kDevice;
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
  RECT window_{};
  CVylConfigure store_;
  CVylRecordPageHost recordHost_{nullptr, &store_, [] { return 0; },
                                 [](const CString&, const CString&, UINT) { return IDOK; }};
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<CTestFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};

TEST_F(ScreenCheck, EveryControlOfThePagesLiesInsideTheWindowOnEveryScreen) {
  for (int language : {1033, 1031}) {
    for (const Screen& s : kScreens) {
      ASSERT_NO_FATAL_FAILURE(Open(s, language));
      const RECT screen{0, 0, s.cx, s.cy};
      EXPECT_TRUE(Inside(window_, screen)) << Name(s) << ": the main window " << Text(window_);
      ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << Name(s);
      for (int page : kPages) {
        const std::string name = Name(s) + " page " + std::to_string(page) + " language " + std::to_string(language);
        if (page != 1 && !linker_->ActivatePage(page, nullptr)) {
          ADD_FAILURE() << name << ": not activated";
          continue;
        }
        frame_->Host().Invalidate(TRUE);
        Settle();
        const CVylPage* active = linker_->GetActivePage();
        ASSERT_NE(active, nullptr) << name;
        // The page fills the client area: its scale maps the design width onto the client's.
        const RECT client = Client();
        EXPECT_EQ(static_cast<int>(1280.0f * active->GetScaleX() + 0.5f), client.right - client.left) << name;
        for (const std::string& control : ControlsOutside(frame_->Host().m_hWnd, client))
          ADD_FAILURE() << name << ": control " << control << " outside the window " << Text(client);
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
        if (language == 1033) SaveForAPerson(Name(s) + "-page" + std::to_string(page));
        if (page != 1) linker_->ActivatePreviousPage();
      }
      Close();
    }
  }
}

// The sizes people have, and the pages looked at for legibility: those above, the storage,
// more-general, TV, digital TV and about settings, the digital record settings (its note), the
// guide's search form, the LNB page, the channel groups, the profile page (its summary) and the
// cable scan settings.
constexpr Screen kPeoplesScreens[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
constexpr int kLegibilityPages[] = {1,  2,  3,  10, 32, 33, 34,  37,  38,  46,  49,  50,
                                    56, 58, 65, 74, 82, 83, 107, 124, 155, 171, 173};

// The sizes and languages looked at, each with a share of the pages (CTest runs the rows as parts
// at once; a larger screen costs more, so 1080p's pages are cut in two and 4K's in six: a part
// must end within CTest's time limit on a loaded machine).
struct Look {
  Screen screen;
  int language;
  size_t firstPage, endPage;  // in kLegibilityPages
};
constexpr size_t kAll = std::size(kLegibilityPages);
constexpr size_t Cut(size_t k, size_t n) { return kAll * k / n; }
constexpr Look kLooks[] = {
    {{1280, 720}, 1033, 0, kAll},
    {{1920, 1080}, 1033, 0, Cut(1, 2)},
    {{1920, 1080}, 1033, Cut(1, 2), kAll},
    {{3840, 2160}, 1033, 0, Cut(1, 6)},
    {{3840, 2160}, 1033, Cut(1, 6), Cut(2, 6)},
    {{3840, 2160}, 1033, Cut(2, 6), Cut(3, 6)},
    {{3840, 2160}, 1033, Cut(3, 6), Cut(4, 6)},
    {{3840, 2160}, 1033, Cut(4, 6), Cut(5, 6)},
    {{3840, 2160}, 1033, Cut(5, 6), kAll},
    {{1280, 720}, 1031, 0, kAll},
    {{1920, 1080}, 1031, 0, Cut(1, 2)},
    {{1920, 1080}, 1031, Cut(1, 2), kAll},
    {{3840, 2160}, 1031, 0, Cut(1, 6)},
    {{3840, 2160}, 1031, Cut(1, 6), Cut(2, 6)},
    {{3840, 2160}, 1031, Cut(2, 6), Cut(3, 6)},
    {{3840, 2160}, 1031, Cut(3, 6), Cut(4, 6)},
    {{3840, 2160}, 1031, Cut(4, 6), Cut(5, 6)},
    {{3840, 2160}, 1031, Cut(5, 6), kAll}};

// A control's text, measured as the screen shows it: under 4.5:1 fails.
void ExpectLegible(CWnd* control, double contrast, const CString& text, const std::string& name) {
  if (contrast == 0) return;
  EXPECT_GE(contrast, 4.5) << name << ": control " << control->GetDlgCtrlID() << " \"" << text.ToUtf8() << "\" at "
                           << contrast << ":1";
}

// Every control's text stands out from what lies under it (4.5:1 at least, as the screen shows
// it), a combo box's items fit where it shows them, and no two visible controls overlap, on the
// sizes people have, in both languages.
TEST_F(ScreenCheck, TextsStandOutAndControlsKeepApart) {
  for (const Look& look : TestRows(kLooks)) {
    const Screen& s = look.screen;
    const int language = look.language;
    {
      ASSERT_NO_FATAL_FAILURE(Open(s, language));
      ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << Name(s);
      for (size_t index = look.firstPage; index < look.endPage; ++index) {
        const int page = kLegibilityPages[index];
        const std::string name = Name(s) + " page " + std::to_string(page) + " language " + std::to_string(language);
        if (page != 1 && !linker_->ActivatePage(page, nullptr)) {
          ADD_FAILURE() << name << ": not activated";
          continue;
        }
        LetThePageSettle(frame_->Host(), linker_->GetActivePage(), Client());
        for (const std::string& pair : OverlappingControls(frame_->Host().m_hWnd, page))
          ADD_FAILURE() << name << ": controls " << pair << " overlap";
        for (HWND child = ::GetWindow(frame_->Host().m_hWnd, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
          // A greyed control says by its dimness that it does not answer now.
          if (!::IsWindowVisible(child) || !::IsWindowEnabled(child)) continue;
          CWnd* control = CWnd::FromHandle(child);
          CString text;
          control->GetWindowText(text);
          ExpectLegible(control, TextContrast(control), text, name);
          if (const std::optional<ComboText> combo = ComboTexts(CWnd::FromHandlePermanent(child))) {
            if (combo->selection >= 0 && combo->selection < static_cast<int>(combo->items.size()))
              ExpectLegible(control, ComboTextContrast(control, *combo), combo->items[static_cast<size_t>(combo->selection)],
                            name);
            for (const std::string& item : ComboItemsCut(*combo))
              ADD_FAILURE() << name << ": combo box " << control->GetDlgCtrlID() << " cuts " << item;
          }
          // A field inside a control (an editable combo box's) shows its own text.
          for (HWND inner = ::GetWindow(child, GW_CHILD); inner != nullptr; inner = ::GetWindow(inner, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(inner) || !::IsWindowEnabled(inner)) continue;
            CWnd* field = CWnd::FromHandle(inner);
            CString shown;
            field->GetWindowText(shown);
            ExpectLegible(control, TextContrast(field), shown, name);
          }
        }
        SaveForAPerson(Name(s) + "-page" + std::to_string(page) + "-" + std::to_string(language));
        // (The main menu's big caption in its lower band is the caption's faint echo, not a text
        // to read: the caption above it says the same.)
        const double own = OwnTextContrast(frame_->Host(), linker_->GetActivePage(), Client());
        if (own != 0) EXPECT_GE(own, 4.5) << name << ": the texts the page draws itself at " << own << ":1";
        for (const BandText& text : BandTextContrasts(frame_->Host(), linker_->GetActivePage(), Client()))
          EXPECT_GE(text.contrast, 4.5) << name << ": " << text.what << " at " << text.contrast << ":1";
        if (page != 1) linker_->ActivatePreviousPage();
      }
      Close();
    }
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
