// DeviceTree: the one seam between the platform and the kernel's device tree (libudev): list the
// devices of a subsystem, and watch it for arrivals and removals. Tests install a
// FakeDeviceTree, so nothing reads the host's devices.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct UdevDevice {
  std::string syspath;    // "/sys/devices/.../dvb/dvb0.frontend0"
  std::string subsystem;  // "dvb", "video4linux", "sound", ...
  std::string sysname;    // "dvb0.frontend0"
  std::string devnode;    // "/dev/dvb/adapter0/frontend0" (empty when none)
  std::string action;     // events only: "add", "remove", "change"
  // Of the nearest USB or PCI parent: vendor and product ids as four hex digits, and its name.
  std::string vendorId, productId, product;
  std::map<std::string, std::string> properties;
};

class DeviceTree {
 public:
  virtual ~DeviceTree() = default;
  virtual std::vector<UdevDevice> Enumerate(const std::string& subsystem) = 0;
  // The tree's one monitor: starts reporting events of the subsystem, and the next event of a
  // watched subsystem (waiting up to timeoutMs; nullopt when none came). Callers watch through a
  // DeviceWatcher (device_watcher.h), which gives each of them every event it watches.
  virtual bool Watch(const std::string& subsystem) = 0;
  virtual std::optional<UdevDevice> NextEvent(int timeoutMs) = 0;
};

// The process's device tree: the installed one, else libudev's.
DeviceTree& SystemDeviceTree();
// Installs a tree (a fake in tests) for the process until called again with null; not owned.
void InstallDeviceTree(DeviceTree* tree);

// In memory: Add and Remove change the devices and queue the events a watcher gets; safe to
// change from one thread while another reads.
class FakeDeviceTree : public DeviceTree {
 public:
  void Add(UdevDevice device);
  void Remove(const std::string& syspath);

  std::vector<UdevDevice> Enumerate(const std::string& subsystem) override;
  bool Watch(const std::string& subsystem) override;
  std::optional<UdevDevice> NextEvent(int timeoutMs) override;

 private:
  std::mutex mutex_;
  std::vector<UdevDevice> devices_;
  std::vector<std::string> watched_;
  std::vector<UdevDevice> events_;
};

CORVEXA_EXPORT_END
