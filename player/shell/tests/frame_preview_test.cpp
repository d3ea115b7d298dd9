// The multi-channel preview and the audio choice on the running main window over the virtual
// DVB-T card: the channel keys on a preview window step through the multiplex's services; a
// display change, or a channel step of the main picture onto another multiplex, rebuilds the
// preview as a whole; a track chosen during a timed recording outlives the recording's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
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

  // The sample catalogue with a second DVB-T multiplex on the DVB-T card, at `kHz`, carrying the
  // cable sample's single service; the sample catalogue is the virtual tuner's again at the end.
  void AddSecondMux(uint32_t kHz) {
    const std::string samples = CORVEXA_SAMPLE_MUXES;
    std::ifstream in(samples + "/virtual_tuners.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 0; (at = text.find("File=\"", at)) != std::string::npos; at += 6) text.insert(at + 6, samples + "/");
    const std::string first = "<Mux Standard=\"DVB-T\" Frequency=\"474000\"";
    const size_t at = text.find(first);
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(kHz) + "\" Bandwidth=\"8\" File=\"" + samples +
                        "/dvbc-346000.ts\" Strength=\"82\" Quality=\"91\"/>\n    ");
    const std::filesystem::path catalogue = home_ / "virtual_tuners.xml";
    std::ofstream(catalogue) << text;
    setenv("CORVEXA_VIRTUAL_TUNERS", catalogue.c_str(), 1);
    catalogueChanged_ = true;
  }
  void TearDown() override {
    DvbtFrameTest::TearDown();
    if (catalogueChanged_)
      setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
  }

  HWND SlotWindow(int slot) {
    HWND window = nullptr;
    frame_->GetDeviceWrapper().GetControllayer()->Get1TMPChildWindow(device_, slot, &window);
    return window;
  }

  bool catalogueChanged_ = false;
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

// A channel step of the main picture onto a programme of another multiplex rebuilds the preview:
// its windows show the new multiplex's services, not the old one's.
TEST_F(FramePreviewTest, AChannelStepOntoAnotherMultiplexRebuildsThePreviewsServices) {
  constexpr uint32_t kSecondMux = 482000;
  ASSERT_NO_FATAL_FAILURE(AddSecondMux(kSecondMux));
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<BaseProgramInfo> firstMux, secondMux;
  ASSERT_NO_FATAL_FAILURE(ScanMux(474000, &firstMux));
  ASSERT_NO_FATAL_FAILURE(ScanMux(kSecondMux, &secondMux));
  ASSERT_EQ(secondMux.size(), 1u);
  ASSERT_NE(secondMux[0].GetFrequency(FALSE), firstMux[0].GetFrequency(FALSE));
  // Channel 1 the first multiplex's first service, channel 2 the other multiplex's, then the rest.
  std::vector<BaseProgramInfo> order{firstMux[0], secondMux[0]};
  order.insert(order.end(), firstMux.begin() + 1, firstMux.end());
  std::vector<std::unique_ptr<BaseProgramInfo>> programs;
  for (size_t i = 0; i < order.size(); ++i) {
    programs.push_back(std::make_unique<BaseProgramInfo>(order[i]));
    programs.back()->SetUid(static_cast<LONG>(i + 1));
    programs.back()->SetEnable(1);
    programs.back()->SetChannelNumber(static_cast<LONG>(i + 1));
  }
  ASSERT_NO_FATAL_FAILURE(StoreDvbtList(std::move(programs)));
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
  PumpFrame();
  ASSERT_EQ(frame_->GetCurrentChannelUid(), 1);
  const int first = frame_->GetVideoWindowCount();
  std::vector<RECT> row{RECT{0, 400, 150, 520}, RECT{160, 400, 310, 520}};
  frame_->Toggle1TMP(2, &row);
  ASSERT_TRUE(frame_->Is1TMPActive());
  ASSERT_TRUE(Window().subPrograms);
  const auto before = Window().subPrograms;
  const auto holds = [](const std::vector<SubProgramInfo>& services, LONG number) {
    for (const SubProgramInfo& service : services)
      if (service.ProgramNumber == number) return true;
    return false;
  };
  ASSERT_TRUE(holds(*before, firstMux[0].GetServiceId()));

  frame_->SetCurrentWindowIndex(&window_);
  ASSERT_EQ(frame_->ChannelUp(), 1);
  PumpFrame();

  EXPECT_EQ(frame_->GetCurrentChannelUid(), 2);
  EXPECT_TRUE(frame_->Is1TMPActive());
  EXPECT_EQ(frame_->GetCurrentWindowIndex(), window_);
  ASSERT_TRUE(Window().subPrograms);
  EXPECT_NE(Window().subPrograms, before) << "the services were read from the new multiplex";
  EXPECT_TRUE(holds(*Window().subPrograms, secondMux[0].GetServiceId()));
  EXPECT_FALSE(holds(*Window().subPrograms, firstMux[0].GetServiceId())) << "none of the old multiplex's";
  for (int j = 0; j < 2; ++j) {
    CVideoWnd& preview = *frame_->GetVideoWindow(first + j);
    EXPECT_EQ(preview.GetState(), 7) << j;
    EXPECT_EQ(preview.subPrograms, Window().subPrograms) << j;
    ASSERT_GE(preview.selectedSubProgram, 0) << j;
    ASSERT_LT(preview.selectedSubProgram, static_cast<int>(Window().subPrograms->size())) << j;
    EXPECT_EQ((*Window().subPrograms)[static_cast<size_t>(preview.selectedSubProgram)].ProgramNumber,
              secondMux[0].GetServiceId())
        << j;
    const HWND slot = SlotWindow(preview.GetSubProgramSlot());
    EXPECT_NE(slot, nullptr) << j;
    EXPECT_TRUE(slot == nullptr || ::IsChild(preview.m_hWnd, slot)) << "drawing into its own window, " << j;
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
