/*
 * Lists the filters of one device category by name and binds one on request. The constructor
 * stores the names; both bind methods walk the category afresh, with a callback that returns true
 * to stop, and the rules passed in decide how strict they are.
 */
#include "graph/core/compressor_list.h"

CompressorList::CompressorList(const Rules& rules) : m_rules(rules) {
  WalkDeviceCategory(m_rules.category, m_rules.listContext, [this](CategoryMoniker& compressor) {
    // Skipped entries take no position, so BindByPosition must skip exactly the same ones.
    if (compressor.bagResult != S_OK || compressor.nameResult != S_OK) return false;
    m_names.push_back(compressor.name);
    m_nameRecords.push_back(CompressorNameRecordOf(compressor.name));
    return false;
  });
}

HRESULT CompressorList::BindByName(const std::u16string& wanted, IBaseFilter** filter,
                                   std::u16string* name) const {
  const std::string wantedNarrow = NarrowCompressorName(wanted);
  HRESULT bound = E_FAIL;
  bool bagFailed = false;
  HRESULT hr = WalkDeviceCategory(m_rules.category, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& c) {
    // The strict rule stops at anything but S_OK; the other lets S_FALSE pass.
    if (m_rules.anyBagFailureEndsSearch ? c.bagResult != S_OK : FAILED(c.bagResult)) {
      bagFailed = true;
      return true;
    }
    if (FAILED(c.nameResult)) return false;
    // Either the full name or its narrow form may match. The first match ends the walk even if
    // binding fails.
    if (c.name != wanted && NarrowCompressorName(c.name) != wantedNarrow) return false;
    bound = c.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (SUCCEEDED(bound) || m_rules.nameEvenIfBindFails) *name = CutCompressorName(c.name);
    return true;
  });
  if (FAILED(hr)) return hr;
  // A walk to the end (S_FALSE) found no match, and `bound` is still E_FAIL.
  return bagFailed ? E_FAIL : bound;
}

HRESULT CompressorList::BindByPosition(int position, IBaseFilter** filter, std::u16string* name) const {
  // Positions start at 1.
  if (position < 1 || position > Count()) return E_INVALIDARG;
  HRESULT bound = E_FAIL;
  int counted = 0;
  HRESULT hr = WalkDeviceCategory(m_rules.category, m_rules.listContext, [&](CategoryMoniker& c) {
    if (c.bagResult != S_OK || c.nameResult != S_OK) return false;
    if (++counted < position) return false;
    bound = c.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (SUCCEEDED(bound)) *name = CutCompressorName(c.name);
    return true;
  });
  return FAILED(hr) ? hr : bound;
}
