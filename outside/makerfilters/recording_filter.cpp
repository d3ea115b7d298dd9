#include "outside/makerfilters/recording_filter.h"

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/evr_interfaces.h"

CRecordingMakerFilter::CRecordingMakerFilter(const CLSID& clsid, const std::vector<IID>& iids, HRESULT* phr)
    : CTransInPlaceFilter("CRecordingMakerFilter", nullptr, clsid, phr), m_interfaces(clsid) {
  m_interfaces.AddRecorders(iids, GetOwner());
}

HRESULT CRecordingMakerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

namespace {

// Streams with nothing behind the output too: the filter then takes the samples as a sink.
class SinkableInputPin final : public CTransformInputPin {
 public:
  SinkableInputPin(CTransformFilter* filter, HRESULT* phr) : CTransformInputPin("Maker input pin", filter, phr, u"In") {}
  HRESULT CheckStreaming() override { return CBaseInputPin::CheckStreaming(); }
};

}  // namespace

void CRecordingMakerFilter::CreatePins() {
  HRESULT hr = S_OK;
  m_pInput = new SinkableInputPin(this, &hr);
  m_pOutput = new CTransformOutputPin("Maker output pin", this, &hr, u"Out");
}

HRESULT CRecordingMakerFilter::Receive(IMediaSample* sample) {
  if (!m_pOutput->IsConnected()) return S_OK;
  return CTransInPlaceFilter::Receive(sample);
}

// A filter at the end of a chain completes the stream itself.
HRESULT CRecordingMakerFilter::EndOfStream() {
  if (!m_pOutput->IsConnected()) {
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
  }
  return CTransInPlaceFilter::EndOfStream();
}

std::unique_ptr<MakerTearOff> MakeMakerRecorder(const IID& iid, IUnknown* owner, const CLSID& clsid) {
#define CORVEXA_MAKER_RECORDER_ROW(Interface, Base, first) \
  if (iid == IID_##Interface) return std::unique_ptr<MakerTearOff>(new MakerRecorder<Interface>(owner, clsid));
  CORVEXA_MAKER_INTERFACES(CORVEXA_MAKER_RECORDER_ROW)
#undef CORVEXA_MAKER_RECORDER_ROW
  // The EVR 3D presenter is created for the presenter interface, which has no own methods here.
  if (iid == IID_IMFVideoPresenter) return std::unique_ptr<MakerTearOff>(new MakerTearOffBase<IMFVideoPresenter>(owner, clsid));
  return nullptr;
}
