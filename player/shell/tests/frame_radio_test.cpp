// The radio pages on the running main window over the virtual analog card's FM, in a process of
// its own (an FM preview leaves the process's virtual analog card without a TV picture for tests
// after it): FM listed and switched to, a station found by seeking and added after the selected
// row, its programme service name and RadioText shown within seconds, and a channel step
// emptying them at once until the station's groups fill them again; the FM and analog scans,
// alone and in the wizard, keeping their stations ticked in lists of their own; and the Stop key
// stopping a library clip played after FM.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "outside/scheduler/schedule_hub.h"
#include "outside/scheduler/schedule_service.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/com/com.h"
#include "platform/dshow/mediadet/media_det.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/data/rec_records.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/media/media_pages.h"
#include "player/pages/media/radio/radio_add_prog_page.h"
#include "player/pages/media/radio/radio_main_page.h"
#include "player/pages/media/radio/radio_record_pages.h"
#include "player/pages/media/thumb_library_page.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/tv/guide/new_schedule_page.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/shell/main_frame.h"
#include "player/shell/tests/box_answerer.h"
#include "player/shell/tests/frame_keys.h"
#include "player/shell/tests/frame_test_process.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/controls/lists/prog_list.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"

namespace frame_radio_test {

namespace {

constexpr const char16_t* kAnalogBoard = u"\\\\?\\virtual#ven_c0e5&dev_a001#0";

void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void PumpFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// One line of what ffprobe reads in a file.
std::string Probe(const std::filesystem::path& file, const std::string& arguments) {
  std::string out = RunCommand("ffprobe -v error " + arguments + " -of csv=p=0 '" + file.string() + "' 2>/dev/null");
  if (const size_t end = out.find('\n'); end != std::string::npos) out.resize(end);
  while (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

class FrameRadioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpFrameTestProcess(); }

  void SetUp() override {
    home_ = MakeProcessHome("shellradio");
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    RegisterMediaPages(factory_);
    RegisterScanPages(factory_);
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    configure.SetActiveDevicePnpID(CString(kAnalogBoard));
    // The scheduler serves in this process: a service process started by the frame would hold
    // the test's output open after it ends.
    RegisterScheduleServiceMarshaller();
    hub_ = MakeComObject<ScheduleHub>();
    ScheduleHub::SetCurrent(hub_.Get());
    hub_->Start();
    auto factory = MakeComObject<ComClassFactory<ScheduleService>>();
    ASSERT_EQ(CoRegisterClassObject(CLSID_ZelkScheduleService, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
  }
  void TearDown() override {
    frame_.reset();
    if (cookie_ != 0) CoRevokeClassObject(cookie_);
    if (hub_) hub_->Stop();
    ScheduleHub::SetCurrent(nullptr);
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
  }

  void Start(const char16_t* device = kAnalogBoard) {
    if (device != kAnalogBoard) {
      CVylConfigure configure;
      ASSERT_TRUE(configure.Init());
      configure.SetActiveDevicePnpID(CString(device));
    }
    ASSERT_TRUE(StartUnattendedFrame(&frame_, &factory_, Pump));
    ASSERT_EQ(frame_->GetCurrentDeviceName(), CString(device));
  }
  CPageLinker& Linker() { return *frame_->GetPageLinker(); }
  template <class T>
  T* Active() {
    return dynamic_cast<T*>(Linker().GetActivePage());
  }
  std::string Label(int id) {
    CWnd* label = frame_->GetDlgItem(id);
    if (label == nullptr) return "?";
    CString text;
    label->GetWindowText(text);
    return text.ToUtf8();
  }
  // Page 15 from the radio page with `row` selected; the typed frequency (MHz) applied.
  CRadioAddProgPage* AddPage(CRadioMainPage* page, int row, const char* typed) {
    if (row >= 0) {
      page->GetList()->SetCurSel(row);
      NMHDR changed{page->GetList()->m_hWnd, static_cast<UINT_PTR>(kRadioListId), static_cast<UINT>(LVN_ITEMCHANGED)};
      LRESULT result = 1;
      page->OnMessage(WM_NOTIFY, kRadioListId, reinterpret_cast<LPARAM>(&changed), &result);
    }
    page->OnCtrl(3191);
    auto* add = Active<CRadioAddProgPage>();
    if (add == nullptr) return nullptr;
    frame_->GetDlgItem(3216)->SetWindowText(CString(typed));
    LRESULT result = 1;
    add->OnMessage(WM_COMMAND, MAKEWPARAM(3216, EN_KILLFOCUS), 0, &result);
    return add;
  }
  std::vector<std::string> Rows(CRadioMainPage* page) {
    std::vector<std::string> rows;
    for (int i = 0; i < page->GetList()->GetItemCount(); ++i) rows.push_back(page->GetList()->GetItemText(i, 0).ToUtf8());
    return rows;
  }

  std::filesystem::path home_;
  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
  ComPtr<ScheduleHub> hub_;
  DWORD cookie_ = 0;
};

// The remote's radio key (Ctrl+F, through the window's accelerators) on the main menu, before any
// window plays, opens the radio page of the board with an FM tuner: the store's per-device flags,
// which answer "no FM, digital radio removed" for every device, kept it closed.
TEST_F(FrameRadioTest, TheRadioKeyOnTheMainMenuOpensTheBoardsFm) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND main = frame_->m_hWnd;
  const auto pumpKeys = [main] { frame_keys::PumpKeys(main); };
  frame_->ShowWindow(SW_SHOWNORMAL);
  frame_->UpdateWindow();
  pumpKeys();
  ASSERT_EQ(1, Linker().GetActivePageId());
  frame_keys::PressKeys(main, {VK_CONTROL, 'F'});
  EXPECT_EQ(13, Linker().GetActivePageId());
  EXPECT_EQ(4, frame_->GetCurrentSourceType()) << "the radio page plays FM";
  Linker().ReturnToFirstPage();
  Pump();
}

// The radio key on the main menu with a card without an FM tuner current: the DVB-T card opens
// the radio page on its digital radio; the ATSC card, whose sources the radio page does not list,
// says it has no radio and the menu stays. The store's per-device flags kept both silent.
TEST_F(FrameRadioTest, TheRadioKeyOnTheMainMenuOfACardWithoutFmOpensItsDigitalRadioOrSaysWhyNot) {
  struct Case {
    const char16_t* card;
    int page;                          // active afterwards
    std::vector<std::string> sources;  // what the radio page lists, by the source's name
    int sourceType;                    // what the card then plays (0: not asked)
    const char* box;                   // a word the one box says
    int answer;                        // how the box is answered
  };
  // The DVB-T card has no radio services scanned yet: its page offers the scan, declined here.
  const Case kCases[] = {
      {u"virtual:0:Corvexa Virtual DVB-T", 13, {"(DVB-T)", "(DMB-TH)"}, 5, "Scan", IDCANCEL},
      {u"virtual:2:Corvexa Virtual ATSC", 1, {}, 0, "radio", IDOK},
  };
  for (const Case& c : kCases) {
    const std::string name = CString(c.card).ToUtf8();
    ASSERT_NO_FATAL_FAILURE(Start(c.card)) << name;
    const HWND main = frame_->m_hWnd;
    frame_->ShowWindow(SW_SHOWNORMAL);
    frame_->UpdateWindow();
    frame_keys::PumpKeys(main);
    ASSERT_EQ(1, Linker().GetActivePageId()) << name;
    {
      frame_->SetUnattended(false);  // someone at the screen, to read a box
      BoxAnswerer boxes(frame_.get(), c.answer, BoxAnswerer::kEveryBox);
      frame_keys::PressKeys(main, {VK_CONTROL, 'F'});
      PumpFor(std::chrono::milliseconds(300));
      EXPECT_EQ(c.page, Linker().GetActivePageId()) << name;
      ASSERT_EQ(boxes.Asked(), 1) << name;
      EXPECT_NE(boxes.Texts()[0].find(c.box), std::string::npos) << boxes.Texts()[0];
      frame_->SetUnattended(true);
    }
    if (c.page == 13) {
      auto* combo = dynamic_cast<CBitmapComboBox*>(frame_->GetDlgItem(3192));
      ASSERT_NE(combo, nullptr) << name;
      ASSERT_EQ(combo->GetCount(), static_cast<int>(c.sources.size())) << name;
      for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        EXPECT_NE(text.ToUtf8().find(c.sources[static_cast<size_t>(i)]), std::string::npos) << text.ToUtf8();
      }
      EXPECT_EQ(c.sourceType, frame_->GetCurrentSourceType()) << name;
    }
    Linker().ReturnToFirstPage();
    Pump();
    TearDown();
    SetUp();
  }
}

// An evening's order by the keys: FM on the radio page (its time-shift running, which hides the
// bar's Stop), then the video library, a clip played, and the Stop key (Ctrl+S). Stop stops the
// clip and the library is back; the playback page kept the radio page's bar, whose hidden Stop
// took the key, and the clip played on in the library's picture box.
TEST_F(FrameRadioTest, TheStopKeyStopsAClipPlayedAfterTheRadio) {
  const std::filesystem::path videos = home_ / "videos";
  std::filesystem::create_directories(videos);
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine -t 30 -c:v mpeg2video "
                       "-c:a mp2 '" + (videos / "clip.mpg").string() + "' && echo made"),
            "made\n");
  {
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    ASSERT_EQ(configure.SetVideoPath(CString(videos.u16string().c_str())), 0);
  }
  ASSERT_EQ(RegisterMediaDetClass(), S_OK);
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND main = frame_->m_hWnd;
  frame_->ShowWindow(SW_SHOWNORMAL);
  frame_->UpdateWindow();
  frame_keys::PumpKeys(main);
  frame_keys::PressKeys(main, {VK_CONTROL, 'F'});
  ASSERT_EQ(13, Linker().GetActivePageId());
  ASSERT_EQ(4, frame_->GetCurrentState()) << "FM plays in time-shift";
  frame_keys::PressKeys(main, {VK_CONTROL, 'E'});
  ASSERT_EQ(21, Linker().GetActivePageId());
  auto* library = Active<CThumbLibraryPage>();
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->GetList()->GetItemCount(), 1);
  library->GetList()->SetCurSel(0);
  library->OpenSelected();
  Pump();
  ASSERT_EQ(22, Linker().GetActivePageId());
  ASSERT_EQ(5, frame_->GetCurrentState());
  CVylControl& vyl = frame_->GetDeviceWrapper();
  const int device = frame_->GetCurrentDeviceIndex();
  ASSERT_EQ(2, vyl.GetCurrentAction(device)) << "the clip runs";
  frame_keys::PressKeys(main, {VK_CONTROL, 'S'});
  EXPECT_EQ(21, Linker().GetActivePageId()) << "Stop takes the playback page back to the library";
  EXPECT_EQ(0, vyl.GetCurrentAction(device)) << "the clip stopped";
  double before = -1, after = -1;
  ASSERT_TRUE(vyl.GetCurrentPosition(device, &before));
  PumpFor(std::chrono::milliseconds(600));
  ASSERT_TRUE(vyl.GetCurrentPosition(device, &after));
  EXPECT_EQ(before, after) << "nothing plays on in the library's picture box";
  Linker().ReturnToFirstPage();
  Pump();
}

