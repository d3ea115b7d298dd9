// A settings store on a fresh configuration folder and home folder per test, with the log lines
// of the store captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/base/processor_info.h"
#include "player/base/vyl_configure.h"

// The time-shift quality a first start writes: 1 when the processor probe succeeds and counts
// more than one processor (a process bound to fewer processors gets 0).
inline DWORD ExpectedTimeshiftQuality() {
  INT logical = 0, processors = 0;
  return KORVAN::UTIL::GetCpuTopology(&logical, &processors) != 0 && processors > 1 ? 1 : 0;
}

// A path without a root: InstallMachineKey creates it under HKEY_LOCAL_MACHINE, and UserPath
// returns it, with or without a subkey, for tests to pair with the root they need.
inline constexpr const char16_t* kTestProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

// Appends each line to a vector held jointly with the fixture. The logger owns this object through
// a unique_ptr, so the shared vector is what lets the test read lines without keeping a pointer to
// the tracker.
class CaptureTracker : public KORVAN::LOG::Tracker {
 public:
  explicit CaptureTracker(std::shared_ptr<std::vector<std::string>> lines) : lines_(std::move(lines)) {}
  int CheckRotate() override { return 1; }
  int Write(const std::u16string& line) override {
    lines_->push_back(Utf16ToUtf8(line));
    return 1;
  }

 private:
  std::shared_ptr<std::vector<std::string>> lines_;
};

class ConfigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/corvexa-configure-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ + "/home";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(root_ + "/config");
    // Read before the change of folder, because TearDown has to return here before it deletes
    // root_.
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);  // the log level's "msg.ini" stays in here
    Save("CORVEXA_HOME", root_ + "/config");
    Save("HOME", home_);
    Save("XDG_CONFIG_HOME", std::nullopt);
    Save("XDG_DATA_HOME", std::nullopt);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both have to go for the German locale
    // below to count.
    Save("LC_ALL", std::nullopt);
    Save("LC_MESSAGES", std::nullopt);
    Save("LANG", "de_AT.UTF-8");
    Save("TZ", "Europe/Berlin");
    // Makes the C library take up the new TZ value for local time.
    tzset();
    auto* tracker = KORVAN::LOG::InfoTracker::GetInstance();
    tracker->Install(std::make_unique<CaptureTracker>(logLines_));
    tracker->SetLevel(1);
  }

  // Undoes SetUp. The logger and the registry stores are closed and the working folder is left
  // before root_ is deleted, so none of them still uses files in it.
  void TearDown() override {
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
    std::filesystem::current_path(previousDir_);
    for (const auto& [name, value] : saved_) {
      // An empty optional means the variable did not exist before, so it is removed again and not
      // set to an empty text.
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    tzset();
    std::filesystem::remove_all(root_);
  }

  // Sets (or with nullopt removes) an environment variable until the end of the test.
  void Save(const std::string& name, const std::optional<std::string>& value) {
    // Just the first call for a name records the old value. If a test changes LANG again after
    // SetUp, TearDown still restores the value from before SetUp, not "de_AT.UTF-8".
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

  // The installation's machine key, which Init needs.
  static void InstallMachineKey() {
    HKEY key = Create(HKEY_LOCAL_MACHINE, kTestProductKey);
    RegCloseKey(key);
  }

  // Opens the key or creates it with its missing parents; the caller closes the handle. EXPECT is
  // used because ASSERT cannot return from a function with a result, so after a failure the caller
  // gets a null handle.
  static HKEY Create(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }

  // Stores the bytes exactly as given, without matching them to the type, so a test can also write
  // values of a wrong size.
  static void PutRaw(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
                     const std::vector<BYTE>& bytes) {
    HKEY key = Create(root, path);
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void PutDword(HKEY root, const std::u16string& path, const std::u16string& name, DWORD value) {
    // Low byte first, as REG_DWORD is stored: 0x01020304 becomes 04 03 02 01.
    PutRaw(root, path, name, REG_DWORD,
           {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
  }
  // Writes UTF-16 with the low byte first and a two-byte terminator that counts in the size: "ab"
  // becomes 61 00 62 00 00 00.
  static void PutText(HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& text) {
    std::vector<BYTE> bytes;
    for (char16_t unit : text) {
      bytes.push_back(BYTE(unit));
      bytes.push_back(BYTE(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    PutRaw(root, path, name, REG_SZ, bytes);
  }

  struct Raw {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    std::vector<BYTE> bytes;
  };
  // Asks for the size with a null buffer first, then reads into a buffer of that size. The status
  // is that of the first step that failed, so a key that cannot be opened and a value that cannot
  // be read both end up there.
  static Raw ReadRaw(HKEY root, const std::u16string& path, const std::u16string& name) {
    Raw raw;
    HKEY key = nullptr;
    raw.status = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key);
    if (raw.status != ERROR_SUCCESS) return raw;
    DWORD size = 0;
    raw.status = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, nullptr, &size);
    if (raw.status == ERROR_SUCCESS) {
      raw.bytes.resize(size);
      raw.status = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, raw.bytes.data(), &size);
    }
    RegCloseKey(key);
    return raw;
  }
  static std::u16string UserPath(const std::u16string& sub) {
    return sub.empty() ? std::u16string(kTestProductKey) : std::u16string(kTestProductKey) + u"\\" + sub;
  }
  static bool KeyExists(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  // Looks for the part anywhere in a line, in UTF-8, among all lines captured since SetUp.
  bool Logged(const std::string& part) const {
    for (const std::string& line : *logLines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // A store after a successful first start.
  std::unique_ptr<CVylConfigure> Started() {
    // The machine key has to exist before Init runs. A failed Init is recorded as a test failure,
    // but the store is still returned.
    InstallMachineKey();
    auto store = std::make_unique<CVylConfigure>();
    EXPECT_TRUE(store->Init());
    return store;
  }

  std::string root_, home_;
  std::filesystem::path previousDir_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::shared_ptr<std::vector<std::string>> logLines_ = std::make_shared<std::vector<std::string>>();
};
