/*
 * Turns DVB and ATSC scan tables into program records whose fields follow from a running uid, so
 * the same tables give the same list on each run. A table is read into blocks of key and value
 * text, a builder per input type converts the units and makes several services per block, and each
 * builder appends to one shared list. The caller owns the uid counter and passes it by reference
 * through successive builders, which keeps uids unique across input types. The rest supports
 * checks on such lists: a text dump for comparing records, a self-deleting folder, deciphering of
 * a stored file, and running a command.
 */
#include "program_fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/win32/utf.h"
#include "player/base/scrambler.h"

namespace program_test {

using KORVAN::PROGRAM::AtscRatingEntry;
using KORVAN::PROGRAM::AtscRatingEntryEx;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::DeviceVideoSettings;

namespace {

// Carriage return counts as blank here, so a table with CRLF line ends parses like one with LF.
// Text made only of blanks comes back empty, which ReadScanTable uses to skip the line.
std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Service names that exercise escaping, non-Latin scripts, surrogate pairs and the XML
// special characters.
const char* const kNames[] = {
    "Das Erste HD", "ZDF & 3sat <Info>", "Россия 1", "テレビ東京", "🎬 Kino \"Premiere\"",
    "BBC One 'Lon'", "Ελληνική", "中文台", "Rai 1", "TV5MONDE Europe",
};

std::u16string name16(const std::string& utf8) { return Utf8ToUtf16(utf8); }

// Takes N from the array itself, so the capacity cannot drift from the structure. Longer text is
// cut to N - 1 code units to leave room for the terminator. Units after the terminator are not
// touched, so callers start from a zeroed structure.
template <size_t N>
void copyWide(WCHAR (&slot)[N], const std::u16string& text) {
  const size_t length = std::min(text.size(), N - 1);
  std::copy_n(text.data(), length, slot);
  slot[length] = 0;
}

// Same cut and terminator as copyWide, but counted in bytes: the UTF-8 text goes in unconverted,
// so a cut may fall inside a multi-byte character.
template <size_t N>
void copyNarrow(char (&slot)[N], const std::string& text) {
  const size_t length = std::min(text.size(), N - 1);
  std::memcpy(slot, text.data(), length);
  slot[length] = 0;
}

// DVB service types cycled over the services of a multiplex: SD, HD (H.264), radio, MPEG-2 HD.
const LONG kDvbServiceTypes[] = {0x01, 0x19, 0x02, 0x11, 0x16, 0x1F};

// Gives colour settings to one record in three and leaves the lists of the others empty, so both
// cases occur. The one object is changed and pushed again: the two deviceColours entries differ
// only in name, while the vmrDeviceColours entry repeats the first name with contrast 5200 instead
// of 4900, so swapped lists would show.
void addColours(BaseProgramInfo& record, int uid) {
  if (uid % 3 == 0) {
    DeviceVideoSettings colours;
    colours.devicename = u"Corvexa Hybrid Capture #1";
    colours.brightness = 5000 + uid % 100;
    colours.contrast = 4900;
    colours.hue = -10;
    colours.saturation = 5100;
    colours.sharpness = 3;
    colours.NREnabled = uid % 2;
    record.deviceColours.push_back(colours);
    colours.devicename = u"Corvexa Hybrid Capture #2";
    record.deviceColours.push_back(colours);
    colours.devicename = u"Corvexa Hybrid Capture #1";
    colours.contrast = 5200;
    record.vmrDeviceColours.push_back(colours);
  }
}

// Fills the fields that the terrestrial and ATSC builders have in common; tuning, channel numbers
// and modulation are left to the caller. Optional states come from different divisors of the uid,
// so they also occur together: uid 55 has a user name (55 % 11 == 0) and is scrambled (55 % 5 ==
// 0).
void fillDigital(BaseProgramInfo& record, int uid, int service, const std::string& provider) {
  record.enable = uid % 17 == 0 ? 0 : 1;
  record.uid = uid;
  record.provider = name16(provider);
  record.programname = name16(std::string(kNames[uid % std::size(kNames)]) + " " + std::to_string(service + 1));
  if (uid % 11 == 0) record.username = name16("Mein Kanal " + std::to_string(uid));
  // The remainder keeps the id between 0x1000 and 0xEFFF, inside 16 bits however long the list
  // grows.
  record.serviceid = 0x1000 + uid % 0xE000;
  record.networkid = 0x2000 + uid % 100;
  record.tstreamid = 0x3000 + uid / 4;
  // Each service owns a block of 16 ids, so services of one channel do not share any: service 0
  // uses 0x100 to 0x103 and service 1 uses 0x110 to 0x113.
  record.pmtid = 0x100 + service * 0x10;
  record.pcrid = 0x101 + service * 0x10;
  record.selectvideo = 0x102 + service * 0x10;
  record.selectaudio = 0x103 + service * 0x10;
  record.selectservice = service;
  record.isscramble = uid % 5 == 0 ? 1 : 0;
  record.overscan = 10;
  record.videotype = service % 2 == 0 ? 2 : 27;  // MPEG-2 or H.264 stream type
  record.audiotype = service % 2 == 0 ? 3 : 15;
  // Depends on isscramble set above, so a clear service has no CA system id.
  record.casystemid = record.isscramble ? 0x0B00 : 0;
  record.servicetype =
      KORVAN::PROGRAM::ServiceKindFromDvbServiceType(kDvbServiceTypes[uid % std::size(kDvbServiceTypes)]);
  addColours(record, uid);
}

// US broadcast channel centres in kHz (2-4, 5-6, 7-13, 14-36).
int usBroadcastChannel(LONG kilohertz) {
  // Picks the channel whose centre is nearest, since tables may list a frequency slightly off the
  // centre: 57028 lies 28 from channel 2 (57000) and 5972 from channel 3 (63000), so 2 wins. There
  // is no distance limit, so a frequency far outside the bands still gets the closest channel.
  int best = 0;
  LONG bestDistance = 1 << 30;
  for (int channel = 2; channel <= 36; ++channel) {
    LONG centre = 0;
    if (channel <= 4) centre = 57000 + 6000 * (channel - 2);
    else if (channel <= 6) centre = 79000 + 6000 * (channel - 5);
    else if (channel <= 13) centre = 177000 + 6000 * (channel - 7);
    else centre = 473000 + 6000 * (channel - 14);
    const LONG distance = std::abs(kilohertz - centre);
    // The strict comparison keeps the lower channel when two centres are equally far away.
    if (distance < bestDistance) bestDistance = distance, best = channel;
  }
  return best;
}

}  // namespace

// A missing key reads as empty text, and atoll turns that or other non-numeric text into 0, so
// builders get 0 rather than an error.
long long ScanChannel::number(const std::string& key) const { return std::atoll(get(key).c_str()); }

// A header line opens a new block and later key lines go into the last one opened. A file that
// cannot be opened yields an empty vector without an error, so callers that index the result check
// its size first.
std::vector<ScanChannel> ReadScanTable(const std::filesystem::path& file) {
  std::vector<ScanChannel> channels;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text.front() == '[' && text.back() == ']') {
      channels.push_back(ScanChannel{text.substr(1, text.size() - 2), {}});
      continue;
    }
    const size_t equals = text.find('=');
    // Lines without '=' and keys that come before the first header have no block to go to and are
    // dropped.
    if (equals == std::string::npos || channels.empty()) continue;
    // Splits at the first '=', so a value may itself contain that sign. A key repeated within a
    // block keeps its last value.
    channels.back().values[trim(text.substr(0, equals))] = trim(text.substr(equals + 1));
  }
  return channels;
}

