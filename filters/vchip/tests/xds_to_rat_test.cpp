// CXDSToRat: packet assembly, checksums, program changes and the four rating systems.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "filters/vchip/XDSToRat.h"
#include "filters/vchip/tests/xds_stream.h"

namespace {

struct Report {
  INT result = 1;
  INT system = 0;
  INT level = 0;
  INT attributes = 0;
  bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{result " << r.result << ", system " << r.system << ", level " << r.level << ", attributes 0x"
            << std::hex << r.attributes << std::dec << "}";
}

constexpr Report kNothing{1, 255, 255, 0};
Report Rated(INT system, INT level, INT attributes) { return {0, system, level, attributes}; }
const Report kProgramChange{0, 255, 255, 0};

Report Feed(CXDSToRat& decoder, BytePair pair) {
  Report r;
  r.result = decoder.Process(pair.first, pair.second, &r.system, &r.level, &r.attributes);
  return r;
}

// Feeds every pair; returns the report of the last one and checks that no earlier pair reported.
Report FeedAll(CXDSToRat& decoder, const PairStream& pairs) {
  Report last = kNothing;
  for (size_t i = 0; i < pairs.size(); ++i) {
    last = Feed(decoder, pairs[i]);
    if (i + 1 < pairs.size()) {
      EXPECT_EQ(last, kNothing) << "pair " << i << " reported early";
    }
  }
  return last;
}

PairStream Advisory(BYTE c1, BYTE c2) { return XdsPacketPairs(0x01, 0x05, {c1, c2}); }

TEST(XdsToRat, ReportsTheWorkedExamples) {
  struct Case {
    const char* name;
    PairStream pairs;
    Report expected;
  } cases[] = {
      {"TV-14 V", {{0x01, 0x05}, {0x48, 0x65}, {0x0F, 0x3E}}, Rated(1, 5, 0x04)},
      {"MPAA R", {{0x01, 0x05}, {0x44, 0x40}, {0x0F, 0x67}}, Rated(0, 4, 0)},
      {"Canadian English 14+", {{0x01, 0x05}, {0x58, 0x45}, {0x0F, 0x4E}}, Rated(2, 5, 0)},
      {"Canadian French 13 ans +", {{0x01, 0x05}, {0x78, 0x43}, {0x0F, 0x30}}, Rated(3, 3, 0)},
  };
  for (const Case& c : cases) {
    CXDSToRat decoder;
    EXPECT_EQ(FeedAll(decoder, c.pairs), c.expected) << c.name;

    // The parity bit is ignored on every byte.
    for (size_t i = 0; i < c.pairs.size() * 2; ++i) {
      PairStream withParity = c.pairs;
      BYTE& b = (i % 2 == 0) ? withParity[i / 2].first : withParity[i / 2].second;
      b |= 0x80;
      CXDSToRat fresh;
      EXPECT_EQ(FeedAll(fresh, withParity), c.expected) << c.name << ", parity bit on byte " << i;
    }

    // A wrong checksum drops the packet.
    PairStream damaged = c.pairs;
    damaged.back().second ^= 0x01;
    CXDSToRat other;
    EXPECT_EQ(FeedAll(other, damaged), kNothing) << c.name << " with a bad checksum";
  }
}

TEST(XdsToRat, DamagedDataFailsTheChecksum) {
  for (size_t dataByte = 0; dataByte < 2; ++dataByte) {
    PairStream pairs = Advisory(0x48, 0x65);
    BYTE& b = dataByte == 0 ? pairs[1].first : pairs[1].second;
    b ^= 0x02;  // still a printable data byte, the sum no longer closes
    CXDSToRat decoder;
    EXPECT_EQ(FeedAll(decoder, pairs), kNothing) << "data byte " << dataByte;
    // The failed packet is gone: the next good one reports normally.
    EXPECT_EQ(FeedAll(decoder, Advisory(0x48, 0x65)), Rated(1, 5, 0x04));
  }
}

TEST(XdsToRat, MpaaLevelIsTheRatingCodeWhateverTheOtherBits) {
  for (BYTE r = 0; r < 8; ++r) {
    for (BYTE a1 : {0x00, 0x10}) {
      for (BYTE c2 : {0x40, 0x7F, 0x00}) {
        CXDSToRat decoder;
        BYTE c1 = static_cast<BYTE>(0x40 | a1 | r);
        EXPECT_EQ(FeedAll(decoder, Advisory(c1, c2)), Rated(0, r, 0))
            << "c1 0x" << std::hex << int(c1) << " c2 0x" << int(c2);
      }
    }
  }
}

TEST(XdsToRat, UsTvKeepsOnlyTheAdvisoriesItsLevelAllows) {
  // Per g: level reported and allowed attribute bits.
  const INT levels[8] = {0, 1, 2, 3, 4, 5, 6, 0};
  const INT allowed[8] = {0, 0, 0x04, 0, 0x3C, 0x3C, 0x1C, 0};
  for (BYTE g = 0; g < 8; ++g) {
    for (int flags = 0; flags < 16; ++flags) {
      const bool d = flags & 1, l = flags & 2, s = flags & 4, v = flags & 8;
      BYTE c1 = static_cast<BYTE>(0x48 | (d ? 0x20 : 0));
      BYTE c2 = static_cast<BYTE>(0x40 | (v ? 0x20 : 0) | (s ? 0x10 : 0) | (l ? 0x08 : 0) | g);
      INT all = (v ? 0x04 : 0) | (s ? 0x08 : 0) | (l ? 0x10 : 0) | (d ? 0x20 : 0);
      CXDSToRat decoder;
      EXPECT_EQ(FeedAll(decoder, Advisory(c1, c2)), Rated(1, levels[g], all & allowed[g]))
          << "g " << int(g) << " D" << d << " L" << l << " S" << s << " V" << v;
    }
  }
}

TEST(XdsToRat, CanadianSystemsByLevel) {
  struct Case {
    const char* name;
    BYTE c1Bits;  // beyond a0 and a1
    BYTE c2Bits;
    INT system;
    INT highestLevel;
  } cases[] = {
      {"Canadian English", 0x00, 0x00, 2, 6},
      {"Canadian French", 0x20, 0x00, 3, 5},
  };
  for (const Case& c : cases) {
    for (BYTE g = 0; g < 8; ++g) {
      CXDSToRat decoder;
      BYTE c1 = static_cast<BYTE>(0x58 | c.c1Bits | 0x07);  // r bits are not part of the rating
      BYTE c2 = static_cast<BYTE>(0x40 | 0x30 | g);        // nor are the V and S bits
      Report expected = g <= c.highestLevel ? Rated(c.system, g, 0) : kNothing;
      EXPECT_EQ(FeedAll(decoder, Advisory(c1, c2)), expected) << c.name << " g " << int(g);
    }
  }
  // a3 set is a reserved system in both.
  for (BYTE a2 : {0x00, 0x20}) {
    CXDSToRat decoder;
    EXPECT_EQ(FeedAll(decoder, Advisory(static_cast<BYTE>(0x58 | a2), 0x4B)), kNothing) << "a2 " << int(a2);
  }
}

TEST(XdsToRat, ContentAdvisoryWithoutItsTwoCharactersGivesNoReport) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x05, {})), kNothing);
}

