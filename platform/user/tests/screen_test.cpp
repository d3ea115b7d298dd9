// Painting on window surfaces and composing the screen: z-order, colour keys, alpha, regions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/user/caret.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"

namespace {

// Paints its client area in the colour kept in its user data.
LRESULT SolidProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Read at each paint, so a new colour shows only after the window is invalidated. A window
    // whose user data was never set paints black, colour 0.
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Tests make solid windows, let PaintPending paint them, and read the composed result with
// ScreenPixel. Solid colours make each pixel tell which window it came from.
class ScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SolidProc;
    wc.lpszClassName = u"Solid";
    RegisterClassExW(&wc);
  }
  void TearDown() override {
    for (HWND h : made_) DestroyWindow(h);
  }
  // The rectangle gives edges, not a size, and for a child it is relative to the parent's client
  // area. Windows made later lie above earlier ones of the same kind.
  HWND Make(COLORREF color, RECT r, DWORD exStyle = 0, HWND parent = nullptr) {
    DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
    HWND h = CreateWindowExW(exStyle, u"Solid", u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                             nullptr, nullptr, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, color);
    // The colour is stored only after the window exists, so anything painted during creation would
    // have used colour 0; this asks for a paint in the right one.
    InvalidateRect(h, nullptr, TRUE);
    // Children are left out because destroying their parent destroys them too.
    if (!parent) made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

TEST_F(ScreenTest, ComposesInZOrderWithKeysAlphaAndRegions) {
  Make(RGB(200, 0, 0), {0, 0, 100, 100});
  HWND front = Make(RGB(0, 0, 200), {50, 50, 150, 150});
  // Relative to `front` at (50, 50), so it covers 60..80 on the screen, where (65, 65) is sampled.
  HWND child = Make(RGB(0, 200, 0), {10, 10, 30, 30}, 0, front);
  (void)child;
  HWND keyed = Make(RGB(255, 0, 255), {200, 0, 300, 100}, WS_EX_LAYERED);
  SetLayeredWindowAttributes(keyed, RGB(255, 0, 255), 0, LWA_COLORKEY);
  HWND under = Make(RGB(10, 20, 30), {250, 0, 260, 10});
  // Made last, it would lie above the keyed window; at the bottom it can be seen only through the
  // keyed colour.
  SetWindowPos(under, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  HWND faded = Make(RGB(255, 255, 255), {400, 0, 500, 100}, WS_EX_LAYERED);
  SetLayeredWindowAttributes(faded, 0, 100, LWA_ALPHA);
  HWND shaped = Make(RGB(0, 100, 100), {600, 0, 700, 100});
  // The window takes the region over, so it is not deleted here. Its coordinates count from the
  // window's corner: 0..50 leaves 600..650 of the screen visible, with 620 inside and 680 outside.
  SetWindowRgn(shaped, CreateRectRgn(0, 0, 50, 100), TRUE);
  PaintPending();
  // The expected colours follow from the layout: red and blue overlap at 50..100, so (90, 90) is
  // blue and (10, 10) is red. White at alpha 100 over black gives 255 * 100 / 255 = 100, which is
  // 0x64.
  struct Case {
    INT x, y;
    COLORREF expected;
    const char* what;
  } cases[] = {
      {10, 10, RGB(200, 0, 0), "back window"},
      {90, 90, RGB(0, 0, 200), "front window covers back"},
      {65, 65, RGB(0, 200, 0), "child paints over its parent"},
      {255, 5, RGB(10, 20, 30), "colour key shows the window below"},
      {280, 50, RGB(0, 0, 0), "colour key over the empty screen"},
      {450, 50, RGB(0x64, 0x64, 0x64), "white at alpha 100 over black"},
      {620, 50, RGB(0, 100, 100), "inside the window region"},
      {680, 50, RGB(0, 0, 0), "outside the window region"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenPixel(c.x, c.y), c.expected) << c.what;
  ShowWindow(front, SW_HIDE);
  PaintPending();
  EXPECT_EQ(ScreenPixel(90, 90), RGB(200, 0, 0)) << "a hidden window uncovers what lies below";
}

// A shaped child cuts only its shape from a clip-children parent and draws inside it only, so
// beside the shape the parent's own picture shows, whichever of the two paints last.
TEST_F(ScreenTest, AShapedChildCutsOnlyItsShapeFromItsParent) {
  HWND parent = Make(RGB(200, 0, 0), {800, 0, 900, 100});
  SetWindowLongPtrW(parent, GWL_STYLE, GetWindowLongPtrW(parent, GWL_STYLE) | WS_CLIPCHILDREN);
  HWND child = Make(RGB(0, 200, 0), {10, 10, 50, 50}, 0, parent);
  // The child spans x 810..850 on the screen and the shape keeps its first 20 columns, 810..830.
  // So 815 is inside the shape, while 845 is inside the child's rectangle but outside its shape.
  SetWindowRgn(child, CreateRectRgn(0, 0, 20, 40), TRUE);
  PaintPending();
  EXPECT_EQ(ScreenPixel(815, 30), RGB(0, 200, 0)) << "inside the shape: the child";
  EXPECT_EQ(ScreenPixel(845, 30), RGB(200, 0, 0)) << "beside the shape: the parent";
  // Only the child paints now, and it fills its whole client area, so its shape alone keeps it off
  // the parent's pixels.
  InvalidateRect(child, nullptr, TRUE);
  PaintPending();
  EXPECT_EQ(ScreenPixel(845, 30), RGB(200, 0, 0)) << "the child paints its whole client, its shape only lands";
  SetWindowLongPtrW(parent, GWLP_USERDATA, RGB(0, 0, 200));
  // Only the parent is invalidated, so the child has no paint of its own to cover up a parent that
  // drew into the shape.
  InvalidateRect(parent, nullptr, TRUE);
  PaintPending();
  EXPECT_EQ(ScreenPixel(845, 30), RGB(0, 0, 200)) << "the parent paints beside the shape";
  EXPECT_EQ(ScreenPixel(815, 30), RGB(0, 200, 0)) << "and not into it";
}

TEST_F(ScreenTest, MovingAWindowRepaintsWhatItUncovers) {
  Make(RGB(200, 0, 0), {0, 0, 100, 100});
  HWND front = Make(RGB(0, 0, 200), {0, 0, 50, 50});
  PaintPending();
  EXPECT_EQ(ScreenPixel(10, 10), RGB(0, 0, 200));
  // The flags make the call ignore the null insert-after window and the zero size: only the
  // position changes.
  SetWindowPos(front, nullptr, 500, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PaintPending();
  EXPECT_EQ(ScreenPixel(10, 10), RGB(200, 0, 0));
  EXPECT_EQ(ScreenPixel(510, 510), RGB(0, 0, 200));
}

TEST_F(ScreenTest, ControlsDrawAndDialogRendersToPng) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  // Dialog units, which depend on the font, so the checks below ask for the real rectangles
  // instead of working out pixels.
  t.x = 0, t.y = 0, t.cx = 160, t.cy = 60;
  t.fontFace = u"MS Sans Serif";
  t.items.push_back(DialogItem{WC_BUTTON, 1, u"OK", BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 14});
  t.items.push_back(DialogItem{WC_BUTTON, 2, u"Check", BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 5, 25, 60, 10});
  t.items.push_back(DialogItem{WC_EDIT, 3, u"text", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 70, 5, 80, 14});
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, nullptr, 0);
  ASSERT_TRUE(dialog);
  SetWindowPos(dialog, nullptr, 1000, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PaintPending();
  RECT edit;
  GetWindowRect(GetDlgItem(dialog, 3), &edit);
  // Three pixels in from the lower right corner is past the border and clear of the short text at
  // the left.
  EXPECT_EQ(ScreenPixel(edit.right - 3, edit.bottom - 3), RGB(255, 255, 255)) << "edit background";
  RECT r;
  GetWindowRect(dialog, &r);
  EXPECT_EQ(ScreenPixel(r.right - 2, r.bottom - 2), GetSysColor(COLOR_BTNFACE)) << "dialog face";
  // The process id keeps test programs that run at the same time from writing the same file.
  auto path = std::filesystem::temp_directory_path() / ("dialog-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(SaveWindowPng(dialog, path.string()));
  HBITMAP png = GdiLoadImageFile(path.string());
  ASSERT_TRUE(png);
  BITMAP bm{};
  GetObjectW(png, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, r.right - r.left);
  DeleteObject(png);
  std::filesystem::remove(path);
  // Not made through Make, so TearDown does not know this window.
  DestroyWindow(dialog);
}

}  // namespace

namespace {

TEST_F(ScreenTest, UpdateLayeredWindowBlendsPremultipliedPixels) {
  HWND h = CreateWindowExW(WS_EX_LAYERED, u"Solid", u"", WS_POPUP | WS_VISIBLE, 900, 900, 4, 4, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  // A source of half-transparent red (premultiplied: 0x80 red at alpha 0x80).
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 4;
  // A negative height means the rows run from the top down.
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP source = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Alpha 0x80 with red already multiplied by it. Blending over black must add the red as it
  // stands, giving 0x80; multiplying by alpha a second time would give about 0x40.
  for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(bits)[i] = 0x80800000u;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, source);
  POINT from{0, 0};
  // A constant alpha of 255 leaves the strength to each pixel's own alpha.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Null for position and size keeps the window where it is. The picture comes from the device
  // context and not from WM_PAINT, so the pixel is read without PaintPending.
  ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, nullptr, nullptr, dc, &from, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(ScreenPixel(901, 901), RGB(0x80, 0, 0)) << "half red over black";
  // A bitmap must be selected out of its device context before it is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(source);
  DestroyWindow(h);
}

TEST_F(ScreenTest, AnimateWindowFadesInClockSteps) {
  VirtualClock clock;
  // Created hidden, since the animation is what shows it.
  HWND h = CreateWindowExW(0, u"Solid", u"", WS_POPUP, 950, 950, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(h, GWLP_USERDATA, RGB(255, 255, 255));
  std::atomic<bool> done{false};
  std::thread animate([&] {
    // The window belongs to this test's thread; animating it from another thread shows and
    // hides through sends the test thread answers below.
    done = AnimateWindow(h, 100, AW_BLEND) != FALSE;
  });
  std::vector<COLORREF> seen;
  MSG msg;
  // Ten steps of 10 ms cover the 100 ms fade. Each turn answers waiting messages, samples the
  // pixel and then moves the clock.
  for (int step = 0; step < 10 && !done; ++step) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    seen.push_back(ScreenPixel(955, 955));
    clock.Advance(10);
    // Gives the animating thread up to about 50 ms of real time to take its step, ending early
    // when it finishes or a message arrives. Peeking without removing also lets sends from that
    // thread be answered.
    for (int spin = 0; spin < 50 && !done && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) == FALSE; ++spin) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The fade may need more turns than the ten sampled ones. Joining before it is done could hang,
  // because the other thread may be waiting for a send that only this thread answers; the limit
  // keeps the loop from running for ever.
  for (int spin = 0; spin < 2000 && !done; ++spin) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  animate.join();
  PaintPending();
  EXPECT_TRUE(done);
  // White fading in over black passes through greys, so one channel strictly between 0 and 255 is
  // enough to show a partial step.
  bool between = std::any_of(seen.begin(), seen.end(), [](COLORREF c) { return GetRValue(c) > 0 && GetRValue(c) < 255; });
  EXPECT_TRUE(between) << "a step shows the window part faded in";
  EXPECT_EQ(ScreenPixel(955, 955), RGB(255, 255, 255)) << "fully shown at the end";
  EXPECT_TRUE(IsWindowVisible(h));
  DestroyWindow(h);
}

// Shown by the animation on its own thread, which sleeps through the steps and pumps nothing, a
// window and its children are painted from the first step: the message box came up as a black
// box over the page for the whole animation.
TEST_F(ScreenTest, AnimateWindowShowsThePaintedWindowNotABlackBox) {
  HWND h = CreateWindowExW(0, u"Solid", u"", WS_POPUP, 900, 900, 40, 40, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(h, GWLP_USERDATA, RGB(200, 0, 0));
  HWND child = CreateWindowExW(0, u"Solid", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, h, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(child, GWLP_USERDATA, RGB(0, 200, 0));
  // The child's colour was set after it was created visible, so it needs a fresh paint just as in
  // Make.
  InvalidateRect(child, nullptr, TRUE);
  // Nothing is pumped and PaintPending is not called before the pixels are read, so the animation
  // itself must have got both windows painted.
  ASSERT_TRUE(AnimateWindow(h, 20, AW_ACTIVATE | AW_CENTER));
  EXPECT_EQ(ScreenPixel(930, 930), RGB(200, 0, 0)) << "the window's own face";
  EXPECT_EQ(ScreenPixel(905, 905), RGB(0, 200, 0)) << "its child's face";
  DestroyWindow(h);
}

// A window covering the whole screen hides everything below it, and what lies above still shows;
// once it is faded or hidden the windows below show again.
TEST_F(ScreenTest, AWindowCoveringTheScreenHidesWhatLiesBelow) {
  const INT width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  Make(RGB(200, 0, 0), {0, 0, 100, 100});
  // Hangs 5 pixels over each edge, so the screen is covered without the window matching its size
  // exactly.
  HWND cover = Make(RGB(0, 0, 200), {-5, -5, width + 5, height + 5}, WS_EX_LAYERED);
  Make(RGB(0, 200, 0), {10, 10, 30, 30});
  SetLayeredWindowAttributes(cover, 0, 255, LWA_ALPHA);
  SetWindowLongPtrW(cover, GWL_EXSTYLE, 0);  // opaque again, plain
  PaintPending();
  struct Case {
    INT x, y;
    COLORREF expected;
    const char* what;
  } cases[] = {
      {50, 50, RGB(0, 0, 200), "the covering window over the one below"},
      {width - 1, height - 1, RGB(0, 0, 200), "the covering window at the far corner"},
      {15, 15, RGB(0, 200, 0), "the window above it"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenPixel(c.x, c.y), c.expected) << c.what;
  SetWindowLongPtrW(cover, GWL_EXSTYLE, WS_EX_LAYERED);
  // Alpha 0 leaves the window visible to the system but adds nothing to the picture. The pixels
  // are read without painting again: composing from what the windows last painted must be enough.
  SetLayeredWindowAttributes(cover, 0, 0, LWA_ALPHA);
  EXPECT_EQ(ScreenPixel(50, 50), RGB(200, 0, 0)) << "faded out: the window below shows";
  EXPECT_EQ(ScreenPixel(500, 500), RGB(0, 0, 0)) << "faded out: the empty screen shows black";
  // Without the layered style the alpha no longer counts, so the window is opaque again.
  SetWindowLongPtrW(cover, GWL_EXSTYLE, 0);
  EXPECT_EQ(ScreenPixel(500, 500), RGB(0, 0, 200));
  ShowWindow(cover, SW_HIDE);
  EXPECT_EQ(ScreenPixel(50, 50), RGB(200, 0, 0)) << "hidden: the window below shows";
  EXPECT_EQ(ScreenPixel(500, 500), RGB(0, 0, 0)) << "hidden: the empty screen shows black";
}

// The presenter sleeps until the screen may look different: every change of what shows asks
// for a present, and reading the screen or painting nothing does not.
TEST_F(ScreenTest, ThePresenterIsAskedOnlyWhenTheScreenChanges) {
  // Static because the steps are plain function pointers, whose lambdas can't capture a local
  // variable.
  static HWND window = nullptr;
  window = Make(RGB(0, 90, 0), {1000, 0, 1100, 100}, WS_EX_LAYERED);
  SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
  // Clears the paint still due from making the window; otherwise the first step, which expects
  // nothing to paint, would ask for a present.
  PaintPending();
  ASSERT_TRUE(CreateCaret(window, nullptr, 2, 10));
  std::atomic<int> asked{0};
  ScreenPresenter presenter{[](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &asked};
  SetScreenPresenter(&presenter);
  struct Step {
    const char* what;
    void (*act)();
    bool asks;
  };
  // The order matters, since the steps share one window and its caret: it is shown again after
  // being hidden, and the region keeps the corner where the caret then moves.
  static const Step kSteps[] = {
      {"nothing waits to be painted", [] { PaintPending(); }, false},
      {"reading the screen", [] { (void)ScreenPixel(1010, 10); }, false},
      {"asking a window's place", [] { RECT rc; GetWindowRect(window, &rc); }, false},
      {"a window painted again", [] { InvalidateRect(window, nullptr, TRUE); PaintPending(); }, true},
      {"drawing through the window's DC",
       [] {
         HDC dc = GetDC(window);
         SetPixel(dc, 1, 1, RGB(255, 0, 0));
         ReleaseDC(window, dc);
       },
       true},
      {"a window moved without a repaint",
       [] { SetWindowPos(window, nullptr, 1010, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW); }, true},
      {"a window hidden", [] { ShowWindow(window, SW_HIDE); }, true},
      {"a window shown", [] { ShowWindow(window, SW_SHOWNA); }, true},
      {"a window faded", [] { SetLayeredWindowAttributes(window, 0, 128, LWA_ALPHA); }, true},
      {"a window's region", [] { SetWindowRgn(window, CreateRectRgn(0, 0, 50, 50), FALSE); }, true},
      {"the caret moved", [] { SetCaretPos(3, 3); }, true},
      {"the caret hidden", [] { HideCaret(window); }, true},
  };
  for (const Step& step : kSteps) {
    asked = 0;
    step.act();
    if (step.asks) {
      // Checks for at least one request and not an exact count, as one act may change the screen
      // more than once.
      EXPECT_GT(asked.load(), 0) << step.what;
    } else {
      EXPECT_EQ(asked.load(), 0) << step.what;
    }
  }
  DestroyCaret();
  asked = 0;
  HWND gone = window;
  // Destroyed by hand to count its requests, so it is taken off the list first or TearDown would
  // destroy it a second time.
  made_.erase(std::remove(made_.begin(), made_.end(), gone), made_.end());
  DestroyWindow(gone);
  EXPECT_GT(asked.load(), 0) << "a window destroyed";
  // The presenter and its counter are locals, so they must be detached before the test returns.
  SetScreenPresenter(nullptr);
  asked = 0;
  HWND after = Make(RGB(1, 2, 3), {1000, 0, 1010, 10});
  PaintPending();
  EXPECT_EQ(asked.load(), 0) << "a presenter taken away is asked nothing";
  (void)after;
}

}  // namespace
