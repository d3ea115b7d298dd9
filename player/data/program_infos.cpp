/*
 * Reads and writes one list of programs as an enciphered XML file and keeps it in memory in
 * between. One table, kFields, ties each value element to a record field and drives both
 * directions: Save walks it to build the text by hand, while Load deciphers the file, parses it
 * into a DOM and looks each element up by name. Two levels of changed flag, the list's own and
 * each record's, decide whether Save writes at all, and they are cleared once the data matches the
 * file. A list still flagged when it is destroyed is saved then.
 */
#include "player/data/program_infos.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/msxml/xmldom.h"
#include "platform/win32/file.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"
#include "player/base/folder_utils.h"
#include "player/base/scrambler.h"
#include "player/base/text_utils.h"
#include "player/base/xml_document.h"
#include "player/data/stored_file.h"

namespace KORVAN::PROGRAM {

using KORVAN::LOG::LogDebug;
using KORVAN::LOG::LogError;

namespace {

// Save writes this root name and Load insists on it, so a file with another root counts as
// damaged.
constexpr char16_t kRootName[] = u"programs";
// Bounds both directions: appendRecord writes entries 0 to 7 at most, and findRatingSlot knows no
// higher number.
constexpr int kStoredRatings = 8;

// How a value element is read and written.
enum class FieldKind { Number, Enable, Byte, Text, Frequency };
// When a value element is written; a missing element reads back as the record's default.
enum class WrittenWhen { Always, NotMinusOne, NotZero, NotEmpty };

// The field pointer is untyped, so `kind` must match the member: Number and Enable are cast to
// LONG, Byte to BYTE, Text to CString, Frequency to TuningInfo. `when` casts too: NotMinusOne and
// NotZero read a LONG, NotEmpty a CString. The compiler checks none of this, so a Byte row with
// NotZero would read past its byte.
struct FieldRow {
  const char16_t* name;
  FieldKind kind;
  WrittenWhen when;
  // Returns an address inside the given record, valid as long as that record lives.
  void* (*field)(BaseProgramInfo&);
};

// A lambda without captures converts to a plain function pointer. Unlike a pointer to member, it
// can also reach nested members and array elements such as switchCommand.command[0].
#define FIELD(expression) [](BaseProgramInfo& r) -> void* { return &r.expression; }

// The value elements of a "program" element, in file order; the colour lists and the ratings
// follow them.
const FieldRow kFields[] = {
    {u"enable", FieldKind::Enable, WrittenWhen::Always, FIELD(enable)},
    {u"uid", FieldKind::Number, WrittenWhen::Always, FIELD(uid)},
    {u"ch", FieldKind::Text, WrittenWhen::Always, FIELD(ch)},
    {u"OrgChNo", FieldKind::Text, WrittenWhen::Always, FIELD(OrgChNo)},
    {u"MajorCh", FieldKind::Number, WrittenWhen::NotMinusOne, FIELD(MajorCh)},
    {u"MinorCh", FieldKind::Number, WrittenWhen::NotMinusOne, FIELD(MinorCh)},
    {u"RFCh", FieldKind::Number, WrittenWhen::NotZero, FIELD(RFCh)},
    {u"LnbLow", FieldKind::Number, WrittenWhen::NotZero, FIELD(LnbLow)},
    {u"LnbHigh", FieldKind::Number, WrittenWhen::NotZero, FIELD(LnbHigh)},
    {u"LnbSwitch", FieldKind::Number, WrittenWhen::NotZero, FIELD(LnbSwitch)},
    {u"SymbolRate", FieldKind::Number, WrittenWhen::NotZero, FIELD(SymbolRate)},
    {u"Polarisation", FieldKind::Number, WrittenWhen::NotZero, FIELD(Polarisation)},
    {u"Input", FieldKind::Number, WrittenWhen::NotZero, FIELD(Input)},
    {u"SwitchInput", FieldKind::Byte, WrittenWhen::Always, FIELD(SwitchInput)},
    {u"LNBTone", FieldKind::Number, WrittenWhen::NotZero, FIELD(LNBTone)},
    {u"SatelliteName", FieldKind::Text, WrittenWhen::NotEmpty, FIELD(SatelliteName)},
    {u"SwitchCmdRID", FieldKind::Number, WrittenWhen::NotZero, FIELD(switchCommand.rid)},
    {u"SwitchCmdLen", FieldKind::Number, WrittenWhen::NotZero, FIELD(switchCommand.length)},
    {u"SwitchCmd0", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[0])},
    {u"SwitchCmd1", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[1])},
    {u"SwitchCmd2", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[2])},
    {u"SwitchCmd3", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[3])},
    {u"SwitchCmd4", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[4])},
    {u"SwitchCmd5", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[5])},
    {u"SwitchCmd6", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[6])},
    {u"SwitchCmd7", FieldKind::Byte, WrittenWhen::Always, FIELD(switchCommand.command[7])},
    {u"MotorCmdRID", FieldKind::Number, WrittenWhen::NotZero, FIELD(motorCommand.rid)},
    {u"MotorCmdLen", FieldKind::Number, WrittenWhen::NotZero, FIELD(motorCommand.length)},
    {u"MotorCmd0", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[0])},
    {u"MotorCmd1", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[1])},
    {u"MotorCmd2", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[2])},
    {u"MotorCmd3", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[3])},
    {u"MotorCmd4", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[4])},
    {u"MotorCmd5", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[5])},
    {u"MotorCmd6", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[6])},
    {u"MotorCmd7", FieldKind::Byte, WrittenWhen::Always, FIELD(motorCommand.command[7])},
    {u"Modulation", FieldKind::Number, WrittenWhen::NotMinusOne, FIELD(Modulation)},
    {u"username", FieldKind::Text, WrittenWhen::Always, FIELD(username)},
    {u"selectvideo", FieldKind::Number, WrittenWhen::Always, FIELD(selectvideo)},
    {u"selectaudio", FieldKind::Number, WrittenWhen::Always, FIELD(selectaudio)},
    {u"selectservice", FieldKind::Number, WrittenWhen::Always, FIELD(selectservice)},
    {u"servicetype", FieldKind::Number, WrittenWhen::Always, FIELD(servicetype)},
    {u"networkid", FieldKind::Number, WrittenWhen::Always, FIELD(networkid)},
    {u"tstreamid", FieldKind::Number, WrittenWhen::Always, FIELD(tstreamid)},
    {u"pmtid", FieldKind::Number, WrittenWhen::Always, FIELD(pmtid)},
    {u"pcrid", FieldKind::Number, WrittenWhen::Always, FIELD(pcrid)},
    {u"serviceid", FieldKind::Number, WrittenWhen::Always, FIELD(serviceid)},
    {u"isscramble", FieldKind::Number, WrittenWhen::Always, FIELD(isscramble)},
    {u"overscan", FieldKind::Number, WrittenWhen::Always, FIELD(overscan)},
    {u"provider", FieldKind::Text, WrittenWhen::Always, FIELD(provider)},
    {u"programname", FieldKind::Text, WrittenWhen::Always, FIELD(programname)},
    {u"videostandard", FieldKind::Number, WrittenWhen::Always, FIELD(videostandard)},
    {u"frequency", FieldKind::Frequency, WrittenWhen::Always, FIELD(tuning)},
    {u"audiomode", FieldKind::Number, WrittenWhen::Always, FIELD(audiomode)},
    {u"videotype", FieldKind::Number, WrittenWhen::Always, FIELD(videotype)},
    {u"audiotype", FieldKind::Number, WrittenWhen::Always, FIELD(audiotype)},
    {u"casystemid", FieldKind::Number, WrittenWhen::Always, FIELD(casystemid)},
};

