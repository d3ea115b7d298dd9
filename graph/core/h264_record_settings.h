// The settings record of the maker's H.264 record path (encoder, AAC encoder, MP4 multiplexer)
// and its derivation from the host's 21 H.264 values in a record block.
#pragma once

#include <cstddef>

#include "graph/core/record_sizes.h"
#include "interfaces/analog_graph_interfaces.h"

// 37 values (0-14 the H.264 encoder's, 15-33 the AAC encoder's, 34-36 the MP4 multiplexer's:
// stream choice, value, part size in MB), then the file name.
struct H264RecordSettings {
  LONG values[37];
  WCHAR fileName[260];
};
static_assert(sizeof(H264RecordSettings) == 668);
static_assert(offsetof(H264RecordSettings, fileName) == 148);

// The host's values u0 to u20 sit as 32-bit values at the start of the block's format part.
inline constexpr int kH264HostValueCount = 21;
LONG H264HostValue(const RecordFormatParams& block, int index);

// The part size (MB) from the request, the file system's limit and the device caps.
ULONG LimitH264SplitSize(ULONG requestedMB, ULONG fileSystemLimitMB, const LONG (&u)[kH264HostValueCount]);

// E_POINTER for a null record, E_FAIL when the block is not format 9, else S_OK.
HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, const VolumeFileSystem& fileSystem,
                           H264RecordSettings* settings);
