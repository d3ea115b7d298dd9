// Behaviour of the standard controls: keys, mouse, notifications and their messages.
#include "platform/user/controls.h"

#include <algorithm>
#include <mutex>

#include "platform/user/control_state.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/window_table.h"
#include "platform/win32/text.h"

namespace user {

// The pointer sits in the window's extra bytes at offset 0. It is null before WM_NCCREATE has run
// and again after WM_NCDESTROY. The cast holds only for windows of the classes registered below
// that keep a ControlState there, so a dialog's handle must not be passed.
ControlState* StateOf(HWND hwnd) { return reinterpret_cast<ControlState*>(GetWindowLongPtrW(hwnd, 0)); }

namespace {

// Fixed thumb width in pixels, used by both directions of the position conversion at the end.
constexpr INT kTrackbarThumbWidth = 11;
// The most rows a drop-down shows at once, and also the page size for keys in a combo box.
constexpr INT kDropRowsShown = 12;

// Sends WM_COMMAND with the control's id and the code, and waits for the parent to handle it. The
// parent can call back into the control, so state must be up to date before the call. A control
// without a parent notifies nobody.
void Notify(HWND control, UINT code) {
  HWND parent = GetParent(control);
  if (parent) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
  }
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The flag lives in the window table, so it is set under the table's lock; a handle that is no
// longer in the table is ignored.
void SetHitTransparent(HWND hwnd, bool value) {
  std::lock_guard<std::mutex> lock(TableMutex());
  if (Window* w = Lookup(hwnd)) w->hitTransparent = value;
}

// Reads the type afresh from the style, since BM_SETSTYLE can change it during the button's life.
UINT ButtonType(HWND hwnd) { return static_cast<UINT>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

// An owner-drawn button is drawn at once with the change named; the others repaint.
void SetPushed(HWND hwnd, ControlState& s, bool pushed) {
  // Repeated calls with the same value cost nothing, which matters because dragging calls this for
  // each mouse move.
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  if (IsOwnerDrawButton(hwnd)) RedrawOwnerButton(hwnd, ODA_SELECT, s);
  else Redraw(hwnd);
}

// Common start and end of every control procedure.
LRESULT CommonMessage(HWND hwnd, ControlState* s, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_NCDESTROY:
      // The slot is cleared before the state is freed, so a message that arrives later finds null
      // and goes to DefWindowProcW instead of touching freed memory.
      SetWindowLongPtrW(hwnd, 0, 0);
      delete s;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SETFONT:
      // The font is kept as a plain handle and is not deleted with the control; it stays the
      // sender's property.
      s->font = reinterpret_cast<void*>(wParam);
      if (LOWORD(lParam)) Redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_PAINT:
      PaintControl(hwnd, *s);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole control
    case WM_ENABLE:
      Redraw(hwnd);
      return 0;
  }
  *handled = false;
  return 0;
}

// Called on WM_NCCREATE, ahead of the other messages that need the state. CommonMessage frees it
// on WM_NCDESTROY.
template <ControlKind kind>
LRESULT CreateState(HWND hwnd) {
  auto* s = new ControlState();
  s->kind = kind;
  SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
  return 0;
}

// ---- buttons ----

void ClickButton(HWND hwnd, ControlState& s) {
  // The automatic types change their own mark; for the other types the check is left to the
  // program, which learns of the click through BN_CLICKED.
  switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX:
      s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked, checked, indeterminate, which are 0, 1 and 2, then back to 0.
      s.check = (s.check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON: {
      // Clears the other automatic radio buttons of its group.
      HWND parent = GetParent(hwnd);
      HWND h = hwnd;
      // Walks back to the control carrying WS_GROUP, or to the first sibling if there is none.
      // That is where the group starts.
      while (h && !(GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(h, GW_HWNDPREV);
        if (!prev) break;
        h = prev;
      }
      for (HWND it = h; it; it = GetWindow(it, GW_HWNDNEXT)) {
        // The next WS_GROUP begins another group. The start itself also carries the style, so it
        // is exempt from the test.
        if (it != h && (GetWindowLongPtrW(it, GWL_STYLE) & WS_GROUP)) break;
        // Sent as a message so that the other button updates its own state and repaints.
        if (it != hwnd && ButtonType(it) == BS_AUTORADIOBUTTON) SendMessageW(it, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      (void)parent;
      s.check = BST_CHECKED;
      break;
    }
  }
  if (!IsOwnerDrawButton(hwnd)) Redraw(hwnd);
  // The notification goes last so that the parent already sees the new check state. It may destroy
  // the button in response, which is why the callers return straight away without using the state
  // again.
  Notify(hwnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    CreateState<ControlKind::Button>(hwnd);
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // Mouse hit testing is to pass over a group box, since it surrounds other controls. The style
    // comes from the creation data.
    if ((static_cast<UINT>(cs->style) & BS_TYPEMASK) == BS_GROUPBOX) SetHitTransparent(hwnd, true);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  ControlState* s = StateOf(hwnd);
  // Covers messages sent before WM_NCCREATE or after WM_NCDESTROY, when there is no state.
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled;
  LRESULT r = CommonMessage(hwnd, s, message, wParam, lParam, &handled);
  if (handled) return r;
  UINT type = ButtonType(hwnd);
  switch (message) {
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_SETTEXT:
      r = DefWindowProcW(hwnd, message, wParam, lParam);
      Redraw(hwnd);
      return r;
    case BM_GETCHECK:
      return s->check;
    case BM_SETCHECK:
      // Push buttons and group boxes have no mark, so the request is ignored for them.
      if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX) {
        UINT value = static_cast<UINT>(wParam);
        // A two-state button cannot show the indeterminate mark, so it takes checked instead.
        if (value == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) value = BST_CHECKED;
        if (s->check != value) {
          s->check = value;
          Redraw(hwnd);
        }
      }
      return 0;
    case BM_GETSTATE:
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(hwnd, *s, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
      // Replaces just the low 16 bits, the button's own styles; the general window styles such as
      // WS_GROUP in the upper half are kept.
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((style & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (lParam) Redraw(hwnd);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX) ClickButton(hwnd, *s);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (type == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      // With the capture held, the release reaches the button even when the cursor has left it.
      SetCapture(hwnd);
      s->tracking = true;
      SetPushed(hwnd, *s, true);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // While tracking, the pressed look follows the cursor: dragging off the button lifts it
        // and dragging back presses it again. The release then counts as a click only if the
        // button is pressed at that moment.
        SetPushed(hwnd, *s, PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        // The result is saved before the button is lifted, since SetPushed overwrites it. Tracking
        // is cleared before ReleaseCapture, so the WM_CAPTURECHANGED that follows finds nothing
        // left to cancel.
        bool click = s->pushed;
        s->tracking = false;
        SetPushed(hwnd, *s, false);
        ReleaseCapture();
        if (click) ClickButton(hwnd, *s);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse in the middle of a press: the press is dropped without a
      // click.
      if (s->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
        s->tracking = false;
        SetPushed(hwnd, *s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) SetPushed(hwnd, *s, true);
      return 0;
    case WM_KEYUP:
      // The space bar clicks on release, and only if the button is still pressed, so losing focus
      // in between cancels the click.
      if (wParam == VK_SPACE && s->pushed) {
        SetPushed(hwnd, *s, false);
        ClickButton(hwnd, *s);
      }
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      if (IsOwnerDrawButton(hwnd)) RedrawOwnerButton(hwnd, ODA_FOCUS, *s);
      else Redraw(hwnd);
      if (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_NOTIFY) Notify(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      if (IsOwnerDrawButton(hwnd)) {
        RedrawOwnerButton(hwnd, ODA_FOCUS, *s);
        // Losing focus cancels a press made with the space bar, while one made with the mouse goes
        // on until the release or a loss of the capture.
        if (!s->tracking) SetPushed(hwnd, *s, false);
      } else {
        if (s->pushed && !s->tracking) s->pushed = false;
        Redraw(hwnd);
      }
      if (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_NOTIFY) Notify(hwnd, BN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- statics ----

// A one-line label widens to its text: our dialog fonts run wider than the ones the dialog
// tables were laid out for, and a label cut in half reads worse than one that reaches a little
// further. Left labels grow to the right, right-aligned ones to the left, centred ones both ways.
void FitLabel(HWND hwnd, ControlState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  INT line = LineHeight(s.font);
  // LineHeight adds 2 to the text height, so line - 2 is the bare height. A label with room for
  // two lines or more is left alone, because its text can wrap.
  if (rc.bottom >= 2 * (line - 2)) return;
  std::u16string text = WindowText(hwnd);
  // One spare pixel, so that text exactly as wide as the label is not wrapped.
  INT needed = TextWidth(s.font, text) + 1;
  if (needed <= rc.right) return;
  HWND parent = GetParent(hwnd);
  RECT onParent;
  GetWindowRect(hwnd, &onParent);
  // GetWindowRect reports screen coordinates, but SetWindowPos wants a child's position relative
  // to its parent.
  POINT origin{onParent.left, onParent.top};
  if (parent) ScreenToClient(parent, &origin);
  INT grow = needed - rc.right;
  UINT align = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & 0x3;
  // A label 60 wide that needs 81 grows by 21: right-aligned it moves 21 to the left, centred it
  // moves 10, and left-aligned it stays where it is.
  INT x = align == SS_RIGHT ? origin.x - grow : align == SS_CENTER ? origin.x - grow / 2 : origin.x;
  SetWindowPos(hwnd, nullptr, x, origin.y, needed, rc.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    CreateState<ControlKind::Static>(hwnd);
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // A label that does not ask for clicks lets the mouse through to whatever lies behind it.
    if (!(static_cast<UINT>(cs->style) & SS_NOTIFY)) SetHitTransparent(hwnd, true);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  ControlState* s = StateOf(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled;
  LRESULT r = CommonMessage(hwnd, s, message, wParam, lParam, &handled);
  // Comes before the early return, because CommonMessage reports WM_SETFONT as handled, and the
  // new font has to be stored before the text is measured with it.
  if (message == WM_SETFONT) FitLabel(hwnd, *s);
  if (handled) return r;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT:
      r = DefWindowProcW(hwnd, message, wParam, lParam);
      // The new text must be stored first, since FitLabel reads it back from the window.
      FitLabel(hwnd, *s);
      Redraw(hwnd);
      return r;
    case WM_LBUTTONDOWN:
      if (GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- edits ----

// The edit's own text store, without going through its procedure.
std::u16string TextOf(HWND hwnd) {
  // DefWindowProcW is called directly, so reading the text does not run EditProc again.
  auto length = static_cast<size_t>(DefWindowProcW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::u16string text(length + 1, u'\0');
  // The buffer has one extra place for the terminator; the string is then cut to the number of
  // characters actually copied.
  text.resize(static_cast<size_t>(DefWindowProcW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// Bypasses EditProc's WM_SETTEXT, which would reset the selection, the scroll position and the
// modified flag and send notifications of its own.
void StoreText(HWND hwnd, const std::u16string& text) { DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }

// Used after an edit that went through ReplaceSelection. The parent hears of it once the text is
// stored, so it can read the new contents from its handler.
void EditChanged(HWND hwnd, ControlState& s) {
  s.modified = true;
  Redraw(hwnd);
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

// Replaces the selection with `insert`, within the limit; false when nothing fits.
bool ReplaceSelection(HWND hwnd, ControlState& s, std::u16string insert) {
  std::u16string text = TextOf(hwnd);
  INT a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
  a = std::clamp<INT>(a, 0, static_cast<INT>(text.size()));
  b = std::clamp<INT>(b, 0, static_cast<INT>(text.size()));
  // Selected characters are about to go, so their space counts as free: with limit 10, 8
  // characters and 3 selected, 5 remain and 5 more fit. Text set by the program may exceed the
  // limit, in which case the room is 0 and not a wrapped-around number.
  size_t room = s.limit > text.size() - static_cast<size_t>(b - a) ? s.limit - (text.size() - static_cast<size_t>(b - a)) : 0;
  if (insert.size() > room) {
    insert.resize(room);
    Notify(hwnd, EN_MAXTEXT);
    // With a selection there is still something to delete, so the edit goes ahead even if no new
    // character fits.
    if (insert.empty() && a == b) return false;
  }
  text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
  StoreText(hwnd, text);
  // Both ends move behind the inserted text, which leaves a plain caret and no selection.
  s.selStart = s.selEnd = a + static_cast<INT>(insert.size());
  return true;
}

INT CharIndexAt(HWND hwnd, ControlState& s, INT x) {
  std::u16string text = TextOf(hwnd);
  INT base = 2 - TextWidth(s.font, std::u16string_view(text).substr(0, static_cast<size_t>(std::min<INT>(s.scroll, static_cast<INT>(text.size()))))) ;
  // Finds the gap between characters nearest to x by comparing with the middle of each character.
  // With characters 8 wide starting at 2, x = 5 gives index 0, while x = 7 lies past the middle at
  // 6 and gives 1. Anything beyond the last character gives the text's length.
  for (size_t i = 0; i <= text.size(); ++i) {
    INT w = base + TextWidth(s.font, std::u16string_view(text).substr(0, i));
    INT next = i < text.size() ? base + TextWidth(s.font, std::u16string_view(text).substr(0, i + 1)) : w;
    if (x < (w + next) / 2 || i == text.size()) return static_cast<INT>(i);
  }
  return static_cast<INT>(text.size());
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    CreateState<ControlKind::Edit>(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  ControlState* s = StateOf(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled;
  LRESULT r = CommonMessage(hwnd, s, message, wParam, lParam, &handled);
  if (handled) return r;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  bool readOnly = style & ES_READONLY;
  // The length on entry, the upper bound for the selection and caret below.
  auto length = static_cast<INT>(DefWindowProcW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      // The limit binds typing only, not text set by the program.
      std::u16string text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      StoreText(hwnd, text);
      s->selStart = s->selEnd = 0;
      s->scroll = 0;
      s->modified = false;
      Redraw(hwnd);
      Notify(hwnd, EN_UPDATE);
      Notify(hwnd, EN_CHANGE);
      return TRUE;
    }
    case EM_GETSEL:
      // Either pointer may be null. The ends are reported in ascending order even when the
      // selection was made backwards.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(std::min(s->selStart, s->selEnd));
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(std::max(s->selStart, s->selEnd));
      return MAKELONG(std::min(s->selStart, s->selEnd), std::max(s->selStart, s->selEnd));
    case EM_SETSEL: {
      INT a = static_cast<INT>(wParam), b = static_cast<INT>(lParam);
      // A negative start removes the selection and leaves the caret at its moving end. Otherwise a
      // negative end means the end of the text, so (0, -1) selects everything.
      if (a < 0) {
        s->selStart = s->selEnd = std::clamp(s->selEnd, 0, length);
      } else {
        s->selStart = std::clamp(a, 0, length);
        s->selEnd = b < 0 ? length : std::clamp(b, 0, length);
      }
      Redraw(hwnd);
      return 0;
    }
    case EM_REPLACESEL:
      // A program may replace text in a read-only edit too; the read-only style is tested for the
      // keys below.
      if (ReplaceSelection(hwnd, *s, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"")) EditChanged(hwnd, *s);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit.
      s->limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFEu;
      return 0;
    case EM_GETLIMITTEXT:
      return s->limit;
    case EM_SETREADONLY:
      SetWindowLongPtrW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      Redraw(hwnd);
      return TRUE;
    case EM_GETMODIFY:
      return s->modified;
    case EM_SETMODIFY:
      s->modified = wParam != 0;
      return 0;
    case WM_CHAR: {
      WCHAR c = static_cast<WCHAR>(wParam);
      if (readOnly) return 0;
      if (c == u'\b') {
        // With nothing selected, Backspace first selects the character before the caret, so that
        // one routine handles both kinds of deletion. At the start of the text there is nothing to
        // remove.
        if (s->selStart == s->selEnd) {
          if (s->selStart == 0) return 0;
          s->selStart--;
        }
        if (ReplaceSelection(hwnd, *s, u"")) EditChanged(hwnd, *s);
        return 0;
      }
      if (c == 1) {  // Ctrl+A
        s->selStart = 0;
        s->selEnd = length;
        Redraw(hwnd);
        return 0;
      }
      // Other control characters, such as Tab, Enter and Escape, are not inserted.
      if (c < 0x20) return 0;
      // A digits-only edit beeps and drops the character; this test applies to typing, not to
      // EM_REPLACESEL or WM_SETTEXT.
      if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return 0;
      }
      if (ReplaceSelection(hwnd, *s, std::u16string(1, c))) EditChanged(hwnd, *s);
      return 0;
    }
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) & 0x8000;
      // selEnd is the moving end, where the caret stands, and selStart is the anchor that stays
      // put while Shift is held.
      INT caret = s->selEnd;
      switch (wParam) {
        case VK_LEFT: caret = std::max(0, caret - 1); break;
        case VK_RIGHT: caret = std::min(length, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = length; break;
        case VK_DELETE:
          if (readOnly) return 0;
          // Mirrors Backspace: with no selection, the character after the caret is selected and
          // then removed.
          if (s->selStart == s->selEnd) {
            if (s->selEnd >= length) return 0;
            s->selEnd++;
          }
          if (ReplaceSelection(hwnd, *s, u"")) EditChanged(hwnd, *s);
          return 0;
        default:
          return 0;
      }
      // Left or Right without Shift collapses a selection to its edge instead of moving by one:
      // with 2 to 5 selected, Left puts the caret at 2 and Right at 5.
      if (!shift && s->selStart != s->selEnd && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
        caret = wParam == VK_LEFT ? std::min(s->selStart, s->selEnd) : std::max(s->selStart, s->selEnd);
      }
      s->selEnd = caret;
      if (!shift) s->selStart = caret;
      Redraw(hwnd);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      INT at = CharIndexAt(hwnd, *s, GET_X_LPARAM(lParam));
      s->selEnd = at;
      // A plain click moves the anchor along with the caret; with Shift held the anchor stays and
      // the selection stretches to the click.
      if (!(GetKeyState(VK_SHIFT) & 0x8000)) s->selStart = at;
      s->tracking = true;
      SetCapture(hwnd);
      Redraw(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking) {
        s->selEnd = CharIndexAt(hwnd, *s, GET_X_LPARAM(lParam));
        Redraw(hwnd);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        s->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      s->selStart = 0;
      s->selEnd = length;
      Redraw(hwnd);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      Redraw(hwnd);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      Redraw(hwnd);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- lists (shared by list box, combo box and the drop-down) ----

LRESULT ListMessage(HWND hwnd, ControlState& s, UINT message, WPARAM wParam, LPARAM lParam, bool combo,
                    bool* handled) {
  *handled = true;
  // The count before any change. CB_ADDSTRING and LB_ADDSTRING return it as the new item's index,
  // and deletion returns it less one as the number left.
  auto count = static_cast<INT>(s.items.size());
  auto text = [&](LPARAM p) { return std::u16string(p ? reinterpret_cast<LPCWSTR>(p) : u""); };
  // Searches circularly from the item after `start` and looks at `start` itself last: with 4 items
  // and start 1 the order is 2, 3, 0, 1. A negative or too large start begins at item 0. Case is
  // ignored, and an exact match also needs equal length.
  auto find = [&](WPARAM start, LPARAM p, bool exact) -> LRESULT {
    std::u16string wanted = text(p);
    INT from = static_cast<INT>(wParam) < 0 || static_cast<INT>(start) >= count ? -1 : static_cast<INT>(start);
    for (INT step = 1; step <= count; ++step) {
      INT i = (from + step) % count;
      const std::u16string& item = s.items[static_cast<size_t>(i)];
      bool match = exact ? (item.size() == wanted.size() && _wcsicmp16(item.c_str(), wanted.c_str()) == 0)
                         : _wcsnicmp16(item.c_str(), wanted.c_str(), wanted.size()) == 0;
      if (match) return i;
    }
    return -1;
  };
  UINT base = combo ? CB_ADDSTRING : LB_ADDSTRING;
  (void)base;
  switch (message) {
    case CB_ADDSTRING:
    case LB_ADDSTRING:
      // The `combo` flag rejects a message meant for the other kind of control, which then goes on
      // as unhandled.
      if ((combo && message != CB_ADDSTRING) || (!combo && message != LB_ADDSTRING)) break;
      s.items.push_back(text(lParam));
      // `items` and `data` run in parallel and must grow and shrink together, since both are
      // indexed by the same position.
      s.data.push_back(0);
      Redraw(hwnd);
      return count;
    case CB_INSERTSTRING:
    case LB_INSERTSTRING: {
      if ((combo && message != CB_INSERTSTRING) || (!combo && message != LB_INSERTSTRING)) break;
      INT at = static_cast<INT>(wParam);
      // An index out of range, -1 included, appends.
      if (at < 0 || at > count) at = count;
      s.items.insert(s.items.begin() + at, text(lParam));
      s.data.insert(s.data.begin() + at, 0);
      // Keeps the selection on the same item: with item 2 selected, inserting at 2 or before makes
      // it 3.
      if (s.current >= at) s.current++;
      Redraw(hwnd);
      return at;
    }
    case CB_DELETESTRING:
    case LB_DELETESTRING: {
      if ((combo && message != CB_DELETESTRING) || (!combo && message != LB_DELETESTRING)) break;
      INT at = static_cast<INT>(wParam);
      if (at < 0 || at >= count) return -1;
      s.items.erase(s.items.begin() + at);
      s.data.erase(s.data.begin() + at);
      // Deleting the selected item leaves no selection; deleting an earlier one shifts the index
      // down with its item.
      if (s.current == at) s.current = -1;
      else if (s.current > at) s.current--;
      Redraw(hwnd);
      return count - 1;
    }
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
      if ((combo && message != CB_RESETCONTENT) || (!combo && message != LB_RESETCONTENT)) break;
      s.items.clear();
      s.data.clear();
      s.current = -1;
      s.top = 0;
      Redraw(hwnd);
      return 0;
    case CB_GETCOUNT:
    case LB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
    case LB_GETCURSEL:
      return s.current;
    case CB_SETCURSEL:
    case LB_SETCURSEL: {
      INT at = static_cast<INT>(wParam);
      // An invalid index clears the selection, which keeps `current` either -1 or a valid
      // position; other code indexes the items relying on that.
      s.current = at >= 0 && at < count ? at : -1;
      // Scrolls just far enough to show the new selection. A combo box has no rows of its own to
      // scroll.
      if (s.current >= 0 && !combo) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        INT rows = std::max<INT>(1, rc.bottom / std::max<INT>(1, LineHeight(s.font)));
        if (s.current < s.top) s.top = s.current;
        if (s.current >= s.top + rows) s.top = s.current - rows + 1;
      }
      Redraw(hwnd);
      return s.current == at ? at : -1;
    }
    case CB_GETLBTEXT:
    case LB_GETTEXT: {
      INT at = static_cast<INT>(wParam);
      if (at < 0 || at >= count || !lParam) return -1;
      const std::u16string& item = s.items[static_cast<size_t>(at)];
      // No buffer size is passed with the message, so the caller must provide room for the text
      // and its terminator, as told by the text-length message.
      std::copy(item.begin(), item.end(), reinterpret_cast<LPWSTR>(lParam));
      reinterpret_cast<LPWSTR>(lParam)[item.size()] = 0;
      return static_cast<LRESULT>(item.size());
    }
    case CB_GETLBTEXTLEN:
    case LB_GETTEXTLEN: {
      INT at = static_cast<INT>(wParam);
      return at >= 0 && at < count ? static_cast<LRESULT>(s.items[static_cast<size_t>(at)].size()) : -1;
    }
    case CB_GETITEMDATA:
    case LB_GETITEMDATA: {
      INT at = static_cast<INT>(wParam);
      return at >= 0 && at < count ? s.data[static_cast<size_t>(at)] : -1;
    }
    case CB_SETITEMDATA:
    case LB_SETITEMDATA: {
      INT at = static_cast<INT>(wParam);
      if (at < 0 || at >= count) return -1;
      s.data[static_cast<size_t>(at)] = lParam;
      return TRUE;
    }
    case CB_FINDSTRINGEXACT:
    case LB_FINDSTRINGEXACT:
      return find(wParam, lParam, true);
    case CB_FINDSTRING:
      return find(wParam, lParam, false);
    case CB_SELECTSTRING: {
      LRESULT at = find(wParam, lParam, false);
      // A failed search leaves the selection as it was.
      if (at >= 0) s.current = static_cast<INT>(at);
      Redraw(hwnd);
      return at;
    }
    case LB_GETTOPINDEX:
      return s.top;
    case LB_SETTOPINDEX:
      // Lets even the last item become the top row, whereas the mouse wheel stops once the last
      // page is full.
      s.top = std::clamp<INT>(static_cast<INT>(wParam), 0, std::max(0, count - 1));
      Redraw(hwnd);
      return 0;
    case LB_GETITEMHEIGHT:
      return LineHeight(s.font);
  }
  *handled = false;
  return 0;
}

// Moves the selection by a key; true when it changed.
bool MoveSelection(ControlState& s, WPARAM key, INT rows) {
  auto count = static_cast<INT>(s.items.size());
  if (count == 0) return false;
  INT at = s.current;
  switch (key) {
    // With nothing selected, the first arrow key in either direction picks item 0.
    case VK_UP: case VK_LEFT: at = at < 0 ? 0 : std::max(0, at - 1); break;
    case VK_DOWN: case VK_RIGHT: at = at < 0 ? 0 : std::min(count - 1, at + 1); break;
    case VK_PRIOR: at = std::max(0, at - rows); break;
    // A missing selection counts as item 0: in a list of 30 with 12 rows, Page Down from -1 lands
    // on 12. The last item is the limit.
    case VK_NEXT: at = std::min(count - 1, std::max(0, at) + rows); break;
    case VK_HOME: at = 0; break;
    case VK_END: at = count - 1; break;
    default: return false;
  }
  // Callers repaint and notify on true, so a key pressed at the end of the list has no effect.
  if (at == s.current) return false;
  s.current = at;
  return true;
}

void KeepVisible(ControlState& s, INT rows) {
  if (s.current < 0) return;
  if (s.current < s.top) s.top = s.current;
  // Puts the selection on the last full row: with 5 rows and item 9 selected, top becomes 5 and
  // items 5 to 9 show.
  if (s.current >= s.top + rows) s.top = s.current - rows + 1;
}

INT RowsOf(HWND hwnd, const ControlState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // At least 1, so that paging still moves in a control lower than one row.
  return std::max<INT>(1, rc.bottom / std::max<INT>(1, LineHeight(s.font)));
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    CreateState<ControlKind::ListBox>(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  ControlState* s = StateOf(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled;
  LRESULT r = CommonMessage(hwnd, s, message, wParam, lParam, &handled);
  if (handled) return r;
  r = ListMessage(hwnd, *s, message, wParam, lParam, false, &handled);
  if (handled) return r;
  bool notify = GetWindowLongPtrW(hwnd, GWL_STYLE) & LBS_NOTIFY;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      // With top 5 and rows 15 high, y = 32 gives 5 + 2 = 7. A click below the last item is
      // ignored, though the box still takes the focus.
      INT row = s->top + GET_Y_LPARAM(lParam) / std::max<INT>(1, LineHeight(s->font));
      if (row >= 0 && row < static_cast<INT>(s->items.size())) {
        bool changed = row != s->current;
        s->current = row;
        Redraw(hwnd);
        if (changed && notify) Notify(hwnd, LBN_SELCHANGE);
        if (message == WM_LBUTTONDBLCLK && notify) Notify(hwnd, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (MoveSelection(*s, wParam, RowsOf(hwnd, *s))) {
        KeepVisible(*s, RowsOf(hwnd, *s));
        Redraw(hwnd);
        if (notify) Notify(hwnd, LBN_SELCHANGE);
      }
      return 0;
    case WM_MOUSEWHEEL: {
      // One notch is 120 and moves three rows; turning the wheel away from the user is positive
      // and scrolls up, hence the minus. The division truncates, so less than a full notch gives
      // 0.
      INT delta = -static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA * 3;
      s->top = std::clamp<INT>(s->top + delta, 0, std::max<INT>(0, static_cast<INT>(s->items.size()) - RowsOf(hwnd, *s)));
      Redraw(hwnd);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = message == WM_SETFOCUS;
      Redraw(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- combo box (drop-down list) ----

void CloseDropDown(HWND combo, ControlState& s, bool accept);

LRESULT DropListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    CreateState<ControlKind::DropList>(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  ControlState* s = StateOf(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled;
  LRESULT r = CommonMessage(hwnd, s, message, wParam, lParam, &handled);
  if (handled) return r;
  // The list keeps no items but works on those of its combo box, which also decides when the list
  // closes. A list not yet tied to one gets default handling.
  ControlState* owner = s->combo ? StateOf(s->combo) : nullptr;
  if (!owner) return DefWindowProcW(hwnd, message, wParam, lParam);
  INT rowHeight = std::max<INT>(1, LineHeight(s->font));
  auto rowAt = [&](LPARAM p) { return s->top + GET_Y_LPARAM(p) / rowHeight; };
  RECT rc;
  GetClientRect(hwnd, &rc);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_MOUSEMOVE: {
      // Outside the list no row is lit; below the last item the previous one stays lit.
      INT row = PtInRect(&rc, p) ? rowAt(lParam) : -1;
      if (row != s->hot && row < static_cast<INT>(owner->items.size())) {
        s->hot = row;
        Redraw(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_LBUTTONDOWN: {
      if (!PtInRect(&rc, p)) {
        // A press outside closes the list without a choice.
        if (message == WM_LBUTTONDOWN) CloseDropDown(s->combo, *owner, false);
        return 0;
      }
      // The choice is made on release, which allows pressing on the combo box, dragging into the
      // list and letting go there.
      if (message == WM_LBUTTONUP) {
        INT row = rowAt(lParam);
        if (row >= 0 && row < static_cast<INT>(owner->items.size())) {
          s->hot = row;
          // Closing destroys this list and frees `s`, so nothing may use `s` after the call.
          CloseDropDown(s->combo, *owner, true);
        }
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      INT delta = -static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA * 3;
      INT rows = std::max<INT>(1, rc.bottom / rowHeight);
      s->top = std::clamp<INT>(s->top + delta, 0, std::max<INT>(0, static_cast<INT>(owner->items.size()) - rows));
      Redraw(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the mouse to another window closes the list. The second test fails when
      // CloseDropDown itself released the capture, because it has already cleared the field.
      if (reinterpret_cast<HWND>(lParam) != hwnd && owner->dropDown == hwnd) CloseDropDown(s->combo, *owner, false);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void OpenDropDown(HWND combo, ControlState& s) {
  if (s.dropDown || s.items.empty()) return;
  // Sent before the size is worked out, so that items the parent adds in response are counted. A
  // list that is empty beforehand does not open at all.
  Notify(combo, CBN_DROPDOWN);
  RECT rc;
  GetWindowRect(combo, &rc);
  INT rowHeight = std::max<INT>(1, LineHeight(s.font));
  // The window is as high as its rows plus 2 for the border: 5 items in rows 15 high give 77
  // pixels.
  INT rows = std::min<INT>(kDropRowsShown, static_cast<INT>(s.items.size()));
  HWND list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, u"ComboLBox", u"", WS_POPUP,
                              rc.left, rc.bottom, rc.right - rc.left, rows * rowHeight + 2,
                              GetAncestor(combo, GA_ROOT), nullptr, nullptr, nullptr);
  if (!list) return;
  ControlState* ls = StateOf(list);
  ls->combo = combo;
  ls->font = s.font;
  ls->hot = s.current;
  // Places the selected item about midway without leaving blank rows at the end: with 30 items and
  // 12 rows, item 20 gives top 14, while item 28 would give 22 and is held at 18.
  ls->top = std::clamp<INT>(s.current - rows / 2, 0, std::max<INT>(0, static_cast<INT>(s.items.size()) - rows));
  // Recorded before the list takes the capture, so the combo box already counts as open when
  // messages caused by that arrive.
  s.dropDown = list;
  ShowWindow(list, SW_SHOWNA);
  // With the capture held, a press outside reaches the list, which closes itself on it.
  SetCapture(list);
  Redraw(combo);
}

void CloseDropDown(HWND combo, ControlState& s, bool accept) {
  HWND list = s.dropDown;
  if (!list) return;
  // Cleared first, because releasing the capture and destroying the window send messages that can
  // lead back here; a second call then finds no list and returns.
  s.dropDown = nullptr;
  ControlState* ls = StateOf(list);
  // The lit row has to be read now, as DestroyWindow frees the list's state.
  INT chosen = ls ? ls->hot : -1;
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  Redraw(combo);
  bool changed = accept && chosen >= 0 && chosen != s.current;
  // The new selection is stored before any notification, so a parent asking from its handler gets
  // the new item. CBN_SELCHANGE is sent only if the item really changed.
  if (changed) s.current = chosen;
  Notify(combo, CBN_CLOSEUP);
  if (accept) Notify(combo, CBN_SELENDOK);
  if (changed) Notify(combo, CBN_SELCHANGE);
}

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    CreateState<ControlKind::ComboBox>(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  ControlState* s = StateOf(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The list is a separate popup window, so it is closed while the combo box's state still exists;
  // the message then continues as usual.
  if (message == WM_DESTROY && s->dropDown) CloseDropDown(hwnd, *s, false);
  if (message == WM_CREATE || message == WM_SETFONT) {
    // The height a dialog gives a drop-down list is its open height; closed, it is one line.
    if (message == WM_SETFONT) s->font = reinterpret_cast<void*>(wParam);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Adds 6 pixels around one line of text; the width and position stay the same.
    SetWindowPos(hwnd, nullptr, 0, 0, rc.right, LineHeight(s->font) + 6, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return message == WM_CREATE ? DefWindowProcW(hwnd, message, wParam, lParam) : 0;
  }
  bool handled;
  LRESULT r = CommonMessage(hwnd, s, message, wParam, lParam, &handled);
  if (handled) return r;
  r = ListMessage(hwnd, *s, message, wParam, lParam, true, &handled);
  if (handled) return r;
  switch (message) {
    case WM_GETDLGCODE:
      // While open, Enter and Escape belong to the list.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropDown ? DLGC_WANTALLKEYS : 0);
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      if (!out || wParam == 0) return 0;
      std::u16string text = s->current >= 0 ? s->items[static_cast<size_t>(s->current)] : u"";
      // Leaves one place for the terminator: a buffer of 5 receives at most 4 characters.
      size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::copy_n(text.data(), n, out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return s->current >= 0 ? static_cast<LRESULT>(s->items[static_cast<size_t>(s->current)].size()) : 0;
    case WM_SETTEXT:
      return CB_ERR;  // a drop-down list shows only its items
    case CB_SHOWDROPDOWN:
      if (wParam) OpenDropDown(hwnd, *s);
      else CloseDropDown(hwnd, *s, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropDown != nullptr;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd);
      if (s->dropDown) CloseDropDown(hwnd, *s, false);
      else OpenDropDown(hwnd, *s);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {
        // Alt with an arrow key, like F4 below, toggles the list; closing it this way accepts the
        // lit row, unlike a click on the box.
        if (s->dropDown) CloseDropDown(hwnd, *s, true);
        else OpenDropDown(hwnd, *s);
        return 0;
      }
      break;
    case WM_KEYDOWN: {
      if (wParam == VK_F4) {
        if (s->dropDown) CloseDropDown(hwnd, *s, true);
        else OpenDropDown(hwnd, *s);
        return 0;
      }
      if (s->dropDown) {
        ControlState* ls = StateOf(s->dropDown);
        if (wParam == VK_RETURN) {
          CloseDropDown(hwnd, *s, true);
          return 0;
        }
        if (wParam == VK_ESCAPE) {
          CloseDropDown(hwnd, *s, false);
          return 0;
        }
        // Keys in an open list move its lit row and leave the combo box's selection alone until
        // the list is accepted. The copy lets MoveSelection run on that row, with the same items,
        // without touching the real state.
        ControlState probe = *s;
        probe.current = ls->hot;
        INT rows = kDropRowsShown;
        if (MoveSelection(probe, wParam, rows)) {
          ls->hot = probe.current;
          // KeepVisible works on the probe's scroll position, so the list's own is lent to it and
          // copied back.
          probe.top = ls->top;
          KeepVisible(probe, rows);
          ls->top = probe.top;
          Redraw(s->dropDown);
        }
        return 0;
      }
      if (MoveSelection(*s, wParam, kDropRowsShown)) {
        Redraw(hwnd);
        Notify(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_CHAR: {
      // Typing a character picks the next item starting with it.
      WCHAR c = towlower16(static_cast<WCHAR>(wParam));
      auto count = static_cast<INT>(s->items.size());
      for (INT step = 1; step <= count; ++step) {
        // Starting behind the current item lets repeated typing step through all items with that
        // letter. With item 1 of 4 selected the order is 2, 3, 0, 1; with none selected it begins
        // at 0.
        INT i = ((s->current < 0 ? -1 : s->current) + step) % count;
        const std::u16string& item = s->items[static_cast<size_t>(i)];
        if (!item.empty() && towlower16(item[0]) == c) {
          if (i != s->current) {
            s->current = i;
            Redraw(hwnd);
            Notify(hwnd, CBN_SELCHANGE);
          }
          break;
        }
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (!s->dropDown && MoveSelection(*s, static_cast<SHORT>(HIWORD(wParam)) > 0 ? VK_UP : VK_DOWN, 1)) {
        Redraw(hwnd);
        Notify(hwnd, CBN_SELCHANGE);
      } else if (s->dropDown) {
        // The keyboard focus stays on the combo box while the list is open, so wheel messages
        // arriving here are passed on to scroll the list.
        SendMessageW(s->dropDown, message, wParam, lParam);
      }
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      Redraw(hwnd);
      Notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // Moving the focus elsewhere closes the list without a choice.
      if (s->dropDown) CloseDropDown(hwnd, *s, false);
      Redraw(hwnd);
      Notify(hwnd, CBN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- trackbar ----

void Scroll(HWND hwnd, ControlState& s, WORD code) {
  HWND parent = GetParent(hwnd);
  UINT message = (GetWindowLongPtrW(hwnd, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  // The two thumb codes carry the position in the upper 16 bits; with the other codes the parent
  // asks for it with TBM_GETPOS.
  WPARAM wParam = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? MAKEWPARAM(code, s.position) : code;
  if (parent) SendMessageW(parent, message, wParam, reinterpret_cast<LPARAM>(hwnd));
}

void ReleasedCapture(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // The header lives on the stack, which is enough because SendMessageW returns after the parent
  // has handled it.
  NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), NM_RELEASEDCAPTURE};
  SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

bool SetPosition(HWND hwnd, ControlState& s, INT position) {
  // std::clamp requires its upper bound not to lie below the lower one. Should the maximum be set
  // under the minimum for a while, the position becomes the minimum.
  position = std::clamp(position, s.minimum, std::max(s.minimum, s.maximum));
  if (position == s.position) return false;
  s.position = position;
  Redraw(hwnd);
  return true;
}

// Without a page size set, a page is a fifth of the range: 20 for 0 to 100. A very short range
// still gives 1.
INT PageOf(const ControlState& s) { return s.page > 0 ? s.page : std::max(1, (s.maximum - s.minimum) / 5); }

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    CreateState<ControlKind::Trackbar>(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  ControlState* s = StateOf(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled;
  LRESULT r = CommonMessage(hwnd, s, message, wParam, lParam, &handled);
  if (handled) return r;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case TBM_GETPOS:
      return s->position;
    case TBM_GETRANGEMIN:
      return s->minimum;
    case TBM_GETRANGEMAX:
      return s->maximum;
    case TBM_SETPOS:
      SetPosition(hwnd, *s, static_cast<INT>(lParam));
      return 0;
    case TBM_SETRANGE:
      s->minimum = static_cast<INT>(LOWORD(lParam));
      s->maximum = static_cast<INT>(HIWORD(lParam));
      // Pulls the position into the new range. The separate repaint is needed because the thumb
      // can move on screen while the position's value stays the same, and SetPosition then does
      // nothing.
      SetPosition(hwnd, *s, s->position);
      Redraw(hwnd);
      return 0;
    case TBM_SETRANGEMIN:
      s->minimum = static_cast<INT>(lParam);
      SetPosition(hwnd, *s, s->position);
      Redraw(hwnd);
      return 0;
    case TBM_SETRANGEMAX:
      s->maximum = static_cast<INT>(lParam);
      SetPosition(hwnd, *s, s->position);
      Redraw(hwnd);
      return 0;
    case TBM_SETPAGESIZE: {
      INT old = PageOf(*s);
      s->page = static_cast<INT>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE:
      return PageOf(*s);
    case TBM_SETLINESIZE: {
      INT old = s->line;
      s->line = static_cast<INT>(lParam);
      return old;
    }
    case TBM_SETTICFREQ:
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT thumb = TrackbarThumb(hwnd, *s);
      SetCapture(hwnd);
      if (PtInRect(&thumb, p)) {
        s->dragging = true;
        // Remembers how far from the thumb's centre it was grabbed, so that it does not jump to
        // the cursor on the first move.
        s->dragOffset = p.x - (thumb.left + thumb.right) / 2;
      } else {
        // A press beside the thumb pages towards the press.
        bool before = p.x < thumb.left;
        // The parent is told only if the position moved, so a press at the end of the range sends
        // no paging code.
        if (SetPosition(hwnd, *s, s->position + (before ? -PageOf(*s) : PageOf(*s)))) {
          Scroll(hwnd, *s, before ? TB_PAGEUP : TB_PAGEDOWN);
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) {
        INT position = TrackbarPositionAt(hwnd, *s, GET_X_LPARAM(lParam) - s->dragOffset);
        SetPosition(hwnd, *s, position);
        Scroll(hwnd, *s, TB_THUMBTRACK);
      }
      return 0;
    case WM_LBUTTONUP:
      // Having the capture means the press began here, whether on the thumb or beside it.
      if (GetCapture() == hwnd) {
        bool wasDragging = s->dragging;
        s->dragging = false;
        ReleaseCapture();
        // The parent gets the final position, then the end of tracking, then the notice that the
        // capture was released. A press beside the thumb skips the first of these.
        if (wasDragging) Scroll(hwnd, *s, TB_THUMBPOSITION);
        Scroll(hwnd, *s, TB_ENDTRACK);
        ReleasedCapture(hwnd);
      }
      return 0;
    case WM_KEYDOWN: {
      INT to = s->position;
      WORD code;
      switch (wParam) {
        case VK_LEFT: case VK_UP: to -= s->line; code = TB_LINEUP; break;
        case VK_RIGHT: case VK_DOWN: to += s->line; code = TB_LINEDOWN; break;
        case VK_PRIOR: to -= PageOf(*s); code = TB_PAGEUP; break;
        case VK_NEXT: to += PageOf(*s); code = TB_PAGEDOWN; break;
        case VK_HOME: to = s->minimum; code = TB_TOP; break;
        case VK_END: to = s->maximum; code = TB_BOTTOM; break;
        // Other keys leave here, so `code` has a value whenever it is used below.
        default: return 0;
      }
      if (SetPosition(hwnd, *s, to)) Scroll(hwnd, *s, code);
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END) {
        // Key-down messages may repeat while a key is held; its release marks the end of the
        // movement for the parent.
        Scroll(hwnd, *s, TB_ENDTRACK);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = message == WM_SETFOCUS;
      Redraw(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// Maps the position to the thumb's left edge. A control 111 wide has a span of 100, so in a range
// of 0 to 100 position 25 puts the thumb from 25 to 36. It is at most 20 high and centred
// vertically.
RECT TrackbarThumb(HWND hwnd, const ControlState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  INT span = std::max(1, static_cast<INT>(rc.right) - kTrackbarThumbWidth);
  // At least 1, so that an empty range puts the thumb at the left edge instead of dividing by
  // zero.
  INT range = std::max(1, s.maximum - s.minimum);
  // The product is formed in 64 bits, since a wide range times the width can exceed 32.
  INT left = static_cast<INT>(static_cast<int64_t>(s.position - s.minimum) * span / range);
  INT height = std::min<INT>(rc.bottom, 20);
  INT top = (rc.bottom - height) / 2;
  return RECT{left, top, left + kTrackbarThumbWidth, top + height};
}

// The reverse of TrackbarThumb, where x is the wanted centre of the thumb. With width 111 and
// range 0 to 100, x = 30 gives offset 25 and (2500 + 50) / 100 = 25; half the span is added to
// round. The result may lie outside the range, and SetPosition clamps it.
INT TrackbarPositionAt(HWND hwnd, const ControlState& s, INT x) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  INT span = std::max(1, static_cast<INT>(rc.right) - kTrackbarThumbWidth);
  INT offset = x - kTrackbarThumbWidth / 2;
  int64_t range = s.maximum - s.minimum;
  return s.minimum + static_cast<INT>((static_cast<int64_t>(offset) * range + span / 2) / span);
}

}  // namespace user

void RegisterStandardControls() {
  static std::once_flag once;
  // The classes are registered once per process, however many threads call this.
  std::call_once(once, [] {
    struct Entry {
      const char16_t* name;
      WNDPROC proc;
      INT extra;
      UINT style;
    } entries[] = {
        {WC_BUTTON, user::ButtonProc, sizeof(void*), CS_DBLCLKS},
        {WC_STATIC, user::StaticProc, sizeof(void*), 0},
        {WC_EDIT, user::EditProc, sizeof(void*), CS_DBLCLKS},
        {WC_COMBOBOX, user::ComboBoxProc, sizeof(void*), CS_DBLCLKS},
        {WC_LISTBOX, user::ListBoxProc, sizeof(void*), CS_DBLCLKS},
        {TRACKBAR_CLASS, user::TrackbarProc, sizeof(void*), 0},
        {u"ComboLBox", user::DropListProc, sizeof(void*), 0},
        {WC_DIALOG, DefDlgProcW, DLGWINDOWEXTRA, CS_DBLCLKS},
    };
    for (const Entry& e : entries) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      // CS_GLOBALCLASS makes the classes usable from any module in the process. Entries with
      // CS_DBLCLKS receive double-click messages; without it the second press arrives as another
      // WM_LBUTTONDOWN.
      wc.style = e.style | CS_GLOBALCLASS;
      wc.lpfnWndProc = e.proc;
      // The extra bytes hold the ControlState pointer that StateOf reads; the dialog class
      // reserves its own amount instead.
      wc.cbWndExtra = e.extra;
      wc.lpszClassName = e.name;
      // A system colour can stand in for a brush handle if 1 is added to its index. The other
      // classes have no background brush, because the controls paint their own.
      if (e.proc == DefDlgProcW) wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
      RegisterClassExW(&wc);
    }
  });
}
