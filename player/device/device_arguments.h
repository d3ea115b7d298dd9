// Argument kinds of device operations that are not plain numbers: the on-screen item words, the
// record lists the graph objects hand out as task-memory arrays, copied into owned vectors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace KORVAN::DEVICE {

// One word of an on-screen item call: a number or an address, passed to the renderer's image
// mixer as it comes (what it means is the mixer's).
struct OsdArg {
  LONG_PTR value = 0;
  OsdArg() = default;
  OsdArg(LONG_PTR word) : value(word) {}
  OsdArg(INT word) : value(word) {}
  OsdArg(std::nullptr_t) {}
  template <class T>
  OsdArg(T* address) : value(reinterpret_cast<LONG_PTR>(address)) {}
};

// A Windows Media system profile entry as the graph objects report it (1588 bytes).
using WmfProfileRecord = std::array<BYTE, 1588>;
// A packed 18-byte wave-format entry of an audio compressor.
using WaveFormatRecord = std::array<BYTE, 18>;
// Names of the installed compressors.
using CodecNames = std::vector<CString>;

}  // namespace KORVAN::DEVICE
