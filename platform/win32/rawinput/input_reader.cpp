/*
 * Keeps the open input devices in step with the wanted collections and turns what they send into
 * RAWINPUT packets. SetWanted reopens everything that matches; PollOnce then applies arrivals and
 * removals, waits on the open descriptors, and passes each packet to the callback on the calling
 * thread. Both change the device map without a lock, so they must not run at the same time. The
 * device information has its own mutex, which lets other threads look up a handle meanwhile.
 */
#include "platform/win32/rawinput/input_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win32/rawinput/keyboard_keys.h"

namespace {

constexpr size_t kHeaderBytes = sizeof(RAWINPUTHEADER);

// The size in the header covers header and body together. wParam stays 0 here because foreground
// or background is decided only at delivery.
std::vector<BYTE> packetBytes(DWORD type, HANDLE device, const void* body, size_t bodyBytes) {
  std::vector<BYTE> bytes(kHeaderBytes + bodyBytes);
  RAWINPUTHEADER header{type, static_cast<DWORD>(bytes.size()), device, 0};
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + kHeaderBytes, body, bodyBytes);
  return bytes;
}

// Searching backwards from position 0 makes this a prefix test, so nodes such as /dev/input/js0
// are left out.
bool isEventNode(const std::string& node) { return node.rfind("/dev/input/event", 0) == 0; }

}  // namespace

RawInputReader::RawInputReader(DeviceTree& tree, InputNodes& nodes) : tree_(tree), nodes_(nodes), watcher_(tree) {}

RawInputReader::~RawInputReader() { closeAll(); }

void RawInputReader::closeAll() {
  for (auto& [node, device] : devices_) nodes_.Close(device.fd);
  devices_.clear();
  std::lock_guard lock(infoMutex_);
  info_.clear();
}

void RawInputReader::SetWanted(Collections wanted) {
  // Sorted for the binary search in wanted(), and so that the same set in another order counts as
  // unchanged.
  std::sort(wanted.begin(), wanted.end());
  if (wanted == wanted_ && watching_) return;
  wanted_ = std::move(wanted);
  // Watching starts before the scan: a device that arrives in between can show up in both, and
  // add() ignores the second.
  if (!watching_) {
    watcher_.Watch("hidraw");
    watcher_.Watch("input");
    watching_ = true;
  }
  rescan();
}

void RawInputReader::rescan() {
  // Devices that stay wanted are reopened too and get new handles; the old handles no longer
  // resolve.
  closeAll();
  if (wanted_.empty()) return;
  for (const UdevDevice& d : tree_.Enumerate("hidraw")) add(d);
  if (wantsKeyboards())
    for (const UdevDevice& d : tree_.Enumerate("input")) add(d);
}

bool RawInputReader::wanted(WORD usagePage, WORD usage) const {
  return std::binary_search(wanted_.begin(), wanted_.end(), std::make_pair(usagePage, usage));
}

HANDLE RawInputReader::newHandle(const RID_DEVICE_INFO& info) {
  // Handles count up from 0x100 and are not reused, so a stale one cannot name a later device.
  HANDLE handle = reinterpret_cast<HANDLE>(nextHandle_++);
  std::lock_guard lock(infoMutex_);
  info_[handle] = info;
  return handle;
}

void RawInputReader::add(const UdevDevice& device) {
  if (device.devnode.empty() || devices_.count(device.devnode)) return;
  if (device.subsystem == "hidraw") addHidraw(device.devnode);
  if (device.subsystem == "input" && isEventNode(device.devnode) && wantsKeyboards()) addKeyboard(device.devnode);
}

void RawInputReader::addHidraw(const std::string& node) {
  int fd = nodes_.Open(node);
  if (fd < 0) {
    std::fprintf(stderr, "Raw Input: cannot open %s for reading: skipped\n", node.c_str());
    return;
  }
  std::optional<std::vector<BYTE>> descriptor = nodes_.HidDescriptor(fd);
  std::string error = "it could not be read";
  std::optional<std::vector<HidCollection>> collections;
  if (descriptor) collections = ParseHidReportDescriptor(*descriptor, &error);
  if (!collections) {
    std::fprintf(stderr, "Raw Input: the report descriptor of %s is unusable (%s): skipped\n", node.c_str(),
                 error.c_str());
    nodes_.Close(fd);
    return;
  }
  // Keyboards and mice reach Raw Input as such, never as HID collections.
  auto ours = [&](const HidCollection& c) {
    return wanted(c.usagePage, c.usage) && !(c.usagePage == 0x01 && (c.usage == 0x02 || c.usage == 0x06));
  };
  // One matching collection is enough to keep the device; read() drops the reports of the others.
  if (std::none_of(collections->begin(), collections->end(), ours)) {
    nodes_.Close(fd);
    return;
  }
  Device device;
  device.fd = fd;
  device.collections = std::move(*collections);
  // Each collection gets a handle, wanted or not, so that the index from HidCollectionForReport
  // fits both lists.
  for (const HidCollection& c : device.collections) {
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof info;
    info.dwType = RIM_TYPEHID;
    info.hid.usUsagePage = c.usagePage;
    info.hid.usUsage = c.usage;
    device.handles.push_back(newHandle(info));
  }
  devices_[node] = std::move(device);
}

