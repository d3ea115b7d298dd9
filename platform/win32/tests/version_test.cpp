// The reported system version: 6.2 unless a test asks for another.
#include <gtest/gtest.h>

#include "platform/win32/errors.h"
#include "platform/win32/sync.h"
#include "platform/win32/version.h"

namespace {

TEST(Version, ReportsSixTwoUnlessOverridden) {
  struct Case {
    DWORD setMajor, setMinor;
    DWORD major, minor, build;
  };
  // The rows share one setting and run in order. 0, 0 goes back to the default, so the last row
  // checks the return from 5.1 to 6.2 and leaves the default in place afterwards. An overridden
  // version reports build 0.
  const Case cases[] = {{0, 0, 6, 2, 9200}, {6, 1, 6, 1, 0}, {5, 1, 5, 1, 0}, {0, 0, 6, 2, 9200}};
  for (const Case& c : cases) {
    SetReportedVersion(c.setMajor, c.setMinor);
    OSVERSIONINFOEXW info{};
    // The size is an input that must be set before the call; the 148 below is refused.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwBuildNumber, c.build);
    EXPECT_EQ(info.dwOSVersionInfoSize, sizeof info) << "the size field is the caller's";
  }
  OSVERSIONINFOEXW shortRecord{};
  shortRecord.dwOSVersionInfoSize = 148;  // the record without its service-pack tail
  EXPECT_FALSE(GetVersionExW(&shortRecord));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetVersionExW(nullptr));
}

}  // namespace
