// Every DVB-T/T2, DVB-C and ATSC entry of Debian's dtv-scan-tables (read with libdvbv5) becomes a
// program record, is built into each tune record version and read back: frequency, bandwidth,
// symbol rate and modulation must survive.
#include <gtest/gtest.h>

#include <libdvbv5/dvb-file.h>
#include <linux/dvb/frontend.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/bda/virtual_catalogue.h"
#include "player/device/variants/atsc_tune_records.h"
#include "player/device/variants/dvbt_tune_records.h"

using namespace KORVAN::DEVICE;

namespace {

// Feeds real broadcast parameters through the tune record converters and back. The first test
// turns each parsed entry into a property map, sends it by delivery system to CheckDvbt, CheckDvbc
// or CheckAtsc, and counts what it reached. The second rebuilds tuner settings from the converted
// values and looks for a matching multiplex on the virtual cards. Tables hold Hz and symbols per
// second, while the records hold kHz, MHz and kS/s, so both tests divide on the way in and the
// second multiplies on the way out. The tables must be installed in this folder, or the directory
// iteration throws.
const std::filesystem::path kTables = "/usr/share/dvb";

// Linux modulation -> the BDA value the records carry.
const std::map<uint32_t, LONG> kModulation = {{QAM_16, 1},   {QAM_32, 2},   {QAM_64, kModulationQam64},
                                              {QAM_128, 7},  {QAM_256, kModulationQam256},
                                              {VSB_8, kModulation8Vsb}, {QAM_AUTO, -1}};

// Proof that the loops did some work: without these counts, tables with no matching entries would
// let the test pass unchecked.
struct Counts {
  int dvbt = 0, dvbc = 0, atsc = 0;
};

using Props = std::map<uint32_t, uint32_t>;

// Sends one terrestrial entry, DVB-T or T2, through the A, W and WEx records; where names the file
// and frequency in a failure message.
void CheckDvbt(const Props& props, const std::string& where) {
  BaseProgramInfo p;
  // Integer division: 474000000 Hz becomes 474000. The checks compare with this rounded value, not
  // with the table's.
  p.tuning.frequency = static_cast<LONG>(props.at(DTV_FREQUENCY) / 1000);  // kHz
  // 7000000 Hz becomes 7; an entry without a bandwidth counts as 8 MHz.
  p.tuning.bandwidth = props.count(DTV_BANDWIDTH_HZ) ? static_cast<LONG>(props.at(DTV_BANDWIDTH_HZ) / 1000000) : 8;
  p.networkid = p.tstreamid = p.serviceid = 9;  // a scan request
  auto check = [&](const BaseProgramInfo& back, const char* version) {
    EXPECT_EQ(back.tuning.frequency, p.tuning.frequency) << where << " " << version;
    EXPECT_EQ(back.tuning.bandwidth, p.tuning.bandwidth) << where << " " << version;
    EXPECT_EQ(back.serviceid, 9) << where << " " << version;
  };
  // One fresh target per version, so a field that one converter fails to fill can't be hidden by
  // another's result.
  BaseProgramInfo a, w, x;
  FromDvbtProgramA(a, FillDvbtProgramA(p));
  FromDvbtProgramW(w, FillDvbtProgramW(p));
  FromDvbtProgramWEx(x, FillDvbtProgramWEx(p));
  check(a, "A");
  check(w, "W");
  check(x, "WEx");
}

// An entry must have a symbol rate, since at() throws when the key is missing.
void CheckDvbc(const Props& props, const std::string& where) {
  BaseProgramInfo p;
  p.tuning.frequency = static_cast<LONG>(props.at(DTV_FREQUENCY) / 1000);
  p.SymbolRate = static_cast<LONG>(props.at(DTV_SYMBOL_RATE) / 1000);  // kS/s
  // A missing modulation gives -1, the same value that QAM_AUTO maps to. A modulation absent from
  // kModulation throws.
  p.Modulation = props.count(DTV_MODULATION) ? kModulation.at(props.at(DTV_MODULATION)) : -1;
  BaseProgramInfo back;
  FromDvbcProgram(back, FillDvbcProgram(p));
  EXPECT_EQ(back.tuning.frequency, p.tuning.frequency) << where;
  EXPECT_EQ(back.SymbolRate, p.SymbolRate) << where;
  EXPECT_EQ(back.Modulation, p.Modulation) << where;
}

// Handles terrestrial and cable entries alike, through four record versions. Unlike the DVB-C
// check it has no default modulation, so an entry without one throws.
void CheckAtsc(const Props& props, const std::string& where) {
  BaseProgramInfo p;
  p.tuning.frequency = static_cast<LONG>(props.at(DTV_FREQUENCY) / 1000);
  p.Modulation = kModulation.at(props.at(DTV_MODULATION));
  p.RFCh = -1;  // tune by frequency
  p.MajorCh = p.MinorCh = 0;
  // The expected modulation is a parameter because version 1 can't return the one put in: a
  // 256-QAM entry comes back from it as 8-VSB.
  auto check = [&](const BaseProgramInfo& back, const char* version, LONG modulation) {
    EXPECT_EQ(back.tuning.frequency, p.tuning.frequency) << where << " " << version;
    EXPECT_EQ(back.RFCh, -1) << where << " " << version;
    EXPECT_EQ(back.Modulation, modulation) << where << " " << version;
  };
  BaseProgramInfo v1, v2, v3, v4;
  FromATSCProgramInfo(v1, ToATSCProgramInfo(p));
  FromATSCProgramInfo2(v2, ToATSCProgramInfo2(p));
  FromATSCProgramInfoWEx(v3, ToATSCProgramInfoWEx(p));
  FromATSCProgramInfoWEx2(v4, ToATSCProgramInfoWEx2(p));
  check(v1, "1", kModulation8Vsb);  // version 1 carries no modulation
  check(v2, "2", p.Modulation);
  check(v3, "3", p.Modulation);
  check(v4, "4", p.Modulation);
}

TEST(ScanTables, EveryTerrestrialCableAndAtscEntryRoundTrips) {
  Counts counts;
  std::map<LONG, int> atscModulations;
  for (const char* folder : {"dvb-t", "dvb-c", "atsc"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kTables / folder)) {
      const std::string path = entry.path().string();
      // The delivery system is left undefined here and is read from each entry's own properties
      // below.
      dvb_file* parsed = dvb_read_file_format(path.c_str(), SYS_UNDEFINED, FILE_DVBV5);
      ASSERT_NE(parsed, nullptr) << path;
      for (dvb_entry* e = parsed->first_entry; e; e = e->next) {
        Props props;
        // Keyed by property command, so if a command occurs twice the later value wins.
        for (unsigned i = 0; i < e->n_props; ++i) props[e->props[i].cmd] = e->props[i].u.data;
        // Ensures that the lookups with [] below find both keys instead of inserting zeros.
        if (!props.count(DTV_DELIVERY_SYSTEM) || !props.count(DTV_FREQUENCY)) continue;
        const std::string where = path + " @ " + std::to_string(props[DTV_FREQUENCY]);
        switch (props[DTV_DELIVERY_SYSTEM]) {
          case SYS_DVBT:
          case SYS_DVBT2:
            CheckDvbt(props, where);
            ++counts.dvbt;
            break;
          case SYS_DVBC_ANNEX_A:
          case SYS_DVBC_ANNEX_C:
            CheckDvbc(props, where);
            ++counts.dvbc;
            break;
          case SYS_ATSC:
          // Annex B cable goes with ATSC because its modulation is carried in the ATSC records,
          // not the DVB-C one.
          case SYS_DVBC_ANNEX_B:
            CheckAtsc(props, where);
            // CheckAtsc has already thrown if the modulation is missing or unmapped, so this
            // lookup finds both.
            ++atscModulations[kModulation.at(props[DTV_MODULATION])];
            ++counts.atsc;
            break;
          default: break;
        }
      }
      // Frees the entries too, so it must follow the loop that walks them.
      dvb_file_free(parsed);
    }
  }
  // Each kind was reached, and both ATSC modulations of the tables (the tables carry no
  // 64-QAM cable plan) were among the entries.
  EXPECT_GT(counts.dvbt, 0);
  EXPECT_GT(counts.dvbc, 0);
  EXPECT_GT(counts.atsc, 0);
  // A modulation that was never met is inserted here as 0 and fails the check.
  for (LONG m : {kModulation8Vsb, kModulationQam256}) EXPECT_GT(atscModulations[m], 0) << m;
}

