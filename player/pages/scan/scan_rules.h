// The rules the scan pages apply, free of pages and devices: which plan, offsets and modulations
// a signal type selects, how a device's percentage turns into progress steps, and how the
// all-frequency sweep follows the channel plan.
#pragma once

#include <vector>

#include "platform/win32/types.h"
#include "player/data/native_selector.h"

namespace scan_rules {

// Input-source codes of the scan pages.
inline constexpr int kSourceAnalog = 1, kSourceFm = 4, kSourceDvbt = 5, kSourceDvbs = 6, kSourceDvbc = 7,
                     kSourceAtsc = 8, kSourceAtscQam = 9, kSourceDmbth = 10;
inline bool IsDigitalSource(int source) { return source >= 5 && source <= 10; }

// BDA modulation values.
inline constexpr LONG kQam64 = 3, kQam256 = 11, kVsb8 = 23;

struct AtscScan {
  const char16_t* signalLine;
  int planSource;  // 8 air, 9 cable
  std::vector<LONG> modulations;
  int scanType;  // 0 air, 1 Standard, 2 HRC, 3 IRC, 4 automatic, 5 cable 8VSB
};
AtscScan ChooseAtscScan(DWORD atscType, DWORD country, bool hasCable);
// Offset in kHz added to a plan frequency by scan type and physical channel.
LONG AtscOffset(int scanType, int channel);

struct AnalogScan {
  bool scans;  // false: the scan ends at once
  int tunerInput;  // 1 air, 2 cable
  int planKind;  // 1 cable, 2 air, 3 air + cable
  const char16_t* signalLine;
  int scheme;  // 0 none, 1 Standard, 2 HRC, 3 IRC, 4 automatic
};
AnalogScan ChooseAnalogScan(DWORD analogType, bool hasCable);
// Offset in kHz of an analog frequency scheme (2 HRC, 3 IRC; others none).
LONG AnalogOffset(int scheme, int channel);
// The TV system index the analog plan is read with: 0 NTSC, 1 PAL, 2 other.
int TvSystemIndex(const CString& standardName);

// Progress steps for a device report after `last`; none when it did not rise.
int ProgressSteps(int last, int now);

// The all-frequency sweep over a terrestrial plan: F and E in kHz, B in MHz, I the plan entry
// the sweep follows.
struct Sweep {
  LONG frequency = 0;
  LONG bandwidth = 0;
  LONG end = 0;
  size_t entry = 0;
};
// Start values and the number of steps; false for an empty plan.
bool StartSweep(const KORVAN::PROGRAM::PlanChannelList& plan, Sweep* sweep, int* steps);
// Moves past the tuned frequency (locked: its bandwidth, else 500 kHz) and follows the plan;
// the progress steps this move adds beyond the one of the tuning itself.
int AdvanceSweep(const KORVAN::PROGRAM::PlanChannelList& plan, bool locked, Sweep* sweep);

}  // namespace scan_rules
