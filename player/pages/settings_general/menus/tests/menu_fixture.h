// What the settings menu tests share: the staged skin on a test frame that is also the menus'
// host (its calls recorded), a real configuration store on a scratch folder, the real page makers,
// and a device wrapper over scripted cards whose devices answer the CAM calls as a two-slot card
// would (recorded), the latency timer through the graph broker's own object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/base/vyl_configure.h"
#include "player/device/control/testing/fake_control_device.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/testing/page_test.h"
#include "player/ui/pages/vyl_page.h"

namespace menus_testing {

using page_testing::kProductKey;
using page_testing::Words;

class MenuFrame : public CTestFrame, public ISettingsMenuHost {
 public:
  using CTestFrame::CTestFrame;
  ISettingsMenuHost* GetSettingsMenuHost() override { return this; }

  int GetCurrentDeviceIndex() override { return currentDevice; }
  bool IsOnlyCaptureDevice() override { return captureOnly; }
  KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() override { return collector; }
  void StartFirstRunWizard(BOOL ask) override { hostCalls.push_back("StartFirstRunWizard " + std::to_string(ask)); }
  void StartDeviceChoiceOnlyWizard(BOOL ask) override {
    hostCalls.push_back("StartDeviceChoiceOnlyWizard " + std::to_string(ask));
  }
  void RebuildVideoWindows(const std::vector<int>& devices) override {
    std::string call = "RebuildVideoWindows";
    for (int d : devices) call += " " + std::to_string(d);
    hostCalls.push_back(call);
  }
  int GetRenderMode() override { return renderMode; }
  void SetRenderMode(int renderer) override {
    hostCalls.push_back("SetRenderMode " + std::to_string(renderer));
    renderMode = renderer;
  }
  void SetRestart(bool on) override { hostCalls.push_back(on ? "SetRestart 1" : "SetRestart 0"); }
  void ApplyInterfaceLanguage(int id) override { hostCalls.push_back("ApplyInterfaceLanguage " + std::to_string(id)); }
  void SetCamTerrestrialFlag(bool on) override { hostCalls.push_back(on ? "SetCamTerrestrialFlag 1" : "SetCamTerrestrialFlag 0"); }
  void CloseCommonInterface() override { hostCalls.push_back("CloseCommonInterface"); }
  void ShowBusy(bool show) override { busy += show ? 1 : -1; }
  void ShowStatusMarks(bool show) override { hostCalls.push_back(show ? "ShowStatusMarks 1" : "ShowStatusMarks 0"); }

  int currentDevice = -1;
  bool captureOnly = false;
  KORVAN::PROGRAM::ProgramCollector* collector = nullptr;
  int renderMode = 3;
  int busy = 0;
  std::vector<std::string> hostCalls;
};

// A scripted card's device: answers the dual-CAM calls as the test sets them, and records what
// it was told.
class MenuDevice : public control_testing::TracedDevice {
 public:
  using TracedDevice::TracedDevice;
  BOOL IsSupportDualCAM() override {
    Hit("IsSupportDualCAM");
    return dualCam;
  }
  BOOL GetCamSlotsExistence(INT* slot1, INT* slot2) override {
    Hit("GetCamSlotsExistence");
    *slot1 = slots >= 1 ? 1 : 0;
    *slot2 = slots >= 2 ? 1 : 0;
    return 1;
  }
  BOOL SetCamStandard(INT* a, INT* b, INT* c, INT* d) override {
    Hit("SetCamStandard");
    camStandards.push_back({*a, *b, *c, *d});
    return 1;
  }
  BOOL dualCam = 0;
  int slots = 0;
  std::vector<std::vector<INT>> camStandards;
};

// Card masks (input bits of the card descriptor).
inline constexpr DWORD kAnalogTuner = 1u << 0, kSVideo = 1u << 2, kComposite = 1u << 3, kDvbT = 1u << 4,
                       kDvbS = 1u << 5, kDvbC = 1u << 6, kAtsc = 1u << 7, kCapBit11 = 1u << 11, kComboPart = 1u << 22,
                       kDmbTh = 1u << 24, kComponent = 1u << 29;
inline constexpr DWORD kHdmi2 = 1u, kDSub2 = 4u;  // second mask

class MenuPageTest : public page_testing::PageTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The skin, the frame and the linker; `basePage` is activated first unless 0.
  void Open(int aspect = 1, int language = 1033, int basePage = 32);
  // Closes the pages, the frame and the skin (Open may follow).
  void Close();
  // The wrapper over these cards, device `current` the current one (named by its display name).
  void UseCards(std::vector<control_testing::ScriptedCard> cards, int current = 0);
  MenuDevice* Device(int index);

  std::unique_ptr<MenuFrame> frame_;
  std::unique_ptr<CVylConfigure> store_;
  control_testing::ScriptedSource source_;
  KORVAN::DEVICE::DeviceCreators creators_{};
  control_testing::NoAccelerationProbe probe_;
  std::unique_ptr<KORVAN::CONTROL::CVylControl> vyl_;
  int current_ = 0;
};

// Runs the messages posted so far.
inline void PumpMenuMessages() { page_testing::PumpMessages(); }

}  // namespace menus_testing