// Radio mode is the radio page's while it is the last main page opened: the video, music and
// pictures keys (Ctrl+E, Ctrl+M, Ctrl+I) after the radio key open pages that leave it, so the FM
// window, which plays without a picture, keeps the page's video area there; the radio key again
// brings radio mode back.
TEST_F(FrameRadioTest, TheMediaPagesOpenedAfterTheRadioPageLeaveRadioMode) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND main = frame_->m_hWnd;
  frame_->ShowWindow(SW_SHOWNORMAL);
  frame_->UpdateWindow();
  frame_keys::PumpKeys(main);
  struct Case {
    WORD key;
    int page;
  };
  for (const Case c : {Case{'E', 21}, Case{'M', 25}, Case{'I', 28}}) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    frame_keys::PressKeys(main, {VK_CONTROL, 'F'});
    ASSERT_EQ(13, Linker().GetActivePageId());
    ASSERT_TRUE(frame_->IsAudioOnly()) << "FM plays without a picture";
    EXPECT_TRUE(frame_->IsRadioMode());
    EXPECT_TRUE(IsRectEmpty(&Linker().GetActivePage()->GetVideoRect())) << "the radio page gives FM no video area";
    frame_keys::PressKeys(main, {VK_CONTROL, c.key});
    ASSERT_EQ(c.page, Linker().GetActivePageId());
    EXPECT_FALSE(frame_->IsRadioMode());
    EXPECT_FALSE(IsRectEmpty(&Linker().GetActivePage()->GetVideoRect())) << "the page's video area";
  }
  Linker().ReturnToFirstPage();
  Pump();
}

