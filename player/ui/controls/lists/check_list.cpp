/*
 * Keeps each row's check in `image` (0 or kUnchecked) and its pressed and hot marks as bits in
 * `secondImage`; GetItemImage adds the two up to the index of the bitmap that Draw stretches over
 * the row. Pointer and key messages change the bits and current_ and then ask for a redraw, while
 * Draw only reads them. Row height and pitch come from state bitmap 0, so until it is set nothing
 * is drawn and pointer moves pick no row.
 */
#include "player/ui/controls/lists/check_list.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CCheckList, CEffectList)

namespace {

constexpr int kRowGap = 15;
constexpr int kImageCount = 8;
// Rows use images 0-2 and 4-6, so 7 is free for the space below the last row.
constexpr int kPastEndImage = 7;

}  // namespace

CCheckList::CCheckList() : CEffectList(true) { stateBitmaps_.resize(kImageCount, nullptr); }

void CCheckList::SetFlag(int row, int flag, bool on) {
  if (!ValidRow(row)) return;
  int& flags = rows_[static_cast<size_t>(row)]->secondImage;
  flags = on ? (flags | flag) : (flags & ~flag);
}

bool CCheckList::HasFlag(int row, int flag) const {
  return ValidRow(row) && (rows_[static_cast<size_t>(row)]->secondImage & flag) != 0;
}

// A new row has image 0 and so reads as checked until SetCheck says otherwise.
bool CCheckList::GetCheck(int row) const { return ValidRow(row) && rows_[static_cast<size_t>(row)]->image == 0; }

// Only 1 checks the row; other values uncheck it. Pressed and hot are dropped too, and `check`
// comes back unchanged even when the row does not exist.
int CCheckList::SetCheck(int row, int check) {
  if (!ValidRow(row)) return check;
  rows_[static_cast<size_t>(row)]->image = check == 1 ? 0 : kUnchecked;
  rows_[static_cast<size_t>(row)]->secondImage = 0;
  return check;
}

int CCheckList::GetItemImage(int row) const {
  if (!ValidRow(row)) return -1;
  const int base = rows_[static_cast<size_t>(row)]->image;
  // Pressed wins when both bits are set, so the sum never reaches base + 3: an unchecked row that
  // is pressed and hot gives 4 + 1 = 5.
  if (HasFlag(row, kFlagPressed)) return base + kPressed;
  if (HasFlag(row, kFlagHot)) return base + kHot;
  return base;
}

void CCheckList::Toggle(int row) {
  if (!ValidRow(row)) return;
  EffectListRow& r = *rows_[static_cast<size_t>(row)];
  r.image = r.image == 0 ? kUnchecked : 0;
  // The row stays hot with the opposite check.
  r.secondImage = kFlagHot;
}

void CCheckList::MoveHot(int from, int to) {
  // Clearing first keeps the row hot when `from` equals `to`. Either may be -1, which SetFlag
  // ignores.
  SetFlag(from, kFlagHot, false);
  SetFlag(to, kFlagHot, true);
}

void CCheckList::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  if (index != 0 || bitmap == nullptr) return;
  BITMAP info{};
  if (bitmap->GetBitmap(&info) == 0) return;
  // A bitmap 40 high gives a pitch of 55, and a list 300 high then counts 300 / 55 = 5 whole rows.
  rowHeight_ = std::abs(info.bmHeight);
  pitch_ = rowHeight_ + kRowGap;
  visibleRows_ = designSize_.cy / pitch_;
}

void CCheckList::OnDesignSizeChanged() {
  if (pitch_ > 0) visibleRows_ = designSize_.cy / pitch_;
}

void CCheckList::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  if (pitch_ <= 0) return;
  const COLORREF previousText = dc->GetTextColor();
  auto stretch = [&](int image, int y) {
    CBitmap* bitmap = stateBitmaps_[static_cast<size_t>(image)];
    if (bitmap == nullptr) return;
    BITMAP info{};
    bitmap->GetBitmap(&info);
    CBitmap* old = bitmapDc->SelectObject(bitmap);
    dc->TransparentBlt(0, y, w, rowHeight_, bitmapDc, 0, 0, info.bmWidth, std::abs(info.bmHeight), colorKey_);
    bitmapDc->SelectObject(old);
  };
  // Runs on past the last row to the bottom edge, so the empty part is painted with kPastEndImage.
  for (int row = top_, y = 0; y < h; ++row, y += pitch_) {
    if (!ValidRow(row)) {
      stretch(kPastEndImage, y);
      continue;
    }
    const int image = GetItemImage(row);
    stretch(image, y);
    // The remainder drops the check and leaves the sub-state: images 2 and 6 both give 2, hot.
    dc->SetTextColor(textColors[image % 4]);
    RECT r = rightToLeft ? RECT{0, y + 5, w - 60, y + rowHeight_ - 5} : RECT{55, y + 5, w - 5, y + rowHeight_ - 5};
    if (image % 4 == kPressed) {
      r.left += 2;
      r.top += 2;
    }
    dc->DrawText(rows_[static_cast<size_t>(row)]->texts[0], &r, textFormat);
  }
  dc->SetTextColor(previousText);
}

