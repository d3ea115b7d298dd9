/*
 * Builds and tears down a DVD playback graph: a navigator source whose video and audio outputs
 * each run through a decoder into a renderer, with the sub-picture joined to the video renderer.
 * DvdInitialize does the building and uses Branch for the two decoder chains. Video is essential
 * and its failure undoes everything, while a missing sub-picture or sound leaves a usable graph.
 * QueryInterface offers the base graph's interfaces only while a graph builder exists, and the
 * navigator's only while there is a navigator, so callers initialise first.
 */
#include "outside/graphmaster/dvd_graph.h"

#include "interfaces/decoder_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/dvd_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/dvdnav/dvd_navigator.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/win32/debug.h"

namespace {

HRESULT Create(REFCLSID clsid, IBaseFilter** filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

}  // namespace

CDvdGraph::~CDvdGraph() { DvdUninitialize(); }

HRESULT CDvdGraph::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown goes through the same base on each request, which keeps the object's COM identity
  // stable. The casts matter because each base class has its own address within the object.
  if (iid == IID_IUnknown || iid == IID_IGraphMasterDvdGraph) {
    *out = static_cast<IGraphMasterDvdGraph*>(this);
  } else if (iid == IID_IBaseGraph) {
    if (!m_pGraphBuilder) return E_NOINTERFACE;
    *out = static_cast<IBaseGraph*>(this);
  } else if (iid == IID_IBaseVideoCtrl) {
    if (!m_pGraphBuilder) return E_NOINTERFACE;
    *out = static_cast<IBaseVideoCtrl*>(this);
  } else if (iid == IID_IBaseEVRControl) {
    if (!m_pGraphBuilder) return E_NOINTERFACE;
    *out = static_cast<IBaseEVRControl*>(this);
  } else if (iid == IID_IDvdControl2 || iid == IID_IDvdInfo2) {
    // The navigator answers with a reference on itself, so this path returns before the AddRef
    // below.
    return navigator_ ? navigator_->QueryInterface(iid, out) : E_NOINTERFACE;
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CDvdGraph::Release() {
  // The count is kept in a local because refs_ is gone once the object deletes itself.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CDvdGraph::Branch(const GUID& decoderClass, const GUID& rendererClass, const char16_t* name, IPin* from,
                          IBaseFilter** made) {
  ComPtr<IBaseFilter> decoder, renderer;
  HRESULT hr = S_OK;
  if (FAILED(hr = Create(decoderClass, &decoder))) return hr;
  if (FAILED(hr = Create(rendererClass, &renderer))) return hr;
  const std::u16string label = name;
  // Both filters join the graph before their pins are connected, as ConnectDirect works on filters
  // of its own graph.
  if (FAILED(hr = m_pGraphBuilder->AddFilter(decoder.Get(), (label + u" Decoder").c_str()))) return hr;
  if (FAILED(hr = m_pGraphBuilder->AddFilter(renderer.Get(), (label + u" Renderer").c_str()))) return hr;
  ComPtr<IPin> decoderIn, decoderOut, rendererIn;
  if (FAILED(hr = GetPin(decoder.Get(), PINDIR_INPUT, 0, &decoderIn)) ||
      FAILED(hr = GetPin(decoder.Get(), PINDIR_OUTPUT, 0, &decoderOut)) ||
      FAILED(hr = GetPin(renderer.Get(), PINDIR_INPUT, 0, &rendererIn)))
    return hr;
  // The null media type leaves the two pins to agree on a format themselves.
  if (FAILED(hr = m_pGraphBuilder->ConnectDirect(from, decoderIn.Get(), nullptr))) return hr;
  if (FAILED(hr = m_pGraphBuilder->ConnectDirect(decoderOut.Get(), rendererIn.Get(), nullptr))) return hr;
  // Detach passes the reference to the caller. When made is null the local reference is dropped
  // and the graph's own keeps the renderer.
  if (made != nullptr) *made = renderer.Detach();
  return S_OK;
}

HRESULT CDvdGraph::DvdInitialize() {
  // Starting from a torn-down state lets a repeated call rebuild the graph instead of adding to
  // the old one.
  DvdUninitialize();
  // The navigator's class has to be registered before Create can find it. From here each step runs
  // only if the ones before it succeeded.
  HRESULT hr = RegisterDvdNavigatorClass();
  if (SUCCEEDED(hr)) hr = BuildGraph();
  if (SUCCEEDED(hr)) hr = Create(CLSID_DVDNavigator, &navigator_);
  if (SUCCEEDED(hr)) hr = m_pGraphBuilder->AddFilter(navigator_.Get(), u"DVD Navigator");
  ComPtr<IBaseFilter> videoRenderer;
  if (SUCCEEDED(hr)) {
    ComPtr<IPin> video;
    hr = navigator_->FindPin(u"Video", &video);
    if (SUCCEEDED(hr)) hr = Branch(CLSID_CorvexaVideoDecoder, CLSID_VideoRenderer, u"Video", video.Get(), &videoRenderer);
  }
  if (SUCCEEDED(hr)) {
    // The sub-picture blends over the picture in the renderer's second stream.
    ComPtr<IPin> subpicture, overlay;
    // If the renderer is not a CVideoRenderer, the aspect mode and the sub-picture are skipped and
    // the picture still plays.
    auto* renderer = dynamic_cast<CVideoRenderer*>(videoRenderer.Get());
    // A disc's picture keeps its shape in whatever window it plays in (the window's aspect modes
    // reach live pictures only): bars beside or above it, never a part cut off.
    if (renderer != nullptr) renderer->SetAspectRatioMode(VMR_ARMODE_LETTER_BOX);
    // The order counts: input pin 1 is the second stream, so two streams are requested before that
    // pin is looked up.
    if (renderer != nullptr && renderer->SetNumberOfStreams(2) >= 0 && navigator_->FindPin(u"SubPicture", &subpicture) >= 0 &&
        GetPin(videoRenderer.Get(), PINDIR_INPUT, 1, &overlay) >= 0) {
      if (FAILED(m_pGraphBuilder->ConnectDirect(subpicture.Get(), overlay.Get(), nullptr)))
        OutputDebugStringA("[Warning][CDvdGraph::DvdInitialize] the sub-picture is not shown\n");
    }
    ComPtr<IPin> audio;
    // The results stay out of hr on purpose: a disc without working sound still initialises
    // successfully.
    if (FAILED(navigator_->FindPin(u"Audio", &audio)) ||
        FAILED(Branch(CLSID_CorvexaAudioDecoder, CLSID_DSoundRender, u"Audio", audio.Get(), nullptr)))
      OutputDebugStringA("[Warning][CDvdGraph::DvdInitialize] the disc's sound is not played\n");
  }
  if (FAILED(hr)) {
    OutputDebugStringA("[Error][CDvdGraph::DvdInitialize] the DVD graph was not built\n");
    DvdUninitialize();
  }
  return hr;
}

// Only reports whether DvdInitialize has left a navigator; it opens nothing itself.
HRESULT CDvdGraph::DvdOpen() { return navigator_ ? S_OK : E_UNEXPECTED; }

HRESULT CDvdGraph::DvdClose() {
  // There is no media control before a graph is built, so closing early or twice still succeeds.
  if (m_pMediaControl) m_pMediaControl->Stop();
  return S_OK;
}

HRESULT CDvdGraph::DvdUninitialize() {
  // Playback stops first, then the navigator reference goes, then the graph.
  DvdClose();
  navigator_.Reset();
  ReleaseGraph();
  return S_OK;
}
