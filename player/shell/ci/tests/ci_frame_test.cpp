// The main window's common interface on virtual cards with a virtual CAM: the plain interface
// polled by timer 77 in the progress box, the extended interface reporting through its callbacks
// and opening the CAM menu box, the two-slot card under the CI model, a failed extended start
// followed by a good one, the stop, and a message box over the CAM box and a resize under it.
// The boxes are real and modal; a thread timer of the test reads them while their loops run, and
// answers them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "outside/camodule/ca_module.h"
#include "outside/encoders/recording_filters.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/user/menu.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/card_info.h"
#include "player/device/comm_params.h"
#include "player/device/control/testing/virtual_mux_scan.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/shell/ci/ci_callback_registry.h"
#include "player/shell/ci/frame_ci_state.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/tests/running_clock.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/controls/menus/vyl_popup_menu.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace ci_frame_test {

namespace fs = std::filesystem;
using KORVAN::DEVICE::CommParams;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;

namespace {

constexpr const char* kPlainCard = "CI T/C Stick";
constexpr const char* kExtendedCard = "CI S2 Card";
constexpr const char* kDualCard = "CI Dual Card";
constexpr const char* kSlowCard = "CI Slow S2 Card";

std::string Catalogue(const std::string& samples) {
  const std::string menu = R"(
      <Menu Title="Main menu" Subtitle="Virtual CAM" Bottom="Select with OK">
        <Item Text="Packages"><List Title="Packages"><Item Text="Sport"/></List></Item>
        <Item Text="PIN"><Enquiry Prompt="Enter the PIN" Length="4" Blind="1"/></Item>
        <Item Text="About"><Text Text="Virtual CAM 1.0"/></Item>
      </Menu>)";
  return R"(<?xml version="1.0" encoding="utf-8"?>
<VirtualTuners Paced="1">
  <Card Name="CI T/C Stick" CardId="145" Standards="DVB-T,DVB-C" Inputs="Antenna,Cable">
    <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File=")" + samples + R"(/dvbt-474000.ts"/>
    <Cam Name="Plain CAM" ReadyMs="1500" Interface="plain"><Slot Standard="1"/>)" + menu + R"(</Cam>
  </Card>
  <Card Name="CI S2 Card" CardId="606" Standards="DVB-S,DVB-S2" Inputs="Dish">
    <Mux Standard="DVB-S" Frequency="12188000" SymbolRate="27500" Polarisation="H" Port="1" File=")" + samples + R"(/dvbs-12188000h-p1.ts"/>
    <Cam Name="Extended CAM" ReadyMs="3000" Interface="extended"><Slot Standard="3"/>)" + menu + R"(</Cam>
  </Card>
  <Card Name="CI Slow S2 Card" CardId="606" Standards="DVB-S,DVB-S2" Inputs="Dish">
    <Mux Standard="DVB-S" Frequency="12188000" SymbolRate="27500" Polarisation="H" Port="1" File=")" + samples + R"(/dvbs-12188000h-p1.ts"/>
    <Cam Name="Slow CAM" ReadyMs="12000" Interface="extended"><Slot Standard="3"/>)" + menu + R"(</Cam>
  </Card>
  <Card Name="CI Dual Card" CardId="607" Standards="DVB-T,DVB-C" Inputs="Antenna,Cable">
    <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File=")" + samples + R"(/dvbt-474000.ts"/>
    <Cam Name="Dual CAM" ReadyMs="300" Interface="extended"><Slot Standard="1"/><Slot Standard="4"/>)" + menu + R"(</Cam>
  </Card>
</VirtualTuners>
)";
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

CVylPage* MakePage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

