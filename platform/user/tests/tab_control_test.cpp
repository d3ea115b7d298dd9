// The tab control: the row's layout and hit tests, selection by click and arrow keys with its
// notifications, the scroll arrows of an overflowing row, item text and insertion rules.
#include <gtest/gtest.h>

#include <vector>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/tab_control.h"
#include "platform/user/window.h"

namespace {

// Drives a tab control with messages and simulated input, then reads its selection, item
// rectangles and hit tests back. The fixture builds a parent window with the control as its child,
// and the parent's procedure stores the notification codes it receives in g_codes. That procedure
// also answers TCN_SELCHANGING from g_refuse, so a test can veto a change. Simulated clicks and
// keys take effect only once the message queue is pumped, so expectations about them come after a
// pump.
std::vector<UINT> g_codes;
// While true, the parent answers TCN_SELCHANGING with a nonzero result, which keeps the old
// selection.
bool g_refuse = false;

// The bool result becomes 1 only for TCN_SELCHANGING with g_refuse set; any other notification is
// answered 0. WM_NOTIFY never reaches DefWindowProcW.
LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    g_codes.push_back(header->code);
    return header->code == TCN_SELCHANGING && g_refuse;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Returns as soon as the queue is empty, because PeekMessageW does not wait.
void PumpTabs() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Takes screen coordinates. The control sits at (10, 10), so tests add 10 to a point inside it.
void Click(int x, int y) {
  SendMouseClick(x, y);
  PumpTabs();
}

class TabControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive a fixture, so codes or a refusal left by one test would leak into the
    // next.
    g_codes.clear();
    g_refuse = false;
    RegisterTabControl();
    // The class stays registered after the test, and a second registration of the same name would
    // fail, hence the flag that lasts for the whole process.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"TabParent";
      RegisterClassExW(&wc);
      registered = true;
    }
    parent_ = CreateWindowExW(0, u"TabParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                              nullptr);
    // Tabs of 100 x 30 in a control of 400 x 60 at (10, 10).
    tabs_ = CreateWindowExW(0, WC_TABCONTROL, u"", WS_CHILD | WS_VISIBLE | TCS_FIXEDWIDTH, 10, 10, 400, 60, parent_,
                            reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_NE(tabs_, nullptr);
    SendMessageW(tabs_, TCM_SETITEMSIZE, 0, MAKELPARAM(100, 30));
  }
  void TearDown() override {
    DestroyWindow(parent_);
    PumpTabs();
  }
  // An index past the end appends: the tests pass 99 to add tabs in order. The const_cast is
  // needed because TCITEMW also serves for reading text back and so holds a writable pointer.
  void Insert(int index, const char16_t* text) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char16_t*>(text);
    SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  int Selection() const { return static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)); }
  RECT ItemRect(int index) const {
    RECT r{};
    SendMessageW(tabs_, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // The scroll arrows are an up-down child of the tab control. Finding one does not mean it is
  // shown, so tests check visibility separately.
  HWND Arrows() const { return FindWindowExW(tabs_, nullptr, UPDOWN_CLASS, nullptr); }

  HWND parent_ = nullptr;
  HWND tabs_ = nullptr;
};

TEST_F(TabControlTest, HitTestFindsTheTabUnderThePointAndNothingBetweenOrBelow) {
  for (const char16_t* t : {u"One", u"Two", u"Three"}) Insert(99, t);
  struct Case {
    POINT pt;
    int index;
  };
  // The row runs 0..300 wide, 2..32 high (two pixels left above it for the selected tab).
  constexpr Case kCases[] = {{{0, 2}, 0},    {{99, 31}, 0},  {{100, 2}, 1},  {{299, 20}, 2},
                             {{300, 20}, -1}, {{50, 1}, -1}, {{50, 32}, -1}, {{390, 50}, -1}};
  // The points sit on both sides of the edges: x 99 is still tab 0 and x 100 is tab 1, while x 300
  // and y 32 are already outside, so right and bottom edges are exclusive.
  for (const Case& c : kCases) {
    TCHITTESTINFO hit{c.pt, 0};
    const int index = static_cast<int>(SendMessageW(tabs_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    EXPECT_EQ(index, c.index) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(hit.flags, c.index >= 0 ? static_cast<UINT>(TCHT_ONITEMLABEL) : static_cast<UINT>(TCHT_NOWHERE));
  }
  const RECT r = ItemRect(2);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.bottom, 32);
}

TEST_F(TabControlTest, ClickAndArrowKeysSelectWithNotificationsAndARefusalHolds) {
  for (const char16_t* t : {u"One", u"Two", u"Three"}) Insert(99, t);
  EXPECT_EQ(Selection(), 0);  // the first tab inserted is selected
  // Control x 150 falls in tab 1, which spans 100 to 199.
  Click(10 + 150, 10 + 20);
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(g_codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  g_codes.clear();
  Click(10 + 350, 10 + 20);  // right of the last tab
  EXPECT_EQ(Selection(), 1);
  EXPECT_TRUE(g_codes.empty());
  SendKeyStroke(VK_RIGHT);
  PumpTabs();
  EXPECT_EQ(Selection(), 2);
  g_codes.clear();
  g_refuse = true;
  SendKeyStroke(VK_LEFT);
  PumpTabs();
  EXPECT_EQ(Selection(), 2);
  // The question alone was sent; after a refusal no TCN_SELCHANGE follows.
  EXPECT_EQ(g_codes, (std::vector<UINT>{TCN_SELCHANGING}));
  // TCM_SETCURSEL answers the previous selection and tells no one.
  g_codes.clear();
  // g_refuse is still true here, yet the selection moves from 2 to 0, since the parent is not
  // asked.
  EXPECT_EQ(SendMessageW(tabs_, TCM_SETCURSEL, 0, 0), 2);
  // Index 7 does not exist among three tabs, so the answer is -1 and the selection stays at 0.
  EXPECT_EQ(SendMessageW(tabs_, TCM_SETCURSEL, 7, 0), -1);
  EXPECT_EQ(Selection(), 0);
  EXPECT_TRUE(g_codes.empty());
}

TEST_F(TabControlTest, InsertingBeforeTheSelectionMovesItAndTextIsCutToTheBuffer) {
  Insert(0, u"Beta");
  Insert(0, u"Alpha");
  EXPECT_EQ(Selection(), 1);  // still "Beta"
  char16_t text[4] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  // The size counts the terminator, so four characters hold "Bet" and the closing zero.
  item.cchTextMax = 4;
  ASSERT_TRUE(SendMessageW(tabs_, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::u16string(text), u"Bet");
  EXPECT_FALSE(SendMessageW(tabs_, TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item)));
}

TEST_F(TabControlTest, AnOverflowingRowShowsArrowsThatScrollIt) {
  // Five tabs of 100 need 500 pixels, more than the control's 400.
  for (const char16_t* t : {u"1", u"2", u"3", u"4", u"5"}) Insert(99, t);
  ASSERT_NE(Arrows(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Arrows()));
  RECT arrows;
  GetWindowRect(Arrows(), &arrows);
  Click(arrows.right - 4, arrows.top + 4);  // the right arrow
  // One press scrolls by one whole tab: tab 1 moves from 100 to 0 and tab 0 ends where the view
  // begins.
  EXPECT_EQ(ItemRect(1).left, 0);
  EXPECT_EQ(ItemRect(0).right, 0);
  TCHITTESTINFO hit{{50, 10}, 0};
  EXPECT_EQ(SendMessageW(tabs_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  Click(arrows.left + 4, arrows.top + 4);  // back
  EXPECT_EQ(ItemRect(0).left, 0);
  // Wide enough for all five: the arrows go and the row starts at the first tab.
  Click(arrows.right - 4, arrows.top + 4);
  // The row is scrolled by one tab at this point, so the resize has to undo the scroll as well as
  // hide the arrows.
  SetWindowPos(tabs_, nullptr, 0, 0, 600, 60, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_FALSE(IsWindowVisible(Arrows()));
  EXPECT_EQ(ItemRect(0).left, 0);
}

}  // namespace