// As a viewer at the screen: Ctrl+F, the empty list's scan question answered No by the keys
// (Right, OK), then Right and Up reach "Add FM station" and OK opens it; the station is sought,
// added and its name shows. The box took the focus and, closing, left it nowhere: Right found no
// control, Up stayed on "Recordings" and OK opened the recordings page.
TEST_F(FrameRadioTest, AfterTheScanQuestionTheKeysReachAddFmStationAndItsNameShows) {
  ASSERT_NO_FATAL_FAILURE(Start());
  frame_->SetUnattended(false);
  const HWND main = frame_->m_hWnd;
  const auto pumpKeys = [main] { frame_keys::PumpKeys(main); };
  const auto press = [](std::initializer_list<WORD> chord) { frame_keys::SendChord(chord); };
  frame_->ShowWindow(SW_SHOWNORMAL);
  frame_->UpdateWindow();
  pumpKeys();
  ASSERT_EQ(1, Linker().GetActivePageId());
  // The box is answered by keys from within its own loop: Right to No, then OK.
  static CMainFrame* frame = nullptr;
  static std::vector<std::string> asked;
  frame = frame_.get();
  asked.clear();
  ::SetTimer(main, 4715, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    static int step = 0;
    static int waited = 0;
    CMessageBox* box = frame->GetOpenMessageBox();
    if (box == nullptr) {
      step = 0;
      waited = 0;
      return;
    }
    if (step == 0 && waited == 0) asked.push_back(box->GetText().ToUtf8());
    if (step > 1) {
      // A key lost under load would leave the box open for good: press both again (Right
      // does not wrap, so a repeat stays on No).
      if (++waited % 100 != 0) return;
      step = 0;
    }
    // One key a tick, as a person presses them: the button hands its keys on to the box.
    for (const bool up : {false, true}) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = step == 0 ? VK_RIGHT : VK_RETURN;
      in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      ::SendInput(1, &in, sizeof in);
    }
    ++step;
  });
  press({VK_CONTROL, 'F'});
  pumpKeys();
  ASSERT_TRUE(Eventually([&] {
    pumpKeys();
    return frame_->GetOpenMessageBox() == nullptr && !asked.empty();
  }, 10000));
  ::KillTimer(main, 4715);
  ASSERT_EQ(1u, asked.size());
  EXPECT_NE(std::string::npos, asked[0].find("Scan for channels now?")) << asked[0];
  ASSERT_EQ(13, Linker().GetActivePageId()) << "No keeps the radio page";
  auto* page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_NE(nullptr, ::GetFocus()) << "a control has the focus again";
  EXPECT_TRUE(::IsChild(main, ::GetFocus()));

  press({VK_RIGHT});
  pumpKeys();
  EXPECT_EQ(3190, ::GetDlgCtrlID(::GetFocus())) << "Right: Recordings";
  press({VK_UP});
  pumpKeys();
  EXPECT_EQ(3191, ::GetDlgCtrlID(::GetFocus())) << "Up: Add FM station";
  press({VK_RETURN});
  pumpKeys();
  ASSERT_EQ(15, Linker().GetActivePageId()) << "OK opens Add FM station";
  auto* add = Active<CRadioAddProgPage>();
  ASSERT_NE(add, nullptr);
  // 98 typed, seek up to the station at 98.1 MHz, Add: as the walk does it.
  press({'9'});
  press({'8'});
  press({VK_DOWN});
  pumpKeys();
  EXPECT_EQ(98000, add->GetFrequency());
  add->SeekUp();
  for (int tick = 0; tick < 2000 && add->IsSeeking(); ++tick) add->SeekStep();
  EXPECT_GT(add->GetFrequency(), 98000);
  EXPECT_LE(add->GetFrequency(), 98100);
  add->OnCtrl(3207);
  page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(1, page->GetList()->GetItemCount());
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return Label(3787) == "CORVEXA ";
  }, 20000)) << Label(3787);
  Linker().ReturnToFirstPage();
  Pump();
}

