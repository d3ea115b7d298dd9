// Fixed-width Win32 types, result codes and the few macros every layer uses.
// LONG and friends are 32-bit here on purpose: never use `long` for them (64-bit on Linux).
#pragma once

#include "platform/win32/export.h"
// Maps Win32 type names to fixed-width C++ types and adds the macros and plain records built on
// them. The packing macros narrow each part to its unsigned width before joining, and
// static_assert pins the size of two records.
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using SHORT = int16_t;
using INT = int32_t;
using LONG = int32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORDLONG = uint64_t;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using FLOAT = float;
using DOUBLE = double;
using BOOLEAN = uint8_t;

using CHAR = char;
using WCHAR = char16_t;  // UTF-16 code unit; never wchar_t (4 bytes here)
using TCHAR = WCHAR;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPTSTR = WCHAR*;
using LPCTSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PBYTE = BYTE*;

using HANDLE = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define INFINITE 0xFFFFFFFFu
#define MAX_PATH 260

// Each part is cut to a byte first, so a negative or wide argument cannot spill into the other
// half: lo 0x34 and hi 0x12 give 0x1234.
#define MAKEWORD(lo, hi) (static_cast<WORD>((static_cast<BYTE>(lo)) | (static_cast<WORD>(static_cast<BYTE>(hi)) << 8)))
#define MAKELONG(lo, hi) (static_cast<LONG>(static_cast<WORD>(lo) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
// For 0x12345678 this gives 0x1234 and LOWORD gives 0x5678; bits above the low 32 are dropped.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))

struct LARGE_INTEGER_PARTS {
  DWORD LowPart;
  LONG HighPart;
};
// Both members share the same eight bytes: on a little-endian machine a QuadPart of 0x100000002
// shows LowPart 2 and HighPart 1. HighPart is signed because it carries the sign of the whole.
union LARGE_INTEGER {
  LARGE_INTEGER_PARTS u;
  LONGLONG QuadPart;
};

// The halves align to 4 bytes, so a FILETIME may sit where a 64-bit integer may not; join them by
// shifting, not by a pointer cast.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};

CORVEXA_EXPORT_END
