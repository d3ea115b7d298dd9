/*
 * Gives the raw input reader its access to device nodes, which are opened non-blocking, waited on
 * with poll, and read either as hidraw reports or as evdev key events through libevdev. An evdev
 * descriptor needs KeyCodes before ReadKeys, because KeyCodes creates the libevdev state that
 * ReadKeys looks up by descriptor. Close releases that state along with the descriptor.
 */
#include "platform/win32/rawinput/input_nodes.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

namespace {

class DeviceNodes : public InputNodes {
 public:
  // ReadReport and ReadKeys rely on O_NONBLOCK: they recognise an empty queue by EAGAIN.
  int Open(const std::string& node) override { return ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

  void Close(int fd) override {
    {
      std::lock_guard lock(mutex_);
      auto it = evdev_.find(fd);
      if (it != evdev_.end()) {
        // Freed and forgotten before the close, since the kernel may give the same number to the
        // next open.
        libevdev_free(it->second);
        evdev_.erase(it);
      }
    }
    ::close(fd);
  }

  std::vector<int> WaitReadable(const std::vector<int>& fds, int timeoutMs) override {
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    std::vector<int> ready;
    // With nothing to watch it still sleeps for the timeout, so a caller polling in a loop does
    // not spin.
    if (polls.empty()) {
      ::poll(nullptr, 0, timeoutMs);
      return ready;
    }
    if (::poll(polls.data(), polls.size(), timeoutMs) <= 0) return ready;
    // Hang-up and error count as ready, so that the caller goes on to read and learns from the
    // failure that the device is gone.
    for (const pollfd& p : polls)
      if (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ready.push_back(p.fd);
    return ready;
  }

  std::optional<std::vector<BYTE>> HidDescriptor(int fd) override {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) return std::nullopt;
    hidraw_report_descriptor d{};
    // The kernel takes from size how many bytes to copy; the check above keeps that within
    // d.value.
    d.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &d) < 0) return std::nullopt;
    return std::vector<BYTE>(d.value, d.value + d.size);
  }

  std::optional<std::vector<BYTE>> ReadReport(int fd) override {
    BYTE buffer[4096];  // hidraw hands over one whole report per read
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::vector<BYTE>{};
    // A read of 0 bytes counts as gone, while EAGAIN and EINTR gave an empty report above.
    if (n <= 0) return std::nullopt;
    return std::vector<BYTE>(buffer, buffer + n);
  }

  std::optional<std::vector<WORD>> KeyCodes(int fd) override {
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) < 0) return std::nullopt;
    std::vector<WORD> codes;
    if (libevdev_has_event_type(device, EV_KEY))
      for (unsigned code = 0; code <= KEY_MAX; ++code)
        if (libevdev_has_event_code(device, EV_KEY, code)) codes.push_back(static_cast<WORD>(code));
    std::lock_guard lock(mutex_);
    // A second call for the same descriptor replaces the old state, which has to be freed here.
    if (auto old = evdev_.find(fd); old != evdev_.end()) libevdev_free(old->second);
    evdev_[fd] = device;
    return codes;
  }

  std::optional<std::vector<InputKeyEvent>> ReadKeys(int fd) override {
    libevdev* device = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = evdev_.find(fd);
      if (it == evdev_.end()) return std::nullopt;
      device = it->second;
    }
    std::vector<InputKeyEvent> keys;
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
      input_event event{};
      int rc = libevdev_next_event(device, flags, &event);
      if (rc == -EAGAIN) {
        if (flags == LIBEVDEV_READ_FLAG_SYNC) {  // the dropped events are made up: back to normal
          flags = LIBEVDEV_READ_FLAG_NORMAL;
          continue;
        }
        // In normal mode -EAGAIN means the queue is drained.
        break;
      }
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        flags = LIBEVDEV_READ_FLAG_SYNC;
        continue;
      }
      if (rc < 0) return std::nullopt;
      if (event.type == EV_KEY) keys.push_back({static_cast<WORD>(event.code), event.value});
    }
    return keys;
  }

 private:
  std::mutex mutex_;
  std::map<int, libevdev*> evdev_;
};

std::atomic<InputNodes*> installed{nullptr};

}  // namespace

InputNodes& SystemInputNodes() {
  if (InputNodes* nodes = installed.load()) return *nodes;
  static DeviceNodes system;
  return system;
}

void InstallInputNodes(InputNodes* nodes) { installed.store(nodes); }
