/*
 * Decides what one remote key does. DispatchRemoteKey lets the launch keys try the player first,
 * using the location read afresh from the registry, and passes the key to the service unless a
 * player was just started. Nothing is cached, so a changed registry value takes effect at the next
 * launch key.
 */
#include "remote/key_dispatch.h"

#include <cstdio>

#include "platform/win32/debug.h"
#include "platform/win32/registry.h"

namespace {

constexpr size_t kMaxPath = 260;  // characters of a path, its terminator included

std::optional<std::u16string> readValue(const char16_t* name) {
  char16_t buffer[kMaxPath] = {};
  // The size is in bytes, not characters: 260 * 2 = 520. RegGetValueW makes sure the returned
  // string is terminated.
  DWORD size = sizeof buffer;
  DWORD type = 0;
  LONG rc = RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", name,
                         RRF_RT_REG_SZ, &type, buffer, &size);
  if (rc != ERROR_SUCCESS) return std::nullopt;  // ERROR_MORE_DATA: too long counts as missing
  return std::u16string(buffer);
}

bool isLaunchKey(LONG key) { return key == 20 || key == 22 || key == 65 || key == 94; }

}  // namespace

std::optional<PlayerLocation> ReadPlayerLocation() {
  std::optional<std::u16string> folder = readValue(u"Application Path");
  if (!folder) return std::nullopt;
  std::optional<std::u16string> name = readValue(u"Application Name");
  if (!name) return std::nullopt;
  // The 11 below is the length of "Glimmerpane", so the longest accepted folder has 248
  // characters: 248 + 11 = 259, one less than the limit.
  PlayerLocation location{*folder, *folder};
  if (!folder->empty() && !name->empty()) location.program += *name;
  // The joined path must still be a path: a longer one is as good as none.
  if (location.program.size() >= kMaxPath || folder->size() + 11 >= kMaxPath) return std::nullopt;
  return location;
}

std::optional<std::u16string> PlayerSwitchForKey(LONG key) {
  switch (key) {
    case 20: return u"/livetv";
    case 22: return u"/myvideo";
    case 65: return u"/recordedtv";
    case 94: return u"";
    default: return std::nullopt;
  }
}

BOOL LaunchOrActivatePlayer(LONG key, ReceiverDesktop& desktop) {
  std::optional<PlayerLocation> location = ReadPlayerLocation();
  if (!location) return FALSE;
  if (desktop.MetroShown(location->folder)) desktop.Start(location->folder + u"Glimmerpane", u"");
  // Raising comes before starting, so a running player is not started twice. FALSE lets the key go
  // on to the service: key 20 raises the player and is then sent as 20.
  if (desktop.RaisePlayer()) return FALSE;
  std::optional<std::u16string> option = PlayerSwitchForKey(key);
  if (!option) return FALSE;
  if (!desktop.Start(location->program, *option)) return FALSE;
  desktop.RaisePlayer();  // it may not have a window yet: started all the same
  return TRUE;
}

void DispatchRemoteKey(LONG key, IZelkRemoteService* service, ReceiverDesktop& desktop) {
  if (!service) return;
  char line[96];
  std::snprintf(line, sizeof line, "HID Receiver: m_spRemoteCtrl->SetHIDData(lMappingKey= 0x%x)", static_cast<unsigned>(key));
  OutputDebugStringA(line);
  if (isLaunchKey(key) && LaunchOrActivatePlayer(key, desktop)) return;
  if (key == 116) return;
  HRESULT hr = service->SetHIDData(key);
  if (FAILED(hr)) {
    std::snprintf(line, sizeof line, "HID Receiver: key 0x%x lost, the service did not take it (0x%08x)",
                  static_cast<unsigned>(key), static_cast<unsigned>(hr));
    OutputDebugStringA(line);
  }
}
