// The device's own band sweep: coarse steps over the band, and where a carrier shows, a fine
// search for its strongest point, which is reported once.
#include "outside/analogdevice/analog_device_control.h"

#include <algorithm>

#include "platform/analog/analog_interfaces.h"
#include "platform/win32/call_token.h"
#include "platform/win32/clock.h"

namespace {

// How long a tuner may stay busy after a tune before the point counts as empty.
constexpr DWORD kSettleLimitMs = 2000;
constexpr DWORD kSettlePollMs = 5;

}  // namespace

HRESULT CAnalogDeviceControl::SetFMScanRange(LONG low, LONG high) {
  if (low >= high) return E_INVALIDARG;
  std::lock_guard hold(sweepMutex_);
  fmLowKHz_ = low;
  fmHighKHz_ = high;
  return S_OK;
}

void CAnalogDeviceControl::StopSweep() {
  std::unique_lock hold(sweepMutex_);
  if (!sweeping_) return;
  stopSweep_ = true;
  sweepDone_.wait(hold, [&] { return !sweeping_; });
}

LONG CAnalogDeviceControl::Measure(LONG kHz) {
  if (FAILED(SetTunerFrequency(kHz))) return -1;
  const uint64_t limit = ClockTickMs() + kSettleLimitMs;
  for (;;) {
    KSPROPERTY_TUNER_STATUS_S status{};
    status.Property = {PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, 0};
    DWORD returned = 0;
    if (FAILED(tunerProperties_->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, &status, sizeof status.Property, &status,
                                     sizeof status, &returned))) {
      // A tuner that cannot tell its strength: present or absent.
      LONG present = 0;
      return SUCCEEDED(tuner_->SignalPresent(&present)) && present > 0 ? 100 : 0;
    }
    if (!status.Busy) return static_cast<LONG>(status.SignalStrength);
    if (stopSweep_ || ClockTickMs() >= limit) return 0;
    Sleep(kSettlePollMs);
  }
}

LONG CAnalogDeviceControl::Refine(LONG around, LONG step, LONG fine) {
  LONG best = around, bestStrength = -1;
  for (LONG f = around - step + fine; f < around + step && !stopSweep_; f += fine) {
    const LONG strength = Measure(f);
    if (strength > bestStrength) {
      bestStrength = strength;
      best = f;
    }
  }
  return best;
}

HRESULT CAnalogDeviceControl::AllFreqScan(LONG token, LONG start, LONG) {
  if (start == 0) {
    stopSweep_ = true;
    return S_OK;
  }
  if (!tuner_ || !tunerProperties_) return E_UNEXPECTED;
  LONG low = 0, high = 0;
  {
    std::lock_guard hold(sweepMutex_);
    if (sweeping_) return E_FAIL;  // one sweep at a time
    sweeping_ = true;
    stopSweep_ = false;
    low = fmLowKHz_;
    high = fmHighKHz_;
  }
  AMTunerModeType mode = AMTUNER_MODE_TV;
  tuner_->get_Mode(&mode);
  const bool fm = mode == AMTUNER_MODE_FM_RADIO;
  if (fm) {
    // What the tuner cannot reach is not swept.
    low = std::max(low, kAnalogFmLowKHz);
    high = std::min(high, kAnalogFmHighKHz);
  } else {
    low = kAnalogTvLowKHz;
    high = kAnalogTvHighKHz;
  }
  if (low >= high) {
    std::lock_guard hold(sweepMutex_);
    sweeping_ = false;
    sweepDone_.notify_all();
    return E_INVALIDARG;
  }
  // Coarse steps no wider than the narrowest capture (FM stations 100 kHz apart, TV carriers on a
  // 250 kHz grid), fine steps a tenth of that.
  const LONG step = fm ? 100 : 250;
  const LONG fine = step / 10;

  auto report = [&](LONG carrier) {
    // The fine search leaves the tuner on the carrier: its sound tells mono from stereo.
    const LONG found = Refine(carrier, step, fine);
    if (stopSweep_) return;
    Measure(found);
    LONG audio = 0;
    if (fm && audio_) {
      LONG modes = 0;
      if (SUCCEEDED(audio_->GetAvailableTVAudioModes(&modes))) audio = (modes & AMTVAUDIO_MODE_STEREO) ? 1 : 0;
    }
    CallThroughToken(token, 1003, found, audio);
  };

  CallThroughToken(token, 1001, 0, 0);
  LONG lastPercent = 0;
  LONG runBest = 0, runStrength = 0;
  for (LONG f = low; f <= high && !stopSweep_; f += step) {
    const LONG strength = Measure(f);
    if (strength > 0) {
      if (strength > runStrength) {
        runStrength = strength;
        runBest = f;
      }
    } else if (runStrength > 0) {
      report(runBest);
      runStrength = 0;
    }
    const LONG percent = static_cast<LONG>(static_cast<int64_t>(f - low) * 100 / (high - low));
    if (percent != lastPercent) {
      CallThroughToken(token, 1002, percent, 0);
      lastPercent = percent;
    }
  }
  if (runStrength > 0 && !stopSweep_) report(runBest);
  const bool stopped = stopSweep_;
  if (!stopped && lastPercent != 100) CallThroughToken(token, 1002, 100, 0);
  {
    std::lock_guard hold(sweepMutex_);
    sweeping_ = false;
  }
  sweepDone_.notify_all();
  return stopped ? S_FALSE : S_OK;
}
