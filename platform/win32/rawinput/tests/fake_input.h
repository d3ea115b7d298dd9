// Private to the Raw Input tests: in-memory device nodes and a device tree, both safe to change
// while the reading thread runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/hex_bytes.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/rawinput/input_nodes.h"

// In-memory device nodes and a device tree let the reader run without hardware. A test describes
// each node by path with Set, queues input with Report or Key, and the reader opens the path and
// gets a number that open_ maps back to it. State is looked up by path on each call, so a change
// shows at once on handles already open. The node must be set before its device joins the tree,
// because Open refuses an unknown path. The builders below make device records whose devnode is
// that path.
class FakeInputNodes : public InputNodes {
 public:
  struct Node {
    // False makes Open return -1, as for a node the user has no access to.
    bool readable = true;
    // Also decides the kind of node: with a descriptor KeyCodes refuses it, without one
    // HidDescriptor does.
    std::string descriptor;              // hidraw: hex
    std::vector<WORD> keyCodes;          // evdev
    std::deque<std::vector<BYTE>> reports;
    std::deque<InputKeyEvent> keys;
    // Takes effect only once the queue is empty: input queued before the unplugging is still read.
    bool gone = false;
  };

  // Replaces the whole node, so input queued earlier and an earlier Unplug are forgotten.
  void Set(const std::string& node, Node n) {
    std::lock_guard lock(mutex_);
    nodes_[node] = std::move(n);
  }
  void Report(const std::string& node, const char* hex) {
    std::lock_guard lock(mutex_);
    nodes_[node].reports.push_back(HexBytes(hex));
  }
  void Key(const std::string& node, WORD code, INT value) {
    std::lock_guard lock(mutex_);
    nodes_[node].keys.push_back({code, value});
  }
  // The handle stays in open_ until the reader calls Close, which lets OpenCount show whether it
  // did.
  void Unplug(const std::string& node) {
    std::lock_guard lock(mutex_);
    nodes_[node].gone = true;
  }
  size_t OpenCount() {
    std::lock_guard lock(mutex_);
    return open_.size();
  }

  int Open(const std::string& node) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(node);
    if (it == nodes_.end() || !it->second.readable) return -1;
    open_[next_] = node;
    // Numbers are not reused, so a handle used after Close makes open_.at throw instead of
    // reaching another node.
    return next_++;
  }
  void Close(int fd) override {
    std::lock_guard lock(mutex_);
    open_.erase(fd);
  }
  std::vector<int> WaitReadable(const std::vector<int>& fds, int timeoutMs) override {
    std::vector<int> ready;
    {
      std::lock_guard lock(mutex_);
      for (int fd : fds) {
        Node& n = nodes_[open_.at(fd)];
        // A node that is gone counts as ready, since only the read that follows can tell the
        // reader of the loss.
        if (!n.reports.empty() || !n.keys.empty() || n.gone) ready.push_back(fd);
      }
    }
    // Sleeps with the lock released, so the test can queue input meanwhile. The wait is cut to 5
    // ms and not checked again: a timeout of 100 returns empty after about 5 ms.
    if (ready.empty() && timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
    return ready;
  }
  std::optional<std::vector<BYTE>> HidDescriptor(int fd) override {
    std::lock_guard lock(mutex_);
    Node& n = nodes_[open_.at(fd)];
    if (n.descriptor.empty()) return std::nullopt;
    return HexBytes(n.descriptor);
  }
  std::optional<std::vector<BYTE>> ReadReport(int fd) override {
    std::lock_guard lock(mutex_);
    Node& n = nodes_[open_.at(fd)];
    // An empty vector means nothing to read just now; nullopt means the device is gone.
    if (n.reports.empty()) return n.gone ? std::nullopt : std::optional<std::vector<BYTE>>(std::vector<BYTE>{});
    auto r = n.reports.front();
    n.reports.pop_front();
    return r;
  }
  std::optional<std::vector<WORD>> KeyCodes(int fd) override {
    std::lock_guard lock(mutex_);
    Node& n = nodes_[open_.at(fd)];
    if (!n.descriptor.empty()) return std::nullopt;  // a hidraw node is no evdev node
    return n.keyCodes;
  }
  std::optional<std::vector<InputKeyEvent>> ReadKeys(int fd) override {
    std::lock_guard lock(mutex_);
    Node& n = nodes_[open_.at(fd)];
    if (n.keys.empty() && n.gone) return std::nullopt;
    // Hands over all queued keys at once, while ReadReport takes one report per call.
    std::vector<InputKeyEvent> keys(n.keys.begin(), n.keys.end());
    n.keys.clear();
    return keys;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Node> nodes_;
  std::map<int, std::string> open_;
  int next_ = 10;
};

// FakeDeviceTree behind a lock.
class LockedDeviceTree : public DeviceTree {
 public:
  void Add(UdevDevice d) {
    std::lock_guard lock(mutex_);
    tree_.Add(std::move(d));
  }
  void Remove(const std::string& syspath) {
    std::lock_guard lock(mutex_);
    tree_.Remove(syspath);
  }
  std::vector<UdevDevice> Enumerate(const std::string& subsystem) override {
    std::lock_guard lock(mutex_);
    return tree_.Enumerate(subsystem);
  }
  bool Watch(const std::string& subsystem) override {
    std::lock_guard lock(mutex_);
    return tree_.Watch(subsystem);
  }
  std::optional<UdevDevice> NextEvent(int timeoutMs) override {
    std::lock_guard lock(mutex_);
    return tree_.NextEvent(timeoutMs);
  }

 private:
  std::mutex mutex_;
  FakeDeviceTree tree_;
};

// "hidraw0" gives the node /dev/hidraw0 and the syspath /sys/class/hidraw/hidraw0, the latter
// being what Remove takes.
inline UdevDevice HidrawDevice(const std::string& name, const std::string& action = "") {
  UdevDevice d;
  d.subsystem = "hidraw";
  d.sysname = name;
  d.syspath = "/sys/class/hidraw/" + name;
  d.devnode = "/dev/" + name;
  d.action = action;
  return d;
}

inline UdevDevice EventDevice(const std::string& name) {
  UdevDevice d;
  d.subsystem = "input";
  d.sysname = name;
  d.syspath = "/sys/class/input/" + name;
  d.devnode = "/dev/input/" + name;
  return d;
}

// A remote: consumer control (report 2), the vendor collection (report 3), and a keyboard
// collection (report 4) that Raw Input never hands over as HID.
inline const char* kRemoteDescriptor =
    "050c0901a101" "8502" "1500" "26ff03" "1900" "2aff03" "7510" "9501" "8100" "7508" "8101" "c0"
    "06bcff0988a101" "8503" "7508" "9502" "1500" "26ff00" "0901" "8100" "c0"
    "05010906a101" "8504" "7508" "9508" "8100" "c0";
// Only the vendor collection, without report IDs.
inline const char* kVendorOnlyDescriptor = "06bcff0988a101" "7508" "9502" "1500" "26ff00" "0901" "8100" "c0";
