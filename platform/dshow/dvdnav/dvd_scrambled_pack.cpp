#include "platform/dshow/dvdnav/dvd_nav_session.h"

// Whether a program-stream pack carries a PES packet whose scrambling bits are set: the disc's
// sectors are encrypted and cannot be played.
bool IsScrambledDvdPack(const BYTE* pack, size_t size) {
  if (pack == nullptr || size < 14 + 9 || pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) return false;
  size_t at = 14 + (pack[13] & 0x07);  // pack header and its stuffing
  while (at + 9 <= size && pack[at] == 0 && pack[at + 1] == 0 && pack[at + 2] == 1) {
    const BYTE id = pack[at + 3];
    const size_t length = static_cast<size_t>(pack[at + 4]) << 8 | pack[at + 5];
    const bool media = (id >= 0xC0 && id <= 0xEF) || id == 0xBD;
    if (media && (pack[at + 6] & 0xC0) == 0x80 && (pack[at + 6] & 0x30) != 0) return true;
    at += 6 + length;
  }
  return false;
}
