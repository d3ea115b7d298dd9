// The question a source without programs asks, on the main window over the virtual DVB-T card
// with the scan pages the program builds: Yes shows the scanning page, and the scan's own source
// change asks nothing more.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/eventually.h"
#include "platform/user/message.h"
#include "platform/win32/clock.h"
#include "player/device/control/input_types.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/shell/main_frame.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace scan_question_frame_test {

using KORVAN::CONTROL::kInputDVBT;

namespace {

CVylPage* MakePage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

class ScanQuestionFrameTest : public DvbtFrameTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpHome("scanquestion", &MakePage)); }
};

}  // namespace

// Yes to the question opens the scan page, whose scan changes to its source: that change asks
// nothing more (it asked again under the scan page, on and on, while the scan ran hidden below).
TEST_F(ScanQuestionFrameTest, YesToTheScanQuestionShowsTheScanningPageAndAsksOnce) {
  RegisterScanPages(factory_);
  ASSERT_NO_FATAL_FAILURE(Start());
  frame_->SetUnattended(false);
  static CMainFrame* frame = nullptr;
  static int asked = 0;
  frame = frame_.get();
  asked = 0;
  // The scan question is answered Yes the first time and No after (a Yes each time would nest
  // the boxes without end); any other question No.
  ::SetTimer(frame_->m_hWnd, 4714, 10, [](HWND window, UINT, UINT_PTR, DWORD) {
    CMessageBox* box = frame->GetOpenMessageBox();
    if (box == nullptr) return;
    const bool scan = box->GetText().Find(u"Scan for channels now?") >= 0;
    if (scan) ++asked;
    ::PostMessageW(window, WM_CONTROL_NOTIFY, 3024, scan && asked == 1 ? 6 : 7);
  });
  {
    // The card's region, as the wizard's region page stores it: Germany's channel plan to scan.
    CVylRegKey* key = frame_->GetConfigure()->OpenDeviceKey(frame_->GetCurrentDeviceName());
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(frame_->GetConfigure()->SetCountryCode(key, 49), ERROR_SUCCESS);
    frame_->GetConfigure()->CloseDeviceKey(key);
  }
  const RECT rect{0, 0, 640, 360};
  CPageLinker* linker = frame_->GetPageLinker();
  frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 1);
  CFreqScanPage* scan = nullptr;
  std::string pages;
  ASSERT_TRUE(Eventually([&] {
    PumpFrame();
    if (pages.empty() || pages.substr(pages.rfind(' ') + 1) != std::to_string(linker->GetActivePageId()))
      pages += " " + std::to_string(linker->GetActivePageId());
    scan = dynamic_cast<CFreqScanPage*>(linker->GetActivePage());
    return scan != nullptr && scan->IsScanning();
  }, 20000)) << "the scan page scans; asked " << asked << ", pages" << pages;
  for (int i = 0; i < 50; ++i) {  // a while of the scan, as a person watches it
    PumpFrame();
    Sleep(20);
  }
  ::KillTimer(frame_->m_hWnd, 4714);
  EXPECT_EQ(asked, 1) << "asked once";
  EXPECT_EQ(linker->GetActivePageId(), 48) << "the DVB-T scan page is shown";
  EXPECT_EQ(frame_->GetOpenMessageBox(), nullptr);
  scan = dynamic_cast<CFreqScanPage*>(linker->GetActivePage());
  ASSERT_NE(scan, nullptr);
  scan->OnCtrl(3164);  // stop
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return !scan->IsScanning();
  }, 60000)) << "the scan stops";
}

}  // namespace scan_question_frame_test
