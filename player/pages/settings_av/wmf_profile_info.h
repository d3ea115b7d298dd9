// The 1588-byte summary of a Windows Media profile the profile list shows: the device's system
// profiles arrive in this layout, the profile store fills it for the custom ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/win32/types.h"

#pragma pack(push, 2)
struct WmfProfileInfo {
  DWORD version;  // the system profiles' SDK version; 0 for a custom profile
  GUID profileId;
  WCHAR name[256];
  WCHAR description[512];
  DWORD hasVideo;
  DWORD videoWidth;
  DWORD videoHeight;
  DWORD videoBitrate;  // bits per second
  DWORD hasAudio;
  DWORD audioSamplesPerSec;
  WORD audioBitsPerSample;
  WORD audioChannels;
  DWORD audioBitrate;  // bits per second
};
#pragma pack(pop)
static_assert(sizeof(WmfProfileInfo) == 1588);
static_assert(offsetof(WmfProfileInfo, profileId) == 4);
static_assert(offsetof(WmfProfileInfo, name) == 20);
static_assert(offsetof(WmfProfileInfo, description) == 532);
static_assert(offsetof(WmfProfileInfo, hasVideo) == 1556);
static_assert(offsetof(WmfProfileInfo, videoBitrate) == 1568);
static_assert(offsetof(WmfProfileInfo, hasAudio) == 1572);
static_assert(offsetof(WmfProfileInfo, audioBitsPerSample) == 1580);
static_assert(offsetof(WmfProfileInfo, audioChannels) == 1582);
static_assert(offsetof(WmfProfileInfo, audioBitrate) == 1584);

inline WmfProfileInfo WmfProfileInfoFromBytes(const std::array<BYTE, 1588>& bytes) {
  WmfProfileInfo info;
  std::memcpy(&info, bytes.data(), sizeof info);
  return info;
}
