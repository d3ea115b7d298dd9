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

namespace video_test {

inline std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
  ::pclose(pipe);
  return out;
}

// A session bus of our own; both bus addresses point at it while it lives.
class PrivateBus {
 public:
  PrivateBus() {
    char pattern[] = "/tmp/traybus-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    address_ = "unix:path=" + folder_ + "/bus";
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string arg = "--address=" + address_;
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", arg.c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !std::filesystem::exists(folder_ + "/bus"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  bool Up() const { return pid_ > 0 && std::filesystem::exists(folder_ + "/bus"); }
  // dbus-send on this bus.
  std::string Send(const std::string& arguments) const {
    return Run("DBUS_SESSION_BUS_ADDRESS=" + address_ + " dbus-send --session --print-reply " + arguments + " 2>&1");
  }
  bool HasOwner(const std::string& name) const {
    return Send("--dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:" + name)
               .find("boolean true") != std::string::npos;
  }

 private:
  std::string folder_;
  std::string address_;
  pid_t pid_ = -1;
};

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
