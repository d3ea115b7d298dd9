// The tray item on a session bus of the test's own (dbus-daemon), with a watcher the test plays;
// dbus-send reads the item as a desktop's panel would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "player/shell/video/tray_icon.h"

namespace {

namespace fs = std::filesystem;

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
  ::pclose(pipe);
  return out;
}

// A session bus of our own; both bus addresses point at it while it lives.
class PrivateBus {
 public:
  PrivateBus() {
    char pattern[] = "/tmp/traybus-XXXXXX";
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
  // dbus-send on this bus.
  std::string Send(const std::string& arguments) const {
    return Run("DBUS_SESSION_BUS_ADDRESS=" + address_ + " dbus-send --session --print-reply " + arguments + " 2>&1");
  }
  bool HasOwner(const std::string& name) const {
    return Send("--dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:" + name)
               .find("boolean true") != std::string::npos;
  }

 private:
  std::string folder_;
  std::string address_;
  pid_t pid_ = -1;
};

// The desktop's watcher: takes registrations and remembers the names.
class FakeWatcher {
 public:
  FakeWatcher() {
    if (sd_bus_open_user(&bus_) < 0) return;
    sd_bus_add_object_vtable(bus_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kVtable, this);
    if (sd_bus_request_name(bus_, "org.kde.StatusNotifierWatcher", 0) < 0) return;
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 20000);
      }
    });
  }
  ~FakeWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
  }
  std::vector<std::string> Registered() {
    std::lock_guard<std::mutex> guard(lock_);
    return registered_;
  }

 private:
  static int Register(sd_bus_message* call, void* data, sd_bus_error*) {
    auto* self = static_cast<FakeWatcher*>(data);
    const char* name = nullptr;
    if (sd_bus_message_read(call, "s", &name) < 0) return -EINVAL;
    {
      std::lock_guard<std::mutex> guard(self->lock_);
      self->registered_.emplace_back(name);
    }
    return sd_bus_reply_method_return(call, nullptr);
  }
  static const sd_bus_vtable kVtable[];
  sd_bus* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> registered_;
};

const sd_bus_vtable FakeWatcher::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", FakeWatcher::Register, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

TrayTexts Texts() {
  TrayTexts texts;
  texts.recording = u"Recording";
  texts.composite = u"Composite";
  texts.sVideo = u"S-Video";
  texts.component = u"Component";
  texts.hdmi = u"HDMI";
  texts.programFormat = u"Recording %s (%s)";
  return texts;
}

std::string ToolTipOf(const PrivateBus& bus, const std::string& service) {
  return bus.Send("--dest=" + service +
                  " /StatusNotifierItem org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "
                  "string:ToolTip");
}

TEST(TrayIcon, RecordingsListedInOrderAndTheLastStopRemovesTheItem) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Up());
  FakeWatcher watcher;
  TrayIcon icon;
  icon.SetIcon(LoadTrayPixmap(std::string(SKIN_APP_FOLDER) + "/res/std/images/RecordTrayIcon.ico"));
  RecordingTray tray(&icon);
  tray.Show(true);
  ASSERT_TRUE(tray.IsAdded());
  EXPECT_EQ(watcher.Registered(), std::vector<std::string>{icon.ServiceName()});

  tray.UpdateTip({{1, u"BBC One", u"21"}, {2, u"", u""}}, Texts());
  EXPECT_EQ(tray.Tip(), u"Recording BBC One (21)\nRecording - Composite");
  const std::string tip = ToolTipOf(bus, icon.ServiceName());
  EXPECT_NE(tip.find("Recording BBC One (21)\nRecording - Composite"), std::string::npos) << tip;
  EXPECT_NE(tip.find("Corvexa TV Player"), std::string::npos) << tip;
  // The icon picture travels with the item.
  const std::string pixmap = bus.Send("--dest=" + icon.ServiceName() +
                                      " /StatusNotifierItem org.freedesktop.DBus.Properties.Get "
                                      "string:org.kde.StatusNotifierItem string:IconPixmap");
  EXPECT_NE(pixmap.find("int32 "), std::string::npos) << pixmap;

  tray.UpdateTip({}, Texts());
  EXPECT_FALSE(tray.IsAdded());
  EXPECT_FALSE(icon.IsAdded());
  EXPECT_FALSE(bus.HasOwner(icon.ServiceName()));
  // Off: updates do nothing until the next show.
  tray.UpdateTip({{2, u"", u""}}, Texts());
  EXPECT_FALSE(icon.IsAdded());
}

TEST(TrayIcon, WithoutAWatcherOrABusTheAddFails) {
  {
    PrivateBus bus;
    ASSERT_TRUE(bus.Up());
    TrayIcon icon;
    RecordingTray tray(&icon);
    tray.Show(true);
    EXPECT_FALSE(tray.IsAdded());
    EXPECT_FALSE(bus.HasOwner(icon.ServiceName())) << "nothing left on the bus";
    tray.UpdateTip({{2, u"", u""}}, Texts());
    EXPECT_FALSE(icon.IsAdded());
  }
  TrayIcon icon;  // the test's buses are /nonexistent
  EXPECT_FALSE(icon.Add(u"x"));
}

TEST(TrayIcon, LinesByInputSource) {
  struct Case {
    int source;
    const char16_t* name;
    const char16_t* channel;
    const char16_t* line;
  };
  static constexpr Case kCases[] = {
      {2, u"", u"", u"Recording - Composite"},  {3, u"", u"", u"Recording - S-Video"},
      {11, u"", u"", u"Recording - Component"}, {12, u"", u"", u"Recording - HDMI"},
      {13, u"", u"", u"Recording - "},          {1, u"ARD", u"E5", u"Recording ARD (E5)"},
      {6, u"", u"", u"Recording  ()"},  // a program the list no longer gives
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RecordingTray::Line({c.source, c.name, c.channel}, Texts()), c.line) << c.source;
  }
}

TEST(TrayIcon, TipIsCutAtACharacterBoundary) {
  const std::u16string ascii(200, u'a');
  EXPECT_EQ(CutTrayTip(ascii).size(), 127u);
  EXPECT_EQ(CutTrayTip(ascii.substr(0, 127)), ascii.substr(0, 127));
  // A pair across the cut goes whole.
  std::u16string pair = ascii.substr(0, 126) + u"\U0001F4FA" + u"b";
  EXPECT_EQ(CutTrayTip(pair), ascii.substr(0, 126));
  std::u16string before = ascii.substr(0, 125) + u"\U0001F4FA" + u"bb";
  EXPECT_EQ(CutTrayTip(before), before.substr(0, 127));
}

TEST(TrayIcon, IconFileDecodes) {
  const TrayPixmap icon = LoadTrayPixmap(std::string(SKIN_APP_FOLDER) + "/res/std/images/RecordTrayIcon.ico");
  ASSERT_GT(icon.width, 0);
  EXPECT_EQ(icon.argb.size(), static_cast<size_t>(icon.width * icon.height * 4));
  bool opaque = false;
  for (size_t i = 0; i < icon.argb.size(); i += 4) opaque |= icon.argb[i] == 0xFF;
  EXPECT_TRUE(opaque);
  EXPECT_EQ(LoadTrayPixmap("/nonexistent.ico").width, 0);
}

}  // namespace
