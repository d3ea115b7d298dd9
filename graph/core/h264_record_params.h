// The H.264 record settings both graph objects derive from a record block of format 9: the
// encoder, AAC and MP4 values and the largest file part the drive and the bit rate allow.
#pragma once

#include <string_view>

#include "interfaces/analog_graph_interfaces.h"
#include "platform/win32/types.h"

// 37 values (0-14 the H.264 encoder's, 15-33 the AAC encoder's, 34-36 the MP4 multiplexer's),
// then the record file name.
struct H264RecordSettings {
  LONG values[37];
  WCHAR fileName[260];
};
static_assert(sizeof(H264RecordSettings) == 668);

inline constexpr LONG kH264RecordFormat = 9;

// The file-system limit of a part in MB by the file system's name: "FAT" 1996, "NTFS" 0x3FFFFF,
// any other (or none) 4044.
LONG H264FileSystemLimitMB(std::u16string_view fileSystemName);
// The part size: the file-system limit, lowered by the device caps when s19 is set; a request of
// 0 or above the limit gives the limit.
LONG LimitH264SplitSize(ULONG requestedMB, ULONG fileSystemLimitMB, const LONG (&s)[21]);
// E_POINTER for a null out, E_FAIL when the block is not format 9, else S_OK with the settings.
// The file system is that of the record file's folder.
HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, H264RecordSettings* out);
// The same with the file system's name given.
HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, std::u16string_view fileSystemName,
                           H264RecordSettings* out);
