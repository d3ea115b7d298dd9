// The on-screen keyboard driven by SendInput on the virtual clock: the grid, captions of the
// active layout (US and German) and their refresh on a language switch, the two-digit choice,
// the Shift and Alt latch and the order of the injected keys, arrow keys leaving the grid,
// typing on the mouse and Enter releases.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/keyboard_layout.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/menus/keyboard_ctrl.h"
#include "player/ui/controls/tests/input_pump.h"

namespace keyboard_ctrl_test {

namespace {

// Records what reaches it: the parent (arrows leaving the grid) and the target (typed text).
class Recorder : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> messages;
  std::u16string typed;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN || message == WM_KEYUP) messages.emplace_back(message, wParam);
    if (message == WM_CHAR) typed += static_cast<char16_t>(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The keyboard with the key messages that reach it logged, to see the injected order.
class LoggedKeyboard : public CKeyboardCtrl {
 public:
  using CKeyboardCtrl::CKeyboardCtrl;
  std::vector<std::pair<UINT, WPARAM>> keys;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
      keys.emplace_back(message == WM_SYSKEYDOWN ? WM_KEYDOWN : message == WM_SYSKEYUP ? WM_KEYUP : message, wParam);
    }
    return CKeyboardCtrl::WindowProc(message, wParam, lParam);
  }
};

void RegisterClassOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KeyboardHost";
  RegisterClassExW(&wc);
}

CBitmap* Image(int w, int h, DWORD argb) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(w * h), argb);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}

const HKL kUs = reinterpret_cast<HKL>(0x04090409);
const HKL kDe = reinterpret_cast<HKL>(0x04070407);

// Design 1200 x 490 at scale 1: keys 100 x 50, columns 110 apart, rows 55 apart.
class KeyboardCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ActivateKeyboardLayout(kUs, 0);
    RegisterClassOnce();
    ASSERT_TRUE(parent_.CreateEx(0, u"KeyboardHost", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1300, 600), nullptr, 0));
    ASSERT_TRUE(target_.CreateEx(0, u"KeyboardHost", u"", WS_CHILD | WS_VISIBLE, CRect(1250, 0, 1290, 20), &parent_, 7));
    keyboard_.SetDesignSize(1200, 490);
    for (int i = 0; i < 20; ++i) {
      const int width = i >= 4 ? 150 + 10 * (i / 4) : 100;  // specials wider than a key
      keyboard_.SetStateBitmap(i, Image(width, 50, 0xFF808080u));
    }
    ASSERT_TRUE(keyboard_.Create(u"Keyboard", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 1200, 490), &parent_,
                                 3426));
    keyboard_.SetFocus();
    Pump();
  }
  void TearDown() override {
    keyboard_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
    ActivateKeyboardLayout(kUs, 0);
  }
  void Press(WORD vk) {
    SendKeyStroke(vk);
    Pump();
  }
  void Tick(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock_.Advance(10);
      Pump();
    }
  }
  void ClickKey(UINT vk) {
    const KeyboardKey* key = keyboard_.Key(vk);
    ASSERT_NE(key, nullptr);
    MoveTo((key->rect.left + key->rect.right) / 2, (key->rect.top + key->rect.bottom) / 2);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    Tick(600);  // no double click with the next
  }
  std::u16string Caption(UINT vk) const { return keyboard_.Key(vk)->caption.GetString(); }

  VirtualClock clock_;
  Recorder parent_;
  Recorder target_;
  LoggedKeyboard keyboard_{&target_};
};

