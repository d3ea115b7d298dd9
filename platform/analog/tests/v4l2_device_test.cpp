// The V4L2 back end over a fake kernel: the standards table against linux/videodev2.h, tuner
// units both ways, the order of calls on standard, input and frequency changes, buffers
// requeued after each frame, pictures packed from padded lines and torn ones skipped, the colour
// map onto driver control ranges, and a device that vanishes mid-stream.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/v4l2_device.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/core/videoprocamp.h"
#include "platform/analog/tests/fake_v4l2.h"

namespace {

// Walks one table in both directions, so a row that is right one way and wrong the other still
// fails. AnalogVideo_PAL_D shows the many-to-one case: V4L2_STD_PAL_DK covers the kernel's D, D1
// and K bits, and the three come back as one analog bit.
TEST(V4l2Standards, EveryDecoderStandardMapsToTheKernelsBits) {
  const struct {
    LONG analog;
    v4l2_std_id v4l2;
  } cases[] = {
      {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M},          {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP},
      {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443},      {AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
      {AnalogVideo_PAL_D, V4L2_STD_PAL_DK},           {AnalogVideo_PAL_G, V4L2_STD_PAL_G},
      {AnalogVideo_PAL_H, V4L2_STD_PAL_H},            {AnalogVideo_PAL_I, V4L2_STD_PAL_I},
      {AnalogVideo_PAL_M, V4L2_STD_PAL_M},            {AnalogVideo_PAL_N, V4L2_STD_PAL_N},
      {AnalogVideo_PAL_60, V4L2_STD_PAL_60},          {AnalogVideo_SECAM_B, V4L2_STD_SECAM_B},
      {AnalogVideo_SECAM_D, V4L2_STD_SECAM_D},        {AnalogVideo_SECAM_G, V4L2_STD_SECAM_G},
      {AnalogVideo_SECAM_H, V4L2_STD_SECAM_H},        {AnalogVideo_SECAM_K, V4L2_STD_SECAM_K},
      {AnalogVideo_SECAM_K1, V4L2_STD_SECAM_K1},      {AnalogVideo_SECAM_L, V4L2_STD_SECAM_L},
      {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC},      {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc},
  };
  // Gathers the analog bits the table has covered, so the comparison with the three family masks
  // further down fails when a decoder standard has no row.
  LONG all = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(V4l2StandardFor(c.analog), c.v4l2) << std::hex << c.analog;
    EXPECT_EQ(AnalogStandardsFor(c.v4l2), c.analog) << std::hex << c.analog;
    all |= c.analog;
  }
  // A mask of two standards gives the union of their kernel bits.
  EXPECT_EQ(V4l2StandardFor(AnalogVideo_NTSC_M | AnalogVideo_PAL_I), V4L2_STD_NTSC_M | V4L2_STD_PAL_I);
  // V4L2_STD_525_60 also holds the Korean NTSC-M bit, which has no row and so adds nothing to the
  // answer.
  EXPECT_EQ(AnalogStandardsFor(V4L2_STD_525_60), AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J | AnalogVideo_NTSC_433 |
                                                     AnalogVideo_PAL_M | AnalogVideo_PAL_60);
  EXPECT_EQ(all, AnalogVideo_NTSC_Mask | AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask);
  // Zero has to stay zero: SetStandard takes it as nothing the kernel knows and refuses with
  // E_INVALIDARG.
  EXPECT_EQ(V4l2StandardFor(0), 0u);
}

// Each frequency in the table falls on a whole step, so the way back gives exactly the kHz that
// went in: 471250 * 16 / 1000 = 7540, and 7540 * 1000 / 16 = 471250.
TEST(V4l2Standards, TunerUnitsBothWays) {
  const struct {
    uint32_t kHz;
    bool low;
    uint32_t units;
  } cases[] = {
      {61250, false, 980},        // 61.25 MHz in 62.5 kHz steps
      {471250, false, 7540},
      {98100, true, 1569600},     // FM 98.1 MHz in 62.5 Hz steps
      {55250, true, 884000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TunerUnitsFromKHz(c.kHz, c.low), c.units) << c.kHz;
    EXPECT_EQ(KHzFromTunerUnits(c.units, c.low), c.kHz) << c.kHz;
  }
  // 61280 * 16 = 980480, which is 980.48 steps; adding half a step before the division does not
  // reach 981.
  EXPECT_EQ(TunerUnitsFromKHz(61280, false), 980u);  // to the nearest step
}

// Checks the exact call list because the order is the contract: the stream is stopped and its
// buffers freed before the change, then the format is set again and the ring rebuilt with the same
// number of buffers.
TEST(V4l2Device, ChangesWhileStreamingStopApplyAndRestartInOrder) {
  FakeV4l2 kernel;
  V4l2Device device(kernel, "/dev/video9");
  ASSERT_EQ(device.Open(), S_OK);
  ASSERT_EQ(device.Inputs().size(), 3u);
  // The tuner is known by the kernel's input type; the other two are told apart by whether the
  // input's name contains S-Video.
  EXPECT_EQ(device.Inputs()[0].physicalType, PhysConn_Video_Tuner);
  EXPECT_EQ(device.Inputs()[1].physicalType, PhysConn_Video_Composite);
  EXPECT_EQ(device.Inputs()[2].physicalType, PhysConn_Video_SVideo);
  ASSERT_EQ(device.SetFormat(MEDIASUBTYPE_YUY2, 720, 480), S_OK);
  ASSERT_EQ(device.StartStreaming(2), S_OK);
  // Forgets the calls made by Open, SetFormat and the first start, so the next list holds only
  // what the change itself causes.
  kernel.calls.clear();

  ASSERT_EQ(device.SetStandard(AnalogVideo_PAL_B), S_OK);
  EXPECT_EQ(kernel.standard, V4L2_STD_PAL_B | V4L2_STD_PAL_B1);
  // The first four calls come from StopStreaming, S_STD is the change, S_FMT comes from
  // ApplyFormat and the rest from StartStreaming. A failure here means a step moved, was lost or
  // was repeated.
  EXPECT_EQ(kernel.calls, (std::vector<std::string>{"STREAMOFF", "munmap", "munmap", "REQBUFS 0", "S_STD", "S_FMT 720x480",
                                                   "REQBUFS 2", "QBUF 0", "QBUF 1", "STREAMON"}));
  kernel.calls.clear();
  ASSERT_EQ(device.SetInput(2), S_OK);
  // Index 4 is the place right after the four teardown calls: STREAMOFF, two munmap and REQBUFS 0.
  EXPECT_EQ(kernel.calls[4], "S_INPUT 2");
  EXPECT_EQ(kernel.calls.back(), "STREAMON");
  kernel.calls.clear();
  EXPECT_EQ(device.SetFrequencyKHz(61250), E_UNEXPECTED);  // S-Video has no tuner
  ASSERT_EQ(device.SetInput(0), S_OK);
  // Going back to the tuner input restarted the stream as well; those calls are dropped so that
  // the retune is seen alone.
  kernel.calls.clear();
  ASSERT_EQ(device.SetFrequencyKHz(61250), S_OK);
  EXPECT_EQ(kernel.calls, (std::vector<std::string>{"G_TUNER", "S_FREQUENCY 980"}));  // no restart for a retune
  EXPECT_EQ(device.SetFrequencyKHz(1000000), E_INVALIDARG);                         // past the tuner's range
  uint32_t kHz = 0;
  EXPECT_EQ(device.GetFrequencyKHz(&kHz), S_OK);
  // The refused 1000000 kHz never reached S_FREQUENCY, so the tuner still reports the earlier
  // frequency.
  EXPECT_EQ(kHz, 61250u);
  LONG signal = 0;
  EXPECT_EQ(device.SignalStrength(&signal), S_OK);
  EXPECT_EQ(signal, 100);
  kernel.calls.clear();
  EXPECT_EQ(device.SetAudioMode(AMTVAUDIO_MODE_LANG_B), S_OK);
  // SetAudioMode reads the tuner before writing it, so the write is the last call and not the only
  // one.
  EXPECT_EQ(kernel.calls.back(), "S_TUNER " + std::to_string(V4L2_TUNER_MODE_LANG2));
}

// No format is set here, so ReadFrame takes the path without line checks and copies just the bytes
// the driver says it used.
TEST(V4l2Device, EachFrameIsCopiedAndItsBufferRequeued) {
  FakeV4l2 kernel;
  V4l2Device device(kernel, "/dev/video9");
  ASSERT_EQ(device.Open(), S_OK);
  ASSERT_EQ(device.StartStreaming(3), S_OK);
  kernel.calls.clear();
  std::vector<BYTE> frame;
  for (int i = 1; i <= 7; ++i) {
    ASSERT_EQ(device.ReadFrame(&frame, 100), S_OK);
    ASSERT_EQ(frame.size(), 1000u);
    // The fake stamps the picture's number into the first byte, so a stale or repeated buffer
    // would show.
    EXPECT_EQ(frame[0], i);
    EXPECT_EQ(kernel.queued.size(), 3u);  // the ring is full again
  }
  EXPECT_EQ(kernel.calls[0], "DQBUF 0");
  EXPECT_EQ(kernel.calls[1], "QBUF 0");
  // Two calls are recorded for each frame, so three frames fill entries 0 to 5 and the fourth
  // frame starts at entry 6 with buffer 0 again.
  EXPECT_EQ(kernel.calls[6], "DQBUF 0");  // round the ring
}

// Covers the two checks ReadFrame makes once a format is known: the driver's line length against
// the packed one, and the bytes used against a whole picture.
TEST(V4l2Device, PicturesComeWithPackedLinesAndTornOnesAreSkipped) {
  FakeV4l2 kernel;
  kernel.linePadding = 64;  // a driver that aligns its lines
  kernel.drawVideo = [](uint32_t n, const v4l2_pix_format& f, std::vector<BYTE>& buffer) {
    // Padding gets a value of its own, so a copy that ignores bytesperline brings 0xEE or a
    // shifted line into the result.
    std::fill(buffer.begin(), buffer.end(), 0xEE);  // the padding
    for (uint32_t y = 0; y < f.height; ++y)
      std::fill_n(buffer.begin() + y * f.bytesperline, f.width * 2, static_cast<BYTE>(n + y));
  };
  V4l2Device device(kernel, "/dev/video9");
  ASSERT_EQ(device.Open(), S_OK);
  ASSERT_EQ(device.SetFormat(MEDIASUBTYPE_YUY2, 352, 240), S_OK);
  ASSERT_EQ(device.StartStreaming(2), S_OK);
  std::vector<BYTE> frame;
  ASSERT_EQ(device.ReadFrame(&frame, 100), S_OK);
  // 352 pixels of two bytes make 704 bytes a line, so the picture must come without the 64 bytes
  // of padding.
  ASSERT_EQ(frame.size(), 352u * 2 * 240);
  for (uint32_t y : {0u, 1u, 239u}) {
    EXPECT_EQ(frame[y * 704], static_cast<BYTE>(1 + y));
    EXPECT_EQ(frame[y * 704 + 703], static_cast<BYTE>(1 + y));
  }
  // A picture the driver filled only in part is dropped, the next whole one comes.
  kernel.shortBy = 2000;
  EXPECT_EQ(device.ReadFrame(&frame, 100), S_FALSE);
  kernel.shortBy = 0;
  ASSERT_EQ(device.ReadFrame(&frame, 100), S_OK);
  // The pictures drawn were 1, 2 and 3; number 2 was the torn one, so the value 3 proves it was
  // taken off the queue and not delivered later.
  EXPECT_EQ(frame[0], 3);
  EXPECT_EQ(kernel.queued.size(), 2u);  // every buffer went back to the driver
}

// A driver that has only UYVY can still serve a YUY2 request, because the two orders differ just
// by a swap within each byte pair; a format outside those two cannot be mended that way.
TEST(V4l2Device, TheOtherPacked422OrderIsSwappedAndOtherFormatsRefused) {
  FakeV4l2 kernel;
  kernel.pixelformats = {V4L2_PIX_FMT_UYVY};
  kernel.drawVideo = [](uint32_t, const v4l2_pix_format&, std::vector<BYTE>& buffer) {
    // Four different bytes, so the expected 10 80 20 90 can come only from swapping neighbours and
    // not from reversing the group of four.
    for (size_t i = 0; i < buffer.size(); i += 4) buffer[i] = 0x80, buffer[i + 1] = 0x10, buffer[i + 2] = 0x90, buffer[i + 3] = 0x20;
  };
  V4l2Device device(kernel, "/dev/video9");
  ASSERT_EQ(device.Open(), S_OK);
  EXPECT_EQ(device.TryFormat(MEDIASUBTYPE_YUY2, 720, 480), S_OK);
  ASSERT_EQ(device.SetFormat(MEDIASUBTYPE_YUY2, 720, 480), S_OK);
  // The driver keeps its own order; the swap happens later, in ReadFrame.
  EXPECT_EQ(kernel.format.pixelformat, V4L2_PIX_FMT_UYVY);
  ASSERT_EQ(device.StartStreaming(2), S_OK);
  std::vector<BYTE> frame;
  ASSERT_EQ(device.ReadFrame(&frame, 100), S_OK);
  EXPECT_EQ(std::vector<BYTE>(frame.begin(), frame.begin() + 4), (std::vector<BYTE>{0x10, 0x80, 0x20, 0x90}));
  // With the stream stopped, the SetFormat below goes straight to ApplyFormat and its refusal
  // comes back without a restart around it.
  device.StopStreaming();
  // A driver with neither order.
  kernel.pixelformats = {V4L2_PIX_FMT_GREY};
  EXPECT_EQ(device.TryFormat(MEDIASUBTYPE_UYVY, 720, 480), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(device.SetFormat(MEDIASUBTYPE_UYVY, 720, 480), VFW_E_TYPE_NOT_ACCEPTED);
}

// The expected values show two scales that meet at the default. For saturation, 192 lies 64 of 127
// above our 128, which gives 64 + 63 * 64 / 127, or about 96. For gain the row runs straight from
// end to end, so 100 stays 100.
TEST(V4l2Colour, OurRangeMapsOntoTheDriversEndsDefaultAndStep) {
  // Our value → the driver's; and the driver's → ours, where a narrower or stepped driver range
  // makes the way back land on the nearest of ours.
  const struct {
    const char* name;
    LONG property;
    // Minimum, maximum, step and default, in that order.
    V4l2ControlRange device;
    std::vector<std::pair<LONG, int32_t>> to;
    // Kept apart from the other list because the trip is not always exact: contrast 255 goes to
    // 65280, the last multiple of 256 in range, yet 65280 comes back as 254 because the way back
    // measures against 65535.
    std::vector<std::pair<int32_t, LONG>> back;
  } cases[] = {
      {"the same range", VideoProcAmp_Brightness, {0, 255, 1, 128}, {{0, 0}, {128, 128}, {255, 255}, {77, 77}},
       {{0, 0}, {77, 77}, {255, 255}}},
      {"16 bits in steps of 256", VideoProcAmp_Contrast, {0, 65535, 256, 32768},
       {{0, 0}, {128, 32768}, {255, 65280}, {64, 16384}, {1, 256}},
       {{0, 0}, {32768, 128}, {65535, 255}, {65280, 254}, {16384, 64}}},
      {"a default off centre", VideoProcAmp_Saturation, {0, 127, 1, 64}, {{0, 0}, {128, 64}, {255, 127}, {192, 96}},
       {{0, 0}, {64, 128}, {127, 255}, {32, 64}}},
      {"a signed hue", VideoProcAmp_Hue, {-128, 127, 1, 0}, {{-180, -128}, {0, 0}, {180, 127}, {-90, -64}},
       {{-128, -180}, {0, 0}, {127, 180}, {-64, -90}}},
      {"a default at an end: end to end", VideoProcAmp_Gain, {0, 255, 1, 100}, {{0, 0}, {255, 255}, {100, 100}},
       {{100, 100}}},
      {"sharpness on a wide range", VideoProcAmp_Sharpness, {0, 255, 1, 128}, {{0, 0}, {8, 128}, {15, 255}},
       {{128, 8}, {255, 15}, {60, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ColourControl* row = ColourControlOf(c.property);
    // An assertion and not an expectation, since the loops below dereference the row.
    ASSERT_NE(row, nullptr);
    for (const auto& [ours, theirs] : c.to) EXPECT_EQ(ColourToDevice(ours, *row, c.device), theirs) << ours;
    for (const auto& [theirs, ours] : c.back) EXPECT_EQ(ColourFromDevice(theirs, *row, c.device), ours) << theirs;
  }
  // Off our range: the nearest end; properties no card maps have no row.
  const ColourControl* brightness = ColourControlOf(VideoProcAmp_Brightness);
  EXPECT_EQ(ColourToDevice(300, *brightness, {0, 1000, 1, 500}), 1000);
  EXPECT_EQ(ColourToDevice(-5, *brightness, {0, 1000, 1, 500}), 0);
  // 5 to 8 are gamma, colour enable, white balance and backlight compensation; 10 is one past
  // VideoProcAmp_Gain.
  for (LONG none : {-1, 5, 6, 7, 8, 10}) EXPECT_EQ(ColourControlOf(none), nullptr) << none;
}

TEST(V4l2Device, ControlsAreQueriedReadAndSet) {
  FakeV4l2 kernel;
  V4l2Device device(kernel, "/dev/video9");
  ASSERT_EQ(device.Open(), S_OK);
  V4l2ControlRange range;
  ASSERT_EQ(device.QueryControl(V4L2_CID_SATURATION, &range), S_OK);
  EXPECT_EQ(range.minimum, 0);
  EXPECT_EQ(range.maximum, 65535);
  EXPECT_EQ(range.step, 256);
  EXPECT_EQ(range.defaultValue, 32768);
  // Both kinds of missing control give the same answer, though one comes from a flag in a
  // successful query and the other from a failed query.
  EXPECT_EQ(device.QueryControl(V4L2_CID_SHARPNESS, &range), E_PROP_ID_UNSUPPORTED);  // disabled
  EXPECT_EQ(device.QueryControl(V4L2_CID_GAMMA, &range), E_PROP_ID_UNSUPPORTED);      // absent
  // A negative value checks that the sign survives the way to the driver and back.
  ASSERT_EQ(device.SetControl(V4L2_CID_HUE, -40), S_OK);
  int32_t value = 0;
  ASSERT_EQ(device.GetControl(V4L2_CID_HUE, &value), S_OK);
  EXPECT_EQ(value, -40);
  EXPECT_EQ(kernel.Calls().back(), "S_CTRL Hue -40");
}

// After the device is gone, the calls that follow must give the one code for a lost device, and
// Close must still give the descriptor back.
TEST(V4l2Device, AVanishedDeviceSaysSoAndClosesCleanly) {
  FakeV4l2 kernel;
  V4l2Device device(kernel, "/dev/video9");
  ASSERT_EQ(device.Open(), S_OK);
  ASSERT_EQ(device.StartStreaming(2), S_OK);
  std::vector<BYTE> frame;
  ASSERT_EQ(device.ReadFrame(&frame, 100), S_OK);
  kernel.vanished = true;
  const HRESULT gone = device.ReadFrame(&frame, 100);
  EXPECT_EQ(gone, HRESULT_FROM_WIN32(1167));
  // SetStandard tries to restart the stream, and the failure of that restart is what it returns;
  // it carries the same code.
  EXPECT_EQ(device.SetStandard(AnalogVideo_NTSC_M), gone);
  device.Close();
  // The failed restart has already released the buffers, so Close has only the descriptor left to
  // give back.
  EXPECT_EQ(kernel.calls.back(), "close");
  V4l2Device again(kernel, "/dev/video9");
  EXPECT_FALSE(SUCCEEDED(again.Open()));
}

}  // namespace
