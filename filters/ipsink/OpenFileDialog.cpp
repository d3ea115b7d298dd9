/*
 * Runs a modal file chooser built from an in-memory dialog template. ChooseOpenFile puts a
 * DialogState on its stack and passes it to OpenFileProc, which fills the controls, reacts to the
 * filter, the list and the buttons, and leaves the result in the state. FillList asks
 * MatchingFiles for the names each time the filter changes. The folder is fixed when the dialog
 * opens; another one is reached only by typing a path.
 */
#include "filters/ipsink/OpenFileDialog.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/module.h"
#include "platform/win32/utf.h"

namespace {

constexpr int kFileList = 1120;
constexpr int kFilterCombo = 1136;
constexpr int kNameEdit = 1152;

// Reaches the dialog procedure through the window's DWLP_USER slot. It lives on ChooseOpenFile's
// stack, which works because the modal call returns only after the dialog has ended.
struct DialogState {
  const OpenFileRequest* request;
  std::string folder;
  std::string chosen;
};

void FillList(HWND dialog, DialogState& state) {
  SendDlgItemMessageW(dialog, kFileList, LB_RESETCONTENT, 0, 0);
  LRESULT selected = SendDlgItemMessageW(dialog, kFilterCombo, CB_GETCURSEL, 0, 0);
  const auto& filters = state.request->filters;
  // CB_GETCURSEL gives -1 when nothing is selected, as with a request without filters; the list
  // then shows every file.
  std::string pattern = selected >= 0 && static_cast<size_t>(selected) < filters.size() ? filters[selected].second : "*";
  for (const std::string& name : MatchingFiles(state.folder, pattern)) {
    std::u16string text = Utf8ToUtf16(name);
    SendDlgItemMessageW(dialog, kFileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

INT_PTR OpenFileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier are declined
  // below.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    state = reinterpret_cast<DialogState*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    SetWindowTextW(dialog, Utf8ToUtf16(state->request->title).c_str());
    SetDlgItemTextW(dialog, kNameEdit, Utf8ToUtf16(state->request->fileName).c_str());
    for (const auto& filter : state->request->filters) {
      std::u16string text = Utf8ToUtf16(filter.first);
      SendDlgItemMessageW(dialog, kFilterCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Selecting by message sends no CBN_SELCHANGE, so the first fill has to be made explicitly.
    SendDlgItemMessageW(dialog, kFilterCombo, CB_SETCURSEL, 0, 0);
    FillList(dialog, *state);
    return TRUE;
  }
  if (message != WM_COMMAND || !state) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kFilterCombo && code == CBN_SELCHANGE) {
    FillList(dialog, *state);
  } else if (id == kFileList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
    LRESULT index = SendDlgItemMessageW(dialog, kFileList, LB_GETCURSEL, 0, 0);
    if (index >= 0) {
      WCHAR text[1024] = {};
      // LB_GETTEXT copies without a bound, and the length excludes the terminator: 1023 characters
      // is the longest name that fits. A longer one leaves the edit unchanged.
      if (SendDlgItemMessageW(dialog, kFileList, LB_GETTEXTLEN, index, 0) < 1024) {
        SendDlgItemMessageW(dialog, kFileList, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
        SetDlgItemTextW(dialog, kNameEdit, text);
      }
    }
    // Takes the same path as the Open button, which reads the name just placed in the edit.
    if (code == LBN_DBLCLK) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  } else if (id == IDOK) {
    std::string name = Utf16ToUtf8(WindowText(GetDlgItem(dialog, kNameEdit)));
    // An empty name keeps the dialog open.
    if (name.empty()) return TRUE;
    const std::string& extension = state->request->defaultExtension;
    // With "bin" as default, "IPData" becomes "IPData.bin" while "IPData.dat" stays as typed.
    if (!extension.empty() && std::filesystem::path(name).extension().empty()) name += "." + extension;
    // Whether the file exists is not checked here; the caller learns it on opening.
    state->chosen = name.front() == '/' ? name : (std::filesystem::path(state->folder) / name).string();
    EndDialog(dialog, IDOK);
  } else if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
  }
  return TRUE;
}

}  // namespace

std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code error;
  // With an error_code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    if (!item.is_regular_file(error)) continue;
    std::string name = item.path().filename().string();
    // "*.*" means every file, as Windows reads it.
    if (pattern == "*.*" || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
  }
  // Directory order is unspecified. The sort compares bytes, so upper-case names come before
  // lower-case ones.
  std::sort(names.begin(), names.end());
  return names;
}

bool ChooseOpenFile(const OpenFileRequest& request, std::string* path) {
  char cwd[4096] = {};
  DialogState state{&request, getcwd(cwd, sizeof(cwd)) ? cwd : ".", {}};
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  dialog.cx = 220, dialog.cy = 150;
  dialog.fontFace = u"MS Sans Serif";
  dialog.items = {
      DialogItem{WC_STATIC, -1, u"File name:", SS_LEFT | WS_VISIBLE, 6, 6, 50, 8},
      DialogItem{WC_EDIT, kNameEdit, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 6, 16, 150, 12},
      DialogItem{WC_LISTBOX, kFileList, u"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 6, 32, 150,
                 90},
      DialogItem{WC_STATIC, -1, u"Files of type:", SS_LEFT | WS_VISIBLE, 6, 126, 50, 8},
      DialogItem{WC_COMBOBOX, kFilterCombo, u"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, 60, 124, 96, 60},
      DialogItem{WC_BUTTON, IDOK, u"Open", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 164, 16, 50, 14},
      DialogItem{WC_BUTTON, IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 164, 34, 50, 14},
  };
  INT_PTR result = DialogBoxIndirectParamW(ThisModule(), &dialog, request.owner, OpenFileProc,
                                           reinterpret_cast<LPARAM>(&state));
  // Cancelling, or failing to create the dialog, leaves *path untouched.
  if (result != IDOK) return false;
  *path = state.chosen;
  return true;
}
