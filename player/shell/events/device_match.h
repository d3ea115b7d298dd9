// Which loaded device a device-interface broadcast names.
#pragma once

#include <string>

#include "platform/mfc/cstring.h"

// The display name lower-cased, cut at its first "$"; empty when nothing is left.
std::u16string DeviceMatchKey(const CString& displayName);
// Whether the lower-cased interface name carries the device's key; an empty key names nothing
// (it would match every broadcast).
bool BroadcastNamesDevice(const std::u16string& interfaceName, const CString& displayName);
std::u16string LowerText(std::u16string text);
