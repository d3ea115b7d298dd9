/*
 * Publishes filter classes to COM inside this process from one static table. For each row served
 * here a maker function is chosen, either a real filter's constructor or a recorder built from the
 * row's interface list, and wrapped in a class factory that CoCreateInstance then reaches. The
 * factory asks the script before it builds anything, so a test can refuse a creation outright.
 * Rows not served here still give their interface list to MakerStandInInterfaces, but registering
 * them takes a call to RegisterRecordingStandIn.
 */
#include "outside/makerfilters/maker_filters.h"

#include <functional>
#include <mutex>

#include "interfaces/decoder_interfaces.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/recording_filters.h"
#include "interfaces/subtitle_interfaces.h"
#include "interfaces/vchip_interfaces.h"
#include "outside/makerfilters/audio_mixer_filter.h"
#include "outside/makerfilters/image_mixer_filter.h"
#include "outside/makerfilters/downscale_filter.h"
#include "outside/makerfilters/file_write_filter.h"
#include "outside/makerfilters/pause_filters.h"
#include "outside/makerfilters/recording_filter.h"
#include "outside/makerfilters/snapshot_filter.h"
#include "outside/makerfilters/stream_count_filter.h"
#include "outside/makerfilters/timeshift_filter.h"
#include "outside/makerfilters/uyvy_converter_filter.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/core/evr_interfaces.h"

namespace {

using MakeFilter = std::function<CUnknown*(const CLSID& clsid, HRESULT* phr)>;

using MakeReal = CUnknown* (*)(HRESULT* phr);

// Gives each filter constructor the same plain function type, so that a table row can hold it as a
// pointer. Filter must be constructible from an HRESULT* alone.
template <class Filter>
CUnknown* makeReal(HRESULT* phr) {
  // A constructor may report failure through phr and still leave an object, which CreateInstance
  // then has to release.
  return new Filter(phr);
}

// A row with a real filter keeps its interface list too: MakerStandInInterfaces returns it,
// although the class is then not served by a recorder.
struct StandInRow {
  const CLSID* clsid;
  std::vector<IID> iids;  // what its recording stand-in answers
  bool servedHere;        // false: the real filter lives in another library
  MakeReal real = nullptr;  // the real filter served here; else the recording stand-in
};

// Every maker class the graph library's catalogue creates, with the private interfaces of its
// operations.
const std::vector<StandInRow>& standInRows() {
  // Built on the first call, which a function-local static makes thread-safe, and const
  // afterwards, so references to its rows stay valid.
  static const std::vector<StandInRow> rows = {
      {&CLSID_CorvexaVideoRenderer, {IID_IVideoRendererControl}, true},
      {&CLSID_CorvexaSnapshot, {IID_ISnapshotFilter, IID_ISnapshotFilterW}, true, makeReal<CSnapshotFilter>},
      {&CLSID_CorvexaVideoEncoder, {IID_IVideoEncoderRateControl, IID_IVideoEncoderStream, IID_IVideoEncoderOption}, false},
      {&CLSID_CorvexaAudioEncoder, {IID_IAudioEncoderParams, IID_IMp3EncoderParams}, false},
      {&CLSID_CorvexaVideoDecoder,
       {IID_IVideoDecoderImage, IID_IVideoDecoderSettings, IID_IVideoDecoderStatsData},
       false},
      {&CLSID_CorvexaAudioDecoder, {}, false},
      {&CLSID_CorvexaAudioDecoderNonAC3, {}, false},
      {&CLSID_CorvexaMultiplexer, {IID_IMultiplexerProperties}, false},
      {&CLSID_CorvexaDemultiplexer, {}, true},
      {&CLSID_CorvexaTimeShift, {IID_ITimeShiftFilter, IID_ITimeShiftFile, IID_ITimeShiftRetune}, true,
       makeReal<CTimeShiftFilter>},
      {&CLSID_CorvexaFileWrite, {IID_IFileWriteControl, IID_IFileWriteCallback, IID_IFileWriteName}, true,
       makeReal<CFileWriteFilter>},
      {&CLSID_CorvexaPauseVideo, {IID_IPauseVideo}, true, makeReal<CPauseVideoFilter>},
      {&CLSID_CorvexaPauseAudio, {IID_IPauseAudio, IID_IPauseAudio2}, true, makeReal<CPauseAudioFilter>},
      {&CLSID_CorvexaDownScale, {IID_IDownScaleMode, IID_IDownScaleSize}, true, makeReal<CDownScaleFilter>},
      {&CLSID_CorvexaNoiseReduction, {IID_INoiseReduction}, true},
      {&CLSID_CorvexaNoiseReductionFallback, {IID_INoiseReduction}, true},
      {&CLSID_CorvexaCCDump, {IID_ICCDump, IID_ICCDumpW}, true},
      {&CLSID_CorvexaTeletextFilter, {IID_ITeletextFilter}, false},
      {&CLSID_CorvexaAudioMixer, {IID_IAudioMixer}, true, makeReal<CAudioMixerFilter>},
      {&CLSID_CorvexaDirectToDisc, {}, true},
      {&CLSID_CorvexaConvertYUY2, {}, true},
      {&CLSID_CorvexaUYVYToYUY2, {}, true, makeReal<CUYVYToYUY2Filter>},
      {&CLSID_CorvexaStreamCount, {IID_IStreamCount, IID_IStreamCountEvents}, true, makeReal<CStreamCountFilter>},
      {&CLSID_CorvexaAACEncoder, {IID_IAACEncoderParams}, false},
      {&CLSID_CorvexaAACDecoder, {}, false},
      {&CLSID_CorvexaH264Encoder, {IID_IH264EncoderProperties}, false},
      {&CLSID_CorvexaH264Decoder,
       {IID_IH264DecoderImage, IID_IH264DecoderSettings, IID_IH264DecoderDeinterlace, IID_IH264DecoderStatistics,
        IID_IVideoDecoderStatsData},
       false},
      {&CLSID_CorvexaMP4Multiplexer, {IID_IMP4MultiplexerProperties}, false},
      {&CLSID_CorvexaMP4Demultiplexer, {}, true},
      {&CLSID_CorvexaWavDest, {}, true},
      {&CLSID_CorvexaWaveEffect, {IID_IWaveEffect, IID_IDTVCCDecoder}, true},
      {&CLSID_CorvexaAmsSender, {IID_IAmsTransport, IID_IAmsStream, IID_IAmsRtspControl}, true},
      {&CLSID_CorvexaVideoScaler, {IID_IVideoScaler}, true},
      {&CLSID_CorvexaImageMixer, {IID_IImageMixer}, true, makeReal<CImageMixerFilter>},
      {&CLSID_CorvexaZooming, {IID_IZooming}, true},
      {&CLSID_CorvexaVideoEnhancement, {IID_IVideoEnhancement}, true},
      {&CLSID_CorvexaPlugIn, {IID_IPlugInFilter}, true},
      {&CLSID_CorvexaDTVCCDecoder, {IID_IDTVCCDecoder}, false},
      {&CLSID_CorvexaMpeg2Encoder, {}, false},
      {&CLSID_CorvexaEvr3dPresenter, {IID_IMFVideoPresenter, IID_I3DControl}, true},
      {&CLSID_Corvexa3DConverter, {IID_IConverter3D}, true},
      {&CLSID_ZelkVideoProcessor, {IID_I3DControl}, true},
      {&CLSID_ZelkVideoProcessorFallback, {IID_I3DControl}, true},
      {&CLSID_CorvexaVideoScalingSZ, {IID_IGpuScaling}, true},
      {&CLSID_VChipDecoder, {IID_IZelkVChipDecoder}, false},
  };
  return rows;
}

// One class: a creation function, and the script's say before it.
class MakerClassFactory final : public ComObject<IClassFactory> {
 public:
  MakerClassFactory(const CLSID& clsid, MakeFilter make) : clsid_(clsid), make_(std::move(make)) {}

