/*
 * Ties HWNDs to CWnd objects and carries window messages to them. SubclassWindow records the
 * object in a process-wide map and installs AfxWndProc, which looks the object up and calls
 * WindowProc; that tries the message maps through OnWndMsg and falls back to DefWindowProc. Two
 * per-thread structures support this: temporary objects for windows without a permanent one, and a
 * chain of running dispatches that lets a handler delete its own window object. RunModalLoop and
 * EndModalLoop share atomically accessed state, so another thread can end the loop.
 */
#include "platform/mfc/ui/cwnd.h"

#include <thread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/thread.h"

IMPLEMENT_DYNAMIC(CWnd, CObject)

namespace {

struct HandleMap {
  std::mutex mutex;
  std::map<HWND, CWnd*> permanent;
};

HandleMap& Map() {
  // Allocated once and not destroyed at exit, so CWnd objects with static lifetime can still
  // detach during shutdown.
  static auto* map = new HandleMap;
  return *map;
}

// Per thread, so it needs no lock. The pointer stays null until FromHandle first needs a temporary
// object.
thread_local std::map<HWND, std::unique_ptr<CWnd>>* t_temporary = nullptr;

std::atomic<HINSTANCE> g_resourceHandle{nullptr};

}  // namespace

HINSTANCE AfxGetResourceHandle() { return g_resourceHandle.load(); }
void AfxSetResourceHandle(HINSTANCE instance) { g_resourceHandle = instance; }

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  // The root of the map chain: one terminating row and a null base getter, which ends the walks in
  // OnCommand, OnNotify and OnWndMsg.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// The windows this thread is dispatching to, innermost last: a window deleted by its own message
// (a page's button that switches the page away) is marked here, so the dispatch that called it
// does not touch the freed object on its way out.
struct DispatchFrame;
thread_local DispatchFrame* t_dispatching = nullptr;
struct DispatchFrame {
  explicit DispatchFrame(CWnd* w) : window(w), outer(t_dispatching) { t_dispatching = this; }
  ~DispatchFrame() { t_dispatching = outer; }
  // Frames unlink in strict reverse order through outer; a copy would restore t_dispatching a
  // second time.
  DispatchFrame(const DispatchFrame&) = delete;
  DispatchFrame& operator=(const DispatchFrame&) = delete;
  CWnd* window;
  bool deleted = false;
  DispatchFrame* outer;
};

}  // namespace

