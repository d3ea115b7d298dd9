// Reading devices through fakes of the device tree and of the nodes: which devices are kept,
// which reports and keys become packets, arrivals and removals.
#include <linux/input-event-codes.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/rawinput/input_reader.h"
#include "platform/win32/rawinput/tests/fake_input.h"

namespace {

// Steps a RawInputReader by hand with PollOnce and a zero timeout, over scripted nodes and a fake
// tree. Each test tells the reader the wanted pairs of usage page and usage with SetWanted, and
// drain turns the packets that come out into Seen records, decoded from their raw bytes. What was
// kept or dropped is read from DeviceCount, and from OpenCount on the node side. A device has to
// be set in the nodes before the reader meets it in the tree.
struct Seen {
  WORD usagePage, usage;
  std::vector<BYTE> report;  // HID: the report as handed over; keyboard: empty
  RAWKEYBOARD key{};
  RID_DEVICE_INFO info{};
};

// The same polls take in arrivals and removals, so some tests call this for that effect alone.
// Device information is asked for inside the callback, while the packet is being delivered; an
// unknown device leaves it zeroed.
std::vector<Seen> drain(RawInputReader& reader) {
  std::vector<Seen> out;
  for (int poll = 0; poll < 10; ++poll)  // each poll takes one report per device
    reader.PollOnce(0, [&](const RawInputPacket& p) {
      Seen s{p.usagePage, p.usage, {}, {}, {}};
      RAWINPUTHEADER header;
      std::memcpy(&header, p.bytes.data(), sizeof header);
      EXPECT_EQ(header.dwSize, p.bytes.size());
      if (header.dwType == RIM_TYPEHID) {
        // The data follows the 24-byte header: the report size at 24, the count at 28, the report
        // from 32. The report 032500 has 3 bytes, so its packet has 35.
        DWORD size = 0, count = 0;
        std::memcpy(&size, p.bytes.data() + 24, 4);
        std::memcpy(&count, p.bytes.data() + 28, 4);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(p.bytes.size(), 32 + size);
        s.report.assign(p.bytes.begin() + 32, p.bytes.end());
      } else {
        std::memcpy(&s.key, p.bytes.data() + 24, sizeof s.key);
      }
      s.info = reader.DeviceInfo(header.hDevice).value_or(RID_DEVICE_INFO{});
      out.push_back(s);
    });
  return out;
}

// The first two collections of kRemoteDescriptor. Its keyboard collection is left out, and report
// 4 must therefore vanish.
const RawInputReader::Collections kRemoteCollections = {{0x0C, 0x01}, {0xFFBC, 0x88}};

// Of five hidraw nodes only hidraw0 and hidraw4 stay: hidraw1 has no wanted collection, hidraw2
// does not open, and the descriptor of hidraw3 never closes its collection.
TEST(RawInputReader, KeepsDevicesWithWantedCollectionsAndSkipsUnreadableOnes) {
  FakeDeviceTree tree;
  FakeInputNodes nodes;
  nodes.Set("/dev/hidraw0", {true, kRemoteDescriptor, {}, {}, {}, false});
  nodes.Set("/dev/hidraw1", {true, "05010906a101" "7508" "9508" "8100" "c0", {}, {}, {}, false});  // keyboard only
  nodes.Set("/dev/hidraw2", {false, kRemoteDescriptor, {}, {}, {}, false});                       // no access
  nodes.Set("/dev/hidraw3", {true, "05010906a101", {}, {}, {}, false});                           // damaged
  nodes.Set("/dev/hidraw4", {true, kVendorOnlyDescriptor, {}, {}, {}, false});
  for (const char* name : {"hidraw0", "hidraw1", "hidraw2", "hidraw3", "hidraw4"}) tree.Add(HidrawDevice(name));
  tree.Add(EventDevice("event0"));  // keyboards are not wanted
  RawInputReader reader(tree, nodes);
  reader.SetWanted(kRemoteCollections);
  // Checked before any poll: SetWanted itself has to go through the devices already in the tree.
  EXPECT_EQ(reader.DeviceCount(), 2u);
  EXPECT_EQ(nodes.OpenCount(), 2u) << "devices not kept are closed";

  struct Case {
    const char* node;
    const char* report;  // as read from hidraw
    WORD usagePage, usage;
    const char* handedOver;  // nullptr: nothing
  };
  // On hidraw0 the first byte is the report ID and picks the collection: 03 the vendor one, 02
  // consumer control. The descriptor of hidraw4 has no IDs, so its 2 bytes come out as 3, with a 0
  // where the ID would stand.
  const Case cases[] = {
      {"/dev/hidraw0", "032500", 0xFFBC, 0x88, "032500"},
      {"/dev/hidraw0", "02002000", 0x0C, 0x01, "02002000"},
      {"/dev/hidraw0", "0400000000000000", 0, 0, nullptr},  // the keyboard collection's report
      {"/dev/hidraw0", "092500", 0, 0, nullptr},            // an ID of no collection
      {"/dev/hidraw4", "2500", 0xFFBC, 0x88, "002500"},     // no report IDs: a 0 byte in front
  };
  for (const Case& c : cases) {
    nodes.Report(c.node, c.report);
    std::vector<Seen> seen = drain(reader);
    if (!c.handedOver) {
      EXPECT_TRUE(seen.empty()) << c.report;
      continue;
    }
    ASSERT_EQ(seen.size(), 1u) << c.report;
    EXPECT_EQ(seen[0].usagePage, c.usagePage) << c.report;
    EXPECT_EQ(seen[0].usage, c.usage) << c.report;
    EXPECT_EQ(seen[0].report, HexBytes(c.handedOver)) << c.report;
    EXPECT_EQ(seen[0].info.dwType, RIM_TYPEHID) << c.report;
    EXPECT_EQ(seen[0].info.hid.usUsagePage, c.usagePage) << c.report;
    EXPECT_EQ(seen[0].info.hid.usUsage, c.usage) << c.report;
  }
}

// A device can leave in two ways, by a failing read or by a tree event, and each must be enough by
// itself to drop it.
TEST(RawInputReader, FollowsArrivalsAndRemovals) {
  FakeDeviceTree tree;
  FakeInputNodes nodes;
  RawInputReader reader(tree, nodes);
  reader.SetWanted(kRemoteCollections);
  EXPECT_EQ(reader.PollOnce(0, [](const RawInputPacket&) {}), 0);

  nodes.Set("/dev/hidraw5", {true, kRemoteDescriptor, {}, {}, {}, false});
  // Queued before the device arrives, so one drain has to cover the arrival, the opening and the
  // read.
  nodes.Report("/dev/hidraw5", "034800");
  tree.Add(HidrawDevice("hidraw5"));
  std::vector<Seen> seen = drain(reader);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].report, HexBytes("034800"));

  // The tree still lists the device here. The reader must close it on the failed read and not open
  // it again in the polls that follow.
  nodes.Unplug("/dev/hidraw5");  // the read fails
  EXPECT_TRUE(drain(reader).empty());
  EXPECT_EQ(reader.DeviceCount(), 0u);
  EXPECT_EQ(nodes.OpenCount(), 0u);

  nodes.Set("/dev/hidraw6", {true, kRemoteDescriptor, {}, {}, {}, false});
  tree.Add(HidrawDevice("hidraw6"));
  drain(reader);
  EXPECT_EQ(reader.DeviceCount(), 1u);
  // The node itself would still read without error; only the tree tells of the removal.
  tree.Remove("/sys/class/hidraw/hidraw6");  // removed by the device tree first
  drain(reader);
  EXPECT_EQ(reader.DeviceCount(), 0u);

  // The descriptor matches what was wanted before, so only the empty set can keep this device out.
  reader.SetWanted({});
  nodes.Set("/dev/hidraw7", {true, kRemoteDescriptor, {}, {}, {}, false});
  tree.Add(HidrawDevice("hidraw7"));
  drain(reader);
  EXPECT_EQ(reader.DeviceCount(), 0u) << "nothing is opened while nothing is registered";
}

