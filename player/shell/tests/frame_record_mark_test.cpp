// The recording's blinking mark on the running main window over the virtual DVB-T card: Record
// over time-shifted live TV shows the mark over the picture the recording's graph draws, not on
// a renderer window that graph left behind.
#include <gtest/gtest.h>

#include "platform/testing/eventually.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/device/control/controllayer.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/shell/video/video_overlays.h"
#include "player/ui/pages/vyl_page.h"

namespace frame_record_mark_test {

using KORVAN::CONTROL::kInputDVBT;

namespace {

CVylPage* MakePage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

class FrameRecordMarkTest : public DvbtFrameTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpHome("shellrecordmark", &MakePage)); }

  // The window the device's renderer draws the picture into now.
  HWND Renderer() { return frame_->GetDeviceWrapper().GetVideoWindow(device_); }

  // Whether the mark is shown, on the renderer that draws the picture now.
  bool MarkOverPicture() {
    PumpFrame();
    COsdWnd* mark = Window().GetMarkWnd();
    if (mark == nullptr || mark->GetSafeHwnd() == nullptr || !IsWindow(mark->GetSafeHwnd())) return false;
    HWND renderer = Renderer();
    HWND picture = renderer != nullptr && IsWindow(renderer) ? renderer : Window().GetSafeHwnd();
    return GetParent(mark->GetSafeHwnd()) == picture && IsWindowVisible(picture) &&
           IsWindowVisible(mark->GetSafeHwnd());
  }
};

}  // namespace

// Record, as the Record key starts it over time-shifted live TV: the graph that records brings
// its own renderer window, and the mark blinks over that one.
TEST_F(FrameRecordMarkTest, RecordOverTimeshiftShowsTheMarkOverTheRecordingsPicture) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
  frame_->ShowWindow(SW_SHOW);  // as the program shows it; the test start leaves it hidden
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  PumpFrame();
  ASSERT_EQ(frame_->StartTimeshift(&rect), 1);
  PumpFrame();
  const HWND timeshiftRenderer = Renderer();

  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, nullptr, -1), 1);
  ASSERT_EQ(Window().GetState(), 3);
  ASSERT_NE(Window().GetMarkWnd(), nullptr) << "the recording shows its mark";
  EXPECT_TRUE(Eventually([this] { return MarkOverPicture(); }))
      << "time-shift renderer " << timeshiftRenderer << ", now " << Renderer() << ", mark's parent "
      << (Window().GetMarkWnd() != nullptr ? GetParent(Window().GetMarkWnd()->GetSafeHwnd()) : nullptr)
      << ", renderer shown " << IsWindowVisible(Renderer());
  // It keeps blinking there: hidden, then shown again over the same picture.
  EXPECT_TRUE(Eventually([this] {
    PumpFrame();
    return Window().GetMarkWnd() != nullptr && !IsWindowVisible(Window().GetMarkWnd()->GetSafeHwnd());
  }));
  EXPECT_TRUE(Eventually([this] { return MarkOverPicture(); }));

  // The graph's renderer window made again while it records, as a late graph change does: the
  // window the mark lay on goes, and the mark with it.
  const HWND recordRenderer = Renderer();
  auto* layer = frame_->GetDeviceWrapper().GetControllayer();
  ASSERT_TRUE(layer->SetVideoWindow(device_, nullptr));
  ASSERT_TRUE(layer->SetVideoWindow(device_, Window().GetSafeHwnd()));
  ASSERT_NE(Renderer(), recordRenderer) << "the renderer has a new window";
  EXPECT_TRUE(Eventually([this] { return MarkOverPicture(); })) << "the mark is back over the picture";
  frame_->StopCurrentState();
}

}  // namespace frame_record_mark_test
