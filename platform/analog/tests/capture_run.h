// A capture filter's "Capture" pin running into a RecordingRenderer in a graph of its own, and
// the wait for the abort a capture filter posts when its device goes away.
#pragma once

#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/recording_renderer.h"

class CaptureRun {
 public:
  // S_OK once the graph runs; otherwise the first step's failure.
  HRESULT Start(IBaseFilter* capture, const char16_t* name) {
    RegisterStockClassObjects();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph_));
    if (FAILED(hr)) return hr;
    graph_->AddFilter(capture, name);
    hr = S_OK;
    renderer = new dshow_testing::RecordingRenderer(nullptr, &hr);
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&keep_));
    graph_->AddFilter(keep_.Get(), u"Renderer");
    ComPtr<IPin> out;
    capture->FindPin(u"Capture", &out);
    if (!out) return VFW_E_NOT_FOUND;
    hr = graph_->ConnectDirect(out.Get(), renderer->Pin(), nullptr);
    if (FAILED(hr)) return hr;
    control_ = graph_.As<IMediaControl>();
    return control_->Run();
  }

  // True when EC_ERRORABORT arrives before the events run dry (2 s each).
  bool WaitForErrorAbort() {
    auto events = graph_.As<IMediaEvent>();
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 2000) == S_OK)
      if (code == EC_ERRORABORT) return true;
    return false;
  }

  HRESULT Stop() { return control_->Stop(); }

  dshow_testing::RecordingRenderer* renderer = nullptr;  // owned through the graph

 private:
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IBaseFilter> keep_;
  ComPtr<IMediaControl> control_;
};
