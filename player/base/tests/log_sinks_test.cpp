#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/utf.h"
#include "player/base/log_sinks.h"
#include "player/base/tests/test_folder_support.h"

using namespace KORVAN::LOG;
namespace fs = std::filesystem;

namespace {
class FileSink : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("logsink");
    base_ = Utf8ToUtf16((folder_ / "player").string());
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path File(int index) { return folder_ / ("player_" + std::to_string(index) + ".log"); }
  void Touch(int index, time_t seconds) {
    std::ofstream(File(index)) << "old";
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, File(index).c_str(), times, 0), 0);
  }

  fs::path folder_;
  std::u16string base_;
};
}  // namespace

TEST_F(FileSink, RotatesThroughTheFilesThenReusesTheFirst) {
  FileTracker sink(base_, 10, 3);
  const std::u16string line = u"0123456789\n";  // 12 bytes on disk with CR LF
  for (int file = 1; file <= 4; ++file) {
    EXPECT_EQ(sink.CheckRotate(), 1);
    EXPECT_EQ(sink.Write(line), 1);
    EXPECT_EQ(sink.CurrentPath(), File(file == 4 ? 1 : file).string()) << "write " << file;
    if (file == 1) {
      EXPECT_EQ(fs::file_size(File(1)), 12u);
    }
    // Files of one second keep equal times: make the order of writing visible.
    timespec times[2] = {{1000 + file, 0}, {1000 + file, 0}};
    ::utimensat(AT_FDCWD, sink.CurrentPath().c_str(), times, 0);
  }
  EXPECT_EQ(fs::file_size(File(1)), 12u) << "reused file was emptied first";
}

TEST_F(FileSink, PicksTheFileToOpen) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, time_t>> existing;
    int expected;
  } cases[] = {
      {"empty folder", {}, 1},
      {"oldest is 2", {{1, 300}, {2, 100}, {3, 200}}, 2},
      {"equal times reuse 1", {{1, 100}, {2, 100}, {3, 100}}, 1},
      {"gap at 2", {{1, 100}, {3, 50}}, 2},
  };
  for (const auto& c : cases) {
    for (int i = 1; i <= 3; ++i) fs::remove(File(i));
    for (auto [index, time] : c.existing) Touch(index, time);
    FileTracker sink(base_, 1000, 3);
    EXPECT_EQ(sink.CurrentPath(), File(c.expected).string()) << c.name;
    EXPECT_EQ(fs::file_size(File(c.expected)), 0u) << c.name;
  }
}

TEST_F(FileSink, EmptyBaseNameWritesNothing) {
  FileTracker sink(u"", 100, 3);
  EXPECT_EQ(sink.Write(u"line\n"), 0);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST(ConsoleSink, AlwaysAccepts) {
  ConsoleTracker sink;
  EXPECT_EQ(sink.CheckRotate(), 1);
  EXPECT_EQ(sink.Write(u""), 1);
}
