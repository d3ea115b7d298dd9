// The ZelkEth adapter: the device seam it is reached through, its trace, and the real TAP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <linux/if_tun.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "interfaces/ipsink_interfaces.h"
#include "outside/zelketh/zelketh.h"
#include "platform/testing/process_home.h"
#include "platform/win32/device.h"
#include "platform/win32/errors.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"

namespace {

// The function-local static makes the home on the first call and holds the result until the
// process ends, so every test can call this first and they all share one home.
void Home() { static const auto home = MakeProcessHome("zelketh"); }

// Writes the value that ConfiguredInterface reads when the adapter is first opened, so call it
// before OpenAdapter; a change made while a handle is open goes unnoticed. An empty name selects
// the recording adapter. A failed ASSERT leaves just this helper, and the calling test goes on.
void SetInterface(const std::u16string& name) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa\\ZelkEth", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            0);
  // The size is in bytes and counts the terminating zero: "zelketh0" gives (8 + 1) * 2 = 18, and
  // the empty name still writes 2.
  RegSetValueExW(key, u"Interface", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 DWORD((name.size() + 1) * 2));
  RegCloseKey(key);
}

// The path is in lower case while Install registers "ZelkEth", so the tests also rely on device
// names being matched without regard to case.
HANDLE OpenAdapter() {
  return CreateFileW(u"\\\\.\\zelketh", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Builds the input of kIoctlSendFrames: each frame follows its length as four little-endian bytes,
// with no padding. {1, 2, 3} and {4} become 03 00 00 00 01 02 03 01 00 00 00 04, 12 bytes in all.
std::vector<BYTE> Batch(const std::vector<std::vector<BYTE>>& frames) {
  std::vector<BYTE> block;
  for (const auto& frame : frames) {
    DWORD length = DWORD(frame.size());
    block.insert(block.end(), {BYTE(length), BYTE(length >> 8), BYTE(length >> 16), BYTE(length >> 24)});
    block.insert(block.end(), frame.begin(), frame.end());
  }
  return block;
}

// The interface name must match as a whole, so the zelketh01 line is left out although it begins
// with zelketh0. The accepted addresses keep the order of the listing, and an empty listing gives
// an empty list.
TEST(ZelkEthDevMcast, ReadsTheInterfacesLinkLayerAddresses) {
  const std::string listing =
      "1    lo              1     0     01005e000001\n"
      "7    zelketh0        1     0     333300000001\n"
      "7    zelketh0        1     0     01005e010203\n"
      "8    zelketh01       1     0     01005e7f0001\n"
      "7    zelketh0        1     0     01005e01020\n"   // cut: skipped
      "7    zelketh0        1     0     01005e0102zz\n";  // not hex: skipped
  EXPECT_EQ(zelketh::MulticastFromDevMcast(listing, "zelketh0"),
            (std::vector<zelketh::MacAddress>{{0x33, 0x33, 0, 0, 0, 1}, {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03}}));
  EXPECT_TRUE(zelketh::MulticastFromDevMcast("", "zelketh0").empty());
}

TEST(ZelkEthDevice, IsLoadedAsADriverAndRecordsEachControlWithoutATap) {
  Home();
  SetInterface(u"");
  // Removes any registration left in this process, so that the first open below has to fail and
  // the later one can succeed only through the registry entry.
  UnregisterDevice(u"ZelkEth");
  EXPECT_EQ(OpenAdapter(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // The driver named in the registry registers the device on the first open.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\ZelkEth", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  std::u16string path;
  for (char c : std::string(ZELKETH_PATH)) path.push_back(char16_t(c));
  RegSetValueExW(key, u"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 DWORD((path.size() + 1) * 2));
  RegCloseKey(key);
  HANDLE device = OpenAdapter();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  // The configured name is empty, so no TAP is attached; everything below depends on the adapter
  // being in its recording state.
  EXPECT_EQ(zelketh::TapName(), "");
  zelketh::ClearTrace();

  // Each row is a control code, its input, and the expected result and last error. The twelve-byte
  // kIoctlSetOid inputs hold three little-endian values: size 4, the OID and the new value. Value
  // 0 is accepted, 2 is out of range, and the four-byte input is too short for the record.
  struct Case {
    DWORD code;
    std::vector<BYTE> input;
    BOOL ok;
    DWORD error;
  } cases[] = {
      {kIoctlSendFrames, Batch({{1, 2, 3}, {4}}), TRUE, 0},
      {kIoctlSendFrames, {}, TRUE, 0},
      {kIoctlSetOid, {4, 0, 0, 0, 0x14, 0x01, 0x01, 0x00, 0, 0, 0, 0}, TRUE, 0},
      {kIoctlSetOid, {4, 0, 0, 0, 0x14, 0x01, 0x01, 0x00, 2, 0, 0, 0}, FALSE, ERROR_INVALID_PARAMETER},
      {kIoctlSetOid, {4, 0, 0, 0}, FALSE, ERROR_INVALID_PARAMETER},
      {0x220000, {}, FALSE, ERROR_INVALID_FUNCTION},
  };
  for (const Case& c : cases) {
    DWORD returned = 0;
    EXPECT_EQ(DeviceIoControl(device, c.code, c.input.empty() ? nullptr : const_cast<BYTE*>(c.input.data()),
                              DWORD(c.input.size()), nullptr, 0, &returned, nullptr),
              c.ok)
        << std::hex << c.code;
    // The last error is compared just for failing rows, because a successful control does not
    // reset it.
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error) << std::hex << c.code;
    }
  }
  // The row with value 0 switched the carrier off, and the rejected rows after it must leave that
  // state alone.
  EXPECT_EQ(zelketh::Carrier(), 0u);
  auto trace = zelketh::Trace();
  // Control records before it dispatches, so failed and unknown codes count too: six rows give six
  // records, in the order sent.
  ASSERT_EQ(trace.size(), std::size(cases));
  for (size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i].code, cases[i].code) << i;
    EXPECT_EQ(trace[i].input, cases[i].input) << i;
  }

  zelketh::SetRecordedMulticastList({{1, 2, 3, 4, 5, 6}});
  IPSinkMulticastList list{};
  // On input the length is the room offered, and on output the bytes filled in. One address needs
  // 6 bytes and 4 are offered, so the recorded address is dropped whole, yet the call succeeds and
  // returns the full structure.
  list.length = 4;  // room for no whole address
  list.oid = kOidMulticastList;
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(device, kIoctlQueryMulticast, nullptr, 0, &list, sizeof(list), &returned, nullptr));
  EXPECT_EQ(list.length, 0u);
  EXPECT_EQ(returned, sizeof(list));
  // Eight bytes cannot hold the structure, so the call must fail before it reads or writes the
  // list.
  EXPECT_FALSE(DeviceIoControl(device, kIoctlQueryMulticast, nullptr, 0, &list, 8, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(CloseHandle(device));
  EXPECT_FALSE(DeviceIoControl(device, kIoctlSendFrames, nullptr, 0, nullptr, 0, &returned, nullptr));
}

// Streaming through an adapter without a TAP keeps only the newest records: 64 MiB sent in
// 64 KiB batches leaves at most the bound in memory, the last batch whole and last in the trace.
TEST(ZelkEthDevice, TraceWithoutATapKeepsOnlyTheNewestRecordsWithinItsBound) {
  Home();
  SetInterface(u"");
  zelketh::Install();
  HANDLE device = OpenAdapter();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  ASSERT_EQ(zelketh::TapName(), "");
  zelketh::ClearTrace();
  constexpr size_t kBatches = 1024;
  // Four bytes less than 64 KiB, since Batch adds a four-byte length and each record should be
  // exactly 64 KiB. The 16 MiB bound then holds 256 records, and 1024 - 256 = 768 are dropped.
  std::vector<BYTE> frame(64 * 1024 - 4);
  for (size_t i = 0; i < kBatches; ++i) {
    // The first two bytes carry the batch number, which lets the end of the test tell which record
    // is the last.
    frame[0] = BYTE(i);
    frame[1] = BYTE(i >> 8);
    std::vector<BYTE> batch = Batch({frame});
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(device, kIoctlSendFrames, batch.data(), DWORD(batch.size()), nullptr, 0, &returned,
                                nullptr));
  }
  const auto trace = zelketh::Trace();
  size_t bytes = 0;
  for (const auto& record : trace) bytes += record.input.size() + record.output.size();
  EXPECT_LE(bytes, zelketh::kMaxTraceBytes);
  EXPECT_GE(bytes, zelketh::kMaxTraceBytes / 2);
  // Each send is either still in the trace or counted as dropped; none may vanish from both.
  EXPECT_EQ(zelketh::TraceDropped() + trace.size(), kBatches);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().input.size(), 64u * 1024);
  // Bytes 0 to 3 are the length prefix, so the batch number starts at byte 4. The last batch is
  // 1023, or 0x3FF, which makes these bytes 0xFF and 0x03.
  EXPECT_EQ(trace.back().input[4], BYTE(kBatches - 1));
  EXPECT_EQ(trace.back().input[5], BYTE((kBatches - 1) >> 8));
  zelketh::ClearTrace();
  EXPECT_TRUE(zelketh::Trace().empty());
  EXPECT_EQ(zelketh::TraceDropped(), 0u);
  CloseHandle(device);
}