TEST_F(FrameRadioTest, AStationFoundBySeekingIsAddedAndItsNameAndTextAppear) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Linker().ActivatePage(13, nullptr));
  auto* page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  // The analog board's FM is listed and, the saved source being analog TV, switched to.
  ASSERT_GE(page->GetCombo()->GetCount(), 1);
  CString first;
  page->GetCombo()->GetLBText(0, first);
  EXPECT_EQ("FM radio", first.ToUtf8());
  EXPECT_EQ(4, frame_->GetCurrentSourceType());
  EXPECT_TRUE(frame_->IsAudioOnly());
  EXPECT_TRUE(frame_->IsRadioMode());
  EXPECT_EQ("0 / 0", Label(3540));
  // The frame plays a source in time-shift: RDS is heard there, and the page's source box and
  // Add button serve it.
  ASSERT_EQ(4, frame_->GetCurrentState());
  EXPECT_NE(nullptr, page->GetDecoder());
  EXPECT_TRUE(page->GetCombo()->IsWindowEnabled());
  EXPECT_TRUE(frame_->GetDlgItem(3191)->IsWindowEnabled());

  // Seek up from 97 MHz stops on the virtual station at 98.1 MHz.
  CRadioAddProgPage* add = AddPage(page, -1, "97.00");
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(97000, add->GetFrequency());
  add->SeekUp();
  for (int tick = 0; tick < 2000 && add->IsSeeking(); ++tick) add->SeekStep();
  EXPECT_FALSE(add->IsSeeking());
  EXPECT_GT(add->GetFrequency(), 98000);
  EXPECT_LE(add->GetFrequency(), 98100);
  INT tuned = 0;
  ASSERT_TRUE(frame_->GetDeviceWrapper().GetCurrentFrequency(frame_->GetCurrentDeviceId(), &tuned));
  EXPECT_EQ(add->GetFrequency(), tuned);
  const int found = add->GetFrequency();
  add->OnCtrl(3207);
  page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(1, page->GetList()->GetItemCount());

  // Without a selection the next goes to the end; with the first row selected, after it.
  add = AddPage(page, -1, "99.00");
  ASSERT_NE(add, nullptr);
  add->OnCtrl(3207);
  page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  add = AddPage(page, 0, "98.10");
  ASSERT_NE(add, nullptr);
  add->OnCtrl(3207);
  page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  CString foundName;
  foundName.Format(u"1  %.2f", found / 1000.0);
  EXPECT_EQ((std::vector<std::string>{foundName.ToUtf8(), "2  98.10", "3  99.00"}), Rows(page));
  EXPECT_EQ(2, frame_->GetCurrentChannelUid());

  // The station's name and text within seconds.
  ASSERT_NE(page->GetDecoder(), nullptr);
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return Label(3787) == "CORVEXA " && Label(3801).rfind("Corvexa FM: the 440 Hz test tone", 0) == 0;
  }, 20000)) << Label(3787) << "|" << Label(3801);

  // Channel down to the first program (the same station): the texts go at once and come back.
  page->OnCtrl(3007);
  EXPECT_EQ("", Label(3787));
  EXPECT_EQ("", Label(3801));
  Pump();
  EXPECT_EQ(1, frame_->GetCurrentChannelUid());
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return Label(3787) == "CORVEXA ";
  }, 20000)) << Label(3787);

  // A radio schedule made on page 19 from the radio schedules reaches the scheduler.
  frame_->WaitForDeviceThread();
  Pump();
  ASSERT_NE(frame_->GetScheduleMonitor(), nullptr);
  page->OnCtrl(3569);
  ASSERT_EQ(18, Linker().GetActivePageId());
  Linker().GetActivePage()->OnCtrl(3341);
  ASSERT_EQ(19, Linker().GetActivePageId());
  auto* form = Active<CNewSchedulePage>();
  ASSERT_NE(form, nullptr);
  form->OnCtrl(3347);
  EXPECT_EQ(18, Linker().GetActivePageId());
  const auto listed = frame_->GetScheduleMonitor()->GetSchedules();
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(CString(kAnalogBoard), listed[0]->GetDeviceName());
  EXPECT_EQ(4, listed[0]->GetSourceType());
  EXPECT_EQ(frame_->GetCurrentVideoWndObject()->programList->GetFileName(), listed[0]->GetChannelName());
  EXPECT_EQ(1, listed[0]->GetProgramUid());
  EXPECT_EQ(u"WAV", listed[0]->GetFormat().str()) << listed[0]->GetFormat().ToUtf8();
  Linker().ActivatePage(1, nullptr);
}

