// The Raw Input calls: registration, WM_INPUT posted to the target window by the reading thread,
// the packet and the device information read back, and the calls' errors.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/rawinput/rawinput.h"
#include "platform/win32/rawinput/tests/fake_input.h"
#include "platform/win32/sync.h"

namespace {

// Takes the public calls through a whole round against fakes. A registration names the window, a
// report queued on a fake node reaches it as WM_INPUT from the reading thread, and the message's
// lParam is the handle that GetRawInputData reads back. The packet's header then gives the device
// handle for GetRawInputDeviceInfoW. Both fakes lock, because the test changes them while the
// reading thread uses them.
class RawInputApi : public ::testing::Test {
 protected:
  // The fakes go in before a test registers anything, so the reader works on them. The window is a
  // popup without WS_VISIBLE, hence hidden, which the tests rely on when they expect
  // RIM_INPUTSINK.
  void SetUp() override {
    InstallDeviceTree(&tree_);
    InstallInputNodes(&nodes_);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RawInputTarget";
    RegisterClassExW(&wc);
    window_ = CreateWindowExW(0, u"RawInputTarget", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  // The order matters: the registrations go first, while the window and the fakes they use still
  // exist. Both collections are removed whichever test ran, and with a null target, since a
  // removal that names a window is refused.
  void TearDown() override {
    RAWINPUTDEVICE off[] = {{0x0C, 0x01, RIDEV_REMOVE, nullptr}, {0xFFBC, 0x88, RIDEV_REMOVE, nullptr}};
    RegisterRawInputDevices(off, 2, sizeof(RAWINPUTDEVICE));
    DestroyWindow(window_);
    InstallInputNodes(nullptr);
    InstallDeviceTree(nullptr);
  }

  // The next WM_INPUT for the window, waiting (bounded) for the reading thread.
  std::optional<MSG> nextInput(int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg{};
    while (std::chrono::steady_clock::now() < end) {
      // The filter takes WM_INPUT alone and leaves other messages in the queue.
      if (PeekMessageW(&msg, window_, WM_INPUT, WM_INPUT, PM_REMOVE)) return msg;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }

  LockedDeviceTree tree_;
  FakeInputNodes nodes_;
  HWND window_ = nullptr;
};

// The report of the unregistered collection is queued first. If it were not filtered out, it would
// be the first message and the byte check would fail.
TEST_F(RawInputApi, ReportsOfRegisteredCollectionsArriveAsWmInput) {
  nodes_.Set("/dev/hidraw0", {true, kRemoteDescriptor, {}, {}, {}, false});
  tree_.Add(HidrawDevice("hidraw0"));
  // Without RIDEV_INPUTSINK a window gets input only while it is in the foreground, and this one
  // never is.
  RAWINPUTDEVICE wanted[] = {{0xFFBC, 0x88, RIDEV_INPUTSINK, window_}};
  ASSERT_TRUE(RegisterRawInputDevices(wanted, 1, sizeof(RAWINPUTDEVICE)));

  nodes_.Report("/dev/hidraw0", "02002000");  // consumer control: not registered
  nodes_.Report("/dev/hidraw0", "032500");
  std::optional<MSG> msg = nextInput();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->wParam, RIM_INPUTSINK) << "the hidden window is not in front";
  HRAWINPUT input = reinterpret_cast<HRAWINPUT>(msg->lParam);

  // A null buffer asks for the size: 24 bytes of header, 8 for the two HID counters and 3 of
  // report make 35.
  UINT size = 0;
  EXPECT_EQ(GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
  EXPECT_EQ(size, 35u);
  std::vector<BYTE> bytes(size);
  // A variable of its own, because the failing call writes the needed size into it; `size` has to
  // hold 35 for the real read.
  UINT small = 10;
  EXPECT_EQ(GetRawInputData(input, RID_INPUT, bytes.data(), &small, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(GetRawInputData(input, RID_INPUT, bytes.data(), &size, sizeof(RAWINPUTHEADER)), 35u);
  auto* raw = reinterpret_cast<RAWINPUT*>(bytes.data());
  EXPECT_EQ(raw->header.dwType, RIM_TYPEHID);
  EXPECT_EQ(raw->header.dwSize, 35u);
  EXPECT_EQ(raw->header.wParam, RIM_INPUTSINK);
  EXPECT_EQ(raw->data.hid.dwSizeHid, 3u);
  EXPECT_EQ(raw->data.hid.dwCount, 1u);
  EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 32, bytes.end()), HexBytes("032500"));

  RID_DEVICE_INFO info{};
  // Must be filled in before the call; the next test shows that a zero here is refused.
  info.cbSize = sizeof info;
  UINT infoSize = sizeof info;
  ASSERT_EQ(GetRawInputDeviceInfoW(raw->header.hDevice, RIDI_DEVICEINFO, &info, &infoSize), 32u);
  EXPECT_EQ(info.dwType, RIM_TYPEHID);
  EXPECT_EQ(info.hid.usUsagePage, 0xFFBC);
  EXPECT_EQ(info.hid.usUsage, 0x88);
  EXPECT_FALSE(nextInput(100)) << "the consumer report was not registered";

  // Unplugged: the device information of its packets is gone.
  nodes_.Unplug("/dev/hidraw0");
  // The reading thread notices the unplugging in its own time, so the handle is asked for again
  // until it is unknown, for at most 5 seconds.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (GetRawInputDeviceInfoW(raw->header.hDevice, RIDI_DEVICEINFO, &info, &infoSize) != static_cast<UINT>(-1) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Asked once more so that a loop that ran out of time fails here, and so that the error code
  // belongs to this very call.
  EXPECT_EQ(GetRawInputDeviceInfoW(raw->header.hDevice, RIDI_DEVICEINFO, &info, &infoSize), static_cast<UINT>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(RawInputApi, MalformedCallsFail) {
  RAWINPUTDEVICE sinkWithoutTarget[] = {{0x0C, 0x01, RIDEV_INPUTSINK, nullptr}};
  RAWINPUTDEVICE removeWithTarget[] = {{0x0C, 0x01, RIDEV_REMOVE, window_}};
  RAWINPUTDEVICE noPage[] = {{0, 0x01, 0, window_}};
  RAWINPUTDEVICE good[] = {{0x0C, 0x01, RIDEV_INPUTSINK, window_}};
  struct Case {
    const char* name;
    const RAWINPUTDEVICE* devices;
    UINT size;
  };
  // Each entry breaks one rule. The size 12 is what the record takes with a 4-byte window handle,
  // 2 + 2 + 4 + 4, and comes with an otherwise valid entry. A null pointer is passed with a count
  // of 0.
  const Case cases[] = {
      {"sink without a target", sinkWithoutTarget, sizeof(RAWINPUTDEVICE)},
      {"removal naming a target", removeWithTarget, sizeof(RAWINPUTDEVICE)},
      {"usage page 0", noPage, sizeof(RAWINPUTDEVICE)},
      {"the 32-bit record size", good, 12},
      {"no entries", nullptr, sizeof(RAWINPUTDEVICE)},
  };
  for (const Case& c : cases) {
    // Cleared each time, so an error left by the case before cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(RegisterRawInputDevices(c.devices, c.devices ? 1 : 0, c.size)) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
  }

  // Room enough for a small packet, so that only the made-up handle can be at fault.
  UINT size = 64;
  BYTE buffer[64];
  EXPECT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(0x7777), RID_INPUT, buffer, &size, sizeof(RAWINPUTHEADER)),
            static_cast<UINT>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetRawInputData(nullptr, RID_INPUT, buffer, &size, 16), static_cast<UINT>(-1)) << "wrong header size";
  // cbSize stays 0 and the handle is null as well; the expected ERROR_INVALID_PARAMETER means the
  // size is judged before the handle.
  RID_DEVICE_INFO info{};
  UINT infoSize = sizeof info;
  EXPECT_EQ(GetRawInputDeviceInfoW(nullptr, RIDI_DEVICEINFO, &info, &infoSize), static_cast<UINT>(-1))
      << "cbSize not set";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
