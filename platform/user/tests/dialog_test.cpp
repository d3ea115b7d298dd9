// Dialogs from their tables, keyboard navigation, the standard controls driven by clicks and
// typing through SendInput, and modal loops.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/sync.h"

namespace {

// Drives dialogs and controls as a user would, with queued mouse and key input, and checks what
// the dialog is told. The fixture builds one dialog from a table, and its procedure appends the
// notifications it gets to a global list. Queued input is handled when the queue is pumped, so a
// test clears the list, sends input, pumps, and then reads the list or the controls. The modal
// tests run loops of their own and are ended from another thread, a posted message or a timer,
// while the double-click test sets the time itself through a virtual clock.
struct Event {
  UINT message;
  WPARAM wParam;
  UINT code;  // WM_NOTIFY code
};
// Shared by all dialogs that use RecordingProc. Controls may notify while a test sets them up, so
// tests clear the list again just before the input they care about.
std::vector<Event> g_events;

INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab stop.
      return TRUE;
    case WM_COMMAND:
    case WM_HSCROLL:
      g_events.push_back({message, wParam, 0});
      // The message is tested again because WM_HSCROLL shares this branch, and its low word is a
      // scroll code: TB_LINEDOWN is 1 like IDOK and TB_PAGEUP is 2 like IDCANCEL, so a slider key
      // could otherwise end the dialog. The event is stored first, so it can still be read once
      // the dialog has ended.
      if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
      }
      return TRUE;
    case WM_NOTIFY:
      // The header belongs to the sender and lasts for the call, so the code is copied out of it.
      g_events.push_back({message, wParam, reinterpret_cast<NMHDR*>(lParam)->code});
      return TRUE;
  }
  return FALSE;
}

// Two groups of radio buttons and check boxes, an edit, a list, a slider and OK/Cancel.
DialogTemplate SampleDialog() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  // Positions and sizes in the table are dialog units, turned into pixels by way of the dialog's
  // font.
  t.x = 10, t.y = 10, t.cx = 200, t.cy = 150;
  t.title = u"Sample";
  t.fontFace = u"MS Sans Serif";
  auto item = [&](const char16_t* cls, INT id, const char16_t* text, DWORD style, SHORT x, SHORT y, SHORT cx,
                  SHORT cy) { t.items.push_back(DialogItem{cls, id, text, style | WS_VISIBLE, x, y, cx, cy}); };
  item(WC_BUTTON, 100, u"Group", BS_GROUPBOX, 5, 5, 90, 60);
  // WS_GROUP starts a group that runs until the next control with WS_GROUP. Here that is 104, so
  // 101 to 103 form the radio group. Only this button of the three has WS_TABSTOP.
  item(WC_BUTTON, 101, u"One", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 15, 60, 10);
  item(WC_BUTTON, 102, u"Two", BS_AUTORADIOBUTTON, 10, 27, 60, 10);
  item(WC_BUTTON, 103, u"Three", BS_AUTORADIOBUTTON, 10, 39, 60, 10);
  item(WC_BUTTON, 104, u"Tri", BS_AUTO3STATE | WS_GROUP | WS_TABSTOP, 10, 51, 60, 10);
  item(WC_EDIT, 105, u"", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 100, 10, 90, 14);
  item(WC_COMBOBOX, 106, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 100, 30, 90, 60);
  item(TRACKBAR_CLASS, 107, u"", WS_TABSTOP, 5, 70, 190, 20);
  item(WC_BUTTON, 108, u"Hidden", BS_PUSHBUTTON | WS_TABSTOP, 5, 95, 40, 14);
  item(WC_BUTTON, IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 90, 130, 50, 14);
  item(WC_BUTTON, IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 145, 130, 50, 14);
  // Index 8 is the button with id 108. The helper above gives each item WS_VISIBLE, so it has to
  // be taken off afterwards, and an item inserted earlier in the table would shift the index.
  t.items[8].style &= ~WS_VISIBLE;  // hidden controls are skipped by Tab
  return t;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    auto t = SampleDialog();
    dialog_ = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingProc, 0);
    ASSERT_TRUE(dialog_);
  }
  void TearDown() override {
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    // Drains what is left in the thread's queue, so that it does not reach the next test.
    Pump();
  }
  // IsDialogMessageW gets each message first, as it handles Tab, arrows, Enter and Escape. A
  // message it has taken must not be dispatched a second time. The window is checked on each round
  // because a message may have ended the dialog.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsWindow(dialog_) || !IsDialogMessageW(dialog_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  HWND Item(INT id) { return GetDlgItem(dialog_, id); }
  POINT CenterOf(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The click goes to a screen point and not to the window itself, so hit testing decides who gets
  // it. A control covered by another at its centre would not be clicked.
  void Click(HWND h) {
    POINT p = CenterOf(h);
    SendMouseClick(p.x, p.y);
    Pump();
  }
  void Key(WORD vk) {
    SendKeyStroke(vk);
    Pump();
  }
  HWND dialog_ = nullptr;
};

