/*
 * Paints a button either from one picture per look or from a left, middle and right piece per
 * look. Table entries 0 to 3 hold the looks; pieces follow in threes, from 4 for normal, 7 for
 * pushed, 10 for focused and 13 for the remaining look. OnStateBitmapChanged copies left pieces
 * into 0 to 3 and picks the way of drawing, SetState chooses the current picture, and Draw decides
 * from it which pieces, blending and text colour to use. The copies are aliases, which the
 * destructor removes.
 */
#include "player/ui/controls/basic/slide_button.h"

IMPLEMENT_DYNAMIC(CSlideButton, CEffectButton)

namespace {

constexpr COLORREF kTextNormal = 0x282828;
constexpr COLORREF kTextFocused = 0xF36200;
constexpr COLORREF kTextDisabled = 0x8A8A8A;

SIZE SizeOf(CBitmap* bitmap) {
  BITMAP info{};
  bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

int DepthOf(CBitmap* bitmap) {
  BITMAP info{};
  bitmap->GetBitmap(&info);
  return info.bmBitsPixel;
}

}  // namespace

// Draws one look from three neighbouring entries, so the table must reach base + 2. The end pieces
// keep their width and the middle fills the rest: a width of 100 with ends of 12 leaves 76. A
// missing end leaves its room to the middle.
void DrawThreePieces(CDC* dc, CDC* bitmapDc, const std::vector<CBitmap*>& table, int base, const RECT& hitRect,
                     COLORREF colorKey) {
  const int height = hitRect.bottom - hitRect.top;
  int width = hitRect.right - hitRect.left;
  int x = 0;
  if (CBitmap* left = table[static_cast<size_t>(base)]) {
    const SIZE s = SizeOf(left);
    CBitmap* old = bitmapDc->SelectObject(left);
    dc->TransparentBlt(hitRect.left, hitRect.top, s.cx, height, bitmapDc, 0, 0, s.cx, s.cy, colorKey);
    bitmapDc->SelectObject(old);
    x = s.cx;
    width -= s.cx;
  }
  if (CBitmap* right = table[static_cast<size_t>(base + 2)]) {
    const SIZE s = SizeOf(right);
    CBitmap* old = bitmapDc->SelectObject(right);
    dc->TransparentBlt(hitRect.right - s.cx, hitRect.top, s.cx, height, bitmapDc, 0, 0, s.cx, s.cy, colorKey);
    bitmapDc->SelectObject(old);
    width -= s.cx;
  }
  if (CBitmap* middle = table[static_cast<size_t>(base + 1)]) {
    const SIZE s = SizeOf(middle);
    CBitmap* old = bitmapDc->SelectObject(middle);
    // The middle is copied without the colour key, so it is opaque.
    dc->StretchBlt(x, hitRect.top, width, height, bitmapDc, 0, 0, s.cx, s.cy, SRCCOPY);
    bitmapDc->SelectObject(old);
  }
}

CSlideButton::CSlideButton() { stateBitmaps_.resize(16, nullptr); }

CSlideButton::~CSlideButton() {
  // Entries 0-3 repeat the left pieces, also when only some looks were given (the enabled
  // left piece missing leaves threePiece_ clear but the others still aliased).
  for (int i = 0; i < 4; ++i) {
    CBitmap*& entry = stateBitmaps_[static_cast<size_t>(i)];
    // Entry i is compared with the left piece of its own look, entry 2 with 10 for instance.
    // Afterwards a left piece stands just at its piece index when the base destructor runs.
    if (threePiece_ || (entry != nullptr && entry == stateBitmaps_[static_cast<size_t>(4 + 3 * i)])) entry = nullptr;
  }
}

// Accepts a look from 0 to 3 or the index of a left piece, so 2 and 10 mean the same. TRUE means
// the picture changed; looks that share a left piece count as equal.
BOOL CSlideButton::SetState(int index) {
  if (!threePiece_) return CEffectButton::SetState(index);
  static constexpr int kPieceOf[4] = {4, 7, 10, 13};
  int entry;
  if (index >= 0 && index <= 3) entry = kPieceOf[index];
  else if (index == 4 || index == 7 || index == 10 || index == 13) entry = index;
  else return FALSE;
  CBitmap* next = stateBitmaps_[static_cast<size_t>(entry)];
  if (next == currentBitmap_) return FALSE;
  currentBitmap_ = next;
  return TRUE;
}

void CSlideButton::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  if (index == 4 || index == 7 || index == 10 || index == 13) {
    // The left piece stands for its look in the state comparisons.
    stateBitmaps_[static_cast<size_t>((index - 4) / 3)] = bitmap;
  }
  // The normal and focused entries switch the mode and the last one given decides; pushed or
  // disabled pictures alone do not change it.
  if (index == 4 || index == 10) threePiece_ = true;
  if (index == 0 || index == 2) threePiece_ = false;
  // The normal look's colour depth selects its drawer: 32 bits are taken to carry alpha. A null
  // picture leaves the earlier choice in force.
  if (bitmap != nullptr && (index == 0 || index == 4)) {
    const bool alpha = DepthOf(bitmap) == 32;
    if (index == 0) normalDrawer_ = alpha ? NormalDrawer::AlphaImage : NormalDrawer::FaintImage;
    else normalDrawer_ = alpha ? NormalDrawer::AlphaPieces : NormalDrawer::Nothing;
  }
}

