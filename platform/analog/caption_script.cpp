#include "platform/analog/caption_script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

BytePair Pair(BYTE a, BYTE b) { return {WithOddParity(a), WithOddParity(b)}; }

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Field-2 XDS packet: start, type, characters, end, checksum making the 7-bit sum zero.
std::vector<BytePair> XdsPacket(BYTE startClass, BYTE type, const std::string& chars) {
  std::vector<BYTE> bytes = {startClass, type};
  for (char c : chars) bytes.push_back(static_cast<BYTE>(c) & 0x7F);
  // Padding to an even count here puts the end byte first in its pair and the checksum second.
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  bytes.push_back(0x0F);
  int sum = 0;
  for (BYTE b : bytes) sum += b;
  // For type 3 and "AB" the bytes 01 03 41 42 0F sum to 150, so the checksum is 128 - 22 = 106 and
  // the total 256. The outer modulo turns 128 into 0 when the sum is already a multiple of 128.
  // Parity is added afterwards and does not count.
  bytes.push_back(static_cast<BYTE>((128 - sum % 128) % 128));
  std::vector<BytePair> pairs;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) pairs.push_back(Pair(bytes[i], bytes[i + 1]));
  return pairs;
}

}  // namespace

std::optional<BytePair> ContentAdvisoryFor(const std::string& rating) {
  std::istringstream in(rating);
  std::string name, flags;
  in >> name >> flags;
  static const std::map<std::string, int> kTv = {{"TV-Y", 1}, {"TV-Y7", 2}, {"TV-G", 3},
                                                 {"TV-PG", 4}, {"TV-14", 5}, {"TV-MA", 6}};
  static const std::map<std::string, int> kMpa = {{"G", 1}, {"PG", 2}, {"PG-13", 3}, {"R", 4}, {"NC-17", 5}, {"X", 6}};
  if (auto tv = kTv.find(name); tv != kTv.end()) {
    BYTE first = 0x40 | 0x08;  // a1 a0 = 0 1: U.S. TV parental guidelines
    // "TV-PG DL" starts as 0x48 and 0x44; D then makes the first 0x68 and L makes the second 0x4C.
    BYTE second = 0x40 | static_cast<BYTE>(tv->second);
    for (size_t i = 0; i < flags.size(); ++i) {
      const char f = flags[i];
      // The two-letter flag is tested before the single letters because F alone is refused. It
      // shares its bit with V.
      if (f == 'F' && i + 1 < flags.size() && flags[i + 1] == 'V') {
        if (tv->second != 2) return std::nullopt;  // fantasy violence belongs to TV-Y7 alone
        second |= 0x20;
        ++i;
      } else if (f == 'D') {
        first |= 0x20;
      } else if (f == 'V') {
        second |= 0x20;
      } else if (f == 'S') {
        second |= 0x10;
      } else if (f == 'L') {
        second |= 0x08;
      } else {
        return std::nullopt;
      }
    }
    return BytePair{first, second};
  }
  // A film rating takes no content letters, so "R V" is unknown while "PG-13" gives 0x43 and 0x40.
  if (auto mpa = kMpa.find(name); mpa != kMpa.end() && flags.empty())
    return BytePair{static_cast<BYTE>(0x40 | mpa->second), 0x40};
  return std::nullopt;
}

