// The size rules the record, time-shift and network modes apply: split sizes settled by the file
// system of the target's volume, the FileWrite size, and the time-shift buffer taken from the
// free space. Pure arithmetic; the callers read the volume.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/types.h"

// A volume's file-system name as the modes compare it ("FAT", "FAT32", "NTFS", ...); empty
// when the volume could not be read.
using VolumeFileSystem = std::optional<std::u16string>;

// The Windows Media split (MB): 0 takes the volume's default; a given size is capped on FAT
// (1996) and FAT32 (4044), and on an unreadable volume (4044).
ULONG WindowsMediaSplitSizeMB(ULONG givenMB, const VolumeFileSystem& fileSystem);

// The MP4 multiplexer's part size (MB): FAT 2048, NTFS 40960, any other or unreadable 4096; 0 or
// a size above that limit becomes the limit.
ULONG Mp4SplitSizeMB(ULONG givenMB, const VolumeFileSystem& fileSystem);

// The FileWrite filter's size in bytes: 0xFFFFFFFF for 0 (no split asked), else MB x 1024 (the
// writer counts in KB-sized units as the modes hand it on).
ULONGLONG FileWriteSizeValue(ULONG splitMB);

// The TimeShift filter's buffer in MB from the free space in KB (none: unreadable) and the size
// argument. Empty when the volume holds 400 MB or less, or when neither gives a size.
std::optional<ULONGLONG> TimeShiftBufferMB(std::optional<ULONGLONG> freeKB, ULONG sizeMB);
