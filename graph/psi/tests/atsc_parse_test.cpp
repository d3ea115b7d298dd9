// ATSC PSIP tables built here byte by byte, decoded by libdvbpsi and by us, compared.
#include <gtest/gtest.h>

#include <cstring>

#include "graph/psi/dvb_text.h"
#include "graph/psi/psi_parse.h"
#include "graph/psi/tests/dvbpsi_oracle.h"
#include "graph/psi/tests/psi_fixtures.h"

using namespace psi_fixtures;


// The oracle's linked list and our vector are walked in step, so the tables must agree in order as
// well as in content.
TEST(AtscParse, MgtMatchesLibdvbpsi) {
  Bytes mgt = MgtSection();
  DvbpsiDecoder oracle(DvbpsiDecoder::Kind::Tables);
  oracle.PushSections({mgt});
  ASSERT_EQ(oracle.mgts.size(), 1u);
  CPSIParse parse;
  MGTInfo info;
  ASSERT_TRUE(parse.ParseMGT(mgt.data(), mgt.size(), info));
  EXPECT_EQ(info.TableId, 0xC7);
  EXPECT_EQ(info.VersionNumber, oracle.mgts[0]->i_version);
  EXPECT_EQ(info.ProtocolVersion, oracle.mgts[0]->i_protocol);
  size_t i = 0;
  for (auto* t = oracle.mgts[0]->p_first_table; t; t = t->p_next, ++i) {
    // Must stay an ASSERT: with fewer tables on our side, the lines below would index past the end
    // of the vector.
    ASSERT_LT(i, info.Tables.size());
    EXPECT_EQ(info.Tables[i].TableType, t->i_table_type);
    EXPECT_EQ(info.Tables[i].TableTypePID, t->i_table_type_pid);
    EXPECT_EQ(info.Tables[i].TableTypeVersionNumber, t->i_table_type_version);
    EXPECT_EQ(info.Tables[i].NumberBytes, t->i_number_bytes);
  }
  // i now holds the oracle's table count, so a surplus table on our side, which the loop can't
  // see, fails here.
  EXPECT_EQ(i, info.Tables.size());
  ASSERT_EQ(info.Tables[2].Descriptors.size(), 1u);
  EXPECT_EQ(info.Tables[2].Descriptors[0].Body, Hex("12 34"));
}