TEST_F(DialogTest, BuildsControlsFromTheTable) {
  EXPECT_EQ(WindowText(dialog_), u"Sample");
  EXPECT_EQ(WindowText(Item(104)), u"Tri");
  RECT r;
  GetWindowRect(Item(105), &r);
  RECT d;
  GetWindowRect(dialog_, &d);
  // The table entry of edit 105 as a rectangle: x 100, y 10, right 100 + 90, bottom 10 + 14.
  RECT units{100, 10, 190, 24};
  MapDialogRect(dialog_, &units);
  // Measured from the dialog's outer left edge, so it also expects the frame to add no width on
  // that side.
  EXPECT_EQ(r.left - d.left, units.left);
  EXPECT_EQ(r.right - r.left, units.right - units.left);
  EXPECT_EQ(GetFocus(), Item(101)) << "the first tab stop has the focus";
}

TEST_F(DialogTest, TabWalksStopsAcrossGroupsAndWraps) {
  std::vector<INT> order;
  // The focus is noted before each Tab, so the first entry is the starting control and the eighth
  // is the wrap back to it. 102 and 103 are no tab stops, and 108 is hidden.
  for (int i = 0; i < 8; ++i) {
    order.push_back(GetDlgCtrlID(GetFocus()));
    Key(VK_TAB);
  }
  EXPECT_EQ(order, (std::vector<INT>{101, 104, 105, 106, 107, IDOK, IDCANCEL, 101}));
  // Shift+Tab goes back, wrapping from the first stop to the last.
  INPUT shift{};
  shift.type = INPUT_KEYBOARD;
  shift.ki.wVk = VK_SHIFT;
  // Shift is pressed and left down, so the Tab sent by Key below is seen as Shift+Tab.
  SendInput(1, &shift, sizeof shift);
  // The eighth Tab above moved the focus on to 104, so it is put back on the first stop.
  SetFocus(Item(101));
  Key(VK_TAB);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
  // Without the release, Shift would stay down for the tests that follow.
  shift.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &shift, sizeof shift);
}

TEST_F(DialogTest, ArrowsMoveWithinTheRadioGroupAndCheckIt) {
  SetFocus(Item(101));
  Key(VK_DOWN);
  EXPECT_EQ(GetFocus(), Item(102));
  // The arrow both moves the focus and checks the button it lands on, without a press of Space.
  EXPECT_EQ(IsDlgButtonChecked(dialog_, 102), BST_CHECKED);
  Key(VK_DOWN);
  Key(VK_DOWN);  // wraps inside the group, never into the check box
  EXPECT_EQ(GetFocus(), Item(101));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, 101), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, 102), BST_UNCHECKED);
}

