/*
 * Makes the wiring functions that attach a writer filter to a capture graph for AVI, WAV or ASF
 * recording. Calling one only returns a lambda; the filter is created, added and connected when
 * that lambda is run with a graph and the source's pins. The AVI and WAV lambdas hand back an
 * output pin for a file writer, while the ASF lambda gives a null pin because its filter writes
 * the file itself. Both ASF forms share one helper and differ only in how they set the profile.
 */
#include "outside/encoders/testing/stock_record_chain.h"

#include <functional>

#include <vector>

#include "outside/encoders/testing/graph_helpers.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/dshow/core/stock_interfaces.h"

using namespace recording_chain;

ChainWiring AviWiring() {
  return [](IGraphBuilder* graph, IPin* video, IPin* audio, IPin** out) -> HRESULT {
    if (!out) return E_POINTER;
    // Registration runs ahead of CreateFilter, and a failure here returns while the graph is still
    // untouched.
    HRESULT hr = RegisterRecordClassObjects();
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> mux;
    if (FAILED(hr = CreateFilter(CLSID_AviDest, mux.GetAddressOf()))) return hr;
    // ConnectDirect needs both filters in the same graph, so the mux goes in before any pin is
    // joined.
    graph->AddFilter(mux.Get(), kAviMuxName);
    if (auto interleaving = Query<IConfigInterleaving>(mux.Get())) interleaving->put_Mode(INTERLEAVE_FULL);
    ComPtr<IPin> first = PinOf(mux.Get(), PINDIR_INPUT, 0);
    if (!first) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(video, first.Get(), nullptr))) return hr;
    // Looked up only after the video is connected, since the mux offers its next input once the
    // previous one is taken.
    ComPtr<IPin> second = PinOf(mux.Get(), PINDIR_INPUT, 1);
    if (!second) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(audio, second.Get(), nullptr))) return hr;
    if (auto config = Query<IConfigAviMux>(mux.Get())) {
      // Streams count from zero in connection order, so 1 is the audio joined second.
      config->SetMasterStream(1);
      config->SetOutputCompatibilityIndex(FALSE);
    }
    // Detach passes the pin's reference to the caller, who has to release it.
    ComPtr<IPin> output = PinOf(mux.Get(), PINDIR_OUTPUT, 0);
    if (!output) return E_FAIL;
    *out = output.Detach();
    return S_OK;
  };
}

ChainWiring WavWiring() {
  return [](IGraphBuilder* graph, IPin*, IPin* audio, IPin** out) -> HRESULT {
    if (!out) return E_POINTER;
    HRESULT hr = RegisterRecordClassObjects();
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> dest;
    if (FAILED(hr = CreateFilter(CLSID_WavDest, dest.GetAddressOf()))) return hr;
    graph->AddFilter(dest.Get(), kWavDestName);
    ComPtr<IPin> in = PinOf(dest.Get(), PINDIR_INPUT, 0);
    if (!in) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(audio, in.Get(), nullptr))) return hr;
    ComPtr<IPin> output = PinOf(dest.Get(), PINDIR_OUTPUT, 0);
    if (!output) return E_FAIL;
    *out = output.Detach();
    return S_OK;
  };
}

