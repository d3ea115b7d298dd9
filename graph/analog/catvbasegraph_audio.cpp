// The sound card's audio capture device brought into a record, time-shift or network graph.
#include "graph/analog/catvbasegraph.h"
#include "platform/analog/analog_interfaces.h"

HRESULT CATVBaseGraph::GetSoundCardAudioPin(LONG device, LONG sampleRate, LONG format, IPin** pin, LONG convert) {
  if (!pin) return E_POINTER;
  if (!m_pGraphBuilder) return E_FAIL;
  HRESULT hr = m_AudioDevice.SelectDeviceByIndex(device);
  if (FAILED(hr)) hr = m_AudioDevice.SelectDeviceByIndex(1);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> capture;
  m_AudioDevice.GetFilter(&capture);
  if (!capture) return E_FAIL;
  m_pGraphBuilder->AddFilter(capture.Get(), m_AudioDevice.GetDeviceName().c_str());
  ComPtr<IPin> out;
  hr = GetAudioCapturePin(capture.Get(), &out);
  if (FAILED(hr) || !out) return FAILED(hr) ? hr : E_FAIL;
  const WORD bits = static_cast<WORD>(format & 0xFFFF), channels = static_cast<WORD>((format >> 16) & 0xFFFF);
  // A suggestion only: the allocator exists once the pin connects, so its properties cannot be
  // read back yet, and neither answer makes the pin unusable.
  ComPtr<IAMBufferNegotiation> negotiation;
  if (SUCCEEDED(out->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&negotiation))) && negotiation) {
    ALLOCATOR_PROPERTIES wanted{-1, 9600, -1, -1};
    negotiation->SuggestAllocatorProperties(&wanted);
  }
  if (convert == 0) {
    SetAudioPinFormat(out.Get(), static_cast<DWORD>(sampleRate), bits, channels);
    *pin = out.Detach();
    return S_OK;
  }
  if (FAILED(m_MSFilters.CreateACMWrapper())) return E_FAIL;
  ComPtr<IBaseFilter> acm = m_MSFilters.GetACMWrapper();
  m_pGraphBuilder->AddFilter(acm.Get(), m_MSFilters.GetACMWrapperName());
  ComPtr<IPin> acmIn;
  GetPin(acm.Get(), PINDIR_INPUT, 0, &acmIn);
  if (acmIn) m_pGraphBuilder->ConnectDirect(out.Get(), acmIn.Get(), nullptr);
  m_MSFilters.SetACMWrapperOutputFormat(static_cast<DWORD>(sampleRate), bits, channels);
  hr = GetPin(acm.Get(), PINDIR_OUTPUT, 0, pin);
  m_MSFilters.ReleaseACMWrapper();  // the graph keeps it
  return hr;
}