// Terrestrial (0xC8) and cable (0xC9) sections go through the same ParseVCT, and only TableId
// tells the results apart. Fixed channel fields are held against libdvbpsi, descriptor contents
// against literals.
TEST(AtscParse, TerrestrialAndCableVctMatchLibdvbpsi) {
  for (BYTE tableId : {BYTE(0xC8), BYTE(0xC9)}) {
    Bytes vct = VctSection(tableId);
    DvbpsiDecoder oracle(DvbpsiDecoder::Kind::Tables);
    oracle.PushSections({vct});
    ASSERT_EQ(oracle.vcts.size(), 1u);
    const dvbpsi_atsc_vct_channel_t* c = oracle.vcts[0]->p_first_channel;
    ASSERT_NE(c, nullptr);
    CPSIParse parse;
    VCTInfo info;
    ASSERT_TRUE(parse.ParseVCT(vct.data(), vct.size(), info));
    EXPECT_EQ(info.TableId, tableId);
    ASSERT_EQ(info.Channels.size(), 1u);
    const VCTChannel& ours = info.Channels[0];
    std::u16string name;
    // The oracle keeps short_name as 14 raw bytes, high byte first: 00 57 becomes 0x0057, 'W'. A
    // short name is padded with zero units, so the loop ends at the first one, or after seven
    // units when the name fills the field.
    for (int k = 0; k < 7 && (c->i_short_name[2 * k] || c->i_short_name[2 * k + 1]); ++k)
      name.push_back(static_cast<char16_t>((c->i_short_name[2 * k] << 8) | c->i_short_name[2 * k + 1]));
    EXPECT_EQ(ours.ShortName, name);
    // Literals next to the oracle comparisons pin the fixture itself. Without them two decoders
    // that agreed on a wrong value would pass.
    EXPECT_EQ(ours.ShortName, u"WXYZ");
    EXPECT_EQ(ours.ShortNameA, "WXYZ");
    EXPECT_EQ(ours.MajorChannelNumber, c->i_major_number);
    EXPECT_EQ(ours.MinorChannelNumber, c->i_minor_number);
    EXPECT_EQ(ours.MajorChannelNumber, 7);
    EXPECT_EQ(ours.MinorChannelNumber, 1);
    EXPECT_EQ(ours.ModulationMode, c->i_modulation);
    EXPECT_EQ(ours.CarrierFrequency, c->i_carrier_freq);
    EXPECT_EQ(ours.ChannelTSID, c->i_channel_tsid);
    EXPECT_EQ(ours.ProgramNumber, c->i_program_number);
    EXPECT_EQ(ours.ETMLocation, c->i_etm_location);
    EXPECT_EQ(ours.AccessControlled, c->b_access_controlled);
    EXPECT_EQ(ours.Hidden, c->b_hidden);
    EXPECT_EQ(ours.HideGuide, c->b_hide_guide);
    EXPECT_EQ(ours.ServiceType, c->i_service_type);
    EXPECT_EQ(ours.SourceId, c->i_source_id);
    // From here on the oracle is no longer asked. The expected values are what the fixture's
    // descriptors carry, and each size is asserted before its list is indexed.
    ASSERT_EQ(ours.ExtendedName.size(), 1u);
    EXPECT_EQ(ours.ExtendedName[0].Text, u"WXYZ Channel");
    ASSERT_EQ(ours.ServiceLocations.size(), 1u);
    EXPECT_EQ(ours.ServiceLocations[0].PCRPID, 0x31);
    ASSERT_EQ(ours.ServiceLocations[0].Elements.size(), 2u);
    EXPECT_EQ(ours.ServiceLocations[0].Elements[1].StreamType, 0x81);
    EXPECT_EQ(ours.ServiceLocations[0].Elements[1].ElementaryPID, 0x34);
    // STREQ reads up to a zero, so Lang has to hold a terminator after the three letters.
    EXPECT_STREQ(ours.ServiceLocations[0].Elements[1].Lang.data(), "eng");
    ASSERT_EQ(ours.TimeShiftedServices.size(), 1u);
    ASSERT_EQ(ours.TimeShiftedServices[0].size(), 1u);
    EXPECT_EQ(ours.TimeShiftedServices[0][0].TimeShift, 60);
    EXPECT_EQ(ours.TimeShiftedServices[0][0].MajorChannelNumber, 7);
    EXPECT_EQ(ours.TimeShiftedServices[0][0].MinorChannelNumber, 2);
  }
}

// ShortNameA is UTF-8 held to seven bytes, cut only between characters. In the first case five
// ASCII bytes plus two for e-acute make exactly 7, so only G is lost. In the second, six plus two
// would be 8, so the whole e-acute goes and six bytes remain. ShortName keeps all seven units in
// both cases.
TEST(AtscParse, VctNarrowShortNameKeepsSevenBytesAndNeverSplitsACharacter) {
  struct Case {
    std::u16string name;  // seven units
    std::string narrow;
  } cases[] = {
      {u"ABCDE\u00e9G", "ABCDE\xC3\xA9"},  // the two bytes of e-acute end on byte 7
      {u"ABCDEF\u00e9", "ABCDEF"},          // e-acute would straddle the cut
  };
  for (const Case& c : cases) {
    Bytes vct = VctSection(0xC8);
    // The name is patched into a finished section and the CRC is not recomputed, so this test
    // relies on ParseVCT accepting a section whose CRC no longer fits.
    for (size_t k = 0; k < 7; ++k) {  // short_name starts at byte 10, UTF-16BE
      vct[10 + 2 * k] = static_cast<BYTE>(c.name[k] >> 8);
      vct[11 + 2 * k] = static_cast<BYTE>(c.name[k]);
    }
    CPSIParse parse;
    VCTInfo info;
    ASSERT_TRUE(parse.ParseVCT(vct.data(), vct.size(), info));
    ASSERT_EQ(info.Channels.size(), 1u);
    EXPECT_EQ(info.Channels[0].ShortName, c.name);
    EXPECT_EQ(info.Channels[0].ShortNameA, c.narrow);
  }
}

