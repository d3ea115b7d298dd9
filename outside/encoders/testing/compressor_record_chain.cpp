/*
 * Finds compressors by their display name and wires them between the source pins and an AVI or WAV
 * tail. There are two lookups: one walks a device category and compares friendly names, the other
 * searches a filter graph's collection of registered filters. Compress picks the lookup for the
 * audio side, connects the filter and then chooses its output format. The two wiring functions
 * only return callables that hold copies of their settings; nothing is created until such a
 * callable is run on a graph.
 */
#include "outside/encoders/testing/compressor_record_chain.h"

#include "outside/encoders/testing/graph_helpers.h"
#include "outside/encoders/testing/stock_record_chain.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/collection_interfaces.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/compressor_interfaces.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_interfaces.h"

using namespace recording_chain;

// Walks the category and binds the first device whose FriendlyName equals the name exactly, case
// included. The result of that bind is returned as it is, so a match that fails to bind ends the
// search. *filter is null on the failures before the bind.
HRESULT BindCompressor(REFGUID category, const std::u16string& name, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  RegisterCompressorClasses();
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(devices.GetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  // An empty category answers S_FALSE, which SUCCEEDED would accept, so the test is against S_OK.
  if (devices->CreateClassEnumerator(category, monikers.GetAddressOf(), 0) != S_OK || !monikers) return E_FAIL;
  IMoniker* moniker = nullptr;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IMoniker> held;
    // Takes over the reference Next handed out, so each way out of the loop body, the continue
    // included, releases it.
    held.Attach(moniker);
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()))))
      continue;
    VARIANT value;
    VariantInit(&value);
    // The type is tested before bstrVal is read, because the VARIANT is a union. The answer is
    // kept in a bool since VariantClear frees the string next.
    bool same = SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal &&
                name == value.bstrVal;
    VariantClear(&value);
    if (same) return moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  }
  return E_FAIL;
}

// Uses a throwaway filter graph for its list of registered filters, lets the matching entry create
// the filter, then takes the filter out of that graph again. Entries that can't be read are
// skipped, but once the name has matched, a failure ends the search with E_FAIL.
HRESULT CreateRegisteredFilterByName(const std::u16string& name, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  RegisterCompressorClasses();
  RegisterStockClassObjects();
  ComPtr<IMediaControl> control;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IMediaControl,
                                reinterpret_cast<void**>(control.GetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> items;
  if (FAILED(hr = control->get_RegFilterCollection(items.GetAddressOf()))) return hr;
  auto collection = Query<IAMCollection>(items.Get());
  LONG count = 0;
  if (!collection || FAILED(collection->get_Count(&count))) return E_FAIL;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> item;
    if (FAILED(collection->Item(i, item.GetAddressOf()))) continue;
    auto info = Query<IRegFilterInfo>(item.Get());
    BSTR itemName = nullptr;
    if (!info || FAILED(info->get_Name(&itemName))) continue;
    // Compared before the string is freed; itemName must not be used after that.
    bool same = itemName && name == itemName;
    SysFreeString(itemName);
    if (!same) continue;
    ComPtr<IUnknown> made;
    if (FAILED(info->Filter(made.GetAddressOf()))) return E_FAIL;
    // The entry yields a filter info object, not the filter itself, so the filter takes one more
    // step to reach.
    auto filterInfo = Query<IFilterInfo>(made.Get());
    ComPtr<IUnknown> object;
    if (!filterInfo || FAILED(filterInfo->get_Filter(object.GetAddressOf()))) return E_FAIL;
    ComPtr<IBaseFilter> base = Query<IBaseFilter>(object.Get());
    if (!base) return E_FAIL;
    // Out of the temporary graph, so the caller adds it to its own.
    ComPtr<IGraphBuilder> graph = Query<IGraphBuilder>(control.Get());
    if (graph) graph->RemoveFilter(base.Get());
    *filter = base.Detach();
    return S_OK;
  }
  return E_FAIL;
}

// Rate and channel count must match exactly, while zero bits or bytesPerSecond accept anything.
// For example, 44100, 2, 0 and 16000 take the first 44.1 kHz stereo format of 16000 bytes per
// second, which is 128 kbit/s. With no match the pin's format is left alone and
// VFW_E_INVALIDMEDIATYPE comes back.
HRESULT SetCompressorFormat(IPin* output, const AudioCompression& audio) {
  auto config = Query<IAMStreamConfig>(output);
  if (!config) return E_NOINTERFACE;
  int count = 0, size = 0;
  HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps{};
    if (config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK || !type) continue;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    bool match = type->formattype == FORMAT_WaveFormatEx && wf && wf->nSamplesPerSec == audio.rate &&
                 wf->nChannels == audio.channels && (audio.bits == 0 || wf->wBitsPerSample == audio.bits) &&
                 (audio.bytesPerSecond == 0 || wf->nAvgBytesPerSec == audio.bytesPerSecond);
    // Set before the type is freed, as both type and wf point into that memory. The match is
    // remembered in a bool, so the type is freed whether or not SetFormat succeeds, and a failed
    // SetFormat is not followed by a try of later formats.
    if (match) hr = config->SetFormat(type);
    DeleteMediaType(type);
    if (match) return hr;
  }
  return VFW_E_INVALIDMEDIATYPE;
}

