// BdaDeviceControl: the tuning state of one device filter between its property interfaces (KS
// property sets, control nodes) and its back end. Setting the frequency tunes with the values
// set so far; a tune request tunes with its own values and leaves them as the current ones.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bda/tuner_backend.h"
#include "platform/com/guid.h"

struct ITuneRequest;

class BdaDeviceControl {
 public:
  BdaDeviceControl(std::unique_ptr<TunerBackend> backend, std::vector<DeliverySystem> systems);

  // E_PROP_SET_UNSUPPORTED / E_PROP_ID_UNSUPPORTED for what the device does not have;
  // E_INVALIDARG for a value it refuses (a frequency multiplier of 0).
  HRESULT SetProperty(REFGUID set, DWORD id, LONG value);
  HRESULT GetProperty(REFGUID set, DWORD id, LONG* value);
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support);

  HRESULT TuneRequest(ITuneRequest* request);
  HRESULT Tune(const TuneSettings& settings);
  SignalStatus Status() { return backend_->Status(); }
  TunerBackend& Backend() { return *backend_; }
  const std::vector<DeliverySystem>& Systems() const { return systems_; }
  TuneSettings LastTune();

  // DiSEqC pass-through state, used by the next raw command.
  void SetDiseqcRepeats(ULONG repeats) { repeats_ = repeats; }
  void SetToneBurst(bool use) { useToneBurst_ = use; }
  HRESULT SendDiseqc(const BYTE* command, ULONG length, ULONG requestId = 0);

  // The stream's side of a tune (or of a DiSEqC command that may turn the dish to another
  // multiplex): the tune waits for a sample in flight to have been handed on, and a sample read
  // before it is not delivered after it. A receiver that holds its sample (a paused renderer)
  // holds the tune at most kDeliveryWaitMs.
  static constexpr int kDeliveryWaitMs = 2000;
  uint64_t Generation() const { return generation_.load(); }
  std::timed_mutex& DeliveryLock() { return delivery_; }
  // Run after the change while no delivery is under way: the device drops what its receivers
  // still queue of the previous multiplex, so whoever forgets the tables once the tune returns
  // never meets its packets again. Skipped when a receiver held its sample through the wait.
  void SetStreamChanged(std::function<void()> changed) { streamChanged_ = std::move(changed); }

 private:
  struct Values {
    LONG frequency = 0, multiplier = 1000, polarity = BDA_POLARISATION_NOT_SET, range = -1, bandwidth = -1;
    LONG modulation = BDA_MOD_NOT_SET, innerFec = -1, innerFecRate = -1, outerFec = -1, outerFecRate = -1;
    LONG symbolRate = -1, inversion = -1, guard = -1, transmissionMode = -1;
    LONG lnbLow = -1, lnbHigh = -1, lnbSwitch = -1;
    LONG dmbTh = 0;  // a DVB-T request tunes DMB-TH (a dual terrestrial demodulator's choice)
  };
  struct Property;
  static const Property* Find(REFGUID set, DWORD id, HRESULT* missing);
  TuneSettings SettingsFromValues();

  template <class Change>
  HRESULT ChangeStream(Change change);

  std::mutex mutex_;
  std::timed_mutex delivery_;
  std::atomic<uint64_t> generation_{0};
  std::function<void()> streamChanged_;
  std::unique_ptr<TunerBackend> backend_;
  std::vector<DeliverySystem> systems_;
  Values values_;
  TuneSettings last_;
  ULONG repeats_ = 0;
  bool useToneBurst_ = false;
};

CORVEXA_EXPORT_END
