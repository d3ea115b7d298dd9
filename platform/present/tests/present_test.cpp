// The presenter on a real X server (tools/with-xvfb, a 1280x1024 display): other programs find it
// by its main window's class (WM_CLASS) and title; the screen is the display's size unless
// CORVEXA_SCREEN names one, and a larger one is shown scaled down in its own shape; a signal asks
// the main window to close; the screen is shown when it changes and left alone while it does not;
// under a window manager the window with its frame fits the display, and what it shows is the
// work area, which follows the window's size and the panels that take part of the display; a new
// size of the display (RandR) reaches the screen, the window and the program's windows.
#include <X11/extensions/Xrandr.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

TEST(Presenter, ItsWindowHoldsTheScreenOrWhatTheFrameLeaves) {
  struct Case {
    const char* name;
    SIZE screen, display, area, expected;
    bool scaled;
  };
  static constexpr Case kCases[] = {
      {"no window manager", {1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}, false},
      // openbox's title bar (20) and borders (1): the screen's top-left part, unscaled.
      {"a title bar", {1280, 720}, {1280, 720}, {1278, 699}, {1278, 699}, false},
      {"a smaller screen", {1024, 576}, {1280, 720}, {1278, 699}, {1024, 576}, false},
      // Larger than the display: all of it, scaled down in its shape to what the frame leaves.
      {"a larger screen", {2560, 1440}, {1280, 720}, {1278, 699}, {1242, 699}, true},
      {"a larger screen, no frame", {2560, 1440}, {1280, 720}, {0, 0}, {1280, 720}, true},
      {"an unknown display", {1920, 1080}, {0, 0}, {0, 0}, {1920, 1080}, false},
  };
  for (const Case& c : kCases) {
    const PresenterWindow got = PresenterWindowFor(c.screen, c.display, c.area);
    EXPECT_EQ(got.size.cx, c.expected.cx) << c.name;
    EXPECT_EQ(got.size.cy, c.expected.cy) << c.name;
    EXPECT_EQ(got.scaled, c.scaled) << c.name;
  }
}

// The work area is what of the screen the window shows on the display's usable part, from the
// screen's top-left corner at the window's inside.
TEST(Presenter, TheWorkAreaIsWhatTheWindowShowsOnTheUsableDisplay) {
  struct Case {
    const char* name;
    RECT window, usable;
    bool seen;
    RECT expected;
  };
  static constexpr Case kCases[] = {
      // openbox's title bar (20) and borders (1) round the window on a 1280 x 720 display.
      {"all of it", {1, 21, 1279, 720}, {0, 0, 1280, 720}, true, {0, 0, 1278, 699}},
      {"a panel below", {1, 21, 1279, 1024}, {0, 0, 1280, 924}, true, {0, 0, 1278, 903}},
      {"a panel on the left", {0, 0, 1280, 720}, {48, 0, 1280, 720}, true, {48, 0, 1280, 720}},
      {"past the right edge", {800, 100, 1440, 580}, {0, 0, 1280, 1024}, true, {0, 0, 480, 480}},
      {"the usable part unknown", {10, 10, 650, 490}, {0, 0, 0, 0}, true, {0, 0, 640, 480}},
      {"nothing of it seen", {1300, 0, 1600, 300}, {0, 0, 1280, 1024}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    RECT got{-1, -1, -1, -1};
    ASSERT_EQ(ShownWorkArea(c.window, c.usable, &got), c.seen) << c.name;
    if (!c.seen) continue;
    EXPECT_EQ(got.left, c.expected.left) << c.name;
    EXPECT_EQ(got.top, c.expected.top) << c.name;
    EXPECT_EQ(got.right, c.expected.right) << c.name;
    EXPECT_EQ(got.bottom, c.expected.bottom) << c.name;
  }
}

// The presenter's top-level X window, shown, by its title.
Window ShownPresenterWindow(Display* display) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::string(name).rfind("Corvexa", 0) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

RECT CurrentWorkArea() {
  RECT work{-1, -1, -1, -1};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// A window resized from outside (as a tiling window manager does, hints or not): the work area
// follows what the window shows, and is the whole screen again once it shows all of it.
TEST(Presenter, TheWorkAreaFollowsTheWindowResizedFromOutside) {
  unsetenv("CORVEXA_HEADLESS");
  unsetenv("CORVEXA_SCREEN");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  const int displayWidth = DisplayWidth(display, DefaultScreen(display));
  const int displayHeight = DisplayHeight(display, DefaultScreen(display));
  ASSERT_TRUE(StartPresenter());
  Window window = 0;
  ASSERT_TRUE(WaitUntil([&] { return (window = ShownPresenterWindow(display)) != 0; }));
  struct Case {
    const char* name;
    int width, height;
  };
  const Case kCases[] = {{"smaller", 800, 600}, {"narrower only", 640, displayHeight}, {"all of it", displayWidth, displayHeight}};
  for (const Case& c : kCases) {
    XResizeWindow(display, window, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
    XSync(display, False);
    RECT work{};
    EXPECT_TRUE(WaitUntil([&] {
      work = CurrentWorkArea();
      return work.right == c.width && work.bottom == c.height;
    })) << c.name << ": " << work.right << "x" << work.bottom;
    EXPECT_EQ(work.left, 0) << c.name;
    EXPECT_EQ(work.top, 0) << c.name;
  }
  StopPresenter();
  const RECT work = CurrentWorkArea();
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN));
  XCloseDisplay(display);
}

TEST(Presenter, WithoutAWindowManagerTheWorkAreaIsTheWholeScreen) {
  unsetenv("CORVEXA_HEADLESS");
  unsetenv("CORVEXA_SCREEN");
  ASSERT_TRUE(StartPresenter());
  RECT work{-1, -1, -1, -1};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.left, 0);
  EXPECT_EQ(work.top, 0);
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN));
  StopPresenter();
}

