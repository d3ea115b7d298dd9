#include "filters/filesource/TsFileProp.h"

#include <new>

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

CUnknown* CTsFileProp::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CTsFileProp(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CTsFileProp::CTsFileProp(IUnknown* pUnkOuter, HRESULT*) : CUnknown("CTsFileProp", pUnkOuter) {}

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

HRESULT CTsFileProp::OnActivate() {
  if (!m_pControl) return E_UNEXPECTED;
  BSTR name = nullptr;
  HRESULT hr = m_pControl->GetFileName(&name);
  if (SUCCEEDED(hr)) {
    m_typed = m_accepted = FitText(Utf16ToUtf8(std::u16string_view(name, SysStringLen(name))));
    SysFreeString(name);
  }
  VARIANT_BOOL loop = VARIANT_FALSE;
  if (SUCCEEDED(m_pControl->GetLoop(&loop))) m_checked = m_applied = loop == VARIANT_TRUE;
  return hr;
}

void CTsFileProp::OnFileNameEdited(const std::string& text) {
  m_typed = FitText(text);
  m_dirty = true;
}

void CTsFileProp::OnRepeatClicked(int checkState) {
  if (checkState != 0 && checkState != 1) return;
  m_checked = checkState == 1;
  // "Repeat" takes effect at once; Apply only makes it stick.
  if (m_pControl) m_pControl->SetLoop(m_checked ? VARIANT_TRUE : VARIANT_FALSE);
  m_dirty = true;
}

HRESULT CTsFileProp::OnApplyChanges() {
  if (m_pControl) {
    std::u16string wide = Utf8ToUtf16(m_typed);
    BSTR name = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    HRESULT hr = name ? m_pControl->SetFileName(name) : E_OUTOFMEMORY;
    SysFreeString(name);
    if (SUCCEEDED(hr)) {
      m_accepted = m_typed;
    } else {
      m_typed = m_accepted;  // the edit shows the name that still plays
    }
  }
  m_applied = m_checked;
  m_dirty = false;
  return S_OK;
}