// Gives 107 codes: 1 to 88 and 19 more. Five of them, 84, 85 and 125 to 127, lie outside the
// 102-key set, which is why the test below expects a total of 102.
std::vector<WORD> fullKeyboard() {
  std::vector<WORD> codes;
  for (WORD c = 1; c <= 88; ++c) codes.push_back(c);
  for (WORD c : {96, 97, 98, 99, 100, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 119, 125, 126, 127})
    codes.push_back(c);
  return codes;
}

TEST(RawInputReader, KeyboardsComeFromEvdevWithTheirType) {
  FakeDeviceTree tree;
  FakeInputNodes nodes;
  nodes.Set("/dev/input/event0", {true, "", fullKeyboard(), {}, {}, false});
  nodes.Set("/dev/input/event1", {true, "", {KEY_UP, KEY_DOWN, KEY_ENTER, KEY_F1}, {}, {}, false});  // a remote
  nodes.Set("/dev/input/event2", {true, "", {BTN_LEFT, BTN_RIGHT}, {}, {}, false});                // a mouse
  nodes.Set("/dev/input/event3", {false, "", fullKeyboard(), {}, {}, false});                      // no access
  for (const char* name : {"event0", "event1", "event2", "event3"}) tree.Add(EventDevice(name));
  RawInputReader reader(tree, nodes);
  // Page 0x01 with usage 0x06 is the keyboard collection, the pair that makes the reader turn to
  // evdev nodes. The mouse has no keyboard keys and event3 does not open, which leaves two
  // devices.
  reader.SetWanted({{0x01, 0x06}});
  EXPECT_EQ(reader.DeviceCount(), 2u);

  nodes.Key("/dev/input/event0", KEY_A, 1);
  nodes.Key("/dev/input/event1", KEY_UP, 1);
  nodes.Key("/dev/input/event1", KEY_UP, 0);
  nodes.Key("/dev/input/event1", KEY_MUTE, 0);  // no set-1 make code: nothing
  std::vector<Seen> seen = drain(reader);
  // Four key events give three packets, as the mute key yields none. The checks by index need the
  // packet of event0 to come before those of event1.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].key.MakeCode, 0x1E);
  EXPECT_EQ(seen[0].key.Message, WM_KEYDOWN);
  EXPECT_EQ(seen[0].info.dwType, RIM_TYPEKEYBOARD);
  EXPECT_EQ(seen[0].info.keyboard.dwType, 4u);
  EXPECT_EQ(seen[0].info.keyboard.dwNumberOfKeysTotal, 102u);
  // The up arrow shares make code 0x48 with keypad 8; only RI_KEY_E0 tells them apart.
  EXPECT_EQ(seen[1].key.MakeCode, 0x48);
  EXPECT_EQ(seen[1].key.Flags, RI_KEY_E0);
  EXPECT_EQ(seen[2].key.Message, WM_KEYUP);
  EXPECT_EQ(seen[2].key.Flags, RI_KEY_E0 | RI_KEY_BREAK);
  EXPECT_EQ(seen[2].info.keyboard.dwType, 81u);
  // All four keys of the remote count, F1 included, though the set is far from a whole keyboard.
  EXPECT_EQ(seen[2].info.keyboard.dwNumberOfKeysTotal, 4u);
}

}  // namespace
