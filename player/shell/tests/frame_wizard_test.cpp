// The first-run wizard on the running main window over the virtual cards: each listed card gets
// the groups its standards call for, the device pages take the cards in turn, and Finish on each
// completion page leaves no device in first-run state, so the next start asks nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/scan/wizard/device_page.h"
#include "player/pages/scan/wizard/register_wizard_pages.h"
#include "player/pages/scan/wizard/wizard_rules.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/shell/main_frame.h"
#include "player/shell/tests/frame_test_process.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace frame_wizard_test {

namespace {

using KORVAN::DEVICE::CardInfo;

void PumpWizard() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

CVylPage* MakeBlank(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

// The standards' groups of a card, in the wizard's order.
std::vector<std::vector<int>> StandardGroups(const CardInfo& card) {
  std::vector<std::vector<int>> groups;
  if (card.HasAnalogTV()) {
    groups.push_back(!card.HasCapBit11() && card.HasCapBit10() ? std::vector<int>{90, 87, 40, 41}
                                                               : std::vector<int>{90, 40, 41});
  }
  if (card.HasDVBT()) groups.push_back({92, 48});
  if (card.HasDVBC()) groups.push_back({160, 172, 162});
  if (card.HasDVBS()) groups.push_back({93, 166, 97});
  if (card.HasATSC()) groups.push_back(card.HasATSCQAM() ? std::vector<int>{94, 84, 62} : std::vector<int>{94, 62});
  if (card.HasDMBTH()) groups.push_back({117, 115});
  return groups;
}

class FrameWizardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpFrameTestProcess(); }

