/*
 * Draws a scrolling list whose rows are state images followed by three image buttons, and turns
 * pointer and key input into a marked row, a focused cell and notices. The state images set the
 * metrics: a bitmap change refills the row pitch and cellWidths_, which HitTest uses to map a
 * point to a cell and row. WindowProc and OnKey then update focus_, focusedCell_, current_ and
 * buttonState_, from which Draw picks the images. Draw and HitTest lay out the cells separately,
 * so a new gap or button order must go into both.
 */
#include "player/ui/controls/lists/prog_list.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CProgList, CEffectList)

namespace {

// Blank units under a row body. HitTest divides by the whole pitch, so a point in this gap still
// belongs to the row above it.
constexpr int kRowGap = 25;
constexpr int kCellGap = 5;
constexpr int kStripWidth = 30;
constexpr COLORREF kMarkedText = RGB(0, 98, 243);
constexpr COLORREF kRowText = RGB(40, 40, 40);
// Normal images of the button columns as drawn left to right: A, B, C.
constexpr int kButtonSlots[3] = {15, 11, 19};
constexpr int kNoLogo = -1;

}  // namespace

CProgList::CProgList(int mode) : CEffectList(true), mode_(mode == 1 ? 1 : 0) {
  // SlotSize and the drawing code index this vector without a bounds check, so it has to hold
  // every slot from the start.
  stateBitmaps_.resize(kStateImages, nullptr);
}

int CProgList::InsertItemEx(int index, const WCHAR* text, DWORD flag) {
  const int at = CEffectList::InsertItem(index, text);
  if (at < 0) return at;
  // The flag and logo travel with their row through inserts, deletes and sorts.
  rows_[static_cast<size_t>(at)]->image = mode_ == 1 ? static_cast<int>(flag) : 0;
  // Uses the index the base returned, not the one asked for, because the two can differ when the
  // request lies past the end.
  rows_[static_cast<size_t>(at)]->secondImage = kNoLogo;
  return at;
}

void CProgList::SetRowCheck(int row, bool checked) {
  if (mode_ != 1 || !ValidRow(row)) return;
  rows_[static_cast<size_t>(row)]->image = checked ? 1 : 0;
  Redraw();
}

bool CProgList::GetRowCheck(int row) const {
  return mode_ == 1 && ValidRow(row) && rows_[static_cast<size_t>(row)]->image != 0;
}

void CProgList::SetMarkedItem(int row) {
  // Neither scrolls nor notifies, so a row out of view can be marked without being brought into
  // view.
  focus_ = ValidRow(row) ? row : -1;
  Redraw();
}

void CProgList::ClearRowChecks() {
  for (EffectListRow* row : rows_) row->image = 0;
  Redraw();
}

// Keeps only the pointer, so the vector and its bitmaps must outlive their use here; the previous
// list is handed back and nothing is deleted. Rows store indexes into the list, so they are all
// reset and need SetItemLogo again. The column is the widest logo plus 5: logos 40 and 64 wide
// give 69.
CProgList::LogoList* CProgList::SetLogoList(LogoList* logos) {
  LogoList* previous = logos_;
  logos_ = logos;
  for (EffectListRow* row : rows_) row->secondImage = kNoLogo;
  logoColumnWidth_ = 0;
  if (logos_ != nullptr) {
    for (CBitmap* logo : *logos_) {
      BITMAP info{};
      if (logo != nullptr && logo->GetBitmap(&info) != 0) logoColumnWidth_ = std::max<int>(logoColumnWidth_, info.bmWidth);
    }
    logoColumnWidth_ += 5;
  }
  return previous;
}

// Finds the logo by pointer, so the bitmap must already be in the list given to SetLogoList; a
// null or unlisted one leaves the row without a logo.
void CProgList::SetItemLogo(int row, CBitmap* bitmap) {
  if (!ValidRow(row)) return;
  int index = kNoLogo;
  if (logos_ != nullptr && bitmap != nullptr) {
    auto it = std::find(logos_->begin(), logos_->end(), bitmap);
    if (it != logos_->end()) index = static_cast<int>(it - logos_->begin());
  }
  rows_[static_cast<size_t>(row)]->secondImage = index;
}

