// The device walk on the broker's real objects, continued: playback of recordings and the digital
// card from preview through record and time-shift to playback (device_walk_fixture.h).
#include "player/device/tests/walk/device_walk_fixture.h"
#include "player/device/playback_states.h"
#include "player/device/preview_state.h"
#include "player/device/record_states.h"

namespace {

using namespace device_walk;

// Playback of three recordings in the broker's playback object, the live analog picture beside
// it in a picture-in-picture window.
TEST_F(DeviceWalkTest, PlaybackOfThreeRecordingsWrapsAndShowsTheLivePictureBeside) {
  // The last one a program stream, as the record modes write them, its stamps 20 seconds in: the
  // picture comes at once all the same.
  const fs::path files[] = {home_ / "one.ts", home_ / "two.ts", home_ / "three.mpg"};
  const char* patterns[] = {"testsrc", "smptebars", "rgbtestsrc"};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(MakeRecording(files[i], patterns[i], i == 2 ? "vob" : "mpegts", i == 2 ? 20 : 0));
  auto device = device_testing::MakeBrokerGraphDevice(true);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->DeviceInitial(TRUE));
  ASSERT_TRUE(device->ChangeState2(kStatePlayBack));
  auto* playback = static_cast<PlayBackState*>(device->GetCurrentState());
  playback->SetCommParams(Params(true));
  playback->SetPlaybackParams({files[0].u16string(), files[1].u16string(), files[2].u16string()});
  ASSERT_TRUE(playback->CreateStateMode(library_, 0, 0));
  ASSERT_TRUE(device->PlayNext(0));
  ASSERT_TRUE(device->ChangeAction(kActionRunning));
  EXPECT_EQ(Picture(*device, "playback-1"), std::make_pair(720, 576));
  // Muted on the first file, still muted on the next; unmuted, at the level from before.
  ASSERT_TRUE(device->SetAudioVolume(60));
  ASSERT_TRUE(device->SetStateMute(1));
  INT number = 0, end = 0, mute = 0;
  for (int step = 2; step <= 3; ++step) {
    ASSERT_TRUE(device->PlayNext(1));
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
    ASSERT_TRUE(device->GetCurrentFileNum(&number));
    EXPECT_EQ(number, step);
    EXPECT_EQ(Picture(*device, "playback-" + std::to_string(step)), std::make_pair(720, 576));
    if (step == 2) {  // colour bars stand still: the picture shown is the file's, as ffmpeg decodes it
      EXPECT_LT(MeanDifference(home_ / "playback-2.png", files[1]), 4.0);
    }
  }
  ASSERT_TRUE(device->IsEndofPlayCounter(&end));
  EXPECT_EQ(end, 1);
  ASSERT_TRUE(device->PlayNext(1));  // past the last: the first again
  ASSERT_TRUE(device->GetCurrentFileNum(&number));
  EXPECT_EQ(number, 1);
  ASSERT_TRUE(device->GetStateMute(&mute));
  EXPECT_EQ(mute, 1);
  INT volume = 0;
  ASSERT_TRUE(device->GetAudioVolume(&volume));
  EXPECT_EQ(volume, 0);  // silent
  ASSERT_TRUE(device->SetStateMute(0));
  ASSERT_TRUE(device->GetAudioVolume(&volume));
  EXPECT_EQ(volume, 60);
  CString name;
  device->GetFileName(&name);
  EXPECT_EQ(name, CString(files[0].u16string().c_str()));
  ASSERT_TRUE(device->ChangeAction(kActionRunning));

  // The live picture beside the recording.
  HWND window = MakeWindow(360, 240);
  ASSERT_TRUE(window);
  ASSERT_TRUE(playback->CreateInnerPreview2(device->analog, &window, TRUE));
  EXPECT_EQ(device->GetPIPAction(), kActionRunning);
  INT pipMute = 0;
  ASSERT_TRUE(device->GetPIPMute(&pipMute));
  EXPECT_EQ(pipMute, 1);  // the inner preview starts muted
  PreviewState* inner = playback->InnerPreview();
  ASSERT_TRUE(inner);
  const fs::path pip = home_ / "pip.bmp";
  EXPECT_TRUE(Eventually([&] {
    INT can = 0;
    ILiveControl* live = nullptr;
    if (inner->GetInterface(IID_ILiveControl, reinterpret_cast<void**>(&live)) < 0) return false;
    const HRESULT hr = live->CanCaptureImage(reinterpret_cast<LONG*>(&can)) >= 0 && can
                           ? live->CaptureImage2File(pip.c_str())
                           : E_FAIL;
    live->Release();
    return SUCCEEDED(hr) && SaveAsPng(pip, home_ / "pip.png").first == 720;
  }));
  EXPECT_TRUE(device->ClosePIPPreview());
  EXPECT_FALSE(device->ClosePIPPreview());
  ASSERT_TRUE(device->ChangeState2(kStateBlank));
  DestroyWindow(window);
}

