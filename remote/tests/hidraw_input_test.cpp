// Reading remotes from hidraw through fakes of the device tree and of the nodes.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/hex_bytes.h"
#include "remote/hidraw_input.h"

namespace {

// Drives HidrawInput against nodes held in memory: a test fills FakeHidraw's nodes and the device
// tree under the same path, then polls. The reader opens the nodes, keeps those whose descriptor
// holds a registered collection, and turns their reports into packets, which keys() maps to key
// numbers. The fake's table of open descriptors is shared by its calls, so it also shows whether
// dropped devices were closed.
const char* kRemote =
    "050c0901a101" "8502" "1500" "26ff03" "1900" "2aff03" "7510" "9501" "8100" "7508" "8101" "c0"
    "06bcff0988a101" "8503" "7508" "9502" "1500" "26ff00" "0901" "8100" "c0"
    "05010906a101" "8504" "7508" "9508" "8100" "c0";  // a keyboard collection too: not registered
const char* kKeyboard = "05010906a101" "7508" "9508" "8100" "c0";

class FakeHidraw : public HidrawAccess {
 public:
  struct Node {
    bool readable = true;
    std::string descriptor;
    std::deque<std::vector<BYTE>> reports;
    // Queued reports are still delivered first; only then does the read fail, as on an unplugged
    // device.
    bool gone = false;
  };
  std::map<std::string, Node> nodes;
  std::map<int, std::string> open;
  int next = 10;

  int Open(const std::string& node) override {
    auto it = nodes.find(node);
    if (it == nodes.end() || !it->second.readable) return -1;
    open[next] = node;
    return next++;
  }
  // at() throws for a descriptor that was closed or never opened, so a use after Close fails the
  // test.
  std::optional<std::vector<BYTE>> Descriptor(int fd) override { return HexBytes(nodes[open.at(fd)].descriptor); }
  std::vector<int> WaitReadable(const std::vector<int>& fds, int) override {
    std::vector<int> ready;
    // A gone node counts as readable although nothing is queued; otherwise the reader would not
    // try the read that tells it of the removal.
    for (int fd : fds)
      if (!nodes[open.at(fd)].reports.empty() || nodes[open.at(fd)].gone) ready.push_back(fd);
    return ready;
  }
  std::optional<std::vector<BYTE>> ReadReport(int fd) override {
    Node& n = nodes[open.at(fd)];
    if (n.reports.empty()) return n.gone ? std::nullopt : std::optional<std::vector<BYTE>>(std::vector<BYTE>{});
    auto r = n.reports.front();
    n.reports.pop_front();
    return r;
  }
  void Close(int fd) override { open.erase(fd); }
};

UdevDevice hidraw(const std::string& name, const std::string& action = "") {
  UdevDevice d;
  d.subsystem = "hidraw";
  d.sysname = name;
  d.syspath = "/sys/class/hidraw/" + name;
  d.devnode = "/dev/" + name;
  d.action = action;
  return d;
}

// Ten rounds are more than the longest queue here, four reports, so every queued report is taken.
std::vector<LONG> keys(HidrawInput& input) {
  std::vector<LONG> out;
  for (int poll = 0; poll < 10; ++poll)  // each poll takes one report per device
    input.PollOnce(0, [&](const HidPacket& p) {
      out.push_back(CHID_Remote::GetMappingKey(CHID_Remote::kInputSink, p.bytes, p.device));
    });
  return out;
}

const HidrawInput::Wanted kRegistered = {{0x0C, 0x01}, {0xFFBC, 0x88}};

TEST(HidrawInput, ReadsRemotesOnlyAndSkipsUnreadableDevices) {
  FakeDeviceTree tree;
  FakeHidraw access;
  // Code 0x25 gives 20 and code 0 the release key 116, which this layer still reports; report 4
  // belongs to the keyboard collection and gives no packet; consumer code 0x20 gives 14.
  access.nodes["/dev/hidraw0"] = {true, kRemote, {HexBytes("032500"), HexBytes("030000"), HexBytes("0400000000000000"),
                                                  HexBytes("02002000")}};
  access.nodes["/dev/hidraw1"] = {true, kKeyboard, {HexBytes("0000040000000000")}};
  access.nodes["/dev/hidraw2"] = {false, kRemote, {}};
  access.nodes["/dev/hidraw3"] = {true, "05010906a101", {}};  // damaged descriptor
  for (const char* name : {"hidraw0", "hidraw1", "hidraw2", "hidraw3"}) tree.Add(hidraw(name));
  HidrawInput input(tree, access, kRegistered);
  input.Start();
  EXPECT_EQ(input.DeviceCount(), 1u);
  EXPECT_EQ(keys(input), (std::vector<LONG>{20, 116, 14})) << "the keyboard collection's report is not ours";
  EXPECT_EQ(access.open.size(), 1u) << "devices not kept are closed";
}

TEST(HidrawInput, FollowsArrivalsAndRemovals) {
  FakeDeviceTree tree;
  FakeHidraw access;
  HidrawInput input(tree, access, kRegistered);
  input.Start();
  EXPECT_EQ(input.PollOnce(0, [](const HidPacket&) {}), 0);

  // The node must exist before the tree announces it, or opening it would fail. The reader is not
  // started again: polling alone has to find the device.
  access.nodes["/dev/hidraw5"] = {true, kRemote, {HexBytes("034800")}};
  tree.Add(hidraw("hidraw5"));
  EXPECT_EQ(keys(input), std::vector<LONG>{65});

  access.nodes["/dev/hidraw5"].gone = true;  // unplugged: the read fails
  EXPECT_EQ(keys(input), std::vector<LONG>{});
  EXPECT_EQ(input.DeviceCount(), 0u);
  EXPECT_TRUE(access.open.empty());
}

}  // namespace
