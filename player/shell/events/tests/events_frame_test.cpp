// The main window's events on the staged skin and the virtual cards: typed channel numbers,
// timer dispatch while the machine sleeps, power and session changes through a recording stand-in
// of the login manager, the shut-down block, due schedules and the record-end check, a series'
// recording on its page, keys and focus, devices removed while the player runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/maker_filter_records.h"
#include "outside/encoders/recording_filters.h"
#include "outside/scheduler/schedule_hub.h"
#include "outside/scheduler/schedule_service.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/com/com.h"
#include "platform/testing/run_command.h"
#include "platform/win32/utf.h"
#include "platform/win32/clock.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/testing/unwritable_folder.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/data/rec_catalogue.h"
#include "player/device/comm_params.h"
#include "player/device/device_state.h"
#include "player/device/control/input_types.h"
#include "player/device/control/usb_device_change.h"
#include "player/device/control/testing/virtual_mux_scan.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/pages/tv/schedule/schedule_run_log.h"
#include "player/pages/tv/guide/new_schedule_page.h"
#include "player/pages/tv/guide/register_tv_guide_pages.h"
#include "player/pages/tv/watch/register_tv_watch_pages.h"
#include "player/pages/tv/watch/tv_rec_prog_page.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/shell/tests/frame_test_process.h"
#include "player/shell/events/device_match.h"
#include "player/shell/events/session_backend.h"
#include "player/shell/events/tests/fake_login1.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/pages/main_window_commands.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"
#include "player/base/testing/line_sink.h"

namespace events_frame_test {

namespace fs = std::filesystem;
using KORVAN::CONTROL::kInputDVBT;
using KORVAN::DEVICE::CommParams;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;
using KORVAN::SCHEDULE::ScheduleProgram;

namespace {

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

class EventsFrameTest : public DvbtFrameTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpHome("shellevents", &MakePage));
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
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    delete list_;
    list_ = nullptr;
    DvbtFrameTest::TearDown();
  }

  void BeforeCreate() override {
    session_ = std::make_shared<NotingSession>();
    if (!logind_) frame_->SetSessionBackend(session_);  // else the frame's own, on the test's bus
  }

  void Scan() {
    if (g_programs != nullptr) return;
    g_programs = new std::vector<BaseProgramInfo>();
    ASSERT_NO_FATAL_FAILURE(ScanMux(474000, g_programs));
  }

  // The DVB-T list as the source finds it: `count` programs numbered 1 .. count (channel text and
  // uid), all on the scanned multiplex; named "P<uid>".
  void StoreList(int count, CString device = CString()) {
    Scan();
    std::vector<std::unique_ptr<BaseProgramInfo>> programs;
    for (int uid = 1; uid <= count; ++uid) {
      auto program = std::make_unique<BaseProgramInfo>((*g_programs)[static_cast<size_t>(uid - 1) % g_programs->size()]);
      program->SetUid(uid);
      program->SetEnable(1);
      program->SetChannelNumber(static_cast<LONG>(uid));
      program->username.Format(u"P%d", uid);
      programs.push_back(std::move(program));
    }
    ASSERT_NO_FATAL_FAILURE(StoreDvbtList(std::move(programs), device));
  }

  // The sample catalogue rewritten into the test's folder (its files named absolutely), with
  // `change` applied, and made the one the virtual tuner reads.
  void RewriteCatalogue(const std::function<void(std::string&)>& change) {
    const std::string samples = CORVEXA_SAMPLE_MUXES;
    std::ifstream in(samples + "/virtual_tuners.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 0; (at = text.find("File=\"", at)) != std::string::npos; at += 6) text.insert(at + 6, samples + "/");
    change(text);
    const fs::path catalogue = home_ / "virtual_tuners.xml";
    std::ofstream(catalogue) << text;
    setenv("CORVEXA_VIRTUAL_TUNERS", catalogue.c_str(), 1);
  }

  static constexpr const char16_t* kDvbtcCard = u"virtual:1:Corvexa Virtual DVB-T/C";

  // The DVB-T/C card hears the DVB-T multiplex too, and both cards hold its list. `second` is the
  // DVB-T/C card's window.
  void StartWithTheDvbtcCardOnTheAntennaToo(int* second) {
    RewriteCatalogue([](std::string& text) {
      const std::string cable = "<Mux Standard=\"DVB-C\"";
      const std::string antenna = "<Mux Standard=\"DVB-T\" Frequency=\"474000\" Bandwidth=\"8\" File=\"" +
                                  std::string(CORVEXA_SAMPLE_MUXES) + "/dvbt-474000.ts\" Strength=\"82\" Quality=\"91\"/>\n    ";
      text.insert(text.find(cable), antenna);
    });
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(StoreList(3));
    CVylControl& vyl = frame_->GetDeviceWrapper();
    const CString card(kDvbtcCard);
    *second = -1;
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i)
      if (vyl.GetDeviceDisplayName(frame_->GetVideoWindow(i)->GetDeviceNumber()) == card) *second = i;
    ASSERT_GE(*second, 0);
    ASSERT_NO_FATAL_FAILURE(StoreList(3, card));
  }

  std::shared_ptr<NotingSession> session_;
  ProgramInfos* list_ = nullptr;  // a test's own list, put on windows for a while
  bool logind_ = false;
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
  // The aspect mode first: a value outside 0 to 3 steps to the next mode, one inside is taken.
  struct Step {
    int asked, result;
  };
  constexpr Step kSteps[] = {{0, 0}, {-1, 1}, {4, 2}, {-1, 3}, {9, 0}, {2, 2}, {3, 3}, {-5, 0}};
  for (const Step& step : kSteps) {
    EXPECT_EQ(frame_->SetAspectMode(step.asked), step.result) << step.asked;
    // Stored as it changes: a player that never exits cleanly still starts with it.
    CVylConfigure stored;
    ASSERT_TRUE(stored.Init());
    DWORD kept = 99;
    ASSERT_EQ(stored.GetAspectRatioMode(kept), ERROR_SUCCESS);
    EXPECT_EQ(kept, static_cast<DWORD>(step.result)) << step.asked;
  }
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
  EXPECT_TRUE(static_cast<IMediaHost&>(*frame_).IsSuspended()) << "the media pages ask the window the same";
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
  PumpFrame();
  const UINT_PTR resume = frame_->GetResumeTimer();
  EXPECT_EQ(resume, 281u) << "several resumes start the timer once";
  NotingPage::ticks.clear();
  ::SendMessageW(window, WM_TIMER, 281, 0);
  EXPECT_FALSE(frame_->IsSuspended());
  EXPECT_FALSE(static_cast<IMediaHost&>(*frame_).IsSuspended());
  EXPECT_EQ(frame_->GetResumeTimer(), 0u);
  EXPECT_TRUE(NotingPage::ticks.empty()) << "the resume tick is the frame's alone";
}