std::vector<std::filesystem::path> ScanTableFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kScanTables / folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory order is unspecified. Sorting fixes which file comes first, and with it the uid and
  // derived fields each record gets.
  std::sort(files.begin(), files.end());
  return files;
}

// The match is exact, including case. Unknown text, or the empty text of a missing key, gives -1,
// which is also the Modulation of a default record.
LONG ModulationCode(const std::string& text) {
  static const std::map<std::string, LONG> codes = {
      {"QAM/16", 1},  {"QAM/32", 2},  {"QAM/64", 3},    {"QAM/128", 7},   {"QAM/256", 11},
      {"QPSK", 20},   {"VSB/8", 23},  {"VSB/16", 24},   {"PSK/8", 27},    {"APSK/16", 29},
      {"APSK/32", 30}};
  const auto found = codes.find(text);
  return found == codes.end() ? -1 : found->second;
}

LONG PolarisationCode(const std::string& text) {
  if (text == "HORIZONTAL") return 1;
  if (text == "VERTICAL") return 2;
  if (text == "LEFT") return 3;
  if (text == "RIGHT") return 4;
  return 0;
}

// Table values in Hz become kHz and MHz by whole division. RFCh is set only for 8 MHz channels
// from 470000 kHz up. Adding half a raster step before dividing rounds to the nearest channel: for
// 490000, (490000 - 306000 + 4000) / 8000 is 23.5, cut to 23, and 490167 gives 23 as well.
void AddDvbtPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out) {
  for (const ScanChannel& channel : ReadScanTable(file)) {
    const LONG kilohertz = static_cast<LONG>(channel.number("FREQUENCY") / 1000);
    const LONG bandwidthMhz = static_cast<LONG>(channel.number("BANDWIDTH_HZ") / 1000000);
    for (int service = 0; service < servicesPerChannel; ++service) {
      BaseProgramInfo record;
      const int uid = nextUid++;
      // A block named just CHANNEL has no name of its own, so the file name serves as provider.
      fillDigital(record, uid, service, channel.name == "CHANNEL" ? file.filename().string() : channel.name);
      // Keeps the channel number within 1 to 999; it wraps and so may repeat in a long list,
      // unlike the uid.
      record.ch = name16(std::to_string(uid % 999 + 1));
      record.OrgChNo = record.ch;
      record.tuning.frequency = kilohertz;
      record.tuning.offset = uid % 4 == 0 ? -167 : 0;
      record.tuning.bandwidth = bandwidthMhz;
      // European UHF raster: channel 21 is centred on 474 MHz.
      if (bandwidthMhz == 8 && kilohertz >= 470000) record.RFCh = (kilohertz - 306000 + 4000) / 8000;  // nearest, offsets of +-167 kHz included
      record.Modulation = ModulationCode(channel.get("MODULATION"));
      out.push_back(record);
    }
  }
}

