// BdaDeviceControl: the tuning state of one device filter between its property interfaces (KS
// property sets, control nodes) and its back end. Setting the frequency tunes with the values
// set so far; a tune request tunes with its own values and leaves them as the current ones.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <cstdint>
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
  // Tunes so far, each counted once the back end has it: what is read after a change of count
  // comes from another multiplex.
  uint64_t Tunes() const { return tunes_.load(); }

  // DiSEqC pass-through state, used by the next raw command.
  void SetDiseqcRepeats(ULONG repeats) { repeats_ = repeats; }
  void SetToneBurst(bool use) { useToneBurst_ = use; }
  HRESULT SendDiseqc(const BYTE* command, ULONG length, ULONG requestId = 0);

 private:
  struct Values {
    LONG frequency = 0, multiplier = 1000, polarity = BDA_POLARISATION_NOT_SET, range = -1, bandwidth = -1;
    LONG modulation = BDA_MOD_NOT_SET, innerFec = -1, innerFecRate = -1, outerFec = -1, outerFecRate = -1;
    LONG symbolRate = -1, inversion = -1, guard = -1, transmissionMode = -1;
    LONG lnbLow = -1, lnbHigh = -1, lnbSwitch = -1;
  };
  struct Property;
  static const Property* Find(REFGUID set, DWORD id, HRESULT* missing);
  TuneSettings SettingsFromValues();

  std::mutex mutex_;
  std::unique_ptr<TunerBackend> backend_;
  std::vector<DeliverySystem> systems_;
  Values values_;
  TuneSettings last_;
  ULONG repeats_ = 0;
  bool useToneBurst_ = false;
  std::atomic<uint64_t> tunes_{0};
};

CORVEXA_EXPORT_END
