// The tooltip control on the virtual clock: shown after the pointer rests over a tool, with the
// tool's current text, hidden by a press and by deactivation.
#include <gtest/gtest.h>

#include <string>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/tooltip.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"

namespace {

// Checks when a tooltip appears, where, with what text and for how long, without real waiting. The
// fixture gives an owner window one tool over its left half. Relay moves the cursor and hands the
// tooltip a mouse message, and Wait moves the virtual clock on; both then pump the queue so that
// due timers take effect before the test looks at the window.
void PumpAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class TooltipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TipOwner";
    RegisterClassExW(&wc);
    RegisterTooltipClass();
    owner_ = CreateWindowExW(0, u"TipOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner_, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(tip_, nullptr);
    WCHAR text[] = u"Left half";
    TOOLINFOW tool = Tool(1);
    // The owner is 300 wide, so x 40 is over the tool and x 200 is not.
    tool.rect = RECT{0, 0, 150, 200};
    tool.lpszText = text;
    ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
  }
  void TearDown() override {
    DestroyWindow(tip_);
    DestroyWindow(owner_);
    PumpAll();
  }
  // The owner window and the id together name a tool, so the same pair is used to add it, change
  // its text and read it.
  TOOLINFOW Tool(UINT_PTR id) const {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner_;
    tool.uId = id;
    return tool;
  }
  // The owner's corner is at (0, 0), so one pair of numbers serves as both screen and client
  // position.
  void Relay(UINT message, int x, int y) {
    SetCursorPos(x, y);
    MSG m{owner_, message, 0, MAKELPARAM(x, y), 0, {x, y}};
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    PumpAll();
  }
  std::u16string Text() const {
    WCHAR buffer[64] = {};
    TOOLINFOW tool = Tool(1);
    tool.lpszText = buffer;
    SendMessageW(tip_, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&tool));
    return buffer;
  }
  void Wait(UINT ms) {
    clock_.Advance(ms);
    PumpAll();
  }

  // A fixture member is built before SetUp runs, so the windows are created with this clock
  // already in place.
  VirtualClock clock_;
  HWND owner_ = nullptr;
  HWND tip_ = nullptr;
};

TEST_F(TooltipTest, ShowsAfterTheInitialDelayOverItsToolOnly) {
  Relay(WM_MOUSEMOVE, 200, 50);  // outside the tool
  Wait(1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
  Relay(WM_MOUSEMOVE, 40, 50);
  // The delay is 500 ms: at 499 the tip is still hidden, and one more millisecond shows it.
  Wait(499);
  EXPECT_FALSE(IsWindowVisible(tip_));
  Wait(1);
  EXPECT_TRUE(IsWindowVisible(tip_));
  RECT r{};
  GetWindowRect(tip_, &r);
  EXPECT_EQ(r.left, 40);
  // The tip opens 20 pixels under the pointer's y of 50.
  EXPECT_EQ(r.top, 70) << "below the pointer";
  Relay(WM_LBUTTONDOWN, 40, 50);
  EXPECT_FALSE(IsWindowVisible(tip_));
  // After a press the tip needs a new move and the full delay again.
  Relay(WM_MOUSEMOVE, 41, 50);
  Wait(500);
  EXPECT_TRUE(IsWindowVisible(tip_));
  Wait(5000);
  EXPECT_FALSE(IsWindowVisible(tip_)) << "the tip goes after its time";
}

TEST_F(TooltipTest, TextUpdatesAndDeactivationHides) {
  EXPECT_EQ(Text(), u"Left half");
  WCHAR text[] = u"Channel 4";
  TOOLINFOW tool = Tool(1);
  tool.lpszText = text;
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(Text(), u"Channel 4");
  // A buffer smaller than the text gets what fits and its end.
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  tool.lpszText = small;
  SendMessageW(tip_, TTM_GETTEXTW, std::size(small), reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::u16string(small), u"Cha");
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
  Relay(WM_MOUSEMOVE, 40, 50);
  Wait(500);
  ASSERT_TRUE(IsWindowVisible(tip_));
  SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(tip_));
  // Moving and waiting twice the delay shows that deactivation lasts, and does not just hide the
  // current tip.
  Relay(WM_MOUSEMOVE, 45, 50);
  Wait(1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
}

}  // namespace
