// A second local user for tests of what another user on the machine can do: commands run with
// `setpriv` as the unprivileged "nobody" user. Only a test running as root can do that; the others
// skip with a message.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/testing/run_command.h"

inline constexpr uid_t kOtherUserId = 65534;
inline constexpr gid_t kOtherGroupId = 65534;

// Empty when a second user can be had, else why not (for GTEST_SKIP).
inline std::string WhyNoOtherUser() {
  if (::geteuid() != 0) return "needs root to act as a second user with setpriv";
  if (::access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv (util-linux) to act as a second user";
  return {};
}

// Runs `command` with /bin/sh as the other user; its standard output, *status as pclose gives it.
inline std::string RunAsOtherUser(const std::string& command, int* status = nullptr) {
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return RunCommand("/usr/bin/setpriv --reuid=" + std::to_string(kOtherUserId) + " --regid=" +
                        std::to_string(kOtherGroupId) + " --clear-groups -- /bin/sh -c " + quoted,
                    status);
}