// The walk adds 98.1 MHz on every run: a station already listed is chosen again, never stored
// twice, and the stored list keeps it once after the player ends.
TEST_F(FrameRadioTest, AddingAStationAlreadyListedChoosesItAndStoresItOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Linker().ActivatePage(13, nullptr));
  auto* page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  int found = 0;
  // Twice as the walk does it: 98 typed, seek up, Add; then 99 MHz added and 98 sought again.
  for (const char* typed : {"98.00", "99.00", "98.00"}) {
    SCOPED_TRACE(typed);
    CRadioAddProgPage* add = AddPage(page, -1, typed);
    ASSERT_NE(add, nullptr);
    if (std::string(typed) == "98.00") {
      add->SeekUp();
      for (int tick = 0; tick < 2000 && add->IsSeeking(); ++tick) add->SeekStep();
      ASSERT_GT(add->GetFrequency(), 98000);
      if (found == 0) found = add->GetFrequency();
      ASSERT_EQ(found, add->GetFrequency()) << "the same seek finds the same station";
    }
    add->OnCtrl(3207);
    page = Active<CRadioMainPage>();
    ASSERT_NE(page, nullptr);
  }
  CString foundName;
  foundName.Format(u"1  %.2f", found / 1000.0);
  EXPECT_EQ((std::vector<std::string>{foundName.ToUtf8(), "2  99.00"}), Rows(page));
  EXPECT_EQ(1, frame_->GetCurrentChannelUid()) << "the station listed is the one playing";
  const CString file = frame_->GetCurrentVideoWndObject()->programList->GetFileName();
  Linker().ReturnToFirstPage();
  Pump();
  frame_.reset();
  KORVAN::PROGRAM::ProgramInfos stored(file);
  ASSERT_EQ(1, stored.Load()) << file.ToUtf8();
  std::vector<int> frequencies;
  for (int i = 0; i < stored.GetCount(); ++i) frequencies.push_back(stored.GetProgram(i)->GetFrequency(FALSE));
  EXPECT_EQ((std::vector<int>{found, 99000}), frequencies);
}

