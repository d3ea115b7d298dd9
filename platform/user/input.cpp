// Focus, activation, capture, key state and input from SendInput.
#include "platform/user/input.h"

#include <algorithm>
#include <cstdlib>

#include "platform/user/keyboard_layout.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/user/remote_windows.h"
#include "platform/user/window_table.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

namespace user {
namespace {

// Inclusive limit: MouseButton tests the gap with <=, so a second press exactly 500 ms after the
// first still counts. GetDoubleClickTime reports the same value.
constexpr UINT kDoubleClickMs = 500;
constexpr UINT kHoverMs = 400;

// One instance serves all threads, and its mutex guards every field. The mutex is not recursive
// and window procedures call back into functions such as GetFocus and SetCapture, so messages are
// sent after the lock is released.
struct InputState {
  std::mutex mutex;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  POINT cursor{};
  // Indexed by virtual key. 0x80 means down now; 0x01 is the toggle bit, flipped when a key goes
  // from up to down. Mouse buttons use just 0x80.
  BYTE keys[256] = {};
  // The last button press, for double clicks.
  HWND clickWindow = nullptr;
  // Holds the button-down message, such as WM_LBUTTONDOWN, not a virtual key.
  UINT clickButton = 0;
  uint64_t clickTime = 0;
  POINT clickPos{};
  // Set when the last press completed a double click, so that a third quick press starts a new
  // pair.
  bool clickWasDouble = false;
  HWND under = nullptr;       // window under the cursor
  HWND leaveTrack = nullptr;  // TME_LEAVE asked by this window
};

// Allocated once and not freed, so threads still running while statics are destroyed can go on
// locking the mutex.
InputState& State() {
  static auto* state = new InputState;
  return *state;
}

// Keeps the low 16 bits of each coordinate. With capture a client position can be negative: x = -5
// becomes 0xFFFB, which a receiver reads back as a signed 16-bit value.
LPARAM PackPoint(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

HWND RootOf(HWND hwnd) { return hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr; }

// Takes the state mutex, so the caller must not hold it. MouseButton calls this after updating
// keys, so a left press already carries MK_LBUTTON and its release no longer does.
WPARAM MouseKeyFlags() {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  WPARAM flags = 0;
  if (s.keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (s.keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (s.keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// lParam arrives already packed in whatever coordinates the message needs, while the MSG's own
// point is the screen cursor at posting time. GetCursorPos locks the state mutex, so call this
// without it.
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  POINT cursor;
  GetCursorPos(&cursor);
  PostTo(hwnd, MSG{hwnd, message, wParam, lParam, GetTickCount(), cursor});
}

bool ClassWantsDoubleClicks(HWND hwnd) { return GetClassLongPtrW(hwnd, GCL_STYLE) & CS_DBLCLKS; }

// Records the button state first, even if no window ends up with the message, then picks a target,
// activates its top-level window, decides between single and double click, and posts. The three
// message codes let one routine serve left, right and middle buttons.
void MouseButton(UINT down, UINT up, UINT dblclk, int vk, bool pressed) {
  InputState& s = State();
  POINT cursor;
  HWND target;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    cursor = s.cursor;
    target = s.capture;
    if (pressed) s.keys[vk] |= 0x80;
    else s.keys[vk] &= static_cast<BYTE>(~0x80);
  }
  // Capture wins over the hit test, so a drag that leaves the window still delivers its release to
  // the window that captured the mouse.
  if (!target) target = WindowFromPoint(cursor);
  if (!target) return;
  // A disabled window gets no button messages unless it holds the capture.
  if (!IsWindowEnabled(target) && GetCapture() != target) return;
  if (pressed) {
    // A press activates the window's top-level window first, as a click does.
    HWND root = RootOf(target);
    // SetActiveWindow sends its messages synchronously, so activation handlers run before the
    // press is posted.
    if (root && root != GetActiveWindow() && !(GetWindowLongPtrW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
      SetActiveWindow(root);
    }
  }
  POINT local = cursor;
  ScreenToClient(target, &local);
  UINT message = pressed ? down : up;
  if (pressed) {
    uint64_t now = ClockTickMs();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Same window, same button, at most 500 ms and 2 pixels apart on each axis, measured in screen
    // coordinates. Presses on one spot at 1000, 1200, 1350 and 1500 ms come out as single, double,
    // single, double: the third is refused because clickWasDouble is still set, and the fourth
    // pairs with the third.
    bool isDouble = !s.clickWasDouble && s.clickWindow == target && s.clickButton == down &&
                    now - s.clickTime <= kDoubleClickMs && std::abs(cursor.x - s.clickPos.x) <= 2 &&
                    std::abs(cursor.y - s.clickPos.y) <= 2;
    s.clickWindow = target;
    s.clickButton = down;
    s.clickTime = now;
    s.clickPos = cursor;
    s.clickWasDouble = false;
    if (isDouble) {
      s.clickWasDouble = true;
      message = dblclk;
    }
  }
  // A class without CS_DBLCLKS gets an ordinary press instead. The click record still counts it as
  // a double.
  if (message == dblclk && !ClassWantsDoubleClicks(target)) message = down;
  PostInput(target, message, MouseKeyFlags(), PackPoint(local));
}

// Shared by SendInput and SetCursorPos. It stores the cursor, settles a pending leave request,
// posts the move to the capture window or else to the window under the cursor, and pushes back
// that window's hover deadline.
void MouseMove(POINT to) {
  InputState& s = State();
  HWND target, oldUnder, leaveTrack;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cursor = to;
    target = s.capture;
    oldUnder = s.under;
    leaveTrack = s.leaveTrack;
  }
  // Hit-tested between the two locked sections, so the window lookup runs without the state mutex.
  HWND under = WindowFromPoint(to);
  if (!target) target = under;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.under = under;
    // A leave request is good for one leave. It is dropped here before the message is posted, and
    // the window has to call TrackMouseEvent again for another. The test uses the window under the
    // cursor, so capture does not hold the leave back.
    if (leaveTrack && leaveTrack != under) s.leaveTrack = nullptr;
  }
  if (leaveTrack && leaveTrack != under) PostInput(leaveTrack, WM_MOUSELEAVE, 0, 0);
  (void)oldUnder;
  if (!target) return;
  POINT local = to;
  ScreenToClient(target, &local);
  PostInput(target, WM_MOUSEMOVE, MouseKeyFlags(), PackPoint(local));
  // Moving restarts a pending hover wait on that window.
  if (auto queue = QueueOfThread(GetWindowThreadProcessId(target, nullptr))) {
    // Hover fields belong to the target thread's queue and are guarded by that queue's mutex, not
    // by the state mutex. The notify wakes a waiting thread so that it can take up the new
    // deadline.
    std::lock_guard<std::mutex> lock(queue->condition.Mutex());
    if (queue->hoverWindow == target) {
      queue->hoverDue = ClockTickMs() + kHoverMs;
      queue->condition.NotifyAll();
    }
  }
}

// Virtual key that marks a key message as carrying a UTF-16 unit in the high word of lParam. Key
// writes that form and TranslateMessage reads it.
constexpr WORD kVkPacket = 0xE7;

// With unicode set, scan is a UTF-16 unit rather than a scan code, and the key table is left alone
// because no physical key moved.
void Key(WORD vk, WORD scan, bool up, bool unicode) {
  InputState& s = State();
  HWND target;
  bool alt;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!unicode) {
      bool wasDown = s.keys[vk] & 0x80;
      if (up) {
        s.keys[vk] &= static_cast<BYTE>(~0x80);
      } else {
        // Flips on the first press alone, so auto-repeat does not undo a toggle. Caps Lock
        // starting at 0x00 goes to 0x81 on press, stays 0x81 on repeat and drops to 0x01 on
        // release; the next press and release give 0x80 and then 0x00.
        if (!wasDown) s.keys[vk] ^= 0x01;  // toggle state
        s.keys[vk] |= 0x80;
      }
      // The generic modifier is down while either side is down, and keeps its own toggle bit. With
      // both Shift keys held, releasing the left one leaves VK_SHIFT down.
      auto merge = [&](int both, int left, int right) {
        s.keys[both] = static_cast<BYTE>((s.keys[both] & 0x01) | ((s.keys[left] | s.keys[right]) & 0x80));
      };
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) merge(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) merge(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
      if (vk == VK_LMENU || vk == VK_RMENU) merge(VK_MENU, VK_LMENU, VK_RMENU);
    }
    // Without a focus window the active window gets the keys; KeyTarget makes the same choice.
    target = s.focus ? s.focus : s.active;
    // The right Alt key of a layout with AltGr picks characters; it makes no system keys.
    const bool altGr = (s.keys[VK_RMENU] & 0x80) && ActiveLayoutHasAltGr();
    // Alt together with Ctrl does not count as a system key, since that combination can select
    // characters.
    alt = (s.keys[VK_MENU] & 0x80) && !(s.keys[VK_CONTROL] & 0x80) && !altGr;
  }
  if (!target) return;
  // The VK_MENU test is needed for the release: the key table has already been cleared by then, so
  // alt is false, yet the message must still be WM_SYSKEYUP.
  UINT message = alt || vk == VK_MENU ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  // Input without a scan code gets the layout's, as key messages always carry one.
  if (!unicode && !scan) scan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  // Repeat count 1 in the low word, scan code in bits 16 to 23. For scan code 0x1E a press gives
  // 0x001E0001, with Alt 0x201E0001, and a plain release 0xC01E0001.
  LPARAM lParam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
  if (alt) lParam |= 1 << 29;
  if (up) lParam |= static_cast<LPARAM>(0xC0000000u);
  POINT cursor;
  GetCursorPos(&cursor);
  // The target selects where the message is posted, while the message itself names
  // kKeyFocusWindow. A Unicode unit fills bits 16 to 31 completely, so that form has no room for
  // the Alt and release bits: 0x00E9 travels as 0x00E90001.
  PostTo(target, MSG{kKeyFocusWindow, message, unicode ? kVkPacket : vk,
                     unicode ? (static_cast<LPARAM>(scan) << 16) | 1 : lParam, GetTickCount(), cursor});
}

}  // namespace

// Clears each stored handle that is the window or one of its descendants, tells a lost capture
// owner, and passes activation on. Call it while the window's children are still linked to it,
// because IsChild finds them through the window tree.
void ForgetInputWindow(HWND hwnd) {
  InputState& s = State();
  HWND oldCapture = nullptr;
  bool lostFocus = false, lostActive = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto within = [&](HWND h) { return h && (h == hwnd || IsChild(hwnd, h)); };
    if (within(s.capture)) oldCapture = s.capture, s.capture = nullptr;
    if (within(s.focus)) lostFocus = true, s.focus = nullptr;
    // Plain equality is enough here: SetActiveWindow stores top-level windows, so the active
    // window is not a child of another.
    if (s.active == hwnd) lostActive = true, s.active = nullptr;
    if (within(s.under)) s.under = nullptr;
    if (within(s.leaveTrack)) s.leaveTrack = nullptr;
    if (within(s.clickWindow)) s.clickWindow = nullptr;
  }
  if (oldCapture) SendMessageW(oldCapture, WM_CAPTURECHANGED, 0, 0);
  (void)lostFocus;
  if (lostActive) {
    // Another shown top-level window of this thread becomes active.
    HWND next = nullptr;
    // Walks from the top of the z-order, so the topmost visible, enabled window of this thread
    // wins. The active handle is already null, so SetActiveWindow sends no deactivation to the
    // window being forgotten.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (h != hwnd && IsWindowVisible(h) && IsWindowEnabled(h) &&
          GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) {
        next = h;
        break;
      }
    }
    if (next) SetActiveWindow(next);
  }
}

}  // namespace user

