// Remote key mapping: HID reports and keyboard releases to key codes, through whole packets.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/hex_bytes.h"
#include "platform/udev/device_tree.h"
#include "platform/user/window.h"
#include "remote/hid_remote.h"

namespace {

constexpr WPARAM kSink = 1;       // RIM_INPUTSINK
constexpr WPARAM kForeground = 0; // RIM_INPUT
const RemoteDeviceInfo kVendor{CHID_Remote::kTypeHid, 0, 0, 0xFFBC, 0x88};
const RemoteDeviceInfo kVendorSecond{CHID_Remote::kTypeHid, 0, 0, 0xFFBC, 0x89};
const RemoteDeviceInfo kConsumer{CHID_Remote::kTypeHid, 0, 0, 0x0C, 0x01};
const RemoteDeviceInfo kRemoteKeyboard{CHID_Remote::kTypeKeyboard, 81, 30, 0, 0};

void put32(std::vector<BYTE>& p, size_t at, uint32_t v) { std::memcpy(p.data() + at, &v, 4); }
void put16(std::vector<BYTE>& p, size_t at, uint16_t v) { std::memcpy(p.data() + at, &v, 2); }

// A RAWINPUT packet with one HID report; `announced` overrides the report size it claims.
std::vector<BYTE> hidPacket(const std::vector<BYTE>& report, std::optional<uint32_t> announced = std::nullopt) {
  std::vector<BYTE> p(32 + report.size());
  put32(p, 0, CHID_Remote::kTypeHid);
  put32(p, 4, static_cast<uint32_t>(p.size()));
  put32(p, 24, announced.value_or(static_cast<uint32_t>(report.size())));
  put32(p, 28, 1);
  std::memcpy(p.data() + 32, report.data(), report.size());
  return p;
}

std::vector<BYTE> keyboardPacket(uint16_t makeCode, uint32_t message) {
  std::vector<BYTE> p(40);
  put32(p, 0, CHID_Remote::kTypeKeyboard);
  put32(p, 4, 40);
  put16(p, 24, makeCode);
  put32(p, 32, message);
  return p;
}

TEST(HidRemote, ReportsMapToKeys) {
  struct Case {
    const char* report;  // hex, byte 0 the report id
    const RemoteDeviceInfo* device;
    LONG key;
  };
  const Case cases[] = {
      {"032500", &kVendor, 20},                // code in bytes 1-2: the launch key
      {"030000", &kVendor, 116},               // the release report stays away from the service
      {"030000004000000000", &kVendor, 65},    // 9-byte form, bytes 4-8
      {"030000000000008000", &kVendor, 62},    // code 0x27
      {"031000000000000000", &kVendor, 44},    // bytes 1-3 form, code 0x5A
      {"030000020000000000", &kVendor, 48},    // code 0x5E
      {"030020000000000000", &kVendor, 94},    // code 0x0D
      {"030800000000000000", &kVendor, 20},    // code 0x25 from the long form
      {"031000000000000001", &kVendor, 116},   // no known form: code 0, as the release report
      {"034c00", &kVendor, 0},                 // unlisted code: passed on as 0
      {"030001", &kVendor, 0},                 // code 0x100: above the table
      {"038000", &kVendorSecond, 88},
      {"038200", &kVendorSecond, 0},
      {"02002000", &kConsumer, 14},            // 4-byte consumer form
      {"02000001", &kConsumer, 49},            // code 0x209
      {"02000000", &kConsumer, 116},
      {"02e900", &kConsumer, 116},             // any other usage on the consumer collection
      {"028d00", &kConsumer, 14},
      {"01290000", &kConsumer, 116},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> report = HexBytes(c.report);
    EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, hidPacket(report), *c.device), c.key) << c.report;
  }
}

TEST(HidRemote, OnlyWholeBackgroundPacketsFromKnownDevicesGiveKeys) {
  std::vector<BYTE> launch = hidPacket(HexBytes("032500"));
  EXPECT_EQ(CHID_Remote::GetMappingKey(kForeground, launch, kVendor), 0) << "foreground input";
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink | 0x100, launch, kVendor), 20) << "only the low byte is the code";
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, launch, std::nullopt), 0) << "device information unreadable";
  // A report that claims more bytes than the packet holds is no key, never a read past it.
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, hidPacket(HexBytes("0325"), 3), kVendor), 0);
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, hidPacket(HexBytes("03"), 9), kVendor), 0);
  std::vector<BYTE> truncated(launch.begin(), launch.begin() + 30);
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, truncated, kVendor), 0);
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, {}, kVendor), 0);
  // Only the first report counts; the size field may disagree with what was read (traced only).
  std::vector<BYTE> two = hidPacket(HexBytes("032500034800"), 3);
  put32(two, 28, 2);
  put32(two, 4, 999);
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, two, kVendor), 20);
}

