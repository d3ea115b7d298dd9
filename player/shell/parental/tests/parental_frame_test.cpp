// The main window's parental control on the staged skin and the virtual cards: which windows are
// examined, blocking one window without touching another's recording, the password, the poll
// timer; the rating tables kept in the user folder; the wizard's question on a fresh start.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/guide_records.h"
#include "outside/encoders/recording_filters.h"
#include "outside/scheduler/schedule_service.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/com/com.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/epg_records.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/data/rec_catalogue.h"
#include "player/device/control/controllayer.h"
#include "player/device/control/input_types.h"
#include "player/device/control/testing/virtual_mux_scan.h"
#include "player/device/control/vyl_control.h"
#include "player/device/card_info.h"
#include "player/device/comm_params.h"
#include "player/device/device_state.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/shell/tests/frame_test_process.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace parental_frame_test {

namespace fs = std::filesystem;

namespace {

using KORVAN::CONTROL::kInputATSC;
using KORVAN::CONTROL::kInputDVBT;
using KORVAN::CONTROL::kWindowPreview;
using KORVAN::PROGRAM::BaseProgramInfo;

std::vector<UINT>* g_controls = nullptr;

class ControlsPage : public CVylPage {
 public:
  using CVylPage::CVylPage;
  void OnCtrl(UINT id) override {
    if (g_controls != nullptr) g_controls->push_back(id);
  }
};

CVylPage* MakeControlsPage(const PageMakeArgs& args) { return new ControlsPage(args.pageId, args.linker); }

void PumpAll() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

class ParentalFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetUpFrameTestProcess();
  }
  void SetUp() override {
    static int tests = 0;
    home_ = MakeProcessHome("parentalframe" + std::to_string(++tests));
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    ASSERT_EQ(device_testing::RegisterGraphLibrary(KBXVCHIPD_MODULE), "");  // the V-Chip decoder, as the player's set-up has it
    InstallDefaults();
    ASSERT_TRUE(factory_.Register("CMainPage", &MakeControlsPage));
    RegisterSettingsGeneralPages(factory_);
    g_controls = &controls_;
    ASSERT_TRUE(store_.Init());
  }
  void TearDown() override {
    g_controls = nullptr;
    frame_.reset();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
  }

  // The frame up on the virtual cards, every video window made.
  void StartFrame() {
    ASSERT_TRUE(StartUnattendedFrame(&frame_, &factory_, PumpAll));  // the wizard's question declined without a box
    ASSERT_GE(frame_->GetVideoWindowCount(), 2);
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
      const RECT rect{0, 0, 320, 240};
      ASSERT_TRUE(frame_->GetVideoWindow(i)->CreateVideoWindow(frame_.get(), rect, i));
    }
  }
  CString DeviceName(int window) {
    return frame_->GetVylControl()->GetDeviceDisplayName(frame_->GetVideoWindow(window)->GetDeviceNumber());
  }
  void SetCountry(int window, DWORD country) {
    CVylRegKey* key = store_.CreateDeviceKey(DeviceName(window));
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(store_.SetCountryCode(key, country), ERROR_SUCCESS);
    store_.CloseDeviceKey(key);
  }
  CString Text(int id) {
    CString text;
    frame_->GetResHolder()->LoadStrById(id, text);
    return text;
  }

  // A page's control on the main window, as a person works it.
  CWnd* Ctrl(int id) { return frame_->GetDlgItem(id); }
  void Click(int id) {
    ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    PumpAll();
  }
  void Check(int id, bool on) {
    if (CWnd* c = Ctrl(id)) c->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
  }
  void Select(int id, int item) {
    auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
    ASSERT_NE(box, nullptr) << id;
    box->SetCurSel(item);
    ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box->m_hWnd));
    PumpAll();
  }
  // TV settings' parental menu (130), its first button to the rating page (122): parental control
  // on, the list's item `level`, OK.
  void SetLimitOnThePages(int level) {
    ASSERT_TRUE(frame_->GetPageLinker()->ActivatePage(130, nullptr));
    PumpAll();
    Click(4072);
    ASSERT_EQ(frame_->GetPageLinker()->GetActivePageId(), 122);
    Check(4033, true);
    Click(4033);
    ASSERT_NO_FATAL_FAILURE(Select(4036, level));
    Click(4030);
    EXPECT_EQ(frame_->GetPageLinker()->GetActivePageId(), 130);
  }
  int WindowOf(const char16_t* name) {
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
      if (DeviceName(i) == CString(name)) return i;
    }
    return -1;
  }
  // The DVB-T card's first multiplex scanned as the scan page does it, stored as the card's list
  // with uids 1, 2, ... and handed to the collector.
  void StoreDvbtList(int window) {
    CVylControl& vyl = *frame_->GetVylControl();
    const int device = frame_->GetVideoWindow(window)->GetDeviceNumber();
    std::vector<std::unique_ptr<BaseProgramInfo>> found;
    ASSERT_EQ(control_testing::ScanVirtualDvbtMux(vyl, device, 0, &found), "");
    CVylRegKey* key = store_.OpenDeviceKey(DeviceName(window));
    ASSERT_NE(key, nullptr);
    CString path;
    ASSERT_EQ(store_.GetProgramListFileName(key, kInputDVBT, path, 0), ERROR_SUCCESS);
    store_.CloseDeviceKey(key);
    auto* list = new KORVAN::PROGRAM::ProgramInfos(path);
    for (size_t i = 0; i < found.size(); ++i) {
      BaseProgramInfo* program = found[i].release();
      program->SetUid(static_cast<LONG>(i + 1));
      program->SetEnable(1);
      list->Add(program);
    }
    vyl.StopDevice(device);
    ASSERT_EQ(list->Save(), 1);
    ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);
  }

  fs::path home_;
  PageFactory factory_;
  std::vector<UINT> controls_;
  CVylConfigure store_;
  std::unique_ptr<CMainFrame> frame_;
};