#undef FIELD

// A field by its element name (UTF-8; the names are ASCII).
const FieldRow* findFieldUtf8(std::string_view name) {
  // The map's keys are views into the strings of `names`, so the two must stay together. Moving an
  // Index keeps the vector's buffer and with it the views; a copy would have keys pointing into
  // the source.
  struct Index {
    std::vector<std::string> names;  // the keys' storage
    std::unordered_map<std::string_view, const FieldRow*> rows;
  };
  // Built once, on the first call; initialisation of a local static is thread-safe.
  static const Index index = [] {
    Index made;
    made.names.reserve(std::size(kFields));
    for (const FieldRow& row : kFields) made.names.push_back(Utf16ToUtf8(row.name));
    // Views are taken after the last push_back. A short string keeps its characters inside the
    // string object, so a reallocation of the vector would leave earlier views dangling.
    for (size_t i = 0; i < made.names.size(); ++i) made.rows.emplace(made.names[i], &kFields[i]);
    return made;
  }();
  // A null result is normal: the colour lists and ratings are not in the table, and readRecord
  // then tries those names.
  const auto found = index.rows.find(name);
  return found == index.rows.end() ? nullptr : found->second;
}

// The five texts of a stored rating entry, by element-name pattern.
enum class RatingPart { Region, RegionName, AbbrevRating, Rating, RatingDesc };