TEST_F(DialogTest, ClicksDriveButtonsThroughHitTesting) {
  Click(Item(103));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, 103), BST_CHECKED);
  struct Step {
    // An automatic three-state box starts unchecked and goes checked, indeterminate, unchecked, so
    // the third click brings it back to where it began.
    UINT expected;
  } states[] = {{BST_CHECKED}, {BST_INDETERMINATE}, {BST_UNCHECKED}};
  for (const Step& s : states) {
    Click(Item(104));
    EXPECT_EQ(IsDlgButtonChecked(dialog_, 104), s.expected);
  }
  // A click on the group box's label area falls through to the dialog.
  g_events.clear();
  RECT box;
  GetWindowRect(Item(100), &box);
  // Three pixels in from the top right corner: inside the group box, but clear of the buttons laid
  // over it.
  SendMouseClick(box.right - 3, box.top + 3);
  Pump();
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(WindowFromPoint(POINT{box.right - 3, box.top + 3}), dialog_);
}

TEST_F(DialogTest, PressDraggedOffTheButtonIsNoClick) {
  g_events.clear();
  POINT p = CenterOf(Item(IDCANCEL));
  SetCursorPos(p.x, p.y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &in, sizeof in);
  Pump();
  EXPECT_EQ(GetCapture(), Item(IDCANCEL));
  SetCursorPos(p.x + 300, p.y + 300);  // captured: the move still goes to the button
  in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  // A completed click would have sent WM_COMMAND with IDCANCEL, which also ends the dialog.
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(IsWindow(dialog_));
}

TEST_F(DialogTest, TypingEditsTheTextAndNotifies) {
  Click(Item(105));
  g_events.clear();
  SendText(u"ab9");
  Key(VK_LEFT);
  Key(VK_BACK);
  Pump();
  EXPECT_EQ(WindowText(Item(105)), u"a9");
  int changes = 0;
  for (auto& e : g_events) changes += e.message == WM_COMMAND && HIWORD(e.wParam) == EN_CHANGE;
  // Three typed characters and one deletion make four changes. The left arrow just moves the
  // insertion point between b and 9, so Backspace removes the b.
  EXPECT_EQ(changes, 4);
  SendDlgItemMessageW(dialog_, 105, EM_LIMITTEXT, 3, 0);
  // The text "a9" leaves room for one more character under the limit of 3. The x goes in at the
  // insertion point after a, and y and z are refused.
  SendText(u"xyz");
  Pump();
  EXPECT_EQ(WindowText(Item(105)), u"ax9") << "typing stops at the limit";
  SetDlgItemInt(dialog_, 105, 4096, FALSE);  // the limit binds typing only
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(dialog_, 105, &ok, FALSE), 4096u);
  EXPECT_TRUE(ok);
}

