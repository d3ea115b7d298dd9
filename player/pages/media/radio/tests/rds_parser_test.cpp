// The RDS decoder: against the script of a virtual station, through the groups its encoder
// sends, and against libv4l2rds fed the same groups as a V4L2 radio node hands them; then the
// decoder's own rules group by group.
#include <gtest/gtest.h>
#include <libv4l2rds.h>

#include <memory>
#include <string>

#include "platform/analog/rds_encoder.h"
#include "player/pages/media/radio/rds_parser.h"

namespace rds_parser_test {

namespace {

struct Oracle {
  Oracle() : handle(v4l2_rds_create(false)) {}
  ~Oracle() { v4l2_rds_destroy(handle); }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;
  void Add(const RdsGroup& group) {
    const std::array<uint8_t, 12> bytes = RdsGroupAsV4l2Blocks(group);
    for (size_t i = 0; i < 4; ++i) {
      v4l2_rds_data block{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
      v4l2_rds_add(handle, &block);
    }
  }
  v4l2_rds* handle;
};

std::string Text(BOOL ok, const CString& text) { return ok ? text.ToUtf8() : "<none>"; }

// The text as a receiver shows it: up to the carriage return that ends a short one.
std::string Shown(std::string text) {
  if (const size_t end = text.find('\r'); end != std::string::npos) text.resize(end);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(RdsParser, OurDecoderLibv4l2rdsAndTheScriptAgree) {
  struct Case {
    const char* script;
    const char* country;  // the name ECC and PI give
  };
  static constexpr Case kCases[] = {
      {"PI=C201\nPTY=10\nTP=1\nTA=0\nPS=CORVEXA\nRT=Now playing: the test tone at 440 Hz\nPTYN=Tones\nECC=E1\n",
       "United Kingdom"},
      {"PI=D3A5\nPTY=1\nTP=0\nTA=1\nPS=NEWS 24\nRT=Short text in 2B groups\nRTB=1\nPTYN=Headline\nECC=E0\n", "Germany"},
      {"PI=F201\nPTY=24\nTP=1\nTA=1\nPS=JAZZ\nRT=1234567890123456789012345678901234567890123456789012345678901234\nECC=E1\n",
       "France"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    std::string fault;
    const std::optional<RdsScript> script = ParseRdsScript(c.script, &fault);
    ASSERT_TRUE(script.has_value()) << fault;
    const RdsEncoder encoder(*script);
    CRDSParser ours;
    // The same groups as the device posts them (lParam may come sign-extended from 32 bits).
    CRDSParser posted;
    Oracle theirs;
    // Whole cycles, ending on a plain one (libv4l2rds shows a RadioText as it arrives again, so
    // the run stops where the text is whole, and on this station's own 15A).
    const uint64_t groups = 2 * (3 * encoder.Cycle(0).size() + encoder.Cycle(3).size()) + encoder.Cycle(0).size();
    for (uint64_t n = 0; n < groups; ++n) {
      const RdsGroup group = encoder.GroupAt(n);
      ours.Parse(group[0], group[1], group[2], group[3]);
      posted.ParseMessage(static_cast<WPARAM>((static_cast<DWORD>(group[0]) << 16) | group[1]),
                          static_cast<LPARAM>(static_cast<int32_t>((static_cast<DWORD>(group[2]) << 16) | group[3])));
      theirs.Add(group);
    }
    const v4l2_rds& oracle = *theirs.handle;
    EXPECT_EQ(script->pi, ours.GetPI());
    EXPECT_EQ(script->pi, oracle.pi);
    CString text;
    EXPECT_EQ(script->ps, Shown(Text(ours.GetPS(text), text)));
    EXPECT_EQ(script->ps, Shown(reinterpret_cast<const char*>(oracle.ps)));
    EXPECT_EQ(script->radioText, Shown(Text(ours.GetRadioText(text), text)));
    EXPECT_EQ(script->radioText, Shown(reinterpret_cast<const char*>(oracle.rt)));
    if (!script->ptyn.empty()) {
      EXPECT_EQ(script->ptyn, Shown(Text(ours.GetPTYN(text), text)));
      EXPECT_EQ(script->ptyn, Shown(reinterpret_cast<const char*>(oracle.ptyn)));
    }
    EXPECT_EQ(script->pty, oracle.pty);
    BOOL flag = FALSE;
    ASSERT_TRUE(ours.GetTP(flag));
    EXPECT_EQ(script->tp, flag != FALSE);
    EXPECT_EQ(script->tp, oracle.tp);
    ASSERT_TRUE(ours.GetTA(flag));
    // The last group of the run is a 15A or 0A of this station, never the other network's 14A.
    EXPECT_EQ(script->ta, flag != FALSE);
    EXPECT_EQ(script->ta, oracle.ta);
    EXPECT_EQ(*script->ecc, oracle.ecc);
    int code = 0;
    ASSERT_TRUE(ours.GetCountry(code, text));
    EXPECT_EQ(script->pi >> 12, code);
    EXPECT_EQ(std::string(c.country), text.ToUtf8());
    EXPECT_EQ(ours.GetMask(), posted.GetMask());
    EXPECT_EQ(ours.GetPI(), posted.GetPI());
    CString again;
    EXPECT_EQ(Text(ours.GetPS(text), text), Text(posted.GetPS(again), again));
    EXPECT_EQ(Text(ours.GetRadioText(text), text), Text(posted.GetRadioText(again), again));
    EXPECT_EQ(Text(ours.GetPTYN(text), text), Text(posted.GetPTYN(again), again));
  }
}

TEST(RdsParser, ScriptsThatDoNotParseSayWhy) {
  static constexpr const char* kBad[] = {"PI=XYZ", "PTY=32", "TP=2", "PS=NINECHARS",
                                         "RTB=1\nRT=x" /* parses: a short 2B text */, "NOPE=1", "PI"};
  int refused = 0;
  for (const char* text : kBad) {
    std::string fault;
    if (!ParseRdsScript(text, &fault)) {
      ++refused;
      EXPECT_FALSE(fault.empty()) << text;
    }
  }
  EXPECT_EQ(6, refused);  // all but the short 2B text
}

TEST(RdsParser, TheEncoderSendsElevenPointFourGroupsASecond) {
  EXPECT_EQ(11u, RdsEncoder::GroupsBy(1000));
  EXPECT_EQ(114u, RdsEncoder::GroupsBy(10000));
  EXPECT_EQ(11418u, RdsEncoder::GroupsBy(1000000));
}

// Group builders for the decoder's own rules.
constexpr WORD kPi = 0xC201;
WORD B(int type, bool versionB, WORD low) {
  return static_cast<WORD>((type << 12) | (versionB ? 0x800 : 0) | (10 << 5) | low);
}

TEST(RdsParser, PsIsAvailableOnlyAfterAGroupZeroAndEmptyAfterSegmentOneAlone) {
  CRDSParser parser;
  CString text;
  EXPECT_FALSE(parser.GetPS(text));
  parser.Parse(kPi, B(0, false, 1), 0, 0x4142);  // "AB" at 2-3
  ASSERT_TRUE(parser.GetPS(text));
  EXPECT_EQ(CString(), text);
  parser.Parse(kPi, B(0, false, 0), 0, 0x5859);
  ASSERT_TRUE(parser.GetPS(text));
  EXPECT_EQ(CString(u"XYAB"), text);
}

TEST(RdsParser, RadioTextSegmentsAndVersions) {
  CRDSParser parser;
  CString text;
  // Segment 3 before any segment 0: the buffer starts with NUL.
  parser.Parse(kPi, B(2, false, 3), 0x4142, 0x4344);
  ASSERT_TRUE(parser.GetRadioText(text));
  EXPECT_EQ(CString(), text);
  // Segment 0 sets all 64 to spaces: segment 3's characters are gone until it comes again.
  parser.Parse(kPi, B(2, false, 0), 0x6869, 0x2121);
  ASSERT_TRUE(parser.GetRadioText(text));
  EXPECT_EQ(64, text.GetLength());
  EXPECT_EQ(CString(u"hi!!"), text.Left(4));
  EXPECT_EQ(CString(u"    "), text.Mid(12, 4));
  parser.Parse(kPi, B(2, false, 3), 0x4142, 0x4344);
  parser.GetRadioText(text);
  EXPECT_EQ(CString(u"ABCD"), text.Mid(12, 4));
  // A 2B segment 0 shortens the buffer to 32.
  parser.Parse(kPi, B(2, true, 0), kPi, 0x5A5A);
  parser.GetRadioText(text);
  EXPECT_EQ(32, text.GetLength());
  EXPECT_EQ(CString(u"ZZ"), text.Left(2));
}

TEST(RdsParser, APtynAbChangeEmptiesItBeforeTheNewSegment) {
  CRDSParser parser;
  CString text;
  EXPECT_FALSE(parser.GetPTYN(text));
  parser.Parse(kPi, B(10, false, 0), 0x4F4C, 0x4421);  // "OLD!"
  parser.Parse(kPi, B(10, false, 1), 0x4E41, 0x4D45);  // "NAME"
  parser.GetPTYN(text);
  EXPECT_EQ(CString(u"OLD!NAME"), text);
  parser.Parse(kPi, B(10, false, 0x10), 0x4E45, 0x5721);  // A/B flips: "NEW!"
  parser.GetPTYN(text);
  EXPECT_EQ(CString(u"NEW!"), text);
}

TEST(RdsParser, CountriesFromEccAndPi) {
  struct Case {
    WORD pi;
    WORD ecc;
    const char16_t* name;
  };
  static constexpr Case kCases[] = {
      {0xC201, 0xE1, u"United Kingdom"}, {0x1201, 0xE3, u""}, {0xC201, 0xA1, u""}, {0xC201, 0xE5, u""},
      {0xF201, 0xE4, u"Bosnia Herzegovina"}, {0x0201, 0xE0, u""},
  };
  for (const Case& c : kCases) {
    CRDSParser parser;
    int code = -1;
    CString name = u"unchanged";
    parser.Parse(c.pi, B(0, false, 0), 0, 0x2020);
    EXPECT_FALSE(parser.GetCountry(code, name)) << "no 1A variant 0 yet";
    // Paging bits and day both zero: the group is ignored.
    parser.Parse(c.pi, B(1, false, 0), c.ecc, 0x0000);
    EXPECT_FALSE(parser.GetCountry(code, name));
    parser.Parse(c.pi, B(1, false, 0), c.ecc, 0x0800);
    ASSERT_TRUE(parser.GetCountry(code, name));
    EXPECT_EQ(c.pi >> 12, code);
    EXPECT_EQ(CString(c.name), name) << std::hex << c.pi << " " << c.ecc;
  }
}

TEST(RdsParser, CoverageAndPtyNamesFromTheLastGroup) {
  CRDSParser parser;
  CString text;
  parser.GetCoverageArea(text);
  EXPECT_EQ(CString(u"Local"), text);
  parser.GetPTYName(text, 1033);
  EXPECT_EQ(CString(u"None"), text);
  struct Case {
    WORD pi;
    int pty;
    const char16_t* coverage;
    const char16_t* name;
  };
  static constexpr Case kCases[] = {
      {0xC501, 31, u"Regional 2", u"Alarm"},   {0xC101, 30, u"Internationl", u"Alarm Test"},
      {0xCF01, 0, u"Regional 12", u"None"},    {0xC301, 19, u"Supra-regional", u"Social Affairs"},
  };
  for (const Case& c : kCases) {
    parser.Parse(c.pi, static_cast<WORD>((5 << 12) | (c.pty << 5)), 0, 0);
    parser.GetCoverageArea(text);
    EXPECT_EQ(CString(c.coverage), text);
    parser.GetPTYName(text, 1033);
    EXPECT_EQ(CString(c.name), text);
  }
}

TEST(RdsParser, AnotherNetworksTaChangesTheFlagButNotItsAvailability) {
  CRDSParser parser;
  BOOL ta = FALSE;
  parser.Parse(kPi, B(14, false, 13), 0x0001, 0xC2FF);
  EXPECT_FALSE(parser.GetTA(ta));
  EXPECT_EQ(0u, parser.GetMask() & kRdsHasTa);
  parser.Parse(kPi, B(14, false, 12), 0x0000, 0xC2FF);  // another variant: nothing
  parser.Parse(kPi, B(15, false, 0x10), 0, 0);
  ASSERT_TRUE(parser.GetTA(ta));
  EXPECT_TRUE(ta);
  parser.Parse(kPi, B(14, false, 13), 0x0000, 0xC2FF);
  ASSERT_TRUE(parser.GetTA(ta));
  EXPECT_FALSE(ta);
  parser.Parse(kPi, B(14, true, 0x8), kPi, 0xC2FF);  // 14B: B bit 3
  parser.GetTA(ta);
  EXPECT_TRUE(ta);
  parser.Reset();
  EXPECT_EQ(0u, parser.GetMask());
  EXPECT_FALSE(parser.GetTA(ta));
}

}  // namespace

}  // namespace rds_parser_test