// Ten seconds of the station recorded as the FM source's default format: a WAV file of the tone
// that page 16 lists from the radio catalogue.
TEST_F(FrameRadioTest, TenSecondsOfFmAreRecordedAsWavAndListedOnTheRecordingsPage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Linker().ActivatePage(13, nullptr));
  auto* page = Active<CRadioMainPage>();
  ASSERT_NE(page, nullptr);
  CRadioAddProgPage* add = AddPage(page, -1, "98.10");
  ASSERT_NE(add, nullptr);
  add->OnCtrl(3207);
  ASSERT_NE(Active<CRadioMainPage>(), nullptr);
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(1, frame_->StartRecord(&rect, nullptr, nullptr, -1));
  ASSERT_EQ(3, frame_->GetCurrentState());
  const int device = frame_->GetCurrentDeviceId();
  const auto* record = static_cast<const CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device));
  ASSERT_NE(record, nullptr);
  ASSERT_FALSE(record->files.empty());
  // The station tuned by its frequency is named by its program and that frequency, not by the
  // device's empty program record (channel "0", no name).
  EXPECT_EQ(CString(u"98.10"), record->title);
  EXPECT_EQ(CString(u"98.10 MHz"), record->channel);
  const std::filesystem::path file(record->files.back().path.ToUtf8());
  // A busy machine starts the chain late: the ten seconds count from the first data on disk.
  ASSERT_TRUE(Eventually([&] {
    Pump();
    std::error_code error;
    return std::filesystem::file_size(file, error) >= 32 * 1024 && !error;
  }, 20000)) << file;
  PumpFor(std::chrono::seconds(10));
  ASSERT_EQ(1, frame_->StartPreview(&rect));
  Pump();
  EXPECT_NE(std::string::npos, Probe(file, "-show_entries format=format_name").find("wav")) << file;
  EXPECT_EQ("pcm_s16le,44100,2", Probe(file, "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels"));
  EXPECT_GE(std::stod("0" + Probe(file, "-show_entries format=duration")), 9.5);
  ASSERT_TRUE(Linker().ActivatePage(16, nullptr));
  auto* records = Active<CRadioRecordPage>();
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(u"RecAudio.dat", std::filesystem::path(records->GetCataloguePath().str()).filename().u16string());
  ASSERT_EQ(1u, records->GetEntries().size());
  ASSERT_FALSE(records->GetEntries()[0]->files.empty());
  EXPECT_EQ(file, std::filesystem::path(records->GetEntries()[0]->files.back().path.ToUtf8()));
  EXPECT_EQ(CString(u"98.10"), records->GetEntries()[0]->title);
  EXPECT_EQ(CString(u"98.10 MHz"), records->GetEntries()[0]->channel);
  ASSERT_EQ(1, records->GetList()->GetItemCount());
  // Opening it shows it on page 17.
  records->GetList()->SetCurSel(0);
  records->PlayRecording();
  EXPECT_EQ(17, Linker().GetActivePageId());
  EXPECT_EQ("98.10 MHz", Label(3443));
  Linker().ActivatePage(1, nullptr);
}

