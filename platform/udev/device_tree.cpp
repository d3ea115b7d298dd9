/*
 * Copies devices and their changes out of libudev into plain UdevDevice values, so callers hold no
 * libudev handle. SystemDeviceTree picks the tree: the installed one, else a single libudev tree.
 * Enumerate works on its own, while NextEvent reports nothing until a Watch has succeeded. The
 * fake keeps its devices, watched subsystems and queued events under one mutex and fills the queue
 * from Add and Remove.
 */
#include "platform/udev/device_tree.h"

#include <libudev.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::string Text(const char* value) { return value ? value : ""; }

// Copies the strings, because libudev's pointers die with the device and both callers unref it
// right after.
UdevDevice Describe(udev_device* d) {
  UdevDevice out;
  out.syspath = Text(udev_device_get_syspath(d));
  out.subsystem = Text(udev_device_get_subsystem(d));
  out.sysname = Text(udev_device_get_sysname(d));
  out.devnode = Text(udev_device_get_devnode(d));
  out.action = Text(udev_device_get_action(d));
  for (udev_list_entry* e = udev_device_get_properties_list_entry(d); e; e = udev_list_entry_get_next(e))
    out.properties[Text(udev_list_entry_get_name(e))] = Text(udev_list_entry_get_value(e));
  // The bus device above it says which card this is.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(d, "usb", "usb_device")) {
    // USB is asked first because a USB card can also have its PCI controller above it, whose ids
    // would name the wrong device.
    out.vendorId = Text(udev_device_get_sysattr_value(usb, "idVendor"));
    out.productId = Text(udev_device_get_sysattr_value(usb, "idProduct"));
    out.product = Text(udev_device_get_sysattr_value(usb, "product"));
  } else if (udev_device* pci = udev_device_get_parent_with_subsystem_devtype(d, "pci", nullptr)) {
    // PCI ids read like "0x14f1" in sysfs; cutting the prefix gives "14f1", the form USB ids
    // already have.
    auto strip = [](std::string id) { return id.rfind("0x", 0) == 0 ? id.substr(2) : id; };
    out.vendorId = strip(Text(udev_device_get_sysattr_value(pci, "vendor")));
    out.productId = strip(Text(udev_device_get_sysattr_value(pci, "device")));
  }
  return out;
}

class LibudevTree : public DeviceTree {
 public:
  LibudevTree() : udev_(udev_new()) {}
  ~LibudevTree() override {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
  }

  std::vector<UdevDevice> Enumerate(const std::string& subsystem) override {
    std::vector<UdevDevice> out;
    if (!udev_) return out;
    std::lock_guard<std::mutex> lock(mutex_);
    udev_enumerate* e = udev_enumerate_new(udev_);
    udev_enumerate_add_match_subsystem(e, subsystem.c_str());
    udev_enumerate_scan_devices(e);
    for (udev_list_entry* item = udev_enumerate_get_list_entry(e); item; item = udev_list_entry_get_next(item)) {
      // Null when the device went away after the scan; it is skipped.
      if (udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(item))) {
        out.push_back(Describe(d));
        udev_device_unref(d);
      }
    }
    udev_enumerate_unref(e);
    return out;
  }

  bool Watch(const std::string& subsystem) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!udev_) return false;
    // The "udev" source reports a device after udev's rules have run, so its node and properties
    // are in place.
    if (!monitor_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return false;
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, subsystem.c_str(), nullptr);
    // Filters add up; one added while already receiving takes effect only with this update.
    udev_monitor_filter_update(monitor_);
    if (!receiving_) receiving_ = udev_monitor_enable_receiving(monitor_) == 0;
    return receiving_;
  }

  std::optional<UdevDevice> NextEvent(int timeoutMs) override {
    if (!monitor_ || !receiving_) return std::nullopt;
    pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
    // Waits without the mutex, so Enumerate and Watch are not held up. A signal ends poll with -1,
    // so nullopt can come before the timeout.
    if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    udev_device* d = udev_monitor_receive_device(monitor_);
    if (!d) return std::nullopt;
    UdevDevice out = Describe(d);
    udev_device_unref(d);
    return out;
  }

 private:
  std::mutex mutex_;
  udev* udev_;
  udev_monitor* monitor_ = nullptr;
  bool receiving_ = false;
};

std::atomic<DeviceTree*> installed{nullptr};

}  // namespace

DeviceTree& SystemDeviceTree() {
  if (DeviceTree* tree = installed.load()) return *tree;
  // Built on the first call with no tree installed, so a fake installed early keeps udev_new from
  // running.
  static LibudevTree* real = new LibudevTree;  // lives as long as the process
  return *real;
}

void InstallDeviceTree(DeviceTree* tree) { installed.store(tree); }

void FakeDeviceTree::Add(UdevDevice device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(device);
  if (std::find(watched_.begin(), watched_.end(), device.subsystem) != watched_.end()) {
    // Set after the copy above was stored, so the listed device keeps the action it came with.
    device.action = "add";
    events_.push_back(device);
  }
}

void FakeDeviceTree::Remove(const std::string& syspath) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const UdevDevice& d) { return d.syspath == syspath; });
  if (it == devices_.end()) return;
  // Copied before erase destroys it, as the event carries the whole device.
  UdevDevice gone = *it;
  devices_.erase(it);
  if (std::find(watched_.begin(), watched_.end(), gone.subsystem) != watched_.end()) {
    gone.action = "remove";
    events_.push_back(gone);
  }
}

std::vector<UdevDevice> FakeDeviceTree::Enumerate(const std::string& subsystem) {
  std::lock_guard lock(mutex_);
  std::vector<UdevDevice> out;
  for (const auto& d : devices_)
    if (d.subsystem == subsystem) out.push_back(d);
  return out;
}

bool FakeDeviceTree::Watch(const std::string& subsystem) {
  std::lock_guard lock(mutex_);
  watched_.push_back(subsystem);
  return true;
}

// Ignores the timeout and returns at once, so a caller that loops must pace itself.
std::optional<UdevDevice> FakeDeviceTree::NextEvent(int) {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  UdevDevice next = events_.front();
  events_.erase(events_.begin());
  return next;
}