void CSlideButton::DrawNormal(CDC* dc, CDC* bitmapDc) {
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  // AlphaBlend expects colours already multiplied by their alpha when AC_SRC_ALPHA is set; the
  // constant 255 adds no further fading.
  const BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  switch (normalDrawer_) {
    case NormalDrawer::AlphaImage: {
      CBitmap* image = stateBitmaps_[0];
      const SIZE s = SizeOf(image);
      CBitmap* old = bitmapDc->SelectObject(image);
      dc->AlphaBlend(0, 0, w, h, bitmapDc, 0, 0, s.cx, s.cy, perPixel);
      bitmapDc->SelectObject(old);
      break;
    }
    case NormalDrawer::FaintImage: {
      CBitmap* image = stateBitmaps_[0];
      const SIZE s = SizeOf(image);
      CDC work;
      CBitmap temp;
      // Nothing has been selected yet, so leaving here needs no clean-up.
      if (!work.CreateCompatibleDC(dc) || !temp.CreateCompatibleBitmap(dc, s.cx, s.cy)) break;
      CBitmap* oldWork = work.SelectObject(&temp);
      work.SetStretchBltMode(COLORONCOLOR);
      // The surface behind is first brought to the picture's size, blended there and then
      // stretched back.
      work.StretchBlt(0, 0, s.cx, s.cy, dc, 0, 0, w, h, SRCCOPY);
      CBitmap* old = bitmapDc->SelectObject(image);
      // A constant alpha of 13 out of 255 lets about 5% of the picture through.
      work.AlphaBlend(0, 0, s.cx, s.cy, bitmapDc, 0, 0, s.cx, s.cy, BLENDFUNCTION{AC_SRC_OVER, 0, 13, 0});
      bitmapDc->SelectObject(old);
      dc->StretchBlt(0, 0, w, h, &work, 0, 0, s.cx, s.cy, SRCCOPY);
      // temp is destroyed before work, so it must no longer be selected by then.
      work.SelectObject(oldWork);
      break;
    }
    case NormalDrawer::AlphaPieces: {
      // The same division as in DrawThreePieces, but with per-pixel alpha for the middle too.
      int width = hitRect_.right - hitRect_.left;
      const int height = hitRect_.bottom - hitRect_.top;
      int x = 0;
      if (CBitmap* left = stateBitmaps_[4]) {
        const SIZE s = SizeOf(left);
        CBitmap* old = bitmapDc->SelectObject(left);
        dc->AlphaBlend(hitRect_.left, hitRect_.top, s.cx, height, bitmapDc, 0, 0, s.cx, s.cy, perPixel);
        bitmapDc->SelectObject(old);
        x = s.cx;
        width -= s.cx;
      }
      if (CBitmap* right = stateBitmaps_[6]) {
        const SIZE s = SizeOf(right);
        CBitmap* old = bitmapDc->SelectObject(right);
        dc->AlphaBlend(hitRect_.right - s.cx, hitRect_.top, s.cx, height, bitmapDc, 0, 0, s.cx, s.cy, perPixel);
        bitmapDc->SelectObject(old);
        width -= s.cx;
      }
      if (CBitmap* middle = stateBitmaps_[5]) {
        const SIZE s = SizeOf(middle);
        CBitmap* old = bitmapDc->SelectObject(middle);
        dc->AlphaBlend(x, hitRect_.top, width, height, bitmapDc, 0, 0, s.cx, s.cy, perPixel);
        bitmapDc->SelectObject(old);
      }
      break;
    }
    default:
      break;
  }
}