// A missing or unreadable bitmap gives 0 x 0, which the callers take as nothing to draw or a cell
// without width.
SIZE CProgList::SlotSize(int slot) const {
  CBitmap* bitmap = stateBitmaps_[static_cast<size_t>(slot)];
  BITMAP info{};
  if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

// Recomputes everything whichever slot changed, so the images may arrive in any order. With a body
// 40 high and a design height of 260, the pitch is 65 and four rows are visible.
void CProgList::OnStateBitmapChanged(int, CBitmap*) {
  if (stateBitmaps_.size() < static_cast<size_t>(kStateImages)) return;
  const SIZE body = SlotSize(mode_ == 1 ? 0 : 9);
  if (body.cy > 0) {
    rowHeight_ = body.cy;
    pitch_ = body.cy + kRowGap;
    cellWidths_[0] = body.cx;
    visibleRows_ = designSize_.cy / pitch_;
  }
  // Cells in the order they are drawn, so a hit lands on the button under the pointer.
  constexpr int kMode1Cells[4] = {6, 15, 11, 19};
  // Mode 0 has no icon cell, so its buttons are cells 1 to 3 and the last entry of cellWidths_
  // stays 0.
  constexpr int kMode0Cells[3] = {15, 11, 19};
  if (mode_ == 1) {
    for (int i = 0; i < 4; ++i) cellWidths_[i + 1] = SlotSize(kMode1Cells[i]).cx;
  } else {
    for (int i = 0; i < 3; ++i) cellWidths_[i + 1] = SlotSize(kMode0Cells[i]).cx;
  }
}

void CProgList::OnDesignSizeChanged() {
  if (pitch_ > 0) visibleRows_ = designSize_.cy / pitch_;
}

// Converts pixels to design units, then subtracts cell widths until x falls inside one. With mode
// 0 widths 300, 50, 50, 50 at scale 1, x = 302 becomes -3 after the body, which is below 50, so a
// gap counts as the button to its right. Past the last button the cell is mode_ + 4, which matches
// none. The row is not checked against the item count; callers use ValidRow before marking it.
void CProgList::HitTest(POINT p, int* cell, int* row) const {
  float x = static_cast<float>(p.x) / scaleX_;
  int c = 0;
  while (c < mode_ + 4 && x >= static_cast<float>(cellWidths_[c])) {
    // The icon cell sits right after the row body; a 5-unit gap comes before each button.
    x -= static_cast<float>(cellWidths_[c] + (mode_ == 1 && c == 0 ? 0 : kCellGap));
    ++c;
  }
  *cell = c;
  const int offset = pitch_ > 0 ? static_cast<int>(static_cast<float>(p.y) / scaleY_ / static_cast<float>(pitch_)) : 0;
  *row = top_ + offset;
}

void CProgList::DrawImage(CDC* dc, CDC* bitmapDc, int slot, int x, int y) {
  CBitmap* bitmap = stateBitmaps_[static_cast<size_t>(slot)];
  const SIZE size = SlotSize(slot);
  if (bitmap == nullptr || size.cx <= 0) return;
  CBitmap* old = bitmapDc->SelectObject(bitmap);
  dc->TransparentBlt(x, y, size.cx, size.cy, bitmapDc, 0, 0, size.cx, size.cy, colorKey_);
  // A bitmap can be selected into only one DC at a time, so the old one goes back before the next
  // draw.
  bitmapDc->SelectObject(old);
}

void CProgList::BlendImage(CDC* dc, CDC* bitmapDc, CBitmap* bitmap, int x, int y, BYTE alpha) {
  BITMAP info{};
  if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return;
  const int h = std::abs(info.bmHeight);
  CBitmap* old = bitmapDc->SelectObject(bitmap);
  // The constant alpha multiplies the bitmap's own per-pixel alpha, so 255 leaves the picture as
  // it is and 75 shows it at about 29 percent.
  dc->AlphaBlend(x, y, info.bmWidth, h, bitmapDc, 0, 0, info.bmWidth, h, BLENDFUNCTION{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA});
  bitmapDc->SelectObject(old);
}

// The marked row of mode 0: the body faintly, then a band of 30-unit strips that is brightest at
// the body's left edge and fades to the right.
void CProgList::DrawMarkedBand(CDC* dc, CDC* bitmapDc, int top) {
  CBitmap* bitmap = stateBitmaps_[10];
  const SIZE size = SlotSize(10);
  if (bitmap == nullptr || size.cx <= 0) return;
  BlendImage(dc, bitmapDc, bitmap, 0, top, 75);
  // 7650 is 255 times the strip width of 30, so alpha changes by about 255 over one body width. A
  // width of 300 gives a step of 25: the strips at 0, 30 and 60 get 250, 255 and 230, and the last
  // one, at 270, gets 55.
  const int step = 7650 / size.cx;
  CBitmap* old = bitmapDc->SelectObject(bitmap);
  int alpha = 0;
  bool rising = true;
  // Starts one body width left of the row so that alpha has climbed before the first visible
  // strip. If the width is no multiple of 30, that strip is clipped: for 310 the one at -10 covers
  // 0 to 20.
  for (int x = -size.cx; x < size.cx; x += kStripWidth) {
    if (x >= -kStripWidth) {
      const int left = std::max(x, 0);
      const int right = std::min(x + kStripWidth, static_cast<int>(size.cx));
      if (right > left && alpha > 0) {
        dc->AlphaBlend(left, top, right - left, size.cy, bitmapDc, left, 0, right - left, size.cy,
                       BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA});
      }
    }
    // Alpha is held within 0 to 255 because the cast to BYTE would wrap.
    if (rising && alpha + step > 255) {
      alpha = 255;
      rising = false;
    } else if (rising) {
      alpha += step;
    } else {
      alpha = std::max(alpha - step, 0);
    }
  }
  bitmapDc->SelectObject(old);
}

