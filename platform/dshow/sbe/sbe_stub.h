// The stub file a locked sink profile is written to: the streams' media types and where the
// backing files lie. Our own small format, big-endian, closed by a CRC:
//   "CVSB" magic, u16 version (1), u16 stream count,
//   u16 length + UTF-8 backing folder, u16 length + UTF-8 backing base name, u32 ring size,
//   per stream: 16-byte major type, subtype and format type (GUID byte order: Data1..3
//   big-endian, then Data4), u8 fixed size, u8 temporal compression, u32 sample size,
//   u32 format length + format bytes,
//   u32 CRC-32/MPEG-2 of everything before it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/dshow/core/cmediatype.h"

#ifndef VFW_E_INVALID_FILE_FORMAT
#define VFW_E_INVALID_FILE_FORMAT static_cast<HRESULT>(0x8004022Fu)
#endif

struct SbeProfile {
  std::string folder;    // backing-file folder
  std::string baseName;  // backing files are <folder>/<baseName>.<slot>.sbf
  DWORD ringSize = 0;    // backing files in the ring
  std::vector<CMediaType> streams;
};

inline constexpr size_t kSbeMaxStreams = 32;
inline constexpr size_t kSbeMaxFormatBytes = 65536;
inline constexpr size_t kSbeMaxStubBytes = 1 << 20;

std::vector<BYTE> EncodeSbeProfile(const SbeProfile& profile);
// False, with the reason in *error, for anything but one whole, intact stub.
bool DecodeSbeProfile(const std::vector<BYTE>& bytes, SbeProfile* profile, std::string* error);

// A path with no folder separator would land in the current folder: refused.
bool SbePathHasFolder(const std::u16string& path);

// Reads a stub through the bounded regular-file reader: a FIFO, a device or an oversized file
// is refused, never waited on. S_OK, or a failure with the reason in *error.
HRESULT ReadSbeStub(const std::string& path, SbeProfile* profile, std::string* error);
// Writes a stub as a new 0600 file, never through a link, and renames it over `path`.
HRESULT WriteSbeStub(const std::string& path, const SbeProfile& profile);

CORVEXA_EXPORT_END
