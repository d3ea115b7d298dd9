// Composing the visible top-level windows into the screen surface.
#include "platform/user/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/user/window_table.h"

namespace user {
// Per its name and its call sites, this runs with the table mutex already held: both ComposeLocked
// and SaveWindowPng lock TableMutex() before reaching it.
HBITMAP ComposeSurfaceLocked(Window& top);
void InvertCaretsLocked(const Window& top, uint32_t* bits, INT width, INT height, POINT at);
}

using namespace user;

namespace {

// Where both locks are needed, `mutex` is taken first and the window table's mutex second, as
// ComposeScreen and ComposeScreenInto do through ComposeLocked. Taking them the other way round
// could deadlock.
struct ScreenState {
  std::mutex mutex;
  HBITMAP surface = nullptr;
  // The hook has its own lock: a painter must not wait for a compose in progress.
  std::mutex presenterMutex;
  ScreenPresenter presenter{nullptr, nullptr};
};

// The state is allocated once and not deleted, so its mutexes stay usable by threads that still
// run while static objects are destroyed at exit.
ScreenState& TheScreen() {
  static auto* screen = new ScreenState;
  return *screen;
}

struct Pixels {
  uint32_t* bits = nullptr;
  INT width = 0, height = 0;
};

// GetObjectW fills a whole DIBSECTION for a DIB section and just the leading BITMAP for other
// bitmaps, hence the smaller size as the limit. A bitmap without directly readable bits yields an
// empty Pixels, which callers test through `bits`. The height may be negative for a top-down
// bitmap, so its absolute value is kept. Depth is not checked: callers index the result as 32-bit
// pixels.
Pixels PixelsOf(HBITMAP bitmap) {
  DIBSECTION ds{};
  if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) < static_cast<int>(sizeof(BITMAP)) || !ds.dsBm.bmBits) return {};
  return Pixels{static_cast<uint32_t*>(ds.dsBm.bmBits), ds.dsBm.bmWidth, std::abs(ds.dsBm.bmHeight)};
}

// Worked through for one channel: s = 200, d = 100, alpha = 128 gives (25600 + 12700 + 127) / 255
// = 150.
inline uint32_t Blend(uint32_t src, uint32_t dst, uint32_t alpha) {
  // x·a/255 to nearest, the drawing layer's rule.
  auto mix = [&](int shift) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    return ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
  };
  return mix(0) | mix(8) | mix(16) | 0xFF000000u;
}

// The source channels already carry their own alpha, so they are scaled by the constant alone,
// while the destination is scaled by what the combined alpha leaves. With source alpha 128,
// channel 100, constant 255 and destination 200: 100 + (200 * 127 + 127) / 255 = 200. The cap at
// 255 stops a channel larger than its alpha from spilling into the next one.
inline uint32_t OverPremultiplied(uint32_t src, uint32_t dst, uint32_t constant) {
  uint32_t a = (((src >> 24) & 0xFF) * constant + 127) / 255;
  auto mix = [&](int shift) {
    uint32_t s = (((src >> shift) & 0xFF) * constant + 127) / 255, d = (dst >> shift) & 0xFF;
    return std::min<uint32_t>(255, s + (d * (255 - a) + 127) / 255) << shift;
  };
  return mix(0) | mix(8) | mix(16) | 0xFF000000u;
}

