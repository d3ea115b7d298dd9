/*
 * Keeps the property values of a BDA device and turns them into tunes on its back end. A tune
 * starts either from the frequency property, which gathers the values set before it, or from a
 * whole tune request. Both end in Tune, which writes the settings back into the values and reaches
 * the back end through ChangeStream. One mutex guards the values and the last tune and is released
 * before the back end is called; a second, timed one keeps a changeover apart from the delivery of
 * samples.
 */
#include "platform/bda/bda_device_control.h"

#include <algorithm>
#include <chrono>

#include "platform/bda/bda_uuids.h"
#include "platform/bda/device_interfaces.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/win32/debug.h"

// Ties a set and id to the field that holds the value, so reading and writing need no case for
// each property.
struct BdaDeviceControl::Property {
  const GUID* set;
  DWORD id;
  LONG Values::*member;  // null: a statistic, read from the back end
  bool settable;
  bool tunes;  // setting it retunes
};

const BdaDeviceControl::Property* BdaDeviceControl::Find(REFGUID set, DWORD id, HRESULT* missing) {
  // Only the frequency row retunes; the other settable values wait until the frequency is set. A
  // row with a null member must not be settable, since SetProperty goes through the member without
  // checking it.
  static const Property kProperties[] = {
      {&KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, &Values::frequency, true, true},
      {&KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, &Values::polarity, true, false},
      {&KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_RANGE, &Values::range, true, false},
      {&KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, &Values::bandwidth, true, false},
      {&KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, &Values::multiplier, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_MODULATION_TYPE, &Values::modulation, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_TYPE, &Values::innerFec, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_RATE, &Values::innerFecRate, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_OUTER_FEC_TYPE, &Values::outerFec, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_OUTER_FEC_RATE, &Values::outerFecRate, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, &Values::symbolRate, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SPECTRAL_INVERSION, &Values::inversion, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_GUARD_INTERVAL, &Values::guard, true, false},
      {&KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_TRANSMISSION_MODE, &Values::transmissionMode, true, false},
      {&KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND, &Values::lnbLow, true, false},
      {&KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND, &Values::lnbHigh, true, false},
      {&KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY, &Values::lnbSwitch, true, false},
      {&KSPROPSETID_CorvexaTerrestrialSystem, KSPROPERTY_CORVEXA_DMBTH, &Values::dmbTh, true, false},
      {&KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_STRENGTH, nullptr, false, false},
      {&KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_QUALITY, nullptr, false, false},
      {&KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_PRESENT, nullptr, false, false},
      {&KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_LOCKED, nullptr, false, false},
  };
  // Tells the two failures apart: a known set with an unknown id gives E_PROP_ID_UNSUPPORTED, an
  // unknown set E_PROP_SET_UNSUPPORTED.
  bool setKnown = false;
  for (const auto& p : kProperties) {
    if (*p.set != set) continue;
    setKnown = true;
    if (p.id == id) return &p;
  }
  if (missing) *missing = setKnown ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
  return nullptr;
}

BdaDeviceControl::BdaDeviceControl(std::unique_ptr<TunerBackend> backend, std::vector<DeliverySystem> systems)
    : backend_(std::move(backend)), systems_(std::move(systems)) {
  // Until the first tune, SettingsFromValues starts from this system, so the order of the list
  // matters.
  last_.system = systems_.empty() ? DeliverySystem::None : systems_.front();
}

HRESULT BdaDeviceControl::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (!support) return E_POINTER;
  HRESULT missing = S_OK;
  const Property* p = Find(set, id, &missing);
  if (!p) return missing;
  *support = KSPROPERTY_SUPPORT_GET | (p->settable ? DWORD(KSPROPERTY_SUPPORT_SET) : DWORD(0));
  return S_OK;
}

