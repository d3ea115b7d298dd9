// The filter settings a mode reads when it builds its graph (IGraphFilterSetting2,
// IAtvAudioRenderCfg), the graph's filter names and pages (IGraphFilterInfo), and the controls of
// the maker's picture and sound filters in a running graph: deinterlacing, video enhancement,
// zoom (or its emulation on the Video Scaling filter), the audio effect and the on-screen display.
#include <cstring>
#include <string>

#include "graph/analog/bounded_text.h"
#include "graph/analog/catvbasegraph.h"
#include "graph/core/graph_log.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/proppage/property_page.h"
#include "platform/win32/utf.h"

namespace {

// Size in characters of a stored name, terminator included. The same limit also bounds the UTF-8
// names handed out in bytes, so every field of this size holds at most 127 units of text.
constexpr size_t kNameChars = 128;

// Stores at most 127 characters and a terminator.
void StoreName(WCHAR (&field)[kNameChars], LPCWSTR name) {
  // Clearing the whole field first supplies the terminator and removes the tail of a longer
  // earlier name. A null name therefore leaves an empty field, not the old text.
  std::memset(field, 0, sizeof field);
  if (!name) return;
  for (size_t i = 0; i < kNameChars - 1 && name[i]; ++i) field[i] = name[i];
}

// The given kind counts only together with a name. With name null, the caller's kind is dropped
// for kindWithoutName and the name field is emptied, so a stale name can't stay paired with a new
// kind.
void StoreKindAndName(LONG& kind, WCHAR (&field)[kNameChars], LONG given, LPCWSTR name, LONG kindWithoutName) {
  kind = name ? given : kindWithoutName;
  StoreName(field, name);
}

// Walks the graph's filters; `visit` gets each filter and its name.
template <class Visit>
void EachFilter(IGraphBuilder* graph, Visit visit) {
  ComPtr<IEnumFilters> filters;
  // A null graph or a failed enumeration means no visits at all. Callers get no error from here,
  // so they must check the graph themselves if its absence matters.
  if (!graph || FAILED(graph->EnumFilters(&filters)) || !filters) return;
  filters->Reset();
  ComPtr<IBaseFilter> filter;
  ULONG fetched = 0;
  // Next returns S_OK only while it delivers the one filter asked for. Changing the graph's filter
  // list inside `visit` puts the enumerator out of sync and ends the walk early, so visitors
  // should leave the list alone.
  while (filters->Next(1, &filter, &fetched) == S_OK && filter) {
    FILTER_INFO info{};
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
      // QueryFilterInfo hands back the graph pointer with a reference added. Without this release
      // each walk would leak one graph reference per filter.
      if (info.pGraph) info.pGraph->Release();
      visit(filter.Get(), std::u16string(info.achName));
    }
    // Drops this filter's reference before the next fetch writes into the same pointer.
    filter.Reset();
  }
}

// The zoom mode a target aspect ratio reads back as; 0 for any other.
LONG ZoomModeOfAspect(LONG x, LONG y) {
  // SetZoomingParam uses 16:9 for both modes 4 and 8, and 16:10 for both 16 and 32, so the ratio
  // alone can't tell the pair apart. The higher mode of each pair is reported: after setting 4, a
  // 16:9 ratio reads as 8.
  if (x == 16 && y == 9) return 8;
  if (x == 16 && y == 10) return 32;
  return 0;
}

}  // namespace

// ---- IGraphFilterSetting2 ----

HRESULT CATVBaseGraph::SetVideoDecoderType(LONG) { return E_NOTIMPL; }

HRESULT CATVBaseGraph::SetVideoRender(LONG videoRender) {
  // The check comes before the store, so a refused value such as 5 leaves the earlier renderer
  // choice in place.
  if (videoRender > 4) return E_NOTIMPL;
  m_FilterSettings.m_nVideoRenderer = videoRender;
  return S_OK;
}

HRESULT CATVBaseGraph::SetTimeshiftMode(LONG timeshiftMode) {
  m_FilterSettings.m_nTimeshiftEngine = timeshiftMode;
  return S_OK;
}

