// The caption page on the real device layer: the virtual analog card previewing its tuner over the
// broker and the graph library, the choice of CC2 handed on through the wrapper, the control layer
// and the AnalogTV device to the graph object, as the log rows show.
#include <cstdlib>
#include <mutex>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/device/comm_params.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/settings_general/tests/settings_fixture.h"

namespace settings_testing {
namespace {

using namespace KORVAN::CONTROL;

class LineTracker : public KORVAN::LOG::Tracker {
 public:
  LineTracker(std::vector<std::string>* lines, std::mutex* lock) : lines_(lines), lock_(lock) {}
  int CheckRotate() override { return 1; }
  int Write(const std::u16string& line) override {
    std::lock_guard guard(*lock_);
    lines_->push_back(Utf16ToUtf8(line));
    return 1;
  }

 private:
  std::vector<std::string>* lines_;
  std::mutex* lock_;
};

class CaptionSeen : public SettingsPageTest {
 protected:
  void SetUp() override {
    SettingsPageTest::SetUp();
    if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100)});
    InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    KORVAN::LOG::InfoTracker::GetInstance()->Install(std::make_unique<LineTracker>(&lines_, &linesLock_));
    KORVAN::LOG::InfoTracker::GetInstance()->SetLevel(4);
    device_testing::RegisterBrokerStandIns();
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    ASSERT_EQ(vyl_.Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), 1572, u"Corvexa TV Player", nullptr, u""),
              1);
  }
  void TearDown() override {
    SettingsPageTest::TearDown();
    vyl_.Uninitialize();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    InstallFileSystemRoots(nullptr);
    InstallDeviceTree(previous_);
  }
  INT DeviceOf(const std::u16string& className) {
    for (INT i = 0; i < vyl_.GetDeviceCount(); ++i)
      if (className == vyl_.GetControllayer()->Device(i)->GetClassName()) return i;
    return -1;
  }
  // The log rows that contain `text`, in order.
  std::vector<std::string> Logged(const std::string& text) {
    std::lock_guard guard(linesLock_);
    std::vector<std::string> found;
    for (const auto& l : lines_)
      if (const size_t at = l.find(text); at != std::string::npos) {
        std::string row = l.substr(at);
        while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.pop_back();
        found.push_back(row);
      }
    return found;
  }

  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  std::vector<std::string> lines_;
  std::mutex linesLock_;
  CVylControl vyl_;
};

TEST_F(CaptionSeen, ChosenChannelReachesTheVirtualAnalogCard) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  KORVAN::DEVICE::CommParams params;
  params.SetInputType(kInputAnalogTV);
  params.m_bIs525Line = 1;
  params.m_bGraphAudio = 1;
  params.m_anColorValues = {128, 128, 0, 128, 0};
  ASSERT_EQ(vyl_.SetInSource(analog, kInputAnalogTV, params, 1), 1);
  ASSERT_EQ(vyl_.GetControllayer()->SetInChannel(analog, 4), 1);
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  ASSERT_EQ(vyl_.GetControllayer()->EnableClosedCaption(analog, 1), 1);

  Open(1, 1033, 0);
  frame_->vyl = &vyl_;
  frame_->deviceId = analog;
  frame_->inputSource = kInputAnalogTV;
  frame_->AddVideoWindow(2);
  ASSERT_TRUE(linker_->ActivatePage(38, nullptr));
  ASSERT_TRUE(linker_->ActivatePage(155, nullptr));
  EXPECT_FALSE(Visible(3928));  // an analog card has no digital choice
  Select(3923, 1);
  Click(3920);
  EXPECT_EQ(Dword(u"Ui", u"ClosedCaptionMode"), 2u);
  EXPECT_EQ(Logged("[ENTRY]SetCCServiceType"), std::vector<std::string>{"[ENTRY]SetCCServiceType"});
  EXPECT_EQ(Logged("[ENTRY]SetCCUsedMode"), std::vector<std::string>{"[ENTRY]SetCCUsedMode lMode=1"});
  // The device's own rows: the calls reached the graph object of the card.
  EXPECT_EQ(Logged("SetCCServiceType 2(").size(), 1u);
  EXPECT_EQ(Logged("SetCCUsedMode lMode=1 (").size(), 1u);
  EXPECT_EQ(vyl_.StopDevice(analog), 1);
}

}  // namespace
}  // namespace settings_testing