void RawInputReader::addKeyboard(const std::string& node) {
  int fd = nodes_.Open(node);
  if (fd < 0) {
    std::fprintf(stderr, "Raw Input: cannot open %s for reading: skipped\n", node.c_str());
    return;
  }
  std::optional<std::vector<WORD>> codes = nodes_.KeyCodes(fd);
  // KeyCodes has also prepared the descriptor for ReadKeys. Nodes with only buttons, such as mice,
  // are closed here.
  if (!codes || !HasKeyboardKeys(*codes)) {
    nodes_.Close(fd);
    return;
  }
  RID_DEVICE_INFO info{};
  info.cbSize = sizeof info;
  info.dwType = RIM_TYPEKEYBOARD;
  info.keyboard = KeyboardInfoFromKeys(*codes);
  Device device;
  device.fd = fd;
  device.keyboard = true;
  device.handles.push_back(newHandle(info));
  devices_[node] = std::move(device);
}

void RawInputReader::remove(const std::string& node) {
  auto it = devices_.find(node);
  if (it == devices_.end()) return;
  nodes_.Close(it->second.fd);
  {
    std::lock_guard lock(infoMutex_);
    for (HANDLE h : it->second.handles) info_.erase(h);
  }
  // node may refer to the key inside this entry, as it does when PollOnce calls, so it must not be
  // used after the erase.
  devices_.erase(it);
}

void RawInputReader::read(const std::string& node, Device& device,
                          const std::function<void(const RawInputPacket&)>& onPacket, int& delivered, bool& gone) {
  if (device.keyboard) {
    std::optional<std::vector<InputKeyEvent>> keys = nodes_.ReadKeys(device.fd);
    if (!keys) {
      gone = true;
      return;
    }
    // One read can yield several keys, each its own packet; keys without a make code are skipped
    // and not counted.
    for (const InputKeyEvent& key : *keys) {
      std::optional<RAWKEYBOARD> record = KeyboardRecordFromEvdev(key.code, key.value);
      if (!record) continue;
      onPacket({0x01, 0x06, packetBytes(RIM_TYPEKEYBOARD, device.handles[0], &*record, sizeof *record)});
      ++delivered;
    }
    return;
  }
  std::optional<std::vector<BYTE>> report = nodes_.ReadReport(device.fd);
  if (!report) {
    gone = true;
    return;
  }
  if (report->empty()) return;
  int index = HidCollectionForReport(device.collections, *report);
  if (index < 0) {
    std::fprintf(stderr, "Raw Input: a report of %s belongs to no collection: dropped\n", node.c_str());
    return;
  }
  const HidCollection& c = device.collections[static_cast<size_t>(index)];
  if (!wanted(c.usagePage, c.usage) || (c.usagePage == 0x01 && (c.usage == 0x02 || c.usage == 0x06))) return;
  // Raw Input puts a 0 report ID in front of the reports of a device without IDs.
  std::vector<BYTE> body(8);
  if (c.reportIds.empty()) body.push_back(0);
  body.insert(body.end(), report->begin(), report->end());
  DWORD reportBytes = static_cast<DWORD>(body.size() - 8), count = 1;
  std::memcpy(body.data(), &reportBytes, 4);
  std::memcpy(body.data() + 4, &count, 4);
  onPacket({c.usagePage, c.usage, packetBytes(RIM_TYPEHID, device.handles[static_cast<size_t>(index)], body.data(),
                                              body.size())});
  ++delivered;
}

int RawInputReader::PollOnce(int timeoutMs, const std::function<void(const RawInputPacket&)>& onPacket) {
  if (watching_) {
    // Device events come first, so that removed devices are closed before the list to wait on is
    // built.
    while (std::optional<UdevDevice> event = watcher_.NextEvent(0)) {
      if (event->action == "add" && !wanted_.empty()) add(*event);
      if (event->action == "remove") remove(event->devnode);
    }
  }
  std::vector<int> fds;
  for (auto& [node, device] : devices_) fds.push_back(device.fd);
  int delivered = 0;
  for (int fd : nodes_.WaitReadable(fds, timeoutMs)) {
    // Looked up again for each descriptor, as an earlier pass may have erased a device.
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.second.fd == fd; });
    if (it == devices_.end()) continue;
    bool gone = false;
    read(it->first, it->second, onPacket, delivered, gone);
    // Removal waits until read() has returned, because read() works on a reference to the entry.
    if (gone) remove(it->first);  // unplugged
  }
  return delivered;
}

std::optional<RID_DEVICE_INFO> RawInputReader::DeviceInfo(HANDLE device) const {
  // The caller gets a copy made under the lock, which stays valid when the device goes away.
  std::lock_guard lock(infoMutex_);
  auto it = info_.find(device);
  if (it == info_.end()) return std::nullopt;
  return it->second;
}

size_t RawInputReader::DeviceCount() const { return devices_.size(); }