TEST_F(EventsFrameTest, LockMutesUnlessMutedAndADisconnectedSessionKeepsTheSoundOff) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(3));
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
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
  frame_->StopCurrentState();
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
  EXPECT_EQ(::SendMessageW(frame_->m_hWnd, WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_TRUE(frame_->IsShutdownBlocked());
  const std::u16string names = u"\"A\", \"B\"";  // trimmed, in window order, after the language's prefix
  ASSERT_GT(session_->reason.size(), names.size());
  EXPECT_EQ(session_->reason.substr(session_->reason.size() - names.size()), names);
  EXPECT_EQ(session_->reason.find(u'"'), session_->reason.size() - names.size());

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

// A due schedule as the scheduler's client hands it over (the frame owns it from then on).
ScheduleProgram* MakeSchedule(const CString& device, int kind, int action, const CString& list, int uid,
                              const CString& folder) {
  CString id;
  auto* schedule = new ScheduleProgram(id);
  schedule->SetName(CString(u"Evening news"));
  schedule->SetKind(kind);
  schedule->SetSubKind(action);
  schedule->SetDevice(device, 0, kInputDVBT, 1, 0, 0, 0);
  schedule->SetChannel(list, uid, 0, 0, 0, 0);
  schedule->SetTiming(0, 0, 1);
  schedule->SetOutput(folder, CString(), 0, CString());
  return schedule;
}

TEST_F(EventsFrameTest, DueSchedulesRecordOnTheirDeviceAndTheActionAfterwardsWaitsForOtherRecordings) {
  RunClock();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(3));
  const HWND window = frame_->m_hWnd;
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  CString tvList;
  ASSERT_EQ(configure.GetProgramListFileName(key, kInputDVBT, tvList, 0), ERROR_SUCCESS);
  configure.CloseDeviceKey(key);
  const CString folder(records_.u16string().c_str());

  // An unknown device: nothing starts, the schedule is still kept, the page gets it as it came.
  ScheduleProgram* unknown = MakeSchedule(CString(u"no such card"), 0, 0, tvList, 1, folder);
  NotingPage::messages.clear();
  ::SendMessageW(window, WM_RUN_SCHEDULE, 0, reinterpret_cast<LPARAM>(unknown));
  EXPECT_EQ(frame_->GetScheduleCount(), 1u);
  EXPECT_EQ(std::count(NotingPage::messages.begin(), NotingPage::messages.end(), WM_RUN_SCHEDULE), 1);
  EXPECT_EQ(Window().GetState(), 1);

  // Watch (kind 2) on the window the user looks at: preview on the scheduled program, sound kept.
  ::SendMessageW(window, WM_RUN_SCHEDULE, 0, reinterpret_cast<LPARAM>(MakeSchedule(CString(kFrameDvbtCard), 2, 0, tvList, 2, folder)));
  EXPECT_EQ(Window().GetState(), 2);
  EXPECT_EQ(frame_->GetCurrentChannelUid(), 2);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_);
  EXPECT_EQ(frame_->GetMainMute(), 0);

  // A manual recording whose end passed stops and does nothing else; one without an end never stops.
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 1);
  auto* manual = static_cast<CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device_));
  ASSERT_NE(manual, nullptr);
  manual->end = manual->start - CTimeSpan(600);
  frame_->RecordEndCheck();
  EXPECT_EQ(Window().GetState(), 3) << "no end time: it goes on";
  manual->start = CTime::GetCurrentTime() - CTimeSpan(120);
  manual->end = CTime::GetCurrentTime() - CTimeSpan(60);
  frame_->RecordEndCheck();
  EXPECT_EQ(Window().GetState(), 2);
  EXPECT_EQ(frame_->GetDeferredAfterAction(), 0);
  session_->calls.clear();

  // Record (kind 0, hibernate afterwards) on that window: it records muted, its catalogue record
  // carries the schedule's name and a one-minute end.
  ::SendMessageW(window, WM_RUN_SCHEDULE, 0, reinterpret_cast<LPARAM>(MakeSchedule(CString(kFrameDvbtCard), 0, 4, tvList, 3, folder)));
  ASSERT_EQ(Window().GetState(), 3);
  EXPECT_EQ(frame_->GetMainMute(), 1) << "kind 0 on the watched window mutes";
  EXPECT_EQ(frame_->GetCurrentChannelUid(), 3);
  auto* record = static_cast<CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device_));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text3, CString(u"Evening news"));
  EXPECT_EQ((record->end - record->start).GetTotalSeconds(), 60);
  EXPECT_EQ(record->status, 1) << "a one-time schedule";
  EXPECT_EQ(session_->Count("block"), 1) << "the shut-down waits for the recording";

  // Its end passes while another window still records: stopped, the hibernation held back.
  const int other = window_ == 0 ? 1 : 0;
  ASSERT_LT(other, frame_->GetVideoWindowCount());
  frame_->GetVideoWindow(other)->SetState(3);
  record->start = CTime::GetCurrentTime() - CTimeSpan(120);
  record->end = CTime::GetCurrentTime() - CTimeSpan(60);
  frame_->RecordEndCheck();
  EXPECT_EQ(Window().GetState(), 2) << "back to preview";
  EXPECT_EQ(frame_->GetDeferredAfterAction(), 4);
  EXPECT_EQ(session_->Count("hibernate"), 0) << "hibernating now would end the other recording";
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_);
  frame_->GetVideoWindow(other)->SetState(1);
  // The hibernation comes five seconds on, and the preview's close after it waits ten for a
  // resume that never comes: both on the clock, hurried.
  RunningClock::Hurry hurry(*clock_, 10);
  frame_->RecordEndCheck();
  EXPECT_EQ(session_->Count("hibernate"), 1) << "once no window records";
  EXPECT_EQ(frame_->GetDeferredAfterAction(), 0);
  EXPECT_EQ(frame_->GetScheduleCount(), 3u);
  EXPECT_EQ(session_->Count("suspend") + session_->Count("power-off") + session_->Count("log-off"), 0);
  frame_->StopCurrentState();
}

struct RunNoteCase {
  const char* name;
  const char16_t* device;  // null: the frame's card
  bool lockedFolder;       // its output folder cannot be written
  bool records;
  KORVAN::SCHEDULE::ScheduleRunState listed;  // what the schedule list says of it afterwards
};

// Every due schedule leaves what became of its run where the schedule list reads it: one that
// records says nothing more; one whose folder is read-only, or whose device no window shows,
// failed. Read ten minutes on, past the time a run still on its way is given.
TEST_F(EventsFrameTest, DueSchedulesLeaveWhatBecameOfTheirRunForTheScheduleList) {
  using KORVAN::SCHEDULE::ScheduleRunState;
  RunClock();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(3));
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  CString tvList;
  ASSERT_EQ(configure.GetProgramListFileName(key, kInputDVBT, tvList, 0), ERROR_SUCCESS);
  configure.CloseDeviceKey(key);
  const fs::path locked = home_ / "locked";
  fs::create_directories(locked);
  const UnwritableFolder unwritable(locked);
  if (unwritable.How().empty()) GTEST_SKIP() << "no folder that cannot be written can be made here";

  const RunNoteCase cases[] = {
      {"records", nullptr, false, true, ScheduleRunState::kNone},
      {"read-only folder", nullptr, true, false, ScheduleRunState::kFailed},
      {"no window for its device", u"no such card", false, false, ScheduleRunState::kFailed},
  };
  for (const RunNoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CString folder((c.lockedFolder ? locked : records_).u16string().c_str());
    ScheduleProgram* schedule =
        MakeSchedule(c.device != nullptr ? CString(c.device) : CString(kFrameDvbtCard), 0, 0, tvList, 2, folder);
    const LONGLONG start = CTime::GetCurrentTime().GetTime();
    schedule->SetTiming(0, start, 1);
    ScheduleRecord record{};
    ASSERT_TRUE(schedule->PackRecord(record));
    ::SendMessageW(frame_->m_hWnd, WM_RUN_SCHEDULE, 0, reinterpret_cast<LPARAM>(schedule));
    EXPECT_EQ(Window().GetState() == 3, c.records);
    if (Window().GetState() == 3) frame_->StopCurrentState();
    KORVAN::SCHEDULE::ScheduleRunLog runs;
    runs.Load();
    EXPECT_EQ(runs.StateOf(record, start + 600), c.listed);
  }
}

struct RepeatCase {
  const char* name;
  int recurrence;      // the schedule's: 0 once, 1 daily, 2 weekly
  LONG stored;         // the catalogue's, as recordings already on disk hold it
  const char* shown;   // the recording page's repeat line
  int checkedButton;   // the form's repeat button: 3364 once, 3365 weekly, 3366 daily
};

// A recording of a series, as a due schedule makes it and the catalogue keeps it, shows the
// schedule's repeat on its page, and "schedule again" fills the form with that repeat, so the
// schedule the form builds repeats as the first one did.
TEST_F(EventsFrameTest, RecordingsOfASeriesShowTheirRepeatAndAreScheduledAgainWithIt) {
  RegisterTvWatchPages(factory_);
  RegisterTvGuidePages(factory_);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(3));
  const HWND window = frame_->m_hWnd;
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  CString tvList;
  ASSERT_EQ(configure.GetProgramListFileName(key, kInputDVBT, tvList, 0), ERROR_SUCCESS);
  configure.CloseDeviceKey(key);
  CString user;
  ASSERT_EQ(configure.GetUserPath(user), ERROR_SUCCESS);
  const CString folder(records_.u16string().c_str());
  CPageLinker* linker = frame_->GetPageLinker();
  const auto text = [&](int id) {
    CString value;
    if (CWnd* control = frame_->GetDlgItem(id)) control->GetWindowText(value);
    return value.ToUtf8();
  };

  const RepeatCase cases[] = {
      {"once", 0, 0, "Once", 3364},
      {"daily", 1, 2, "Daily", 3366},
      {"weekly", 2, 1, "Weekly", 3365},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleProgram* schedule = MakeSchedule(CString(kFrameDvbtCard), 0, 0, tvList, 2, folder);
    schedule->SetTiming(c.recurrence, CTime::GetCurrentTime().GetTime(), 1);
    if (c.recurrence == 2) schedule->SetWeekday(3, 1);
    ::SendMessageW(window, WM_RUN_SCHEDULE, 0, reinterpret_cast<LPARAM>(schedule));
    ASSERT_EQ(Window().GetState(), 3) << "the schedule records";
    // Its end passes: the record-end check stops it and the catalogue keeps it.
    auto* underway = static_cast<CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device_));
    ASSERT_NE(underway, nullptr);
    underway->start = CTime::GetCurrentTime() - CTimeSpan(120);
    underway->end = CTime::GetCurrentTime() - CTimeSpan(60);
    frame_->RecordEndCheck();
    ASSERT_NE(Window().GetState(), 3);
    RecProgInfoList catalogue;
    ReadRecCatalogue(user + u"/RecVideo.dat", catalogue);
    ASSERT_FALSE(catalogue.empty());
    const CRecProgInfo& recording = *catalogue.back();
    ASSERT_EQ(recording.text3, CString(u"Evening news"));
    EXPECT_EQ(recording.number5, c.stored);

    ASSERT_TRUE(linker->ActivatePage(6, nullptr));
    auto* page = dynamic_cast<CTvRecProgPage*>(linker->GetActivePage());
    ASSERT_NE(page, nullptr);
    page->SetRecordedProgram(recording);
    page->ShowRecordingInfo();
    EXPECT_EQ(text(3437), c.shown);

    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(3170, BN_CLICKED), 0);
    PumpFrame();
    auto* form = dynamic_cast<CNewSchedulePage*>(linker->GetActivePage());
    ASSERT_NE(form, nullptr) << "schedule again opens the form";
    for (int button : {3364, 3365, 3366}) {
      CWnd* control = frame_->GetDlgItem(button);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED, button == c.checkedButton) << button;
    }
    CString id;
    ScheduleProgram again(id);
    ASSERT_TRUE(form->BuildSchedule(again));
    EXPECT_EQ(again.GetRecurrence(), c.recurrence);
    ASSERT_TRUE(linker->ActivatePreviousPage());
    ASSERT_TRUE(linker->ActivatePreviousPage());
  }
}