// Builds the raw result of a cable blind scan and lets the BaseProgramInfo constructors convert
// it, so both go through the same path as a real scan result.
void AddDvbcPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out) {
  for (const ScanChannel& channel : ReadScanTable(file)) {
    for (int service = 0; service < servicesPerChannel; ++service) {
      const int uid = nextUid++;
      KORVAN::PROGRAM::CableBlindScanFields fields{};
      // Stays in Hz, since the record's constructor divides by 1000. Converting here too would
      // shrink the frequency twice.
      fields.frequencyHz = static_cast<LONG>(channel.number("FREQUENCY"));
      fields.symbolRate = static_cast<LONG>(channel.number("SYMBOL_RATE") / 1000);
      fields.modulation = ModulationCode(channel.get("MODULATION"));
      fields.channelNumber = uid % 999 + 1;
      fields.serviceType = kDvbServiceTypes[uid % std::size(kDvbServiceTypes)];
      fields.scrambled = uid % 5 == 0;
      fields.serviceId = 0x1000 + uid;
      const std::string provider = file.filename().string();
      const std::string program = std::string(kNames[uid % std::size(kNames)]) + " " + std::to_string(service + 1);
      // Even uids take the wide form and odd ones the narrow form, so one table exercises both
      // constructors. Colour settings are added only in the wide branch, so here they land on uids
      // divisible by 6.
      if (uid % 2 == 0) {
        KORVAN::PROGRAM::CableBlindScanProgramW found{};
        found.fields = fields;
        copyWide(found.providerName, name16(provider));
        copyWide(found.programName, name16(program));
        BaseProgramInfo record(found);
        // The scan structure has no uid, so it is set once the record exists.
        record.uid = uid;
        addColours(record, uid);
        out.push_back(record);
      } else {
        KORVAN::PROGRAM::CableBlindScanProgramA found{};
        found.fields = fields;
        copyNarrow(found.providerName, provider);
        copyNarrow(found.programName, program);
        BaseProgramInfo record(found);
        record.uid = uid;
        out.push_back(record);
      }
    }
  }
}