// Indexed by the RatingPart value, so the order here must follow the enum.
constexpr const char16_t* kRatingPatterns[] = {
    u"atsc-rating-region-%d", u"atsc-rating-RegionName-%d", u"atsc-rating-AbbrevRating-%d",
    u"atsc-rating-Rating-%d", u"atsc-rating-RatingDesc-%d",
};

// Rating with entry 3 gives "atsc-rating-Rating-3".
std::u16string ratingElementName(RatingPart part, int entry) {
  CString name;
  name.Format(kRatingPatterns[static_cast<int>(part)], entry);
  return name.str();
}

struct RatingSlot {
  int entry;
  RatingPart part;
};

// Finds which entry and which part an element name stands for, or null. The map is filled once
// with 8 x 5 = 40 names and not changed afterwards, so the returned pointer stays valid.
const RatingSlot* findRatingSlot(const std::u16string& name) {
  static const std::unordered_map<std::u16string, RatingSlot> byName = [] {
    std::unordered_map<std::u16string, RatingSlot> map;
    for (int entry = 0; entry < kStoredRatings; ++entry)
      for (int part = 0; part < 5; ++part)
        map.emplace(ratingElementName(static_cast<RatingPart>(part), entry),
                    RatingSlot{entry, static_cast<RatingPart>(part)});
    return map;
  }();
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : &found->second;
}

// The length is bounded by the slot, so a slot filled to its last unit without a terminator is not
// read past its end. The view points into the slot and must not outlive it.
template <size_t N>
std::u16string_view slotText(const WCHAR (&slot)[N]) {
  return std::u16string_view(slot, wcsnlen16(slot, N));
}

// Cut to the slot less its terminator, never rejected.
template <size_t N>
void storeSlotText(WCHAR (&slot)[N], const std::u16string& text) {
  // With N = 16, a text of 20 units keeps its first 15.
  const size_t length = std::min(text.size(), N - 1);
  // Clearing the whole slot supplies the terminator and removes the tail of a longer text stored
  // earlier, as when an element occurs twice.
  std::fill(std::begin(slot), std::end(slot), WCHAR{0});
  std::copy_n(text.data(), length, slot);
}

std::u16string numberText(LONG value) {
  // A 32-bit value takes at most 11 characters, as in -2147483648. to_chars adds no terminator,
  // which is why the string is built from the end pointer it returns.
  char digits[16];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  return std::u16string(digits, result.ptr);
}

// Tests a full code point. xmlSafeText passes single UTF-16 units, so the last range does not come
// into play there; surrogate pairs are recognised before this test.
bool isXmlCharacter(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// XML 1.0 cannot carry control characters, U+FFFE/U+FFFF or unpaired surrogates, even as
// character references; they are dropped so the file stays well-formed.
std::u16string xmlSafeText(std::u16string_view text) {
  // Quick scan for the common case. It is stricter than needed: a tab or a line break also leads
  // to the slow loop, which then keeps it.
  bool clean = true;
  for (char16_t c : text) {
    if (c < 0x20 || c >= 0xD800) {
      clean = false;
      break;
    }
  }
  if (clean) return std::u16string(text);
  std::u16string safe;
  safe.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate directly followed by a low one is kept as a pair, and ++i steps over the
    // second half. D83D DE00 survives whole, while D83D on its own fails both branches and is
    // dropped.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      safe.push_back(c);
      safe.push_back(text[++i]);
    } else if (isXmlCharacter(c) && !(c >= 0xD800 && c <= 0xDFFF)) {
      safe.push_back(c);
    }
  }
  return safe;
}

// An omitted element comes back as the default of a new record, so a row may skip a value only if
// that value is the default; otherwise it changes on the next load. The record is not altered; it
// is non-const because the field accessors take a mutable reference.
bool isWritten(const FieldRow& row, BaseProgramInfo& record) {
  switch (row.when) {
    case WrittenWhen::Always:
      return true;
    case WrittenWhen::NotMinusOne:
      // Zero is a real value for these fields and is written; -1 alone is left out.
      return *static_cast<LONG*>(row.field(record)) != -1;
    case WrittenWhen::NotZero:
      return *static_cast<LONG*>(row.field(record)) != 0;
    case WrittenWhen::NotEmpty:
      return !static_cast<CString*>(row.field(record))->IsEmpty();
  }
  return true;
}

