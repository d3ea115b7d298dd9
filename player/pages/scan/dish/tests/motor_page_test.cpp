// The positioner page over a virtual DVB-S card: the bytes its DiSEqC decoder hears for each
// drive, halt and store, the latches, the stored positions in the device key, halting when the
// page is left mid-drive, and the meters once the turning dish reaches the satellite.
#include <gtest/gtest.h>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "player/pages/scan/dish/motor_animate_wnd.h"
#include "player/pages/scan/dish/motor_page.h"
#include "player/pages/scan/dish/tests/dish_fixture.h"
#include "player/ui/controls/basic/effect_progress.h"

namespace dish_testing {
namespace motor_page_test {
namespace {

using Bytes = std::vector<BYTE>;
const Bytes kWest = {0xE0, 0x31, 0x69}, kEast = {0xE0, 0x31, 0x68}, kHalt = {0xE0, 0x31, 0x60};

class MotorPageTest : public DishPageTest {
 protected:
  // The inputs page of a positioner with Astra 19.2E chosen, then the positioner page.
  CSettingDvbsMotorPage* OpenMotor(int satelliteItem = 1) {
    SetDeviceValue(u"ConnectType", 2);
    if (!Open(70)) return nullptr;
    Select(3620, satelliteItem);
    Click(4153);
    return Active() != nullptr && Active()->GetPageId() == 164 ? static_cast<CSettingDvbsMotorPage*>(Active()) : nullptr;
  }
  void SetUp() override {
    DishPageTest::SetUp();
    UseMotorCard();
    astra_ = AddSatellite(u"Astra 19.2E", 192);
  }
  CString astra_;
};

// West, east, the west latch cleared by east, halt, and store: the decoder's bytes.
TEST_F(MotorPageTest, ButtonsSendDrivesHaltAndStore) {
  CSettingDvbsMotorPage* page = OpenMotor();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Items(4141).size(), 59u);
  EXPECT_EQ(Text(3633), u"[19.2E] Astra 19.2E");
  EXPECT_EQ(page->CurrentPosition(), 1) << "the first free position";
  Click(4145);
  EXPECT_TRUE(page->WestOn());
  Click(4146);
  EXPECT_FALSE(page->WestOn()) << "east clears the west latch";
  EXPECT_TRUE(page->EastOn());
  Click(4146);
  EXPECT_FALSE(page->EastOn());
  KeepPicture("164_positioner");
  Click(4154);
  EXPECT_EQ(Heard(), (std::vector<Bytes>{kWest, kEast, kHalt, {0xE0, 0x31, 0x6A, 0x01}}));
  EXPECT_EQ(SatName(1, true), astra_);
  EXPECT_EQ(DeviceValue(u"TotalMotorSaved"), 0xFFFFFFFFu) << "Save leaves the wizard's count alone";
  LnbInfo lnb;
  EXPECT_TRUE(ReadLnb(1, true, &lnb));
  EXPECT_EQ(lnb.lowLoMHz, 9750);
  EXPECT_EQ(Active()->GetPageId(), 70) << "Save goes back to the inputs page";
  EXPECT_EQ(Items(3620)[1], u"[19.2E] Astra 19.2E - Pos 1");
}

// A first click drives on the press and again as the latch turns on at the release; the next
// click drives on the press and halts at the release.
TEST_F(MotorPageTest, APressDrivesAndTheReleaseLatches) {
  CSettingDvbsMotorPage* page = OpenMotor();
  ASSERT_NE(page, nullptr);
  for (int click = 0; click < 2; ++click) {
    ::SetCapture(Ctrl(4145)->m_hWnd);
    page->OnLButtonDown(0, 0, 0);
    ::ReleaseCapture();
    Click(4145);
  }
  EXPECT_EQ(Heard(), (std::vector<Bytes>{kWest, kWest, kWest, kHalt}));
}

// Leaving the page while a latched drive or an Enter drive runs halts the dish.
TEST_F(MotorPageTest, LeavingMidDriveHaltsTheDish) {
  ASSERT_NE(OpenMotor(), nullptr);
  Click(4146);
  Run(500);
  EXPECT_TRUE(tuner_->HeardDiseqc().back().bytes == kEast);
  Click(3208);
  ASSERT_EQ(Active()->GetPageId(), 70);
  EXPECT_EQ(Heard(), (std::vector<Bytes>{kEast, kHalt}));

  Click(4153);
  ASSERT_EQ(Active()->GetPageId(), 164);
  Ctrl(4145)->SetFocus();
  Key(VK_RETURN);
  linker_->ActivatePreviousPage();
  Pump();
  EXPECT_EQ(Heard(), (std::vector<Bytes>{kEast, kHalt, kWest, kHalt}));
}

// Saving a stored satellite at another position moves its LNB record there, deletes the old
// key and stores the new number in the positioner.
TEST_F(MotorPageTest, SavingElsewhereMovesTheRecordAndDeletesTheOldKey) {
  PutSatName(2, true, astra_);
  LnbInfo cband{};
  cband.kuBand = 0;
  cband.lowLoMHz = 5150;
  {
    CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
    store_->SetLnbInfo(key, 2, &cband, TRUE);
    store_->CloseDeviceKey(key);
  }
  CSettingDvbsMotorPage* page = OpenMotor();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->CurrentPosition(), 2);
  EXPECT_EQ(Sel(4141), 1);
  EXPECT_EQ(Items(4141)[1], u"2 - [19.2]Astra 19.2E");
  Select(4141, 4);
  Click(4154);
  EXPECT_EQ(SatName(5, true), astra_);
  LnbInfo moved;
  ASSERT_TRUE(ReadLnb(5, true, &moved));
  EXPECT_EQ(moved.lowLoMHz, 5150);
  EXPECT_FALSE(SubkeyExists(u"Motor\\Pos2"));
  DWORD transponder = 0;
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  EXPECT_EQ(store_->GetMotorTransponder(key, 5, transponder), ERROR_SUCCESS);
  store_->CloseDeviceKey(key);
  EXPECT_EQ(transponder, 11362000u);
  EXPECT_EQ(Heard().back(), (Bytes{0xE0, 0x31, 0x6A, 0x05}));
}

// The meters stay at 0 while the dish points away and rise to the card's strength and quality
// once the eastward drive (1.9 degrees a second) reaches 19.2 east; the animation turns while
// the drive runs.
TEST_F(MotorPageTest, MetersRiseWhenTheDishReachesTheSatellite) {
  CSettingDvbsMotorPage* page = OpenMotor();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(frame_->tunes, (std::vector<LONG>{11362000}));
  ASSERT_NE(page->SignalTimer(), 0u);
  Run(200);
  EXPECT_EQ(page->StrengthMeter()->GetPos(), 0);
  ::SetCapture(Ctrl(4146)->m_hWnd);
  page->OnLButtonDown(0, 0, 0);
  ::ReleaseCapture();
  Click(4146);
  EXPECT_TRUE(page->Animation()->IsAnimating());
  EXPECT_TRUE(page->Animation()->Mirrored());
  Run(9000, 30);
  EXPECT_EQ(page->StrengthMeter()->GetPos(), 0) << "17.1 degrees: not there yet";
  int reachedAt = -1;
  for (int ms = 0; ms < 2000 && reachedAt < 0; ms += 30) {
    Run(30, 30);
    if (page->StrengthMeter()->GetPos() == 8) reachedAt = 9000 + ms;
  }
  // The beam takes the satellite from 18.2 east on: 9.6 s at 1.9 degrees a second.
  EXPECT_GT(reachedAt, 9400);
  EXPECT_LT(reachedAt, 9900);
  EXPECT_EQ(page->QualityMeter()->GetPos(), 91);
  KeepPicture("164_on_satellite");
  Click(4146);
  EXPECT_EQ(Heard().back(), kHalt);
  Run(1000);
  EXPECT_EQ(page->StrengthMeter()->GetPos(), 8) << "halted on the satellite";
}

}  // namespace
}  // namespace motor_page_test
}  // namespace dish_testing