// Makes a persistent TAP "zelketh0" in a network namespace of this test thread's own, up.
std::string MakeTapInOwnNamespace() {
  // Returns an empty string on success and otherwise the reason for skipping. unshare moves just
  // the calling thread, so the TAP, the adapter's open and the test's sockets must all be made on
  // this thread afterwards.
  if (unshare(CLONE_NEWNET) != 0) return std::string("no network namespace (") + std::strerror(errno) + ")";
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("no /dev/net/tun (") + std::strerror(errno) + ")";
  ifreq request{};
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::strcpy(request.ifr_name, "zelketh0");
  // Without persistence the interface would disappear when fd is closed. It has to be closed here
  // because the adapter needs the single attachment for itself.
  bool made = ioctl(fd, TUNSETIFF, &request) == 0 && ioctl(fd, TUNSETPERSIST, 1) == 0;
  close(fd);
  if (!made) return std::string("no TAP (") + std::strerror(errno) + ")";
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq flags{};
  std::strcpy(flags.ifr_name, "zelketh0");
  // The current flags are read first so that adding IFF_UP keeps the others as they are.
  ioctl(s, SIOCGIFFLAGS, &flags);
  flags.ifr_flags |= IFF_UP;
  bool up = ioctl(s, SIOCSIFFLAGS, &flags) == 0;
  close(s);
  return up ? "" : "cannot bring zelketh0 up";
}