// The presenter's window as the window manager holds it: its inside on the root, its frame.
struct ManagedWindow {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<unsigned long> frame;  // left, right, top, bottom
};

bool FindManagedPresenter(Display* display, ManagedWindow* found) {
  for (unsigned long client : RootProperty(display, "_NET_CLIENT_LIST", XA_WINDOW)) {
    char* name = nullptr;
    if (!XFetchName(display, client, &name) || !name) continue;
    const bool ours = std::string(name).rfind("Corvexa", 0) == 0 || std::string(name) == "Work area";
    XFree(name);
    if (!ours) continue;
    XWindowAttributes attributes{};
    Window child = 0;
    if (!XGetWindowAttributes(display, client, &attributes) || attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &found->x, &found->y, &child))
      continue;
    found->width = attributes.width;
    found->height = attributes.height;
    found->frame = WindowProperty32(display, client, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    return found->frame.size() == 4;
  }
  return false;
}

// A window manager (openbox) puts a title bar and borders round the presenter's window: the
// window with them lies whole on the display, and the part of the screen it shows is the work
// area, which a maximised window fills with its foot on the display. Last here: the manager
// goes when it ends.
TEST(Presenter, WithAWindowManagerTheWindowAndItsFrameLieOnTheDisplay) {
  unsetenv("CORVEXA_HEADLESS");
  unsetenv("CORVEXA_SCREEN");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  const int displayWidth = DisplayWidth(display, DefaultScreen(display));
  const int displayHeight = DisplayHeight(display, DefaultScreen(display));
  {
    WindowManagerSession manager(display);
    if (!manager.Running()) {
      XCloseDisplay(display);
      GTEST_SKIP() << "no openbox";
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PaintUserColour;
    wc.lpszClassName = u"Work area";
    ASSERT_TRUE(RegisterClassExW(&wc));
    ASSERT_TRUE(StartPresenter());
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), displayWidth);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), displayHeight);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ManagedWindow shown;
    ASSERT_TRUE(WaitUntil([&] { return FindManagedPresenter(display, &shown); }));
    const int left = shown.x - static_cast<int>(shown.frame[0]), top = shown.y - static_cast<int>(shown.frame[2]);
    const int right = shown.x + shown.width + static_cast<int>(shown.frame[1]);
    const int bottom = shown.y + shown.height + static_cast<int>(shown.frame[3]);
    EXPECT_GT(shown.frame[2], 0u) << "openbox gave the window no title bar";
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(right, displayWidth);
    EXPECT_LE(bottom, displayHeight) << "the window's foot lies below the display";
    // The work area is the screen's part the window shows, unscaled from the top-left corner.
    EXPECT_EQ(work.left, 0);
    EXPECT_EQ(work.top, 0);
    EXPECT_EQ(work.right, shown.width);
    EXPECT_EQ(work.bottom, shown.height);

    // A maximised window fills the work area, and its foot row shows on the display.
    HWND main = CreateWindowExW(0, u"Work area", u"Work area", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    SetWindowLongPtrW(main, GWLP_USERDATA, RGB(0, 200, 0));
    ShowWindow(main, SW_MAXIMIZE);
    RECT rect{};
    GetWindowRect(main, &rect);
    EXPECT_EQ(rect.left, work.left);
    EXPECT_EQ(rect.top, work.top);
    EXPECT_EQ(rect.right, work.right);
    EXPECT_EQ(rect.bottom, work.bottom);
    EXPECT_TRUE(WaitUntil([&] {
      PumpMessages();
      XImage* image = XGetImage(display, DefaultRootWindow(display), shown.x + shown.width / 2,
                                shown.y + rect.bottom - 1, 1, 1, AllPlanes, ZPixmap);
      if (!image) return false;
      const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
      XDestroyImage(image);
      return pixel == 0x00C800;
    })) << "the maximised window's foot on the display";
    StopPresenter();
    DestroyWindow(main);
  }
  // Without the presenter the work area is the whole screen again.
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN));
  XCloseDisplay(display);
}


