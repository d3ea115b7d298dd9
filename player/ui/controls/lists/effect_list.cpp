/*
 * Owns the rows and keeps the current, focused and top row as indexes into them. WindowProc sends
 * keys to OnKey and other messages to BaseMessage; these move the indexes, ask for a repaint and
 * report selection, clicks and focus to the parent, and DrawRows paints from the same state in
 * design units. Inserting and deleting shift current_ and focus_ to follow their rows, but sorting
 * leaves them as they are. Row height and pitch, taken here from the font, must be set before rows
 * can be drawn or hit by the pointer.
 */
#include "player/ui/controls/lists/effect_list.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/user/controls.h"
#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CEffectList, CCommonControl)

namespace {

// One window class serves all lists; it is set up on first use and also keeps the count behind
// LiveWindowCount.
SharedWindowClass& Class() {
  static SharedWindowClass c(u"EffectListEx", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC);
  return c;
}

constexpr int kMargin = 5;

}  // namespace

CEffectList::CEffectList(bool useSnapshot) : CCommonControl(WM_CTLCOLORLISTBOX) {
  useBackgroundSnapshot = useSnapshot;
}

CEffectList::~CEffectList() {
  // The vector holds plain pointers that the list owns. OnRowsRemoved is not called here, so a
  // derived list has to let go of its row pointers in its own destructor.
  for (EffectListRow* row : rows_) delete row;
  rows_.clear();
  Class().UnregisterIfPending();
}

int CEffectList::LiveWindowCount() { return Class().LiveWindows(); }

BOOL CEffectList::Create(LPCWSTR, LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return Class().CreateCounted(this, &countedWindow_, caption, style, rect, parent, id);
}

