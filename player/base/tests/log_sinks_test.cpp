/*
 * Exercises the file and console log sinks, with real files in a folder that is removed after each
 * test. A file sink picks one of a fixed number of numbered files when it is built and empties it;
 * CheckRotate, called before a Write, moves on once the current file is full. Write returns 1 for
 * a stored line and 0 for a dropped one. After a failure the first dropped line goes to the
 * debugger output, which the failure tests capture and search.
 */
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
  // Sets the access and modification times by hand, so a case decides which file is oldest. The
  // three bytes "old" let a test see whether the file was emptied.
  void Touch(int index, time_t seconds) {
    std::ofstream(File(index)) << "old";
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, File(index).c_str(), times, 0), 0);
  }

  fs::path folder_;
  // Path prefix without number or extension: ".../player" leads to player_1.log, player_2.log and
  // so on.
  std::u16string base_;
};
}  // namespace

TEST_F(FileSink, RotatesThroughTheFilesThenReusesTheFirst) {
  // One 12-byte line already exceeds the limit of 10, so each later CheckRotate moves on: the four
  // writes land in files 1, 2, 3 and 1 again.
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

// A missing number wins over the oldest file: in the last case file 3 has the oldest time, yet 2
// is chosen. With no gap the oldest is taken, and equal times go to the lowest number.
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
    // Clears the files of the case before, including the one its sink opened.
    for (int i = 1; i <= 3; ++i) fs::remove(File(i));
    for (auto [index, time] : c.existing) Touch(index, time);
    FileTracker sink(base_, 1000, 3);
    EXPECT_EQ(sink.CurrentPath(), File(c.expected).string()) << c.name;
    // No line has been written yet, so a size of zero shows that construction alone empties the
    // chosen file.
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

#include <signal.h>
#include <sys/resource.h>

#include "platform/testing/file_bytes.h"
#include "platform/win32/debug.h"

namespace {

// Collects the debugger output while it lives.
class CapturedDebugOutput {
 public:
  CapturedDebugOutput() {
    // The callback holds this object's address, so the object must stay in place while the sink is
    // set.
    previous_ = SetDebugOutputSink([this](std::u16string_view text) { text_ += text; });
  }
  // Puts the old sink back before text_ is destroyed, since the callback appends to it.
  ~CapturedDebugOutput() { SetDebugOutputSink(previous_); }
  const std::u16string& text() const { return text_; }

 private:
  DebugOutputSink previous_;
  std::u16string text_;
};

// Each search resumes one unit after the last hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::u16string& text, std::u16string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

// Both missing levels, logs and today, are made, and the line feed reaches the disk as CR LF.
TEST_F(FileSink, MissingFolderIsMade) {
  FileTracker sink(Utf8ToUtf16((folder_ / "logs/today/player").string()), 100, 3);
  EXPECT_EQ(sink.Write(u"line\n"), 1);
  EXPECT_EQ(ReadBytes(folder_ / "logs/today/player_1.log"), "line\r\n");
}

TEST_F(FileSink, FolderThatCannotBeMadeReportsTheFirstDroppedLine) {
  std::ofstream(folder_ / "plain") << "a file where the folder should be";
  // Set up before the sink, so output from its construction is caught as well.
  CapturedDebugOutput output;
  FileTracker sink(Utf8ToUtf16((folder_ / "plain/player").string()), 100, 3);
  EXPECT_EQ(sink.Write(u"first dropped\n"), 0);
  EXPECT_EQ(sink.Write(u"second dropped\n"), 0);
  EXPECT_EQ(Occurrences(output.text(), u"first dropped"), 1u) << Utf16ToUtf8(output.text());
  EXPECT_EQ(Occurrences(output.text(), u"second dropped"), 0u);
}

TEST_F(FileSink, FullDiskReportsTheFirstDroppedLine) {
  CapturedDebugOutput output;
  FileTracker sink(base_, 1000, 3);
  ASSERT_EQ(sink.Write(u"fits\n"), 1);
  {
    // A file-size limit stands in for a full disk: writes past it fail.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
    // error instead, so this must come before the limit is lowered.
    const sighandler_t handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    // "fits" with CR LF takes 6 bytes and stays under 8, while the next line needs 22 more. Only
    // the soft limit changes, so the process may raise it again afterwards.
    lowered.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    EXPECT_EQ(sink.Write(u"first past the limit\n"), 0);
    EXPECT_EQ(sink.Write(u"second past the limit\n"), 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, handler);
  }
  EXPECT_EQ(Occurrences(output.text(), u"first past the limit"), 1u) << Utf16ToUtf8(output.text());
  EXPECT_EQ(Occurrences(output.text(), u"second past the limit"), 0u);
}
