// The main window's events on the staged skin and the virtual cards: typed channel numbers,
// timer dispatch while the machine sleeps, power and session changes through a recording stand-in
// of the login manager, the shut-down block, due schedules and the record-end check, keys and
// focus, devices removed while the player runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bda/virtual_catalogue.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/comm_params.h"
#include "player/device/control/input_types.h"
#include "player/device/control/usb_device_change.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/shell/events/session_backend.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/vyl_page.h"

namespace fs = std::filesystem;
using KORVAN::CONTROL::kInputDVBT;
using KORVAN::DEVICE::CommParams;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;
using KORVAN::SCHEDULE::ScheduleProgram;

namespace {

void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

constexpr const char16_t* kDvbtCard = u"virtual:0:Corvexa Virtual DVB-T";

// The main page, noting the ticks and the messages the frame hands on.
class NotingPage : public CVylPage {
 public:
  using CVylPage::CVylPage;
  void OnTimer(UINT_PTR id) override {
    ticks.push_back(id);
    CVylPage::OnTimer(id);
  }
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    messages.push_back(message);
    return CVylPage::OnMessage(message, wParam, lParam, result);
  }
  static inline std::vector<UINT_PTR> ticks;
  static inline std::vector<UINT> messages;
};
CVylPage* MakePage(const PageMakeArgs& args) { return new NotingPage(args.pageId, args.linker); }

// The login manager as the frame uses it, noting each request.
class NotingSession : public SessionBackend {
 public:
  void Attach(HWND window) override { attached = window; }
  bool Suspend() override { return Note("suspend"); }
  bool Hibernate() override { return Note("hibernate"); }
  bool PowerOff() override { return Note("power-off"); }
  bool LogOff() override { return Note("log-off"); }
  void SetExecutionState(DWORD flags) override { Note("state " + std::to_string(flags)); }
  bool BlockShutdown(const std::u16string& why) override {
    reason = why;
    return Note("block");
  }
  void UnblockShutdown() override { Note("unblock"); }
  bool Note(const std::string& call) {
    calls.push_back(call);
    return true;
  }
  int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
  HWND attached = nullptr;
  std::vector<std::string> calls;
  std::u16string reason;
};

std::vector<BaseProgramInfo>* g_programs = nullptr;

class EventsFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    setenv("CORVEXA_SCREEN", "1920x1080", 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
    device_testing::RegisterBrokerStandIns();
  }

  void SetUp() override {
    static int tests = 0;
    home_ = MakeProcessHome("shellevents" + std::to_string(++tests));
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    ASSERT_TRUE(factory_.Register("CMainPage", &MakePage));
    records_ = home_ / "records";
    fs::create_directories(records_);
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    configure.SetSavedPath(CString(records_.u16string().c_str()));
    configure.SetActiveDevicePnpID(CString(kDvbtCard));
    NotingPage::ticks.clear();
    NotingPage::messages.clear();
  }
  void TearDown() override {
    if (frame_) {
      for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
        CVideoWnd* video = frame_->GetVideoWindow(i);
        if (video->programList == list_) video->programList = nullptr;
      }
    }
    frame_.reset();
    delete list_;
    list_ = nullptr;
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
  }

  void Start() {
    frame_ = std::make_unique<CMainFrame>(&factory_, 0);
    frame_->SetUnattended(true);
    session_ = std::make_shared<NotingSession>();
    frame_->SetSessionBackend(session_);
    int show = SW_SHOWNORMAL;
    ASSERT_EQ(frame_->CreateMainWindow(&show, 0, CMainFrame::kStyle, nullptr), 1);
    ASSERT_EQ(frame_->Initialize(), 1);
    ASSERT_TRUE(Eventually([&] {
      Pump();
      return frame_->IsDeviceInitDone();
    }, 60000));
    CVylControl& vyl = frame_->GetDeviceWrapper();
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i)
      if (vyl.GetDeviceDisplayName(frame_->GetVideoWindow(i)->GetDeviceNumber()) == CString(kDvbtCard)) window_ = i;
    ASSERT_GE(window_, 0);
    frame_->SetCurrentWindowIndex(&window_);
    device_ = frame_->GetCurrentDeviceId();
  }

  void Scan() {
    if (g_programs != nullptr) return;
    g_programs = new std::vector<BaseProgramInfo>();
    CVylControl& vyl = frame_->GetDeviceWrapper();
    const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
    const VirtualMux* mux = nullptr;
    for (const VirtualCard& card : catalogue.cards)
      for (const VirtualMux& m : card.muxes)
        if (mux == nullptr && m.system == DeliverySystem::DvbT) mux = &m;
    ASSERT_NE(mux, nullptr);
    CommParams params;
    params.SetInputType(kInputDVBT);
    params.m_bGraphAudio = 1;
    ASSERT_EQ(vyl.SetInSource(device_, kInputDVBT, params, 1), 1);
    ASSERT_EQ(vyl.StartPreview(device_, nullptr, 1), 1);
    BaseProgramInfo scan;
    scan.tuning.frequency = static_cast<LONG>(mux->frequencyKHz);
    scan.tuning.bandwidth = static_cast<LONG>(mux->bandwidthMHz);
    scan.networkid = scan.tstreamid = scan.serviceid = 9;
    auto& layer = *vyl.GetControllayer();
    ASSERT_EQ(layer.SetInChannel(device_, scan, 0), 1);
    INT parsed = 0, count = 0;
    ASSERT_TRUE(Eventually([&] { return layer.CheckProgramParsingOK(device_, &parsed, &count) && parsed && count > 0; }));
    for (INT i = 0; i < count; ++i) {
      BaseProgramInfo program;
      if (layer.GetCurrentProgram(device_, i, &program)) g_programs->push_back(program);
    }
    vyl.StopDevice(device_);
    ASSERT_GE(g_programs->size(), 1u);
  }

  // The DVB-T list as the source finds it: `count` programs numbered 1 .. count (channel text and
  // uid), all on the scanned multiplex; named "P<uid>".
  void StoreList(int count) {
    Scan();
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
    ASSERT_NE(key, nullptr);
    CString path;
    ASSERT_EQ(configure.GetProgramListFileName(key, kInputDVBT, path, 0), ERROR_SUCCESS);
    configure.CloseDeviceKey(key);
    auto* list = new ProgramInfos(path);
    for (int uid = 1; uid <= count; ++uid) {
      auto* program = new BaseProgramInfo((*g_programs)[static_cast<size_t>(uid - 1) % g_programs->size()]);
      program->SetUid(uid);
      program->SetEnable(1);
      program->SetChannelNumber(static_cast<LONG>(uid));
      program->username.Format(u"P%d", uid);
      list->Add(program);
    }
    ASSERT_EQ(list->Save(), 1);
    ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);
  }

  CVideoWnd& Window() { return *frame_->GetVideoWindow(window_); }

  fs::path home_, records_;
  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
  std::shared_ptr<NotingSession> session_;
  ProgramInfos* list_ = nullptr;  // a test's own list, put on windows for a while
  int window_ = -1;
  int device_ = -1;
};

struct DigitCase {
  const char16_t* keys;
  bool timeOut;  // the page's OSD timer ends the entry after the keys
  int tunedUid;  // 0: nothing tuned by this entry
};

