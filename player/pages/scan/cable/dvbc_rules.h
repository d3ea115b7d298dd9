// The cable scan's rules, kept apart from the pages so they can be read as tables: the scan
// settings record, the modulation mask and values, which list a service belongs to, and what
// makes a range scannable.
#pragma once

#include "platform/win32/types.h"

// The cable all-frequency scan settings, owned by the scan page and edited on its settings page.
struct DvbcInfo {
  INT enabled = 0;  // set by the settings page's confirm; cleared after every scan
  INT frequencyStart = 300000;  // kHz
  INT frequencyEnd = 850000;
  INT symbolRateStart = 3420;  // kS/s
  INT symbolRateEnd = 6960;
  INT frequencyStep = 200;  // kHz
  INT modulation = 0;  // BDA value; -1 tries them all
};
static_assert(sizeof(DvbcInfo) == 28);

namespace dvbc_rules {

inline constexpr int kSourceDvbc = 7;
inline constexpr int kTvPage = 162;
inline constexpr int kRadioPage = 163;
inline constexpr int kSettingsPage = 171;
inline constexpr int kSignalPage = 172;

// The modulations a try-all scan walks, in order, and the list's entries on the settings page.
inline constexpr INT kModulationTries[] = {1, 2, 3, 7, 11, 15, 19};
inline constexpr INT kListModulations[] = {1, 2, 3, 7, 11};

// The device blind scan's mask of a settings modulation: -1 none (the device chooses), a known
// value its bit, anything else every bit.
INT ModulationMask(INT modulation);
// The BDA modulation of a plan entry's QAM size; 0 for sizes the cable plans do not use.
LONG ModulationOfQam(INT qam);
// Position of a modulation in the settings page's list; -1 when it is not there.
int ListPosition(INT modulation);

// Where a found service goes: 1 the page's own list, 2 the other list, 0 nowhere. Program and
// stepped scans read the record's service kind (2, 7 TV; 4 radio); the device blind scan reads
// the DVB service type (1, 22 TV; 2 radio).
int ListOfServiceKind(LONG kind, bool radioPage);
int ListOfDvbServiceType(LONG type, bool radioPage);

// Why a settings record cannot be scanned: 0 it can; 1 a range with a zero or negative step;
// 2 an end below its start.
int RangeFault(const DvbcInfo& info);
// The stepped scan's frequency and symbol-rate counts (a single frequency needs no step).
INT FrequencySteps(const DvbcInfo& info);
INT SymbolRateSteps(const DvbcInfo& info);
// Whether the record asks the device's blind scan (both ranges open) rather than a stepped scan.
bool IsBlindScan(const DvbcInfo& info);

}  // namespace dvbc_rules
