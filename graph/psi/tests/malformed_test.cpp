// Malformed sections: every parser refuses them, counts them and reads nothing outside
// the bytes it was given (the sanitizers watch). A malformed descriptor alone costs only itself.
#include <gtest/gtest.h>

#include "graph/psi/tests/psi_fixtures.h"

using namespace psi_fixtures;

namespace {

// One damaged section: name labels a failure, and table tells ParseAny which parser gets the
// bytes.
struct MalformedCase {
  const char* name;
  Table table;
  Bytes bytes;
};

// Sections whose CRC bytes are placeholders: the parsers leave the CRC to the collector.
Bytes Raw(std::string_view hex) { return Hex(hex); }

}  // namespace

// Each row breaks a length that the parser must check before using it. "section_length past the
// buffer" claims 3 + 255 bytes where 16 are given. "half a PAT entry" is 18 bytes long, which
// leaves 6 between the 8-byte header and the CRC: one entry of 4 and a remainder of 2. "SDT
// service loop lying" announces 64 descriptor bytes directly before the CRC.
TEST(MalformedSections, AreRefusedAndCounted) {
  const MalformedCase cases[] = {
      {"empty", Table::PAT, {}},
      {"two bytes", Table::PAT, Raw("00 B0")},
      {"section_length past the buffer", Table::PAT, Raw("00 B0 FF 00 01 C1 00 00 00 00 E0 10 00 00 00 00")},
      {"section_length below a header", Table::PAT, Raw("00 B0 04 00 01 C1 00")},
      {"half a PAT entry", Table::PAT, Raw("00 B0 0F 00 01 C1 00 00  00 00 E0 10  00 01  CC CC CC CC")},
      {"program_info_length past the end", Table::PMT, Raw("02 B0 11 00 01 C1 00 00 E1 00 F0 40 09 04 0B 00 E1 23 CC CC CC CC")},
      {"ES_info_length past the end", Table::PMT, Raw("02 B0 12 00 01 C1 00 00 E1 00 F0 00 1B E1 00 F0 20 52 01 01 CC CC CC CC")},
      {"descriptor past its loop", Table::PMT, Raw("02 B0 14 00 01 C1 00 00 E1 00 F0 00 1B E1 00 F0 03 52 09 01 00 00 CC CC CC CC")},
      {"SDT service loop lying", Table::SDT, Raw("42 B0 11 00 01 C1 00 00 00 85 FF 00 01 FD 80 40 CC CC CC CC")},
      {"network descriptors lying", Table::NIT, Raw("40 B0 0F 30 01 C1 00 00 F0 80 40 01 41 F0 00 CC CC CC CC")},
      {"transport stream loop lying", Table::NIT, Raw("40 B0 0D 30 01 C1 00 00 F0 00 F0 30 00 01 CC CC CC CC")},
      {"logical channel entry cut short", Table::NIT,
       Raw("40 B0 17 30 01 C1 00 00 F0 00 F0 09 00 01 00 85 F0 03 83 01 00 CC CC CC CC")},
      {"event loop lying", Table::DVBEIT,
       Raw("4E B0 1B 00 01 C1 00 00 00 01 00 85 00 4E 00 2A C0 79 12 45 00 00 30 00 80 30 CC CC CC CC")},
      {"MGT table descriptors lying", Table::MGT,
       Raw("C7 B0 17 00 00 C1 00 00 00 00 01 00 00 FF FB E1 00 00 00 64 F0 10 CC CC CC CC")},
      {"VCT channel cut short", Table::VCT, Raw("C8 B0 16 0A BC C1 00 00 00 01 00 57 00 58 00 59 00 5A 00 00 CC CC CC CC")},
      {"multiple string past the descriptor", Table::VCT,
       Raw("C8 B0 2B 0A BC C1 00 00 00 01  00 57 00 58 00 00 00 00 00 00 00 00 00 00  F0 1C 01 04 00 00 00 00 0A BC 00 03 4D C2 00 10"
           "  FC 05 A0 03 01 65 6E CC CC CC CC")},
      {"ATSC title length past the end", Table::ATSCEIT,
       Raw("CB B0 16 00 10 C1 00 00 00 01 C1 01 3B 9A CA 00 D0 0E 10 40 01 CC CC CC CC")},
      {"ETT segment past the end", Table::ETT,
       Raw("CC B0 18 00 00 C1 00 00 00 00 00 00 02 01 65 6E 67 01 00 00 40 41 CC CC CC CC")},
      {"STT cut short", Table::STT, Raw("CD B0 0C 00 00 C1 00 00 00 3B 9A CC CC CC CC")},
      {"RRT value text past the end", Table::RRT,
       Raw("CA B0 15 FF 05 C1 00 00 00 00 01 08 01 65 6E 67 01 00 00 FF CC CC CC CC")},
  };
  CPSIParse parse;
  // The counter runs on across calls of one parser, so the total is taken as a difference.
  ULONG before = parse.MalformedSections();
  for (const MalformedCase& c : cases) {
    // For the empty row data() may be null, so the length has to be tested before any byte is
    // read.
    EXPECT_FALSE(ParseAny(parse, c.table, c.bytes.data(), c.bytes.size())) << c.name;
  }
  // Each refusal must count exactly once, also for sections too short to have a full header.
  EXPECT_EQ(parse.MalformedSections() - before, std::size(cases));
}

