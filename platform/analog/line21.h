// Line 21 (EIA-608): byte pairs with odd parity, their waveform on a raw VBI line, and the raw
// VBI frame layout the capture pin's VBI samples use (8-bit luma, 27 MHz, 1716 samples from the
// leading edge of line sync, lines 10-21 of field 1 then 273-284 of field 2).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/win32/types.h"

struct BytePair {
  BYTE first = 0x80, second = 0x80;  // a null pair with parity
  bool operator==(const BytePair&) const = default;
};

BYTE WithOddParity(BYTE sevenBits);
bool HasOddParity(BYTE byte);

struct VbiLayout {
  static constexpr int kSamplingRate = 27000000;
  static constexpr int kSamplesPerLine = 1716;
  static constexpr int kOffset = 0;
  static constexpr int kFirstLine[2] = {10, 273};
  static constexpr int kLinesPerField = 12;
  static constexpr int kCaptionLine[2] = {21, 284};
  static constexpr size_t kFrameBytes = static_cast<size_t>(kSamplesPerLine) * kLinesPerField * 2;
  static constexpr size_t LineOffset(int field, int line) {
    return static_cast<size_t>(field * kLinesPerField + (line - kFirstLine[field])) * kSamplesPerLine;
  }
};

// Blank (black) lines with the caption waveform of each field on its line 21.
void DrawVbiFrame(BYTE* frame, const BytePair& field1, const BytePair& field2);
// One line 21: clock run-in, start bits, 16 data bits, least significant bit first.
void DrawLine21(BYTE* line, int samples, const BytePair& pair);

// Collects the text of one field-1 caption channel (CC1 by default): printable pairs append, a
// carriage return or an end of caption ends a line; the repeated copy of a control code is
// ignored. Text follows the channel the last control code named.
class CaptionTextDecoder {
 public:
  explicit CaptionTextDecoder(int channel = 1) : channel_(channel) {}
  void Feed(const BytePair& pair);
  // The finished lines (and the one being written, when `flush`).
  std::vector<std::string> Lines(bool flush = true) const;

 private:
  std::vector<std::string> lines_;
  std::string current_;
  BytePair lastControl_{0, 0};
  int channel_;
  int currentChannel_ = 1;
};

CORVEXA_EXPORT_END
