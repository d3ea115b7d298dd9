// Country index and channel plans on small hand-made native folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "player/base/scrambler.h"
#include "player/data/native_selector.h"

namespace fs = std::filesystem;
using namespace KORVAN::PROGRAM;

namespace {

// Runs NativeSelector against throwaway folders filled with a small index and small plans, so each
// expected value can be read off the XML texts. The folder class creates a unique temporary
// directory and removes it when the test object goes away. The fixture fills such a folder, loads
// the index once and then hands over to the tests, which query countries and plans. Tests that
// need another state write or delete files first, then ask again. The last tests use folders of
// their own or call the TV standard helpers directly.
class NativeFolder {
 public:
  NativeFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to sit in a writable
    // string and not in a literal.
    std::string pattern = (fs::temp_directory_path() / "native-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~NativeFolder() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
  }
  // The trailing slash is part of what the selector is given: the tests pass a folder text to
  // which a file name can be appended.
  CString folder() const { return CString((path_.string() + "/").c_str()); }
  void writePlain(const std::string& name, const std::string& text) const {
    // Creates subfolders on demand, which names such as "DVBC/Plan7.xml" rely on. The stream below
    // is a temporary, so the file is closed and complete before the next statement reads it.
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  // Uses the same key as the reader, kScramblerKey. The parent folder must exist already. The
  // function returns void because ASSERT_EQ can only be used in such functions.
  void writeEnciphered(const std::string& name, const std::string& text) const {
    CString target((path_ / name).string().c_str());
    ASSERT_EQ(kScrambleDone,
              EncipherFromMemory({reinterpret_cast<const BYTE*>(text.data()), text.size()},
                                 target.GetString(), kScramblerKey));
  }
  fs::path path_;
};

std::string Narrow(const CString& text) { return text.ToUtf8(); }

// A country element with every field.
const char* const kIndex = R"(<?xml version="1.0" encoding="utf-8"?>
<countries>
  <country id="886" iso3="TWN">
    <name>Plan886</name>
    <native>1</native>
    <ac3>1</ac3>
    <audio min="87900" max="107900">3</audio>
    <regions><region>North</region><region>South</region></regions>
    <tvouts><tvout>NTSC_M</tvout></tvouts>
    <video default="2"/>
    <cablechannelplans>1</cablechannelplans>
  </country>
  <country id="7" iso3="RUS">
    <name>Plan7</name>
    <native>1</native>
    <regions><region>Moscow</region></regions>
    <tvouts><tvout>SECAM_D</tvout><tvout>pal_d</tvout></tvouts>
  </country>
  <country id="886" iso3="DUP"><name>Second</name></country>
  <country iso3="NOID"><name>NoId</name></country>
  <country id="" iso3="EMPTY"><name>EmptyId</name></country>
  <country id="999" iso3="NOCHILD"/>
  <country id="55" iso3="BRA">
    <name>Plan55</name>
    <native>no</native>
    <ac3>x1</ac3>
    <audio min="low" max="high">loud</audio>
    <video default="tv"/>
  </country>
  <country id="20" iso3="EGY"><name>Bare</name></country>
  <country id="3" iso3="XXX"><name>Plan3</name><native>1</native><tvouts><tvout>PAL_B</tvout></tvouts></country>
</countries>
)";

// One channel per group; the frequency tells which group answered.
const char* const kPlan886 = R"(<?xml version="1.0" encoding="utf-8"?>
<native>
  <analogs>
    <group id="fm" tvout="NTSC_M"><channel id="1"><frequency bandwidth="0">1</frequency></channel></group>
    <group id="air" tvout="NTSC_M"><channel id="2"><frequency bandwidth="6">2</frequency><name>Air</name></channel></group>
    <group id="air+cable" tvout="NTSC_M"><channel id="3"><frequency bandwidth="6">3</frequency></channel></group>
    <group id="cable" tvout="NTSC_M"><channel id="4"><frequency bandwidth="6">4</frequency></channel></group>
    <group id="cable" tvout="PAL_B"><channel id="5"><frequency bandwidth="8">5</frequency></channel></group>
  </analogs>
  <digitals>
    <group id="dvb-t" tvout="PAL"><channel id="21"><frequency bandwidth="6">21</frequency></channel></group>
    <group id="dvb-s"><channel id="22"><frequency>22</frequency></channel></group>
    <group id="dvb-c"><channel id="23"><frequency>23</frequency></channel></group>
    <group id="atsc"><channel id="24"><frequency>24</frequency></channel></group>
    <group id="atsc-qam"><channel id="25"><frequency>25</frequency></channel></group>
    <group id="dmb-th"><channel id="26"><frequency>26</frequency></channel></group>
    <group id="dmb-th"><channel id="27"><frequency>27</frequency></channel><channel id="28"/><channel id="x"><frequency bandwidth="b">f</frequency></channel></group>
  </digitals>
  <other><group id="air"><channel id="99"><frequency>99</frequency></channel></group></other>
</native>
)";

