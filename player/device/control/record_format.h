// The flags the record-format queries take, built from the fields of a 1080-byte record block.
// 0 means the value is not supported (the device is then not asked).
#pragma once

#include "interfaces/graph_master_interfaces.h"

namespace KORVAN::CONTROL {

// Record-block offsets.
enum RecordBlockOffset : size_t {
  kBlockKind = 0, kBlockWidth = 524, kBlockHeight = 528, kBlockProfile = 532, kBlockLevel = 536,
  kBlockVideoBitRate = 540, kBlockValue548 = 548, kBlockValue552 = 552, kBlockField556 = 556,
  kBlockSampleRate = 564, kBlockAudioBitRate = 568, kBlockField572 = 572, kBlockField584 = 584
};

INT BlockInt(const RecordFormatParams& block, size_t offset);
// Resolution flag; `extended` adds the HD and PC sizes, `h264` keeps the 480-line sizes only.
INT ResolutionFlag(INT width, INT height, bool extended, bool h264 = false);
INT GetAudioBitRateFlag(INT kbits);
INT GetSampleRateFlag(INT hertz);
INT ProfileFlag(INT profile);
INT LevelFlag(INT level);
INT Field556Flag(INT value);
INT Field572Flag(INT value);
INT Field584Flag(INT value);  // 0: no flag (still asked)
// 12 (HDMI) to 11, 11 (component) to 9.
INT MapSourceType(INT type);

}  // namespace KORVAN::CONTROL