HRESULT CATVBaseGraph::SetDataServices(LONG services) {
  m_FilterSettings.m_nDataServices = services;
  return S_OK;
}

HRESULT CATVBaseGraph::SetVideoDecoder(LONG kind, LPCWSTR name) {
  // Without a name the decoder kind becomes 1, whatever kind the caller passed.
  StoreKindAndName(m_FilterSettings.m_nVideoDecoderKind, m_FilterSettings.m_wszVideoDecoder, kind, name, 1);
  return S_OK;
}

HRESULT CATVBaseGraph::SetAudioDecoder(LONG kind, LPCWSTR name) {
  StoreKindAndName(m_FilterSettings.m_nAudioDecoderKind, m_FilterSettings.m_wszAudioDecoder, kind, name, 1);
  return S_OK;
}

HRESULT CATVBaseGraph::SetOSDMode(LONG osdMode) {
  m_FilterSettings.m_nOSDMode = osdMode;
  return S_OK;
}

// Generates the setter and the two list getters for one filter choice. The letter forms the method
// names, and the index picks the slot shared by m_nChoiceKind and m_wszChoiceName, so each letter
// needs an index of its own. The getters are stubs that answer E_NOTIMPL.
#define ATV_FILTER_CHOICE(letter, index, kindWithoutName)                                                          \
  HRESULT CATVBaseGraph::SetFilterChoice##letter(LONG kind, LPCWSTR name) {                                        \
    StoreKindAndName(m_FilterSettings.m_nChoiceKind[index], m_FilterSettings.m_wszChoiceName[index], kind, name, \
                     kindWithoutName);                                                                             \
    return S_OK;                                                                                                   \
  }                                                                                                                \
  HRESULT CATVBaseGraph::GetFilterChoice##letter##List(LONG*) { return E_NOTIMPL; }                                \
  HRESULT CATVBaseGraph::GetFilterChoice##letter##Name(LONG, WCHAR*) { return E_NOTIMPL; }
// A and B fall back to kind 1 when no name is given, C and D to kind 0. For example,
// SetFilterChoiceC(5, nullptr) stores kind 0 and an empty name, while SetFilterChoiceA(5, nullptr)
// stores kind 1.
ATV_FILTER_CHOICE(A, 0, 1)
ATV_FILTER_CHOICE(B, 1, 1)
ATV_FILTER_CHOICE(C, 2, 0)
ATV_FILTER_CHOICE(D, 3, 0)
#undef ATV_FILTER_CHOICE

HRESULT CATVBaseGraph::SetFilterOption(LONG value) {
  m_FilterSettings.m_nFilterOption = value;
  return S_OK;
}

namespace {

// The built-in decoder candidate: created through the stock catalogue, listed by its own name.
template <class Create, class Name>
void RebuildDecoderList(std::vector<std::array<WCHAR, 128>>& list, Create create, Name name) {
  // Clearing comes first, so a decoder that can't be created leaves an empty list and the caller
  // reports a count of 0. The list never holds more than one entry.
  list.clear();
  if (FAILED(create())) return;
  std::array<WCHAR, 128> entry{};
  const std::u16string reported = name();
  // Copies at most 127 characters into the zero-filled entry, so the last element stays as the
  // terminator even for a longer name.
  std::memcpy(entry.data(), reported.data(), std::min(reported.size(), entry.size() - 1) * sizeof(WCHAR));
  list.push_back(entry);
}

// Reads the cached list only, so the matching list call must have run before; until then every
// index fails. The caller's buffer must hold 128 WCHARs, because the whole entry is copied, not
// just the text.
HRESULT DecoderName(const std::vector<std::array<WCHAR, 128>>& list, LONG index, WCHAR* name) {
  if (!name) return E_POINTER;
  // The unsigned cast lets one comparison reject negative indexes too: -1 becomes 4294967295,
  // which is beyond any list size here. The buffer is then set to an empty string as well as
  // E_FAIL being returned.
  if (static_cast<ULONG>(index) >= list.size()) {
    name[0] = 0;
    return E_FAIL;
  }
  std::memcpy(name, list[static_cast<size_t>(index)].data(), sizeof(WCHAR) * 128);
  return S_OK;
}

}  // namespace

