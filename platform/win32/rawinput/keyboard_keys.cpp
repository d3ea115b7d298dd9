#include "platform/win32/rawinput/keyboard_keys.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace {

// Keys whose set-1 make code needs the E0 prefix, with that code.
struct Extended {
  WORD evdev;
  USHORT makeCode;
};
constexpr Extended kExtended[] = {
    {KEY_KPENTER, 0x1C}, {KEY_RIGHTCTRL, 0x1D}, {KEY_KPSLASH, 0x35}, {KEY_SYSRQ, 0x37},  {KEY_RIGHTALT, 0x38},
    {KEY_HOME, 0x47},    {KEY_UP, 0x48},        {KEY_PAGEUP, 0x49},  {KEY_LEFT, 0x4B},   {KEY_RIGHT, 0x4D},
    {KEY_END, 0x4F},     {KEY_DOWN, 0x50},      {KEY_PAGEDOWN, 0x51}, {KEY_INSERT, 0x52}, {KEY_DELETE, 0x53},
    {KEY_LEFTMETA, 0x5B}, {KEY_RIGHTMETA, 0x5C}, {KEY_COMPOSE, 0x5D},
};

// evdev numbers the AT keyboard's keys by their set-1 make codes, so codes up to F12 are the
// make codes themselves.
constexpr WORD kLastPlainKey = KEY_F12;

// The 101-key set beyond the plain codes 1-83 and F11/F12: keypad Enter and slash, right Ctrl
// and Alt, Print Screen, the six editing keys, the four arrows and Pause.
constexpr WORD kSet101Extra[] = {KEY_F11,  KEY_F12,  KEY_KPENTER, KEY_RIGHTCTRL, KEY_KPSLASH, KEY_SYSRQ,
                                 KEY_RIGHTALT, KEY_HOME, KEY_UP,   KEY_PAGEUP, KEY_LEFT, KEY_RIGHT,
                                 KEY_END,  KEY_DOWN, KEY_PAGEDOWN, KEY_INSERT, KEY_DELETE, KEY_PAUSE};

bool has(std::span<const WORD> codes, WORD code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

}  // namespace

std::optional<RAWKEYBOARD> KeyboardRecordFromEvdev(WORD code, INT value) {
  RAWKEYBOARD record{};
  if (code >= 1 && code <= kLastPlainKey) {
    record.MakeCode = code;
  } else {
    auto it = std::find_if(std::begin(kExtended), std::end(kExtended), [&](const Extended& e) { return e.evdev == code; });
    if (it == std::end(kExtended)) return std::nullopt;
    record.MakeCode = it->makeCode;
    record.Flags = RI_KEY_E0;
  }
  if (value == 0) {
    record.Flags |= RI_KEY_BREAK;
    record.Message = WM_KEYUP;
  } else {
    record.Message = WM_KEYDOWN;
  }
  return record;
}

RID_DEVICE_INFO_KEYBOARD KeyboardInfoFromKeys(std::span<const WORD> codes) {
  RID_DEVICE_INFO_KEYBOARD info{};
  bool whole = true;
  for (WORD code = KEY_ESC; code <= KEY_KPDOT && whole; ++code) whole = has(codes, code);
  for (WORD code : kSet101Extra) whole = whole && has(codes, code);
  if (whole) {
    info.dwType = 4;
    info.dwNumberOfFunctionKeys = 12;
    info.dwNumberOfIndicators = 3;
    info.dwNumberOfKeysTotal = has(codes, KEY_102ND) ? 102 : 101;
    return info;
  }
  info.dwType = 81;
  info.dwNumberOfKeysTotal =
      static_cast<DWORD>(std::count_if(codes.begin(), codes.end(), [](WORD c) { return c > 0 && c < BTN_MISC; }));
  return info;
}

bool HasKeyboardKeys(std::span<const WORD> codes) {
  return std::any_of(codes.begin(), codes.end(), [](WORD c) { return c > 0 && c < BTN_MISC; });
}
