// The desktop-mode utility on a real X server (xvfb-run): windows whose EWMH properties the
// test sets itself, then openbox with wmctrl.
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/combase.h"
#include "platform/testing/x11_session.h"

// The library exports both functions with C linkage, so these declarations need extern "C" to
// link.
extern "C" BOOL IsMetroMode();
extern "C" BOOL SwitchToDesktop();

namespace {

// Each test gets COM on its own thread and its own X connection. The functions under test open a
// second connection, so whatever a test changes must have reached the server before they are
// called.
class Win8Util : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    display_ = XOpenDisplay(nullptr);
    // A fatal failure here skips the test body but not TearDown, which therefore checks display_
    // for null.
    ASSERT_NE(display_, nullptr) << "runs under xvfb-run";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    CoUninitialize();
  }

  void setStacking(const std::vector<Window>& bottomToTop) {
    // Xlib takes format-32 data as an array of long, whatever the width of long, so the elements
    // must not be narrowed to 32-bit integers.
    std::vector<unsigned long> ids(bottomToTop.begin(), bottomToTop.end());
    XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(ids.data()),
                    static_cast<int>(ids.size()));
    // Without this round trip the change could still sit in this connection's buffer while
    // IsMetroMode reads the old list through its own.
    XSync(display_, False);
  }
  void setState(Window w, std::vector<const char*> states) {
    // An empty list still replaces the property, with zero atoms, and so clears the state left by
    // the case before.
    std::vector<unsigned long> atoms;
    for (const char* s : states) atoms.push_back(XInternAtom(display_, s, False));
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XSync(display_, False);
  }

  Display* display_ = nullptr;
};

TEST_F(Win8Util, TheTopmostClientOfAMonitorDecides) {
  int width = DisplayWidth(display_, DefaultScreen(display_));
  int height = DisplayHeight(display_, DefaultScreen(display_));
  Window app = MakeClientWindow(display_, "app", "app", 0, 0, width, height);
  Window small = MakeClientWindow(display_, "small", "small", 10, 10, 100, 100);
  Window unmapped = MakeClientWindow(display_, "unmapped", "unmapped", 0, 0, 100, 100);
  // The window stays in the stacking list but is no longer viewable, so IsMetroMode must skip it.
  XUnmapWindow(display_, unmapped);
  XSync(display_, False);
  const char* kFull = "_NET_WM_STATE_FULLSCREEN";
  const char* kHidden = "_NET_WM_STATE_HIDDEN";

  struct Case {
    const char* name;
    std::vector<Window> stacking;
    std::vector<const char*> appState;
    BOOL metro;
  };
  // The last window of a stacking list is the topmost. With {app, small}, small is the top client
  // and has no full-screen state, so the answer is 0 although app is full-screen. That row relies
  // on small touching every monitor: on one it missed, app would be on top and the answer 1.
  const std::vector<Case> cases = {
      {"no clients", {}, {}, 0},
      {"a full-screen app on top", {small, app}, {kFull}, 1},
      {"a window over the app", {app, small}, {kFull}, 0},
      {"an unmapped window over the app", {app, unmapped}, {kFull}, 1},
      {"the app hidden", {small, app}, {kFull, kHidden}, 0},
      {"a big window, not full-screen", {small, app}, {}, 0},
  };
  for (const Case& c : cases) {
    setStacking(c.stacking);
    setState(app, c.appState);
    EXPECT_EQ(IsMetroMode(), c.metro) << c.name;
  }

  // This state is known to give 1, so the zeros below can come only from the missing COM or the
  // missing display.
  setStacking({small, app});
  setState(app, {kFull});
  // COM is initialised per thread, and the new thread has not done so. The join also keeps its
  // reading of the environment ahead of the unsetenv below.
  std::thread([] { EXPECT_EQ(IsMetroMode(), 0) << "a thread without COM"; }).join();
  // Copied, because the pointer from getenv need not survive unsetenv.
  std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_EQ(IsMetroMode(), 0) << "no display";
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(IsMetroMode(), 1);

  // The root window outlives the test, so a list left here would be seen by a later test on the
  // same server.
  XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False));
  for (Window w : {app, small, unmapped}) XDestroyWindow(display_, w);
  XSync(display_, False);
}

TEST_F(Win8Util, FollowsTheWindowManager) {
  WindowManagerSession manager(display_);
  ASSERT_TRUE(manager.Running()) << "openbox did not start";
  Window app = MakeClientWindow(display_, "app", "app");
  std::string id = std::to_string(app);
  // The window manager adopts the window in its own time. Before that the list lacks app, and the
  // 0 expected below would prove nothing.
  ASSERT_TRUE(WaitUntil([&] {
    auto stacking = RootProperty(display_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return std::find(stacking.begin(), stacking.end(), app) != stacking.end();
  }));
  EXPECT_EQ(IsMetroMode(), 0);
  // Exit code 0 says only that wmctrl sent its request; the state changes later, hence the
  // polling.
  ASSERT_EQ(RunProgram({"wmctrl", "-i", "-r", id, "-b", "add,fullscreen"}), 0);
  EXPECT_TRUE(WaitUntil([] { return IsMetroMode() == 1; }));
  ASSERT_EQ(RunProgram({"wmctrl", "-i", "-r", id, "-b", "remove,fullscreen"}), 0);
  EXPECT_TRUE(WaitUntil([] { return IsMetroMode() == 0; }));

  // A property not yet set counts as no match, so waiting for 0 needs an explicit 0 from the
  // window manager.
  auto showingDesktop = [&](unsigned long value) {
    return WaitUntil([&] {
      auto showing = RootProperty(display_, "_NET_SHOWING_DESKTOP", XA_CARDINAL);
      return !showing.empty() && showing[0] == value;
    });
  };
  EXPECT_TRUE(SwitchToDesktop());
  EXPECT_TRUE(showingDesktop(1));
  // The Glimmerpane stand-in does the same through the library.
  ASSERT_EQ(RunProgram({"wmctrl", "-k", "off"}), 0);
  // The desktop must be seen to be off first, or the final check could pass on the value left by
  // SwitchToDesktop.
  EXPECT_TRUE(showingDesktop(0));
  EXPECT_EQ(RunProgram({GLIMMERPANE_PROGRAM}), 0);
  EXPECT_TRUE(showingDesktop(1));
  XDestroyWindow(display_, app);
  XSync(display_, False);
}

}  // namespace
