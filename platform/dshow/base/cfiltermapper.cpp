/*
 * Stores filter registrations under HKEY_CLASSES_ROOT and answers searches over them. A
 * registration is a key of the form CLSID\{category}\Instance\{name} with a friendly name, a class
 * identifier and a binary FilterData record, which RegisterFilter encodes and ReadCategory
 * decodes. A search goes from EnumMatchingFilters to MatchingFilters, which reads the registry
 * afresh, tests merit and pins, and sorts the result; the identifiers found are then copied into a
 * CEnumGUID.
 */
#include "platform/dshow/base/cfiltermapper.h"

#include <algorithm>

#include "platform/dshow/base/cenumguid.h"
#include "platform/dshow/base/registry_keys.h"

namespace {

DS_GUID(CLSID_ActiveMovieCategories, 0xDA4E3DA0, 0xD07D, 0x11D0, 0xBD, 0x50, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);

std::u16string InstancePath(const CLSID& category) {
  return u"CLSID\\" + RegistryGuidText(category) + u"\\Instance";
}

// Without exact, GUID_NULL on either side is a wildcard. With it, only equal identifiers match, so
// GUID_NULL then matches nothing but GUID_NULL.
bool TypeMatches(const GUID& want, const GUID& have, bool exact) {
  if (want == have) return true;
  if (exact) return false;
  return want == GUID_NULL || have == GUID_NULL;
}

// An empty request takes any pin, even one with no types. Otherwise one requested pair must match
// one pin pair in both halves; a major from one pair and a minor from another do not combine.
bool PinTakes(const FilterPinRecord& pin, const std::vector<std::pair<GUID, GUID>>& wanted, bool exact) {
  if (wanted.empty()) return true;
  for (const auto& [major, minor] : wanted)
    for (const auto& [pinMajor, pinMinor] : pin.types)
      if (TypeMatches(major, pinMajor, exact) && TypeMatches(minor, pinMinor, exact)) return true;
  return false;
}

std::vector<std::pair<GUID, GUID>> Pairs(DWORD count, const GUID* types) {
  std::vector<std::pair<GUID, GUID>> pairs;
  // count is in pairs, so 2 reads four identifiers, types[0] to types[3]. A null array gives an
  // empty list, which PinTakes treats as no restriction.
  for (DWORD i = 0; types && i < count; ++i) pairs.emplace_back(types[2 * i], types[2 * i + 1]);
  return pairs;
}

}  // namespace

CFilterMapper::CFilterMapper(IUnknown* pUnk, HRESULT* phr) : CUnknown("CFilterMapper", pUnk) {
  if (phr) *phr = S_OK;
}

CUnknown* CFilterMapper::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CFilterMapper(pUnk, phr); }

HRESULT CFilterMapper::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterMapper::CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) {
  // Categories are themselves instances of the ActiveMovieCategories class, so each is a subkey
  // there, named by its own identifier.
  std::u16string path = InstancePath(CLSID_ActiveMovieCategories) + u"\\" + RegistryGuidText(clsidCategory);
  if (RegistryWriteString(HKEY_CLASSES_ROOT, path, u"FriendlyName", Description ? Description : u"") != 0 ||
      RegistryWriteString(HKEY_CLASSES_ROOT, path, u"CLSID", RegistryGuidText(clsidCategory)) != 0 ||
      RegistryWriteValue(HKEY_CLASSES_ROOT, path, u"Merit", REG_DWORD, reinterpret_cast<const BYTE*>(&dwCategoryMerit),
                         sizeof(DWORD)) != 0)
    return E_FAIL;
  return S_OK;
}

HRESULT CFilterMapper::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IUnknown** ppMoniker,
                                      const CLSID* pclsidCategory, LPCWSTR szInstance, const REGFILTER2* prf2) {
  if (!Name || !prf2) return E_POINTER;
  // The version tells which pin layout REGFILTER2 carries, so an unknown one cannot be read.
  if (prf2->dwVersion != 1 && prf2->dwVersion != 2) return E_INVALIDARG;
  if (ppMoniker) *ppMoniker = nullptr;  // no monikers in this layer
  const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
  // The key is named by the instance name or, when that is null or empty, by the filter's
  // identifier. Registering the same name again writes over its values. UnregisterFilter must
  // build the same path to find the key.
  std::u16string path =
      InstancePath(category) + u"\\" + (szInstance && *szInstance ? std::u16string(szInstance) : RegistryGuidText(clsidFilter));
  std::vector<BYTE> data = EncodeFilterData(FilterRecordFromRegFilter2(*prf2));
  if (RegistryWriteString(HKEY_CLASSES_ROOT, path, u"FriendlyName", Name) != 0 ||
      RegistryWriteString(HKEY_CLASSES_ROOT, path, u"CLSID", RegistryGuidText(clsidFilter)) != 0 ||
      RegistryWriteValue(HKEY_CLASSES_ROOT, path, u"FilterData", REG_BINARY, data.data(),
                         static_cast<DWORD>(data.size())) != 0)
    return E_FAIL;
  return S_OK;
}