// Events are compared in step with the oracle's list, then the descriptors of the first event and
// the joined title of the second are checked against literals.
TEST(AtscParse, EitMatchesLibdvbpsiWithGpsTimesAndNoLeapSeconds) {
  Bytes eit = AtscEitSection();
  DvbpsiDecoder oracle(DvbpsiDecoder::Kind::Tables);
  oracle.PushSections({eit});
  ASSERT_EQ(oracle.atscEits.size(), 1u);
  CPSIParse parse;
  ATSCEITInfo info;
  ASSERT_TRUE(parse.ParseATSCEIT(eit.data(), eit.size(), info));
  EXPECT_EQ(info.SourceId, oracle.atscEits[0]->i_source_id);
  EXPECT_EQ(info.VersionNumber, oracle.atscEits[0]->i_version);
  size_t i = 0;
  for (auto* e = oracle.atscEits[0]->p_first_event; e; e = e->p_next, ++i) {
    ASSERT_LT(i, info.Events.size());
    const ATSCEITEvent& ours = info.Events[i];
    EXPECT_EQ(ours.EventId, e->i_event_id);
    EXPECT_EQ(ours.StartTimeGPS, e->i_start_time);
    EXPECT_EQ(ours.ETMLocation, e->i_etm_location);
    EXPECT_EQ(ours.LengthInSeconds, e->i_length_seconds);
    MultipleStringList title;
    // The oracle gives the title as raw bytes, which our own string decoder turns into text. This
    // proves that ParseATSCEIT found the right bytes, not that the decoding is right; the literals
    // further down and the MultipleStringModes test cover that.
    ASSERT_TRUE(CPSIParse::ParseMultipleString(e->i_title, e->i_title_length, title));
    ASSERT_EQ(ours.Title.size(), title.size());
    EXPECT_EQ(ours.Title[0].Text, title[0].Text);
    // 315964800 is the number of seconds from 1970-01-01 to 1980-01-06: 3657 days of 86400
    // seconds. Only the epoch moves; no leap seconds are subtracted.
    EXPECT_EQ(ours.StartTime, e->i_start_time + 315964800LL);
    EXPECT_EQ(ours.EndTime, ours.StartTime + e->i_length_seconds);
  }
  EXPECT_EQ(i, info.Events.size());
  const ATSCEITEvent& first = info.Events[0];
  EXPECT_TRUE(first.AC3);
  ASSERT_EQ(first.CaptionServices.size(), 1u);
  ASSERT_EQ(first.CaptionServices[0].size(), 1u);
  const CaptionService& cc = first.CaptionServices[0][0];
  EXPECT_STREQ(cc.Lang.data(), "eng");
  EXPECT_EQ(cc.DigitalCC, 1);
  EXPECT_EQ(cc.CaptionServiceNumber, 1);
  EXPECT_EQ(cc.EasyReader, 1);
  EXPECT_EQ(cc.WideAspectRatio, 0);
  ASSERT_EQ(first.ContentAdvisories.size(), 1u);
  // The second dimension of the first region is rated 5. Using at() makes a list that is too short
  // throw and fail the test instead of reading past its end.
  EXPECT_EQ(first.ContentAdvisories[0].Regions.at(0).Values.at(1).RatingValue, 5);
  // Two decoded segments joined by CR LF; the compressed one adds nothing.
  EXPECT_EQ(info.Events[1].Title.at(0).Text, u"ABC\r\nDEF");
  EXPECT_EQ(info.Events[1].Title.at(0).TextA, "ABC\r\nDEF");
}

TEST(AtscParse, EttMatchesLibdvbpsi) {
  // An event's ETM id has the source id in the top 16 bits, the event id in bits 2 to 15 and
  // binary 10 in the lowest two. Here 0x00100000, 0x404 and 2 combine to 0x00100406.
  DWORD etmId = (0x0010u << 16) | (0x0101u << 2) | 2;
  Bytes ett = EttSection(etmId);
  DvbpsiDecoder oracle(DvbpsiDecoder::Kind::Tables);
  oracle.PushSections({ett});
  ASSERT_EQ(oracle.etts.size(), 1u);
  CPSIParse parse;
  ETTInfo info;
  ASSERT_TRUE(parse.ParseETT(ett.data(), ett.size(), info));
  EXPECT_EQ(info.ETMId, oracle.etts[0]->i_etm_id);
  EXPECT_EQ(info.ETMId, etmId);
  MultipleStringList text;
  // Both sides use our string decoder, so this comparison is about where the message starts and
  // ends. The literal below checks the words themselves.
  ASSERT_TRUE(CPSIParse::ParseMultipleString(oracle.etts[0]->p_etm_data, oracle.etts[0]->i_etm_length, text));
  ASSERT_EQ(info.ExtendedTextMessage.size(), 1u);
  EXPECT_EQ(info.ExtendedTextMessage[0].Text, text.at(0).Text);
  EXPECT_EQ(info.ExtendedTextMessage[0].Text, u"Tonight's headlines");
}

