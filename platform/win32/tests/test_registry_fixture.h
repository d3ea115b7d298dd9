// Points the registry store at a fresh temporary folder for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvexa-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("CORVEXA_HOME", folder_.c_str(), 1);
  }
  void TearDown() override {
    RegistryCloseStores();
    std::filesystem::remove_all(folder_);
    unsetenv("CORVEXA_HOME");
  }

  // Creates (or opens) a key below HKEY_CURRENT_USER with full access.
  static HKEY Create(const std::u16string& path, HKEY root = HKEY_CURRENT_USER) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << "creating key";
    return key;
  }

  std::string folder_;
};
