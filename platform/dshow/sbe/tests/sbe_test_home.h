// One scratch configuration folder for the whole test program, made before any test runs, so
// every registry handle and buffer folder lives in it.
#pragma once

#include <filesystem>

#include "platform/testing/process_home.h"

inline const std::filesystem::path& SbeTestHome() {
  static const std::filesystem::path home = MakeProcessHome("sbe-tests");
  return home;
}
