/*
 * Implements the Win32 raw input calls on one process-wide service with one reading thread.
 * Register stores the registrations and marks them changed; the thread picks that up, tells the
 * reader which collections to open, and polls it. A packet is matched to its registration and the
 * foreground window, kept under a new handle, and announced with WM_INPUT, whose lParam
 * GetRawInputData later looks up. One mutex guards the registrations and the kept packets, and the
 * thread must not hold it while polling, because delivery takes it.
 */
#include "platform/win32/rawinput/rawinput.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/rawinput/input_reader.h"
#include "platform/win32/sync.h"

namespace {

constexpr size_t kKeptPackets = 256;  // a WM_INPUT's packet outlives the handling of its message
constexpr int kPollMs = 100;          // how soon a new registration or a stop is seen

struct Registration {
  USHORT usagePage;
  USHORT usage;
  DWORD flags;
  HWND target;
};

// The process's registrations and the thread that reads the devices for them.
class RawInputService {
 public:
  BOOL Register(const RAWINPUTDEVICE* devices, UINT count) {
    std::unique_lock lock(mutex_);
    // Edits go to a copy, so an invalid entry anywhere in the array leaves the registrations as
    // they were.
    std::vector<Registration> next = registrations_;
    for (UINT i = 0; i < count; ++i) {
      const RAWINPUTDEVICE& d = devices[i];
      bool removing = d.dwFlags & RIDEV_REMOVE;
      // Refused are usage page 0, a removal that names a window, a sink without a window, and a
      // window that does not exist.
      if (d.usUsagePage == 0 || (removing && d.hwndTarget) || ((d.dwFlags & RIDEV_INPUTSINK) && !d.hwndTarget) ||
          (d.hwndTarget && !IsWindow(d.hwndTarget))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      // A page and usage pair has one registration: a later one replaces the earlier, and removing
      // an unknown pair succeeds.
      std::erase_if(next, [&](const Registration& r) { return r.usagePage == d.usUsagePage && r.usage == d.usUsage; });
      if (!removing) next.push_back({d.usUsagePage, d.usUsage, d.dwFlags, d.hwndTarget});
    }
    registrations_ = std::move(next);
    changed_ = true;
    if (registrations_.empty()) {
      // The mutex must be free here: stopReading() joins a thread that may be waiting for it, then
      // locks it itself.
      lock.unlock();
      stopReading();
      return TRUE;
    }
    if (!thread_.joinable()) startReading();
    return TRUE;
  }

  UINT Data(HRAWINPUT input, UINT command, void* data, UINT* size) {
    if (!size || (command != RID_INPUT && command != RID_HEADER)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return static_cast<UINT>(-1);
    }
    std::lock_guard lock(mutex_);
    auto it = std::find_if(packets_.begin(), packets_.end(),
                           [&](const auto& p) { return p.first == reinterpret_cast<uintptr_t>(input); });
    if (it == packets_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return static_cast<UINT>(-1);
    }
    UINT needed = command == RID_HEADER ? sizeof(RAWINPUTHEADER) : static_cast<UINT>(it->second.size());
    // A null buffer asks only for the size. Reading does not use a packet up, so a second call can
    // fetch the same one.
    if (!data) {
      *size = needed;
      return 0;
    }
    if (*size < needed) {
      *size = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return static_cast<UINT>(-1);
    }
    std::memcpy(data, it->second.data(), needed);
    return needed;
  }

  std::optional<RID_DEVICE_INFO> DeviceInfo(HANDLE device) {
    // Locked because startReading() may replace the reader. The reader's own mutex is taken inside
    // this one, never the other way round.
    std::lock_guard lock(mutex_);
    if (!reader_) return std::nullopt;
    return reader_->DeviceInfo(device);
  }

  void Shutdown() { stopReading(); }

 private:
  void startReading() {
    DeviceTree& tree = SystemDeviceTree();
    InputNodes& nodes = SystemInputNodes();
    // Register() holds mutex_ during this call. The reader is kept across stops unless the tree or
    // the nodes were exchanged since.
    if (!reader_ || readerTree_ != &tree || readerNodes_ != &nodes) {
      reader_ = std::make_unique<RawInputReader>(tree, nodes);
      readerTree_ = &tree;
      readerNodes_ = &nodes;
    }
    static std::once_flag atExit;  // after the device tree's statics, so it runs before they go
    std::call_once(atExit, [] { std::atexit([] { Service().Shutdown(); }); });
    stop_ = false;
    thread_ = std::thread([this] { run(); });
  }

  void stopReading() {
    stop_ = true;
    // A thread cannot join itself, hence the ID test. The join can last until the current poll
    // ends, up to about kPollMs.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    std::lock_guard lock(mutex_);
    if (reader_) reader_->SetWanted({});
  }

  void run() {
    while (!stop_) {
      // Without a value nothing has changed, and the reader keeps its devices open.
      std::optional<RawInputReader::Collections> wanted;
      {
        std::lock_guard lock(mutex_);
        if (changed_) {
          wanted.emplace();
          for (const Registration& r : registrations_) wanted->push_back({r.usagePage, r.usage});
          changed_ = false;
        }
      }
      if (wanted) reader_->SetWanted(std::move(*wanted));
      reader_->PollOnce(kPollMs, [this](const RawInputPacket& p) { deliver(p); });
    }
  }

  void deliver(const RawInputPacket& packet) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
      return r.usagePage == packet.usagePage && r.usage == packet.usage;
    });
    if (it == registrations_.end() || !it->target) return;
    // Input for the window in front is plain input; for any other only a sink gets it.
    HWND foreground = GetForegroundWindow();
    WPARAM code = RIM_INPUTSINK;
    // A child window counts as in front when its root window is the foreground one.
    if (foreground && (foreground == it->target || foreground == GetAncestor(it->target, GA_ROOT)))
      code = RIM_INPUT;
    else if (!(it->flags & RIDEV_INPUTSINK))
      return;
    uintptr_t handle = nextPacket_++;
    // Kept before the message is posted, so that the window can find it. With 256 kept, the next
    // one pushes out the oldest.
    packets_.emplace_back(handle, packet.bytes);
    // Fills in the wParam the reader left 0, so that the header and the message agree.
    std::memcpy(packets_.back().second.data() + offsetof(RAWINPUTHEADER, wParam), &code, sizeof code);
    while (packets_.size() > kKeptPackets) packets_.pop_front();
    PostMessageW(it->target, WM_INPUT, code, static_cast<LPARAM>(handle));
  }

 public:
  static RawInputService& Service() {
    static RawInputService* service = new RawInputService;  // lives to the end: the exit handler uses it
    return *service;
  }

 private:
  std::mutex mutex_;
  std::vector<Registration> registrations_;
  bool changed_ = false;
  std::unique_ptr<RawInputReader> reader_;
  // What reader_ was built on; compared in startReading(), not owned.
  DeviceTree* readerTree_ = nullptr;
  InputNodes* readerNodes_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::deque<std::pair<uintptr_t, std::vector<BYTE>>> packets_;
  uintptr_t nextPacket_ = 1;
};

}  // namespace

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
  if (!devices || count == 0 || size != sizeof(RAWINPUTDEVICE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return RawInputService::Service().Register(devices, count);
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize) {
  if (headerSize != sizeof(RAWINPUTHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<UINT>(-1);
  }
  return RawInputService::Service().Data(input, command, data, size);
}

UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size) {
  if (!size || command != RIDI_DEVICEINFO) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<UINT>(-1);
  }
  if (!data) {
    *size = sizeof(RID_DEVICE_INFO);
    return 0;
  }
  if (*size < sizeof(RID_DEVICE_INFO)) {
    *size = sizeof(RID_DEVICE_INFO);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<UINT>(-1);
  }
  auto* out = static_cast<RID_DEVICE_INFO*>(data);
  // Read only after the size check, since cbSize lies inside the caller's buffer. The caller must
  // set it beforehand.
  if (out->cbSize != sizeof(RID_DEVICE_INFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<UINT>(-1);
  }
  std::optional<RID_DEVICE_INFO> info = RawInputService::Service().DeviceInfo(device);
  // Reached for a device that was unplugged, or that was reopened and now has another handle.
  if (!info) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<UINT>(-1);
  }
  *out = *info;
  return sizeof(RID_DEVICE_INFO);
}
