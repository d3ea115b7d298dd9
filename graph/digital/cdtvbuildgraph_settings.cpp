// Filter settings the next build reads, the on-screen display through the Image Mixer (or the
// playback object), the AC-3 choice and zooming through the Zooming or the Scaling (SZ) filter.
#include <algorithm>
#include <cstring>

#include "graph/core/graph_log.h"
#include "graph/digital/dtv_feature_faces.h"
#include "platform/com/combase.h"

namespace {

// Counts the terminator in the decoder lists, whose entries are cut to 127 characters; StoreChoice
// keeps up to 128 characters of a host's name.
constexpr size_t kNameChars = 128;

// Choice and name (at most 128 characters); a null name stores nullChoice and an empty name.
void StoreChoice(LONG* choice, std::u16string* name, LONG value, LPCWSTR text, LONG nullChoice) {
  // Null and empty differ: null drops the given value in favour of nullChoice, while an empty
  // string keeps the value and stores an empty name.
  if (!text) {
    *choice = nullChoice;
    name->clear();
    return;
  }
  *choice = value;
  std::u16string_view view(text);
  *name = std::u16string(view.substr(0, kNameChars));
}

constexpr GUID kMsMpeg2VideoDecoder{0x212690FB, 0x83E5, 0x4526, {0x8F, 0xD7, 0x74, 0x47, 0x8B, 0x79, 0x39, 0xCD}};
constexpr GUID kMsMpegAudioDecoder{0xE1F1A0B8, 0xBEEE, 0x490D, {0xBA, 0x7C, 0x06, 0x6C, 0x40, 0xB5, 0xE2, 0xB9}};

// The built-in decoders that can be made here, by the name each reports.
std::vector<std::u16string> DecoderList(const GUID& clsid, const char16_t* tableName) {
  // Holds one name or none. The decoder is created only to learn whether it exists and what it
  // calls itself, and is released on return.
  std::vector<std::u16string> list;
  ComPtr<IBaseFilter> decoder;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&decoder))) ||
      !decoder)
    return list;
  FILTER_INFO info{};
  // The table name remains if the filter gives no information or an empty name.
  std::u16string name = tableName;
  if (SUCCEEDED(decoder->QueryFilterInfo(&info))) {
    if (info.achName[0]) name = info.achName;
    // QueryFilterInfo hands out a counted reference to the graph, which would leak if it were not
    // released here.
    if (info.pGraph) info.pGraph->Release();
  }
  list.push_back(name.substr(0, kNameChars - 1));
  return list;
}

HRESULT Rebuild(std::vector<std::u16string>* list, const GUID& clsid, const char16_t* tableName, LONG* count) {
  *list = DecoderList(clsid, tableName);
  // The list has already been rebuilt by now, so a null count is an error but names can still be
  // read afterwards.
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(list->size());
  return S_OK;
}

HRESULT DecoderName(const std::vector<std::u16string>& list, LONG index, WCHAR* name) {
  if (!name) return E_POINTER;
  // Emptied before the index is tested, so the caller finds an empty string even when the call
  // fails.
  name[0] = 0;
  // Until the matching list call has run the list is empty, and each index fails here.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return E_FAIL;
  const std::u16string& entry = list[index];
  // The extra character is the terminator: a name of 30 characters copies 31.
  std::memcpy(name, entry.c_str(), (std::min(entry.size(), kNameChars - 1) + 1) * sizeof(WCHAR));
  // Written at position 127 however short the name is, so the caller's buffer must hold 128
  // characters.
  name[kNameChars - 1] = 0;
  return S_OK;
}

}  // namespace

using GS = CDTVBuildGraph::SettingFace;

