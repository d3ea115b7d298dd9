// Framework windows: message maps, the handle map, subclassing, modal loops across threads,
// dialogs and paint DCs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/mfc/ui/cdialog.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/cwinthread.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/screen.h"

// LeakSanitizer finds this hook by its name, hence the C linkage; leaks with libfontconfig.so in
// their stack are not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Counts what the message map delivers to it. The tests use it as a window of their own, as a
// wrapper around an existing button and as the owner of modal loops.
class CounterWnd : public CWnd {
 public:
  int created = 0, timers = 0, clicks = 0, painted = 0;
  UINT_PTR lastTimer = 0;
  // Returning the sum shows that both parameters arrive and that the result gets back to the
  // sender: 2 and 3 give 5.
  LRESULT OnPing(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam + lParam); }
  int OnCreate(LPCREATESTRUCTW cs) {
    ++created;
    // The base's answer is passed on, since -1 from WM_CREATE would cancel the creation.
    return CWnd::OnCreate(cs);
  }
  void OnTimer(UINT_PTR id) {
    ++timers;
    lastTimer = id;
  }
  void OnButton() { ++clicks; }
  void OnPaint() {
    // The paint DC validates the update region. Without it WM_PAINT would keep coming and Pump
    // would not end.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    ++painted;
  }
  // Only takes note of the call: these objects live on a test's stack and must not delete
  // themselves.
  void PostNcDestroy() override { destroyed = true; }
  bool destroyed = false;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CounterWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_MESSAGE(WM_USER + 1, OnPing)
  ON_BN_CLICKED(77, OnButton)
END_MESSAGE_MAP()

void RegisterPlainClass() {
  // Several tests call this, and a class name can be registered only once in the process.
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The default procedure adds nothing of its own, so the special answers the tests see come from
  // the framework object.
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Plain";
  RegisterClassExW(&wc);
}

// Handles what is waiting in the calling thread's queue and returns once it is empty, without
// blocking.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST(CWndTest, MessageMapRoutesMessagesCommandsAndTimers) {
  RegisterPlainClass();
  CounterWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, u"Plain", u"", WS_POPUP | WS_VISIBLE, CRect(10, 10, 110, 60), nullptr, 0));
  EXPECT_EQ(wnd.created, 1) << "the object sees WM_CREATE";
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 2, 3), 5);
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(77, BN_CLICKED), 0);
  // 78 has no entry in the map, so the count must stay at one.
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(78, BN_CLICKED), 0);
  EXPECT_EQ(wnd.clicks, 1);
  {
    // Moves time on by hand, so the 100 ms timer falls due without a real wait.
    VirtualClock clock;
    wnd.SetTimer(5, 100);
    clock.Advance(100);
    Pump();
    EXPECT_EQ(wnd.timers, 1);
    EXPECT_EQ(wnd.lastTimer, 5u);
  }
  Pump();
  // At least one, because painting may already have happened in the earlier Pump.
  EXPECT_GE(wnd.painted, 1);
  // The window starts at (10, 10), so this screen point lies inside it and shows the brush of
  // OnPaint.
  EXPECT_EQ(ScreenPixel(20, 20), RGB(1, 2, 3));
  // Destroying the window clears the member, so the handle is saved for the lookup below.
  HWND hwnd = wnd.m_hWnd;
  wnd.DestroyWindow();
  EXPECT_TRUE(wnd.destroyed);
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

