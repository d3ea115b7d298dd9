/*
 * Pins down how a program record behaves and how scan results and commands lie in memory. The
 * first group drives records through their setters, copies and Reset, watching the changed flag as
 * well as the values. The layout group writes numbers and text at fixed byte offsets, copies them
 * over the structures and reads them back through the fields or the record constructors, so a
 * moved field or a new padding byte fails. The last group builds records from installed scan
 * tables and compares them with known tuning values, which needs those tables on the machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/utf.h"
#include "player/data/program_info.h"
#include "program_fixtures.h"

using namespace KORVAN::PROGRAM;
using program_test::DumpStoredFields;

namespace {

// Reads two digits per byte. Spaces may stand between bytes but not inside a pair, and an odd
// digit at the end is ignored.
std::vector<BYTE> fromHex(const std::string& hex) {
  std::vector<BYTE> bytes;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// Writes little-endian, lowest byte first, whatever the host order. The cast to unsigned makes the
// shift well defined for negative values. The buffer must already reach offset + 4, as nothing
// here grows it.
void putInt(std::vector<BYTE>& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<BYTE>(static_cast<uint32_t>(value) >> (8 * i));
}

// Writes two bytes per code unit, low byte first, and no terminator. The text ends only because
// the callers' buffers are zero-filled.
void putWide(std::vector<BYTE>& bytes, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[offset + 2 * i] = static_cast<BYTE>(text[i] & 0xFF);
    bytes[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
  }
}

// Zeroes the text slots and sets just the region, which is enough to tell entries apart in the
// list tests.
AtscRatingEntry ratingOfRegion(LONG region) {
  AtscRatingEntry entry{};
  entry.region = region;
  return entry;
}

AtscRatingEntryEx extendedRatingOfRegion(LONG region) {
  AtscRatingEntryEx entry{};
  entry.region = region;
  return entry;
}

}  // namespace

TEST(ProgramRecord, DefaultRecordHoldsTheDocumentedDefaults) {
  BaseProgramInfo record;
  EXPECT_EQ(record.ch, u"0");
  EXPECT_EQ(record.OrgChNo, u"0");
  EXPECT_EQ(record.MajorCh, -1);
  EXPECT_EQ(record.MinorCh, -1);
  EXPECT_EQ(record.videostandard, 16);
  EXPECT_EQ(record.SwitchInput, 255);
  EXPECT_EQ(record.Modulation, -1);
  EXPECT_EQ(record.enable, 0);
  // A new record already counts as changed, so tests that watch the flag clear it first.
  EXPECT_EQ(record.changed, 1);
  EXPECT_EQ(record.videotype, 0);
  EXPECT_EQ(record.audiotype, 0);
  EXPECT_EQ(record.casystemid, 0);
  EXPECT_TRUE(record.deviceColours.empty() && record.vmrDeviceColours.empty());
  EXPECT_TRUE(record.ratings.empty() && record.extendedRatings.empty());
  EXPECT_EQ(record.switchCommand.rid, 0);
  // The cast allows a plain character comparison whichever 8-bit character type the conversion
  // returns. The temporary string lives until the end of the statement, so the pointer stays
  // valid.
  EXPECT_STREQ(reinterpret_cast<const char*>(Utf16ToUtf8(record.GetClassName()).c_str()), "BaseProgramInfo");
}

// The offset is signed and in the same unit as the frequency: 474000 - 125 = 473875. Passing TRUE
// returns the stored frequency without the offset, as GetBaseFrequency does.
TEST(ProgramRecord, TuningFrequencyAddsTheOffsetUnlessRaw) {
  BaseProgramInfo record;
  record.SetFrequency(474000);
  record.SetFrequencyOffset(-125);
  EXPECT_EQ(record.GetFrequency(FALSE), 473875);
  EXPECT_EQ(record.GetFrequency(TRUE), 474000);
  EXPECT_EQ(record.GetBaseFrequency(), 474000);
  EXPECT_EQ(record.GetFrequencyOffset(), -125);
  // The sum wraps as a 32-bit value instead of overflowing.
  record.tuning.frequency = 0x7FFFFFFF;
  // 0x7FFFFFFF + 1 does not fit in 32 signed bits; the sum has to come out as the most negative
  // value.
  record.tuning.offset = 1;
  EXPECT_EQ(record.GetFrequency(FALSE), INT32_MIN);
}

// Each row empties one more name, so the next in line has to show. With all three empty the result
// is empty text, not a placeholder.
TEST(ProgramRecord, DisplayNamePrefersUserThenProgramThenProvider) {
  struct Case {
    const char16_t* user;
    const char16_t* program;
    const char16_t* provider;
    const char16_t* shown;
  } cases[] = {
      {u"Mine", u"Prog", u"Prov", u"Mine"},
      {u"", u"Prog", u"Prov", u"Prog"},
      {u"", u"", u"Prov", u"Prov"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    BaseProgramInfo record;
    record.SetUserName(c.user);
    record.SetProgramName(c.program);
    record.provider = c.provider;
    EXPECT_EQ(record.GetDisplayName(), c.shown) << Utf16ToUtf8(c.shown);
  }
}

// Channel numbers are kept as text, so a negative number keeps its sign.
TEST(ProgramRecord, NumberSettersStoreDecimalTextAndSwitchInputItsLowByte) {
  BaseProgramInfo record;
  record.SetChannelNumber(7);
  EXPECT_EQ(record.GetChannel(), u"7");
  record.SetOrgChNo(-3);
  EXPECT_EQ(record.GetOrgChNo(), u"-3");
  // 300 is 0x12C, and only the low byte 0x2C, which is 44, fits the field.
  record.SetSwitchInput(300);
  EXPECT_EQ(record.SwitchInput, 44);
}

// Each row gets a fresh record with the flag cleared, so one setter cannot hide the result of
// another. The lambdas capture nothing, which lets them convert to the plain function pointer in
// the table. A new setter needs a row that says whether it marks the record.
TEST(ProgramRecord, MarkingAndNonMarkingSetters) {
  struct Case {
    const char* name;
    void (*apply)(BaseProgramInfo&);
    bool marks;
  } cases[] = {
      {"SetEnable", [](BaseProgramInfo& r) { r.SetEnable(1); }, true},
      {"SetUid", [](BaseProgramInfo& r) { r.SetUid(3); }, true},
      {"SetServiceType", [](BaseProgramInfo& r) { r.SetServiceType(2); }, true},
      {"SetFrequency", [](BaseProgramInfo& r) { r.SetFrequency(1); }, true},
      {"SetSymbolRate", [](BaseProgramInfo& r) { r.SetSymbolRate(27500); }, true},
      {"SetSwitchInput", [](BaseProgramInfo& r) { r.SetSwitchInput(1); }, true},
      {"SetAudioMode", [](BaseProgramInfo& r) { r.SetAudioMode(2); }, true},
      {"SetPcrId", [](BaseProgramInfo& r) { r.SetPcrId(0x101); }, true},
      {"SetScrambled", [](BaseProgramInfo& r) { r.SetScrambled(1); }, false},
      {"SetFrequencyOffset", [](BaseProgramInfo& r) { r.SetFrequencyOffset(5); }, false},
      {"SetLnbTone", [](BaseProgramInfo& r) { r.SetLnbTone(1); }, false},
      {"SetSatelliteName", [](BaseProgramInfo& r) { r.SetSatelliteName(u"Astra 19.2E"); }, false},
  };
  for (const Case& c : cases) {
    BaseProgramInfo record;
    record.changed = 0;
    c.apply(record);
    // Compares truth values, so any nonzero flag counts as marked. The name is printed because the
    // loop would otherwise not say which setter failed.
    EXPECT_EQ(record.changed != 0, c.marks) << c.name;
  }
}

// Setting a name that is already present replaces its entry instead of adding a second, and either
// case raises the flag. The flag is cleared before each call so that both are seen separately.
TEST(ProgramRecord, ColourSettingsAreKeyedByDeviceNamePerList) {
  BaseProgramInfo record;
  DeviceVideoSettings first;
  first.devicename = u"Capture A";
  first.brightness = 10;
  record.changed = 0;
  record.SetDeviceVideoSettings(TRUE, first);
  EXPECT_EQ(record.changed, 1);
  DeviceVideoSettings second = first;
  second.brightness = 20;
  second.NREnabled = 1;
  record.changed = 0;
  record.SetDeviceVideoSettings(TRUE, second);
  EXPECT_EQ(record.changed, 1);
  // ASSERT rather than EXPECT, because the checks after it make sense only with a single entry.
  ASSERT_EQ(record.deviceColours.size(), 1u);

  DeviceVideoSettings read;
  // A value no entry holds, so a lookup that reports success without filling the structure would
  // be noticed.
  read.brightness = -1;
  ASSERT_EQ(record.GetDeviceVideoSettings(TRUE, u"Capture A", read), 1);
  EXPECT_EQ(read.brightness, 20);
  EXPECT_EQ(read.NREnabled, 1);
  // The other list and other names (the match is case-sensitive) are independent.
  read.brightness = -1;
  EXPECT_EQ(record.GetDeviceVideoSettings(FALSE, u"Capture A", read), 0);
  EXPECT_EQ(record.GetDeviceVideoSettings(TRUE, u"capture a", read), 0);
  // A failed lookup must leave the caller's structure alone; the -1 set before both misses is
  // still there.
  EXPECT_EQ(read.brightness, -1);
  record.SetDeviceVideoSettings(FALSE, first);
  ASSERT_EQ(record.GetDeviceVideoSettings(FALSE, u"Capture A", read), 1);
  // The FALSE list received the first settings with brightness 10 while the TRUE list holds 20, so
  // a mix-up of the lists would show.
  EXPECT_EQ(read.brightness, 10);
}

// Sets fields on both sides of the line Reset draws. The basic values return to their defaults,
// while videotype, LNBTone, the tuning channel name, the switch command, the satellite name and
// the lists survive. A field added to the record needs a decision on which side it belongs.
TEST(ProgramRecord, ResetKeepsListsCommandsAndSatelliteName) {
  BaseProgramInfo record;
  record.enable = 1;
  record.ch = u"12";
  record.MajorCh = 4;
  record.provider = u"Prov";
  record.servicetype = 2;
  record.tuning = {};
  record.tuning.frequency = 11362000;
  record.tuning.channelName = u"E21";
  record.SymbolRate = 22000;
  record.SwitchInput = 2;
  record.Modulation = 27;
  record.videotype = 27;
  record.LNBTone = 1;
  record.switchCommand = {1, 4, {0xE0, 0x10, 0x38, 0xF0}};
  record.SatelliteName = u"Astra";
  record.deviceColours.push_back(DeviceVideoSettings{u"Dev"});
  record.ratings.push_back(ratingOfRegion(1));
  // Cleared so that the check after Reset proves that Reset itself raises the flag.
  record.changed = 0;
  record.Reset();

  EXPECT_EQ(record.changed, 1);
  EXPECT_EQ(record.enable, 0);
  EXPECT_EQ(record.ch, u"0");
  EXPECT_EQ(record.MajorCh, -1);
  EXPECT_TRUE(record.provider.IsEmpty());
  EXPECT_EQ(record.servicetype, 0);
  EXPECT_EQ(record.tuning.frequency, 0);
  // Reset clears the tuning numbers one by one in effect: the frequency becomes 0 but the channel
  // name inside the same structure stays.
  EXPECT_EQ(record.tuning.channelName, u"E21");
  EXPECT_EQ(record.SymbolRate, 0);
  EXPECT_EQ(record.SwitchInput, 255);
  EXPECT_EQ(record.Modulation, -1);
  EXPECT_EQ(record.videotype, 27);
  EXPECT_EQ(record.LNBTone, 1);
  EXPECT_EQ(record.switchCommand.rid, 1);
  EXPECT_EQ(record.SatelliteName, u"Astra");
  EXPECT_EQ(record.deviceColours.size(), 1u);
  EXPECT_EQ(record.ratings.size(), 1u);
}

// A copy takes the flag as it is. With the source at 0, a copy that kept the default of 1 would
// fail, so copying does not count as a change.
TEST(ProgramRecord, CopiesCarryTheChangedFlagAndEveryList) {
  BaseProgramInfo record;
  record.changed = 0;
  record.ratings.push_back(ratingOfRegion(2));
  record.extendedRatings.push_back(extendedRatingOfRegion(3));
  record.vmrDeviceColours.push_back(DeviceVideoSettings{u"Dev"});
  BaseProgramInfo copy(record);
  EXPECT_EQ(copy.changed, 0);
  EXPECT_EQ(DumpStoredFields(copy), DumpStoredFields(record));
  // The dump does not print extendedRatings, so this list is checked on its own. The size comes
  // first because the next line indexes it.
  ASSERT_EQ(copy.extendedRatings.size(), 1u);
  EXPECT_EQ(copy.extendedRatings[0].region, 3);
  BaseProgramInfo assigned;
  assigned = record;
  EXPECT_EQ(assigned.changed, 0);
  EXPECT_EQ(DumpStoredFields(assigned), DumpStoredFields(record));
}

// The static copy moves only the basic fields. Source and target get different values in the
// extras, such as videotype 27 against 2, so an extra copied by mistake would be seen.
TEST(ProgramRecord, CopyBasicFieldsLeavesTheTargetsExtrasAndClearsItsFlag) {
  program_test::Records records;
  int uid = 1;
  program_test::AddDvbsPrograms(program_test::kScanTables / "dvb-s" / "Astra-19.2E", 1, uid, records);
  // Stops here when the table gives no records, as records[0] would then be out of range.
  ASSERT_FALSE(records.empty());
  BaseProgramInfo source = records[0];
  source.username = u"Mine";
  source.MajorCh = 5;
  source.videotype = 27;
  source.casystemid = 0x0B00;

  BaseProgramInfo target;
  target.videotype = 2;
  target.LNBTone = 0;
  target.SatelliteName = u"Kept";
  target.deviceColours.push_back(DeviceVideoSettings{u"Kept"});
  BaseProgramInfo::CopyBasicFieldsTo(source, &target);
  BaseProgramInfo::CopyBasicFieldsTo(source, nullptr);  // does nothing

  // The target started with the flag at its default of 1, so the copy must clear it rather than
  // leave it.
  EXPECT_EQ(target.changed, 0);
  EXPECT_EQ(target.username, u"Mine");
  EXPECT_EQ(target.MajorCh, 5);
  EXPECT_EQ(target.tuning.frequency, source.tuning.frequency);
  EXPECT_EQ(target.LnbSwitch, source.LnbSwitch);
  EXPECT_EQ(target.Polarisation, source.Polarisation);
  EXPECT_EQ(target.SwitchInput, source.SwitchInput);
  EXPECT_EQ(target.Modulation, source.Modulation);
  EXPECT_EQ(target.videotype, 2);
  EXPECT_EQ(target.casystemid, 0);
  EXPECT_EQ(target.LNBTone, 0);
  // The builder gave the source a switch command with rid 1; the target must keep its own empty
  // one.
  EXPECT_EQ(target.switchCommand.rid, 0);
  EXPECT_EQ(target.SatelliteName, u"Kept");
  EXPECT_EQ(target.deviceColours.size(), 1u);
}

// EN 300 468 service types: HD and advanced-codec television stays television.
TEST(ProgramRecord, DvbServiceTypesMapToListKinds) {
  // Types without a kind of their own map to 0. That includes the out-of-range inputs 0xFF and -1,
  // so the function must accept any number.
  struct Case {
    LONG dvb;
    LONG kind;
  } cases[] = {
      {0x01, 2}, {0x02, 4}, {0x0A, 4}, {0x0C, 6}, {0x11, 7}, {0x16, 7}, {0x19, 7}, {0x1C, 7},
      {0x1F, 7}, {0x20, 7}, {0xF0, 5}, {0x03, 0}, {0x04, 0}, {0x00, 0}, {0xFF, 0}, {-1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceKindFromDvbServiceType(c.dvb), c.kind) << "type " << c.dvb;
  // Every television type lands in a kind that the lists count as television (1, 2 or 7).
  for (LONG tv : {0x01, 0x11, 0x16, 0x19, 0x1F}) {
    // These are the television types the fixtures cycle through. The check is looser than the
    // table above: it fails only if a type leaves the television kinds altogether.
    const LONG kind = ServiceKindFromDvbServiceType(tv);
    EXPECT_TRUE(kind == 1 || kind == 2 || kind == 7) << "type " << tv;
  }
}

TEST(ProgramRecordLayout, ProgramCommandBytes) {
  // RID 1 | length 4 | E0 10 38 F2 and four unused bytes.
  const std::vector<BYTE> expected = fromHex("01000000 04000000 E01038F2 00000000");
  const ProgramCommand command{1, 4, {0xE0, 0x10, 0x38, 0xF2, 0, 0, 0, 0}};
  // Must hold before the comparison, which would otherwise read past the end of a smaller
  // structure. Comparing all bytes also proves that there is no padding between the fields.
  ASSERT_EQ(sizeof command, expected.size());
  EXPECT_EQ(std::memcmp(&command, expected.data(), expected.size()), 0);
}

// Each offset follows from the slot before it at two bytes per code unit: 4 + 35 * 2 = 74, 74 + 11
// * 2 = 96, 96 + 153 * 2 = 402 and 402 + 19 * 2 = 440, the full size. Widening one slot shifts all
// that follow.
TEST(ProgramRecordLayout, AtscRatingEntryBytes) {
  std::vector<BYTE> bytes(440, 0);
  putInt(bytes, 0, 1);                // region
  putWide(bytes, 4, u"U.S.");         // RegionName, 35 code units
  putWide(bytes, 74, u"TV-PG");       // AbbrevRating, 11
  putWide(bytes, 96, u"TV-PG-V");     // Rating, 153
  putWide(bytes, 402, u"Violence");   // RatingDesc, 19
  AtscRatingEntry entry;
  ASSERT_EQ(sizeof entry, bytes.size());
  // Overwrites the entry completely, so it needs no initial value, and the size check above keeps
  // the copy inside it.
  std::memcpy(&entry, bytes.data(), bytes.size());
  EXPECT_EQ(entry.region, 1);
  EXPECT_EQ(std::u16string(entry.RegionName), u"U.S.");
  EXPECT_EQ(std::u16string(entry.AbbrevRating), u"TV-PG");
  EXPECT_EQ(std::u16string(entry.Rating), u"TV-PG-V");
  EXPECT_EQ(std::u16string(entry.RatingDesc), u"Violence");
  EXPECT_EQ(sizeof(AtscRatingEntryEx), 448u);
}

// Values are placed by byte offset and not through field names, so two fields swapped in the
// structure would end up swapped in the record. For example, item 9 goes to offset 36 and must
// arrive as service id 28006.
TEST(ProgramRecordLayout, SatelliteBlindScanResultFieldsByOffset) {
  std::vector<BYTE> bytes(sizeof(SatelliteBlindScanProgram), 0);
  const int32_t values[] = {11362000, 9750000, 10600000, 11700000, 22000, 1, 2, 1,
                            1051,     28006,   7,        511,      512,   100, 511, 0x19, 1};
  for (size_t i = 0; i < std::size(values); ++i) putInt(bytes, 4 * i, values[i]);  // offsets 0 to 64
  // The two names start 520 bytes apart, which is 260 code units of two bytes.
  putWide(bytes, 588, u"ARD");
  putWide(bytes, 1108, u"Das Erste HD");
  SatelliteBlindScanProgram found;
  std::memcpy(&found, bytes.data(), bytes.size());
  const BaseProgramInfo record(found);
  EXPECT_EQ(record.changed, 1);
  // A satellite result starts disabled and with overscan 20, while a cable result starts enabled
  // and with overscan 10. The two constructors differ on purpose in this test's expectations.
  EXPECT_EQ(record.enable, 0);
  EXPECT_EQ(record.tuning.frequency, 11362000);
  EXPECT_EQ(record.tuning.offset, 0);
  EXPECT_EQ(record.LnbLow, 9750000);
  EXPECT_EQ(record.LnbHigh, 10600000);
  EXPECT_EQ(record.LnbSwitch, 11700000);
  EXPECT_EQ(record.SymbolRate, 22000);
  EXPECT_EQ(record.Polarisation, 1);
  EXPECT_EQ(record.Input, 2);
  EXPECT_EQ(record.networkid, 1);
  EXPECT_EQ(record.tstreamid, 1051);
  EXPECT_EQ(record.serviceid, 28006);
  EXPECT_EQ(record.ch, u"7");
  EXPECT_EQ(record.OrgChNo, u"7");
  EXPECT_EQ(record.selectvideo, 511);
  EXPECT_EQ(record.selectaudio, 512);
  EXPECT_EQ(record.pmtid, 100);
  EXPECT_EQ(record.pcrid, 511);
  EXPECT_EQ(record.servicetype, 7);  // 0x19, H.264 HD television
  EXPECT_EQ(record.isscramble, 1);
  EXPECT_EQ(record.overscan, 20);
  EXPECT_EQ(record.provider, u"ARD");
  EXPECT_EQ(record.programname, u"Das Erste HD");
  EXPECT_TRUE(record.username.IsEmpty());
  // The scan structure supplies neither modulation nor switch input, so both keep the record's
  // defaults. AddDvbsPrograms therefore sets them itself.
  EXPECT_EQ(record.Modulation, -1);
  EXPECT_EQ(record.SwitchInput, 255);
}

// Both forms begin with the same 13 integers and differ only in their text: the names start 520
// bytes apart in the wide form and 260 in the narrow one. The same expectations then run on a
// record built from each.
TEST(ProgramRecordLayout, CableBlindScanResultsInBothTextForms) {
  const int32_t values[] = {474000000, 6900, 3, 61441, 1101, 53009, 12, 401, 402, 100, 401, 25, 0};
  std::vector<BYTE> wide(sizeof(CableBlindScanProgramW), 0);
  std::vector<BYTE> narrow(sizeof(CableBlindScanProgramA), 0);
  for (size_t i = 0; i < std::size(values); ++i) {
    putInt(wide, 4 * i, values[i]);  // offsets 0 to 48
    putInt(narrow, 4 * i, values[i]);
  }
  putWide(wide, 592, u"Vodafone");
  putWide(wide, 1112, u"ZDF HD");
  const std::string provider = "Vodafone", program = "ZDF HD";
  // Copies the characters without a terminator; the zero-filled buffer supplies it.
  std::memcpy(narrow.data() + 332, provider.data(), provider.size());
  std::memcpy(narrow.data() + 592, program.data(), program.size());
  CableBlindScanProgramW foundWide;
  CableBlindScanProgramA foundNarrow;
  std::memcpy(&foundWide, wide.data(), wide.size());
  std::memcpy(&foundNarrow, narrow.data(), narrow.size());
  for (const BaseProgramInfo& record : {BaseProgramInfo(foundWide), BaseProgramInfo(foundNarrow)}) {
    EXPECT_EQ(record.enable, 1);
    EXPECT_EQ(record.tuning.frequency, 474000);  // Hz to kHz
    EXPECT_EQ(record.SymbolRate, 6900);
    EXPECT_EQ(record.Modulation, 3);
    EXPECT_EQ(record.networkid, 61441);
    EXPECT_EQ(record.tstreamid, 1101);
    EXPECT_EQ(record.serviceid, 53009);
    EXPECT_EQ(record.ch, u"12");
    EXPECT_EQ(record.selectvideo, 401);
    EXPECT_EQ(record.selectaudio, 402);
    EXPECT_EQ(record.pmtid, 100);
    EXPECT_EQ(record.pcrid, 401);
    EXPECT_EQ(record.servicetype, 7);  // 25 = 0x19 kept as television
    EXPECT_EQ(record.overscan, 10);
    EXPECT_EQ(record.LnbLow, 0);
    EXPECT_EQ(record.provider, u"Vodafone");
    EXPECT_EQ(record.programname, u"ZDF HD");
  }
}

// Fills every element, so no terminator is left in the slots. The constructors have to stop at the
// slot length instead of reading on into the next field.
TEST(ProgramRecordLayout, NamesFillingTheirSlotAreCutAtTheSlot) {
  CableBlindScanProgramW found{};
  for (auto& c : found.providerName) c = u'P';
  for (auto& c : found.programName) c = u'N';
  CableBlindScanProgramA narrow{};
  std::memset(narrow.providerName, 'p', sizeof narrow.providerName);
  std::memset(narrow.programName, 'n', sizeof narrow.programName);
  EXPECT_EQ(BaseProgramInfo(found).provider.GetLength(), kBlindScanNameLength);
  EXPECT_EQ(BaseProgramInfo(found).programname, CString(u'N', kBlindScanNameLength));
  EXPECT_EQ(BaseProgramInfo(narrow).programname, CString(u'n', kBlindScanNameLength));
}

// Whole division by 1000 drops the fraction: -1999 becomes -1, where rounding down would give -2.
TEST(ProgramRecordLayout, NegativeCableFrequencyTruncatesTowardsZero) {
  CableBlindScanProgramW found{};
  found.fields.frequencyHz = -1999;
  EXPECT_EQ(BaseProgramInfo(found).tuning.frequency, -1);
}

// Units checked against real tuning data from dtv-scan-tables.
TEST(ProgramRecordScanTables, RecordsCarryTheTablesValuesInTheirUnits) {
  using namespace program_test;
  // One counter runs through all four lists, so their uids do not overlap. With one service per
  // channel, the size of a list equals the number of blocks in its table.
  int uid = 1;
  Records cable, satellite, terrestrial, atsc;
  AddDvbcPrograms(kScanTables / "dvb-c" / "de-Berlin", 1, uid, cable);
  AddDvbsPrograms(kScanTables / "dvb-s" / "Astra-19.2E", 1, uid, satellite);
  AddDvbtPrograms(kScanTables / "dvb-t" / "uk-CrystalPalace", 1, uid, terrestrial);
  AddAtscPrograms(kScanTables / "atsc" / "us-ATSC-center-frequencies-8VSB", 1, uid, atsc);
  // A table that cannot be read gives an empty list rather than an error, so the size is checked
  // before the first record is used.
  ASSERT_EQ(cable.size(), 3u);
  // This record has uid 1, which is odd, so it went through the narrow cable form and its division
  // from Hz to kHz.
  EXPECT_EQ(cable[0].tuning.frequency, 394000);  // 394000000 Hz
  EXPECT_EQ(cable[0].SymbolRate, 6900);          // 6900000 Bd
  EXPECT_EQ(cable[0].Modulation, 3);             // QAM/64
  ASSERT_EQ(satellite.size(), 1u);
  EXPECT_EQ(satellite[0].tuning.frequency, 11362000);  // kHz as the table gives it
  EXPECT_EQ(satellite[0].SymbolRate, 22000);
  EXPECT_EQ(satellite[0].Polarisation, 1);  // horizontal
  EXPECT_EQ(satellite[0].Modulation, 27);   // 8PSK
  EXPECT_EQ(satellite[0].LNBTone, 0);       // below the 11.7 GHz switch: low band
  ASSERT_FALSE(terrestrial.empty());
  EXPECT_EQ(terrestrial[0].provider, u"C23 BBC A");
  EXPECT_EQ(terrestrial[0].tuning.frequency, 490000);
  EXPECT_EQ(terrestrial[0].tuning.bandwidth, 8);
  EXPECT_EQ(terrestrial[0].RFCh, 23);  // the table's own channel name says C23
  ASSERT_FALSE(atsc.empty());
  // The table's value is 28 kHz above the nominal 57000 centre of channel 2, so this also checks
  // the nearest-channel search behind RFCh.
  EXPECT_EQ(atsc[0].tuning.frequency, 57028);
  EXPECT_EQ(atsc[0].RFCh, 2);
  EXPECT_EQ(atsc[0].ch, u"2.1");
  EXPECT_EQ(atsc[0].Modulation, 23);  // 8VSB
}

// Compares two independent sources: the number in the multiplex name and the one AddDvbtPrograms
// works out from the frequency.
TEST(ProgramRecordScanTables, EveryTerrestrialChannelNameAgreesWithItsFrequency) {
  // Crystal Palace names each multiplex by its UHF channel ("C23 BBC A").
  int uid = 1;
  program_test::Records records;
  program_test::AddDvbtPrograms(program_test::kScanTables / "dvb-t" / "uk-CrystalPalace", 1, uid, records);
  for (const BaseProgramInfo& record : records) {
    const std::string name = record.provider.ToUtf8();
    // Guards the next line, where stoi reads the digits after the C and stops at the space, so
    // "C23 BBC A" gives 23.
    ASSERT_EQ(name[0], 'C') << name;
    EXPECT_EQ(record.RFCh, std::stoi(name.substr(1))) << name;
  }
}
