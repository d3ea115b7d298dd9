// Frames through the filter and through the page's replay reach a UDP socket bound to the TAP's
// address, byte for byte. The TAP lives in a network namespace of the test thread's own; where
// namespaces or TAPs are not permitted the case says so and is skipped.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "filters/ipsink/IPSinkFilter.h"
#include "filters/ipsink/IPSinkStatsPage.h"
#include "filters/ipsink/tests/frame_source.h"
#include "filters/ipsink/tests/test_support.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"

namespace {

// Sends real UDP datagrams through a TAP interface, once from a running filter graph and once from
// the page's replay of a file, and compares what a bound socket receives. SetUpTap has to come
// first, since sockets and threads created afterwards belong to the new network namespace. The
// receiving socket is bound before anything is sent, and the kernel queues the datagrams until
// Receive collects them. An empty string from SetUpTap means success; other text is the reason for
// skipping.
const Mac kTapMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};

std::string SetUpTap() {
  // Only the calling thread moves to the new namespace; threads it starts later inherit it.
  if (unshare(CLONE_NEWNET) != 0) return std::string("no network namespace (") + std::strerror(errno) + ")";
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("no /dev/net/tun (") + std::strerror(errno) + ")";
  ifreq request{};
  // Without IFF_NO_PI each frame would carry a 4-byte prefix ahead of its Ethernet header.
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::strcpy(request.ifr_name, "zelketh0");
  // The persistent flag keeps the interface after this descriptor closes, so it can be attached to
  // again by name.
  bool ok = ioctl(fd, TUNSETIFF, &request) == 0 && ioctl(fd, TUNSETPERSIST, 1) == 0;
  close(fd);
  if (!ok) return std::string("no TAP (") + std::strerror(errno) + ")";
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq r{};
  std::strcpy(r.ifr_name, "zelketh0");
  r.ifr_hwaddr.sa_family = ARPHRD_ETHER;
  std::memcpy(r.ifr_hwaddr.sa_data, kTapMac.data(), 6);
  ok = ioctl(s, SIOCSIFHWADDR, &r) == 0;
  // The address, hardware address and flags share one union in ifreq, so each ioctl must be issued
  // before the next value is written.
  auto* address = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = inet_addr("10.77.0.2");
  ok = ok && ioctl(s, SIOCSIFADDR, &r) == 0;
  address->sin_addr.s_addr = inet_addr("255.255.255.0");
  ok = ok && ioctl(s, SIOCSIFNETMASK, &r) == 0;
  // Reads the current flags first, so that IFF_UP is added to them and does not replace them.
  ok = ok && ioctl(s, SIOCGIFFLAGS, &r) == 0;
  r.ifr_flags |= IFF_UP;
  ok = ok && ioctl(s, SIOCSIFFLAGS, &r) == 0;
  close(s);
  return ok ? "" : std::string("cannot set up zelketh0 (") + std::strerror(errno) + ")";
}

