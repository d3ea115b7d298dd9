/*
 * Keeps a set of open hidraw nodes and turns their reports into packets for a callback. Start
 * opens the nodes already present; each PollOnce first applies pending device events, then waits
 * on the open descriptors and reads one report from each readable one. The collections parsed when
 * a node is opened are kept with it and used to interpret its later reports. An open descriptor
 * belongs to its map entry and is closed with it.
 */
#include "remote/hidraw_input.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

class SystemAccess : public HidrawAccess {
 public:
  // Non-blocking, so a read with nothing waiting returns at once; close-on-exec, so the programs
  // the receiver starts do not inherit the node.
  int Open(const std::string& node) override { return ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
  std::optional<std::vector<BYTE>> Descriptor(int fd) override {
    int size = 0;
    // The upper bound matches the fixed array in hidraw_report_descriptor, which is copied from
    // below.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) return std::nullopt;
    hidraw_report_descriptor d{};
    // HIDIOCGRDESC takes the wanted length from this field, so it must be set before the call.
    d.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &d) < 0) return std::nullopt;
    return std::vector<BYTE>(d.value, d.value + d.size);
  }
  std::vector<int> WaitReadable(const std::vector<int>& fds, int timeoutMs) override {
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    std::vector<int> ready;
    if (::poll(polls.data(), polls.size(), timeoutMs) <= 0) return ready;
    // A hang-up or error counts as readable: the read that follows then fails, and that is how
    // PollOnce learns to drop the device.
    for (const pollfd& p : polls)
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) ready.push_back(p.fd);
    return ready;
  }
  std::optional<std::vector<BYTE>> ReadReport(int fd) override {
    BYTE buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An empty vector means nothing to read just now and the device stays; nullopt makes PollOnce
    // close it.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::vector<BYTE>{};
    if (n <= 0) return std::nullopt;
    return std::vector<BYTE>(buffer, buffer + n);
  }
  void Close(int fd) override { ::close(fd); }
};

}  // namespace

HidrawAccess& SystemHidraw() {
  static SystemAccess access;
  return access;
}

HidrawInput::HidrawInput(DeviceTree& tree, HidrawAccess& access, Wanted wanted)
    : tree_(tree), access_(access), wanted_(std::move(wanted)) {}

HidrawInput::~HidrawInput() {
  for (auto& [node, device] : devices_) access_.Close(device.fd);
}

void HidrawInput::Start() {
  // Watching starts before the listing so that a device plugged in between the two is not missed.
  // If it turns up in both, add() ignores the second.
  tree_.Watch("hidraw");
  for (const UdevDevice& d : tree_.Enumerate("hidraw")) add(d);
}

bool HidrawInput::wanted(const HidCollection& c) const {
  return std::find(wanted_.begin(), wanted_.end(), std::make_pair(c.usagePage, c.usage)) != wanted_.end();
}

void HidrawInput::add(const UdevDevice& device) {
  if (device.devnode.empty() || devices_.count(device.devnode)) return;
  int fd = access_.Open(device.devnode);
  if (fd < 0) {
    std::fprintf(stderr, "ferrow: cannot open %s for reading: skipped\n", device.devnode.c_str());
    return;
  }
  std::optional<std::vector<BYTE>> descriptor = access_.Descriptor(fd);
  std::string error = "no descriptor";
  std::optional<std::vector<HidCollection>> collections;
  if (descriptor) collections = ParseHidReportDescriptor(*descriptor, &error);
  if (!collections) {
    std::fprintf(stderr, "ferrow: %s has an unusable report descriptor (%s): skipped\n", device.devnode.c_str(),
                 error.c_str());
    access_.Close(fd);
    return;
  }
  // One wanted collection is enough to keep the device, so PollOnce has to check each packet
  // again.
  if (std::none_of(collections->begin(), collections->end(), [&](const auto& c) { return wanted(c); })) {
    access_.Close(fd);  // not a remote
    return;
  }
  devices_[device.devnode] = Device{fd, std::move(*collections)};
}

void HidrawInput::remove(const std::string& node) {
  auto it = devices_.find(node);
  if (it == devices_.end()) return;
  access_.Close(it->second.fd);
  devices_.erase(it);
}

int HidrawInput::PollOnce(int timeoutMs, const std::function<void(const HidPacket&)>& onPacket) {
  // Takes events until none is left, before the descriptors are gathered, so a node just removed
  // is no longer waited on.
  while (std::optional<UdevDevice> event = tree_.NextEvent(0)) {
    if (event->action == "add") add(*event);
    if (event->action == "remove") remove(event->devnode);
  }
  std::vector<int> fds;
  for (auto& [node, device] : devices_) fds.push_back(device.fd);
  if (fds.empty()) return 0;
  int delivered = 0;
  for (int fd : access_.WaitReadable(fds, timeoutMs)) {
    // The map is keyed by node, so the entry is searched by descriptor. The search is repeated for
    // each one because remove() below changes the map.
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.second.fd == fd; });
    if (it == devices_.end()) continue;
    std::optional<std::vector<BYTE>> report = access_.ReadReport(fd);
    if (!report) {
      remove(it->first);  // unplugged
      continue;
    }
    if (report->empty()) continue;
    std::optional<HidPacket> packet = MakeHidPacket(it->second.collections, *report);
    if (!packet) continue;
    HidCollection c{packet->device.usagePage, packet->device.usage, {}};
    if (!wanted(c)) continue;  // other collections of the same device are not registered
    onPacket(*packet);
    ++delivered;
  }
  return delivered;
}