TEST(XdsToRat, ExtraContentAdvisoryBytesAreIgnored) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x05, {0x44, 0x40, 0x41, 0x42})), Rated(0, 4, 0));
}

std::vector<BYTE> Composite1(BYTE advisory, const std::string& title) {
  std::vector<BYTE> data = {0x20, 0x21, 0x22, 0x23, 0x24,  // program type codes
                            advisory,
                            0x41, 0x42, 0x43, 0x44};  // length and time in show
  data.insert(data.end(), title.begin(), title.end());
  return data;
}

TEST(XdsToRat, CompositePacketOneDecodesOnlyAnMpaaAdvisory) {
  struct Case {
    const char* name;
    BYTE advisory;
    Report expected;
  } cases[] = {
      {"MPAA PG-13", 0x43, Rated(0, 3, 0)},
      {"MPAA with a1", 0x53, Rated(0, 3, 0)},
      {"US TV code", 0x48, kNothing},
      {"Canadian code", 0x58, kNothing},
      {"no advisory", 0x00, kNothing},
  };
  for (const Case& c : cases) {
    CXDSToRat decoder;
    EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0C, Composite1(c.advisory, ""))), c.expected) << c.name;
  }
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0C, {0x20, 0x21, 0x22, 0x23, 0x24, 0x43, 0x41, 0x42})), kNothing)
      << "fewer than 10 bytes";
}

TEST(XdsToRat, CompositePacketOneTitleIsAProgramName) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0C, Composite1(0x00, "News"))), kNothing) << "first title stored";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0C, Composite1(0x00, "News"))), kNothing) << "same title";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0C, Composite1(0x00, "Film"))), kProgramChange);
  // A new title together with an MPAA advisory reports the rating.
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0C, Composite1(0x44, "Show"))), Rated(0, 4, 0));
  // A new title with an advisory that a lone character cannot carry still tells of the change.
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0C, Composite1(0x48, "Game"))), kProgramChange);
}

