// The presenter on a real X server (tools/with-xvfb, a 1280x1024 display): other programs find it
// by its main window's class (WM_CLASS) and title; the screen is the display's size unless
// CORVEXA_SCREEN names one, and a larger one is shown scaled down in its own shape; a signal asks
// the main window to close; the screen is shown when it changes and left alone while it does not.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/present/present.h"
#include "platform/testing/x11_session.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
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

// A shown top-level window of its own class on a screen of its size, the presenter's main window.
HWND ShownMainWindow(const char16_t* name, const char16_t* title, WNDPROC proc, int width, int height) {
  unsetenv("CORVEXA_HEADLESS");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height);
  setenv("CORVEXA_SCREEN", screen.c_str(), 1);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  if (!RegisterClassExW(&wc)) return nullptr;
  return CreateWindowExW(0, name, title, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

TEST(Presenter, CarriesTheMainWindowsClassAndTitle) {
  HWND main = ShownMainWindow(u"Zelk Lanthorn", u"Corvexa TV Player", DefWindowProcW, 320, 240);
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

// The size of the shown top-level window named "Corvexa" or carrying `className`.
bool shownWindowSize(Display* display, int* width, int* height) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    XFetchName(display, children[i], &name);
    if (name) {
      found = true;
      *width = attributes.width;
      *height = attributes.height;
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST(Presenter, ScreenIsTheDisplaysSizeUnlessNamed) {
  unsetenv("CORVEXA_HEADLESS");
  unsetenv("CORVEXA_SCREEN");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  const int displayWidth = DisplayWidth(display, DefaultScreen(display));
  const int displayHeight = DisplayHeight(display, DefaultScreen(display));
  ASSERT_LT(displayWidth, 1920);  // smaller than the old fixed screen, or this shows nothing
  ASSERT_TRUE(StartPresenter());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), displayWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), displayHeight);
  int width = 0, height = 0;
  EXPECT_TRUE(WaitUntil([&] { return shownWindowSize(display, &width, &height); }));
  EXPECT_EQ(width, displayWidth);
  EXPECT_EQ(height, displayHeight);
  StopPresenter();

  // A named screen wins; larger than the display, its window fits the display in its shape.
  setenv("CORVEXA_SCREEN", "2560x1440", 1);
  ASSERT_TRUE(StartPresenter());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1440);
  EXPECT_TRUE(WaitUntil([&] { return shownWindowSize(display, &width, &height) && width == displayWidth; }));
  EXPECT_EQ(width, displayWidth);
  EXPECT_EQ(height, displayWidth * 1440 / 2560);
  StopPresenter();
  XCloseDisplay(display);
}

TEST(Presenter, FitInsideKeepsTheShape) {
  struct Case {
    INT width, height, areaWidth, areaHeight, fitWidth, fitHeight;
  };
  static constexpr Case kCases[] = {
      {1920, 1080, 1280, 720, 1280, 720},   // same shape, smaller
      {1920, 1080, 1280, 1024, 1280, 720},  // wider than the area: full width
      {1280, 1024, 1280, 720, 900, 720},    // taller than the area: full height
      {800, 600, 1920, 1080, 800, 600},     // fits: as it is
      {800, 600, 0, 0, 800, 600},           // unknown area
  };
  for (const Case& c : kCases) {
    SIZE fit = FitInside(c.width, c.height, c.areaWidth, c.areaHeight);
    EXPECT_EQ(fit.cx, c.fitWidth) << c.width << "x" << c.height << " in " << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(fit.cy, c.fitHeight) << c.width << "x" << c.height << " in " << c.areaWidth << "x" << c.areaHeight;
  }
}

int g_closes = 0;
LRESULT CountClose(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++g_closes;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Ctrl-C and SIGTERM reach the program, not only its screen: the main window is asked to close
// (SDL turns the signal into its quit event), and the screen stays up until the program goes.
TEST(Presenter, SignalAsksTheMainWindowToClose) {
  HWND main = ShownMainWindow(u"Closing", u"Closing", CountClose, 320, 240);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(StartPresenter());
  for (int signal : {SIGTERM, SIGINT}) {
    g_closes = 0;
    std::raise(signal);
    EXPECT_TRUE(WaitUntil([&] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      return g_closes > 0;
    })) << "signal " << signal;
    EXPECT_TRUE(PresenterRunning());
  }
  StopPresenter();
  DestroyWindow(main);
}

