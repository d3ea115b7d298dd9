#include "player/ui/controls/lists/icon_list.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CIconList, CEffectList)

namespace {

constexpr COLORREF kCaptionText = RGB(220, 220, 255);
constexpr COLORREF kSelectedText = RGB(255, 255, 255);
}  // namespace

CIconList::CIconList() : CEffectList(true) {
  textFormat = DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS;
}

int CIconList::SetItemState(int row, int image, int secondImage) {
  if (!ValidRow(row)) return 0;
  rows_[static_cast<size_t>(row)]->image = image;
  rows_[static_cast<size_t>(row)]->secondImage = secondImage;
  return 1;
}

int CIconList::GetItemState(int row, int* image, int* secondImage) const {
  if (!ValidRow(row)) return 0;
  if (image != nullptr) *image = rows_[static_cast<size_t>(row)]->image;
  if (secondImage != nullptr) *secondImage = rows_[static_cast<size_t>(row)]->secondImage;
  return 1;
}

void CIconList::SetCellSize(int width, int height) {
  cellWidth_ = width;
  cellHeight_ = height;
}

void CIconList::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  BITMAP info{};
  if (index != 0 || bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return;
  cellWidth_ = imageWidth_ = info.bmWidth;
  cellHeight_ = imageHeight_ = std::abs(info.bmHeight);
}

void CIconList::OnFontChanged(CFont* font) {
  LOGFONTW logFont{};
  if (font->GetLogFont(&logFont) == 0) return;
  fontHeight_ = std::abs(logFont.lfHeight);
  rowHeight_ = 3 * fontHeight_ + cellHeight_;
  captionHeight_ = static_cast<int>(fontHeight_ * 2.4);
  pitch_ = rowHeight_ + std::max(rowHeight_ / 10, 5);
  Layout(true);
}

void CIconList::OnDesignSizeChanged() {
  if (pitch_ > 0) Layout(false);
}

// Columns that fit the width: the font's rule takes a column while the rest reaches a step, the
// size rule only while it exceeds one. A cell as wide as the control still gets one column, so
// the keys' line arithmetic always has a line to work on.
void CIconList::Layout(bool fromFont) {
  const int w = designSize_.cx;
  columns_ = 1;
  if (cellWidth_ < w) {
    int rest = w - cellWidth_;
    const int step = cellWidth_ + spacing_;
    while (step > 0 && (fromFont ? rest >= step : rest > step)) {
      rest -= step;
      ++columns_;
    }
  }
  visibleRows_ = pitch_ > 0 ? (designSize_.cy / pitch_) * columns_ : 0;
}

int CIconList::HitTest(POINT p) const {
  float x = static_cast<float>(p.x) / scaleX_;
  int column = 0;
  const float step = static_cast<float>(cellWidth_ + spacing_);
  if (x > static_cast<float>(cellWidth_) && step > 0) {
    while (step < x) {
      x -= step;
      ++column;
    }
  }
  const int line = pitch_ > 0 ? static_cast<int>(static_cast<float>(p.y) / scaleY_ / static_cast<float>(pitch_)) : 0;
  return top_ + column + line * columns_;
}

void CIconList::StopSort() {
  if (sortTimer_ != 0 && m_hWnd != nullptr) KillTimer(kSortTimer);
  sortTimer_ = 0;
  previousOrder_.clear();
  offset_ = 0;
}

void CIconList::StopScroll() {
  if (scrollTimer_ != 0 && m_hWnd != nullptr) KillTimer(kScrollTimer);
  scrollTimer_ = 0;
  offset_ = 0;
}

int CIconList::Scroll(int pages) {
  const int rows = pages * visibleRows_;
  int top = top_ + rows;
  if (top < 0) {
    if (top_ == 0) return 0;
    top = 0;
  }
  if (top >= GetItemCount()) return 0;
  StopSort();
  if (rows < 1) {
    offset_ = -pitch_;
    velocity_ = 60;
  } else {
    offset_ = pitch_;
    velocity_ = -60;
  }
  if (m_hWnd != nullptr) scrollTimer_ = SetTimer(kScrollTimer, kAnimationPeriodMs);
  if (scrollTimer_ == 0) offset_ = 0;
  top_ = top;
  Redraw();
  return 1;
}

void CIconList::OnBeforeSort(int) { previousOrder_ = rows_; }

void CIconList::OnAfterSort(int hint) {
  StopScroll();
  sortTimer_ = SetTimer(kSortTimer, kAnimationPeriodMs);
  offset_ = 0;
  velocity_ = hint < 1 ? -20 : 20;
}

void CIconList::SortTick() {
  if (std::abs(offset_) < 50) {
    if (velocity_ < -5) velocity_ += 5;
    else if (velocity_ > 5) velocity_ -= 5;
  }
  offset_ += velocity_;
  if (std::abs(offset_) > designSize_.cy / 9) StopSort();
  Invalidate(FALSE);
}

