// The window watched, on the running main window over the virtual DVB-T card: the channel
// watched when the viewer closes the player is the one the next start tunes; the audio key steps
// the audio of whatever the current window plays: live TV's track by the remote's key, a preview
// window's own service, a window without a programme list, a DVD's streams; the audio channel of
// a window playing a file; the caption toggle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dshow/core/dvd_interfaces.h"
#include "platform/testing/run_command.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/device/control/controllayer.h"
#include "player/shell/program/player_pages.h"
#include "player/shell/shell_messages.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"
#include "player/ui/pages/vyl_page.h"

namespace frame_watch_test {

using KORVAN::CONTROL::kInputDVBT;
using KORVAN::PROGRAM::BaseProgramInfo;

namespace {

CVylPage* MakePage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

const RECT kPictureRect{0, 0, 640, 360};

class FrameWatchTest : public DvbtFrameTest {
 protected:
  void SetUp() override {
    // The program's pages over a plain main page: live TV takes the remote's keys.
    RegisterPlayerPages(factory_);
    ASSERT_NO_FATAL_FAILURE(SetUpHome("shellwatch", &MakePage));
  }

  // A key of the remote, pressed and let go, as the remote-control service posts it.
  void RemoteKey(int code) {
    ::PostMessageW(frame_->m_hWnd, WM_REMOTE_KEYDOWN, static_cast<WPARAM>(code), 0);
    ::PostMessageW(frame_->m_hWnd, WM_REMOTE_KEYUP, static_cast<WPARAM>(code), 0);
    PumpFrame();
  }

  // The DVB-T window on its stored list's last channel, as choosing DVB-T gives it.
  void WatchDvbt() {
    ASSERT_EQ(frame_->ChangeInputSource(&kPictureRect, kInputDVBT, 1, 0, 0), 1);
    PumpFrame();
  }

  // A disc of one title, long enough to outlast the presses, with `streams` MPEG audio streams of
  // tones, as dvdauthor writes it; `folder` receives its VIDEO_TS folder.
  void MakeDvd(const std::string& name, int streams, std::filesystem::path* folder) {
    const std::filesystem::path work = home_ / "discs" / name;
    std::filesystem::create_directories(work);
    std::string inputs, maps, audio;
    for (int i = 0; i < streams; ++i) {
      inputs += " -f lavfi -i sine=frequency=" + std::to_string(440 * (i + 1)) + ":sample_rate=48000";
      maps += " -map " + std::to_string(i + 1) + ":a";
      audio += "<audio format=\"mp2\"/>";
    }
    const std::string make = "cd '" + work.string() +
                             "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001" + inputs +
                             " -t 30 -map 0:v" + maps +
                             " -target ntsc-dvd -b:v 600k -c:a mp2 -ac 2 -b:a 128k title.mpg && printf '%s' "
                             "'<dvdauthor dest=\"DVD\"><vmgm><fpc>jump title 1;</fpc></vmgm><titleset><titles>"
                             "<video format=\"ntsc\" aspect=\"4:3\"/>" +
                             audio +
                             "<pgc><vob file=\"title.mpg\"/></pgc></titles></titleset></dvdauthor>' > dvd.xml && "
                             "VIDEO_FORMAT=NTSC dvdauthor -x dvd.xml > dvdauthor.log 2>&1 && echo made";
    ASSERT_EQ(RunCommand(make), "made\n") << make;
    *folder = work / "DVD" / "VIDEO_TS";
  }

  // The DVD in `folder` playing in the DVB-T window, its navigator reporting `streams` audio
  // streams once it plays the title.
  void PlayDvd(const std::filesystem::path& folder, ULONG streams) {
    ASSERT_EQ(frame_->StartDvdPlayback(&kPictureRect, CString(folder.u16string().c_str())), 1) << folder;
    ASSERT_EQ(Window().GetState(), 8);
    IDvdInfo2* info = frame_->GetDvdInfo();
    ASSERT_NE(info, nullptr);
    ULONG available = 0, current = 0;
    ASSERT_TRUE(Eventually([&] {
      PumpFrame();
      return info->GetCurrentAudio(&available, &current) == S_OK && available == streams;
    }, 30000)) << "streams reported: " << available;
  }

