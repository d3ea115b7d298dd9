// A module for the tests of the module layer and of the one-runtime-per-process rule: each export
// does one kernel call from inside a separately loaded module, so the host can check what the
// module sees of handles, keys, the clock and named objects it made, and the other way round.
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "platform/win32/mutex.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"

#define PEER_EXPORT extern "C" __attribute__((visibility("default")))

PEER_EXPORT HMODULE PeerInstance() { return ThisModule(); }

PEER_EXPORT int PeerLoadString(UINT id, LPWSTR buffer, int bufferMax) {
  return LoadStringW(ThisModule(), id, buffer, bufferMax);
}

PEER_EXPORT HANDLE PeerCreateEvent(BOOL manualReset) { return CreateEventW(nullptr, manualReset, FALSE, nullptr); }
PEER_EXPORT BOOL PeerSetEvent(HANDLE event) { return SetEvent(event); }
PEER_EXPORT DWORD PeerWait(HANDLE handle, DWORD milliseconds) { return WaitForSingleObject(handle, milliseconds); }
PEER_EXPORT BOOL PeerCloseHandle(HANDLE handle) { return CloseHandle(handle); }
PEER_EXPORT DWORD PeerLastError() { return GetLastError(); }

PEER_EXPORT HANDLE PeerCreateMutex(LPCWSTR name, BOOL initialOwner) { return CreateMutexW(nullptr, initialOwner, name); }
PEER_EXPORT BOOL PeerReleaseMutex(HANDLE mutex) { return ReleaseMutex(mutex); }

PEER_EXPORT LONG PeerCreateKey(LPCWSTR path, HKEY* key) {
  return RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                         nullptr);
}
PEER_EXPORT LONG PeerSetDword(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
PEER_EXPORT LONG PeerQueryDword(HKEY key, LPCWSTR name, DWORD* value) {
  DWORD type = 0;
  DWORD size = sizeof *value;
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
}
PEER_EXPORT LONG PeerCloseKey(HKEY key) { return RegCloseKey(key); }

PEER_EXPORT ULONGLONG PeerTickCount() { return GetTickCount64(); }
PEER_EXPORT void PeerSleep(DWORD milliseconds) { Sleep(milliseconds); }