// With blocking on and unrated programmes blocked, each window is judged by its own source and
// state: playback and the sources without a rating are let go; the current window's recording
// is stopped only when the current window itself is blocked.
TEST_F(ParentalFrameTest, OnlyTheExaminedWindowIsBlockedAndOnlyItsRecordingStops) {
  StartFrame();
  ASSERT_EQ(store_.SetVChipTVBlocking(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(store_.SetVChipBlockUnratedTV(TRUE), ERROR_SUCCESS);
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) SetCountry(i, 1);
  const int current = frame_->GetCurrentWindowIndex();
  const int other = current == 0 ? 1 : 0;
  CVideoWnd* recording = frame_->GetVideoWindow(current);
  recording->SetInputSource(8);
  recording->SetState(3);
  CVideoWnd* examined = frame_->GetVideoWindow(other);

  struct Case {
    int source, state;
    DWORD country;
    BOOL blocked;
  };
  constexpr Case kCases[] = {
      {8, 2, 1, TRUE},  {9, 4, 2, TRUE},  {5, 2, 1, TRUE},  {1, 2, 1, TRUE},  {5, 2, 61, TRUE},
      {8, 5, 1, FALSE}, {6, 2, 1, FALSE}, {7, 2, 1, FALSE}, {10, 2, 1, FALSE}, {2, 2, 1, FALSE},
      {8, 2, 44, FALSE}, {1, 2, 61, FALSE}, {8, 2, 1, TRUE},
  };
  for (const Case& c : kCases) {
    SetCountry(other, c.country);
    examined->SetInputSource(c.source);
    examined->SetState(c.state);
    controls_.clear();
    frame_->CheckParentalControl(other);
    EXPECT_EQ(examined->parentalBlocked, c.blocked) << "source " << c.source << " state " << c.state;
    if (c.blocked) {
      EXPECT_EQ(examined->Parental().ratingLabel, Text(568)) << c.source;
      EXPECT_EQ(examined->blockNotice, CString(u"Blocked by parental control: Not rated")) << c.source;
    }
    EXPECT_TRUE(controls_.empty()) << "another window's recording was stopped for source " << c.source;
  }
  // The examined window is the recording one: its own recording stops.
  controls_.clear();
  frame_->CheckParentalControl(current);
  EXPECT_TRUE(recording->parentalBlocked);
  EXPECT_EQ(controls_, std::vector<UINT>{3017});
  EXPECT_TRUE(frame_->IsParentalBlocked());

  // Unrated programmes allowed: the same window is let go.
  ASSERT_EQ(store_.SetVChipBlockUnratedTV(FALSE), ERROR_SUCCESS);
  frame_->CheckParentalControl(other);
  EXPECT_FALSE(examined->parentalBlocked);
}

// The password lifts every block at once, and the poll stops re-arming itself.
TEST_F(ParentalFrameTest, PasswordUnblocksEveryWindowAndStopsThePoll) {
  StartFrame();
  ASSERT_EQ(store_.SetVChipTVBlocking(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(store_.SetVChipBlockUnratedTV(TRUE), ERROR_SUCCESS);
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
    SetCountry(i, 1);
    frame_->GetVideoWindow(i)->SetInputSource(8);
    frame_->GetVideoWindow(i)->SetState(2);
  }
  frame_->EnableParentalTimer(TRUE);
  EXPECT_NE(frame_->GetParentalTimer(), 0u);
  frame_->OnParentalTimer();
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) EXPECT_TRUE(frame_->GetVideoWindow(i)->parentalBlocked) << i;
  EXPECT_NE(frame_->GetParentalTimer(), 0u);

  frame_->SetParentalUnlocked();
  frame_->OnParentalTimer();
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) EXPECT_FALSE(frame_->GetVideoWindow(i)->parentalBlocked) << i;
  EXPECT_EQ(frame_->GetParentalTimer(), 0u);
}

std::unique_ptr<RRTTable> Record(int region, int version, int dimensions) {
  auto record = std::make_unique<RRTTable>();
  std::memset(record.get(), 0, sizeof(RRTTable));
  record->RatingRegion = static_cast<BYTE>(region);
  record->VersionNumber = static_cast<BYTE>(version);
  const std::u16string name = u"Region " + std::u16string(1, char16_t(u'0' + region));
  std::memcpy(record->RegionName, name.data(), name.size() * sizeof(char16_t));
  record->DimensionCount = dimensions;
  for (int d = 0; d < dimensions && d < 20; ++d) {
    record->Dimensions[d].ValueCount = 2;
    record->Dimensions[d].Values[1].Abbrev[0] = static_cast<WCHAR>(u'A' + d);
  }
  return record;
}

// Records replace their region's table and file; the files are read back at the next start; a
// record of another region or with counts past its bounds changes nothing.
TEST_F(ParentalFrameTest, RatingTablesAreKeptInTheUserFolder) {
  StartFrame();
  CString userPath;
  ASSERT_EQ(store_.GetUserPath(userPath), ERROR_SUCCESS);
  const fs::path folder(userPath.ToUtf8());
  frame_->LoadRatingTables(*Record(1, 3, 8));
  frame_->LoadRatingTables(*Record(2, 4, 2));
  frame_->LoadRatingTables(*Record(5, 9, 3));
  frame_->LoadRatingTables(*Record(3, 1, 1));
  frame_->LoadRatingTables(*Record(5, 10, 21));
  EXPECT_TRUE(fs::exists(folder / "USARRT.dat"));
  EXPECT_TRUE(fs::exists(folder / "CANADARRT.dat"));
  EXPECT_TRUE(fs::exists(folder / "DownloadRRT.dat"));

  frame_.reset();
  StartFrame();
  struct Case {
    int asked, region, version;
    size_t dimensions;
  };
  constexpr Case kCases[] = {{1, 1, 3, 8}, {2, 2, 4, 2}, {5, 5, 9, 3}, {0, 1, 3, 8}, {3, 1, 3, 8}};
  for (const Case& c : kCases) {
    const RatingRegionTable table = frame_->GetRatingRegionTable(c.asked);
    EXPECT_EQ(table.region, c.region) << c.asked;
    EXPECT_EQ(table.version, c.version) << c.asked;
    EXPECT_EQ(table.dimensions.size(), c.dimensions) << c.asked;
  }
  // The label of a window rated in region 1 comes from the kept table.
  CVideoWnd* window = frame_->GetVideoWindow(0);
  window->Parental().ratingRegion = 1;
  window->Parental().ratings = {{0, 1}, {2, 1}, {7, 1}};
  frame_->ComposeRatingLabel(0);
  EXPECT_EQ(window->Parental().ratingLabel, CString(u"MPAA-A-C-H"));
}

// A fresh configuration: the wizard's question comes, and a No with the option left at 1 keeps
// every device's first-run flag for the next time.
TEST_F(ParentalFrameTest, WizardQuestionDeclinedKeepsTheFirstRunFlags) {
  StartFrame();
  ::SendMessageW(frame_->m_hWnd, WM_REFRESH_DEVICES, 1, 0);
  PumpAll();
  EXPECT_FALSE(frame_->GetPageLinker()->IsWizardActive());
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
    CVylRegKey* key = store_.OpenDeviceKey(DeviceName(i));
    ASSERT_NE(key, nullptr);
    BOOL firstRun = TRUE;
    store_.GetIsFirstRun(key, firstRun);
    EXPECT_EQ(firstRun, TRUE) << i;
    store_.CloseDeviceKey(key);
  }
  // Without asking, every first-run device is listed, the active one first.
  frame_->BuildDeviceWizard(FALSE);
  ASSERT_FALSE(frame_->GetWizardDevices().empty());
  EXPECT_EQ(frame_->GetWizardDevices().front(), frame_->GetCurrentWindowIndex());
  // The wizard's device page takes them in turn, making each current.
  const std::vector<int> listed = frame_->GetWizardDevices();
  for (int expected : listed) EXPECT_EQ(frame_->TakeNextWizardDevice(), expected);
  EXPECT_EQ(frame_->TakeNextWizardDevice(), -1);
  frame_->RestoreActiveDevice();
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), listed.front());
}