HRESULT GS::SetVideoDecoderType(LONG mask) {
  // Goes to a different member from the one SetDataServices writes, so the two masks do not
  // overwrite each other.
  g_.m_nDataServices = mask;
  return S_OK;
}
HRESULT GS::SetVideoRender(LONG renderer) {
  // A refused value leaves the earlier choice in place.
  if (renderer > 4) return E_NOTIMPL;
  g_.m_nVideoRendererType = renderer;
  return S_OK;
}
HRESULT GS::SetTimeshiftMode(LONG value) {
  g_.m_nTimeshiftMode = value;
  return S_OK;
}
HRESULT GS::SetDataServices(LONG mask) {
  g_.m_nSbeDataServices = mask;
  return S_OK;
}
HRESULT GS::SetVideoDecoder(LONG kind, LPCWSTR name) {
  // With a null name the kind is ignored: SetVideoDecoder(0, nullptr) stores 1 and clears the
  // name. RecordWindowsMedia reads the audio twin of this pair to choose between the built-in
  // decoder and one found by name.
  StoreChoice(&g_.m_bZelkVideoDecoder, &g_.m_szVideoDecoderName, kind, name, 1);
  return S_OK;
}
HRESULT GS::SetAudioDecoder(LONG kind, LPCWSTR name) {
  StoreChoice(&g_.m_bZelkAudioDecoder, &g_.m_szAudioDecoderName, kind, name, 1);
  return S_OK;
}
HRESULT GS::SetOSDMode(LONG mode) {
  g_.m_nOSDMode = mode;
  return S_OK;
}
HRESULT GS::SetFilterChoiceA(LONG kind, LPCWSTR name) {
  // This choice has members of its own; B, C and D share an array, at positions 0, 1 and 2.
  StoreChoice(&g_.m_bZelkH264Decoder, &g_.m_szH264DecoderName, kind, name, 1);
  return S_OK;
}
HRESULT GS::SetFilterChoiceB(LONG kind, LPCWSTR name) {
  StoreChoice(&g_.m_lFilterChoice[0], &g_.m_szFilterChoiceName[0], kind, name, 1);
  return S_OK;
}
HRESULT GS::SetFilterChoiceC(LONG kind, LPCWSTR name) {
  // For C and D a null name stores 0, where A and B store 1.
  StoreChoice(&g_.m_lFilterChoice[1], &g_.m_szFilterChoiceName[1], kind, name, 0);
  return S_OK;
}
HRESULT GS::SetFilterChoiceD(LONG kind, LPCWSTR name) {
  StoreChoice(&g_.m_lFilterChoice[2], &g_.m_szFilterChoiceName[2], kind, name, 0);
  return S_OK;
}
HRESULT GS::SetFilterOption(LONG value) {
  // Position 3 of the same array holds a bare value, with no name beside it.
  g_.m_lFilterChoice[3] = value;
  return S_OK;
}
HRESULT GS::GetVideoDecoderList(LONG* count) {
  // Has to run before GetVideoDecoderName, which reads only the stored list. A further call
  // replaces that list, so indexes from an earlier one may no longer fit.
  return Rebuild(&g_.m_videoDecoderList, kMsMpeg2VideoDecoder, u"Microsoft MPEG-2 Video Decoder", count);
}
HRESULT GS::GetVideoDecoderName(LONG index, WCHAR* name) { return DecoderName(g_.m_videoDecoderList, index, name); }
HRESULT GS::GetAudioDecoderList(LONG* count) {
  return Rebuild(&g_.m_audioDecoderList, kMsMpegAudioDecoder, u"Microsoft MPEG-1/DD Audio Decoder", count);
}
HRESULT GS::GetAudioDecoderName(LONG index, WCHAR* name) { return DecoderName(g_.m_audioDecoderList, index, name); }
// The four choices can be set but not listed; these methods leave their arguments untouched.
HRESULT GS::GetFilterChoiceAList(LONG*) { return E_NOTIMPL; }
HRESULT GS::GetFilterChoiceAName(LONG, WCHAR*) { return E_NOTIMPL; }
HRESULT GS::GetFilterChoiceBList(LONG*) { return E_NOTIMPL; }
HRESULT GS::GetFilterChoiceBName(LONG, WCHAR*) { return E_NOTIMPL; }
HRESULT GS::GetFilterChoiceCList(LONG*) { return E_NOTIMPL; }
HRESULT GS::GetFilterChoiceCName(LONG, WCHAR*) { return E_NOTIMPL; }
HRESULT GS::GetFilterChoiceDList(LONG*) { return E_NOTIMPL; }
HRESULT GS::GetFilterChoiceDName(LONG, WCHAR*) { return E_NOTIMPL; }

