// Teletext: every page slot goes, argument for argument, to the playback object or to the
// Teletext Filter's page interfaces (method numbers from one table).
#include "graph/core/graph_log.h"
#include "graph/core/teletext_country.h"
#include "graph/digital/dtv_feature_faces.h"
#include "graph/psi/program_control.h"


HRESULT CDTVBuildGraph::ResetTeletext() {
  return OnFilterFace<ITeletextPage>(ChainFilter(ChainRole::Teletext), [](ITeletextPage* p) { return p->Reset(); });
}

using TF = CDTVBuildGraph::TeletextFace;

HRESULT TF::IsSupportTeletext(LONG* supported) {
  DTV_FORWARD_TO_PLAYBACK(ITeletextControl, IsSupportTeletext(supported))
  if (!g_.ChainFilter(ChainRole::Teletext) || !supported) return E_POINTER;
  *supported = g_.m_programs->mapping.TeletextPid() != 0 ? 1 : 0;
  return S_OK;
}

HRESULT TF::IsTeletextEnable(LONG* available) {
  DTV_FORWARD_TO_PLAYBACK(ITeletextControl, IsTeletextEnable(available))
  if (!available) return E_POINTER;
  *available = g_.ChainFilter(ChainRole::Teletext) ? 1 : 0;
  return S_OK;
}

// Teletext is in the graph whenever the chain added the filter.
HRESULT TF::EnableTeletext(LONG) { return S_OK; }

HRESULT TF::PassTeletextValues(LONG value1, LONG value2, LONG value3) {
  DTV_FORWARD_TO_PLAYBACK(ITeletextControl, PassTeletextValues(value1, value2, value3))
  return OnFilterFace<ITeletextFilter>(g_.ChainFilter(ChainRole::Teletext),
                                           [&](ITeletextFilter* f) { return f->SetPage(value1, value2, value3); });
}

HRESULT TF::PassTeletextValue(LONG value) {
  DTV_FORWARD_TO_PLAYBACK(ITeletextControl, PassTeletextValue(value))
  return OnFilterFace<ITeletextFilter>(g_.ChainFilter(ChainRole::Teletext),
                                           [&](ITeletextFilter* f) { return f->Enable(value); });
}

// Page slot → playback interface of its version, or filter interface and method.
#define DTV_TELETEXT_PAGE_SLOT(Slot, Playback, Filter, Method, params, args)                         \
  HRESULT CDTVBuildGraph::TeletextPageFace::Slot params {                                            \
    DTV_FORWARD_TO_PLAYBACK(Playback, Slot args)                                                     \
    return OnFilterFace<Filter>(g_.ChainFilter(ChainRole::Teletext),                              \
                                    [&](Filter* f) { return f->Method args; });                      \
  }
CORVEXA_TELETEXT_PAGE_METHODS(DTV_TELETEXT_PAGE_SLOT)
#undef DTV_TELETEXT_PAGE_SLOT

// The country's character set through the object's own language slot (so the playback object
// gets its slot 11).
HRESULT CDTVBuildGraph::TeletextPageFace::SetTeletextCurrentCountry(LPCWSTR country) {
  return SetTeletextCurrentLanguage(TeletextCountryToCharset(country));
}
