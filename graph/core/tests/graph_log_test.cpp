// The library log, each case in a child process: the log's state is set once per load.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graph/core/graph_log.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, so comparing with "" accepts both an empty
// and an absent file. Binary mode keeps the CR LF pairs as written.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is closed at the end of the statement, so a child started afterwards sees
// the complete contents.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a folder of its own, named from the process id and the test name. The log works
// with relative names, so changing into that folder is what keeps the tests apart.
class GraphLog : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("graph-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Replaces the whole file, so a test can call it again to change the level between cases.
  void WriteIni(const std::string& level) { WriteBytes(folder_ / "msg.ini", "[DEBUG]\r\nLOG_LEVEL=" + level + "\r\n"); }

  // Runs `body` in a child whose current folder is the test's, on a virtual clock at
  // 30 June 2012 21:05:07 UTC; its debugger output lands in "debug.out".
  void InChild(const std::function<void()>& body) {
    // The log's state and the current folder change only in the child's copy of the process. An
    // EXPECT failing there would be lost to the parent, so a body reports trouble through a
    // nonzero exit code and the parent checks the files afterwards.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(3);
      ::setenv("TZ", "UTC", 1);
      ::tzset();
      VirtualClock clock(1341090307000LL);
      // Shared with the sink by value, so the text stays valid for as long as either the sink or
      // this block holds it.
      auto debugOut = std::make_shared<std::string>();
      SetDebugOutputSink([debugOut](std::u16string_view text) {
        *debugOut += Utf16ToUtf8(text);
        *debugOut += '\n';
      });
      GraphLogUnload();  // whatever the parent loaded: this child loads here
      body();
      GraphLogUnload();
      // Written before _exit, which runs no destructors and flushes no streams. The temporary
      // closes at the end of this statement.
      std::ofstream("debug.out", std::ios::binary) << *debugOut;
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal fails the first condition, so a crash in the log counts as a
    // failure. The ASSERT returns from InChild only; the calling test goes on to its own checks.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  fs::path folder_;
};

TEST_F(GraphLog, LineBytesAreDateBlankTimeTabTextCrLf) {
  WriteIni("1");
  InChild([] { LogMessage(1, "[CBaseGraph][GetVideoRect][ENTRY]: "); });
  // The date and time appear only in the file. The debugger receives the bare text, and the
  // newline in debug.out comes from the sink.
  EXPECT_EQ(ReadAll(folder_ / "msg.log"), "06/30/12 21:05:07\t[CBaseGraph][GetVideoRect][ENTRY]: \r\n");
  EXPECT_EQ(ReadAll(folder_ / "debug.out"), "[CBaseGraph][GetVideoRect][ENTRY]: \n");
}

TEST_F(GraphLog, LevelDecidesFileAndDebuggerOutput) {
  struct Case {
    const char* name;
    const char* level;  // null: "msg.ini" without the key
    const char* file;
    const char* debug;
  };
  // A message is logged when its level is not above the configured one, so "two" appears in no
  // case. Debugger output needs a configured level of at least 1: at level 0 "zero" reaches the
  // file but not the debugger. A missing key acts as level 0.
  const Case cases[] = {
      {"level 0", "0", "06/30/12 21:05:07\tzero\r\n", ""},
      {"level 1", "1", "06/30/12 21:05:07\tzero\r\n06/30/12 21:05:07\tone\r\n", "zero\none\n"},
      {"no key", nullptr, "06/30/12 21:05:07\tzero\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's log, so the comparison sees only this child's lines.
    fs::remove(folder_ / "msg.log");
    if (c.level)
      WriteIni(c.level);
    else
      WriteBytes(folder_ / "msg.ini", "[DEBUG]\r\n");
    InChild([] {
      LogMessage(0, "zero");
      LogMessage(1, "one");
      LogMessage(2, "two");
    });
    EXPECT_EQ(ReadAll(folder_ / "msg.log"), c.file);
    EXPECT_EQ(ReadAll(folder_ / "debug.out"), c.debug);
  }
}

TEST_F(GraphLog, NothingWithoutIniAtLoadEvenIfMadeLater) {
  InChild([this] {
    // The missing file is noticed here and the result is kept, so the level 1 written next has no
    // effect, even for a level 0 message.
    GraphLogLoad();
    WriteIni("1");
    LogMessage(0, "late");
  });
  EXPECT_FALSE(fs::exists(folder_ / "msg.log"));
  EXPECT_EQ(ReadAll(folder_ / "debug.out"), "");
}

TEST_F(GraphLog, IniRemovedAfterLoadKeepsLoggingButLevelReadsNow) {
  WriteIni("1");
  InChild([this] {
    GraphLogLoad();
    fs::remove(folder_ / "msg.ini");
    // ReadLogLevel looks at the file at the time of the call and gives 0 once it is gone.
    // LogMessage still uses the level kept at load, or the level 1 message would be dropped.
    if (ReadLogLevel() != 0) ::_exit(4);
    LogMessage(1, "still");
  });
  EXPECT_EQ(ReadAll(folder_ / "msg.log"), "06/30/12 21:05:07\tstill\r\n");
}

TEST_F(GraphLog, LongTextIsCutToTheBuffer) {
  WriteIni("0");
  InChild([] {
    std::string text(5000, 'x');
    LogMessage(0, "%s", text.c_str());
  });
  std::string log = ReadAll(folder_ / "msg.log");
  // The text is cut to 1999 characters, which with the terminator makes 2000. The time stamp and
  // the line end are added outside that limit, so even a cut entry remains a whole line.
  EXPECT_EQ(log, "06/30/12 21:05:07\t" + std::string(1999, 'x') + "\r\n");
}

TEST_F(GraphLog, RotatesAtLoadOnlyAbove512000Bytes) {
  struct Case {
    size_t size;
    bool rotated;
  };
  // The limit itself is still allowed: 512000 bytes stay in place and one byte more rotates. There
  // is no msg.ini in the folder, so rotation does not depend on logging being switched on.
  for (const Case c : {Case{512000, false}, Case{512001, true}}) {
    SCOPED_TRACE(c.size);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WriteBytes(folder_ / "msg.log", std::string(c.size, 'a'));
    InChild([] { GraphLogLoad(); });
    EXPECT_EQ(fs::exists(folder_ / "msg.log01.log"), c.rotated);
    // Rotation only renames. No new msg.log appears at load.
    EXPECT_EQ(fs::exists(folder_ / "msg.log"), !c.rotated);
  }
}

TEST_F(GraphLog, RotationStopsAtAMissingGeneration) {
  WriteBytes(folder_ / "msg.log", std::string(512001, 'b'));
  WriteBytes(folder_ / "msg.log01.log", "one");
  WriteBytes(folder_ / "msg.log02.log", "two");
  WriteBytes(folder_ / "msg.log04.log", "four");
  // Generation 03 is the first gap, so 02 moves to 03, 01 to 02 and the log itself to 01. Files
  // beyond the gap keep their place.
  InChild([] { GraphLogLoad(); });
  EXPECT_EQ(ReadAll(folder_ / "msg.log01.log").size(), 512001u);
  EXPECT_EQ(ReadAll(folder_ / "msg.log02.log"), "one");
  EXPECT_EQ(ReadAll(folder_ / "msg.log03.log"), "two");
  EXPECT_EQ(ReadAll(folder_ / "msg.log04.log"), "four");  // never renamed onto
  EXPECT_FALSE(fs::exists(folder_ / "msg.log"));
}

TEST_F(GraphLog, RotationWithAllGenerationsDropsTheOldest) {
  WriteBytes(folder_ / "msg.log", std::string(512001, 'c'));
  char name[32];
  // Each generation holds its own number as text, so after the shift the file's name and its
  // content differ by exactly one.
  for (int g = 1; g <= 19; ++g) {
    std::snprintf(name, sizeof name, "msg.log%02d.log", g);
    WriteBytes(folder_ / name, std::to_string(g));
  }
  InChild([] { GraphLogLoad(); });
  EXPECT_EQ(ReadAll(folder_ / "msg.log01.log").size(), 512001u);
  // Generation 02 must now hold "1" and 19 must hold "18". The former content of 19 is gone, and
  // no generation 20 is made for it.
  for (int g = 2; g <= 19; ++g) {
    std::snprintf(name, sizeof name, "msg.log%02d.log", g);
    EXPECT_EQ(ReadAll(folder_ / name), std::to_string(g - 1)) << name;
  }
  EXPECT_FALSE(fs::exists(folder_ / "msg.log20.log"));
}

TEST_F(GraphLog, DebugFileOnlyAboveLevelOneAndSwitchesByName) {
  struct Case {
    const char* level;
    bool written;
  };
  // LogToFile needs a configured level of at least 2; at level 1 it writes nothing, though
  // LogMessage would.
  for (const Case c : {Case{"1", false}, Case{"2", true}}) {
    SCOPED_TRACE(c.level);
    fs::remove(folder_ / "first.txt");
    fs::remove(folder_ / "second.txt");
    WriteIni(c.level);
    InChild([] {
      // The file name comes with each call, so two calls in a row write to two files, and the
      // format arguments are expanded as in printf.
      LogToFile("first.txt", "a %d", 1);
      LogToFile("second.txt", "b");
      LogToFile("", "nowhere");
    });
    EXPECT_EQ(ReadAll(folder_ / "first.txt"), c.written ? "06/30/12 21:05:07\ta 1\r\n" : "");
    EXPECT_EQ(ReadAll(folder_ / "second.txt"), c.written ? "06/30/12 21:05:07\tb\r\n" : "");
  }
}

TEST_F(GraphLog, EntriesFromManyThreadsStayWholeLines) {
  WriteIni("0");
  InChild([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < 50; ++i) LogMessage(0, "thread %d entry %d", t, i);
      });
    // The threads must finish before the body returns, because the child unloads the log right
    // after it.
    for (auto& thread : threads) thread.join();
  });
  std::istringstream lines(ReadAll(folder_ / "msg.log"));
  std::string line;
  int count = 0;
  // getline splits at the LF and leaves the CR on the line. A correct start and a final CR
  // together show that no entry was broken into by another thread.
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(line.rfind("06/30/12 21:05:07\tthread ", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\r');
  }
  // 8 threads with 50 entries each give 400 lines, so none was lost either.
  EXPECT_EQ(count, 400);
}

}  // namespace
