#include "outside/encoders/testing/stock_record_chain.h"

#include "outside/encoders/testing/graph_helpers.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_interfaces.h"

using namespace recording_chain;

ChainWiring AviWiring() {
  return [](IGraphBuilder* graph, IPin* video, IPin* audio, IPin** out) -> HRESULT {
    if (!out) return E_POINTER;
    HRESULT hr = RegisterRecordClassObjects();
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> mux;
    if (FAILED(hr = CreateFilter(CLSID_AviDest, mux.GetAddressOf()))) return hr;
    graph->AddFilter(mux.Get(), kAviMuxName);
    if (auto interleaving = Query<IConfigInterleaving>(mux.Get())) interleaving->put_Mode(INTERLEAVE_FULL);
    ComPtr<IPin> first = PinOf(mux.Get(), PINDIR_INPUT, 0);
    if (!first) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(video, first.Get(), nullptr))) return hr;
    ComPtr<IPin> second = PinOf(mux.Get(), PINDIR_INPUT, 1);
    if (!second) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(audio, second.Get(), nullptr))) return hr;
    if (auto config = Query<IConfigAviMux>(mux.Get())) {
      config->SetMasterStream(1);
      config->SetOutputCompatibilityIndex(FALSE);
    }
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