std::vector<BYTE> ProgramId(BYTE minute, BYTE hour, BYTE date, BYTE month) {
  return {static_cast<BYTE>(0x40 | minute), static_cast<BYTE>(0x40 | hour), static_cast<BYTE>(0x40 | date),
          static_cast<BYTE>(0x40 | month)};
}

TEST(XdsToRat, ProgramIdentificationChangeIsReported) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(30, 20, 15, 6))), kNothing) << "first stored";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(30, 20, 15, 6))), kNothing) << "same";
  // The tape-delay and other flag bits above the masks do not make a new program.
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, {0x40 | 30, 0x60 | 20, 0x60 | 15, 0x60 | 6})), kNothing);
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(0, 21, 15, 6))), kProgramChange);
  // The identification that told of the change is the one stored now.
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(0, 21, 15, 6))), kNothing);
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(0x3F, 0x1F, 0x1F, 0))), kProgramChange)
      << "all-ones identification";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(0, 21, 15, 6))), kNothing)
      << "all-ones left nothing stored";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, {0x41, 0x42})), kNothing) << "wrong length";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46})), kNothing);
}

TEST(XdsToRat, CompositePacketTwoCarriesTheIdentification) {
  std::vector<BYTE> packet = ProgramId(30, 20, 15, 6);
  packet.resize(14, 0x41);
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0D, packet)), kNothing) << "first stored";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(31, 20, 15, 6))), kProgramChange);
  std::vector<BYTE> zeroStart(14, 0x00);
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0D, zeroStart)), kNothing) << "zero start time";
  std::vector<BYTE> shortPacket = ProgramId(1, 2, 3, 4);
  shortPacket.resize(12, 0x41);
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x0D, shortPacket)), kNothing) << "fewer than 14 bytes";
}

std::vector<BYTE> Text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(XdsToRat, ProgramNameChangeIsReported) {
  CXDSToRat decoder;
  // Data arrives in pairs, so the shortest name that can come is empty or two bytes.
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x03, {})), kNothing) << "empty name is ignored";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x03, Text("AB"))), kNothing) << "first stored";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x03, Text("AB"))), kNothing);
  const std::string longest(32, 'N');
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x03, Text(longest))), kProgramChange) << "32 bytes";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x03, Text(longest))), kNothing) << "stored by the change";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x03, Text(std::string(34, 'M')))), kNothing) << "34 bytes";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x03, Text(longest))), kNothing) << "still the same name";
}

TEST(XdsToRat, PacketWithoutEndCodeIsDroppedPastThirtyTwoBytes) {
  CXDSToRat decoder;
  Report r = Feed(decoder, {0x01, 0x03});
  for (int i = 0; i < 16; ++i) r = Feed(decoder, {'x', 'y'});  // 32 bytes: still open
  r = Feed(decoder, {'x', 'y'});                                // 34th byte: dropped
  EXPECT_EQ(r, kNothing);
  // Neither the end code nor a continue code finds it again; endless data stays ignored.
  for (int i = 0; i < 1000; ++i) Feed(decoder, {'x', 'y'});
  EXPECT_EQ(Feed(decoder, {0x02, 0x03}), kNothing);
  EXPECT_EQ(Feed(decoder, {'x', 'y'}), kNothing);
  EXPECT_EQ(Feed(decoder, {0x0F, 0x00}), kNothing);
  // The decoder still works.
  EXPECT_EQ(FeedAll(decoder, Advisory(0x48, 0x65)), Rated(1, 5, 0x04));
}

TEST(XdsToRat, PacketOfThirtyTwoBytesIsKept) {
  // 32 bytes of which the first two are a content advisory: decoded from bytes 0 and 1.
  std::vector<BYTE> data(32, 'z');
  data[0] = 0x44;
  data[1] = 0x40;
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x05, data)), Rated(0, 4, 0));
}

TEST(XdsToRat, OtherClassesAreAssembledButNotDecoded) {
  for (BYTE cls : {0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D}) {
    CXDSToRat decoder;
    EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(cls, 0x05, {0x44, 0x40})), kNothing) << "class " << int(cls);
    EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(cls, 0x01, ProgramId(1, 2, 3, 4))), kNothing);
    EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(cls, 0x01, ProgramId(5, 6, 7, 8))), kNothing);
  }
}

TEST(XdsToRat, CaptionCodeSuspendsAndContinueCodeResumes) {
  CXDSToRat decoder;
  // Caption text after the control code belongs to the caption, not to the packet.
  PairStream pairs = {{0x01, 0x05}, {0x14, 0x2C}, {'H', 'i'}, {0x02, 0x05}, {0x48, 0x65}, {0x0F, 0x3E}};
  EXPECT_EQ(FeedAll(decoder, pairs), Rated(1, 5, 0x04));
}