std::u16string valueText(const FieldRow& row, BaseProgramInfo& record) {
  void* field = row.field(record);
  switch (row.kind) {
    case FieldKind::Number:
    case FieldKind::Enable:
      return numberText(*static_cast<LONG*>(field));
    case FieldKind::Byte:
      // The byte is widened and written as a decimal number, not as a character: 0xE0 becomes
      // "224".
      return numberText(*static_cast<BYTE*>(field));
    case FieldKind::Text:
      return xmlSafeText(static_cast<CString*>(field)->str());
    case FieldKind::Frequency:
      return numberText(static_cast<TuningInfo*>(field)->frequency);
  }
  return {};
}

// The plain text is written here directly, in the layout the XML document wrapper gives (one
// element per line, a tab per depth level, an element without text as "<name/>"), with values
// escaped as the DOM writes them: building a DOM of a large list first costs ten times more.
void appendTextElement(std::string& out, int depth, std::u16string_view name, std::u16string_view text) {
  out.append(static_cast<size_t>(depth), '\t');
  out += '<';
  out += Utf16ToUtf8(name);
  if (text.empty()) {
    out += "/>\n";
    return;
  }
  out += '>';
  XmlAppendTextValue(out, text);
  out += "</";
  out += Utf16ToUtf8(name);
  out += ">\n";
}

// Needs no escaping: the value is digits with perhaps a minus sign, and the names passed in are
// plain ASCII literals.
void appendNumberElement(std::string& out, int depth, const char* name, LONG value) {
  char digits[16];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(static_cast<size_t>(depth), '\t');
  out += '<';
  out += name;
  out += '>';
  out.append(digits, result.ptr);
  out += "</";
  out += name;
  out += ">\n";
}

// Appends one record in a fixed order: table fields, the two colour lists, then the ratings.
// readRecord goes by element name, so it does not depend on this order.
void appendRecord(std::string& out, BaseProgramInfo& record) {
  out += "\t<program>\n";
  for (const FieldRow& row : kFields) {
    if (!isWritten(row, record)) continue;
    // Tuning is one element holding three numbers: the frequency as its text, offset and bandwidth
    // as attributes. That is why it bypasses valueText, which yields a single text.
    if (row.kind == FieldKind::Frequency) {
      out += "\t\t<frequency offset=\"";
      XmlAppendAttributeValue(out, numberText(record.tuning.offset));
      out += "\" bandwidth=\"";
      XmlAppendAttributeValue(out, numberText(record.tuning.bandwidth));
      out += "\">";
      XmlAppendTextValue(out, numberText(record.tuning.frequency));
      out += "</frequency>\n";
    } else {
      appendTextElement(out, 2, row.name, valueText(row, record));
    }
  }
  // Pointers let one loop serve both lists without copying them; the element name is what tells
  // them apart on reading.
  const std::pair<const char*, std::vector<DeviceVideoSettings>*> colourLists[] = {
      {"device", &record.deviceColours}, {"devicevmr", &record.vmrDeviceColours}};
  for (const auto& [elementName, entries] : colourLists) {
    for (const DeviceVideoSettings& entry : *entries) {
      out += "\t\t<";
      out += elementName;
      out += " devicename=\"";
      XmlAppendAttributeValue(out, xmlSafeText(entry.devicename.str()));
      out += "\">\n";
      const std::pair<const char*, LONG> values[] = {
          {"brightness", entry.brightness}, {"contrast", entry.contrast},     {"hue", entry.hue},
          {"saturation", entry.saturation}, {"sharpness", entry.sharpness}, {"NREnabled", entry.NREnabled}};
      for (const auto& [valueName, value] : values) appendNumberElement(out, 3, valueName, value);
      out += "\t\t</";
      out += elementName;
      out += ">\n";
    }
  }
  // Entries beyond the eighth are not stored: of ten ratings, numbers 0 to 7 are written.
  const size_t stored = std::min(record.ratings.size(), static_cast<size_t>(kStoredRatings));
  for (size_t m = 0; m < stored; ++m) {
    const AtscRatingEntry& entry = record.ratings[m];
    const int number = static_cast<int>(m);
    // All five parts are written even when empty. The region number matters most on reading, as an
    // entry with a region of zero or less ends the list there.
    const std::pair<RatingPart, std::u16string> parts[] = {
        {RatingPart::Region, numberText(entry.region)},
        {RatingPart::RegionName, xmlSafeText(slotText(entry.RegionName))},
        {RatingPart::AbbrevRating, xmlSafeText(slotText(entry.AbbrevRating))},
        {RatingPart::Rating, xmlSafeText(slotText(entry.Rating))},
        {RatingPart::RatingDesc, xmlSafeText(slotText(entry.RatingDesc))}};
    for (const auto& [part, text] : parts) appendTextElement(out, 2, ratingElementName(part, number), text);
  }
  out += "\t</program>\n";
}

