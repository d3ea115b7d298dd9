// Another process's top-level window: found by class and title, asked whether it is minimised,
// restored, brought forward and posted to. The other process is this test program started again
// in the owner's part (REMOTE_WINDOWS_OWNER set), which leaves with 0 once restored and posted to.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/runtime_folder.h"
#include "platform/win32/sync.h"

extern char** environ;

namespace {

constexpr const char16_t* kClass = u"RemoteProbe";
constexpr const char16_t* kTitle = u"Remote probe window";
constexpr UINT kHello = WM_USER + 5;

std::string OwnPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// The owner's part: a minimised window, published; restored and greeted, it ends with 0.
TEST(RemoteWindowsOwner, ServesItsWindow) {
  if (!std::getenv("REMOTE_WINDOWS_OWNER")) GTEST_SKIP() << "run by RemoteWindows.AnotherProcessesWindow";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, kClass, kTitle, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(PublishTopLevelWindows());
  MSG msg;
  bool greeted = false;
  ASSERT_TRUE(Eventually([&] {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == kHello && msg.wParam == 7 && msg.lParam == -3) greeted = true;
      DispatchMessageW(&msg);
    }
    return greeted;
  }, 30000));
  std::_Exit(IsIconic(window) ? 2 : 0);
}

TEST(RemoteWindows, AnotherProcessesWindowIsFoundRestoredAndPostedTo) {
  MakeProcessHome("remotewin");
  setenv("CORVEXA_HEADLESS", "1", 1);
  const std::string self = OwnPath();
  std::vector<std::string> args{self, "--gtest_filter=RemoteWindowsOwner.ServesItsWindow"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("REMOTE_WINDOWS_OWNER", "1", 1);
  pid_t owner = 0;
  ASSERT_EQ(posix_spawn(&owner, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  unsetenv("REMOTE_WINDOWS_OWNER");

  HWND found = nullptr;
  ASSERT_TRUE(Eventually([&] { return (found = FindWindowW(kClass, kTitle)) != nullptr; }, 30000));
  EXPECT_FALSE(IsWindow(found));  // not one of this process's
  EXPECT_EQ(FindWindowW(kClass, u"another title"), nullptr);
  EXPECT_TRUE(IsIconic(found));
  ShowWindow(found, SW_RESTORE);
  EXPECT_FALSE(IsIconic(found));
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_TRUE(PostMessageW(found, kHello, 7, -3));
  int status = 0;
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The owner is gone: its window with it, and its socket is cleared on the next search.
  EXPECT_EQ(FindWindowW(kClass, kTitle), nullptr);
  EXPECT_FALSE(IsIconic(found));
  EXPECT_FALSE(PostMessageW(found, kHello, 0, 0));
}

}  // namespace
