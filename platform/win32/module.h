// Modules (the program and the shared libraries it has loaded) and their resources. A module is
// known by its load address, as on Windows: an HMODULE/HINSTANCE is the start of
// its mapping, so the module of any code or data is found with dladdr.
//
// Resources are files, not sections of the binary: those of a module live in
// `data/<module name>/` (see README.md for the layout), the module name being its file name
// without a leading "lib" and without ".so". The data folder is $CORVEXA_DATA_DIR when set,
// else the nearest `data/` in the program's folder or one of its parents.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/win32/sync.h"  // GetLastError
#include "platform/win32/types.h"

using HMODULE = void*;
using HINSTANCE = HMODULE;
struct ResourceInfo;
using HRSRC = ResourceInfo*;
using HGLOBAL = void*;
using FARPROC = void (*)();

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_BAD_EXE_FORMAT 193L  // a module file whose headers reach past its end
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// An integer resource id or type travels in the name pointer's low 16 bits.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)

// A path is loaded as given. A bare name ("kbxts2", "kbxts2.dll", "libkbxts2.so") is looked up
// beside the program, then in the program's library search path (its run path, the build's
// library folders, LD_LIBRARY_PATH, the system's), as dlopen does for the program. Each call
// takes one reference.
// A file whose ELF headers reach past its end is refused (ERROR_BAD_EXE_FORMAT), not mapped.
HMODULE LoadLibraryW(LPCWSTR fileName);
// Only symbols the module itself defines; ordinals are not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Drops one reference taken by LoadLibraryW; the module unloads with the last one. Modules the
// program was linked with (and the program) stay; freeing them succeeds and does nothing.
BOOL FreeLibrary(HMODULE module);
// nullptr: the program. A name: the loaded module of that name (matched as LoadLibraryW names
// it, case-insensitively) or of that path; takes no reference.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// module null: the program. A too-small buffer gets a truncated, terminated path, the return
// value is the buffer size and the error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// The module whose code or data holds `address`, or null.
HMODULE ModuleOfAddress(const void* address);
// The module this is compiled into: what a module passes as its own instance handle. Static, so
// each module has its own copy and its own anchor.
static inline HMODULE ThisModule() {
  static const char anchor = 0;
  return ModuleOfAddress(&anchor);
}

// The folder that holds a module's resources ("" for an unknown module).
std::string ModuleDataFolder(HMODULE module);

// Resources by type and name, each an integer (MAKEINTRESOURCEW) or a text. Loaded bytes stay
// valid for the life of the process.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Copies string `id` (truncated to bufferMax - 1 units, terminated) and returns its length; with
// bufferMax 0, stores a read-only pointer to the string (not terminated) in *(LPCWSTR*)buffer.
// 0 when the module has no such string.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

CORVEXA_EXPORT_END
