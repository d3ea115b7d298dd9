/*
 * Shows the player's main menu and opens the feature chosen in it. Activate fills the slots with
 * icons, pictures and captions, which live until Deactivate. Keys, wheel and hover change the
 * selection through Select, which starts a timer; each tick moves animationPosition_ and asks for
 * a repaint, and OnDraw derives the caption, picture and big caption from that one number. Enter
 * or a click goes to OpenSelectedItem, which waits for device start-up and makes its checks before
 * the linker switches pages. The host, frame and main window may be absent, so they are tested
 * before use.
 */
#include "player/pages/media/main_page.h"

#include <algorithm>
#include <new>

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/win32/clock.h"
#include "player/pages/media/media_host.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "skin/controls.h"
#include "skin/images.h"
#include "skin/pages.h"
#include "skin/strings.h"

namespace {

// Posted by Activate and picked up in OnMessage, so the notice comes up after Activate has
// returned and not in the middle of it.
constexpr UINT kSecondInstanceMessage = 1025;
constexpr int kRussian = 1049;
constexpr const WCHAR* kPlayerCaption = u"Corvexa TV Player";
// Design units: the n-th shown slot begins at 100 + 216 * n. DrawStrip places icons by this and
// OnMouseMove inverts it, so both must use the same two values.
constexpr int kStripLeft = 100;
constexpr int kStripStep = 216;
// The divisor of the drawing formulas: the distance left to kAnimationRest over this span falls
// from 1 to 0 as the animation runs.
constexpr int kAnimationSpan = kAnimationStart - kAnimationRest;  // 890
constexpr COLORREF kBigCaptionColour = 0x562E15;

// The icon's x counts from the left edge of its strip position and its y from the top of the page.
// pictureX is where the full-size picture's left edge ends up.
struct Feature {
  int pageId, captionId, iconX, iconY, pictureX, pictureY, iconImage, pictureImage;
};
constexpr Feature kTv{skin::page::kTvMainPage, skin::str::kTV_101, 28, 71, 734, 313, skin::img::kMainPageTVIcon,
                      skin::img::kMainPageTVPicture};
constexpr Feature kRadio{skin::page::kRadioMainPage, skin::str::kRadio_102, 25, 71, 728, 323, skin::img::kMainPageRadioIcon,
                         skin::img::kMainPageRadioPicture};
constexpr Feature kVideo{skin::page::kVideoMainPage, skin::str::kVideo_103, 30, 82, 700, 314, skin::img::kMainPageVideoIcon,
                         skin::img::kMainPageVideoPicture};
constexpr Feature kSettings{skin::page::kSettingMainPage, skin::str::kSettings, 56, 61, 790, 285,
                            skin::img::kMainPageSettingsIcon, skin::img::kMainPageSettingsPicture};
// The media pages: the music player, the picture library and the disc page, placed as video is.
constexpr Feature kMusic{skin::page::kMusicMainPage, skin::str::kMusic_104, 30, 82, 700, 314,
                         skin::img::kMusicFsPathPageTitleImage, skin::img::kMainPageMusicPicture};
constexpr Feature kPictures{skin::page::kPicMainPage, skin::str::kPictures_105, 30, 82, 700, 314,
                            skin::img::kPicFsPathPageTitleImage, skin::img::kSettingMainPageHighlightPictures};
constexpr Feature kDiscs{skin::page::kDvdMainPage, skin::str::kDiscs, 30, 82, 700, 314, skin::img::kMainPageDiscsIcon,
                         skin::img::kMainPageDiscsPicture};

bool Meets(const RECT& a, const RECT* b) {
  // No paint rectangle means the whole page is drawn, so everything meets it.
  if (b == nullptr) return true;
  RECT overlap{};
  return IntersectRect(&overlap, &a, b) != FALSE;
}

SIZE SizeOf(CBitmap* bitmap) {
  BITMAP info{};
  // A missing or unreadable bitmap gives 0 x 0, which Blend takes as nothing to draw.
  if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

// The first row of a 32-bit image with an opaque pixel (0 when it cannot be read).
int OpaqueTop(CBitmap& bitmap) {
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION only for a DIB section; other bitmaps give a smaller count
  // and have no pixel memory to read.
  if (::GetObjectW(static_cast<HBITMAP>(bitmap.GetSafeHandle()), sizeof section, &section) != sizeof section ||
      section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 32)
    return 0;
  const int width = section.dsBm.bmWidth, height = std::abs(section.dsBm.bmHeight);
  // Rows stored bottom up are read from the end: in a 10-row image the top row is row 9 in memory.
  const bool bottomUp = section.dsBmih.biHeight > 0;
  const auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) *
                                                                   static_cast<size_t>(section.dsBm.bmWidthBytes));
    // The alpha sits in the top byte. Half opacity is enough to count, so faint edges or shadow
    // above the box are passed over.
    for (int x = 0; x < width; ++x)
      if ((row[x] >> 24) >= 128) return y;
  }
  return 0;
}