TEST_F(DeviceWalkTest, DigitalCardWalksFromPreviewThroughRecordAndTimeShiftToPlayback) {
  WriteCatalogue(true);
  auto device = device_testing::MakeBrokerGraphDevice(false);
  ASSERT_TRUE(device);
  // A graph object without InitializeEx (E_NOTIMPL) is a card that cannot start: a failure.
  ASSERT_TRUE(device->DeviceInitial(TRUE)) << "initialisation failed: " << std::hex << device->initialised;
  ASSERT_EQ(TuneFirstProgram(device->digital), S_OK);
  // Preview.
  ASSERT_TRUE(device->ChangeState2(kStatePreview));
  device->GetCurrentState()->SetCommParams(Params(false));
  ASSERT_TRUE(device->GetCurrentState()->CreateStateMode(library_, 0, 0));
  ASSERT_TRUE(device->ChangeAction(kActionRunning));
  EXPECT_EQ(Picture(*device, "digital-preview"), std::make_pair(720, 576));

  // Record, kind 1, three times: the recordings the playback below plays.
  ComPtr<IGraphMasterDigitalGraph2> two;
  ASSERT_EQ(device->digital->QueryInterface(IID_IGraphMasterDigitalGraph2, reinterpret_cast<void**>(&two)), S_OK);
  const RecordFormatParams probeBlock = DefaultRecordBlock((home_ / "probe.mpg").u16string().c_str());
  std::vector<std::u16string> recordings;
  for (int i = 1; i <= 3; ++i) {
    const fs::path file = home_ / ("record-" + std::to_string(i) + ".mpg");
    ASSERT_TRUE(device->ChangeState2(kStateRecord));
    auto* record = static_cast<RecordState*>(device->GetCurrentState());
    record->SetCommParams(Params(false));
    record->SetRecordParams(DefaultRecordBlock(file.u16string().c_str()));
    if (!StartMode(*device, [&] { return two->RecordModeEx(probeBlock, 0, 0); }, "digital record mode")) break;
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
    const auto started = std::chrono::steady_clock::now();
    GrowsToHold(file, {"mpeg2video", "mp2"});
    // Two seconds at the least: with recordings stopped within a second of their start, the
    // time-shift below came back from its seek at 0 and stayed there in about one run in ten.
    std::this_thread::sleep_until(started + std::chrono::seconds(2));
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
    const std::string codecs = Codecs(file);
    EXPECT_NE(codecs.find("mpeg2video"), std::string::npos) << codecs;
    EXPECT_NE(codecs.find("mp2"), std::string::npos) << codecs;
    recordings.push_back(file.u16string());
  }

  // Time-shift: pause, seek back, resume.
  ASSERT_TRUE(device->ChangeState2(kStateTimeShift));
  auto* shift = static_cast<TimeShiftState*>(device->GetCurrentState());
  shift->SetCommParams(Params(false));
  const fs::path buffer = home_ / "buffer.tsb";
  shift->SetTimeShiftParams(DefaultRecordBlock(buffer.u16string().c_str()), GraphTimeShiftSettings{});
  if (StartMode(*device, [&] { return two->TimeshiftModeEx(GraphTimeShiftSettings{}, buffer.u16string().c_str()); },
                "digital time-shift mode")) {
    // The default settings take the maker's TimeShift filter: its ring file in the home folder.
    double live = 0, back = 0;
    EXPECT_EQ(PauseSeekBackResumeHeard(*device, "digital-timeshift", &live, &back), std::make_pair(720, 576));
    EXPECT_GE(live, 2);
    EXPECT_LT(back, live);
    EXPECT_TRUE(fs::exists(buffer));
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
  }

  // Playback of the three recordings (without a record mode, three streams of the same kind
  // made by ffmpeg), the live picture beside it.
  if (recordings.size() < 3) {
    recordings.clear();
    for (const char* pattern : {"testsrc", "smptebars", "rgbtestsrc"}) {
      const fs::path file = home_ / (std::string(pattern) + ".ts");
      ASSERT_TRUE(MakeRecording(file, pattern));
      recordings.push_back(file.u16string());
    }
  }
  ASSERT_TRUE(device->ChangeState2(kStatePlayBack));
  auto* playback = static_cast<PlayBackState*>(device->GetCurrentState());
  playback->SetCommParams(Params(false));
  playback->SetPlaybackParams(recordings);
  ASSERT_TRUE(playback->CreateStateMode(library_, 0, 0));
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(device->PlayNext(step == 0 ? 0 : 1));
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
  }
  INT number = 0;
  ASSERT_TRUE(device->GetCurrentFileNum(&number));
  EXPECT_EQ(number, 1);  // wrapped
  // The digital recordings' stamps carry the live stream's time, seconds in: shown all the same.
  EXPECT_EQ(Picture(*device, "digital-playback"), std::make_pair(720, 576));
  HWND window = MakeWindow(360, 240);
  ASSERT_TRUE(playback->CreateInnerPreview(device->digital, &window, TRUE));
  EXPECT_EQ(device->GetPIPAction(), kActionRunning);
  ASSERT_TRUE(device->ChangeState2(kStateBlank));
  DestroyWindow(window);
}

}  // namespace
