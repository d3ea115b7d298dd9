// The 1588-byte summary of a Windows Media profile: what the graphs read through IWMFormat for the
// system profiles and what the profile store fills for the custom ones, one little-endian layout.
#pragma once

#include <cstddef>

#include "platform/com/guid.h"
#include "platform/win32/types.h"

#pragma pack(push, 2)
struct WMProfileInfo {
  DWORD version;  // the system profiles' SDK version; 0 for a custom profile and from CMSFilters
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
static_assert(sizeof(WMProfileInfo) == 1588);
static_assert(offsetof(WMProfileInfo, profileId) == 4);
static_assert(offsetof(WMProfileInfo, name) == 20);
static_assert(offsetof(WMProfileInfo, description) == 532);
static_assert(offsetof(WMProfileInfo, hasVideo) == 1556);
static_assert(offsetof(WMProfileInfo, videoBitrate) == 1568);
static_assert(offsetof(WMProfileInfo, hasAudio) == 1572);
static_assert(offsetof(WMProfileInfo, audioBitsPerSample) == 1580);
static_assert(offsetof(WMProfileInfo, audioChannels) == 1582);
static_assert(offsetof(WMProfileInfo, audioBitrate) == 1584);