// A band scan on the running window, started on a scan page while the window plays what the start
// chose: every found program in the page's band, kept ticked on the page and in the stored list,
// the percentage at "100 %" once the sweep is through, and only FM stations on the radio page.
struct BandScanCase {
  int pageId;
  int source;
  bool radio;
  int lowKHz, highKHz;
  // 3164 program scan (every channel of the plan kept, the locked ones ticked), 3165 band sweep.
  UINT button;
};

class FrameBandScanTest : public FrameRadioTest, public ::testing::WithParamInterface<BandScanCase> {};

TEST_P(FrameBandScanTest, FoundProgramsAreKeptTickedInTheirOwnListAndTheScanEndsAtAHundredPercent) {
  const BandScanCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Linker().ActivatePage(c.pageId, nullptr));
  auto* scan = Active<CFreqScanPage>();
  ASSERT_NE(scan, nullptr);
  scan->OnCtrl(c.button);
  // The scan puts the window on the page's source first, so the sweep runs on that band.
  EXPECT_EQ(c.source, frame_->GetCurrentSourceType());
  EXPECT_EQ(c.radio, frame_->IsAudioOnly() != 0);
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return !scan->IsScanning();
  }, 120000));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ("100 %", Label(3536));
  auto* programs = scan->GetFoundPrograms();
  ASSERT_NE(programs, nullptr);
  ASSERT_GE(programs->GetCount(), 1);
  ASSERT_EQ(programs->GetCount(), scan->GetList()->GetItemCount());
  // The board's card in the catalogue: a plan channel is ticked exactly where it airs a picture
  // (its first plan channels are not all aired, so a list may start unticked).
  const AnalogCard* card = nullptr;
  const std::vector<AnalogCard> cards = DefaultAnalogCards();
  for (const AnalogCard& candidate : cards)
    if (card == nullptr && candidate.product == "a001") card = &candidate;
  ASSERT_NE(card, nullptr);
  int ticked = 0;
  for (int i = 0; i < programs->GetCount(); ++i) {
    SCOPED_TRACE(i);
    const auto* program = programs->GetProgram(i);
    EXPECT_GE(program->GetBaseFrequency(), c.lowKHz);
    EXPECT_LE(program->GetBaseFrequency(), c.highKHz);
    if (c.button == 3165) EXPECT_NE(0, program->enable);
    if (c.pageId == 41 && c.button == 3164) {
      const uint32_t khz = static_cast<uint32_t>(program->GetBaseFrequency());
      const AnalogChannel* aired = card->ChannelAt(khz);
      EXPECT_EQ(program->enable != 0, aired != nullptr && aired->frequencyKHz != 0)
          << program->GetChannel().ToUtf8() << " at " << khz << " kHz";
    }
    EXPECT_EQ(program->enable != 0, scan->GetList()->GetRowCheck(i));
    ticked += program->enable != 0 ? 1 : 0;
  }
  EXPECT_GE(ticked, 1);
  // As stored: read back from the file by a list of its own.
  KORVAN::PROGRAM::ProgramInfos stored(programs->GetFileName());
  stored.Load();
  ASSERT_EQ(programs->GetCount(), stored.GetCount());
  for (int i = 0; i < stored.GetCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(programs->GetProgram(i)->enable != 0, stored.GetProgram(i)->enable != 0);
    EXPECT_EQ(programs->GetProgram(i)->GetBaseFrequency(), stored.GetProgram(i)->GetBaseFrequency());
  }

  // The radio page lists FM stations only: what an FM scan found, never a TV channel.
  ASSERT_TRUE(Linker().ActivatePage(13, nullptr));
  auto* radio = Active<CRadioMainPage>();
  ASSERT_NE(radio, nullptr);
  ASSERT_EQ(4, frame_->GetCurrentSourceType());
  KORVAN::PROGRAM::ProgramInfos* listed = frame_->GetCurrentVideoWndObject()->programList;
  const int rows = radio->GetList()->GetItemCount();
  if (c.radio) {
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(programs->GetFileName(), listed->GetFileName());
    EXPECT_EQ(programs->GetCount(), rows);
  } else {
    EXPECT_TRUE(listed == nullptr || listed->GetFileName() != programs->GetFileName());
    EXPECT_EQ(listed != nullptr ? listed->GetCount() : 0, rows);
    for (int i = 0; listed != nullptr && i < listed->GetCount(); ++i) {
      EXPECT_GE(listed->GetProgram(i)->GetBaseFrequency(), 87500);
      EXPECT_LE(listed->GetProgram(i)->GetBaseFrequency(), 108000);
    }
  }
  Linker().ActivatePage(1, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bands, FrameBandScanTest,
                         ::testing::Values(BandScanCase{52, 4, true, 87500, 108000, 3165},
                                           BandScanCase{41, 1, false, 40000, 900000, 3165},
                                           BandScanCase{41, 1, false, 40000, 900000, 3164}),
                         [](const ::testing::TestParamInfo<BandScanCase>& info) {
                           return std::string(info.param.radio ? "Fm" : "AnalogTv") +
                                  (info.param.button == 3165 ? "AllFrequencies" : "Programs");
                         });

