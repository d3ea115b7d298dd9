// Registry calls with the Windows signatures, error codes and size rules, backed by one SQLite
// database per hive (HKCU.db, HKLM.db, HKCR.db) in the configuration folder.
//
// Key and value names compare case-insensitively (per UTF-16 unit, by simple upper-casing, as
// Windows does) and keep the spelling they were created with. Subkeys enumerate in the order of
// their upper-cased names; values enumerate in the order they were first set (overwriting keeps
// the place). Every write is one transaction in WAL mode, so other processes see it at once and a
// crash loses nothing that a call had already returned.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
struct SECURITY_ATTRIBUTES;  // never used by the store; callers pass nullptr

// Predefined hive handles: Windows' values, sign-extended as on 64-bit.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000002u))))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define REG_OPTION_RESERVED 0x0u
#define REG_OPTION_NON_VOLATILE 0x0u

#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// RegGetValueW type restrictions and options.
#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u

#ifndef ERROR_UNSUPPORTED_TYPE
#define ERROR_UNSUPPORTED_TYPE 1630L
#endif

// Longest key name component and value name, in UTF-16 units.
constexpr DWORD kRegMaxKeyNameLength = 255;
constexpr DWORD kRegMaxValueNameLength = 16383;

// A path from HKEY_LOCAL_MACHINE through "Software\Classes" reaches HKEY_CLASSES_ROOT, as on
// Windows (for open, create and delete calls given the whole path from the hive).
// A null lpSubKey opens a new handle to hKey itself; an empty path, an empty component (leading,
// trailing or doubled backslash) or a component over 255 units gives ERROR_INVALID_PARAMETER.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
LONG RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);

// Null lpData with lpcbData: the size is returned with ERROR_SUCCESS. A buffer smaller than the
// value: ERROR_MORE_DATA, *lpcbData gets the size needed. Strings come back as stored (no
// terminator is added).
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
// Stores dwType and exactly cbData bytes; for strings the caller includes the terminator.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                  LPDWORD pcbData);

// Index-based enumeration; ERROR_NO_MORE_ITEMS past the end. Name sizes are in characters: in,
// the buffer including the terminator; out, the name without it.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Maximum name lengths are in characters without the terminator; the maximum value length in bytes.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime);

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Fails with ERROR_ACCESS_DENIED while the key has subkeys, as Windows does.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Null lpSubKey: deletes every subkey and value of hKey but keeps hKey.
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Writes everything committed so far into the database file itself (WAL checkpoint).
LONG RegFlushKey(HKEY hKey);

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegOpenKey RegOpenKeyW
#define RegCreateKey RegCreateKeyW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegGetValue RegGetValueW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteTree RegDeleteTreeW

// Folder of the hive files: $CORVEXA_HOME, else $XDG_CONFIG_HOME/corvexa, else ~/.config/corvexa.
std::string RegistryStoreFolder();
// Full path of a predefined hive's database file; empty for any other handle.
std::string RegistryHiveFile(HKEY hive);
// Closes this process's database connections; open key handles stay valid and the next call
// reopens the store. Tests use it to read back what is really on disk.
void RegistryCloseStores();
// From now on this process only reads the store: nothing is created, converted or set aside, a
// missing hive reads as empty, a damaged one gives ERROR_BADDB and stays as found, and writes
// fail with ERROR_ACCESS_DENIED. For tools that only show the store. (Any process falls back to
// this, hive by hive, where a store may be read but not written.)
void RegistryReadOnly();
// Appends a readable listing of the key and its subtree (names, types, values) to `out`.
LONG RegistryDumpTree(HKEY hKey, LPCWSTR lpSubKey, std::string& out);

CORVEXA_EXPORT_END
