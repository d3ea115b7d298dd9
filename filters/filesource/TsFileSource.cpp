/*
 * Builds the source filter with its single output stream and translates COM calls from the graph
 * or the property page into calls on that stream. The constructor creates the stream, which then
 * holds the file, its name and the loop flag and guards them with its own lock, so the methods
 * here take none. BSTR and VARIANT_BOOL stop at this layer; the stream sees only UTF-16 strings
 * and bool.
 */
#include "filters/filesource/TsFileSource.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "filters/filesource/TsFileStream.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/utf.h"

// An unset or empty HOME gives "./transport.ts", relative to the working directory. The file need
// not exist.
std::u16string DefaultTransportFile() {
  const char* home = std::getenv("HOME");
  return Utf8ToUtf16(std::string(home && *home ? home : ".") + "/transport.ts");
}

CUnknown* CTsFileSource::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  // With nothrow, lack of memory becomes a null result and E_OUTOFMEMORY instead of an exception
  // leaving the factory.
  auto* filter = new (std::nothrow) CTsFileSource(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CTsFileSource::CTsFileSource(IUnknown* pUnkOuter, HRESULT* phr)
    : CSource("Corvexa Push File Source", pUnkOuter, CLSID_TsFileSource, phr) {
  m_pStream = new (std::nothrow) CTsFileStream(phr, this);
  if (!m_pStream && phr) *phr = E_OUTOFMEMORY;
}

// Deleting m_pStream here would free it twice, as the base class does so.
CTsFileSource::~CTsFileSource() = default;

HRESULT CTsFileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The casts pick one base subobject each; a pointer to the whole object would carry the wrong
  // vtable for the caller.
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_ITsFileSourceControl) return GetInterface(static_cast<ITsFileSourceControl*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTsFileSource::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  // The caller frees the array with CoTaskMemFree, so it must come from the COM allocator.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) return E_OUTOFMEMORY;
  pPages->cElems = 1;
  pPages->pElems[0] = CLSID_TsFileProp;
  return S_OK;
}

HRESULT CTsFileSource::GetFileName(BSTR* name) {
  if (!name) return E_POINTER;
  if (!m_pStream) return E_POINTER;
  // While a switch is pending this is already the new name, though the old file may still be
  // playing.
  std::u16string current = m_pStream->FileName();
  *name = SysAllocStringLen(current.c_str(), static_cast<UINT>(current.size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTsFileSource::SetFileName(BSTR name) {
  if (!name) return E_POINTER;
  if (!m_pStream) return E_POINTER;
  // The name ends at its first NUL, as the file system reads it.
  std::u16string text(name, SysStringLen(name));
  // Without a NUL, find returns npos, the largest size_t, and min keeps the full length. For
  // "a.ts", NUL, "x" the size is 6 and find gives 4, so "a.ts" remains.
  text.resize(std::min(text.size(), text.find(u'\0')));
  return m_pStream->SetFileName(text);
}

HRESULT CTsFileSource::GetLoop(VARIANT_BOOL* loop) {
  if (!loop) return E_POINTER;
  if (!m_pStream) return E_POINTER;
  *loop = m_pStream->Loop() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTsFileSource::SetLoop(VARIANT_BOOL loop) {
  // Only VARIANT_TRUE, which is -1, turns looping on; any other value, even 1, turns it off.
  if (m_pStream) m_pStream->SetLoop(loop == VARIANT_TRUE);
  return S_OK;
}
