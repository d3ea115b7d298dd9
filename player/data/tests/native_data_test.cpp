// The country index and channel plans the installation ships (data/native, made by
// tools/make_native_data.py), checked against the frequency lists of Debian's dtv-scan-tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/base/scrambler.h"
#include "player/base/xml_document.h"
#include "player/data/native_selector.h"

namespace fs = std::filesystem;
using namespace KORVAN::PROGRAM;

namespace {

const fs::path kScanTables = "/usr/share/dvb";

// The installation data sits in the source tree's data/ folder above the build folder.
fs::path NativeFolder() {
  std::error_code error;
  for (fs::path dir = fs::canonical("/proc/self/exe", error).parent_path(); !dir.empty();
       dir = dir.parent_path()) {
    if (fs::exists(dir / "data/native/NativeIndex.xml")) return dir / "data/native";
    if (dir == dir.root_path()) break;
  }
  return {};
}

struct ScanEntry {
  long long frequency = 0;  // Hz
  long long bandwidth = 0;  // Hz, 0 when the file leaves it to the tuner
  std::string system;
};

// The "[...]" blocks of a dvbv5 scan table; commented lines are skipped.
std::vector<ScanEntry> ReadScanTable(const fs::path& file) {
  std::vector<ScanEntry> entries;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line[start] == '[') {
      entries.emplace_back();
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string::npos || entries.empty()) continue;
    std::string key = line.substr(start, line.find_last_not_of(" \t", equals - 1) - start + 1);
    std::string value = line.substr(line.find_first_not_of(" \t", equals + 1));
    if (key == "FREQUENCY") entries.back().frequency = std::atoll(value.c_str());
    if (key == "BANDWIDTH_HZ") entries.back().bandwidth = std::atoll(value.c_str());
    if (key == "DELIVERY_SYSTEM") entries.back().system = value;
  }
  return entries;
}

std::vector<fs::path> ScanFiles(const std::string& folder, const std::string& prefix) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kScanTables / folder, error)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Narrow(const CString& text) { return text.ToUtf8(); }

class ShippedPlans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = NativeFolder();
    ASSERT_FALSE(folder_.empty()) << "data/native not found above the test executable";
    selector_ = new NativeSelector(CString((folder_.string() + "/").c_str()));
    ASSERT_TRUE(selector_->LoadIndex());
  }
  static void TearDownTestSuite() {
    delete selector_;
    selector_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(nullptr, selector_); }
  static void RequireScanTables() {
    if (!fs::exists(kScanTables / "dvb-t")) GTEST_SKIP() << "dtv-scan-tables not installed";
  }

  // A channel group of a deciphered plan, by id and region attribute.
  static PlanChannelList Group(const std::string& fileName, const std::u16string& id,
                               const std::u16string& region) {
    CString path((folder_ / (fileName + ".xml")).string().c_str());
    std::string plain;
    EXPECT_EQ(kScrambleDone, DecipherToMemory(path.GetString(), kScramblerKey, plain));
    XmlDocument document;
    EXPECT_TRUE(document.OpenBuffer({reinterpret_cast<const BYTE*>(plain.data()), plain.size()}));
    EXPECT_TRUE(document.SelectRoot(u"native"));
    PlanChannelList channels;
    while (!document.AtEnd()) {
      for (const XmlDomNode& group : document.NextChild().childNodes()) {
        if (XmlGetAttribute(group, u"id") != id || XmlGetAttribute(group, u"region") != region) continue;
        for (const XmlDomNode& channel : group.childNodes()) {
          TuningInfo tuning;
          tuning.frequency = XmlNodeInt(channel.firstChild());
          channels.emplace_back(std::atoi(CString(XmlGetAttribute(channel, u"id")).ToUtf8().c_str()),
                                tuning);
        }
      }
    }
    return channels;
  }

  static inline fs::path folder_;
  static inline NativeSelector* selector_ = nullptr;
};

// Every country the installation offers: dialling code (2 for Canada, which shares +1), the
// ISO 3166 alpha-3 code, and the digital sub-types its plan holds (5 DVB-T, 8 ATSC, 9 ATSC
// QAM, 10 DMB-TH) and whether it has a DVB-C plan.
struct Shipped {
  INT id;
  const char* iso3;
  std::vector<INT> digital;
  bool dvbc;
};
const Shipped kShipped[] = {
    {1, "USA", {8, 9}, false},  {2, "CAN", {8, 9}, false},  {7, "RUS", {5}, true},
    {27, "ZAF", {5}, false},    {31, "NLD", {5}, true},     {33, "FRA", {5}, true},
    {34, "ESP", {5}, true},     {39, "ITA", {5}, true},     {44, "GBR", {5}, true},
    {48, "POL", {5}, true},     {49, "DEU", {5}, true},     {52, "MEX", {8, 9}, false},
    {54, "ARG", {}, false},     {55, "BRA", {}, true},      {61, "AUS", {5}, true},
    {64, "NZL", {5}, true},     {81, "JPN", {}, false},     {82, "KOR", {8, 9}, false},
    {86, "CHN", {10}, true},    {353, "IRL", {5}, true},    {852, "HKG", {10}, true},
    {886, "TWN", {5}, true},
};

