// Internal to the window system: the window table, classes and per-thread queues. Callers use
// the public headers (window.h, message.h, input.h, paint.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/user_types.h"
#include "platform/win32/clock.h"

namespace user {

struct WindowClass {
  std::u16string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  INT clsExtra = 0;
  INT wndExtra = 0;
  HINSTANCE instance = nullptr;
  void* background = nullptr;
  bool global = false;  // CS_GLOBALCLASS or a system class
  int windows = 0;      // live windows of the class
  std::vector<uint8_t> extra;
};

struct ThreadQueue;

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  RECT rect{};  // in the parent's client coordinates; screen coordinates for top-level windows
  HWND parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, top first
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<uint8_t> extra;
  bool destroying = false;
  bool created = false;
  bool minimized = false;
  bool maximized = false;
  RECT normalRect{};
  // Update region kept as its bounding box.
  RECT update{};
  bool erase = false;
  bool internalPaint = false;
  // Layered attributes.
  DWORD layeredFlags = 0;
  DWORD colorKey = 0;
  BYTE alpha = 255;
  bool perPixelAlpha = false;  // set by UpdateLayeredWindow with AC_SRC_ALPHA
  std::vector<RECT> region;    // window region in window coordinates; empty = none
  bool hitTransparent = false; // group boxes and labels let the click through to their parent
  void* font = nullptr;        // WM_SETFONT of controls without their own store
  // A top-level window's surface (a 32-bit top-down DIB section, an HBITMAP) that it and its
  // children paint on; replaced when the window's size changes.
  void* surface = nullptr;
  INT surfaceWidth = 0;
  INT surfaceHeight = 0;
};

struct SendRecord {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;     // written under the sender's queue mutex
  bool replied = false;  // ReplyMessage already answered
  bool notify = false;   // no one waits (SendNotifyMessage)
  std::shared_ptr<ThreadQueue> sender;
  std::shared_ptr<void> marshalled;  // what lParam points to when the send owns it
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
};

struct ThreadQueue {
  DWORD threadId = 0;
  ClockCondition condition;  // its mutex guards everything below
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SendRecord>> sends;
  std::vector<Timer> timers;
  bool quit = false;
  INT quitCode = 0;
  bool alive = true;
  std::atomic<int> paintCount{0};  // windows of this thread with something to paint
  // Being handled on this thread now (innermost last), for ReplyMessage and InSendMessage.
  std::vector<std::shared_ptr<SendRecord>> handling;
  LONG lastTime = 0;
  POINT lastPos{};
  // Key state as of the input message this thread took last (GetKeyState), owned by the thread.
  BYTE keys[256] = {};
  // Hover tracking (TrackMouseEvent).
  HWND hoverWindow = nullptr;
  uint64_t hoverDue = kClockForever;
};

// The table mutex guards every Window and WindowClass; never call a window procedure with it held.
std::mutex& TableMutex();
// With the table mutex held: the live window behind a handle, or null.
Window* Lookup(HWND hwnd);
HWND DesktopHandle();
// With the table mutex held: iterate over every live window.
void ForEachWindow(const std::function<void(Window&)>& visit);
// The calling thread's queue (made on first use).
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);
// Calls the window procedure on this thread; 0 for a stale handle.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts to the window's thread; false for a stale window or a dead thread.
bool PostTo(HWND hwnd, const MSG& msg);
// The window a posted key message names while it waits: the key goes to the focus as the
// thread takes it (else the active window), so keys pressed ahead of a focus change, or of
// the focused window's end, reach the window focused by then, in their order.
inline const HWND kKeyFocusWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(-4));
// Where a key taken now goes: the focus, else the active window; null for neither.
HWND KeyTarget();
// With the table mutex held: the window's rectangle in screen coordinates.
RECT ScreenRectLocked(const Window& window);
// With the table mutex held: whether the window and all its ancestors are visible.
bool IsShownLocked(const Window& window);
// With the table mutex held: marks an area (window coordinates) to paint, on the window and
// the children it covers.
void InvalidateLocked(Window& window, const RECT* area, bool erase);
// Drops the window's pending paint (a child being hidden: it paints again when shown).
void DropUpdateLocked(Window& window);
// Focus, capture and activation bookkeeping when a window goes away (input.cpp).
void ForgetInputWindow(HWND hwnd);
// With the queue's mutex held: the thread's key state after it takes (or drops) `msg`.
void TrackKeyState(ThreadQueue& queue, const MSG& msg);
// Whether the active keyboard layout's right Alt key is AltGr (keyboard_layout.cpp).
bool ActiveLayoutHasAltGr();
// Screen size: CORVEXA_SCREEN, else the display the presenter shows on, else 1920x1080.
SIZE ScreenSize();
// Tells the presenter that what the screen shows may have changed (painting ended, a window moved,
// showed, hid or changed its look). Takes no lock the caller may hold.
void NoteScreenChanged();

}  // namespace user