HRESULT CATVBaseGraph::GetVideoDecoderList(LONG* count) {
  if (!count) return E_POINTER;
  // The list is rebuilt on each call by actually creating the decoder. A failed creation shows up
  // as a count of 0 with S_OK, not as an error code.
  RebuildDecoderList(
      m_vecVideoDecoderNames, [&] { return m_MSFilters.CreateMSVideoDecoder(); },
      [&] { return m_MSFilters.GetMSVideoDecoderName(); });
  *count = static_cast<LONG>(m_vecVideoDecoderNames.size());
  return S_OK;
}

HRESULT CATVBaseGraph::GetVideoDecoderName(LONG index, WCHAR* name) {
  return DecoderName(m_vecVideoDecoderNames, index, name);
}

HRESULT CATVBaseGraph::GetAudioDecoderList(LONG* count) {
  if (!count) return E_POINTER;
  RebuildDecoderList(
      m_vecAudioDecoderNames, [&] { return m_MSFilters.CreateMSAudioDecoder(); },
      [&] { return m_MSFilters.GetMSAudioDecoderName(); });
  *count = static_cast<LONG>(m_vecAudioDecoderNames.size());
  return S_OK;
}

HRESULT CATVBaseGraph::GetAudioDecoderName(LONG index, WCHAR* name) {
  return DecoderName(m_vecAudioDecoderNames, index, name);
}

HRESULT CATVBaseGraph::SetAudioRender(LONG audioRenderMode) {
  // Kept in a member of its own, not in m_FilterSettings like the other choices.
  m_nAudioRenderSetting = audioRenderMode;
  return S_OK;
}

// ---- IGraphFilterInfo ----

HRESULT CATVBaseGraph::GetFilterCount(LONG* count) {
  if (!count || !m_pGraphBuilder) return E_POINTER;
  // Takes a fresh snapshot of the names. GetGraphFilterName indexes this snapshot and not the live
  // graph, so call this again after filters are added or removed. Filters whose info query fails
  // are left out of the count.
  m_vecFilterNames.clear();
  EachFilter(m_pGraphBuilder.Get(), [&](IBaseFilter*, const std::u16string& name) { m_vecFilterNames.push_back(name); });
  *count = static_cast<LONG>(m_vecFilterNames.size());
  return S_OK;
}

// A name of 128 bytes or more is cut with its terminator inside the caller's 128 bytes.
HRESULT CATVBaseGraph::GetGraphFilterName(LONG index, char* name) {
  if (!name) return E_POINTER;
  // An index outside the snapshot leaves the caller's buffer untouched and still returns S_OK, so
  // the caller should keep to the range given by GetFilterCount.
  if (index >= 0 && static_cast<size_t>(index) < m_vecFilterNames.size())
    CopyBoundedUtf8(Utf16ToUtf8(m_vecFilterNames[static_cast<size_t>(index)]), name, kNameChars);
  return S_OK;
}

HRESULT CATVBaseGraph::ShowFilterPropertyPage(const char* name, HWND owner) {
  if (!m_pGraphBuilder) return E_POINTER;
  if (!name) return S_OK;
  EachFilter(m_pGraphBuilder.Get(), [&](IBaseFilter* filter, const std::u16string& filterName) {
    std::string narrow = Utf16ToUtf8(filterName);
    // Cut to the 127 bytes that fit a 128-byte buffer with its terminator, so that a long name
    // that was shortened for the caller can still match. A 130-byte name is compared by its first
    // 127 bytes.
    if (narrow.size() > kNameChars - 1) narrow.resize(kNameChars - 1);
    if (narrow != name) return;
    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages{};
    // Filters without property pages are passed over silently, and the method still ends with
    // S_OK.
    if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) || !specify ||
        FAILED(specify->GetPages(&pages)))
      return;
    IUnknown* objects[] = {filter};
    // The property frame is modal, so the walk, and with it the caller, waits here until the user
    // closes it. Its result isn't passed on.
    OleCreatePropertyFrame(owner, 30, 30, nullptr, 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
    std::free(pages.pElems);
  });
  return S_OK;
}

