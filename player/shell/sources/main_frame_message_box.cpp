// The skinned message box: one at a time, centred over the main window, answered through the
// main window's modal loop; over an open CAM menu box it leaves that box modal and focused.
#include <memory>

#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/window.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/sources/source_rules.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/message_box.h"

namespace {
void RepaintChildren(HWND parent) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
    ::InvalidateRect(child, nullptr, TRUE);
}

bool TakesFocus(HWND main, HWND window) {
  return window != nullptr && ::IsWindow(window) && ::IsChild(main, window) && ::IsWindowVisible(window) &&
         ::IsWindowEnabled(window);
}
}  // namespace

int CMainFrame::RunBoxLoop() {
  // A box over another (a module status over the CAM menu box) runs its loop inside the other's,
  // on the same window: ending it clears the one flag both loops test, which would end the box
  // beneath unanswered. The loop beneath is put back as it was.
  const bool beneath = ContinueModal() != FALSE;
  const DWORD thread = __atomic_load_n(&m_nModalThread, __ATOMIC_ACQUIRE);
  const int result = RunModalLoop(0);
  if (beneath) {
    __atomic_store_n(&m_nModalThread, thread, __ATOMIC_RELEASE);
    __atomic_or_fetch(&m_nFlags, WF_CONTINUEMODAL, __ATOMIC_RELEASE);
  }
  return result;
}

void CMainFrame::RestoreFocusAfterBox(HWND before) {
  // A CAM menu box beneath keeps the keys: its control that had them, else the box itself.
  if (const CCICABox* cam = GetCiMenuBox(); cam != nullptr && ::IsWindow(cam->m_hWnd)) {
    const bool inBox = before != nullptr && ::IsWindow(before) && ::IsChild(cam->m_hWnd, before) &&
                       ::IsWindowVisible(before) && ::IsWindowEnabled(before);
    ::SetFocus(inBox ? before : cam->m_hWnd);
    return;
  }
  const HWND now = ::GetFocus();
  if (now != nullptr && now != m_hWnd && ::IsChild(m_hWnd, now)) return;  // something chose already
  if (TakesFocus(m_hWnd, before)) {
    ::SetFocus(before);
    return;
  }
  // The control is gone with its page: the page's first control that takes the focus.
  const HWND video = GetCurrentVideoWnd() != nullptr ? GetCurrentVideoWnd()->m_hWnd : nullptr;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (child != video && (::GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0 && TakesFocus(m_hWnd, child)) {
      ::SetFocus(child);
      return;
    }
  }
}

int CMainFrame::ShowMessageBox(const CString& text, const CString& caption, int type, bool input) {
  return ShowMessageBox(text, caption, type, 0, input ? 1 : 0);
}

int CMainFrame::ShowMessageBox(const CString& text, const CString& caption, int type, int check, int edit) {
  messageBoxCheck_ = check;  // Parental control: the option comes back as it went unless the box answers it
  if (unattended_) {
    const CString line = CString(u"Not asked, no one at the screen: ") + caption + CString(u": ") + text;
    LogErrorLine(line.GetString());
    return 0;
  }
  if (messageBox_ != nullptr) return 0;
  int result = -1;
  // The control the box takes the focus from gets it back: the window system hands it to the
  // main window itself, where a page's arrow keys find no control to move from.
  const HWND focusBefore = ::GetFocus();
  auto box = std::make_unique<CMessageBox>(resHolder_);
  RECT frame{};
  GetWindowRect(&frame);
  const RECT rect = video_sources::MessageBoxRect(frame);
  box->SetDesignSize(640, 512);
  auto* font = new CFont;
  font->CreatePointFont(200, u"Segoe UI");
  box->SetFont(font);
  box->ownsFont = TRUE;
  box->captionRect = RECT{40, 9, 630, 64};
  box->buttonTop = 435;
  box->captionColor = 0xFFFFFF;
  box->textColor = 0xFFFFFF;
  box->buttonTextColors = {0x000000, 0x282828, 0xF36200, 0x8A8A8A};
  box->rightToLeft = language_ == 1025 ? TRUE : FALSE;
  INT checkResult = 0;
  if (box->Create(text.GetString(), caption.IsEmpty() ? nullptr : caption.GetString(), WS_POPUP | WS_VISIBLE,
                  static_cast<UINT>(type), rect, this, 3024, check != 0 ? &checkResult : nullptr, edit != 0 ? TRUE : FALSE)) {
    messageBox_ = box.get();
    const bool wasModal = modalBoxOpen_;  // a CAM menu box beneath stays modal after this one
    modalBoxOpen_ = true;
    if (!(language_ == 1025 && check != 0)) box->ShowWindow(SW_HIDE);
    ::AnimateWindow(box->m_hWnd, 200, AW_ACTIVATE | AW_CENTER);
    Invalidate(TRUE);
    UpdateWindow();
    box->SetFocus();
    RepaintChildren(m_hWnd);
    result = RunBoxLoop();
    if (edit != 0) messageBoxInput_ = box->GetInputText();
    ::AnimateWindow(box->m_hWnd, 200, AW_HIDE | AW_CENTER);
    box->DestroyWindow();
    if (check != 0) messageBoxCheck_ = checkResult;  // Parental control: the box's answer to its check box
    messageBox_ = nullptr;
    modalBoxOpen_ = wasModal;
    if (closeAfterBox_) {
      closeAfterBox_ = false;
      PostMessage(WM_CLOSE, kCloseUnasked, 0);
    }
    RepaintChildren(m_hWnd);
    Invalidate(TRUE);
    UpdateWindow();
  }
  if (m_hWnd != nullptr) {
    ::SetForegroundWindow(m_hWnd);
    RestoreFocusAfterBox(focusBefore);
  }
  return result;
}