// The X server's display set to `width` x `height` as xrandr does it: its one output's CRTC takes
// a mode of that size (made when there is none) and the screen the same size.
bool SetXDisplaySize(Display* display, int width, int height) {
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  if (!resources || resources->noutput < 1 || resources->ncrtc < 1) {
    if (resources) XRRFreeScreenResources(resources);
    return false;
  }
  RRMode mode = None;
  for (int i = 0; i < resources->nmode && mode == None; ++i)
    if (static_cast<int>(resources->modes[i].width) == width && static_cast<int>(resources->modes[i].height) == height)
      mode = resources->modes[i].id;
  RROutput output = resources->outputs[0];
  if (mode == None) {
    std::string name = std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo info{};
    info.width = static_cast<unsigned>(width);
    info.height = static_cast<unsigned>(height);
    info.hTotal = info.width;
    info.vTotal = info.height;
    info.dotClock = 60ul * info.width * info.height;
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    mode = XRRCreateMode(display, root, &info);
    XRRAddOutputMode(display, output, mode);
  }
  const RRCrtc crtc = resources->crtcs[0];
  XRRCrtcInfo* crtcInfo = XRRGetCrtcInfo(display, resources, crtc);
  const bool larger =
      crtcInfo && (width > static_cast<int>(crtcInfo->width) || height > static_cast<int>(crtcInfo->height));
  // The screen holds the CRTC at every step: made larger first, smaller last.
  if (larger) XRRSetScreenSize(display, root, width, height, width / 4, height / 4);
  const Status set = crtcInfo ? XRRSetCrtcConfig(display, resources, crtc, CurrentTime, 0, 0, mode, crtcInfo->rotation,
                                                 &output, 1)
                              : BadValue;
  if (!larger) XRRSetScreenSize(display, root, width, height, width / 4, height / 4);
  XSync(display, False);
  if (crtcInfo) XRRFreeCrtcInfo(crtcInfo);
  XRRFreeScreenResources(resources);
  return set == Success;
}

// The sizes WM_DISPLAYCHANGE told a top-level window of.
std::vector<SIZE> g_displayChanges;
LRESULT RecordDisplayChange(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DISPLAYCHANGE) g_displayChanges.push_back(SIZE{LOWORD(lParam), HIWORD(lParam)});
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND DisplayChangeListener() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordDisplayChange;
  wc.lpszClassName = u"Display change listener";
  RegisterClassExW(&wc);
  g_displayChanges.clear();
  return CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

// Messages pumped for a while (the presenter's half-second tick three times): what comes late.
void PumpForAWhile() {
  for (int i = 0; i < 75; ++i) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  PumpMessages();
}