// What a thread timer of the test sees while the frame's modal loops run: the progress box's
// texts in order, whether the CI thread ran meanwhile; and what it answers.
struct Watch {
  CMainFrame* frame = nullptr;
  std::vector<std::u16string> texts;
  bool threadSeen = false;
  std::function<void(CMessageBox&)> onMessageBox;
  std::function<void(CCICABox&)> onCamBox;
  bool Saw(const std::u16string& text) const {
    for (const auto& t : texts)
      if (t == text) return true;
    return false;
  }
};
Watch* g_watch = nullptr;
// The frame, the module and the test's timer run on it; five times as fast while a box of the
// start-up is open: the module's ready delay and the frame's waits after it pass sooner, and
// what the timer reads of the box keeps its order against them (a late timer fires once, so no
// tick of the box is lost to a busy thread).
RunningClock* g_clock = nullptr;
constexpr int kBoxPace = 5;

std::mutex g_traceLock;
std::vector<std::u16string> g_trace;
// The status kinds the main window handled, in order, from its trace.
std::vector<int> WindowStatusKinds() {
  std::lock_guard hold(g_traceLock);
  std::vector<int> kinds;
  const std::u16string mark = u"[Debug][CMainFrame::OnCiStatus] CI status msg = ";
  for (const auto& line : g_trace)
    if (line.rfind(mark, 0) == 0) kinds.push_back(line[mark.size()] - u'0');
  return kinds;
}

void WatchTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_watch == nullptr || g_watch->frame == nullptr) return;
  CMainFrame& frame = *g_watch->frame;
  if (g_clock != nullptr) g_clock->SetPace(frame.GetOpenMessageBox() != nullptr ? kBoxPace : 1);
  if (CMessageBox* box = frame.GetOpenMessageBox(); box != nullptr) {
    const std::u16string text = box->GetText().GetString();
    if (g_watch->texts.empty() || g_watch->texts.back() != text) g_watch->texts.push_back(text);
    if (frame.IsCiThreadRunning()) g_watch->threadSeen = true;
    if (g_watch->onMessageBox) g_watch->onMessageBox(*box);
  }
  if (CCICABox* box = frame.GetCiMenuBox(); box != nullptr && g_watch->onCamBox) g_watch->onCamBox(*box);
}

class CiFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    setenv("CORVEXA_SCREEN", "1280x1024", 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    const fs::path catalogue = MakeProcessHome("ci-frame-catalogue") / "virtual_tuners.xml";
    std::ofstream(catalogue) << Catalogue(CORVEXA_SAMPLE_MUXES);
    setenv("CORVEXA_VIRTUAL_TUNERS", catalogue.c_str(), 1);
    // The debugger lines, kept for the tests that read the window's CI status trace.
    SetDebugOutputSink([](std::u16string_view line) {
      std::lock_guard hold(g_traceLock);
      g_trace.emplace_back(line);
      if (std::getenv("CORVEXA_TRACE")) std::fprintf(stderr, "%s", CString(std::u16string(line).c_str()).ToUtf8().c_str());
    });
    device_testing::RegisterBrokerStandIns();
    RegisterRecordClassObjects();
    RegisterCompressorClasses();
    RegisterRecordingFilters();
    ASSERT_EQ(RegisterZelkCaModule(), S_OK);
  }

  void SetUp() override {
    clock_ = std::make_unique<RunningClock>();
    g_clock = clock_.get();
    static int tests = 0;
    home_ = MakeProcessHome("ci-frame" + std::to_string(++tests));
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    CZelkCaModule::SetScript({});
    ASSERT_TRUE(factory_.Register("CMainPage", &MakePage));
    ASSERT_TRUE(factory_.Register("CTvMainPage", &MakePage));
    watch_.frame = nullptr;
    g_watch = &watch_;
    std::lock_guard hold(g_traceLock);
    g_trace.clear();
  }
  void TearDown() override {
    g_clock->SetPace(1);
    if (timer_ != 0) KillTimer(nullptr, timer_);
    g_watch = nullptr;
    if (frame_ != nullptr) frame_->StopCiCa();
    frame_.reset();
    CZelkCaModule::ForgetLast();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
    g_clock = nullptr;
    clock_.reset();
  }

  // The frame up with the card's window current on the TV main page, the boxes real.
  void Start(const char* card) {
    frame_ = std::make_unique<CMainFrame>(&factory_, 0);
    frame_->SetUnattended(true);  // no first-run question while the devices come up
    int show = SW_SHOWNORMAL;
    ASSERT_EQ(frame_->CreateMainWindow(&show, 0, CMainFrame::kStyle, nullptr), 1);
    ASSERT_EQ(frame_->Initialize(), 1);
    ASSERT_TRUE(Eventually([&] {
      Pump();
      return frame_->IsDeviceInitDone() && frame_->IsStartSettled();
    }, 60000));
    CVylControl& vyl = frame_->GetDeviceWrapper();
    int window = -1;
    for (int i = 0; i < frame_->GetVideoWindowCount() && window < 0; ++i) {
      KORVAN::DEVICE::CardInfo info;
      if (vyl.GetCardInfo(frame_->GetVideoWindow(i)->GetDeviceNumber(), &info, false) && info.GetName() == CString(card))
        window = i;
    }
    ASSERT_GE(window, 0) << card;
    frame_->SetCurrentWindowIndex(&window);
    device_ = frame_->GetCurrentDeviceId();
    vyl.CreateDevice(device_);
    ASSERT_TRUE(frame_->GetPageLinker()->ActivatePage(2, nullptr));
    Pump();
    frame_->SetUnattended(false);
    watch_.frame = frame_.get();
    timer_ = SetTimer(nullptr, 0, 20, &WatchTick);
  }

  // The card's DVB-T multiplex scanned as the scan page does it, stored as the source's list.
  void StoreDvbtList() {
    CVylControl& vyl = frame_->GetDeviceWrapper();
    std::vector<std::unique_ptr<BaseProgramInfo>> found;
    ASSERT_EQ(control_testing::ScanVirtualDvbtMux(vyl, device_, 0, &found), "");
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
    ASSERT_NE(key, nullptr);
    CString path;
    ASSERT_EQ(configure.GetProgramListFileName(key, 5, path, 0), ERROR_SUCCESS);
    configure.CloseDeviceKey(key);
    auto* list = new ProgramInfos(path);
    for (size_t i = 0; i < found.size(); ++i) {
      BaseProgramInfo* program = found[i].release();
      program->SetUid(static_cast<LONG>(i + 1));
      program->SetEnable(1);
      list->Add(program);
    }
    vyl.StopDevice(device_);
    ASSERT_EQ(list->Save(), 1);
    ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);
  }

  int ChangeSource(int source) {
    RECT client{};
    ::GetClientRect(frame_->m_hWnd, &client);
    return frame_->ChangeInputSource(&client, source, 1, 0, 0);
  }

  CVylPage* Page() { return frame_->GetPageLinker()->GetActivePage(); }

  fs::path home_;
  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
  int device_ = -1;
  Watch watch_;
  UINT_PTR timer_ = 0;
  std::unique_ptr<RunningClock> clock_;
};

// The plain interface: the box shows the polled progress and closes itself at 100 %, the
// programme is tuned again; a stop that is not for the asynchronous paths leaves it started.
TEST_F(CiFrameTest, PlainCamPolledToReadyInTheProgressBox) {
  Start(kPlainCard);
  StoreDvbtList();
  ChangeSource(5);
  FrameCiState& ci = frame_->Ci();
  EXPECT_EQ(ci.started, 1);
  EXPECT_EQ(ci.moduleReady, 1);
  EXPECT_EQ(ci.retune, 0);
  EXPECT_EQ(ci.showPercent, 0);
  EXPECT_EQ(frame_->GetOpenMessageBox(), nullptr);
  // The last text goes with the close the same tick posts, before the test's timer looks again.
  EXPECT_EQ(ci.text, CString(u"Initializing CI...100%"));
  // The progress before it, in the box, never going back.
  int last = -1, steps = 0;
  for (const auto& text : watch_.texts) {
    int percent = -1;
    if (std::sscanf(CString(text.c_str()).ToUtf8().c_str(), "Initializing CI...%d%%", &percent) != 1) continue;
    EXPECT_GE(percent, last);
    EXPECT_LT(percent, 100);
    last = percent;
    ++steps;
  }
  EXPECT_GE(steps, 1);
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return frame_->GetDeviceWrapper().GetCurrentProgramInfo(device_) != nullptr;
  }));
  frame_->StopCiCa();
  EXPECT_EQ(ci.started, 1);
  EXPECT_EQ(ci.moduleReady, 1);
  EXPECT_EQ(frame_->GetDeviceWrapper().SnakeCaClose(device_), 1);
}

