// ctlsheet --epg: the guide grid over a guide the device layer collects, as a new user meets it.
// A DVB-T multiplex is made for now (its guide runs from ten minutes ago), tuned on the virtual
// tuner through the device layer as the player tunes it; while it plays the guide thread fills
// the day's lists, and the grid is walked by a key script, one PNG per step.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "outside/volutrix/volutrix.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/gdi/gdi_image.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/win32/utf.h"
#include "player/data/epg_records.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/ui/controls/guide/tv_epg_list_ctl.h"
#include "player/ui/controls/guide/tv_epg_on_scr_item.h"
#include "tools/ctlsheet.h"
#include "platform/console/quiet_console.h"

using namespace KORVAN::CONTROL;
using KORVAN::DEVICE::CommParams;

namespace {

namespace fs = std::filesystem;

// Has a DVB-T multiplex generated in a scratch folder, tunes it through the device layer, collects
// its guide and walks the grid over that guide by key presses, saving a picture per step. WalkEpg
// drives it in a fixed order: environment, multiplex, catalogue, device layer, scan, playback,
// guide wait, grid. The scan yields the program list and stops the device, so input and preview
// are set up again for playback. Grid rows then point at guide lists obtained from the device
// layer, which therefore has to outlive the grid. Failures print a reason in most cases and end in
// exit code 1.
constexpr char kMux[] = "dvbt-474000.ts";
// An upper limit, not a fixed delay: ScanMux polls about every 50 ms and goes on as soon as a
// signal is present.
constexpr int kLockMs = 2000;
constexpr int kGuideWaitMs = 30000;
constexpr int kGridWidth = 1280, kGridHeight = 540;

struct KeyStep {
  WORD key;
  const char* name;
};
// The walk: the first key only selects, then along the row, down the channels, back and open.
constexpr KeyStep kScript[] = {{VK_RIGHT, "right"}, {VK_RIGHT, "right"}, {VK_RIGHT, "right"}, {VK_DOWN, "down"},
                               {VK_DOWN, "down"},   {VK_LEFT, "left"},   {VK_UP, "up"},       {VK_RETURN, "return"}};

bool MakeMux(const fs::path& folder) {
  // The section builder's path is a build-time string; when it is empty the script could not be
  // given one, so nothing is forked.
  if (std::string(CTLSHEET_SI_SECTIONS).empty()) {
    std::fprintf(stderr, "ctlsheet --epg: this build has no section builder (libdvbpsi, gstreamer-mpegts)\n");
    return false;
  }
  // The argument strings are built before the fork, so the child has nothing to do but exec.
  const std::string start = std::to_string(std::time(nullptr));
  const std::string out = folder.string();
  const pid_t child = fork();
  if (child == 0) {
    execl(CTLSHEET_PYTHON, CTLSHEET_PYTHON, CTLSHEET_MAKE_MUXES, "--si-sections", CTLSHEET_SI_SECTIONS, "--out",
          out.c_str(), "--start", start.c_str(), "--only", kMux, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the parent's exit handlers and buffered output,
    // and 127 reaches the parent as a non-zero status, hence as a failure.
    _exit(127);
  }
  int status = 0;
  // The test for a failed fork has to come first: waitpid with -1 would wait for any child instead
  // of this one.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "ctlsheet --epg: make_sample_muxes.py failed\n");
    return false;
  }
  return true;
}

// The device of the catalogue's card that carries the multiplex.
INT DeviceFor(CVylControl& vyl, const VirtualCatalogue& catalogue) {
  for (const VirtualCard& card : catalogue.cards) {
    for (const VirtualMux& mux : card.muxes) {
      // A substring match, because the catalogue may store the file with a folder in front of the
      // name.
      if (mux.file.find(kMux) == std::string::npos) continue;
      for (INT i = 0; i < vyl.GetDeviceCount(); ++i) {
        KORVAN::DEVICE::CardInfo info;
        // The catalogue and the device layer are joined by card name alone; if two devices share a
        // name, the lower index wins.
        if (vyl.GetCardInfo(i, &info, false) && info.GetName() == CString(card.name.c_str())) return i;
      }
    }
  }
  return -1;
}

// The result points into the catalogue passed in, so that object must stay alive and unchanged
// while the pointer is used.
const VirtualMux* MuxOf(const VirtualCatalogue& catalogue) {
  for (const VirtualCard& card : catalogue.cards)
    for (const VirtualMux& mux : card.muxes)
      if (mux.file.find(kMux) != std::string::npos) return &mux;
  return nullptr;
}

// The card's first digital input, with the sound through the graph, as the main window selects it.
bool SelectDigitalInput(CVylControl& vyl, INT device, CommParams* params) {
  // Zero stands for "no digital input found". It is still written to params, but the last line
  // then returns false without calling SetInSource.
  INT source = 0;
  for (const InputSourceEntry& e : vyl.GetInSources(device, false)) {
    if (IsDigitalSource(e.type)) {
      source = e.type;
      break;
    }
  }
  params->SetInputType(source);
  params->m_bGraphAudio = 1;
  return source != 0 && vyl.SetInSource(device, source, *params, 1);
}

// The preview built with the device's own picture values, then set running.
bool RunPreview(CVylControl& vyl, INT device, CommParams params) {
  // params is a copy, so the picture values filled in below do not reach the caller. A property
  // whose range cannot be read keeps the value it came with.
  if (!vyl.StartPreview(device, nullptr, 0)) return false;
  for (INT property = 0; property < 5; ++property) {
    INT minimum = 0, maximum = 0, step = 0, value = 0, flags = 0;
    if (vyl.GetControllayer()->GetColorControlRange(device, property, &minimum, &maximum, &step, &value, &flags))
      params.m_anColorValues[static_cast<size_t>(property)] = value;
  }
  vyl.SetDeviceCommParams(device, params);
  vyl.GetControllayer()->SetCommParams(device, params);
  return vyl.ChangeAction(device, KORVAN::DEVICE::kActionRunning) == 1;
}

// A scan of the multiplex in the running preview: its programs as the layer lists them.
std::vector<BaseProgramInfo> ScanMux(CVylControl& vyl, INT device, const VirtualMux& mux) {
  // An empty list is the only sign of failure a caller gets, whether the input, the preview, the
  // tuning or the lock went wrong.
  std::vector<BaseProgramInfo> programs;
  CommParams params;
  if (!SelectDigitalInput(vyl, device, &params) || !RunPreview(vyl, device, params)) return programs;
  BaseProgramInfo scan;
  scan.tuning.frequency = static_cast<LONG>(mux.frequencyKHz);
  scan.tuning.bandwidth = static_cast<LONG>(mux.bandwidthMHz);
  scan.networkid = scan.tstreamid = scan.serviceid = 9;  // a DVB scan request
  scan.RFCh = -1;
  Controllayer& layer = *vyl.GetControllayer();
  if (!layer.SetInChannel(device, scan, 0)) return programs;
  INT present = 0, strength = 0;
  const auto lockBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockMs);
  while (!present && std::chrono::steady_clock::now() < lockBy) {
    layer.GetSignalPresent(device, &present, &strength);
    if (!present) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  INT parsed = 0, count = 0;
  // At most 100 tries with 100 ms between them, about ten seconds. Without a signal the loop is
  // skipped, count stays 0 and the result is empty.
  for (int i = 0; i < 100 && present && !parsed; ++i) {
    layer.CheckProgramParsingOK(device, &parsed, &count);
    if (!parsed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (INT p = 0; p < count; ++p) {
    BaseProgramInfo program;
    if (layer.GetCurrentProgram(device, p, &program)) programs.push_back(program);
  }
  // Leaves the device stopped, so WalkEpg can select the input again and build a new preview with
  // a program set.
  vyl.StopDevice(device);
  return programs;
}

// Matches on the service id only. Null means the layer has no list for the program yet, which
// callers must expect; the list is not theirs to delete.
CEpgList* ListOf(CVylControl& vyl, const BaseProgramInfo& program) {
  for (CEpgList* list : vyl.GetEpgList())
    if (list->serviceId == program.serviceid) return list;
  return nullptr;
}

// Waits (real time: the multiplex plays at its own pace) until every program has guide events.
void WaitForGuide(CVylControl& vyl, const std::vector<BaseProgramInfo>& programs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuideWaitMs);
  for (;;) {
    // Counted afresh on each pass, as lists can appear between passes. A program counts once its
    // list exists and holds at least one event.
    int filled = 0;
    for (const BaseProgramInfo& p : programs) {
      CEpgList* list = ListOf(vyl, p);
      filled += list != nullptr && list->GetCount() > 0;
    }
    // Running out of time is not reported: the walk goes on, and programs without events show up
    // as "0 event(s)" in the printout.
    if (filled == static_cast<int>(programs.size()) || std::chrono::steady_clock::now() >= until) return;
    // Messages are dispatched while waiting, so anything posted to this thread's windows is
    // handled during the wait and not left queued.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The parent of the grid: says when the grid reports the current event.
class WalkParent : public SheetParent {
 public:
  // WM_COMMAND carries the sending control's handle in lParam, which tells the grid from other
  // senders. The message still goes on to the base class.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && grid != nullptr && reinterpret_cast<HWND>(lParam) == grid->GetSafeHwnd()) opened = true;
    return SheetParent::WindowProc(message, wParam, lParam);
  }
  // Set after the parent window is created, so messages arriving earlier find null and are passed
  // on unmarked.
  CTvEpgListCtl* grid = nullptr;
  // Stays true until WalkEpg clears it after printing a step, so each "(opened)" belongs to that
  // step's key.
  bool opened = false;
};

// Handles what is queued and returns without waiting for more.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// SendInput addresses no window: the key goes to whichever has the focus, so the grid must be
// focused first. Pumping here lets the grid react before the caller takes its picture.
void Press(WORD key) {
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = key;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof in[0]);
  Pump();
}

// Gives a line such as "Name 20:15-21:45 Title", or a fixed text when there is no current item or
// the item has no event.
std::string Describe(const CTvEpgListCtl& grid) {
  const CTvEpgOnScrItem* item = grid.GetCurrentItem();
  if (item == nullptr || item->GetEvent() == nullptr) return "no current event";
  const CEpgEntry& e = *item->GetEvent();
  return item->channelText1.ToUtf8() + " " + e.start.Format(u"%H:%M").ToUtf8() + "-" + e.end.Format(u"%H:%M").ToUtf8() +
         " " + e.title.ToUtf8();
}

bool Snapshot(CTvEpgListCtl& grid, const SheetContext& c, const std::string& path) {
  Sheet sheet(c.px(kGridWidth) + 20, c.px(kGridHeight) + 20);
  sheet.Put(grid, c.px(kGridWidth), c.px(kGridHeight));
  return sheet.Save(path);
}

}  // namespace

int WalkEpg(const std::string& out, CResHolder& holder, CFont& font) {
  // mkdtemp overwrites the X's with a unique suffix, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/ctlsheet-epg-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path scratch = pattern;
  // Declared before the device layer and the grid, so it is destroyed after them and removes the
  // folder on each later return. The error_code overload keeps the destructor from throwing.
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{scratch};
  // The guide cache and registry of this walk stay in the scratch folder, not the user's.
  const fs::path home = scratch / "home";
  fs::create_directories(home / "run");
  setenv("CORVEXA_HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  setenv("CORVEXA_HEADLESS", "1", 1);
  if (!MakeMux(scratch / "muxes")) return 1;
  const fs::path catalogueFile = scratch / "muxes" / "virtual_tuners.xml";
  setenv("CORVEXA_VIRTUAL_TUNERS", catalogueFile.c_str(), 1);
  // The last argument 0 keeps a value the user has already set, while the 1 above replaces
  // whatever was there.
  setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 0);
  setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 0);
  QuietConsole(false);
  device_testing::RegisterBrokerStandIns();
  const std::string failed = device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE);
  if (!failed.empty()) {
    std::fprintf(stderr, "ctlsheet --epg: graph library: %s\n", failed.c_str());
    return 1;
  }
  const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  const VirtualMux* mux = MuxOf(catalogue);
  CVylControl vyl;
  // The null test comes first, so the device layer is not started when the catalogue lacks the
  // multiplex.
  if (mux == nullptr || !vyl.Initialize(nullptr, CString(Utf8ToUtf16(home.string()).c_str()), kVolutrixChangeMessage,
                                        u"Corvexa TV Player", nullptr, u"")) {
    std::fprintf(stderr, "ctlsheet --epg: the device layer did not start on the multiplex\n");
    return 1;
  }
  const INT device = DeviceFor(vyl, catalogue);
  // A missing device gives an empty list, so it ends in the same error branch as a scan without
  // programs.
  const std::vector<BaseProgramInfo> programs = device >= 0 ? ScanMux(vyl, device, *mux) : std::vector<BaseProgramInfo>{};
  if (programs.empty()) {
    std::fprintf(stderr, "ctlsheet --epg: the scan of %s found no program\n", kMux);
    return 1;
  }
  // The first program plays; the guide thread collects the multiplex's guide meanwhile.
  CommParams params;
  if (!SelectDigitalInput(vyl, device, &params) || vyl.SetProgram(device, programs.front(), 1, kWindowPreview, 0) != 1 ||
      !RunPreview(vyl, device, params)) {
    std::fprintf(stderr, "ctlsheet --epg: %s did not play\n", programs.front().GetDisplayName().ToUtf8().c_str());
    return 1;
  }
  WaitForGuide(vyl, programs);

  // rows owns the entries and channels holds plain pointers to them. Growing the vector moves the
  // unique_ptrs but not the entries, and both containers outlive the grid.
  std::vector<std::unique_ptr<CEpgCtrlData>> rows;
  CEpgCtrlDataList channels;
  for (const BaseProgramInfo& program : programs) {
    auto row = std::make_unique<CEpgCtrlData>();
    row->text1 = program.GetDisplayName();
    row->epgList = ListOf(vyl, program);
    row->value = program.serviceid;
    std::printf("%s: %d event(s)\n", row->text1.ToUtf8().c_str(), row->epgList ? row->epgList->GetCount() : 0);
    channels.AddTail(row.get());
    rows.push_back(std::move(row));
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EpgWalkParent";
  RegisterClassExW(&wc);
  WalkParent parent;
  parent.CreateEx(0, u"EpgWalkParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, kGridWidth, kGridHeight), nullptr, 0);
  const SheetContext context{holder, parent, 1.0f, font};
  CTvEpgListCtl grid;
  parent.grid = &grid;
  grid.SetDesignSize(kGridWidth, kGridHeight);
  grid.SetFont(&font);
  grid.SetChannelList(&channels);
  grid.SetStartTime(CTime::GetCurrentTime());  // the page opens the guide at now
  grid.Create(WS_VISIBLE, CRect(0, 0, kGridWidth, kGridHeight), &parent, 10);
  // Press depends on this, since its keys follow the focus.
  grid.SetFocus();
  // Counts the pictures actually saved. step starts at 1 for the opening picture and rises once
  // per key, so with eight keys both must reach 9 for exit code 0.
  int written = 0;
  char name[64];
  std::snprintf(name, sizeof name, "/epg_%02d_start.png", 0);
  written += Snapshot(grid, context, out + name);
  std::printf("step 0 start: %s\n", Describe(grid).c_str());
  int step = 1;
  for (const KeyStep& s : kScript) {
    Press(s.key);
    std::snprintf(name, sizeof name, "/epg_%02d_%s.png", step, s.name);
    written += Snapshot(grid, context, out + name);
    std::printf("step %d %s: %s%s\n", step, s.name, Describe(grid).c_str(), parent.opened ? " (opened)" : "");
    parent.opened = false;
    ++step;
  }
  // The child window goes before its parent, and the device is stopped only once no grid is left
  // showing its lists.
  grid.DestroyWindow();
  parent.DestroyWindow();
  vyl.StopDevice(device);
  std::printf("ctlsheet --epg: %d picture(s) in %s\n", written, out.c_str());
  return written == step ? 0 : 1;
}
