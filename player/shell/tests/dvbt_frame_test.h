// The main window on the virtual cards with the DVB-T card's window current, for the frame tests
// that choose sources and channels on it: a fresh home whose "SavedPath" is its records folder
// and whose active device is the DVB-T card, the frame started unattended (no first-run
// question), and the card's multiplexes scanned as the scan page does it. The test target
// defines Q410GRAPH_MODULE besides what frame_test_process.h names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/control/input_types.h"
#include "player/device/control/testing/virtual_mux_scan.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/shell/main_frame.h"
#include "player/shell/tests/frame_test_process.h"
#include "player/shell/tests/running_clock.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_factory.h"

// Three rounds, so what a handled message posts is handled too.
inline void PumpFrame() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

inline constexpr const char16_t* kFrameDvbtCard = u"virtual:0:Corvexa Virtual DVB-T";

class DvbtFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpFrameTestProcess(); }

  // A fresh home called `name` and a number, the graph library registered, the defaults
  // installed; `makePage` makes the main page.
  void SetUpHome(const std::string& name, PageMaker makePage) {
    static int tests = 0;
    home_ = MakeProcessHome(name + std::to_string(++tests));
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    ASSERT_TRUE(factory_.Register("CMainPage", makePage));
    records_ = home_ / "records";
    std::filesystem::create_directories(records_);
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    configure.SetSavedPath(CString(records_.u16string().c_str()));
    configure.SetActiveDevicePnpID(CString(kFrameDvbtCard));
  }
  void TearDown() override {
    frame_.reset();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
    clock_.reset();
  }

  // The frame on a clock of the test's, made before Start(): at the real pace unless the test
  // hurries it through a wait.
  void RunClock() { clock_ = std::make_unique<RunningClock>(); }

  // What a test sets on the frame before its window is made.
  virtual void BeforeCreate() {}

  // The frame up on the virtual cards with the DVB-T card's window current.
  void Start() {
    // Unattended: no first-run question; the box tests answer their own boxes.
    ASSERT_TRUE(StartUnattendedFrame(&frame_, &factory_, PumpFrame, [this](CMainFrame&) { BeforeCreate(); }));
    CVylControl& vyl = frame_->GetDeviceWrapper();
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
      if (vyl.GetDeviceDisplayName(frame_->GetVideoWindow(i)->GetDeviceNumber()) == CString(kFrameDvbtCard)) window_ = i;
    }
    ASSERT_GE(window_, 0);
    frame_->SetCurrentWindowIndex(&window_);
    device_ = frame_->GetCurrentDeviceId();
  }

  // The services of the DVB-T multiplex at `kHz` (0: the card's first) on the window's device,
  // as the scan page finds them.
  void ScanMux(uint32_t kHz, std::vector<KORVAN::PROGRAM::BaseProgramInfo>* programs) {
    CVylControl& vyl = frame_->GetDeviceWrapper();
    std::vector<std::unique_ptr<KORVAN::PROGRAM::BaseProgramInfo>> found;
    ASSERT_EQ(control_testing::ScanVirtualDvbtMux(vyl, device_, kHz, &found), "");
    for (const auto& program : found) programs->push_back(*program);
    vyl.StopDevice(device_);
    ASSERT_GE(programs->size(), 1u);
  }

  // The programs stored as the DVB-T list where the source looks for it: the current device's,
  // or `device`'s with DVB-T made the input a multi-view start selects on it.
  void StoreDvbtList(std::vector<std::unique_ptr<KORVAN::PROGRAM::BaseProgramInfo>> programs,
                     const CString& device = CString()) {
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    CVylRegKey* key = configure.OpenDeviceKey(device.IsEmpty() ? frame_->GetCurrentDeviceName() : device);
    ASSERT_NE(key, nullptr);
    CString path;
    ASSERT_EQ(configure.GetProgramListFileName(key, KORVAN::CONTROL::kInputDVBT, path, 0), ERROR_SUCCESS);
    if (!device.IsEmpty()) {
      configure.SetInputSource(key, KORVAN::CONTROL::kInputDVBT);
      configure.SetInputSourceIdx(key, 1);
    }
    configure.CloseDeviceKey(key);
    auto* list = new KORVAN::PROGRAM::ProgramInfos(path);
    for (auto& program : programs) list->Add(program.release());
    ASSERT_EQ(list->Save(), 1);
    ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);
  }

  // The first multiplex's services as a scan stores them: enabled, their uids from 1, channel
  // numbers from `firstChannel` on where it is above 0; `stored` (if any) receives them.
  void StoreFirstMux(int firstChannel = 0, std::vector<KORVAN::PROGRAM::BaseProgramInfo>* stored = nullptr) {
    std::vector<KORVAN::PROGRAM::BaseProgramInfo> scanned;
    ASSERT_NO_FATAL_FAILURE(ScanMux(0, &scanned));
    std::vector<std::unique_ptr<KORVAN::PROGRAM::BaseProgramInfo>> programs;
    LONG uid = 0;
    for (const KORVAN::PROGRAM::BaseProgramInfo& program : scanned) {
      programs.push_back(std::make_unique<KORVAN::PROGRAM::BaseProgramInfo>(program));
      programs.back()->SetUid(++uid);
      programs.back()->SetEnable(1);
      if (firstChannel > 0) programs.back()->SetChannelNumber(static_cast<LONG>(firstChannel) + uid - 1);
      if (stored != nullptr) stored->push_back(*programs.back());
    }
    ASSERT_NO_FATAL_FAILURE(StoreDvbtList(std::move(programs)));
  }

  // The DVB-T window showing the first program of its first multiplex (DVB-T starts time-shifted).
  void StartPreview() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
    const RECT rect{0, 0, 640, 360};
    ASSERT_EQ(frame_->ChangeInputSource(&rect, KORVAN::CONTROL::kInputDVBT, 1, 0, 0), 1);
    ASSERT_EQ(Window().GetState(), 4);
    PumpFrame();
  }

  CVideoWnd& Window() { return *frame_->GetVideoWindow(window_); }

  std::filesystem::path home_, records_;
  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<RunningClock> clock_;
  int window_ = -1;
  int device_ = -1;
};
