// The multi-channel preview and the audio choice on the running main window over the virtual
// DVB-T card: the channel keys on a preview window step through the multiplex's services; a
// display change rebuilds the preview as a whole; a track chosen during a timed recording
// outlives the recording's end.
#include <gtest/gtest.h>

#include <vector>

#include "platform/user/message.h"
#include "player/device/control/controllayer.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/ui/pages/vyl_page.h"

namespace frame_preview_test {

using KORVAN::CONTROL::kInputDVBT;
using KORVAN::PROGRAM::BaseProgramInfo;

namespace {

CVylPage* MakePage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

class FramePreviewTest : public DvbtFrameTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpHome("shellpreview", &MakePage)); }

  // The DVB-T window on the first program of the card's first multiplex.
  void StartWatching() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
    const RECT rect{0, 0, 640, 360};
    ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
    PumpFrame();
  }

  // The multi-channel preview with `n` windows in a row under the picture; `first` receives the
  // index of the first preview window.
  void StartMultiChannelPreview(int n, int* first) {
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    *first = frame_->GetVideoWindowCount();
    std::vector<RECT> row;
    for (int j = 0; j < n; ++j) row.push_back(RECT{j * 160, 400, j * 160 + 150, 520});
    frame_->Toggle1TMP(n, &row);
    ASSERT_TRUE(frame_->Is1TMPActive());
    ASSERT_EQ(frame_->GetVideoWindowCount(), *first + n);
    ASSERT_TRUE(Window().subPrograms);
    ASSERT_GE(Window().subPrograms->size(), 2u) << "the multiplex has several pictures";
  }

  HWND SlotWindow(int slot) {
    HWND window = nullptr;
    frame_->GetDeviceWrapper().GetControllayer()->Get1TMPChildWindow(device_, slot, &window);
    return window;
  }
};

}  // namespace

// Up and down on a preview window walk the multiplex's services with wrap-around and leave the
// main picture's programme alone.
TEST_F(FramePreviewTest, ChannelStepsOnAPreviewWindowWalkTheMultiplexsServices) {
  int first = -1;
  ASSERT_NO_FATAL_FAILURE(StartMultiChannelPreview(2, &first));
  const int uid = frame_->GetCurrentChannelUid();
  CVideoWnd& preview = *frame_->GetVideoWindow(first);
  const int count = static_cast<int>(preview.subPrograms->size());
  frame_->SetCurrentWindowIndex(&first);
  struct Case {
    const char* name;
    int from;
    bool up;
    int to;
  };
  const Case kCases[] = {
      {"up", 0, true, 1},
      {"up from the last wraps to the first", count - 1, true, 0},
      {"down", 1, false, 0},
      {"down from the first wraps to the last", 0, false, count - 1},
  };
  for (const Case& c : kCases) {
    preview.selectedSubProgram = c.from;
    EXPECT_EQ(c.up ? frame_->ChannelUp() : frame_->ChannelDown(), 1) << c.name;
    EXPECT_EQ(preview.selectedSubProgram, c.to) << c.name;
    EXPECT_EQ(preview.multiChannelReleased, 0) << c.name;
  }
  // A full round comes back to where it started.
  const int start = preview.selectedSubProgram;
  for (int i = 0; i < count; ++i) ASSERT_EQ(frame_->ChannelUp(), 1) << i;
  EXPECT_EQ(preview.selectedSubProgram, start);
  EXPECT_EQ(preview.GetState(), 7);
  frame_->SetCurrentWindowIndex(&window_);
  EXPECT_EQ(frame_->GetCurrentChannelUid(), uid) << "the main picture stays on its programme";
  frame_->Toggle1TMP(0, nullptr);
  frame_->StopCurrentState();
}

