// Dialogs as data: a module describes each dialog (class, id, text, style, rectangle in dialog
// units, font) in a table it registers under its instance handle; the dialog manager builds the
// windows from it, runs modal loops and moves the focus with Tab, arrows, Enter and Escape.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/user/user_types.h"

struct DialogItem {
  std::u16string className;  // "Button", "Edit", "Static", "ComboBox", "ListBox", "msctls_trackbar32", ...
  INT id = 0;
  std::u16string text;
  DWORD style = 0;  // WS_CHILD is added; WS_VISIBLE only when given
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD exStyle = 0;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::u16string title;
  std::u16string fontFace;  // empty: the system font
  WORD pointSize = 8;
  std::vector<DialogItem> items;
  std::u16string className;  // empty: the dialog class
};

// A module's resources: its dialogs and strings, found by its instance handle.
void RegisterDialogTemplate(HINSTANCE instance, INT id, const DialogTemplate& dialog);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCWSTR name);
void RegisterResourceString(HINSTANCE instance, UINT id, const std::u16string& text);
// The string, or empty when the module has none under that id.
std::u16string ResourceString(HINSTANCE instance, UINT id);
// Removes what a module registered (on unload).
void ForgetModuleResources(HINSTANCE instance);

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* dialog, HWND parent, DLGPROC proc,
                                LPARAM param);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
// Modal: the owner is disabled while the dialog runs; the result is EndDialog's, or -1.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* dialog, HWND parent, DLGPROC proc,
                                LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();

BOOL SetDlgItemTextW(HWND dialog, INT id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, INT id, LPWSTR text, INT maxCount);
BOOL SetDlgItemInt(HWND dialog, INT id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, INT id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, INT id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, INT id);
BOOL CheckRadioButton(HWND dialog, INT first, INT last, INT check);
LRESULT SendDlgItemMessageW(HWND dialog, INT id, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog messages and extra bytes.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define DLGWINDOWEXTRA 48
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u

// MessageBox: a modal dialog made from the text and buttons asked for.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_TOPMOST 0x00040000u
INT MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

CORVEXA_EXPORT_END
