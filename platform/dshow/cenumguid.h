// CEnumGUID: a snapshot list of identifiers handed out one by one.
#pragma once

#include <atomic>
#include <vector>

#include "platform/dshow/graph_interfaces.h"

class CEnumGUID final : public IEnumGUID {
 public:
  explicit CEnumGUID(std::vector<GUID> items, size_t position = 0) : m_items(std::move(items)), m_position(position) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumGUID) {
      *ppv = static_cast<IEnumGUID*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    ULONG left = --m_cRef;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Next(ULONG celt, GUID* rgelt, ULONG* pceltFetched) override {
    if (!rgelt) return E_POINTER;
    ULONG n = 0;
    while (n < celt && m_position < m_items.size()) rgelt[n++] = m_items[m_position++];
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    size_t left = m_items.size() - m_position;
    m_position += std::min<size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumGUID** ppenum) override {
    if (!ppenum) return E_POINTER;
    auto* e = new CEnumGUID(m_items, m_position);
    e->AddRef();
    *ppenum = e;
    return S_OK;
  }

 private:
  ~CEnumGUID() = default;
  std::vector<GUID> m_items;
  size_t m_position;
  std::atomic<ULONG> m_cRef{0};
};
