/*
 * Reads a satellite list from XML or INI text into satellites that hold transponder or service
 * records. ReadSatList loads the whole file, tells the layout from its first bytes and hands it to
 * ReadXml or ReadIni. Both check each entry, note a damaged one through Problem and go on, and
 * store the good ones through AddRecord, which drops repeated transponders. Positions are tenths
 * of a degree counted eastward, so 1.0 W is 3590. A null result means the file was refused as a
 * whole, while a returned list may still carry problems.
 */
#include "outside/orbitab/sat_list.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "interfaces/orbitab.h"
#include "platform/win32/debug.h"
#include "platform/win32/whole_file.h"

namespace orbitab {
namespace {

// 64 << 20 is 67,108,864 bytes; the refusal message in ReadSatList quotes this as 64 MB, so the
// two change together.
constexpr size_t kMaxSatListBytes = size_t{64} << 20;

// Index = the player's FEC code; "Auto" and "2/5" (code 10) read as kOrbitabFecAuto.
const char* const kFecTexts[] = {"AUTO", "1/2", "2/3", "3/4", "4/5", "5/6", "6/7",
                                 "7/8",  "1/4", "1/3", "2/5", "3/5", "8/9", "9/10"};

// The cast to unsigned char matters: std::toupper is undefined for the negative values that UTF-8
// bytes take in a signed char.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Digits, then maybe a point and more digits.
bool IsDecimalNumber(std::string_view text) {
  const auto digits = [&](size_t from) {
    size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end;
  };
  const size_t whole = digits(0);
  if (whole == 0) return false;
  if (whole == text.size()) return true;
  // "19.2" passes: whole is 2, the point follows, and the digits from 3 reach the end at 4. "19."
  // fails for want of a digit after the point.
  return text[whole] == '.' && whole + 1 < text.size() && digits(whole + 1) == text.size();
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A whole decimal number that fits an int32; false for anything else.
bool Number(const std::string& text, int64_t& value) {
  std::string t = Trim(text);
  // 11 characters fit -2147483648, the longest int32 text, and keep the sum below far from int64
  // overflow.
  if (t.empty() || t.size() > 11) return false;
  size_t i = (t[0] == '-') ? 1 : 0;
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  value = t[0] == '-' ? -v : v;
  return value >= INT32_MIN && value <= INT32_MAX;
}

int PolarisationOfText(const std::string& text) {
  static const std::pair<const char*, int> kTable[] = {
      {"HORIZONTAL", 1}, {"H", 1}, {"VERTICAL", 2}, {"V", 2}, {"LEFT", 3}, {"L", 3}, {"RIGHT", 4}, {"R", 4}};
  std::string t = Upper(Trim(text));
  for (const auto& [name, code] : kTable) {
    if (t == name) return code;
  }
  return 0;
}

int XmlPolarisation(const std::string& text) {
  static const char* const kTexts[] = {"", "Horizontal", "Vertical", "LeftSpinWave", "RightSpinWave"};
  for (int code = 1; code < 5; ++code) {
    if (text == kTexts[code]) return code;
  }
  return 0;
}

// DVB service types: television (MPEG-2 SD, HD, H.264, HEVC and their mosaic/frame-compatible
// kinds) and radio (MPEG and advanced-codec radio).
int ServiceKindOfType(int64_t type) {
  // The INI file gives the type in decimal, so SERVICE_TYPE=25 is 0x19 here and counts as
  // television.
  static constexpr int kTelevision[] = {0x01, 0x11, 0x16, 0x19, 0x1C, 0x1F, 0x20};
  static constexpr int kRadio[] = {0x02, 0x0A};
  if (std::find(std::begin(kTelevision), std::end(kTelevision), type) != std::end(kTelevision))
    return kOrbitabTelevision;
  if (std::find(std::begin(kRadio), std::end(kRadio), type) != std::end(kRadio)) return kOrbitabRadio;
  return kOrbitabOtherService;
}

void Problem(SatList& list, const std::string& where, const std::string& what) {
  std::string line = "[Orbitab] " + where + ": " + what;
  list.problems.push_back(line);
  OutputDebugStringA((line + "\n").c_str());
}

void SetNames(Satellite& satellite, std::string name) {
  satellite.wideName = Utf16Of(name);
  satellite.name = std::move(name);
}

// The transponders a satellite lists already, by frequency and polarisation: a list of 160,000
// is read in one pass, not compared pair by pair.
using TransponderKeys = std::unordered_set<uint64_t>;

// Adds a transponder unless the satellite lists it already (multistream entries of one carrier
// repeat frequency and polarisation).
void AddRecord(Satellite& satellite, TransponderKeys& transponders, Record record) {
  // Services are not compared, since many of them can share one transponder's frequency and
  // polarisation.
  if (record.kind == kOrbitabTransponder) {
    // Frequency fills the upper 32 bits and polarisation the lower, so 10714000 kHz horizontal and
    // vertical stay two entries. The uint32_t casts prevent sign extension from one half into the
    // other.
    const uint64_t key = uint64_t{static_cast<uint32_t>(record.frequencyKHz)} << 32 |
                         static_cast<uint32_t>(record.polarisation);
    if (!transponders.insert(key).second) return;
  }
  record.wideName = Utf16Of(record.name);
  satellite.records.push_back(std::move(record));
}

// ---- the player's satellite files ----

std::unique_ptr<SatList> ReadXml(const std::string& bytes, const std::string& where) {
  pugi::xml_document document;
  if (!document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) return nullptr;
  pugi::xml_node root = document.child("Satellite");
  if (!root) return nullptr;
  auto list = std::make_unique<SatList>();
  Satellite satellite;
  SetNames(satellite, root.attribute("Name").as_string());
  pugi::xml_node position = root.child("Position");
  std::string side = position.attribute("Longitude").as_string();
  const std::string degreesText = Trim(position.text().as_string());
  double degrees = 0;
  const char* const last = degreesText.data() + degreesText.size();
  const auto [end, error] = std::from_chars(degreesText.data(), last, degrees);
  // The number must use up the whole text, so "19.2 deg" does not count. A text such as "inf" does
  // parse, which is why finiteness is tested next.
  const bool number = !degreesText.empty() && error == std::errc() && end == last;
  if (number && !std::isfinite(degrees)) {
    // Not a place in the sky: the satellite is not imported at some made-up position.
    Problem(*list, where, "orbital position \"" + degreesText + "\" is no number of degrees, satellite skipped");
    // The list comes back without a satellite but with its problem noted, so the result is not
    // null.
    return list;
  }
  if (!number || (side != "East" && side != "West") || degrees < 0 || degrees > 360) {
    Problem(*list, where, "no orbital position, taken as 0");
  } else {
    int tenths = static_cast<int>(std::lround(degrees * 10));
    // 19.2 East gives 192 and 1.0 West gives 3600 - 10 = 3590; the remainder folds 360 East and 0
    // West to 0.
    satellite.position = (side == "East" ? tenths : 3600 - tenths) % 3600;
    if (satellite.position < 0) satellite.position += 3600;
  }
  TransponderKeys transponders;
  int index = 0;
  for (pugi::xml_node program : root.child("Programs").children("Program")) {
    ++index;
    Record record;
    int64_t frequency = 0, rate = 0;
    record.polarisation = XmlPolarisation(Trim(program.child("Polarization").text().as_string()));
    // Number bounds both values to int32, which the casts below rely on. A symbol rate of 0 is
    // accepted here, unlike in ReadIni.
    if (!Number(program.child("Frequency").text().as_string(), frequency) || frequency <= 0 ||
        !Number(program.child("SymbolRate").text().as_string(), rate) || rate < 0 || record.polarisation == 0) {
      Problem(*list, where, "transponder " + std::to_string(index) + " is damaged, skipped");
      continue;
    }
    record.frequencyKHz = static_cast<int32_t>(frequency);
    record.symbolRate = static_cast<int32_t>(rate);
    record.fec = FecCodeOfText(Upper(Trim(program.child("FEC").text().as_string())));
    AddRecord(satellite, transponders, std::move(record));
  }
  list->satellites.push_back(std::move(satellite));
  return list;
}

// ---- tables and service lists (INI layout) ----

using Section = std::map<std::string, std::string>;

// Only the sections' order and keys are kept, not their titles. One line that is neither blank,
// comment, title nor key=value refuses the entire file, as does a file without sections.
bool ParseIni(const std::string& text, std::vector<Section>& sections) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.emplace_back();
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string::npos) return false;  // not an INI file
    if (sections.empty()) continue;  // keys before the first section belong to none
    // The first = splits the line, so a value may contain more of them. Keys are upper-cased for
    // the lookups in ReadIni, and a repeated key keeps its last value.
    sections.back()[Upper(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
  }
  return !sections.empty();
}

std::unique_ptr<SatList> ReadIni(const std::string& bytes, const std::filesystem::path& path) {
  if (bytes.find('\0') != std::string::npos) return nullptr;
  std::vector<Section> sections;
  if (!ParseIni(bytes, sections)) return nullptr;
  const std::string where = path.filename().string();
  auto list = std::make_unique<SatList>();

  // The satellite the file's name stands for: every section without its own.
  std::string stem = path.filename().string();
  // The .INI ending goes before .SDX, so Astra-19.2E.sdx.ini becomes Astra-19.2E. Only these
  // suffixes are cut; taking the path's stem would lose the .2E of a bare table name.
  if (stem.size() > 4 && Upper(stem.substr(stem.size() - 4)) == ".INI") stem.resize(stem.size() - 4);
  if (stem.size() > 4 && Upper(stem.substr(stem.size() - 4)) == ".SDX") stem.resize(stem.size() - 4);
  std::string fileSatellite;
  int filePosition = 0;
  if (!SatelliteOfTableName(stem, fileSatellite, filePosition)) fileSatellite = stem;

  // Name and position together identify a satellite, so one name at two positions makes two
  // entries. The map holds indexes because push_back may move the satellites.
  std::map<std::pair<std::string, int>, size_t> satelliteIndex;
  std::vector<TransponderKeys> transponders;  // by satellite index
  int index = 0;
  for (const Section& section : sections) {
    ++index;
    const std::string at = "section " + std::to_string(index);
    // Null means the key is absent; a key with nothing after the = gives an empty string. Keys
    // must be passed in upper case.
    auto value = [&](const char* key) -> const std::string* {
      auto it = section.find(key);
      return it == section.end() ? nullptr : &it->second;
    };
    auto number = [&](const char* key, int64_t& out) {
      const std::string* text = value(key);
      return text && Number(*text, out);
    };
    Record record;
    int64_t frequency = 0, rate = 0;
    if (!number("FREQUENCY", frequency) || frequency <= 0) {
      Problem(*list, where, at + " has no frequency, skipped");
      continue;
    }
    // 10714 becomes 10714000 kHz; 100000 and above is already taken as kHz.
    if (frequency < 100000) frequency *= 1000;  // a few tables give MHz
    record.frequencyKHz = static_cast<int32_t>(frequency);
    record.polarisation = value("POLARIZATION") ? PolarisationOfText(*value("POLARIZATION")) : 0;
    if (record.polarisation == 0) {
      Problem(*list, where, at + " has no polarisation, skipped");
      continue;
    }
    if (!number("SYMBOL_RATE", rate) || rate <= 0) {
      Problem(*list, where, at + " has no symbol rate, skipped");
      continue;
    }
    // INI rates are scaled down by 1000, so 27500000 is stored as 27500, while ReadXml stores its
    // rate unscaled.
    record.symbolRate = static_cast<int32_t>(rate / 1000);
    record.fec = value("INNER_FEC") ? FecCodeOfText(Upper(*value("INNER_FEC"))) : kOrbitabFecAuto;

    std::string satelliteName = fileSatellite;
    int position = filePosition;
    // SERVICE_ID decides the record's kind: with it the section is a service, without it the kind
    // stays at the Record's default and the service keys are ignored.
    if (value("SERVICE_ID")) {
      int64_t sid = 0, number64 = 0;
      if (!number("SERVICE_ID", sid) || sid < 0 || sid > 0xFFFF) {
        Problem(*list, where, at + " has a damaged service id, skipped");
        continue;
      }
      record.kind = kOrbitabService;
      record.serviceId = static_cast<int32_t>(sid);
      struct Field {
        const char* key;
        int32_t Record::*field;
      };
      // Each key is tied to the member it fills. An absent key leaves that member at its default;
      // a present one outside 0 to 65535 refuses the section.
      static constexpr Field kFields[] = {{"NETWORK_ID", &Record::networkId},
                                          {"TRANSPORT_STREAM_ID", &Record::transportStreamId},
                                          {"VIDEO_PID", &Record::videoPid},
                                          {"AUDIO_PID", &Record::audioPid},
                                          {"PCR_PID", &Record::pcrPid},
                                          {"SCRAMBLED", &Record::scrambled}};
      bool damaged = false;
      for (const Field& f : kFields) {
        if (!value(f.key)) continue;
        if (!number(f.key, number64) || number64 < 0 || number64 > 0xFFFF) damaged = true;
        else record.*f.field = static_cast<int32_t>(number64);
      }
      if (damaged) {
        Problem(*list, where, at + " has a damaged id or PID, skipped");
        continue;
      }
      record.scrambled = record.scrambled ? 1 : 0;
      // An absent or unreadable type is no damage; serviceKind then keeps its default.
      if (number("SERVICE_TYPE", number64)) record.serviceKind = ServiceKindOfType(number64);
      if (value("NAME")) record.name = *value("NAME");
      // A service that names its own satellite must give a readable POSITION too, or it is
      // skipped; otherwise it belongs to the satellite from the file's name.
      if (value("SATELLITE") && !value("SATELLITE")->empty()) {
        int own = value("POSITION") ? PositionOfText(*value("POSITION")) : -1;
        if (own < 0) {
          Problem(*list, where, at + " has no orbital position, skipped");
          continue;
        }
        satelliteName = *value("SATELLITE");
        position = own;
      }
    }
    auto key = std::make_pair(satelliteName, position);
    auto found = satelliteIndex.find(key);
    if (found == satelliteIndex.end()) {
      Satellite satellite;
      SetNames(satellite, satelliteName);
      satellite.position = position;
      // The index is the size before push_back, and transponders grows alongside, so one index
      // serves both vectors. A satellite is added here only once a section has passed its checks.
      found = satelliteIndex.emplace(key, list->satellites.size()).first;
      list->satellites.push_back(std::move(satellite));
      transponders.emplace_back();
    }
    AddRecord(list->satellites[found->second], transponders[found->second], std::move(record));
  }
  if (list->satellites.empty()) {
    // A table whose every section was damaged still names its satellite.
    Satellite satellite;
    SetNames(satellite, fileSatellite);
    satellite.position = filePosition;
    list->satellites.push_back(std::move(satellite));
  }
  return list;
}

}  // namespace

std::unique_ptr<SatList> ReadSatList(const std::filesystem::path& path) {
  // A FIFO or a device chosen in the file dialog is refused, not waited on; the bound is far
  // above the largest list (160,000 transponders take a few megabytes).
  std::string bytes;
  const WholeFileRead read = ReadWholeRegularFile(path.string(), bytes, kMaxSatListBytes);
  if (read != WholeFileRead::ok) {
    if (read != WholeFileRead::missing) {
      OutputDebugStringA(("[Orbitab] " + path.filename().string() + ": no regular file of at most 64 MB\n").c_str());
    }
    return nullptr;
  }
  size_t first = bytes.find_first_not_of(" \t\r\n");
  // FF FE and FE FF are the UTF-16 byte order marks; such a file goes to the XML reader, where
  // pugixml works out the encoding.
  bool xml = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  xml = xml || (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 && bytes.size() > 3 && bytes[3] == '<');
  xml = xml || (first != std::string::npos && bytes[first] == '<');
  if (xml) return ReadXml(bytes, path.filename().string());
  // Left in place, the UTF-8 mark would hide the bracket of a title on the first line, and
  // ParseIni could refuse the file.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return ReadIni(bytes, path);
}

bool SatelliteOfTableName(const std::string& fileName, std::string& name, int& position) {
  // "<name>[-_]<number><E|W>": the shortest name (at least one character, no line break) that
  // leaves a separator, a number (digits, maybe a fraction) and the side.
  if (fileName.size() < 3 || (fileName.back() != 'E' && fileName.back() != 'W')) return false;
  const std::string_view whole(fileName);
  // Astra-19.2E: at length 5 the rest is -19.2, and without its separator that is a number, giving
  // the name "Astra 19.2E" and position 192. Shorter lengths fail because letters remain in front.
  for (size_t length = 1; length + 1 < whole.size(); ++length) {
    if (whole[length - 1] == '\n' || whole[length - 1] == '\r') return false;
    std::string_view number = whole.substr(length, whole.size() - 1 - length);
    if (!number.empty() && (number.front() == '-' || number.front() == '_')) number.remove_prefix(1);
    if (!IsDecimalNumber(number)) continue;
    name = fileName.substr(0, length) + " " + std::string(number) + fileName.back();
    position = PositionOfText(std::string(number) + fileName.back());
    return position >= 0;
  }
  return false;
}

int PositionOfText(const std::string& text) {
  // "<1 to 3 digits>[.<digit>]<digits>" with its side (either case), spaces around: 19.25E reads
  // 19.2, and the digits past the third are dropped.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t at = 0;
  while (at < text.size() && space(text[at])) ++at;
  int tenths = 0;
  size_t degrees = 0;
  // Three digits at most count as degrees, and the value is then held in tenths: 19.2E gives 19,
  // 190, 192.
  for (; degrees < 3 && at < text.size() && digit(text[at]); ++degrees, ++at) tenths = tenths * 10 + (text[at] - '0');
  if (degrees == 0) return -1;
  tenths *= 10;
  if (at + 1 < text.size() && text[at] == '.' && digit(text[at + 1])) {
    tenths += text[at + 1] - '0';
    at += 2;
  }
  while (at < text.size() && digit(text[at])) ++at;
  while (at < text.size() && space(text[at])) ++at;
  if (at >= text.size()) return -1;
  const char side = text[at++];
  if (side != 'E' && side != 'W' && side != 'e' && side != 'w') return -1;
  while (at < text.size() && space(text[at])) ++at;
  // Nothing but spaces may follow the side, and 360.0 degrees is the upper limit; a breach of
  // either gives -1, which callers take as no position.
  if (at != text.size() || tenths > 3600) return -1;
  const bool east = side == 'E' || side == 'e';
  // 360 E and 0 W are both the meridian.
  return (east ? tenths : 3600 - tenths) % 3600;
}

int FecCodeOfText(const std::string& text) {
  if (text == "AUTO" || text == "NONE" || text.empty()) return kOrbitabFecAuto;
  for (int code = 1; code < static_cast<int>(std::size(kFecTexts)); ++code) {
    // Expects upper case without spaces around. 3/4 gives its index 3; an unknown text falls
    // through to 0.
    if (text == kFecTexts[code]) return code == 10 ? kOrbitabFecAuto : code;
  }
  return 0;
}

std::u16string Utf16Of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) cp = c, extra = 0;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
    else cp = 0xFFFD, extra = 0;
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
      // A broken sequence yields U+FFFD and leaves the offending byte unread, so it is decoded as
      // a new character: C3 41 gives U+FFFD and A.
      if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
        cp = 0xFFFD;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: U+1F600 less 10000 hex is F600, which gives
      // D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf8Of(const std::u16string& utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high surrogate is joined only to a low one right after it, and ++i then consumes that
    // second unit.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace orbitab