// Stretches the whole bitmap to w x h, multiplying each pixel's own alpha by `alpha`. AC_SRC_ALPHA
// expects colours already multiplied by their alpha.
void Blend(CDC* target, CDC* memory, CBitmap* bitmap, int x, int y, int w, int h, BYTE alpha) {
  const SIZE size = SizeOf(bitmap);
  if (size.cx == 0 || w <= 0 || h <= 0) return;
  CBitmap* old = memory->SelectObject(bitmap);
  target->AlphaBlend(x, y, w, h, memory, 0, 0, size.cx, size.cy, BLENDFUNCTION{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA});
  // Deselected again because the memory DC is shared by successive calls and a bitmap should not
  // stay selected after its use.
  memory->SelectObject(old);
}

}  // namespace

MainMenuItem::MainMenuItem() = default;
MainMenuItem::~MainMenuItem() = default;

CMainPage::CMainPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

CMainPage::~CMainPage() { FreeItems(); }

// Applied to vertical positions and to both sides of icons and pictures, but not to horizontal
// positions, which stay in design units.
float CMainPage::VerticalFactor() const { return Layout().imageScale; }

bool CMainPage::HasDevice() {
  IMediaHost* host = MediaHostOf(*this);
  // Without a host the page behaves as if a device were there; only a host reporting -1 means
  // there is none.
  return host == nullptr || host->GetCurrentDeviceId() != -1;
}

CString CMainPage::String(int id) {
  CString text;
  if (CResHolder* holder = GetResHolder()) holder->LoadStrById(id, text);
  return text;
}

int CMainPage::ShowBox(int textId, const CString& caption, UINT type) {
  IMediaHost* host = MediaHostOf(*this);
  // With no host nothing is shown and the answer is IDOK, as if the user had agreed.
  return host != nullptr ? host->ShowMessageBox(String(textId), caption, type) : IDOK;
}

void CMainPage::CalcLayout() {
  CVylPage::CalcLayout();
  IPageFrame* frame = GetFrame();
  const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
  const bool russian = frame != nullptr && frame->GetCurrentLanguage() == kRussian;
  struct Row {
    int bannerY, captionY, bigY, bigHeight, russianBigY, russianBigHeight;
  };
  // One row for each aspect index; anything outside 1 to 3 uses the first. For index 2 the big
  // caption is at 520 with height 211, and in Russian at 558 with height 136.
  static constexpr Row kRows[] = {
      {490, 452, 740, 300, 822, 136},
      {459, 424, 694, 281, 771, 135},
      {345, 318, 520, 211, 558, 136},
      {383, 353, 578, 234, 627, 136},
  };
  const Row& row = kRows[aspect >= 1 && aspect <= 3 ? aspect : 0];
  bannerPosition_ = POINT{101, row.bannerY};
  captionPosition_ = POINT{140, row.captionY};
  bigCaptionY_ = russian ? row.russianBigY : row.bigY;
  // Read when Activate builds the big caption's font, so the layout must have been calculated by
  // then.
  bigCaptionHeight_ = russian ? row.russianBigHeight : row.bigHeight;
}

