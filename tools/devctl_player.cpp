// devctl's commands that drive a card through CVylControl as the player's main window does:
//
//   devctl input N TYPE:NUMBER [--channel C] [--seconds S] [--png OUT.png]
//       the input by the numbers the wrapper lists (devctl --list shows them as TYPE:NUMBER), the
//       analog tuner on channel C (4), then its picture
//   devctl timeshift N TYPE:NUMBER [--buffer PATH] [--seconds S] [--png OUT.png]
//       time-shift of that input into the buffer file; the buffer path the device reports back
//   devctl replug N [--png OUT.png]
//       the card's node pulled out and plugged in again (a fake udev tree behind the player's
//       arrival notifier): its device unloaded, reloaded, created, and its first input previewed
#include "tools/devctl_player.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/udev/device_tree.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/device/control/usb_device_change.h"
#include "tools/devctl_preview.h"
#include "tools/png_snapshot.h"

using namespace KORVAN::CONTROL;

namespace {

struct PlayerOptions {
  INT card = -1;
  INT type = 0, number = 0;
  INT channel = 4;
  int seconds = 3;
  std::string png, buffer;
};

bool ParseInput(const std::string& text, INT* type, INT* number) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  *type = std::atoi(text.c_str());
  *number = std::atoi(text.c_str() + colon + 1);
  return *type > 0;
}

bool Parse(int argc, char** argv, bool wantsInput, PlayerOptions* o) {
  if (argc < 3) return false;
  o->card = std::atoi(argv[2]);
  int i = 3;
  if (wantsInput && (i >= argc || !ParseInput(argv[i++], &o->type, &o->number))) return false;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--channel" && value) o->channel = std::atoi(argv[++i]);
    else if (a == "--seconds" && value) o->seconds = std::atoi(argv[++i]);
    else if (a == "--png" && value) o->png = argv[++i];
    else if (a == "--buffer" && value) o->buffer = argv[++i];
    else return false;
  }
  return true;
}

// The source as the main window selects it: the input by its number, the sound through the graph,
// the analog tuner on its channel.
bool SelectInput(CVylControl& vyl, INT card, INT type, INT number, INT channel, CommParams* params) {
  params->SetInputType(type);
  params->m_bIs525Line = 1;
  params->m_bGraphAudio = 1;
  // The analog card's own picture defaults (all zero is a grey picture).
  if (IsAnalogSource(type)) params->m_anColorValues = {128, 128, 0, 128, 8};
  if (vyl.SetInSource(card, type, *params, number) != 1) {
    std::fprintf(stderr, "device %d refuses input %d:%d\n", card, type, number);
    return false;
  }
  if (type == kInputAnalogTV && vyl.GetControllayer()->SetInChannel(card, channel) != 1) {
    std::fprintf(stderr, "device %d refuses channel %d\n", card, channel);
    return false;
  }
  const InputSourceEntry current = vyl.GetCurrentInSource(card);
  std::printf("input: %s (%d:%d)\n", current.name.ToUtf8().c_str(), current.type, current.index);
  return true;
}

// Messages pumped for `seconds`, then the device's snapshot, when asked.
bool Show(CVylControl& vyl, INT card, int seconds, const std::string& png) {
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
       std::chrono::steady_clock::now() < end;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (png.empty()) return true;
  // The device's snapshot (a bitmap file in memory) written as PNG.
  BYTE* image = nullptr;
  bool saved = false;
  if (vyl.CaptureImage(card, &image) && image) {
    constexpr size_t kFileHeader = 14;
    DWORD total = 0;
    std::memcpy(&total, image + 2, 4);
    saved = total > kFileHeader && WriteDibPng(image + kFileHeader, total - kFileHeader, png);
    CoTaskMemFree(image);
  }
  std::printf("snapshot %s: %s\n", png.c_str(), saved ? "saved" : "failed");
  return saved;
}

bool ValidCard(CVylControl& vyl, INT card) {
  if (card >= 0 && card < vyl.GetDeviceCount()) return true;
  std::fprintf(stderr, "no device %d\n", card);
  return false;
}

int Input(CVylControl& vyl, const PlayerOptions& o) {
  CommParams params;
  if (!ValidCard(vyl, o.card) || !SelectInput(vyl, o.card, o.type, o.number, o.channel, &params) ||
      !StartRunningPreview(vyl, o.card, params))
    return 1;
  const bool shown = Show(vyl, o.card, o.seconds, o.png);
  vyl.StopDevice(o.card);
  return shown ? 0 : 1;
}

