// CEnumFilters: a snapshot of the graph's filters, each held while the enumerator lives.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/dshow/base/cenumbase.h"
#include "platform/dshow/core/filter_interfaces.h"

class CEnumFilters final : public CEnumUnknown<CEnumFilters, IEnumFilters> {
 public:
  // Takes a reference on each filter; Clone passes `position` so that the copy carries on from the
  // same place.
  explicit CEnumFilters(const std::vector<IBaseFilter*>& filters, size_t position = 0);

  HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cFilters) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFilters** ppEnum) override;

 private:
  friend class CEnumUnknown<CEnumFilters, IEnumFilters>;
  ~CEnumFilters();
  // Holds one reference per entry, released by the destructor.
  std::vector<IBaseFilter*> m_filters;
  // Index of the next filter to hand out; equal to the list's size once the walk is over.
  size_t m_position;
};

CORVEXA_EXPORT_END
