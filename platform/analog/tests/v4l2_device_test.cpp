// The V4L2 back end over a fake kernel: the standards table against linux/videodev2.h, tuner
// units both ways, the order of calls on standard, input and frequency changes, buffers
// requeued after each frame, and a device that vanishes mid-stream.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/v4l2_device.h"
#include "platform/dshow/core/uuids.h"
#include "platform/analog/tests/fake_v4l2.h"

namespace {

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
  LONG all = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(V4l2StandardFor(c.analog), c.v4l2) << std::hex << c.analog;
    EXPECT_EQ(AnalogStandardsFor(c.v4l2), c.analog) << std::hex << c.analog;
    all |= c.analog;
  }
  EXPECT_EQ(V4l2StandardFor(AnalogVideo_NTSC_M | AnalogVideo_PAL_I), V4L2_STD_NTSC_M | V4L2_STD_PAL_I);
  EXPECT_EQ(AnalogStandardsFor(V4L2_STD_525_60), AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J | AnalogVideo_NTSC_433 |
                                                     AnalogVideo_PAL_M | AnalogVideo_PAL_60);
  EXPECT_EQ(all, AnalogVideo_NTSC_Mask | AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask);
  EXPECT_EQ(V4l2StandardFor(0), 0u);
}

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
  EXPECT_EQ(TunerUnitsFromKHz(61280, false), 980u);  // to the nearest step
}

TEST(V4l2Device, ChangesWhileStreamingStopApplyAndRestartInOrder) {
  FakeV4l2 kernel;
  V4l2Device device(kernel, "/dev/video9");
  ASSERT_EQ(device.Open(), S_OK);
  ASSERT_EQ(device.Inputs().size(), 3u);
  EXPECT_EQ(device.Inputs()[0].physicalType, PhysConn_Video_Tuner);
  EXPECT_EQ(device.Inputs()[1].physicalType, PhysConn_Video_Composite);
  EXPECT_EQ(device.Inputs()[2].physicalType, PhysConn_Video_SVideo);
  ASSERT_EQ(device.SetFormat(MEDIASUBTYPE_YUY2, 720, 480), S_OK);
  ASSERT_EQ(device.StartStreaming(2), S_OK);
  kernel.calls.clear();

  ASSERT_EQ(device.SetStandard(AnalogVideo_PAL_B), S_OK);
  EXPECT_EQ(kernel.standard, V4L2_STD_PAL_B | V4L2_STD_PAL_B1);
  EXPECT_EQ(kernel.calls, (std::vector<std::string>{"STREAMOFF", "munmap", "munmap", "REQBUFS 0", "S_STD", "S_FMT 720x480",
                                                   "REQBUFS 2", "QBUF 0", "QBUF 1", "STREAMON"}));
  kernel.calls.clear();
  ASSERT_EQ(device.SetInput(2), S_OK);
  EXPECT_EQ(kernel.calls[4], "S_INPUT 2");
  EXPECT_EQ(kernel.calls.back(), "STREAMON");
  kernel.calls.clear();
  EXPECT_EQ(device.SetFrequencyKHz(61250), E_UNEXPECTED);  // S-Video has no tuner
  ASSERT_EQ(device.SetInput(0), S_OK);
  kernel.calls.clear();
  ASSERT_EQ(device.SetFrequencyKHz(61250), S_OK);
  EXPECT_EQ(kernel.calls, (std::vector<std::string>{"G_TUNER", "S_FREQUENCY 980"}));  // no restart for a retune
  EXPECT_EQ(device.SetFrequencyKHz(1000000), E_INVALIDARG);                         // past the tuner's range
  uint32_t kHz = 0;
  EXPECT_EQ(device.GetFrequencyKHz(&kHz), S_OK);
  EXPECT_EQ(kHz, 61250u);
  LONG signal = 0;
  EXPECT_EQ(device.SignalStrength(&signal), S_OK);
  EXPECT_EQ(signal, 100);
  kernel.calls.clear();
  EXPECT_EQ(device.SetAudioMode(AMTVAUDIO_MODE_LANG_B), S_OK);
  EXPECT_EQ(kernel.calls.back(), "S_TUNER " + std::to_string(V4L2_TUNER_MODE_LANG2));
}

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
    EXPECT_EQ(frame[0], i);
    EXPECT_EQ(kernel.queued.size(), 3u);  // the ring is full again
  }
  EXPECT_EQ(kernel.calls[0], "DQBUF 0");
  EXPECT_EQ(kernel.calls[1], "QBUF 0");
  EXPECT_EQ(kernel.calls[6], "DQBUF 0");  // round the ring
}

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
  EXPECT_EQ(device.SetStandard(AnalogVideo_NTSC_M), gone);
  device.Close();
  EXPECT_EQ(kernel.calls.back(), "close");
  V4l2Device again(kernel, "/dev/video9");
  EXPECT_FALSE(SUCCEEDED(again.Open()));
}

}  // namespace
