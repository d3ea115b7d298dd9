// The satellite scans' rules, kept apart from the models so they can be read as tables: the LNB
// record, the switch words and their band and polarisation bits, which transponders an input's
// LNB receives, the blind scan's passes over intermediate-frequency ranges, and how long the dish
// takes between two satellites.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win32/types.h"
#include "player/data/blind_scan_records.h"
#include "player/pages/scan/dish/lnb_info.h"

class CSatelliteProgram;

namespace dvbs_rules {

// The 32-byte "LnbInfo" value of an input or a motor position, as the dish set-up keeps it:
// userSet (the input takes part in blind scans), dualLo (a two-oscillator LNB switches bands at
// the switch frequency), polarFilter (0 both, else 1-4), the oscillators and band edges in MHz,
// kuBand (0 one oscillator above the band, inverted spectrum: C band).
using LnbRecord = LnbInfo;

// What the device's blind scan hands the model's callback: code, pass percent, program record.
struct BlindScanMessage {
  INT code;
  INT progress;
  KORVAN::PROGRAM::SatelliteBlindScanProgram program;
};
static_assert(sizeof(BlindScanMessage) == 1636);
static_assert(offsetof(BlindScanMessage, program) == 8);

inline constexpr DWORD kDefaultSwitchWord = 0x10000000;

// Ports of a switch model's connection type (2 for 3, 4 and 6; 4 for 5 and 7; 8 for 8; else 16).
int PortCount(int connectType);
// The word a program's Input carries to reach an input (port 0: the direct input).
DWORD SwitchWord(int connectType, int port);
// Types 6-10 carry the band (bit 0) and polarisation (bit 1) bits of the committed-switch byte.
bool CarriesBits(int connectType);
DWORD ApplyBandBit(int connectType, int transponderKHz, const LnbRecord& lnb, DWORD word);
DWORD ApplyPolarisationBit(int connectType, int transponderPolarisation, DWORD word);
// Whether an input's LNB receives a transponder (band edges included, polarisation selection).
bool IsTransponderInRange(const CSatelliteProgram& transponder, const LnbRecord& lnb);
// A transponder's polarisation as a program keeps it (1 or 2), and a blind pass's from the LNB's
// selection (0 when it selects none).
INT ProgramPolarisation(int transponderPolarisation);
INT SelectionPolarisation(int selection);

// One blind pass: an intermediate-frequency range (kHz) at one polarisation, and whether the
// tuner is primed before it (at the oscillator's frequency, kHz).
struct BlindPass {
  INT startKHz, endKHz;
  INT polarisation;
  bool highBand;
  bool prime;
  INT primeKHz;
  bool operator==(const BlindPass&) const = default;
};
// The passes an input's LNB asks for. Types 3 and 5 give each port one band of a two-oscillator
// LNB with band switching (port 1 of type 3 and ports 3, 4 of type 5 the high band).
std::vector<BlindPass> BlindPasses(int connectType, int port, const LnbRecord& lnb);
// How many passes a set of configured inputs asks for, as the progress counts them.
int CountBlindPasses(int connectType, const std::vector<std::pair<int, LnbRecord>>& inputs);
// Whether a port is the second of a pair (types 3, 5, 8, 9, 10: even ports).
bool IsSecondPortOfPair(int connectType, int port);

// Seconds the dish takes from one stored satellite position to another (tenths of a degree
// east, 0-3599), the shorter way round; 0 for the same position.
int TravelTime(int fromTenths, int toTenths);
inline constexpr int kFirstTravelSeconds = 95;

// A blind-scan program's downlink frequency (kHz) from its intermediate frequency.
LONG DownlinkKHz(const LnbRecord& lnb, bool highBand, LONG intermediateKHz);

}  // namespace dvbs_rules