TEST_F(KeyboardCtrlTest, KeysSitInTheirRowsAndColumns) {
  EXPECT_EQ(keyboard_.KeyWidth(), 100);
  EXPECT_EQ(keyboard_.KeyHeight(), 50);
  struct Case {
    UINT vk;
    int row, column;
  };
  constexpr Case kCases[] = {
      {'A', 1, 1},      {'J', 1, 10},         {'K', 2, 1},           {'T', 2, 10},     {'U', 3, 1},
      {'Y', 3, 5},      {'Z', 3, 6},          {'1', 4, 1},           {'9', 4, 9},      {'0', 4, 10},
      {VK_OEM_3, 5, 1}, {VK_OEM_PERIOD, 5, 10}, {VK_OEM_2, 6, 1},      {VK_BACK, 7, 1},  {VK_CAPITAL, 8, 1},
  };
  for (const Case& c : kCases) {
    const KeyboardKey* key = keyboard_.Key(c.vk);
    ASSERT_NE(key, nullptr) << c.vk;
    EXPECT_EQ(key->rect.left, c.column * 110) << c.vk;
    EXPECT_EQ(key->rect.top, c.row * 55) << c.vk;
    EXPECT_EQ(key->rect.bottom - key->rect.top, 50) << c.vk;
  }
  // Specials are as wide as their normal bitmaps (4: 160, 8: 170, 16: 190), 10 apart.
  EXPECT_EQ(keyboard_.Key(VK_BACK)->rect.right - keyboard_.Key(VK_BACK)->rect.left, 160);
  EXPECT_EQ(keyboard_.Key(VK_LEFT)->rect.left, 110 + 160 + 10);
  EXPECT_EQ(keyboard_.Key(VK_SHIFT)->rect.left, 110 + 190 + 10);
  EXPECT_EQ(keyboard_.Key(VK_RMENU)->caption, CString(u"Alt"));
  // Backspace and the arrows show their signs on their plain faces.
  EXPECT_EQ(Caption(VK_BACK), u"\u232B");
  EXPECT_EQ(Caption(VK_LEFT), u"\u2190");
  EXPECT_EQ(Caption(VK_RIGHT), u"\u2192");
}

TEST_F(KeyboardCtrlTest, CaptionsFollowTheLayoutAndASwitchRefreshesThem) {
  EXPECT_EQ(Caption(VK_OEM_3), u"`");
  EXPECT_EQ(Caption('Z'), u"z");
  ActivateKeyboardLayout(kDe, 0);  // WM_INPUTLANGCHANGE reaches the keyboard
  EXPECT_EQ(Caption(VK_OEM_3), u"\u00F6");
  EXPECT_EQ(Caption(VK_OEM_4), u"\u00DF");
  EXPECT_EQ(Caption(VK_OEM_5), u"");  // the dead circumflex types nothing by itself
  EXPECT_EQ(keyboard_.Key(VK_OEM_5)->state, 3);
  EXPECT_EQ(keyboard_.Key('Z')->state % 4, 0);
}

TEST_F(KeyboardCtrlTest, TwoDigitsChooseAKeyAndATypedDigitReachesTheTarget) {
  Press('9');  // only rows 1 to 8 count
  Press('0');
  EXPECT_TRUE(keyboard_.RowCandidates().empty());
  Press('3');
  ASSERT_EQ(keyboard_.RowCandidates().size(), 6u);  // U to Z
  EXPECT_EQ(keyboard_.RowCandidates()[0]->alpha, 0);
  Tick(30 * 3);
  EXPECT_EQ(keyboard_.RowCandidates()[0]->alpha, 75);  // the row fades in from the left
  EXPECT_EQ(keyboard_.RowCandidates()[3]->alpha, 0);
  Press('5');
  EXPECT_EQ(target_.typed, u"y");
  EXPECT_TRUE(keyboard_.RowCandidates().empty());
  EXPECT_EQ(keyboard_.Key('Y')->state % 4, 2);
  Press('4');
  Press('0');
  EXPECT_EQ(target_.typed, u"y0");
  EXPECT_TRUE(keyboard_.RowCandidates().empty());
}