TEST_F(EventsFrameTest, WindowsKeyAndDownRestoresAMaximisedWindowAndTheFocusComesBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND window = frame_->m_hWnd;
  frame_->ShowWindow(SW_SHOWMAXIMIZED);
  PumpFrame();
  ASSERT_TRUE(::IsZoomed(window));
  ::SetForegroundWindow(window);
  ::SetFocus(window);
  const auto key = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
    PumpFrame();
  };
  key(VK_DOWN, false);
  key(VK_DOWN, true);
  EXPECT_TRUE(::IsZoomed(window)) << "Down alone is the page's";
  key(0x5B, false);  // the left Windows key
  key(VK_DOWN, false);
  key(VK_DOWN, true);
  key(0x5B, true);
  EXPECT_FALSE(::IsZoomed(window));

  // The control that had the focus when the player went to the background gets it back.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EventsFocusChild";
  RegisterClassExW(&wc);
  HWND child = ::CreateWindowExW(0, u"EventsFocusChild", u"x", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(4321)), nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  ::SetFocus(child);
  ::SendMessageW(window, WM_ACTIVATEAPP, 0, 0);
  ::SetFocus(window);
  PumpFrame();
  EXPECT_EQ(::GetFocus(), child);
  ::DestroyWindow(child);
}

// A device-interface broadcast naming `name`, as the arrival notifier sends it.
std::vector<BYTE> Broadcast(const std::u16string& name) {
  std::vector<BYTE> bytes(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + name.size() * sizeof(WCHAR));
  auto* header = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  header->dbcc_size = static_cast<DWORD>(bytes.size());
  header->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header->dbcc_classguid = KSCATEGORY_BDA_RECEIVER_COMPONENT;
  std::memcpy(header->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return bytes;
}

TEST_F(EventsFrameTest, RemovedDevicesTakeTheirWindowsAndTheIndexesStayConsistent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND window = frame_->m_hWnd;
  CVylControl& vyl = frame_->GetDeviceWrapper();
  const auto consistent = [&] {
    const int windows = frame_->GetVideoWindowCount(), current = frame_->GetCurrentWindowIndex();
    if (windows == 0 ? current != -1 : (current < 0 || current >= windows)) return false;
    for (int i = 0; i < windows; ++i)
      if (frame_->GetVideoWindow(i)->GetDeviceNumber() >= vyl.GetDeviceCount()) return false;
    return true;
  };
  ASSERT_GE(frame_->GetVideoWindowCount(), 2);
  // A second arrival of a loaded device is recognised and ignored.
  const int windows = frame_->GetVideoWindowCount();
  const std::u16string known = u"\\\\?\\" + std::u16string(vyl.GetDeviceDisplayName(0).GetString()) + u"#{tuner}";
  std::vector<BYTE> arrival = Broadcast(LowerText(known));
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(arrival.data()));
  EXPECT_EQ(frame_->GetVideoWindowCount(), windows);

  // The current window is the last one: removing its device leaves a valid current index.
  int last = frame_->GetVideoWindowCount() - 1;
  frame_->SetCurrentWindowIndex(&last);
  while (frame_->GetVideoWindowCount() > 0) {
    const int current = frame_->GetCurrentWindowIndex();
    const int device = frame_->GetVideoWindow(current)->GetDeviceNumber();
    const int devices = vyl.GetDeviceCount();
    std::vector<BYTE> removal = Broadcast(u"\\\\?\\" + std::u16string(vyl.GetDeviceDisplayName(device).GetString()));
    MSG msg{};
    while (::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE)) {
    }
    ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(removal.data()));
    EXPECT_EQ(vyl.GetDeviceCount(), devices - 1);
    EXPECT_TRUE(consistent()) << "after removing device " << device;
    ASSERT_TRUE(::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, current) << "the removed window's index";
  }
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), -1);
  EXPECT_EQ(vyl.GetDeviceCount(), 0);
}

TEST_F(EventsFrameTest, MultiViewStartsTheOtherCardMutedAndLeavingKeepsItsRecording) {
  int second = -1;
  ASSERT_NO_FATAL_FAILURE(StartWithTheDvbtcCardOnTheAntennaToo(&second));
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  const auto muted = [&](int index) {
    int mute = -1;
    frame_->GetVideoWindow(index)->GetMute(&mute);
    return mute;
  };
  Window().SetMute(0);
  std::vector<RECT> layouts;
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) layouts.push_back(RECT{i * 200, 0, i * 200 + 190, 150});
  frame_->ToggleMultiView(&layouts, nullptr, 0);
  EXPECT_TRUE(frame_->IsMultiView());
  ITvHost* tv = static_cast<ITvHost*>(frame_.get());
  EXPECT_TRUE(tv->IsMultiViewOn()) << "two windows shown";
  EXPECT_FALSE(tv->IsMultiViewResumed()) << "the viewer's own toggle";
  CVideoWnd& other = *frame_->GetVideoWindow(second);
  // The other card starts after the toggle has shown its tile, in steps (its graph is built, then
  // run).
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return other.GetState() == 4 && !frame_->IsMultiViewStartPending();
  }, 300000));
  EXPECT_EQ(other.GetState(), 4) << "the second card time-shifts";
  EXPECT_EQ(other.GetInputSource(), kInputDVBT);
  EXPECT_EQ(muted(second), 1) << "and is muted";
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_) << "the user's window stays current";
  EXPECT_EQ(muted(window_), 0) << "with its sound";

  // Both cards record; leaving multi-view keeps both recordings shown, so the next toggle keeps
  // multi-view on.
  const CString folder(records_.u16string().c_str());
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 1);
  frame_->SetCurrentWindowIndex(&second);
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 1);
  frame_->SetCurrentWindowIndex(&window_);
  frame_->ToggleMultiView(nullptr, nullptr, 0);
  EXPECT_EQ(Window().GetState(), 3);
  EXPECT_EQ(other.GetState(), 3);
  EXPECT_TRUE(frame_->IsKeepMultiView()) << "two windows stay shown";
  EXPECT_TRUE(tv->IsMultiViewResumed());
  EXPECT_FALSE(tv->IsMultiViewOn()) << "toggled off";
  EXPECT_TRUE(frame_->IsMultiView());
  frame_->ToggleMultiView(nullptr, nullptr, 0);
  EXPECT_TRUE(frame_->IsMultiView()) << "kept on";
  EXPECT_FALSE(frame_->IsKeepMultiView());
  EXPECT_FALSE(tv->IsMultiViewResumed());
  EXPECT_TRUE(tv->IsMultiViewOn()) << "on again with both windows";
  tv->ClearMultiViewOn();
  EXPECT_FALSE(tv->IsMultiViewOn()) << "the live page's grid";

  // Only the second card records: leaving stops the user's window and the recording one, still
  // recording, becomes current.
  frame_->StopCurrentState();
  frame_->ToggleMultiView(nullptr, nullptr, 0);
  EXPECT_FALSE(frame_->IsMultiView());
  EXPECT_FALSE(frame_->IsKeepMultiView());
  EXPECT_EQ(other.GetState(), 3);
  EXPECT_NE(other.m_hWnd, nullptr);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), second);
  frame_->StopCurrentState();
}

// A schedule due on a card the viewer is not watching records on that card at once: multi-view
// comes on for it, and its tile's card, not yet started, is started for the recording rather
// than left to the tiles' later start (the recording was refused: "could not be started").
TEST_F(EventsFrameTest, AScheduleDueOnACardNotWatchedRecordsThereAtOnce) {
  int second = -1;
  ASSERT_NO_FATAL_FAILURE(StartWithTheDvbtcCardOnTheAntennaToo(&second));
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  ASSERT_FALSE(frame_->IsMultiView());
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  CVylRegKey* key = configure.OpenDeviceKey(CString(kDvbtcCard));
  ASSERT_NE(key, nullptr);
  CString tvList;
  ASSERT_EQ(configure.GetProgramListFileName(key, kInputDVBT, tvList, 0), ERROR_SUCCESS);
  configure.CloseDeviceKey(key);
  const CString folder(records_.u16string().c_str());

  ::SendMessageW(frame_->m_hWnd, WM_RUN_SCHEDULE, 0,
                 reinterpret_cast<LPARAM>(MakeSchedule(CString(kDvbtcCard), 0, 0, tvList, 2, folder)));
  CVideoWnd& other = *frame_->GetVideoWindow(second);
  EXPECT_EQ(other.GetState(), 3) << "the scheduled card records";
  EXPECT_NE(frame_->GetDeviceWrapper().GetRecParam(other.GetDeviceNumber()), nullptr);
  EXPECT_TRUE(frame_->IsMultiView());
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_) << "the viewer's window stays current";
  EXPECT_NE(Window().GetState(), 1) << "and keeps playing";
  frame_->SetCurrentWindowIndex(&second);
  frame_->StopCurrentState();
  frame_->SetCurrentWindowIndex(&window_);
  frame_->StopCurrentState();
}

