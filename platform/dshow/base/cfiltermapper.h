// CFilterMapper: the store of registered filters (HKEY_CLASSES_ROOT\CLSID\{category}\Instance)
// and the search intelligent connect runs over it.
#pragma once

#include "platform/win32/export.h"
// Declares a COM object with no data members of its own, so nothing found by a search is kept in
// an instance. COM callers go through the IFilterMapper2 methods, while C++ code can call the
// static functions without creating a mapper. Those return RegisteredFilter values in vectors that
// belong to the caller.
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/base/filter_data.h"

struct RegisteredFilter {
  CLSID clsid;
  std::u16string name;
  FilterRecord record;
};

class CFilterMapper : public CUnknown, public IFilterMapper2 {
 public:
  CFilterMapper(IUnknown* pUnk, HRESULT* phr);
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  // Routes QueryInterface, AddRef and Release to the controlling unknown, so an aggregated mapper
  // shares its outer object's identity. Interfaces of the mapper itself are answered in
  // NonDelegatingQueryInterface.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override;
  HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID Filter) override;
  HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IUnknown** ppMoniker, const CLSID* pclsidCategory,
                         LPCWSTR szInstance, const REGFILTER2* prf2) override;
  // The type arrays hold major type and subtype GUIDs in turn and the counts are in pairs, so
  // cInputTypes of 2 means four GUIDs. MatchingFilters takes the same pairs as std::pair values.
  HRESULT EnumMatchingFilters(IEnumGUID** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                              BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                              const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                              BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                              const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) override;

  // Every well-formed record of a category; damaged records are skipped.
  static std::vector<RegisteredFilter> ReadCategory(const CLSID& category);
  // Matching filters in merit order (highest first, stable for equal merits).
  static std::vector<RegisteredFilter> MatchingFilters(DWORD minimumMerit, bool exactMatch, bool inputNeeded,
                                                       const std::vector<std::pair<GUID, GUID>>& inputTypes,
                                                       bool render, bool outputNeeded,
                                                       const std::vector<std::pair<GUID, GUID>>& outputTypes);
};

CORVEXA_EXPORT_END