CWnd::~CWnd() {
  // The whole chain is searched because a handler may have sent the same window further messages,
  // leaving several frames for one object.
  for (DispatchFrame* f = t_dispatching; f; f = f->outer) {
    if (f->window == this) f->deleted = true;
  }
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    // An object going first leaves its window to the procedure it had before.
    HWND hwnd = m_hWnd;
    if (m_pfnSuper) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  // The lock covers the lookup alone. It does not keep the returned object alive; that is up to
  // its owner.
  std::lock_guard<std::mutex> lock(Map().mutex);
  auto it = Map().permanent.find(hwnd);
  return it == Map().permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  if (!t_temporary) t_temporary = new std::map<HWND, std::unique_ptr<CWnd>>;
  // Indexing creates an empty slot for a new handle, so repeated calls for one window return the
  // same temporary object until the map is cleared.
  auto& slot = (*t_temporary)[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

void CWnd::DeleteTempMap() {
  if (!t_temporary) return;
  // With a null handle the CWnd destructor skips its window clean-up, so dropping the temporary
  // object leaves the real window alone.
  for (auto& [h, w] : *t_temporary) w->m_hWnd = nullptr;
  t_temporary->clear();
}

BOOL CWnd::Attach(HWND hwnd) {
  // One object holds one window at a time: an attached object must be detached before it can take
  // another.
  if (!hwnd || m_hWnd) return FALSE;
  std::lock_guard<std::mutex> lock(Map().mutex);
  m_hWnd = hwnd;
  Map().permanent[hwnd] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) {
    std::lock_guard<std::mutex> lock(Map().mutex);
    auto it = Map().permanent.find(hwnd);
    // Another object may have been attached to this window since and replaced the entry, so only
    // an entry that still names this object is erased.
    if (it != Map().permanent.end() && it->second == this) Map().permanent.erase(it);
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // The map entry comes before the procedure swap, so AfxWndProc finds the object from the first
  // message it receives.
  if (!Attach(hwnd)) return FALSE;
  m_pfnSuper = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // A window already running AfxWndProc has no other procedure to go back to. Keeping AfxWndProc
  // here would make DefWindowProc call back into it without end.
  if (m_pfnSuper == AfxWndProc) m_pfnSuper = nullptr;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND control = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<INT>(id)) : nullptr;
  return control && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
  // The procedure is restored before Detach, which clears the m_hWnd this call needs.
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::AttachOnCreate(HWND hwnd, void* context) {
  // The context is the CWnd that CreateEx handed to SetWindowCreateHook.
  auto* self = static_cast<CWnd*>(context);
  self->SubclassWindow(hwnd);
}

namespace {

// The framework's own window class, for windows created without a class name.
LPCWSTR DefaultWindowClass() {
  static std::once_flag once;
  // A class name can be registered once, so later calls, from whatever thread, skip straight to
  // the name.
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.lpszClassName = u"AfxWnd";
    ::RegisterClassExW(&wc);
  });
  return u"AfxWnd";
}

}  // namespace

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  if (className == nullptr) className = DefaultWindowClass();
  ::SetWindowCreateHook(&CWnd::AttachOnCreate, this);
  // The hook set above attaches this object to the new window, and is cleared afterwards so later
  // creations do not reach it. Win32 wants a size, not corners: a rect of (10, 20, 110, 70)
  // becomes position 10, 20 and size 100 by 50.
  HWND hwnd = ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), AfxGetResourceHandle(), param);
  ::SetWindowCreateHook(nullptr, nullptr);
  return hwnd != nullptr;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window keeps its original behaviour this way; without a saved procedure the
  // system default answers.
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Outside a dispatch there is no message to replay. Inside one, the innermost message is used
  // with the parameters it arrived with.
  if (m_currentMessages.empty()) return 0;
  MSG m = m_currentMessages.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // Walks from the most derived class's table up through its bases, and the first match wins. For
  // example, wParam 0x03000067 splits into id 103 and code 0x300, which matches a row with nCode
  // 0x300 and ids 100 to 105.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage == WM_COMMAND && e->nCode == code && id >= e->nID && id <= e->nLastID) {
        e->pfn(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  UINT id = static_cast<UINT>(header->idFrom);
  // The same walk as OnCommand, except that id and code come from the NMHDR and the handler's
  // return value becomes the message result.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage == WM_NOTIFY && e->nCode == header->code && id >= e->nID && id <= e->nLastID) {
        *result = e->pfn(this, header->idFrom, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *result = 0;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  // Plain messages match on the number alone, so a derived class's row hides a base-class row for
  // the same message.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage == message && message != WM_COMMAND && message != WM_NOTIFY) {
        *result = e->pfn(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  // Unhandled, an owner-draw request goes back to the control's own object, which draws itself.
  if (message == WM_DRAWITEM && lParam != 0) {
    // The permanent map is used because a temporary object is a plain CWnd, whose OnChildNotify
    // always declines.
    CWnd* child = FromHandlePermanent(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem);
    if (child != nullptr && child != this && child->OnChildNotify(message, wParam, lParam, result)) return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND top, MSG* msg) {
  // A thread message has a null hwnd, so the loop body is skipped and the message counts as
  // untranslated.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    // Tested after the call, so top itself gets its turn. With a null top the walk runs on to the
    // outermost parent.
    if (h == top) break;
  }
  return FALSE;
}

void CWnd::OnNcDestroyed() {
  // The object is fully unbound before PostNcDestroy, because an override may delete it there.
  Detach();
  m_pfnSuper = nullptr;
  PostNcDestroy();
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  // Messages can still arrive once the object has been detached; they get the system default.
  if (!w) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  // Pushed before WindowProc runs, so a handler that calls Default finds its own message on top.
  w->m_currentMessages.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
  DispatchFrame frame(w);
  const LRESULT result = w->WindowProc(message, wParam, lParam);
  // The object and its message stack are gone, so the pop is skipped. The frame lives on this
  // call's stack and still unlinks itself.
  if (frame.deleted) return result;
  w->m_currentMessages.pop_back();
  // WM_NCDESTROY is the last message a window receives. This follows the pop because the object
  // may not survive the call.
  if (message == WM_NCDESTROY) w->OnNcDestroyed();
  return result;
}

INT CWnd::RunModalLoop(DWORD flags) {
  MSG msg;
  // The queue exists before the loop is announced, so EndModalLoop's wake-up always has a place
  // to land; the thread is published before the flag that makes it worth reading.
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  __atomic_store_n(&m_nModalThread, ::GetCurrentThreadId(), __ATOMIC_RELEASE);
  __atomic_or_fetch(&m_nFlags, WF_CONTINUEMODAL, __ATOMIC_RELEASE);
  if (flags & MLF_SHOWONIDLE) ShowWindow(SW_SHOWNORMAL);
  while (ContinueModal()) {
    // A WM_QUIT taken by this loop is posted again, so the loop outside it sees the request and
    // ends too.
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      ::PostQuitMessage(static_cast<INT>(msg.wParam));
      break;
    }
    if (!WalkPreTranslateTree(m_hWnd, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  // Withdrawing the thread id also stops a retry still running in EndModalLoop.
  __atomic_store_n(&m_nModalThread, 0, __ATOMIC_RELEASE);
  return m_nModalResult;
}

BOOL CWnd::ContinueModal() { return (__atomic_load_n(&m_nFlags, __ATOMIC_ACQUIRE) & WF_CONTINUEMODAL) != 0; }

void CWnd::EndModalLoop(INT result) {
  // Stored before the flag is cleared with release order, so a loop that sees the cleared flag
  // through ContinueModal's acquire load also sees this result.
  m_nModalResult = result;
  __atomic_and_fetch(&m_nFlags, ~WF_CONTINUEMODAL, __ATOMIC_RELEASE);
  // The loop may run on another thread than the window's: wake that thread. A wake-up that
  // cannot be posted is tried again for as long as that thread still runs the loop, since a
  // lost one leaves the loop waiting for ever.
  const DWORD thread = __atomic_load_n(&m_nModalThread, __ATOMIC_ACQUIRE);
  if (thread) {
    while (!::PostThreadMessageW(thread, WM_NULL, 0, 0) && __atomic_load_n(&m_nModalThread, __ATOMIC_ACQUIRE) == thread)
      std::this_thread::yield();
  } else if (m_hWnd) {
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
  }
}

void CWnd::GetWindowText(CString& text) const { text = CString(::WindowText(m_hWnd).c_str()); }

int CWnd::GetDlgItemText(INT id, CString& text) const {
  HWND control = ::GetDlgItem(m_hWnd, id);
  // A missing control yields empty text and a length of 0, the same as an empty control.
  text = CString(control ? ::WindowText(control).c_str() : u"");
  return text.GetLength();
}

void CWnd::ScreenToClient(RECT* r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r->right));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD style = static_cast<DWORD>(GetStyle());
  // Bits are removed first, so a bit in both masks ends up set: style 5 with remove 1 and add 2
  // gives 6.
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, next);
  // The fixed flags keep position, size, z-order and activation as they are, so callers pass just
  // the extra effect, such as SWP_FRAMECHANGED.
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // A null font sends a null handle, which WM_SETFONT takes as the system font.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), redraw);
}

CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return nullptr;
  // The caller owns this wrapper and must hand it to ReleaseDC on the same window, which frees
  // both it and the DC.
  auto* cdc = new CDC;
  cdc->Attach(dc);
  return cdc;
}

INT CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  // The handle is taken out of the wrapper before the wrapper is deleted.
  INT r = ::ReleaseDC(m_hWnd, dc->Detach());
  delete dc;
  return r;
}
