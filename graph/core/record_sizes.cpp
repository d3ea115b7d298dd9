/*
 * Turns a requested size and what is known of the target volume into the size a recording mode
 * uses, with no state kept between calls.
 */
#include "graph/core/record_sizes.h"

#include <algorithm>

#include "interfaces/time_shift_room.h"

ULONG WindowsMediaSplitSizeMB(ULONG givenMB, const VolumeFileSystem& fileSystem) {
  constexpr ULONG kFat = 1996, kFat32 = 4044, kNtfs = 0x3FFFFF;
  if (!fileSystem) return givenMB == 0 ? kFat32 : std::min(givenMB, kFat32);
  if (givenMB == 0) {
    if (*fileSystem == u"FAT") return kFat;
    if (*fileSystem == u"NTFS") return kNtfs;
    return kFat32;
  }
  if (*fileSystem == u"FAT") return std::min(givenMB, kFat);
  if (*fileSystem == u"FAT32") return std::min(givenMB, kFat32);
  // Other file systems pass a given size through: 5000 on "exFAT" stays 5000, although 0 there
  // yields 4044.
  return givenMB;
}

ULONG Mp4SplitSizeMB(ULONG givenMB, const VolumeFileSystem& fileSystem) {
  ULONG limit = 4096;
  if (fileSystem && *fileSystem == u"FAT") limit = 2048;
  if (fileSystem && *fileSystem == u"NTFS") limit = 40960;
  return givenMB == 0 || givenMB > limit ? limit : givenMB;
}

ULONGLONG FileWriteSizeValue(ULONG splitMB) {
  return splitMB == 0 ? 0xFFFFFFFFull : static_cast<ULONGLONG>(splitMB) * 1024;
}

// The room check comes first, so a readable volume without room yields nothing even when sizeMB is
// given. From 0x3F8000 KB free (4064 MB) the derived size is fixed at 0x3ACFFF / 1024 = 3763 MB. A
// nonzero sizeMB replaces the derived size.
std::optional<ULONGLONG> TimeShiftBufferMB(std::optional<ULONGLONG> freeKB, ULONG sizeMB) {
  constexpr ULONGLONG kLargeKB = 0x3F8000, kLargeBufferKB = 0x3ACFFF;
  ULONGLONG derivedKB = 0;
  if (freeKB) {
    if (!HasTimeShiftRoom(*freeKB * 1024)) return std::nullopt;
    derivedKB = *freeKB >= kLargeKB ? kLargeBufferKB : *freeKB - kTimeShiftReserveKB;
  }
  const ULONGLONG mb = sizeMB != 0 ? sizeMB : derivedKB / 1024;
  // An unreadable volume and no size asked would give an empty ring.
  if (mb == 0) return std::nullopt;
  return mb;
}
