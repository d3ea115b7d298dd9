/*
 * Draws a check box or radio button as one face over the whole hit rectangle, with the caption
 * inside it. Left pieces put into the bitmap table are also stored under the look entries 4-11, so
 * a normal or focused face is found by comparing the current bitmap with the left pieces. Because
 * of this doubling, the destructor must empty the repeated entries before the base class
 * destructor takes the table over.
 */
#include "player/ui/controls/basic/slide_check_box.h"

#include "player/ui/controls/basic/slide_button.h"

IMPLEMENT_DYNAMIC(CSlideCheckBox, CCheckBox)

namespace {

constexpr COLORREF kTextNormal = 0x282828;
constexpr COLORREF kTextFocused = 0xF36200;
constexpr COLORREF kTextDisabled = 0x8A8A8A;

// The look entry (4-11) a left piece also stands for.
int LookOfLeftPiece(int index) {
  // Checked looks take the even entries and unchecked ones the odd: 18, checked focused, gives 8
  // and 30, unchecked focused, gives 9. Middle and right pieces give -1.
  switch (index) {
    case 12: return 4;
    case 15: return 6;
    case 18: return 8;
    case 21: return 10;
    case 24: return 5;
    case 27: return 7;
    case 30: return 9;
    case 33: return 11;
    default: return -1;
  }
}

}  // namespace

// The last look starts at 33 and has three pieces, so the table ends at entry 35.
CSlideCheckBox::CSlideCheckBox(BOOL radio, BOOL notify) : CCheckBox(radio, notify) { stateBitmaps_.resize(36, nullptr); }

CSlideCheckBox::~CSlideCheckBox() {
  // Entries 4-11 repeat left pieces, also when only some looks were given.
  for (size_t j = 12; j < stateBitmaps_.size(); ++j) {
    const int look = LookOfLeftPiece(static_cast<int>(j));
    if (look < 0) continue;
    CBitmap*& entry = stateBitmaps_[static_cast<size_t>(look)];
    if (entry != nullptr && entry == stateBitmaps_[j]) entry = nullptr;
  }
  if (threePiece_) {
    for (int i = 4; i < 12; ++i) stateBitmaps_[static_cast<size_t>(i)] = nullptr;
  }
}

void CSlideCheckBox::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  const int look = LookOfLeftPiece(index);
  if (look >= 0) stateBitmaps_[static_cast<size_t>(look)] = bitmap;
  if (index == 12 || index == 18) threePiece_ = true;
  // The hit and text rectangles follow the design size, not the images.
}

void CSlideCheckBox::OnDesignSizeChanged() {
  hitRect_ = RECT{hitRect_.left, hitRect_.top, designSize_.cx, designSize_.cy};
  textRect_ = RECT{hitRect_.left + 10, hitRect_.top + 10, hitRect_.right - 10, hitRect_.bottom - 10};
}

void CSlideCheckBox::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  DrawUnder(dc, bitmapDc);
  if (currentBitmap_ != nullptr) {
    auto shows = [this](int entry) { return stateBitmaps_[static_cast<size_t>(entry)] == currentBitmap_; };
    int base = -1;
    // Normal and focused go by the bitmap in use, pushed and disabled by isChecked_. Without
    // pieces the latter two leave base at -1, and the single image is stretched over the face
    // instead.
    if (IsShown(kFocused)) base = shows(kCheckedFocused) ? kCheckedFocused : kUncheckedFocused;
    else if (IsShown(kNormal)) base = shows(kCheckedNormal) ? kCheckedNormal : kUncheckedNormal;
    else if (threePiece_) base = IsShown(kPushed) ? (isChecked_ ? kCheckedPushed : kUncheckedPushed)
                                                  : (isChecked_ ? kCheckedDisabled : kUncheckedDisabled);
    if (base >= 0) {
      DrawThreePieces(dc, bitmapDc, stateBitmaps_, base, hitRect_, colorKey_);
    } else {
      BITMAP info{};
      currentBitmap_->GetBitmap(&info);
      CBitmap* old = bitmapDc->SelectObject(currentBitmap_);
      dc->TransparentBlt(hitRect_.left, hitRect_.top, hitRect_.right - hitRect_.left, hitRect_.bottom - hitRect_.top,
                         bitmapDc, 0, 0, info.bmWidth, std::abs(info.bmHeight), colorKey_);
      bitmapDc->SelectObject(old);
    }
  }
  const COLORREF previous = dc->GetTextColor();
  COLORREF colour = previous;
  if (IsShown(kNormal) || IsShown(kPushed)) colour = kTextNormal;
  if (IsShown(kFocused)) colour = kTextFocused;
  if (IsShown(kDisabled)) colour = kTextDisabled;
  dc->SetTextColor(colour);
  RECT r = textRect_;
  // The caption moves 2 right and down with the press; the right and bottom edges stay, so its
  // room shrinks by 2.
  if (IsShown(kPushed)) {
    r.left += 2;
    r.top += 2;
  }
  CString text;
  GetWindowText(text);
  ::DrawTextW(dc->GetSafeHdc(), text.GetString(), text.GetLength(), &r, textFormat);
  dc->SetTextColor(previous);
}

LRESULT CSlideCheckBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // No focus timer: its ticks changed nothing and woke the thread 20 times a second while
    // the box held the focus.
    case WM_KILLFOCUS: {
      const LRESULT result = CCheckBox::WindowProc(message, wParam, lParam);
      // Runs after the base class has handled the loss, so it works from the state left by that.
      UpdateStateImages();
      return result;
    }
    default:
      return CCheckBox::WindowProc(message, wParam, lParam);
  }
}