void CProgList::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  const int h = designSize_.cy;
  // With a pitch of 0 the row loops below would never advance.
  if (pitch_ <= 0) return;
  const COLORREF previousText = dc->GetTextColor();
  for (int row = top_, top = 0; top < h; ++row, top += pitch_) {
    const bool exists = ValidRow(row);
    const bool marked = exists && row == focus_;
    const bool current = exists && row == current_;
    const bool flag = exists && mode_ == 1 && rows_[static_cast<size_t>(row)]->image != 0;
    if (mode_ == 1) {
      const bool lit = marked || current;
      // A marked or current row takes image 1 if flagged and 4 if not; other rows take 0 or 3.
      // Places past the last row count as unflagged and unlit, so they show image 3.
      DrawImage(dc, bitmapDc, lit ? (flag ? 1 : 4) : (flag ? 0 : 3), 0, top);
      DrawImage(dc, bitmapDc, lit ? 7 : 6, cellWidths_[0], top);
    } else if (marked) {
      DrawMarkedBand(dc, bitmapDc, top);
    } else if (current) {
      BlendImage(dc, bitmapDc, stateBitmaps_[10], 0, top, 255);
    } else {
      DrawImage(dc, bitmapDc, 9, 0, top);
    }
    if (!exists) continue;
    // A row cut by the lower edge gets a text box that ends inside the list.
    const int bottom = std::min(top + rowHeight_, h);
    dc->SetTextColor(marked ? kMarkedText : kRowText);
    RECT r = mode_ == 1 ? RECT{60, top + 5, cellWidths_[0] + cellWidths_[1] - 5, bottom - 5}
                        : RECT{10, top + 5, cellWidths_[0] - 5, bottom - 5};
    if (mode_ == 1 && logos_ != nullptr) {
      const int logo = rows_[static_cast<size_t>(row)]->secondImage;
      // The vector belongs to the caller and may have shrunk since the index was stored, so the
      // index is checked again.
      if (logo >= 0 && static_cast<size_t>(logo) < logos_->size()) {
        CBitmap* bitmap = (*logos_)[static_cast<size_t>(logo)];
        BITMAP info{};
        if (bitmap != nullptr && bitmap->GetBitmap(&info) != 0) {
          BlendImage(dc, bitmapDc, bitmap, r.left, top + (rowHeight_ - std::abs(info.bmHeight)) / 2, 255);
        }
      }
      // Rows without a logo keep the column blank, so texts line up.
      r.left += logoColumnWidth_;
    }
    DrawCellText(dc, rows_[static_cast<size_t>(row)]->texts[0], r, textFormat);
  }
  // The three button columns after the rows: A, B, C left to right.
  int x = mode_ == 1 ? cellWidths_[0] + cellWidths_[1] + kCellGap : cellWidths_[0] + kCellGap;
  const int firstCell = mode_ == 1 ? 2 : 1;
  for (int column = 0; column < 3; ++column) {
    const int slot = kButtonSlots[column];
    for (int row = top_, top = 0; top < h; ++row, top += pitch_) {
      // Each button has four consecutive images: normal, pressed, hot, and one for places without
      // a row. For the middle column these are 11, 12, 13 and 14. Only the focused cell of the
      // marked row follows buttonState_.
      int shown = slot + 3;
      if (ValidRow(row)) shown = row == focus_ && focusedCell_ == firstCell + column ? slot + buttonState_ : slot;
      DrawImage(dc, bitmapDc, shown, x, top);
    }
    x += SlotSize(slot).cx + kCellGap;
  }
  dc->SetTextColor(previousText);
  // The mark stays on its row whether or not the list holds the focus, and an empty list has
  // none: the focused list wears the skin's focus ring round it, so the focus is never lost.
  if (m_hWnd != nullptr && ::GetFocus() == m_hWnd) {
    constexpr COLORREF kFocusRing = 0xFF9B3D;  // RGB(61,155,255)
    constexpr int kRingWidth = 6;
    const int w = designSize_.cx;
    dc->FillSolidRect(0, 0, w, kRingWidth, kFocusRing);
    dc->FillSolidRect(0, h - kRingWidth, w, kRingWidth, kFocusRing);
    dc->FillSolidRect(0, 0, kRingWidth, h, kFocusRing);
    dc->FillSolidRect(w - kRingWidth, 0, kRingWidth, h, kFocusRing);
  }
}