  // The stream the DVD plays after each press of the audio key.
  std::vector<ULONG> DvdStreamsAfterPresses(int presses) {
    std::vector<ULONG> streams;
    for (int press = 0; press < presses; ++press) {
      frame_->NextAudio();
      PumpFrame();
      ULONG available = 0, current = 99;
      frame_->GetDvdInfo()->GetCurrentAudio(&available, &current);
      streams.push_back(current);
    }
    return streams;
  }
};

}  // namespace

// The viewer watches the second channel and closes the player with the window's close: the next
// start, choosing DVB-T, tunes that channel again, not the list's first.
TEST_F(FrameWatchTest, TheChannelWatchedIsKeptAcrossAClose) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
  ASSERT_NO_FATAL_FAILURE(WatchDvbt());
  ASSERT_EQ(frame_->GetCurrentChannelUid(), 1);
  ASSERT_EQ(frame_->ChannelUp(), 1);
  PumpFrame();
  const int watched = frame_->GetCurrentChannelUid();
  ASSERT_NE(watched, 1) << "the multiplex has a second service";
  const LONG watchedService = Window().programList->Find(static_cast<LONG>(watched), TRUE)->GetServiceId();

  ::SendMessageW(frame_->m_hWnd, WM_CLOSE, 0, 0);
  PumpFrame();
  ASSERT_FALSE(::IsWindow(frame_->m_hWnd));
  frame_.reset();
  window_ = -1;

  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WatchDvbt());
  EXPECT_EQ(frame_->GetCurrentChannelUid(), watched);
  ASSERT_NE(Window().programList, nullptr);
  EXPECT_EQ(Window().programList->Find(static_cast<LONG>(frame_->GetCurrentChannelUid()), TRUE)->GetServiceId(),
            watchedService);
  frame_->StopCurrentState();
}

// The remote's audio key (43) on live TV steps the watched window's programme to its next track,
// which the device plays, and round again.
TEST_F(FrameWatchTest, TheRemotesAudioKeyOnLiveTvStepsTheWatchedTrack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
  ASSERT_NO_FATAL_FAILURE(WatchDvbt());
  ASSERT_TRUE(frame_->GetPageLinker()->ActivatePage(3, nullptr));
  PumpFrame();
  BaseProgramInfo* program = Window().programList->Find(static_cast<LONG>(Window().currentUid), TRUE);
  ASSERT_NE(program, nullptr);
  auto* layer = frame_->GetDeviceWrapper().GetControllayer();
  INT first = 0;
  ASSERT_TRUE(layer->GetAudioPID(device_, &first));
  std::vector<INT> heard;
  for (int press = 0; press < 2; ++press) {
    RemoteKey(43);
    INT pid = 0;
    ASSERT_TRUE(layer->GetAudioPID(device_, &pid));
    EXPECT_EQ(program->GetSelectAudio(), pid) << press;
    heard.push_back(pid);
  }
  EXPECT_NE(heard[0], first) << "the first press steps to the other track";
  EXPECT_EQ(heard[1], first) << "the second comes back (the service has two)";
  frame_->GetPageLinker()->ReturnToFirstPage();
  PumpFrame();
  frame_->StopCurrentState();
}

// On a window of the multi-channel preview the audio key steps that window's own service to its
// next track, round to the first, and leaves the main picture's audio alone.
TEST_F(FrameWatchTest, TheAudioKeyOnAPreviewWindowStepsItsOwnService) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
  ASSERT_NO_FATAL_FAILURE(WatchDvbt());
  const int first = frame_->GetVideoWindowCount();
  const std::vector<RECT> row{RECT{0, 400, 150, 520}, RECT{160, 400, 310, 520}};
  frame_->Toggle1TMP(static_cast<int>(row.size()), &row);
  ASSERT_TRUE(frame_->Is1TMPActive());
  ASSERT_EQ(frame_->GetVideoWindowCount(), first + static_cast<int>(row.size()));
  auto* layer = frame_->GetDeviceWrapper().GetControllayer();
  INT mainPid = 0;
  ASSERT_TRUE(layer->GetAudioPID(device_, &mainPid));
  // A preview window whose service has several tracks.
  int chosen = -1, slot = -1, tracks = 0;
  for (int i = first; i < frame_->GetVideoWindowCount() && chosen < 0; ++i) {
    const int s = frame_->GetVideoWindow(i)->GetSubProgramSlot();
    INT count = 0;
    layer->Get1TMPAudioCount(device_, s, &count);
    if (count >= 2) {
      chosen = i;
      slot = s;
      tracks = count;
    }
  }
  ASSERT_GE(chosen, 0) << "no preview window's service has two tracks";
  frame_->SetCurrentWindowIndex(&chosen);
  ASSERT_EQ(frame_->GetCurrentState(), 7);
  INT start = -1;
  layer->Get1TMPAudioCurrentIndex(device_, slot, &start);
  ASSERT_GE(start, 0);
  std::vector<INT> steps;
  for (int press = 0; press < tracks; ++press) {
    frame_->NextAudio();
    PumpFrame();
    INT now = -1;
    layer->Get1TMPAudioCurrentIndex(device_, slot, &now);
    steps.push_back(now);
  }
  EXPECT_EQ(steps.front(), (start + 1) % tracks);
  EXPECT_EQ(steps.back(), start) << "a full round comes back";
  INT mainAfter = 0;
  ASSERT_TRUE(layer->GetAudioPID(device_, &mainAfter));
  EXPECT_EQ(mainAfter, mainPid) << "the main picture keeps its track";
  frame_->SetCurrentWindowIndex(&window_);
  frame_->Toggle1TMP(0, nullptr);
  frame_->StopCurrentState();
}

