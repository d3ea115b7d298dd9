// The settings menus on the running main window over the virtual cards: the frame is their host,
// the renderer, restart and language choices reach it (the clock follows the language at once),
// the device choice rebuilds its video windows around the chosen main device, and the general
// menu's wizard button starts the device-choice wizard when several cards are loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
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
#include "player/data/program_infos.h"
#include "player/pages/scan/scan_host.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/pages/tv/watch/tv_host.h"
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

// The CAM page's word on slot 0 (DVB-T or DVB-C: the card's halves share that CAM) is the main
// window's CAM mode, which the dual-CAM source choice and the CAM standards read: a slot changed
// to DVB-S ends the sharing, and a slot set to DVB-T starts it, with no restart; the TV menu's
// question before an analog source on a shared-CAM card follows it too.
TEST_F(FrameMenuHostTest, TheCamPagesSlotChoiceIsTheFramesCamMode) {
  ASSERT_NE(Host(), nullptr);
  ITvHost* tv = static_cast<IPageFrame*>(frame_.get())->GetTvHost();
  ASSERT_NE(tv, nullptr);
  int window = -1;
  for (int i = 0; i < frame_->GetVideoWindowCount() && window < 0; ++i) {
    frame_->SetCurrentWindowIndex(&i);
    if (frame_->IsCurrentIdentCode(607)) window = i;
  }
  ASSERT_GE(window, 0) << "the sample cards hold a dual-CAM card with a window";
  struct Case {
    const char* what;
    int before;
    bool told;
    int after;
  };
  constexpr Case kCases[] = {
      {"DVB-T in slot 0 starts the sharing", 0, true, 1},
      {"DVB-S in slot 0 ends it", 1, false, 0},
      {"told again, it stays", 1, true, 1},
  };
  for (const Case& c : kCases) {
    frame_->SetCamModeFlag(c.before);
    Host()->SetCamTerrestrialFlag(c.told);
    EXPECT_EQ(frame_->GetCamModeFlag(), c.after) << c.what;
    EXPECT_EQ(tv->IsSharedCamMode(), c.after == 1) << c.what << ": the TV menu asks the same";
    if (c.after == 0) continue;  // an analog source is not asked of this digital card
    // While the halves share the CAM, an analog choice on the card takes its DVB-T side.
    int type = 1, index = 0;
    frame_->SelectSourceForCamCard(&type, &index);
    EXPECT_EQ(type, 5) << c.what;
  }
}

// The analog signal page (reached from the settings menus) moves the playing window to the list
// of a newly stored signal type through the scan host: the current window steps through it.
TEST_F(FrameMenuHostTest, TheScanHostGivesTheCurrentWindowItsProgramList) {
  IScanHost* scan = static_cast<IPageFrame*>(frame_.get())->GetScanHost();
  ASSERT_NE(scan, nullptr);
  CVideoWnd* window = frame_->GetCurrentVideoWndObject();
  ASSERT_NE(window, nullptr);
  KORVAN::PROGRAM::ProgramInfos* kept = window->programList;
  KORVAN::PROGRAM::ProgramInfos list(CString(u"PI_1_1_2.xml"));
  scan->SetCurrentProgramList(&list);
  EXPECT_EQ(window->programList, &list);
  scan->SetCurrentProgramList(nullptr);
  EXPECT_EQ(window->programList, nullptr);
  window->programList = kept;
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

// The language picked on the options page is the clock's at once, not after a restart: the top
// bar's date and time are written the new language's way on the window that keeps running.
TEST_F(FrameMenuHostTest, TheClockFollowsALanguageChangeAtOnce) {
  struct Case {
    int language;
    const char* pattern;  // ICU's date and time of the language
  };
  const Case kCases[] = {
      {1031, R"(\d{2}\.\d{2}\.\d{4}, \d{2}:\d{2}:\d{2})"},
      {1033, R"([A-Z][a-z]{2} \d{1,2}, \d{4}, \d{1,2}:\d{2}:\d{2} [AP]M)"},
  };
  for (const Case& c : kCases) {
    ASSERT_TRUE(Linker().ActivatePage(33, nullptr));  // the general menu, shown again after OK
    ASSERT_TRUE(Linker().ActivatePage(37, nullptr));
    auto* box = dynamic_cast<CBitmapComboBox*>(frame_->GetDlgItem(3610));
    ASSERT_NE(box, nullptr);
    int item = -1;
    for (int i = 0; i < box->GetCount(); ++i)
      if (static_cast<int>(box->GetItemData(i)) == c.language) item = i;
    ASSERT_GE(item, 0) << c.language << " is offered";
    box->SetCurSel(item);
    Press(3309);  // OK
    EXPECT_EQ(frame_->GetCurrentLanguage(), c.language);
    CVylPage* page = Linker().GetActivePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPageId(), 33);
    std::u16string clock = page->GetClockText().GetString();
    for (char16_t& ch : clock) ch = ch == u'\u202F' ? u' ' : ch;  // ICU's narrow space before PM
    const std::string shown = CString(clock.c_str()).ToUtf8();
    EXPECT_TRUE(std::regex_match(shown, std::regex(c.pattern))) << c.language << ": " << shown;
  }
}

}  // namespace

}  // namespace frame_menu_host_test