std::optional<CaptionScript> CaptionScript::Parse(const std::string& text, std::string* error) {
  CaptionScript script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the script as its
    // writer sees it.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find_first_of(" \t");
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space));
    if (command == "rating") {
      script.advisory = ContentAdvisoryFor(rest);
      if (!script.advisory) return fail("unknown rating \"" + rest + "\"");
    } else if (command == "program") {
      if (rest.empty() || rest.size() > 32) return fail("program name must have 1 to 32 characters");
      script.programName = rest;
    } else if (command == "at" || command == "at2" || command == "loop") {
      std::istringstream args(rest);
      double seconds = -1;
      args >> seconds;
      if (!args || !std::isfinite(seconds) || seconds < 0 || seconds > 3600) return fail("bad time in \"" + line + "\"");
      if (command == "loop") {
        script.loopSeconds = seconds;
        continue;
      }
      std::string caption;
      std::getline(args, caption);
      caption = Trim(caption);
      if (caption.empty() || caption.size() > 32) return fail("a caption line has 1 to 32 characters");
      for (char c : caption)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
          return fail("caption characters are printable ASCII");
      script.cues.push_back({seconds, caption, command == "at2" ? 2 : 1});
    } else {
      return fail("unknown command \"" + command + "\"");
    }
  }
  double last = 0;
  for (const auto& cue : script.cues) last = std::max(last, cue.seconds);
  // Zero means no loop time was given, so "loop 0" also gets the default. A last cue at 1.5 s
  // gives 3.5 s, and a script without cues loops every 2 s.
  if (script.loopSeconds == 0) script.loopSeconds = last + 2;
  if (script.loopSeconds <= last) return fail("the loop ends before the last caption");
  return script;
}

std::optional<CaptionScript> CaptionScript::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), error);
}

CaptionSchedule::CaptionSchedule(const CaptionScript& script, LONGLONG frameDuration) {
  const double fps = 10000000.0 / static_cast<double>(frameDuration);
  // Rounded up so the loop is never cut short: 3.5 s at 333667 units a frame is 104.9, hence 105
  // frames. The frame duration must be above zero.
  const size_t frames = std::max<size_t>(1, static_cast<size_t>(std::ceil(script.loopSeconds * fps)));
  field1_.assign(frames, BytePair{});
  field2_.assign(frames, BytePair{});
  // Each cue: roll-up two lines, carriage return, then the text two characters a pair; a cue
  // that would overlap the one before starts after it. The control codes name the channel: the
  // text that follows belongs to it.
  size_t next = 0;
  auto sorted = script.cues;
  // Stable, so cues with the same time air in script order.
  std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.seconds < b.seconds; });
  for (const auto& cue : sorted) {
    const BYTE control = cue.channel == 2 ? 0x1C : 0x14;
    std::vector<BytePair> pairs = {Pair(control, 0x25), Pair(control, 0x25), Pair(control, 0x2D), Pair(control, 0x2D)};
    for (size_t i = 0; i < cue.text.size(); i += 2)
      pairs.push_back(Pair(static_cast<BYTE>(cue.text[i]), i + 1 < cue.text.size() ? static_cast<BYTE>(cue.text[i + 1]) : 0));
    // "Hello there" at 1.5 s and 29.97 frames/s starts at frame 45 and takes 4 control and 6 text
    // pairs, so the next cue can start at frame 55 at the earliest.
    size_t at = std::max(next, static_cast<size_t>(std::lround(cue.seconds * fps)));
    for (const auto& p : pairs) {
      // Text that reaches the end of the loop is cut there; it does not wrap round onto the first
      // frames.
      if (at >= frames) break;
      field1_[at++] = p;
    }
    next = at;
  }
  // XDS on field 2: the packets back to back from the start of the loop, repeated each second.
  std::vector<BytePair> xds;
  if (!script.programName.empty()) {
    auto p = XdsPacket(0x01, 0x03, script.programName);
    xds.insert(xds.end(), p.begin(), p.end());
  }
  if (script.advisory) {
    std::string chars = {static_cast<char>(script.advisory->first), static_cast<char>(script.advisory->second)};
    auto p = XdsPacket(0x01, 0x05, chars);
    xds.insert(xds.end(), p.begin(), p.end());
  }
  if (xds.empty()) return;
  // The name "Evening News" takes 8 pairs and a rating 3, so 11 pairs repeat every 30 frames at
  // 29.97 frames/s. The other bound leaves at least four frames between copies at low frame rates.
  const size_t period = std::max(xds.size() + 4, static_cast<size_t>(std::lround(fps)));
  // Only whole copies are written, so a loop shorter than the packets carries no XDS.
  for (size_t start = 0; start + xds.size() <= frames; start += period)
    for (size_t i = 0; i < xds.size(); ++i) field2_[start + i] = xds[i];
}