namespace {

// The lambda copies the configure function, file name and height, so the wiring may outlive the
// arguments it was made from.
ChainWiring AsfWiringBy(std::function<HRESULT(IConfigAsfWriter*)> configure, const std::u16string& file,
                        int captureHeight) {
  return [configure, file, captureHeight](IGraphBuilder* graph, IPin* video, IPin* audio, IPin** out) -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;  // the writer writes the file itself
    HRESULT hr = RegisterRecordClassObjects();
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> writer;
    if (FAILED(hr = CreateFilter(CLSID_WMAsfWriter, writer.GetAddressOf()))) return hr;
    graph->AddFilter(writer.Get(), kAsfWriterName);
    if (auto sink = Query<IFileSinkFilter2>(writer.Get())) {
      sink->SetFileName(file.c_str(), nullptr);
      sink->SetMode(AM_FILE_OVERWRITE);
    }
    auto config = Query<IConfigAsfWriter>(writer.Get());
    if (!config) return E_NOINTERFACE;
    // The profile has to be set before the pin loop, because it decides which inputs exist. A
    // rejected profile takes the writer out of the graph again.
    if (FAILED(hr = configure(config.Get()))) {
      graph->RemoveFilter(writer.Get());
      return hr;
    }
    // Inputs by major type: the writer's pins follow the profile's streams.
    for (int i = 0;; ++i) {
      ComPtr<IPin> in = PinOf(writer.Get(), PINDIR_INPUT, i);
      if (!in) break;
      ComPtr<IEnumMediaTypes> types;
      in->EnumMediaTypes(types.GetAddressOf());
      AM_MEDIA_TYPE* first = nullptr;
      bool isVideo = false;
      // The pin's first offered type decides its kind; a pin that offers none counts as audio. The
      // returned type belongs to this code and is freed at once.
      if (types && types->Next(1, &first, nullptr) == S_OK && first) {
        isVideo = first->majortype == MEDIATYPE_Video;
        DeleteMediaType(first);
      }
      IPin* from = isVideo ? video : audio;
      // A null source pin leaves this input unconnected and is no error.
      if (from && FAILED(hr = graph->ConnectDirect(from, in.Get(), nullptr))) return hr;
      if (isVideo && captureHeight > 288) {
        // The profile's picture height against the capture's.
        ComPtr<IWMProfile> current;
        config->GetCurrentProfile(current.GetAddressOf());
        DWORD mode = 1;
        DWORD count = 0;
        current->GetStreamCount(&count);
        for (DWORD s = 0; s < count; ++s) {
          ComPtr<IWMStreamConfig> stream;
          current->GetStream(s, stream.GetAddressOf());
          auto props = Query<IWMMediaProps>(stream.Get());
          DWORD size = 0;
          // First call asks only for the size, the second fills the buffer; the format block is
          // read while that buffer is alive.
          props->GetMediaType(nullptr, &size);
          std::vector<BYTE> buffer(size);
          auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
          if (SUCCEEDED(props->GetMediaType(type, &size)) && type->majortype == MEDIATYPE_Video) {
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
            // A 480-line capture into a 240-line profile gives 480 >= 480 and mode 2; into a
            // 480-line profile mode stays 1.
            if (captureHeight >= 2 * vih->rcSource.bottom) mode = 2;
          }
        }
        ComPtr<IServiceProvider> provider = Query<IServiceProvider>(writer.Get());
        ComPtr<IWMWriterAdvanced2> advanced;
        if (provider && SUCCEEDED(provider->QueryService(IID_IWMWriterAdvanced2, IID_IWMWriterAdvanced2,
                                                         reinterpret_cast<void**>(advanced.GetAddressOf()))))
          advanced->SetInputSetting(static_cast<DWORD>(i), u"DeinterlaceMode", WMT_TYPE_DWORD,
                                    reinterpret_cast<const BYTE*>(&mode), 4);
      }
    }
    return S_OK;
  };
}

}  // namespace

ChainWiring AsfWiring(const GUID& profile, const std::u16string& file, int captureHeight) {
  return AsfWiringBy([profile](IConfigAsfWriter* config) { return config->ConfigureFilterUsingProfileGuid(profile); },
                     file, captureHeight);
}

// The captured ComPtr keeps the profile alive for as long as the wiring exists.
ChainWiring AsfWiring(ComPtr<IWMProfile> profile, const std::u16string& file, int captureHeight) {
  return AsfWiringBy([profile](IConfigAsfWriter* config) { return config->ConfigureFilterUsingProfile(profile.Get()); },
                     file, captureHeight);
}

GUID SystemProfileId(DWORD version, DWORD index) {
  ComPtr<IWMProfileManager> manager;
  if (FAILED(WMCreateProfileManager(manager.GetAddressOf()))) return {};
  auto versions = Query<IWMProfileManager2>(manager.Get());
  // The version goes first because the index passed to LoadSystemProfile counts within the version
  // selected on this manager.
  if (!versions || FAILED(versions->SetSystemProfileVersion(static_cast<WMT_VERSION>(version)))) return {};
  ComPtr<IWMProfile> profile;
  if (FAILED(manager->LoadSystemProfile(index, profile.GetAddressOf()))) return {};
  GUID id{};
  if (auto withId = Query<IWMProfile2>(profile.Get())) withId->GetProfileID(&id);
  return id;
}