TEST_F(DialogTest, DropDownListChoosesByClickAndKeys) {
  HWND combo = Item(106);
  for (const char16_t* s : {u"C:/", u"D:/", u"E:/"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(WindowText(combo), u"C:/");
  g_events.clear();
  Click(combo);
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  // The list opens below the box; its third row is E:/.
  HWND list = GetCapture();
  // The open list holds the mouse capture, which is how the test gets its handle.
  ASSERT_TRUE(list);
  RECT lr;
  GetWindowRect(list, &lr);
  INT rowHeight = (lr.bottom - lr.top - 2) / 3;
  // Aims at the middle of the row with index 2. With rows 16 pixels high that is 32 + 8 = 40 below
  // the top.
  SendMouseClick((lr.left + lr.right) / 2, lr.top + rowHeight * 2 + rowHeight / 2);
  Pump();
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  bool selChange = false;
  for (auto& e : g_events) selChange |= e.message == WM_COMMAND && HIWORD(e.wParam) == CBN_SELCHANGE;
  EXPECT_TRUE(selChange);
  // The combo box still has the focus after the list closes, so Up moves the selection from index
  // 2 to 1.
  Key(VK_UP);
  EXPECT_EQ(WindowText(combo), u"D:/");
}

TEST_F(DialogTest, TrackbarDragReportsAndReleasesCapture) {
  HWND slider = Item(107);
  // The low word is the minimum and the high word the maximum.
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
  SendMessageW(slider, TBM_SETPOS, TRUE, 0);
  RECT r;
  GetWindowRect(slider, &r);
  g_events.clear();
  INPUT in{};
  in.type = INPUT_MOUSE;
  SetCursorPos(r.left + 5, (r.top + r.bottom) / 2);  // on the thumb at 0
  in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &in, sizeof in);
  Pump();
  SetCursorPos(r.left + (r.right - r.left) / 2, (r.top + r.bottom) / 2);
  // Pumped before the release is sent, so that the drag is handled as a move of its own with the
  // button down.
  Pump();
  in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
  Pump();
  LRESULT pos = SendMessageW(slider, TBM_GETPOS, 0, 0);
  // The position comes from whole pixels on the track, so the middle is matched within 10 of 500.
  EXPECT_NEAR(pos, 500, 10);
  ASSERT_GE(g_events.size(), 3u);
  EXPECT_EQ(g_events.front().message, static_cast<UINT>(WM_HSCROLL));
  EXPECT_EQ(LOWORD(g_events.front().wParam), TB_THUMBTRACK);
  EXPECT_EQ(g_events.back().message, static_cast<UINT>(WM_NOTIFY));
  EXPECT_EQ(g_events.back().code, NM_RELEASEDCAPTURE);
}

// The focused button and the focused edit wear a bold ring in the focus colour, told apart from
// the default button's frame (a one-pixel blue frame and a dotted rectangle were not seen from a
// sofa); without the focus neither does.
TEST_F(DialogTest, TheFocusedControlWearsTheFocusRing) {
  constexpr COLORREF kRing = RGB(0x3D, 0x9B, 0xFF);
  const auto ringed = [&](INT id) {
    RECT r{};
    GetWindowRect(Item(id), &r);
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    // The left edge is sampled at its first and third pixel and the bottom edge at its third from
    // the outside, so a thin frame does not pass. All five points must have the exact ring colour.
    return ScreenPixel(r.left, midY) == kRing && ScreenPixel(r.left + 2, midY) == kRing &&
           ScreenPixel(r.right - 1, midY) == kRing && ScreenPixel(midX, r.top + 1) == kRing &&
           ScreenPixel(midX, r.bottom - 3) == kRing;
  };
  for (INT focus : {IDCANCEL, 105, IDOK}) {
    SetFocus(Item(focus));
    Pump();
    // The pixels are read from the screen, so the repaint caused by the focus change has to be
    // done first.
    PaintPending();
    // All three controls are looked at for each focus, which also proves that the ring leaves the
    // control that had it before.
    for (INT id : {IDOK, IDCANCEL, 105}) EXPECT_EQ(ringed(id), id == focus) << "control " << id << ", focus on " << focus;
  }
}

TEST_F(DialogTest, EnterPressesTheDefaultAndEscapeCancels) {
  // The edit is no push button, so Enter goes to the dialog's default button, OK.
  SetFocus(Item(105));
  Key(VK_RETURN);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(LOWORD(g_events.back().wParam), IDOK);
  g_events.clear();
  // A fresh dialog for Escape (the first one ended).
  auto t = SampleDialog();
  HWND second = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingProc, 0);
  // After the swap dialog_ is the new dialog, which Pump and TearDown then work on, and second
  // holds the first one, which is destroyed.
  std::swap(second, dialog_);
  DestroyWindow(second);
  Key(VK_ESCAPE);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(LOWORD(g_events.back().wParam), IDCANCEL);
}