// Country 7: analog groups chosen by region.
const char* const kPlan7 = R"(<?xml version="1.0" encoding="utf-8"?>
<native>
  <analogs>
    <group id="air" tvout="SECAM_D"><channel id="1"><frequency>100</frequency></channel></group>
    <group id="air" tvout="SECAM_D" region="Moscow"><channel id="1"><frequency>200</frequency></channel></group>
  </analogs>
</native>
)";

// Provider A has two channels, one of them without children, and provider B has one, so an
// unfiltered read gives three entries. The dvb-t group lets the same text answer sub-type 5 with
// 474000 when a test stores it in the native folder itself.
const char* const kDvbc7 = R"(<?xml version="1.0" encoding="utf-8"?>
<native>
  <digitals>
    <group id="dvb-c" region="Moscow" provider="A">
      <channel id="1"><frequency bandwidth="8" offset="-125">114000</frequency><SymbolRate>6875</SymbolRate><QAM>256</QAM><name name="C1"/><other>9</other></channel>
      <channel id="2"/>
    </group>
    <group id="dvb-c" region="Moscow" provider="B">
      <channel id="1"><frequency bandwidth="8">122000</frequency><SymbolRate>6900</SymbolRate><QAM>64</QAM></channel>
    </group>
    <group id="dvb-t" region="Moscow" provider="A"><channel id="1"><frequency>474000</frequency></channel></group>
  </digitals>
</native>
)";

// googletest builds a new fixture object for every test, so a test may overwrite or delete plan
// files without affecting the others.
class NativeSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.writePlain("NativeIndex.xml", kIndex);
    // Plans in the native folder are enciphered, while the index and the DVBC plans are plain XML.
    // The extended plan call reads its files without deciphering them, so mixing up the two
    // writers changes the answers.
    dir_.writeEnciphered("Plan886.xml", kPlan886);
    dir_.writeEnciphered("Plan7.xml", kPlan7);
    dir_.writePlain("DVBC/Plan7.xml", kDvbc7);
    dir_.writePlain("DVBC/Plan886.xml", kDvbc7);
    // A fatal failure here makes googletest skip the test body, so the tests can index into the
    // country list without checking the load again.
    ASSERT_TRUE(selector_.LoadIndex());
  }

  // The group that answered, read from the first channel's frequency; -1 for placeholders,
  // 0 for an empty plan.
  LONG answer(INT country, INT input, INT sub, INT region, INT tv) {
    PlanChannelList plan = selector_.GetCountryChannels(country, input, sub, region, tv);
    // Frequency 0 and an empty plan look alike in this result, which is why the first channels of
    // the hand-made groups carry frequencies other than 0.
    return plan.empty() ? 0 : plan.front().second.frequency;
  }

  // Must be declared before selector_: members are initialised in declaration order, and the
  // selector's initialiser asks this folder for its path.
  NativeFolder dir_;
  NativeSelector selector_{dir_.folder()};
};

