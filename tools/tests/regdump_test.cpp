// regdump only shows the store: it never makes one, nor sets a damaged one aside.
#include <gtest/gtest.h>

#include "tools/tests/tool_runner.h"

namespace {

// A missing store is not an error here: the run must end with status 0 and still print the root
// key's line, yet leave nothing at the path it was given.
TEST(Regdump, AMissingStoreShowsEmptyAndIsNotCreated) {
  ScratchFolder home;
  const std::string configuration = home / "config";
  ToolResult r = RunTool({TOOL_REGDUMP}, home.path(), configuration);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("HKEY_CURRENT_USER\n"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(configuration));
}

TEST(Regdump, ADamagedStoreIsReportedAndLeftWhereItIs) {
  ScratchFolder home;
  WriteWhole(home / "HKCU.db", std::string("SQLite format 3") + std::string(4000, '\x5A'));
  // Taken after the damaged file is written, so the comparison at the end covers only what the run
  // itself changes.
  const auto before = FolderContents(home.path());
  ToolResult r = RunTool({TOOL_REGDUMP, "HKCU"}, home.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
  EXPECT_EQ(FolderContents(home.path()), before);
}

}  // namespace
