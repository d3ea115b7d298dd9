// WST teletext for the virtual card's 625-line VBI: pages as 42-byte packets (Hamming 8/4
// addresses, odd-parity text) and their raw VBI lines drawn by libzvbi, in the layout the VBI
// pin uses on 625-line channels (8-bit luma, 27 MHz, 1728 samples from the leading edge of
// sync, lines 7-22 of field 1 then 320-335 of field 2).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <string>
#include <vector>

#include "platform/win32/types.h"

struct Vbi625Layout {
  static constexpr int kSamplingRate = 27000000;
  static constexpr int kSamplesPerLine = 1728;
  static constexpr int kFirstLine[2] = {7, 320};
  static constexpr int kLinesPerField = 16;
  static constexpr size_t kFrameBytes = static_cast<size_t>(kSamplesPerLine) * kLinesPerField * 2;
};

using TeletextPacket = std::array<BYTE, 42>;

// Page `page` (0x00-0x99, BCD) of magazine 1-8: a header packet carrying `header` (32
// characters) and one packet per row (40 characters), rows from 1.
std::vector<TeletextPacket> TeletextPage(int magazine, int page, const std::string& header,
                                         const std::vector<std::string>& rows);

// Blank lines with the packets on the first lines of both fields (at most 32 a frame).
void DrawTeletextVbiFrame(BYTE* frame, const std::vector<TeletextPacket>& packets);

CORVEXA_EXPORT_END
