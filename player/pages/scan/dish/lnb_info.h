// The LNB record of one dish input (a direct LNB, a switch port or a positioner position), kept
// raw as the device key's 32-byte "LnbInfo", and the dish connection and switch codes the DVB-S
// pages, scans and the wizard share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mfc/cstring.h"

// Frequencies in MHz; little-endian as stored.
struct LnbInfo {
  uint8_t userSet = 0;      // 1 once the LNB page stored it
  uint8_t dualLo = 1;       // always 1 when written; dual-band only with kuBand too
  uint8_t reserved[2] = {0, 0};
  int32_t polarFilter = 0;  // 0 all, 1 vertical, 2 horizontal, 3 left, 4 right circular only
  int32_t switchMHz = 11700;
  int32_t highLoMHz = 10600;
  int32_t lowLoMHz = 9750;
  int32_t bandTopMHz = 12750;
  int32_t bandBottomMHz = 10700;
  int32_t kuBand = 1;       // 1 Ku band, 0 C band
};
static_assert(sizeof(LnbInfo) == 32);
static_assert(offsetof(LnbInfo, polarFilter) == 4 && offsetof(LnbInfo, switchMHz) == 8 &&
              offsetof(LnbInfo, highLoMHz) == 12 && offsetof(LnbInfo, lowLoMHz) == 16 &&
              offsetof(LnbInfo, bandTopMHz) == 20 && offsetof(LnbInfo, bandBottomMHz) == 24 &&
              offsetof(LnbInfo, kuBand) == 28);

// The universal Ku-band LNB that stands in for every missing or unreadable record.
inline LnbInfo DefaultLnbInfo() { return LnbInfo{}; }
// Writes the default record; 0 for a null pointer, else 1.
int SetDefaultLnbInfo(LnbInfo* lnb);

// Tuning values of a record in kHz: one oscillator unless it is a dual-band Ku LNB (switch -1).
struct LnbTuning {
  long lowKHz = 0;
  long highKHz = 0;
  long switchKHz = -1;
};
LnbTuning LnbTuningOf(const LnbInfo& lnb);
// Whether a transponder (kHz, polarisation code 1 H, 2 V, 3 L, 4 R) passes the record's band
// edges and polarisation filter.
bool LnbKeeps(const LnbInfo& lnb, long frequencyKHz, int polarisation);

// The first value of a typed record that cannot be right, in the order of the LNB page's fields:
// band edges and oscillators out of what a satellite LNB takes (an emptied box reads 0), a band
// whose bottom lies above its top, and with Ku a switch frequency (0 for none) outside the band.
struct LnbRangeFault {
  enum Field { none, bandBottom, bandTop, lowLo, highLo, switchFreq };
  Field field = none;
  int minimum = 0, maximum = 0;  // what the field takes
};
inline constexpr int kLnbLowestMHz = 1000, kLnbHighestMHz = 20000;
LnbRangeFault CheckLnbRanges(const LnbInfo& lnb);

// "ConnectType" of the device key.
enum DvbsConnectType : int {
  DVBS_CONNECT_NONE = 0,
  DVBS_CONNECT_DIRECT = 1,
  DVBS_CONNECT_MOTOR = 2,
  DVBS_CONNECT_SWITCH_A = 3,
  DVBS_CONNECT_SWITCH_B = 4,
  DVBS_CONNECT_SWITCH_A_B = 5,
  DVBS_CONNECT_DISEQC10_2 = 6,
  DVBS_CONNECT_DISEQC10_4 = 7,
  DVBS_CONNECT_DISEQC10_8 = 8,
  DVBS_CONNECT_DISEQC10_16 = 9,
  DVBS_CONNECT_DISEQC11_16 = 10,
  DVBS_CONNECT_UNSET = 11,
};

// "SwitchType" of the device key (one byte).
enum DvbsSwitchType : int {
  DVBS_SWITCH_NONE = 1,
  DVBS_SWITCH_A = 2,
  DVBS_SWITCH_B = 3,
  DVBS_SWITCH_A_B = 4,
  DVBS_SWITCH_DISEQC = 5,
  DVBS_SWITCH_WIZARD_START = 48,
};

inline bool IsDvbsSwitchConnect(int type) { return type >= DVBS_CONNECT_SWITCH_A && type <= DVBS_CONNECT_DISEQC11_16; }
// Ports behind a switch connection (0 for any other type).
int DvbsSwitchPortCount(int type);