  // Works in the order script, constructor, query, script. A scripted failure returns before a
  // filter exists; a scripted success such as S_FALSE waits until the object has been handed out
  // and then replaces the query's result.
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The maker functions take no outer unknown, so there is nothing to pass an aggregating owner
    // to.
    if (outer) return CLASS_E_NOAGGREGATION;
    std::optional<HRESULT> scripted = ScriptedMakerCreation(clsid_);
    if (scripted && FAILED(*scripted)) return *scripted;
    HRESULT hr = S_OK;
    CUnknown* object = make_(clsid_, &hr);
    // The constructor's own error is preferred; a null object without one counts as lack of
    // memory.
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // A CUnknown starts with a count of zero. This reference holds it through the query, which
    // adds the caller's own; after the release the count is 1 on success, or 0 after a failure,
    // which deletes the filter.
    object->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    // A scripted failure has already returned above, so only success codes get this far.
    if (SUCCEEDED(hr) && scripted) hr = *scripted;
    return hr;
  }
  // No lock count is kept, since the factory stays registered whatever clients ask.
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  CLSID clsid_;
  MakeFilter make_;
};

// COM takes its own reference to the factory, so it outlives the local pointer.
HRESULT registerClass(const CLSID& clsid, MakeFilter make) {
  ComPtr<MakerClassFactory> factory = MakeComObject<MakerClassFactory>(clsid, std::move(make));
  if (!factory) return E_OUTOFMEMORY;
  // The cookie matters only to CoRevokeClassObject, which is not called here: a registration is
  // meant to last.
  DWORD cookie = 0;
  return CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

// The lambda owns its copy of the list, so each later creation gets the same interfaces whatever
// becomes of the caller's vector.
MakeFilter recordingMaker(std::vector<IID> iids) {
  return [iids = std::move(iids)](const CLSID& clsid, HRESULT* phr) -> CUnknown* {
    return new CRecordingMakerFilter(clsid, iids, phr);
  };
}

}  // namespace

// Looks through served and unserved rows alike and compares identifiers by value, so the caller's
// CLSID need not be the table's own constant.
std::vector<IID> MakerStandInInterfaces(const CLSID& clsid) {
  for (const StandInRow& row : standInRows())
    if (*row.clsid == clsid) return row.iids;
  return {};
}

HRESULT RegisterRecordingStandIn(const CLSID& clsid, const std::vector<IID>& iids) {
  return registerClass(clsid, recordingMaker(iids));
}

// call_once makes concurrent first callers wait until the whole table has been gone through; later
// calls get the stored result of that one pass.
HRESULT RegisterMakerFilters() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    for (const StandInRow& row : standInRows()) {
      // Leaves the class free for the library that holds the real filter.
      if (!row.servedHere) continue;
      MakeFilter make = recordingMaker(row.iids);
      // The recorder is the default and a real filter replaces it. The identifier is dropped here
      // because the real constructors do not take one.
      if (row.real) make = [real = row.real](const CLSID&, HRESULT* phr) { return real(phr); };
      HRESULT hr = registerClass(*row.clsid, std::move(make));
      // Keeps the first failure and goes on: if the third and ninth registrations fail, the
      // third's code is returned and the rows after it are still tried.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  });
  return result;
}