BOOL CMainPage::AddItem(CDC*, int slot, int pageId, int captionId, int iconX, int iconY, int pictureX, int pictureY,
                        int iconImageId, int pictureImageId) {
  if (slot < 0 || slot >= kMainMenuSlots) return FALSE;
  // Built completely before it is moved into the slot: a failure on the way leaves the slot as it
  // was, and the half-made item frees itself.
  std::unique_ptr<MainMenuItem> item(new (std::nothrow) MainMenuItem);
  if (!item) return FALSE;
  item->pageId = pageId;
  item->icon.reset(LoadAlphaBitmap(iconImageId));
  item->picture.reset(LoadAlphaBitmap(pictureImageId));
  // Both images are required. One that does not load fails the item, and Activate then gives up
  // the whole page.
  if (!item->icon || !item->picture) return FALSE;
  item->iconOffset = POINT{iconX, iconY};
  item->pictureAnchor = POINT{pictureX, pictureY};
  item->caption = String(captionId);
  items_[slot] = std::move(item);
  return TRUE;
}

void CMainPage::FreeItems() {
  for (auto& item : items_) item.reset();
}

BOOL CMainPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  ShowTime(TRUE);
  ShowDate(TRUE);
  SetBottomBarStyle(TRUE);
  CWnd* main = GetMainWnd();
  CDC* dc = main != nullptr ? main->GetDC() : nullptr;
  if (dc == nullptr) return FALSE;
  IMediaHost* host = MediaHostOf(*this);
  const bool radio = host != nullptr && host->IsRadioEnabled();
  // Must have room for all seven features, since the filling below does not test the bound.
  // Without radio there are six and those after TV move down a slot, so a slot number does not
  // identify a feature; pageId does.
  const Feature* features[kMainMenuSlots] = {};
  count_ = 0;
  features[count_++] = &kTv;
  if (radio) features[count_++] = &kRadio;
  for (const Feature* f : {&kVideo, &kMusic, &kPictures, &kDiscs, &kSettings}) features[count_++] = f;
  for (int slot = 0; slot < count_; ++slot) {
    const Feature& f = *features[slot];
    if (!AddItem(dc, slot, f.pageId, f.captionId, f.iconX, f.iconY, f.pictureX, f.pictureY, f.iconImage,
                 f.pictureImage)) {
      // Undoes what has been done so far: the DC, the items already added and the base page's
      // activation. The banner and the font are not made until later.
      main->ReleaseDC(dc);
      FreeItems();
      CVylPage::Deactivate();
      return FALSE;
    }
  }
  // The selection survives Deactivate, so coming back lands on the same slot. If radio has gone
  // meanwhile, slot 6 no longer exists among six features and the first is taken.
  if (selection_ >= count_) selection_ = 0;
  KeepSelectionShown();
  banner_.reset(LoadAlphaBitmap(skin::img::kMainPageBanner));
  // OnDraw keeps the caption and its mirror above this row of the banner.
  bannerBoxTop_ = banner_ != nullptr ? OpaqueTop(*banner_) : 0;
  main->ReleaseDC(dc);

  LOGFONTW font{};
  if (titleFont_ != nullptr) titleFont_->GetLogFont(&font);
  // A negative height asks for the character height rather than the cell height. The face comes
  // from the title font; only size and weight differ.
  font.lfHeight = -bigCaptionHeight_;
  font.lfWeight = 700;
  bigCaptionFont_ = std::make_unique<CFont>();
  bigCaptionFont_->CreateFontIndirect(&font);

  // The page opens at rest, with picture and captions already in place; the animation runs only on
  // a change of selection.
  animationPosition_ = kAnimationRest;
  if (host != nullptr && host->GetInstanceState() == 2) main->PostMessage(kSecondInstanceMessage, 0, 0);
  ShowCtrl(skin::ctl::main_page::kArrowleftButton, SW_HIDE);
  ShowCtrl(skin::ctl::main_page::kArrowrightButton, SW_HIDE);
  stripFocus_ = true;
  // The strip holds the focus: a control of the page before, now gone, leaves it with no window,
  // where the strip's keys would not reach the page.
  if (CWnd::GetFocus() == nullptr) main->SetFocus();
  return TRUE;
}

void CMainPage::Deactivate() {
  CVylPage::Deactivate();
  FreeItems();
  videoRect_ = RECT{};
  bigCaptionFont_.reset();
  // With animationTimer_ at 0, a tick still in the queue no longer moves the animation.
  if (animationTimer_ != 0) {
    KillTimer(kMainAnimationTimer);
    animationTimer_ = 0;
  }
  banner_.reset();
}

