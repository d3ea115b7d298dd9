// The stock catalogue's fixture over the real stock filters (msfilters_stock_test.cpp,
// msfilters_stock_video_test.cpp): a home of its own, the stock, renderer, record and analog classes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace stock_catalogue {

class StockCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static std::filesystem::path home_;
};

}  // namespace stock_catalogue