// The virtual ATSC card previewing channel 30.1, whose running event carries the content
// advisory TV-PG (region 1, entire audience 3): with TV-G the limit, the window loses its sound
// and gets the rating table's label; raising the limit brings the sound back.
TEST_F(ParentalFrameTest, AtscAdvisoryOnTheVirtualCardBlocksAndTheLimitReleases) {
  StartFrame();
  CVylControl& vyl = *frame_->GetVylControl();
  int index = -1;
  for (int i = 0; i < frame_->GetVideoWindowCount() && index < 0; ++i) {
    if (DeviceName(i).Find(u"ATSC") >= 0) index = i;
  }
  ASSERT_GE(index, 0);
  const INT device = frame_->GetVideoWindow(index)->GetDeviceNumber();
  vyl.CreateDevice(device);
  KORVAN::DEVICE::CommParams params;
  params.SetInputType(kInputATSC);
  params.m_bGraphAudio = 1;
  const auto startPreview = [&](const RECT* rect) {
    if (!vyl.StartPreview(device, rect, 0)) return false;
    vyl.SetDeviceCommParams(device, params);
    vyl.GetControllayer()->SetCommParams(device, params);
    return vyl.ChangeAction(device, KORVAN::DEVICE::kActionRunning) == 1;
  };
  // The scan tune of physical channel 30 gives the channel; then its preview.
  ASSERT_TRUE(vyl.SetInSource(device, kInputATSC, params, 1));
  ASSERT_TRUE(startPreview(nullptr));
  KORVAN::CONTROL::Controllayer& layer = *vyl.GetControllayer();
  BaseProgramInfo scan;
  scan.RFCh = 30;
  scan.MajorCh = scan.MinorCh = 0;
  scan.Modulation = 23;
  ASSERT_TRUE(layer.SetInChannel(device, scan, 0));
  INT parsed = 0, count = 0;
  ASSERT_TRUE(Eventually([&] { return layer.CheckProgramParsingOK(device, &parsed, &count) && parsed && count > 0; },
                         30000));
  BaseProgramInfo program;
  ASSERT_TRUE(layer.GetCurrentProgram(device, 0, &program));
  vyl.StopDevice(device);
  ASSERT_TRUE(vyl.SetInSource(device, kInputATSC, params, 1));
  ASSERT_EQ(vyl.SetProgram(device, program, 1, kWindowPreview, 0), 1);
  const RECT rect{0, 0, 320, 240};
  ASSERT_TRUE(startPreview(&rect));

  // The device's rating tables, as the input change hands them over.
  INT records = 0;
  vyl.GetRRTCount(device, &records);
  auto record = std::make_unique<RRTTable>();
  for (INT k = 0; k < records; ++k) {
    if (vyl.GetRRT(device, k, record.get())) frame_->LoadRatingTables(*record);
  }

  ASSERT_EQ(store_.SetVChipTVBlocking(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(store_.SetVChipRating(3), ERROR_SUCCESS);  // TV-G
  SetCountry(index, 1);
  CVideoWnd* window = frame_->GetVideoWindow(index);
  window->SetInputSource(kInputATSC);
  window->SetState(2);
  ASSERT_TRUE(Eventually([&] {
    frame_->OnParentalTimer();
    return window->parentalBlocked != 0;
  }, 30000));
  EXPECT_EQ(window->Parental().ratingRegion, 1);
  EXPECT_EQ(window->Parental().ratings, (std::vector<std::pair<int, int>>{{0, 3}}));
  EXPECT_GT(records, 0);
  EXPECT_EQ(window->Parental().ratingLabel, CString(u"TV-PG"));
  INT muted = 0;
  EXPECT_TRUE(vyl.DTVGetStreamMute(device, &muted));
  EXPECT_EQ(muted, 1);

  ASSERT_EQ(store_.SetVChipRating(4), ERROR_SUCCESS);  // TV-PG allowed
  frame_->OnParentalTimer();
  EXPECT_FALSE(window->parentalBlocked);
  EXPECT_TRUE(vyl.DTVGetStreamMute(device, &muted));
  EXPECT_EQ(muted, 0);
  vyl.StopDevice(device);
}

// A request dropped by the notice program and announced with 1574 becomes a one-time schedule
// at the scheduler service (its class registered here), and the file is gone.
TEST_F(ParentalFrameTest, IepgRecordRequestBecomesAScheduleThroughTheMainWindow) {
  // Every virtual card's key says country 1, so the current device's ATSC list is "PI_1_8_0.xml".
  for (const char16_t* name : {u"virtual:0:Corvexa Virtual DVB-T", u"virtual:1:Corvexa Virtual DVB-T/C",
                               u"virtual:2:Corvexa Virtual ATSC", u"virtual:3:Corvexa Virtual DVB-S",
                               u"\\\\?\\virtual#ven_c0e5&dev_a001#0"}) {
    CVylRegKey* key = store_.CreateDeviceKey(name);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(store_.SetCountryCode(key, 1), ERROR_SUCCESS);
    store_.CloseDeviceKey(key);
  }
  CString userPath;
  ASSERT_EQ(store_.GetUserPath(userPath), ERROR_SUCCESS);
  fs::create_directories(userPath.ToUtf8());
  {
    KORVAN::PROGRAM::ProgramInfos list(userPath + u"/PI_1_8_0.xml");
    auto* program = new BaseProgramInfo();
    program->SetChannelNumber(CString(u"7.1"));
    program->enable = 1;
    program->uid = 12;
    program->tuning.frequency = 177000;
    list.Add(program);
    ASSERT_EQ(list.Save(), 1);
  }
  const fs::path data = home_ / "iepg";
  fs::create_directories(data);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string folder = data.u16string() + u"/";
  ASSERT_EQ(RegSetValueExW(key, u"Data Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);

  RegisterScheduleServiceMarshaller();
  ComPtr<ScheduleHub> hub = MakeComObject<ScheduleHub>();
  ScheduleHub::SetCurrent(hub.Get());
  hub->Start();
  auto factory = MakeComObject<ComClassFactory<ScheduleService>>();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ZelkScheduleService, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  StartFrame();
  {
    KORVAN::SCHEDULE::ScheduleMonitor monitor(nullptr);
    ASSERT_TRUE(monitor.InitScheduleServ());
    frame_->SetIepgScheduleMonitor(&monitor);

    // Tomorrow at 19:30 UTC, never in the past.
    const time_t tomorrow = time(nullptr) + 86400;
    std::tm day{};
    gmtime_r(&tomorrow, &day);
    char request[512];
    std::snprintf(request, sizeof request,
                  "<ZelkIEPG><Record><Mode>digital</Mode><MajorChannel>7</MajorChannel><MinorChannel>1</MinorChannel>"
                  "<Duration>45</Duration><StartTime><Year>%d</Year><Month>%d</Month><Day>%d</Day><Hour>19</Hour>"
                  "<Minutes>30</Minutes></StartTime><Title>Late film</Title></Record></ZelkIEPG>",
                  day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    std::ofstream(data / "7.iepg") << request;
    ::SendMessageW(frame_->m_hWnd, WM_IEPG_RECORD, 0, 7);
    // A request that comes before the window's start-up has finished is held and posted again at
    // its end, so it may be handled a little later.
    EXPECT_TRUE(Eventually([&] {
      PumpAll();
      return !fs::exists(data / "7.iepg");
    }, 20000));
    const auto listed = monitor.GetSchedules();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->GetName(), CString(u"Late film"));
    EXPECT_EQ(listed[0]->GetProgramUid(), 12);
    EXPECT_EQ(listed[0]->GetDuration(), 45);
    day.tm_hour = 19;
    day.tm_min = 30;
    day.tm_sec = 0;
    EXPECT_EQ(listed[0]->GetStartTime(), static_cast<LONGLONG>(timegm(&day)));
    frame_->SetIepgScheduleMonitor(nullptr);
  }
  frame_.reset();
  CoRevokeClassObject(cookie);
  hub->Stop();
  ScheduleHub::SetCurrent(nullptr);
}


constexpr const char16_t* kDvbtCard = u"virtual:0:Corvexa Virtual DVB-T";

// Country 61 on the virtual DVB-T card, recording Corvexa Eins while another window is current:
// the present event's parental rating (age 15, rating 12) against the limit chosen on the
// parental pages. "Block MA and above" blocks it at once: that window, and only that one, goes
// back to preview with its recording finished, silent, the notice painted in place of the
// picture; "Block AV and above" lets it go.
TEST_F(ParentalFrameTest, DvbAgeRatingLimitedOnThePagesStopsOnlyThatWindowsRecording) {
  const fs::path records = home_ / "records";
  fs::create_directories(records);
  ASSERT_EQ(store_.SetSavedPath(CString(records.u16string().c_str())), ERROR_SUCCESS);
  ASSERT_EQ(store_.SetActiveDevicePnpID(CString(kDvbtCard)), ERROR_SUCCESS);
  StartFrame();
  const int dvbt = WindowOf(kDvbtCard);
  ASSERT_GE(dvbt, 0);
  const int other = dvbt == 0 ? 1 : 0;
  SetCountry(dvbt, 61);
  frame_->SetCurrentWindowIndex(&dvbt);
  ASSERT_NO_FATAL_FAILURE(StoreDvbtList(dvbt));
  CVylControl& vyl = *frame_->GetVylControl();
  CVideoWnd* window = frame_->GetVideoWindow(dvbt);
  const int device = window->GetDeviceNumber();

  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  for (int step = 0; step < 4 && vyl.GetCurrentProgramInfo(device)->GetServiceId() != 1; ++step) {
    ASSERT_EQ(frame_->ChannelUp(), 1);
  }
  ASSERT_EQ(vyl.GetCurrentProgramInfo(device)->GetServiceId(), 1) << "Corvexa Eins";
  const CString folder(records.u16string().c_str());
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 1);
  ASSERT_EQ(window->GetState(), 3);
  auto* record = static_cast<CRecProgInfo*>(vyl.GetRecParam(device));
  ASSERT_NE(record, nullptr);
  const fs::path file(record->files.at(0).path.ToUtf8());
  // The guide's present event is on air with its rating.
  INT rating = 0;
  ASSERT_TRUE(Eventually([&] {
    PumpAll();
    std::error_code error;
    return vyl.GetCurDVBEPGRating(device, &rating) && rating == 12 && fs::file_size(file, error) > 256 * 1024;
  }, 30000)) << "rating " << rating;
  frame_->SetCurrentWindowIndex(&other);
  const int otherState = frame_->GetVideoWindow(other)->GetState();

  ASSERT_NO_FATAL_FAILURE(SetLimitOnThePages(4));  // Block MA and above
  EXPECT_TRUE(window->parentalBlocked);
  EXPECT_EQ(window->Parental().ratingLabel, Text(710));
  EXPECT_EQ(window->blockNotice, CString(u"Blocked by parental control: ") + Text(710));
  EXPECT_EQ(window->GetState(), 2) << "its recording stopped, back to preview";
  EXPECT_EQ(vyl.GetRecParam(device), nullptr);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), other) << "the current window stays current";
  EXPECT_EQ(frame_->GetVideoWindow(other)->GetState(), otherState);
  EXPECT_TRUE(controls_.empty()) << "the current window's page was not asked to stop anything";
  INT muted = 0;
  EXPECT_TRUE(vyl.DTVGetStreamMute(device, &muted));
  EXPECT_EQ(muted, 1);
  const std::string streams = RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                                         file.string() + "'");
  EXPECT_NE(streams.find("video"), std::string::npos) << "the finished recording: " << streams;
  CString user;
  ASSERT_EQ(store_.GetUserPath(user), ERROR_SUCCESS);
  RecProgInfoList catalogued;
  ReadRecCatalogue(user + u"/RecVideo.dat", catalogued);
  EXPECT_EQ(catalogued.size(), 1u);

  // What a viewer sees: the notice, yellow on black, in place of the picture (the other windows,
  // all made at one place, put aside).
  frame_->ShowWindow(SW_SHOW);
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
    if (i != dvbt && frame_->GetVideoWindow(i)->m_hWnd != nullptr) frame_->GetVideoWindow(i)->ShowWindow(SW_HIDE);
  }
  // At a size of its own: the layout's size comes late on a loaded machine, and the notice's
  // font follows the window's height (a small window's text is all edges, hardly a pure yellow).
  ::SetWindowPos(window->m_hWnd, HWND_TOP, 0, 0, 640, 360, SWP_SHOWWINDOW);
  window->UpdateVideoRect();
  ::InvalidateRect(window->m_hWnd, nullptr, TRUE);
  ::UpdateWindow(window->m_hWnd);
  const char* keep = std::getenv("CORVEXA_KEEP_PICTURES");
  const fs::path png = (keep != nullptr ? fs::path(keep) : home_) / "parental-dvb-blocked.png";
  ASSERT_TRUE(SaveWindowPng(window->m_hWnd, png.string()));
  RECT client{};
  window->GetClientRect(&client);
  HDC dc = ::GetDC(window->m_hWnd);
  int yellow = 0, otherColours = 0, leftYellow = 0;
  for (int y = client.top; y < client.bottom; y += 2) {
    for (int x = client.left; x < client.right; x += 2) {
      const COLORREF c = ::GetPixel(dc, x, y);
      if (c == CLR_INVALID) continue;
      if (GetRValue(c) > 200 && GetGValue(c) > 190 && GetBValue(c) < 40) {
        ++yellow;
        if (x < client.right / 3) ++leftYellow;
      } else if (GetBValue(c) > 60) {
        ++otherColours;
      }
    }
  }
  ::ReleaseDC(window->m_hWnd, dc);
  EXPECT_GT(yellow, 100) << png << ", a window of " << client.right << "x" << client.bottom;
  EXPECT_GT(leftYellow, 10) << "the text centred across the window: " << png;
  EXPECT_EQ(otherColours, 0) << "no picture shows through the notice: " << png;

  // A recording start on the blocked window is refused.
  frame_->SetCurrentWindowIndex(&dvbt);
  EXPECT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 0);
  EXPECT_EQ(window->GetState(), 2);

  ASSERT_NO_FATAL_FAILURE(SetLimitOnThePages(5));  // Block AV and above: age 15 passes
  EXPECT_FALSE(window->parentalBlocked);
  EXPECT_TRUE(vyl.DTVGetStreamMute(device, &muted));
  EXPECT_EQ(muted, 0);

  // Now the recording window is the current one while the parental pages are open: they have no
  // stop button, and the recording is stopped all the same.
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, &folder, -1), 1);
  ASSERT_EQ(window->GetState(), 3);
  ASSERT_NO_FATAL_FAILURE(SetLimitOnThePages(4));
  EXPECT_TRUE(window->parentalBlocked);
  EXPECT_EQ(window->GetState(), 2);
  EXPECT_EQ(vyl.GetRecParam(device), nullptr);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), dvbt);
  EXPECT_TRUE(vyl.DTVGetStreamMute(device, &muted));
  EXPECT_EQ(muted, 1);
  RecProgInfoList both;
  ReadRecCatalogue(user + u"/RecVideo.dat", both);
  EXPECT_EQ(both.size(), 2u) << "both recordings finished into the catalogue";
  vyl.StopDevice(device);
}


