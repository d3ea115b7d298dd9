/*
 * Runs dialogs built from templates, modal or modeless. Both ways go through CreateIndirect, which
 * binds this object to the window during creation, so that DialogProc can find it and call
 * OnInitDialog. DoModal then disables the owner and runs the loop until EndDialog stops it, and
 * finally restores the owner and destroys the window. Button commands arrive at OnCommand and lead
 * through OnOK or OnCancel to EndDialog.
 */
#include "platform/mfc/ui/cdialog.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

INT_PTR CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  // TRUE, also used when no dialog object is found, lets the dialog manager set the initial focus.
  return dialog ? dialog->OnInitDialog() : TRUE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog manager's defaults, reached through the procedure the window was made with.
  return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::CreateIndirect(const DialogTemplate* dialog, CWnd* parent) {
  if (!dialog) return FALSE;
  // Stored before creation so that OnInitDialog can already use it. The hook below must be in
  // place during the call, since WM_INITDIALOG comes before it returns, and is removed afterwards
  // so other windows are not bound to this object.
  m_pParentWnd = parent;
  ::SetWindowCreateHook(
      [](HWND hwnd, void* context) { static_cast<CDialog*>(context)->SubclassWindow(hwnd); }, this);
  HWND hwnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), dialog, parent ? parent->m_hWnd : nullptr,
                                           &CDialog::DialogProc, 0);
  ::SetWindowCreateHook(nullptr, nullptr);
  return hwnd != nullptr;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  // DoModal looks up its template by this same id.
  m_nIDHelp = templateId;
  return CreateIndirect(::FindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId)), parent);
}

INT_PTR CDialog::DoModal() {
  const DialogTemplate* found = ::FindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDHelp));
  if (!found) return -1;
  // A copy, so the style changes do not reach the module's template.
  DialogTemplate shown = *found;
  shown.style &= ~(WS_CHILD | WS_VISIBLE);
  shown.style |= WS_POPUP;
  // The parent may be a child window; its top-level ancestor is the one to disable.
  HWND owner = m_pParentWnd ? ::GetAncestor(m_pParentWnd->m_hWnd, GA_ROOT) : nullptr;
  // An owner that was already disabled, for instance by an outer dialog, must stay so afterwards.
  bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  // Set before creation because OnInitDialog may call EndDialog, which chooses its path by this
  // flag.
  m_modal = true;
  if (!CreateIndirect(&shown, m_pParentWnd)) {
    m_modal = false;
    return -1;
  }
  if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
  INT result = m_nModalResult;
  // An early end skips both showing and the loop, and keeps the result read above.
  if (!(m_nFlags & kEndedEarly)) {
    ShowWindow(SW_SHOW);
    result = RunModalLoop(0);
  }
  m_nFlags &= ~kEndedEarly;
  // Enabled before the dialog is destroyed, or activation could pass to some other window.
  if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
  HWND hwnd = m_hWnd;
  if (hwnd) {
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::DestroyWindow(hwnd);
  }
  if (owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
  m_modal = false;
  return result;
}

void CDialog::EndDialog(INT result) {
  if (m_modal) {
    // Ended before the loop starts (inside OnInitDialog): the loop must not run.
    if (!(m_nFlags & WF_CONTINUEMODAL)) m_nFlags |= kEndedEarly;
    EndModalLoop(result);
  } else if (m_hWnd) {
    ::EndDialog(m_hWnd, result);
    ShowWindow(SW_HIDE);
  }
}

void CDialog::OnOK() {
  // An UpdateData override that returns FALSE keeps the dialog open.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL) { return TRUE; }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Only key messages go to the dialog manager, which handles Tab, Enter and Escape.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hWnd) return ::IsDialogMessageW(m_hWnd, msg);
  return FALSE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  // With wParam 0x00000001 the high word 0 is BN_CLICKED and the low word 1 is IDOK, so OnOK runs.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOK();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}