using namespace user;

// Returns the previous focus window, or null when there was none or the handle is refused. Passing
// null clears the focus: the old window gets WM_KILLFOCUS and nobody gets WM_SETFOCUS. The new
// value is stored before either message, so a handler calling GetFocus sees it.
HWND SetFocus(HWND hwnd) {
  InputState& s = State();
  if (hwnd && (!IsWindow(hwnd) || !IsWindowEnabled(hwnd))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = s.focus;
  }
  if (old == hwnd) return old;
  HWND root = RootOf(hwnd);
  if (root && root != GetActiveWindow()) {
    SetActiveWindow(root);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.focus == hwnd) return old;
    // Activation may already have cleared the focus and sent WM_KILLFOCUS to the old window, or a
    // handler may have moved it. Reading it again keeps the old window from being told twice.
    old = s.focus;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.focus != hwnd) return old;  // the kill-focus handler moved it elsewhere
  }
  // Checked again because the WM_KILLFOCUS handler may have destroyed the window.
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// There is one focus for all threads, so a caller can receive a window that belongs to another
// thread.
HWND GetFocus() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().focus;
}

// Accepts a child window and activates its top-level window; null deactivates. The new value is
// stored before any message goes out, so a nested call for the same window returns at once instead
// of recursing. The old window is deactivated fully before the new one is raised and told.
HWND SetActiveWindow(HWND hwnd) {
  InputState& s = State();
  HWND root = RootOf(hwnd);
  if (hwnd && !root) return nullptr;
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = s.active;
    if (old == root) return old;
    s.active = root;
  }
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
    // Read after WM_ACTIVATE, whose handler may have moved the focus. It is dropped just when it
    // still lies inside the window that lost activation.
    HWND focus = GetFocus();
    if (focus && (focus == old || IsChild(old, focus))) {
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.focus = nullptr;
      }
      SendMessageW(focus, WM_KILLFOCUS, 0, 0);
    }
  }
  if (root) {
    // SWP_NOACTIVATE makes this a pure z-order change, as activation is already being handled
    // here.
    SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(root, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(root, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(root)), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

// Both reads happen under one lock, so the focus cannot turn null between the test and the return.
HWND user::KeyTarget() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().focus ? State().focus : State().active;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (user::IsRemoteWindow(hwnd)) return user::RemoteSetForegroundWindow(hwnd);
  // The comma discards SetActiveWindow's result, which is the previous window and may be null, so
  // a valid window reports TRUE even if nothing was active before.
  return IsWindow(hwnd) && (SetActiveWindow(hwnd), TRUE);
}
HWND GetForegroundWindow() { return GetActiveWindow(); }

// An invalid or null handle clears the capture. The former owner is told after the lock is
// released, and not at all when it captures again.
HWND SetCapture(HWND hwnd) {
  InputState& s = State();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = s.capture;
    s.capture = IsWindow(hwnd) ? hwnd : nullptr;
  }
  if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

// Succeeds even when nothing was captured. The handle is cleared before the message goes out, so a
// handler that calls ReleaseCapture again finds null and the calls end there.
BOOL ReleaseCapture() {
  InputState& s = State();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = s.capture;
    s.capture = nullptr;
  }
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().capture;
}

