// A session bus of a test's own (dbus-daemon) and a StatusNotifierWatcher the test plays, for the
// tray item's tests; dbus-send reads the item as a desktop's panel would.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/shell/tests/private_bus.h"

namespace video_test {

using shell_testing::PrivateBus;

// The desktop's watcher: takes registrations and remembers the names.
class FakeWatcher {
 public:
  FakeWatcher() {
    if (sd_bus_open_user(&bus_) < 0) return;
    sd_bus_add_object_vtable(bus_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kVtable, this);
    if (sd_bus_request_name(bus_, "org.kde.StatusNotifierWatcher", 0) < 0) return;
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 20000);
      }
    });
  }
  ~FakeWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
  }
  std::vector<std::string> Registered() {
    std::lock_guard<std::mutex> guard(lock_);
    return registered_;
  }

 private:
  static int Register(sd_bus_message* call, void* data, sd_bus_error*) {
    auto* self = static_cast<FakeWatcher*>(data);
    const char* name = nullptr;
    if (sd_bus_message_read(call, "s", &name) < 0) return -EINVAL;
    {
      std::lock_guard<std::mutex> guard(self->lock_);
      self->registered_.emplace_back(name);
    }
    return sd_bus_reply_method_return(call, nullptr);
  }
  static const sd_bus_vtable kVtable[];
  sd_bus* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> registered_;
};

inline const sd_bus_vtable FakeWatcher::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", FakeWatcher::Register, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The item's tooltip property as a panel reads it.
inline std::string ToolTipOf(const PrivateBus& bus, const std::string& service) {
  return bus.Send("--dest=" + service +
                  " /StatusNotifierItem org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "
                  "string:ToolTip");
}

}  // namespace video_test
