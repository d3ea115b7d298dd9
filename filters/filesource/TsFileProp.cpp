#include "filters/filesource/TsFileProp.h"

#include <mutex>
#include <new>

#include "platform/win32/module.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

// The page's ANSI buffers hold 255 bytes and the terminator; never cut a UTF-8 sequence.
std::string FitText(std::string text) {
  size_t size = std::min(text.size(), CTsFileProp::kTextBytes - 1);
  while (size > 0 && size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  text.resize(size);
  return text;
}

}  // namespace

void CTsFileProp::RegisterResources(HINSTANCE module) {
  DialogTemplate dialog;
  dialog.style = WS_CHILD | DS_CONTROL;
  dialog.cx = 210, dialog.cy = 155;
  dialog.fontFace = u"MS Sans Serif";
  dialog.pointSize = 8;
  dialog.items = {
      DialogItem{WC_STATIC, -1, u"File Name:", SS_LEFT | WS_VISIBLE, 7, 7, 33, 8},
      DialogItem{WC_EDIT, kFileNameEdit, u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | WS_VISIBLE, 18, 25, 139, 14},
      DialogItem{WC_BUTTON, kRepeatCheck, u"Repeat", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 7, 52, 36, 10},
  };
  RegisterDialogTemplate(module, kDialogId, dialog);
  RegisterResourceString(module, kTitleStringId, u"File Information");
}

CUnknown* CTsFileProp::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CTsFileProp(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CTsFileProp::CTsFileProp(IUnknown* pUnkOuter, HRESULT* phr)
    : CBasePropertyPage("CTsFileProp", pUnkOuter, kDialogId, kTitleStringId, ThisModule()) {
  static std::once_flag once;
  std::call_once(once, [] { RegisterResources(ThisModule()); });
  if (phr) *phr = S_OK;
}

CTsFileProp::~CTsFileProp() { OnDisconnect(); }

HRESULT CTsFileProp::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  ITsFileSourceControl* control = nullptr;
  HRESULT hr = pUnknown->QueryInterface(IID_ITsFileSourceControl, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  if (m_pControl) m_pControl->Release();
  m_pControl = control;
  // Until the page is shown, the filter's own loop state is the applied one: a page closed
  // unseen must not switch looping off.
  VARIANT_BOOL loop = VARIANT_FALSE;
  if (SUCCEEDED(m_pControl->GetLoop(&loop))) m_checked = m_applied = loop == VARIANT_TRUE;
  return hr;
}

HRESULT CTsFileProp::OnDisconnect() {
  if (!m_pControl) return S_OK;
  // An unapplied change of "Repeat" is undone.
  m_pControl->SetLoop(m_applied ? VARIANT_TRUE : VARIANT_FALSE);
  m_pControl->Release();
  m_pControl = nullptr;
  return S_OK;
}

void CTsFileProp::ShowName(const std::string& name) {
  if (!m_Dlg) return;
  // The page's own writing is no edit by the user: it leaves the page clean.
  m_filling = true;
  SetDlgItemTextW(m_Dlg, kFileNameEdit, Utf8ToUtf16(name).c_str());
  m_filling = false;
}

HRESULT CTsFileProp::OnActivate() {
  if (!m_pControl) return E_UNEXPECTED;
  // The edit holds at most the 255 bytes of the page's buffer (ASCII names; longer UTF-8 is
  // refused on Apply).
  if (m_Dlg) SendDlgItemMessageW(m_Dlg, kFileNameEdit, EM_LIMITTEXT, kTextBytes - 1, 0);
  BSTR name = nullptr;
  HRESULT hr = m_pControl->GetFileName(&name);
  if (SUCCEEDED(hr)) {
    m_typed = m_accepted = FitText(Utf16ToUtf8(std::u16string_view(name, SysStringLen(name))));
    SysFreeString(name);
    ShowName(m_typed);
  }
  VARIANT_BOOL loop = VARIANT_FALSE;
  if (SUCCEEDED(m_pControl->GetLoop(&loop))) m_checked = m_applied = loop == VARIANT_TRUE;
  if (m_Dlg) CheckDlgButton(m_Dlg, kRepeatCheck, m_checked ? BST_CHECKED : BST_UNCHECKED);
  return hr;
}

INT_PTR CTsFileProp::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kRepeatCheck && HIWORD(wParam) == BN_CLICKED) {
    UINT state = IsDlgButtonChecked(hwnd, kRepeatCheck);
    if (state != BST_CHECKED && state != BST_UNCHECKED) return TRUE;
    m_checked = state == BST_CHECKED;
    // "Repeat" takes effect at once; Apply only makes it stick.
    if (m_pControl) m_pControl->SetLoop(m_checked ? VARIANT_TRUE : VARIANT_FALSE);
    SetDirty();
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == kFileNameEdit && HIWORD(wParam) == EN_CHANGE && !m_filling) {
    SetDirty();
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

HRESULT CTsFileProp::OnApplyChanges() {
  if (m_pControl) {
    std::string typed = m_Dlg ? Utf16ToUtf8(WindowText(GetDlgItem(m_Dlg, kFileNameEdit))) : m_typed;
    HRESULT hr = E_FAIL;
    // A name longer than the page's buffer is refused whole: opening a cut name would open
    // some other file.
    if (typed.size() < kTextBytes) {
      std::u16string wide = Utf8ToUtf16(typed);
      BSTR name = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
      hr = name ? m_pControl->SetFileName(name) : E_OUTOFMEMORY;
      SysFreeString(name);
    }
    if (SUCCEEDED(hr)) {
      m_typed = m_accepted = typed;
    } else {
      m_typed = m_accepted;  // the edit shows the name that still plays
      ShowName(m_accepted);
    }
  }
  m_applied = m_checked;
  return S_OK;
}