// There is one leave slot for all windows and one hover slot per thread queue, so a new request
// replaces that of another window. A cancel takes effect just for the window that holds the slot.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT) || !IsWindow(track->hwndTrack)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InputState& s = State();
  bool cancel = track->dwFlags & TME_CANCEL;
  HWND under;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // This is the window MouseMove last recorded; no new hit test is made.
    under = s.under;
    if (track->dwFlags & TME_LEAVE) {
      if (cancel) {
        if (s.leaveTrack == track->hwndTrack) s.leaveTrack = nullptr;
      } else {
        s.leaveTrack = track->hwndTrack;
      }
    }
  }
  // Asking for a leave while the cursor is already elsewhere gives the leave at once.
  if ((track->dwFlags & TME_LEAVE) && !cancel && under != track->hwndTrack) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.leaveTrack = nullptr;
    }
    PostInput(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
  }
  if (track->dwFlags & TME_HOVER) {
    auto queue = QueueOfThread(GetWindowThreadProcessId(track->hwndTrack, nullptr));
    if (queue) {
      std::lock_guard<std::mutex> lock(queue->condition.Mutex());
      if (cancel) {
        if (queue->hoverWindow == track->hwndTrack) queue->hoverWindow = nullptr, queue->hoverDue = kClockForever;
      } else {
        UINT ms = track->dwHoverTime == HOVER_DEFAULT ? kHoverMs : track->dwHoverTime;
        queue->hoverWindow = track->hwndTrack;
        queue->hoverDue = ClockTickMs() + ms;
        queue->condition.NotifyAll();
      }
    }
  }
  return TRUE;
}