HRESULT BdaDeviceControl::GetProperty(REFGUID set, DWORD id, LONG* value) {
  if (!value) return E_POINTER;
  HRESULT missing = S_OK;
  const Property* p = Find(set, id, &missing);
  if (!p) return missing;
  if (p->member) {
    std::lock_guard<std::mutex> lock(mutex_);
    *value = values_.*(p->member);
    return S_OK;
  }
  // Asked without holding mutex_, so a slow back end does not hold up other property calls.
  SignalStatus status = backend_->Status();
  switch (id) {
    case KSPROPERTY_BDA_SIGNAL_STRENGTH: *value = status.strength; break;
    case KSPROPERTY_BDA_SIGNAL_QUALITY: *value = status.quality; break;
    case KSPROPERTY_BDA_SIGNAL_PRESENT: *value = status.present ? 1 : 0; break;
    // Only the four statistics rows have no member, so what is left here is SIGNAL_LOCKED.
    default: *value = status.locked ? 1 : 0; break;
  }
  return S_OK;
}

HRESULT BdaDeviceControl::SetProperty(REFGUID set, DWORD id, LONG value) {
  HRESULT missing = S_OK;
  const Property* p = Find(set, id, &missing);
  if (!p) return missing;
  if (!p->settable) return E_ACCESSDENIED;
  // The multiplier divides every frequency the host works out: 0 would make them undefined.
  if (p->member == &Values::multiplier && value <= 0) return E_INVALIDARG;
  // DMB-TH is chosen only on a demodulator that takes it.
  if (p->member == &Values::dmbTh &&
      (value < 0 || value > 1 ||
       (value == 1 && std::find(systems_.begin(), systems_.end(), DeliverySystem::Dtmb) == systems_.end())))
    return E_INVALIDARG;
  TuneSettings settings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.*(p->member) = value;
    if (!p->tunes) return S_OK;
    settings = SettingsFromValues();
  }
  // The lock must be released by now: Tune takes mutex_ again, and it is not recursive.
  return Tune(settings);
}

// The caller must hold mutex_, as values_ and last_ are read here without locking.
TuneSettings BdaDeviceControl::SettingsFromValues() {
  TuneSettings s;
  s.system = last_.system;
  const bool qam = values_.modulation >= BDA_MOD_16QAM && values_.modulation <= 19;
  // The host sets an ATSC card to QAM for cable, and back to 8-VSB for the air.
  bool hasAtsc = false;
  for (DeliverySystem system : systems_) hasAtsc |= system == DeliverySystem::Atsc;
  if (hasAtsc && (s.system == DeliverySystem::Atsc || s.system == DeliverySystem::AtscQam))
    s.system = qam ? DeliverySystem::AtscQam : DeliverySystem::Atsc;
  // A dual terrestrial demodulator tunes the system chosen on it.
  const bool terrestrial =
      s.system == DeliverySystem::DvbT || s.system == DeliverySystem::DvbT2 || s.system == DeliverySystem::Dtmb;
  // While chosen, DMB-TH replaces any terrestrial system. Once it is cleared, a device last on
  // Dtmb goes back to DVB-T, but only if it has DVB-T; a device with Dtmb alone stays where it is.
  if (terrestrial && values_.dmbTh) s.system = DeliverySystem::Dtmb;
  else if (s.system == DeliverySystem::Dtmb && std::find(systems_.begin(), systems_.end(), DeliverySystem::DvbT) != systems_.end())
    s.system = DeliverySystem::DvbT;
  // Both factors are widened before multiplying: a frequency of 11778000 with multiplier 1000 is
  // 11778000000 Hz, more than 32 bits hold. A negative frequency counts as 0.
  s.frequencyHz = static_cast<uint64_t>(values_.frequency > 0 ? values_.frequency : 0) *
                  static_cast<uint64_t>(values_.multiplier);
  // Bandwidth is held in MHz and symbol rate in thousands per second: 8 becomes 8000000 and 27500
  // becomes 27500000. Zero or less leaves the default of TuneSettings.
  if (values_.bandwidth > 0) s.bandwidthHz = static_cast<uint32_t>(values_.bandwidth) * 1000000u;
  if (values_.symbolRate > 0) s.symbolRate = static_cast<uint32_t>(values_.symbolRate) * 1000u;
  s.modulation = values_.modulation;
  s.innerFecRate = values_.innerFecRate;
  s.guard = values_.guard;
  s.transmissionMode = values_.transmissionMode;
  s.inversion = values_.inversion;
  s.polarisation = values_.polarity;
  s.lnbLowKHz = values_.lnbLow;
  s.lnbHighKHz = values_.lnbHigh;
  s.lnbSwitchKHz = values_.lnbSwitch;
  // Only 0 to 3 are passed on as a switch port; any other range value becomes -1.
  s.switchPort = values_.range >= 0 && values_.range <= 3 ? values_.range : -1;
  return s;
}

