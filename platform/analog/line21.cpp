/*
 * Draws caption byte pairs as line-21 waveforms and, separately, collects text from such pairs.
 * The drawing side keeps no state: DrawVbiFrame blanks a frame and has DrawLine21 fill one line in
 * each field. CaptionTextDecoder does keep state between calls to Feed, so pairs must arrive in
 * transmission order.
 */
#include "platform/analog/line21.h"

#include <cmath>
#include <cstring>

namespace {

constexpr BYTE kBlank = 16;    // black, 0 IRE on the 8-bit luma scale
constexpr BYTE kHigh = 126;    // 50 IRE: the line's logic one
constexpr double kBitRate = 503496.0;   // 32 times the line rate
constexpr double kRunInStart = 10.5e-6;  // after the leading edge of sync

}  // namespace

// Sets bit 7 when the count of ones is even: 0x41 has two and becomes 0xC1, while 0x43 has three
// and stays.
BYTE WithOddParity(BYTE sevenBits) {
  BYTE b = sevenBits & 0x7F;
  int ones = __builtin_popcount(b);
  return (ones % 2 == 0) ? static_cast<BYTE>(b | 0x80) : b;
}

bool HasOddParity(BYTE byte) { return __builtin_popcount(byte) % 2 == 1; }

void DrawLine21(BYTE* line, int samples, const BytePair& pair) {
  std::memset(line, kBlank, static_cast<size_t>(samples));
  // About 53.6 samples per bit. The run-in starts at 283.5 and the data ends near 1678, inside the
  // 1716 samples.
  const double samplesPerBit = VbiLayout::kSamplingRate / kBitRate;
  const double start = kRunInStart * VbiLayout::kSamplingRate - VbiLayout::kOffset;
  // Seven cycles of run-in, then the start bits 0 0 1, then the data.
  uint32_t bits = 0x4u | (static_cast<uint32_t>(pair.first) << 3) | (static_cast<uint32_t>(pair.second) << 11);
  const double runInEnd = start + 7 * samplesPerBit;
  const double dataEnd = runInEnd + 19 * samplesPerBit;
  for (int i = 0; i < samples; ++i) {
    const double t = i;
    double level = 0;
    if (t >= start && t < runInEnd) {
      // Starts and ends each cycle at black, so the run-in joins the zero start bits without a
      // jump.
      level = 0.5 - 0.5 * std::cos(2.0 * M_PI * (t - start) / samplesPerBit);
    } else if (t >= runInEnd && t < dataEnd) {
      // Bit 0 goes out first: a null pair packs to 0x40404.
      const int bit = static_cast<int>((t - runInEnd) / samplesPerBit);
      level = ((bits >> bit) & 1) != 0 ? 1.0 : 0.0;
    } else {
      continue;
    }
    line[i] = static_cast<BYTE>(kBlank + std::lround(level * (kHigh - kBlank)));
  }
}

void DrawVbiFrame(BYTE* frame, const BytePair& field1, const BytePair& field2) {
  std::memset(frame, kBlank, VbiLayout::kFrameBytes);
  DrawLine21(frame + VbiLayout::LineOffset(0, VbiLayout::kCaptionLine[0]), VbiLayout::kSamplesPerLine, field1);
  DrawLine21(frame + VbiLayout::LineOffset(1, VbiLayout::kCaptionLine[1]), VbiLayout::kSamplesPerLine, field2);
}

void CaptionTextDecoder::Feed(const BytePair& pair) {
  const BYTE a = pair.first & 0x7F, b = pair.second & 0x7F;
  // Returns before lastControl_ changes, so a null pair between the two copies of a control code
  // does not hide the repeat.
  if (a == 0 && b == 0) return;
  if (a >= 0x10 && a <= 0x1F) {
    // Control codes come twice; the second copy is the same command.
    if (lastControl_ == pair) {
      // Forgotten after one match, so a third copy counts as a new command.
      lastControl_ = {0, 0};
      return;
    }
    lastControl_ = pair;
    currentChannel_ = a >= 0x18 ? 2 : 1;
    // The channel switch stays in force, so text is skipped until a control code names our channel
    // again.
    if (currentChannel_ != channel_) return;
    const bool misc = (a == 0x14 || a == 0x1C) && b >= 0x20 && b <= 0x2F;
    if (misc && (b == 0x2D || b == 0x2F || b == 0x2C)) {  // carriage return, end of caption, erase
      if (!current_.empty()) lines_.push_back(current_);
      current_.clear();
    }
    return;
  }
  lastControl_ = {0, 0};
  if (currentChannel_ != channel_) return;
  if (a >= 0x20) current_ += static_cast<char>(a);
  // A zero second byte, as after a text of odd length, adds nothing.
  if (b >= 0x20) current_ += static_cast<char>(b);
}

std::vector<std::string> CaptionTextDecoder::Lines(bool flush) const {
  std::vector<std::string> out = lines_;
  // Works on a copy, so asking for the unfinished line does not end it.
  if (flush && !current_.empty()) out.push_back(current_);
  return out;
}
