// The fixture the catalogue's operations on the real filters share (maker_b_real_test.cpp,
// maker_b_real_decode_test.cpp): our real filters registered first, and the process's home.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "graph/core/maker/ccorvexafilters.h"

namespace maker_b_real {

// The process's home, HOME and XDG_RUNTIME_DIR pointing into it before any test runs.
extern const std::filesystem::path kHome;

class MakerReal : public ::testing::Test {
 protected:
  // Our real filters first: the first class served in a process is the one created.
  static void SetUpTestSuite();
  CCorvexaFilters filters;
};

}  // namespace maker_b_real