void CIconList::ScrollTick() {
  if (std::abs(offset_) > 20) {
    if (velocity_ < -10) velocity_ += 10;
    else if (velocity_ > 10) velocity_ -= 10;
  }
  offset_ += velocity_;
  if ((offset_ > 0 && velocity_ > 0) || (offset_ < 0 && velocity_ < 0)) StopScroll();
  Invalidate(FALSE);
}

void CIconList::BlendStateImage(CDC* target, CDC* source, int index, const RECT& rect, BYTE alpha) {
  if (index < 0 || static_cast<size_t>(index) >= stateBitmaps_.size() || stateBitmaps_[static_cast<size_t>(index)] == nullptr) {
    return;
  }
  CBitmap* old = source->SelectObject(stateBitmaps_[static_cast<size_t>(index)]);
  target->AlphaBlend(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0, imageWidth_,
                     imageHeight_, BLENDFUNCTION{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA});
  source->SelectObject(old);
}

void CIconList::DrawSelectedIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha) {
  target->AlphaBlend(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0, imageWidth_,
                     imageHeight_, BLENDFUNCTION{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA});
}

void CIconList::DrawIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha) {
  target->AlphaBlend(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0, imageWidth_,
                     imageHeight_, BLENDFUNCTION{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA});
}

void CIconList::DrawRowIcon(CDC* dc, CDC* source, const EffectListRow& row, bool selected, const RECT& cell, BYTE alpha) {
  const int index = selected ? row.secondImage : row.image;
  if (index < 0 || static_cast<size_t>(index) >= stateBitmaps_.size() || stateBitmaps_[static_cast<size_t>(index)] == nullptr) {
    return;
  }
  CBitmap* old = source->SelectObject(stateBitmaps_[static_cast<size_t>(index)]);
  if (selected) DrawSelectedIcon(dc, source, cell, alpha);
  else DrawIcon(dc, source, cell, alpha);
  source->SelectObject(old);
}

void CIconList::DrawCaption(CDC* dc, const CString& text, const RECT& cell, bool selected) {
  const int half = spacing_ / 2;
  if (!selected) {
    RECT r{cell.left - half, cell.bottom + 5, cell.right + half, cell.bottom + 5 + captionHeight_};
    dc->DrawText(text, &r, textFormat);
    return;
  }
  // The current caption whole, in lines as wide as the cell and its gap, each centred: broken at
  // spaces, and a word wider than a line cut where it stops fitting.
  RECT r{cell.left - half, cell.bottom + 5, cell.right + half, cell.bottom + 5};
  dc->DrawText(text, &r, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOCLIP);
}

void CIconList::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  if (pitch_ <= 0 || cellWidth_ <= 0) return;
  const COLORREF previousText = dc->GetTextColor();
  const int half = spacing_ / 2;
  const bool sorting = sortTimer_ != 0 && previousOrder_.size() == rows_.size();
  const int slide = h / 9;
  const int a = sorting && slide > 0 ? std::min(std::abs(offset_) * 255 / slide, 255) : 255;
  const int firstTop = scrollTimer_ != 0 ? offset_ : 0;
  RECT cell{half, firstTop, half + cellWidth_, firstTop + cellHeight_};
  for (int row = top_; row < GetItemCount(); ++row) {
    if (cell.right > w) {
      cell = RECT{half, cell.top + pitch_, half + cellWidth_, cell.top + pitch_ + cellHeight_};
    }
    // A line is drawn only with room for its captions: a caption cut at the foot reads as broken.
    if (cell.bottom + 5 + captionHeight_ > h) break;
    const bool selected = row == current_;
    const EffectListRow& now = *rows_[static_cast<size_t>(row)];
    const CString caption = static_cast<size_t>(order_.empty() ? 0 : order_[0]) < now.texts.size()
                                ? now.texts[static_cast<size_t>(order_.empty() ? 0 : order_[0])]
                                : CString();
    if (sorting) {
      // The old row fades out where it stood; the new one comes in a ninth of the height away.
      RECT old = cell;
      OffsetRect(&old, 0, offset_);
      RECT fresh = cell;
      OffsetRect(&fresh, 0, (velocity_ < 1 ? slide : -slide) + offset_);
      DrawRowIcon(dc, bitmapDc, *previousOrder_[static_cast<size_t>(row)], selected, old, static_cast<BYTE>(255 - a));
      DrawRowIcon(dc, bitmapDc, now, selected, fresh, static_cast<BYTE>(a));
      if (!selected) dc->SetTextColor(kCaptionText);
      DrawCaption(dc, caption, fresh, false);
    } else {
      dc->SetTextColor(selected ? kSelectedText : kCaptionText);
      DrawRowIcon(dc, bitmapDc, now, selected, cell, 255);
      DrawCaption(dc, caption, cell, selected);
    }
    OffsetRect(&cell, cellWidth_ + spacing_, 0);
  }
  dc->SetTextColor(previousText);
}

