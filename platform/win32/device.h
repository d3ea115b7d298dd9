// Devices behind "\\.\NAME": an outside stand-in registers a device under its name, CreateFileW
// opens it and DeviceIoControl hands it control codes and buffers.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <memory>
#include <string>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

struct OVERLAPPED;  // overlapped I/O is not supported: pass null

#ifndef ERROR_INVALID_FUNCTION
#define ERROR_INVALID_FUNCTION 1L
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif

// One open handle of a device.
class DeviceConnection {
 public:
  virtual ~DeviceConnection() = default;
  // Returns FALSE and sets the last error on failure; `returned` is never null.
  virtual BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) = 0;
};

// Called for each CreateFileW of the device; null refuses the open (with its last error set).
using DeviceOpener = std::function<std::unique_ptr<DeviceConnection>()>;

// Names compare case-insensitively, without the "\\.\" prefix. A later registration replaces.
void RegisterDevice(const std::u16string& name, DeviceOpener opener);
void UnregisterDevice(const std::u16string& name);

// A device not registered in the process is looked up as a driver: the registry value
// HKLM\SYSTEM\CurrentControlSet\Services\NAME "ImagePath" names a library whose C export
// "CorvexaDeviceEntry" registers it.
using DeviceEntryFunction = void (*)();

// For CreateFileW: the handle of an open of "\\.\NAME", or INVALID_HANDLE_VALUE with the last
// error set (ERROR_FILE_NOT_FOUND for an unknown device).
HANDLE OpenDevice(std::u16string_view name);

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     OVERLAPPED* overlapped);

CORVEXA_EXPORT_END
