// CWnd: the framework's window object. A handle map ties each window to its object; windows
// created through CreateEx (or subclassed) route their messages through static message-map
// tables, from the class up through its bases, before the window's own procedure.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/object.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/geometry.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

class CWnd;

// One message-map row: the message (with the notification code and control-id range for
// WM_COMMAND and WM_NOTIFY) and a thunk that cracks the parameters for the member handler.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  // Compared for WM_COMMAND and WM_NOTIFY rows; other rows leave it and the ids at 0.
  UINT nCode;
  UINT nID;
  // Inclusive; a row for a single control repeats nID here.
  UINT nLastID;
  // A null pfn marks the end of the table, so a real row must have one.
  LRESULT (*pfn)(CWnd* wnd, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
  // A getter rather than an address, because the base's map is a local static inside that
  // function. Null at CWnd, the root.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves protected access in force, so members declared after it need their own access label. The
// static getter lets a derived map name this exact class's table, while the virtual one finds the
// table of the object's real class.
#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function and an array that END_MESSAGE_MAP closes, so the two must be paired with
// nothing but row macros between them. ThisClass is what the thunks cast to, and TheBaseClass is
// what the closing macro links to.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                    \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }              \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
    using ThisClass = theClass;                                                                   \
    using TheBaseClass = baseClass;                                                               \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {
// Adds the null row that stops the table walks and links the map to the base class's getter.
#define END_MESSAGE_MAP()                                                            \
  {0, 0, 0, 0, nullptr}                                                              \
  }                                                                                  \
  ;                                                                                  \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
  return &messageMap;                                                                \
  }

// The lambda captures nothing, so it converts to the plain function pointer a row holds. The
// downcast holds because a class's table is reached only from objects of that class or one derived
// from it. A comma in the body must sit inside parentheses, or the preprocessor splits the
// argument.
#define AFX_THUNK(body) [](CWnd * wnd, WPARAM wParam, LPARAM lParam) -> LRESULT { \
  auto* self = static_cast<ThisClass*>(wnd);                                        \
  (void)self, (void)wParam, (void)lParam;                                           \
  body                                                                              \
}

// The handler takes both raw parameters and its return value is the message result.
#define ON_MESSAGE(message, memberFxn) {message, 0, 0, 0, AFX_THUNK(return self->memberFxn(wParam, lParam);)},
// The variable is read once, when the table is built on the first use of the class's map, so the
// message must be registered before then.
#define ON_REGISTERED_MESSAGE(messageVar, memberFxn) ON_MESSAGE(messageVar, memberFxn)
// Code 0 is what a menu choice sends. The handler takes no arguments.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AFX_THUNK(self->memberFxn(); return 0;)},
// Both ends are included and the handler receives the id: with a range of 100 to 105, a command
// from 103 calls memberFxn(103).
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn) \
  {WM_COMMAND, 0, static_cast<UINT>(idFirst), static_cast<UINT>(idLast), AFX_THUNK(self->memberFxn(LOWORD(wParam)); return 0;)},
#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AFX_THUNK(self->memberFxn(); return 0;)},
// BN_CLICKED is 0, so this makes the same row as ON_COMMAND for that id; if a table has both, the
// earlier one runs.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
// The result starts at 0, so a handler writes through the pointer only when the control expects
// another answer.
#define ON_NOTIFY(code, id, memberFxn)                                                                      \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AFX_THUNK(LRESULT result = 0; \
   self->memberFxn(reinterpret_cast<NMHDR*>(lParam), &result); return result;)},
