// First-start install values and the staged application folder.
#include <set>

#include "player/base/install_defaults.h"
#include "test_configure_fixture.h"

namespace {

// Stages an empty application folder under the fixture's root and points CORVEXA_APP_DIR at it, so
// folder-based values can be predicted exactly.
class InstallDefaultsTest : public ConfigureTest {
 protected:
  void SetUp() override {
    ConfigureTest::SetUp();
    appDir_ = root_ + "/app";
    std::filesystem::create_directories(appDir_);
    Save("CORVEXA_APP_DIR", appDir_);
  }
  // Reads the raw registry value straight from the machine key, bypassing the store, so the type
  // and bytes are checked as they were written.
  static Raw ReadRow(const VylSetting& row) {
    return ReadRaw(HKEY_LOCAL_MACHINE, VylMachinePlacePath(row.place), row.valueName);
  }
  // Joins byte pairs as little-endian UTF-16, so 0x41 0x00 gives u'A'. An odd last byte is
  // ignored, and trailing zeros are dropped so a stored terminator does not disturb comparisons.
  static std::u16string Text(const Raw& raw) {
    std::u16string text;
    for (size_t i = 0; i + 1 < raw.bytes.size(); i += 2) text += char16_t(raw.bytes[i] | raw.bytes[i + 1] << 8);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
  }
  std::string appDir_;
};

TEST_F(InstallDefaultsTest, EveryMachineSettingHasExactlyOneInstallValue) {
  std::set<VylSettingId> seen;
  for (const InstallValue& value : InstallValues()) {
    EXPECT_TRUE(seen.insert(value.id).second) << VylSettingRow(value.id).accessor << " twice";
    EXPECT_FALSE(VylMachinePlacePath(VylSettingRow(value.id).place).empty()) << VylSettingRow(value.id).accessor;
  }
  EXPECT_EQ(seen.size(), InstallValues().size());
}

// Takes a snapshot after the first call and compares by position after the second, so
// InstallValues() has to keep the same order between the two loops.
TEST_F(InstallDefaultsTest, FillsEveryValueOnceAndChangesNoneOnSecondCall) {
  ASSERT_TRUE(InstallDefaults());
  std::vector<Raw> first;
  for (const InstallValue& value : InstallValues()) {
    const VylSetting& row = VylSettingRow(value.id);
    Raw raw = ReadRow(row);
    // Stopping here on a missing value keeps one snapshot entry per row; otherwise first[index]
    // below would be out of step.
    ASSERT_EQ(raw.status, ERROR_SUCCESS) << row.accessor;
    const DWORD expectedType = row.type == VylValueType::Text ? REG_SZ
                               : row.type == VylValueType::Flag ? REG_BINARY
                                                                : REG_DWORD;
    EXPECT_EQ(raw.type, expectedType) << row.accessor;
    if (raw.type == REG_SZ) {
      EXPECT_FALSE(Text(raw).empty()) << row.accessor;
    }
    first.push_back(raw);
  }
  // A value the user or an installer changed stays as it is.
  const VylSetting& resType = VylSettingRow(VylSettingId::ResType);
  PutText(HKEY_LOCAL_MACHINE, VylMachinePlacePath(resType.place), resType.valueName, u"other");
  ASSERT_TRUE(InstallDefaults());
  size_t index = 0;
  for (const InstallValue& value : InstallValues()) {
    const VylSetting& row = VylSettingRow(value.id);
    const Raw again = ReadRow(row);
    if (value.id == VylSettingId::ResType) {
      EXPECT_EQ(Text(again), u"other");
    } else {
      EXPECT_EQ(again.type, first[index].type) << row.accessor;
      EXPECT_EQ(again.bytes, first[index].bytes) << row.accessor;
    }
    // Advances for the changed row too, because its snapshot was also stored.
    ++index;
  }
}

// Goes through CVylConfigure instead of raw reads, which shows that the store finds the values
// where InstallDefaults put them.
TEST_F(InstallDefaultsTest, StoreReadsTheSkinAndNativeFolderOfTheStagedApplication) {
  ASSERT_TRUE(InstallDefaults());
  CVylConfigure configure;
  ASSERT_TRUE(configure.Init());
  CString text;
  ASSERT_EQ(configure.GetResType(text), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text.GetString()), u"tenfoot");
  ASSERT_EQ(configure.GetResFileName(text), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text.GetString()), u"Resource.xml");
  ASSERT_EQ(configure.GetNativePath(text), ERROR_SUCCESS);
  EXPECT_EQ(Utf16ToUtf8(text.GetString()), appDir_ + "/Native");
  DWORD language = 0;
  ASSERT_EQ(configure.GetMachineCurrentLanguage(language), ERROR_SUCCESS);
  EXPECT_EQ(language, 1033u);
  configure.GetResFolder(text);
  EXPECT_EQ(Utf16ToUtf8(text.GetString()), appDir_ + "/Res");
}

TEST_F(InstallDefaultsTest, WithoutAppDirTheProgramFolderHoldsTheSkin) {
  // A trailing slash is dropped: root/app/ comes back as root/app, so joining "/Res" to it gives
  // no double slash.
  Save("CORVEXA_APP_DIR", appDir_ + "/");
  EXPECT_EQ(Utf16ToUtf8(VylApplicationFolder().GetString()), appDir_);
  // With the variable gone, the answer is the folder of the running executable, which Linux
  // exposes through this link.
  Save("CORVEXA_APP_DIR", std::nullopt);
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(Utf16ToUtf8(VylApplicationFolder().GetString()), program);
}

}  // namespace