// Turning multi-view on shows the other card's tile and returns before that card's graph is
// built (seconds for a tuner); the card starts afterwards from the window's own queue and its
// picture comes, while the watched one kept playing. A toggle off before the start drops it, and
// a key for the waiting card starts it first.
TEST_F(EventsFrameTest, MultiViewReturnsBeforeTheOtherCardStartsAndItsPictureComesAfter) {
  // The device layer's loggers take the sink there is when the cards load.
  std::vector<std::string> calls;
  KORVAN::LOG::InfoTracker::GetInstance()->Install(std::make_unique<log_testing::LineSink>(&calls));
  int second = -1;
  ASSERT_NO_FATAL_FAILURE(StartWithTheDvbtcCardOnTheAntennaToo(&second));
  CVylControl& vyl = frame_->GetDeviceWrapper();
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  ASSERT_EQ(Window().GetState(), 4);
  CVideoWnd& other = *frame_->GetVideoWindow(second);
  const int otherDevice = other.GetDeviceNumber();
  // Pictures a device's video decoder has handed on.
  const auto delivered = [&](int device) -> DWORD {
    BYTE record[64] = {};
    if (!vyl.GetVideoInfo(device, record)) return 0;
    DecoderStatistics statistics{};
    std::memcpy(&statistics, record, sizeof statistics);
    return statistics.values[1];
  };
  const auto pumped = [&](const std::function<bool()>& done) {
    return Eventually([&] {
      PumpFrame();
      return done();
    }, 300000);
  };
  const auto storedSource = [&] {
    CVylConfigure configure;
    DWORD source = 0;
    if (!configure.Init()) return source;
    if (CVylRegKey* key = configure.OpenDeviceKey(CString(kDvbtcCard)); key != nullptr) {
      configure.GetInputSource(key, source);
      configure.CloseDeviceKey(key);
    }
    return source;
  };
  ASSERT_TRUE(pumped([&] { return delivered(device_) > 0; })) << "the watched picture plays";
  const DWORD sourceBefore = storedSource();
  std::vector<RECT> layouts;
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) layouts.push_back(RECT{i * 200, 0, i * 200 + 190, 150});

  // Off again before the start came: nothing of the other card started or stays.
  frame_->ToggleMultiView(&layouts, nullptr, 0);
  ASSERT_TRUE(frame_->IsMultiView());
  frame_->ToggleMultiView(nullptr, nullptr, 0);
  EXPECT_FALSE(frame_->IsMultiView());
  PumpFrame();
  EXPECT_EQ(other.GetState(), 1) << "the dropped start stays dropped";
  EXPECT_EQ(other.m_hWnd, nullptr) << "no tile left behind";
  EXPECT_EQ(storedSource(), sourceBefore) << "the card's stored input is left as it was";
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_);
  EXPECT_EQ(Window().GetState(), 4) << "the watched card plays on";

  // On: the toggle returns with the tile placed and shown while the card is not started yet.
  frame_->ToggleMultiView(&layouts, nullptr, 0);
  ASSERT_TRUE(frame_->IsMultiView());
  ASSERT_NE(other.m_hWnd, nullptr) << "the other card's tile is there at once";
  EXPECT_NE(::GetWindowLongW(other.m_hWnd, GWL_STYLE) & WS_VISIBLE, 0);
  RECT placed{};
  ::GetWindowRect(other.m_hWnd, &placed);
  EXPECT_EQ(placed.right - placed.left, 190);
  EXPECT_EQ(placed.bottom - placed.top, 150);
  EXPECT_EQ(other.GetState(), 1) << "the toggle returned before the other card's graph was started";
  EXPECT_EQ(delivered(otherDevice), 0u);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_) << "the watched window stays current";
  EXPECT_EQ(Window().GetState(), 4);
  const DWORD watchedAtToggle = delivered(device_);
  // Then the card starts, time-shifting and muted, and its picture comes; the watched one moved on.
  ASSERT_TRUE(pumped([&] { return other.GetState() == 4; })) << "the second card time-shifts";
  EXPECT_TRUE(pumped([&] { return delivered(otherDevice) > 0; })) << "the second card's picture comes";
  EXPECT_TRUE(pumped([&] { return delivered(device_) > watchedAtToggle; })) << "the watched picture kept playing";
  int mute = -1;
  other.GetMute(&mute);
  EXPECT_EQ(mute, 1);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_);
  // Leaving stops the other card; the OSD mode multi-view set to 0 goes back to the renderer's
  // (this machine's renderer mixes the OSD).
  ASSERT_EQ(frame_->IsRendererOsdMode(), 1);
  const int wasLevel = KORVAN::LOG::InfoTracker::GetInstance()->Level();
  KORVAN::LOG::InfoTracker::GetInstance()->SetLevel(4);
  calls.clear();
  frame_->ToggleMultiView(nullptr, nullptr, 0);
  KORVAN::LOG::InfoTracker::GetInstance()->SetLevel(wasLevel);
  std::string modes;
  for (const std::string& line : calls)
    if (size_t at = line.find("SetOSDMode eOsdMode="); at != std::string::npos) modes += line.substr(at + 20, 1);
  EXPECT_NE(modes, "");
  EXPECT_EQ(modes.find('0'), std::string::npos) << modes;
  EXPECT_FALSE(frame_->IsMultiView());
  PumpFrame();
  EXPECT_EQ(other.m_hWnd, nullptr);

  // A key for the waiting card (made current) starts it before the key is handled.
  frame_->ToggleMultiView(&layouts, nullptr, 0);
  ASSERT_TRUE(frame_->IsMultiView());
  ASSERT_EQ(other.GetState(), 1);
  frame_->SetCurrentWindowIndex(&second);
  ::SendMessageW(frame_->m_hWnd, WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_EQ(other.GetState(), 4) << "up when the key is handled";
  frame_->SetCurrentWindowIndex(&window_);
  frame_->ToggleMultiView(nullptr, nullptr, 0);
  EXPECT_FALSE(frame_->IsMultiView());
  frame_->StopCurrentState();
}

// The other card's start holds the window's thread for seconds, so it runs in steps (source,
// graph, run), one a tick: the multi-view key pressed while it starts is taken after the step
// under way, not after the whole start. The single picture is back alone before the other card's
// graph ever ran, and nothing of that card stays: no tile, its device blank, no step left.
TEST_F(EventsFrameTest, MultiViewOffPressedWhileTheOtherCardStartsIsTakenBeforeThatStartEnds) {
  int second = -1;
  ASSERT_NO_FATAL_FAILURE(StartWithTheDvbtcCardOnTheAntennaToo(&second));
  CVylControl& vyl = frame_->GetDeviceWrapper();
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  ASSERT_EQ(Window().GetState(), 4);
  const int windows = frame_->GetVideoWindowCount();
  ASSERT_GE(windows, 2);
  std::vector<RECT> layouts;
  for (int i = 0; i < windows; ++i) layouts.push_back(RECT{i * 200, 0, i * 200 + 190, 150});
  // The first tick starts the first waiting card in window order, whichever it is.
  const auto anotherRan = [&] {
    for (int i = 0; i < windows; ++i)
      if (i != window_ &&
          vyl.GetControllayer()->GetCurrentAction(frame_->GetVideoWindow(i)->GetDeviceNumber()) == KORVAN::DEVICE::kActionRunning)
        return true;
    return false;
  };
  const auto leftBehind = [&] {
    std::string left;
    for (int i = 0; i < windows; ++i) {
      if (i == window_) continue;
      CVideoWnd* video = frame_->GetVideoWindow(i);
      if (video->m_hWnd != nullptr) left += " tile " + std::to_string(i);
      if (video->GetState() != 1) left += " state of " + std::to_string(i);
      // Blank, or no state at all.
      if (vyl.GetControllayer()->GetCurrentStateID(video->GetDeviceNumber()) > KORVAN::DEVICE::kStateBlank)
        left += " device of " + std::to_string(i);
    }
    return left;
  };
  // The key after the first tick of the start, and after the second (the graph built, not run).
  for (const int ticks : {1, 2}) {
    SCOPED_TRACE("the key after tick " + std::to_string(ticks));
    frame_->ToggleMultiView(&layouts, nullptr, 0);
    ASSERT_TRUE(frame_->IsMultiView());
    ASSERT_TRUE(frame_->IsMultiViewStartPending());
    for (int tick = 0; tick < ticks; ++tick) {
      if (tick + 1 == ticks) ::PostMessageW(frame_->m_hWnd, WM_COMMAND, kCmdMultiView, 0);  // Alt+M, while it starts
      ::SendMessageW(frame_->m_hWnd, WM_TIMER, kMultiViewStartTimer, 0);
      EXPECT_FALSE(anotherRan()) << "the start is not over after tick " << tick + 1;
    }
    PumpFrame();
    EXPECT_FALSE(frame_->IsMultiView()) << "the key was taken";
    EXPECT_FALSE(anotherRan()) << "before the other card's graph ran";
    EXPECT_FALSE(frame_->IsMultiViewStartPending());
    EXPECT_EQ(leftBehind(), "");
    EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_);
    EXPECT_EQ(Window().GetState(), 4) << "the watched card plays on";
    ASSERT_NE(Window().m_hWnd, nullptr);
    EXPECT_NE(::GetWindowLongW(Window().m_hWnd, GWL_STYLE) & WS_VISIBLE, 0) << "the single picture is shown";
    // Later ticks start nothing.
    ::SendMessageW(frame_->m_hWnd, WM_TIMER, kMultiViewStartTimer, 0);
    PumpFrame();
    EXPECT_FALSE(anotherRan());
    EXPECT_EQ(leftBehind(), "");
  }
  // Left alone, the steps still bring the cards up, the other one muted.
  frame_->ToggleMultiView(&layouts, nullptr, 0);
  ASSERT_TRUE(frame_->IsMultiView());
  CVideoWnd& other = *frame_->GetVideoWindow(second);
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return !frame_->IsMultiViewStartPending();
  }, 300000));
  EXPECT_EQ(other.GetState(), 4) << "the second card time-shifts";
  EXPECT_EQ(vyl.GetControllayer()->GetCurrentAction(other.GetDeviceNumber()), KORVAN::DEVICE::kActionRunning);
  int mute = -1;
  other.GetMute(&mute);
  EXPECT_EQ(mute, 1);
  frame_->ToggleMultiView(nullptr, nullptr, 0);
  EXPECT_FALSE(frame_->IsMultiView());
  PumpFrame();
  EXPECT_EQ(leftBehind(), "");
  frame_->StopCurrentState();
}

