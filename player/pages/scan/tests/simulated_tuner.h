// A tuner for the scan page tests: it locks only within its capture range of the multiplexes and
// carriers it carries, parses the programs a multiplex holds, logs every frequency tuned, and
// sweeps its band for the device-sweep scans, reporting as a card's own sweep does.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "player/data/program_info.h"
#include "player/pages/scan/scan_device.h"

namespace scan_testing {

struct SimMux {
  LONG khz;
  std::vector<KORVAN::PROGRAM::BaseProgramInfo> programs;
  LONG modulation = -1;  // -1: any
};

struct SimStation {
  LONG khz;
  INT audioMode;
};

class SimulatedTuner : public IScanDevice {
 public:
  BOOL SetProgram(INT device, const KORVAN::PROGRAM::BaseProgramInfo& program, INT guide, INT state,
                  BOOL settle) override;
  BOOL GetSignalPresent(INT device, INT* present) override;
  BOOL CheckProgramParsingOK(INT device, INT* parsed, INT* count) override;
  BOOL GetCurrentProgram(INT device, INT position, KORVAN::PROGRAM::BaseProgramInfo* program) override;
  BOOL GetMute(INT, INT* muted) override;
  BOOL SetMute(INT, INT on) override;
  INT GetProgramListId(INT) override { return country; }
  BOOL SetTunerInputType(INT, INT type, INT) override;
  BOOL SetInChannel(INT, INT format) override;
  BOOL SetInChannelByFrequency(INT, INT khz) override;
  BOOL SetInChannelByNumber(INT, INT channel) override;
  BOOL GetCurrentFrequency(INT, INT* khz) override;
  BOOL GetDetectTVFormat(INT, INT* format) override;
  BOOL GetTunerTVFormat(INT, INT* format) override;
  BOOL AutoScan(INT, ScanEventCallback callback, INT start, void* context) override;
  BOOL SetFMScanRange(INT, INT low, INT high) override;
  BOOL GetHardwareSupportedTVAudioModes(INT, INT* modes) override;
  bool HasAtscQam(INT) override { return atscQam; }
  DWORD GetAnalogStandards(INT) override { return analogStandards; }
  BOOL IsPairedWithNext(INT) override { return paired; }
  CString GetDeviceDisplayName(INT index) override { return index == 0 ? CString(u"Card") : CString(u"Card2"); }
  BOOL SetOverScanSize(INT, INT size) override;
  bool GetCurrentProgramOverscan(INT, LONG* overscan) override;
  bool GetCurrentProgramUid(INT, LONG* uid) override;

  // What the test reads once the worker has ended.
  std::vector<LONG> Tuned() const;
  std::vector<std::pair<LONG, LONG>> TunedWithModulation() const;
  std::vector<INT> Overscans() const;
  std::vector<LONG> PlayedUids() const;

  std::vector<SimMux> muxes;
  std::vector<LONG> carriers;  // analog picture carriers, kHz
  std::vector<SimStation> stations;
  std::vector<INT> sweepReports{10, 40, 40, 100};  // percentages the device sweep reports
  LONG captureKhz = 250;
  INT country = 0;
  bool atscQam = false;
  DWORD analogStandards = 0xFFFFFFFF;
  BOOL paired = FALSE;
  INT muted = 0;
  std::atomic<bool> holdSignal{false};  // GetSignalPresent waits while set (a device wait)
  std::atomic<bool> sweepRuns{false};
  std::atomic<int> muteSets{0};
  bool keepSweeping = false;  // the sweep runs until it is stopped
  INT fmLow = 0, fmHigh = 0;
  INT audioModes = 3;
  // Runs when the FM range is set, just before the sweep starts.
  std::function<void()> onFmRange;
  LONG currentOverscan = 7;
  bool hasCurrent = true;
  LONG currentUid = 0;

 private:
  const SimMux* Locked() const;
  bool CarrierLocked() const;

  mutable std::mutex mutex_;
  LONG frequency_ = 0;
  LONG modulation_ = -1;
  std::vector<LONG> tuned_;
  std::vector<std::pair<LONG, LONG>> tunedModulation_;
  std::vector<INT> overscans_;
  std::vector<LONG> played_;
  std::atomic<bool> stopSweep_{false};
};

// A program as a multiplex's tables give it.
KORVAN::PROGRAM::BaseProgramInfo Service(const char16_t* name, LONG serviceType, const char16_t* channel = u"0",
                                         LONG serviceId = 1, bool scrambled = false);

}  // namespace scan_testing