void CMainPage::DrawStrip(CDC* dc, const RECT* paint, CDC* memory) {
  const float factor = VerticalFactor();
  // Only the window of kStripPositions slots from firstShown_ on is drawn, fewer when the menu is
  // shorter.
  const int end = std::min(count_, firstShown_ + kStripPositions);
  for (int i = firstShown_; i < end; ++i) {
    MainMenuItem* item = items_[i].get();
    if (item == nullptr) continue;
    const SIZE size = SizeOf(item->icon.get());
    // The third shown icon, with an offset of 30, starts at 100 + 216 * 2 + 30 = 562.
    const int x = kStripLeft + kStripStep * (i - firstShown_) + item->iconOffset.x;
    const int y = static_cast<int>(static_cast<float>(item->iconOffset.y) * factor);
    const int w = static_cast<int>(static_cast<float>(size.cx) * factor);
    const int h = static_cast<int>(static_cast<float>(size.cy) * factor);
    if (!Meets(RECT{x, y, x + w, y + h}, paint)) continue;
    // The selected icon is at full strength only while the strip has the focus; once the video
    // window takes it, all icons are equally faint.
    const BYTE alpha = stripFocus_ && i == selection_ ? 255 : 128;
    Blend(dc, memory, item->icon.get(), x, y, w, h, alpha);
  }
  // More features than the strip shows: an arrow at each end past which some lie, so that the
  // ones out of sight (Settings last) are known to be there. Drawn only: the keys, the wheel and
  // the hover reach them.
  const MainMenuItem* first = firstShown_ < count_ ? items_[firstShown_].get() : nullptr;
  if (first == nullptr || count_ <= kStripPositions) return;
  // The arrows are centred on the first shown icon: its offset plus half its height, scaled
  // together.
  const int middle = static_cast<int>((static_cast<float>(first->iconOffset.y) + SizeOf(first->icon.get()).cy / 2.0f) * factor);
  const int half = static_cast<int>(30 * factor);
  CBrush white(RGB(255, 255, 255));
  CBrush* oldBrush = dc->SelectObject(&white);
  CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
  if (firstShown_ > 0) {
    const POINT left[] = {{44, middle - half}, {14, middle}, {44, middle + half}};
    if (Meets(RECT{14, middle - half, 44, middle + half}, paint)) dc->Polygon(left, 3);
  }
  if (firstShown_ + kStripPositions < count_) {
    const POINT right[] = {{kDesignWidth - 44, middle - half}, {kDesignWidth - 14, middle}, {kDesignWidth - 44, middle + half}};
    if (Meets(RECT{kDesignWidth - 44, middle - half, kDesignWidth - 14, middle + half}, paint)) dc->Polygon(right, 3);
  }
  // The old objects go back before `white` is destroyed, as a brush still selected into a DC
  // cannot be deleted properly.
  if (oldPen != nullptr) dc->SelectObject(oldPen);
  if (oldBrush != nullptr) dc->SelectObject(oldBrush);
}