// The extended interface: the module's statuses become the box's texts on the window's thread,
// the box closes when the module is ready; its menu opens as the CAM menu box, a choice goes to
// the module, and the text it answers with shows on the page. The stop leaves no callback.
TEST_F(CiFrameTest, ExtendedCamReportsToTheBoxThenItsMenuAnswersChoices) {
  Start(kExtendedCard);
  ChangeSource(6);
  FrameCiState& ci = frame_->Ci();
  EXPECT_EQ(ci.asyncInit, 1);
  EXPECT_EQ(ci.moduleReady, 1);
  EXPECT_EQ(frame_->GetOpenMessageBox(), nullptr);
  // Initialising, named, ready: each handled on the window's thread, the name shown in the box
  // for the module's start-up time, the last text the one the box closed with.
  EXPECT_EQ(WindowStatusKinds(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(watch_.Saw(u"Extended CAM inserted"));
  EXPECT_EQ(ci.text, CString(u"CAM module ready"));
  EXPECT_TRUE(watch_.threadSeen);
  EXPECT_TRUE(Eventually([&] { return !frame_->IsCiThreadRunning(); }));

  std::vector<std::u16string> menus;
  watch_.onCamBox = [&](CCICABox& box) {
    if (!menus.empty() && menus.back() == box.MenuTitle().GetString()) return;
    menus.push_back(box.MenuTitle().GetString());
    box.List()->SetCurSel(2);  // "About"
    ::PostMessageW(box.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  };
  ASSERT_EQ(frame_->GetDeviceWrapper().ZelkCaEnterMenu(device_, 0), 1);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    const auto& items = Page()->GetOsdItems();
    return items.size() == 2 && items[1]->text == CString(u"Virtual CAM 1.0");
  }));
  EXPECT_EQ(menus, (std::vector<std::u16string>{u"Main menu"}));
  EXPECT_EQ(frame_->GetCiMenuBox(), nullptr);

  frame_->StopCiCa();
  EXPECT_EQ(ci.asyncInit, 0);
  EXPECT_EQ(ci.moduleReady, 0);
  EXPECT_EQ(CiCallbackRegistry::Instance().Count(), 0u);
}

// A menu record arriving while the CAM box is open refreshes that box; no second box opens.
TEST_F(CiFrameTest, MenuRecordRefreshesTheOpenBox) {
  Start(kExtendedCard);
  ChangeSource(6);
  ASSERT_EQ(frame_->Ci().moduleReady, 1);
  std::vector<std::pair<HWND, std::u16string>> seen;
  bool chosen = false;
  watch_.onCamBox = [&](CCICABox& box) {
    const std::u16string title = box.MenuTitle().GetString();
    if (seen.empty() || seen.back().second != title) seen.emplace_back(box.m_hWnd, title);
    if (!chosen) {
      chosen = true;  // the module is told past the box: its answer comes while the box is open
      frame_->GetDeviceWrapper().ZelkCaSendSelectedChoice(device_, 0, 1);
    } else if (title == u"Packages") {
      ::PostMessageW(box.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
  };
  ASSERT_EQ(frame_->GetDeviceWrapper().ZelkCaEnterMenu(device_, 0), 1);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return seen.size() >= 2 && frame_->GetCiMenuBox() == nullptr;
  }));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, u"Main menu");
  EXPECT_EQ(seen[1].second, u"Packages");
  EXPECT_EQ(seen[0].first, seen[1].first);
}

