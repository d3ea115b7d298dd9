/*
 * Compares GetUserNameW with the account database's name for the effective user and checks the
 * size argument, which goes in as the capacity in characters and comes out as the length with the
 * terminator, on success and on a short buffer alike.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"

TEST(UserName, ReportsTheAccountWithTheOriginalSizeRules) {
  const passwd* account = getpwuid(geteuid());
  ASSERT_NE(account, nullptr);
  const std::u16string expected = Utf8ToUtf16(account->pw_name);

  DWORD size = 0;
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, expected.size() + 1) << "the size asked for counts the terminator";

  // For a five-letter name this offers 5 characters and must get 6 back.
  std::u16string oneShort(expected.size(), u'x');
  size = static_cast<DWORD>(oneShort.size());
  EXPECT_FALSE(GetUserNameW(oneShort.data(), &size)) << "no room for the terminator";
  EXPECT_EQ(size, expected.size() + 1);

  WCHAR name[UNLEN + 1];
  size = UNLEN + 1;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), expected);
  EXPECT_EQ(size, expected.size() + 1);

  EXPECT_FALSE(GetUserNameW(name, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
