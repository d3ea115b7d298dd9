// A virtual remote through /dev/uhid, read as Raw Input. Runs only with CORVEXA_DEVICE_TESTS=1
// (or CORVEXA_UHID_TESTS=1), and reads only its own device.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/hex_bytes.h"
#include "platform/testing/uhid_device.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/rawinput/rawinput.h"
#include "platform/win32/rawinput/tests/fake_input.h"

namespace {

// Makes a HID device in the kernel from kRemoteDescriptor and follows its report through the
// device node and the reading thread to a window message and back out of GetRawInputData.
// NamedHidTree narrows the system's tree to the device of the given name. It has to be installed
// before the registration, and the registration has to go before the tree is taken out again.
TEST(RawInputUhid, VirtualRemoteReportsArriveWithTheirCollection) {
  if (!UhidTestsWanted()) GTEST_SKIP() << "set CORVEXA_DEVICE_TESTS=1 to make a virtual device";
  // The process ID keeps test runs at the same time from picking up each other's device.
  std::string name = "corvexa-rawinput-test-" + std::to_string(::getpid());
  UhidDevice remote(name, HexBytes(kRemoteDescriptor));
  ASSERT_TRUE(remote.Created()) << "/dev/uhid cannot be written";
  NamedHidTree tree(SystemDeviceTree(), name);
  InstallDeviceTree(&tree);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"UhidTarget";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"UhidTarget", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  RAWINPUTDEVICE wanted[] = {{0xFFBC, 0x88, RIDEV_INPUTSINK, window}};
  ASSERT_TRUE(RegisterRawInputDevices(wanted, 1, sizeof(RAWINPUTDEVICE)));

  // The node appears when the kernel and udev have made it: send until a report comes through.
  MSG msg{};
  bool got = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A report sent before the reader has opened the node may be lost, so one sending is not enough.
  // Each round sends once and then looks up to 20 times, 10 ms apart, about 200 ms in all.
  while (!got && std::chrono::steady_clock::now() < end) {
    remote.Send(HexBytes("032500"));
    for (int i = 0; i < 20 && !got; ++i) {
      got = PeekMessageW(&msg, window, WM_INPUT, WM_INPUT, PM_REMOVE);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(got) << "no report of the virtual remote";
  UINT size = 0;
  GetRawInputData(reinterpret_cast<HRAWINPUT>(msg.lParam), RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER));
  std::vector<BYTE> bytes(size);
  ASSERT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(msg.lParam), RID_INPUT, bytes.data(), &size,
                            sizeof(RAWINPUTHEADER)),
            size);
  // The 3 report bytes start at offset 32. Only the first message is examined; later sendings may
  // have queued more.
  EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 32, bytes.end()), HexBytes("032500"));
  RAWINPUTHEADER header;
  std::memcpy(&header, bytes.data(), sizeof header);
  RID_DEVICE_INFO info{};
  info.cbSize = sizeof info;
  UINT infoSize = sizeof info;
  ASSERT_EQ(GetRawInputDeviceInfoW(header.hDevice, RIDI_DEVICEINFO, &info, &infoSize), sizeof info);
  EXPECT_EQ(info.hid.usUsagePage, 0xFFBC);
  EXPECT_EQ(info.hid.usUsage, 0x88);

  // The tree is a local object, so the registration that makes the reader use it is dropped first.
  RAWINPUTDEVICE off[] = {{0xFFBC, 0x88, RIDEV_REMOVE, nullptr}};
  RegisterRawInputDevices(off, 1, sizeof(RAWINPUTDEVICE));
  InstallDeviceTree(nullptr);
  DestroyWindow(window);
}

}  // namespace