// A close while the CAM box is open ends the box and then closes the window, stopping CI.
TEST_F(CiFrameTest, CloseWhileTheCamBoxIsOpenEndsItThenCloses) {
  Start(kExtendedCard);
  ChangeSource(6);
  ASSERT_EQ(frame_->Ci().moduleReady, 1);
  bool closed = false;
  watch_.onCamBox = [&](CCICABox&) {
    if (closed) return;
    closed = true;
    frame_->PostMessage(WM_CLOSE, 0, 0);
  };
  ASSERT_EQ(frame_->GetDeviceWrapper().ZelkCaEnterMenu(device_, 0), 1);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return !::IsWindow(frame_->m_hWnd);
  }));
  EXPECT_TRUE(closed);
  EXPECT_EQ(frame_->GetCiMenuBox(), nullptr);
  EXPECT_EQ(frame_->Ci().asyncInit, 0);
  EXPECT_EQ(CiCallbackRegistry::Instance().Count(), 0u);
}

bool InBox(const CCICABox& box, HWND window) {
  return window != nullptr && (window == box.m_hWnd || ::IsChild(box.m_hWnd, window));
}

// A module status shown while the CAM box is open (a message box over it) ends only its own loop:
// the window stays modal and the CAM box open and focused, so keys and the remote stay with the
// box, not with the page behind it.
TEST_F(CiFrameTest, MessageBoxOverTheCamBoxLeavesItModalAndFocused) {
  Start(kExtendedCard);
  ChangeSource(6);
  ASSERT_EQ(frame_->Ci().moduleReady, 1);
  bool answered = false;
  watch_.onMessageBox = [&](CMessageBox&) {
    if (answered) return;
    answered = true;
    frame_->PostMessage(WM_CONTROL_NOTIFY, 3024, 1);
  };
  int stage = 0, boxResult = -5;
  bool loopAfterBox = false, modalAfterBox = false, focusAfterBox = false, focusLater = false;
  watch_.onCamBox = [&](CCICABox& box) {
    if (frame_->GetOpenMessageBox() != nullptr) return;  // the ticks of the message box's own loop
    if (stage == 0) {
      stage = 1;
      boxResult = frame_->ShowMessageBox(CString(u"CAM status"), CString(u"CI"), 0, 0, 0);
      loopAfterBox = frame_->ContinueModal() != FALSE;
      modalAfterBox = frame_->IsModalBoxOpen();
      focusAfterBox = InBox(box, ::GetFocus());
    } else if (stage == 1) {
      stage = 2;
      focusLater = InBox(box, ::GetFocus());
      ::PostMessageW(box.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
  };
  ASSERT_EQ(frame_->GetDeviceWrapper().ZelkCaEnterMenu(device_, 0), 1);
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return stage >= 1 && frame_->GetCiMenuBox() == nullptr;
  }));
  EXPECT_EQ(boxResult, 1);
  EXPECT_TRUE(loopAfterBox);
  EXPECT_TRUE(modalAfterBox);
  EXPECT_TRUE(focusAfterBox);
  EXPECT_EQ(stage, 2);
  EXPECT_TRUE(focusLater);
  EXPECT_FALSE(frame_->IsModalBoxOpen());
}

