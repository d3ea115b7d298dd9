// The popup menu loop: one "#32768" window per open level, the items measured once when the
// level opens (the owner answers WM_MEASUREITEM for owner-drawn ones), painted by the menu
// window (WM_DRAWITEM to the owner for owner-drawn ones), and the thread's keyboard and mouse
// input taken by the loop until an item is chosen or the menu is dismissed.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/input.h"
#include "platform/user/menu_table.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/window_table.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"

namespace user {
namespace {

// Runs a popup menu as a nested message loop on the calling thread. TrackPopupMenuEx keeps a
// Tracking on its stack, publishes it through t_tracking, opens the first level and hands keys,
// characters and mouse input to OnKey, OnChar and OnMouse. Those move the selection, open or close
// levels, and end the run by setting `done` and `chosen`, which the loop tests on its next turn.
// The list of levels is the shared state: the first is the root menu, the last the deepest open
// sub-menu, and keyboard input acts on the last.
constexpr const char16_t* kMenuClass = u"#32768";
constexpr INT kBorder = 3;
// Room the system keeps left of an owner-drawn item's own width, for a check mark.
constexpr INT kCheckSpace = 12;
constexpr INT kTextLeft = 20;   // check-mark column of plain items
constexpr INT kTextRight = 20;  // sub-menu arrow column
constexpr INT kSeparatorHeight = 8;
constexpr INT kMinItemHeight = 20;

// One open menu window. `items` is a copy taken when the level opens, so later changes to the menu
// do not show until it is opened again; `rects` has the same indexes as `items`.
struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  std::vector<MenuItem> items;
  std::vector<RECT> rects;  // client coordinates of the menu window
  INT selected = -1;
};

// State of one run of the loop. `chosen` stays 0 when the menu is dismissed.
struct Tracking {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<Level> levels;
  bool done = false;
  UINT chosen = 0;
};

// Points at a local of TrackPopupMenuEx, so it must be cleared before that returns.
thread_local Tracking* t_tracking = nullptr;

// An owner-drawn item marked MF_SEPARATOR does not count, so it can be selected and chosen.
bool IsSeparator(const MenuItem& item) { return (item.type & MF_SEPARATOR) && !(item.type & MF_OWNERDRAW); }
bool IsDisabled(const MenuItem& item) { return item.state & (MF_GRAYED | MF_DISABLED); }
bool Notifies(const Tracking& t) { return !(t.flags & TPM_NONOTIFY); }

HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The text with its prefix marks, as DrawText would show it.
SIZE PlainTextSize(const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, MenuFont());
  RECT r{0, 0, 0, 0};
  std::u16string copy = text;
  DrawTextW(dc, copy.c_str(), static_cast<int>(copy.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Sizes first, rectangles second: the widest item sets the common width, which is not known until
// the last item has been measured.
void Measure(Tracking& t, Level& level) {
  INT width = 0, y = kBorder;
  std::vector<SIZE> sizes;
  for (const MenuItem& item : level.items) {
    SIZE size{0, kSeparatorHeight};
    if (item.type & MF_OWNERDRAW) {
      // The owner fills in the sizes; an itemWidth of 100 becomes 112 with the check-mark space.
      MEASUREITEMSTRUCT measure{ODT_MENU, 0, item.id, 0, 0, item.data};
      SendMessageW(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
      size = SIZE{static_cast<LONG>(measure.itemWidth) + kCheckSpace, static_cast<LONG>(measure.itemHeight)};
    } else if (!IsSeparator(item)) {
      const SIZE text = PlainTextSize(item.text);
      // Text of 50 by 13 gives 50 + 20 + 20 = 90 wide and max(20, 13 + 4) = 20 high.
      size = SIZE{text.cx + kTextLeft + kTextRight, std::max<LONG>(kMinItemHeight, text.cy + 4)};
    }
    width = std::max<INT>(width, size.cx);
    sizes.push_back(size);
  }
  level.rects.clear();
  for (const SIZE& size : sizes) {
    // Items stack down from the top border: a 20-high item spans y 3 to 23, and a separator after
    // it 23 to 31.
    level.rects.push_back(RECT{kBorder, y, kBorder + width, y + size.cy});
    y += size.cy;
  }
}

// Adds the far border: items ending at 93 and 31 give a window of 96 by 34. A menu with no items
// still gets one of 29 by 6.
SIZE WindowSize(const Level& level) {
  INT right = 0, bottom = 0;
  for (const RECT& r : level.rects) right = std::max<INT>(right, r.right), bottom = std::max<INT>(bottom, r.bottom);
  if (level.rects.empty()) right = 2 * kBorder + kMinItemHeight, bottom = kBorder;
  return SIZE{right + kBorder, bottom + kBorder};
}

Level* LevelOf(HWND window) {
  if (!t_tracking) return nullptr;
  for (Level& level : t_tracking->levels) {
    if (level.window == window) return &level;
  }
  return nullptr;
}

void DrawPlainItem(HDC dc, const MenuItem& item, const RECT& r, bool selected) {
  if (IsSeparator(item)) {
    // For a separator from y 23 to 31 the line covers 27 to 28.
    const INT middle = (r.top + r.bottom) / 2;
    RECT line{r.left + 2, middle, r.right - 2, middle + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    return;
  }
  const bool disabled = IsDisabled(item);
  if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  // Disabled wins over selected, so a selected disabled item shows grey text on the highlight.
  const COLORREF color = disabled ? GetSysColor(COLOR_GRAYTEXT)
                         : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : GetSysColor(COLOR_MENUTEXT);
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, MenuFont());
  RECT text{r.left + kTextLeft, r.top, r.right - kTextRight, r.bottom};
  std::u16string copy = item.text;
  DrawTextW(dc, copy.c_str(), static_cast<int>(copy.size()), &text, DT_SINGLELINE | DT_VCENTER);
  HBRUSH mark = CreateSolidBrush(color);
  if (item.state & MF_CHECKED) {
    // Centred in the check-mark column: with r.left 3, the box runs from x 10 to 16.
    const INT cx = r.left + kTextLeft / 2, cy = (r.top + r.bottom) / 2;
    RECT box{cx - 3, cy - 3, cx + 3, cy + 3};
    FillRect(dc, &box, mark);
  }
  if (item.sub) {
    const INT cx = r.right - kTextRight / 2, cy = (r.top + r.bottom) / 2;
    const POINT arrow[3] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
    SelectObject(dc, mark);
    Polygon(dc, arrow, 3);
  }
  DeleteObject(mark);
}

void PaintLevel(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  Level* level = LevelOf(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
  if (level && t_tracking) {
    for (size_t i = 0; i < level->items.size(); ++i) {
      const MenuItem& item = level->items[i];
      const bool selected = static_cast<INT>(i) == level->selected;
      if (item.type & MF_OWNERDRAW) {
        UINT state = 0;
        if (selected) state |= ODS_SELECTED;
        if (item.state & MF_GRAYED) state |= ODS_GRAYED;
        if (item.state & MF_DISABLED) state |= ODS_DISABLED;
        if (item.state & MF_CHECKED) state |= ODS_CHECKED;
        DRAWITEMSTRUCT draw{ODT_MENU, 0, item.id, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(level->menu), dc,
                            level->rects[i], item.data};
        // Undoes the fonts and colours the owner selects, so they do not leak into the next item.
        const int saved = SaveDC(dc);
        // The owner draws with the menu font, as it measured with it.
        SelectObject(dc, MenuFont());
        SendMessageW(t_tracking->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
        RestoreDC(dc, saved);
      } else {
        DrawPlainItem(dc, item, level->rects[i], selected);
      }
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintLevel(hwnd);
      return 0;
    // Reports the background as erased, because PaintLevel fills the whole client area; erasing
    // first would flicker.
    case WM_ERASEBKGND:
      return 1;
    // A click must not activate the menu window, or it would take activation from the owner's
    // window.
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    RegisterClassExW(&wc);
  });
}

// Closes from the deepest level outward until `keep` remain: with three open and keep 1, level 2
// goes, then level 1.
void CloseLevelsAfter(Tracking& t, size_t keep) {
  while (t.levels.size() > keep) {
    // Taken off the list before its window is destroyed, so messages sent during the destruction
    // find no level for it.
    Level level = std::move(t.levels.back());
    t.levels.pop_back();
    if (IsWindow(level.window)) DestroyWindow(level.window);
    if (Notifies(t)) SendMessageW(t.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.menu), 0);
  }
}

// Opens `menu` with its top-left corner at `at` (screen), kept on the screen.
bool OpenLevel(Tracking& t, HMENU menu, POINT at, UINT flags, INT parentIndex, const RECT* beside) {
  // Sent before the items are copied, so the owner can still fill in or change the menu.
  if (Notifies(t)) {
    SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(static_cast<WORD>(std::max(parentIndex, 0)), 0));
  }
  Level level;
  level.menu = menu;
  {
    // The lock covers just the copy. Measure sends messages to the owner, and a handler calling a
    // menu function would deadlock if the mutex were still held.
    std::lock_guard<std::mutex> lock(MenuMutex());
    const Menu* m = LookupMenu(menu);
    if (!m) return false;
    level.items = m->items;
  }
  Measure(t, level);
  const SIZE size = WindowSize(level);
  const SIZE screen = ScreenSize();
  // The flags say which edge `at` names: right-aligned at x 500, a 96-wide menu starts at 404.
  if (flags & TPM_RIGHTALIGN) at.x -= size.cx;
  else if (flags & TPM_CENTERALIGN) at.x -= size.cx / 2;
  if (flags & TPM_BOTTOMALIGN) at.y -= size.cy;
  else if (flags & TPM_VCENTERALIGN) at.y -= size.cy / 2;
  // A sub-menu that does not fit right of its parent opens on the left of it.
  if (beside && at.x + size.cx > screen.cx) at.x = beside->left - size.cx + kBorder;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow, so
  // a menu larger than the screen starts at 0.
  at.x = std::clamp<LONG>(at.x, 0, std::max<LONG>(0, screen.cx - size.cx));
  at.y = std::clamp<LONG>(at.y, 0, std::max<LONG>(0, screen.cy - size.cy));
  RegisterMenuClass();
  t.levels.push_back(std::move(level));
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuClass, u"", WS_POPUP, at.x,
                                at.y, size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    t.levels.pop_back();
    return false;
  }
  // Set before ShowWindow, because painting finds the level by its window.
  t.levels.back().window = window;
  ShowWindow(window, SW_SHOWNA);
  return true;
}

void Invalidate(const Level& level, INT index) {
  if (index >= 0 && static_cast<size_t>(index) < level.rects.size()) {
    InvalidateRect(level.window, &level.rects[static_cast<size_t>(index)], FALSE);
  }
}

// Deeper levels close first, even when the index stays the same. The old and the new rectangle are
// both repainted.
void Select(Tracking& t, size_t depth, INT index) {
  CloseLevelsAfter(t, depth + 1);
  Level& level = t.levels[depth];
  if (level.selected == index) return;
  Invalidate(level, level.selected);
  level.selected = index;
  Invalidate(level, index);
  if (index >= 0 && Notifies(t)) {
    const MenuItem& item = level.items[static_cast<size_t>(index)];
    // A plain checked item reports 0x08 | 0x80 = 0x88. The low word is the position for a sub-menu
    // item and the id for others.
    const UINT flags = (item.state | item.type | MF_HILITE) & 0xFFFF;
    const WORD which = item.sub ? static_cast<WORD>(index) : static_cast<WORD>(item.id);
    SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(which, flags), reinterpret_cast<LPARAM>(level.menu));
  }
}

// Opens the selected item's sub-menu beside it; with `first`, selects its first item.
void OpenSelected(Tracking& t, size_t depth, bool first) {
  Level& level = t.levels[depth];
  if (level.selected < 0) return;
  // A copy, since opening a level can move the vector's elements.
  const MenuItem item = level.items[static_cast<size_t>(level.selected)];
  if (!item.sub || IsDisabled(item)) return;
  if (t.levels.size() > depth + 1 && t.levels[depth + 1].menu == item.sub) return;
  CloseLevelsAfter(t, depth + 1);
  RECT r = level.rects[static_cast<size_t>(level.selected)];
  RECT window;
  GetWindowRect(level.window, &window);
  // The window has no frame, so adding its corner turns client coordinates into screen
  // coordinates.
  OffsetRect(&r, window.left, window.top);
  // Overlaps the parent by the border width and starts that much above the item, which puts the
  // first sub-item level with it.
  if (!OpenLevel(t, item.sub, POINT{window.right - kBorder, r.top - kBorder}, 0, level.selected, &window)) return;
  if (first) {
    Level& sub = t.levels.back();
    for (size_t i = 0; i < sub.items.size(); ++i) {
      if (!IsSeparator(sub.items[i])) {
        Select(t, t.levels.size() - 1, static_cast<INT>(i));
        break;
      }
    }
  }
}

// Chooses the item: opens a sub-menu, ends the loop on a command; separators and disabled
// items do nothing.
void Choose(Tracking& t, size_t depth, INT index) {
  Level& level = t.levels[depth];
  if (index < 0 || static_cast<size_t>(index) >= level.items.size()) return;
  const MenuItem& item = level.items[static_cast<size_t>(index)];
  if (IsSeparator(item) || IsDisabled(item)) return;
  if (item.sub) {
    // OpenSelected works on the current selection, so this has to come first.
    Select(t, depth, index);
    OpenSelected(t, depth, true);
    return;
  }
  t.chosen = item.id;
  t.done = true;
}

// Moves the selection in the deepest level, passing over separators but not disabled items. The
// limit on tries ends the search in a menu made up of separators.
void Step(Tracking& t, int direction) {
  const size_t depth = t.levels.size() - 1;
  const Level& level = t.levels[depth];
  const INT count = static_cast<INT>(level.items.size());
  if (count == 0) return;
  INT index = level.selected;
  for (INT tries = 0; tries < count; ++tries) {
    // With nothing selected, down starts at the first item and up at the last. Otherwise the index
    // wraps: in a five-item menu, up from 0 is (0 - 1 + 5) % 5 = 4.
    if (index < 0) index = direction > 0 ? 0 : count - 1;
    else index = (index + direction + count) % count;
    if (!IsSeparator(level.items[static_cast<size_t>(index)])) {
      Select(t, depth, index);
      return;
    }
  }
}

void Cancel(Tracking& t) {
  t.chosen = 0;
  t.done = true;
}

void OnKey(Tracking& t, const MSG& msg) {
  const size_t depth = t.levels.size() - 1;
  switch (msg.wParam) {
    case VK_DOWN:
      Step(t, 1);
      return;
    case VK_UP:
      Step(t, -1);
      return;
    case VK_RIGHT:
      OpenSelected(t, depth, true);
      return;
    case VK_LEFT:
      // Keeping `depth` levels closes just the deepest one; in the root menu this key does
      // nothing.
      if (depth > 0) CloseLevelsAfter(t, depth);
      return;
    case VK_ESCAPE:
      if (depth > 0) CloseLevelsAfter(t, depth);
      else Cancel(t);
      return;
    case VK_RETURN:
      Choose(t, depth, t.levels[depth].selected);
      return;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_F1 + 9:  // F10
      Cancel(t);
      return;
  }
  // Keys handled above return earlier and yield no character. Others may post a WM_CHAR, which the
  // loop gives to OnChar.
  TranslateMessage(&msg);
}

// A typed character: the item whose text marks it with '&', else the owner's answer.
void OnChar(Tracking& t, WCHAR ch) {
  const size_t depth = t.levels.size() - 1;
  Level& level = t.levels[depth];
  const WCHAR wanted = towlower16(ch);
  for (size_t i = 0; i < level.items.size(); ++i) {
    const std::u16string& text = level.items[i].text;
    // In "Save &As" the mark is at 5, so 'a' or 'A' matches. In "A && &B" the pair at 2 and 3 is a
    // literal ampersand and is skipped, leaving B. An '&' at the very end marks nothing.
    for (size_t k = 0; k + 1 < text.size(); ++k) {
      if (text[k] != u'&') continue;
      if (text[k + 1] == u'&') {
        ++k;
        continue;
      }
      if (towlower16(text[k + 1]) == wanted) {
        // A match ends the search even when the item is disabled and Choose does nothing; the
        // owner is not asked.
        Choose(t, depth, static_cast<INT>(i));
        return;
      }
      break;
    }
  }
  const LRESULT answer = SendMessageW(t.owner, WM_MENUCHAR, MAKEWPARAM(ch, MF_POPUP),
                                      reinterpret_cast<LPARAM>(level.menu));
  const INT index = LOWORD(answer);
  switch (HIWORD(answer)) {
    case MNC_CLOSE:
      Cancel(t);
      break;
    case MNC_EXECUTE:
      Choose(t, depth, index);
      break;
    case MNC_SELECT:
      // Checked here because Select does not check the index; Choose does its own check.
      if (static_cast<size_t>(index) < level.items.size()) Select(t, depth, index);
      break;
  }
}

// The deepest open level under a screen point, and the item there (-1 for none).
bool LevelAt(Tracking& t, POINT screen, size_t* depth, INT* index) {
  // Deepest first, because a sub-menu overlaps its parent's border and must win there.
  for (size_t d = t.levels.size(); d-- > 0;) {
    RECT window;
    GetWindowRect(t.levels[d].window, &window);
    if (!PtInRect(&window, screen)) continue;
    *depth = d;
    *index = -1;
    const POINT local{screen.x - window.left, screen.y - window.top};
    for (size_t i = 0; i < t.levels[d].rects.size(); ++i) {
      if (PtInRect(&t.levels[d].rects[i], local)) *index = static_cast<INT>(i);
    }
    return true;
  }
  return false;
}

void OnMouse(Tracking& t, const MSG& msg) {
  // The message's point is relative to its own window, which under capture is the root menu even
  // with the pointer over a sub-menu, so it is converted to screen coordinates and looked up
  // again.
  POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  ClientToScreen(msg.hwnd, &screen);
  size_t depth = 0;
  INT index = -1;
  const bool over = LevelAt(t, screen, &depth, &index);
  switch (msg.message) {
    case WM_MOUSEMOVE:
      // Hovering opens a sub-menu without selecting in it; leaving the items keeps the last
      // selection.
      if (over && index >= 0 && !IsSeparator(t.levels[depth].items[static_cast<size_t>(index)])) {
        Select(t, depth, index);
        OpenSelected(t, depth, false);
      }
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A press inside the menu does nothing yet; the choice comes with the release.
      if (!over) Cancel(t);
      return;
    case WM_RBUTTONUP:
      if (!(t.flags & TPM_RIGHTBUTTON)) return;
      [[fallthrough]];
    case WM_LBUTTONUP:
      if (over && index >= 0) Choose(t, depth, index);
      return;
  }
}

bool IsMouse(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }

}  // namespace
}  // namespace user

