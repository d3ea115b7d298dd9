// The satellite rules as tables: switch words and their bits per type and port, the LNB's
// transponder range, the blind passes of universal, C-band and switched LNBs, the dish's travel
// times and the blind-scan message's bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "player/data/program_info.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/sat_scan/dvbs_scan_rules.h"
#include "player/pages/scan/sat_scan/tests/sat_scan_testing.h"

namespace dvbs_rules_test {

namespace {

using namespace dvbs_rules;

using sat_scan_testing::UniversalLnb;

// The oscillator lies above the band, so the intermediate frequency is oscillator minus downlink
// and the band comes out reversed: 5150 - 4200 = 950 MHz at the top edge and 5150 - 3400 = 1750
// MHz at the bottom. Both oscillators hold the same value, which leaves one band to scan.
LnbRecord CBand() {
  LnbRecord lnb;
  lnb.userSet = 1;
  lnb.lowLoMHz = lnb.highLoMHz = 5150;
  lnb.bandTopMHz = 4200;
  lnb.bandBottomMHz = 3400;
  lnb.kuBand = 0;
  return lnb;
}

TEST(SatelliteRules, SwitchWordsAndBitsPerTypeAndPort) {
  struct Case {
    int type, port;
    // The value SwitchWord returns before a transponder is known; the two columns after it start
    // from this word.
    DWORD word;
    DWORD lowVertical, highHorizontal;  // after the band and polarisation bits of a transponder
  };
  // Ports count from 1 where there is a switch; type 1 uses port 0. Types 6, 7, 8 and 10 start at
  // 0xE01038F0 and add 4 per port, so port 3 gives 0xE01038F8. In the other rows the transponder
  // leaves the word as it was.
  constexpr Case kCases[] = {
      {1, 0, 0, 0, 0},
      {2, 3, 0x10000000, 0x10000000, 0x10000000},
      {3, 1, 0x10000000, 0x10000000, 0x10000000},
      {3, 2, 0x10000001, 0x10000001, 0x10000001},
      {4, 1, 0x30000000, 0x30000000, 0x30000000},
      {4, 2, 0x30000001, 0x30000001, 0x30000001},
      {5, 2, 0x10000000, 0x10000000, 0x10000000},
      {5, 3, 0x10000001, 0x10000001, 0x10000001},
      {6, 1, 0xE01038F0, 0xE01038F0, 0xE01038F3},
      {7, 2, 0xE01038F4, 0xE01038F4, 0xE01038F7},
      {8, 3, 0xE01038F8, 0xE01038F8, 0xE01038FB},
      {10, 4, 0xE01038FC, 0xE01038FC, 0xE01038FF},
      {9, 5, 0x10000000, 0x10000000, 0x10000000},  // no committed word past port 4; bits pass through
      {11, 1, 0x10000000, 0x10000000, 0x10000000},
  };
  const LnbRecord lnb = UniversalLnb();
  for (const Case& c : kCases) {
    EXPECT_EQ(SwitchWord(c.type, c.port), c.word) << c.type << "/" << c.port;
    // The band bit goes in first and the polarisation bit into its result. For type 6, port 1,
    // 11000000 kHz with polarisation 2 keeps 0xE01038F0, while 12000000 kHz with polarisation 1
    // sets bit 0 and then bit 1, giving 0xE01038F3.
    const DWORD low = ApplyPolarisationBit(c.type, 2, ApplyBandBit(c.type, 11000000, lnb, c.word));
    const DWORD high = ApplyPolarisationBit(c.type, 1, ApplyBandBit(c.type, 12000000, lnb, c.word));
    // For type 9 only the word itself is compared.
    if (c.type != 9) {
      EXPECT_EQ(low, c.lowVertical) << c.type << "/" << c.port;
      EXPECT_EQ(high, c.highHorizontal) << c.type << "/" << c.port;
    }
  }
  // The band bit clears again for a low-band transponder after a high one.
  EXPECT_EQ(ApplyBandBit(6, 11000000, lnb, 0xE01038F1), 0xE01038F0u);
  // Circular polarisations leave the polarisation bit.
  EXPECT_EQ(ApplyPolarisationBit(6, 3, 0xE01038F2), 0xE01038F2u);
  constexpr int kPorts[][2] = {{3, 2}, {4, 2}, {6, 2}, {5, 4}, {7, 4}, {8, 8}, {9, 16}, {10, 16}};
  for (const auto& [type, ports] : kPorts) EXPECT_EQ(PortCount(type), ports) << type;
}

TEST(SatelliteRules, AnLnbReceivesItsBandAndItsPolarisation) {
  struct Case {
    int frequency, polarisation, selection;
    bool received;
  };
  // Both band edges are inclusive, to the kHz. Selection 0 takes either linear polarisation; the
  // other selections take one. The linear numbers cross over (polarisation 1 needs selection 2),
  // while 3 and 4 match their own number.
  constexpr Case kCases[] = {
      {10700000, 1, 0, true},   // the lower edge
      {12750000, 2, 0, true},   // the upper edge
      {10699999, 1, 0, false},  {12750001, 1, 0, false},
      {11000000, 1, 2, true},   {11000000, 1, 1, false},  // horizontal needs selection 2
      {11000000, 2, 1, true},   {11000000, 2, 2, false},
      {11000000, 3, 3, true},   {11000000, 3, 4, false},
      {11000000, 4, 4, true},   {11000000, 4, 3, false},
  };
  for (const Case& c : kCases) {
    CSatelliteProgram t;
    t.m_nFrequency = c.frequency;
    t.m_nPolarization = c.polarisation;
    EXPECT_EQ(IsTransponderInRange(t, UniversalLnb(c.selection)), c.received)
        << c.frequency << " pol " << c.polarisation << " sel " << c.selection;
  }
  constexpr INT kPrograms[][2] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {0, 0}};
  for (const auto& [transponder, program] : kPrograms) EXPECT_EQ(ProgramPolarisation(transponder), program);
  // Selections map differently from transponder polarisations: 1 becomes 2 here but stays 1 above.
  // The two functions therefore cannot stand in for each other. Values outside 1 to 4 give 0.
  constexpr INT kSelections[][2] = {{1, 2}, {2, 1}, {3, 2}, {4, 1}, {0, 0}, {7, 0}};
  for (const auto& [selection, program] : kSelections) EXPECT_EQ(SelectionPolarisation(selection), program);
}

// A pass starts with its intermediate range in kHz, then the polarisation and the high-band flag,
// and ends with the oscillator. The universal ranges are downlink minus oscillator: 10700000 -
// 9750000 = 950000 for the low band's start and 12750000 - 10600000 = 2150000 for the high band's
// end. The order counts too: low band before high, polarisation 2 before 1.
TEST(SatelliteRules, BlindPassesOfEachLnb) {
  struct Case {
    const char* what;
    int type, port;
    LnbRecord lnb;
    std::vector<BlindPass> passes;
  };
  // With dualLo cleared the bands are not split: each polarisation gets one wide pass, with 0 as
  // its oscillator.
  LnbRecord fixed = UniversalLnb();
  fixed.dualLo = 0;
  const Case kCases[] = {
      {"universal, both polarisations", 1, 0, UniversalLnb(),
       {{950000, 1950000, 2, false, true, 9750000},
        {950000, 1950000, 1, false, true, 9750000},
        {1100000, 2150000, 2, true, true, 10600000},
        {1100000, 2150000, 1, true, false, 10600000}}},
      {"universal, vertical only", 1, 0, UniversalLnb(1),
       {{950000, 1950000, 2, false, true, 9750000}, {1100000, 2150000, 2, true, true, 10600000}}},
      {"C band, inverted, no clamps", 1, 0, CBand(),
       {{950000, 1750000, 2, false, true, 5150000}, {950000, 1750000, 1, false, true, 5150000}}},
      {"two oscillators without band switching", 1, 0, fixed,
       {{950000, 3000000, 2, false, false, 0}, {950000, 3000000, 1, false, false, 0}}},
      {"type 3, port 1: the high band", 3, 1, UniversalLnb(1), {{1100000, 2150000, 2, true, true, 10600000}}},
      {"type 3, port 2: the low band", 3, 2, UniversalLnb(1), {{950000, 1950000, 2, false, true, 9750000}}},
      {"type 5, port 4: the high band", 5, 4, UniversalLnb(2), {{1100000, 2150000, 1, true, true, 10600000}}},
  };
  for (const Case& c : kCases) EXPECT_EQ(BlindPasses(c.type, c.port, c.lnb), c.passes) << c.what;
  // The progress counts the same passes; an unconfigured input counts none.
  LnbRecord off = UniversalLnb();
  off.userSet = 0;
  // Two bands times two polarisations make 4. On type 3 each port carries one band, so each input
  // adds only its two polarisations.
  EXPECT_EQ(CountBlindPasses(1, {{0, UniversalLnb()}}), 4);
  EXPECT_EQ(CountBlindPasses(1, {{0, UniversalLnb(1)}, {0, CBand()}}), 2 + 2);
  EXPECT_EQ(CountBlindPasses(3, {{1, UniversalLnb()}, {2, UniversalLnb()}}), 2 + 2);
  EXPECT_EQ(CountBlindPasses(6, {{1, off}}), 0);
}

TEST(SatelliteRules, TheDishTurnsTheShorterWayRound) {
  struct Case {
    int from, to, seconds;
  };
  // Positions are tenths of a degree eastward from 0 to 3599, so 30.0 W is 3300. From 3300 to 5
  // the direct difference is 3295, and the way across zero is 3600 - 3295 = 305, or 30 whole
  // degrees.
  constexpr Case kCases[] = {
      {130, 192, 4},     // 13.0 E to 19.2 E: 6 degrees
      {192, 192, 0},     // the same satellite
      {192, 193, 1},     // less than a degree
      {3300, 5, 16},     // 30.0 W to 0.5 E across 0 degrees: 30 degrees, not 329
      {5, 3300, 16},
      {3590, 10, 2},     // 1.0 W to 1.0 E: 2 degrees
      {0, 1800, 95},     // half the sky either way
  };
  for (const Case& c : kCases) EXPECT_EQ(TravelTime(c.from, c.to), c.seconds) << c.from << " -> " << c.to;
  // The first move's allowance equals the half-circle time above, the longest a shorter-way turn
  // can need.
  EXPECT_EQ(kFirstTravelSeconds, 95);
  // Only even ports of types 3, 5 and 8 count as second here; port 2 of types 4 and 6 does not.
  for (const auto& [pair, isSecond] : std::vector<std::pair<std::pair<int, int>, bool>>{
           {{3, 2}, true}, {{3, 1}, false}, {{5, 4}, true}, {{8, 6}, true}, {{4, 2}, false}, {{6, 2}, false}})
    EXPECT_EQ(IsSecondPortOfPair(pair.first, pair.second), isSecond) << pair.first << "/" << pair.second;
}

TEST(SatelliteRules, TheBlindScanMessageAsTheDeviceSendsIt) {
  // code 6, progress 40, then the program record: IF 1128000 kHz, LNB 9750000/10600000/11700000,
  // 27500000 S/s, polarisation 2, input word 0xE01038F4, ids 1/1004/104, channel 0, PIDs, type 1,
  // clear; names "Corvexa" and a 260-unit name without terminator.
  std::vector<BYTE> bytes(1636, 0);
  // Offsets are in bytes from the start of the message; the program record begins at 8, after the
  // code and the progress.
  auto put = [&](size_t at, INT value) { std::memcpy(bytes.data() + at, &value, 4); };
  put(0, 6);
  put(4, 40);
  const INT fields[] = {1128000, 9750000, 10600000, 11700000, 27500000, 2, static_cast<INT>(0xE01038F4), 1, 1004, 104,
                        0,       0x100,   0x101,    0x1000,   0x100,    1, 0};
  for (size_t i = 0; i < std::size(fields); ++i) put(8 + i * 4, fields[i]);
  const char16_t provider[] = u"Corvexa";
  // sizeof includes the terminator, so this name ends inside its slot, unlike the next one.
  std::memcpy(bytes.data() + 8 + 588, provider, sizeof(provider));
  // The 260 units take 520 bytes, and 8 + 1108 + 520 = 1636 is the buffer's end. No zero follows
  // the name, so its reader must stop at the slot's length.
  for (size_t i = 0; i < 260; ++i) {
    const char16_t unit = u'A' + static_cast<char16_t>(i % 26);
    std::memcpy(bytes.data() + 8 + 1108 + i * 2, &unit, 2);
  }
  BlindScanMessage message;
  std::memcpy(&message, bytes.data(), sizeof(message));
  EXPECT_EQ(message.code, 6);
  EXPECT_EQ(message.progress, 40);
  const KORVAN::PROGRAM::BaseProgramInfo record(message.program);
  EXPECT_EQ(record.serviceid, 104);
  EXPECT_EQ(record.tstreamid, 1004);
  EXPECT_EQ(record.pmtid, 0x1000);
  EXPECT_EQ(record.provider, u"Corvexa");
  EXPECT_EQ(record.programname.GetLength(), 260) << "a full name slot is read to its end";
  // The record carries the intermediate frequency, and the band flag picks the oscillator: 9750000
  // + 1128000 = 10878000 low, 10600000 + 1128000 = 11728000 high. For C band it is subtracted:
  // 5150000 - 1150000 = 4000000.
  EXPECT_EQ(DownlinkKHz(UniversalLnb(), false, message.program.frequency), 10878000);
  EXPECT_EQ(DownlinkKHz(UniversalLnb(), true, message.program.frequency), 11728000);
  EXPECT_EQ(DownlinkKHz(CBand(), false, 1150000), 4000000);
}

}  // namespace

}  // namespace dvbs_rules_test