// Goes through the satellite scan constructor, then sets by hand what that structure does not
// carry: uid, enable, modulation, switch port, tone and the control commands.
void AddDvbsPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out) {
  // Universal LNB, kHz.
  constexpr LONG kLow = 9750000, kHigh = 10600000, kSwitch = 11700000;
  for (const ScanChannel& channel : ReadScanTable(file)) {
    // Satellite tables already give kHz, so there is no division here, unlike in the other table
    // builders.
    const LONG kilohertz = static_cast<LONG>(channel.number("FREQUENCY"));
    const LONG polarisation = PolarisationCode(channel.get("POLARIZATION"));
    for (int service = 0; service < servicesPerChannel; ++service) {
      const int uid = nextUid++;
      KORVAN::PROGRAM::SatelliteBlindScanProgram found{};
      found.frequency = kilohertz;
      found.lnbLow = kLow;
      found.lnbHigh = kHigh;
      found.lnbSwitch = kSwitch;
      found.symbolRate = static_cast<LONG>(channel.number("SYMBOL_RATE") / 1000);
      found.polarisation = polarisation;
      found.input = uid % 4;
      found.channelNumber = uid % 999 + 1;
      found.serviceId = 0x2000 + uid;
      found.serviceType = kDvbServiceTypes[uid % std::size(kDvbServiceTypes)];
      found.scrambled = uid % 5 == 0;
      copyWide(found.providerName, name16(file.filename().string()));
      copyWide(found.programName, name16(std::string(kNames[uid % std::size(kNames)]) + " S" + std::to_string(service)));
      BaseProgramInfo record(found);
      record.uid = uid;
      record.enable = 1;
      record.Modulation = ModulationCode(channel.get("MODULATION"));
      // A frequency equal to the switch point counts as high band. The flag drives both the tone
      // and the lowest bit of the switch command, so the two agree.
      const bool highBand = kilohertz >= kSwitch;
      // One of four switch ports, held in bits 2 and 3 of the command's data byte. For uid 1 on
      // 11362000 kHz horizontal, port 1 gives 4, horizontal gives 2 and low band 0, so the byte is
      // 0xF0 | 4 | 2 = 0xF6.
      const BYTE port = static_cast<BYTE>(uid % 4);
      record.SwitchInput = port;
      record.LNBTone = highBand ? 1 : 0;
      record.SatelliteName = name16(file.filename().string());
      // DiSEqC 1.0 committed switch: framing E0, any LNB 10, write N0 38, data F0 | port | pol | band.
      record.switchCommand = {1, 4, {0xE0, 0x10, 0x38,
                                     static_cast<BYTE>(0xF0 | port << 2 | (polarisation == 1 ? 2 : 0) | (highBand ? 1 : 0)),
                                     0, 0, 0, 0}};
      // The length of 5 counts the bytes in use. The last one is the low byte of the uid, so it
      // wraps: uid 259 stores 3.
      if (uid % 7 == 0) record.motorCommand = {2, 5, {0xE0, 0x31, 0x6E, 0xE1, static_cast<BYTE>(uid), 0, 0, 0}};
      out.push_back(record);
    }
  }
}

void AddAtscPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out) {
  for (const ScanChannel& channel : ReadScanTable(file)) {
    const LONG kilohertz = static_cast<LONG>(channel.number("FREQUENCY") / 1000);
    const int rf = usBroadcastChannel(kilohertz);
    for (int service = 0; service < servicesPerChannel; ++service) {
      BaseProgramInfo record;
      const int uid = nextUid++;
      fillDigital(record, uid, service, file.filename().string());
      // Replaces the cycled type that fillDigital chose, so ATSC records are all television. It
      // must stay after that call.
      record.servicetype = KORVAN::PROGRAM::ServiceKindFromDvbServiceType(0x01);
      record.tuning.frequency = kilohertz;
      record.RFCh = rf;
      record.MajorCh = rf;
      record.MinorCh = service + 1;
      record.ch = name16(std::to_string(rf) + "." + std::to_string(service + 1));
      record.OrgChNo = record.ch;
      record.Modulation = ModulationCode(channel.get("MODULATION"));
      // Covers the empty list as well as one to three entries. Regions alternate 1, 2, 1, and only
      // the third entry is rated TV-14.
      const int ratingCount = uid % 4;  // 0 to 3 entries
      for (int m = 0; m < ratingCount; ++m) {
        AtscRatingEntry entry{};
        entry.region = 1 + m % 2;
        copyWide(entry.RegionName, m % 2 ? u"Canada" : u"U.S. (50 states + possessions)");
        copyWide(entry.AbbrevRating, m == 2 ? u"TV-14" : u"TV-PG");
        copyWide(entry.Rating, u"TV-PG-D-L-S-V Violence & \"Language\"");
        copyWide(entry.RatingDesc, u"Parental guidance");
        record.ratings.push_back(entry);
      }
      AtscRatingEntryEx extended{};
      extended.region = 1;
      record.extendedRatings.push_back(extended);
      out.push_back(record);
    }
  }
}

// Needs no table. Channel, name and standard follow the position n rather than the uid, so the
// content does not depend on where uids start; only the uid and the colour settings do.
void AddAnalogPrograms(int count, int& nextUid, Records& out) {
  for (int n = 0; n < count; ++n) {
    BaseProgramInfo record;
    const int uid = nextUid++;
    record.enable = 1;
    record.uid = uid;
    record.ch = name16(std::to_string(n % 125 + 1));
    record.OrgChNo = record.ch;
    record.RFCh = n % 125 + 1;
    record.programname = name16(kNames[n % std::size(kNames)]);
    // Spaces 125 channels 6000 kHz apart, from 55250 to 799250, then starts over in step with ch
    // and RFCh.
    record.tuning.frequency = 55250 + 6000 * (n % 125);
    record.tuning.offset = n % 3 == 0 ? 250 : 0;
    record.videostandard = n % 2 ? 1 : 16;  // NTSC M or PAL B
    record.audiomode = n % 3;
    record.Input = n % 2;
    record.servicetype = 1;
    record.overscan = 20;
    addColours(record, uid);
    out.push_back(record);
  }
}

// Uids start at 1 and each builder uses one per record, so a record's uid is its index plus 1. A
// minimum of 300 or less returns just the 300 analog programs.
Records MixedPrograms(int minimum) {
  Records records;
  int uid = 1;
  AddAnalogPrograms(300, uid, records);
  const std::pair<std::string, void (*)(const std::filesystem::path&, int, int&, Records&)> kinds[] = {
      {"dvb-t", AddDvbtPrograms}, {"dvb-c", AddDvbcPrograms}, {"dvb-s", AddDvbsPrograms}, {"atsc", AddAtscPrograms}};
  // Files taken in turn from each folder until the list is long enough.
  std::vector<std::vector<std::filesystem::path>> files;
  for (const auto& kind : kinds) files.push_back(ScanTableFiles(kind.first));
  // The length is checked only between rounds, so the list usually ends somewhat above the
  // minimum.
  for (size_t round = 0; static_cast<int>(records.size()) < minimum; ++round) {
    bool any = false;
    for (size_t k = 0; k < std::size(kinds); ++k) {
      if (round >= files[k].size()) continue;
      any = true;
      kinds[k].second(files[k][round], 2, uid, records);
    }
    // Ends the loop once all folders are used up. The list may then be shorter than asked for, but
    // without this the loop would not end.
    if (!any) break;
  }
  return records;
}

