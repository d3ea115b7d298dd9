// Lists the virtual analog cards in the system device enumerator: each card's capture filter in
// the video input category, its own audio input (the tone, named after the card) in the audio
// input category. Display names carry a device path in the platform's form
// ("\\?\<bus>#<vendor&product>#<instance>#{category}\<pin>"), so the part a caller cuts between
// "?\" and "{" names the same device on every listing.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/analog/virtual_analog_card.h"

// Registers the cards (once per process; later calls do nothing) and returns them, so callers
// and tests reach the state the filters share.
std::vector<std::shared_ptr<VirtualAnalogCard>> RegisterAnalogDevices(std::vector<AnalogCard> cards);

// "\\?\<bus>#<vendor&product>#<serial>#{category}\<pin>" with the category in braces.
std::u16string AnalogDevicePath(const std::string& bus, const std::string& vendorProduct, const std::string& serial,
                                const GUID& category, const std::u16string& pin);

CORVEXA_EXPORT_END
