// The V4L2 capture filter and device listing over the fake kernel and a fake udev tree: cards
// listed with device paths made of bus, vendor, product and serial, pictures streamed with
// frame times, and a card unplugged mid-stream ending the stream with an error event.
#include <gtest/gtest.h>

#include "platform/analog/cv4l2capture.h"
#include "platform/analog/tests/capture_run.h"
#include "platform/analog/tests/fake_v4l2.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/recording_renderer.h"

namespace {

UdevDevice Node(const std::string& sysname, const std::string& serial) {
  UdevDevice d;
  d.subsystem = "video4linux";
  d.sysname = sysname;
  d.syspath = "/sys/devices/pci0000:00/usb1/1-2/1-2:1.0/video4linux/" + sysname;
  d.devnode = "/dev/" + sysname;
  d.vendorId = "2040";
  d.productId = "7200";
  d.product = "WinTV HVR-950";
  d.properties = {{"ID_BUS", "usb"}, {"ID_SERIAL_SHORT", serial}};
  return d;
}

TEST(V4l2Capture, CardsAreListedWithStableDevicePaths) {
  FakeDeviceTree tree;
  tree.Add(Node("video0", "4034209007"));
  tree.Add(Node("vbi0", "4034209007"));
  tree.Add(Node("radio0", "4034209007"));
  const auto found = FindV4l2Devices(tree);
  ASSERT_EQ(found.size(), 2u);  // the VBI node is not a device of its own
  EXPECT_EQ(found[0].friendlyName, u"WinTV HVR-950");
  EXPECT_FALSE(found[0].radio);
  EXPECT_TRUE(found[1].radio);
  const std::u16string& path = found[0].devicePath;
  const size_t start = path.find(u"?\\") + 2, end = path.find(u"{");
  EXPECT_EQ(path.substr(start, end - start), u"usb#vid_2040&pid_7200#4034209007#");
  // The same card plugged in again lists the same path.
  tree.Remove(Node("video0", "").syspath);
  tree.Add(Node("video0", "4034209007"));
  EXPECT_EQ(FindV4l2Devices(tree)[1].devicePath, path);
}

TEST(V4l2Capture, StreamsTimedPicturesAndEndsWithAnErrorWhenUnplugged) {
  FakeV4l2 kernel;
  InstallV4l2Kernel(&kernel);
  ComPtr<IBaseFilter> capture = CreateV4l2CaptureFilter("/dev/video0");
  auto decoder = capture.As<IAMAnalogVideoDecoder>();
  ASSERT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
  EXPECT_EQ(kernel.standard, V4L2_STD_PAL_B | V4L2_STD_PAL_B1);
  CaptureRun run;
  ASSERT_EQ(run.Start(capture.Get(), u"WinTV"), S_OK);
  ASSERT_TRUE(run.renderer->WaitForSamples(5));
  const auto events = run.renderer->Events();
  EXPECT_EQ(events[0].bytes[0], 1);
  EXPECT_EQ(events[4].bytes[0], 5);
  kernel.vanished = true;
  ASSERT_TRUE(run.renderer->WaitForEnd());
  EXPECT_TRUE(run.WaitForErrorAbort());
  EXPECT_EQ(run.Stop(), S_OK);
  InstallV4l2Kernel(nullptr);
}

}  // namespace
