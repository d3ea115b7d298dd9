// The records in which the satellite and cable blind scans report a found program. Only the
// fields the program record reads are named; the rest of each record belongs to the scan code.
// Names are zero-terminated within their slot; a name that fills its slot is cut there.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

namespace KORVAN::PROGRAM {

inline constexpr int kBlindScanNameLength = 260;  // characters (or bytes) per name slot

struct SatelliteBlindScanProgram {
  LONG frequency;
  LONG lnbLow;
  LONG lnbHigh;
  LONG lnbSwitch;
  LONG symbolRate;
  LONG polarisation;
  LONG input;
  LONG networkId;
  LONG transportStreamId;
  LONG serviceId;
  LONG channelNumber;
  LONG videoStream;
  LONG audioStream;
  LONG pmtPid;
  LONG pcrPid;
  LONG serviceType;  // DVB service type as the SDT gives it
  LONG scrambled;
  BYTE reserved[520];
  WCHAR providerName[kBlindScanNameLength];
  WCHAR programName[kBlindScanNameLength];
};
static_assert(sizeof(SatelliteBlindScanProgram) == 1628);
static_assert(offsetof(SatelliteBlindScanProgram, serviceType) == 60);
static_assert(offsetof(SatelliteBlindScanProgram, scrambled) == 64);
static_assert(offsetof(SatelliteBlindScanProgram, providerName) == 588);
static_assert(offsetof(SatelliteBlindScanProgram, programName) == 1108);

// Integer part shared by both cable forms.
struct CableBlindScanFields {
  LONG frequencyHz;
  LONG symbolRate;
  LONG modulation;
  LONG networkId;
  LONG transportStreamId;
  LONG serviceId;
  LONG channelNumber;
  LONG videoStream;
  LONG audioStream;
  LONG pmtPid;
  LONG pcrPid;
  LONG serviceType;
  LONG scrambled;
};
static_assert(sizeof(CableBlindScanFields) == 52);

// Names in the system code page (UTF-8 here).
struct CableBlindScanProgramA {
  CableBlindScanFields fields;
  BYTE reserved[280];
  char providerName[kBlindScanNameLength];
  char programName[kBlindScanNameLength];
};
static_assert(sizeof(CableBlindScanProgramA) == 852);
static_assert(offsetof(CableBlindScanProgramA, providerName) == 332);
static_assert(offsetof(CableBlindScanProgramA, programName) == 592);

struct CableBlindScanProgramW {
  CableBlindScanFields fields;
  BYTE reserved[540];
  WCHAR providerName[kBlindScanNameLength];
  WCHAR programName[kBlindScanNameLength];
};
static_assert(sizeof(CableBlindScanProgramW) == 1632);
static_assert(offsetof(CableBlindScanProgramW, providerName) == 592);
static_assert(offsetof(CableBlindScanProgramW, programName) == 1112);

}  // namespace KORVAN::PROGRAM