  void SetUp() override {
    static int tests = 0;
    const std::filesystem::path home = MakeProcessHome("shellwizard" + std::to_string(++tests));
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    ASSERT_TRUE(factory_.Register("CMainPage", &MakeBlank));
    RegisterSettingsGeneralPages(factory_);
    RegisterSettingsAvPages(factory_);
    RegisterWizardPages(factory_);
    frame_ = std::make_unique<CMainFrame>(&factory_, 0);
    frame_->SetUnattended(true);
    int show = SW_SHOWNORMAL;
    ASSERT_EQ(frame_->CreateMainWindow(&show, 0, CMainFrame::kStyle, nullptr), 1);
    ASSERT_EQ(frame_->Initialize(), 1);
    ASSERT_TRUE(Eventually([&] {
      PumpWizard();
      return frame_->IsDeviceInitDone();
    }, 60000));
  }
  void TearDown() override {
    frame_.reset();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
  }
  CPageLinker& Linker() { return *frame_->GetPageLinker(); }
  void Press(int id) {
    Linker().GetActivePage()->OnCtrl(static_cast<UINT>(id));
    PumpWizard();
  }
  // Every device key's first-run flag (a device without a key of its own is left out).
  std::vector<BOOL> FirstRunFlags() {
    CVylControl& vyl = frame_->GetDeviceWrapper();
    CVylConfigure* store = frame_->GetConfigure();
    std::vector<BOOL> flags;
    for (int d = 0; d < vyl.GetDeviceCount(); ++d) {
      CVylRegKey* key = store->OpenDeviceKey(vyl.GetDeviceDisplayName(d));
      if (key == nullptr) continue;
      BOOL first = 1;
      if (store->GetIsFirstRun(key, first) != ERROR_SUCCESS) first = 1;
      store->CloseDeviceKey(key);
      flags.push_back(first);
    }
    return flags;
  }

  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(FrameWizardTest, EveryCardIsWalkedToItsCompletionAndLeavesFirstRun) {
  CVylControl& vyl = frame_->GetDeviceWrapper();
  ASSERT_GE(frame_->GetVideoWindowCount(), 2);
  CString active;
  frame_->GetConfigure()->GetActiveDevicePnpID(active);
  frame_->BuildDeviceWizard(FALSE);
  PumpWizard();
  ASSERT_TRUE(Linker().IsWizardActive());
  // The first device page has taken the head of the list already: it is the current window.
  std::vector<int> listed{frame_->GetCurrentWindowIndex()};
  for (int index : frame_->GetWizardDevices()) listed.push_back(index);
  ASSERT_GE(listed.size(), 2u);

  // The groups, card by card, as the table of standards gives them.
  std::vector<std::vector<int>> expected;
  std::vector<CString> names;
  for (int index : listed) {
    const int device = frame_->GetVideoWindow(index)->GetDeviceNumber();
    CardInfo card;
    ASSERT_TRUE(vyl.GetCardInfo(device, &card, true));
    names.push_back(wizard::WizardDeviceName(card));
    expected.push_back({95});
    expected.push_back({50});
    if (frame_->IsCurrentIdentCode(162) || frame_->IsCurrentIdentCode(607)) {
      INT slot1 = 0, slot2 = 0;
      if (vyl.IsSupportDualCAM(device) && vyl.GetCamSlotsExistence(device, &slot1, &slot2) && slot1 != 0)
        expected.push_back({168});
    }
    for (auto& group : StandardGroups(card)) expected.push_back(group);
    expected.push_back({89});
  }
  expected.push_back({95});
  ASSERT_EQ(Linker().GetWizardSequence(), expected);

  // The walk: the device page, then every group skipped to the completion page, Finish.
  std::vector<CString> shown;
  for (int step = 0; step < 200 && Linker().IsWizardActive(); ++step) {
    const int page = Linker().GetActivePageId();
    if (page == 95) {
      CString name;
      auto* devicePage = dynamic_cast<CSettingWizardDevicePage*>(Linker().GetActivePage());
      ASSERT_NE(devicePage, nullptr);
      if (CWnd* label = frame_->GetDlgItem(3827); label != nullptr && devicePage->Device() != -1) {
        label->GetWindowText(name);
        shown.push_back(name);
        EXPECT_EQ(frame_->GetCurrentWindowIndex(), listed[shown.size() - 1]) << "the device page makes its device current";
        Press(3812);
      } else {
        Press(3814);  // the last device page: only Finish
      }
    } else if (page == 89) {
      Press(3814);
    } else {
      Press(3813);
    }
  }
  EXPECT_FALSE(Linker().IsWizardActive());
  EXPECT_EQ(shown, names);
  for (BOOL flag : FirstRunFlags()) EXPECT_EQ(flag, 0) << "a device still in first-run state would be asked about";
  // The wizard ends on the active device.
  EXPECT_EQ(vyl.GetDeviceDisplayName(frame_->GetCurrentDeviceId()), active);
}

// The start-up road: the device-choice page first; its Next appends the devices' groups to the
// running wizard (no question: the wizard already runs) and moves on to the first device.
TEST_F(FrameWizardTest, TheDeviceChoicePageLeadsOnToTheDevicesGroups) {
  frame_->StartDeviceChoiceWizard(FALSE);
  PumpWizard();
  ASSERT_TRUE(Linker().IsWizardActive());
  ASSERT_EQ(Linker().GetActivePageId(), 36);
  Press(3812);
  ASSERT_TRUE(Linker().IsWizardActive()) << "the wizard ended on the device-choice page";
  const auto sequence = Linker().GetWizardSequence();
  ASSERT_GE(sequence.size(), 3u);
  EXPECT_EQ(sequence.front(), std::vector<int>{36});
  EXPECT_TRUE(sequence[1] == std::vector<int>{95} || sequence[1] == std::vector<int>{50});
  EXPECT_EQ(Linker().GetActivePageId(), sequence[1][0]);
}

// "Do not show this again" ticked on the set-up question and Yes: the wizard runs over the devices
// still to be set up, and once it ends, however far it went, no device is left in first-run state,
// so the next start asks nothing (it asked again at every start). The start-up thread's own
// question, posted once the box closes, must not come as a second one while the wizard runs or
// after it set every device up (it did in about one run of three).
TEST_F(FrameWizardTest, NotAgainTickedWithYesKeepsTheNextStartFromAsking) {
  frame_->SetUnattended(false);
  static CMainFrame* frame = nullptr;
  static int asked = 0, ticked = 0;
  static HWND seen = nullptr;
  frame = frame_.get();
  asked = ticked = 0;
  seen = nullptr;
  // The first question ticked and answered Yes; one asked again is answered No, unticked. A box
  // still open on a later tick is the same question: its answer is sent again (one posted while
  // the box was still opening is not taken), and it is counted once.
  ::SetTimer(frame_->m_hWnd, 4715, 10, [](HWND window, UINT, UINT_PTR, DWORD) {
    CMessageBox* box = frame->GetOpenMessageBox();
    if (box == nullptr) return;
    if (box->m_hWnd != seen) {
      seen = box->m_hWnd;
      ++asked;
      if (CWnd* check = box->GetDlgItem(CMessageBox::kCheckBoxId); check != nullptr && asked == 1) {
        check->SendMessage(BM_SETCHECK, BST_CHECKED);
        ++ticked;
      }
    }
    ::PostMessageW(window, WM_CONTROL_NOTIFY, 3024, asked == 1 ? 6 : 7);
  });
  frame_->BuildDeviceWizard(TRUE);
  PumpWizard();
  ASSERT_EQ(asked, 1);
  ASSERT_EQ(ticked, 1) << "the question offers \"Do not show this again\"";
  ASSERT_TRUE(Linker().IsWizardActive()) << "Yes runs the wizard";
  ASSERT_GE(frame_->GetWizardDevices().size(), 1u) << "the wizard lists the devices still to be set up";
  Press(3812);  // past the first device page, then the wizard is left
  Linker().EndWizard();
  PumpWizard();
  ::KillTimer(frame_->m_hWnd, 4715);
  EXPECT_EQ(asked, 1) << "the question came back as the wizard ended";
  const std::vector<BOOL> flags = FirstRunFlags();
  ASSERT_FALSE(flags.empty());
  for (BOOL flag : flags) EXPECT_EQ(flag, 0) << "a device left in first-run state brings the question back";
}

// A device left before its completion page keeps its flag and is offered again.
TEST_F(FrameWizardTest, ADeviceLeftMidwayStaysInFirstRun) {
  frame_->BuildDeviceWizard(FALSE);
  PumpWizard();
  ASSERT_TRUE(Linker().IsWizardActive());
  Press(3812);  // past the first device page
  Linker().EndWizard();
  PumpWizard();
  const std::vector<BOOL> flags = FirstRunFlags();
  ASSERT_FALSE(flags.empty());
  for (BOOL flag : flags) EXPECT_EQ(flag, 1);
}

// The device a device page leaves behind is stopped and hidden: its picture, left shown, was the
// main window's first child and took the next page's focus, so the remote's keys went nowhere.
TEST_F(FrameWizardTest, TheNextDevicesPageTakesTheFocusFromTheDeviceLeftBehind) {
  frame_->BuildDeviceWizard(FALSE);
  PumpWizard();
  ASSERT_TRUE(Linker().IsWizardActive());
  const int first = frame_->GetCurrentWindowIndex();
  RECT client{};
  ::GetClientRect(frame_->m_hWnd, &client);
  // The first device (an analog board) plays, as after its scan.
  ASSERT_EQ(frame_->ChangeInputSource(&client, 1, 1, 0, 1), 1);
  PumpWizard();
  for (int step = 0; step < 40 && Linker().IsWizardActive() && frame_->GetCurrentWindowIndex() == first; ++step) {
    Press(Linker().GetActivePageId() == 89 ? 3814 : 3813);
  }
  ASSERT_TRUE(Linker().IsWizardActive());
  ASSERT_NE(frame_->GetCurrentWindowIndex(), first);
  EXPECT_EQ(Linker().GetActivePageId(), 95);
  CVideoWnd* left = frame_->GetVideoWindow(first);
  EXPECT_FALSE(left->IsWindowVisible()) << "the stopped picture stays on the page";
  EXPECT_EQ(left->GetState(), 1);
  CWnd* focus = CWnd::GetFocus();
  ASSERT_NE(focus, nullptr);
  for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) EXPECT_NE(focus, frame_->GetVideoWindow(i)) << i;
}

