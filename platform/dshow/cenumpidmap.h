// CEnumPIDMap: a snapshot of one demultiplexer pin's PID mappings.
#pragma once

#include <atomic>
#include <vector>

#include "platform/dshow/stock_interfaces.h"

class CEnumPIDMap final : public IEnumPIDMap {
 public:
  explicit CEnumPIDMap(std::vector<PID_MAP> maps, size_t position = 0) : m_maps(std::move(maps)), m_position(position) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumPIDMap) {
      *ppv = static_cast<IEnumPIDMap*>(this);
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
  HRESULT Next(ULONG cRequest, PID_MAP* pPIDMap, ULONG* pcReceived) override {
    if (!pPIDMap) return E_POINTER;
    ULONG n = 0;
    while (n < cRequest && m_position < m_maps.size()) pPIDMap[n++] = m_maps[m_position++];
    if (pcReceived) *pcReceived = n;
    return n == cRequest ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG cRecords) override {
    size_t left = m_maps.size() - m_position;
    m_position += cRecords < left ? cRecords : left;
    return cRecords <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumPIDMap** ppIEnumPIDMap) override {
    if (!ppIEnumPIDMap) return E_POINTER;
    auto* e = new CEnumPIDMap(m_maps, m_position);
    e->AddRef();
    *ppIEnumPIDMap = e;
    return S_OK;
  }

 private:
  ~CEnumPIDMap() = default;
  std::vector<PID_MAP> m_maps;
  size_t m_position;
  std::atomic<ULONG> m_cRef{0};
};
