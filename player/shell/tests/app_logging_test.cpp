/*
 * Checks how the app sets up logging from registry values, and how long a debug trace may get. The
 * AppLogging tests run in a temporary home folder named after the process id, which the
 * environment points to before an app object exists. They store settings, call InitLogging, then
 * compare what reached the error file with what the debug sink collected in a string. The last
 * test needs no fixture and swaps the sink itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/file_bytes.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/shell/zelk_vyl_app.h"

namespace app_logging_test {

namespace fs = std::filesystem;
using namespace KORVAN::LOG;

namespace {
class AppLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("applog-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "user" / "Corvexa TV Player" / "LOGS");
    setenv("CORVEXA_HOME", home_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    previousDir_ = fs::current_path();
    fs::current_path(home_);
    previousSink_ = SetDebugOutputSink([this](std::u16string_view text) { output_ += Utf16ToUtf8(text); });
  }
  // The order matters: the sink lambda holds this fixture, so the previous sink goes back before
  // the fixture dies, and the working directory leaves the home folder before that folder is
  // deleted.
  void TearDown() override {
    InfoTracker::DestroyInstance();
    SetDebugOutputSink(previousSink_);
    RegistryCloseStores();
    fs::current_path(previousDir_);
    fs::remove_all(home_);
  }
  void SetString(HKEY hive, const char16_t* key, const char16_t* name, const std::u16string& value) {
    HKEY k;
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: "abc" is stored as 4 * 2 = 8 bytes.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(k);
  }
  void SetDword(HKEY hive, const char16_t* key, const char16_t* name, DWORD value) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(k);
  }

  // A user folder, log level and mode, and a LogPath naming an error file below the user folder
  // (made empty here); returns that file as the player spells it.
  fs::path StoreErrorFileSettings(DWORD level, DWORD mode);

  fs::path home_, previousDir_;
  DebugOutputSink previousSink_;
  std::string output_;
};

constexpr const char16_t* kPlayerKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kLogKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\LOG";

fs::path AppLogging::StoreErrorFileSettings(DWORD level, DWORD mode) {
  SetString(HKEY_CURRENT_USER, kPlayerKey, u"UserPath", Utf8ToUtf16((home_ / "user").string()));
  SetDword(HKEY_LOCAL_MACHINE, kLogKey, u"Level", level);
  SetDword(HKEY_LOCAL_MACHINE, kLogKey, u"LogMode", mode);
  SetString(HKEY_LOCAL_MACHINE, kLogKey, u"LogPath", u"%USERPATH%\\logs\\err.txt");
  // Differs in case from the stored LogPath, so the mode 1 test also needs the path matched to the
  // existing names.
  const fs::path errorFile = home_ / "user" / "Corvexa TV Player" / "LOGS" / "ERR.TXT";
  std::ofstream(errorFile).close();
  return errorFile;
}
}  // namespace

TEST_F(AppLogging, DefaultsToLevelTwoWithoutTheLogKey) {
  CZelkVylApp app;
  app.InitLogging();
  ASSERT_NE(app.RootLogger(), nullptr);
  EXPECT_EQ(InfoTracker::GetInstance()->Level(), 2);
  EXPECT_TRUE(fs::is_directory(home_ / "Documents")) << "documents folder made as the user folder";
}

TEST_F(AppLogging, LogModeOneTakesTheErrorFileFromLogPath) {
  const fs::path errorFile = StoreErrorFileSettings(1, 1);

  CZelkVylApp app;
  app.InitLogging();
  EXPECT_EQ(InfoTracker::GetInstance()->Level(), 1);
  LogError(app.RootLogger(), u"disk %d", 3);
  // Compares the whole file, so InitLogging itself must leave nothing in it at level 1.
  EXPECT_EQ(ReadBytes(errorFile), "[ROOT][ERROR]: disk 3\r\n");
  app.InitLogging();  // again: the old root logger is released, logging keeps working
  LogError(app.RootLogger(), u"again");
  EXPECT_NE(output_.find("again"), std::string::npos);
}

TEST_F(AppLogging, LogPathCountsOnlyInLogModeOne) {
  const fs::path errorFile = StoreErrorFileSettings(3, 0);

  CZelkVylApp app;
  app.InitLogging();
  EXPECT_EQ(InfoTracker::GetInstance()->Level(), 3);
  LogError(app.RootLogger(), u"not for that file");
  // The file was created empty beforehand; file_size would throw if it were absent.
  EXPECT_EQ(fs::file_size(errorFile), 0u);
  EXPECT_NE(output_.find("][ERROR] :not for that file"), std::string::npos) << "the sink still has it";
}

TEST(DebugTraceTest, CutsAt260Characters) {
  std::u16string seen;
  auto previous = SetDebugOutputSink([&](std::u16string_view text) { seen = text; });
  // 300 letters plus "-7" make 302 characters, of which the sink gets the first 259, so the number
  // is lost.
  DebugTrace(0, u"%s-%d", std::u16string(300, u'a').c_str(), 7);
  SetDebugOutputSink(previous);
  EXPECT_EQ(seen.size(), 259u);
}

}  // namespace app_logging_test
