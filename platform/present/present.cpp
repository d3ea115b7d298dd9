// SDL2 presenter: its thread owns every SDL call (window, events, texture).
#include "platform/present/present.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

std::atomic<bool> g_running{false};
std::atomic<bool> g_stop{false};
std::thread g_thread;

// US layout: SDL key codes to virtual keys.
WORD VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<WORD>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WORD>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WORD>(VK_F1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
  }
  return 0;
}

HWND MainWindow();

// The media keys a keyboard or remote sends become app commands to the main window, as the
// platform's shell hook makes them (WM_APPCOMMAND, the command in the high word of lParam).
struct MediaKey {
  SDL_Keycode key;
  SHORT command;
};
constexpr MediaKey kMediaKeys[] = {
    {SDLK_AC_BACK, 1},      {SDLK_AUDIOMUTE, 8},      {SDLK_VOLUMEDOWN, 9},         {SDLK_VOLUMEUP, 10},
    {SDLK_AUDIONEXT, 11},   {SDLK_AUDIOPREV, 12},     {SDLK_AUDIOSTOP, 13},         {SDLK_AUDIOPLAY, 14},
    {SDLK_AUDIOREWIND, 50}, {SDLK_AUDIOFASTFORWARD, 49},
};

bool FeedMediaKey(const SDL_Event& e) {
  for (const MediaKey& media : kMediaKeys) {
    if (media.key != e.key.keysym.sym) continue;
    if (e.type == SDL_KEYDOWN) {
      if (HWND main = MainWindow()) {
        PostMessageW(main, WM_APPCOMMAND, reinterpret_cast<WPARAM>(main),
                     static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(media.command)) << 16));
      }
    }
    return true;
  }
  return false;
}

void Feed(const SDL_Event& e) {
  INPUT in{};
  switch (e.type) {
    case SDL_MOUSEMOTION:
      SetCursorPos(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      SetCursorPos(e.button.x, e.button.y);
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      in.type = INPUT_MOUSE;
      if (e.button.button == SDL_BUTTON_LEFT) in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
      else if (e.button.button == SDL_BUTTON_RIGHT) in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
      else if (e.button.button == SDL_BUTTON_MIDDLE) in.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
      else return;
      SendInput(1, &in, sizeof in);
      break;
    }
    case SDL_MOUSEWHEEL:
      in.type = INPUT_MOUSE;
      in.mi.dwFlags = MOUSEEVENTF_WHEEL;
      in.mi.mouseData = static_cast<DWORD>(e.wheel.y * WHEEL_DELTA);
      SendInput(1, &in, sizeof in);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (FeedMediaKey(e)) return;
      WORD vk = VirtualKeyOf(e.key.keysym.sym);
      if (!vk) return;
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
      in.ki.wScan = static_cast<WORD>(e.key.keysym.scancode);
      in.ki.dwFlags = e.type == SDL_KEYUP ? KEYEVENTF_KEYUP : 0;
      SendInput(1, &in, sizeof in);
      break;
    }
  }
}

// The program's main window: the lowest shown top-level window without an owner.
HWND MainWindow() {
  HWND main = nullptr;
  EnumWindows(
      [](HWND w, LPARAM found) -> BOOL {
        if (IsWindowVisible(w) && !GetWindow(w, GW_OWNER)) *reinterpret_cast<HWND*>(found) = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&main));
  return main;
}

// The desktop knows the program by its main window: its class becomes the SDL window's WM_CLASS
// and its text the title, so other programs find it as they would find that window.
void NameAfterMainWindow(SDL_Window* window, std::u16string& named) {
  HWND main = MainWindow();
  if (!main) return;
  char16_t className[256] = {}, title[256] = {};
  GetClassNameW(main, className, 256);
  // The text is the window's own answer: a busy window thread must not hold up the screen.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(main, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG, 100, &length))
    return;
  std::u16string name = std::u16string(className) + u'\n' + title;
  if (name == named) return;
  named = name;
  std::string utf8Title = Utf16ToUtf8(title), utf8Class = Utf16ToUtf8(className);
  SDL_SetWindowTitle(window, utf8Title.c_str());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XClassHint hint{utf8Class.data(), utf8Class.data()};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    XFlush(info.info.x11.display);
  }
}

