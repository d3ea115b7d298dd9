// The IEPG notice stand-in: watch parameters, requests placed under free numbers, and the program
// reaching a player window of another process with 1574 and 1573.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "outside/iepgnotice/iepg_notice.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using iepg_notice::WatchParameters;

TEST(IepgNoticeTest, WatchParameters) {
  struct Case {
    const char* kind;
    const char* channel;
    // The two parameters below are compared only for rows marked valid.
    bool valid;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The rows go to the edges of a 16-bit word: 65535.65535 fills both halves as 0xFFFFFFFF, while
  // 65536 is refused. Kinds are compared by exact case, so "ATSC" is unknown.
  constexpr Case kCases[] = {
      {"analog", "12", true, 1, 12 << 16},   {"analog", "0", true, 1, 0},           {"atsc", "7.1", true, 2, 0x70001},
      {"atsc", "65535.65535", true, 2, static_cast<LPARAM>(0xFFFFFFFFu)},            {"atsc", "7", false, 0, 0},
      {"atsc", "7.", false, 0, 0},          {"atsc", ".1", false, 0, 0},           {"atsc", "65536.1", false, 0, 0},
      {"analog", "-1", false, 0, 0},        {"analog", "12x", false, 0, 0},        {"analog", "", false, 0, 0},
      {"dvbt", "12", false, 0, 0},          {"ATSC", "7.1", false, 0, 0},
  };
  for (const Case& c : kCases) {
    const auto parameters = WatchParameters(c.kind, c.channel);
    ASSERT_EQ(parameters.has_value(), c.valid) << c.kind << " " << c.channel;
    if (c.valid) {
      EXPECT_EQ(parameters->first, c.wParam) << c.channel;
      EXPECT_EQ(parameters->second, c.lParam) << c.channel;
    }
  }
}

// A file that cannot be opened reads as an empty string, so equality with non-empty content also
// shows that the file exists.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(IepgNoticeTest, RequestsTakeTheNextFreeNumber) {
  ScratchHome home("iepg-notice-place");
  const fs::path folder = fs::path(home.Path()) / "data";
  fs::create_directories(folder);
  const fs::path request = fs::path(home.Path()) / "tonight.iepg";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // request is read.
  std::ofstream(request) << "<ZelkIEPG/>";
  // With 2 taken beforehand, the two placements must get 1 and then 3, and the file already there
  // must keep its content.
  std::ofstream(folder / "2.iepg") << "taken";
  std::string fault;
  EXPECT_EQ(iepg_notice::PlaceRequest(request, folder, fault), 1);
  EXPECT_EQ(iepg_notice::PlaceRequest(request, folder, fault), 3);
  EXPECT_EQ(Bytes(folder / "1.iepg"), "<ZelkIEPG/>");
  EXPECT_EQ(Bytes(folder / "2.iepg"), "taken");
  EXPECT_EQ(Bytes(folder / "3.iepg"), "<ZelkIEPG/>");

  // Four refusals follow: an absent request, a folder in place of a file, a file over the limit
  // and an absent target folder. The last fails with an error other than EEXIST, so the search for
  // a number ends at once.
  EXPECT_FALSE(iepg_notice::PlaceRequest(fs::path(home.Path()) / "none.iepg", folder, fault).has_value());
  EXPECT_FALSE(iepg_notice::PlaceRequest(folder, folder, fault).has_value());
  const fs::path large = fs::path(home.Path()) / "large.iepg";
  // One byte over the limit, 1048577 in all, is the smallest size refused.
  std::ofstream(large) << std::string(iepg_notice::kMaxRequestBytes + 1, 'x');
  EXPECT_FALSE(iepg_notice::PlaceRequest(large, folder, fault).has_value());
  EXPECT_FALSE(iepg_notice::PlaceRequest(request, fs::path(home.Path()) / "missing", fault).has_value());
  // 4 would have been the next number, so its absence shows that the refused requests left
  // nothing.
  EXPECT_FALSE(fs::exists(folder / "4.iepg"));
}

// Runs the notice program to its end and returns its exit code, or -1 when it could not be started
// or did not exit normally. The arguments are taken by value because the program's name is put in
// front and argv points into these very strings.
int RunNotice(std::vector<std::string> args) {
  args.insert(args.begin(), IEPG_NOTICE_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The argument array must end with a null pointer, and `args` must not change once its pointers
  // are taken.
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, IEPG_NOTICE_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A window of the player's class and title stands for the player; the notice is a process of
// its own.
TEST(IepgNoticeTest, ProgramPlacesTheRequestAndTellsThePlayer) {
  const fs::path home = MakeProcessHome("iepg-notice-program");
  // Set before the first run, since the children are started with this process's environment.
  setenv("CORVEXA_HEADLESS", "1", 1);
  const fs::path folder = home / "iepg";
  fs::create_directories(folder);
  const fs::path request = home / "film.iepg";
  std::ofstream(request) << "<ZelkIEPG><Record><Title>Film</Title></Record></ZelkIEPG>";

  // No data folder installed, then no player: nothing placed either way.
  EXPECT_EQ(RunNotice({request.string()}), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // PlaceRequest joins folder and name as paths, so the closing separator does no harm.
  const std::u16string data = folder.u16string() + u"/";
  // A REG_SZ size is in bytes and counts the terminating null, hence the + 1.
  ASSERT_EQ(RegSetValueExW(key, u"Data Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The folder is now known but no player window exists; the program looks for the player before
  // it places the request, so the folder stays empty.
  EXPECT_EQ(RunNotice({request.string()}), 1);
  EXPECT_TRUE(fs::is_empty(folder));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = iepg_notice::kPlayerClass;
  RegisterClassExW(&wc);
  HWND player = CreateWindowExW(0, iepg_notice::kPlayerClass, iepg_notice::kPlayerTitle, WS_POPUP, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(player, nullptr);
  // Comes before the runs, which look for the player by class and title from another process.
  ASSERT_TRUE(PublishTopLevelWindows());

  struct Case {
    std::vector<std::string> args;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The order matters: the folder starts empty, so the same request is numbered 1 and then 2, and
  // that number arrives as lParam.
  const Case kCases[] = {
      {{request.string()}, iepg_notice::kRecordMessage, 0, 1},
      {{request.string()}, iepg_notice::kRecordMessage, 0, 2},
      {{"--watch", "atsc", "7.1"}, iepg_notice::kWatchMessage, 2, 0x70001},
      {{"--watch", "analog", "12"}, iepg_notice::kWatchMessage, 1, 12 << 16},
  };
  for (const Case& c : kCases) {
    ASSERT_EQ(RunNotice(c.args), 0) << c.args[0];
    MSG msg{};
    // Messages of other kinds are taken off the queue and passed over; once the expected one is
    // found, `seen` stops further peeks from overwriting msg.
    bool seen = false;
    ASSERT_TRUE(Eventually([&] {
      while (!seen && PeekMessageW(&msg, player, 0, 0, PM_REMOVE)) seen = msg.message == c.message;
      return seen;
    }));
    EXPECT_EQ(msg.wParam, c.wParam);
    EXPECT_EQ(msg.lParam, c.lParam);
  }
  EXPECT_EQ(Bytes(folder / "1.iepg"), Bytes(request));
  EXPECT_EQ(Bytes(folder / "2.iepg"), Bytes(request));
  // A channel without a dot is refused with the usage code 2, before the player is looked for.
  EXPECT_EQ(RunNotice({"--watch", "atsc", "7"}), 2);
  DestroyWindow(player);
}

}  // namespace
