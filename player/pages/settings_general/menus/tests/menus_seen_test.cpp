// The settings pages over the real device layer on the sample catalogue's virtual cards: the
// CAM page on the two-slot dual-CI card (its virtual CAM answering), the combined DVB-T and DVB-S
// card's systems and the pages they lead to, a latency timer that outlives the device layer, and
// the device choice listing every card once.
#include <cstdlib>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/debug.h"
#include "platform/user/controls.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/settings_general/menus/tests/menu_fixture.h"

namespace menus_testing {
namespace menus_seen_test {
namespace {

using KORVAN::CONTROL::CVylControl;

class MenusSeen : public MenuPageTest {
 protected:
  void SetUp() override {
    MenuPageTest::SetUp();
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100)});
    device_testing::RegisterBrokerStandIns();
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    StartDevices();
  }
  void TearDown() override {
    MenuPageTest::TearDown();
    InstallDeviceTree(previous_);
  }
  void StartDevices() {
    vyl_ = std::make_unique<CVylControl>();
    ASSERT_EQ(vyl_->Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), 1572, u"Corvexa TV Player", nullptr, u""),
              1);
  }
  int DeviceNamed(const char16_t* name) {
    for (int i = 0; i < vyl_->GetDeviceCount(); ++i) {
      KORVAN::DEVICE::CardInfo card;
      if (vyl_->GetCardInfo(i, &card, false) && card.GetName() == CString(name)) return i;
    }
    return -1;
  }
  // The frame on that card, its device key made as the player's start makes it.
  void OpenOn(int device, int basePage) {
    ASSERT_GE(device, 0);
    current_ = device;
    SetRawDword(u"Device\\" + std::u16string(vyl_->GetDeviceDisplayName(device).GetString()), u"CountryCode", 276);
    Open(0, 1033, basePage);
    KORVAN::DEVICE::CardInfo card;
    vyl_->GetCardInfo(device, &card, true);
    frame_->identCode = card.GetIdentCode();
  }
  std::u16string Key() { return u"Device\\" + std::u16string(vyl_->GetDeviceDisplayName(current_).GetString()); }

  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
};

TEST_F(MenusSeen, TheDualCiCardsCamPageStoresBothSlotsAndTellsTheCard) {
  OpenOn(DeviceNamed(u"Corvexa Virtual Dual CI"), 0);
  ASSERT_TRUE(linker_->ActivatePage(168, nullptr));
  // Two modules: the first offers DVB-S only beside N/A, the second waits for it.
  EXPECT_EQ(Items(5153), (std::vector<std::u16string>{u"N/A", u"DVB-S"}));
  EXPECT_EQ(Items(5154), (std::vector<std::u16string>{u"N/A", u"DVB-T", u"DVB-C"}));
  EXPECT_FALSE(Enabled(5154));
  Select(5153, 1);
  ASSERT_TRUE(Enabled(5154));
  Select(5154, 2);
  Click(4159);
  EXPECT_EQ(RawValue(Key(), u"CAM 0"), Words({1, 0, 3}));
  EXPECT_EQ(RawValue(Key(), u"CAM 1"), Words({1, 1, 4}));
  EXPECT_EQ(frame_->hostCalls, (std::vector<std::string>{"SetCamTerrestrialFlag 0", "CloseCommonInterface"}));
  // The card takes those standards itself (its dual-CAM setting answers).
  INT a = 3, b = 4, s = 1, r = 0;
  EXPECT_EQ(vyl_->GetControllayer()->Device(current_)->SetCamStandard(&a, &b, &s, &r), 1);
}

TEST_F(MenusSeen, TheCombinedCardOffersDvbtAndDvbsAndTheirPages) {
  OpenOn(DeviceNamed(u"Corvexa Virtual DVB-T/S2"), 158);
  EXPECT_TRUE(Visible(4109));
  EXPECT_TRUE(Visible(4110));
  EXPECT_FALSE(Visible(4111));
  EXPECT_EQ(Text(4109), String(119));
  EXPECT_EQ(Text(4110), String(120));
  Click(4110);
  EXPECT_EQ(Dword(Key(), u"DigitalSourceType"), 6u);
  ASSERT_EQ(ActiveId(), 46);
  Click(3119);
  EXPECT_EQ(ActiveId(), 68);
  linker_->ActivatePreviousPage();
  SetRawDword(Key(), u"ConnectType", 2);
  Click(3119);
  EXPECT_EQ(ActiveId(), 167);
}

TEST_F(MenusSeen, TheLatencyTimerOutlivesTheDeviceLayer) {
  OpenOn(DeviceNamed(u"Corvexa Virtual DVB-T"), 39);
  ASSERT_TRUE(Visible(3870));
  Click(3870);
  ASSERT_EQ(ActiveId(), 114);
  CWnd* edit = Ctrl(3866);
  ASSERT_NE(edit, nullptr);
  edit->SetWindowText(u"128");
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(3866, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
  Close();
  vyl_->Uninitialize();
  StartDevices();
  INT value = -1;
  ASSERT_TRUE(vyl_->GetLatencyTimer(current_, &value));
  EXPECT_EQ(value, 128);
}

TEST_F(MenusSeen, TheDeviceChoiceListsEveryCardOnce) {
  const int current = DeviceNamed(u"Corvexa Virtual DVB-T");
  ASSERT_GE(current, 0);
  ASSERT_EQ(store_->SetActiveDevicePnpID(vyl_->GetDeviceDisplayName(current)), ERROR_SUCCESS);
  OpenOn(current, 36);
  std::vector<std::u16string> expected;
  for (int d = 0; d < vyl_->GetDeviceCount(); ++d) {
    KORVAN::DEVICE::CardInfo card;
    ASSERT_TRUE(vyl_->GetCardInfo(d, &card, true));
    if (card.IsCombo() && !card.IsComboPrimary()) continue;
    expected.push_back(card.GetDeviceName().GetString());
  }
  EXPECT_EQ(Items(3470), expected);
  EXPECT_GE(expected.size(), 7u);  // the catalogue's digital cards and the analog board
}

}  // namespace
}  // namespace menus_seen_test
}  // namespace menus_testing
