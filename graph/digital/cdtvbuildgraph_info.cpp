// The host's settings pages: the Windows Media system profiles with sound, and the filters of
// the current graph by name (with their property pages).
#include <cstring>
#include <string>

#include "graph/core/graph_log.h"
#include "graph/digital/dtv_feature_faces.h"
#include "platform/com/combase.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/proppage/property_page.h"
#include "platform/win32/utf.h"

namespace {

// The size counts the terminating zero, so a name of 127 bytes still fits whole and one of 128 is
// cut.
constexpr size_t kFilterNameBytes = 128;

// At most 127 bytes and the terminator, never inside a UTF-8 sequence.
std::string BoundedName(const WCHAR* name) {
  std::string text = Utf16ToUtf8(name);
  if (text.size() < kFilterNameBytes) return text;
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character fills
  // positions 126 to 128, the cut starts at 127, steps back to the lead byte at 126, and the text
  // keeps bytes 0 to 125, dropping that character whole.
  size_t cut = kFilterNameBytes - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace

// Gathers the profiles in a vector first, since their number is known only after filtering, then
// copies them into one COM task memory block that the caller frees with CoTaskMemFree. With
// S_FALSE or E_OUTOFMEMORY the count is 0 and the records pointer is not written.
HRESULT CDTVBuildGraph::WMFormatFace::GetSystemProfile(LONG* count, WMProfileInfo** records) {
  if (!count || !records) return E_POINTER;
  std::vector<WMProfileInfo> kept;
  // Each version gets its own manager, so a version that cannot be set up is skipped and the
  // others are still listed.
  for (WMT_VERSION version : {WMT_VER_7_0, WMT_VER_8_0, WMT_VER_9_0}) {
    ComPtr<IWMProfileManager> manager;
    ComPtr<IWMProfileManager2> manager2;
    DWORD profiles = 0;
    if (FAILED(WMCreateProfileManager(&manager)) || !manager ||
        FAILED(manager->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&manager2))) ||
        FAILED(manager2->SetSystemProfileVersion(version)) || FAILED(manager2->GetSystemProfileCount(&profiles)))
      continue;
    for (DWORD i = 0; i < profiles; ++i) {
      ComPtr<IWMProfile> profile;
      // A profile that fails to load ends this version's list, while one that loads but cannot be
      // described is passed over alone.
      if (FAILED(manager2->LoadSystemProfile(i, &profile)) || !profile) break;
      WMProfileInfo info{};
      if (FAILED(CMSFilters::GetWMProfileInfo(profile.Get(), &info))) continue;
      // Only profiles that carry sound are offered for these recordings.
      if (!info.hasAudio || info.audioBitsPerSample == 0) continue;
      info.version = version;
      kept.push_back(info);
    }
  }
  *count = static_cast<LONG>(kept.size());
  if (kept.empty()) return S_FALSE;
  auto* block = static_cast<WMProfileInfo*>(CoTaskMemAlloc(kept.size() * sizeof(WMProfileInfo)));
  if (!block) {
    *count = 0;
    return E_OUTOFMEMORY;
  }
  // A plain byte copy is enough only while WMProfileInfo stays trivially copyable; a string or
  // smart pointer member would break it.
  std::memcpy(block, kept.data(), kept.size() * sizeof(WMProfileInfo));
  *records = block;
  return S_OK;
}

HRESULT CDTVBuildGraph::FilterInfoFace::GetFilterCount(LONG* count) {
  LogMessage(1, "[CDTVBuildGraph][GetFilterCount][ENTRY]");
  return g_.GetFilterCount(count);
}

HRESULT CDTVBuildGraph::FilterInfoFace::GetGraphFilterName(LONG index, char* name) {
  // A missing buffer or an index out of range still returns S_OK and leaves the buffer as it was,
  // so the result does not tell whether a name was written.
  if (!name || index < 0 || static_cast<size_t>(index) >= g_.m_vecFilterNames.size()) return S_OK;
  const std::string& entry = g_.m_vecFilterNames[index];
  // The buffer must have room for the whole entry and its terminator, as no size is passed in.
  std::memcpy(name, entry.c_str(), entry.size() + 1);
  return S_OK;
}

HRESULT CDTVBuildGraph::FilterInfoFace::ShowFilterPropertyPage(const char* name, HWND owner) {
  if (!g_.m_pGraphBuilder) return E_POINTER;
  if (!name) return S_OK;
  ComPtr<IEnumFilters> filters;
  if (FAILED(g_.m_pGraphBuilder->EnumFilters(&filters))) return S_OK;
  ComPtr<IBaseFilter> filter;
  // Every filter of that name opens its pages, one after the other.
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info))) continue;
    // QueryFilterInfo hands out a counted reference to the graph. It is given back before the name
    // test, so that filters passed over do not keep the graph alive.
    if (info.pGraph) info.pGraph->Release();
    // The graph's name is shortened by the same 127-byte rule before comparing, so a long name
    // matches when the caller passes its cut form.
    if (BoundedName(info.achName) != name) continue;
    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages{};
    if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) || !specify ||
        FAILED(specify->GetPages(&pages)))
      continue;
    if (pages.cElems > 0) {
      IUnknown* object = filter.Get();
      // The property frame is modal: the call returns when the user closes it, and the loop then
      // goes on to the next filter.
      OleCreatePropertyFrame(owner, 30, 30, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
    }
    // GetPages allocates the array of page identifiers and leaves it to the caller to free, also
    // when no frame was shown.
    CoTaskMemFree(pages.pElems);
  }
  return S_OK;
}

// ---- IGetStatsData ----

HRESULT CDTVBuildGraph::StatsFace::GetStatsData(BYTE* record) {
  if (!record) return E_POINTER;
  // The decoder fills a copy; the caller's record changes only when it succeeds.
  DWORD copy[8];
  static_assert(sizeof(copy) == 32);
  // The caller's 32 bytes go in first, so the decoder sees them as input and any field it leaves
  // alone comes back unchanged.
  std::memcpy(copy, record, sizeof(copy));
  const HRESULT hr = g_.m_bH264Video ? g_.m_ZelkFilters.GetH264DecoderStatsData(copy)
                                     : g_.m_ZelkFilters.GetDecoderStatsData(copy);
  if (SUCCEEDED(hr)) std::memcpy(record, copy, sizeof(copy));
  return hr;
}
HRESULT CDTVBuildGraph::StatsFace::GetStatsReserved4(void*) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::StatsFace::GetStatsReserved5(void*) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::StatsFace::GetStatsReserved6(void*) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::StatsFace::GetStatsReserved7(void*) { return E_NOTIMPL; }
