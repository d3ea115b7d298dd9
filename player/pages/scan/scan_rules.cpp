/*
 * Maps a signal type to the scan's plan, modulations and offsets, and walks the all-frequency
 * sweep along a channel plan. The choosers and offset functions keep no state. The sweep's
 * position lives in the caller's Sweep: StartSweep fills it, then AdvanceSweep moves it on,
 * reading the plan at `entry` without a check, so both need the same non-empty plan.
 */
#include "player/pages/scan/scan_rules.h"

namespace scan_rules {

AtscScan ChooseAtscScan(DWORD atscType, DWORD country, bool hasCable) {
  if (atscType == 1) return {u"Signal Type:Cable", kSourceAtscQam, {kQam64, kQam256}, 1};
  if (atscType == 5 && country == 82) return {u"Signal Type:Cable(8vbs)", kSourceAtscQam, {kVsb8}, 5};
  // Without cable, types 2 to 4 fall through to air: type 3 then gives 8VSB and scan type 0.
  if (atscType >= 2 && atscType <= 4 && hasCable)
    return {u"Signal Type:Cable", kSourceAtscQam, {kQam64, kQam256}, static_cast<int>(atscType)};
  return {u"Signal Type:Air", kSourceAtsc, {kVsb8}, 0};
}

LONG AtscOffset(int scanType, int channel) {
  const bool low = channel == 5 || channel == 6;
  if (scanType == 2) return low ? 750 : -1250;
  if (scanType == 3) return low ? 2000 : 0;
  return 0;
}

AnalogScan ChooseAnalogScan(DWORD analogType, bool hasCable) {
  switch (analogType) {
    case 0: return {true, 1, 2, u"Signal Type:Air", 0};
    case 1: return {true, 2, 1, u"Signal Type:Cable", 1};
    case 2:
    case 3:
    case 4:
      // Unlike the digital choice, types 2 to 4 without cable do not fall back to air: no scan
      // runs.
      if (hasCable) return {true, 2, 1, u"Signal Type:Cable", static_cast<int>(analogType)};
      return {false, 0, 0, u"", 0};
    case 5:
      if (hasCable) return {true, 2, 1, u"Signal Type:Cable", 0};
      return {true, 2, 3, u"Signal Type:Air + Cable", 0};
    default: return {true, 1, 2, u"Signal Type:Air", 0};
  }
}

LONG AnalogOffset(int scheme, int channel) { return AtscOffset(scheme == 2 || scheme == 3 ? scheme : 0, channel); }

int TvSystemIndex(const CString& standardName) {
  if (standardName.Find(u"NTSC") >= 0) return 0;
  if (standardName.Find(u"PAL") >= 0) return 1;
  return 2;
}

int ProgressSteps(int last, int now) { return now > last ? now - last : 0; }

bool StartSweep(const KORVAN::PROGRAM::PlanChannelList& plan, Sweep* sweep, int* steps) {
  if (plan.empty()) return false;
  const auto& first = plan.front().second;
  const auto& last = plan.back().second;
  // Starts a full bandwidth below the first centre and ends one above the last: centres 474000 and
  // 482000 kHz at 8 MHz give 466000 to 490000, so 24000 / 500 + 1 = 49 steps.
  sweep->frequency = first.GetFrequency(FALSE) - first.GetBandwidth() * 1000;
  sweep->bandwidth = first.GetBandwidth();
  sweep->end = last.GetFrequency(FALSE) + last.GetBandwidth() * 1000;
  sweep->entry = 0;
  *steps = static_cast<int>((sweep->end - sweep->frequency) / 500 + 1);
  return true;
}

int AdvanceSweep(const KORVAN::PROGRAM::PlanChannelList& plan, bool locked, Sweep* s) {
  int steps = 0;
  if (locked) {
    s->frequency += s->bandwidth * 1000;
    steps += static_cast<int>(2 * s->bandwidth);
  } else {
    s->frequency += 500;
  }
  const LONG nextFrequency = plan[s->entry].second.GetFrequency(FALSE);
  const LONG nextBandwidth = plan[s->entry].second.GetBandwidth();
  if (nextFrequency - s->frequency > 180000) {
    // A gap in the plan: on to the sweep's step at or below the next channel's lower edge.
    const LONG old = s->frequency;
    LONG target = nextFrequency - nextBandwidth * 1000;
    // Cuts the jump to whole 500 kHz steps: from 300000 towards 590250 is 580 steps, landing on
    // 590000.
    if ((target - old) % 500 != 0) target = old + ((target - old) / 500) * 500;
    s->frequency = target;
    s->bandwidth = nextBandwidth;
    steps += static_cast<int>((target - old) / 500);
  } else if (s->frequency > nextFrequency + nextBandwidth * 500) {
    // Stops at the last entry, so the index stays inside the plan when the sweep runs past it.
    while (s->entry + 1 < plan.size() && s->frequency > plan[s->entry].second.GetFrequency(FALSE) + nextBandwidth * 500)
      ++s->entry;
    s->bandwidth = plan[s->entry].second.GetBandwidth();
  } else if (s->frequency >= nextFrequency - nextBandwidth * 500) {
    s->bandwidth = nextBandwidth;
  }
  return steps;
}

}  // namespace scan_rules