TEST_F(ShippedPlans, IndexListsEveryCountryWithItsIsoCode) {
  std::vector<CountryInfo*> countries = selector_->GetCountries();
  ASSERT_EQ(std::size(kShipped), countries.size());
  for (size_t i = 0; i < countries.size(); ++i) {
    EXPECT_EQ(kShipped[i].id, countries[i]->id);
    EXPECT_EQ(kShipped[i].iso3, Narrow(countries[i]->iso3)) << countries[i]->id;
    EXPECT_TRUE(countries[i]->native) << countries[i]->id;
    EXPECT_FALSE(countries[i]->tvouts.empty()) << countries[i]->id;
    EXPECT_LT(countries[i]->audioMin, countries[i]->audioMax) << countries[i]->id;
  }
  // HRC and IRC cable exist only in North America.
  EXPECT_TRUE(selector_->HasCableChannelPlans(1));
  EXPECT_TRUE(selector_->HasCableChannelPlans(2));
  EXPECT_FALSE(selector_->HasCableChannelPlans(49));
}

TEST_F(ShippedPlans, EveryPlanLoadsForEveryInputTheScanPagesAsk) {
  for (const Shipped& c : kShipped) {
    const std::vector<CString> tvouts = selector_->GetTvOuts(c.id);
    ASSERT_FALSE(tvouts.empty());
    // The analog scan passes the TV system of the first TV-out name.
    INT tv = TvStandardCode(tvouts[0]);
    for (INT sub : {1, 2, 3}) {
      PlanChannelList plan = selector_->GetCountryChannels(c.id, 1, sub, -1, tv);
      ASSERT_FALSE(plan.empty());
      EXPECT_NE(-1, plan[0].second.frequency) << c.id << " analog sub-type " << sub;
      // The analog scan makes a channel's uid from its number.
      std::set<INT> numbers;
      for (const auto& [number, tuning] : plan) {
        EXPECT_TRUE(numbers.insert(number).second) << c.id << " sub-type " << sub << " repeats " << number;
        EXPECT_GT(number, 0) << c.id;
        EXPECT_GT(tuning.bandwidth, 0) << c.id << " channel " << number;
      }
    }
    PlanChannelList fm = selector_->GetCountryChannels(c.id, 4, 0, -1, -1);
    ASSERT_FALSE(fm.empty());
    EXPECT_EQ(selector_->GetAudioMin(c.id), fm.front().second.frequency) << c.id;
    EXPECT_EQ(selector_->GetAudioMax(c.id), fm.back().second.frequency) << c.id;

    for (INT sub = 5; sub <= 10; ++sub) {
      bool offered = std::find(c.digital.begin(), c.digital.end(), sub) != c.digital.end();
      PlanChannelList plan = selector_->GetCountryChannels(c.id, 5, sub, -1, -1);
      EXPECT_EQ(offered, !plan.empty()) << c.id << " digital sub-type " << sub;
      for (const auto& [number, tuning] : plan) {
        EXPECT_TRUE(tuning.bandwidth == 6 || tuning.bandwidth == 7 || tuning.bandwidth == 8)
            << c.id << " channel " << number;
      }
    }
    PlanEntryList cable = selector_->GetCountryChannelsEx(c.id, 5, 7, -1, -1, CString(), CString());
    EXPECT_EQ(c.dvbc, !cable.empty()) << c.id;
    for (const auto& [number, entry] : cable) {
      EXPECT_GT(entry.SymbolRate, 0) << c.id;
      EXPECT_TRUE(entry.QAM == 64 || entry.QAM == 256) << c.id;
      EXPECT_FALSE(entry.provider.IsEmpty()) << c.id;
    }
  }
}

// dtv-scan-tables file prefix -> country, and the terrestrial plan to look in.
struct TerrestrialCountry {
  const char* prefix;
  INT id;
  INT subType;  // 5 DVB-T, 10 DMB-TH (Hong Kong's file is DTMB written as DVB-T)
};
const TerrestrialCountry kTerrestrial[] = {
    {"au-", 61, 5},  {"de-", 49, 5}, {"es-", 34, 5}, {"fr-", 33, 5}, {"hk-", 852, 10},
    {"ie-", 353, 5}, {"it-", 39, 5}, {"nl-", 31, 5}, {"nz-", 64, 5}, {"pl-", 48, 5},
    {"ru-", 7, 5},   {"tw-", 886, 5}, {"uk-", 44, 5},
};