void CCheckList::OnPointer(LPARAM lParam) {
  if (pitch_ <= 0) return;
  const int yd = static_cast<int>(static_cast<float>(GET_Y_LPARAM(lParam)) / scaleY_);
  const int offset = yd / pitch_;
  // Tests the sign because -5 / 55 is also 0. With height 40 and pitch 55, yd = 100 gives offset 1
  // and remainder 45, which lies in the gap below that row.
  const bool inRow = yd >= 0 && yd - offset * pitch_ < rowHeight_;
  const int row = top_ + offset;
  // While the button is held, current_ stays put: leaving the row lifts the pressed look and
  // coming back restores it.
  if (CWnd::GetCapture() == this) {
    if (current_ < 0) return;
    const bool pressed = InsideClient(lParam) && inRow && row == current_;
    if (pressed != HasFlag(current_, kFlagPressed)) {
      SetFlag(current_, kFlagPressed, pressed);
      SetFlag(current_, kFlagHot, true);
      Redraw();
    }
    return;
  }
  if (inRow && ValidRow(row) && row != current_) {
    MoveHot(current_, row);
    current_ = row;
    Redraw();
  } else if (!inRow && current_ >= 0) {
    SetFlag(current_, kFlagHot, false);
    current_ = -1;
    Redraw();
  }
  Notify(LVN_ITEMCHANGED);
}

LRESULT CCheckList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A repeated move at the same point would pull current_ back to the pointer after Up or Down
      // had moved it.
      if (p.x == lastPointer_.x && p.y == lastPointer_.y) return 0;
      lastPointer_ = p;
      OnPointer(lParam);
      return Default(message, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
      if (!ValidRow(current_)) return 0;
      SetCapture();
      SetFlag(current_, kFlagPressed, true);
      Redraw();
      return 0;
    case WM_LBUTTONUP:
      if (!ValidRow(current_)) return 0;
      ::ReleaseCapture();
      // A release off the row finds the pressed bit cleared and leaves the check alone. Toggling
      // comes before BaseMessage so that the parent already reads the new check on NM_CLICK.
      if (HasFlag(current_, kFlagPressed)) Toggle(current_);
      Redraw();
      return BaseMessage(message, wParam, lParam);
    case WM_SETFOCUS: {
      const LRESULT result = CEffectList::WindowProc(message, wParam, lParam);
      if (GetItemCount() > 0) SetFlag(current_, kFlagHot, true);
      Redraw();
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CEffectList::WindowProc(message, wParam, lParam);
      SetFlag(current_, kFlagHot, false);
      Redraw();
      return result;
    }
    default:
      return CEffectList::WindowProc(message, wParam, lParam);
  }
}

// Replaces the base's key handling because the hot bit has to travel with current_ and Return has
// a pressed look.
LRESULT CCheckList::OnKey(UINT message, UINT key, LPARAM lParam) {
  if (!ValidRow(current_)) return PostToParent(message, key, lParam);
  if (message == WM_KEYDOWN && key == VK_RETURN) {
    // Held down: the first key-down presses, the repeats go on to the parent.
    if (HasFlag(current_, kFlagPressed)) return PostToParent(message, key, lParam);
    SetFlag(current_, kFlagPressed, true);
    Redraw();
    return 0;
  }
  if (message == WM_KEYDOWN && (key == VK_UP || key == VK_DOWN)) {
    const int from = current_;
    if (key == VK_UP) {
      if (top_ != 0 && top_ == current_) {
        --top_;
        --current_;
      } else if (current_ > 0) {
        --current_;
      } else {
        return PostToParent(message, key, lParam);
      }
    } else {
      if (current_ + 1 >= GetItemCount()) return PostToParent(message, key, lParam);
      // With top_ 2 and 5 visible rows, row 6 is the last in view (6 - 2 = 4), so stepping to 7
      // scrolls to top_ 3.
      if (current_ - top_ == visibleRows_ - 1) ++top_;
      ++current_;
    }
    MoveHot(from, current_);
    NotifyItemChanged();
    return 0;
  }
  if (message == WM_KEYUP && key == VK_RETURN) {
    Toggle(current_);
    Notify(NM_CLICK);
    Redraw();
    return 0;
  }
  return PostToParent(message, key, lParam);
}