// A panel the window manager keeps windows off (a dock with a strut along the display's foot)
// takes part of the display after the window opened: the work area loses what lies under it,
// and has it back once the panel goes.
TEST(Presenter, WithAWindowManagerTheWorkAreaFollowsAPanel) {
  unsetenv("CORVEXA_HEADLESS");
  unsetenv("CORVEXA_SCREEN");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  const int displayWidth = DisplayWidth(display, DefaultScreen(display));
  const int displayHeight = DisplayHeight(display, DefaultScreen(display));
  constexpr int kPanel = 100;
  {
    WindowManagerSession manager(display);
    if (!manager.Running()) {
      XCloseDisplay(display);
      GTEST_SKIP() << "no openbox";
    }
    HWND listener = DisplayChangeListener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(StartPresenter());
    ManagedWindow shown;
    ASSERT_TRUE(WaitUntil([&] { return FindManagedPresenter(display, &shown); }));
    RECT before{};
    ASSERT_TRUE(WaitUntil([&] {
      before = CurrentWorkArea();
      return before.right == shown.width && before.bottom == shown.height;
    }));
    ASSERT_GT(shown.y + shown.height, displayHeight - kPanel) << "the panel would take nothing of the window";
    PumpForAWhile();  // what the window's first placing told
    g_displayChanges.clear();

    const Window root = DefaultRootWindow(display);
    const Window panel = XCreateSimpleWindow(display, root, 0, displayHeight - kPanel, static_cast<unsigned>(displayWidth),
                                             kPanel, 0, 0, 0);
    Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dock), 1);
    long strut[12] = {0, 0, 0, kPanel, 0, 0, 0, 0, 0, 0, 0, displayWidth - 1};
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    XMapWindow(display, panel);
    XSync(display, False);
    ASSERT_TRUE(WaitUntil([&] {
      const auto area = RootProperty(display, "_NET_WORKAREA", XA_CARDINAL);
      return area.size() >= 4 && static_cast<int>(area[1] + area[3]) == displayHeight - kPanel;
    })) << "openbox kept no room for the panel";
    RECT work{};
    EXPECT_TRUE(WaitUntil([&] {
      work = CurrentWorkArea();
      return FindManagedPresenter(display, &shown) && work.right == shown.width &&
             work.bottom == std::min(shown.height, displayHeight - kPanel - shown.y);
    })) << "the work area " << work.right << "x" << work.bottom << " with the window's inside at " << shown.y;
    EXPECT_EQ(work.left, 0);
    EXPECT_EQ(work.top, 0);
    EXPECT_LT(work.bottom, before.bottom);
    // The screen kept its size: the windows are not told of a display change (it restarts the
    // page and its pictures); they read the new work area when they size themselves.
    const auto toldNothing = [&](const char* when) {
      PumpForAWhile();
      PumpMessages();
      EXPECT_TRUE(g_displayChanges.empty()) << when;
      g_displayChanges.clear();
    };
    toldNothing("the panel shown");

    XDestroyWindow(display, panel);
    XSync(display, False);
    EXPECT_TRUE(WaitUntil([&] {
      work = CurrentWorkArea();
      return FindManagedPresenter(display, &shown) && work.bottom == shown.height;
    })) << "the work area " << work.bottom << " high with the panel gone";
    toldNothing("the panel gone");
    StopPresenter();
    DestroyWindow(listener);
  }
  XCloseDisplay(display);
}

