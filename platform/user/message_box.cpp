// MessageBoxW: a modal dialog made from the text and the buttons the type asks for.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace {

// Builds a message box as an in-memory dialog template: the low bits of the type pick the buttons,
// the text sets the size, and the id of the button pressed is the answer. MessageBoxW lays out the
// items and leaves the escape answer and default button in a thread-local slot. The dialog's first
// message copies the escape answer into the dialog, where BoxProc reads it to decide what
// cancelling means.
struct BoxButtons {
  std::vector<std::pair<INT, const char16_t*>> buttons;
  INT escape;  // what Escape and the close box answer
};

// An escape answer of 0 marks a box that cannot be cancelled. Types without a case get a single OK
// button, which is also the escape answer.
BoxButtons ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {{{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}}, 0};
    case MB_YESNOCANCEL: return {{{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}}, IDCANCEL};
    case MB_YESNO: return {{{IDYES, u"&Yes"}, {IDNO, u"&No"}}, 0};
    case MB_RETRYCANCEL: return {{{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}}, IDCANCEL};
  }
  return {{{IDOK, u"OK"}}, IDOK};
}

INT_PTR BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    INT id = LOWORD(wParam);
    INT escape = static_cast<INT>(GetWindowLongPtrW(dialog, DWLP_USER));
    // With only OK, IDCANCEL turns into IDOK; with Yes and No the box stays open.
    if (id == IDCANCEL && escape != IDCANCEL) {
      // Escape on a box without Cancel answers its only way out, or nothing.
      if (escape == 0) return TRUE;
      id = escape;
    }
    EndDialog(dialog, id);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  RegisterStandardControls();
  std::u16string body = text ? text : u"";
  size_t lines = 1, longest = 0, current = 0;
  for (char16_t c : body) {
    if (c == u'\n') {
      ++lines;
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  BoxButtons buttons = ButtonsOf(type);
  auto count = static_cast<SHORT>(buttons.buttons.size());
  SHORT buttonsWidth = static_cast<SHORT>(count * 50 + (count - 1) * 4);
  // Reckons 4 units a character plus 24 for margins: "Hello" needs 44 and gets the minimum of 120,
  // and from 84 characters on the width stays at 360.
  SHORT width = static_cast<SHORT>(std::clamp<size_t>(longest * 4 + 24, std::max<size_t>(120, buttonsWidth + 14), 360));
  // 336 is the text width of the widest box. Only the longest line is reckoned for wrapping: 100
  // characters on a single line give 9 + 9 = 18.
  SHORT textHeight = static_cast<SHORT>(std::min<size_t>(lines * 9 + ((longest * 4) / 336) * 9, 300));
  DialogTemplate box;
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  if (type & MB_TOPMOST) box.exStyle |= WS_EX_TOPMOST;
  box.cx = width;
  box.cy = static_cast<SHORT>(textHeight + 44);
  box.title = caption ? caption : u"Error";
  box.fontFace = u"MS Sans Serif";
  box.items.push_back(DialogItem{WC_STATIC, -1, body, SS_LEFT | WS_VISIBLE, 12, 12, static_cast<SHORT>(width - 24),
                                 textHeight});
  INT defaultIndex = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  // Keeps the index valid for the button list when the type names a button this box lacks.
  if (defaultIndex >= count) defaultIndex = 0;
  // Right-aligns the row: one button in a box 120 wide runs from 63 to 113, 7 short of the edge.
  SHORT x = static_cast<SHORT>(width - 7 - buttonsWidth);
  for (INT i = 0; i < count; ++i) {
    DWORD style = (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | WS_VISIBLE | (i == 0 ? WS_GROUP : 0);
    box.items.push_back(DialogItem{WC_BUTTON, buttons.buttons[static_cast<size_t>(i)].first,
                                   buttons.buttons[static_cast<size_t>(i)].second, style, x,
                                   static_cast<SHORT>(textHeight + 22), 50, 14});
    x = static_cast<SHORT>(x + 54);
  }
  // The escape answer travels in the dialog's user slot, set when the box is made.
  struct Setup {
    INT escape;
    INT defaultId;
  } setup{buttons.escape, buttons.buttons[static_cast<size_t>(defaultIndex)].first};
  static thread_local Setup* t_setup;
  // The procedure below captures nothing, so it can convert to a plain function pointer; the setup
  // reaches it through this slot.
  t_setup = &setup;
  INT_PTR result = DialogBoxIndirectParamW(nullptr, &box, owner, [](HWND dialog, UINT message, WPARAM wParam,
                                                                     LPARAM lParam) -> INT_PTR {
    if (message == WM_INITDIALOG && t_setup) {
      SetWindowLongPtrW(dialog, DWLP_USER, t_setup->escape);
      SetFocus(GetDlgItem(dialog, t_setup->defaultId));
      // FALSE keeps the dialog manager from moving the focus off the default button.
      return FALSE;
    }
    return BoxProc(dialog, message, wParam, lParam);
  }, 0);
  return static_cast<INT>(result);
}
