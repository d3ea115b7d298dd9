/*
 * Reads a country index into memory and, per request, turns one country's plan file into a list of
 * channels to tune. LoadIndex has to run first, since the lookups go through the map it fills. The
 * two GetCountryChannels methods check a request against the country's record, pass it to a plan
 * reader and, for analog input, fall back to numbered placeholders when nothing comes back. One
 * reader deciphers its file and filters by region index; the other opens a plain file and filters
 * by region and provider names. Both use planWords to turn numeric codes into the words of the
 * XML.
 */
#include "player/data/native_selector.h"

#include <stdexcept>
#include <string>

#include "platform/win32/debug.h"
#include "platform/win32/format.h"
#include "player/base/locale_utils.h"
#include "player/base/scrambler.h"
#include "player/base/text_utils.h"
#include "player/base/xml_document.h"

namespace KORVAN::PROGRAM {

using KORVAN::LOG::LogError;
using KORVAN::UTIL::TextToInt;

namespace {

// Placeholders are numbered from 1, so a fallback list runs from channel 1 to channel 150.
constexpr int kPlaceholderChannels = 150;

// The words a plan request selects: the section ("analogs"/"digitals"), the group id, the
// TV standard that the group's tvout text must contain (analog only), and the region name.
struct PlanWords {
  CString section;
  CString group;
  CString tvStandard;
  CString region;
};

// A combination without a group, such as input type 2 or digital sub-type 11, leaves the group
// empty, and both readers then return an empty list before opening a file. The region stays empty
// for a null country or an index outside its list.
PlanWords planWords(const CountryInfo* country, INT inputType, INT subType, INT regionIndex,
                    INT tvStandard) {
  PlanWords words;
  if (inputType < 5) {
    words.section = u"analogs";
    if (inputType == 4) {
      words.group = u"fm";
    } else if (inputType == 1) {
      words.group = subType == 2 ? u"air" : subType == 3 ? u"air+cable" : u"cable";
    }
    // With kTvStandardNone the word stays empty, and the readers then skip the tvout test.
    if (tvStandard == kTvStandardNtsc) words.tvStandard = u"ntsc";
    if (tvStandard == kTvStandardPal) words.tvStandard = u"pal";
    if (tvStandard == kTvStandardSecam) words.tvStandard = u"secam";
  } else {
    words.section = u"digitals";
    static const char16_t* const kDigitalGroups[] = {u"dvb-t", u"dvb-s", u"dvb-c",
                                                      u"atsc",  u"atsc-qam", u"dmb-th"};
    // Sub-type 5 is the first slot: 7 gives index 2, "dvb-c", and 10 gives index 5, "dmb-th". The
    // range test keeps the index inside the six names.
    if (subType >= 5 && subType <= 10) words.group = kDigitalGroups[subType - 5];
  }
  if (country && regionIndex >= 0 && regionIndex < static_cast<INT>(country->regions.size())) {
    words.region = country->regions[static_cast<size_t>(regionIndex)];
  }
  return words;
}

CString attribute(const XmlDomNode& node, const char16_t* name) {
  return CString(XmlGetAttribute(node, name));
}

CString lowered(CString text) {
  text.MakeLower();
  return text;
}

// Find gives -1 for a missing word, so a hit at position 0 counts. The match is case-sensitive,
// which is why texts go through lowered() first.
bool contains(const CString& text, const CString& word) { return text.Find(word.GetString()) >= 0; }

// Channel elements of a simple group: the first child's text is the frequency, its
// "bandwidth" attribute the bandwidth, the second child's text the name.
PlanChannelList readSimpleChannels(const XmlDomNode& group) {
  PlanChannelList channels;
  for (const XmlDomNode& channel : group.childNodes()) {
    XmlDomNodeList parts = channel.childNodes();
    // A channel without children has no parts[0] to read, so it is left out of the list.
    if (parts.empty()) continue;
    TuningInfo tuning;
    tuning.frequency = XmlNodeInt(parts[0]);
    tuning.bandwidth = TextToInt(attribute(parts[0], u"bandwidth"));
    if (parts.size() > 1) tuning.channelName = CString(XmlNodeText(parts[1]));
    channels.emplace_back(TextToInt(attribute(channel, u"id")), tuning);
  }
  return channels;
}

// Channel elements of an extended group, children matched by name.
PlanEntryList readExtendedChannels(const XmlDomNode& group, const CString& region,
                                   const CString& provider) {
  PlanEntryList entries;
  for (const XmlDomNode& channel : group.childNodes()) {
    // A fresh entry per channel: an element the channel lacks keeps its default instead of the
    // previous channel's value.
    ChannelPlanEntry entry;
    for (const XmlDomNode& part : channel.childNodes()) {
      std::u16string name = XmlNodeName(part);
      if (name == u"frequency") {
        entry.tuning.frequency = XmlNodeInt(part);
        entry.tuning.bandwidth = TextToInt(attribute(part, u"bandwidth"));
        entry.tuning.offset = TextToInt(attribute(part, u"offset"));
      } else if (name == u"SymbolRate") {
        entry.SymbolRate = XmlNodeInt(part);
      } else if (name == u"QAM") {
        entry.QAM = XmlNodeInt(part);
      } else if (name == u"name") {
        // Here the name is an attribute of the element, while a simple group keeps it as the
        // element's text.
        entry.name = attribute(part, u"name");
      }
    }
    // Copied after the loop because the name element may stand anywhere among the children.
    entry.tuning.channelName = entry.name;
    // A result can join several groups, so each entry carries the region and provider of its own
    // group.
    entry.region = region;
    entry.provider = provider;
    entries.emplace_back(TextToInt(attribute(channel, u"id")), entry);
  }
  return entries;
}

}  // namespace

// The order of the tests matters when a text names several standards: "PAL/SECAM" gives 1 and
// "PAL/NTSC" gives 0.
INT TvStandardCode(const CString& text) {
  CString lower = lowered(text);
  if (contains(lower, u"ntsc")) return kTvStandardNtsc;
  if (contains(lower, u"pal")) return kTvStandardPal;
  if (contains(lower, u"secam")) return kTvStandardSecam;
  return kTvStandardNone;
}

bool CountryInfo::IsRegionIndexValid(INT regionIndex) const {
  // The count is cast to INT to keep the comparison signed. Against the unsigned size, -1 would
  // become a huge number and be refused.
  return regionIndex < static_cast<INT>(regions.size());
}

bool CountryInfo::HasTvStandard(INT tvStandard) const {
  if (tvStandard == kTvStandardNone) return true;
  for (const CString& name : tvouts) {
    if (TvStandardCode(name) == tvStandard) return true;
  }
  return false;
}

NativeSelector::NativeSelector(const CString& nativeFolder)
    : m_logger(KORVAN::LOG::GetLogger(u"NativeSelector")), m_folder(nativeFolder) {}

NativeSelector::~NativeSelector() {
  m_countries.clear();
  if (m_logger) KORVAN::LOG::ReleaseLogger(m_logger);
}

bool NativeSelector::LoadIndex() {
  CString path = m_folder + u"NativeIndex.xml";
  XmlDocument document;
  if (!document.Open(path.str())) {
    if (m_logger) LogError(m_logger, u"Open XML ERROR : %s", path.GetString());
    return false;
  }
  if (!document.SelectRoot(u"countries")) {
    if (m_logger) LogError(m_logger, u"XML ROOT (%s) Not Found", u"countries");
    return false;
  }
  bool seen = false;
  while (!document.AtEnd()) {
    XmlDomNode node = document.NextChild();
    // Set before the child is examined, so an index whose children are all skipped by readCountry
    // still counts as loaded.
    seen = true;
    readCountry(node);
  }
  return seen;
}

void NativeSelector::readCountry(const XmlDomNode& node) {
  CString idText = attribute(node, u"id");
  if (idText.IsEmpty()) return;
  auto country = std::make_unique<CountryInfo>();
  country->id = TextToInt(idText);
  country->iso3 = attribute(node, u"iso3");

  bool read = false;
  for (const XmlDomNode& child : node.childNodes()) {
    read = true;
    std::u16string name = XmlNodeName(child);
    if (name == u"name") {
      CString systemName;
      CString text(XmlNodeText(child));
      // A name found for the dialling code takes precedence; the index text is shown only when
      // that lookup fails and no name is set yet. The file name takes the index text either way,
      // because the plan files are named after it.
      if (KORVAN::UTIL::CountryNameFromDialCode(country->id, systemName)) {
        country->displayName = systemName;
      } else if (country->displayName.IsEmpty()) {
        country->displayName = text;
      }
      country->fileName = text;
    } else if (name == u"native") {
      country->native = XmlNodeBool(child);
    } else if (name == u"ac3") {
      country->ac3 = XmlNodeBool(child);
    } else if (name == u"cablechannelplans") {
      country->cablechannelplans = XmlNodeBool(child);
    } else if (name == u"audio") {
      // The limits are attributes of the element, the default is its text.
      country->audioMin = TextToInt(attribute(child, u"min"));
      country->audioMax = TextToInt(attribute(child, u"max"));
      country->defaultAudio = XmlNodeInt(child);
    } else if (name == u"regions" || name == u"tvouts") {
      std::vector<std::u16string> texts;
      XmlChildTexts(child, texts);
      // Both elements have the same form, so one branch fills whichever list the element names. A
      // repeated element appends to the list.
      auto& target = name == u"regions" ? country->regions : country->tvouts;
      for (auto& text : texts) target.emplace_back(std::move(text));
    } else if (name == u"video") {
      country->defaultVideo = TextToInt(attribute(child, u"default"));
    }
  }
  // An element without children is dropped, so it does not occupy its id and a later, complete
  // element with the same id can still be stored.
  if (!read) return;
  // The first country of an id stays.
  m_countries.try_emplace(country->id, std::move(country));
}

// The map holds the records through unique_ptr and nothing here replaces or removes one before the
// destructor, so a returned pointer stays valid as long as the selector lives.
const CountryInfo* NativeSelector::find(INT countryId) const {
  auto it = m_countries.find(countryId);
  return it == m_countries.end() ? nullptr : it->second.get();
}

// The pointers are not const although the method is: a change made through them alters the
// selector's own records.
std::vector<CountryInfo*> NativeSelector::GetCountries() const {
  std::vector<CountryInfo*> countries;
  countries.reserve(m_countries.size());
  for (const auto& [id, country] : m_countries) countries.push_back(country.get());
  return countries;
}

std::vector<CString> NativeSelector::GetRegions(INT countryId) const {
  return FieldOr<std::vector<CString>>(countryId, &CountryInfo::regions, {});
}

std::vector<CString> NativeSelector::GetTvOuts(INT countryId) const {
  return FieldOr<std::vector<CString>>(countryId, &CountryInfo::tvouts, {});
}

BOOL NativeSelector::GetAc3(INT countryId) const {
  return FieldOr<BOOL>(countryId, &CountryInfo::ac3, 0);
}

BOOL NativeSelector::HasCableChannelPlans(INT countryId) const {
  return FieldOr<BOOL>(countryId, &CountryInfo::cablechannelplans, 0);
}

INT NativeSelector::GetAudioMax(INT countryId) const {
  return FieldOr<INT>(countryId, &CountryInfo::audioMax, 0);
}

INT NativeSelector::GetAudioMin(INT countryId) const {
  return FieldOr<INT>(countryId, &CountryInfo::audioMin, 0);
}

// The fallback 1 is also the initial value in CountryInfo, so an unknown id and a country without
// a video element give the same answer.
INT NativeSelector::GetDefaultVideo(INT countryId) const {
  return FieldOr<INT>(countryId, &CountryInfo::defaultVideo, 1);
}

INT NativeSelector::GetDefaultAudio(INT countryId) const {
  return FieldOr<INT>(countryId, &CountryInfo::defaultAudio, 1);
}

PlanChannelList NativeSelector::GetCountryChannels(INT countryId, INT inputType, INT subType,
                                                   INT regionIndex, INT tvStandard) const {
  const CountryInfo* country = find(countryId);
  if (!country) {
    if (m_logger) LogError(m_logger, u"GetContryChannels Throw Invalid_argument Error");
    throw std::invalid_argument("Unabled to find the Country");
  }
  PlanChannelList channels;
  // A refused region or standard, or a country without a plan, is not an error: the list stays
  // empty and the fallback below decides. Region index -1 and standard -1 both pass.
  if (country->IsRegionIndexValid(regionIndex) && country->HasTvStandard(tvStandard) &&
      country->native) {
    channels = LoadChannelPlan(countryId, country->fileName, inputType, subType, regionIndex,
                               tvStandard);
  }
  // This also covers a plan file that could not be read or had no matching group. A digital
  // request skips it, so its empty list reaches the caller.
  if (channels.empty() && inputType < 5) {
    // Tuned by channel number.
    TuningInfo byNumber;
    byNumber.frequency = -1;
    for (int n = 1; n <= kPlaceholderChannels; ++n) channels.emplace_back(n, byNumber);
  }
  return channels;
}

// Makes the same checks as GetCountryChannels but reads the plain plan. Here regionIndex only has
// to pass the range check; the groups are chosen by the region and provider names.
PlanEntryList NativeSelector::GetCountryChannelsEx(const INT& countryId, const INT& inputType,
                                                   const INT& subType, INT regionIndex,
                                                   const INT& tvStandard, const CString& region,
                                                   const CString& provider) const {
  const CountryInfo* country = find(countryId);
  if (!country) {
    OutputDebugStringW(FormatW(u"[Error][%s] %s\n",
                               u"KORVAN::PROGRAM::NativeSelector::GetCountryChannelsEx",
                               u"Unable to find the Country")
                           .c_str());
    throw std::invalid_argument("Unable to find the country");
  }
  PlanEntryList entries;
  if (country->IsRegionIndexValid(regionIndex) && country->HasTvStandard(tvStandard) &&
      country->native) {
    entries = LoadPlainChannelPlan(countryId, country->fileName, inputType, subType, regionIndex,
                                   tvStandard, region, provider);
  }
  // These placeholders carry only a number and the frequency -1; name, region and provider stay
  // empty.
  if (entries.empty() && inputType < 5) {
    ChannelPlanEntry byNumber;
    byNumber.tuning.frequency = -1;
    for (int n = 1; n <= kPlaceholderChannels; ++n) entries.emplace_back(n, byNumber);
  }
  return entries;
}

PlanChannelList NativeSelector::LoadChannelPlan(INT countryId, const CString& fileName,
                                                INT inputType, INT subType, INT regionIndex,
                                                INT tvStandard) const {
  // The country is looked up again by id because this method is public and can be called directly.
  // An unknown id gives a null country, which planWords accepts.
  const PlanWords words = planWords(find(countryId), inputType, subType, regionIndex, tvStandard);
  if (words.section.IsEmpty() || words.group.IsEmpty()) return {};

  // Deciphered in memory: a shared temporary file would let two loads overwrite each other.
  CString path = m_folder + fileName + u".xml";
  std::string plain;
  int result = DecipherToMemory(path.GetString(), kScramblerKey, plain);
  if (!ScrambleSucceeded(result)) {
    if (m_logger) LogError(m_logger, u"Channel plan %s not readable (%d)", path.GetString(), result);
    return {};
  }
  XmlDocument document;
  if (!document.OpenBuffer({reinterpret_cast<const BYTE*>(plain.data()), plain.size()})) {
    if (m_logger) LogError(m_logger, u"Open XML ERROR : %s", path.GetString());
    return {};
  }
  if (!document.SelectRoot(u"native")) {
    if (m_logger) LogError(m_logger, u"XML ROOT (%s) Not Found in %s", u"native", path.GetString());
    return {};
  }

  PlanChannelList result_channels;
  while (!document.AtEnd()) {
    XmlDomNode section = document.NextChild();
    if (XmlNodeName(section) != words.section.str()) continue;
    for (const XmlDomNode& group : section.childNodes()) {
      CString id = attribute(group, u"id");
      CString tvout = lowered(attribute(group, u"tvout"));
      CString groupRegion = attribute(group, u"region");
      // The region matters for country id 7 alone. With region index -1 the wanted region is
      // empty, so only groups whose region is empty pass.
      if (countryId == 7 && groupRegion != words.region) continue;
      if (id != words.group) continue;
      // The test is for a contained word, so a group whose tvout lists several standards serves a
      // request for any one of them.
      if (!words.tvStandard.IsEmpty() && !contains(tvout, words.tvStandard)) continue;
      // The last matching group in document order wins.
      result_channels = readSimpleChannels(group);
    }
  }
  return result_channels;
}

PlanEntryList NativeSelector::LoadPlainChannelPlan(INT countryId, const CString& fileName,
                                                   INT inputType, INT subType, INT regionIndex,
                                                   INT tvStandard, const CString& region,
                                                   const CString& provider) const {
  // Sub-type 7 reads from its own subfolder, so the same country file name can stand for two
  // different plans.
  CString path = m_folder + (subType == 7 ? u"DVBC/" : u"") + fileName + u".xml";
  const PlanWords words = planWords(find(countryId), inputType, subType, regionIndex, tvStandard);
  if (words.section.IsEmpty() || words.group.IsEmpty()) return {};
  XmlDocument document;
  if (!document.Open(path.str())) {
    if (m_logger) LogError(m_logger, u"Open XML ERROR : %s", path.GetString());
    return {};
  }
  if (!document.SelectRoot(u"native")) {
    if (m_logger) LogError(m_logger, u"XML ROOT (%s) Not Found in %s", u"native", path.GetString());
    return {};
  }

  const bool regionalCable = countryId == 7 && subType == 7;
  // One missing name is enough to switch off both filters: with a region but no provider, the
  // groups of every region and provider are collected.
  const bool collectAll = regionalCable && (region.IsEmpty() || provider.IsEmpty());
  PlanEntryList current;
  PlanEntryList collected;
  while (!document.AtEnd()) {
    XmlDomNode section = document.NextChild();
    if (XmlNodeName(section) != words.section.str()) continue;
    for (const XmlDomNode& group : section.childNodes()) {
      CString id = attribute(group, u"id");
      CString tvout = lowered(attribute(group, u"tvout"));
      CString groupRegion = attribute(group, u"region");
      CString groupProvider = attribute(group, u"provider");
      // When both names are given, both must match exactly, including letter case. For other
      // countries or sub-types the two names are not looked at.
      if (regionalCable && !collectAll && (groupRegion != region || groupProvider != provider)) {
        continue;
      }
      if (id != words.group) continue;
      if (!words.tvStandard.IsEmpty() && !contains(tvout, words.tvStandard)) continue;
      // Each match replaces the previous one, so outside collectAll the last matching group is the
      // result. With collectAll, two matching groups of 30 and 40 channels give 70 entries in
      // document order, and a channel id may then occur more than once.
      current = readExtendedChannels(group, groupRegion, groupProvider);
      if (collectAll) collected.insert(collected.end(), current.begin(), current.end());
    }
  }
  return collectAll ? collected : current;
}

}  // namespace KORVAN::PROGRAM
