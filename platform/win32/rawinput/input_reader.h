// RawInputReader: the devices Raw Input reads, found through the device tree with arrivals and
// removals followed: hidraw devices with a wanted top-level collection, and evdev keyboards when
// the keyboard collection is wanted. Each report or key becomes one packet as Raw Input hands it
// over. Unreadable devices and damaged descriptors are logged and skipped.
#pragma once

#include "platform/win32/export.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/udev/device_tree.h"
#include "platform/udev/device_watcher.h"
#include "platform/win32/rawinput/hid_descriptor.h"
#include "platform/win32/rawinput/input_nodes.h"
#include "platform/win32/rawinput/rawinput.h"

CORVEXA_EXPORT_BEGIN

struct RawInputPacket {
  WORD usagePage = 0;  // the collection it belongs to (keyboards: 0x01, 0x06)
  WORD usage = 0;
  std::vector<BYTE> bytes;  // a RAWINPUT: header (wParam left 0), then the key or the report
};

class RawInputReader {
 public:
  using Collections = std::vector<std::pair<WORD, WORD>>;  // (usage page, usage)
  RawInputReader(DeviceTree& tree, InputNodes& nodes);
  ~RawInputReader();
  RawInputReader(const RawInputReader&) = delete;
  RawInputReader& operator=(const RawInputReader&) = delete;

  // The collections to read; devices are opened or closed to match.
  void SetWanted(Collections wanted);
  // Takes device events, then waits up to timeoutMs for input; each report or key of a wanted
  // collection reaches `onPacket`. Returns the packets delivered.
  int PollOnce(int timeoutMs, const std::function<void(const RawInputPacket&)>& onPacket);

  // The device information of a packet's device while it is present (any thread).
  std::optional<RID_DEVICE_INFO> DeviceInfo(HANDLE device) const;
  size_t DeviceCount() const;

 private:
  struct Device {
    int fd = -1;
    bool keyboard = false;
    std::vector<HidCollection> collections;
    std::vector<HANDLE> handles;  // one per collection (one for a keyboard)
  };
  void rescan();
  void add(const UdevDevice& device);
  void addHidraw(const std::string& node);
  void addKeyboard(const std::string& node);
  void remove(const std::string& node);
  void closeAll();
  bool wanted(WORD usagePage, WORD usage) const;
  bool wantsKeyboards() const { return wanted(0x01, 0x06); }
  HANDLE newHandle(const RID_DEVICE_INFO& info);
  void read(const std::string& node, Device& device, const std::function<void(const RawInputPacket&)>& onPacket,
            int& delivered, bool& gone);

  DeviceTree& tree_;
  InputNodes& nodes_;
  Collections wanted_;
  DeviceWatcher watcher_;  // this reader's own queue of the tree's events
  bool watching_ = false;
  std::map<std::string, Device> devices_;  // by device node

  mutable std::mutex infoMutex_;  // the device information is read from the windows' threads
  std::map<HANDLE, RID_DEVICE_INFO> info_;
  uintptr_t nextHandle_ = 0x100;
};

CORVEXA_EXPORT_END