// Call this before inserting rows: a row gets its text slots from the column count at insertion
// and does not grow later. It also resets the display order, so SetColumnOrder has to come after
// it.
BOOL CEffectList::SetColumnCount(int count) {
  if (count < 0) return FALSE;
  try {
    captions_.resize(static_cast<size_t>(count));
    order_.resize(static_cast<size_t>(count));
    widths_.resize(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  for (int i = 0; i < count; ++i) order_[static_cast<size_t>(i)] = i;
  return TRUE;
}

void CEffectList::SetColumn(int column, const WCHAR* caption, int width) {
  if (column < 0 || column >= GetColumnCount()) return;
  captions_[static_cast<size_t>(column)] = caption;
  widths_[static_cast<size_t>(column)] = width;
}

void CEffectList::SetColumnOrder(int position, int column) {
  if (position < 0 || position >= GetColumnCount() || column < 0 || column >= GetColumnCount()) return;
  auto at = std::find(order_.begin(), order_.end(), column);
  if (at == order_.end()) return;
  // The other columns keep their relative order: from 0, 1, 2, putting column 2 at position 0
  // gives 2, 0, 1. After the erase `position` is at most the size, so it is still a valid place to
  // insert.
  order_.erase(at);
  order_.insert(order_.begin() + position, column);
  Redraw();
}

int CEffectList::InsertItem(int index, const WCHAR* text) {
  Redraw();
  EffectListRow* row = new (std::nothrow) EffectListRow;
  if (row == nullptr) return -1;
  try {
    // At least one slot, so that texts[0] exists in a list without columns.
    row->texts.resize(std::max<size_t>(captions_.size(), 1));
    row->texts[0] = text;
    // A negative index inserts at the front and one past the end appends; the return value is
    // where the row really went.
    index = std::max(index, 0);
    if (index >= GetItemCount()) {
      rows_.push_back(row);
      return GetItemCount() - 1;
    }
    rows_.insert(rows_.begin() + index, row);
  } catch (const std::bad_alloc&) {
    // The vector did not take the row, so it would leak without this.
    delete row;
    return -1;
  }
  // Keeps both marks on their rows: with current_ 3, an insert at 1 makes it 4. An unset mark of
  // -1 is below every index and stays.
  if (current_ >= index) ++current_;
  if (focus_ >= index) ++focus_;
  return index;
}

int CEffectList::DeleteItem(int index) {
  if (!ValidRow(index)) return 0;
  // Must run before the delete, while pointers held by a derived list still lead to live rows.
  OnRowsRemoved();
  delete rows_[static_cast<size_t>(index)];
  rows_.erase(rows_.begin() + index);
  if (current_ == index) current_ = -1;
  else if (current_ > index) --current_;
  // A focused row that is deleted passes the focus to the row that moves into its place, or to the
  // new last row through the clamp below; an emptied list ends at -1.
  if (focus_ > index) --focus_;
  current_ = std::min(current_, GetItemCount() - 1);
  focus_ = std::min(focus_, GetItemCount() - 1);
  if (m_hWnd != nullptr) Redraw();
  return 1;
}

// Asks for no repaint itself; a following InsertItem does.
void CEffectList::DeleteAllItems() {
  OnRowsRemoved();
  for (EffectListRow* row : rows_) delete row;
  rows_.clear();
  current_ = -1;
  focus_ = -1;
  top_ = 0;
}

void CEffectList::SetItemText(int row, int column, const WCHAR* text) {
  if (!ValidRow(row) || column < 0) return;
  std::vector<CString>& texts = rows_[static_cast<size_t>(row)]->texts;
  if (static_cast<size_t>(column) >= texts.size()) return;
  texts[static_cast<size_t>(column)] = text;
}

CString CEffectList::GetItemText(int row, int column) const {
  if (!ValidRow(row) || column < 0) return CString();
  const std::vector<CString>& texts = rows_[static_cast<size_t>(row)]->texts;
  if (static_cast<size_t>(column) >= texts.size()) return CString();
  return texts[static_cast<size_t>(column)];
}

void CEffectList::SetItemData(int row, DWORD_PTR value) {
  if (ValidRow(row)) rows_[static_cast<size_t>(row)]->data = value;
}

DWORD_PTR CEffectList::GetItemData(int row) const {
  return ValidRow(row) ? rows_[static_cast<size_t>(row)]->data : 0;
}

// Moves the view no further than needed: with top_ 0 and 5 visible rows, index 7 gives top 3 and
// shows rows 3-7. The index is not checked, so the caller must pass an existing row.
void CEffectList::EnsureVisible(int index) {
  int top = top_;
  if (index < top_) top = index;
  else if (index >= top_ + visibleRows_) top = index - visibleRows_ + 1;
  if (top == top_) return;
  top_ = top;
  Redraw();
}

int CEffectList::Scroll(int rows) {
  top_ += rows;
  // The order of the clamps matters: 3 rows with 5 visible give -2 here, which the next line lifts
  // to 0.
  top_ = std::min(top_, GetItemCount() - visibleRows_);
  top_ = std::max(top_, 0);
  if (m_hWnd != nullptr) Redraw();
  return 1;
}

void CEffectList::SortItems(CompareFunction compare, int hint) {
  // Runs with or without a window, whereas OnAfterSort needs one, so a derived list cannot rely on
  // getting the pair.
  OnBeforeSort(hint);
  // A stable sort stays inside the vector even when a page's function is not a strict order.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [compare](const EffectListRow* a, const EffectListRow* b) { return compare(a->data, b->data) != 0; });
  if (m_hWnd != nullptr) {
    OnAfterSort(hint);
    Redraw();
  }
}

// Sorts in descending order by UTF-16 code unit, so "9" comes before "10". Rows without that
// column count as empty and go last, and equal texts keep their order.
void CEffectList::SortByColumn(int column, int hint) {
  OnBeforeSort(hint);
  auto text = [column](const EffectListRow* row) -> std::u16string {
    if (column < 0 || static_cast<size_t>(column) >= row->texts.size()) return {};
    return std::u16string(row->texts[static_cast<size_t>(column)].GetString());
  };
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&text](const EffectListRow* a, const EffectListRow* b) { return text(a) > text(b); });
  if (m_hWnd != nullptr) {
    OnAfterSort(hint);
    Redraw();
  }
}

void CEffectList::SetColor(int index, COLORREF colour) {
  if (index >= 0 && index < 4) colours_[index] = colour;
}

void CEffectList::OnFontChanged(CFont* font) {
  LOGFONTW logFont{};
  if (font->GetLogFont(&logFont) == 0) return;
  // lfHeight is negative when it gives the character height, hence the abs. A height of -20 makes
  // rows 40 high with a pitch of 40 + max(4, 5) = 45.
  rowHeight_ = std::abs(logFont.lfHeight) + 20;
  pitch_ = rowHeight_ + std::max(rowHeight_ / 10, 5);
  RecomputeVisibleRows();
}

void CEffectList::OnDesignSizeChanged() { RecomputeVisibleRows(); }

// A height of 400 with pitch 45 holds 8 rows and leaves 40, more than half a pitch, so 9 are
// counted, or 8 with the header. ShowHeader does not call this, so the count follows only at the
// next font or size change.
void CEffectList::RecomputeVisibleRows() {
  if (pitch_ <= 0) return;
  const int h = designSize_.cy;
  visibleRows_ = h / pitch_ - (headerShown_ ? 1 : 0);
  if (h % pitch_ > pitch_ / 2) ++visibleRows_;
}

