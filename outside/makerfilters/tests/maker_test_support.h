// What the maker filter tests share: byte patterns, files read back, pins, and a fixture with the
// stock and maker classes registered and scratch folders under the test home.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "outside/makerfilters/maker_filters.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/test_support.h"

namespace maker_testing {

namespace fs = std::filesystem;

// Bytes from a small linear congruential generator: no run repeats within a test's sizes.
inline std::vector<BYTE> Pattern(size_t size, uint32_t seed = 12345) {
  std::vector<BYTE> bytes(size);
  uint32_t x = seed;
  for (BYTE& b : bytes) b = static_cast<BYTE>((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

inline std::vector<BYTE> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline ComPtr<IBaseFilter> Create(const CLSID& clsid) {
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&filter)), S_OK);
  return filter;
}

// The filter's first pin of that direction; the filter keeps it.
inline IPin* Pin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    pin->Release();
    if (d == direction) return pin;
  }
  return nullptr;
}

class MakerFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHome();
    RegisterStockClassObjects();
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
  }
  // An empty folder of that name under the test home.
  static fs::path Folder(const std::string& name) {
    fs::path folder = fs::path(TestHome()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }
};

}  // namespace maker_testing
