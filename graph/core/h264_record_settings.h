// The settings record of the maker's H.264 record path (encoder, AAC encoder, MP4 multiplexer)
// and its derivation from the host's 21 H.264 values in a record block of format 9, for both
// graph objects.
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

inline constexpr LONG kH264RecordFormat = 9;

// The host's values u0 to u20 sit as 32-bit values at the start of the block's format part.
inline constexpr int kH264HostValueCount = 21;
LONG H264HostValue(const RecordFormatParams& block, int index);

// A part's file-system limit in MB: "FAT" 1996, "NTFS" 0x3FFFFF, any other name or an unreadable
// volume 4044.
ULONG H264FileSystemLimitMB(const VolumeFileSystem& fileSystem);

// The part size (MB): the file-system limit, lowered by the device caps when u19 is set; a
// request of 0 or above the limit gives the limit.
ULONG LimitH264SplitSize(ULONG requestedMB, ULONG fileSystemLimitMB, const LONG (&u)[kH264HostValueCount]);

// E_POINTER for a null record, E_FAIL when the block is not format 9, else S_OK. The file system
// is that of the record file's volume, read by the caller.
HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, const VolumeFileSystem& fileSystem,
                           H264RecordSettings* settings);
