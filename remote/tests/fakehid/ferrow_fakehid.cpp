// ferrow with its remote on standard input: a test stand-in for the hidraw node of a remote with
// the consumer (report 2) and vendor (report 3) collections. Each report is one length byte and
// then its bytes; the end of input unplugs the remote. Everything else is the receiver itself.
//   ferrow_fakehid --uhid-name NAME   reads the real hidraw node of that HID name instead
#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "platform/testing/hex_bytes.h"
#include "platform/testing/uhid_device.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/rawinput/input_nodes.h"
#include "remote/ferrow.h"
#include "remote/system_desktop.h"

namespace {

const char* kNode = "/dev/hidraw-remote";
const char* kDescriptor =
    "050c0901a101" "8502" "1500" "26ff03" "1900" "2aff03" "7510" "9501" "8100" "7508" "8101" "c0"
    "06bcff0988a101" "8503" "7508" "9508" "1500" "26ff00" "0901" "8100" "c0";

class StdinRemote : public InputNodes {
 public:
  int Open(const std::string& node) override { return node == kNode ? ::dup(0) : -1; }
  void Close(int fd) override { ::close(fd); }
  std::vector<int> WaitReadable(const std::vector<int>& fds, int timeoutMs) override {
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    std::vector<int> ready;
    if (::poll(polls.data(), polls.size(), timeoutMs) > 0)
      for (const pollfd& p : polls)
        if (p.revents) ready.push_back(p.fd);
    return ready;
  }
  std::optional<std::vector<BYTE>> HidDescriptor(int) override { return HexBytes(kDescriptor); }
  std::optional<std::vector<BYTE>> ReadReport(int fd) override {
    BYTE length = 0;
    if (::read(fd, &length, 1) != 1) return std::nullopt;
    std::vector<BYTE> report(length);
    size_t got = 0;
    while (got < report.size()) {
      ssize_t n = ::read(fd, report.data() + got, report.size() - got);
      if (n <= 0) return std::nullopt;
      got += static_cast<size_t>(n);
    }
    return report;
  }
  std::optional<std::vector<WORD>> KeyCodes(int) override { return std::nullopt; }
  std::optional<std::vector<InputKeyEvent>> ReadKeys(int) override { return std::nullopt; }
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGCHLD, SIG_IGN);
  SystemDesktop desktop;
  if (argc == 3 && std::string(argv[1]) == "--uhid-name") {
    NamedHidTree own(SystemDeviceTree(), argv[2]);
    InstallDeviceTree(&own);
    return FerrowMain(desktop);
  }
  FakeDeviceTree tree;
  UdevDevice remote;
  remote.subsystem = "hidraw";
  remote.sysname = "hidraw-remote";
  remote.syspath = "/sys/class/hidraw/hidraw-remote";
  remote.devnode = kNode;
  tree.Add(remote);
  InstallDeviceTree(&tree);
  StdinRemote nodes;
  InstallInputNodes(&nodes);
  return FerrowMain(desktop);
}
