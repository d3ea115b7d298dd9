// The RDS of a virtual FM station: a script of the few items a receiver shows (PI, PTY, TP, TA,
// PS, RadioText, PTYN, ECC) encoded as IEC 62106 groups of four 16-bit blocks, at 11.4 groups a
// second (1187.5 bit/s, 104 bits a group), on the card's clock.
//
// Script text, one item a line, "KEY=VALUE" ('#' starts a comment):
//   PI=C201  PTY=10  TP=1  TA=0  PS=CORVEXA  RT=Now playing ...  RTB=1 (RadioText as 2B)
//   PTYN=Pop  ECC=E1
// PI, ECC in hexadecimal; PS up to 8 characters, RT up to 64 (32 with RTB), PTYN up to 8, all
// 8-bit (the RDS character set's ASCII part).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RdsScript {
  uint16_t pi = 0;
  uint8_t pty = 0;
  bool tp = false;
  bool ta = false;
  std::string ps;
  std::string radioText;
  bool radioTextB = false;  // 2B groups, 32 characters
  std::string ptyn;
  std::optional<uint8_t> ecc;
};

// A script from its text; empty when a line does not parse (the reason in `fault`).
std::optional<RdsScript> ParseRdsScript(const std::string& text, std::string* fault = nullptr);

// One group: blocks A, B, C, D.
using RdsGroup = std::array<uint16_t, 4>;

inline constexpr double kRdsGroupsPerSecond = 1187.5 / 104.0;

// The groups of one script in the order the station sends them, again and again: per cycle the
// four 0A segments (PS), the RadioText segments (2A or 2B), 1A variant 0 when there is an ECC,
// the PTYN's two 10A segments when there is a PTYN, a 15A, and every fourth cycle a 14A
// variant 13 (another network's TA, which a receiver must not take for its own).
class RdsEncoder {
 public:
  explicit RdsEncoder(RdsScript script);

  const std::vector<RdsGroup>& Cycle(int index) const { return index % 4 == 3 ? withEon_ : plain_; }
  // The n-th group the station sends from its start.
  RdsGroup GroupAt(uint64_t n) const;
  // How many groups have been sent `elapsedMs` after the start.
  static uint64_t GroupsBy(uint64_t elapsedMs);
  const RdsScript& Script() const { return script_; }

 private:
  RdsScript script_;
  std::vector<RdsGroup> plain_;
  std::vector<RdsGroup> withEon_;
};

// A group as a V4L2 radio node hands it: four 3-byte blocks (LSB, MSB, block number).
std::array<uint8_t, 12> RdsGroupAsV4l2Blocks(const RdsGroup& group);

CORVEXA_EXPORT_END