namespace {

// The audio pin through the compressor; `out` is its output.
HRESULT Compress(IGraphBuilder* graph, IPin* audio, const AudioCompression& compression, IPin** out) {
  ComPtr<IBaseFilter> compressor;
  HRESULT hr;
  // Three ways to get the filter: the ACM wrapper by class id, LAME out of the registered filters,
  // and any other name out of the audio compressor category.
  if (compression.name == kACMWrapperName) {
    RegisterCompressorClasses();
    hr = CreateFilter(CLSID_ACMWrapper, compressor.GetAddressOf());
  } else if (compression.name == kLameAudioEncoderName) {
    hr = CreateRegisteredFilterByName(compression.name, compressor.GetAddressOf());
  } else {
    hr = BindCompressor(CLSID_AudioCompressorCategory, compression.name, compressor.GetAddressOf());
  }
  if (FAILED(hr)) return hr;
  if (FAILED(hr = graph->AddFilter(compressor.Get(), compression.name.c_str()))) return hr;
  ComPtr<IPin> in = PinOf(compressor.Get(), PINDIR_INPUT, 0), output = PinOf(compressor.Get(), PINDIR_OUTPUT, 0);
  if (!in || !output) return E_FAIL;
  // Connected before the output format is chosen, so the compressor already knows its input when
  // it is asked for its formats.
  if (FAILED(hr = graph->ConnectDirect(audio, in.Get(), nullptr))) return hr;
  if (compression.rate != 0 && FAILED(hr = SetCompressorFormat(output.Get(), compression))) return hr;
  *out = output.Detach();
  return S_OK;
}

}  // namespace

ChainWiring CompressedAviWiring(const std::u16string& videoCompressor, double quality, const AudioCompression& audio) {
  return [videoCompressor, quality, audio](IGraphBuilder* graph, IPin* video, IPin* sound, IPin** out) -> HRESULT {
    if (!out) return E_POINTER;
    // Starts as the source's own pin, so with no video compressor named the raw video goes on to
    // the AVI tail.
    ComPtr<IPin> videoOut(video), audioOut;
    HRESULT hr;
    if (!videoCompressor.empty()) {
      ComPtr<IBaseFilter> compressor;
      if (FAILED(hr = BindCompressor(CLSID_VideoCompressorCategory, videoCompressor, compressor.GetAddressOf())))
        return hr;
      graph->AddFilter(compressor.Get(), videoCompressor.c_str());
      ComPtr<IPin> in = PinOf(compressor.Get(), PINDIR_INPUT, 0);
      // When the input pin is missing, hr still holds the success of the bind, so E_FAIL is put in
      // its place.
      if (!in || FAILED(hr = graph->ConnectDirect(video, in.Get(), nullptr))) return FAILED(hr) ? hr : E_FAIL;
      videoOut = PinOf(compressor.Get(), PINDIR_OUTPUT, 0);
      auto compression = Query<IAMVideoCompression>(videoOut.Get());
      LONG caps = 0;
      // Only the capability flags are asked for; the other outputs are null. The quality is set
      // just where the compressor says it has one, and a compressor without the interface keeps
      // its default without failing the chain.
      if (compression && SUCCEEDED(compression->GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, &caps)) &&
          (caps & CompressionCaps_CanQuality))
        compression->put_Quality(quality);
    }
    if (FAILED(hr = Compress(graph, sound, audio, audioOut.GetAddressOf()))) return hr;
    return AviWiring()(graph, videoOut.Get(), audioOut.Get(), out);
  };
}

ChainWiring CompressedWavWiring(const AudioCompression& audio) {
  return [audio](IGraphBuilder* graph, IPin* video, IPin* sound, IPin** out) -> HRESULT {
    if (!out) return E_POINTER;
    ComPtr<IPin> audioOut;
    HRESULT hr = Compress(graph, sound, audio, audioOut.GetAddressOf());
    if (FAILED(hr)) return hr;
    // LAME's output needs no WAV container, so its pin is handed out for the caller's sink to take
    // directly.
    if (audio.name == kLameAudioEncoderName) {
      *out = audioOut.Detach();  // a raw MP3 stream
      return S_OK;
    }
    return WavWiring()(graph, video, audioOut.Get(), out);
  };
}