// Damage inside one descriptor of a sound loop: the descriptor is dropped, the section kept.
TEST(MalformedSections, DamageInsideADescriptorDropsOnlyThatDescriptor) {
  // The outer loops add up here and only a descriptor's own content falls short. The CA descriptor
  // has 2 bytes, too few for both its system id and its PID. The service name claims 9 bytes where
  // 3 follow, the event name 32 where 1 follows, and the extended items 48 where 2 follow.
  const MalformedCase cases[] = {
      {"CA descriptor cut short", Table::PMT, Raw("02 B0 11 00 01 C1 00 00 E1 00 F0 04 09 02 0B 00 CC CC CC CC")},
      {"service name past the descriptor", Table::SDT,
       Raw("42 B0 1A 00 01 C1 00 00 00 85 FF 00 01 FD 80 09 48 07 01 01 41 09 53 65 72 CC CC CC CC")},
      {"event name past the descriptor", Table::DVBEIT,
       Raw("4E B0 22 00 01 C1 00 00 00 01 00 85 00 4E 00 2A C0 79 12 45 00 00 30 00 80 07 4D 05 64 65 75 20 41 CC CC CC CC")},
      {"extended items length lying", Table::DVBEIT,
       Raw("4E B0 24 00 01 C1 00 00 00 01 00 85 00 4E 00 2A C0 79 12 45 00 00 30 00 80 09 4E 07 00 64 65 75 30 01 41 CC CC CC CC")},
  };
  CPSIParse parse;
  for (const MalformedCase& c : cases) {
    EXPECT_TRUE(ParseAny(parse, c.table, c.bytes.data(), c.bytes.size())) << c.name;
  }
  // The two counters are separate: a dropped descriptor must not also count as a malformed
  // section.
  EXPECT_EQ(parse.MalformedSections(), 0u);
  EXPECT_EQ(parse.DroppedDescriptors(), std::size(cases));
}

TEST(MalformedSections, ARefusedSectionLeavesAnEmptyRecord) {
  Bytes pmt = PmtSection();
  // The last stream's ES_info_length (before its 21 descriptor bytes and the CRC) now runs
  // past the section.
  pmt[pmt.size() - 4 - 21 - 1] = 0x40;
  CPSIParse parse;
  PMTInfo info;
  // A value set beforehand shows that the refused parse clears the record instead of leaving the
  // caller's old data in it.
  info.ProgramNumber = 77;
  EXPECT_FALSE(parse.ParsePMT(pmt.data(), pmt.size(), info));
  EXPECT_EQ(info.ProgramNumber, 0);
  EXPECT_TRUE(info.Streams.empty());
}

// The control for the two tests below: unless the untouched fixtures parse, a refused truncation
// would prove nothing.
TEST(MalformedSections, WellFormedFixturesParse) {
  CPSIParse parse;
  for (const NamedSection& s : ValidSections()) EXPECT_TRUE(ParseAny(parse, s.table, s.bytes.data(), s.bytes.size())) << s.name;
  EXPECT_EQ(parse.MalformedSections(), 0u);
}

TEST(MalformedSections, EveryTruncationIsRefused) {
  CPSIParse parse;
  for (const NamedSection& s : ValidSections()) {
    // The full size is left out of the loop. From three bytes on the length field is readable and
    // still states the whole section, so each shorter buffer contradicts it.
    for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
      // A copy of exactly `cut` bytes, so a read past it is a sanitizer error.
      Bytes part(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(ParseAny(parse, s.table, part.data(), part.size())) << s.name << " cut at " << cut;
    }
  }
}

TEST(MalformedSections, AnyByteChangedIsParsedOrRefusedWithinBounds) {
  CPSIParse parse;
  // Zero empties a length and 0xFF makes it as large as it can be; 0x7F and 0x80 lie on either
  // side of the sign bit.
  const BYTE values[] = {0x00, 0xFF, 0x7F, 0x80};
  for (const NamedSection& s : ValidSections()) {
    for (size_t i = 0; i < s.bytes.size(); ++i) {
      for (BYTE v : values) {
        Bytes changed = s.bytes;
        changed[i] = v;
        // The result is ignored on purpose, since a changed text or version byte may still make a
        // valid section. What counts is that no read leaves the buffer.
        ParseAny(parse, s.table, changed.data(), changed.size());
        // One more than the true value gives a length that is off by a single byte; the cast wraps
        // 0xFF to 0.
        changed[i] = static_cast<BYTE>(s.bytes[i] + 1);
        ParseAny(parse, s.table, changed.data(), changed.size());
      }
    }
  }
  SUCCEED();
}