// Multi-view by the remote's key on the live page, at the screen sizes people have: the pictures
// lie inside the window (the current one on the whole page under a thumbnail, then an equal
// grid), and the third press gives the single picture back where it was, with no other window
// left on screen.
class MultiViewScreenTest : public EventsFrameTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    EventsFrameTest::TearDown();
    unsetenv("CORVEXA_SCREEN");
  }
  // The window's rectangle in the main window's client area; empty while it is hidden.
  RECT Placed(int index) {
    CVideoWnd* video = frame_->GetVideoWindow(index);
    RECT r{};
    // Shown itself (the test's main window is never shown).
    if (video == nullptr || video->m_hWnd == nullptr || (::GetWindowLongW(video->m_hWnd, GWL_STYLE) & WS_VISIBLE) == 0)
      return r;
    ::GetWindowRect(video->m_hWnd, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ::ScreenToClient(frame_->m_hWnd, &corners[0]);
    ::ScreenToClient(frame_->m_hWnd, &corners[1]);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  std::vector<int> Shown() {
    std::vector<int> shown;
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i)
      if (const RECT r = Placed(i); !IsRectEmpty(&r)) shown.push_back(i);
    return shown;
  }
  void PressMultiView() {
    ::SendMessageW(frame_->m_hWnd, WM_COMMAND, kCmdMultiView, 0);  // Alt+M
    PumpFrame();
  }
  // The composed screen's pixels (32-bit top-down rows, blue in the low byte).
  struct Screen {
    std::vector<BYTE> bits;
    int width = 0, height = 0, rowBytes = 0;
  };
  static Screen Compose() {
    Screen out;
    BITMAP screen{};
    if (::GetObject(ComposeScreen(), sizeof screen, &screen) == 0 || screen.bmBits == nullptr) return out;
    out.width = screen.bmWidth;
    out.height = screen.bmHeight;
    out.rowBytes = screen.bmWidthBytes;
    const auto* first = static_cast<const BYTE*>(screen.bmBits);
    out.bits.assign(first, first + static_cast<size_t>(out.rowBytes) * out.height);
    return out;
  }
  // The share of a place on the screen (every other pixel, its edges and its middle third left
  // out: a window's frame, a waiting tile's busy picture) that is black.
  static double BlackShare(const Screen& screen, const RECT& place) {
    const int w = place.right - place.left, h = place.bottom - place.top;
    int black = 0, samples = 0;
    for (int y = std::max<int>(place.top + 6, 0); y < std::min<int>(place.bottom - 6, screen.height); y += 2) {
      for (int x = std::max<int>(place.left + 6, 0); x < std::min<int>(place.right - 6, screen.width); x += 2) {
        if (x > place.left + w / 3 && x < place.right - w / 3 && y > place.top + h / 3 && y < place.bottom - h / 3) continue;
        const BYTE* pixel = &screen.bits[static_cast<size_t>(y) * screen.rowBytes + static_cast<size_t>(x) * 4];
        ++samples;
        black += pixel[0] < 24 && pixel[1] < 24 && pixel[2] < 24 ? 1 : 0;
      }
    }
    return samples > 0 ? static_cast<double>(black) / samples : -1;
  }
  // The window shown at the middle of a place of the main window's client area.
  HWND TopAt(const RECT& place) {
    POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    ::ClientToScreen(frame_->m_hWnd, &middle);
    return ::WindowFromPoint(middle);
  }
  RECT OnScreen(const RECT& client) {
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ::ClientToScreen(frame_->m_hWnd, &corners[0]);
    ::ClientToScreen(frame_->m_hWnd, &corners[1]);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
};

// Notes, on the test's thread, each time what shows may have changed while a given window still
// plays: whether the others were off the screen and the current window at its single place then.
struct SingleFirstWatch {
  static void Changed(void* context) { static_cast<SingleFirstWatch*>(context)->Look(); }
  void Look() {
    if (std::this_thread::get_id() != thread || frame == nullptr || stopping == nullptr || stopping->GetState() <= 1) return;
    for (int i = 0; i < frame->GetVideoWindowCount(); ++i) {
      CVideoWnd* video = frame->GetVideoWindow(i);
      const bool shown = video->m_hWnd != nullptr && ::IsWindowVisible(video->m_hWnd);
      if (i != frame->GetCurrentWindowIndex() && shown) return;
    }
    CVideoWnd* current = frame->GetVideoWindow(frame->GetCurrentWindowIndex());
    RECT r{};
    if (current == nullptr || current->m_hWnd == nullptr) return;
    ::GetWindowRect(current->m_hWnd, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ::ScreenToClient(frame->m_hWnd, &corners[0]);
    ::ScreenToClient(frame->m_hWnd, &corners[1]);
    seen = seen || (corners[0].x == single.left && corners[0].y == single.top && corners[1].x == single.right &&
                     corners[1].y == single.bottom);
  }
  std::thread::id thread = std::this_thread::get_id();
  CMainFrame* frame = nullptr;
  CVideoWnd* stopping = nullptr;
  RECT single{};
  bool seen = false;
};

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_P(MultiViewScreenTest, TheRemotesMultiViewKeyTilesTheWindowAndTheThirdPressLeavesOnlyThePicture) {
  setenv("CORVEXA_SCREEN", GetParam(), 1);
  RegisterTvWatchPages(factory_);
  // The DVB-T/C card hears the DVB-T multiplex too, so both cards have a picture; the analog card
  // makes a third; the other cards stay out (each would start a picture too).
  RewriteCatalogue([](std::string& text) {
    const size_t third = text.find("<Card ", text.find("<Card ", text.find("<Card ") + 1) + 1);
    const size_t end = text.rfind("</Card>") + std::string("</Card>").size();
    text.erase(third, end - third);
    const std::string cable = "<Mux Standard=\"DVB-C\"";
    const std::string antenna = "<Mux Standard=\"DVB-T\" Frequency=\"474000\" Bandwidth=\"8\" File=\"" +
                                std::string(CORVEXA_SAMPLE_MUXES) + "/dvbt-474000.ts\" Strength=\"82\" Quality=\"91\"/>\n    ";
    text.insert(text.find(cable), antenna);
  });
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(3));
  ASSERT_NO_FATAL_FAILURE(StoreList(3, CString(u"virtual:1:Corvexa Virtual DVB-T/C")));
  const RECT none{};
  ASSERT_EQ(frame_->ChangeInputSource(&none, kInputDVBT, 1, 0, 0), 1);
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, kCmdLiveTv, 0);  // live TV
  PumpFrame();
  ASSERT_EQ(frame_->GetPageLinker()->GetActivePageId(), 4) << "live TV time-shifts";
  RECT page{};
  ::GetClientRect(frame_->m_hWnd, &page);
  const RECT single = Placed(window_);
  ASSERT_FALSE(IsRectEmpty(&single));
  ASSERT_TRUE(Inside(single, page)) << Text(single) << " in " << Text(page);
  ASSERT_EQ(Shown(), std::vector<int>{window_});

  // What the watched picture shows where the thumbnails will lie.
  frame_->ShowWindow(SW_SHOW);
  Screen watched;
  ASSERT_TRUE(Eventually([&] {
    PumpFrame();
    PaintPending();
    watched = Compose();
    return BlackShare(watched, OnScreen(page)) < 0.6;
  }, 60000)) << "the watched picture is drawn";

  // On: the current picture on the whole page, the others as thumbnails over it, all inside.
  // Each other card's tile is on the screen, black, before that card starts: the key returns
  // with the tiles laid out, the window's queue paints, then starts one card a tick.
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, kCmdMultiView, 0);  // Alt+M
  ASSERT_TRUE(frame_->IsMultiView());
  PaintPending();
  ::SendMessageW(frame_->m_hWnd, WM_TIMER, kMultiViewStartTimer, 0);  // the first tick: one card
  PaintPending();
  const Screen tiled = Compose();
  int waiting = 0;
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
    CVideoWnd* video = frame_->GetVideoWindow(i);
    if (i == frame_->GetCurrentWindowIndex() || video->GetState() != 1 || Placed(i).right <= Placed(i).left) continue;
    ++waiting;
    const RECT place = Placed(i);
    const HWND top = TopAt(place);
    EXPECT_TRUE(top == video->m_hWnd || ::IsChild(video->m_hWnd, top)) << "tile " << i << " at " << Text(place) << " lies under another window";
    ASSERT_LT(BlackShare(watched, OnScreen(place)), 0.8) << "the watched picture shows at tile " << i << "'s place";
    EXPECT_GT(BlackShare(tiled, OnScreen(place)), 0.9) << "tile " << i << " at " << Text(place) << " is black while its card waits";
  }
  EXPECT_GT(waiting, 0) << "a card still waits after the first tick";
  PumpFrame();
  EXPECT_EQ(frame_->GetPageLinker()->GetActivePageId(), 3) << "the live page lays multi-view out";
  std::vector<int> shown = Shown();
  ASSERT_GE(shown.size(), 2u) << "another card's picture is shown";
  EXPECT_TRUE(SameRect(Placed(frame_->GetCurrentWindowIndex()), page)) << Text(Placed(frame_->GetCurrentWindowIndex()));
  for (int i : shown) {
    const RECT r = Placed(i);
    EXPECT_TRUE(Inside(r, page)) << "window " << i << " at " << Text(r) << " in " << Text(page);
    if (i == frame_->GetCurrentWindowIndex()) continue;
    EXPECT_LE((r.right - r.left) * 2, page.right - page.left) << "a thumbnail, window " << i << " at " << Text(r);
  }
  // The bars closing take the thumbnails off the screen, the full-page picture stays alone; the
  // bars coming back bring them.
  ::SendMessageW(frame_->m_hWnd, WM_BARS_CLOSED, 0, 0);
  PumpFrame();
  EXPECT_EQ(Shown(), std::vector<int>{frame_->GetCurrentWindowIndex()}) << "behind closed bars";
  ::SendMessageW(frame_->m_hWnd, WM_BARS_SHOWN, 0, 0);
  PumpFrame();
  EXPECT_EQ(Shown(), shown) << "with the bars";

  // Grid: equal tiles side by side inside the page, none over another.
  PressMultiView();
  ASSERT_TRUE(frame_->IsMultiView());
  shown = Shown();
  ASSERT_GE(shown.size(), 2u);
  const RECT first = Placed(shown.front());
  for (size_t a = 0; a < shown.size(); ++a) {
    const RECT r = Placed(shown[a]);
    EXPECT_TRUE(Inside(r, page)) << "tile " << shown[a] << " at " << Text(r) << " in " << Text(page);
    // Equal but for the pixel a cell's scaled edge is rounded to.
    EXPECT_NEAR(r.right - r.left, first.right - first.left, 1) << "tile " << shown[a] << " at " << Text(r);
    EXPECT_NEAR(r.bottom - r.top, first.bottom - first.top, 1) << "tile " << shown[a] << " at " << Text(r);
    EXPECT_GE((r.bottom - r.top) * 4, page.bottom - page.top) << "tile " << shown[a] << " at " << Text(r);
    for (size_t b = a + 1; b < shown.size(); ++b) {
      RECT both{};
      const RECT other = Placed(shown[b]);
      EXPECT_FALSE(IntersectRect(&both, &r, &other)) << "tiles " << shown[a] << " and " << shown[b];
    }
  }

  // Off: the single picture where it was, nothing else on screen, on time-shift's page with its
  // time bar. The screen shows it before the other cards' graphs stop (seconds each).
  ASSERT_TRUE(Eventually([&] {
    PumpFrame();
    for (int i : shown)
      if (frame_->GetVideoWindow(i)->GetState() <= 1) return false;
    return true;
  }, 300000)) << "every card plays";
  SingleFirstWatch watch;
  watch.frame = frame_.get();
  watch.single = single;
  for (int i : shown)
    if (i != frame_->GetCurrentWindowIndex()) watch.stopping = frame_->GetVideoWindow(i);
  const ScreenPresenter presenter{&SingleFirstWatch::Changed, &watch};
  SetScreenPresenter(&presenter);
  PressMultiView();
  SetScreenPresenter(nullptr);
  EXPECT_FALSE(frame_->IsMultiView());
  EXPECT_TRUE(watch.seen) << "the single picture showed alone while another card still played";
  EXPECT_EQ(Shown(), std::vector<int>{frame_->GetCurrentWindowIndex()});
  EXPECT_TRUE(SameRect(Placed(frame_->GetCurrentWindowIndex()), single)) << Text(Placed(frame_->GetCurrentWindowIndex()));
  EXPECT_EQ(frame_->GetPageLinker()->GetActivePageId(), 4) << "time-shift's page again";
  frame_->StopCurrentState();
}