TEST(ZelkEthTap, InjectsFramesSwitchesCarrierAndReportsTheMulticastList) {
  Home();
  std::string why = MakeTapInOwnNamespace();
  if (!why.empty()) GTEST_SKIP() << "TAP cases skipped: " << why << "; the recording adapter is tested above";
  SetInterface(u"zelketh0");
  zelketh::Install();
  // Drops any TAP and name left from before, so the open below reads the new interface name.
  zelketh::Reset();
  const int index = int(if_nametoindex("zelketh0"));
  // The test's own packet socket sees each frame the adapter injects; it takes only the test's
  // ether type, since the kernel's own IPv6 chatter on a fresh interface would come first.
  constexpr uint16_t kTestType = 0x88B5;
  int capture = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kTestType));
  ASSERT_GE(capture, 0);
  sockaddr_ll bound{};
  bound.sll_family = AF_PACKET;
  bound.sll_protocol = htons(kTestType);
  bound.sll_ifindex = index;
  // Binding comes before the send, because a packet socket does not deliver frames that arrived
  // before it existed.
  ASSERT_EQ(bind(capture, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);

  HANDLE device = OpenAdapter();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(zelketh::TapName(), "zelketh0");
  std::vector<std::vector<BYTE>> frames;
  for (BYTE tag : {0x11, 0x22}) {
    // The two frames differ in length and fill, 60 + 0x11 = 77 bytes and 60 + 0x22 = 94, so a
    // swapped, merged or cut frame fails the comparison.
    std::vector<BYTE> frame(60 + tag, tag);
    const BYTE header[14] = {0x02, 0, 0, 0, 0, 0x09, 0x02, 0, 0, 0, 0, 0x01, 0x88, 0xB5};  // local experimental type
    std::memcpy(frame.data(), header, 14);
    frames.push_back(frame);
  }
  std::vector<BYTE> batch = Batch(frames);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(device, kIoctlSendFrames, batch.data(), DWORD(batch.size()), nullptr, 0, &returned,
                              nullptr));
  for (const auto& frame : frames) {
    pollfd ready{capture, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1) << "the frame never arrived";
    std::vector<BYTE> got(2048);
    ssize_t n = recv(capture, got.data(), got.size(), 0);
    // A failed recv returns -1, which becomes an empty vector and so a failed comparison instead
    // of a huge resize.
    got.resize(size_t(std::max<ssize_t>(n, 0)));
    EXPECT_EQ(got, frame);
  }
  close(capture);
  // Control records just while no TAP is attached. Reset leaves older records in place, so the
  // check looks at the last record alone.
  EXPECT_TRUE(zelketh::Trace().empty() || zelketh::Trace().back().code != kIoctlSendFrames) << "no recording";

  // Carrier off and on, as the page's buttons do.
  // The carrier itself (the operating state follows it later, asynchronously).
  auto running = [] {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ethtool_value link{ETHTOOL_GLINK, 0};
    ifreq request{};
    std::strcpy(request.ifr_name, "zelketh0");
    request.ifr_data = reinterpret_cast<char*>(&link);
    ioctl(s, SIOCETHTOOL, &request);
    close(s);
    return link.data != 0;
  };
  // Off comes first and on last, so both changes are seen and the link is up again for the
  // multicast part.
  for (DWORD value : {0u, 1u}) {
    IPSinkOidSet set{4, kOidMediaConnectStatus, value};
    EXPECT_TRUE(DeviceIoControl(device, kIoctlSetOid, &set, sizeof(set), nullptr, 0, &returned, nullptr));
    EXPECT_EQ(running(), value == 1) << value;
  }

  // A socket joining 239.1.2.3 on zelketh0 puts 01-00-5E-01-02-03 in the adapter's list.
  int member = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ip_mreqn join{};
  join.imr_multiaddr.s_addr = inet_addr("239.1.2.3");
  // Naming the interface by index lets the join work although zelketh0 was given no IP address.
  join.imr_ifindex = index;
  ASSERT_EQ(setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)), 0) << std::strerror(errno);
  IPSinkMulticastList list{};
  list.length = kMulticastListBytes;
  list.oid = kOidMulticastList;
  ASSERT_TRUE(DeviceIoControl(device, kIoctlQueryMulticast, nullptr, 0, &list, sizeof(list), &returned, nullptr));
  std::vector<zelketh::MacAddress> addresses;
  for (DWORD at = 0; at + 6 <= list.length; at += 6) {
    zelketh::MacAddress mac;
    std::memcpy(mac.data(), list.data + at, 6);
    addresses.push_back(mac);
  }
  // The kernel may have joined groups of its own on the interface, so the test looks for its
  // address among the others and does not compare the whole list.
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), zelketh::MacAddress{0x01, 0x00, 0x5E, 0x01, 0x02, 0x03}),
            addresses.end());
  // Closing the socket ends its membership, so it must stay open until the list has been queried.
  close(member);
  CloseHandle(device);
}

}  // namespace
