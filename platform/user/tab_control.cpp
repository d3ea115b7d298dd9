// The tab control and its up-down child: layout of one row of tabs, hit tests, selection with
// TCN_SELCHANGING/TCN_SELCHANGE to the parent, the scroll arrows when the row overflows.
#include "platform/user/tab_control.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace user {
namespace {

// The selected tab stands this much above the others, so every tab row starts this far down.
constexpr INT kRaise = 2;
// Used while itemSize.cy is 0, that is until TCM_SETITEMSIZE gives a height.
constexpr INT kDefaultHeight = 20;
constexpr INT kDefaultFixedWidth = 96;
constexpr INT kTextPadding = 6;
// Width of one arrow; the up-down child holds two side by side and is twice as wide.
constexpr INT kArrowWidth = 16;

// Paint uses the text, and passes `param` on for owner-drawn tabs. `state` and `image` are just
// stored and given back by TCM_GETITEMW.
struct Tab {
  std::u16string text;
  LPARAM param = 0;
  DWORD state = 0;
  INT image = -1;
};

// One per control, held by pointer in the window's extra bytes from WM_NCCREATE to WM_NCDESTROY.
struct TabState {
  std::vector<Tab> tabs;
  // Index into `tabs`, or -1 for none; inserting and deleting tabs shifts it so that it keeps
  // naming the same tab.
  INT selected = -1;
  INT focused = -1;
  SIZE itemSize{0, 0};  // 0: by default
  // Index of the leftmost tab shown. It returns to 0 as soon as PlaceUpDown finds that the row
  // fits.
  INT firstVisible = 0;
  // Borrowed from whoever sent WM_SETFONT and not deleted here; null means the stock GUI font.
  HFONT font = nullptr;
  HWND upDown = nullptr;
  bool overflowing = false;  // the arrows are shown on the change to overflowing, so an owner may hide them
};

// `low` may be greater than `high`, so the code orders the two before clamping `pos`.
struct UpDownState {
  INT low = 0, high = 100, pos = 0;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it.
TabState* TabsOf(HWND hwnd) { return reinterpret_cast<TabState*>(GetWindowLongPtrW(hwnd, 0)); }
UpDownState* UpDownOf(HWND hwnd) { return reinterpret_cast<UpDownState*>(GetWindowLongPtrW(hwnd, 0)); }

HFONT FontOf(const TabState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

INT ItemHeight(const TabState& s) { return s.itemSize.cy > 0 ? s.itemSize.cy : kDefaultHeight; }

// With TCS_FIXEDWIDTH the text plays no part. Otherwise the text is measured and itemSize.cx acts
// as a minimum: a 40-pixel text needs 40 + 2 * 6 = 52, and an item width of 80 would raise that to
// 80.
INT ItemWidth(HWND hwnd, const TabState& s, const Tab& tab) {
  if (GetWindowLongPtrW(hwnd, GWL_STYLE) & TCS_FIXEDWIDTH) {
    return s.itemSize.cx > 0 ? s.itemSize.cx : kDefaultFixedWidth;
  }
  // A memory DC allows measuring at any time, not just between BeginPaint and EndPaint.
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, FontOf(s));
  SIZE extent{};
  GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &extent);
  DeleteDC(dc);
  return std::max<INT>(extent.cx + 2 * kTextPadding, s.itemSize.cx);
}

// Item rectangles of every tab, the scrolled-away ones left of the control.
std::vector<RECT> Layout(HWND hwnd, const TabState& s) {
  std::vector<RECT> rects;
  INT x = 0;
  for (const Tab& tab : s.tabs) {
    const INT w = ItemWidth(hwnd, s, tab);
    rects.push_back(RECT{x, kRaise, x + w, kRaise + ItemHeight(s)});
    x += w;
  }
  // The shift is known only once the tabs before it are measured, hence the second pass. Widths
  // 50, 60, 70 give left edges 0, 50, 110; with firstVisible = 1 they become -50, 0, 60.
  if (s.firstVisible > 0 && s.firstVisible < static_cast<INT>(rects.size())) {
    const INT shift = rects[static_cast<size_t>(s.firstVisible)].left;
    for (RECT& r : rects) OffsetRect(&r, -shift, 0);
  }
  return rects;
}

// SendMessageW returns after the parent has handled the notification, so the header can live on
// the stack. The parent's answer is handed back only to callers that pass `result`.
void Notify(HWND hwnd, UINT code, LRESULT* result = nullptr) {
  NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
  const LRESULT r = SendMessageW(GetParent(hwnd), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  if (result) *result = r;
}

// Shows the arrows while the tabs are wider than the control, hides them (and scrolls back to
// the first tab) when they fit.
void PlaceUpDown(HWND hwnd, TabState& s) {
  // Must run after any change to the tabs, font, item size or control size, since each of these
  // can change whether the row fits.
  RECT client;
  GetClientRect(hwnd, &client);
  INT total = 0;
  for (const Tab& tab : s.tabs) total += ItemWidth(hwnd, s, tab);
  const bool overflow = total > client.right;
  if (!overflow) {
    s.firstVisible = 0;
    s.overflowing = false;
    if (s.upDown) ShowWindow(s.upDown, SW_HIDE);
    return;
  }
  // Created on the first overflow and kept afterwards; when the tabs fit again it is merely
  // hidden.
  if (!s.upDown) {
    s.upDown = CreateWindowExW(0, UPDOWN_CLASS, u"", WS_CHILD, 0, 0, 2 * kArrowWidth, ItemHeight(s), hwnd, nullptr,
                               nullptr, nullptr);
  }
  // The range goes first because UDM_SETPOS32 clamps to the range in force. Neither message
  // notifies the parent, so this does not come back as WM_HSCROLL.
  SendMessageW(s.upDown, UDM_SETRANGE32, 0, static_cast<LPARAM>(s.tabs.size()) - 1);
  SendMessageW(s.upDown, UDM_SETPOS32, 0, s.firstVisible);
  // Placed anew each time, since the control's width or the item height may have changed.
  SetWindowPos(s.upDown, HWND_TOP, client.right - 2 * kArrowWidth, kRaise, 2 * kArrowWidth, ItemHeight(s),
               SWP_NOACTIVATE | (s.overflowing ? 0u : SWP_SHOWWINDOW));
  s.overflowing = true;
}

// The path for clicks and arrow keys, which asks and tells the parent; TCM_SETCURSEL sets the
// selection without it. An index that is out of range or already selected does nothing and sends
// nothing.
void Select(HWND hwnd, TabState& s, INT index) {
  if (index == s.selected || index < 0 || index >= static_cast<INT>(s.tabs.size())) return;
  LRESULT refused = 0;
  Notify(hwnd, TCN_SELCHANGING, &refused);
  // Any nonzero answer to TCN_SELCHANGING keeps the old selection.
  if (refused) return;
  // Stored before TCN_SELCHANGE goes out, so a parent that asks TCM_GETCURSEL in its handler gets
  // the new tab.
  s.selected = s.focused = index;
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, TCN_SELCHANGE);
}

void Paint(HWND hwnd, TabState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  // WM_ERASEBKGND paints nothing, so the background has to be filled here.
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const std::vector<RECT> rects = Layout(hwnd, s);
  RECT display = client;
  // The frame starts right under the tab row: at 2 + 20 = 22 with the default height.
  display.top = kRaise + ItemHeight(s);
  FrameRect(dc, &display, GetSysColorBrush(COLOR_BTNSHADOW));
  const bool ownerDraw = GetWindowLongPtrW(hwnd, GWL_STYLE) & TCS_OWNERDRAWFIXED;
  SelectObject(dc, FontOf(s));
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    RECT r = rects[i];
    const bool selected = static_cast<INT>(i) == s.selected;
    // Layout leaves room above the row for this: the selected tab's top moves from 2 to 0, and its
    // bottom stays on the frame.
    if (selected) r.top -= kRaise;
    if (ownerDraw) {
      // The owner gets the raised rectangle and the tab's own `param` as item data. It has to draw
      // the whole tab, since the default fill, border and text are skipped.
      DRAWITEMSTRUCT item{ODT_TAB, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                          selected ? ODS_SELECTED : 0u, hwnd, dc, r, static_cast<ULONG_PTR>(s.tabs[i].param)};
      SendMessageW(GetParent(hwnd), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      continue;
    }
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_WINDOW : COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    std::u16string text = s.tabs[i].text;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  EndPaint(hwnd, &ps);
}

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // Made here so that later messages find it, such as the WM_SIZE that follows creation.
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new TabState));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  TabState* s = TabsOf(hwnd);
  // Messages that arrive before the state exists or after it is gone get default handling.
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  const INT count = static_cast<INT>(s->tabs.size());
  switch (message) {
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so a message still to come finds null rather than a
      // dangling pointer.
      SetWindowLongPtrW(hwnd, 0, 0);
      delete s;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      // Text widths depend on the font, so the row may now overflow or fit again.
      PlaceUpDown(hwnd, *s);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SIZE:
      PlaceUpDown(hwnd, *s);
      return 0;
    case WM_PAINT:
      Paint(hwnd, *s);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase as done; Paint fills the whole client area, and erasing first would only
      // flicker.
      return 1;
    case WM_GETDLGCODE:
      // Asks a dialog to pass the arrow keys to this control instead of using them to move the
      // focus.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      TCHITTESTINFO hit{{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0};
      const INT index = static_cast<INT>(SendMessageW(hwnd, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      if (index >= 0) {
        // The control takes the focus even when the clicked tab is already selected, so the arrow
        // keys work from there.
        SetFocus(hwnd);
        Select(hwnd, *s, index);
      }
      return 0;
    }
    case WM_KEYDOWN:
      // The keys stop at the first and last tab and do not wrap round.
      if (wParam == VK_LEFT && s->selected > 0) Select(hwnd, *s, s->selected - 1);
      if (wParam == VK_RIGHT && s->selected + 1 < count) Select(hwnd, *s, s->selected + 1);
      return 0;
    case WM_HSCROLL:
      // Just the position message from its own arrows scrolls the row; the SB_ENDSCROLL that
      // follows is ignored.
      if (LOWORD(wParam) == SB_THUMBPOSITION && reinterpret_cast<HWND>(lParam) == s->upDown) {
        // The upper bound is kept at 0 or more because std::clamp needs ordered bounds, even with
        // no tabs. The position travels in 16 bits.
        s->firstVisible = std::clamp<INT>(static_cast<SHORT>(HIWORD(wParam)), 0, std::max(0, count - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_GETROWCOUNT:
      return 1;
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item || static_cast<INT>(wParam) < 0) return -1;
      // An index past the end appends: 10 with three tabs becomes 3, and 3 is returned.
      const INT index = std::min<INT>(static_cast<INT>(wParam), count);
      Tab tab;
      if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
      if (item->mask & TCIF_PARAM) tab.param = item->lParam;
      if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
      if (item->mask & TCIF_STATE) tab.state = item->dwState & item->dwStateMask;
      s->tabs.insert(s->tabs.begin() + index, tab);
      // The first tab becomes the selection; a tab put before the selection moves it on.
      if (s->selected < 0) s->selected = 0;
      else if (index <= s->selected && count > 0) ++s->selected;
      PlaceUpDown(hwnd, *s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return index;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      const INT index = static_cast<INT>(wParam);
      if (!item || index < 0 || index >= count) return FALSE;
      Tab& tab = s->tabs[static_cast<size_t>(index)];
      if (message == TCM_SETITEMW) {
        if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
        if (item->mask & TCIF_PARAM) tab.param = item->lParam;
        if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
        // Bits outside the mask are kept: state 0101 with mask 0011 and new bits 0010 becomes
        // 0110.
        if (item->mask & TCIF_STATE) tab.state = (tab.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
        // A new text can change the tab's width and with it the overflow.
        PlaceUpDown(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // One place is kept for the terminator: with cchTextMax = 8, a ten-character text gives
        // seven characters and a zero.
        const size_t n = std::min(tab.text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::copy_n(tab.text.data(), n, item->pszText);
        item->pszText[n] = 0;
      }
      if (item->mask & TCIF_PARAM) item->lParam = tab.param;
      if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
      if (item->mask & TCIF_STATE) item->dwState = tab.state & item->dwStateMask;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      const INT index = static_cast<INT>(wParam);
      if (index < 0 || index >= count) return FALSE;
      s->tabs.erase(s->tabs.begin() + index);
      // Deleting the selected tab leaves none selected, and the parent is not notified. Deleting
      // tab 1 while 3 is selected moves the selection to 2, which is the same tab.
      if (s->selected == index) s->selected = -1;
      else if (s->selected > index) --s->selected;
      if (s->focused >= static_cast<INT>(s->tabs.size())) s->focused = -1;
      PlaceUpDown(hwnd, *s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s->tabs.clear();
      s->selected = s->focused = -1;
      // With no tabs the total width is 0, so this hides the arrows and resets the scroll
      // position.
      PlaceUpDown(hwnd, *s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return s->selected;
    case TCM_SETCURSEL: {
      const INT index = static_cast<INT>(wParam);
      // A bad index leaves the selection as it was. The same -1 is also the answer when the index
      // is good but nothing was selected before.
      if (index < 0 || index >= count) return -1;
      const INT previous = s->selected;
      // Sends neither TCN_SELCHANGING nor TCN_SELCHANGE, so a parent can call this from its own
      // handlers without setting off another round.
      s->selected = s->focused = index;
      InvalidateRect(hwnd, nullptr, TRUE);
      return previous;
    }
    case TCM_GETCURFOCUS:
      // The focus is -1 until a selection or focus is set explicitly; the first inserted tab, for
      // one, is selected without being focused.
      return s->focused >= 0 ? s->focused : s->selected;
    case TCM_SETCURFOCUS:
      // Needs no repaint, because Paint does not show the focus.
      if (static_cast<INT>(wParam) >= 0 && static_cast<INT>(wParam) < count) s->focused = static_cast<INT>(wParam);
      return 0;
    case TCM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      const INT index = static_cast<INT>(wParam);
      // The answer is the unraised rectangle, and its coordinates are negative for a tab scrolled
      // off to the left.
      if (!rect || index < 0 || index >= count) return FALSE;
      *rect = Layout(hwnd, *s)[static_cast<size_t>(index)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* hit = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!hit) return -1;
      hit->flags = TCHT_NOWHERE;
      const std::vector<RECT> rects = Layout(hwnd, *s);
      // Tabs before firstVisible lie left of the control and are skipped. PtInRect leaves out the
      // right and bottom edges, so a point on the border of two tabs belongs to the right one.
      for (INT i = s->firstVisible; i < count; ++i) {
        if (PtInRect(&rects[static_cast<size_t>(i)], hit->pt)) {
          hit->flags = TCHT_ONITEMLABEL;
          return i;
        }
      }
      return -1;
    }
    case TCM_SETITEMSIZE: {
      // The sender gets the previous size back, or 96 by 20 if none had been set.
      const SIZE old = s->itemSize.cx > 0 || s->itemSize.cy > 0 ? s->itemSize : SIZE{kDefaultFixedWidth, kDefaultHeight};
      s->itemSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
      PlaceUpDown(hwnd, *s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return MAKELONG(static_cast<WORD>(old.cx), static_cast<WORD>(old.cy));
    }
    case TCM_ADJUSTRECT: {
      // The display area lies under the tab row, inside a two-pixel frame.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return 0;
      // With the default height this is 2 + 20 + 2 = 24.
      const INT top = kRaise + ItemHeight(*s) + 2;
      // Nonzero wParam turns a display area into the control rectangle around it; zero does the
      // reverse. For a control of (0, 0, 200, 100) the display area is (2, 24, 198, 98), and the
      // other direction restores it.
      if (wParam) {
        rect->top -= top, rect->left -= 2, rect->right += 2, rect->bottom += 2;
      } else {
        rect->top += top, rect->left += 2, rect->right -= 2, rect->bottom -= 2;
      }
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PaintUpDown(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  // With an odd width the right half takes the spare pixel: 33 splits into 0 to 16 and 16 to 33.
  const INT half = client.right / 2;
  for (INT side = 0; side < 2; ++side) {
    RECT r{side * half, 0, side ? client.right : half, client.bottom};
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    const INT cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const INT d = side ? 2 : -2;  // the arrow points right on the right half
    // The sign of `d` mirrors the triangle. On the left half with cx = 8 and cy = 10 the points
    // are (10, 6), (6, 10), (10, 14), so the tip is on the left.
    const POINT arrow[3] = {{cx - d, cy - 4}, {cx + d, cy}, {cx - d, cy + 4}};
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Polygon(dc, arrow, 3);
  }
  EndPaint(hwnd, &ps);
}

LRESULT UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new UpDownState));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  UpDownState* s = UpDownOf(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, 0, 0);
      delete s;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_PAINT:
      PaintUpDown(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case UDM_SETRANGE32:
      s->low = static_cast<INT>(wParam), s->high = static_cast<INT>(lParam);
      // A narrower range pulls the position inside it at once, without telling the parent.
      s->pos = std::clamp(s->pos, std::min(s->low, s->high), std::max(s->low, s->high));
      return 0;
    case UDM_GETRANGE32:
      // Either pointer may be null when the sender wants just one end of the range.
      if (wParam) *reinterpret_cast<INT*>(wParam) = s->low;
      if (lParam) *reinterpret_cast<INT*>(lParam) = s->high;
      return 0;
    case UDM_SETPOS32: {
      const INT old = s->pos;
      // Clamped silently, and the old position is returned; the parent hears of clicks alone.
      s->pos = std::clamp(static_cast<INT>(lParam), std::min(s->low, s->high), std::max(s->low, s->high));
      return old;
    }
    case UDM_GETPOS32:
      return s->pos;
    case WM_LBUTTONDOWN: {
      // Left half back, right half on; the parent hears the new position.
      RECT client;
      GetClientRect(hwnd, &client);
      const INT step = GET_X_LPARAM(lParam) < client.right / 2 ? -1 : 1;
      const INT next = s->pos + step;
      // At either end of the range a click changes nothing and sends nothing.
      if (next < std::min(s->low, s->high) || next > std::max(s->low, s->high)) return 0;
      // Stored before the parent is told, so UDM_GETPOS32 from its handler gives the new position.
      s->pos = next;
      SendMessageW(GetParent(hwnd), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
                   reinterpret_cast<LPARAM>(hwnd));
      SendMessageW(GetParent(hwnd), WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace
}  // namespace user

void RegisterTabControl() {
  // The flag makes repeated calls, also from several threads, register the two classes once.
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const char16_t* name;
      WNDPROC proc;
    };
    const Entry entries[] = {{WC_TABCONTROL, user::TabProc}, {UPDOWN_CLASS, user::UpDownProc}};
    for (const auto& [name, proc] : entries) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
      wc.lpfnWndProc = proc;
      // Room for the one state pointer that both procedures keep at offset 0; without it
      // SetWindowLongPtrW would have nowhere to store it.
      wc.cbWndExtra = sizeof(void*);
      wc.lpszClassName = name;
      RegisterClassExW(&wc);
    }
  });
}
