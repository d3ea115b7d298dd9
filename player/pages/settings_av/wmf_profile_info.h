// The 1588-byte summary of a Windows Media profile the profile list shows: the device's system
// profiles arrive in this layout, the profile store fills it for the custom ones.
#pragma once

#include <array>
#include <cstring>

#include "interfaces/wm_profile_info.h"

using WmfProfileInfo = WMProfileInfo;

inline WmfProfileInfo WmfProfileInfoFromBytes(const std::array<BYTE, 1588>& bytes) {
  WmfProfileInfo info;
  std::memcpy(&info, bytes.data(), sizeof info);
  return info;
}
