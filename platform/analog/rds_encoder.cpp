/*
 * Builds a repeating RDS group sequence from a small text script. ParseRdsScript checks the
 * key=value lines and fills an RdsScript; the RdsEncoder constructor turns that into two group
 * lists, one with an extra group about another network. GroupAt then picks a group by its index
 * alone, so callers may ask in any order, and GroupsBy tells how many groups fit in an elapsed
 * time. RdsGroupAsV4l2Blocks puts a group into the byte form of a V4L2 radio node.
 */
#include "platform/analog/rds_encoder.h"

#include <cstdlib>
#include <sstream>

namespace {

// Type in bits 15-12, version in 11, TP in 10, PTY in 9-5. Type 2 version B with TP, PTY 10 and
// low bits 3 gives 0x2D43.
uint16_t BlockB(int type, bool versionB, const RdsScript& s, uint16_t low5) {
  return static_cast<uint16_t>((type << 12) | (versionB ? 0x800 : 0) | (s.tp ? 0x400 : 0) | ((s.pty & 0x1F) << 5) |
                               (low5 & 0x1F));
}

// First character in the high byte, spaces past the end: "ABC" at 2 gives 0x4320.
uint16_t Pair(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(i < text.size() ? text[i] : ' '); };
  return static_cast<uint16_t>((byte(at) << 8) | byte(at + 1));
}

// The text padded with spaces to whole segments; a RadioText shorter than its buffer ends with
// a carriage return (the end mark receivers look for), a name is only padded.
std::string Segmented(std::string text, size_t capacity, size_t segment, bool endMark) {
  if (text.size() > capacity) text.resize(capacity);
  // The mark goes in before the padding: "HELLO" in segments of 4 becomes 8 characters, the sixth
  // being the mark. A full text has no room for it and gets none.
  if (endMark && text.size() < capacity) text += '\r';
  while (text.size() % segment != 0) text += ' ';
  return text;
}

bool ParseHex(const std::string& value, unsigned long limit, unsigned long* out) {
  if (value.empty()) return false;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(value.c_str(), &end, 16);
  // The whole value must parse. The limit bounds the number, not the digits, so "1F" passes as
  // 0x001F.
  if (*end != '\0' || parsed > limit) return false;
  *out = parsed;
  return true;
}

}  // namespace

std::optional<RdsScript> ParseRdsScript(const std::string& text, std::string* fault) {
  RdsScript script;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) -> std::optional<RdsScript> {
    if (fault != nullptr) *fault = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so a fault names the line as an editor shows it.
    ++number;
    // A '#' cuts the line anywhere, even inside a text value.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return fail("no '='");
    const std::string key = line.substr(0, equals);
    // Split at the first '=', so later ones belong to the value. Spaces next to it are kept, and
    // "PI =" is an unknown key.
    const std::string value = line.substr(equals + 1);
    unsigned long n = 0;
    if (key == "PI") {
      if (!ParseHex(value, 0xFFFF, &n)) return fail("PI is four hexadecimal digits");
      script.pi = static_cast<uint16_t>(n);
    } else if (key == "ECC") {
      if (!ParseHex(value, 0xFF, &n)) return fail("ECC is two hexadecimal digits");
      script.ecc = static_cast<uint8_t>(n);
    } else if (key == "PTY") {
      char* end = nullptr;
      n = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n > 31) return fail("PTY is 0 to 31");
      script.pty = static_cast<uint8_t>(n);
    } else if (key == "TP" || key == "TA" || key == "RTB") {
      if (value != "0" && value != "1") return fail(key + " is 0 or 1");
      (key == "TP" ? script.tp : key == "TA" ? script.ta : script.radioTextB) = value == "1";
    } else if (key == "PS" || key == "PTYN") {
      if (value.size() > 8) return fail(key + " has at most 8 characters");
      (key == "PS" ? script.ps : script.ptyn) = value;
    } else if (key == "RT") {
      if (value.size() > 64) return fail("RT has at most 64 characters");
      script.radioText = value;
    } else {
      return fail("unknown item " + key);
    }
  }
  // Checked after the loop because RTB may come before or after RT.
  if (script.radioTextB && script.radioText.size() > 32) return fail("RT in 2B groups has at most 32 characters");
  return script;
}