// The tables' entries that a virtual card receives: after the round trip through the records the
// virtual tuner still finds (locks on) the card's multiplex, for each kind the catalogue holds.
TEST(ScanTables, RoundTrippedEntriesLockOnTheVirtualCards) {
  const VirtualCatalogue catalogue = VirtualCatalogue::Load(std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml");
  // Without cards nothing could lock, so stop here with a clear cause.
  ASSERT_FALSE(catalogue.cards.empty());
  std::map<DeliverySystem, int> locked;
  for (const char* folder : {"dvb-t", "dvb-c", "atsc"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kTables / folder)) {
      dvb_file* parsed = dvb_read_file_format(entry.path().c_str(), SYS_UNDEFINED, FILE_DVBV5);
      // An unreadable file is skipped, since the first test already asserts that each one parses.
      if (!parsed) continue;
      for (dvb_entry* e = parsed->first_entry; e; e = e->next) {
        Props props;
        for (unsigned i = 0; i < e->n_props; ++i) props[e->props[i].cmd] = e->props[i].u.data;
        if (!props.count(DTV_DELIVERY_SYSTEM) || !props.count(DTV_FREQUENCY)) continue;
        BaseProgramInfo p, back;
        p.tuning.frequency = static_cast<LONG>(props[DTV_FREQUENCY] / 1000);
        // Fresh for each entry, so no bandwidth, symbol rate or modulation carries over from an
        // entry of another system.
        TuneSettings settings;
        switch (props[DTV_DELIVERY_SYSTEM]) {
          case SYS_DVBT:
            p.tuning.bandwidth = props.count(DTV_BANDWIDTH_HZ) ? props[DTV_BANDWIDTH_HZ] / 1000000 : 8;
            FromDvbtProgramWEx(back, FillDvbtProgramWEx(p));
            settings.system = DeliverySystem::DvbT;
            // The settings use the values read back, not the table's, so a converter that loses
            // one prevents the lock.
            settings.bandwidthHz = static_cast<uint32_t>(back.tuning.bandwidth) * 1000000;
            break;
          case SYS_DVBC_ANNEX_A:
            p.SymbolRate = static_cast<LONG>(props[DTV_SYMBOL_RATE] / 1000);
            FromDvbcProgram(back, FillDvbcProgram(p));
            settings.system = DeliverySystem::DvbC;
            // For example 6900000 is stored as 6900 and restored to 6900000.
            settings.symbolRate = static_cast<uint32_t>(back.SymbolRate) * 1000;
            break;
          case SYS_ATSC:
            // Each entry is tried as 8-VSB, whatever modulation the table gives.
            p.Modulation = kModulation8Vsb;
            p.RFCh = -1;
            FromATSCProgramInfoWEx2(back, ToATSCProgramInfoWEx2(p));
            settings.system = DeliverySystem::Atsc;
            settings.modulation = back.Modulation;
            break;
          // This continue moves on to the next entry, so DVB-T2 and cable annexes B and C never
          // reach the lookup.
          default: continue;
        }
        // Widened to 64 bits before multiplying, so the result in Hz can't overflow.
        settings.frequencyHz = static_cast<uint64_t>(back.tuning.frequency) * 1000;
        // Counts matches per card, so one entry can add more than one. Entries that match no card
        // are expected and don't fail the test.
        for (const VirtualCard& card : catalogue.cards)
          if (FindVirtualMux(card, settings)) ++locked[settings.system];
      }
      dvb_file_free(parsed);
    }
  }
  // One lock per system is enough; a system that never locked reads as 0 and fails.
  for (DeliverySystem system : {DeliverySystem::DvbT, DeliverySystem::DvbC, DeliverySystem::Atsc})
    EXPECT_GT(locked[system], 0) << static_cast<int>(system);
}

}  // namespace
