/*
 * Checks named loggers that write formatted lines through one shared tracker. InitConsoleLogging
 * sets the level and the optional error file and returns the root logger; before it runs,
 * GetLogger returns null. A successful GetLogger adds a reference that ReleaseLogger gives back,
 * and the last release deletes the logger. The fixture collects the debugger output in a list for
 * the tests to read, and destroys the tracker after each test so that no level or logger carries
 * over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "platform/testing/file_bytes.h"
#include "player/base/tests/test_folder_support.h"

using namespace KORVAN::LOG;
namespace fs = std::filesystem;

namespace {
// Captures the debugger output, runs each test in its own folder (for "msg.ini") and starts
// from a fresh tracker.
class Logging : public ::testing::Test {
 protected:
  void SetUp() override {
    // Line stamps are in local time, so the expected clock texts hold only with a fixed zone;
    // tzset makes the C library pick up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    folder_ = MakeTestFolder("logging");
    previousDir_ = fs::current_path();
    fs::current_path(folder_);
    previousSink_ = SetDebugOutputSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> hold(linesLock_);
      lines_.push_back(Utf16ToUtf8(text));
    });
  }
  // The tracker goes first, while the capture and the test's working folder are still in place.
  // The old working folder is restored before the test's own is deleted, so the process does not
  // stand in a removed folder.
  void TearDown() override {
    InfoTracker::DestroyInstance();
    SetDebugOutputSink(previousSink_);
    fs::current_path(previousDir_);
    fs::remove_all(folder_);
  }
  // Returns a copy made under the lock, so a test can walk it without holding up threads that log.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(linesLock_);
    return lines_;
  }

  fs::path folder_, previousDir_;
  DebugOutputSink previousSink_;
  // Guards lines_, which the sink callback fills from whichever thread is logging.
  std::mutex linesLock_;
  std::vector<std::string> lines_;
};
}  // namespace

TEST_F(Logging, LevelDecidesWhichKindsAreWritten) {
  // Each level adds one kind: 1 errors, 2 information, 3 warnings, 4 debug lines. Anything above
  // 4, such as 9, acts like 4.
  struct Case {
    int level;
    bool error, info, warn, debug;
  } cases[] = {
      {0, false, false, false, false}, {1, true, false, false, false}, {2, true, true, false, false},
      {3, true, true, true, false},    {4, true, true, true, true},    {9, true, true, true, true},
  };
  for (const auto& c : cases) {
    InitConsoleLogging(c.level, u"");
    NamedLogger* logger = GetLogger(u"Levels");
    ASSERT_NE(logger, nullptr);
    lines_.clear();
    LogError(logger, u"e");
    LogInfo(logger, u"i");
    LogWarn(logger, u"w");
    LogDebug(logger, u"d");
    std::string kinds;
    // Picks the first letter of the kind, which follows the first "][": a line with "][INFO]"
    // gives I. The letters joined in order show both what was written and what was held back.
    for (const auto& line : Lines()) kinds += line.substr(line.find("][") + 2, 1);
    std::string expected = std::string(c.error ? "E" : "") + (c.info ? "I" : "") + (c.warn ? "W" : "") + (c.debug ? "D" : "");
    EXPECT_EQ(kinds, expected) << "level " << c.level;
    ReleaseLogger(logger);
  }
}

TEST_F(Logging, LineFormatIsExact) {
  // 2012-08-28 14:05:09.007 UTC
  VirtualClock clock(1346162709007LL);
  NamedLogger* root = InitConsoleLogging(2, u"");
  ASSERT_NE(root, nullptr);
  NamedLogger* shortName = GetLogger(u"abc");
  NamedLogger* longName = GetLogger(u"ABCDEFGHIJKLMNOPQRSTUVWXY");
  // The text's own "[Debug]" is plain text; the kind comes from the function called. A line feed
  // is added even when the text already ends in one, hence the two at the end of the first line.
  LogInfo(shortName, u"[Debug][%s] %s\n", u"Run", u"started");
  // Moves the milliseconds from 7 to 123, which shows the field padded with spaces to three
  // places. The short name is padded too, while the 25-letter one is written whole.
  clock.Advance(116);
  LogError(longName, u"x=%d", 5);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "08/28/12 14:05:09   7 [abc                 ][INFO] :[Debug][Run] started\n\n");
  EXPECT_EQ(lines[1], "08/28/12 14:05:09 123 [ABCDEFGHIJKLMNOPQRSTUVWXY][ERROR] :x=5\n");
  ReleaseLogger(shortName);
  ReleaseLogger(longName);
}

TEST_F(Logging, LoggersAreSharedByExactName) {
  EXPECT_EQ(GetLogger(u"Early"), nullptr) << "no sink yet";
  NamedLogger* root = InitConsoleLogging(4, u"");
  NamedLogger* a = GetLogger(u"CMainFrame");
  NamedLogger* b = GetLogger(u"CMainFrame");
  NamedLogger* other = GetLogger(u"cmainframe");
  EXPECT_EQ(a, b);
  // One object with two holders: releasing through a lowers the count seen through b.
  EXPECT_EQ(a->count, 2);
  EXPECT_NE(a, other);
  ReleaseLogger(a);
  EXPECT_EQ(b->count, 1);
  ReleaseLogger(b);  // deletes it; a new request makes a fresh logger
  // From here a and b point at a deleted logger and must not be used, not even for a comparison
  // with the new one.
  NamedLogger* again = GetLogger(u"CMainFrame");
  EXPECT_EQ(again->count, 1);
  ReleaseLogger(root);  // the root logger is not in the list: nothing happens
  EXPECT_EQ(root->name, u"ROOT");
  LogInfo(root, u"still %s", u"alive");
  EXPECT_EQ(Lines().size(), 1u);
  ReleaseLogger(again);
  ReleaseLogger(other);
}

TEST_F(Logging, ErrorFileIsAppendedOnlyWhenItExists) {
  const fs::path missing = folder_ / "missing.log";
  // The error file is opt-in: naming a path is not enough, the file must already be there.
  NamedLogger* root = InitConsoleLogging(1, Utf8ToUtf16(missing.string()));
  LogError(root, u"lost %d", 1);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(Lines().size(), 1u) << "the sink still gets the line";

  const fs::path existing = folder_ / "errors.log";
  std::ofstream(existing) << "old\r\n";
  InitConsoleLogging(1, Utf8ToUtf16(existing.string()));
  NamedLogger* logger = GetLogger(u"Scan");
  LogError(logger, u"tuner %d failed: %s", 2, u"no lock");
  LogInfo(logger, u"not at level 1");
  // The error file has a shorter form than the sink: no time stamp, no padding of the name, and CR
  // LF at the end. The old first line proves that text is appended, and the information line is
  // missing because the level is 1.
  EXPECT_EQ(ReadBytes(existing), "old\r\n[Scan][ERROR]: tuner 2 failed: no lock\r\n");
  ReleaseLogger(logger);
}

TEST_F(Logging, LevelFourWritesMsgIniAndLowerLevelsDeleteIt) {
  InitConsoleLogging(4, u"");
  EXPECT_EQ(ReadBytes("msg.ini"), "[DEBUG]\r\nLOG_LEVEL=1\r\n");
  InfoTracker::GetInstance()->SetLevel(3);
  EXPECT_FALSE(fs::exists("msg.ini"));
  // SetLevel hands back the level it was given, even above 4, and the file deleted at level 3 is
  // written again.
  EXPECT_EQ(InfoTracker::GetInstance()->SetLevel(7), 7);
  EXPECT_TRUE(fs::exists("msg.ini"));
}

TEST_F(Logging, LongTextIsCutNotOverrun) {
  NamedLogger* root = InitConsoleLogging(2, u"");
  std::u16string huge(5000, u'x');
  LogInfo(root, u"%s", huge.c_str());
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  // The three characters of "] :" are skipped, so only the text is measured: 5,000 characters
  // shrink to 1,023, and the line feed is added after the cut rather than lost to it.
  EXPECT_EQ(line.size() - line.find("] :") - 3, 1023u + 1u) << "1023 characters and the line feed";
}

TEST_F(Logging, CutNeverSplitsASurrogatePair) {
  NamedLogger* root = InitConsoleLogging(2, u"");
  // The pair of U+1F600 would straddle the cut at 1,023 units: it goes whole.
  const std::u16string text = std::u16string(1022, u'x') + u"\U0001F600" + u"tail";
  LogInfo(root, u"%s", text.c_str());
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string body = lines[0].substr(lines[0].find("] :") + 3);
  // The text ends one unit short of the limit, because the first half of the pair would be unit
  // 1,023 and the second half 1,024.
  EXPECT_EQ(body, std::string(1022, 'x') + "\n") << "no replacement character for half a pair";
}

// Eight threads make 16,000 matched pairs of request and release on one logger, so an update lost
// between threads would leave the count away from 1 or delete the logger too early.
TEST_F(Logging, SharedNameCountsStayExactAcrossThreads) {
  InitConsoleLogging(2, u"");
  NamedLogger* held = GetLogger(u"Shared");  // keeps the logger alive throughout
  constexpr int kThreads = 8, kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kRounds; ++i) {
        NamedLogger* logger = GetLogger(u"Shared");
        ASSERT_NE(logger, nullptr);
        ReleaseLogger(logger);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(held->count, 1) << "every request matched by its release";
  // This lookup takes a reference of its own, which is why two releases follow.
  EXPECT_EQ(GetLogger(u"Shared"), held);
  ReleaseLogger(held);
  ReleaseLogger(held);
}

TEST_F(Logging, ThreadsNeverInterleaveWithinALine) {
  InitConsoleLogging(2, u"");
  constexpr int kThreads = 8, kLines = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::u16string name = u"Worker" + Utf8ToUtf16(std::to_string(t));
      for (int i = 0; i < kLines; ++i) {
        // Loggers come and go on every thread, as classes are made and destroyed.
        NamedLogger* logger = GetLogger(name);
        LogInfo(logger, u"thread %d line %d end", t, i);
        ReleaseLogger(logger);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto lines = Lines();
  // 80,000 lines are expected, so a lost or merged line shows up here before any text is parsed.
  ASSERT_EQ(lines.size(), size_t{kThreads} * kLines);
  // Next expected line number for each thread.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("] :") + 3, "thread %d line %d end", &t, &i), 2) << line;
    ASSERT_EQ(line.back(), '\n');
    // A line feed before the end would mean that two lines were joined in one output call.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
    // Lines of different threads may mix freely, but each thread's own numbers must run 0, 1, 2
    // without a gap.
    ASSERT_EQ(i, next[t]++) << "lines of one thread stay in order";
  }
}