// As XmlNodeInt: atoi rules on the element's text. Short ASCII text (every number the list
// writes) is widened on the stack.
LONG numberOf(const XmlElementView& node) {
  const std::string text = node.text();
  char16_t units[32];
  // At most 31 characters take this path, which leaves room for the terminator in the 32 units.
  if (text.size() < std::size(units)) {
    size_t n = 0;
    for (; n < text.size() && static_cast<unsigned char>(text[n]) < 0x80; ++n)
      units[n] = static_cast<char16_t>(text[n]);
    // The loop stops at the first non-ASCII byte, so n falls short of the size and the full
    // conversion below takes over.
    if (n == text.size()) {
      units[n] = 0;
      return _wtoi(units);
    }
  }
  return _wtoi(Utf8ToUtf16(text).c_str());
}

std::u16string textOf(const XmlElementView& node) { return Utf8ToUtf16(node.text()); }

// Reads one device's colour settings and appends them. Unknown children are ignored, missing ones
// keep the struct's defaults, and NREnabled is reduced to 0 or 1, so 5 becomes 1 and -1 becomes 0.
// Entries are not merged: two elements with the same device name give two entries.
void readColourEntry(const XmlElementView& node, std::vector<DeviceVideoSettings>& entries) {
  DeviceVideoSettings entry;
  if (const auto deviceName = node.attribute("devicename")) entry.devicename = Utf8ToUtf16(*deviceName);
  for (XmlElementView child = node.firstChildElement(); child; child = child.nextSiblingElement()) {
    const std::string_view childName = child.name();
    if (childName == "brightness") entry.brightness = numberOf(child);
    else if (childName == "contrast") entry.contrast = numberOf(child);
    else if (childName == "hue") entry.hue = numberOf(child);
    else if (childName == "saturation") entry.saturation = numberOf(child);
    else if (childName == "sharpness") entry.sharpness = numberOf(child);
    else if (childName == "NREnabled") entry.NREnabled = numberOf(child) > 0 ? 1 : 0;
  }
  entries.push_back(std::move(entry));
}

// Builds a record from defaults and overwrites what the file holds. Elements may come in any
// order, unknown names are skipped, and of a repeated value element the last one wins.
std::unique_ptr<BaseProgramInfo> readRecord(const XmlElementView& programNode) {
  auto record = std::make_unique<BaseProgramInfo>();
  // Ratings are gathered here by entry number first, because the five parts of an entry are
  // separate elements that may arrive in any order.
  AtscRatingEntry prepared[kStoredRatings] = {};
  for (XmlElementView node = programNode.firstChildElement(); node; node = node.nextSiblingElement()) {
    const std::string_view name = node.name();
    if (const FieldRow* row = findFieldUtf8(name)) {
      void* field = row->field(*record);
      switch (row->kind) {
        case FieldKind::Number:
          *static_cast<LONG*>(field) = numberOf(node);
          break;
        // Any positive number means on, so 2 is stored as 1; zero, negative numbers and text
        // without a number give 0.
        case FieldKind::Enable:
          *static_cast<LONG*>(field) = numberOf(node) > 0 ? 1 : 0;
          break;
        // Keeps the low eight bits: 260 becomes 4 and -1 becomes 255.
        case FieldKind::Byte:
          *static_cast<BYTE*>(field) = static_cast<BYTE>(numberOf(node) & 0xFF);
          break;
        case FieldKind::Text:
          *static_cast<CString*>(field) = textOf(node);
          break;
        case FieldKind::Frequency: {
          auto* tuning = static_cast<TuningInfo*>(field);
          tuning->frequency = numberOf(node);
          // A missing attribute is read as empty text, which _wtoi turns into 0.
          tuning->offset = _wtoi(Utf8ToUtf16(node.attribute("offset").value_or("")).c_str());
          tuning->bandwidth = _wtoi(Utf8ToUtf16(node.attribute("bandwidth").value_or("")).c_str());
          break;
        }
      }
    } else if (name == "device") {
      readColourEntry(node, record->deviceColours);
    } else if (name == "devicevmr") {
      readColourEntry(node, record->vmrDeviceColours);
    } else if (name.find("atsc-rating") != std::string_view::npos) {
      // The substring test above merely spares other unknown names the conversion; the exact
      // lookup decides. "atsc-rating-region-8" passes the first, fails the second and is skipped.
      const RatingSlot* slot = findRatingSlot(Utf8ToUtf16(name));
      if (!slot) continue;
      AtscRatingEntry& entry = prepared[slot->entry];
      switch (slot->part) {
        case RatingPart::Region:
          entry.region = numberOf(node);
          break;
        case RatingPart::RegionName:
          storeSlotText(entry.RegionName, textOf(node));
          break;
        case RatingPart::AbbrevRating:
          storeSlotText(entry.AbbrevRating, textOf(node));
          break;
        case RatingPart::Rating:
          storeSlotText(entry.Rating, textOf(node));
          break;
        case RatingPart::RatingDesc:
          storeSlotText(entry.RatingDesc, textOf(node));
          break;
      }
    }
  }
  // Entries count up to the first one not in use.
  for (const AtscRatingEntry& entry : prepared) {
    // Regions 1, 5, 0, 2 give two ratings; the entry after the gap is dropped.
    if (entry.region <= 0) break;
    record->ratings.push_back(entry);
  }
  // A record just read matches the file. A set flag here would make IsModified report a change and
  // cause a needless save.
  record->changed = 0;
  return record;
}

