/*
 * Runs a property page's life as a chain of guarded calls. The frame gives a site, then an object,
 * asks for the title and size, and activates the page; each call checks the state left by earlier
 * ones and mostly answers E_UNEXPECTED when out of order. The dialog finds its page through a
 * pointer kept in the window itself, set during creation and cleared before destruction. Edits
 * raise a dirty flag that Apply lowers once the page's own changes succeed.
 */
#include "platform/proppage/cbasepropertypage.h"

#include <cstring>

#include "platform/com/combase.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

CBasePropertyPage::CBasePropertyPage(const char* name, IUnknown* outer, INT dialogId, INT titleId,
                                     HINSTANCE instance)
    : CUnknown(name, outer), m_DialogId(dialogId), m_TitleId(titleId), m_hInstance(instance) {}

CBasePropertyPage::~CBasePropertyPage() {
  // A page released while still active owns its dialog; IsWindow covers the case where the parent
  // has already destroyed it.
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Activate passes `this` as the creation parameter. Messages that arrive before WM_INITDIALOG find
// no pointer and get FALSE, the default handling.
INT_PTR CBasePropertyPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (!page) return TRUE;
    // CreateDialogIndirectParamW has not returned yet, so m_hwnd is still null here; m_Dlg lets
    // OnReceiveMessage use PageWindow() during WM_INITDIALOG.
    page->m_Dlg = hwnd;
  }
  auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!page) return FALSE;
  return page->OnReceiveMessage(hwnd, message, wParam, lParam);
}

void CBasePropertyPage::SetDirty() {
  m_bDirty = TRUE;
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

// Holds one reference on the site. A second site is refused until null has been passed to drop the
// first.
HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    m_pPageSite->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

HRESULT CBasePropertyPage::Activate(HWND parent, const RECT* rect, BOOL) {
  if (!rect) return E_POINTER;
  if (m_hwnd) return E_UNEXPECTED;
  const DialogTemplate* found = FindDialogTemplate(m_hInstance, MAKEINTRESOURCEW(m_DialogId));
  if (!found) return E_FAIL;
  // The page lives inside the frame: a hidden child that holds controls.
  DialogTemplate page = *found;
  page.style = (page.style & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_SYSMENU)) | WS_CHILD | DS_CONTROL;
  page.x = page.y = 0;
  m_hwnd = CreateDialogIndirectParamW(m_hInstance, &page, parent, &CBasePropertyPage::DialogProc,
                                      reinterpret_cast<LPARAM>(this));
  if (!m_hwnd) return E_OUTOFMEMORY;
  // The window is still hidden, so OnActivate can fill the controls and Move can place them before
  // anything is seen.
  OnActivate();
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

HRESULT CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  // Keeps the dialog manager from descending into the page for tab stops while it is taken down.
  SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) & ~WS_EX_CONTROLPARENT);
  OnDeactivate();
  HWND hwnd = m_hwnd;
  m_hwnd = nullptr;
  // With the pointer cleared, messages sent by DestroyWindow no longer reach OnReceiveMessage.
  SetWindowLongPtrW(hwnd, DWLP_USER, 0);
  DestroyWindow(hwnd);
  m_Dlg = nullptr;
  return S_OK;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  std::u16string title = ResourceString(m_hInstance, static_cast<UINT>(m_TitleId));
  auto copy = [](const std::u16string& text) {
    // The caller frees this with CoTaskMemFree. The extra unit is the terminator: a 5-unit title
    // takes 12 bytes.
    auto* out = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (out) {
      std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    }
    return out;
  };
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = copy(title);
  if (!info->pszTitle) return E_OUTOFMEMORY;
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  info->size = SIZE{0, 0};
  if (const DialogTemplate* found = FindDialogTemplate(m_hInstance, MAKEINTRESOURCEW(m_DialogId))) {
    // The dialog's size in pixels, through its own font's base units.
    DialogTemplate probe = *found;
    // Measured as a hidden, empty popup, so no control is created. Without a template the size
    // stays 0 by 0 and the call still succeeds.
    probe.style = (probe.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    probe.items.clear();
    HWND measure = CreateDialogIndirectParamW(m_hInstance, &probe, nullptr, nullptr, 0);
    if (measure) {
      RECT r;
      GetWindowRect(measure, &r);
      info->size = SIZE{r.right - r.left, r.bottom - r.top};
      DestroyWindow(measure);
    }
  }
  return S_OK;
}

// One object connects, none disconnects, and more than one is refused.
HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !*objects) return E_POINTER;
    m_bObjectSet = TRUE;
    return OnConnect(*objects);
  }
  if (count == 0) {
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  return E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Show(UINT command) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, static_cast<INT>(command));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

HRESULT CBasePropertyPage::Move(const RECT* rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  // After a failure the page stays dirty, so a later Apply tries again.
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}