// ---- on-screen display ----

#define DTV_OSD_SLOT(Slot, position, params, args, a, b, c)                                   \
  HRESULT CDTVBuildGraph::OsdFace::Slot params {                                              \
    DTV_FORWARD_TO_PLAYBACK(IOSDCtrl, Slot args)                                              \
    if (g_.m_ZelkFilters.IsImageMixerNull()) return E_FAIL;                                   \
    return g_.m_ZelkFilters.ImageMixerOsdOperation(position, a, b, c);                        \
  }
// Each line makes one method that tries the playback object first and then the local Image Mixer,
// failing if there is no mixer. The number selects the mixer operation and unused arguments are
// passed as 0: GetOsdItemPos ends as ImageMixerOsdOperation(4, a1, a2, 0). LONG_PTR lets an
// argument carry either a number or a pointer.
DTV_OSD_SLOT(GetOsdItemCount, 3, (LONG_PTR a1), (a1), a1, 0, 0)
DTV_OSD_SLOT(GetOsdItemPos, 4, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
DTV_OSD_SLOT(InsertOsdItem, 5, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), (a1, a2, a3), a1, a2, a3)
DTV_OSD_SLOT(AppendOsdItem, 6, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
DTV_OSD_SLOT(OsdItemOp5, 7, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
DTV_OSD_SLOT(UpdateOsdItem, 8, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), (a1, a2, a3), a1, a2, a3)
DTV_OSD_SLOT(ShowOsdItem, 9, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
DTV_OSD_SLOT(OsdItemOp8, 10, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
DTV_OSD_SLOT(SetOsdDesignSize, 11, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
DTV_OSD_SLOT(GetOsdDesignSize, 12, (LONG_PTR a1, LONG_PTR a2), (a1, a2), a1, a2, 0)
DTV_OSD_SLOT(ClearOsdItem, 13, (LONG_PTR a1), (a1), a1, 0, 0)
DTV_OSD_SLOT(ClearAllOsdItem, 14, (), (), 0, 0, 0)
#undef DTV_OSD_SLOT

// Answered by the local Image Mixer even while the playback object exists.
HRESULT CDTVBuildGraph::OsdFace::IsOSDAvailable(LONG* available) {
  if (!available) return E_POINTER;
  *available = g_.m_ZelkFilters.IsImageMixerNull() ? 0 : 1;
  return S_OK;
}

// ---- AC-3 ----

HRESULT CDTVBuildGraph::AC3Face::EnableAC3Support(BOOL enable) {
  LogMessage(1, "[CDTVBuildGraph][EnableAC3Support][ENTRY] bEnable = %s", enable ? "Yes" : "No");
  // Only the flag changes. The record branches read it while they build, so the record chain of a
  // graph already built keeps its decoders.
  g_.m_bAC3Support = enable ? 1 : 0;
  return S_OK;
}

// ---- zooming ----

HRESULT CDTVBuildGraph::InsertZoomingFilter(IPin* upstream, IPin** out) {
  // Puts the Zooming filter behind upstream and returns its output pin. Zooming is optional, so
  // S_OK alone does not mean it was inserted.
  if (!upstream || !out) return E_POINTER;
  ComPtr<IBaseFilter> zooming = m_ZelkFilters.GetZooming();
  // Here and at the two exits below, out is left unwritten. The caller should set its pin to null
  // beforehand and carry on from upstream if it is still null.
  if (!zooming || !m_pGraphBuilder) return S_OK;
  if (FAILED(m_pGraphBuilder->AddFilter(zooming.Get(), CCorvexaFilters::GetZoomingName()))) return S_OK;
  ComPtr<IPin> input;
  if (FAILED(CBaseGraph::GetPin(zooming.Get(), PINDIR_INPUT, 0, &input)) ||
      FAILED(m_pGraphBuilder->ConnectDirect(upstream, input.Get(), nullptr)))
    return S_OK;
  return CBaseGraph::GetPin(zooming.Get(), PINDIR_OUTPUT, 0, out);
}

HRESULT CDTVBuildGraph::GetZoomingSourcePosition(RECT* rect) {
  LogMessage(1, "[CDTVBuildGraph][GetZoomingSourcePosition][ENTRY]");
  if (!rect) return E_POINTER;
  // Only the Zooming filter can answer this; with the Scaling (SZ) filter alone the call fails.
  if (m_ZelkFilters.IsZoomingNull()) return E_FAIL;
  return m_ZelkFilters.GetZoomingSourceRect(rect);
}

using ZF = CDTVBuildGraph::ZoomFace;

HRESULT ZF::SetZoomingFuncEnable(BOOL enable) {
  LogMessage(1, "[CDTVBuildGraph][EnableZoomingFunc][ENTRY] bEnable = %d", enable);
  // Kept as a wish only; no filter is created or removed here.
  g_.m_bZoomingEnable = enable ? 1 : 0;
  return S_OK;
}

HRESULT ZF::IsZoomingFuncAvailable(LONG* available) {
  LogMessage(1, "[CDTVBuildGraph][IsZoomingFuncAvailable][ENTRY]");
  // The answer depends on which filters exist, not on the flag set by SetZoomingFuncEnable.
  if (!available) return E_POINTER;
  *available = (!g_.m_ZelkFilters.IsZoomingNull() || !g_.m_ZelkFilters.IsVideoScalingSZNull()) ? 1 : 0;
  return S_OK;
}

HRESULT ZF::GetZoomingCapability(LONG* capability) {
  LogMessage(1, "[CDTVBuildGraph][GetZoomingCapability][ENTRY]");
  if (!capability) return E_POINTER;
  // The Zooming filter comes first when both exist, and the two parameter methods below keep the
  // same order.
  if (!g_.m_ZelkFilters.IsZoomingNull()) return g_.m_ZelkFilters.GetZoomingCapability(capability);
  // The scaling filter is not asked: its answer is a fixed value. With the top bit set it is
  // negative as a LONG, so callers should test bits rather than compare sizes.
  if (!g_.m_ZelkFilters.IsVideoScalingSZNull()) {
    *capability = static_cast<LONG>(0x8000003F);
    return S_OK;
  }
  return E_FAIL;
}

// Passes the parameters on to the Zooming filter, or translates them for the scaling filter by
// reading its present geometry and algorithm, changing what the mode calls for and writing both
// back.
HRESULT ZF::SetZoomingParam(ZoomParam* p) {
  if (!p) return E_POINTER;
  LogMessage(1, "[CDTVBuildGraph][SetZoomingParam][ENTRY] lZoomMode = 0x%x", p->lZoomMode);
  LogMessage(1, "[CDTVBuildGraph][SetZoomingParam][ENTRY] lDataSize = %d", p->lDataSize);
  // Only what the pointer and the size cover is read.
  const LONG* data = static_cast<const LONG*>(p->pData);
  // Sizes are in bytes: 4 covers the first LONG and 8 the first two. With a size of 6 only data[0]
  // may be read.
  const bool hasFidelity = data && p->lDataSize >= 4;
  const bool hasNoChange = data && p->lDataSize >= 8;
  if (p->lDataSize != 0) {
    LogMessage(1, "[CDTVBuildGraph][SetZoomingParam][ENTRY] lFidelity = %d", hasFidelity ? data[0] : 0);
    LogMessage(1, "[CDTVBuildGraph][SetZoomingParam][ENTRY] lNoChangePercentage = %d", hasNoChange ? data[1] : 0);
  }
  if (!g_.m_ZelkFilters.IsZoomingNull()) return g_.m_ZelkFilters.SetZoomingParam(p);
  if (g_.m_ZelkFilters.IsVideoScalingSZNull()) return E_FAIL;
  // The input size and first aspect ratio read here are written back unchanged; only the output
  // size and the second ratio may differ.
  ScalingGeometry a{};
  g_.m_ZelkFilters.GetScalingSize(&a);
  const LONG mode = p->lZoomMode;
  LONG aspectX, aspectY;
  // Modes 4 and 8 ask for 16:9, modes 16 and 32 for 16:10. Any other mode repeats the first ratio,
  // so the picture keeps its shape.
  if (mode == 4 || mode == 8) {
    aspectX = 16, aspectY = 9;
  } else if (mode == 16 || mode == 32) {
    aspectX = 16, aspectY = 10;
  } else {
    aspectX = a.firstAspectX, aspectY = a.firstAspectY;
  }
  LONG width = a.outputWidth, height = a.outputHeight;
  // Both sides must be small for the change: 720x576 becomes 1920x1080, while 1280x600 stays
  // because its width already reaches the limit.
  if (width < 1280 && height < 720) width = 1920, height = 1080;
  HRESULT hr = g_.m_ZelkFilters.SetScalingSize(a.inputWidth, a.inputHeight, width, height, a.firstAspectX,
                                                a.firstAspectY, aspectX, aspectY);
  ScalingAlgorithm b{};
  g_.m_ZelkFilters.GetScalingAlgorithm(&b);
  // Two codes are kept as they are; any other, including the zero left by a failed read, becomes
  // the default. This has to come before the sharpness test below, which depends on the final
  // code.
  if (b.code != 0x10000002 && b.code != 0x11000001) b.code = 0x10000001;
  // Record positions: [1] reserved, [2] the no-change percentage, [3] and [5] cleared.
  if (p->lDataSize > 23 && hasNoChange) b.parameter1 = data[1];
  // The percentage survives only in modes 8 and 32. With a 24-byte block and data[1] at 20, mode 8
  // sets 20 and mode 4 sets 0. In mode 8 a shorter block leaves the filter's present value.
  if (mode != 8 && mode != 32) b.parameter1 = 0;
  if (b.code == 0x10000001) b.lSharpnessEnhancement = 0;
  b.reserved = nullptr;
  b.parameter2 = 0;
  b.value6 = 0;
  hr = g_.m_ZelkFilters.SetScalingAlgorithm(b);
  return hr;
}

// Reads the settings back from whichever filter is in use. From the scaling filter the mode can
// only be inferred from the aspect ratio, so it need not equal the one that was set.
HRESULT ZF::GetZoomingParam(ZoomParam* p) {
  LogMessage(1, "[CDTVBuildGraph][GetZoomingParam][ENTRY]");
  if (!p) return E_POINTER;
  if (!g_.m_ZelkFilters.IsZoomingNull()) return g_.m_ZelkFilters.GetZoomingParam(p);
  if (g_.m_ZelkFilters.IsVideoScalingSZNull()) return E_FAIL;
  ScalingGeometry a{};
  HRESULT hr = g_.m_ZelkFilters.GetScalingSize(&a);
  // Modes 4 and 8 both set 16:9, so either reads back as 8; likewise 16 and 32 read back as 32.
  // With another ratio lZoomMode keeps what the caller had put there.
  if (a.lAspectX == 16 && a.lAspectY == 9) p->lZoomMode = 8;
  if (a.lAspectX == 16 && a.lAspectY == 10) p->lZoomMode = 32;
  ScalingAlgorithm b{};
  hr = g_.m_ZelkFilters.GetScalingAlgorithm(&b);
  // The caller asks for the data block by giving at least 24 as the size; with less, pData is not
  // changed.
  if (p->lDataSize > 23) {
    // Ownership passes to the caller, who frees the block with CoTaskMemFree. It replaces whatever
    // pData held, so a caller with a buffer of its own there must keep another pointer to it.
    auto* data = static_cast<LONG*>(CoTaskMemAlloc(24));
    if (!data) return E_OUTOFMEMORY;
    // Of the six values only the second, the no-change percentage, is filled in; the others read
    // as zero.
    std::memset(data, 0, 24);
    data[1] = b.parameter1;
    p->pData = data;
  }
  return hr;
}