HRESULT CFilterMapper::UnregisterFilter(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID Filter) {
  const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
  std::u16string path =
      InstancePath(category) + u"\\" + (szInstance && *szInstance ? std::u16string(szInstance) : RegistryGuidText(Filter));
  LONG rc = RegistryDeleteAndPrune(HKEY_CLASSES_ROOT, path);
  // A missing key gives S_FALSE, so removing a filter twice is not an error.
  if (rc == ERROR_FILE_NOT_FOUND) return S_FALSE;
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

std::vector<RegisteredFilter> CFilterMapper::ReadCategory(const CLSID& category) {
  std::vector<RegisteredFilter> filters;
  std::u16string base = InstancePath(category);
  for (const auto& instance : RegistrySubkeys(HKEY_CLASSES_ROOT, base)) {
    std::u16string path = base + u"\\" + instance;
    auto clsid = GuidFromString(RegistryReadString(HKEY_CLASSES_ROOT, path, u"CLSID"));
    std::vector<BYTE> data = RegistryReadValue(HKEY_CLASSES_ROOT, path, u"FilterData");
    auto record = DecodeFilterData(data.data(), data.size());
    // An entry without a readable identifier or record is passed over, so one bad key does not
    // hide the others.
    if (!clsid || !record) continue;
    filters.push_back({*clsid, RegistryReadString(HKEY_CLASSES_ROOT, path, u"FriendlyName"), std::move(*record)});
  }
  return filters;
}

std::vector<RegisteredFilter> CFilterMapper::MatchingFilters(DWORD minimumMerit, bool exactMatch, bool inputNeeded,
                                                             const std::vector<std::pair<GUID, GUID>>& inputTypes,
                                                             bool render, bool outputNeeded,
                                                             const std::vector<std::pair<GUID, GUID>>& outputTypes) {
  std::vector<RegisteredFilter> found;
  for (auto& filter : ReadCategory(CLSID_LegacyAmFilterCategory)) {
    if (filter.record.merit < minimumMerit) continue;
    // Each side starts satisfied only if it is neither needed nor restricted by type; otherwise
    // some pin must prove it. With inputNeeded false but a type listed, an input pin taking that
    // type is still required.
    bool inputOk = !inputNeeded && inputTypes.empty();
    bool outputOk = !outputNeeded && outputTypes.empty();
    for (const auto& pin : filter.record.pins) {
      if (pin.IsOutput()) {
        if (PinTakes(pin, outputTypes, exactMatch)) outputOk = true;
      } else if (PinTakes(pin, inputTypes, exactMatch) && (!render || (pin.flags & REG_PINFLAG_B_RENDERER))) {
        inputOk = true;
      }
    }
    if (inputOk && outputOk) found.push_back(std::move(filter));
  }
  // Highest merit comes first, and the stable sort keeps equal merits in the order read: 2, 5, 2
  // becomes 5, 2, 2.
  std::stable_sort(found.begin(), found.end(),
                   [](const RegisteredFilter& a, const RegisteredFilter& b) { return a.record.merit > b.record.merit; });
  return found;
}

// The unnamed parameters have no effect on the search. When nothing matches, the caller still gets
// S_OK and an empty enumerator.
HRESULT CFilterMapper::EnumMatchingFilters(IEnumGUID** ppEnum, DWORD, BOOL bExactMatch, DWORD dwMerit,
                                           BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                           const REGPINMEDIUM*, const CLSID*, BOOL bRender, BOOL bOutputNeeded,
                                           DWORD cOutputTypes, const GUID* pOutputTypes, const REGPINMEDIUM*,
                                           const CLSID*) {
  if (!ppEnum) return E_POINTER;
  std::vector<GUID> clsids;
  for (const auto& f : MatchingFilters(dwMerit, bExactMatch, bInputNeeded, Pairs(cInputTypes, pInputTypes), bRender,
                                       bOutputNeeded, Pairs(cOutputTypes, pOutputTypes)))
    clsids.push_back(f.clsid);
  auto* e = new CEnumGUID(std::move(clsids));
  e->AddRef();
  *ppEnum = e;
  return S_OK;
}