using namespace user;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, INT x, INT y, HWND owner, TPMPARAMS*) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The owner's handlers run inside the loop and could call this again; a second menu on the same
  // thread is refused.
  if (t_tracking) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  Tracking t;
  t.owner = owner;
  t.flags = flags;
  t_tracking = &t;
  SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
  if (!OpenLevel(t, menu, POINT{x, y}, flags, 0, nullptr)) {
    t_tracking = nullptr;
    SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    return FALSE;
  }
  const HWND previousCapture = SetCapture(t.levels.front().window);
  (void)previousCapture;
  bool idleTold = false;
  while (!t.done) {
    // A dispatched message can destroy the owner, and then there is no window left to notify.
    if (!IsWindow(t.owner)) {
      Cancel(t);
      break;
    }
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Once each time the loop runs out of work: the owner may do its idle work (and a test
      // script its next step).
      if (!idleTold) {
        idleTold = true;
        SendMessageW(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(t.levels.front().window));
        // Looks at the queue and `done` again before waiting, since the owner's handler may have
        // posted messages or called EndMenu.
        continue;
      }
      WaitMessage();
      continue;
    }
    idleTold = false;
    if (msg.message == WM_QUIT) {
      Cancel(t);
      // Put back so that the caller's own message loop sees the quit too.
      PostQuitMessage(static_cast<INT>(msg.wParam));
      break;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      OnKey(t, msg);
    } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      OnChar(t, static_cast<WCHAR>(msg.wParam));
    } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
      // taken by the menu
    } else if (IsMouse(msg.message)) {
      OnMouse(t, msg);
    } else {
      // Painting, timers and other messages still reach their windows while the menu is open.
      DispatchMessageW(&msg);
    }
  }
  // A handler may have moved the capture to another window, which then keeps it.
  if (GetCapture() == t.levels.front().window) ReleaseCapture();
  CloseLevelsAfter(t, 0);
  // Cleared before the closing messages, so the owner can open a new menu while handling them.
  t_tracking = nullptr;
  if (IsWindow(owner)) {
    // Flags of 0xFFFF with a null menu are how WM_MENUSELECT reports a closed menu.
    if (!(flags & TPM_NONOTIFY)) SendMessageW(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
  // Posted, not sent, so the command is handled after this call has returned.
  if (t.chosen != 0 && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, INT x, INT y, INT, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Marks the run as finished and drops a choice already made; the loop itself closes the windows
// when it next tests `done`.
BOOL EndMenu() {
  if (!t_tracking) return FALSE;
  t_tracking->chosen = 0;
  t_tracking->done = true;
  return TRUE;
}