// The open CAM box keeps its place over a moved and resized main window (a quarter of the new
// client size in from the window's corner, half of it wide and high) and takes the focus the
// main window gains.
TEST_F(CiFrameTest, CamBoxFollowsAResizeAndTakesTheWindowsFocus) {
  Start(kExtendedCard);
  ChangeSource(6);
  ASSERT_EQ(frame_->Ci().moduleReady, 1);
  int stage = 0;
  bool focusOnGain = false;
  RECT placed{}, expected{};
  watch_.onCamBox = [&](CCICABox& box) {
    if (stage == 0) {
      stage = 1;
      RECT window{};
      ::GetWindowRect(frame_->m_hWnd, &window);
      ::SetWindowPos(frame_->m_hWnd, nullptr, window.left + 40, window.top + 30, window.right - window.left + 160,
                     window.bottom - window.top + 90, SWP_NOZORDER);
    } else if (stage == 1) {  // the resize's messages went through the box's loop meanwhile
      stage = 2;
      RECT window{}, client{};
      ::GetWindowRect(frame_->m_hWnd, &window);
      ::GetClientRect(frame_->m_hWnd, &client);
      const int left = window.left + client.right / 4, top = window.top + client.bottom / 4;
      expected = RECT{left, top, left + client.right / 2, top + client.bottom / 2};
      ::GetWindowRect(box.m_hWnd, &placed);
      ::SetFocus(nullptr);
      ::SetFocus(frame_->m_hWnd);
      focusOnGain = InBox(box, ::GetFocus());
      ::PostMessageW(box.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
  };
  ASSERT_EQ(frame_->GetDeviceWrapper().ZelkCaEnterMenu(device_, 0), 1);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return stage == 2 && frame_->GetCiMenuBox() == nullptr;
  }));
  EXPECT_EQ(placed.left, expected.left);
  EXPECT_EQ(placed.top, expected.top);
  EXPECT_EQ(placed.right, expected.right);
  EXPECT_EQ(placed.bottom, expected.bottom);
  EXPECT_NE(expected.right - expected.left, 640);  // the box was made half of the old size
  EXPECT_TRUE(focusOnGain);
}

// A refused extended start leaves no callback and no thread; the next start is a whole one: its
// CI thread waits for the module instead of ending at once on the earlier failure.
TEST_F(CiFrameTest, FailedExtendedStartThenAGoodOne) {
  Start(kExtendedCard);
  CaModuleScript refuse;
  refuse.CasInit = E_FAIL;
  CZelkCaModule::SetScript(refuse);
  ChangeSource(6);
  FrameCiState& ci = frame_->Ci();
  EXPECT_EQ(ci.initFailed, 1);
  EXPECT_EQ(ci.asyncInit, 0);
  EXPECT_FALSE(frame_->IsCiThreadRunning());
  EXPECT_EQ(CiCallbackRegistry::Instance().Count(), 0u);
  EXPECT_TRUE(watch_.texts.empty());  // no box

  CZelkCaModule::SetScript({});
  EXPECT_EQ(frame_->StartInitCICAEx(), 1);
  EXPECT_EQ(ci.initFailed, 0);
  EXPECT_EQ(ci.moduleReady, 1);
  EXPECT_TRUE(watch_.threadSeen);
  EXPECT_EQ(WindowStatusKinds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ci.text, CString(u"CAM module ready"));
}

