// CEnumFilters: a snapshot of the graph's filters, each held while the enumerator lives.
#pragma once

#include <vector>

#include "platform/dshow/cenumbase.h"
#include "platform/dshow/filter_interfaces.h"

class CEnumFilters final : public CEnumUnknown<CEnumFilters, IEnumFilters> {
 public:
  explicit CEnumFilters(const std::vector<IBaseFilter*>& filters, size_t position = 0);

  HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cFilters) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFilters** ppEnum) override;

 private:
  friend class CEnumUnknown<CEnumFilters, IEnumFilters>;
  ~CEnumFilters();
  std::vector<IBaseFilter*> m_filters;
  size_t m_position;
};
