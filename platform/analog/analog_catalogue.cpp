/*
 * Turns the catalogue's XML into AnalogCard records and answers which channel or station a tuned
 * frequency reaches. DefaultAnalogCards goes through LoadAnalogCards and falls back to
 * BuiltInAnalogCard when no card came back. A bad card or channel is logged and dropped on its
 * own, while a file that does not parse yields no cards at all. ChannelAt and StationAt both use
 * StrengthAtOffset as their range test, so what they find has a strength of at least 1.
 */
#include "platform/analog/analog_catalogue.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/analog/analog_interfaces.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

void Log(const std::string& text) { OutputDebugStringA(("[Analog][Catalogue] " + text + "\n").c_str()); }

constexpr const char* kBuiltInScript = R"(# The built-in card's captions.
program Corvexa Test Card
rating TV-PG DL
at 0.2 CORVEXA TEST CARD
at 1.0 CAPTIONS ON LINE 21
at2 1.6 SECOND CAPTION CHANNEL
loop 3
)";

// The built-in FM station's RDS: a British PI (country C) with its ECC, so the country shows.
constexpr const char* kBuiltInRds = R"(# The built-in station's RDS.
PI=C201
PTY=10
TP=1
TA=0
PS=CORVEXA
RT=Corvexa FM: the 440 Hz test tone
PTYN=Tones
ECC=E1
)";

}  // namespace

namespace {
// Subtracts the smaller from the larger, because an unsigned difference below zero would wrap to a
// huge distance.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }
}  // namespace

LONG StrengthAtOffset(uint32_t offsetKHz, uint32_t captureKHz) {
  // A zero range accepts only an exact hit, and returning here also keeps the division below from
  // dividing by zero.
  if (captureKHz == 0) return offsetKHz == 0 ? 100 : 0;
  if (offsetKHz >= captureKHz) return 0;
  // The loss is rounded up, so any offset costs at least one point. With a range of 250, offset 1
  // gives 100 - 1 = 99, offset 125 gives 50, offset 247 gives 1, and 248 already gives 0. The
  // 64-bit constant keeps the product from overflowing 32 bits.
  return static_cast<LONG>(100 - (100ull * offsetKHz + captureKHz - 1) / captureKHz);
}

// Skips channels without a frequency and those at strength 0, then keeps the nearest; on a tie the
// earlier entry wins because the comparison is strict. The pointer goes into the channels vector,
// so it is valid only while that vector is unchanged.
const AnalogChannel* AnalogCard::ChannelAt(uint32_t frequencyKHz) const {
  const AnalogChannel* nearest = nullptr;
  for (const auto& c : channels) {
    if (c.frequencyKHz == 0 || StrengthAtOffset(Distance(c.frequencyKHz, frequencyKHz), captureKHz) == 0) continue;
    if (!nearest || Distance(c.frequencyKHz, frequencyKHz) < Distance(nearest->frequencyKHz, frequencyKHz)) nearest = &c;
  }
  return nearest;
}

const AnalogRadioStation* AnalogCard::StationAt(uint32_t frequencyKHz) const {
  const AnalogRadioStation* nearest = nullptr;
  for (const auto& s : radio) {
    // Stations use the fixed FM range, not the card's captureKHz: 98199 still reaches a station at
    // 98100 with strength 1, and 98200 does not.
    if (s.frequencyKHz == 0 || StrengthAtOffset(Distance(s.frequencyKHz, frequencyKHz), kFmCaptureKHz) == 0) continue;
    if (!nearest || Distance(s.frequencyKHz, frequencyKHz) < Distance(nearest->frequencyKHz, frequencyKHz)) nearest = &s;
  }
  return nearest;
}

// Looks up by number alone, so it can return a channel that has no signal. With duplicate numbers
// the first one wins.
const AnalogChannel* AnalogCard::Channel(LONG number) const {
  for (const auto& c : channels)
    if (c.number == number) return &c;
  return nullptr;
}

// The match is exact, including case: "PAL-B" is known, "pal-b" gives no value.
std::optional<LONG> AnalogStandardFromName(const std::string& name) {
  static const std::map<std::string, LONG> kNames = {
      {"NTSC-M", AnalogVideo_NTSC_M},   {"NTSC-M-J", AnalogVideo_NTSC_M_J}, {"NTSC-433", AnalogVideo_NTSC_433},
      {"PAL-B", AnalogVideo_PAL_B},     {"PAL-D", AnalogVideo_PAL_D},       {"PAL-G", AnalogVideo_PAL_G},
      {"PAL-H", AnalogVideo_PAL_H},     {"PAL-I", AnalogVideo_PAL_I},       {"PAL-M", AnalogVideo_PAL_M},
      {"PAL-N", AnalogVideo_PAL_N},     {"PAL-60", AnalogVideo_PAL_60},     {"SECAM-B", AnalogVideo_SECAM_B},
      {"SECAM-D", AnalogVideo_SECAM_D}, {"SECAM-G", AnalogVideo_SECAM_G},   {"SECAM-K", AnalogVideo_SECAM_K},
      {"SECAM-L", AnalogVideo_SECAM_L}, {"PAL-N-COMBO", AnalogVideo_PAL_N_COMBO}};
  auto it = kNames.find(name);
  if (it == kNames.end()) return std::nullopt;
  return it->second;
}