// What a viewer sees of a window on the screen (the picture's renderer draws into a child of
// its own), every other pixel: the notice's yellow (and how much of it lies in the left third)
// and the test picture's blue and cyan bars.
struct WindowColours {
  int samples = 0, yellow = 0, leftYellow = 0, bluish = 0;
};

WindowColours CountColours(HWND window) {
  WindowColours counted;
  PaintPending();
  BITMAP screen{};
  if (::GetObject(ComposeScreen(), sizeof screen, &screen) == 0 || screen.bmBits == nullptr) return counted;
  RECT shown{};
  ::GetWindowRect(window, &shown);
  const int third = shown.left + (shown.right - shown.left) / 3;
  for (int y = std::max<int>(shown.top, 0); y < std::min<int>(shown.bottom, screen.bmHeight); y += 2) {
    for (int x = std::max<int>(shown.left, 0); x < std::min<int>(shown.right, screen.bmWidth); x += 2) {
      // 32-bit top-down rows, blue in the low byte.
      const auto* row = static_cast<const BYTE*>(screen.bmBits) + static_cast<size_t>(y) * screen.bmWidthBytes;
      const COLORREF c = RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
      ++counted.samples;
      if (GetRValue(c) > 200 && GetGValue(c) > 190 && GetBValue(c) < 40) {
        ++counted.yellow;
        if (x < third) ++counted.leftYellow;
      } else if (GetBValue(c) > 150 && GetRValue(c) < 100) {
        ++counted.bluish;  // the blue and cyan bars; the pointer's white is no picture
      }
    }
  }
  return counted;
}