INSTANTIATE_TEST_SUITE_P(Screens, MultiViewScreenTest, ::testing::Values("1280x720", "1920x1080"));

TEST_F(EventsFrameTest, ACardPluggedInGetsAWindowOnceAndTheOthersKeepTheirs) {
  RewriteCatalogue([](std::string&) {});
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND window = frame_->m_hWnd;
  CVylControl& vyl = frame_->GetDeviceWrapper();
  const int windows = frame_->GetVideoWindowCount(), devices = vyl.GetDeviceCount();
  std::vector<int> before;
  for (int i = 0; i < windows; ++i) before.push_back(frame_->GetVideoWindow(i)->GetDeviceNumber());
  // The card is plugged in: the catalogue gains it, and its arrival is broadcast.
  RewriteCatalogue([](std::string& text) {
    const std::string card = "  <Card Name=\"Corvexa Virtual Extra\" CardId=\"110\" Standards=\"DVB-T\" Inputs=\"Antenna\">\n"
                             "    <Mux Standard=\"DVB-T\" Frequency=\"474000\" Bandwidth=\"8\" File=\"" +
                             std::string(CORVEXA_SAMPLE_MUXES) + "/dvbt-474000.ts\"/>\n  </Card>\n";
    text.insert(text.rfind("</VirtualTuners>"), card);
  });
  MSG msg{};
  while (::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE)) {
  }
  // The new card comes after the catalogue's own.
  const std::u16string index = Utf8ToUtf16(std::to_string(VirtualCatalogue::LoadDefault().cards.size() - 1));
  const std::u16string extra = u"\\\\?\\virtual:" + index + u":corvexa virtual extra#{tuner}";
  std::vector<BYTE> arrival = Broadcast(extra.c_str());
  for (int time = 0; time < 2; ++time) {  // one broadcast per watched class: the second is the same card
    ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(arrival.data()));
    ASSERT_EQ(vyl.GetDeviceCount(), devices + 1);
    ASSERT_EQ(frame_->GetVideoWindowCount(), windows + 1);
  }
  CVideoWnd* added = frame_->GetVideoWindow(windows);
  EXPECT_EQ(vyl.GetDeviceDisplayName(added->GetDeviceNumber()), CString((u"virtual:" + index + u":Corvexa Virtual Extra").c_str()));
  for (int i = 0; i < windows; ++i) EXPECT_EQ(frame_->GetVideoWindow(i)->GetDeviceNumber(), before[static_cast<size_t>(i)]);
  ASSERT_TRUE(::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.lParam, windows) << "the new window's place";
  EXPECT_FALSE(::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE)) << "announced once";

  // Pulled out again: its window goes, the others stay as they were.
  std::vector<BYTE> removal = Broadcast(extra.c_str());
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(removal.data()));
  EXPECT_EQ(vyl.GetDeviceCount(), devices);
  ASSERT_EQ(frame_->GetVideoWindowCount(), windows);
  for (int i = 0; i < windows; ++i) EXPECT_EQ(frame_->GetVideoWindow(i)->GetDeviceNumber(), before[static_cast<size_t>(i)]);
}

TEST_F(EventsFrameTest, AZapOnARecordingWindowMovesToASpareCardOfTheSameCountryElseAsks) {
  int second = -1;
  ASSERT_NO_FATAL_FAILURE(StartWithTheDvbtcCardOnTheAntennaToo(&second));
  const auto setCountry = [](const CString& device, DWORD country) {
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    CVylRegKey* key = configure.OpenDeviceKey(device);
    ASSERT_NE(key, nullptr);
    configure.SetCountryCode(key, country);
    configure.CloseDeviceKey(key);
  };
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  const CString folder(records_.u16string().c_str());
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 1);

  // Another country's card is no spare: the question comes, and no answer keeps the recording.
  setCountry(CString(kFrameDvbtCard), 49);
  setCountry(CString(kDvbtcCard), 33);
  EXPECT_EQ(frame_->ChannelUp(), 0);
  EXPECT_EQ(Window().GetState(), 3);
  EXPECT_EQ(frame_->GetCurrentChannelUid(), 1);
  int spare = -1;
  EXPECT_EQ(frame_->FindSpareVideoWindow(window_, kInputDVBT, 1, &spare), 0);
  EXPECT_EQ(spare, window_);

  // Same country: the next channel starts on the spare card, the recording goes on.
  setCountry(CString(kDvbtcCard), 49);
  EXPECT_EQ(frame_->FindSpareVideoWindow(window_, kInputDVBT, 1, &spare), 1);
  EXPECT_EQ(spare, second);
  EXPECT_EQ(frame_->ChannelUp(), 0) << "the current window was not retuned";
  EXPECT_EQ(Window().GetState(), 3);
  CVideoWnd& other = *frame_->GetVideoWindow(second);
  EXPECT_EQ(other.GetState(), 2);
  EXPECT_EQ(other.currentUid, 2) << "the spare card shows the next channel";
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), second);
  frame_->StopCurrentState();
  frame_->SetCurrentWindowIndex(&window_);
  frame_->StopCurrentState();
}

