// The first picture after a start or a jump, decoded on its own. A running decoder holds each
// picture back until it knows nothing decoded later shows before it (B-frames, and one picture
// per frame thread), so a tune's first picture waits several frames behind its own data. Nothing
// can show before a key picture that starts a coded sequence (an H.264 IDR picture; an MPEG-2
// I-frame whose GOP is open, whose leading pictures cannot be decoded after a jump anyway, of a
// closed GOP that it leads in display order too, or of a stream that says it has no B-frames): a one-off decoder of one thread decodes that unit alone and gives
// its picture at once (AvDecoder). This reads which units may go so.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>

namespace av_first_picture {

enum class Codec { Mpeg2Video, H264 };

// What one buffer of elementary-stream bytes holds, read from its start codes.
struct UnitShape {
  bool showsFirst = false;  // a key picture nothing decoded after it shows before
  int pictures = 0;         // pictures starting in the buffer
  bool complete = false;    // one picture; MPEG-2: its last slice is on the picture's last row
  bool startsUnit = false;  // its first start code begins a picture's data
};
UnitShape ReadUnit(Codec codec, const uint8_t* data, size_t size);

}  // namespace av_first_picture

CORVEXA_EXPORT_END
