// Files and folders. Paths are UTF-16 in, '/'-separated UTF-8 on disk; '\' in input counts as '/'.
// Failures set GetLastError to Windows' codes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/module.h"  // GetModuleFileNameW lived here; callers still find it
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
// Without GENERIC_WRITE: every write lands at the end of the file, whoever else writes to it.
#define FILE_APPEND_DATA 0x00000004u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001u
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;
using PLARGE_INTEGER = LARGE_INTEGER*;
using PLONG = LONG*;

struct OVERLAPPED;  // overlapped I/O is not supported: pass null

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// A path as given (UTF-16, '\' or '/') as the UTF-8 path used on disk.
std::string NativePath(std::u16string_view path);
// A file name from outside (a program's argument) as a path for the calls here; nothing when it
// would not come back as the same bytes (not UTF-8, or a '\' that NativePath reads as '/'),
// so a program refuses the name instead of using another file.
std::optional<std::u16string> PathFromNative(std::string_view bytes);
// The name for a message: bytes that are not printable ASCII as \xNN.
std::string PrintableName(std::string_view bytes);

// Rewrites a whole file safely: the bytes go to a temporary file beside `path` (a native path),
// which is synced and renamed over it, so a failure leaves an existing file whole and no
// temporary behind. The new file keeps the old one's permission bits. A symbolic link stays and
// the file it names is replaced; a device or a pipe is written to. Returns 0 or the errno.
int WriteFileReplacing(const std::string& path, std::string_view bytes);

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// At the end of the file ReadFile succeeds with 0 bytes read.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped);
// Without distanceHigh the new position must fit in 32 bits, else ERROR_INVALID_PARAMETER and no move.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL SetEndOfFile(HANDLE file);
// Whole-file advisory locks (flock), shared by every handle of the process and seen by other
// processes: the byte range is not modelled. A folder opened with FILE_FLAG_BACKUP_SEMANTICS
// can be locked too. A lock refused at once fails with ERROR_LOCK_VIOLATION.
#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001u
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002u
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, OVERLAPPED* overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, OVERLAPPED* overlapped);
BOOL FlushFileBuffers(HANDLE file);
// Creation time is the birth time where the file system keeps one, else the last change time.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// Last-write time of a file by name (FILETIME, UTC).
BOOL GetFileLastWriteTime(LPCWSTR fileName, FILETIME* lastWrite);

BOOL DeleteFileW(LPCWSTR fileName);
// Fails with ERROR_ALREADY_EXISTS when the target exists; moves across file systems by copying.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
// Keeps the last-write time, as Windows does.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
DWORD GetFileAttributesW(LPCWSTR fileName);
// The attributes, times and size of a file or folder by name (links followed).
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };
struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
// The attributes of the name itself, a link not followed: FILE_ATTRIBUTE_REPARSE_POINT for a
// symbolic link, FILE_ATTRIBUTE_DEVICE for a FIFO, socket or device; else as GetFileAttributesW.
DWORD GetLinkAttributesW(LPCWSTR fileName);
BOOL PathFileExistsW(LPCWSTR path);

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
// Creates every missing folder of the path, as SHCreateDirectoryExW: ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS when the folder was there, ERROR_FILE_EXISTS when a file is in the way,
// else the failure's code.
INT CreateFolderChain(LPCWSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);

// Patterns with * and ? on the file-name part, case-insensitive; "*.*" matches every name.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);
// The file-name matching FindFirstFileW uses.
bool MatchFileNamePattern(std::u16string_view pattern, std::u16string_view name);

// $TMPDIR, else /tmp, with a trailing '/'. Returns the length written, or the size needed
// (including the terminator) when the buffer is too small.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes);
// The volume is the mount point holding rootPath. File-system name: "FAT32" for vfat, "FAT" for
// msdos, else "NTFS" (a large-file system).
BOOL GetVolumeInformationW(LPCWSTR rootPath, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize);
// The same file-system name for a path, or empty when the path cannot be examined.
std::u16string FileSystemNameOf(LPCWSTR path);

CORVEXA_EXPORT_END