TEST_F(EventsFrameTest, TypedNumbersTuneTheirChannelOnceCompleteOrTimedOut) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(69));  // the last channel "69" gives a limit of 2
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  ASSERT_NE(Window().programList, nullptr);
  constexpr DigitCase kCases[] = {
      {u"12", false, 12},    // complete at once
      {u"012", false, 12},   // after the third digit
      {u"5", true, 5},       // after the OSD's time-out
      {u"00042", false, 42}, // zeros alone start over
      {u"3", false, 0},      // incomplete: nothing yet
  };
  for (const DigitCase& c : kCases) {
    const int start = 1;
    frame_->SetCurrentChannelUid(&start);
    const std::u16string keys(c.keys);
    for (size_t i = 0; i < keys.size(); ++i) {
      frame_->OnChannelDigit(keys[i]);
      if (i + 1 < keys.size() || c.timeOut || c.tunedUid == 0) {
        EXPECT_TRUE(frame_->IsChannelEntryActive()) << std::string(keys.begin(), keys.end()) << " key " << i;
      }
    }
    if (c.timeOut) {
      EXPECT_TRUE(frame_->ApplyChannelNumberEntry());
    }
    EXPECT_EQ(frame_->GetCurrentChannelUid(), c.tunedUid == 0 ? 1 : c.tunedUid) << std::string(keys.begin(), keys.end());
    if (c.tunedUid == 0) {
      CString channel, name(u"kept");
      EXPECT_TRUE(frame_->GetCurrentChannelText(channel, name));
      EXPECT_EQ(channel, CString(u"3")) << "the OSD shows what was typed";
      EXPECT_EQ(name, CString(u"kept"));
      frame_->DiscardChannelEntry();
    }
    EXPECT_FALSE(frame_->IsChannelEntryActive());
  }
  // A number the list does not hold tunes nothing; a channel step drops a half-typed number.
  frame_->OnChannelDigit(u'9');
  frame_->OnChannelDigit(u'9');
  EXPECT_EQ(frame_->GetCurrentChannelUid(), 1);
  frame_->OnChannelDigit(u'4');
  frame_->ChannelUp();
  EXPECT_FALSE(frame_->IsChannelEntryActive());
  EXPECT_EQ(frame_->GetCurrentChannelUid(), 2);
  CString channel, name;
  ASSERT_TRUE(frame_->GetCurrentChannelText(channel, name));
  EXPECT_EQ(channel, CString(u"2"));
  EXPECT_EQ(name, CString(u"P2"));

  // An empty list has no last channel to take a limit from: digits are ignored.
  list_ = new ProgramInfos(CString(u"empty"));
  ProgramInfos* kept = Window().programList;
  Window().programList = list_;
  frame_->OnChannelDigit(u'1');
  EXPECT_FALSE(frame_->IsChannelEntryActive());
  Window().programList = kept;
  frame_->StopCurrentState();
}

TEST_F(EventsFrameTest, WhileTheMachineSleepsTheFramesTicksReachOnlyThePageAndOneResumeTimerRuns) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(session_->attached, frame_->m_hWnd) << "the login manager's events come to the frame";
  const HWND window = frame_->m_hWnd;
  const auto refreshes = [] {
    return std::count(NotingPage::messages.begin(), NotingPage::messages.end(), WM_REFRESH_STATUS);
  };
  // Awake: the keep-awake tick tells the login manager the user is there, and the page never sees it.
  ::SendMessageW(window, WM_TIMER, kKeepAwakeTimer, 0);
  EXPECT_EQ(session_->Count("state 3"), 1);
  Window().SetState(3);  // a recording holds its own state
  ::SendMessageW(window, WM_TIMER, kKeepAwakeTimer, 0);
  EXPECT_EQ(session_->Count("state 3"), 1);
  Window().SetState(1);

  ::SendMessageW(window, WM_POWERBROADCAST, 4, 0);
  EXPECT_TRUE(frame_->IsSuspended());
  const auto afterFirst = refreshes();
  ::SendMessageW(window, WM_POWERBROADCAST, 4, 0);
  EXPECT_EQ(refreshes(), afterFirst) << "a second suspend changes nothing";

  frame_->StartAudioModeTimer();
  NotingPage::ticks.clear();
  constexpr UINT_PTR kTicks[] = {264, 272, 273, 260, 261, 4242};
  for (const UINT_PTR id : kTicks) ::SendMessageW(window, WM_TIMER, id, 0);
  const std::vector<UINT_PTR> seen = NotingPage::ticks;
  EXPECT_EQ(seen, (std::vector<UINT_PTR>{264, 272, 273, 260, 4242})) << "261 is dropped while asleep";
  EXPECT_EQ(session_->Count("state 3"), 1);

  for (int i = 0; i < 3; ++i) ::SendMessageW(window, WM_POWERBROADCAST, 7, 0);
  Pump();
  const UINT_PTR resume = frame_->GetResumeTimer();
  EXPECT_EQ(resume, 281u) << "several resumes start the timer once";
  NotingPage::ticks.clear();
  ::SendMessageW(window, WM_TIMER, 281, 0);
  EXPECT_FALSE(frame_->IsSuspended());
  EXPECT_EQ(frame_->GetResumeTimer(), 0u);
  EXPECT_TRUE(NotingPage::ticks.empty()) << "the resume tick is the frame's alone";
}

