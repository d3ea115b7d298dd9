// corvexa-tv-player: the player program. On a display it shows the start-up animation and the
// main menu in the presenter's window; with no display it writes the main menu to
// "corvexa-main-menu.png" in the current folder, names it and ends.
// CORVEXA_STARTUP_REPORT=FILE (for bench/bench_startup): once the main menu's first frame is
// presented, FILE gets that moment (CLOCK_MONOTONIC nanoseconds) and the animation's length in
// milliseconds, and the player closes.
// On a display it plays sound through SDL's audio (SDL_AUDIODRIVER=disk writes it to a file).
// --verbose shows our debug lines and the libraries' own on the console; without it the console
// holds only what the program says to its user.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "outside/camodule/ca_module.h"
#include "outside/encoders/recording_filters.h"
#include "platform/console/quiet_console.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/mediadet/media_det.h"  // video
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/present/present.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/sync.h"
#include "platform/win32/volume.h"
#include "player/base/install_defaults.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/shell/command_switches.h"
#include "player/shell/main_frame.h"
#include "player/shell/program/player_pages.h"
#include "player/shell/zelk_vyl_app.h"
#include "player/ui/pages/page_factory.h"

namespace {
constexpr const char* kMenuPicture = "corvexa-main-menu.png";

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
  return false;
}

// The device layer's classes: the maker's components as the broker creates them, the recording
// classes, the graph library and V-Chip decoder modules and the CA module.
void RegisterDeviceClasses() {
  setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 0);
  setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 0);
  device_testing::RegisterBrokerStandIns();
  RegisterRecordClassObjects();
  RegisterCompressorClasses();
  RegisterRecordingFilters();
  device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE);
  device_testing::RegisterGraphLibrary(KBXVCHIPD_MODULE);  // par3: the V-Chip decoder, which card 164's graph creates
  RegisterZelkCaModule();  // Common interface: the CA module that plays a catalogue card's CAM
  RegisterMediaDetClass();  // video: the still pictures of the video pages
}

// Dispatches what is queued, each message past the frame's accelerators first.
bool Pump(HWND frame) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    if (!CWnd::WalkPreTranslateTree(frame, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  const bool display = HasDisplay();
  if (!display) setenv("CORVEXA_HEADLESS", "1", 1);
  // Our debug lines and the libraries' (FFmpeg, ALSA, libdvdread through libdvdnav) reach the
  // console with --verbose (or CORVEXA_TRACE) only, as in the tools.
  const bool verbose = TakeVerbose(&argc, argv);
  QuietConsole(verbose || std::getenv("CORVEXA_TRACE") != nullptr);
  InstallDefaults();
  // The build's sample discs, while the user keeps no drive catalogue of their own.
  OfferSampleDrives(SampleDriveCatalogue());
  RegisterDeviceClasses();
  if (display) StartPresenter();
  // Every graph's audio renderer plays through this one output for the player's whole life
  // (streams mixed on one SDL device, opened with the first and closed with the last); without a
  // sound device the pictures play on and the debug log says so once. Made before the app, so it
  // outlives every graph. Headless, the player only writes its menu picture.
  auto sound = display ? InstallSdlAudioOutput() : nullptr;

  // The pages built so far in place of their stubs.
  PageFactory pages;
  RegisterPlayerPages(pages);
  CZelkVylApp app;
  if (!app.InitInstance(CommandLineOf(argc, argv), SW_SHOWNORMAL, &pages)) {
    app.ExitInstance();
    StopPresenter();
    return app.GetInstanceState() == 1 ? 0 : 1;
  }
  CMainFrame* frame = app.GetMainFrame();
  frame->SetUnattended(!display);
  const HWND window = frame->m_hWnd;
  if (!display) {
    // Headless: the main menu as it stands once the devices are up (or 20 s have passed).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Pump(window) && app.GetInstanceState() == 0 && !frame->IsDeviceInitDone() &&
           std::chrono::steady_clock::now() < end)
      Sleep(10);
    Pump(window);
    ::InvalidateRect(window, nullptr, TRUE);
    PaintPending();
    const bool written = SaveWindowPng(window, kMenuPicture);
    if (written) std::printf("No display: the main menu is in %s\n", kMenuPicture);
    else std::fprintf(stderr, "corvexa-tv-player: cannot write %s\n", kMenuPicture);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    while (Pump(window) && ::IsWindow(window)) Sleep(5);
    app.ExitInstance();
    return written ? 0 : 1;
  }
  const char* report = std::getenv("CORVEXA_STARTUP_REPORT");
  const unsigned long long shownAt = PresentedCount();
  bool reported = report == nullptr || *report == '\0';
  while (Pump(window) && ::IsWindow(window)) {
    if (!PresenterRunning()) ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (!reported && PresentedCount() > shownAt) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (FILE* out = std::fopen(report, "w")) {
        std::fprintf(out, "%lld %.3f\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                     frame->GetAnimationMs());
        std::fclose(out);
      }
      reported = true;
      ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (!reported) {
      Sleep(1);
      continue;
    }
    // Asleep until a message, a paint or a timer is due (at most half a second, to see the
    // presenter still runs): polling every 5 ms woke a player at rest 200 times a second.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT);
  }
  const int code = app.ExitInstance();
  StopPresenter();
  return code;
}

// Fontconfig keeps its caches for the life of the process, and libdbus (through SDL's display
// connection) a connection record; neither is our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