// The display takes a new size while the presenter runs (xrandr): the screen takes it unless
// CORVEXA_SCREEN names its own, the window is fitted to it as at the start, and the program's
// windows hear of a new screen size once.
TEST(Presenter, ANewSizeOfTheDisplayReachesTheScreenAndTheWindows) {
  unsetenv("CORVEXA_HEADLESS");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  int events = 0, errors = 0;
  if (!XRRQueryExtension(display, &events, &errors)) {
    XCloseDisplay(display);
    GTEST_SKIP() << "no RandR";
  }
  const int displayWidth = DisplayWidth(display, DefaultScreen(display));
  const int displayHeight = DisplayHeight(display, DefaultScreen(display));
  WNDCLASSEXW corner{};
  corner.cbSize = sizeof corner;
  corner.lpfnWndProc = PaintUserColour;
  corner.lpszClassName = u"Corner";
  RegisterClassExW(&corner);
  struct Step {
    int width, height;
    SIZE screen, window;
    bool announced;
  };
  struct Case {
    const char* name;
    const char* named;  // CORVEXA_SCREEN
    Step steps[2];
  };
  const Case kCases[] = {
      {"the screen follows the display",
       nullptr,
       {{1024, 768, {1024, 768}, {1024, 768}, true},
        {displayWidth, displayHeight, {displayWidth, displayHeight}, {displayWidth, displayHeight}, true}}},
      {"a named screen stays, scaled to the display",
       "2560x1440",
       {{1024, 768, {2560, 1440}, {1024, 576}, false},
        {displayWidth, displayHeight, {2560, 1440}, {displayWidth, displayWidth * 1440 / 2560}, false}}},
  };
  for (const Case& c : kCases) {
    if (c.named) setenv("CORVEXA_SCREEN", c.named, 1);
    else unsetenv("CORVEXA_SCREEN");
    HWND listener = DisplayChangeListener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(StartPresenter()) << c.name;
    Window window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = ShownPresenterWindow(display)) != 0; })) << c.name;
    for (const Step& step : c.steps) {
      const std::string at =
          std::string(c.name) + ", " + std::to_string(step.width) + "x" + std::to_string(step.height);
      g_displayChanges.clear();
      ASSERT_TRUE(SetXDisplaySize(display, step.width, step.height)) << at;
      XWindowAttributes attributes{};
      EXPECT_TRUE(WaitUntil([&] {
        PumpMessages();
        return XGetWindowAttributes(display, window, &attributes) && attributes.width == step.window.cx &&
               attributes.height == step.window.cy;
      })) << at << ": the window " << attributes.width << "x" << attributes.height;
      EXPECT_TRUE(WaitUntil([&] {
        return GetSystemMetrics(SM_CXSCREEN) == step.screen.cx && GetSystemMetrics(SM_CYSCREEN) == step.screen.cy;
      })) << at << ": the screen " << GetSystemMetrics(SM_CXSCREEN) << "x" << GetSystemMetrics(SM_CYSCREEN);
      if (step.announced) {
        EXPECT_TRUE(WaitUntil([&] {
          PumpMessages();
          return !g_displayChanges.empty();
        })) << at;
      }
      PumpForAWhile();
      ASSERT_EQ(g_displayChanges.size(), step.announced ? 1u : 0u) << at;
      if (step.announced) {
        EXPECT_EQ(g_displayChanges[0].cx, step.screen.cx) << at;
        EXPECT_EQ(g_displayChanges[0].cy, step.screen.cy) << at;
        const RECT work = CurrentWorkArea();
        EXPECT_EQ(work.left, 0) << at;
        EXPECT_EQ(work.top, 0) << at;
        EXPECT_EQ(work.right, step.window.cx) << at;
        EXPECT_EQ(work.bottom, step.window.cy) << at;
        // The window shows the new screen to its bottom-right corner.
        HWND corner = CreateWindowExW(0, u"Corner", u"Corner", WS_POPUP | WS_VISIBLE, step.screen.cx - 40,
                                      step.screen.cy - 40, 40, 40, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(corner, nullptr) << at;
        SetWindowLongPtrW(corner, GWLP_USERDATA, RGB(0, 200, 0));
        InvalidateRect(corner, nullptr, TRUE);
        EXPECT_TRUE(WaitUntil([&] {
          PumpMessages();
          return ShownPixel(display, step.screen.cx - 1, step.screen.cy - 1) == 0x00C800;
        })) << at << ": the screen's corner";
        DestroyWindow(corner);
      }
    }
    StopPresenter();
    DestroyWindow(listener);
  }
  SetXDisplaySize(display, displayWidth, displayHeight);
  unsetenv("CORVEXA_SCREEN");
  XCloseDisplay(display);
}


