// CHID_Remote: registers the remote's collections for Raw Input and turns one raw-input packet
// into a remote key code. No state: only the key and trace lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/win32/rawinput/rawinput.h"
#include "platform/win32/types.h"

// What the device-information read gives: for a keyboard its type and key count, for a HID
// device its top-level collection.
struct RemoteDeviceInfo {
  DWORD type = 0;  // RIM_TYPEKEYBOARD or RIM_TYPEHID
  DWORD keyboardType = 0;
  DWORD numberOfKeys = 0;
  WORD usagePage = 0;
  WORD usage = 0;
};

class CHID_Remote {
 public:
  static constexpr DWORD kTypeKeyboard = 1;  // RIM_TYPEKEYBOARD
  static constexpr DWORD kTypeHid = 2;       // RIM_TYPEHID
  static constexpr DWORD kInputSink = 1;     // RIM_INPUTSINK

  virtual ~CHID_Remote() = default;

  // One registration per set bit of mask (bits 0-9, lowest first), all for `target`, as the
  // receiver's table gives them; FALSE when no bit is set or the system refuses.
  BOOL RegisterRawInputDevice(HWND target, int mask);

  // The key of a WM_INPUT: its packet and its device's information read from the system.
  LONG GetMappingKey(WPARAM inputCode, HRAWINPUT input);

  // The key of one packet laid out as the system's RAWINPUT (64-bit: 24-byte header, then the
  // keyboard record or the HID report size, count and bytes). `device` is empty when reading the
  // device's information failed: no key then.
  static LONG GetMappingKey(WPARAM inputCode, std::span<const BYTE> packet,
                            const std::optional<RemoteDeviceInfo>& device);

  // The key of a HID report (byte 0 its report id) from the collection (usagePage, usage).
  static LONG MapHidReport(WORD usagePage, WORD usage, std::span<const BYTE> report);
  static LONG MapHidUsage(WORD usagePage, WORD usage, DWORD code);
  // Only key releases count; the make code alone picks the key.
  static LONG MapKeyboardKey(WORD makeCode, UINT message);
};
