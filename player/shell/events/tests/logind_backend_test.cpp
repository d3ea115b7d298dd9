// The login-manager backend against a login1 of the test's own, on a bus of the test's own
// (dbus-daemon; both bus addresses point at it): power requests and inhibitors reach it, and its
// signals reach a window as the frame's power and session messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/shell/events/session_backend.h"

namespace {

namespace fs = std::filesystem;

class PrivateBus {
 public:
  PrivateBus() {
    char pattern[] = "/tmp/logindbus-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    address_ = "unix:path=" + folder_ + "/bus";
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string arg = "--address=" + address_;
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", arg.c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !fs::exists(folder_ + "/bus"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  bool Up() const { return pid_ > 0 && fs::exists(folder_ + "/bus"); }

 private:
  std::string folder_, address_;
  pid_t pid_ = -1;
};

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_3";

// login1 as the backend uses it: the manager's calls noted, inhibitors handed out as pipe ends,
// signals sent when the test asks.
class FakeLogin1 {
 public:
  FakeLogin1() {
    if (sd_bus_open_user(&bus_) < 0) return;
    sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kManager, this);
    sd_bus_add_object_vtable(bus_, nullptr, kSessionPath, "org.freedesktop.login1.Session", kSession, this);
    if (sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0) return;
    ready_ = true;
    thread_ = std::thread([this] {
      while (!stop_) {
        std::vector<std::function<void()>> jobs;
        {
          std::lock_guard hold(lock_);
          jobs.swap(jobs_);
        }
        for (auto& job : jobs) job();
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 10000);
      }
    });
  }
  ~FakeLogin1() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
  }
  bool Ready() const { return ready_; }
  std::vector<std::string> Calls() {
    std::lock_guard hold(lock_);
    return calls_;
  }
  bool Called(const std::string& call) {
    for (const std::string& c : Calls())
      if (c == call) return true;
    return false;
  }
  void Emit(const char* path, const char* interface, const char* member, int flag = -1) {
    std::lock_guard hold(lock_);
    jobs_.push_back([=, this] {
      if (flag < 0) sd_bus_emit_signal(bus_, path, interface, member, "");
      else sd_bus_emit_signal(bus_, path, interface, member, "b", flag);
    });
  }
  void Note(const std::string& call) {
    std::lock_guard hold(lock_);
    calls_.push_back(call);
  }

 private:
  static FakeLogin1* Self(void* data) { return static_cast<FakeLogin1*>(data); }
  static int GetSession(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "o", kSessionPath); }
  static int Inhibit(sd_bus_message* m, void* data, sd_bus_error*) {
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
    Self(data)->Note(std::string("Inhibit ") + what + " " + mode + " " + why);
    int ends[2];
    if (::pipe(ends) != 0) return -errno;
    const int r = sd_bus_reply_method_return(m, "h", ends[0]);
    ::close(ends[0]);
    ::close(ends[1]);
    return r;
  }
  static int Power(sd_bus_message* m, void* data, sd_bus_error*) {
    Self(data)->Note(sd_bus_message_get_member(m));
    return sd_bus_reply_method_return(m, "");
  }
  static constexpr sd_bus_vtable kManager[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("GetSessionByPID", "u", "o", GetSession, 0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", Inhibit, 0),
      SD_BUS_METHOD("Suspend", "b", "", Power, 0),
      SD_BUS_METHOD("Hibernate", "b", "", Power, 0),
      SD_BUS_METHOD("PowerOff", "b", "", Power, 0),
      SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
      SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
      SD_BUS_VTABLE_END};
  static constexpr sd_bus_vtable kSession[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Terminate", "", "", Power, 0),
      SD_BUS_METHOD("SetIdleHint", "b", "", Power, 0),
      SD_BUS_SIGNAL("Lock", "", 0),
      SD_BUS_SIGNAL("Unlock", "", 0),
      SD_BUS_VTABLE_END};

  sd_bus* bus_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> calls_;
  std::vector<std::function<void()>> jobs_;
};

// A window noting the messages the backend posts or sends.
std::vector<std::pair<UINT, WPARAM>> g_heard;
LRESULT Hear(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_POWERBROADCAST || message == WM_WTSSESSION_CHANGE || message == WM_ENDSESSION)
    g_heard.emplace_back(message, wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

bool Heard(UINT message, WPARAM wParam) {
  for (int i = 0; i < 500; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    for (const auto& [m, w] : g_heard)
      if (m == message && w == wParam) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Eventually(FakeLogin1& login, const std::string& call) {
  for (int i = 0; i < 500 && !login.Called(call); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return login.Called(call);
}

TEST(LogindBackend, RequestsReachTheLoginManagerAndItsSignalsReachTheWindow) {
  setenv("CORVEXA_HEADLESS", "1", 1);
  PrivateBus bus;
  ASSERT_TRUE(bus.Up());
  FakeLogin1 login;
  ASSERT_TRUE(login.Ready());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Hear;
  wc.lpszClassName = u"LogindHear";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"LogindHear", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  g_heard.clear();

  std::shared_ptr<SessionBackend> backend = MakeLogindBackend();
  backend->Attach(window);
  EXPECT_TRUE(Eventually(login, "Inhibit shutdown delay Closing the player's recordings"))
      << "a delay inhibitor so the end of the session can be handled";
  EXPECT_TRUE(backend->Suspend());
  EXPECT_TRUE(backend->Hibernate());
  EXPECT_TRUE(backend->PowerOff());
  EXPECT_TRUE(backend->LogOff());
  for (const char* call : {"Suspend", "Hibernate", "PowerOff", "Terminate"}) EXPECT_TRUE(login.Called(call)) << call;
  backend->SetExecutionState(0x80000041u);  // a recording: no sleep
  EXPECT_TRUE(login.Called("Inhibit sleep block Corvexa TV Player is recording"));
  backend->SetExecutionState(3);  // the keep-awake tick
  EXPECT_TRUE(login.Called("SetIdleHint"));
  EXPECT_TRUE(backend->BlockShutdown(u"Recording \"A\""));
  EXPECT_TRUE(login.Called("Inhibit shutdown block Recording \"A\""));

  login.Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", 1);
  EXPECT_TRUE(Heard(WM_POWERBROADCAST, 4));
  login.Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", 0);
  EXPECT_TRUE(Heard(WM_POWERBROADCAST, 7));
  login.Emit(kSessionPath, "org.freedesktop.login1.Session", "Lock");
  EXPECT_TRUE(Heard(WM_WTSSESSION_CHANGE, 7));
  login.Emit(kSessionPath, "org.freedesktop.login1.Session", "Unlock");
  EXPECT_TRUE(Heard(WM_WTSSESSION_CHANGE, 8));
  login.Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", 1);
  EXPECT_TRUE(Heard(WM_ENDSESSION, 1)) << "the end of the session is sent before the delay lets go";
  backend.reset();
  DestroyWindow(window);
}

TEST(LogindBackend, WithoutALoginManagerEveryRequestFailsQuietly) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  std::shared_ptr<SessionBackend> backend = MakeLogindBackend();
  EXPECT_FALSE(backend->Suspend());
  EXPECT_FALSE(backend->BlockShutdown(u"x"));
  backend->SetExecutionState(0x80000003u);
  backend->UnblockShutdown();
}

}  // namespace