TEST_F(NativeSelectorTest, ReadsEveryFieldOfACountry) {
  std::vector<CountryInfo*> countries = selector_.GetCountries();
  // The index text has nine country elements, and four of them are dropped: the repeated 886, the
  // one without an id, the one with an empty id and the childless 999.
  ASSERT_EQ(5u, countries.size());
  // The list is sorted by id, so 886 comes last although it is first in the file. The positions
  // used in these tests are 3, 7, 20, 55, 886.
  const CountryInfo* tw = countries[4];
  EXPECT_EQ(886, tw->id);
  EXPECT_EQ("TWN", Narrow(tw->iso3));
  EXPECT_EQ("Plan886", Narrow(tw->fileName));
  EXPECT_TRUE(tw->native);
  EXPECT_TRUE(tw->ac3);
  EXPECT_TRUE(tw->cablechannelplans);
  EXPECT_EQ(3, tw->defaultAudio);
  EXPECT_EQ(2, tw->defaultVideo);
  EXPECT_EQ(87900, tw->audioMin);
  EXPECT_EQ(107900, tw->audioMax);
  ASSERT_EQ(2u, tw->regions.size());
  EXPECT_EQ("South", Narrow(tw->regions[1]));
  EXPECT_FALSE(tw->displayName.IsEmpty());
}

TEST_F(NativeSelectorTest, KeepsCountriesInAscendingIdOrderAndTheFirstOfAnId) {
  std::vector<INT> ids;
  for (const CountryInfo* c : selector_.GetCountries()) ids.push_back(c->id);
  // No id, an empty id and no child nodes drop a country; the second 886 is dropped.
  EXPECT_EQ((std::vector<INT>{3, 7, 20, 55, 886}), ids);
  // The repeated 886 carries the code DUP, so TWN shows that the earlier element was kept and not
  // overwritten.
  EXPECT_EQ("TWN", Narrow(selector_.GetCountries()[4]->iso3));
  // Loading again adds nothing: every id is known already.
  EXPECT_TRUE(selector_.LoadIndex());
  EXPECT_EQ(5u, selector_.GetCountries().size());
}

TEST_F(NativeSelectorTest, MissingElementsLeaveZerosAndDefaultCodesOfOne) {
  const CountryInfo* bare = selector_.GetCountries()[2];
  ASSERT_EQ(20, bare->id);
  EXPECT_EQ(0, bare->native);
  EXPECT_EQ(0, bare->ac3);
  EXPECT_EQ(0, bare->cablechannelplans);
  EXPECT_EQ(0, bare->audioMin);
  EXPECT_EQ(0, bare->audioMax);
  // The default codes are 1 only when the element is absent. An element whose text is not a number
  // gives 0 instead, as country 55 shows in the next test.
  EXPECT_EQ(1, bare->defaultAudio);
  EXPECT_EQ(1, bare->defaultVideo);
  EXPECT_TRUE(bare->regions.empty());
  EXPECT_TRUE(bare->tvouts.empty());
}

// Country 55 has the elements, but with texts such as "no", "x1" and "loud". Even "x1", which
// contains a digit, reads as 0.
TEST_F(NativeSelectorTest, NumbersThatDoNotParseReadAsZero) {
  const CountryInfo* br = selector_.GetCountries()[3];
  ASSERT_EQ(55, br->id);
  EXPECT_EQ(0, br->native);
  EXPECT_EQ(0, br->ac3);
  EXPECT_EQ(0, br->audioMin);
  EXPECT_EQ(0, br->audioMax);
  EXPECT_EQ(0, br->defaultAudio);
  EXPECT_EQ(0, br->defaultVideo);
}

TEST_F(NativeSelectorTest, QueriesAnswerTheCountryOrTheFallback) {
  EXPECT_EQ(1, selector_.GetAc3(886));
  EXPECT_EQ(1, selector_.HasCableChannelPlans(886));
  EXPECT_EQ(107900, selector_.GetAudioMax(886));
  EXPECT_EQ(87900, selector_.GetAudioMin(886));
  EXPECT_EQ(2, selector_.GetDefaultVideo(886));
  EXPECT_EQ(3, selector_.GetDefaultAudio(886));
  EXPECT_EQ(2u, selector_.GetRegions(886).size());
  EXPECT_EQ("NTSC_M", Narrow(selector_.GetTvOuts(886).at(0)));

  // An unknown id does not throw in these getters. They return what a country with missing
  // elements would hold: 0, an empty list, or 1 for the two default codes.
  EXPECT_EQ(0, selector_.GetAc3(12345));
  EXPECT_EQ(0, selector_.HasCableChannelPlans(12345));
  EXPECT_EQ(0, selector_.GetAudioMax(12345));
  EXPECT_EQ(0, selector_.GetAudioMin(12345));
  EXPECT_EQ(1, selector_.GetDefaultVideo(12345));
  EXPECT_EQ(1, selector_.GetDefaultAudio(12345));
  EXPECT_TRUE(selector_.GetRegions(12345).empty());
  EXPECT_TRUE(selector_.GetTvOuts(12345).empty());
}