// Set when the screen may have changed; one wake-up event stands for any number of changes.
std::atomic<bool> g_changed{true};
std::atomic<unsigned long long> g_presented{0};
// Changes the window system reported, and how many of them the screen last presented holds.
std::atomic<unsigned long long> g_changes{0};
std::atomic<unsigned long long> g_changesShown{0};
std::atomic<Uint32> g_wakeEvent{0};

// SDL's dummy and offscreen drivers have no event source to sleep on, and SDL waits on them by
// polling every millisecond; they bring no input either, so there the presenter sleeps on this.
std::mutex g_wakeLock;
std::condition_variable g_wakeSignal;
bool g_woken = false;

void Wake() {
  SDL_Event wake{};
  wake.type = g_wakeEvent;
  if (wake.type) SDL_PushEvent(&wake);
  {
    std::lock_guard lock(g_wakeLock);
    g_woken = true;
  }
  g_wakeSignal.notify_one();
}

bool WithoutEventSource() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// Input, a change of the screen, or the timeout.
bool WaitForEvent(SDL_Event* e, int timeoutMs, bool ownSignal) {
  if (!ownSignal) return SDL_WaitEventTimeout(e, timeoutMs) != 0;
  {
    std::unique_lock lock(g_wakeLock);
    g_wakeSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_woken; });
    g_woken = false;
  }
  return SDL_PollEvent(e) != 0;
}

void ScreenChanged(void*) {
  // Counted before the flag: a compose that clears the flag after this reads the count with it.
  ++g_changes;
  if (!g_changed.exchange(true)) Wake();
}

// Another start of the program asked for this one: SDL's window comes to the front on its thread.
std::atomic<bool> g_raise{false};
void Raise(void*) {
  g_raise = true;
  Wake();
}

// SDL's window needs its pixels again (the desktop lost them or the size changed).
bool ShowsAgain(Uint8 event) {
  return event == SDL_WINDOWEVENT_EXPOSED || event == SDL_WINDOWEVENT_SHOWN || event == SDL_WINDOWEVENT_RESTORED ||
         event == SDL_WINDOWEVENT_RESIZED || event == SDL_WINDOWEVENT_SIZE_CHANGED;
}

void Run(SDL_Window* window) {
  std::u16string named;
  INT width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window, &windowWidth, &windowHeight);
  // A window of the screen's size takes the screen straight into its own pixels: one copy, no
  // texture. A screen larger than the window is scaled down by SDL's software renderer with its
  // shape kept; SDL maps the mouse back.
  const bool direct = windowWidth == width && windowHeight == height;
  SDL_Renderer* renderer = direct ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer) SDL_RenderSetLogicalSize(renderer, width, height);
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height)
               : nullptr;
  Uint32 wakeEvent = SDL_RegisterEvents(1);
  g_wakeEvent = wakeEvent == static_cast<Uint32>(-1) ? 0 : wakeEvent;
  g_changed = true;
  ScreenPresenter presenter{ScreenChanged, nullptr, Raise};
  SetScreenPresenter(&presenter);
  bool quitting = false;
  Uint32 lastNamed = 0;
  bool cursorShown = true;
  const bool ownSignal = WithoutEventSource();
  while (!g_stop && (direct || texture)) {
    // Sleeps until input, a change of the screen or a half-second tick for the title and a stop.
    SDL_Event e;
    bool got = WaitForEvent(&e, g_wakeEvent || ownSignal ? 500 : 16, ownSignal);
    while (got) {
      if (e.type == SDL_QUIT) quitting = true;
      else if (e.type == SDL_WINDOWEVENT) g_changed = g_changed || ShowsAgain(e.window.event);
      else if (e.type != g_wakeEvent) Feed(e);
      got = SDL_PollEvent(&e);
    }
    // Ctrl-C, SIGTERM and the window's close button: the program's main window is asked to
    // close (once there is one), so the program ends as from its own Close; the screen stays
    // up until then.
    if (quitting) {
      if (HWND main = MainWindow()) {
        PostMessageW(main, WM_CLOSE, 0, 0);
        quitting = false;
      }
    }
    // The cursor follows the window system's display count.
    if (IsCursorShown() != cursorShown) {
      cursorShown = !cursorShown;
      SDL_ShowCursor(cursorShown ? SDL_ENABLE : SDL_DISABLE);
    }
    if (g_raise.exchange(false)) {
      SDL_RestoreWindow(window);
      SDL_RaiseWindow(window);
      g_changed = true;
    }
    if (SDL_GetTicks() - lastNamed >= 500) {
      lastNamed = SDL_GetTicks();
      NameAfterMainWindow(window, named);
    }
    if (!g_changed.exchange(false)) continue;
    // Every change counted by now was drawn before it was counted: this compose holds it.
    const unsigned long long changes = g_changes;
    if (direct) {
      // The window's frame as SDL keeps it (asked again each time: SDL makes it anew when it
      // must). Our BGRA pixels are XRGB8888 in memory order on little-endian machines, the unused
      // alpha byte the frame's X: the screen is composed straight into the frame.
      SDL_Surface* frame = SDL_GetWindowSurface(window);
      if (!frame || frame->w != width || frame->h != height || SDL_MUSTLOCK(frame)) continue;
      const Uint32 format = frame->format->format;
      bool composed = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
                      ComposeScreenInto(frame->pixels, frame->pitch, width, height);
      if (!composed) {
        HBITMAP screen = ComposeScreen();
        DIBSECTION ds{};
        composed = screen && GetObjectW(screen, sizeof ds, &ds) && ds.dsBm.bmBits &&
                   SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, ds.dsBm.bmBits, ds.dsBm.bmWidthBytes,
                                     format, frame->pixels, frame->pitch) == 0;
      }
      if (composed && SDL_UpdateWindowSurface(window) == 0) {
        g_changesShown = changes;
        ++g_presented;
      }
    } else {
      HBITMAP screen = ComposeScreen();
      DIBSECTION ds{};
      if (!screen || !GetObjectW(screen, sizeof ds, &ds) || !ds.dsBm.bmBits) continue;
      SDL_UpdateTexture(texture, nullptr, ds.dsBm.bmBits, ds.dsBm.bmWidthBytes);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      g_changesShown = changes;
      ++g_presented;
    }
  }
  SetScreenPresenter(nullptr);
  g_wakeEvent = 0;
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  g_running = false;
}

}  // namespace

