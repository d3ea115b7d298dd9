// The device states end to end on the broker's real objects: the graph library's analog and
// digital objects (the library module loaded through the COM layer) and the broker's playback
// object, on the virtual cards, headless. Pictures are read back by gdk-pixbuf and saved as PNG
// beside the test's home; recordings are checked with ffprobe. A mode the graph objects do not
// offer yet is skipped with the reason, never stood in for.
//
// This file: the analog card; device_walk_digital_test.cpp: playback and the digital card.
#include "player/device/tests/walk/device_walk_fixture.h"
#include "player/device/playback_states.h"
#include "player/device/preview_state.h"
#include "player/device/record_states.h"

namespace {

using namespace device_walk;

TEST_F(DeviceWalkTest, AnalogCardPreviewShowsThePictureAndMutesTheLoopbackLineUntilItEnds) {
  auto device = device_testing::MakeBrokerGraphDevice(true);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->DeviceInitial(TRUE)) << std::hex << device->initialised;
  ASSERT_TRUE(device->ChangeState2(kStatePreview));
  TVDeviceState* state = device->GetCurrentState();
  state->SetCommParams(Params(true));
  ASSERT_TRUE(state->CreateStateMode(library_, 1, 1));  // main mute on
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 0);   // the loopback line follows it
  ASSERT_TRUE(device->ChangeAction(kActionRunning));
  const auto size = Picture(*device, "analog-preview");
  EXPECT_EQ(size, std::make_pair(720, 480));
  ASSERT_TRUE(device->ChangeState2(kStateBlank));
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 1);  // restored as found
}

TEST_F(DeviceWalkTest, AnalogCardRecordsAndTimeShiftsWithTheLoopbackLineMuted) {
  auto device = device_testing::MakeBrokerGraphDevice(true);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->DeviceInitial(TRUE));
  // Recording, when the graph object offers the mode.
  ComPtr<IGraphMasterAnalogGraphEx> ex;
  ASSERT_EQ(device->analog->QueryInterface(IID_IGraphMasterAnalogGraphEx, reinterpret_cast<void**>(&ex)), S_OK);
  const RecordFormatParams probeBlock = DefaultRecordBlock((home_ / "probe.mpg").u16string().c_str());
  ASSERT_TRUE(device->ChangeState2(kStateRecord));
  auto* record = static_cast<RecordState*>(device->GetCurrentState());
  record->SetCommParams(Params(true));
  record->SetRecordParams(DefaultRecordBlock((home_ / "analog.mpg").u16string().c_str()));
  if (StartMode(*device, [&] { return ex->RecordModeEx(0, 1, 1, 0, 0, probeBlock, 0); }, "analog record mode")) {
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
    GrowsToHold(home_ / "analog.mpg", {"mpeg2video"});
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
    EXPECT_NE(Codecs(home_ / "analog.mpg").find("mpeg2video"), std::string::npos);
  }

  // Time-shift with the loopback line: muted whatever the main mute says, restored at the end.
  ASSERT_TRUE(device->ChangeState2(kStateTimeShift));
  auto* shift = static_cast<TimeShiftState*>(device->GetCurrentState());
  shift->SetCommParams(Params(true));
  shift->SetTimeShiftParams(DefaultRecordBlock((home_ / "analog.tsb").u16string().c_str()), GraphTimeShiftSettings{});
  if (StartMode(*device, [&] { return ex->TimeshiftModeEx(0, 1, 1, 0, probeBlock, GraphTimeShiftSettings{}); },
                "analog time-shift mode")) {
    EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 0);
    double live = 0, back = 0;
    EXPECT_EQ(PauseSeekBackResumeHeard(*device, "analog-timeshift", &live, &back), std::make_pair(720, 480));
    EXPECT_LT(back, live);
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
  }
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 1);
}

}  // namespace