// A window manager may tell of the new display's usable part only after the display changed:
// the window fitted to the old usable part (as it then was) is fitted again to the new one.
TEST(Presenter, AUsablePartToldLateAfterANewSizeRefitsTheWindow) {
  unsetenv("CORVEXA_HEADLESS");
  unsetenv("CORVEXA_SCREEN");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  int events = 0, errors = 0;
  if (!XRRQueryExtension(display, &events, &errors)) {
    XCloseDisplay(display);
    GTEST_SKIP() << "no RandR";
  }
  const int displayWidth = DisplayWidth(display, DefaultScreen(display));
  const int displayHeight = DisplayHeight(display, DefaultScreen(display));
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
  auto tellUsable = [&](long width, long height) {
    const long area[4] = {0, 0, width, height};
    XChangeProperty(display, DefaultRootWindow(display), workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(display, False);
  };
  ASSERT_TRUE(SetXDisplaySize(display, 1024, 768));
  tellUsable(1024, 768);
  HWND listener = DisplayChangeListener();
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(StartPresenter());
  Window window = 0;
  ASSERT_TRUE(WaitUntil([&] { return (window = ShownPresenterWindow(display)) != 0; }));
  XWindowAttributes attributes{};
  auto windowIs = [&](int width, int height) {
    PumpMessages();
    return XGetWindowAttributes(display, window, &attributes) && attributes.width == width &&
           attributes.height == height;
  };
  EXPECT_TRUE(WaitUntil([&] { return windowIs(1024, 768); })) << attributes.width << "x" << attributes.height;
  // The display grows; the usable part still says the old size when the presenter reads it.
  ASSERT_TRUE(SetXDisplaySize(display, displayWidth, displayHeight));
  ASSERT_TRUE(WaitUntil([&] { return GetSystemMetrics(SM_CXSCREEN) == displayWidth; }));
  PumpForAWhile();
  EXPECT_TRUE(windowIs(1024, 768)) << "fitted to what was usable: " << attributes.width << "x" << attributes.height;
  tellUsable(displayWidth, displayHeight);
  EXPECT_TRUE(WaitUntil([&] { return windowIs(displayWidth, displayHeight); }))
      << "the window " << attributes.width << "x" << attributes.height;
  // The work area follows from the presenter's thread, just after the window's size.
  RECT work{};
  EXPECT_TRUE(WaitUntil([&] {
    work = CurrentWorkArea();
    return work.right == displayWidth && work.bottom == displayHeight;
  })) << "the work area " << work.right << "x" << work.bottom;
  StopPresenter();
  DestroyWindow(listener);
  XDeleteProperty(display, DefaultRootWindow(display), workArea);
  SetXDisplaySize(display, displayWidth, displayHeight);
  XCloseDisplay(display);
}

// Under a window manager the window is fitted to the display's new size as at the start: with
// its frame it lies on the display, and the work area is what it shows.
TEST(Presenter, WithAWindowManagerANewSizeOfTheDisplayKeepsTheWindowOnIt) {
  unsetenv("CORVEXA_HEADLESS");
  unsetenv("CORVEXA_SCREEN");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while we look
  const int displayWidth = DisplayWidth(display, DefaultScreen(display));
  const int displayHeight = DisplayHeight(display, DefaultScreen(display));
  {
    WindowManagerSession manager(display);
    if (!manager.Running()) {
      XCloseDisplay(display);
      GTEST_SKIP() << "no openbox";
    }
    HWND listener = DisplayChangeListener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(StartPresenter());
    ManagedWindow shown;
    ASSERT_TRUE(WaitUntil([&] { return FindManagedPresenter(display, &shown); }));
    const SIZE kSizes[] = {{1024, 768}, {displayWidth, displayHeight}};
    for (const SIZE& size : kSizes) {
      const std::string at = std::to_string(size.cx) + "x" + std::to_string(size.cy);
      ASSERT_TRUE(SetXDisplaySize(display, size.cx, size.cy)) << at;
      RECT work{};
      int right = 0, bottom = 0;
      EXPECT_TRUE(WaitUntil([&] {
        PumpMessages();
        if (!FindManagedPresenter(display, &shown)) return false;
        right = shown.x + shown.width + static_cast<int>(shown.frame[1]);
        bottom = shown.y + shown.height + static_cast<int>(shown.frame[3]);
        work = CurrentWorkArea();
        // Fitted: the window with its frame fills the display's width.
        return GetSystemMetrics(SM_CXSCREEN) == size.cx && GetSystemMetrics(SM_CYSCREEN) == size.cy &&
               right == size.cx && bottom <= size.cy && work.right == shown.width && work.bottom == shown.height;
      })) << at << ": the window " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height
          << " to " << right << "," << bottom << ", the work area " << work.right << "x" << work.bottom;
      EXPECT_GE(shown.x - static_cast<int>(shown.frame[0]), 0) << at;
      EXPECT_GE(shown.y - static_cast<int>(shown.frame[2]), 0) << at;
    }
    StopPresenter();
    DestroyWindow(listener);
  }
  SetXDisplaySize(display, displayWidth, displayHeight);
  XCloseDisplay(display);
}

}  // namespace