SIZE FitInside(INT width, INT height, INT areaWidth, INT areaHeight) {
  if (width <= 0 || height <= 0) return SIZE{0, 0};
  if (areaWidth <= 0 || areaHeight <= 0 || (width <= areaWidth && height <= areaHeight)) return SIZE{width, height};
  int64_t w = areaWidth, h = int64_t{areaWidth} * height / width;
  if (h > areaHeight) {
    h = areaHeight;
    w = int64_t{areaHeight} * width / height;
  }
  return SIZE{static_cast<LONG>(std::max<int64_t>(1, w)), static_cast<LONG>(std::max<int64_t>(1, h))};
}

bool StartPresenter() {
  if (IsHeadless() || g_running) return g_running;
  std::atomic<int> opened{0};
  g_stop = false;
  g_running = true;
  g_thread = std::thread([&opened] {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      opened = -1;
      g_running = false;
      return;
    }
    // The screen is the display's size unless CORVEXA_SCREEN names one; a screen larger than the
    // display gets a window that fits it, of the screen's shape.
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) SetDisplaySize(mode.w, mode.h);
    SIZE fit = FitInside(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), mode.w, mode.h);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Our renderer is SDL's software one: its window frame goes straight to X (shared memory), not
    // through an OpenGL texture, which without a GPU costs a second software rasteriser.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window =
        SDL_CreateWindow("Corvexa", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, fit.cx, fit.cy, 0);
    if (!window) {
      SDL_Quit();
      opened = -1;
      g_running = false;
      return;
    }
    opened = 1;
    Run(window);
  });
  while (opened == 0) std::this_thread::yield();
  if (opened < 0) {
    g_thread.join();
    return false;
  }
  std::atexit([] { StopPresenter(); });
  return true;
}

void StopPresenter() {
  g_stop = true;
  Wake();  // from its wait for events
  if (!g_thread.joinable()) return;
  // The display library may end the process from the presenter's own thread.
  if (g_thread.get_id() == std::this_thread::get_id()) g_thread.detach();
  else g_thread.join();
}

bool PresenterRunning() { return g_running; }

unsigned long long PresentedCount() { return g_presented; }

unsigned long long ScreenChangeCount() { return g_changes; }

bool ScreenChangeShown(unsigned long long change) { return g_changesShown >= change; }
