#include "platform/dshow/render/av_first_picture.h"

namespace av_first_picture {

namespace {

// Calls `each(code, bytes after the start code, their count)` for each 00 00 01 start code.
template <typename Each>
void ForEachStartCode(const uint8_t* data, size_t size, Each each) {
  size_t i = 0;
  while (i + 3 < size) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
      ++i;
      continue;
    }
    each(data[i + 3], data + i + 4, size - i - 4);
    i += 4;
  }
}

UnitShape ReadMpeg2(const uint8_t* data, size_t size) {
  UnitShape shape;
  bool first = true;
  bool intra = false, frame = true, lowDelay = false, gop = false, openGop = false, progressive = true;
  int height = 0, lastRow = 0, order = -1;
  ForEachStartCode(data, size, [&](uint8_t code, const uint8_t* p, size_t n) {
    if (first) shape.startsUnit = code == 0xB3 || code == 0xB8 || code == 0x00;
    first = false;
    if (code == 0xB3 && n >= 3) {
      height = ((p[1] & 0x0F) << 8) | p[2];
    } else if (code == 0xB5 && n >= 6 && (p[0] >> 4) == 1) {  // sequence extension
      progressive = (p[1] & 0x08) != 0;
      lowDelay = (p[5] & 0x80) != 0;
    } else if (code == 0xB5 && n >= 3 && (p[0] >> 4) == 8) {  // picture coding extension
      if (shape.pictures == 1) frame = (p[2] & 0x03) == 3;
    } else if (code == 0xB8 && n >= 4) {
      gop = true;
      // An open GOP's leading B-frames lean on the GOP before; a broken link says they are lost.
      openGop = (p[3] & 0x40) == 0 || (p[3] & 0x20) != 0;
    } else if (code == 0x00 && n >= 2) {
      ++shape.pictures;
      if (shape.pictures == 1) {
        intra = ((p[1] >> 3) & 7) == 1;
        order = (p[0] << 2) | (p[1] >> 6);  // temporal reference: display order within the GOP
      }
    } else if (code >= 0x01 && code <= 0xAF) {
      lastRow = code;
    }
  });
  // A closed GOP's I-frame shows first when it is first in display order too (no B-frames of its
  // GOP lean on it from before), as at the start of most encodes.
  const bool closedFirst = gop && !openGop && order == 0;
  shape.showsFirst = shape.pictures >= 1 && intra && frame && (lowDelay || (gop && openGop) || closedFirst);
  const int rows = progressive ? (height + 15) / 16 : 2 * ((height + 31) / 32);
  shape.complete = shape.pictures == 1 && height > 0 && lastRow == rows;
  return shape;
}

UnitShape ReadH264(const uint8_t* data, size_t size) {
  UnitShape shape;
  bool idr = false, delimited = false, first = true;
  ForEachStartCode(data, size, [&](uint8_t header, const uint8_t* p, size_t n) {
    const int type = header & 0x1F;
    // A picture's data begins with its delimiter, parameter sets, SEI or its first slice.
    if (first)
      shape.startsUnit = (type >= 6 && type <= 9) || ((type == 1 || type == 5) && n >= 1 && (p[0] & 0x80));
    first = false;
    if (type == 9) {  // access unit delimiter: a new picture
      ++shape.pictures;
      delimited = true;
    } else if ((type == 1 || type == 5) && n >= 1 && (p[0] & 0x80)) {
      // first_mb_in_slice == 0 (its code word is a lone 1): a picture's first slice.
      if (!delimited) ++shape.pictures;
      delimited = false;
      if (type == 5 && shape.pictures == 1) idr = true;
    }
  });
  shape.showsFirst = shape.pictures >= 1 && idr;
  shape.complete = shape.pictures == 1;
  return shape;
}

}  // namespace

UnitShape ReadUnit(Codec codec, const uint8_t* data, size_t size) {
  if (!data || size < 4) return {};
  return codec == Codec::H264 ? ReadH264(data, size) : ReadMpeg2(data, size);
}

}  // namespace av_first_picture