// Returning -1 from the handler makes window creation fail. In this and the following macros the
// handler is looked up by name in ThisClass, so a class's own version hides the CWnd one without
// being virtual.
#define ON_WM_CREATE() {WM_CREATE, 0, 0, 0, AFX_THUNK(return self->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AFX_THUNK(self->OnDestroy(); return 0;)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AFX_THUNK(self->OnClose(); return 0;)},
// A handler has to validate the window, through BeginPaint or Default, or WM_PAINT keeps coming.
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AFX_THUNK(self->OnPaint(); return 0;)},
// A nonzero return tells the system that the background has been erased.
#define ON_WM_ERASEBKGND() \
  {WM_ERASEBKGND, 0, 0, 0, AFX_THUNK(return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AFX_THUNK(self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)},
// The low word is the width and the high word the height: lParam 0x00C80140 gives 320 by 200.
#define ON_WM_SIZE() \
  {WM_SIZE, 0, 0, 0, AFX_THUNK(self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)},
#define ON_WM_SHOWWINDOW() \
  {WM_SHOWWINDOW, 0, 0, 0, AFX_THUNK(self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;)},
// The coordinate macros keep the sign, which matters while the mouse is captured outside the
// window: lParam 0xFFFE000A gives x 10 and y -2.
#define AFX_MOUSE_ENTRY(message, memberFxn)                                                               \
  {message, 0, 0, 0, AFX_THUNK(self->memberFxn(static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); \
   return 0;)},
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSELEAVE() {WM_MOUSELEAVE, 0, 0, 0, AFX_THUNK(self->OnMouseLeave(); return 0;)},
// The low word is the repeat count and the high word the key flags, where 0x4000 means the key was
// already down.
#define ON_WM_KEYDOWN()                                                                                   \
  {WM_KEYDOWN, 0, 0, 0, AFX_THUNK(self->OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); \
   return 0;)},
#define ON_WM_KEYUP()                                                                                   \
  {WM_KEYUP, 0, 0, 0, AFX_THUNK(self->OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); \
   return 0;)},
#define ON_WM_CHAR() \
  {WM_CHAR, 0, 0, 0, AFX_THUNK(self->OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)},
// The window passed is the one losing the focus, or null if there is none. It may be a temporary
// object, so handlers must not keep the pointer.
#define ON_WM_SETFOCUS() \
  {WM_SETFOCUS, 0, 0, 0, AFX_THUNK(self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)},
#define ON_WM_KILLFOCUS() \
  {WM_KILLFOCUS, 0, 0, 0, AFX_THUNK(self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)},
// The position is the 16-bit high word of wParam. The CWnd is null when the window's own scroll
// bar sent the message, and the control otherwise.
#define ON_WM_HSCROLL()                                                                                           \
  {WM_HSCROLL, 0, 0, 0, AFX_THUNK(self->OnHScroll(LOWORD(wParam), HIWORD(wParam),                                  \
                                                  CWnd::FromHandle(reinterpret_cast<HWND>(lParam))); return 0;)},
// The window passed is the one gaining the capture, not the one losing it.
#define ON_WM_CAPTURECHANGED() \
  {WM_CAPTURECHANGED, 0, 0, 0, AFX_THUNK(self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))); return 0;)},

// Window flags of the modal loop.
#define WF_CONTINUEMODAL 0x0080u
#define MLF_NOIDLEMSG 0x0001u
#define MLF_NOKICKIDLE 0x0002u
// RunModalLoop shows the window once, before it takes the first message.
#define MLF_SHOWONIDLE 0x0004u

// An object is either unattached, with a null m_hWnd, or bound to one window. Permanent objects
// belong to whoever created them and sit in the shared handle map; temporary ones belong to the
// thread's map and vanish with DeleteTempMap. Destroying the window unbinds the object but does
// not delete it, unless PostNcDestroy is overridden to do so.
class CWnd : public CObject {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd() = default;
  ~CWnd() override;
  // The handle map and the dispatch frames hold the object's address, so a copy would claim a
  // window that is not mapped to it.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  // Set and cleared from different threads during a modal loop, so use atomic operations on it as
  // RunModalLoop and EndModalLoop do.
  UINT m_nFlags = 0;
  INT m_nModalResult = 0;