// A window without a programme list still steps its audio: the device alone.
TEST_F(FrameWatchTest, TheAudioKeyOnAWindowWithoutAListStepsTheDevice) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
  ASSERT_NO_FATAL_FAILURE(WatchDvbt());
  auto* list = Window().programList;
  Window().programList = nullptr;
  auto* layer = frame_->GetDeviceWrapper().GetControllayer();
  INT before = 0, after = 0;
  ASSERT_TRUE(layer->GetAudioPID(device_, &before));
  frame_->NextAudio();
  PumpFrame();
  ASSERT_TRUE(layer->GetAudioPID(device_, &after));
  Window().programList = list;
  EXPECT_NE(after, before);
  frame_->StopCurrentState();
}

// A window playing a file answers the audio channel -2 (not the device's).
TEST_F(FrameWatchTest, TheAudioChannelOfAWindowPlayingAFileIsMinusTwo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<std::u16string> files{
      std::filesystem::path(std::string(CORVEXA_SAMPLE_MUXES) + "/dvbt-474000.ts").u16string()};
  int code = -1;
  ASSERT_EQ(frame_->StartPlayback(&kPictureRect, files, nullptr, 0, nullptr, CString(), 0, 1, &code), 1);
  ASSERT_EQ(Window().GetState(), 5);
  int channel = 7;
  EXPECT_TRUE(static_cast<IPageFrame&>(*frame_).GetAudioChannel(channel));
  EXPECT_EQ(channel, -2);
  frame_->StopCurrentState();
}

// The pages' caption toggle inverts the current window's flag: any value set becomes 0, 0 becomes 1.
TEST_F(FrameWatchTest, TheCaptionToggleInvertsTheWindowsFlag) {
  ASSERT_NO_FATAL_FAILURE(Start());
  IPagePlayer* player = static_cast<IPageFrame&>(*frame_).GetPlayer();
  ASSERT_NE(player, nullptr);
  struct Case {
    int before, after;
  };
  constexpr Case kCases[] = {{0, 1}, {1, 0}, {2, 0}};
  for (const Case& c : kCases) {
    Window().subtitlesShown = c.before;
    player->ToggleCaptionFlag();
    EXPECT_EQ(Window().subtitlesShown, c.after) << "from " << c.before;
  }
}

// The audio key on a DVD steps to the next stream, round to the first: a disc of two streams
// alternates 1, 0, 1, 0; a disc of one keeps stream 0.
TEST_F(FrameWatchTest, TheAudioKeyOnADvdCyclesItsStreams) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* name;
    int streams;
    std::vector<ULONG> after;
  };
  const Case kCases[] = {{"two streams", 2, {1, 0, 1, 0}}, {"one stream", 1, {0, 0}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path folder;
    ASSERT_NO_FATAL_FAILURE(MakeDvd(c.name, c.streams, &folder));
    ASSERT_NO_FATAL_FAILURE(PlayDvd(folder, static_cast<ULONG>(c.streams)));
    EXPECT_EQ(DvdStreamsAfterPresses(static_cast<int>(c.after.size())), c.after);
    frame_->StopCurrentState();
  }
}

}  // namespace frame_watch_test
