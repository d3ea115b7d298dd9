// A bus of a test's own (dbus-daemon); both bus addresses point at it while it lives, so nothing
// reaches the host's services.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace shell_testing {

inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
  ::pclose(pipe);
  return out;
}

class PrivateBus {
 public:
  PrivateBus() {
    char pattern[] = "/tmp/testbus-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    address_ = "unix:path=" + folder_ + "/bus";
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const std::string arg = "--address=" + address_;
      const std::string print = "--print-address=" + std::to_string(ready[1]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", arg.c_str(), print.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(ready[1]);
    // The daemon prints its address once it listens; its socket file appears earlier, at bind,
    // when a loaded machine still refuses connections.
    pollfd wait{ready[0], POLLIN, 0};
    char line[256];
    up_ = ::poll(&wait, 1, 10000) == 1 && ::read(ready[0], line, sizeof line) > 0;
    ::close(ready[0]);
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
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool Up() const { return pid_ > 0 && up_; }
  // dbus-send on this bus.
  std::string Send(const std::string& arguments) const {
    return RunCommand("DBUS_SESSION_BUS_ADDRESS=" + address_ + " dbus-send --session --print-reply " + arguments + " 2>&1");
  }
  bool HasOwner(const std::string& name) const {
    return Send("--dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:" + name)
               .find("boolean true") != std::string::npos;
  }

 private:
  std::string folder_, address_;
  pid_t pid_ = -1;
  bool up_ = false;
};

}  // namespace shell_testing