TEST_F(EventsFrameTest, AScheduleGivenToTheSchedulerFiresAndRecordsAndTheSleepTimerSteps) {
  // The scheduler service's class in this process, as the player finds it.
  ComPtr<ScheduleHub> hub = MakeComObject<ScheduleHub>();
  ScheduleHub::SetCurrent(hub.Get());
  hub->Start();
  auto factory = MakeComObject<ComClassFactory<ScheduleService>>();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ZelkScheduleService, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  struct Unserve {
    ComPtr<ScheduleHub>& hub;
    DWORD cookie;
    ~Unserve() {
      CoRevokeClassObject(cookie);
      hub->Stop();
      ScheduleHub::SetCurrent(nullptr);
    }
  } unserve{hub, cookie};
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(3));
  KORVAN::SCHEDULE::ScheduleMonitor* monitor = frame_->GetScheduleMonitor();
  ASSERT_NE(monitor, nullptr);
  ASSERT_TRUE(Eventually([&] {
    PumpFrame();
    return monitor->HasSink();
  }, 20000)) << "the device thread connects the scheduler";
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  CString tvList;
  ASSERT_EQ(configure.GetProgramListFileName(key, kInputDVBT, tvList, 0), ERROR_SUCCESS);
  configure.CloseDeviceKey(key);

  // A one-minute recording of channel 2 two seconds ahead, as the schedule pages add it.
  CString id;
  ScheduleProgram schedule(id);
  schedule.SetName(CString(u"Two seconds on"));
  schedule.SetKind(1);
  schedule.SetSubKind(0);
  schedule.SetDevice(CString(kFrameDvbtCard), device_, kInputDVBT, 1, 0, 0, 0);
  schedule.SetChannel(tvList, 2, 1, 0, 0, 0);
  schedule.SetTiming(0, ClockNow() + 2, 1);
  schedule.SetOutput(CString(records_.u16string().c_str()), CString(), 0, CString());
  schedule.SetOwner(CString(u"/p"), KORVAN::SCHEDULE::kPlayerOwnerName);
  ASSERT_EQ(monitor->AddSchedule(schedule), 0);
  ASSERT_TRUE(Eventually([&] {
    PumpFrame();
    return Window().GetState() == 3;
  }, 30000)) << "the schedule fired and records";
  EXPECT_EQ(frame_->GetScheduleCount(), 1u);
  EXPECT_EQ(frame_->GetCurrentChannelUid(), 2);
  auto* record = static_cast<CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device_));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text3, CString(u"Two seconds on"));
  const fs::path file(record->files.at(0).path.ToUtf8());
  ASSERT_TRUE(Eventually([&] {
    PumpFrame();
    std::error_code error;
    return fs::file_size(file, error) >= 256 * 1024 && !error;
  }, 30000));
  frame_->StopCurrentState();
  const std::string streams =
      RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file.string() + "'");
  EXPECT_NE(streams.find("video"), std::string::npos) << streams;

  // The sleep timer the service keeps: 0, 30, 60, 90, 120, 0; 47 minutes left stays 47.
  int minutes[6] = {};
  for (int& step : minutes) step = frame_->CycleSleepTime();
  EXPECT_EQ(std::vector<int>(minutes, minutes + 6), (std::vector<int>{30, 60, 90, 120, 0, 30}));
  EXPECT_EQ(frame_->SetSleepMinutes(47), 47);
  EXPECT_EQ(frame_->CycleSleepTime(), 47);
  INT mode = 0, left = 0;
  ASSERT_TRUE(monitor->GetSleepTime(mode, left));
  EXPECT_GT(left, 46 * 60);
  // Three typed digits commit at once; three zeros cancel.
  EXPECT_EQ(frame_->AddSleepDigit(u'1'), 1);
  EXPECT_EQ(frame_->AddSleepDigit(u'0'), 10);
  EXPECT_EQ(frame_->AddSleepDigit(u'5'), 105);
  ASSERT_TRUE(monitor->GetSleepTime(mode, left));
  EXPECT_GT(left, 104 * 60);
  for (int i = 0; i < 3; ++i) frame_->AddSleepDigit(u'0');
  EXPECT_TRUE(!monitor->GetSleepTime(mode, left) || left == 0) << "cancelled";
}

TEST_F(EventsFrameTest, PreviewWindowsShowTheServicesAfterTheCurrentOneAndFollowAnotherFrequency) {
  // A multiplex of six services, made as a broadcaster's would be.
  const fs::path six = home_ / "six.ts";
  std::string inputs, maps, programs;
  for (int i = 0; i < 6; ++i) {
    inputs += " -f lavfi -i testsrc=size=160x120:rate=25";
    maps += " -map " + std::to_string(i) + ":v";
    programs += " -streamid " + std::to_string(i) + ":" + std::to_string(0x100 * (i + 1)) + " -program program_num=" +
                std::to_string(i + 1) + ":title=Six" + std::to_string(i + 1) + ":st=" + std::to_string(i);
  }
  RunCommand("ffmpeg -nostdin -v error -y" + inputs + " -t 20" + maps + " -c:v mpeg2video -q:v 8" + programs +
             " -f mpegts '" + six.string() + "'");
  ASSERT_TRUE(fs::exists(six));
  RewriteCatalogue([&](std::string& text) {
    const std::string first = "<Mux Standard=\"DVB-T\" Frequency=\"474000\"";
    text.insert(text.find(first), "<Mux Standard=\"DVB-T\" Frequency=\"482000\" Bandwidth=\"8\" File=\"" + six.string() +
                                      "\" Strength=\"82\" Quality=\"91\"/>\n    ");
  });
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<BaseProgramInfo> sixServices;
  ASSERT_NO_FATAL_FAILURE(ScanMux(482000, &sixServices));
  ASSERT_EQ(sixServices.size(), 6u);
  ASSERT_NO_FATAL_FAILURE(Scan());
  // The list: the six, then the first multiplex's services.
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  CString path;
  ASSERT_EQ(configure.GetProgramListFileName(key, kInputDVBT, path, 0), ERROR_SUCCESS);
  configure.CloseDeviceKey(key);
  auto* list = new ProgramInfos(path);
  std::vector<BaseProgramInfo> all = sixServices;
  all.insert(all.end(), g_programs->begin(), g_programs->end());
  for (size_t i = 0; i < all.size(); ++i) {
    auto* program = new BaseProgramInfo(all[i]);
    program->SetUid(static_cast<LONG>(i + 1));
    program->SetEnable(1);
    program->SetChannelNumber(static_cast<LONG>(i + 1));
    if (i < sixServices.size() && program->GetServiceId() == 5) program->SetScrambled(1);  // one pay service
    list->Add(program);
  }
  ASSERT_EQ(list->Save(), 1);
  ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  frame_->StopCurrentState();
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  frame_->OnChannelDigit(u'3');
  frame_->FinishChannelEntry();
  ASSERT_EQ(frame_->GetCurrentChannelUid(), 3) << "the third of the six";

  const int windows = frame_->GetVideoWindowCount();
  std::vector<RECT> row;
  for (int j = 0; j < 4; ++j) row.push_back(RECT{j * 160, 400, j * 160 + 150, 520});
  frame_->Toggle1TMP(4, &row);
  ASSERT_TRUE(frame_->Is1TMPActive());
  ASSERT_EQ(frame_->GetVideoWindowCount(), windows + 4);
  CVideoWnd& main = Window();
  ASSERT_TRUE(main.subPrograms);
  ASSERT_EQ(main.subPrograms->size(), 6u);
  EXPECT_EQ(main.selectedSubProgram, 2);
  constexpr int kShown[] = {4, 5, 6, 1};  // the services after the current one, wrapping
  for (int j = 0; j < 4; ++j) {
    CVideoWnd& preview = *frame_->GetVideoWindow(windows + j);
    EXPECT_EQ(preview.GetState(), 7);
    EXPECT_EQ(preview.subPrograms, main.subPrograms) << "one array, shared";
    ASSERT_GE(preview.selectedSubProgram, 0);
    EXPECT_EQ((*main.subPrograms)[static_cast<size_t>(preview.selectedSubProgram)].ProgramNumber, kShown[j]) << j;
    EXPECT_EQ(preview.multiChannelLocked, kShown[j] == 5 ? 1 : 0) << "each window judged by its own service, " << j;
  }
  // A number typed on a preview window picks that service of the six; one past them picks nothing.
  int preview = windows;
  frame_->SetCurrentWindowIndex(&preview);
  frame_->OnChannelDigit(u'3');
  frame_->FinishChannelEntry();
  EXPECT_EQ(frame_->GetVideoWindow(preview)->selectedSubProgram, 2);
  frame_->OnChannelDigit(u'9');
  frame_->FinishChannelEntry();
  EXPECT_EQ(frame_->GetVideoWindow(preview)->selectedSubProgram, 2);
  CString shown, name;
  EXPECT_TRUE(frame_->GetCurrentChannelText(shown, name));
  EXPECT_EQ(shown, CString(u"3")) << "the channel of the service it shows";
  frame_->SetCurrentWindowIndex(&window_);

  // Another frequency: the preview follows that multiplex; the old array is gone from every window.
  const auto before = main.subPrograms;
  const int other = static_cast<int>(sixServices.size()) + 1;
  frame_->OnChannelDigit(static_cast<char16_t>(u'0' + other));
  frame_->FinishChannelEntry();
  EXPECT_EQ(frame_->GetCurrentChannelUid(), other);
  ASSERT_TRUE(main.subPrograms);
  EXPECT_NE(main.subPrograms, before);
  // The multiplex's pictures: its radio service (type 4) has none to preview.
  size_t pictures = 0;
  for (const BaseProgramInfo& program : *g_programs) pictures += program.servicetype != 4 ? 1 : 0;
  EXPECT_EQ(main.subPrograms->size(), pictures);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(frame_->GetVideoWindow(windows + j)->subPrograms, main.subPrograms) << j;
  }
  EXPECT_EQ(before.use_count(), 1) << "only this test still holds the old array";
  frame_->Toggle1TMP(0, nullptr);
  EXPECT_FALSE(frame_->Is1TMPActive());
  EXPECT_EQ(frame_->GetVideoWindowCount(), windows);
  frame_->StopCurrentState();
}