HRESULT BdaDeviceControl::TuneRequest(ITuneRequest* request) {
  TuneSettings settings;
  // With DMB-TH chosen the demodulator works as a DMB-TH one: a DVB-T request means DMB-TH.
  std::vector<DeliverySystem> systems = systems_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.dmbTh)
      std::erase_if(systems, [](DeliverySystem s) { return s == DeliverySystem::DvbT || s == DeliverySystem::DvbT2; });
  }
  HRESULT hr = TuneSettingsFromRequest(request, systems, &settings);
  if (FAILED(hr)) return hr;
  // One system able to receive the requested one is enough. The check comes before Tune, so a
  // refused request leaves both the values and the running stream as they were.
  bool receivable = false;
  for (DeliverySystem system : systems_) receivable |= CanReceive(system, settings.system);
  if (!receivable) return E_INVALIDARG;
  return Tune(settings);
}

// Runs a change on the back end with sample delivery held off. The wait for delivery_ is limited
// to kDeliveryWaitMs; after that the change goes ahead without the lock, so a receiver that keeps
// its sample cannot block tuning for good.
template <class Change>
HRESULT BdaDeviceControl::ChangeStream(Change change) {
  std::unique_lock<std::timed_mutex> delivering(delivery_, std::defer_lock);
  if (!delivering.try_lock_for(std::chrono::milliseconds(kDeliveryWaitMs)))
    OutputDebugStringA("[BDA][BdaDeviceControl] a receiver held its sample through a tune\n");
  // Counted once the back end has changed over: a read that saw the new count reads the new stream.
  const HRESULT hr = change();
  // The result is not looked at: a change that failed is counted as a new stream too.
  ++generation_;
  // Without the lock a delivery may still be under way, so the callback is left out and only the
  // new count shows the change.
  if (delivering.owns_lock() && streamChanged_) streamChanged_();
  return hr;
}

HRESULT BdaDeviceControl::Tune(const TuneSettings& settings) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before the back end is called and kept if it fails, so LastTune tells what was last
    // asked for, not what was received.
    last_ = settings;
    // What was tuned becomes the current values, so the host reads back what it asked for.
    values_.frequency = static_cast<LONG>(settings.frequencyHz / static_cast<uint64_t>(values_.multiplier));
    // The units of SettingsFromValues in reverse: 8000000 Hz is stored as 8. A zero leaves the
    // earlier value in place.
    if (settings.bandwidthHz) values_.bandwidth = static_cast<LONG>(settings.bandwidthHz / 1000000u);
    if (settings.symbolRate) values_.symbolRate = static_cast<LONG>(settings.symbolRate / 1000u);
    values_.modulation = settings.modulation;
    values_.polarity = settings.polarisation;
    // A terrestrial or cable tune leaves the LNB and switch values alone, so the dish settings are
    // still there for the next satellite tune.
    if (IsSatellite(settings.system)) {
      values_.lnbLow = settings.lnbLowKHz;
      values_.lnbHigh = settings.lnbHighKHz;
      values_.lnbSwitch = settings.lnbSwitchKHz;
      values_.range = settings.switchPort;
    }
  }
  // Capturing settings by reference is enough, since the change has run by the time ChangeStream
  // returns.
  return ChangeStream([&] { return backend_->Tune(settings); });
}

TuneSettings BdaDeviceControl::LastTune() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

HRESULT BdaDeviceControl::SendDiseqc(const BYTE* command, ULONG length, ULONG requestId) {
  if (!command) return E_POINTER;
  // The framing, address and command bytes are the least a DiSEqC command consists of.
  if (length < 3 || length > 8) return E_INVALIDARG;
  // Handled like a tune, as a command can switch the dish to another signal and so change the
  // stream.
  return ChangeStream([&] {
    HRESULT hr = backend_->SendDiseqc(command, length, repeats_, requestId);
    // The burst follows only a command that succeeded. Its own result is dropped; the caller gets
    // that of the command.
    if (SUCCEEDED(hr) && useToneBurst_) backend_->SendToneBurst(1);
    return hr;
  });
}
