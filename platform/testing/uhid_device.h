// Private to the tests that ask for a virtual HID device (only when CORVEXA_DEVICE_TESTS=1, or
// the older CORVEXA_UHID_TESTS=1):
// a device made through /dev/uhid with a name of the test's own, and the device tree narrowed to
// the hidraw node of that name, so such a test never reads another device.
#pragma once

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/udev/device_tree.h"

// The switch of the tests that make kernel devices (uhid, loop devices, kernel modules); off in CI.
inline bool DeviceTestsWanted() {
  const char* on = std::getenv("CORVEXA_DEVICE_TESTS");
  return on && std::string(on) == "1";
}

inline bool UhidTestsWanted() {
  const char* on = std::getenv("CORVEXA_UHID_TESTS");
  return DeviceTestsWanted() || (on && std::string(on) == "1");
}

class UhidDevice {
 public:
  UhidDevice(const std::string& name, const std::vector<uint8_t>& descriptor) {
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    uhid_event event{};
    event.type = UHID_CREATE2;
    std::strncpy(reinterpret_cast<char*>(event.u.create2.name), name.c_str(), sizeof event.u.create2.name - 1);
    event.u.create2.rd_size = static_cast<__u16>(descriptor.size());
    event.u.create2.bus = BUS_USB;
    event.u.create2.vendor = 0x1209;  // the pid.codes test range
    event.u.create2.product = 0x0001;
    std::memcpy(event.u.create2.rd_data, descriptor.data(), descriptor.size());
    created_ = ::write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
  }
  ~UhidDevice() {
    if (fd_ < 0) return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    if (created_) (void)!::write(fd_, &event, sizeof event);
    ::close(fd_);
  }
  bool Created() const { return created_; }
  bool Send(const std::vector<uint8_t>& report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<__u16>(report.size());
    std::memcpy(event.u.input2.data, report.data(), report.size());
    return ::write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
  }

 private:
  int fd_ = -1;
  bool created_ = false;
};

// The hidraw devices of `tree` whose HID device carries `name`; no other subsystem.
class NamedHidTree : public DeviceTree {
 public:
  NamedHidTree(DeviceTree& tree, std::string name) : tree_(tree), name_(std::move(name)) {}
  std::vector<UdevDevice> Enumerate(const std::string& subsystem) override {
    std::vector<UdevDevice> out;
    if (subsystem != "hidraw") return out;
    for (UdevDevice& d : tree_.Enumerate(subsystem))
      if (ours(d)) out.push_back(std::move(d));
    return out;
  }
  bool Watch(const std::string& subsystem) override { return subsystem == "hidraw" ? tree_.Watch(subsystem) : true; }
  std::optional<UdevDevice> NextEvent(int timeoutMs) override {
    while (std::optional<UdevDevice> event = tree_.NextEvent(timeoutMs)) {
      if (event->subsystem == "hidraw" && (event->action == "remove" || ours(*event))) return event;
      timeoutMs = 0;
    }
    return std::nullopt;
  }

 private:
  bool ours(const UdevDevice& d) const {
    std::ifstream uevent(d.syspath + "/device/uevent");
    for (std::string line; std::getline(uevent, line);)
      if (line == "HID_NAME=" + name_) return true;
    return false;
  }
  DeviceTree& tree_;
  std::string name_;
};