void CMainPage::OnDraw(CDC* dc, const RECT* paint) {
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  const float factor = VerticalFactor();
  if (Meets(RECT{0, 0, kDesignWidth, 236}, paint)) DrawStrip(dc, paint, &memory);
  if (banner_ != nullptr) {
    const SIZE size = SizeOf(banner_.get());
    // Drawn at its natural size, without the vertical factor; only its position depends on the
    // aspect.
    Blend(dc, &memory, banner_.get(), bannerPosition_.x, bannerPosition_.y, size.cx, size.cy, 255);
  }
  MainMenuItem* item = selection_ >= 0 && selection_ < kMainMenuSlots ? items_[selection_].get() : nullptr;
  if (item == nullptr) return;
  const int position = animationPosition_;

  // The caption rises into place while the animation runs.
  CFont* oldFont = titleFont_ != nullptr ? dc->SelectObject(titleFont_.get()) : nullptr;
  dc->SetTextColor(0xFFFFFF);
  // Also needed by the two paths below: with an opaque background they would take in the text
  // cells and not just the letters' outlines.
  dc->SetBkMode(TRANSPARENT);
  const CSize extent = dc->GetTextExtent(item->caption);
  const int cx = extent.cx, cy = extent.cy;
  // Equals cy at the start, leaving the rectangle empty, and 0 at rest. Halfway, with cy 100, it
  // is 50: the top moves down by 50 while the bottom stays, and DrawText clips the text to its
  // upper half.
  const int h = (position - kAnimationRest) * cy / kAnimationSpan;
  // Low on the banner's darker ground, yet ending above its box, which the caption would cross.
  const int captionY = banner_ != nullptr ? std::min<int>(captionPosition_.y, bannerPosition_.y + bannerBoxTop_ - cy)
                                          : captionPosition_.y;
  RECT captionRect{captionPosition_.x, captionY + h, captionPosition_.x + cx, captionY + cy};
  if (OwnTextsShown()) dc->DrawText(item->caption, &captionRect, DT_SINGLELINE);

  // The mirror: the caption's outline, mirrored under the caption, clips black laid on in 25
  // strips of falling opacity.
  const int strip = cy / 25;
  const RECT band{captionPosition_.x, captionY + cy, captionPosition_.x + 2 * cx, captionY + 2 * cy};
  // It fades out above the banner's box: drawn over the box it read as the caption cut at its foot.
  const int mirrorBottom = banner_ != nullptr ? std::min<int>(band.bottom, bannerPosition_.y + bannerBoxTop_) : band.bottom;
  if (OwnTextsShown() && strip > 0 && cx > 0 && Meets(RECT{band.left, band.top, band.right, band.top + strip}, paint)) {
    LOGFONTW titleLog{};
    if (titleFont_ != nullptr) titleFont_->GetLogFont(&titleLog);
    const float axis = static_cast<float>(captionY + std::abs(titleLog.lfHeight));
    const int saved = dc->SaveDC();
    XFORM scale{};
    dc->GetWorldTransform(&scale);
    // Maps y to 2 * axis - y: with the axis at 440, a point at 430 goes to 450. Horizontal
    // positions stay.
    const XFORM mirror{1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 2.0f * axis};
    // Multiplied from the left, so the mirror acts on page coordinates first and the scale already
    // in the DC afterwards.
    dc->ModifyWorldTransform(&mirror, MWT_LEFTMULTIPLY);
    dc->BeginPath();
    // The same rectangle as the caption, its animated top included, so the mirror grows together
    // with it.
    RECT mirrored = captionRect;
    dc->DrawText(item->caption, &mirrored, DT_SINGLELINE);
    dc->EndPath();
    // The path is taken under the mirror; the blend then runs under the page's own scale.
    dc->SelectClipPath(RGN_AND);
    dc->SetWorldTransform(&scale);
    dc->IntersectClipRect(band.left, band.top, band.right, mirrorBottom);
    CBitmap black;
    if (black.CreateCompatibleBitmap(dc, 2 * cx, 2 * cy)) {
      CBitmap* old = memory.SelectObject(&black);
      memory.FillSolidRect(0, 0, 2 * cx, 2 * cy, 0);
      // The constant alpha falls from 25 to 1 out of 255, about a tenth at the top and next to
      // nothing at the foot.
      for (int k = 0; k < 25; ++k) {
        dc->AlphaBlend(band.left, band.top + k * strip, 2 * cx, strip, &memory, 0, k * strip, 2 * cx, strip,
                       BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(25 - k), 0});
      }
      memory.SelectObject(old);
    }
    // Takes back the clip and the transform together; otherwise the picture and the big caption
    // would be cut to the mirror.
    dc->RestoreDC(saved);
  }
  if (oldFont != nullptr) dc->SelectObject(oldFont);

  // The picture grows from three quarters to full size and fades in.
  if (item->picture != nullptr) {
    const SIZE size = SizeOf(item->picture.get());
    const int W = size.cx, H = size.cy;
    // For W = 400 the width is 300 at the start, 350 halfway and 400 at rest, before the factor.
    const int w = static_cast<int>(static_cast<float>(3 * W / 4 + (W / 4) * (kAnimationStart - position) / kAnimationSpan) * factor);
    const int ph = static_cast<int>(static_cast<float>(3 * H / 4 + (H / 4) * (kAnimationStart - position) / kAnimationSpan) * factor);
    // The right edge is fixed from the full width, so the picture grows towards the left.
    const int right = item->pictureAnchor.x + W;
    const int top = static_cast<int>(static_cast<float>(item->pictureAnchor.y) * factor);
    // 0 at the start, 127 halfway, 255 at rest. It stays within a byte because OnTimer never
    // leaves the position below kAnimationRest.
    const BYTE alpha = static_cast<BYTE>((kAnimationStart - position) * 255 / kAnimationSpan);
    Blend(dc, &memory, item->picture.get(), right - w, top, w, ph, alpha);
  }

  // The big caption: its outline at the animation position clips a thick line in its colour.
  const int lowerTop = Layout().lowerGradientTop;
  const int designHeight = Layout().aspectDesignHeight;
  if (bigCaptionFont_ != nullptr && Meets(RECT{position, lowerTop, kDesignWidth, designHeight}, paint)) {
    const int saved = dc->SaveDC();
    dc->SelectObject(bigCaptionFont_.get());
    const int w = dc->GetTextExtent(item->caption).cx;
    dc->BeginPath();
    dc->TextOut(position, bigCaptionY_, item->caption);
    dc->EndPath();
    dc->SelectClipPath(RGN_AND);
    // The line is centred on lowerTop and so covers 235 units above and below it; the clip leaves
    // only the part inside the letters.
    CPen pen(PS_SOLID, 470, kBigCaptionColour);
    dc->SelectObject(&pen);
    dc->MoveTo(position, lowerTop);
    dc->LineTo(std::min(position + w, static_cast<int>(kDesignWidth)), lowerTop);
    // Puts back the font, pen and clip, and must come before `pen` goes out of scope.
    dc->RestoreDC(saved);
  }
}