TEST_F(NativeSelectorTest, InputTypeAndSubTypeSelectTheGroup) {
  struct Case {
    INT input, sub, tv;
    LONG expected;  // 0 empty, -1 placeholders
  };
  // Without a TV standard the last matching group wins: analog sub-type 1 matches both cable
  // groups and gives 5, while standard 0 leaves only the NTSC_M one and gives 4. Likewise the
  // second dmb-th group gives 27, not 26. Analog sub-type 9 is treated like cable, whereas digital
  // sub-types 4 and 11 give an empty plan. The value 99, outside the analogs and digitals
  // elements, must not turn up.
  const Case cases[] = {
      {4, 0, -1, 1},    {1, 2, -1, 2},    {1, 3, -1, 3},    {1, 1, -1, 5},   {1, 9, -1, 5},
      {1, 1, 0, 4},     {1, 1, 1, -1},    {1, 1, 2, -1},    {1, 2, 1, -1},   {0, 2, -1, -1},
      {2, 2, -1, -1},   {3, 2, -1, -1},   {5, 5, -1, 21},   {5, 5, 0, 21},   {5, 6, -1, 22},
      {5, 7, -1, 23},   {5, 8, -1, 24},   {5, 9, -1, 25},   {5, 10, -1, 27}, {5, 11, -1, 0},
      {5, 4, -1, 0},    {8, 8, -1, 24},   {10, 10, -1, 27},
  };
  // The country's tvouts are NTSC only: PAL and SECAM requests fail the country's check
  // whatever the plan holds; digital requests ignore the groups' tvout texts.
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, answer(886, c.input, c.sub, -1, c.tv))
        << "input " << c.input << " sub " << c.sub << " tv " << c.tv;
  }
}

// The plan is written after SetUp has loaded the index, so this also shows that a plan file is
// looked up at the time of the query.
TEST_F(NativeSelectorTest, TvStandardWordMatchesTheLowerCasedTvoutText) {
  // Country 3 has PAL_B: the PAL request passes the country check and finds "PAL_B" in the
  // capital tvout attribute of the second cable group, which comes last.
  dir_.writeEnciphered("Plan3.xml", kPlan886);
  EXPECT_EQ(5, answer(3, 1, 1, -1, 1));
  // No TV standard: the last cable group wins.
  EXPECT_EQ(5, answer(3, 1, 1, -1, -1));
  // The plan does hold an NTSC_M cable group, but country 3 lists only PAL_B, so the country's
  // check fails first and placeholders come back.
  EXPECT_EQ(-1, answer(3, 1, 1, -1, 0));
}

TEST_F(NativeSelectorTest, ReadsChannelNumbersFrequenciesBandwidthsAndNames) {
  PlanChannelList air = selector_.GetCountryChannels(886, 1, 2, -1, -1);
  ASSERT_EQ(1u, air.size());
  EXPECT_EQ(2, air[0].first);
  EXPECT_EQ(2, air[0].second.frequency);
  // The frequency element has no offset attribute, and a missing attribute reads as 0.
  EXPECT_EQ(0, air[0].second.offset);
  EXPECT_EQ(6, air[0].second.bandwidth);
  EXPECT_EQ("Air", Narrow(air[0].second.channelName));
  // A channel without child nodes gives nothing; texts that are not numbers read as 0.
  PlanChannelList dmb = selector_.GetCountryChannels(886, 5, 10, -1, -1);
  // The last dmb-th group has three channel elements. Number 27 is kept, 28 has no children and is
  // dropped, and the one with id "x" stays as number 0 at frequency 0.
  ASSERT_EQ(2u, dmb.size());
  EXPECT_EQ(27, dmb[0].first);
  EXPECT_EQ(0, dmb[1].first);
  EXPECT_EQ(0, dmb[1].second.frequency);
  EXPECT_EQ(0, dmb[1].second.bandwidth);
}