// ---- IDeinterlaceCtrl (the Snapshot filter's deinterlacer) ----

HRESULT CATVBaseGraph::IsDeinterlaceAvailable(LONG* modes) {
  // The answer is 15 only if the Snapshot filter exists and m_nDeinterlaceMode is not 0; otherwise
  // it is 0. 15 is 1 + 2 + 4 + 8, the nonzero values GetDeinterlaceMode can return.
  if (!modes) return E_POINTER;
  *modes = !m_ZelkFilters.IsSnapshotNull() && m_nDeinterlaceMode != 0 ? 15 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::SetDeinterlaceMode(LONG mode) {
  // Without the filter the request is dropped with S_OK and not remembered, so it must be made
  // again once the filter exists.
  if (m_ZelkFilters.IsSnapshotNull()) return S_OK;
  // Maps the public mode to the filter's own number: 1 to 0, 2 to 1, and anything else to 2. Mode
  // 8 becomes 3 in the preview graph mode only; elsewhere it is set as 2 and so reads back as 4
  // from GetDeinterlaceMode.
  LONG filterMode = 2;
  if (mode == 1) filterMode = 0;
  if (mode == 2) filterMode = 1;
  if (mode == 8) filterMode = m_nGraphMode == kAnalogModePreview ? 3 : 2;
  m_ZelkFilters.SetSnapshotDeinterlaceMode(filterMode);
  return S_OK;
}

HRESULT CATVBaseGraph::GetDeinterlaceMode(LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = 0;
  if (m_ZelkFilters.IsSnapshotNull()) return S_OK;
  // Starts at 2, so a read that writes nothing is reported as mode 4.
  LONG filterMode = 2;
  m_ZelkFilters.GetSnapshotDeinterlaceMode(&filterMode);
  *mode = filterMode == 0 ? 1 : filterMode == 1 ? 2 : filterMode == 3 ? 8 : 4;
  return S_OK;
}

// ---- IVideoEnhancementCtrl ----

HRESULT CATVBaseGraph::IsVideoEnhancementAvailable(LONG* available) {
  if (!available) return E_POINTER;
  *available = m_ZelkFilters.IsVideoEnhancementNull() ? 0 : 1;
  return S_OK;
}

HRESULT CATVBaseGraph::SetVideoEnhancementValue(LONG type, LONG* level) {
  if (m_ZelkFilters.IsVideoEnhancementNull()) return E_FAIL;
  // Public types 1, 2 and 3 become filter codes 1, 2 and 4; any other type is treated as 1.
  const LONG code = type == 2 ? 2 : type == 3 ? 4 : 1;
  HRESULT hr = m_ZelkFilters.SetVideoEnhancementType(code);
  // The level applies to type 3 alone and must lie in 0 to 200. A level of 201 or a null pointer
  // is skipped without an error: the type is still set, and its result is returned.
  if (code == 4 && SUCCEEDED(hr) && level && *level >= 0 && *level <= 200)
    return m_ZelkFilters.SetVideoEnhancementLevel(*level);
  return hr;
}

HRESULT CATVBaseGraph::GetVideoEnhancementValue(LONG* type, LONG* level) {
  if (!type) return E_POINTER;
  if (m_ZelkFilters.IsVideoEnhancementNull()) return E_FAIL;
  if (level) *level = 0;
  LONG code = 1;
  HRESULT hr = m_ZelkFilters.GetVideoEnhancementType(&code);
  if (FAILED(hr)) return hr;
  // Reverses the mapping of SetVideoEnhancementValue. A code other than 1, 2 or 4 leaves *type as
  // the caller had it, so initialise it before the call.
  if (code == 1) *type = 1;
  if (code == 2) *type = 2;
  if (code == 4) {
    *type = 3;
    // The level is read only for code 4. For the other codes, and when the read fails, the caller
    // sees the 0 stored earlier.
    if (level) {
      LONG read = 0;
      hr = m_ZelkFilters.GetVideoEnhancementLevel(&read);
      if (SUCCEEDED(hr)) *level = read;
    }
  }
  return hr;
}

HRESULT CATVBaseGraph::SetVideoEnhancementMode(LONG mode) {
  if (m_ZelkFilters.IsVideoEnhancementNull()) return E_FAIL;
  // Modes 1 to 5 map to 8, 16, 32, 64 and 128, that is 4 shifted left by the mode: mode 3 gives 4
  // << 3 = 32. Any unlisted mode falls back to 8. GetVideoEnhancementMode holds the reverse table,
  // so change both together.
  const LONG code = mode == 2 ? 16 : mode == 3 ? 32 : mode == 4 ? 64 : mode == 5 ? 128 : 8;
  return m_ZelkFilters.SetVideoEnhancementMode(code);
}

HRESULT CATVBaseGraph::GetVideoEnhancementMode(LONG* mode) {
  if (!mode) return E_POINTER;
  if (m_ZelkFilters.IsVideoEnhancementNull()) return E_FAIL;
  *mode = 0;
  LONG code = 8;
  HRESULT hr = m_ZelkFilters.GetVideoEnhancementMode(&code);
  switch (code) {
    case 8: *mode = 1; break;
    case 16: *mode = 2; break;
    case 32: *mode = 3; break;
    case 64: *mode = 4; break;
    case 128: *mode = 5; break;
    default: break;
  }
  return hr;
}

// ---- IZoomingSetting ----

HRESULT CATVBaseGraph::SetZoomingFuncEnable(BOOL enable) {
  LogMessage(1, "[CATVBaseGraph][EnableZoomingFunc][ENTRY] bEnable = %d", enable);
  // Only records the flag; no filter is touched here.
  m_bZoomingEnabled = enable;
  return S_OK;
}

HRESULT CATVBaseGraph::IsZoomingFuncAvailable(LONG* available) {
  LogMessage(1, "[CATVBaseGraph][IsZoomingFuncAvailable][ENTRY]");
  if (!available) return E_POINTER;
  *available = !m_ZelkFilters.IsZoomingNull() || !m_ZelkFilters.IsVideoScalingSZNull() ? 1 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::GetZoomingCapability(LONG* caps) {
  LogMessage(1, "[CATVBaseGraph][GetZoomingCapability][ENTRY]");
  if (!caps) return E_POINTER;
  // The real zoom filter takes precedence over the emulation here, as it does when parameters are
  // set and read.
  if (!m_ZelkFilters.IsZoomingNull()) return m_ZelkFilters.GetZoomingCapability(caps);
  // The emulation reports a fixed capability value. It has the top bit set, hence the unsigned
  // literal with a cast; as a LONG it is negative, so test its bits and not its sign.
  if (m_ZelkFilters.IsVideoScalingSZNull()) return E_FAIL;
  *caps = static_cast<LONG>(0x8000003Fu);
  return S_OK;
}

// The data block is read only as far as its pointer and size reach.
HRESULT CATVBaseGraph::SetZoomingParam(ZoomParam* param) {
  if (!param) return E_POINTER;
  LogMessage(1, "[CATVBaseGraph][SetZoomingParam][ENTRY] lZoomMode = 0x%x", param->lZoomMode);
  LogMessage(1, "[CATVBaseGraph][SetZoomingParam][ENTRY] lDataSize = %d", param->lDataSize);
  const auto* data = static_cast<const LONG*>(param->pData);
  const ULONG size = static_cast<ULONG>(param->lDataSize);
  // Each LONG is read only if the block covers it: 4 bytes for the first, 8 for the second. With a
  // size of 4, data[1] is never touched.
  const bool hasFidelity = data && size >= 4, hasNoChange = data && size >= 8;
  if (hasFidelity) LogMessage(1, "[CATVBaseGraph][SetZoomingParam][ENTRY] lFidelity = %d", data[0]);
  if (hasNoChange) LogMessage(1, "[CATVBaseGraph][SetZoomingParam][ENTRY] lNoChangePercentage = %d", data[1]);
  if (!m_ZelkFilters.IsZoomingNull()) return m_ZelkFilters.SetZoomingParam(param);
  if (m_ZelkFilters.IsVideoScalingSZNull()) return E_FAIL;

  // From here on the zoom is emulated: read the scaler's present geometry, choose a target aspect
  // ratio, write it back, then adjust the algorithm to match the mode.
  ScalingGeometry g{};
  m_ZelkFilters.GetScalingSize(&g);
  // Modes other than 4, 8, 16 and 32 keep the aspect ratio read from the filter.
  LONG aspectX = g.firstAspectX, aspectY = g.firstAspectY;
  const LONG mode = param->lZoomMode;
  if (mode == 4 || mode == 8) aspectX = 16, aspectY = 9;
  if (mode == 16 || mode == 32) aspectX = 16, aspectY = 10;
  // Output equal to input means no scaling is in effect, so the output width is derived from the
  // height at 16:10, fraction dropped: a height of 1080 gives 1728. An output size that already
  // differs is kept.
  if (g.outputWidth == g.inputWidth && g.outputHeight == g.inputHeight)
    g.outputWidth = static_cast<LONG>(static_cast<ULONG>(g.outputHeight) * 1.6);
  m_ZelkFilters.SetScalingSize(g.inputWidth, g.inputHeight, g.outputWidth, g.outputHeight, 4, 3, aspectX, aspectY);
  ScalingAlgorithm a{};
  m_ZelkFilters.GetScalingAlgorithm(&a);
  // Two algorithm codes are kept as they are; any other is replaced by 0x10000001.
  if (a.code != 0x10000002 && a.code != 0x11000001) a.code = 0x10000001;
  LONG noChange = a.parameter1;
  // The caller's value is taken only from a full block of 24 bytes or more; a block of 8 to 23
  // bytes is logged but otherwise ignored, and the filter's present value stands.
  if (size >= 24 && hasNoChange) noChange = data[1];
  // Only modes 8 and 32 use the value. With data[1] = 20 in a 24-byte block, mode 8 passes on 20,
  // while mode 4 passes on 0.
  if (mode != 8 && mode != 32) noChange = 0;
  // Sharpness is reset for 0x10000001 and carried over for the other two codes.
  LONG sharpness = a.code == 0x10000001 ? 0 : a.lSharpnessEnhancement;
  ScalingAlgorithm next{a.code, nullptr, noChange, 0, sharpness, 0, a.value7, a.value8};
  return m_ZelkFilters.SetScalingAlgorithm(next);
}

HRESULT CATVBaseGraph::GetZoomingParam(ZoomParam* param) {
  LogMessage(1, "[CATVBaseGraph][GetZoomingParam][ENTRY]");
  if (!param) return E_POINTER;
  if (!m_ZelkFilters.IsZoomingNull()) return m_ZelkFilters.GetZoomingParam(param);
  if (m_ZelkFilters.IsVideoScalingSZNull()) return E_FAIL;
  ScalingGeometry g{};
  m_ZelkFilters.GetScalingSize(&g);
  // An unrecognised ratio leaves lZoomMode as the caller set it.
  if (const LONG mode = ZoomModeOfAspect(g.lAspectX, g.lAspectY)) param->lZoomMode = mode;
  ScalingAlgorithm a{};
  HRESULT hr = m_ZelkFilters.GetScalingAlgorithm(&a);
  // The caller asks for the data block by setting lDataSize to at least 24; with a smaller size
  // pData is left alone.
  if (static_cast<ULONG>(param->lDataSize) >= 24) {
    // Ownership passes to the caller through pData, to be released with CoTaskMemFree. The block
    // is six LONGs, zeroed except for index 1, the slot SetZoomingParam reads its no-change value
    // from.
    auto* block = static_cast<LONG*>(CoTaskMemAlloc(24));
    if (!block) return E_OUTOFMEMORY;
    std::memset(block, 0, 24);
    block[1] = a.parameter1;
    param->pData = block;
  }
  return hr;
}

HRESULT CATVBaseGraph::GetZoomingSourcePosition(RECT* rect) {
  LogMessage(1, "[CATVBaseGraph][GetZoomingSourcePosition][ENTRY]");
  if (!rect) return E_POINTER;
  // Only the real zoom filter can answer this; the Video Scaling emulation gets E_FAIL.
  if (m_ZelkFilters.IsZoomingNull()) return E_FAIL;
  return m_ZelkFilters.GetZoomingSourceRect(rect);
}

// ---- IAudioEffectCtrl (the Wave Effect filter, or the time-shift playback object) ----

namespace {

// `face` is typed IUnknown but holds the interface named by `iid`, so the static_cast inside
// `call` must name that same interface. The reference is held until `call` returns. `playback`
// must not be null; the macros test it first.
template <class Call>
HRESULT ForwardToPlayback(IUnknown* playback, const IID& iid, Call call) {
  ComPtr<IUnknown> face;
  HRESULT hr = playback->QueryInterface(iid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  return call(face.Get());
}

}  // namespace

// While a time-shift playback object is set, it receives the call and its result is returned, even
// if it lacks the interface. The `own` body, with its argument and filter checks, runs only when
// there is no playback object.
#define ATV_AUDIO_EFFECT(name, params, args, own)                                                                  \
  HRESULT CATVBaseGraph::name params {                                                                              \
    if (m_spTimeshiftPlayback)                                                                                      \
      return ForwardToPlayback(m_spTimeshiftPlayback.Get(), IID_IAudioEffectCtrl,                                   \
                               [&](IUnknown* face) { return static_cast<IAudioEffectCtrl*>(face)->name args; });    \
    own                                                                                                             \
  }
ATV_AUDIO_EFFECT(IsAudioEffectSupported, (LONG * supported), (supported), {
  if (!supported) return E_POINTER;
  *supported = m_ZelkFilters.IsWaveEffectNull() ? 0 : 1;
  return S_OK;
})
ATV_AUDIO_EFFECT(GetFrequencyStrength, (LONG * values, LONG count), (values, count), {
  if (m_ZelkFilters.IsWaveEffectNull()) return E_FAIL;
  return m_ZelkFilters.GetWaveEffectSpectrum(values, count);
})
ATV_AUDIO_EFFECT(SetSpectrumAnalyzeState, (LONG state), (state), {
  if (m_ZelkFilters.IsWaveEffectNull()) return E_FAIL;
  return m_ZelkFilters.SetWaveEffectSpectrumState(state);
})
ATV_AUDIO_EFFECT(GetSpectrumAnalyzeState, (LONG * state), (state), {
  if (m_ZelkFilters.IsWaveEffectNull()) return E_FAIL;
  return m_ZelkFilters.GetWaveEffectSpectrumState(state);
})
ATV_AUDIO_EFFECT(SetEq, (LONG enable, void* equaliser), (enable, equaliser), {
  if (m_ZelkFilters.IsWaveEffectNull()) return E_FAIL;
  return m_ZelkFilters.SetWaveEffectEqualizer(enable, static_cast<float*>(equaliser));
})
ATV_AUDIO_EFFECT(GetEq, (LONG * enabled, void* equaliser), (enabled, equaliser), {
  if (m_ZelkFilters.IsWaveEffectNull()) return E_FAIL;
  return m_ZelkFilters.GetWaveEffectEqualizer(enabled, static_cast<float*>(equaliser));
})
#undef ATV_AUDIO_EFFECT

// ---- IOSDCtrl (the Image Mixer's items, or the time-shift playback object) ----

#define ATV_OSD(name, order, params, args, a, b, c)                                                                 \
  HRESULT CATVBaseGraph::name params {                                                                              \
    if (m_spTimeshiftPlayback)                                                                                      \
      return ForwardToPlayback(m_spTimeshiftPlayback.Get(), IID_IOSDCtrl,                                           \
                               [&](IUnknown* face) { return static_cast<IOSDCtrl*>(face)->name args; });            \
    if (m_ZelkFilters.IsImageMixerNull()) return E_FAIL;                                                            \
    return m_ZelkFilters.ImageMixerOsdOperation(order + 2, a, b, c);                                                \
  }
ATV_OSD(GetOsdItemCount, 1, (LONG_PTR a1), (a1), a1, 0, 0)
ATV_OSD(GetOsdItemPos, 2, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
ATV_OSD(InsertOsdItem, 3, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), (a1, a2, a3), a1, a2, a3)
ATV_OSD(AppendOsdItem, 4, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
ATV_OSD(OsdItemOp5, 5, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
ATV_OSD(UpdateOsdItem, 6, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), (a1, a2, a3), a1, a2, a3)
ATV_OSD(ShowOsdItem, 7, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
ATV_OSD(OsdItemOp8, 8, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
ATV_OSD(SetOsdDesignSize, 9, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
ATV_OSD(GetOsdDesignSize, 10, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
ATV_OSD(ClearOsdItem, 11, (LONG_PTR a1), (a1), a1, 0, 0)
ATV_OSD(ClearAllOsdItem, 12, (), (), 0, 0, 0)
#undef ATV_OSD

HRESULT CATVBaseGraph::IsOSDAvailable(LONG* available) {
  // Reports on this graph's own Image Mixer; unlike the item calls above, it doesn't ask the
  // playback object.
  if (!available) return E_POINTER;
  *available = m_ZelkFilters.IsImageMixerNull() ? 0 : 1;
  return S_OK;
}

HRESULT CATVBaseGraph::ConnectVideoRender() {
  // Any earlier mixer is let go first, so each call works with a newly created one.
  m_ZelkFilters.ReleaseImageMixer();
  HRESULT hr = m_ZelkFilters.CreateImageMixer();
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> mixer = m_ZelkFilters.GetImageMixer();
  // No graph, or a graph that refuses the filter, still counts as success; only a failed creation
  // or a failed VMR connection is returned as an error.
  if (!m_pGraphBuilder || FAILED(m_pGraphBuilder->AddFilter(mixer.Get(), CCorvexaFilters::GetImageMixerName())))
    return S_OK;
  ComPtr<IPin> mixerOut;
  GetPinByMediaType(mixer.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &mixerOut);
  // The VMR is tried first and the EVR only when there is no VMR. With neither, the mixer stays in
  // the graph unconnected.
  if (ComPtr<IBaseFilter> vmr = m_MSFilters.GetVMR()) {
    ComPtr<IPin> second;
    GetPin(vmr.Get(), PINDIR_INPUT, 1, &second);
    // Anything but a plain S_OK counts as failure here. The mixer is then taken out again, so it
    // doesn't remain in the graph without a connection.
    if (!mixerOut || !second || m_pGraphBuilder->ConnectDirect(mixerOut.Get(), second.Get(), nullptr) != S_OK) {
      m_pGraphBuilder->RemoveFilter(mixer.Get());
      return E_FAIL;
    }
    return S_OK;
  }
  // The EVR branch ends in S_OK whatever happens, while the VMR branch returns E_FAIL if the mixer
  // can't be connected.
  if (ComPtr<IBaseFilter> evr = m_MSFilters.GetEVR()) {
    ComPtr<IPin> second;
    GetPin(evr.Get(), PINDIR_INPUT, 1, &second);
    if (mixerOut && second)
      m_pGraphBuilder->ConnectDirect(mixerOut.Get(), second.Get(), nullptr);
    else
      m_pGraphBuilder->RemoveFilter(mixer.Get());
  }
  return S_OK;
}
