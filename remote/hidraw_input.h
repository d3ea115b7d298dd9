// The remote's reports from hidraw nodes, found through the device tree, hot-plug included.
// Only devices with a wanted top-level collection are kept; unreadable ones are logged, skipped.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/udev/device_tree.h"
#include "remote/hid_packet.h"

// Opening and reading hidraw nodes: the seam tests replace.
class HidrawAccess {
 public:
  virtual ~HidrawAccess() = default;
  virtual int Open(const std::string& node) = 0;  // -1 when it cannot be read
  virtual std::optional<std::vector<BYTE>> Descriptor(int fd) = 0;  // HIDIOCGRDESC
  // Waits up to timeoutMs for any of fds to have a report; the readable ones.
  virtual std::vector<int> WaitReadable(const std::vector<int>& fds, int timeoutMs) = 0;
  virtual std::optional<std::vector<BYTE>> ReadReport(int fd) = 0;  // nullopt: gone or failed
  virtual void Close(int fd) = 0;
};
HidrawAccess& SystemHidraw();

class HidrawInput {
 public:
  using Wanted = std::vector<std::pair<WORD, WORD>>;  // (usage page, usage) of collections
  HidrawInput(DeviceTree& tree, HidrawAccess& access, Wanted wanted);
  ~HidrawInput();

  // Opens the devices present now and starts watching for arrivals and removals.
  void Start();
  // Takes device events, then waits up to timeoutMs for reports; each report of a wanted
  // collection reaches `onPacket`. Returns the number of packets delivered.
  int PollOnce(int timeoutMs, const std::function<void(const HidPacket&)>& onPacket);
  size_t DeviceCount() const { return devices_.size(); }

 private:
  struct Device {
    int fd;
    std::vector<HidCollection> collections;
  };
  void add(const UdevDevice& device);
  void remove(const std::string& node);
  bool wanted(const HidCollection& c) const;

  DeviceTree& tree_;
  HidrawAccess& access_;
  Wanted wanted_;
  std::map<std::string, Device> devices_;  // by device node
};
