// The driver lines of the About page: the kernel drivers of the maker's cards among the device
// tree's DVB and video4linux devices, each with its module version from sysfs, and the virtual
// tuner's line with the build's version when the device layer runs virtual cards.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"

class DeviceTree;

namespace settings_menus {

struct AboutDriver {
  CString description;
  std::array<int, 4> version{};  // most significant first
};

// "1.2.3" or "5.10.0-28-amd64" as four numbers, missing parts 0.
std::array<int, 4> ParseDriverVersion(const std::string& text);

// The maker's drivers (a device whose product names "Corvexa" or "Korvan"), each driver once in
// the tree's order; `moduleRoot` holds the modules' folders ("/sys/module").
std::vector<AboutDriver> FindMakerDrivers(DeviceTree& tree, const std::string& moduleRoot);

}  // namespace settings_menus