// The wizard's analog TV sweep and then its FM sweep, as a first start runs them: each page ends
// at "100 %" with what it found ticked, the TV channels in the TV list and only the FM band's
// station in the radio list that page 13 plays, with the station's RDS name and text.
TEST_F(FrameRadioTest, TheWizardsAnalogThenFmScansKeepTheirStationsApartAndTicked) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Linker().SetWizardPages({{41}, {52}}));
  ASSERT_TRUE(Linker().StartWizard());
  struct Step {
    int pageId, source, lowKHz, highKHz;
  };
  CString fmList;
  for (const Step& step : {Step{41, 1, 40000, 900000}, Step{52, 4, 87500, 108000}}) {
    SCOPED_TRACE(step.pageId);
    ASSERT_EQ(step.pageId, Linker().GetActivePageId());
    auto* scan = Active<CFreqScanPage>();
    ASSERT_NE(scan, nullptr);
    scan->OnCtrl(3165);
    EXPECT_EQ(step.source, frame_->GetCurrentSourceType());
    ASSERT_TRUE(Eventually([&] {
      Pump();
      return !scan->IsScanning();
    }, 120000));
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ("100 %", Label(3536));
    auto* programs = scan->GetFoundPrograms();
    ASSERT_NE(programs, nullptr);
    ASSERT_GE(programs->GetCount(), 1);
    KORVAN::PROGRAM::ProgramInfos stored(programs->GetFileName());
    stored.Load();
    ASSERT_EQ(programs->GetCount(), stored.GetCount());
    for (int i = 0; i < programs->GetCount(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_GE(stored.GetProgram(i)->GetBaseFrequency(), step.lowKHz);
      EXPECT_LE(stored.GetProgram(i)->GetBaseFrequency(), step.highKHz);
      EXPECT_NE(0, stored.GetProgram(i)->enable);
      EXPECT_TRUE(scan->GetList()->GetRowCheck(i));
    }
    if (step.source == 4) fmList = programs->GetFileName();
    if (step.source != 4) Linker().WizardNext(0);
    Pump();
  }
  // The last page's Finish.
  Linker().EndWizard();
  Pump();
  ASSERT_TRUE(Linker().ActivatePage(13, nullptr));
  auto* radio = Active<CRadioMainPage>();
  ASSERT_NE(radio, nullptr);
  ASSERT_NE(frame_->GetCurrentVideoWndObject()->programList, nullptr);
  EXPECT_EQ(fmList, frame_->GetCurrentVideoWndObject()->programList->GetFileName());
  ASSERT_EQ(1, radio->GetList()->GetItemCount());
  EXPECT_EQ("1  98.10", radio->GetList()->GetItemText(0, 0).ToUtf8());
  // FM plays in time-shift there, and the station's name and text show.
  EXPECT_EQ(4, frame_->GetCurrentState());
  ASSERT_NE(radio->GetDecoder(), nullptr);
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return Label(3787) == "CORVEXA " && Label(3801).rfind("Corvexa FM: the 440 Hz test tone", 0) == 0;
  }, 20000)) << Label(3787) << "|" << Label(3801);
  // Shown (the test's main window itself is never shown).
  EXPECT_NE(0u, frame_->GetDlgItem(3787)->GetStyle() & WS_VISIBLE);
  EXPECT_NE(0u, frame_->GetDlgItem(3801)->GetStyle() & WS_VISIBLE);
  Linker().ActivatePage(1, nullptr);
}

}  // namespace

}  // namespace frame_radio_test