void CEffectList::Redraw() {
  // Without a window this does nothing, so a list can be filled before Create.
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CEffectList::Notify(UINT code) {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  // The header lives on the stack, which works because SendMessage returns only after the parent
  // has handled it; a posted message would outlive it. Just an NMHDR is sent, even for
  // LVN_ITEMCHANGED, so the parent must read the row with GetCurSel and not cast to a larger
  // structure.
  NMHDR header{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), code};
  parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header));
}

void CEffectList::NotifyItemChanged() {
  Redraw();
  Notify(LVN_ITEMCHANGED);
}

LRESULT CEffectList::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
  return 0;
}

// Needed because a captured mouse also reports points outside the window. Compares in client
// pixels, not design units.
bool CEffectList::InsideClient(LPARAM lParam) const {
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  return x >= 0 && x < clientSize_.cx && y >= 0 && y < clientSize_.cy;
}

void CEffectList::DrawCellText(CDC* dc, const CString& text, RECT rect, UINT format) const {
  if (!rightToLeft) {
    dc->DrawText(text, &rect, format);
    return;
  }
  const int w = designSize_.cx;
  // In a list 300 wide, a cell from 10 to 100 lands at 200 to 290. The layout is set to 0 while
  // drawing so that a mirrored device context does not flip the text a second time.
  RECT mirrored{w - rect.right, rect.top, w - rect.left, rect.bottom};
  const DWORD layout = dc->SetLayout(0);
  dc->DrawText(text, &mirrored, format);
  dc->SetLayout(layout);
}

// Cells one after another from x = 5, each as wide as its column, none past W - 10.
RECT CEffectList::CellSpan(int position) const {
  const int w = designSize_.cx;
  int x = kMargin;
  for (size_t k = 0; k < order_.size() && x < w - kMargin; ++k) {
    // The gap is taken out of the column's own width: with widths 100 and 50 the cells span 10-105
    // and 110-155.
    RECT r{x + kMargin, 0, x + widths_[static_cast<size_t>(order_[k])], 0};
    r.right = std::min<LONG>(r.right, w - 2 * kMargin);
    if (static_cast<int>(k) == position) return r;
    x = r.right;
  }
  return RECT{};
}

void CEffectList::Draw(CDC* dc, const RECT*, CDC*) { DrawRows(dc); }

void CEffectList::DrawRows(CDC* dc) {
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  dc->FillSolidRect(0, 0, w, h, bkColor_);
  const COLORREF previousText = dc->GetTextColor();
  // Null `texts` means the header, which draws the captions. A row inserted before columns were
  // added has fewer texts than columns, and its missing cells stay blank.
  auto drawCells = [&](int top, int bottom, const std::vector<CString>* texts) {
    for (size_t k = 0; k < order_.size(); ++k) {
      const int column = order_[k];
      RECT r = CellSpan(static_cast<int>(k));
      if (r.left == 0) break;  // past the list's width (a real cell starts at 10)
      r.top = top + kMargin;
      r.bottom = bottom - kMargin;
      const CString& text = texts != nullptr ? (static_cast<size_t>(column) < texts->size()
                                                    ? (*texts)[static_cast<size_t>(column)]
                                                    : CString())
                                             : captions_[static_cast<size_t>(column)];
      DrawCellText(dc, text, r, textFormat);
    }
  };
  int y = kMargin;
  if (headerShown_) {
    const RECT band{kMargin, kMargin, w - kMargin, kMargin + rowHeight_};
    dc->FillSolidRect(&band, colours_[0]);
    dc->SetTextColor(headerText_);
    drawCells(band.top, band.bottom, nullptr);
    y += pitch_;
  }
  // With a pitch of 0, y would never advance and the loop below would not end.
  if (pitch_ <= 0) {
    dc->SetTextColor(previousText);
    return;
  }
  // Goes on below the last row so that the striped bands fill the list to its bottom margin.
  for (int row = top_; y < h - kMargin; ++row, y += pitch_) {
    const RECT band{kMargin, y, w - kMargin, std::min(y + rowHeight_, h - kMargin)};
    const bool isCurrent = row == current_;
    // Stripes follow the row's index, not its place on screen, so a row keeps its colour while
    // scrolling.
    dc->FillSolidRect(&band, isCurrent ? colours_[3] : colours_[(row % 2 == 0) ? 1 : 2]);
    if (!ValidRow(row)) continue;
    dc->SetTextColor(isCurrent ? selectedText_ : rowText_);
    drawCells(band.top, band.bottom, &rows_[static_cast<size_t>(row)]->texts);
  }
  dc->SetTextColor(previousText);
}

