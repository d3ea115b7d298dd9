// shellctl's parental-control commands: "card TEXT" (the next source takes the first card whose
// name holds TEXT), "parental" (the current window's rating, label, notice and mute), "ratings
// SECONDS" (waits for the multiplex's downloaded rating table) and the
// analog list a virtual analog board's source starts from.
#include "tools/shellctl_parental.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/analog/analog_catalogue.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_factory.h"
#include "platform/user/message.h"
#include "platform/win32/sync.h"
#include "tools/tool_args.h"

using KORVAN::CONTROL::CVylControl;

namespace {

std::string g_cardFilter;

// The virtual analog board a device path names ("\\?\virtual#ven_c0e5&dev_XXXX#<n>"): the
// catalogue's card n; null for another device.
std::optional<AnalogCard> VirtualAnalogBoard(const CString& displayName) {
  const std::string path = displayName.ToUtf8();
  const std::string prefix = "\\\\?\\virtual#ven_c0e5&dev_";
  if (path.rfind(prefix, 0) != 0) return std::nullopt;
  const size_t hash = path.find('#', prefix.size());
  if (hash == std::string::npos) return std::nullopt;
  const size_t index = std::strtoul(path.c_str() + hash + 1, nullptr, 10);
  std::vector<AnalogCard> cards = DefaultAnalogCards();
  if (index >= cards.size()) return std::nullopt;
  return cards[index];
}

}  // namespace

void RegisterShellctlParentalPages(PageFactory& pages) { RegisterSettingsGeneralPages(pages); }

bool ShellctlCardMatches(CVylControl& vyl, int device) {
  if (g_cardFilter.empty()) return true;
  const CString filter(g_cardFilter.c_str());
  KORVAN::DEVICE::CardInfo card;
  vyl.GetCardInfo(device, &card, false);
  return card.GetName().Find(filter) >= 0 || vyl.GetDeviceDisplayName(device).Find(filter) >= 0;
}

bool EnsureAnalogList(CMainFrame& frame, CVylControl& vyl, int device) {
  const auto board = VirtualAnalogBoard(vyl.GetDeviceDisplayName(device));
  if (!board) return true;  // a real card: its list comes from its scan
  CVylConfigure configure;
  configure.Init();
  CVylRegKey* key = configure.OpenDeviceKey(vyl.GetDeviceDisplayName(device));
  if (key == nullptr) return true;
  CString path;
  const bool named = configure.GetProgramListFileName(key, 1, path, 0) == ERROR_SUCCESS;
  configure.CloseDeviceKey(key);
  if (!named || std::filesystem::exists(path.ToUtf8())) return true;
  // The board's channels that carry a picture, as the analog scan finds them (frequencies in Hz).
  auto* list = new KORVAN::PROGRAM::ProgramInfos(path);
  LONG uid = 0;
  for (const AnalogChannel& channel : board->channels) {
    if (channel.frequencyKHz == 0) continue;
    auto* program = new KORVAN::PROGRAM::BaseProgramInfo();
    program->SetUid(++uid);
    program->SetEnable(1);
    program->SetChannelNumber(channel.number);
    program->tuning.frequency = static_cast<LONG>(channel.frequencyKHz * 1000);
    program->videostandard = channel.standard != 0 ? channel.standard : board->standard;
    list->Add(program);
  }
  list->Save();
  frame.GetProgramCollector()->AddProgramInfos(list);
  std::printf("listed source 1: %ld channels into %s\n", static_cast<long>(uid), path.ToUtf8().c_str());
  return uid > 0;
}

bool AtscAirScanChannel(uint32_t frequencyKHz, KORVAN::PROGRAM::BaseProgramInfo* scan) {
  // Channel centres of the US air plan (the receivers tune 28.615 kHz above them).
  struct Band {
    int first, last;
    uint32_t centreKHz;
  };
  constexpr Band kBands[] = {{2, 4, 57000}, {5, 6, 79000}, {7, 13, 177000}, {14, 69, 473000}};
  for (const Band& band : kBands) {
    for (int channel = band.first; channel <= band.last; ++channel) {
      const uint32_t centre = band.centreKHz + 6000u * static_cast<uint32_t>(channel - band.first);
      if (frequencyKHz + 500 < centre || frequencyKHz > centre + 500) continue;
      scan->RFCh = channel;
      scan->MajorCh = scan->MinorCh = 0;
      scan->Modulation = 23;  // 8-VSB
      return true;
    }
  }
  return false;
}

bool RunParentalCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok) {
  const std::string& command = args[*i];
  if (command == "card") {
    if (*i + 1 >= args.size()) return false;
    g_cardFilter = args[++*i];
    *ok = true;
    return true;
  }
  if (command == "ratings") {
    // The downloaded rating table (region 5) as the current multiplex carries it: waited for up to
    // SECONDS, since the rating-system menu offers it only when it has come before the menu opens.
    if (*i + 1 >= args.size()) RefuseArguments("ratings takes seconds");
    const double seconds = static_cast<double>(ArgNumber("ratings", args[++*i].c_str(), 1, 600));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t dimensions = 0;
    MSG msg;
    while ((dimensions = frame.GetRatingRegionTable(5).dimensions.size()) == 0 && std::chrono::steady_clock::now() < end) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      Sleep(20);
    }
    *ok = dimensions > 0;
    std::printf("ratings: %zu dimensions\n", dimensions);
    return true;
  }
  if (command != "parental") return false;
  CVideoWnd* window = frame.GetCurrentVideoWndObject();
  CVylControl* vyl = frame.GetVylControl();
  *ok = window != nullptr && vyl != nullptr;
  if (!*ok) return true;
  const int device = window->GetDeviceNumber();
  INT muted = 0;
  if (window->GetInputSource() == 1) {
    vyl->GetMute(device, &muted);
  } else {
    vyl->DTVGetStreamMute(device, &muted);
  }
  std::printf("parental: blocked %d, label \"%s\", notice \"%s\", muted %d\n", window->parentalBlocked ? 1 : 0,
              window->Parental().ratingLabel.ToUtf8().c_str(), window->blockNotice.ToUtf8().c_str(),
              static_cast<int>(muted));
  return true;
}