// The virtual analog board of model 164 (the only model whose graph tees its caption pin into the
// V-Chip decoder; this board's caption pin carries line 21's field 2). Channel 3's XDS says
// TV-14 (V): a TV-PG limit set on the parental pages blocks its window at once (silent, the notice
// with the V-Chip label in place of the picture), TV-MA lets it go and the picture comes back.
TEST_F(ParentalFrameTest, AnalogXdsRatingOnTheVChipBoardBlocksUnderTvPgAndTvMaReleases) {
  constexpr const char16_t* kVChipBoard = u"\\\\?\\virtual#ven_c0e5&dev_a002#1";
  ASSERT_EQ(store_.SetActiveDevicePnpID(CString(kVChipBoard)), ERROR_SUCCESS);
  StartFrame();
  const int analog = WindowOf(kVChipBoard);
  ASSERT_GE(analog, 0) << "the V-Chip board is listed after the built-in one";
  SetCountry(analog, 1);
  frame_->SetCurrentWindowIndex(&analog);
  CVylControl& vyl = *frame_->GetVylControl();
  CVideoWnd* window = frame_->GetVideoWindow(analog);
  const int device = window->GetDeviceNumber();
  KORVAN::DEVICE::CardInfo card;
  ASSERT_TRUE(vyl.GetCardInfo(device, &card, true));
  EXPECT_EQ(card.GetIdentCode(), 164);

  // The board's analog list: channel 3's picture carrier (Hz), the one the list starts on.
  {
    CVylRegKey* key = store_.OpenDeviceKey(DeviceName(analog));
    ASSERT_NE(key, nullptr);
    CString path;
    ASSERT_EQ(store_.GetProgramListFileName(key, KORVAN::CONTROL::kInputAnalogTV, path, 0), ERROR_SUCCESS);
    ASSERT_EQ(store_.SetLastChannel(key, KORVAN::CONTROL::kInputAnalogTV, 1, FALSE), ERROR_SUCCESS);
    store_.CloseDeviceKey(key);
    auto* list = new KORVAN::PROGRAM::ProgramInfos(path);
    auto* program = new BaseProgramInfo();
    program->SetUid(1);
    program->SetEnable(1);
    program->SetChannelNumber(CString(u"3"));
    program->tuning.frequency = 61250000;
    program->videostandard = 1;  // NTSC-M
    list->Add(program);
    ASSERT_EQ(list->Save(), 1);
    ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);
  }
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, KORVAN::CONTROL::kInputAnalogTV, 1, 0, 0), 1);
  ASSERT_GE(window->GetState(), 2);
  // The channel's rating reaches the device from the decoder behind the caption pin.
  INT system = 255, level = 255, flags = 0;
  ASSERT_TRUE(Eventually([&] {
    PumpAll();
    return vyl.GetVChipRatingLevel(device, &system, &level, &flags) && system == 1;
  }, 30000)) << "system " << system << " level " << level;
  EXPECT_EQ(level, 5) << "TV-14";
  EXPECT_EQ(flags & 0x3F, 0x04) << "V";

  ASSERT_NO_FATAL_FAILURE(SetLimitOnThePages(4));  // TV-PG
  DWORD stored = 0;
  ASSERT_EQ(store_.GetVChipRating(stored), ERROR_SUCCESS);
  EXPECT_EQ(stored, 4u);
  EXPECT_TRUE(window->parentalBlocked) << "blocked at once by the pages' save";
  EXPECT_EQ(window->Parental().ratingLabel, CString(u"US TV-14-V"));
  EXPECT_EQ(window->blockNotice, CString(u"Blocked by parental control: US TV-14-V"));
  INT muted = 0;
  EXPECT_TRUE(vyl.GetMute(device, &muted));
  EXPECT_EQ(muted, 1);

  frame_->ShowWindow(SW_SHOW);
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
    if (i != analog && frame_->GetVideoWindow(i)->m_hWnd != nullptr) frame_->GetVideoWindow(i)->ShowWindow(SW_HIDE);
  }
  ::SetWindowPos(window->m_hWnd, HWND_TOP, 0, 0, 640, 360, SWP_SHOWWINDOW);
  window->UpdateVideoRect();
  const char* keep = std::getenv("CORVEXA_KEEP_PICTURES");
  const fs::path pictures = keep != nullptr ? fs::path(keep) : home_;
  ::InvalidateRect(window->m_hWnd, nullptr, TRUE);
  ::UpdateWindow(window->m_hWnd);
  const fs::path blockedPng = pictures / "parental-analog-blocked.png";
  ASSERT_TRUE(SaveWindowPng(window->m_hWnd, blockedPng.string()));
  const WindowColours blocked = CountColours(window->m_hWnd);
  EXPECT_GT(blocked.yellow, 100) << blockedPng;
  EXPECT_GT(blocked.leftYellow, 10) << blockedPng;
  // The pointer and the window's edge may show; the bars, a quarter of a picture, do not.
  EXPECT_LT(blocked.bluish * 100, blocked.samples) << "no picture shows through the notice: " << blockedPng;

  ASSERT_NO_FATAL_FAILURE(SetLimitOnThePages(6));  // TV-MA
  EXPECT_FALSE(window->parentalBlocked);
  EXPECT_TRUE(vyl.GetMute(device, &muted));
  EXPECT_EQ(muted, 0);
  // The moving colour bars are back in the window.
  const fs::path releasedPng = pictures / "parental-analog-released.png";
  WindowColours released;
  EXPECT_TRUE(Eventually([&] {
    PumpAll();
    ::InvalidateRect(window->m_hWnd, nullptr, TRUE);
    ::UpdateWindow(window->m_hWnd);
    released = CountColours(window->m_hWnd);
    return released.samples > 0 && released.bluish * 10 > released.samples;
  }, 10000)) << releasedPng;
  ASSERT_TRUE(SaveWindowPng(window->m_hWnd, releasedPng.string()));
  frame_->StopCurrentState();
}


