// The control layer's forwarding table on traced devices, walked once.
#include <gtest/gtest.h>

#include <cstring>

#include "player/device/control/tests/controllayer_walk_rows.h"

#include "player/device/control/tests/controllayer_fixture.h"

using namespace KORVAN::CONTROL;
using namespace control_testing;

namespace {

// The forwarding table walked once: every row logs its text, answers the default for an index
// past the list without a device call, and otherwise reaches its device operation.
// The table's halves are made in files of their own (their rows cost the most to compile).
std::vector<WalkRow> AllRows() {
  std::vector<WalkRow> rows;
  for (auto half : {BasicWalkRows(), MoreWalkRows()}) rows.insert(rows.end(), half.begin(), half.end());
  return rows;
}

TEST_F(ControllayerTest, ForwardingTableWalk) {
  Layer().LoadDevices();
  TracedDevice* device = Traced(0);
  for (const WalkRow& row : AllRows()) {
    SCOPED_TRACE(row.name);
    const std::string log = Utf16ToUtf8(row.log);
    const std::string head = log.substr(0, log.find(' '));
    device->ClearCalls();
    ClearLog();
    EXPECT_EQ(row.call(Layer(), 3), Answer{}) << "an index past the list answers the default";
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_TRUE(Logged(head));
    row.call(Layer(), 0);
    const auto calls = device->Calls();
    // Rows whose target the traced device records: exactly that call.
    if (!calls.empty()) {
      EXPECT_EQ(calls, std::vector<std::string>{row.target});
    }
  }
  // A row whose log shows its arguments.
  ClearLog();
  Layer().SetAudioPID(0, 257);
  EXPECT_TRUE(Logged("[ENTRY]SetAudioPID lPid=257"));
  ClearLog();
  Layer().ResizeVideoWindow(0, 1, 2, 3, 4);
  EXPECT_TRUE(Logged("[ENTRY]ResizeVideoWindow rect.left=1, rect.top=2, rect.right=3, rect.bottom=4"));
  ClearLog();
  Layer().Init1TMP(0, 4);
  Layer().Set1TMPMute(0, 2, 1);
  // The sub-program's rectangle shows without the sub-program.
  Layer().Set1TMPVideoRect(0, 1, 10, 20, 330, 260);
  const RECT destination{5, 6, 7, 8};
  Layer().SetPIPVideoDestPos(0, &destination);
  Layer().SetDTVCCAttribute(0, 3, 9);
  Layer().SetVideoDecoder(0, u"Maker Video Decoder");
  EXPECT_TRUE(Logged("[ENTRY]SetPIPVideoDestPos rVideoPos.left=5, rVideoPos.top=6, rVideoPos.right=7, rVideoPos.bottom=8"));
  EXPECT_TRUE(Logged("[ENTRY]SetDTVCCAttribute dwAttribute=3, dwParam=9"));
  EXPECT_TRUE(Logged("[ENTRY]SetVideoDecoder pszName=Maker Video Decoder"));
  EXPECT_TRUE(Logged("[ENTRY]Init1TMP lCount=4"));
  EXPECT_TRUE(Logged("[ENTRY]Set1TMPMute lIndex=2, bMute=1"));
  EXPECT_TRUE(
      Logged("[ENTRY]Set1TMPVideoRect rcVideo.left=10, rcVideo.top=20, rcVideo.right=330, rcVideo.bottom=260"));
}

// The noise-reduction queries show the value their out argument holds on entry, and the teletext
// page setters their values, as the log texts give them; a getter logs its name.
TEST_F(ControllayerTest, NoiseReductionQueriesAndTeletextPageSettersLogTheirValues) {
  Layer().LoadDevices();
  ClearLog();
  INT supported = 7, enabled = 3;
  Layer().IsNoiseReductionSupported(0, &supported);
  Layer().IsNoiseReductionEnable(0, &enabled);
  Layer().SetTeletextDisplayMode(0, 1L);
  Layer().SetTeletextCurrentPage(0, 100L, 2L);
  Layer().SetTeletextAnswerMode(0, 1L);
  Layer().SetTeletextHoldPage(0, 1L);
  Layer().SetTeletextCurrentLanguage(0, 4L);
  Layer().SetTeletextActionButton(0, 3L);
  Layer().SetTeletextDrawBackgroundMode(0, 1L);
  Layer().SetTeletextAlphaMode(0, 0.5f);
  Layer().JumpTeletextPage(0, 2L);
  Layer().ActivateTeletextAtPosition(0, 12L, 34L);
  Layer().SetTeletextSubtitlePage(0, 1L, 888L, 5L);
  LONG page = 0, subPage = 0;
  Layer().GetTeletextCurrentPage(0, &page, &subPage);
  for (const char* line : {"[ENTRY]IsNoiseReductionSupported bSupport=7", "[ENTRY]IsNoiseReductionEnable bEnable=3",
                           "[ENTRY]SetTeletextDisplayMode bIsDisplayToVideo=1",
                           "[ENTRY]SetTeletextCurrentPage lPageNum=100, lSubPageNum=2",
                           "[ENTRY]SetTeletextAnswerMode bAnswer=1", "[ENTRY]SetTeletextHoldPage bHoldPage",
                           "[ENTRY]SetTeletextCurrentLanguage lLanguage=4", "[ENTRY]SetTeletextActionButton lButton=3",
                           "[ENTRY]SetTeletextDrawBackgroundMode bTransparent=1", "[ENTRY]SetTeletextAlphaMode fAlpha=0.5",
                           "[ENTRY]JumpTeletextPage lType=2", "[ENTRY]ActivateTeletextAtPosition , point.x=12, point.y=34",
                           "[ENTRY]SetTeletextSubtitlePage bEnable=1, lPageNum888, lSubPageNum=5",
                           "[ENTRY]GetTeletextCurrentPage"})
    EXPECT_TRUE(Logged(line)) << line;
  // The queries only read what they were handed.
  EXPECT_EQ(supported, 7);
  EXPECT_EQ(enabled, 3);
}

TEST_F(ControllayerTest, SubProgramServiceRecordReachesTheDeviceByteForByte) {
  Layer().LoadDevices();
  const std::vector<unsigned char> bytes = SubProgramRecordBytes();
  SubProgramInfo info;
  ASSERT_EQ(bytes.size(), sizeof info);
  std::memcpy(&info, bytes.data(), sizeof info);
  EXPECT_EQ(info.VideoPID, 0x0201);
  EXPECT_EQ(info.PMTPID, -1);
  EXPECT_STREQ(info.Name, "Zweites Programm");

  EXPECT_EQ(Layer().Set1TMPService(1, 3, info), 7);
  EXPECT_EQ(Traced(1)->serviceSlot, 3);
  EXPECT_EQ(Traced(1)->serviceBytes, bytes);
  EXPECT_EQ(Traced(0)->Count("Set1TMPService"), 0u);
  EXPECT_EQ(Layer().Set1TMPService(-1, 3, info), 0);
  EXPECT_EQ(Layer().Set1TMPService(3, 3, info), 0);
}

}  // namespace
