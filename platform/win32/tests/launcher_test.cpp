// The launcher: a program gets exactly the argument vector it was given (no shell reads it),
// bare names come from PATH, and every child is reaped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/launcher.h"

namespace {

// A temporary folder on PATH holding `record-args`, which writes each argument it gets, NUL
// ended, to the file its first argument names, and exits with 7.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/launcher_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    recorder_ = folder_ + "/record-args";
    std::ofstream(recorder_) << "#!/bin/sh\nout=\"$1\"; shift\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out\"\nexit 7\n";
    ASSERT_EQ(chmod(recorder_.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::vector<std::string> recorded(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::vector<std::string> args;
    std::string all = s.str(), one;
    for (char ch : all) {
      if (ch == '\0') {
        args.push_back(one);
        one.clear();
      } else {
        one += ch;
      }
    }
    return args;
  }

  std::string folder_, recorder_, oldPath_;
};

TEST_F(LauncherTest, ArgumentsArriveWholeWithoutAShellAndTheChildIsReaped) {
  const std::string out = folder_ + "/args";
  const std::string marker = folder_ + "/injected";
  // Each would be split, unquoted or run by a shell.
  const std::vector<std::string> tricky = {
      "/path with spaces/Zelk Lanthorn", "say \"hi\"", "it's", "", "$(touch " + marker + ")",
      "; touch " + marker, "`touch " + marker + "`", "*", "tab\there", "ünïcode"};
  std::vector<std::string> argv = {"record-args", out};  // a bare name, found on PATH
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  DWORD pid = 0;
  ASSERT_TRUE(LaunchProgram(argv, &pid));
  ASSERT_NE(pid, 0u);
  INT code = -1;
  ASSERT_TRUE(WaitLaunchedProgram(pid, 20000, &code));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(recorded(out), tricky);
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a shell ran part of an argument";
  // Reaped: not even a zombie is left under that id.
  errno = 0;
  EXPECT_EQ(kill(static_cast<pid_t>(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(WaitLaunchedProgram(pid, 0)) << "a reaped child is forgotten";
}

TEST_F(LauncherTest, WideArgumentsAndAFullPathToo) {
  const std::string out = folder_ + "/wide";
  std::vector<std::u16string> argv = {std::u16string(recorder_.begin(), recorder_.end()),
                                      std::u16string(out.begin(), out.end()), u"a b", u"\u00e9t\u00e9 \u65e5"};
  DWORD pid = 0;
  ASSERT_TRUE(LaunchProgram(argv, &pid));
  ASSERT_TRUE(WaitLaunchedProgram(pid, 20000));
  EXPECT_EQ(recorded(out), (std::vector<std::string>{"a b", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"}));
}

TEST_F(LauncherTest, NothingStartsWithoutAnExecutableProgram) {
  const std::string plain = folder_ + "/plain.txt";
  std::ofstream(plain) << "not a program\n";
  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"empty vector", {}},
      {"empty program", {""}},
      {"missing file", {folder_ + "/missing"}},
      {"not executable", {plain}},
      {"a folder", {folder_}},
      {"unknown bare name", {"no-such-program-anywhere-here"}},
  };
  for (const Case& c : cases) {
    DWORD pid = 123;
    EXPECT_FALSE(LaunchProgram(c.argv, &pid)) << c.what;
    EXPECT_EQ(pid, 0u) << c.what;
  }
  EXPECT_FALSE(WaitLaunchedProgram(static_cast<DWORD>(getpid()), 0)) << "not a child of the launcher";
}

}  // namespace