#ifdef CORVEXA_SI_SECTIONS
// The rating lookups when the device cannot say (its graph let go), from the guide lists its guide
// thread filled while it ran. The DVB-T multiplex is made for now, so its present event (Corvexa
// Eins, rating 12: age 15) is on air whatever the date: the lookup, the event on air and the
// check with country 61 all find it through the lists of the window's own programme.
TEST_F(ParentalFrameTest, RatingLookupsFallBackToTheGuideListsOfTheWindowsProgramme) {
  const fs::path samples = home_ / "samples-now";
  const std::string made = RunCommand(std::string("python3 '") + CORVEXA_TOOLS_DIR + "/make_sample_muxes.py' --si-sections '" +
                                      CORVEXA_SI_SECTIONS + "' --out '" + samples.string() + "' --start " +
                                      std::to_string(time(nullptr)) + " --only dvbt-474000.ts --seconds 4 2>&1");
  ASSERT_TRUE(fs::exists(samples / "virtual_tuners.xml")) << made;
  const std::string sampleCatalogue = std::getenv("CORVEXA_VIRTUAL_TUNERS");
  setenv("CORVEXA_VIRTUAL_TUNERS", (samples / "virtual_tuners.xml").c_str(), 1);
  struct Restore {
    std::string path;
    ~Restore() { setenv("CORVEXA_VIRTUAL_TUNERS", path.c_str(), 1); }
  } restore{sampleCatalogue};

  ASSERT_EQ(store_.SetActiveDevicePnpID(CString(kDvbtCard)), ERROR_SUCCESS);
  StartFrame();
  const int dvbt = WindowOf(kDvbtCard);
  ASSERT_GE(dvbt, 0);
  SetCountry(dvbt, 61);
  frame_->SetCurrentWindowIndex(&dvbt);
  ASSERT_NO_FATAL_FAILURE(StoreDvbtList(dvbt));
  CVylControl& vyl = *frame_->GetVylControl();
  CVideoWnd* window = frame_->GetVideoWindow(dvbt);
  const int device = window->GetDeviceNumber();
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  for (int step = 0; step < 4 && vyl.GetCurrentProgramInfo(device)->GetServiceId() != 1; ++step) {
    ASSERT_EQ(frame_->ChannelUp(), 1);
  }
  ASSERT_EQ(vyl.GetCurrentProgramInfo(device)->GetServiceId(), 1) << "Corvexa Eins";
  // The device's own answer first, while its guide thread fills the lists.
  INT rating = 0;
  ASSERT_TRUE(Eventually([&] {
    PumpAll();
    bool listed = false;
    for (CEpgList* list : vyl.GetEpgList()) listed = listed || (list->serviceId == 1 && list->GetCount() > 1);
    return listed && vyl.GetCurDVBEPGRating(device, &rating) && rating == 12;
  }, 30000)) << "rating " << rating;

  // The device's graph let go (as before a device change): the device cannot say any more.
  vyl.StopDevice(device);
  vyl.DestroyDevice(device);
  window->SetState(2);
  INT asked = 0;
  ASSERT_FALSE(vyl.GetCurDVBEPGRating(device, &asked)) << "the device must not answer for the fallback to be used";
  int fromLists = 0;
  ASSERT_TRUE(frame_->GetDvbParentalRating(dvbt, fromLists));
  EXPECT_EQ(fromLists, 12);
  CEpgEntry onAir;
  ASSERT_TRUE(frame_->GetCurrentEpgEvent(static_cast<unsigned>(dvbt), onAir));
  EXPECT_EQ(onAir.title, CString(u"Testbild am Abend"));
  EXPECT_LE(onAir.start.GetTime(), static_cast<LONGLONG>(time(nullptr)));
  EXPECT_GE(onAir.end.GetTime(), static_cast<LONGLONG>(time(nullptr)));
  EXPECT_FALSE(frame_->GetCurrentEpgEvent(static_cast<unsigned>(frame_->GetVideoWindowCount()), onAir));
  // No advisory in a DVB guide: the ATSC lookup finds nothing there.
  std::vector<std::pair<int, int>> pairs;
  int count = 0, region = 0;
  EXPECT_FALSE(frame_->GetEitRating(dvbt, pairs, count, region));

  // The check itself: "Block MA and above" (limit 4) blocks age 15 from the lists alone.
  ASSERT_EQ(store_.SetVChipTVBlocking(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(store_.SetVChipRating(4), ERROR_SUCCESS);
  frame_->CheckParentalControl(dvbt);
  EXPECT_TRUE(window->parentalBlocked);
  EXPECT_EQ(window->Parental().ratingLabel, Text(710));
  // A programme the window's list does not hold has no guide to fall back on.
  window->currentUid = 999;
  EXPECT_FALSE(frame_->GetDvbParentalRating(dvbt, fromLists));
  EXPECT_FALSE(frame_->GetCurrentEpgEvent(static_cast<unsigned>(dvbt), onAir));
}
#endif  // CORVEXA_SI_SECTIONS


// The first-run question in the real message box, answered by a person at the screen: No leaves
// every device's first-run flag for the next time, Yes starts the wizard with the devices' page
// groups, and No with "do not ask again" ticked clears the flags.
struct WizardAnswer {
  int button;  // 6 Yes, 7 No
  bool tick;
  BOOL firstRunAfter;
  bool wizard;
};
constexpr WizardAnswer kWizardAnswers[] = {{7, false, TRUE, false}, {6, false, TRUE, true}, {7, true, FALSE, false}};

// Answers the first box after Arm with its button (ticking "do not ask again" when asked to) and
// any later one with a plain No: the device thread's own start-up question may come at any time.
struct BoxAnswerer {
  static inline CMainFrame* frame = nullptr;
  static inline int button = 0;
  static inline bool tick = false;
  static inline int asked = 0;
  static inline bool offeredCheck = false;
  static inline std::u16string text;
  static inline HWND answered = nullptr;
  static void Arm(CMainFrame* f, int b, bool t) {
    frame = f;
    button = b;
    tick = t;
    asked = 0;
    offeredCheck = false;
    text.clear();
    answered = nullptr;
    ::SetTimer(frame->m_hWnd, 4751, 10, [](HWND window, UINT, UINT_PTR, DWORD) {
      CMessageBox* box = frame->GetOpenMessageBox();
      if (box == nullptr || box->m_hWnd == nullptr || box->m_hWnd == answered) return;
      answered = box->m_hWnd;
      if (asked++ == 0) {
        offeredCheck = box->CheckBox() != nullptr;
        for (const std::u16string& line : box->Lines()) text += line;
        if (tick && box->CheckBox() != nullptr) box->CheckBox()->SendMessage(BM_SETCHECK, BST_CHECKED);
        ::PostMessageW(window, WM_CONTROL_NOTIFY, 3024, button);
      } else {
        ::PostMessageW(window, WM_CONTROL_NOTIFY, 3024, 7);
      }
    });
  }
};

TEST_F(ParentalFrameTest, FirstRunQuestionAnsweredInTheMessageBox) {
  StartFrame();
  frame_->SetUnattended(false);  // this test answers its own boxes
  for (const WizardAnswer& a : kWizardAnswers) {
    BoxAnswerer::Arm(frame_.get(), a.button, a.tick);
    ::SendMessageW(frame_->m_hWnd, WM_REFRESH_DEVICES, 1, 0);
    PumpAll();
    EXPECT_GE(BoxAnswerer::asked, 1) << a.button << " " << a.tick;
    EXPECT_TRUE(BoxAnswerer::offeredCheck) << "the box offers not to ask again";
    const auto words = [](std::u16string text) {
      std::erase(text, u' ');
      return text;
    };
    EXPECT_EQ(words(BoxAnswerer::text), words(Text(1039).GetString())) << "the question";
    const auto sequence = frame_->GetPageLinker()->GetWizardSequence();
    EXPECT_EQ(!sequence.empty(), a.wizard) << a.button << " " << a.tick;
    if (a.wizard) {
      // Several first-run devices: each one's groups after [95], one more [95] at the end.
      EXPECT_EQ(sequence.front(), std::vector<int>{95});
      EXPECT_EQ(sequence.back(), std::vector<int>{95});
      EXPECT_NE(std::find(sequence.begin(), sequence.end(), std::vector<int>{89}), sequence.end());
      frame_->GetPageLinker()->EndWizard();
      PumpAll();
    }
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
      CVylRegKey* key = store_.OpenDeviceKey(DeviceName(i));
      ASSERT_NE(key, nullptr);
      BOOL firstRun = TRUE;
      store_.GetIsFirstRun(key, firstRun);
      EXPECT_EQ(firstRun, a.firstRunAfter) << "window " << i << " after " << a.button << " " << a.tick;
      store_.CloseDeviceKey(key);
    }
  }
}


// Common interface: the dual-CAM card (607) current on DVB-T. Its slot-1 setting never stored,
// the question (533, 1067) comes in the real box on the TV main page only: Yes opens the CAM
// module page (168) and sends nothing, No goes on with slot 1 at (0, 0, 0). A stored setting goes
// to the card without a question: the card's CAM refuses a standard it does not know, as the
// device's trace tells (the wrapper's answer is 1 whatever the card said).
TEST_F(ParentalFrameTest, DualCamCardAsksForItsSlotSettingInTheBoxAndYesOpensTheCamPage) {
  ASSERT_TRUE(factory_.Register("CTvMainPage", &MakeControlsPage));
  ASSERT_TRUE(factory_.Register("CSettingDtvCamModulePage", &MakeControlsPage));
  StartFrame();
  const int dual = WindowOf(u"virtual:5:Corvexa Virtual Dual CI");
  ASSERT_GE(dual, 0);
  frame_->SetCurrentWindowIndex(&dual);
  CVylControl& vyl = *frame_->GetVylControl();
  ASSERT_EQ(vyl.CreateDevice(frame_->GetVideoWindow(dual)->GetDeviceNumber()), 1);
  frame_->GetVideoWindow(dual)->SetInputSource(kInputDVBT);
  EXPECT_TRUE(frame_->IsCurrentIdentCode(607));
  EXPECT_FALSE(frame_->IsCurrentIdentCode(162));

  struct Case {
    int page;
    int slot1Standard;  // -1: no "CAM 0" stored
    int answer;         // 6 Yes, 7 No, 0 no box expected
    int result;
    int pageAfter;
    bool refused;  // the standards reached the card, which refused them
  };
  constexpr Case kCases[] = {
      {2, -1, 6, 0, 168, false}, {2, -1, 7, 1, 2, false}, {130, -1, 0, 1, 130, false},
      {2, 1, 0, 1, 2, false},     {2, 9, 0, 1, 2, true},
  };
  static std::vector<std::u16string>* traced = nullptr;
  std::vector<std::u16string> lines;
  traced = &lines;
  const DebugOutputSink dropped = SetDebugOutputSink([](std::u16string_view line) {
    if (traced != nullptr && line.find(u"SetCamStandard") != std::u16string_view::npos) traced->emplace_back(line);
  });
  for (const Case& c : kCases) {
    lines.clear();
    CVylRegKey* key = store_.CreateDeviceKey(DeviceName(dual));
    ASSERT_NE(key, nullptr);
    if (c.slot1Standard < 0) {
      RegDeleteValueW(key->Handle(), u"CAM 0");
    } else {
      const std::array<INT, 3> slot{0, 0, c.slot1Standard};
      ASSERT_EQ(store_.SetCamSlot(key, 0, slot.data()), ERROR_SUCCESS);
    }
    store_.CloseDeviceKey(key);
    ASSERT_TRUE(frame_->GetPageLinker()->ActivatePage(c.page, nullptr));
    PumpAll();
    BoxAnswerer::Arm(frame_.get(), c.answer != 0 ? c.answer : 7, false);
    const int requested = 1;
    // Boxes asked only here: the first-run question of the device start-up stays unasked.
    frame_->SetUnattended(false);
    EXPECT_EQ(frame_->ApplyCamStandards(&requested), c.result) << "page " << c.page << " slot " << c.slot1Standard;
    frame_->SetUnattended(true);
    ::KillTimer(frame_->m_hWnd, 4751);
    PumpAll();
    EXPECT_EQ(BoxAnswerer::asked, c.answer != 0 ? 1 : 0) << "page " << c.page << " slot " << c.slot1Standard;
    if (c.answer != 0) {
      const auto words = [](std::u16string text) {
        std::erase(text, u' ');
        return text;
      };
      EXPECT_EQ(words(BoxAnswerer::text), words(Text(1067).GetString())) << "the question";
    }
    EXPECT_EQ(frame_->GetPageLinker()->GetActivePageId(), c.pageAfter) << "page " << c.page << " answer " << c.answer;
    const auto has = [&](const char16_t* text) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::u16string& l) { return l.find(text) != l.npos; });
    };
    EXPECT_EQ(has(u"[Error][KORVAN::DEVICE::DigitalTV::SetCamStandard]"), c.refused)
        << "page " << c.page << " slot " << c.slot1Standard;
  }
  SetDebugOutputSink(dropped);
  traced = nullptr;
}