TEST_F(EventsFrameTest, LockMutesUnlessMutedAndADisconnectedSessionKeepsTheSoundOff) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND window = frame_->m_hWnd;
  const auto muted = [&] {
    int mute = -1;
    Window().GetMute(&mute);
    return mute;
  };
  Window().SetMute(0);
  ::SendMessageW(window, WM_WTSSESSION_CHANGE, 7, 0);
  EXPECT_EQ(muted(), 1) << "locking mutes";
  ::SendMessageW(window, WM_WTSSESSION_CHANGE, 8, 0);
  EXPECT_EQ(muted(), 0) << "unlocking gives the sound back";
  ::SendMessageW(window, WM_WTSSESSION_CHANGE, 2, 0);
  EXPECT_TRUE(frame_->IsSessionDisconnected());
  ::SendMessageW(window, WM_WTSSESSION_CHANGE, 7, 0);
  ::SendMessageW(window, WM_WTSSESSION_CHANGE, 8, 0);
  EXPECT_EQ(muted(), 1) << "no sound back until the console connects";
  ::SendMessageW(window, WM_WTSSESSION_CHANGE, 1, 0);
  EXPECT_FALSE(frame_->IsSessionDisconnected());
  EXPECT_EQ(muted(), 0);
  // The user's own mute: locking and unlocking leave it alone.
  ::SendMessageW(window, WM_VOLUME_CHANGED, 50, 1);
  Window().SetMute(1);
  ::SendMessageW(window, WM_WTSSESSION_CHANGE, 8, 0);
  EXPECT_EQ(muted(), 1);
}

TEST_F(EventsFrameTest, RecordingsHoldTheShutDownWithTheirNamesInTheReason) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GE(frame_->GetVideoWindowCount(), 2);
  list_ = new ProgramInfos(CString(u"names"));
  for (int uid = 1; uid <= 2; ++uid) {
    auto* program = new BaseProgramInfo();
    program->SetUid(uid);
    program->SetEnable(1);
    program->username = uid == 1 ? u"  A " : u"B";
    list_->Add(program);
  }
  for (int i = 0; i < 2; ++i) {
    CVideoWnd* video = frame_->GetVideoWindow(i);
    video->SetState(3);
    video->programList = list_;
    video->currentUid = i + 1;
  }
  const std::u16string prefix = u"Selecting Shut Down will interrupt the following Corvexa TV Player recordings: ";
  EXPECT_EQ(::SendMessageW(frame_->m_hWnd, WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_TRUE(frame_->IsShutdownBlocked());
  EXPECT_EQ(session_->reason.substr(session_->reason.size() - 13), u"\"A\", \"B\"") << "names trimmed, in window order";
  EXPECT_EQ(session_->reason.size(), std::u16string(u"\"A\", \"B\"").size() + prefix.size());

  // Without a name the recording is a manual one; a program missing from the list answers FALSE
  // with no block.
  frame_->GetVideoWindow(1)->SetState(1);
  frame_->GetVideoWindow(0)->programList = nullptr;
  EXPECT_EQ(::SendMessageW(frame_->m_hWnd, WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_NE(session_->reason.find(u"\"Manual Recording\""), std::u16string::npos);
  frame_->GetVideoWindow(0)->programList = list_;
  frame_->GetVideoWindow(0)->currentUid = 9;
  session_->calls.clear();
  EXPECT_EQ(::SendMessageW(frame_->m_hWnd, WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_EQ(session_->Count("block"), 0);
  frame_->GetVideoWindow(0)->SetState(1);
  EXPECT_EQ(::SendMessageW(frame_->m_hWnd, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_FALSE(frame_->IsShutdownBlocked());
}

}  // namespace
