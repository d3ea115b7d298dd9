// Keyboards as Raw Input describes them: evdev key codes as scan code set 1 make codes (with the
// extended-key flag), and the device information a keyboard's key set gives.
#pragma once

#include "platform/win32/export.h"

#include <optional>
#include <span>

#include "platform/win32/rawinput/rawinput.h"

CORVEXA_EXPORT_BEGIN

// The key record of one evdev key event: a release is WM_KEYUP with RI_KEY_BREAK, a press or an
// auto-repeat WM_KEYDOWN. nullopt for keys without a set-1 make code.
std::optional<RAWKEYBOARD> KeyboardRecordFromEvdev(WORD code, INT value);

// A keyboard with every key of the 101-key set is type 4 (101 keys, or 102 with the extra key
// beside the left Shift); any other is type 81 with its own key count.
RID_DEVICE_INFO_KEYBOARD KeyboardInfoFromKeys(std::span<const WORD> evdevCodes);

// True when the device has keyboard keys at all (not only buttons).
bool HasKeyboardKeys(std::span<const WORD> evdevCodes);

CORVEXA_EXPORT_END