// Country 886 has two regions, so 0 and 1 are valid indexes and a negative one means no region.
// Index 2 is refused: the analog request then falls back to placeholders (-1), while the digital
// one gives an empty plan (0).
TEST_F(NativeSelectorTest, RegionIndexAtTheCountEmptiesThePlan) {
  EXPECT_EQ(2, answer(886, 1, 2, 1, -1));
  EXPECT_EQ(2, answer(886, 1, 2, -5, -1));
  EXPECT_EQ(-1, answer(886, 1, 2, 2, -1));
  EXPECT_EQ(0, answer(886, 5, 5, 2, -1));
}

TEST_F(NativeSelectorTest, AnalogWithoutPlanGivesOneHundredFiftyChannelsTunedByNumber) {
  PlanChannelList plan = selector_.GetCountryChannels(20, 1, 2, -1, -1);  // native 0
  ASSERT_EQ(150u, plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    // Numbers run from 1 to 150 while the index starts at 0. Frequency -1 marks a channel that has
    // no plan frequency and is known by its number alone.
    EXPECT_EQ(static_cast<INT>(i + 1), plan[i].first);
    EXPECT_EQ(-1, plan[i].second.frequency);
    EXPECT_EQ(0, plan[i].second.offset);
    EXPECT_EQ(0, plan[i].second.bandwidth);
    EXPECT_TRUE(plan[i].second.channelName.IsEmpty());
  }
  // Placeholders exist for analog requests only; a digital request without a plan stays empty.
  EXPECT_TRUE(selector_.GetCountryChannels(20, 5, 5, -1, -1).empty());
}

// Region -1 takes the group without a region attribute (100), and index 0 is Moscow, which takes
// the group marked so (200). In the last check standard 2 matches SECAM_D and leaves the choice by
// region unchanged.
TEST_F(NativeSelectorTest, CountrySevenPicksAnalogGroupsByRegion) {
  EXPECT_EQ(100, answer(7, 1, 2, -1, -1));
  EXPECT_EQ(200, answer(7, 1, 2, 0, -1));
  EXPECT_EQ(100, answer(7, 1, 2, -1, 2));
}

// The two calls throw the same type with different texts, and each text is compared letter for
// letter.
TEST_F(NativeSelectorTest, UnknownCountryThrowsFromBothPlanCalls) {
  try {
    selector_.GetCountryChannels(12345, 1, 2, -1, -1);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("Unabled to find the Country", e.what());
  }
  try {
    selector_.GetCountryChannelsEx(12345, 5, 7, -1, -1, CString(), CString());
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("Unable to find the country", e.what());
  }
}

TEST_F(NativeSelectorTest, ExtendedPlanOfCountrySevenCollectsEveryGroupWithoutRegionOrProvider) {
  // Filtering needs both a region and a provider; if either is empty, all dvb-c groups are
  // collected. The first pair spells out its type so that the element type of the braced list can
  // be deduced.
  for (const auto& [region, provider] :
       {std::pair<const char16_t*, const char16_t*>{u"", u""}, {u"Moscow", u""}, {u"", u"A"}}) {
    PlanEntryList all = selector_.GetCountryChannelsEx(7, 5, 7, -1, -1, region, provider);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ("A", Narrow(all[0].second.provider));
    EXPECT_EQ("A", Narrow(all[1].second.provider));
    EXPECT_EQ("B", Narrow(all[2].second.provider));
    EXPECT_EQ("Moscow", Narrow(all[2].second.region));
  }
  const PlanEntryList all = selector_.GetCountryChannelsEx(7, 5, 7, -1, -1, u"", u"");
  const ChannelPlanEntry& first = all[0].second;
  EXPECT_EQ(114000, first.tuning.frequency);
  EXPECT_EQ(-125, first.tuning.offset);
  EXPECT_EQ(8, first.tuning.bandwidth);
  EXPECT_EQ(6875, first.SymbolRate);
  EXPECT_EQ(256, first.QAM);
  EXPECT_EQ("C1", Narrow(first.name));
  // A channel element without children is an entry of zeros.
  const ChannelPlanEntry& empty = all[1].second;
  // The plain plan call drops a channel without children, but the extended one keeps it, so
  // positions in the two kinds of list need not agree.
  EXPECT_EQ(0, empty.tuning.frequency);
  EXPECT_EQ(0, empty.SymbolRate);
  EXPECT_TRUE(empty.name.IsEmpty());
}

