/*
 * Walks a fixed copy of a filter list by index, so filters added to or removed from the graph
 * later do not disturb a walk in progress.
 */
#include "platform/dshow/graph/cenumfilters.h"

CEnumFilters::CEnumFilters(const std::vector<IBaseFilter*>& filters, size_t position)
    : m_filters(filters), m_position(position) {
  for (IBaseFilter* f : m_filters) f->AddRef();
}

CEnumFilters::~CEnumFilters() {
  for (IBaseFilter* f : m_filters) f->Release();
}

HRESULT CEnumFilters::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) {
  if (!ppFilter) return E_POINTER;
  // Without pcFetched the caller learns the count only from S_OK or S_FALSE, which is enough for
  // one filter but not for more.
  if (cFilters > 1 && !pcFetched) return E_INVALIDARG;
  ULONG n = 0;
  while (n < cFilters && m_position < m_filters.size()) {
    ppFilter[n] = m_filters[m_position++];
    ppFilter[n]->AddRef();
    ++n;
  }
  if (pcFetched) *pcFetched = n;
  return n == cFilters ? S_OK : S_FALSE;
}

HRESULT CEnumFilters::Skip(ULONG cFilters) {
  size_t left = m_filters.size() - m_position;
  // Comparing with what is left keeps the position in range: with 3 filters at position 2, Skip(5)
  // moves to 3 and returns S_FALSE.
  if (cFilters > left) {
    m_position = m_filters.size();
    return S_FALSE;
  }
  m_position += cFilters;
  return S_OK;
}

HRESULT CEnumFilters::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumFilters::Clone(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* e = new CEnumFilters(m_filters, m_position);
  e->AddRef();
  *ppEnum = e;
  return S_OK;
}
