// The receiver on an X11 desktop (xvfb-run, openbox): a launch key raises the player's window
// and still reaches the sink; with a full-screen app in front, Glimmerpane shows the desktop
// first.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/x11_session.h"
#include "remote/tests/ferrow_session.h"

namespace {

// Runs the receiver against a live window manager and judges it from outside, by root window
// properties, the sink's events and the stub player's start list. Each test opens its windows on
// the fixture's display connection, waits until the manager has taken them over and sets which one
// is in front; only then does it advise the sink and start the receiver. Reports sent after that
// reach the desktop and the service through the receiver process.
class FerrowDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "runs under xvfb-run";
    manager_ = std::make_unique<WindowManagerSession>(display_);
    ASSERT_TRUE(manager_->Running()) << "openbox did not start";
  }
  void TearDown() override {
    manager_.reset();
    // TearDown also runs when SetUp stopped at a failed assertion, so the connection may be null
    // here.
    if (display_) XCloseDisplay(display_);
  }
  Window active() {
    auto list = RootProperty(display_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return list.empty() ? 0 : list[0];
  }
  // The manager lists a window only some time after its creation, so this polls; the wmctrl calls
  // need a window the manager already knows.
  bool managed(Window w) {
    return WaitUntil([&] {
      auto list = RootProperty(display_, "_NET_CLIENT_LIST", XA_WINDOW);
      return std::find(list.begin(), list.end(), w) != list.end();
    });
  }

  Display* display_ = nullptr;
  std::unique_ptr<WindowManagerSession> manager_;
};

TEST_F(FerrowDesktop, LaunchKeyRaisesTheRunningPlayerAndReachesTheSink) {
  ReceiverSession session("ferrow-desktop-raise");
  Window player = MakeClientWindow(display_, "Zelk Lanthorn", "Corvexa TV Player");
  Window other = MakeClientWindow(display_, "other", "other", 300, 200);
  ASSERT_TRUE(managed(player) && managed(other));
  // Puts the other window in front first; otherwise the player could already be active and the
  // raise would prove nothing.
  ASSERT_EQ(RunProgram({"wmctrl", "-i", "-a", std::to_string(other)}), 0);
  ASSERT_TRUE(WaitUntil([&] { return active() == other; }));

  session.Advise();
  session.StartReceiver(true);
  session.Send("032500");
  EXPECT_TRUE(WaitUntil([&] { return active() == player; })) << "the player's window was not raised";
  EXPECT_TRUE(Eventually([&] { return session.Sink().Events().size() >= 2; }));
  EXPECT_EQ(session.Sink().Events(), KeyEvents(20));
  session.Send("030000");  // the release report sends nothing
  // Key 14 follows the release at once: had the release sent events, they would break the exact
  // comparison below.
  session.Send("02002000");
  EXPECT_TRUE(Eventually([&] { return session.Sink().Events().size() >= 4; }));
  std::vector<RemoteEvent> expected = KeyEvents(20);
  for (const RemoteEvent& e : KeyEvents(14)) expected.push_back(e);
  EXPECT_EQ(session.Sink().Events(), expected);
  EXPECT_TRUE(session.Started().empty()) << "a running player is raised, not started again";
  session.StopReceiver();
  XDestroyWindow(display_, player);
  XDestroyWindow(display_, other);
  XSync(display_, False);
}

TEST_F(FerrowDesktop, FullScreenAppInFrontShowsTheDesktopBeforeStartingThePlayer) {
  ReceiverSession session("ferrow-desktop-metro");
  // The receiver looks for both in the player's folder, which the session wrote to the registry,
  // so the links must exist before the key is sent.
  std::filesystem::create_symlink(ZELK_WIN8UTIL_LIBRARY, session.PlayerFolder() / "ZelkWin8Util.so");
  std::filesystem::create_symlink(GLIMMERPANE_PROGRAM, session.PlayerFolder() / "Glimmerpane");
  Window app = MakeClientWindow(display_, "app", "app");
  ASSERT_TRUE(managed(app));
  ASSERT_EQ(RunProgram({"wmctrl", "-i", "-r", std::to_string(app), "-b", "add,fullscreen"}), 0);
  // Fixes the starting state at 0, so that the 1 awaited below is a change made after the key.
  ASSERT_TRUE(WaitUntil([&] {
    return RootProperty(display_, "_NET_SHOWING_DESKTOP", XA_CARDINAL) == std::vector<unsigned long>{0};
  }));

  session.Advise();
  session.StartReceiver(true);
  session.Send("034800");  // launch key 65
  EXPECT_TRUE(WaitUntil([&] {
    return RootProperty(display_, "_NET_SHOWING_DESKTOP", XA_CARDINAL) == std::vector<unsigned long>{1};
  })) << "Glimmerpane did not show the desktop";
  EXPECT_TRUE(Eventually([&] { return session.Started() == std::vector<std::string>{"/recordedtv"}; }));
  EXPECT_TRUE(session.Sink().Events().empty()) << "a key that started the player is not passed on";
  session.StopReceiver();
  XDestroyWindow(display_, app);
  XSync(display_, False);
}

}  // namespace