// An Ethernet frame to the TAP carrying a UDP datagram from 10.77.0.1:4000 to 10.77.0.2:port.
std::vector<BYTE> UdpFrame(const std::string& payload, uint16_t port) {
  // The destination must be the TAP's own address, or the kernel drops the frame as meant for
  // another host.
  std::vector<BYTE> frame(kTapMac.begin(), kTapMac.end());
  frame.insert(frame.end(), {0x02, 0, 0, 0, 0, 0x01, 0x08, 0x00});
  const size_t total = 28 + payload.size();
  std::vector<BYTE> ip = {0x45, 0, BYTE(total >> 8), BYTE(total), 0, 1, 0x40, 0, 64, 17, 0, 0, 10, 77, 0, 1,
                          10, 77, 0, 2};
  // The header checksum adds ten 16-bit words with its own field still zero, folds the carries
  // back in and inverts the result. For the payload "short" the total length is 33, the sum is
  // 0xD9D0 and the checksum is 0x262F.
  uint32_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum += (ip[i] << 8) | ip[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = BYTE(~sum >> 8), ip[11] = BYTE(~sum);
  const size_t udp = 8 + payload.size();
  ip.insert(ip.end(), {0x0F, 0xA0, BYTE(port >> 8), BYTE(port), BYTE(udp >> 8), BYTE(udp), 0, 0});  // no checksum
  ip.insert(ip.end(), payload.begin(), payload.end());
  frame.insert(frame.end(), ip.begin(), ip.end());
  return frame;
}

std::vector<std::string> Receive(int socket, size_t count) {
  std::vector<std::string> got;
  for (size_t i = 0; i < count; ++i) {
    pollfd ready{socket, POLLIN, 0};
    // Waits up to five seconds for each datagram. On a timeout the shorter list is returned, so a
    // lost datagram shows as a failed comparison and not as a hang.
    if (poll(&ready, 1, 5000) != 1) break;
    char buffer[2048];
    ssize_t n = recv(socket, buffer, sizeof(buffer), 0);
    got.emplace_back(buffer, size_t(std::max<ssize_t>(n, 0)));
  }
  return got;
}

TEST(IPSinkTap, FramesFromAGraphAndFromTheReplayReachAUdpSocketByteForByte) {
  static const auto home = MakeProcessHome("ipsink-tap");
  std::string why = SetUpTap();
  if (!why.empty()) GTEST_SKIP() << "TAP case skipped: " << why << "; the recording adapter cases cover the rest";
  UseRecordingAdapter();
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa\\ZelkEth", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  RegDeleteValueW(key, u"Interface");  // the default, "zelketh0"
  RegCloseKey(key);

  int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(5000);
  bound.sin_addr.s_addr = inet_addr("10.77.0.2");
  ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
  std::vector<std::string> payloads = {"short", std::string(1400, 'P'), "third datagram"};

  // A graph: frame source -> IP sink.
  {
    // This block releases the graph and its filters before the replay begins.
    HRESULT hr = S_OK;
    ComPtr<CIPSinkFilter> sink(static_cast<CIPSinkFilter*>(CIPSinkFilter::CreateInstance(nullptr, &hr)));
    EXPECT_EQ(zelketh::TapName(), "zelketh0");
    auto source = MakeObject<FrameSource>();
    for (const auto& payload : payloads) source->frames.push_back(UdpFrame(payload, 5000));
    auto graph = MakeObject<CFilterGraph>();
    ASSERT_EQ(graph->AddFilter(source.Get(), u"Frames"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), u"Corvexa IP Sink"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), sink->GetPin(0), nullptr), S_OK);
    RunToCompletion(graph.Get());
  }
  EXPECT_EQ(Receive(udp, payloads.size()), payloads);

  // The replay of a data file: records carry padding and the 13 trailer bytes after the datagram.
  std::string file;
  for (const auto& payload : payloads) {
    std::vector<BYTE> frame = UdpFrame(payload, 5000);
    // Pads to the Ethernet minimum of 14 + 46 bytes: "short" makes a 47-byte frame that grows to
    // 60. The IP total length still gives the datagram's real size, so the receiver ignores the
    // padding and the trailer.
    if (frame.size() < 60) frame.resize(60, 0);
    frame.insert(frame.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    frame.insert(frame.end(), 9, 0);
    file.append(frame.begin(), frame.end());
  }
  const auto path = home / "IPData.bin";
  std::ofstream(path, std::ios::binary) << file;
  HRESULT hr = S_OK;
  auto* page = static_cast<CIPSinkStatsPage*>(CIPSinkStatsPage::CreateInstance(nullptr, &hr));
  page->NonDelegatingAddRef();
  // The return value counts the records replayed, one for each payload.
  EXPECT_EQ(page->ReplayDataFile(path.string()), payloads.size());
  page->NonDelegatingRelease();
  EXPECT_EQ(Receive(udp, payloads.size()), payloads);
  close(udp);
}

}  // namespace