// Lays one top-level window over `screen` (with the table mutex held), span by span: whole
// rows of an opaque window are copies; keys and alpha go pixel by pixel.
void LayWindowLocked(Window& w, Pixels screen, POINT at) {
  Pixels src = PixelsOf(ComposeSurfaceLocked(w));
  if (!src.bits) return;
  bool layered = w.exStyle & WS_EX_LAYERED;
  bool keyed = layered && (w.layeredFlags & LWA_COLORKEY);
  uint32_t alpha = layered && (w.layeredFlags & LWA_ALPHA) ? w.alpha : 255;
  // Zero constant alpha adds nothing to the screen, so the pixel loops are skipped.
  if (alpha == 0 && !w.perPixelAlpha) return;
  bool plain = !keyed && alpha == 255 && !w.perPixelAlpha;
  // COLORREF 0x00BBGGRR against BGRA pixels read as 0xAARRGGBB.
  uint32_t key = ((w.colorKey & 0xFF) << 16) | (w.colorKey & 0xFF00) | ((w.colorKey >> 16) & 0xFF);
  // The limits are in window coordinates, cut to both the window's surface and the screen. A
  // 200-wide window at x = -50 on a 1920-wide screen gives xMin = 50 and xMax = 200, so its column
  // 50 lands on screen column 0.
  INT xMin = std::max<INT>(0, -at.x), xMax = std::min<INT>(src.width, screen.width - at.x);
  INT yMin = std::max<INT>(0, -at.y), yMax = std::min<INT>(src.height, screen.height - at.y);
  std::vector<RECT> whole{RECT{xMin, yMin, xMax, yMax}};
  // An empty region list means the window has no region and shows whole, not that it shows
  // nothing. Region rectangles are relative to the window's corner.
  const std::vector<RECT>& parts = w.region.empty() ? whole : w.region;
  for (const RECT& part : parts) {
    INT x0 = std::max<INT>(part.left, xMin), x1 = std::min<INT>(part.right, xMax);
    INT y0 = std::max<INT>(part.top, yMin), y1 = std::min<INT>(part.bottom, yMax);
    // An empty span must stop here: x1 - x0 is cast to size_t for memcpy, and a negative width
    // would become a huge count. Empty row ranges simply end the loop below.
    if (x0 >= x1) continue;
    for (INT y = y0; y < y1; ++y) {
      const uint32_t* s = src.bits + static_cast<size_t>(y) * static_cast<size_t>(src.width) + static_cast<size_t>(x0);
      uint32_t* d = screen.bits + static_cast<size_t>(y + at.y) * static_cast<size_t>(screen.width) +
                    static_cast<size_t>(x0 + at.x);
      if (plain) {
        std::memcpy(d, s, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
        continue;
      }
      for (INT x = 0; x < x1 - x0; ++x) {
        uint32_t p = s[x];
        // The top byte is masked off because the key has none: RGB(255, 0, 0), stored as
        // 0x000000FF, was turned into 0x00FF0000 to match a pixel read this way.
        if (keyed && (p & 0xFFFFFF) == key) continue;
        if (w.perPixelAlpha) d[x] = OverPremultiplied(p, d[x], alpha);
        else if (alpha == 255) d[x] = p | 0xFF000000u;
        else d[x] = Blend(p, d[x], alpha);
      }
    }
  }
}

// Call with the screen mutex held, since it may replace the surface.
HBITMAP ScreenSurfaceLocked() {
  ScreenState& state = TheScreen();
  SIZE size = ScreenSize();
  if (state.surface) {
    // The display's size may come after the first picture; a screen DC may still hold the old
    // surface, so it is left alone rather than deleted (this happens once, at start).
    BITMAP bm{};
    if (GetObjectW(state.surface, sizeof bm, &bm) && (bm.bmWidth != size.cx || std::abs(bm.bmHeight) != size.cy))
      state.surface = nullptr;
  }
  if (!state.surface) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes row 0 the top row, which the row arithmetic throughout this code
    // relies on.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // If creation fails the surface stays null and the next compose tries again.
    state.surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    GdiSetScreenSurface(state.surface);
  }
  return state.surface;
}

}  // namespace

bool IsHeadless() {
  // Just the exact value "1" counts; an unset variable or any other text gives false.
  const char* value = std::getenv("CORVEXA_HEADLESS");
  return value && std::strcmp(value, "1") == 0;
}

// The message filter is WM_PAINT at both ends, so posted input and other queued messages stay in
// the queue for the program's own loop.
void PaintPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
}

