// Folder chains, path tests, free space, plain copies and listing files by extension.
// Paths take '/' (a '\' counts as one too).
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace KORVAN::UTIL {

// PathExists flags.
inline constexpr INT kPathIsFolder = 4;
inline constexpr INT kPathExists = 16;
inline constexpr INT kPathHasSize = 32;

// Creates every folder named before a separator ("a/b/c" makes a and a/b, "a/b/c/" also c).
// 0 when a folder cannot be made (also when a file stands in its place), else 1.
BOOL CreateDirectoryChain(const CString& path);
// Makes the file's folder when missing, then the file; an existing file keeps its content.
BOOL CreateFileWithFolders(const CString& filePath);
// One trailing separator is ignored (not that of the root). See the flags above.
bool PathExists(const CString& path, INT flags);
// Bytes available to the caller on the volume holding `folder`.
BOOL GetDiskFreeSpace(const CString& folder, ULONGLONG* freeBytes);
// Byte-for-byte copy; the target is replaced. 0 when a file cannot be opened, read or written.
BOOL CopyFileContents(const CString& source, const CString& target);
// Appends folder + name of every file (not folder) whose name contains the extension
// (case-sensitive; a missing "." is added). 0 when the folder cannot be read.
BOOL ListFilesByExtension(const CString& folder, const CString& extension, std::vector<CString>& files);

}  // namespace KORVAN::UTIL