int TimeShift(CVylControl& vyl, const PlayerOptions& o) {
  CommParams params;
  if (!ValidCard(vyl, o.card) || !SelectInput(vyl, o.card, o.type, o.number, o.channel, &params)) return 1;
  const std::string buffer = !o.buffer.empty() ? o.buffer : RegistryStoreFolder() + "/devctl.tsb";
  vyl.SetDeviceCommParams(o.card, params);
  if (vyl.StartTimeShift(o.card, nullptr, 0, 0, CString(buffer.c_str()), 1, o.type) != 1) {
    std::fprintf(stderr, "time-shift did not start\n");
    return 1;
  }
  CString name;
  vyl.GetFileName(o.card, &name);
  std::printf("time-shift buffer: %s\n", name.ToUtf8().c_str());
  const bool shown = Show(vyl, o.card, o.seconds, o.png);
  vyl.StopDevice(o.card);
  return shown && name.ToUtf8() == buffer ? 0 : 1;
}

// What the player's main window hears of device changes.
std::vector<std::pair<WPARAM, std::string>> g_changes;

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_DEVICECHANGE) return DefWindowProcW(hwnd, message, wParam, lParam);
  const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
  g_changes.emplace_back(wParam, Utf16ToUtf8(record->dbcc_name));
  return TRUE;
}

// Waits (pumping) until the notifier has sent `count` changes in all.
bool AwaitChanges(size_t count) {
  for (int i = 0; i < 500 && g_changes.size() < count; ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return g_changes.size() >= count;
}

int Replug(CVylControl& vyl, const PlayerOptions& o) {
  if (!ValidCard(vyl, o.card)) return 1;
  const CString board = vyl.GetDeviceDisplayName(o.card);
  CardInfo card;
  vyl.GetCardInfo(o.card, &card, false);
  // The card's node in a udev tree of its own, behind the notifier the main window runs.
  FakeDeviceTree tree;
  UdevDevice node;
  node.subsystem = card.HasVideoInput() && !card.HasDigitalInput() ? "video4linux" : "dvb";
  node.sysname = node.subsystem == "dvb" ? "dvb9.frontend0" : "video9";
  node.syspath = "/sys/devices/virtual/" + node.subsystem + "/" + node.sysname;
  node.devnode = node.subsystem == "dvb" ? "/dev/dvb/adapter9/frontend0" : "/dev/video9";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainWindowProc;
  wc.lpszClassName = u"devctl main";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"devctl main", u"devctl", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CUSBDeviceChange notifier(window, &tree);
  tree.Add(node);
  if (!AwaitChanges(1)) return 1;
  g_changes.clear();

  tree.Remove(node.syspath);
  if (!AwaitChanges(1) || g_changes.back().first != DBT_DEVICEREMOVECOMPLETE) return 1;
  std::printf("removal %s: device %d (%s) unloaded\n", g_changes.back().second.c_str(), o.card,
              board.ToUtf8().c_str());
  vyl.UnloadDevice(o.card);
  tree.Add(node);
  if (!AwaitChanges(2) || g_changes.back().first != DBT_DEVICEARRIVAL) return 1;
  std::vector<INT> added;
  if (!vyl.ReloadDevices(board, &added) || added.empty()) {
    std::fprintf(stderr, "arrival %s: nothing reloaded\n", g_changes.back().second.c_str());
    return 1;
  }
  const INT index = added.front();
  const BOOL created = vyl.CreateDevice(index);
  std::printf("arrival %s: reloaded as device %d, created %d\n", g_changes.back().second.c_str(), index, created);
  DestroyWindow(window);
  // Its first input, previewed again.
  const std::vector<InputSourceEntry> inputs = vyl.GetInSources(index, false);
  if (inputs.empty()) return 1;
  CommParams params;
  if (!SelectInput(vyl, index, inputs.front().type, inputs.front().index, 4, &params) ||
      !StartRunningPreview(vyl, index, params))
    return 1;
  std::printf("preview again: state %d\n", vyl.GetCurrentStateID(index));
  const bool shown = Show(vyl, index, o.seconds, o.png);
  vyl.StopDevice(index);
  return created == 1 && shown ? 0 : 1;
}

}  // namespace

int DevctlPlayer(CVylControl& vyl, int argc, char** argv) {
  const std::string command = argv[1];
  PlayerOptions o;
  if (!Parse(argc, argv, command != "replug", &o)) {
    std::fprintf(stderr,
                 "usage: devctl input N TYPE:NUMBER [--channel C] [--seconds S] [--png OUT.png] | "
                 "timeshift N TYPE:NUMBER [--buffer PATH] [--seconds S] [--png OUT.png] | replug N [--png OUT.png]\n");
    return 2;
  }
  if (command == "input") return Input(vyl, o);
  if (command == "timeshift") return TimeShift(vyl, o);
  return Replug(vyl, o);
}
