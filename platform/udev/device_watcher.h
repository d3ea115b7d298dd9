// DeviceWatcher: one watcher's own queue of a device tree's arrivals and removals. A tree has one
// monitor; its events are fanned out to every watcher of the subsystem, so the device-arrival
// notifier and the raw-input reader each get every event they watch instead of taking each
// other's.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <optional>
#include <string>

#include "platform/udev/device_tree.h"

class DeviceWatcher {
 public:
  // The tree must outlive the watcher.
  explicit DeviceWatcher(DeviceTree& tree);
  ~DeviceWatcher();
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

  // Starts queueing the subsystem's events for this watcher; false when the tree cannot watch it.
  bool Watch(const std::string& subsystem);
  // The next event of a subsystem this watcher watches, waiting up to timeoutMs; nullopt when none
  // came. Events that came before Watch are not this watcher's.
  std::optional<UdevDevice> NextEvent(int timeoutMs);

  struct Hub;
  struct Queue;

 private:
  std::shared_ptr<Hub> hub_;
  std::shared_ptr<Queue> queue_;
};

CORVEXA_EXPORT_END
