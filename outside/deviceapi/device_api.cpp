#include "outside/deviceapi/device_api.h"

#include "platform/bda/bda_uuids.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"

namespace {

constexpr INT kScanStarted = 1001, kScanProgress = 1002, kScanFound = 1003, kScanStopped = 1005;
// A sweep that ends at or below the top of the L band runs over the LNB's intermediate frequency.
constexpr INT kIfTopKHz = 2150000;
// How long a sweep step with a carrier waits for the lock, and how often it looks.
constexpr DWORD kCarrierLockMs = 2000, kLockPollMs = 10;

ComPtr<IKsPropertySet> InputProperties(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(&pins))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    if (dir == PINDIR_INPUT) return pin.As<IKsPropertySet>();
  }
  return nullptr;
}

HRESULT SetProperty(IKsPropertySet* properties, REFGUID set, DWORD id, LONG value) {
  BYTE instance[32] = {};
  return properties->Set(set, id, instance, sizeof instance, &value, sizeof value);
}

LONG GetProperty(IKsPropertySet* properties, REFGUID set, DWORD id) {
  BYTE instance[32] = {};
  LONG value = 0;
  DWORD returned = 0;
  properties->Get(set, id, instance, sizeof instance, &value, sizeof value, &returned);
  return value;
}

}  // namespace

CDeviceAPI::CDeviceAPI() : analog_(new CAnalogDeviceControl(static_cast<IDeviceAPI*>(this))) {
  analogInner_.Attach(analog_->GetInnerUnknown());
}

CDeviceAPI::~CDeviceAPI() { StopScan(); }

HRESULT CDeviceAPI::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAnalogDeviceControl || riid == IID_IFreqScanAPI || riid == IID_IFMScanRange)
    return analogInner_->QueryInterface(riid, ppv);
  return ComObject::NonDelegatingQueryInterface(riid, ppv);
}

void CDeviceAPI::Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  trace_.push_back(line);
}

std::vector<std::string> CDeviceAPI::Trace() {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_;
}

HRESULT CDeviceAPI::HWInit(const char* devicePath) { return HWInitEx(devicePath, nullptr, nullptr, nullptr, nullptr, nullptr); }

HRESULT CDeviceAPI::HWInitEx(const char* devicePath, IUnknown* first, IUnknown* second, IUnknown* third,
                             IUnknown* fourth, IUnknown* fifth) {
  // The digital graph objects hand over the BDA device filter last; the analog one the capture,
  // crossbar, TV audio and tuner filters first and nothing last.
  if (!fifth && first) {
    const HRESULT hr = analog_->HWInitEx(devicePath, first, second, third, fourth, nullptr);
    Note("init analog " + std::string(devicePath ? devicePath : ""));
    return hr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  devicePath_ = devicePath ? devicePath : "";
  device_ = nullptr;
  if (fifth) fifth->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&device_));
  trace_.push_back("init " + devicePath_);
  return S_OK;
}

HRESULT CDeviceAPI::HWUnInit() {
  StopScan();
  analog_->HWUnInit();
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = nullptr;
  tuner_ = nullptr;
  trace_.push_back("uninit");
  return S_OK;
}

HRESULT CDeviceAPI::InitDtv(IUnknown* tunerFilter, INT) {
  std::lock_guard<std::mutex> lock(mutex_);
  tuner_ = nullptr;
  if (tunerFilter) tunerFilter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&tuner_));
  if (!tuner_ && !device_) return E_FAIL;
  return S_OK;
}

ComPtr<IUnknown> CDeviceAPI::TunerNode() {
  ComPtr<IBaseFilter> filter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    filter = tuner_ ? tuner_ : device_;
  }
  ComPtr<IUnknown> node;
  if (auto topology = filter.As<IBDA_Topology>()) topology->GetControlNode(0, 1, 0, &node);
  return node;
}

HRESULT CDeviceAPI::GetSignalQuality(INT* quality) {
  if (!quality) return E_POINTER;
  auto statistics = TunerNode().As<IBDA_SignalStatistics>();
  if (!statistics) return E_FAIL;
  LONG value = 0;
  HRESULT hr = statistics->get_SignalQuality(&value);
  *quality = value;
  return hr;
}

HRESULT CDeviceAPI::GetSignalStrength(INT* strength) {
  if (!strength) return E_POINTER;
  auto statistics = TunerNode().As<IBDA_SignalStatistics>();
  if (!statistics) return E_FAIL;
  LONG value = 0;
  HRESULT hr = statistics->get_SignalStrength(&value);
  *strength = value;
  return hr;
}

HRESULT CDeviceAPI::SetDiSEqCToneBurst(INT burst) {
  auto diseqc = TunerNode().As<IBDA_DiseqCommand>();
  if (!diseqc) return E_FAIL;
  Note("tone burst " + std::to_string(burst));
  return diseqc->put_DiseqUseToneBurst(burst != 0);
}

HRESULT CDeviceAPI::SetDiSEqCRepeats(INT repeats) {
  auto diseqc = TunerNode().As<IBDA_DiseqCommand>();
  if (!diseqc) return E_FAIL;
  if (repeats < 0) return E_INVALIDARG;
  return diseqc->put_DiseqRepeats(static_cast<ULONG>(repeats));
}

HRESULT CDeviceAPI::SendDiSEqCCommand(DiseqcPacket packet) {
  auto diseqc = TunerNode().As<IBDA_DiseqCommand>();
  if (!diseqc) return E_FAIL;
  // The packet says how many of its eight bytes count; a longer claim is refused, not cut.
  if (packet.length > sizeof packet.message) return E_INVALIDARG;
  return diseqc->put_DiseqSendCommand(packet.sequence, packet.length, packet.message);
}