  // Lets an object be passed directly where a Win32 call takes an HWND.
  operator HWND() const { return m_hWnd; }  // NOLINT: as the framework converts
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The permanent object of a window, or a temporary one for this thread (until DeleteTempMap).
  static CWnd* FromHandle(HWND hwnd);
  // Creates nothing: returns null for a window that no object has been attached to.
  static CWnd* FromHandlePermanent(HWND hwnd);
  static void DeleteTempMap();
  // Records the pairing but leaves the window procedure alone, so messages do not reach the
  // object; SubclassWindow does both.
  BOOL Attach(HWND hwnd);
  // Does not put the old procedure back. For a subclassed window use UnsubclassWindow.
  HWND Detach();
  // Routes an existing window's messages through this object.
  BOOL SubclassWindow(HWND hwnd);
  // Returns FALSE when parent is null, the control does not exist or this object already holds a
  // window.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // A null className selects the framework's own class. For a child window id is the control id;
  // for others Win32 reads that argument as a menu handle.
  virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, LPVOID param = nullptr);
  // Adds WS_CHILD to the style, so a parent is needed. Use CreateEx for a top-level window.
  virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual BOOL DestroyWindow();

  // Message handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // TRUE means handled, with the answer in result; FALSE makes WindowProc call DefWindowProc.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // TRUE means the message is used up: the loop neither translates nor dispatches it, and windows
  // further up are not asked.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A message the parent hands back to the child it is about (WM_DRAWITEM); TRUE when handled.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The last call made on the object for its window. The handle is already null, so an override
  // may delete the object but cannot use the window.
  virtual void PostNcDestroy() {}
  // Runs the current message through the window's own procedure.
  LRESULT Default();
  // Walks PreTranslateMessage from the message's window up to `top`.
  static BOOL WalkPreTranslateTree(HWND top, MSG* msg);

  // Modal loop on this window: pumps the calling thread's queue until EndModalLoop, which any
  // thread may call.
  virtual INT RunModalLoop(DWORD flags = 0);
  // Tested before each wait for a message, so an override that turns FALSE takes effect once the
  // current message is done.
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(INT result);

  // Wrappers.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  // Returns without waiting, so pointers in the parameters must stay valid until the message is
  // handled.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  // The result may be a temporary object. Look it up again when needed rather than storing it.
  CWnd* GetDlgItem(INT id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  void SetDlgItemText(INT id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
  int GetDlgItemText(INT id, CString& text) const;
  INT GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
  }
  BOOL ShowWindow(INT command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  void MoveWindow(INT x, INT y, INT width, INT height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
  }
  // A null after is HWND_TOP, so the window moves to the top of the z-order unless flags has
  // SWP_NOZORDER.
  BOOL SetWindowPos(const CWnd* after, INT x, INT y, INT cx, INT cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
  }
  // Screen coordinates, unlike GetClientRect, whose left and top are 0 and whose right and bottom
  // are therefore the size.
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
  void ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
  // Converts both corners in place, treating the RECT as two consecutive POINTs.
  void ScreenToClient(RECT* r) const;
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // With a null proc the ticks arrive as WM_TIMER and reach OnTimer through ON_WM_TIMER.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  // Returns the window that had the focus before, or null.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  LONG_PTR GetStyle() const { return ::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
  LONG_PTR GetExStyle() const { return ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE); }
  // Returns FALSE when the style already matches, in which case flags has no effect either.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CDC* GetDC();
  // Deletes the CDC as well, so pass only pointers from GetDC and do not use them afterwards.
  INT ReleaseDC(CDC* dc);
  void CheckDlgButton(INT id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(INT id) const { return ::IsDlgButtonChecked(m_hWnd, id); }

 protected:
  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_MSGMAP* GetThisMessageMap();

  // Handlers the message-map macros call; each does what the window would do by default.
  int OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
  // Arguments given to these base handlers are ignored: Default replays the message as it arrived,
  // so an override cannot change it by passing other values.
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  void OnMouseLeave() { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnKeyUp(UINT, UINT, UINT) { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnHScroll(UINT, UINT, CWnd*) { Default(); }
  void OnCaptureChanged(CWnd*) { Default(); }

  WNDPROC m_pfnSuper = nullptr;  // the procedure the window had before this object took it
  // Zero when no loop is running; EndModalLoop then posts its wake-up to the window instead of a
  // thread.
  DWORD m_nModalThread = 0;      // the thread running this window's modal loop

 private:
  // AfxWndProc needs access to push and pop m_currentMessages and to call OnNcDestroyed.
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  static void AttachOnCreate(HWND hwnd, void* context);
  void OnNcDestroyed();
  // A stack, because a handler can cause another message to be sent to the same window before it
  // returns.
  std::vector<MSG> m_currentMessages;  // innermost last, for Default()
};

// The procedure every framework window runs through.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The module whose dialogs and strings the framework finds (the program's, unless a module set it).
HINSTANCE AfxGetResourceHandle();
// One value for the whole process, and also the instance CreateEx passes for new windows.
void AfxSetResourceHandle(HINSTANCE instance);

CORVEXA_EXPORT_END