// "major[.minor]"; integer values read like atoi.
std::pair<LONG, LONG> channelNumberParts(const CString& text) {
  // "12.3" gives {12, 3} and "12" gives {12, 0}, so "12" and "12.0" count as the same number. The
  // minor part is a whole number, not a fraction: "10.10" gives {10, 10}, which sorts after
  // "10.9".
  const int stop = text.Find(u'.');
  if (stop < 0) return {_wtoi(text.GetString()), 0};
  return {_wtoi(text.Left(stop).GetString()), _wtoi(text.GetString() + stop + 1)};
}

// Accepts both kinds of slash. A bare file name gives an empty folder, and Save then creates none.
CString folderOf(const CString& path) {
  const std::u16string& text = path.str();
  const size_t separator = text.find_last_of(u"/\\");
  if (separator == std::u16string::npos) return CString();
  return CString(text.substr(0, separator));
}

// Generated names share the clock's one-second resolution: a name handed out before in this
// process, or one whose file exists, gets a counter.
CString uniqueGeneratedPath(const CString& stampedBase) {
  static std::mutex lock;
  // The file check alone is not enough: a new list has no file until its first save, so two lists
  // made within the same second would both find the name free. Names stay in the set for the life
  // of the process.
  static std::set<std::u16string> issued;
  const std::lock_guard<std::mutex> guard(lock);
  // The first try has no counter; after that come "_1", "_2" and so on until a name is free.
  for (int attempt = 0;; ++attempt) {
    CString candidate = stampedBase;
    if (attempt > 0) candidate.AppendFormat(u"_%d", attempt);
    candidate += u".xml";
    if (issued.count(candidate.str()) == 0 && !PathFileExistsW(candidate.GetString())) {
      issued.insert(candidate.str());
      return candidate;
    }
  }
}

}  // namespace

// The name must be longer than prefix and suffix together, 3 + 4 = 7 characters, so "PI_.xml"
// fails and "PI_1.xml" passes. The size test comes first because it keeps the subtraction in the
// last substr from wrapping around. Case counts: "PI_1.XML" is not a list name.
bool ProgramInfos::IsListFileName(std::u16string_view fileName) {
  constexpr std::u16string_view prefix = u"PI_";
  constexpr std::u16string_view suffix = u".xml";
  return fileName.size() > prefix.size() + suffix.size() && fileName.substr(0, prefix.size()) == prefix &&
         fileName.substr(fileName.size() - suffix.size()) == suffix;
}

CString ProgramInfos::GeneratedListFolder() { return KORVAN::UTIL::GetDocumentsFolder() + u"/Korvan"; }

// The changed flag keeps its initial 0, so a list that is created and destroyed without edits
// writes nothing.
ProgramInfos::ProgramInfos(const CString& filePath)
    : m_logger(KORVAN::LOG::GetLogger(GetClassName())), m_filePath(filePath) {
  if (m_logger) LogDebug(m_logger, u"Load an program list file frome : %s", m_filePath.GetString());
}