TEST(AtscParse, EttWithSectionLengthOfFourteenOrLessHasNoText) {
  // The 14 bytes counted are 5 of the long header after the length field, 1 for the protocol
  // version, 4 for the ETM id and 4 for the CRC.
  Bytes ett = LongSection(0xCC, 0, 0, 0, 0, Cat({Hex("00"), U32(2)}));  // section_length 14: no text
  // Guards the fixture: the 12-bit length is the low four bits of byte 1 followed by byte 2. If it
  // were not exactly 14, the test would miss the boundary it is about.
  ASSERT_EQ(((ett[1] & 0x0F) << 8) | ett[2], 14);
  CPSIParse parse;
  ETTInfo info;
  ASSERT_TRUE(parse.ParseETT(ett.data(), ett.size(), info));
  // A missing text is not an error: the parse succeeds with an empty list, and the CRC bytes are
  // not taken for a message.
  EXPECT_TRUE(info.ExtendedTextMessage.empty());
}

TEST(AtscParse, SttMatchesLibdvbpsiAndItsTimeKeepsTheGpsClockOfEventTimes) {
  Bytes stt = SttSection();
  DvbpsiDecoder oracle(DvbpsiDecoder::Kind::Tables);
  oracle.PushSections({stt});
  ASSERT_EQ(oracle.stts.size(), 1u);
  CPSIParse parse;
  STTInfo info;
  ASSERT_TRUE(parse.ParseSTT(stt.data(), stt.size(), info));
  EXPECT_EQ(info.SystemTime, oracle.stts[0]->i_system_time);
  EXPECT_EQ(info.GPSUTCOffset, oracle.stts[0]->i_gps_utc_offset);
  // This libdvbpsi keeps only the low byte of daylight_savings (the hour).
  EXPECT_EQ(info.DSHour, oracle.stts[0]->i_daylight_savings & 0xFF);
  // Status is the top bit of the 16-bit daylight_savings field, the day of month is bits 8 to 12
  // and the hour is the low byte. The oracle can't vouch for the first two, hence the literals.
  EXPECT_EQ(info.DSStatus, 1);
  EXPECT_EQ(info.DSDayOfMonth, 10);
  EXPECT_EQ(info.DSHour, 2);
  // The offset must be nonzero for the next check to mean anything: subtracting these 18 seconds
  // would give 1315964782 instead of 1315964800.
  ASSERT_EQ(info.GPSUTCOffset, 18);
  // Like EIT start times: GPS seconds on the 1980-01-06 epoch, the leap seconds not taken off.
  EXPECT_EQ(info.Time, 1000000000LL + 315964800);
  // The expected value goes through the same helper, so no time zone is written into the test.
  EXPECT_EQ(info.LocalTime, ShiftToLocalTime(info.Time));
}

// No oracle takes part here; every expected value is a literal that must match RrtSection. Each
// text is a list of strings by language, so at(0) picks the first one.
TEST(AtscParse, RrtGivesRegionDimensionsAndValues) {
  Bytes rrt = RrtSection();
  CPSIParse parse;
  RRTInfo info;
  ASSERT_TRUE(parse.ParseRRT(rrt.data(), rrt.size(), info));
  EXPECT_EQ(info.RatingRegion, 5);
  EXPECT_EQ(info.VersionNumber, 1);
  EXPECT_EQ(info.RegionName.at(0).Text, u"US (50 states)");
  ASSERT_EQ(info.Dimensions.size(), 1u);
  EXPECT_EQ(info.Dimensions[0].GraduatedScale, 1);
  EXPECT_EQ(info.Dimensions[0].Name.at(0).Text, u"MPAA");
  ASSERT_EQ(info.Dimensions[0].Values.size(), 2u);
  EXPECT_EQ(info.Dimensions[0].Values[1].AbbrevRatingValueText.at(0).Text, u"PG");
  EXPECT_EQ(info.Dimensions[0].Values[1].RatingValueText.at(0).Text, u"Parental Guidance");
}