// May be called while an animation runs: the position and step start afresh, and setting a timer
// with the same id replaces the old one instead of adding a second.
void CMainPage::StartAnimation() {
  animationPosition_ = kAnimationStart;
  animationStep_ = 60;
  SetTimer(kMainAnimationTimer, 30);
  animationTimer_ = kMainAnimationTimer;
}

// Moves the window no further than needed. If it had five positions, choosing slot 6 of 7 would
// make firstShown_ 2, and going back to slot 1 would make it 1. The final clamp matters when the
// menu has become shorter since.
void CMainPage::KeepSelectionShown() {
  if (selection_ < firstShown_) firstShown_ = selection_;
  if (selection_ >= firstShown_ + kStripPositions) firstShown_ = selection_ - kStripPositions + 1;
  firstShown_ = std::clamp(firstShown_, 0, std::max(0, count_ - kStripPositions));
}

// Does not test the range: callers pass 0 to count_ - 1. The whole window is repainted because the
// highlight in the strip changes, which the animation's ticks do not cover.
void CMainPage::Select(int position) {
  selection_ = position;
  KeepSelectionShown();
  StartAnimation();
  if (CWnd* main = GetMainWnd()) main->Invalidate(TRUE);
}

void CMainPage::OnTimer(UINT_PTR timerId) {
  if (timerId == kMainAnimationTimer && animationTimer_ != 0) {
    animationPosition_ -= animationStep_;
    // The last step may overshoot; the position is set exactly to rest, which the formulas in
    // OnDraw rely on.
    if (animationPosition_ < kAnimationRest) {
      animationPosition_ = kAnimationRest;
      KillTimer(kMainAnimationTimer);
      animationTimer_ = 0;
    } else if (animationPosition_ < 800 && animationStep_ > 10) {
      // Slows the movement towards its end: from 60 the step loses 5 a tick until it is 10, and
      // stays there.
      animationStep_ -= 5;
    }
    const float factor = VerticalFactor();
    // Only the area below the strip is repainted on a tick. The rectangle is in design units and
    // has to be scaled to the window first.
    const RECT design{0, static_cast<int>(285.0f * factor), kDesignWidth, Layout().aspectDesignHeight};
    RECT device{};
    ScaleRect(&design, &device);
    if (CWnd* main = GetMainWnd()) main->InvalidateRect(&device, TRUE);
    return;
  }
  // Other timers wait while the caption moves: their ticks are dropped meanwhile.
  if (animationTimer_ != 0) return;
  CVylPage::OnTimer(timerId);
}

void CMainPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CWnd* main = GetMainWnd();
  IPageFrame* frame = GetFrame();
  CWnd* focus = CWnd::GetFocus();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      // With no window focused (the last page's control went with it) the key came to the main
      // window: it is the strip's, and no window is "the video window" when there is none.
      if (main != nullptr && (focus == main || focus == nullptr)) {
        if (focus == nullptr) main->SetFocus();
        // Left adds count_ - 1 instead of subtracting 1, so the remainder never gets negative:
        // from slot 0 of 7 it gives 6. count_ must not be 0, which Activate ensures.
        const int step = key == VK_LEFT ? count_ - 1 : 1;
        Select((selection_ + step) % count_);
      } else if (main != nullptr && HasDevice() && (video == nullptr || focus != video)) {
        // The focus was on some other control: this key press only brings it back to the strip and
        // leaves the selection alone.
        main->SetFocus();
      }
      return;
    case VK_UP:
    case VK_DOWN:
      if (focus == nullptr || !HasDevice() || main == nullptr) return;
      // Up and down both toggle between strip and video. The video gets the focus only if it has a
      // window, the frame's state is above 1 and it is not audio only.
      if (video != nullptr && focus == video) {
        main->SetFocus();
        stripFocus_ = true;
      } else if (frame != nullptr && frame->GetCurrentState() > 1 && !frame->IsAudioOnly() && video != nullptr) {
        video->SetFocus();
        stripFocus_ = false;
      }
      // stripFocus_ decides how strongly the selected icon is drawn, so a change of focus needs a
      // repaint.
      main->Invalidate(TRUE);
      return;
    default:
      CVylPage::OnKeyDown(key, repeat, flags);
  }
}

void CMainPage::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  if (key != VK_RETURN) {
    CVylPage::OnKeyUp(key, repeat, flags);
    return;
  }
  IPageFrame* frame = GetFrame();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  // With the video focused the base page gets the key too. OpenSelectedItem then tests the focus
  // again, so while the video still holds it no page opens.
  if (HasDevice() && video != nullptr && CWnd::GetFocus() == video) CVylPage::OnKeyUp(key, repeat, flags);
  OpenSelectedItem();
}

// The position is ignored: the click opens whatever is selected, which hovering over the strip has
// already set.
void CMainPage::OnLButtonUp(UINT, int, int) { OpenSelectedItem(); }

void CMainPage::OnCtrl(UINT id) { CVylPage::OnCtrl(id); }

void CMainPage::OnMouseMove(POINT point) {
  CWnd* main = GetMainWnd();
  if (main == nullptr || CWnd::GetCapture() == main) return;
  // A move message can arrive though the pointer has not moved; without this test it would pull
  // the selection back from where the keys had put it.
  if (point.x == lastMouse_.x && point.y == lastMouse_.y) return;
  lastMouse_ = point;
  POINT design = point;
  UnscalePoint(&design);
  if (design.y >= Layout().topBarHeight) return;
  if (!stripFocus_) {
    stripFocus_ = true;
    main->SetFocus();
  }
  const int shown = std::min(count_, kStripPositions);
  // x = 600 gives (600 - 100) / 216 = 2, the third shown slot. Points beyond either end count as
  // the nearest one; `shown` has to be at least 1 for the clamp.
  const int position = firstShown_ + std::clamp((design.x - kStripLeft) / kStripStep, 0, shown - 1);
  // Selecting the same slot again would restart the animation on each small movement.
  if (position != selection_) Select(position);
}