// A shown window whose own opaque pixels cover the whole screen: what lies below never shows.
bool CoversScreenLocked(Window& w, const Pixels& screen) {
  // Layered windows and windows with a region are ruled out because what lies below may show
  // through them. These cheap tests come first, so a surface is composed just for real candidates.
  if (!(w.style & WS_VISIBLE) || w.minimized || (w.exStyle & WS_EX_LAYERED) || !w.region.empty()) return false;
  if (w.rect.left > 0 || w.rect.top > 0 || w.rect.right < screen.width || w.rect.bottom < screen.height) return false;
  Pixels own = PixelsOf(ComposeSurfaceLocked(w));
  // The surface may differ in size from the window's rectangle, so its real pixels are measured
  // too. With rect.left = -10 and a 1930-wide surface, 1920 columns reach the screen, just enough
  // for a width of 1920.
  return own.bits && own.width + w.rect.left >= screen.width && own.height + w.rect.top >= screen.height;
}

namespace {

// The shown top-level windows laid bottom to top over `screen`; with the screen mutex held.
void ComposeLocked(Pixels screen) {
  // Held for the whole pass, so the z-order, the rectangles and the window surfaces cannot change
  // under it.
  std::lock_guard<std::mutex> lock(TableMutex());
  Window* desktop = Lookup(DesktopHandle());
  // Children are kept top first: lay them from the back, starting at the topmost one that covers
  // the screen (a full-screen picture), so nothing is drawn only to be drawn over.
  const std::vector<HWND>& children = desktop->children;
  // children.size() stands for "no covering window found" and also ends the search loop.
  size_t lowest = children.size();
  for (size_t i = 0; i < children.size() && lowest == children.size(); ++i) {
    Window* w = Lookup(children[i]);
    if (w && CoversScreenLocked(*w, screen)) lowest = i;
  }
  // The black background is needed only when no window covers the screen. With no children at all
  // the function ends here, as --lowest would wrap below zero.
  if (lowest == children.size()) {
    std::fill(screen.bits, screen.bits + static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height),
              0xFF000000u);
    if (lowest == 0) return;
    --lowest;
  }
  // Counts down safely with an unsigned index: lowest = 2 visits 2, 1, 0 and then stops.
  for (size_t i = lowest + 1; i-- > 0;) {
    Window* w = Lookup(children[i]);
    if (!w || !(w->style & WS_VISIBLE) || w->minimized) continue;
    LayWindowLocked(*w, screen, POINT{w->rect.left, w->rect.top});
    // Carets are inverted right after their own window is laid, so windows higher in the z-order
    // still cover them.
    InvertCaretsLocked(*w, screen.bits, screen.width, screen.height, POINT{w->rect.left, w->rect.top});
  }
}

}  // namespace

// The surface stays owned by the screen state: callers must not delete it, and a later compose
// overwrites its pixels. Null means it could not be created.
HBITMAP ComposeScreen() {
  std::lock_guard<std::mutex> screenLock(TheScreen().mutex);
  HBITMAP surface = ScreenSurfaceLocked();
  Pixels screen = PixelsOf(surface);
  if (!screen.bits) return nullptr;
  ComposeLocked(screen);
  return surface;
}

bool ComposeScreenInto(void* bits, INT rowBytes, INT width, INT height) {
  const SIZE size = ScreenSize();
  // ComposeLocked steps from row to row by width alone, so padded rows cannot be accepted: a
  // 1920-wide frame must have exactly 7680 bytes per row.
  if (!bits || width != size.cx || height != size.cy || rowBytes != width * 4) return false;
  std::lock_guard<std::mutex> screenLock(TheScreen().mutex);
  ComposeLocked(Pixels{static_cast<uint32_t*>(bits), width, height});
  return true;
}

