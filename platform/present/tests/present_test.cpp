// The presenter on a real X server (xvfb-run): other programs find it by its main window's
// class (WM_CLASS) and title.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/present/present.h"
#include "platform/testing/x11_session.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace {

// WM_CLASS class and title of the top-level windows.
bool hasClient(Display* display, const std::string& className, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    char* name = nullptr;
    if (XGetClassHint(display, children[i], &hint)) {
      XFetchName(display, children[i], &name);
      found = hint.res_class && className == hint.res_class && name && title == name;
      XFree(hint.res_name);
      XFree(hint.res_class);
      if (name) XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST(Presenter, CarriesTheMainWindowsClassAndTitle) {
  unsetenv("CORVEXA_HEADLESS");
  setenv("CORVEXA_SCREEN", "320x240", 1);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Zelk Lanthorn";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND main = CreateWindowExW(0, u"Zelk Lanthorn", u"Corvexa TV Player", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(StartPresenter());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  // The presenter asks the window for its text: this thread answers while it waits.
  EXPECT_TRUE(WaitUntil([&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return hasClient(display, "Zelk Lanthorn", "Corvexa TV Player");
  }));
  XCloseDisplay(display);
  StopPresenter();
  DestroyWindow(main);
}

}  // namespace