void CIconList::MoveTo(int row) {
  current_ = row;
  NotifyItemChanged();
}

int CIconList::PageBy(int pages) {
  const int count = GetItemCount();
  if (count == 0 || pages == 0) return 0;
  const int top = top_;
  if (Scroll(pages) != 0) {
    // The current row keeps its place among the shown icons, so the counter follows the page.
    const int shownEnd = std::min(top_ + std::max(visibleRows_, 1), count);
    current_ = current_ >= 0 ? std::clamp(current_ + top_ - top, top_, shownEnd - 1) : top_;
  } else {
    // On the first or last page already: the current row goes to that end.
    const int end = pages > 0 ? count - 1 : 0;
    if (current_ == end) return 0;
    current_ = end;
  }
  NotifyItemChanged();
  return 1;
}

LRESULT CIconList::OnKey(UINT message, UINT key, LPARAM lParam) {
  const int count = GetItemCount();
  if (count == 0) return PostToParent(message, key, lParam);
  if (message == WM_KEYUP && key == VK_RETURN) {
    Notify(NM_CLICK);
    return 0;
  }
  // The paging keys page the focused list rather than reaching the window's channel commands.
  if (key == VK_NEXT || key == VK_PRIOR) {
    if (message == WM_KEYDOWN) PageBy(key == VK_NEXT ? 1 : -1);
    return 0;
  }
  const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
  if (message != WM_KEYDOWN || !arrow) return PostToParent(message, key, lParam);
  // With no current row an arrow picks the first shown one.
  if (current_ < 0) {
    MoveTo(top_);
    return 0;
  }
  const int cols = std::max(columns_, 1);
  const int pos = current_ - top_;
  const int last = count - 1;
  switch (key) {
    case VK_LEFT:
      if (pos % cols == 0 || current_ == 0) return PostToParent(message, key, lParam);
      MoveTo(current_ - 1);
      return 0;
    case VK_RIGHT:
      if (pos % cols == cols - 1 || current_ == last) return PostToParent(message, key, lParam);
      MoveTo(current_ + 1);
      return 0;
    case VK_UP:
      if (pos < cols) {
        if (top_ <= 0) return PostToParent(message, key, lParam);
        top_ = std::max(top_ - cols, 0);
      }
      MoveTo(std::max(current_ - cols, 0));
      return 0;
    default:  // VK_DOWN
      if (pos / cols == visibleRows_ / cols - 1 && top_ + visibleRows_ < count) {
        top_ += cols;
        MoveTo(std::min(current_ + cols, last));
        return 0;
      }
      if (current_ + cols > last) return PostToParent(message, key, lParam);
      MoveTo(current_ + cols);
      return 0;
  }
}

LRESULT CIconList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_MOUSEMOVE: {
      if (p.x == lastPointer_.x && p.y == lastPointer_.y) return 0;
      lastPointer_ = p;
      if (CWnd::GetCapture() != this) {
        const int row = HitTest(p);
        if (ValidRow(row) && row != current_) MoveTo(row);
      }
      return Default(message, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // A press picks the row under the pointer: after the rows changed under a pointer that has
      // not moved (a folder just opened), no move told the list where it rests.
      const int row = HitTest(p);
      if (ValidRow(row) && row != current_) MoveTo(row);
      return CEffectList::WindowProc(message, wParam, lParam);
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ::ReleaseCapture();
      if (HitTest(p) == current_ && current_ >= 0) Notify(message == WM_LBUTTONUP ? NM_CLICK : NM_RCLICK);
      return 0;
    case WM_TIMER:
      if (wParam == kSortTimer && sortTimer_ != 0) {
        SortTick();
        return 0;
      }
      if (wParam == kScrollTimer && scrollTimer_ != 0) {
        ScrollTick();
        return 0;
      }
      return CEffectList::WindowProc(message, wParam, lParam);
    case WM_MOUSEWHEEL: {
      // The base scrolls by pages. The current row keeps its place among the shown icons (it is
      // the one under a pointer that did not move), and the parent hears of it as of a key's
      // scroll: it refreshes its counter and follows the shown rows (the thumbnail worker).
      const int top = top_;
      const LRESULT result = CEffectList::WindowProc(message, wParam, lParam);
      if (top_ != top) {
        if (current_ >= 0) {
          const int shownEnd = std::min(top_ + std::max(visibleRows_, 1), GetItemCount());
          current_ = std::clamp(current_ + top_ - top, top_, shownEnd - 1);
        }
        NotifyItemChanged();
      }
      return result;
    }
    case WM_DESTROY:
      StopSort();
      StopScroll();
      return CEffectList::WindowProc(message, wParam, lParam);
    default:
      return CEffectList::WindowProc(message, wParam, lParam);
  }
}