// Starts out changed, so even a list without programs is written on destruction unless the flag is
// cleared before. No file is created here; the path is merely reserved.
ProgramInfos::ProgramInfos() : changed(1), m_logger(KORVAN::LOG::GetLogger(GetClassName())) {
  const CString folder = GeneratedListFolder();
  const INT created = CreateFolderChain(folder.GetString());
  // An existing folder is the usual case and no error. A real failure is just logged: the list
  // still works in memory, and Save tries to create the folder again.
  if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && m_logger)
    LogError(m_logger, u"Cannot create the program list folder %s (%d)", folder.GetString(), created);
  // The stamp runs hour, minute, day, year, month, second, so sorting by file name does not sort
  // by age.
  m_filePath = uniqueGeneratedPath(KORVAN::UTIL::TimeStampText(folder + u"/PI_", u"%H%M%d%Y%m%S", u""));
  if (m_logger) LogDebug(m_logger, u"Generate New ProgramInfos(%s)", m_filePath.GetString());
}

ProgramInfos::~ProgramInfos() {
  // Saving comes first because it needs both the records and the logger, which are given up below.
  if (IsModified()) {
    if (m_logger) LogDebug(m_logger, u"Someone update the programinfos data");
    Save();
  }
  m_records.clear();
  if (m_logger) KORVAN::LOG::ReleaseLogger(m_logger);
}

// The list's flag covers header and membership; edits inside a record show in that record's own
// flag, so both have to be checked. Nothing is reset here.
BOOL ProgramInfos::IsModified() const {
  if (changed) {
    if (m_logger) LogDebug(m_logger, u"program informations updated is true");
    return TRUE;
  }
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (m_records[i]->changed) {
      if (m_logger) LogDebug(m_logger, u"baseprograminfo at %d be updated true", static_cast<int>(i));
      return TRUE;
    }
  }
  return FALSE;
}

// The record must come from new, belong to no other owner and not be null, since Sort and Save
// dereference each entry. It goes to the end; call Sort to bring it into channel order.
void ProgramInfos::Add(BaseProgramInfo* record) {
  m_records.emplace_back(record);
  changed = 1;
}

// Majors are compared first, minors on a tie: 9 < 10 < 10.2 < 10.10. Both texts are parsed again
// on each comparison.
bool ProgramInfos::CompareChannelNumber(const BaseProgramInfo& a, const BaseProgramInfo& b) {
  return channelNumberParts(a.ch) < channelNumberParts(b.ch);
}

// std::sort is not stable, so records with equal numbers, such as "5" and "5.0", may change
// places. Positions taken before the call are void, but BaseProgramInfo pointers stay valid
// because just the owning pointers move.
void ProgramInfos::Sort() {
  std::sort(m_records.begin(), m_records.end(),
            [](const auto& a, const auto& b) { return CompareChannelNumber(*a, *b); });
}

// Builds the whole plain text in memory first and hands it over in one call, so the file is not
// touched while the text is still being made.
int ProgramInfos::Save() {
  if (!IsModified()) return 1;

  std::string plain;
  // A size estimate that saves reallocations; a longer list still fits, as the string grows.
  plain.reserve(512 + m_records.size() * 1600);
  plain += "<?xml version='1.0' encoding='utf-8'?>\r\n<";
  plain += Utf16ToUtf8(kRootName);
  // Load has the same nine names. A header field added to one table and not the other is lost
  // between save and load.
  const std::pair<const char*, const CString*> attributes[] = {
      {"name", &name},     {"user", &user},       {"device", &device},
      {"type", &type},     {"subtype", &subtype}, {"country", &country},
      {"region", &region}, {"tvout", &tvout},     {"join", &join}};
  for (const auto& [attributeName, value] : attributes) {
    plain += ' ';
    plain += attributeName;
    plain += "=\"";
    XmlAppendAttributeValue(plain, xmlSafeText(value->str()));
    plain += '"';
  }
  plain += ">\n";
  for (const auto& record : m_records) appendRecord(plain, *record);
  plain += "</";
  plain += Utf16ToUtf8(kRootName);
  plain += ">\r\n";

  const CString folder = folderOf(m_filePath);
  // The result is not checked here: if the folder cannot be made, the write below fails and
  // reports it.
  if (!folder.IsEmpty()) CreateFolderChain(folder.GetString());
  const int enciphered = EncipherFromMemory(
      std::span<const BYTE>(reinterpret_cast<const BYTE*>(plain.data()), plain.size()), m_filePath.GetString(),
      kScramblerKey);
  // No flag is cleared on this path, so the list still counts as changed and the next Save tries
  // again, including the one in the destructor.
  if (!ScrambleSucceeded(enciphered)) {
    if (m_logger)
      LogError(m_logger, u"Saving program list xml file to %s failed (%d); the old file is kept",
               m_filePath.GetString(), enciphered);
    return 0;
  }
  // Both levels have to be cleared, and only after the write succeeded; one flag left set would
  // make the next Save write the file again.
  for (auto& record : m_records) record->changed = 0;
  changed = 0;
  if (m_logger) LogDebug(m_logger, u"Saving program list xml file to %s ok!!", m_filePath.GetString());
  return 1;
}