// A window whose message deletes it, as a page's button that switches the page away does.
class SelfDeletingWnd : public CWnd {
 public:
  LRESULT OnGoAway(WPARAM, LPARAM) {
    // The window goes first, while the object is still there to receive its last messages. After
    // the delete no member may be touched, so the result is a constant.
    DestroyWindow();
    delete this;
    return 7;
  }
  // The object is gone when the inner send returns, so two levels of dispatch have to cope with
  // that.
  LRESULT OnNested(WPARAM, LPARAM) { return SendMessage(WM_USER + 2); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfDeletingWnd, CWnd)
  ON_MESSAGE(WM_USER + 2, OnGoAway)
  ON_MESSAGE(WM_USER + 3, OnNested)
END_MESSAGE_MAP()

TEST(CWndTest, AWindowDeletedByItsOwnMessageIsNotTouchedAfterwards) {
  RegisterPlainClass();
  for (const UINT message : {WM_USER + 2, WM_USER + 3}) {  // directly, and from inside another message
    // On the heap, because the handler deletes it. After the send only the saved handle may be
    // used.
    auto* wnd = new SelfDeletingWnd;
    ASSERT_TRUE(wnd->CreateEx(0, u"Plain", u"", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
    const HWND hwnd = wnd->m_hWnd;
    EXPECT_EQ(::SendMessageW(hwnd, message, 0, 0), 7);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  }
}

TEST(CWndTest, SubclassedControlKeepsItsBehaviour) {
  RegisterStandardControls();
  RegisterPlainClass();
  HWND parent = CreateWindowExW(0, u"Plain", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND button = CreateWindowExW(0, WC_BUTTON, u"x", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 20, parent,
                                reinterpret_cast<HMENU>(9), nullptr, nullptr);
  CounterWnd wrapper;
  ASSERT_TRUE(wrapper.SubclassDlgItem(9, CWnd::FromHandle(parent)));
  // The wrapper's own map answers this message, which the button does not know.
  EXPECT_EQ(wrapper.SendMessage(WM_USER + 1, 1, 1), 2);
  // This one has no entry in the map, so it has to reach the button's procedure to set the check
  // mark.
  wrapper.SendMessage(BM_CLICK);
  EXPECT_EQ(wrapper.SendMessage(BM_GETCHECK), BST_CHECKED) << "the button's own procedure still runs";
  // Gives the button back before its parent is destroyed, so the wrapper no longer stands for it.
  EXPECT_EQ(wrapper.UnsubclassWindow(), button);
  DestroyWindow(parent);
  // FromHandle may have made a temporary wrapper for the parent, whose window is gone by now.
  CWnd::DeleteTempMap();
}

TEST(CWndTest, ModalLoopOnAWorkerEndedFromTheUiThread) {
  RegisterPlainClass();
  CounterWnd main;
  ASSERT_TRUE(main.CreateEx(0, u"Plain", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  std::atomic<bool> looping{false};
  std::atomic<INT> result{0};
  // The worker runs the main window's modal loop on its own thread, as a menu box does.
  std::thread worker([&] {
    looping = true;
    result = main.RunModalLoop(0);
  });
  while (!looping || !main.ContinueModal()) std::this_thread::yield();
  // Comes only after the wait has seen the loop running; the value given here is what RunModalLoop
  // returns on the worker.
  main.EndModalLoop(31);
  // The result is complete, and the window free to be destroyed, only once the worker has
  // finished.
  worker.join();
  EXPECT_EQ(result, 31);
  main.DestroyWindow();
}

// The same hand-over, many times: a wake-up posted before the worker's queue existed used to be
// lost and leave the worker's loop waiting for ever.
TEST(CWndTest, ModalLoopHandOverToAFreshWorkerNeverHangs) {
  RegisterPlainClass();
  CounterWnd main;
  ASSERT_TRUE(main.CreateEx(0, u"Plain", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  constexpr int kRuns = 2000;
  for (int run = 0; run < kRuns; ++run) {
    std::atomic<INT> result{-1};
    // Each run gets a new thread, so the loop starts every time without a message queue.
    std::thread worker([&] { result = main.RunModalLoop(0); });
    while (!main.ContinueModal()) std::this_thread::yield();
    // Ending with the run's number makes a result left over from an earlier run show up as a
    // mismatch.
    main.EndModalLoop(run);
    worker.join();
    ASSERT_EQ(result, run);
  }
  main.DestroyWindow();
}

// The other direction, as the pages' message boxes and the CAM box do: the loop runs on this
// thread and a worker ends it, a thousand times.
TEST(CWndTest, ModalLoopEndedFromAWorkerNeverHangs) {
  RegisterPlainClass();
  CounterWnd main;
  ASSERT_TRUE(main.CreateEx(0, u"Plain", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  constexpr int kRuns = 1000;
  for (int run = 0; run < kRuns; ++run) {
    std::thread worker([&] {
      while (!main.ContinueModal()) std::this_thread::yield();
      main.EndModalLoop(run);
    });
    // Blocks here until the worker, which first waits for the loop to be running, ends it.
    ASSERT_EQ(main.RunModalLoop(0), run);
    worker.join();
  }
  main.DestroyWindow();
}

class ChoiceDialog : public CDialog {
 public:
  explicit ChoiceDialog(UINT id) : CDialog(id) {}
  BOOL OnInitDialog() override {
    initialised = true;
    // Posted, not sent, so that OK arrives after initialisation has returned.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
  }
  void OnOK() override {
    okSeen = true;
    // The base ends the dialog with IDOK; without this call DoModal would not return.
    CDialog::OnOK();
  }
  bool initialised = false, okSeen = false;
};

TEST(CDialogTest, DoModalFromTheModulesTableEndsWithOk) {
  // Serves only as a key that joins the template's registration to the lookup; no module is
  // loaded.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x1234);
  AfxSetResourceHandle(module);
  DialogTemplate t;
  t.style = WS_POPUP;
  t.cx = 100, t.cy = 40;
  t.items.push_back(DialogItem{WC_BUTTON, IDOK, u"OK", BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 5, 5, 40, 14});
  RegisterDialogTemplate(module, 300, t);
  ChoiceDialog dialog(300);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.initialised);
  EXPECT_TRUE(dialog.okSeen);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  // No template has this number, so DoModal fails with -1 and creates no dialog.
  ChoiceDialog missing(301);
  EXPECT_EQ(missing.DoModal(), -1);
  // The setting outlives the test, so it is put back for those that follow.
  AfxSetResourceHandle(nullptr);
}

TEST(CWinThreadTest, ThreadPumpsUntilQuit) {
  // Static, because the member functions of a local class cannot use the automatic variables
  // around it. It is set to zero separately so that a repeated run starts afresh.
  static std::atomic<int> seen;
  seen = 0;
  struct Pumping : CWinThread {
    // FALSE would end the thread before it pumped any message.
    BOOL InitInstance() override { return TRUE; }
    BOOL PreTranslateMessage(MSG* msg) override {
      if (msg->message == WM_APP) ++seen;
      return CWinThread::PreTranslateMessage(msg);
    }
  };
  auto* thread = new Pumping;
  // Otherwise the object would delete itself when its thread ends, and the wait and the delete
  // below would use freed memory.
  thread->m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread->CreateThread());
  while (!thread->PostThreadMessage(WM_APP, 0, 0)) std::this_thread::yield();
  // Queued behind WM_APP, so that message is counted before the loop ends.
  thread->PostThreadMessage(WM_QUIT, 0, 0);
  WaitForSingleObject(thread->m_hThread, INFINITE);
  EXPECT_EQ(seen, 1);
  delete thread;
}

}  // namespace
