// Raw Input: HID reports of the registered top-level collections (from hidraw) and keyboard
// keys (from evdev) delivered to a window as WM_INPUT, read back with GetRawInputData and
// GetRawInputDeviceInfoW. Devices come and go with the device tree; a device that cannot be
// opened is logged and skipped.
//
// Records keep the 64-bit layout of the system's headers (a pointer-sized device handle and
// wParam in the header, a pointer-sized target window in RAWINPUTDEVICE).
#pragma once

#include "platform/win32/export.h"

#include <cstddef>

#include "platform/user/user_types.h"
#include "platform/win32/types.h"

CORVEXA_EXPORT_BEGIN

#define WM_INPUT 0x00FFu

#define RIM_INPUT 0u
#define RIM_INPUTSINK 1u
#define GET_RAWINPUT_CODE_WPARAM(wParam) ((wParam)&0xFF)

#define RIM_TYPEMOUSE 0u
#define RIM_TYPEKEYBOARD 1u
#define RIM_TYPEHID 2u

#define RIDEV_REMOVE 0x00000001u
#define RIDEV_EXCLUDE 0x00000010u
#define RIDEV_PAGEONLY 0x00000020u
#define RIDEV_NOLEGACY 0x00000030u
#define RIDEV_INPUTSINK 0x00000100u
#define RIDEV_EXINPUTSINK 0x00001000u

#define RID_INPUT 0x10000003u
#define RID_HEADER 0x10000005u
#define RIDI_DEVICEINFO 0x2000000bu

#define RI_KEY_MAKE 0u
#define RI_KEY_BREAK 1u
#define RI_KEY_E0 2u
#define RI_KEY_E1 4u

#define KEYBOARD_OVERRUN_MAKE_CODE 0xFFu

struct HRAWINPUT__;
using HRAWINPUT = HRAWINPUT__*;

struct RAWINPUTDEVICE {
  USHORT usUsagePage;
  USHORT usUsage;
  DWORD dwFlags;
  HWND hwndTarget;
};
static_assert(sizeof(RAWINPUTDEVICE) == 16);

struct RAWINPUTHEADER {
  DWORD dwType;
  DWORD dwSize;  // of the whole packet
  HANDLE hDevice;
  WPARAM wParam;
};
static_assert(sizeof(RAWINPUTHEADER) == 24);

struct RAWKEYBOARD {
  USHORT MakeCode;  // scan code set 1
  USHORT Flags;     // RI_KEY_BREAK, RI_KEY_E0, RI_KEY_E1
  USHORT Reserved;
  USHORT VKey;
  UINT Message;  // WM_KEYDOWN or WM_KEYUP
  ULONG ExtraInformation;
};
static_assert(sizeof(RAWKEYBOARD) == 16);

struct RAWHID {
  DWORD dwSizeHid;  // bytes of one report
  DWORD dwCount;    // reports that follow
  BYTE bRawData[1];
};

struct RAWINPUT {
  RAWINPUTHEADER header;
  union {
    RAWKEYBOARD keyboard;
    RAWHID hid;
  } data;
};
static_assert(offsetof(RAWINPUT, data) == 24);
static_assert(offsetof(RAWINPUT, data.hid.bRawData) == 32);

struct RID_DEVICE_INFO_KEYBOARD {
  DWORD dwType;  // 4: an ordinary 101/102-key keyboard; 81 (0x51): any other
  DWORD dwSubType;
  DWORD dwKeyboardMode;
  DWORD dwNumberOfFunctionKeys;
  DWORD dwNumberOfIndicators;
  DWORD dwNumberOfKeysTotal;
};

struct RID_DEVICE_INFO_HID {
  DWORD dwVendorId;
  DWORD dwProductId;
  DWORD dwVersionNumber;
  USHORT usUsagePage;
  USHORT usUsage;
};

struct RID_DEVICE_INFO {
  DWORD cbSize;
  DWORD dwType;
  union {
    RID_DEVICE_INFO_KEYBOARD keyboard;
    RID_DEVICE_INFO_HID hid;
  };
};
static_assert(sizeof(RID_DEVICE_INFO) == 32);

// Adds (or with RIDEV_REMOVE drops) the process's registration of each collection; one target
// window per collection. RIDEV_INPUTSINK needs a target. FALSE with ERROR_INVALID_PARAMETER for
// a malformed entry (nothing of that call is registered then).
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size);

// RID_INPUT or RID_HEADER of a WM_INPUT's packet. With `data` null, *size gets the bytes needed
// and the result is 0; else the bytes copied, or (UINT)-1 when *size is too small (it then gets
// the bytes needed) or the handle is unknown. A packet stays readable for the next 256 packets.
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize);

// RIDI_DEVICEINFO of a packet's device, while the device is present: (UINT)-1 for a device gone.
UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size);

CORVEXA_EXPORT_END