TEST_F(EventsFrameTest, AnOpenMessageBoxFollowsTheMainWindowsMove) {
  ASSERT_NO_FATAL_FAILURE(Start());
  frame_->SetUnattended(false);
  static CMainFrame* frame = nullptr;
  static POINT before{}, after{}, origin{};
  static RECT client{};
  frame = frame_.get();
  ::SetTimer(frame_->m_hWnd, 4715, 10, [](HWND window, UINT, UINT_PTR id, DWORD) {
    CMessageBox* box = frame->GetOpenMessageBox();
    if (box == nullptr) return;
    ::KillTimer(window, id);
    RECT at{};
    ::GetWindowRect(box->m_hWnd, &at);
    before = {at.left, at.top};
    RECT main{};
    ::GetWindowRect(window, &main);
    ::SetWindowPos(window, nullptr, main.left + 100, main.top + 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::GetWindowRect(box->m_hWnd, &at);
    after = {at.left, at.top};
    ::GetClientRect(window, &client);
    origin = {0, 0};
    ::ClientToScreen(window, &origin);
    ::PostMessageW(window, WM_CONTROL_NOTIFY, 3024, 1);
  });
  EXPECT_EQ(frame_->ShowMessageBox(CString(u"moving"), CString(u"box"), 1, 0, 0), 1);
  EXPECT_EQ(after.x - before.x, 100);
  EXPECT_EQ(after.y - before.y, 100);
  EXPECT_EQ(after.x, origin.x + client.right / 4) << "a quarter of the client size from its origin";
  EXPECT_EQ(after.y, origin.y + client.bottom / 4);
}

TEST_F(EventsFrameTest, AWindowlessCardPulledOutIsAnnouncedByItsDeviceIndexAlone) {
  {
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    CVylRegKey* key = configure.CreateDeviceKey(CString(u"virtual:3:Corvexa Virtual DVB-S"));
    ASSERT_NE(key, nullptr);
    configure.SetIsPipDevice(key, 0);  // the user leaves it out of the windows
    configure.CloseDeviceKey(key);
  }
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND window = frame_->m_hWnd;
  CVylControl& vyl = frame_->GetDeviceWrapper();
  int satellite = -1;
  for (int d = 0; d < vyl.GetDeviceCount(); ++d)
    if (vyl.GetDeviceDisplayName(d) == CString(u"virtual:3:Corvexa Virtual DVB-S")) satellite = d;
  ASSERT_GE(satellite, 0);
  const int windows = frame_->GetVideoWindowCount();
  for (int i = 0; i < windows; ++i) ASSERT_NE(frame_->GetVideoWindow(i)->GetDeviceNumber(), satellite);
  MSG msg{};
  while (::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE)) {
  }
  std::vector<BYTE> removal = Broadcast(u"\\\\?\\virtual:3:corvexa virtual dvb-s#{tuner}");
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(removal.data()));
  EXPECT_EQ(frame_->GetVideoWindowCount(), windows);
  ASSERT_TRUE(::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(msg.lParam, satellite);
  EXPECT_FALSE(::PeekMessageW(&msg, window, WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE));
  for (int i = 0; i < windows; ++i) EXPECT_LT(frame_->GetVideoWindow(i)->GetDeviceNumber(), vyl.GetDeviceCount());
}

TEST_F(EventsFrameTest, TheLoginManagersSleepLockAndShutDownBlockReachTheFrame) {
  events_testing::PrivateBus bus;
  ASSERT_TRUE(bus.Up());
  events_testing::FakeLogin1 login;
  ASSERT_TRUE(login.Ready());
  logind_ = true;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreList(3));
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  const auto muted = [&] {
    int mute = -1;
    Window().GetMute(&mute);
    return mute;
  };
  Window().SetMute(0);
  constexpr const char* kManager = "org.freedesktop.login1.Manager";
  constexpr const char* kManagerPath = "/org/freedesktop/login1";
  constexpr const char* kSession = "org.freedesktop.login1.Session";

  login.Emit(events_testing::kSessionPath, kSession, "Lock");
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return muted() == 1;
  }, 10000)) << "locking mutes";
  login.Emit(events_testing::kSessionPath, kSession, "Unlock");
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return muted() == 0;
  }, 10000));

  // A recording holds the shut-down with its name; its end lets go.
  const CString folder(records_.u16string().c_str());
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 1);
  bool named = false;
  for (const std::string& call : login.Calls())
    named = named || (call.rfind("Inhibit shutdown block ", 0) == 0 && call.size() > 5 && call.substr(call.size() - 4) == "\"P1\"");
  EXPECT_TRUE(named) << "the block reason names the recording";
  EXPECT_TRUE(frame_->IsShutdownBlocked());
  frame_->StopCurrentState();
  EXPECT_FALSE(frame_->IsShutdownBlocked());

  // Sleep and wake: the frame freezes once, one resume timer, then every window is stopped.
  login.Emit(kManagerPath, kManager, "PrepareForSleep", 1);
  login.Emit(kManagerPath, kManager, "PrepareForSleep", 1);
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return frame_->IsSuspended();
  }, 10000));
  login.Emit(kManagerPath, kManager, "PrepareForSleep", 0);
  login.Emit(kManagerPath, kManager, "PrepareForSleep", 0);
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return frame_->GetResumeTimer() == 281u;
  }, 10000));
  ::SendMessageW(frame_->m_hWnd, WM_TIMER, 281, 0);
  EXPECT_FALSE(frame_->IsSuspended());
  EXPECT_EQ(Window().GetState(), 1) << "no video runs after a resume until someone starts one";
}

TEST_F(EventsFrameTest, TheDeviceSetIsRebuiltFromTheSettingsAndAStrayIndexIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CVylControl& vyl = frame_->GetDeviceWrapper();
  ASSERT_GE(frame_->GetVideoWindowCount(), 3);
  const int windows = frame_->GetVideoWindowCount();
  // An index outside the windows would leave a current index naming nothing: refused.
  for (const int stray : {-1, windows, 99}) {
    frame_->SwitchToDeviceWindow(stray);
    EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_) << stray;
    EXPECT_EQ(frame_->GetVideoWindowCount(), windows);
  }
  frame_->SwitchToDeviceWindow(1);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), 1);

  // The chosen devices, in the order given.
  frame_->UseDevices({2, 0});
  ASSERT_EQ(frame_->GetVideoWindowCount(), 2);
  EXPECT_EQ(frame_->GetVideoWindow(0)->GetDeviceNumber(), 2);
  EXPECT_EQ(frame_->GetVideoWindow(1)->GetDeviceNumber(), 0);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), 0);

  // No device marked for a window: none is left, and no current index.
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  const auto mark = [&](int device, BOOL on) {
    CVylRegKey* key = configure.OpenDeviceKey(vyl.GetDeviceDisplayName(device));
    ASSERT_NE(key, nullptr);
    configure.SetIsPipDevice(key, on);
    configure.CloseDeviceKey(key);
  };
  for (int d = 0; d < vyl.GetDeviceCount(); ++d) mark(d, 0);
  frame_->RebuildPipDeviceWindows();
  EXPECT_EQ(frame_->GetVideoWindowCount(), 0);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), -1);
  // Two marked, the second the active one: two windows, that one current.
  mark(1, 1);
  mark(3, 1);
  configure.SetActiveDevicePnpID(vyl.GetDeviceDisplayName(3));
  frame_->RebuildPipDeviceWindows();
  ASSERT_EQ(frame_->GetVideoWindowCount(), 2);
  EXPECT_EQ(frame_->GetVideoWindow(0)->GetDeviceNumber(), 1);
  EXPECT_EQ(frame_->GetVideoWindow(1)->GetDeviceNumber(), 3);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), 1);
  EXPECT_TRUE(frame_->GetVideoWindow(1)->GetWriteInputToKey());
}

}  // namespace

}  // namespace events_frame_test
