/*
 * Keeps the checked flag of a check box or radio button and shows it by refilling the four active
 * entries of the picture table. Presses come through OnClick and outside changes through
 * BM_SETCHECK; both update the pictures and repaint. Layout is separate: FitBox combines the image
 * size with the design size to place the hit area and the text.
 */
#include "player/ui/controls/basic/check_box.h"

IMPLEMENT_DYNAMIC(CCheckBox, CEffectButton)

namespace {

constexpr COLORREF kTextWhite = 0xFFFFFF;
constexpr COLORREF kTextDisabled = 0x8A8A8A;

}  // namespace

CCheckBox::CCheckBox(BOOL radio, BOOL notify) : radio_(radio != FALSE), notify_(notify != FALSE) {
  stateBitmaps_.resize(12, nullptr);
}

CCheckBox::~CCheckBox() {
  // Entries 0-3 repeat entries 4-11: only those are deleted.
  for (int i = 0; i < 4; ++i) stateBitmaps_[static_cast<size_t>(i)] = nullptr;
}

void CCheckBox::UpdateStateImages() {
  const int* looks = isChecked_ ? kCheckedLook : kUncheckedLook;
  // Checked, slots 0-3 take entries 4, 6, 8 and 10; unchecked, they take 5, 7, 9 and 11.
  for (int i = 0; i < 4; ++i) stateBitmaps_[static_cast<size_t>(i)] = stateBitmaps_[static_cast<size_t>(looks[i])];
  // Without the handle test, a null focus would match a window not yet created.
  SetState(m_hWnd != nullptr && ::GetFocus() == m_hWnd ? kFocused : kNormal);
}

BOOL CCheckBox::OnClick() {
  if (radio_) {
    // Pressing a checked radio button leaves it checked.
    if (isChecked_) return notify_ ? FALSE : TRUE;
    CWnd* parent = GetParent();
    if (parent != nullptr) {
      // The group's order from the item after this one, until the walk comes round again.
      HWND first = nullptr;
      for (HWND item = ::GetNextDlgGroupItem(parent->m_hWnd, m_hWnd, FALSE); item != nullptr && item != m_hWnd;
           item = ::GetNextDlgGroupItem(parent->m_hWnd, item, FALSE)) {
        // The walk normally ends at this button; if it cycles without reaching it, meeting the
        // first item again stops it.
        if (item == first) break;
        if (first == nullptr) first = item;
        CWnd* wnd = CWnd::FromHandlePermanent(item);
        auto* other = wnd != nullptr && wnd->IsKindOf(RUNTIME_CLASS(CCheckBox)) ? static_cast<CCheckBox*>(wnd) : nullptr;
        if (other != nullptr && other->IsRadio() && other->IsChecked()) {
          // Sent as a message so that the other button also updates its pictures and repaints.
          other->SendMessage(BM_SETCHECK, 0, 0);
          break;
        }
      }
    }
    isChecked_ = true;
  } else {
    isChecked_ = !isChecked_;
  }
  UpdateStateImages();
  Invalidate(TRUE);
  return notify_ ? FALSE : TRUE;
}

void CCheckBox::OnStateBitmapChanged(int, CBitmap* bitmap) {
  if (bitmap == nullptr) return;
  BITMAP info{};
  bitmap->GetBitmap(&info);
  boxImage_ = SIZE{info.bmWidth, std::abs(info.bmHeight)};
  FitBox();
}

void CCheckBox::OnDesignSizeChanged() {
  textRect_.right = designSize_.cx;
  textRect_.bottom = designSize_.cy;
  FitBox();
}

void CCheckBox::FitBox() {
  // The image and the design size may arrive in either order; each arrival calls this again.
  if (boxImage_.cx <= 0 || boxImage_.cy <= 0) return;
  // A row lower than the image (the 16:9 layouts) shows the box whole at the row's height, in
  // proportion, instead of cutting off its lower part.
  SIZE box = boxImage_;
  if (designSize_.cy > 0 && designSize_.cy < box.cy) {
    // Multiplies before dividing to keep precision: a 48x40 image in a row 30 high becomes 36x30.
    box = SIZE{boxImage_.cx * designSize_.cy / boxImage_.cy, designSize_.cy};
  }
  hitRect_.right = hitRect_.left + box.cx;
  hitRect_.bottom = hitRect_.top + box.cy;
  if (!rightToLeft) {
    // A box 36 wide starts the text at 46; right to left in a row 300 wide, the text ends at 254.
    textRect_.left = box.cx + 10;
    textRect_.top = hitRect_.top;
  } else {
    textRect_ = RECT{0, hitRect_.top, designSize_.cx - box.cx - 10, designSize_.cy};
  }
}

void CCheckBox::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  COLORREF colour = dc->GetTextColor();
  for (int state : {kNormal, kPushed, kFocused}) {
    if (IsShown(state)) colour = kTextWhite;
  }
  // Tested last, so the disabled colour wins over white.
  if (IsShown(kDisabled)) colour = kTextDisabled;
  dc->SetTextColor(colour);
  CEffectButton::Draw(dc, rect, bitmapDc);
}

LRESULT CCheckBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK:
      return isChecked_ ? 1 : 0;
    case BM_SETCHECK:
      // Other values, such as the indeterminate state, change nothing. Checking a radio button
      // this way leaves the rest of its group alone.
      if (wParam == 0 || wParam == 1) {
        isChecked_ = wParam == 1;
        UpdateStateImages();
        Invalidate(TRUE);
      }
      return 0;
    case WM_CREATE: {
      const LRESULT result = CEffectButton::WindowProc(message, wParam, lParam);
      UpdateStateImages();
      groupStart_ = (reinterpret_cast<const CREATESTRUCTW*>(lParam)->style & WS_GROUP) != 0;
      return result;
    }
    default:
      return CEffectButton::WindowProc(message, wParam, lParam);
  }
}