// The order of the pushes is the order of sending, and an empty item adds no groups.
RdsEncoder::RdsEncoder(RdsScript script) : script_(std::move(script)) {
  const RdsScript& s = script_;
  const uint16_t pi = s.pi;
  if (!s.ps.empty()) {
    const std::string ps = Segmented(s.ps, 8, 8, false);  // always all 8
    for (uint16_t segment = 0; segment < 4; ++segment) {
      // 0A: TA in bit 4, music in bit 3, segment in bits 1-0; block C carries "no AF" (224, 205).
      const uint16_t b = BlockB(0, false, s, static_cast<uint16_t>((s.ta ? 0x10 : 0) | 0x08 | segment));
      plain_.push_back({pi, b, 0xE0CD, Pair(ps, segment * 2u)});
    }
  }
  if (!s.radioText.empty()) {
    if (s.radioTextB) {
      const std::string rt = Segmented(s.radioText, 32, 2, true);
      // Two characters a group here, four in the other version, so either needs at most 16
      // segments and the number fits in four bits.
      for (uint16_t segment = 0; segment * 2u < rt.size(); ++segment)
        plain_.push_back({pi, BlockB(2, true, s, segment), pi, Pair(rt, segment * 2u)});
    } else {
      const std::string rt = Segmented(s.radioText, 64, 4, true);
      for (uint16_t segment = 0; segment * 4u < rt.size(); ++segment)
        plain_.push_back({pi, BlockB(2, false, s, segment), Pair(rt, segment * 4u), Pair(rt, segment * 4u + 2)});
    }
  }
  // Tests whether an ECC was given, so a value of 0 is still sent.
  if (s.ecc) {
    // Variant 0 (paging 0) with the ECC; a programme item number on day 1 keeps the group valid.
    plain_.push_back({pi, BlockB(1, false, s, 0), static_cast<uint16_t>(*s.ecc), 0x0800});
  }
  if (!s.ptyn.empty()) {
    const std::string ptyn = Segmented(s.ptyn, 8, 8, false);
    for (uint16_t segment = 0; segment < 2; ++segment)
      plain_.push_back({pi, BlockB(10, false, s, segment), Pair(ptyn, segment * 4u), Pair(ptyn, segment * 4u + 2)});
  }
  // Added whatever the script holds, so plain_ has at least one group and GroupAt neither divides
  // by zero nor takes the front of an empty list.
  plain_.push_back({pi, BlockB(15, false, s, s.ta ? 0x10 : 0), 0, 0});
  // Copied once plain_ is complete; groups added to plain_ later would be missing here.
  withEon_ = plain_;
  // Another network (PI 0xC2FF) announcing traffic: TA in C bit 0 under variant 13.
  withEon_.push_back({pi, BlockB(14, false, s, 13), 0x0001, 0xC2FF});
}

RdsGroup RdsEncoder::GroupAt(uint64_t n) const {
  // Cycles 0-2 plain, cycle 3 with the 14A, and so on.
  const uint64_t block = 3 * plain_.size() + withEon_.size();
  // With only a PS, plain_ has 5 groups and withEon_ 6, so a block is 21: index 20 is the 14A and
  // 21 starts over.
  uint64_t rest = n % block;
  for (int cycle = 0; cycle < 4; ++cycle) {
    const std::vector<RdsGroup>& groups = Cycle(cycle);
    if (rest < groups.size()) return groups[static_cast<size_t>(rest)];
    rest -= groups.size();
  }
  return plain_.front();
}

// 1187.5 bits a second at 104 bits a group, rounded down: 87 ms gives 0, 88 ms gives 1, 1000 ms
// gives 11. Pass the total time, as rounding each step would lose groups.
uint64_t RdsEncoder::GroupsBy(uint64_t elapsedMs) { return elapsedMs * 11875 / 1040000; }

std::array<uint8_t, 12> RdsGroupAsV4l2Blocks(const RdsGroup& group) {
  std::array<uint8_t, 12> bytes{};
  for (size_t i = 0; i < 4; ++i) {
    // Low byte first: 0xC2FF in block A becomes FF C2 00.
    bytes[i * 3] = static_cast<uint8_t>(group[i] & 0xFF);
    bytes[i * 3 + 1] = static_cast<uint8_t>(group[i] >> 8);
    bytes[i * 3 + 2] = static_cast<uint8_t>(i);  // block A-D, no error
  }
  return bytes;
}