TEST_F(KeyboardCtrlTest, ShiftLatchesUntilPressedAgainAndWrapsTheNextKey) {
  ClickKey(VK_SHIFT);
  EXPECT_EQ(keyboard_.LatchedModifier(), static_cast<UINT>(VK_SHIFT));
  EXPECT_EQ(keyboard_.Key(VK_SHIFT)->state, 17);
  EXPECT_EQ(Caption('1'), u"!");
  EXPECT_EQ(Caption(VK_OEM_3), u"~");
  keyboard_.keys.clear();
  ClickKey('A');
  const std::vector<std::pair<UINT, WPARAM>> order{
      {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_SHIFT}};
  EXPECT_EQ(keyboard_.keys, order);
  EXPECT_EQ(target_.typed, u"A");
  EXPECT_EQ(Caption('1'), u"!");  // still latched
  ClickKey('B');
  EXPECT_EQ(target_.typed, u"AB");
  ClickKey(VK_SHIFT);
  EXPECT_EQ(keyboard_.LatchedModifier(), 0u);
  EXPECT_EQ(keyboard_.Key(VK_SHIFT)->state, 16);  // both modifiers back to normal, mouse or not
  EXPECT_EQ(Caption('1'), u"1");
  ClickKey('C');
  EXPECT_EQ(target_.typed, u"ABc");
}

TEST_F(KeyboardCtrlTest, AltLatchOnAGermanLayoutTypesTheThirdLevel) {
  ActivateKeyboardLayout(kDe, 0);
  ClickKey(VK_RMENU);
  EXPECT_EQ(keyboard_.LatchedModifier(), static_cast<UINT>(VK_RMENU));
  EXPECT_EQ(Caption('Q'), u"@");
  ClickKey('Q');
  EXPECT_EQ(target_.typed, u"@");
}

TEST_F(KeyboardCtrlTest, RightOffTheGridGoesToTheParentAndTheNextKeyComesBackToA) {
  ASSERT_EQ(keyboard_.HotKey(), keyboard_.Key('A'));  // the focus made the first key hot
  for (int i = 0; i < 9; ++i) Press(VK_RIGHT);
  ASSERT_EQ(keyboard_.HotKey(), keyboard_.Key('J'));
  parent_.messages.clear();
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = VK_RIGHT;
  SendInput(1, &in, sizeof in);  // the press leaves the grid
  Pump();
  EXPECT_EQ(keyboard_.HotKey(), nullptr);
  EXPECT_EQ(parent_.messages, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_RIGHT}}));
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);  // the next key message, its release, brings A back and is kept
  Pump();
  EXPECT_EQ(keyboard_.HotKey(), keyboard_.Key('A'));
  EXPECT_EQ(parent_.messages.size(), 1u);
  Press(VK_DOWN);
  EXPECT_EQ(keyboard_.HotKey(), keyboard_.Key('K'));
  Press(VK_UP);
  EXPECT_EQ(keyboard_.HotKey(), keyboard_.Key('A'));
  EXPECT_TRUE(target_.typed.empty());
}

TEST_F(KeyboardCtrlTest, EnterTypesOnReleaseAndAReleaseOutsideTypesNothing) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = VK_RETURN;
  SendInput(1, &in, sizeof in);
  Pump();
  EXPECT_EQ(target_.typed, u"\r");  // the Return character itself is passed on
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
  Pump();
  EXPECT_EQ(target_.typed, u"\ra");

  const KeyboardKey* b = keyboard_.Key('B');
  MoveTo(b->rect.left + 10, b->rect.top + 10);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(keyboard_.HotKey()->state, 1);  // pressed look
  MoveTo(1250, 550);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(keyboard_.HotKey(), nullptr);
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(target_.typed, u"\ra");
}

TEST_F(KeyboardCtrlTest, TheHotKeyPulsesBetween125And255) {
  const KeyboardKey* a = keyboard_.Key('A');
  ASSERT_EQ(a->state, 2);
  int lowest = 255, highest = 0;
  for (int i = 0; i < 40; ++i) {
    Tick(100);
    lowest = std::min<int>(lowest, a->alpha);
    highest = std::max<int>(highest, a->alpha);
  }
  EXPECT_EQ(lowest, 125);
  EXPECT_EQ(highest, 255);
}

}  // namespace

}  // namespace keyboard_ctrl_test