COLORREF ScreenPixel(INT x, INT y) {
  HBITMAP surface = ComposeScreen();
  Pixels p = PixelsOf(surface);
  if (!p.bits || x < 0 || y < 0 || x >= p.width || y >= p.height) return CLR_INVALID;
  uint32_t v = p.bits[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
  // The pixel holds red in bits 16 to 23 while COLORREF holds it lowest: 0xFF102030 gives
  // RGB(0x10, 0x20, 0x30).
  return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

bool SaveScreenPng(const std::string& path) {
  HBITMAP surface = ComposeScreen();
  // Locked only after ComposeScreen has returned, since that takes the same non-recursive mutex.
  // Holding it while saving keeps another compose from changing the picture halfway.
  std::lock_guard<std::mutex> screenLock(TheScreen().mutex);
  return surface && GdiSavePng(surface, path, false, PngEffort::Quick);
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
  // Pixels are kept per top-level window, so a child is pictured by cutting its rectangle out of
  // its root's surface.
  HWND top = GetAncestor(hwnd, GA_ROOT);
  RECT rc;
  if (!top || !GetWindowRect(hwnd, &rc)) return false;
  RECT topRect;
  GetWindowRect(top, &topRect);
  INT width = rc.right - rc.left, height = rc.bottom - rc.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // At least 1 by 1, because a DIB section cannot have a zero side.
  info.bmiHeader.biWidth = std::max(1, width);
  info.bmiHeader.biHeight = -std::max(1, height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP out = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  Pixels dst = PixelsOf(out);
  {
    // This block ends before the PNG is written, so the slow encoding does not hold up the window
    // table.
    std::lock_guard<std::mutex> lock(TableMutex());
    Window* w = Lookup(top);
    if (w && dst.bits) {
      std::fill(dst.bits, dst.bits + static_cast<size_t>(dst.width) * static_cast<size_t>(dst.height), 0xFF000000u);
      // The window alone, without its layered effects: a picture of what it paints.
      Pixels src = PixelsOf(ComposeSurfaceLocked(*w));
      for (INT y = 0; y < dst.height && src.bits; ++y) {
        // Output rows are mapped into the root's surface: a child 30 pixels below the root's top
        // reads row 30 for y = 0. Parts outside that surface keep the black fill.
        INT sy = rc.top - topRect.top + y;
        if (sy < 0 || sy >= src.height) continue;
        for (INT x = 0; x < dst.width; ++x) {
          INT sx = rc.left - topRect.left + x;
          if (sx < 0 || sx >= src.width) continue;
          dst.bits[static_cast<size_t>(y) * static_cast<size_t>(dst.width) + static_cast<size_t>(x)] =
              src.bits[static_cast<size_t>(sy) * static_cast<size_t>(src.width) + static_cast<size_t>(sx)] | 0xFF000000u;
        }
      }
      // The offset is the root's corner as seen from the output picture, so it is zero or negative
      // for a child inside its root.
      InvertCaretsLocked(*w, dst.bits, dst.width, dst.height, POINT{topRect.left - rc.left, topRect.top - rc.top});
    }
  }
  bool ok = out && GdiSavePng(out, path, false, PngEffort::Quick);
  if (out) DeleteObject(out);
  return ok;
}

// The struct is copied, so the caller's own may go away, but `context` must stay valid until
// another presenter or null is set.
void SetScreenPresenter(const ScreenPresenter* presenter) {
  std::lock_guard<std::mutex> lock(TheScreen().presenterMutex);
  TheScreen().presenter = presenter ? *presenter : ScreenPresenter{nullptr, nullptr};
}

void RaiseScreen() {
  ScreenState& state = TheScreen();
  // The lock is held during the callback, so once SetScreenPresenter returns, no call to the old
  // presenter is still running. The callback must therefore not call SetScreenPresenter,
  // RaiseScreen or NoteScreenChanged itself, which would lock the same mutex twice.
  std::lock_guard<std::mutex> lock(state.presenterMutex);
  if (state.presenter.raise) state.presenter.raise(state.presenter.context);
}

void user::NoteScreenChanged() {
  ScreenState& state = TheScreen();
  // Same rule as in RaiseScreen: the callback runs under the presenter lock, not the screen mutex,
  // so a notice does not wait for a compose.
  std::lock_guard<std::mutex> lock(state.presenterMutex);
  if (state.presenter.screenChanged) state.presenter.screenChanged(state.presenter.context);
}