LRESULT PaintUserColour(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The 0xRRGGBB pixel at (x, y) of the shown top-level window that has a name (the presenter's).
long ShownPixel(Display* display, int x, int y) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  long pixel = -1;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return -1;
  for (unsigned i = 0; i < count && pixel < 0; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    XFetchName(display, children[i], &name);
    if (!name) continue;
    XFree(name);
    if (XImage* image = XGetImage(display, children[i], x, y, 1, 1, AllPlanes, ZPixmap)) {
      pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
      XDestroyImage(image);
    }
  }
  if (children) XFree(children);
  return pixel;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The presented count once the presents already asked for are done: 20 ms without a new one.
unsigned long long SettledPresentedCount() {
  unsigned long long before = PresentedCount();
  for (int settle = 0; settle < 100; ++settle) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (PresentedCount() == before) break;
    before = PresentedCount();
  }
  return before;
}

// The presenter shows a window's new paint, and composes nothing while nothing changes.
TEST(Presenter, ShowsAChangeAndRestsWhileNothingChanges) {
  HWND main = ShownMainWindow(u"Colour", u"Colour", PaintUserColour, 320, 240);
  ASSERT_NE(main, nullptr);
  SetWindowLongPtrW(main, GWLP_USERDATA, RGB(200, 0, 0));
  InvalidateRect(main, nullptr, TRUE);
  PumpMessages();
  ASSERT_TRUE(StartPresenter());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  EXPECT_TRUE(WaitUntil([&] {
    PumpMessages();
    return ShownPixel(display, 160, 120) == 0xC80000;
  })) << "the first screen";

  // Idle: once the start's presents are done, a quarter second with nothing to paint composes
  // nothing.
  unsigned long long before = SettledPresentedCount();
  for (int i = 0; i < 25; ++i) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(PresentedCount(), before) << "nothing changed, nothing composed";

  // A new paint of the window shows.
  SetWindowLongPtrW(main, GWLP_USERDATA, RGB(0, 0, 200));
  InvalidateRect(main, nullptr, TRUE);
  EXPECT_TRUE(WaitUntil([&] {
    PumpMessages();
    return ShownPixel(display, 160, 120) == 0x0000C8;
  })) << "the window painted again";
  // The count follows the frame just sent to the display.
  EXPECT_TRUE(WaitUntil([&] { return PresentedCount() > before; }));

  // So does a window hidden, with nothing painted: the screen shows what lies below (black).
  ShowWindow(main, SW_HIDE);
  EXPECT_TRUE(WaitUntil([&] {
    PumpMessages();
    return ShownPixel(display, 160, 120) == 0;
  })) << "the window hidden";
  XCloseDisplay(display);
  StopPresenter();
  DestroyWindow(main);
}

// A change counted after its drawing is on the display once the presenter says its screen was
// presented: no later present is needed for it (a start-up measured to the first picture ends
// there).
TEST(Presenter, ACountedChangeIsOnTheDisplayOnceItsScreenIsPresented) {
  // The display's whole size: each compose takes long enough that a count claiming a screen
  // before it is presented is caught reading the pixel before the presenter has sent it.
  HWND main = ShownMainWindow(u"Counted", u"Counted", PaintUserColour, 1280, 1024);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(StartPresenter());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (int round = 0; round < 24; ++round) {
    const COLORREF colour = RGB(round * 10, 200 - round * 5, (round % 3) * 100);
    SetWindowLongPtrW(main, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    InvalidateRect(main, nullptr, TRUE);
    PumpMessages();
    const unsigned long long change = ScreenChangeCount();
    EXPECT_TRUE(WaitUntil([&] { return ScreenChangeShown(change); })) << std::hex << colour;
    const long wanted = static_cast<long>((GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
    EXPECT_EQ(ShownPixel(display, 640, 512), wanted) << "shown at once, colour " << std::hex << colour;
  }
  // Nothing drawn since: the last count stays shown.
  EXPECT_TRUE(ScreenChangeShown(ScreenChangeCount()));
  XCloseDisplay(display);
  StopPresenter();
  DestroyWindow(main);
}

// Under SDL's dummy driver (no display, no input) the presenter still shows each change, and
// sleeps between them rather than polling: a third of a second at rest wakes the process a few
// times, not once a millisecond.
TEST(Presenter, OnTheDummyDriverAChangeShowsAndTheRestIsASleep) {
  HWND main = ShownMainWindow(u"Dummy", u"Dummy", PaintUserColour, 320, 240);
  ASSERT_NE(main, nullptr);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const bool started = StartPresenter();
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_TRUE(started);
  EXPECT_TRUE(WaitUntil([&] {
    PumpMessages();
    return PresentedCount() > 0;
  })) << "the first screen";
  SettledPresentedCount();
  rusage start{}, end{};
  getrusage(RUSAGE_SELF, &start);
  std::this_thread::sleep_for(std::chrono::milliseconds(330));
  getrusage(RUSAGE_SELF, &end);
  EXPECT_LT(end.ru_nvcsw - start.ru_nvcsw, 40) << "woken " << end.ru_nvcsw - start.ru_nvcsw << " times at rest";

  SetWindowLongPtrW(main, GWLP_USERDATA, RGB(0, 120, 0));
  InvalidateRect(main, nullptr, TRUE);
  PumpMessages();
  const unsigned long long change = ScreenChangeCount();
  EXPECT_TRUE(WaitUntil([&] {
    PumpMessages();
    return ScreenChangeShown(change);
  })) << "a change is presented at once, not at the next half-second tick";
  StopPresenter();
  DestroyWindow(main);
}

}  // namespace