TEST(XdsToRat, ContinueWithoutStartIsIgnored) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, {{0x02, 0x05}, {0x48, 0x65}, {0x0F, 0x3E}}), kNothing);
  // A continue code of another type does not resume the packet.
  EXPECT_EQ(FeedAll(decoder, {{0x01, 0x05}, {0x14, 0x2C}, {0x02, 0x03}, {0x48, 0x65}, {0x0F, 0x3E}}), kNothing);
}

TEST(XdsToRat, InterleavedClassesEachComplete) {
  // A current-class advisory is interrupted by a whole channel-name packet, then resumed.
  PairStream pairs = {{0x01, 0x05}, {0x44, 0x40}};
  Append(pairs, XdsPacketPairs(0x05, 0x01, Text("KXYZ")));
  Append(pairs, {{0x02, 0x05}, {0x0F, XdsChecksum(0x01, 0x05, {0x44, 0x40})}});
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, pairs), Rated(0, 4, 0));

  // Start codes of two packets, their data in turns through continue codes.
  pairs = {{0x01, 0x05}, {0x48, 0x65}, {0x03, 0x05}, {0x44, 0x40}, {0x02, 0x05}, {0x0F, 0x3E}};
  Append(pairs, {{0x04, 0x05}, {0x0F, XdsChecksum(0x03, 0x05, {0x44, 0x40})}});
  std::vector<Report> reports;
  for (const BytePair& p : pairs) reports.push_back(Feed(decoder, p));
  EXPECT_EQ(reports[5], Rated(1, 5, 0x04));
  EXPECT_EQ(reports[7], kNothing) << "future program class";
}

TEST(XdsToRat, RestartingAPacketDiscardsItsData) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, {{0x01, 0x05}, {0x44, 0x40}, {0x01, 0x05}, {0x48, 0x65}, {0x0F, 0x3E}}),
            Rated(1, 5, 0x04));
}

TEST(XdsToRat, EndCodeWithoutPacketDoesNothing) {
  CXDSToRat decoder;
  EXPECT_EQ(Feed(decoder, {0x0F, 0x3E}), kNothing);
  EXPECT_EQ(FeedAll(decoder, Advisory(0x44, 0x40)), Rated(0, 4, 0));
  EXPECT_EQ(Feed(decoder, {0x0F, 0x67}), kNothing) << "the packet is closed";
}

TEST(XdsToRat, ResetForgetsPacketsAndProgram) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(1, 2, 3, 4))), kNothing);
  Feed(decoder, {0x01, 0x05});
  Feed(decoder, {0x44, 0x40});
  EXPECT_EQ(decoder.Reset(), 0);
  EXPECT_EQ(Feed(decoder, {0x0F, 0x67}), kNothing) << "packet in progress is gone";
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(5, 6, 7, 8))), kNothing)
      << "first identification after a reset is stored silently";
}

TEST(XdsToRat, ProgramChangeDropsPacketsInProgress) {
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(1, 2, 3, 4))), kNothing);
  Feed(decoder, {0x01, 0x05});
  Feed(decoder, {0x44, 0x40});
  Feed(decoder, {0x14, 0x2C});
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x01, ProgramId(5, 6, 7, 8))), kProgramChange);
  EXPECT_EQ(FeedAll(decoder, {{0x02, 0x05}, {0x0F, 0x67}}), kNothing);
}

TEST(XdsToRat, DataOutsideAPacketIsIgnored) {
  CXDSToRat decoder;
  for (BytePair p : PairStream{{0x00, 0x00}, {'A', 'B'}, {0x7F, 0x20}, {0x20, 0x00}}) {
    EXPECT_EQ(Feed(decoder, p), kNothing);
  }
  EXPECT_EQ(FeedAll(decoder, Advisory(0x44, 0x40)), Rated(0, 4, 0));
}

TEST(XdsToRat, PadBytesCountInThePacket) {
  // A 0x00 pad inside the data is kept: the advisory is still bytes 0 and 1 and the sum closes.
  CXDSToRat decoder;
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x05, {0x44, 0x40, 0x00, 0x00})), Rated(0, 4, 0));
  // A pad in front of the advisory moves it: 0x00 0x44 is MPAA "none given".
  EXPECT_EQ(FeedAll(decoder, XdsPacketPairs(0x01, 0x05, {0x00, 0x44})), Rated(0, 0, 0));
}

}  // namespace
