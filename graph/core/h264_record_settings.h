// The H.264 recording's settings record (H.264/AVC encoder, AAC encoder and MP4 multiplexer
// values) and the one rule both graph objects derive it by from a record block of format 9,
// with the MP4 file size limit.
#pragma once

#include <cstddef>

#include "interfaces/analog_graph_interfaces.h"

// 668 bytes: 37 values (0 to 14 the video encoder's, 15 to 33 the AAC encoder's, 34 to 36 the
// multiplexer's), then the file name.
struct H264RecordSettings {
  LONG values[37];
  WCHAR fileName[260];
};
static_assert(sizeof(H264RecordSettings) == 668);
static_assert(offsetof(H264RecordSettings, fileName) == 148);

// The 21 H.264 values of a record block, u0 at offset 524.
inline constexpr int kH264BlockValues = 21;
void ReadH264BlockValues(const RecordFormatParams& block, DWORD (&u)[kH264BlockValues]);
void WriteH264BlockValue(RecordFormatParams& block, int index, DWORD value);

// The MP4 file size in MB: the requested size, lowered to the file-system limit and, when u19 is
// set, to the device caps (512 for audio only; 40960 or 2048 by the total bit rate).
DWORD LimitH264SplitSize(DWORD requestedMB, DWORD fileSystemLimitMB, const DWORD (&u)[kH264BlockValues]);

// E_POINTER for a null out, E_FAIL for a block whose format is not 9; the file-system limit is
// read from the volume of the block's file name.
HRESULT TransformH264Param(const RecordFormatParams& block, DWORD splitSizeMB, H264RecordSettings* out);
