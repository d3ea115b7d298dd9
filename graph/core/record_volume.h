// What a recording needs to know of the volume its file lies on: the file system's name (as the
// record modes' split rules read it) and the free space there. Linux rules: the file system of
// the file's folder comes from statfs (vfat and msdos read as "FAT32", every other type as
// "NTFS"); tests put their own reader in place to see "FAT" or an unreadable volume.
#pragma once

#include <string>

#include "platform/win32/types.h"

// Reads the file-system name of the volume holding `path`; empty when it cannot be read.
using VolumeFileSystemReader = std::string (*)(const std::string& path);

// The reader in use (null puts the statfs reader back).
void SetVolumeFileSystemReader(VolumeFileSystemReader reader);
std::string ReadVolumeFileSystem(const std::string& path);

// The file-system limit of a record file in MB: "FAT" 1996, "FAT32" 4044, "NTFS" 0x3FFFFF,
// another name or an unreadable volume 4044.
DWORD FileSystemLimitMB(const std::string& fileSystem);

// Free bytes available to the caller in the folder of `path` (statvfs); false when unreadable.
bool ReadVolumeFreeBytes(const std::string& path, ULONGLONG* bytes);