TEST(HidRemote, KeyboardReleasesOfRemoteKeyboardsGiveKeys) {
  // The whole scan-code table as the receiver expects it; unlisted codes within 1-88 give 0.
  const std::vector<std::pair<int, LONG>> table = {
      {1, 63},  {2, 32},  {3, 33},  {4, 34},  {5, 35},   {6, 36},  {7, 37},  {8, 38},   {9, 39},  {10, 40},
      {11, 31}, {12, 28}, {13, 27}, {14, 13}, {16, 18},  {17, 15}, {18, 10}, {19, 4},   {20, 44}, {21, 57},
      {22, 21}, {23, 58}, {24, 1},  {25, 54}, {28, 42},  {29, 151}, {30, 43}, {31, 5},  {32, 63}, {33, 7},
      {34, 14}, {36, 30}, {37, 29}, {38, 52}, {42, 153}, {44, 16}, {45, 17}, {47, 9},   {48, 6},  {49, 8},
      {50, 26}, {51, 55}, {52, 64}, {56, 152}, {57, 66}, {62, 55}, {63, 53}, {64, 41},  {65, 2},  {66, 20},
      {67, 24}, {68, 22}, {71, 12}, {72, 15}, {73, 60},  {75, 18}, {77, 17}, {79, 59},  {80, 16}, {81, 61},
      {82, 62}, {87, 23}, {88, 25},
  };
  for (int code = 1; code <= 100; ++code) {
    LONG expected = 0;
    for (const auto& [c, key] : table)
      if (c == code) expected = key;
    EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, keyboardPacket(static_cast<uint16_t>(code), 0x101), kRemoteKeyboard),
              expected)
        << "make code " << code;
    EXPECT_EQ(CHID_Remote::MapKeyboardKey(static_cast<WORD>(code), 0x105), expected) << "WM_SYSKEYUP " << code;
    EXPECT_EQ(CHID_Remote::MapKeyboardKey(static_cast<WORD>(code), 0x100), 0) << "key down " << code;
  }
}

TEST(HidRemote, PcKeyboardsAndOverrunsGiveNoKey) {
  struct Case {
    const char* name;
    RemoteDeviceInfo device;
    uint16_t makeCode;
    LONG key;
  };
  const Case cases[] = {
      {"type 4", {CHID_Remote::kTypeKeyboard, 4, 30, 0, 0}, 66, 0},
      {"type 81 with 101 keys", {CHID_Remote::kTypeKeyboard, 81, 101, 0, 0}, 66, 0},
      {"type 81 with 102 keys", {CHID_Remote::kTypeKeyboard, 81, 102, 0, 0}, 66, 0},
      {"type 81 with 104 keys", {CHID_Remote::kTypeKeyboard, 81, 104, 0, 0}, 66, 20},
      {"type 7", {CHID_Remote::kTypeKeyboard, 7, 101, 0, 0}, 68, 22},
      {"overrun 0xFF", kRemoteKeyboard, 0xFF, 0},
      {"make code 0", kRemoteKeyboard, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, keyboardPacket(c.makeCode, 0x101), c.device), c.key) << c.name;
  EXPECT_EQ(CHID_Remote::GetMappingKey(kSink, keyboardPacket(66, 0x101), std::nullopt), 0) << "no device information";
}

TEST(HidRemote, RegistersTheMaskedCollectionsForItsWindow) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"HidRemoteTarget";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"HidRemoteTarget", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  FakeDeviceTree noDevices;  // registering starts reading: never the host's devices
  InstallDeviceTree(&noDevices);
  CHID_Remote remote;
  EXPECT_FALSE(remote.RegisterRawInputDevice(window, 0)) << "no bit set";
  EXPECT_FALSE(remote.RegisterRawInputDevice(window, 0x400)) << "only bits 0-9 are defined";
  EXPECT_FALSE(remote.RegisterRawInputDevice(nullptr, 0x180)) << "a sink needs its window";
  EXPECT_TRUE(remote.RegisterRawInputDevice(window, 0x180));
  RAWINPUTDEVICE off[] = {{0x0C, 0x01, RIDEV_REMOVE, nullptr}, {0xFFBC, 0x88, RIDEV_REMOVE, nullptr}};
  EXPECT_TRUE(RegisterRawInputDevices(off, 2, sizeof(RAWINPUTDEVICE)));
  InstallDeviceTree(nullptr);
  DestroyWindow(window);
}

}  // namespace