LRESULT CEffectList::OnKey(UINT message, UINT key, LPARAM lParam) {
  const int count = GetItemCount();
  if (count == 0) return PostToParent(message, key, lParam);
  if (message == WM_KEYDOWN && key == VK_UP) {
    // On the top visible row the view moves up along with the selection. Up on row 0 changes
    // nothing and goes to the parent, as Down on the last row does.
    if (top_ != 0 && top_ == current_) {
      --top_;
      --current_;
    } else if (current_ > 0) {
      --current_;
    } else {
      return PostToParent(message, key, lParam);
    }
    NotifyItemChanged();
    return 0;
  }
  if (message == WM_KEYDOWN && key == VK_DOWN) {
    if (current_ + 1 >= count) return PostToParent(message, key, lParam);
    if (current_ - top_ == visibleRows_ - 1) ++top_;
    // With no current row, -1 steps to 0, so Down selects the first row.
    ++current_;
    NotifyItemChanged();
    return 0;
  }
  // Reacts to the release so that holding Return, which repeats only key-down, gives a single
  // click.
  if (message == WM_KEYUP && key == VK_RETURN) {
    Notify(NM_CLICK);
    return 0;
  }
  return PostToParent(message, key, lParam);
}

LRESULT CEffectList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) return OnKey(message, static_cast<UINT>(wParam), lParam);
  return BaseMessage(message, wParam, lParam);
}

LRESULT CEffectList::BaseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = Default(message, wParam, lParam);
      if (result == -1) return -1;
      // These replace colours set before the window was created, so pages must set theirs
      // afterwards; bkColor_ is not touched here.
      headerText_ = RGB(255, 255, 255);
      selectedText_ = RGB(255, 255, 255);
      rowText_ = RGB(40, 40, 40);
      colours_[0] = RGB(136, 136, 136);
      colours_[1] = RGB(247, 247, 247);
      colours_[2] = RGB(216, 224, 232);
      colours_[3] = RGB(0, 98, 243);
      return result;
    }
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Windows can send a move without the pointer having moved; taking it would undo a selection
      // just made with the keys.
      if (p.x == lastPointer_.x && p.y == lastPointer_.y) return 0;
      lastPointer_ = p;
      if (pitch_ > 0) {
        // At scale 1 with pitch 45, y = 100 falls in band 2; with top_ 3 and the header shown that
        // is row 3 + 2 - 1 = 4.
        const int row = top_ + static_cast<int>(static_cast<float>(p.y) / scaleY_ / static_cast<float>(pitch_)) -
                        (headerShown_ ? 1 : 0);
        // -1 is the header of an unscrolled list; no row lies above it.
        if (row >= -1 && row < GetItemCount() && row != current_) {
          current_ = row;
          NotifyItemChanged();
        }
      }
      return Default(message, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Capture brings the release here even when the pointer has left the window; such a release
      // sends no click.
      SetCapture();
      return Default(message, wParam, lParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ::ReleaseCapture();
      if (InsideClient(lParam)) {
        Notify(message == WM_LBUTTONUP ? NM_CLICK : NM_RCLICK);
        return 0;
      }
      return Default(message, wParam, lParam);
    // In a class with CS_DBLCLKS this message takes the place of the second button-down. The
    // release after it still sends NM_CLICK, so the parent sees click, double click, click.
    case WM_LBUTTONDBLCLK:
      ::ReleaseCapture();
      if (InsideClient(lParam)) Notify(NM_DBLCLK);
      return 0;
    case WM_MOUSEWHEEL: {
      // The cast keeps the sign of the high word. One notch away from the user is 120, which
      // scrolls by -1, one row up; a delta smaller than 120 divides to 0 and moves nothing.
      const int delta = static_cast<SHORT>(HIWORD(wParam));
      Scroll(delta / -120);
      return Default(message, wParam, lParam);
    }
    case WM_SETFOCUS: {
      const LRESULT result = Default(message, wParam, lParam);
      // The strict > 0 loses nothing: a current row at the top gets the same value from the branch
      // below. A current row out of view hands the focus to the top row.
      if (current_ >= 0 && current_ - top_ > 0 && current_ - top_ < visibleRows_) focus_ = current_;
      else if (GetItemCount() > 0) focus_ = top_;
      Notify(NM_SETFOCUS);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = Default(message, wParam, lParam);
      // Cleared before notifying, so the parent's handler already reads -1 from GetFocusRow.
      focus_ = -1;
      Notify(NM_KILLFOCUS);
      return result;
    }
    case WM_DESTROY: {
      const LRESULT result = Default(message, wParam, lParam);
      // Hands back the flag that Create gave to CreateCounted. The rows are not freed with the
      // window; they last until DeleteAllItems or the destructor.
      Class().Destroyed(&countedWindow_);
      return result;
    }
    default:
      return Default(message, wParam, lParam);
  }
}