BOOL CMainPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_MOUSEMOVE) {
    OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  } else if (msg == WM_MOUSEWHEEL) {
    // The strip holds more features than it shows: the wheel walks it, so a mouse reaches the
    // ones past its edge (the hover selects only among those shown). It stops at either end.
    const int delta = static_cast<SHORT>(HIWORD(wParam));
    // The high word is signed: negative, towards the user, goes on to the next slot. One message
    // moves one slot however large the delta.
    const int next = std::clamp(selection_ + (delta < 0 ? 1 : delta > 0 ? -1 : 0), 0, std::max(0, count_ - 1));
    CWnd* main = GetMainWnd();
    if (main != nullptr && !stripFocus_) {
      stripFocus_ = true;
      main->SetFocus();
    }
    if (next != selection_) Select(next);
    if (result != nullptr) *result = 0;
    return TRUE;
  } else if (msg == kSecondInstanceMessage && lParam == 0) {
    // A folder watcher's late message carries its generation in lParam; only the notice has 0.
    IMediaHost* host = MediaHostOf(*this);
    // With a box already on the screen the notice is left with the host as the deferred message,
    // so that a second box does not open over the first.
    if (host != nullptr && host->IsMessageBoxShown()) {
      host->SetDeferredMessage(kSecondInstanceMessage);
      if (result != nullptr) *result = 0;
      return TRUE;
    }
    SecondInstanceNotice();
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CMainPage::SecondInstanceNotice() {
  IMediaHost* host = MediaHostOf(*this);
  if (host == nullptr) return;
  host->SetMessageBoxState(true, 0);
  host->ShowMessageBox(String(skin::str::kThePlayerIsAlreadyRunning), kPlayerCaption, 64);
  // Posted whatever the box returned, so the window closes only after this handler has finished.
  if (CWnd* main = GetMainWnd()) main->PostMessage(WM_CLOSE, 0, 0);
  host->SetMessageBoxState(false, host->GetDeferredMessage());
}

// Blocks the calling thread, looking every 100 ms, so the start-up must be completed by another
// thread. Returns at once without a host or when the devices are ready.
void CMainPage::WaitForDevices() {
  IMediaHost* host = MediaHostOf(*this);
  if (host == nullptr || host->IsDeviceInitDone()) return;
  host->ShowLoading(true);
  while (!host->IsDeviceInitDone()) Sleep(100);
  host->ShowLoading(false);
}

void CMainPage::OnCommand(UINT id) {
  WaitForDevices();
  // Without a device the command is dropped without a word, while OpenSelectedItem shows a
  // message.
  if (!HasDevice()) return;
  PassCommand(id);
}

void CMainPage::OpenSelectedItem() {
  IMediaHost* host = MediaHostOf(*this);
  IPageFrame* frame = GetFrame();
  if (host != nullptr && host->IsSuspended()) return;
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  // Enter or a click while the video has the focus belongs to the video: nothing opens, and the
  // strip is marked as not focused.
  if (HasDevice() && video != nullptr && CWnd::GetFocus() == video) {
    stripFocus_ = false;
    return;
  }
  MainMenuItem* item = selection_ >= 0 && selection_ < kMainMenuSlots ? items_[selection_].get() : nullptr;
  if (item == nullptr) return;
  // Comes before the device test below, which would otherwise be asked while the devices are still
  // starting.
  WaitForDevices();
  if (host != nullptr && host->IsFirstRunPending()) return;
  if (linker_ != nullptr && linker_->IsWizardActive()) return;
  // Holds for each item, the picture library and the disc page included.
  if (!HasDevice()) {
    ShowBox(skin::str::kNoTVDeviceWasFound, kPlayerCaption, MB_OK);
    return;
  }
  bool ask = false;
  if (item->pageId == skin::page::kRadioMainPage && host != nullptr) {
    if (!host->CardOffersRadio()) {
      ShowBox(skin::str::kThisDeviceHasNoRadio, String(skin::str::kRadio_313), MB_OK);
      return;
    }
    // A question only when the recording is of the other kind: radio asks during a TV recording
    // and TV during a radio one. Video, music, pictures and settings do not ask.
    ask = host->IsRecording() && !host->IsRecordingRadio();
  } else if (item->pageId == skin::page::kTvMainPage && host != nullptr) {
    ask = host->IsRecording() && host->IsRecordingRadio();
  } else if (item->pageId == skin::page::kDvdMainPage && host != nullptr) {
    // The disc page plays in the current window, whose recording would end without a word.
    ask = host->IsRecording();
  }
  if (ask) {
    const CString text = String(skin::str::kRecording) + u"/" + String(skin::str::kTimeShift_110);
    // Any answer but OK leaves page and recording as they are. Nothing here stops the recording
    // itself; OK merely lets the page change go ahead.
    if (host->ShowMessageBox(text, String(skin::str::kStopTheRecordingAndGo), MB_OKCANCEL) != IDOK) return;
  }
  if (linker_ != nullptr) linker_->ActivatePage(item->pageId, nullptr);
}