// Tests the cell focused earlier, not the one under the pointer, so choosing a row while a button
// is focused marks it but leaves current_ alone. Callers redraw and notify.
void CProgList::ChooseRow(int row) {
  if (focusedCell_ == 0) current_ = row;
  focus_ = row;
}

LRESULT CProgList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  int cell = 0, row = 0;
  switch (message) {
    case WM_MOUSEMOVE: {
      // Windows also sends this message when the pointer has not moved; acting on it would pull a
      // mark moved by the keys back under the pointer.
      if (p.x == lastPointer_.x && p.y == lastPointer_.y) return 0;
      lastPointer_ = p;
      HitTest(p, &cell, &row);
      if (CWnd::GetCapture() == this) {
        // Held on a button: pressed while over it, normal off it. The marked row owns the
        // button shown, so that is the row compared.
        const int state = row == focus_ && cell == focusedCell_ ? 1 : 0;
        if (state != buttonState_) {
          buttonState_ = state;
          Redraw();
        }
      } else if (ValidRow(row)) {
        // Row and cell are taken in separate moves: entering another row keeps focusedCell_, and a
        // later move within that row updates it.
        if (row != focus_) {
          focus_ = row;
          buttonState_ = 2;
          NotifyItemChanged();
        } else if (cell != focusedCell_) {
          focusedCell_ = cell;
          buttonState_ = 2;
          Redraw();
        }
      }
      return Default(message, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
      HitTest(p, &cell, &row);
      if (!ValidRow(row)) return 0;
      ChooseRow(row);
      buttonState_ = 1;
      // Capture brings the button-up here even when the pointer has left the window.
      SetCapture();
      Redraw();
      return 0;
    case WM_LBUTTONUP:
      // Without capture the press did not begin on a row, or it was the second press of a double
      // click.
      if (CWnd::GetCapture() != this) return 0;
      HitTest(p, &cell, &row);
      ::ReleaseCapture();
      buttonState_ = 2;
      Redraw();
      if (cell == focusedCell_) Notify(NM_CLICK);
      return 0;
    // This replaces the second button-down, so it has to choose the row itself. It takes no
    // capture, so the button-up that follows sends no second NM_CLICK.
    case WM_LBUTTONDBLCLK:
      HitTest(p, &cell, &row);
      if (!ValidRow(row)) return 0;
      ChooseRow(row);
      Redraw();
      if (cell == focusedCell_) Notify(NM_DBLCLK);
      return 0;
    case WM_SETFOCUS: {
      const LRESULT result = CEffectList::WindowProc(message, wParam, lParam);
      buttonState_ = 2;
      // No cell is focused at first, so the first focus picks the row body; a cell set earlier is
      // kept.
      if (focusedCell_ < 0) focusedCell_ = 0;
      Redraw();
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CEffectList::WindowProc(message, wParam, lParam);
      buttonState_ = 0;
      Redraw();
      return result;
    }
    default:
      return CEffectList::WindowProc(message, wParam, lParam);
  }
}

LRESULT CProgList::OnKey(UINT message, UINT key, LPARAM lParam) {
  if (GetItemCount() == 0) return PostToParent(message, key, lParam);
  if (message == WM_KEYDOWN) {
    switch (key) {
      case VK_LEFT:
        if (focusedCell_ < 1) return PostToParent(message, key, lParam);
        --focusedCell_;
        Redraw();
        return 0;
      case VK_RIGHT:
        // Up to cell 4 in both modes; in mode 0 it matches no button.
        if (focusedCell_ > 3) return PostToParent(message, key, lParam);
        ++focusedCell_;
        Redraw();
        return 0;
      case VK_UP:
        // When the marked row is the top one of a scrolled list, both move together: top 3 and
        // mark 3 become 2 and 2, keeping the mark in view.
        if (top_ != 0 && top_ == focus_) {
          --top_;
          --focus_;
        } else if (focus_ > 0) {
          --focus_;
        } else {
          return 0;  // never passed on
        }
        NotifyItemChanged();
        return 0;
      case VK_DOWN:
        if (focus_ + 1 >= GetItemCount()) return PostToParent(message, key, lParam);
        // Must run before focus_ changes. With four visible rows, top 0 and mark 3, the list
        // scrolls to top 1 and the mark goes to 4.
        if (focus_ - top_ == visibleRows_ - 1) ++top_;
        ++focus_;
        NotifyItemChanged();
        return 0;
      default:
        return PostToParent(message, key, lParam);
    }
  }
  // Acts on the key-up, so holding Return gives one click; its key-downs go to the parent.
  if (message == WM_KEYUP && key == VK_RETURN) {
    if (focusedCell_ == 0) current_ = focus_;
    Redraw();
    Notify(NM_CLICK);
    return 0;
  }
  return PostToParent(message, key, lParam);
}