std::vector<AnalogCard> LoadAnalogCards(const std::string& path) {
  std::vector<AnalogCard> cards;
  std::error_code ec;
  // A missing file is normal and returns silently; the error code overload keeps a failed check
  // from throwing.
  if (!std::filesystem::exists(path, ec)) return cards;
  pugi::xml_document doc;
  if (pugi::xml_parse_result parsed = doc.load_file(path.c_str()); !parsed) {
    Log("cannot read " + path + ": " + parsed.description());
    return cards;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (pugi::xml_node c : doc.child("VirtualTuners").children("AnalogCard")) {
    // BuiltIn replaces the whole entry, so its other attributes and children are not read.
    if (c.attribute("BuiltIn").as_bool(false)) {
      cards.push_back(BuiltInAnalogCard());
      continue;
    }
    AnalogCard card;
    card.name = Utf8ToUtf16(c.attribute("Name").as_string());
    // A missing Standard means NTSC-M, but one that is present and unknown drops the card.
    auto standard = AnalogStandardFromName(c.attribute("Standard").as_string("NTSC-M"));
    if (card.name.empty() || !standard) {
      Log("analog card \"" + Utf16ToUtf8(card.name) + "\" has no name or an unknown standard: skipped");
      continue;
    }
    card.standard = *standard;
    card.paced = c.attribute("Paced").as_bool(true);
    card.captureKHz = c.attribute("CaptureKHz").as_uint(250);
    card.lockMs = c.attribute("LockMs").as_uint(0);
    const std::string product = c.attribute("Product").as_string("a001");
    const int field = c.attribute("CaptionField").as_int(1);
    // The product ends up in the device path, so its form is checked strictly: "a001" passes,
    // "A001" and "a01" do not.
    const bool hex = product.size() == 4 && std::all_of(product.begin(), product.end(), [](unsigned char ch) {
      return std::isdigit(ch) || (ch >= 'a' && ch <= 'f');
    });
    if (!hex || (field != 1 && field != 2)) {
      Log("analog card \"" + Utf16ToUtf8(card.name) + "\": Product must be four lower-case hex digits and CaptionField 1 or 2: skipped");
      continue;
    }
    card.product = product;
    card.captionField = field;
    for (pugi::xml_node ch : c.children("Channel")) {
      AnalogChannel channel;
      channel.number = ch.attribute("Number").as_int(0);
      channel.frequencyKHz = ch.attribute("Frequency").as_uint(0);
      channel.toneHz = ch.attribute("Tone").as_double(1000);
      const std::string label = "channel " + std::to_string(channel.number);
      // Without the attribute the standard stays 0, which stands for the card's own.
      if (const char* name = ch.attribute("Standard").as_string(); *name) {
        auto s = AnalogStandardFromName(name);
        if (!s) {
          Log(label + ": unknown standard \"" + std::string(name) + "\": skipped");
          continue;
        }
        channel.standard = *s;
      }
      if (std::string script = ch.attribute("Script").as_string(); !script.empty()) {
        std::filesystem::path file = script;
        if (file.is_relative()) file = folder / file;
        std::string error;
        auto parsed = CaptionScript::Load(file.string(), &error);
        if (!parsed) {
          Log(label + ": script " + file.string() + ": " + error + ": skipped");
          continue;
        }
        channel.script = std::make_shared<const CaptionScript>(std::move(*parsed));
      }
      card.channels.push_back(std::move(channel));
    }
    for (pugi::xml_node r : c.children("Radio")) {
      AnalogRadioStation station{r.attribute("Frequency").as_uint(0), r.attribute("Tone").as_double(440),
                                 r.attribute("Stereo").as_bool(true), nullptr};
      if (std::string rds = r.attribute("Rds").as_string(); !rds.empty()) {
        std::filesystem::path file = rds;
        if (file.is_relative()) file = folder / file;
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading through stream buffer iterators leaves the stream's state alone, so this still
        // tells whether the file opened. An empty file counts as read and goes to the parser.
        std::string error = in ? "" : "cannot be read";
        std::optional<RdsScript> script = in ? ParseRdsScript(text, &error) : std::nullopt;
        if (script) {
          station.rds = std::make_shared<const RdsEncoder>(std::move(*script));
        } else {
          Log("station " + std::to_string(station.frequencyKHz) + ": RDS script " + file.string() + ": " + error +
              ": sent without RDS");
        }
      }
      // Unlike a channel with a bad script, a station is kept when its RDS fails; its rds pointer
      // just stays null.
      card.radio.push_back(std::move(station));
    }
    cards.push_back(std::move(card));
  }
  return cards;
}

AnalogCard BuiltInAnalogCard() {
  AnalogCard card;
  card.name = u"Corvexa Virtual Analog TV";
  card.standard = AnalogVideo_NTSC_M;
  // The parse results here and for the RDS below are dereferenced without a test, so both built-in
  // texts must stay parseable when edited. All five channels share this one script object.
  auto script = std::make_shared<const CaptionScript>(*CaptionScript::Parse(kBuiltInScript, nullptr));
  // US broadcast picture carriers.
  const std::pair<LONG, uint32_t> kChannels[] = {{2, 55250}, {3, 61250}, {4, 67250}, {5, 0}, {6, 83250}};
  // The tone rises by 220 Hz per entry, from 440 on channel 2 to 1320 on channel 6, so each
  // channel sounds different.
  double tone = 440;
  for (auto [number, frequency] : kChannels) {
    card.channels.push_back({number, frequency, 0, tone, script});
    tone += 220;
  }
  card.radio.push_back({98100, 440, true, std::make_shared<const RdsEncoder>(*ParseRdsScript(kBuiltInRds))});
  return card;
}

std::vector<AnalogCard> DefaultAnalogCards() {
  auto cards = LoadAnalogCards(VirtualCatalogue::DefaultPath());
  // Covers a missing file, one that does not parse, and one whose analog cards were all skipped.
  if (cards.empty()) cards.push_back(BuiltInAnalogCard());
  return cards;
}