void CSlideButton::DrawFocusedOver(CDC* dc, CDC* bitmapDc) {
  CBitmap* image = stateBitmaps_[kFocused];
  // If both looks share one picture, drawing it again would blend it twice.
  if (image == nullptr || image == stateBitmaps_[kNormal]) return;
  const SIZE s = SizeOf(image);
  CBitmap* old = bitmapDc->SelectObject(image);
  const int w = hitRect_.right - hitRect_.left;
  const int h = hitRect_.bottom - hitRect_.top;
  if (DepthOf(image) == 32) {
    dc->AlphaBlend(hitRect_.left, hitRect_.top, w, h, bitmapDc, 0, 0, s.cx, s.cy, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  } else {
    dc->TransparentBlt(hitRect_.left, hitRect_.top, w, h, bitmapDc, 0, 0, s.cx, s.cy, colorKey_);
  }
  bitmapDc->SelectObject(old);
}

void CSlideButton::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  // What lies under the face must be painted first, as the face goes over it.
  DrawUnder(dc, bitmapDc);
  if (currentBitmap_ != nullptr) {
    // A selected button is left out here and gets its focused look from the later branches.
    const bool focusedLook = IsShown(kFocused) && !selected_;
    const bool normalLook = IsShown(kNormal);
    // Blending covers the normal and focused looks; pushed, disabled and selected-focused ones
    // fall through to the pieces or the single picture.
    if (blendMode && (focusedLook || normalLook)) {
      DrawNormal(dc, bitmapDc);
      // The focused look over the normal one: the skin's focus ring is the mark a viewer looks
      // for, where a text colour alone is not seen from a sofa.
      if (focusedLook) DrawFocusedOver(dc, bitmapDc);
    } else if (!blendMode && focusedLook) {
      DrawThreePieces(dc, bitmapDc, stateBitmaps_, 10, hitRect_, colorKey_);
    } else if (!blendMode && normalLook) {
      DrawThreePieces(dc, bitmapDc, stateBitmaps_, 4, hitRect_, colorKey_);
    } else if (threePiece_) {
      // A selected button's focused look has no pieces of its own: it keeps the focused pieces.
      const int base = IsShown(kPushed) ? 7 : (IsShown(kFocused) ? 10 : 13);
      DrawThreePieces(dc, bitmapDc, stateBitmaps_, base, hitRect_, colorKey_);
    } else {
      const SIZE s = SizeOf(currentBitmap_);
      CBitmap* old = bitmapDc->SelectObject(currentBitmap_);
      dc->TransparentBlt(hitRect_.left, hitRect_.top, hitRect_.right - hitRect_.left, hitRect_.bottom - hitRect_.top,
                         bitmapDc, 0, 0, s.cx, s.cy, colorKey_);
      bitmapDc->SelectObject(old);
    }
  }
  const COLORREF previous = dc->GetTextColor();
  COLORREF colour = previous;
  // Later tests override earlier ones, so if several looks match, disabled wins over focused and
  // focused over normal.
  if (IsShown(kNormal) || IsShown(kPushed)) colour = kTextNormal;
  if (IsShown(kFocused)) colour = kTextFocused;
  if (IsShown(kDisabled)) colour = kTextDisabled;
  RECT r = textRect_;
  if (IsShown(kPushed)) {
    // Just the left and top edges move, so left-aligned text shifts by 2 and centred text by 1.
    r.left += 2;
    r.top += 2;
    // A sticky button can stay pushed, so its text colour has to show the focus.
    if (sticky_ && ::GetFocus() == m_hWnd) colour = kTextFocused;
  }
  dc->SetTextColor(colour);
  CString text;
  GetWindowText(text);
  ::DrawTextW(dc->GetSafeHdc(), text.GetString(), text.GetLength(), &r, textFormat);
  dc->SetTextColor(previous);
}

LRESULT CSlideButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // No focus timer: its ticks changed nothing and woke the thread 40 times a second while
    // the button held the focus (a question box at rest).
    case WM_CREATE: {
      const LRESULT result = CEffectButton::WindowProc(message, wParam, lParam);
      // The mirrored layout style would flip the x coordinates used in drawing, so it is removed
      // after the base has handled creation.
      if (rightToLeft) {
        ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetExStyle() & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
      }
      return result;
    }
    default:
      return CEffectButton::WindowProc(message, wParam, lParam);
  }
}