// In the hex cases the bytes are: string count, three language letters, segment count, then for
// each segment the compression type, mode, byte count and data. A mode such as 0x01 supplies the
// high byte of every character, so 00 41 gives U+0100 U+0141. Mode 0x3F takes two bytes per unit,
// so four bytes give two characters.
TEST(AtscParse, MultipleStringModes) {
  struct Case {
    // Printed with each failure, since all the cases share the same assertions.
    const char* name;
    Bytes mss;
    std::u16string text;
  } cases[] = {
      {"two Latin segments", Mss("eng", {"ABC", "DEF"}), u"ABC\r\nDEF"},
      {"compressed segment skipped", Hex("01 65 6E 67 01  01 00 02 41 42"), u""},
      {"mode 0x01 upper Latin page", Hex("01 65 6E 67 01  00 01 02 00 41"), u"\u0100\u0141"},
      {"mode 0x3F UTF-16", Hex("01 65 6E 67 01  00 3F 04 4E 2D 65 87"), u"\u4E2D\u6587"},
      {"unknown mode skipped", Hex("01 65 6E 67 01  00 40 02 41 42"), u""},
  };
  for (const Case& c : cases) {
    MultipleStringList list;
    ASSERT_TRUE(CPSIParse::ParseMultipleString(c.mss.data(), c.mss.size(), list)) << c.name;
    // There is one entry per string, not per segment: two segments are joined into one text. A
    // string whose only segment is skipped still yields an entry, with its language and an empty
    // text.
    ASSERT_EQ(list.size(), 1u) << c.name;
    EXPECT_EQ(list[0].Text, c.text) << c.name;
    EXPECT_STREQ(list[0].Lang.data(), "eng") << c.name;
  }
}

// Covers the limits of the fixed-size block: 60 dimensions against room for 50 pairs, and a
// description too long for its field.
TEST(AtscParse, RawRatingBlocksKeepTheDimensionCountButFiftyPairs) {
  ContentAdvisoryInfo advisory;
  advisory.RatingRegionCount = 2;
  RatingRegionInfo many;
  many.RatingRegion = 1;
  many.RatedDimensions = 60;
  // The value wraps at 16 because a rating value is four bits wide in the descriptor. Dimension
  // and value differ from 16 on, so swapped members would show.
  for (int j = 0; j < 60; ++j) many.Values.push_back({static_cast<BYTE>(j), static_cast<BYTE>(j % 16)});
  many.Description.push_back({{'e', 'n', 'g', 0}, u"A description longer than nineteen units", ""});
  RatingRegionInfo few;
  few.RatingRegion = 2;
  few.RatedDimensions = 1;
  few.Values.push_back({0, 3});
  advisory.Regions = {many, few};
  std::vector<RatingRawBlock> blocks;
  CPSIParse::BuildRatingRawBlocks({advisory}, blocks);
  // One block per region, not per advisory: the single advisory has two regions.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].RatingRegion, 1);
  // The count stays 60 although only 50 pairs are kept, so a reader of the block must cap its loop
  // at the array and not trust this number.
  EXPECT_EQ(blocks[0].RatedDimensions, 60);
  EXPECT_EQ(blocks[0].Pairs[49].RatingDimension, 49);
  // The last pair that fits: dimension 49 with value 49 % 16 = 1.
  EXPECT_EQ(blocks[0].Pairs[49].RatingValue, 49 % 16);
  // Cut to 19 units. Building the string reads up to a zero unit, so the block must end the text
  // with one even when it is cut.
  EXPECT_EQ(std::u16string(blocks[0].Description), u"A description longe");
  EXPECT_EQ(blocks[1].RatingRegion, 2);
  EXPECT_EQ(blocks[1].Pairs[0].RatingValue, 3);
  // Pairs beyond the region's own count are zero, not leftovers from the block before.
  EXPECT_EQ(blocks[1].Pairs[1].RatingValue, 0);
}
