// The settings menus on the running main window over the virtual cards: the frame is their host,
// the renderer and restart choices reach it, the device choice rebuilds its video windows around
// the chosen main device, and the general menu's wizard button starts the device-choice wizard
// when several cards are loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/shell/main_frame.h"
#include "player/shell/tests/frame_test_process.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/lists/check_list.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace frame_menu_host_test {

namespace {

void PumpMenuHost() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

CVylPage* MakeMenuHostPage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

class FrameMenuHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpFrameTestProcess(); }

  void SetUp() override {
    static int tests = 0;
    const std::filesystem::path home = MakeProcessHome("shellmenus" + std::to_string(++tests));
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    ASSERT_TRUE(factory_.Register("CMainPage", &MakeMenuHostPage));
    RegisterSettingsGeneralPages(factory_);
    ASSERT_TRUE(StartUnattendedFrame(&frame_, &factory_, PumpMenuHost));
  }
  void TearDown() override {
    frame_.reset();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
  }
  ISettingsMenuHost* Host() { return dynamic_cast<ISettingsMenuHost*>(static_cast<IPageFrame*>(frame_.get())); }
  CPageLinker& Linker() { return *frame_->GetPageLinker(); }
  void Press(int id) {
    Linker().GetActivePage()->OnCtrl(static_cast<UINT>(id));
    PumpMenuHost();
  }

  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(FrameMenuHostTest, TheRendererAndRestartChoicesReachTheFrame) {
  ASSERT_NE(Host(), nullptr);
  Host()->SetRenderMode(4);
  EXPECT_EQ(frame_->GetVideoRenderMode(), 4);
  EXPECT_EQ(Host()->GetRenderMode(), 4);
  EXPECT_EQ(frame_->GetRestartFlag(), 0);
  Host()->SetRestart(true);
  EXPECT_EQ(frame_->GetRestartFlag(), 1);
}

TEST_F(FrameMenuHostTest, TheDeviceChoiceRebuildsTheWindowsAroundTheChosenDevice) {
  CVylControl& vyl = frame_->GetDeviceWrapper();
  ASSERT_GE(vyl.GetDeviceCount(), 2);
  ASSERT_TRUE(Linker().ActivatePage(36, nullptr));
  auto* combo = dynamic_cast<CBitmapComboBox*>(frame_->GetDlgItem(3470));
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->GetCount(), 2);
  // A main device other than the current one.
  int item = 0;
  while (item < combo->GetCount() && static_cast<int>(combo->GetItemData(item)) == frame_->GetCurrentDeviceId()) ++item;
  ASSERT_LT(item, combo->GetCount());
  const int chosen = static_cast<int>(combo->GetItemData(item));
  combo->SetCurSel(item);
  LRESULT handled = 0;
  Linker().GetActivePage()->OnMessage(WM_COMMAND, MAKEWPARAM(3470, CBN_SELCHANGE), 0, &handled);
  // Every card starts as a picture-in-picture device: untick them, the chosen one runs alone.
  auto* list = dynamic_cast<CCheckList*>(frame_->GetDlgItem(3472));
  ASSERT_NE(list, nullptr);
  for (int row = 0; row < list->GetItemCount(); ++row) list->SetCheck(row, 0);
  Press(3467);
  EXPECT_EQ(frame_->GetVideoWindowCount(), 1);
  EXPECT_EQ(frame_->GetCurrentDeviceId(), chosen);
  CString active;
  frame_->GetConfigure()->GetActiveDevicePnpID(active);
  EXPECT_EQ(active, vyl.GetDeviceDisplayName(chosen));
  CVylConfigure* store = frame_->GetConfigure();
  for (int d = 0; d < vyl.GetDeviceCount(); ++d) {
    CVylRegKey* key = store->OpenDeviceKey(vyl.GetDeviceDisplayName(d));
    if (key == nullptr) continue;
    BOOL pip = 0;
    store->GetIsPipDevice(key, pip);
    store->CloseDeviceKey(key);
    if (d == chosen || vyl.GetDeviceDisplayName(d) == vyl.GetDeviceDisplayName(chosen)) {
      EXPECT_EQ(pip, 1) << d;
    } else {
      EXPECT_EQ(pip, 0) << d;
    }
  }
}

TEST_F(FrameMenuHostTest, TheWizardAgainStartsTheDeviceChoiceWithSeveralCards) {
  ASSERT_TRUE(Linker().ActivatePage(33, nullptr));
  Press(3838);
  ASSERT_TRUE(Linker().IsWizardActive());
  const auto sequence = Linker().GetWizardSequence();
  ASSERT_FALSE(sequence.empty());
  EXPECT_EQ(sequence.front(), std::vector<int>{36});
  CVylControl& vyl = frame_->GetDeviceWrapper();
  CVylConfigure* store = frame_->GetConfigure();
  for (int d = 0; d < vyl.GetDeviceCount(); ++d) {
    CVylRegKey* key = store->OpenDeviceKey(vyl.GetDeviceDisplayName(d));
    if (key == nullptr) continue;  // a combined card's second function has none of its own
    BOOL first = 0;
    EXPECT_EQ(store->GetIsFirstRun(key, first), ERROR_SUCCESS);
    EXPECT_EQ(first, 1);
    store->CloseDeviceKey(key);
  }
}

}  // namespace

}  // namespace frame_menu_host_test
