// A channel's caption script and the line-21 byte pairs it airs. The script is text, one
// command a line ('#' starts a comment):
//
//   rating TV-PG DL        XDS content advisory (TV-Y, TV-Y7, TV-G, TV-PG, TV-14, TV-MA with
//                          D, L, S, V, FV; or MPA G, PG, PG-13, R, NC-17, X)
//   program Evening News   XDS program name
//   at 1.5 Hello there     a roll-up caption line shown 1.5 s into the loop (CC1)
//   at2 1.5 Hallo          the same on the second caption channel (CC2)
//   loop 10                the script repeats every 10 s (default: 2 s after the last caption)
//
// Captions go on field 1 (CC1 and CC2, roll-up two lines), XDS on field 2; one pair per field and
// frame.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>
#include <string>
#include <vector>

#include "platform/analog/line21.h"

struct CaptionCue {
  double seconds = 0;
  std::string text;
  int channel = 1;  // 1 CC1, 2 CC2
};

struct CaptionScript {
  std::vector<CaptionCue> cues;
  std::string programName;
  // The two XDS content-advisory characters without parity, or none.
  std::optional<BytePair> advisory;
  double loopSeconds = 0;

  // nullopt with `error` set (line number and why) for a script that cannot air.
  static std::optional<CaptionScript> Parse(const std::string& text, std::string* error);
  static std::optional<CaptionScript> Load(const std::string& path, std::string* error);
};

// The advisory characters for a rating text ("TV-PG DL", "PG-13"); nullopt when unknown.
std::optional<BytePair> ContentAdvisoryFor(const std::string& rating);

// The pairs for one loop of the script at a frame duration (100-ns units).
class CaptionSchedule {
 public:
  CaptionSchedule() = default;
  CaptionSchedule(const CaptionScript& script, LONGLONG frameDuration);

  BytePair Field1(uint64_t frame) const { return At(field1_, frame); }
  BytePair Field2(uint64_t frame) const { return At(field2_, frame); }
  size_t LoopFrames() const { return field1_.size(); }

 private:
  static BytePair At(const std::vector<BytePair>& pairs, uint64_t frame) {
    return pairs.empty() ? BytePair{} : pairs[frame % pairs.size()];
  }
  std::vector<BytePair> field1_, field2_;
};

CORVEXA_EXPORT_END