TEST_F(NativeSelectorTest, ExtendedPlanFiltersByRegionAndProviderExactly) {
  PlanEntryList b = selector_.GetCountryChannelsEx(7, 5, 7, -1, -1, u"Moscow", u"B");
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(122000, b[0].second.tuning.frequency);
  // The region is compared with case: "moscow" does not match "Moscow", and no match gives an
  // empty list rather than all groups.
  EXPECT_TRUE(selector_.GetCountryChannelsEx(7, 5, 7, -1, -1, u"moscow", u"B").empty());
  // Outside country 7 region and provider play no part: the last dvb-c group wins.
  PlanEntryList other = selector_.GetCountryChannelsEx(886, 5, 7, -1, -1, u"x", u"y");
  // The groups replace each other instead of adding up: provider A's two channels are gone, and
  // only B's single one remains.
  ASSERT_EQ(1u, other.size());
  EXPECT_EQ("B", Narrow(other[0].second.provider));
}

TEST_F(NativeSelectorTest, ExtendedPlanOfOtherSubTypesReadsThePlainFileOfTheNativeFolder) {
  // The country's file in the native folder is enciphered, so it does not read as XML.
  EXPECT_TRUE(selector_.GetCountryChannelsEx(886, 5, 5, -1, -1, u"", u"").empty());
  dir_.writePlain("Plan886.xml", kDvbc7);
  PlanEntryList t = selector_.GetCountryChannelsEx(886, 5, 5, -1, -1, u"", u"");
  // Country 886 ignores region and provider, so the dvb-t group marked Moscow and A answers
  // although neither was asked for.
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ(474000, t[0].second.tuning.frequency);
  // Analog requests without a plan get placeholders.
  PlanEntryList analog = selector_.GetCountryChannelsEx(886, 1, 2, -1, -1, u"", u"");
  ASSERT_EQ(150u, analog.size());
  EXPECT_EQ(-1, analog[149].second.tuning.frequency);
}

TEST_F(NativeSelectorTest, DamagedPlansGiveEmptyAnswers) {
  struct Case {
    const char* name;
    std::string content;
    bool enciphered;
  };
  // Each case stops the read at a different stage: deciphering, parsing, finding the native root,
  // or having no content at all. The caller sees the same result in every case, placeholders for
  // analog and an empty plan for digital, and no exception.
  const Case cases[] = {
      {"plain text where a cipher belongs", kPlan886, false},
      {"truncated XML", std::string(kPlan886).substr(0, 300), true},
      {"wrong root", "<countries><analogs/></countries>", true},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    if (c.enciphered) {
      dir_.writeEnciphered("Plan886.xml", c.content);
    } else {
      dir_.writePlain("Plan886.xml", c.content);
    }
    EXPECT_EQ(-1, answer(886, 1, 2, -1, -1)) << c.name;
    EXPECT_EQ(0, answer(886, 5, 5, -1, -1)) << c.name;
  }
  fs::remove(dir_.path_ / "Plan886.xml");
  EXPECT_EQ(0, answer(886, 5, 5, -1, -1)) << "missing file";
  fs::remove(dir_.path_ / "DVBC/Plan886.xml");
  // Sub-type 7 is answered from the DVBC subfolder, so that file has to be removed as well before
  // the extended call comes back empty.
  EXPECT_TRUE(selector_.GetCountryChannelsEx(886, 5, 7, -1, -1, u"", u"").empty());
}

TEST_F(NativeSelectorTest, PlanLoadsOnSeveralThreadsDoNotDisturbEachOther) {
  // Plans are deciphered in memory, so there is no shared temporary file to fight over.
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock. They are read after the
  // joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t, &wrong] {
      // Odd threads ask for sub-type 8 and expect 24, even ones ask for 9 and expect 25. With two
      // groups requested from one plan file at the same time, an answer that leaked from one
      // thread to another would be counted.
      const INT sub = t % 2 ? 8 : 9;
      for (int i = 0; i < 25; ++i) {
        PlanChannelList plan = selector_.GetCountryChannels(886, 5, sub, -1, -1);
        if (plan.size() != 1 || plan[0].second.frequency != (sub == 8 ? 24 : 25)) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), wrong);
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "tolv.xml"));
}

