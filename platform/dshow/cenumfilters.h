// CEnumFilters: a snapshot of the graph's filters, each held while the enumerator lives.
#pragma once

#include <atomic>
#include <vector>

#include "platform/dshow/filter_interfaces.h"

class CEnumFilters final : public IEnumFilters {
 public:
  explicit CEnumFilters(const std::vector<IBaseFilter*>& filters, size_t position = 0);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override;
  HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cFilters) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFilters** ppEnum) override;

 private:
  ~CEnumFilters();
  std::vector<IBaseFilter*> m_filters;
  size_t m_position;
  std::atomic<ULONG> m_cRef{0};
};
