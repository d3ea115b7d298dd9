// The volume a record file lies on, as the record modes ask it: its file system's name (the
// platform's statfs reading; tests put their own reader in place to see "FAT" or an unreadable
// volume) and the free space there.
#pragma once

#include <string>

#include "graph/core/record_sizes.h"
#include "platform/win32/types.h"

// Reads the file-system name of the volume holding `path`; empty when it cannot be read.
using VolumeFileSystemReader = VolumeFileSystem (*)(const std::u16string& path);

// The reader in use (null puts the platform's back).
void SetVolumeFileSystemReader(VolumeFileSystemReader reader);
VolumeFileSystem ReadVolumeFileSystem(const std::u16string& path);

// Free bytes available to the caller in the folder of `path`; false when unreadable.
bool ReadVolumeFreeBytes(const std::u16string& path, ULONGLONG* bytes);