SHORT GetKeyState(INT vk) {
  if (vk < 0 || vk > 255) return 0;
  // Keys: as of the key message this thread took last; mouse buttons: as they are now.
  bool button = vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON;
  BYTE k;
  if (button) {
    std::lock_guard<std::mutex> lock(State().mutex);
    k = State().keys[vk];
  } else {
    k = CurrentQueue()->keys[vk];
  }
  // Moves the down bit to bit 15, which makes the SHORT negative, and keeps the toggle in bit 0:
  // 0x81 becomes 0x8001.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// Reads the live table rather than the thread's queue, and reports the down bit without the
// toggle.
SHORT GetAsyncKeyState(INT vk) {
  if (vk < 0 || vk > 255) return 0;
  std::lock_guard<std::mutex> lock(State().mutex);
  return static_cast<SHORT>((State().keys[vk] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(State().mutex);
  *point = State().cursor;
  return TRUE;
}

// Goes through MouseMove, so windows receive WM_MOUSEMOVE and leave messages as for real movement.
// Coordinates are not clamped here, unlike in SendInput.
BOOL SetCursorPos(INT x, INT y) {
  MouseMove(POINT{x, y});
  return TRUE;
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

LPARAM GetMessageExtraInfo() { return 0; }

// The size check rejects callers built with another INPUT layout. Records of other types are
// passed over but still counted, and the result is count whether or not a window took the input.
UINT SendInput(UINT count, const INPUT* inputs, INT size) {
  if (!inputs || size != static_cast<INT>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SIZE screen = ScreenSize();
  for (UINT i = 0; i < count; ++i) {
    const INPUT& in = inputs[i];
    if (in.type == INPUT_MOUSE) {
      const MOUSEINPUT& m = in.mi;
      if (m.dwFlags & MOUSEEVENTF_MOVE) {
        POINT to;
        if (m.dwFlags & MOUSEEVENTF_ABSOLUTE) {
          // Absolute coordinates run 0..65535 across the screen.
          to = {static_cast<LONG>((static_cast<int64_t>(m.dx) * screen.cx + 32768) / 65536),
                static_cast<LONG>((static_cast<int64_t>(m.dy) * screen.cy + 32768) / 65536)};
        } else {
          GetCursorPos(&to);
          to.x += m.dx, to.y += m.dy;
        }
        // Rounding can land one past the edge: dx = 65535 on a screen 1920 wide gives 1920, which
        // becomes 1919. Relative moves are held on the screen the same way.
        to.x = std::clamp<LONG>(to.x, 0, screen.cx - 1);
        to.y = std::clamp<LONG>(to.y, 0, screen.cy - 1);
        MouseMove(to);
      }
      // One record may combine flags. The move has been applied by now, so a press in the same
      // record lands at the new position.
      if (m.dwFlags & MOUSEEVENTF_LEFTDOWN) MouseButton(WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, VK_LBUTTON, true);
      if (m.dwFlags & MOUSEEVENTF_LEFTUP) MouseButton(WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, VK_LBUTTON, false);
      if (m.dwFlags & MOUSEEVENTF_RIGHTDOWN) MouseButton(WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, VK_RBUTTON, true);
      if (m.dwFlags & MOUSEEVENTF_RIGHTUP) MouseButton(WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, VK_RBUTTON, false);
      if (m.dwFlags & MOUSEEVENTF_MIDDLEDOWN) MouseButton(WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, VK_MBUTTON, true);
      if (m.dwFlags & MOUSEEVENTF_MIDDLEUP) MouseButton(WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, VK_MBUTTON, false);
      if (m.dwFlags & MOUSEEVENTF_WHEEL) {
        // The wheel goes to the focus window, with the cursor in screen coordinates.
        HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
        POINT cursor;
        GetCursorPos(&cursor);
        if (target) {
          // The high word is the signed wheel distance cut to 16 bits, so -120 is sent as 0xFF88.
          PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), static_cast<WORD>(m.mouseData)),
                    PackPoint(cursor));
        }
      }
    } else if (in.type == INPUT_KEYBOARD) {
      const KEYBDINPUT& k = in.ki;
      bool unicode = k.dwFlags & KEYEVENTF_UNICODE;
      // For Unicode input wVk is ignored and wScan holds the UTF-16 unit.
      Key(unicode ? 0 : k.wVk, k.wScan, k.dwFlags & KEYEVENTF_KEYUP, unicode);
    }
  }
  return count;
}

// Returns TRUE only when a character message was queued. Key releases, and keys that type nothing,
// give FALSE.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WCHAR ch;
  bool dead = false;
  if (msg->wParam == kVkPacket) {
    ch = static_cast<WCHAR>(HIWORD(msg->lParam));
  } else {
    BYTE keys[256];
    // This is the calling thread's own key table, so modifiers match the messages it has taken
    // rather than keys pressed since.
    GetKeyboardState(keys);
    WCHAR out[2] = {};
    const INT count = ToUnicode(static_cast<UINT>(msg->wParam), (msg->lParam >> 16) & 0xFF, keys, out, 2, 0);
    // A negative count means a dead key: out[0] holds its spacing character, which goes out as
    // WM_DEADCHAR or WM_SYSDEADCHAR.
    if (count < 0) dead = true;
    ch = count != 0 ? out[0] : 0;
  }
  if (!ch) return FALSE;
  UINT message = msg->message == WM_SYSKEYDOWN ? (dead ? WM_SYSDEADCHAR : WM_SYSCHAR) : (dead ? WM_DEADCHAR : WM_CHAR);
  // The character comes before anything queued after its key.
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  queue->posted.push_front(MSG{msg->hwnd, message, ch, msg->lParam, msg->time, msg->pt});
  return TRUE;
}

void SendMouseClick(INT x, INT y) {
  SIZE screen = ScreenSize();
  INPUT in[2]{};
  in[0].type = INPUT_MOUSE;
  in[0].mi.dx = static_cast<LONG>((static_cast<int64_t>(x) * 65536 + screen.cx / 2) / screen.cx);
  in[0].mi.dy = static_cast<LONG>((static_cast<int64_t>(y) * 65536 + screen.cy / 2) / screen.cy);
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
  in[1].type = INPUT_MOUSE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // The absolute mapping rounds; place the cursor exactly first.
  SetCursorPos(x, y);
  // SetCursorPos has already placed the cursor, so the press goes without move flags and SendInput
  // does not read dx and dy.
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(2, in, sizeof(INPUT));
}

// The scan code stays 0, so Key looks it up in the active layout.
void SendKeyStroke(WORD vk) {
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

// Sends one press and release per UTF-16 unit, so a character beyond U+FFFF goes as its two
// surrogates in turn. Null or empty text sends nothing.
void SendText(const char16_t* text) {
  for (; text && *text; ++text) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wScan = in[1].ki.wScan = *text;
    in[0].ki.dwFlags = KEYEVENTF_UNICODE;
    in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  }
}