// The notice program's watch request (1573, major 30 in the high word, minor 1 in the low) on the
// virtual ATSC card: the TV page, then channel 30.1 of the card's list tuned on the current window
// and the live page shown. A channel the list lacks is refused (told in a box) and stays on the
// TV page.
TEST_F(ParentalFrameTest, IepgWatchRequestTunesTheChannelAndShowsTheLivePage) {
  ASSERT_TRUE(factory_.Register("CTvMainPage", &MakeControlsPage));
  ASSERT_TRUE(factory_.Register("CTvLivePage", &MakeControlsPage));
  StartFrame();
  int atsc = -1;
  for (int i = 0; i < frame_->GetVideoWindowCount() && atsc < 0; ++i) {
    if (DeviceName(i).Find(u"ATSC") >= 0) atsc = i;
  }
  ASSERT_GE(atsc, 0);
  SetCountry(atsc, 1);
  frame_->SetCurrentWindowIndex(&atsc);
  CVylControl& vyl = *frame_->GetVylControl();
  const INT device = frame_->GetVideoWindow(atsc)->GetDeviceNumber();
  ASSERT_EQ(vyl.CreateDevice(device), 1);
  // The card's channel 30 scanned, stored as its ATSC list.
  KORVAN::DEVICE::CommParams params;
  params.SetInputType(kInputATSC);
  params.m_bGraphAudio = 1;
  ASSERT_TRUE(vyl.SetInSource(device, kInputATSC, params, 1));
  ASSERT_TRUE(vyl.StartPreview(device, nullptr, 1));
  KORVAN::CONTROL::Controllayer& layer = *vyl.GetControllayer();
  BaseProgramInfo scan;
  scan.RFCh = 30;
  scan.MajorCh = scan.MinorCh = 0;
  scan.Modulation = 23;
  ASSERT_TRUE(layer.SetInChannel(device, scan, 0));
  INT parsed = 0, count = 0;
  ASSERT_TRUE(Eventually([&] { return layer.CheckProgramParsingOK(device, &parsed, &count) && parsed && count > 0; },
                         30000));
  auto* program = new BaseProgramInfo();
  ASSERT_TRUE(layer.GetCurrentProgram(device, 0, program));
  vyl.StopDevice(device);
  ASSERT_EQ(program->MajorCh, 30);
  ASSERT_EQ(program->MinorCh, 1);
  program->SetUid(3);
  program->SetEnable(1);
  CVylRegKey* key = store_.OpenDeviceKey(DeviceName(atsc));
  ASSERT_NE(key, nullptr);
  CString path;
  ASSERT_EQ(store_.GetProgramListFileName(key, kInputATSC, path, 0), ERROR_SUCCESS);
  store_.CloseDeviceKey(key);
  auto* list = new KORVAN::PROGRAM::ProgramInfos(path);
  list->Add(program);
  ASSERT_EQ(list->Save(), 1);
  ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);

  struct Watch {
    LPARAM channel;
    int page;
    int uid;
  };
  const Watch kWatches[] = {{MAKELPARAM(1, 30), 3, 3}, {MAKELPARAM(9, 30), 2, 3}};
  for (const Watch& w : kWatches) {
    ::SendMessageW(frame_->m_hWnd, WM_IEPG_WATCH, 0, w.channel);
    PumpAll();
    EXPECT_EQ(frame_->GetPageLinker()->GetActivePageId(), w.page) << LOWORD(w.channel);
    EXPECT_EQ(frame_->GetCurrentWindowIndex(), atsc);
    EXPECT_EQ(frame_->GetVideoWindow(atsc)->GetInputSource(), kInputATSC);
    EXPECT_EQ(frame_->GetCurrentChannelUid(), w.uid) << LOWORD(w.channel);
    BaseProgramInfo* tuned = vyl.GetCurrentProgramInfo(device);
    ASSERT_NE(tuned, nullptr);
    EXPECT_EQ(tuned->MajorCh, 30);
    EXPECT_EQ(tuned->MinorCh, 1);
  }
  frame_->StopCurrentState();
}

}  // namespace

}  // namespace parental_frame_test