// A display change stops the preview's device and builds it again: the main picture and every
// slot draw through renderers made after the change, each window keeps its service, and the window
// that was current is current again and the only one heard.
TEST_F(FramePreviewTest, ADisplayChangeRebuildsTheMultiChannelPreviewAsAWhole) {
  int first = -1;
  ASSERT_NO_FATAL_FAILURE(StartMultiChannelPreview(2, &first));
  const int current = first + 1;
  frame_->SetCurrentWindowIndex(&current);
  std::vector<int> shown;
  std::vector<HWND> slots;
  for (int j = 0; j < 2; ++j) {
    CVideoWnd& preview = *frame_->GetVideoWindow(first + j);
    shown.push_back(preview.selectedSubProgram);
    slots.push_back(SlotWindow(preview.GetSubProgramSlot()));
    ASSERT_NE(slots.back(), nullptr) << j;
  }
  const auto before = Window().subPrograms;
  const int mainState = Window().GetState();

  ::SendMessageW(frame_->m_hWnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 720));
  PumpFrame();

  EXPECT_TRUE(frame_->Is1TMPActive());
  EXPECT_EQ(frame_->GetVideoWindowCount(), first + 2);
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), current);
  EXPECT_EQ(Window().GetState(), mainState);
  ASSERT_TRUE(Window().subPrograms);
  EXPECT_NE(Window().subPrograms, before) << "the services were read again from the rebuilt device";
  EXPECT_EQ(Window().subPrograms->size(), before->size());
  for (int j = 0; j < 2; ++j) {
    CVideoWnd& preview = *frame_->GetVideoWindow(first + j);
    EXPECT_EQ(preview.GetState(), 7) << j;
    EXPECT_EQ(preview.subPrograms, Window().subPrograms) << j;
    EXPECT_EQ(preview.selectedSubProgram, shown[static_cast<size_t>(j)]) << j;
    const HWND slot = SlotWindow(preview.GetSubProgramSlot());
    EXPECT_NE(slot, nullptr) << j;
    EXPECT_NE(slot, slots[static_cast<size_t>(j)]) << "a slot made after the change, " << j;
    EXPECT_TRUE(::IsChild(preview.m_hWnd, slot)) << "drawing into its own window, " << j;
    // Only the current window is heard, as the main output is.
    int mute = -1;
    EXPECT_TRUE(preview.GetMute(&mute)) << j;
    EXPECT_EQ(mute, first + j == current ? frame_->GetMainMute() : 1) << j;
  }
  frame_->Toggle1TMP(0, nullptr);
  frame_->StopCurrentState();
}

// A timed recording keeps the programme's audio to put back when it ends; a track the viewer
// chooses while it records is theirs, and the end leaves it.
TEST_F(FramePreviewTest, ATrackChosenDuringATimedRecordingOutlivesItsEnd) {
  ASSERT_NO_FATAL_FAILURE(StartWatching());
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, nullptr, -1), 1);
  ASSERT_EQ(Window().GetState(), 3);
  BaseProgramInfo* program = Window().programList->Find(static_cast<LONG>(Window().currentUid), TRUE);
  ASSERT_NE(program, nullptr);
  // As the schedule's start leaves the window.
  Window().retuneAfterRecording = 1;
  Window().audioModeToRestore = static_cast<int>(program->GetAudioMode());

  frame_->NextAudio();
  PumpFrame();
  const LONG chosenMode = program->GetAudioMode();
  const LONG chosenPid = program->GetSelectAudio();
  ASSERT_NE(chosenMode, Window().audioModeToRestore) << "the service has two tracks";

  ASSERT_EQ(frame_->StartPreview(&rect), 1);
  PumpFrame();
  EXPECT_EQ(program->GetAudioMode(), chosenMode);
  EXPECT_EQ(program->GetSelectAudio(), chosenPid);
  INT pid = 0;
  ASSERT_TRUE(frame_->GetDeviceWrapper().GetControllayer()->GetAudioPID(device_, &pid));
  EXPECT_EQ(pid, chosenPid) << "the device plays the chosen track";
  frame_->StopCurrentState();
}

// A window whose programme has left the list still steps its audio (the device alone).
TEST_F(FramePreviewTest, NextAudioOnAProgrammeGoneFromTheListStepsTheDeviceAlone) {
  ASSERT_NO_FATAL_FAILURE(StartWatching());
  const int kept = Window().currentUid;
  Window().currentUid = 9999;
  INT before = 0, after = 0;
  CVylControl& vyl = frame_->GetDeviceWrapper();
  ASSERT_TRUE(vyl.GetControllayer()->GetAudioPID(device_, &before));
  EXPECT_NO_THROW(frame_->NextAudio());
  ASSERT_TRUE(vyl.GetControllayer()->GetAudioPID(device_, &after));
  EXPECT_NE(after, before);
  Window().currentUid = kept;
  frame_->StopCurrentState();
}

}  // namespace frame_preview_test