TEST(NativeSelectorIndex, MissingOrDamagedIndexLoadsNothing) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
  };
  // The wrong-root case holds a complete country, so only the root's name can make it fail. A null
  // content leaves the folder without an index file.
  const Case cases[] = {
      {"missing", nullptr},
      {"not XML", "countries: none"},
      {"wrong root", "<native><country id=\"1\"><name>A</name></country></native>"},
      {"empty root", "<countries/>"},
  };
  for (const Case& c : cases) {
    NativeFolder dir;
    if (c.content) dir.writePlain("NativeIndex.xml", c.content);
    NativeSelector selector(dir.folder());
    EXPECT_FALSE(selector.LoadIndex()) << c.name;
    EXPECT_TRUE(selector.GetCountries().empty()) << c.name;
    EXPECT_EQ(1, selector.GetDefaultAudio(1)) << c.name;
    // With no countries loaded every id is unknown, so the plan call throws while the getter above
    // returns its fallback of 1.
    EXPECT_THROW(selector.GetCountryChannels(1, 1, 2, -1, -1), std::invalid_argument) << c.name;
  }
}

// The result of LoadIndex depends on the root having a country element, not on one being kept. An
// empty root gives false in the test above, but here the only country lacks an id and the load
// still returns true.
TEST(NativeSelectorIndex, RootWithOnlyDroppedCountriesStillCountsAsRead) {
  NativeFolder dir;
  dir.writePlain("NativeIndex.xml", "<countries><country iso3=\"X\"/></countries>");
  NativeSelector selector(dir.folder());
  EXPECT_TRUE(selector.LoadIndex());
  EXPECT_TRUE(selector.GetCountries().empty());
}

TEST(NativeSelectorIndex, DisplayNameComesFromTheDialCodeAndFileNameFromTheElement) {
  NativeFolder dir;
  dir.writePlain("NativeIndex.xml",
                 "<countries><country id=\"49\"><name>PlanDE</name></country>"
                 "<country id=\"2\"><name>Canada</name></country></countries>");
  NativeSelector selector(dir.folder());
  ASSERT_TRUE(selector.LoadIndex());
  // The file lists 49 before 2, but the list is in id order, so Canada comes first.
  const CountryInfo* ca = selector.GetCountries()[0];
  const CountryInfo* de = selector.GetCountries()[1];
  EXPECT_EQ("PlanDE", Narrow(de->fileName));
  // The name element sets the file name, while the display name of 49 comes from its dialling
  // code. The test checks only that it differs from the element and is not empty, without fixing
  // its wording.
  EXPECT_NE("PlanDE", Narrow(de->displayName));
  EXPECT_FALSE(de->displayName.IsEmpty());
  // 2 is no dialling code: the element names the country.
  EXPECT_EQ("Canada", Narrow(ca->displayName));
}

TEST(TvStandard, CodeOfText) {
  // The standard's word may stand anywhere in the text and in any case, so "xSeCaMx" gives 2. When
  // two words occur NTSC goes before PAL, so "ntsc-pal" gives 0. A text with none of the three
  // gives -1.
  const std::pair<const char16_t*, INT> cases[] = {
      {u"NTSC_M", 0}, {u"pal_b", 1},    {u"SECAM_L", 2}, {u"PAL_N_COMBO", 1},
      {u"", -1},      {u"HDTV", -1},    {u"ntsc-pal", 0}, {u"xSeCaMx", 2},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(code, TvStandardCode(text)) << Narrow(text);
}

TEST(TvStandard, RegionAndStandardChecksOfACountry) {
  CountryInfo country;
  country.regions = {u"A", u"B"};
  country.tvouts = {u"SECAM_D", u"pal_d"};
  // Every negative index counts as "no region" and passes; with two regions the first refused
  // index is 2.
  for (INT index : {-7, -1, 0, 1}) EXPECT_TRUE(country.IsRegionIndexValid(index)) << index;
  EXPECT_FALSE(country.IsRegionIndexValid(2));
  EXPECT_TRUE(country.HasTvStandard(-1));
  EXPECT_TRUE(country.HasTvStandard(1));
  EXPECT_TRUE(country.HasTvStandard(2));
  EXPECT_FALSE(country.HasTvStandard(0));
  // Unlike region indexes, only -1 means "no particular standard" here; another negative value
  // such as -2 matches nothing.
  EXPECT_FALSE(country.HasTvStandard(-2));
}

}  // namespace