// Nothing in the list changes until the root has been found, so the failure returns leave header
// and records as they were. Records are appended, so a second successful call adds the programs
// again.
int ProgramInfos::Load() {
  std::string plain;
  const int deciphered = DecipherToMemory(m_filePath.GetString(), kScramblerKey, plain);
  // A file that cannot be read or deciphered stays where it is; only one that deciphers but does
  // not hold a list is set aside.
  if (!ScrambleSucceeded(deciphered)) {
    if (m_logger) LogError(m_logger, u"Cannot read program list %s (%d)", m_filePath.GetString(), deciphered);
    return 0;
  }

  XmlDocument document;
  if (!document.OpenBuffer(std::span<const BYTE>(reinterpret_cast<const BYTE*>(plain.data()), plain.size()))) {
    if (m_logger) LogError(m_logger, u"Open XML ERROR : %s", m_filePath.GetString());
    setAsideDamagedFile();
    return 0;
  }
  if (!document.SelectRoot(kRootName)) {
    if (m_logger) LogError(m_logger, u"XML ROOT (%s) Not Found", kRootName);
    setAsideDamagedFile();
    return 0;
  }
  const XmlElementView root = document.GetRoot().elementView();
  // These point at the members themselves. An attribute missing from the file empties its field
  // instead of keeping the old text.
  const std::pair<const char*, CString*> attributes[] = {
      {"name", &name},     {"user", &user},       {"device", &device},
      {"type", &type},     {"subtype", &subtype}, {"country", &country},
      {"region", &region}, {"tvout", &tvout},     {"join", &join}};
  for (const auto& [attributeName, value] : attributes)
    *value = Utf8ToUtf16(root.attribute(attributeName).value_or(""));
  // Only elements are records: a comment or stray text makes no phantom program.
  for (XmlElementView node = root.firstChildElement(); node; node = node.nextSiblingElement())
    m_records.push_back(readRecord(node));
  // The header fields were just overwritten from the file, so an earlier mark on the list no
  // longer applies.
  changed = 0;
  // The root and node views refer to the document, so it is released after the last of them has
  // been used; the records hold their own data.
  document.Release();
  // Sorting does not set the changed flag, so a file stored in another order is not rewritten
  // merely for that.
  Sort();
  return 1;
}

void ProgramInfos::setAsideDamagedFile() {
  // The collector takes up every file whose name holds ".xml": the new name must not.
  std::u16string base = m_filePath.str();
  const size_t separator = base.find_last_of(u"/\\");
  // Test and renaming work on the file name alone, so a folder with ".xml" in its name is left as
  // it is.
  const size_t nameStart = separator == std::u16string::npos ? 0 : separator + 1;
  if (!IsListFileName(std::u16string_view(base).substr(nameStart))) {
    // Not named as a list (a user's notes.xml, a PI_1_5.xml.bak): not ours to move.
    if (m_logger) LogError(m_logger, u"%s is not a program list; left as it is", m_filePath.GetString());
    return;
  }
  // The search restarts at the name's beginning because a removal can join a new match:
  // "PI_a.x.xmlml.xml" becomes "PI_a.xml.xml", then "PI_a.xml", then "PI_a". Each pass removes
  // four characters, so the loop ends.
  for (size_t at = base.find(u".xml", nameStart); at != std::u16string::npos; at = base.find(u".xml", nameStart))
    base.erase(at, 4);
  // An empty result is taken as failure. m_filePath keeps the old name, so a later Save of this
  // list writes to the original path.
  const CString target = SetDamagedFileAside(m_filePath, CString(base));
  if (!m_logger) return;
  if (target.IsEmpty())
    LogError(m_logger, u"Cannot set aside damaged program list %s", m_filePath.GetString());
  else
    LogError(m_logger, u"Damaged program list %s set aside as %s", m_filePath.GetString(), target.GetString());
}

}  // namespace KORVAN::PROGRAM
