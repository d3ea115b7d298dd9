#include "outside/makerfilters/recording_filter.h"

#include "platform/dshow/core/evr_interfaces.h"

CRecordingMakerFilter::CRecordingMakerFilter(const CLSID& clsid, const std::vector<IID>& iids, HRESULT* phr)
    : CBaseFilter("CRecordingMakerFilter", nullptr, &m_lock, clsid, phr), m_interfaces(clsid) {
  m_interfaces.AddRecorders(iids, GetOwner());
}

HRESULT CRecordingMakerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

std::unique_ptr<MakerTearOff> MakeMakerRecorder(const IID& iid, IUnknown* owner, const CLSID& clsid) {
#define CORVEXA_MAKER_RECORDER_ROW(Interface, Base, first) \
  if (iid == IID_##Interface) return std::make_unique<MakerRecorder<Interface>>(owner, clsid);
  CORVEXA_MAKER_INTERFACES(CORVEXA_MAKER_RECORDER_ROW)
#undef CORVEXA_MAKER_RECORDER_ROW
  // The EVR 3D presenter is created for the presenter interface, which has no own methods here.
  if (iid == IID_IMFVideoPresenter) return std::make_unique<MakerTearOffBase<IMFVideoPresenter>>(owner, clsid);
  return nullptr;
}
