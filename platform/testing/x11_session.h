// Private to the desktop tests (run under `tools/with-xvfb`): bounded waits, a window manager
// (openbox) started and ended by the test, and client windows with a class and title.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/eventually.h"
#include "platform/testing/run_command.h"
#include "platform/x11/window_property.h"

extern char** environ;

// Polls until `done` holds, at most `ms`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000) { return Eventually(done, ms); }

// The root window's 32-bit property as numbers (empty when unset).
inline std::vector<unsigned long> RootProperty(Display* display, const char* name, Atom type) {
  return WindowProperty32(display, DefaultRootWindow(display), name, type, 1024);
}

// openbox on the test's display for the life of the object.
class WindowManagerSession {
 public:
  explicit WindowManagerSession(Display* display) : display_(display) {
    char program[] = "openbox";
    char option[] = "--sm-disable";
    char* argv[] = {program, option, nullptr};
    if (posix_spawnp(&pid_, program, nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    running_ = pid_ > 0 && WaitUntil([&] { return !RootProperty(display_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); });
    // The check window comes early in its start-up; a window mapped before it takes over the
    // screen stays unmanaged, so wait for a probe window to be managed.
    if (running_) {
      Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
      auto managed = [&] {
        auto list = RootProperty(display_, "_NET_CLIENT_LIST", XA_WINDOW);
        return std::find(list.begin(), list.end(), probe) != list.end();
      };
      running_ = WaitUntil([&] {
        XUnmapWindow(display_, probe);
        XMapWindow(display_, probe);
        XSync(display_, False);
        return WaitUntil(managed, 200);
      });
      XDestroyWindow(display_, probe);
      XSync(display_, False);
    }
  }
  ~WindowManagerSession() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
    XSync(display_, False);
  }
  bool Running() const { return running_; }

 private:
  Display* display_;
  pid_t pid_ = 0;
  bool running_ = false;
};

// A mapped top-level window with WM_CLASS (both halves) and title.
inline Window MakeClientWindow(Display* display, const char* className, const char* title, int x = 0, int y = 0,
                               int width = 200, int height = 150) {
  Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
  XClassHint hint{const_cast<char*>(className), const_cast<char*>(className)};
  XSetClassHint(display, w, &hint);
  XStoreName(display, w, title);
  XMapWindow(display, w);
  XSync(display, False);
  return w;
}