TEST(ModalDialog, EndedFromAnotherThread) {
  DialogTemplate t;
  t.style = WS_POPUP;
  t.cx = 100, t.cy = 50;
  std::atomic<HWND> shown{nullptr};
  // The dialog procedure is a plain function pointer, so its lambda cannot capture anything. It
  // reaches the local atomic through this static pointer.
  static std::atomic<HWND>* s_shown;
  s_shown = &shown;
  std::thread ender([&] {
    while (!shown) std::this_thread::yield();
    EndDialog(shown, 42);
  });
  // WM_INITDIALOG publishes the handle that the other thread spins on. The 42 given to EndDialog
  // there has to come out as the return value here, and the window is gone by then.
  INT_PTR result = DialogBoxIndirectParamW(nullptr, &t, nullptr, [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) *s_shown = d;
    return FALSE;
  }, 0);
  ender.join();
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(IsWindow(shown));
}

TEST(ModalDialog, DisablesItsOwnerWhileRunning) {
  DialogTemplate owner;
  owner.style = WS_POPUP | WS_VISIBLE;
  owner.cx = 300, owner.cy = 200;
  HWND main = CreateDialogIndirectParamW(nullptr, &owner, nullptr, nullptr, 0);
  static HWND s_main;
  s_main = main;
  static BOOL ownerEnabledInside;
  DialogTemplate t;
  t.style = WS_POPUP;
  t.cx = 100, t.cy = 50;
  DialogBoxIndirectParamW(nullptr, &t, main, [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    // A posted message is taken by the modal loop, so the owner is examined while the loop is
    // really running and not during creation.
    if (m == WM_INITDIALOG) PostMessageW(d, WM_USER, 0, 0);
    if (m == WM_USER) {
      ownerEnabledInside = IsWindowEnabled(s_main);
      EndDialog(d, IDCANCEL);
    }
    return FALSE;
  }, 0);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(main));
  DestroyWindow(main);
}

TEST(DoubleClick, NeedsTheClassStyleAndTheClockWindow) {
  VirtualClock clock;
  static std::vector<UINT> seen;
  seen.clear();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The range covers three consecutive messages, WM_LBUTTONDOWN, WM_LBUTTONUP and
    // WM_LBUTTONDBLCLK.
    if (m >= WM_LBUTTONDOWN && m <= WM_LBUTTONDBLCLK) seen.push_back(m);
    return DefWindowProcW(h, m, w, l);
  };
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = u"Clicks";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, u"Clicks", u"", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  };
  SendMouseClick(310, 310);
  clock.Advance(200);
  SendMouseClick(310, 310);  // within 500 ms: a double click
  clock.Advance(600);
  SendMouseClick(310, 310);  // too late: a plain press
  // Nothing is pumped until all three clicks are queued, so a double click must be judged by when
  // the input was sent and not by when it is handled.
  pump();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                     WM_LBUTTONUP}));
  DestroyWindow(h);
  UnregisterClassW(u"Clicks", nullptr);
}

}  // namespace

namespace {

// With a single OK button Escape answers IDOK as well. Otherwise Enter takes the default button,
// which MB_DEFBUTTON2 and MB_DEFBUTTON3 move to the second and third, and Escape takes Cancel.
TEST(MessageBox, AnswersWithTheButtonPressed) {
  struct Case {
    UINT type;
    WORD key;
    INT expected;
  } cases[] = {
      {MB_OK, VK_RETURN, IDOK},
      {MB_OK, VK_ESCAPE, IDOK},
      {MB_YESNO, VK_RETURN, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
      {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, VK_RETURN, IDCANCEL},
  };
  for (const Case& c : cases) {
    // The key waits in the queue; the box's modal loop takes it once the box has the focus.
    static WORD s_key;
    s_key = c.key;
    // MessageBoxW does not return until it is answered, so the key has to come from inside its
    // loop. The timer has no window, and its callback runs when that loop dispatches WM_TIMER.
    UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      // A timer repeats until it is killed, so it is stopped at the first tick and sends one key.
      KillTimer(nullptr, id);
      SendKeyStroke(s_key);
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Delete the recording?\nIt cannot be undone.", u"Corvexa", c.type), c.expected)
        << c.type << " " << c.key;
    KillTimer(nullptr, timer);
  }
}

}  // namespace