// While the extended start waits, each tick of timer 77 adds a dot to the box's text, up to five,
// then starts again from none. The slow CAM takes 12 s of the clock: seven one-second ticks with
// room for a box that opens late on a loaded machine.
TEST_F(CiFrameTest, ProgressDotsRunFromNoneToFiveAndAgain) {
  Start(kSlowCard);
  ChangeSource(6);
  EXPECT_EQ(frame_->Ci().moduleReady, 1);
  std::vector<int> dots;
  const std::u16string named = u"Slow CAM inserted";
  for (const auto& text : watch_.texts)
    if (text.rfind(named, 0) == 0 && text.find_first_not_of(u'.', named.size()) == std::u16string::npos)
      dots.push_back(static_cast<int>(text.size() - named.size()));
  ASSERT_GE(dots.size(), 7u);
  EXPECT_EQ(std::vector<int>(dots.begin(), dots.begin() + 7), (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
}

// The dual-CAM card: both slots set up on its device from the key's CAM standards, each slot's
// status its own text in the box, the start-up done once both are up; the stop frees the model.
TEST_F(CiFrameTest, DualCamCardShowsBothSlotsAndStopsWhole) {
  Start(kDualCard);
  {
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
    ASSERT_NE(key, nullptr);
    const INT slot1[3] = {0, 0, 1}, slot2[3] = {0, 0, 4};  // DVB-T, DVB-C
    ASSERT_EQ(configure.SetCamSlot(key, 0, slot1), ERROR_SUCCESS);
    ASSERT_EQ(configure.SetCamSlot(key, 1, slot2), ERROR_SUCCESS);
    configure.CloseDeviceKey(key);
  }
  StoreDvbtList();
  const std::u16string bothReady = u"Slot1:CAM module ready\n\nSlot2:CAM module ready\n\n";
  watch_.onMessageBox = [&](CMessageBox& box) {
    if (box.GetText().GetString() == bothReady) frame_->PostMessage(WM_CONTROL_NOTIFY, 3024, 1);
  };
  ChangeSource(5);
  FrameCiState& ci = frame_->Ci();
  EXPECT_EQ(ci.started, 1);
  EXPECT_EQ(ci.asyncInit, 1);
  ASSERT_NE(ci.model, nullptr);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return watch_.Saw(bothReady) && frame_->GetOpenMessageBox() == nullptr;
  }));
  ASSERT_NE(ci.model->GetSlot(0), nullptr);
  ASSERT_NE(ci.model->GetSlot(1), nullptr);
  EXPECT_TRUE(ci.model->GetSlot(0)->moduleReady);
  EXPECT_TRUE(ci.model->GetSlot(1)->moduleReady);
  EXPECT_EQ(frame_->StartInitCICAEx(), 1);  // started: nothing set up twice

  // Slot 2's menu opens in a box made for slot 2, whose choice its module answers.
  std::vector<INT> boxSlots;
  watch_.onCamBox = [&](CCICABox& box) {
    if (!boxSlots.empty()) return;
    boxSlots.push_back(box.Slot());
    box.List()->SetCurSel(2);  // "About"
    ::PostMessageW(box.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  };
  ASSERT_EQ(frame_->GetDeviceWrapper().ZelkCaEnterMenu(device_, 1), 1);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    const auto& items = Page()->GetOsdItems();
    return items.size() == 2 && items[1]->text == CString(u"Virtual CAM 1.0");
  }));
  EXPECT_EQ(boxSlots, (std::vector<INT>{1}));
  EXPECT_EQ(frame_->GetCiMenuBox(), nullptr);

  frame_->StopCiCa();
  EXPECT_EQ(ci.model, nullptr);
  EXPECT_EQ(ci.asyncInit, 0);
  EXPECT_EQ(ci.started, 0);
  EXPECT_EQ(CiCallbackRegistry::Instance().Count(), 0u);
}

// A source starts time-shifted; the CAM entries belong to a live preview.
void PreviewOn(CMainFrame& frame) {
  RECT client{};
  ::GetClientRect(frame.m_hWnd, &client);
  ASSERT_EQ(frame.StartPreview(&client), 1);
  ASSERT_EQ(frame.GetCurrentState(), 2);
}

// The commands of the video window's popup menu as the page builds it for a right click there.
std::vector<UINT> VideoMenuIds(CVylPage& page, IPageFrame& pages) {
  std::vector<UINT> ids;
  if (!page.PreparePopupMenu(pages.GetCurrentVideoWnd())) return ids;
  std::function<void(HMENU)> collect = [&](HMENU menu) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      if (HMENU sub = GetSubMenu(menu, i); sub != nullptr) collect(sub);
      else ids.push_back(GetMenuItemID(menu, i));
    }
  };
  collect(page.GetPopupMenu()->m_hMenu);
  page.DestroyPopupMenu();
  return ids;
}