// Pumps as the program's loop does: the frame's accelerators first.
void PumpAsProgram(CWnd* frame) {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (CWnd::WalkPreTranslateTree(frame->m_hWnd, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// The device box of the device-choice page driven by the remote alone: Right reaches it from
// Next, OK opens its list, Up moves in it, Back closes it and stays on the page with the choice
// kept (the page went back, the command passing the open list by), OK takes the hot entry, and
// an open list closes as soon as the focus goes elsewhere (a box over it; the list stayed open,
// taking no keys, over every page after it).
TEST_F(FrameWizardTest, TheDeviceBoxOpensMovesTakesAndClosesByRemoteKeys) {
  constexpr UINT kRemoteKeyDown = 1225, kRemoteKeyUp = 1226;
  enum Remote { kBack = 13, kUp = 15, kRight = 17, kOk = 42 };
  CWnd* frame = frame_.get();
  auto remote = [&](int code) {
    ::PostMessageW(frame->m_hWnd, kRemoteKeyDown, static_cast<WPARAM>(code), 0);
    PumpAsProgram(frame);
    ::PostMessageW(frame->m_hWnd, kRemoteKeyUp, static_cast<WPARAM>(code), 0);
    PumpAsProgram(frame);
  };
  frame_->StartDeviceChoiceWizard(FALSE);
  PumpWizard();
  ASSERT_EQ(Linker().GetActivePageId(), 36);
  auto* box = dynamic_cast<CBitmapComboBox*>(frame_->GetDlgItem(3470));
  ASSERT_NE(box, nullptr);
  ASSERT_GE(box->GetCount(), 2);
  const int first = box->GetCurSel();
  // The box starts on the last entry or moves up from another.
  ASSERT_GE(first, 1) << "the active device is not the box's first entry";

  remote(kRight);
  ASSERT_EQ(CWnd::GetFocus(), box) << "Right from Next reaches the box";
  remote(kOk);
  ASSERT_TRUE(box->IsDroppedDown()) << "OK opens the list";
  remote(kUp);
  EXPECT_EQ(box->List()->GetCurSel(), first - 1);
  remote(kBack);
  ASSERT_EQ(Linker().GetActivePageId(), 36) << "Back on an open list leaves the page";
  ASSERT_EQ(frame_->GetDlgItem(3470), box);
  EXPECT_FALSE(box->IsDroppedDown()) << "Back closes the list";
  EXPECT_EQ(box->GetCurSel(), first) << "Back takes nothing";
  EXPECT_EQ(CWnd::GetFocus(), box);

  remote(kOk);
  ASSERT_TRUE(box->IsDroppedDown());
  remote(kUp);
  remote(kOk);
  EXPECT_FALSE(box->IsDroppedDown()) << "OK takes the hot entry and closes the list";
  EXPECT_EQ(box->GetCurSel(), first - 1);
  EXPECT_EQ(Linker().GetActivePageId(), 36);

  remote(kOk);
  ASSERT_TRUE(box->IsDroppedDown());
  frame_->SetFocus();  // as a box opened over the page takes it
  PumpAsProgram(frame);
  EXPECT_FALSE(box->IsDroppedDown()) << "the list stays open with the keys gone elsewhere";
  EXPECT_EQ(::FindWindowW(u"PopupList", nullptr), nullptr);
  EXPECT_EQ(box->GetCurSel(), first - 1);
}

}  // namespace

}  // namespace frame_wizard_test
