// iepgnotice: the IEPG notice program's stand-in.
//   iepgnotice FILE.iepg             places the request in the IEPG data folder and tells the player
//   iepgnotice --watch analog 12     asks the player to tune analog channel 12
//   iepgnotice --watch atsc 7.1      asks the player to tune ATSC channel 7.1
#include <cstdio>
#include <string>

#include "outside/iepgnotice/iepg_notice.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: iepgnotice FILE.iepg | --watch analog CHANNEL | --watch atsc MAJOR.MINOR\n");
  return 2;
}

HWND Player() {
  HWND player = FindWindowW(iepg_notice::kPlayerClass, iepg_notice::kPlayerTitle);
  if (!player) std::fprintf(stderr, "iepgnotice: the player is not running\n");
  return player;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace iepg_notice;
  if (argc == 4 && std::string(argv[1]) == "--watch") {
    const auto parameters = WatchParameters(argv[2], argv[3]);
    if (!parameters) return Usage();
    HWND player = Player();
    if (!player) return 1;
    return PostMessageW(player, kWatchMessage, parameters->first, parameters->second) ? 0 : 1;
  }
  if (argc != 2 || argv[1][0] == '-') return Usage();
  const std::u16string folder = DataFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "iepgnotice: no IEPG data folder is installed\n");
    return 1;
  }
  // Without a player nobody would take the request up: leave nothing behind.
  HWND player = Player();
  if (!player) return 1;
  std::string fault;
  const auto number = PlaceRequest(argv[1], std::filesystem::path(Utf16ToUtf8(folder)), fault);
  if (!number) {
    std::fprintf(stderr, "iepgnotice: %s\n", fault.c_str());
    return 1;
  }
  if (!PostMessageW(player, kRecordMessage, 0, static_cast<LPARAM>(*number))) return 1;
  std::printf("%d.iepg\n", *number);
  return 0;
}