bool Has(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Once an extended CAM is ready the running window says so, and the video window's menu offers
// the CAM's menu (6067); no slot entries on a card that is not a two-slot one.
TEST_F(CiFrameTest, TheVideoWindowsMenuOffersAReadyCam) {
  Start(kExtendedCard);
  IPageFrame& pages = *frame_;
  EXPECT_FALSE(pages.IsCamReady());
  ChangeSource(6);
  ASSERT_EQ(frame_->Ci().moduleReady, 1);
  EXPECT_TRUE(pages.IsCamReady());
  EXPECT_FALSE(pages.HasCamSlot1());
  EXPECT_FALSE(pages.HasCamSlot2());
  ASSERT_NO_FATAL_FAILURE(PreviewOn(*frame_));
  const std::vector<UINT> ids = VideoMenuIds(*Page(), pages);
  EXPECT_TRUE(Has(ids, 6067));
  EXPECT_FALSE(Has(ids, 6277));
  frame_->StopCiCa();
  EXPECT_FALSE(pages.IsCamReady());
}

// The two-slot card: both slots set up, each named by the device the model serves it from, and
// the video window's menu offers both (6277, 6278); after the stop neither.
TEST_F(CiFrameTest, TheVideoWindowsMenuOffersBothSlotsOfTheTwoSlotCard) {
  Start(kDualCard);
  IPageFrame& pages = *frame_;
  EXPECT_FALSE(pages.HasCamSlot1());
  EXPECT_EQ(pages.GetCamSlot1Device(), -1);
  {
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
    ASSERT_NE(key, nullptr);
    const INT slot1[3] = {0, 0, 1}, slot2[3] = {0, 0, 4};  // DVB-T, DVB-C
    ASSERT_EQ(configure.SetCamSlot(key, 0, slot1), ERROR_SUCCESS);
    ASSERT_EQ(configure.SetCamSlot(key, 1, slot2), ERROR_SUCCESS);
    configure.CloseDeviceKey(key);
  }
  StoreDvbtList();
  const std::u16string bothReady = u"Slot1:CAM module ready\n\nSlot2:CAM module ready\n\n";
  watch_.onMessageBox = [&](CMessageBox& box) {
    if (box.GetText().GetString() == bothReady) frame_->PostMessage(WM_CONTROL_NOTIFY, 3024, 1);
  };
  ChangeSource(5);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return watch_.Saw(bothReady) && frame_->GetOpenMessageBox() == nullptr;
  }));
  CCicaModel* model = frame_->Ci().model.get();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(pages.HasCamSlot1());
  EXPECT_TRUE(pages.HasCamSlot2());
  EXPECT_EQ(pages.GetCamSlot1Device(), model->GetSlot1Device());
  EXPECT_EQ(pages.GetCamSlot2Device(), model->GetSlot2Device());
  EXPECT_GE(pages.GetCamSlot1Device(), 0);
  EXPECT_GE(pages.GetCamSlot2Device(), 0);
  ASSERT_NO_FATAL_FAILURE(PreviewOn(*frame_));
  const std::vector<UINT> ids = VideoMenuIds(*Page(), pages);
  EXPECT_TRUE(Has(ids, 6277));
  EXPECT_TRUE(Has(ids, 6278));
  EXPECT_FALSE(Has(ids, 6067));
  frame_->StopCiCa();
  EXPECT_FALSE(pages.HasCamSlot1());
  EXPECT_EQ(pages.GetCamSlot2Device(), -1);
}

// Only the TV and radio main pages start CI: with a DVB-T source on the plain CAM's card, the
// menu and schedule pages start nothing, the radio main page runs the start-up to its end.
TEST_F(CiFrameTest, OnlyTheTvAndRadioMainPagesStartCi) {
  Start(kPlainCard);
  ASSERT_TRUE(frame_->GetPageLinker()->ActivatePage(1, nullptr));
  StoreDvbtList();
  ChangeSource(5);
  struct Case {
    int page;
    int started;
  };
  constexpr Case kCases[] = {{1, 0}, {7, 0}, {13, 1}};
  for (const Case& c : kCases) {
    ASSERT_TRUE(frame_->GetPageLinker()->ActivatePage(c.page, nullptr)) << c.page;
    EXPECT_EQ(frame_->StartInitCICAEx(), 1) << c.page;
    EXPECT_EQ(frame_->Ci().started, c.started) << c.page;
    EXPECT_EQ(frame_->Ci().text == CString(u"Initializing CI...100%"), c.started == 1) << c.page;
  }
}

}  // namespace

}  // namespace ci_frame_test