// Largest distance from a channel centre that still names that channel: transmitters run at
// offsets of 1/6 MHz (United Kingdom, France) or 125 kHz (Australia).
constexpr long long kOffsetToleranceHz = 167000;

// Entries of the package that are not channel centres; each still lies inside one of our
// channels: analog vision carriers (1.25 MHz above the lower edge), a centre 1 MHz off the
// Australian raster, and a Hong Kong value 2 MHz off the 8 MHz raster.
struct StrayEntry {
  const char* file;
  long long frequency;
};
const StrayEntry kStrays[] = {
    {"au-Bendigo", 534250000},           {"au-Bendigo", 555250000},
    {"au-Bendigo", 572500000},           {"au-Bendigo", 576250000},
    {"au-Bendigo", 618250000},           {"au-Devonport", 709250000},
    {"au-Devonport", 730250000},         {"hk-HongKong", 628000000},
};

bool IsStray(const fs::path& file, long long frequency) {
  for (const StrayEntry& s : kStrays) {
    if (file.filename() == s.file && frequency == s.frequency) return true;
  }
  return false;
}

TEST_F(ShippedPlans, EveryDvbtFrequencyOfTheScanTablesIsAChannelOfOurPlan) {
  RequireScanTables();
  int checked = 0;
  for (const TerrestrialCountry& country : kTerrestrial) {
    PlanChannelList plan = selector_->GetCountryChannels(country.id, 5, country.subType, -1, -1);
    ASSERT_FALSE(plan.empty()) << country.id;
    for (const fs::path& file : ScanFiles("dvb-t", country.prefix)) {
      for (const ScanEntry& entry : ReadScanTable(file)) {
        if (entry.system != "DVBT" && entry.system != "DVBT2") continue;
        ++checked;
        bool stray = IsStray(file, entry.frequency);
        bool found = false;
        for (const auto& [number, tuning] : plan) {
          long long centre = 1000LL * tuning.GetFrequency(FALSE);
          long long halfWidth = 500000LL * tuning.bandwidth;
          long long distance = std::llabs(entry.frequency - centre);
          bool bandwidthMatches = entry.bandwidth == 0 || entry.bandwidth == 1000000LL * tuning.bandwidth;
          if (bandwidthMatches && distance <= (stray ? halfWidth : kOffsetToleranceHz)) found = true;
        }
        EXPECT_TRUE(found) << file.filename().string() << ": " << entry.frequency << " Hz ("
                           << entry.bandwidth << " Hz wide) is no channel of country " << country.id;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST_F(ShippedPlans, StrayEntriesAreStillInTheScanTables) {
  RequireScanTables();
  for (const StrayEntry& s : kStrays) {
    bool present = false;
    for (const ScanEntry& e : ReadScanTable(kScanTables / "dvb-t" / s.file)) present |= e.frequency == s.frequency;
    EXPECT_TRUE(present) << s.file << " " << s.frequency << ": drop it from the stray list";
  }
}

// Compares a plan with a scan table channel for channel (same count, same order).
void ExpectSameChannels(const PlanChannelList& plan, const fs::path& file, long long toleranceHz,
                        const std::map<INT, long long>& knownShiftHz = {}) {
  std::vector<ScanEntry> entries = ReadScanTable(file);
  ASSERT_EQ(entries.size(), plan.size()) << file.filename().string();
  for (size_t i = 0; i < entries.size(); ++i) {
    auto shift = knownShiftHz.find(plan[i].first);
    long long expected = entries[i].frequency + (shift == knownShiftHz.end() ? 0 : shift->second);
    long long ours = 1000LL * plan[i].second.GetFrequency(FALSE);
    EXPECT_LE(std::llabs(ours - expected), toleranceHz)
        << file.filename().string() << ": channel " << plan[i].first << " is " << ours
        << " Hz, the table has " << entries[i].frequency << " Hz";
  }
}

// Our plans hold frequencies in kHz; a table value rounds to the nearest one.
constexpr long long kKilohertzRounding = 500;
// The EIA-542 variants of the package put some carriers 12.5 to 25 kHz off the comb.
constexpr long long kEia542ToleranceHz = 25000;

TEST_F(ShippedPlans, AtscPlanMatchesTheScanTablesChannelForChannel) {
  RequireScanTables();
  PlanChannelList air = selector_->GetCountryChannels(1, 5, 8, -1, -1);
  ExpectSameChannels(air, kScanTables / "atsc/us-ATSC-center-frequencies-8VSB", kKilohertzRounding);
  // After the 2009 transition channels 52-69 left television; the table ends at 51.
  PlanChannelList to51(air.begin(), air.begin() + 50);
  ExpectSameChannels(to51, kScanTables / "atsc/us-ATSC-center-frequencies-8VSB-062009", kKilohertzRounding);
  // Canada and South Korea share the plan.
  for (INT other : {2, 52, 82}) {
    PlanChannelList same = selector_->GetCountryChannels(other, 5, 8, -1, -1);
    ASSERT_EQ(air.size(), same.size());
    for (size_t i = 0; i < air.size(); ++i) EXPECT_EQ(air[i].second.frequency, same[i].second.frequency);
  }
}

TEST_F(ShippedPlans, EveryLocalAtscFrequencyIsAChannelOfOurPlan) {
  RequireScanTables();
  struct Local {
    const char* prefix;
    INT id;
  };
  for (const Local& local : {Local{"us-", 1}, Local{"ca-", 2}}) {
    PlanChannelList air = selector_->GetCountryChannels(local.id, 5, 8, -1, -1);
    for (const fs::path& file : ScanFiles("atsc", local.prefix)) {
      if (file.filename().string().find("frequencies") != std::string::npos) continue;
      for (const ScanEntry& entry : ReadScanTable(file)) {
        bool found = false;
        // Local lists give either the channel centre or the 8-VSB centre 28.615 kHz above.
        for (const auto& [number, tuning] : air) {
          found |= std::llabs(entry.frequency - 1000LL * tuning.GetFrequency(FALSE)) <= 30000;
        }
        EXPECT_TRUE(found) << file.filename().string() << ": " << entry.frequency << " Hz";
      }
    }
  }
}

TEST_F(ShippedPlans, UsCablePlansMatchTheScanTablesChannelForChannel) {
  RequireScanTables();
  const fs::path atsc = kScanTables / "atsc";
  // The scan tunes the Standard raster and adds the HRC or IRC shifts itself.
  ExpectSameChannels(selector_->GetCountryChannels(1, 5, 9, -1, -1),
                     atsc / "us-Cable-Standard-center-frequencies-QAM256", kKilohertzRounding);
  // Under EIA-542 channels 5 and 6 sit 2 MHz higher in the HRC and IRC plans (the comb runs
  // through them too); the package's HRC and IRC tables leave them 2 MHz lower.
  const std::map<INT, long long> fiveAndSix = {{5, 2000000}, {6, 2000000}};
  PlanChannelList hrc = Group("United States", u"atsc-qam", u"HRC");
  PlanChannelList irc = Group("United States", u"atsc-qam", u"IRC");
  ExpectSameChannels(hrc, atsc / "us-Cable-HRC-center-frequencies-QAM256", kKilohertzRounding, fiveAndSix);
  ExpectSameChannels(irc, atsc / "us-Cable-IRC-center-frequencies-QAM256", kKilohertzRounding, fiveAndSix);
  ExpectSameChannels(hrc, atsc / "us-Cable-EIA-542-HRC-center-frequencies-QAM256", kEia542ToleranceHz, fiveAndSix);
  ExpectSameChannels(irc, atsc / "us-Cable-EIA-542-IRC-center_frequencies-QAM256", kEia542ToleranceHz, fiveAndSix);
  // Canada ships the same three rasters.
  EXPECT_EQ(hrc.size(), Group("Canada", u"atsc-qam", u"HRC").size());
  EXPECT_EQ(irc.size(), Group("Canada", u"atsc-qam", u"IRC").size());
}

TEST_F(ShippedPlans, AnalogPlansFollowTheCountryStandards) {
  // Vision carriers in kHz of a few well-known channels.
  struct Case {
    INT id, sub, tv, channel;
    LONG frequency;
    LONG bandwidth;
  };
  const Case cases[] = {
      {1, 2, 0, 2, 55250, 6},     {1, 2, 0, 14, 471250, 6},  {1, 1, 0, 1, 73250, 6},
      {1, 1, 0, 95, 91250, 6},    {81, 2, 0, 1, 91250, 6},   {81, 2, 0, 13, 471250, 6},
      {49, 2, 1, 21, 471250, 8},  {49, 2, 1, 5, 175250, 7},  {44, 2, 1, 21, 471250, 8},
      {33, 2, 2, 2, 55750, 8},    {7, 2, 2, 1, 49750, 8},    {61, 2, 1, 28, 527250, 7},
      {86, 2, 1, 25, 607250, 8},  {27, 2, 1, 13, 247430, 8},
  };
  for (const Case& c : cases) {
    bool found = false;
    for (const auto& [number, tuning] : selector_->GetCountryChannels(c.id, 1, c.sub, -1, c.tv)) {
      if (number != c.channel) continue;
      found = true;
      EXPECT_EQ(c.frequency, tuning.frequency) << c.id << " channel " << c.channel;
      EXPECT_EQ(c.bandwidth, tuning.bandwidth) << c.id << " channel " << c.channel;
    }
    EXPECT_TRUE(found) << c.id << " channel " << c.channel;
  }
}

}  // namespace
