// The H.264 records a digital or HD page offers when the device accepts them, in list order.
#pragma once

#include <array>

inline constexpr std::array<const char16_t*, 5> kH264Presets{u"H.264", u"iPod", u"iPhone", u"iPad", u"AppleTV"};