// Produces text that can be compared as a whole, so a mismatch shows the field by name. The
// changed flag, tuning.channelName and extendedRatings are not printed and need their own checks.
std::string DumpStoredFields(const BaseProgramInfo& r) {
  std::ostringstream out;
  auto text = [](const CString& value) { return value.ToUtf8(); };
  // Stops at the slot's capacity, so text that fills its slot without a terminator is not read
  // past the end.
  auto slot = [](const WCHAR* value, size_t capacity) {
    size_t length = 0;
    while (length < capacity && value[length]) ++length;
    return Utf16ToUtf8(std::u16string_view(value, length));
  };
  out << "enable=" << r.enable << "\nuid=" << r.uid << "\nch=" << text(r.ch) << "\nOrgChNo=" << text(r.OrgChNo)
      << "\nMajorCh=" << r.MajorCh << "\nMinorCh=" << r.MinorCh << "\nRFCh=" << r.RFCh
      << "\nprovider=" << text(r.provider) << "\nprogramname=" << text(r.programname)
      << "\nusername=" << text(r.username) << "\nselectservice=" << r.selectservice
      << "\nselectvideo=" << r.selectvideo << "\nselectaudio=" << r.selectaudio << "\nserviceid=" << r.serviceid
      << "\nnetworkid=" << r.networkid << "\ntstreamid=" << r.tstreamid << "\npmtid=" << r.pmtid
      << "\npcrid=" << r.pcrid << "\nisscramble=" << r.isscramble << "\noverscan=" << r.overscan
      << "\nservicetype=" << r.servicetype << "\nfrequency=" << r.tuning.frequency
      << "\noffset=" << r.tuning.offset << "\nbandwidth=" << r.tuning.bandwidth << "\nLnbLow=" << r.LnbLow
      << "\nLnbHigh=" << r.LnbHigh << "\nLnbSwitch=" << r.LnbSwitch << "\nSymbolRate=" << r.SymbolRate
      << "\nPolarisation=" << r.Polarisation << "\nInput=" << r.Input << "\nvideostandard=" << r.videostandard
      << "\nSwitchInput=" << int{r.SwitchInput} << "\naudiomode=" << r.audiomode << "\nModulation=" << r.Modulation
      << "\nvideotype=" << r.videotype << "\naudiotype=" << r.audiotype << "\ncasystemid=" << r.casystemid
      << "\nLNBTone=" << r.LNBTone;
  for (const auto* command : {&r.switchCommand, &r.motorCommand}) {
    // Prints all the command bytes, not just the first length ones, so stray values in the unused
    // tail show up too. The cast makes them print as numbers instead of characters.
    out << "\ncommand=" << command->rid << "," << command->length;
    for (BYTE b : command->command) out << "," << int{b};
  }
  out << "\nSatelliteName=" << text(r.SatelliteName);
  for (const auto* list : {&r.deviceColours, &r.vmrDeviceColours}) {
    out << "\ncolours=" << list->size();
    for (const DeviceVideoSettings& e : *list)
      out << "\n  " << text(e.devicename) << "," << e.brightness << "," << e.contrast << "," << e.hue << ","
          << e.saturation << "," << e.sharpness << "," << e.NREnabled;
  }
  out << "\nratings=" << r.ratings.size();
  for (const AtscRatingEntry& e : r.ratings)
    out << "\n  " << e.region << "," << slot(e.RegionName, 35) << "," << slot(e.AbbrevRating, 11) << ","
        << slot(e.Rating, 153) << "," << slot(e.RatingDesc, 19);
  out << "\n";
  return out.str();
}

TempFolder::TempFolder() {
  // mkdtemp writes the chosen name over the X characters, so it needs a modifiable string that
  // outlives the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "program-list-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

// A test may have taken away permissions on the folder, which would block deletion, so owner
// rights come back first. The error_code overloads report failures without throwing, as a
// destructor must not throw.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Only builds the path, in the UTF-16 form the player's file functions take; no file is created.
std::u16string TempFolder::file(const std::string& name) const { return Utf8ToUtf16((path_ / name).string()); }

// A failed decipher returns empty text, the same as an empty list would, so a caller should
// compare with the content it expects.
std::string DecipheredText(const std::filesystem::path& file) {
  std::string plain;
  if (!ScrambleSucceeded(DecipherToMemory(Utf8ToUtf16(file.string()).c_str(), kScramblerKey, plain))) return {};
  return plain;
}

// Captures standard output only. Returns -1 if the command could not be started or did not exit
// normally, for example when killed by a signal; in the first case output is left as it was.
int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // Comes after reading to the end of the stream, since a child blocked on a full pipe would keep
  // pclose waiting.
  const int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lists direct entries only, subfolders included, and sorts them so that the result can be
// compared with a fixed list.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace program_test