HRESULT CDeviceAPI::ReceiveDiSEqCCommand(DiseqcPacket* packet) {
  if (!packet) return E_POINTER;
  // The pass-through sends without waiting for a reply: nothing comes back.
  *packet = DiseqcPacket{};
  return S_OK;
}

HRESULT CDeviceAPI::XCVFirmwareDownload(INT variant) {
  Note("firmware " + std::to_string(variant));
  return S_OK;
}

HRESULT CDeviceAPI::SetGraphMode(INT mode) {
  Note("graph mode " + std::to_string(mode));
  return S_OK;
}

HRESULT CDeviceAPI::SetCIMode(INT mode) {
  Note("ci mode " + std::to_string(mode));
  return S_OK;
}

HRESULT CDeviceAPI::SetCIValue(INT* value) {
  if (!value) return E_POINTER;
  Note("ci value " + std::to_string(*value));
  return S_OK;
}

void CDeviceAPI::StopScan() {
  scanning_ = false;
  if (!scan_.joinable()) return;
  // The scan thread's own last reference may end the object: it cannot wait for itself.
  if (scan_.get_id() == std::this_thread::get_id())
    scan_.detach();
  else
    scan_.join();
}

HRESULT CDeviceAPI::BlindScan(BlindScanReport report, INT run, BlindScanParams params, void* context) {
  if (!run) {
    StopScan();
    return S_OK;
  }
  if (!report) return E_POINTER;
  const INT start = params.values[0], end = params.values[1], step = params.values[2];
  if (start <= 0 || end < start || step <= 0 || (params.values[5] & 3) == 0) return E_INVALIDARG;
  StopScan();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!device_ && !tuner_) return E_FAIL;
  }
  scanning_ = true;
  AddRef();  // the scan thread keeps the object alive until it reports the stop
  scan_ = std::thread([this, report, params, context] {
    ScanThread(report, params, context);
    Release();
  });
  return S_OK;
}

void CDeviceAPI::ScanThread(BlindScanReport report, BlindScanParams p, void* context) {
  ComPtr<IBaseFilter> filter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    filter = tuner_ ? tuner_ : device_;
  }
  ComPtr<IKsPropertySet> properties = InputProperties(filter.Get());
  const INT start = p.values[0], end = p.values[1], step = p.values[2], symbolRate = p.values[3];
  const INT port = p.values[4];
  std::vector<Polarisation> polarisations;
  if (p.values[5] & 1) polarisations.push_back(BDA_POLARISATION_LINEAR_H);
  if (p.values[5] & 2) polarisations.push_back(BDA_POLARISATION_LINEAR_V);
  report(kScanStarted, 0, 0, 0, 0, 0, 0, 0, context);
  const long long total = static_cast<long long>(polarisations.size()) * ((end - start) / step + 1);
  long long done = 0;
  int lastPercent = -1;
  auto property = [&](REFGUID set, DWORD id) { return properties ? GetProperty(properties.Get(), set, id) : 0; };
  // An intermediate-frequency sweep reaches the downlink through the LNB the last tune set up,
  // in the band that tune chose (a tune at the high oscillator itself asks for the high band);
  // the LNB turns each step back into that intermediate frequency.
  const bool overIf = end <= kIfTopKHz;
  const LONG tuned = property(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY);
  const LONG low = property(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND);
  const LONG high = property(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND);
  const LONG split = property(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY);
  const bool highBand = high > 0 && split > 0 && (tuned == high || tuned >= split);
  const LONG oscillator = highBand ? high : low;
  // C band oscillators sit above the downlink: the spectrum is inverted.
  const bool inverted = oscillator > 0 && oscillator < 7000000;
  auto downlink = [&](INT kHz) -> LONG {
    if (!overIf || oscillator <= 0) return kHz;
    return inverted ? oscillator - kHz : oscillator + kHz;
  };
  for (Polarisation polarisation : polarisations) {
    if (!properties) break;
    SetProperty(properties.Get(), KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, 1000);
    SetProperty(properties.Get(), KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, polarisation);
    SetProperty(properties.Get(), KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_RANGE, port);
    SetProperty(properties.Get(), KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, symbolRate);
    auto lockedAt = [&](INT kHz) {
      SetProperty(properties.Get(), KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, downlink(kHz));
      // Where a carrier is heard the demodulator needs its time to lock, as a card's own sweep
      // waits; a step with no carrier moves on at once.
      for (DWORD waited = 0;; waited += kLockPollMs) {
        if (property(KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_LOCKED) != 0) return true;
        if (waited >= kCarrierLockMs || !scanning_ ||
            property(KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_PRESENT) == 0)
          return false;
        Sleep(kLockPollMs);
      }
    };
    // One transponder holds the lock over a few steps of the sweep: it is reported, tuned, at
    // the middle of those steps, where its carrier is.
    INT runStart = -1, runEnd = -1;
    auto reportRun = [&] {
      const INT middle = runStart + (runEnd - runStart) / 2;
      if (lockedAt(middle)) report(kScanFound, middle, symbolRate, polarisation, 0, lastPercent, 0, 0, context);
      runStart = runEnd = -1;
    };
    for (INT kHz = start; kHz <= end && scanning_; kHz += step) {
      const int percent = static_cast<int>(++done * 100 / std::max(total, 1LL));
      if (percent != lastPercent) {
        report(kScanProgress, 0, 0, 0, 0, percent, 0, 0, context);
        lastPercent = percent;
      }
      if (lockedAt(kHz)) {
        if (runStart < 0) runStart = kHz;
        runEnd = kHz;
      } else if (runStart >= 0) {
        reportRun();
      }
    }
    if (runStart >= 0 && scanning_) reportRun();
  }
  scanning_ = false;
  report(kScanStopped, 0, 0, 0, 0, 100, 0, 0, context);
}
