// The tree driven as the page and a person drive it: placement, expand and collapse, the page's
// messages, keys, pointer, wheel, the scroll bar's repeats on the virtual clock, the tooltip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_image.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/input.h"
#include "platform/user/tooltip.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/tests/input_pump.h"
#include "player/ui/controls/tree/vyl_tree_ctrl.h"

namespace vyl_tree_ctrl_test {

namespace {

constexpr int kW = 400;
constexpr int kH = 200;
constexpr UINT kTreeId = 31;

std::vector<MSG> gParent;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == CVylTreeCtrl::kNodeChosen) {
    gParent.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"TreeParent";
  RegisterClassExW(&wc);
}

void Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
  Pump();
}

void Press(WORD vk) {
  Key(vk, false);
  Key(vk, true);
}

CBitmap* Solid(int w, int h, COLORREF color) {
  auto* bitmap = new CBitmap;
  bitmap->CreateBitmap(w, h, 1, 32, nullptr);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(bitmap);
  dc.FillSolidRect(0, 0, w, h, color);
  dc.SelectObject(old);
  return bitmap;
}

class TreeTest : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterParentClass();
    gParent.clear();
    ASSERT_TRUE(parent_.CreateEx(0, u"TreeParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
    tree_.SetDesignSize(kW, kH);
    tree_.SetStateBitmap(CVylTreeCtrl::kCollapsedSign, Solid(20, 20, 0x00C0C0));
    tree_.SetStateBitmap(CVylTreeCtrl::kExpandedSign, Solid(20, 20, 0x00C000));
    tree_.SetStateBitmap(CVylTreeCtrl::kRowBack, Solid(285, 40, 0x603010));
    tree_.SetStateBitmap(CVylTreeCtrl::kUpArrow, Solid(20, 20, 0xFFFFFF));
    tree_.SetStateBitmap(CVylTreeCtrl::kDownArrow, Solid(20, 20, 0xFFFFFF));
    tree_.SetStateBitmap(CVylTreeCtrl::kUpArrowOff, Solid(20, 20, 0x404040));
    tree_.SetStateBitmap(CVylTreeCtrl::kDownArrowOff, Solid(20, 20, 0x404040));
    ASSERT_TRUE(tree_.Create(WS_VISIBLE, CRect(0, 0, kW, kH), &parent_, kTreeId));
    tree_.SetFocus();
    Pump();
  }
  void TearDown() override {
    tree_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  // Three groups: G1 (c1, c2, c3), G2 (c4, c5), G3 (c6); ids 1.. in insertion order.
  void Fill() {
    const char16_t* names[] = {u"G1", u"c1", u"c2", u"c3", u"G2", u"c4", u"c5", u"G3", u"c6"};
    CVylTreeCtrlNode* group = nullptr;
    DWORD_PTR id = 1;
    for (const char16_t* name : names) {
      CVylTreeCtrlNode* node =
          name[0] == u'G' ? tree_.InsertItem(name, -1, TVI_ROOT) : tree_.InsertItem(name, -1, group);
      if (name[0] == u'G') group = node;
      tree_.SetItemData(node, id++);
    }
    ASSERT_EQ(tree_.SendMessage(CVylTreeCtrl::kRecalcLayout), 0);
  }
  CVylTreeCtrlNode* Node(const char16_t* group, const char16_t* child = nullptr) {
    std::vector<CString> path{CString(group)};
    if (child != nullptr) path.emplace_back(child);
    return tree_.FindPath(path);
  }
  std::u16string Hot() const {
    return tree_.GetHotNode() != nullptr ? std::u16string(tree_.GetHotNode()->text.GetString()) : u"(none)";
  }
  std::vector<std::pair<UINT, WPARAM>> ParentGot() const {
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const MSG& m : gParent) got.emplace_back(m.message, m.wParam);
    return got;
  }
  void Print(CDC& dc, CBitmap& bitmap) {
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateBitmap(kW, kH, 1, 32, nullptr));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, kW, kH, 0x402010);
    tree_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  }

  VirtualClock clock_;
  CWnd parent_;
  CVylTreeCtrl tree_;
};

struct Placed {
  const char16_t* group;
  const char16_t* child;
  RECT rect;
};

void ExpectPlaced(TreeTest* test, CVylTreeCtrlNode* (TreeTest::*node)(const char16_t*, const char16_t*),
                  const Placed* rows, size_t count, const char* when) {
  for (size_t i = 0; i < count; ++i) {
    const Placed& p = rows[i];
    CVylTreeCtrlNode* n = (test->*node)(p.group, p.child);
    ASSERT_NE(n, nullptr) << when << " row " << i;
    EXPECT_EQ(n->rect.left, p.rect.left) << when << " row " << i;
    EXPECT_EQ(n->rect.top, p.rect.top) << when << " row " << i;
    EXPECT_EQ(n->rect.right, p.rect.right) << when << " row " << i;
    EXPECT_EQ(n->rect.bottom, p.rect.bottom) << when << " row " << i;
  }
}

// Rows of 40: groups 365 wide once they have children, nodes 285, children 50 in; a child added
// to an earlier group moves the later groups down.
TEST_F(TreeTest, NodesArePlacedInRowsAndMoveWhenGroupsToggle) {
  Fill();
  static constexpr Placed kFilled[] = {
      {u"G1", nullptr, {0, 0, 365, 40}},  {u"G1", u"c1", {50, 40, 335, 80}},  {u"G1", u"c3", {50, 120, 335, 160}},
      {u"G2", nullptr, {0, 160, 365, 200}}, {u"G2", u"c5", {50, 240, 335, 280}}, {u"G3", nullptr, {0, 280, 365, 320}},
      {u"G3", u"c6", {50, 320, 335, 360}},
  };
  ExpectPlaced(this, &TreeTest::Node, kFilled, std::size(kFilled), "filled");
  EXPECT_EQ(tree_.GetContentHeight(), 360);

  EXPECT_EQ(tree_.Expand(Node(u"G1"), TVE_TOGGLE), 1);
  static constexpr Placed kCollapsed[] = {
      {u"G1", u"c1", {50, 0, 335, 0}}, {u"G1", u"c3", {50, 0, 335, 0}}, {u"G2", nullptr, {0, 40, 365, 80}},
      {u"G2", u"c5", {50, 120, 335, 160}}, {u"G3", u"c6", {50, 200, 335, 240}},
  };
  ExpectPlaced(this, &TreeTest::Node, kCollapsed, std::size(kCollapsed), "G1 collapsed");
  EXPECT_EQ(tree_.GetContentHeight(), 240);
  tree_.Expand(Node(u"G1"), TVE_TOGGLE);
  ExpectPlaced(this, &TreeTest::Node, kFilled, std::size(kFilled), "G1 expanded again");

  tree_.InsertItem(u"c7", -1, Node(u"G1"));
  static constexpr Placed kAdded[] = {
      {u"G1", u"c7", {50, 160, 335, 200}}, {u"G2", nullptr, {0, 200, 365, 240}}, {u"G3", u"c6", {50, 360, 335, 400}}};
  ExpectPlaced(this, &TreeTest::Node, kAdded, std::size(kAdded), "c7 added");
}

TEST_F(TreeTest, PageMessagesAnswerByTheTreeTheyFind) {
  EXPECT_EQ(tree_.SendMessage(CVylTreeCtrl::kSelectById, 0, 5), 160);
  EXPECT_EQ(tree_.SendMessage(CVylTreeCtrl::kRecalcLayout), 160);
  Fill();
  EXPECT_EQ(tree_.SendMessage(CVylTreeCtrl::kSelectById, 0, 99), 22);
  EXPECT_EQ(tree_.GetHotNode(), nullptr);
  EXPECT_EQ(tree_.GetSelectedNode(), nullptr);
  EXPECT_EQ(tree_.SendMessage(CVylTreeCtrl::kSelectById, 0, 1), 22) << "groups are not chosen by id";
  // c6 (id 9) lies in the last screen: the tree scrolls to its end.
  EXPECT_EQ(tree_.SendMessage(CVylTreeCtrl::kSelectById, 0, 9), 0);
  EXPECT_EQ(Hot(), u"c6");
  EXPECT_EQ(tree_.GetSelectedNode(), Node(u"G3", u"c6"));
  EXPECT_EQ(tree_.GetScrollPos(), 160);
  // A channel of a collapsed group opens it.
  tree_.Expand(Node(u"G2"), TVE_TOGGLE);
  ASSERT_FALSE(Node(u"G2")->expanded);
  EXPECT_EQ(tree_.SendMessage(CVylTreeCtrl::kSelectById, 0, 7), 0);
  EXPECT_TRUE(Node(u"G2")->expanded);
  EXPECT_EQ(Hot(), u"c5");
}

// One walk over the keys: what becomes hot and what the parent gets.
TEST_F(TreeTest, KeysWalkTheTree) {
  Fill();
  struct Step {
    WORD key;
    const char16_t* hot;
    UINT parentMessage;  // 0: nothing
    WPARAM parentValue;
  };
  static constexpr Step kSteps[] = {
      {VK_DOWN, u"G1", 0, 0},   // the first key makes the first group hot
      {VK_DOWN, u"c1", 0, 0},    {VK_DOWN, u"c2", 0, 0},        {VK_UP, u"c1", 0, 0},
      {VK_UP, u"G1", 0, 0},      {VK_UP, u"G1", WM_KEYDOWN, VK_UP},
      {VK_LEFT, u"G1", 0, 0},    // collapses
      {VK_LEFT, u"(none)", WM_KEYDOWN, VK_LEFT},
      {VK_RIGHT, u"G1", 0, 0},   // hot again
      {VK_RIGHT, u"G1", 0, 0},   // expands
      {VK_RIGHT, u"c1", 0, 0},   {VK_LEFT, u"G1", 0, 0},
      {VK_UP, u"G1", WM_KEYDOWN, VK_UP},
      {VK_DOWN, u"c1", 0, 0},    {VK_DOWN, u"c2", 0, 0},        {VK_DOWN, u"c3", 0, 0},
      {VK_DOWN, u"G2", 0, 0},    // the next group after the last channel
      {VK_UP, u"c3", 0, 0},      // the last shown channel of the group above
      {VK_DOWN, u"G2", 0, 0},
      {VK_RETURN, u"G2", CVylTreeCtrl::kNodeChosen, 5},
      {VK_SPACE, u"G2", WM_KEYDOWN, VK_SPACE},
      {VK_DOWN, u"c4", 0, 0},    {VK_DOWN, u"c5", 0, 0},        {VK_DOWN, u"G3", 0, 0},
      {VK_DOWN, u"c6", 0, 0},    {VK_DOWN, u"c6", WM_KEYDOWN, VK_DOWN},
  };
  for (const Step& s : kSteps) {
    gParent.clear();
    Press(s.key);
    EXPECT_EQ(Hot(), std::u16string(s.hot)) << "key " << s.key << " towards " << std::u16string(s.hot).size();
    std::vector<std::pair<UINT, WPARAM>> want;
    if (s.parentMessage != 0) want.emplace_back(s.parentMessage, s.parentValue);
    EXPECT_EQ(ParentGot(), want) << "key " << s.key;
  }
  EXPECT_EQ(tree_.GetScrollPos(), 160) << "c6 in view";
  gParent.clear();
  Press(VK_HOME);  // not the tree's: down and up reach the page
  EXPECT_EQ(ParentGot(), (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_HOME}, {WM_KEYUP, VK_HOME}}));
}

// With no node there is no hot node to act on: every key goes to the page.
TEST_F(TreeTest, KeysOfAnEmptyTreeGoToTheParent) {
  for (WORD key : {VK_DOWN, VK_UP, VK_LEFT, VK_RIGHT, VK_RETURN}) {
    gParent.clear();
    Press(key);
    EXPECT_EQ(ParentGot(), (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, key}, {WM_KEYUP, key}})) << key;
    EXPECT_EQ(tree_.GetHotNode(), nullptr);
  }
}

// Content that fits shows no scroll bar, and where it would be nothing scrolls or breaks; a
// content exactly as tall as the tree divides by nothing.
TEST_F(TreeTest, ContentThatFitsHasNoScrollBar) {
  for (int groups : {1, 5}) {
    tree_.DestroyWindow();
    CVylTreeCtrl tree;
    tree.SetDesignSize(kW, kH);
    tree.SetStateBitmap(CVylTreeCtrl::kUpArrowOff, Solid(20, 20, 0x404040));
    tree.SetStateBitmap(CVylTreeCtrl::kDownArrowOff, Solid(20, 20, 0x404040));
    ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(0, 0, kW, kH), &parent_, kTreeId));
    for (int i = 0; i < groups; ++i) tree.InsertItem(u"G", -1, TVI_ROOT);
    ASSERT_EQ(tree.SendMessage(CVylTreeCtrl::kRecalcLayout), 0);
    EXPECT_EQ(tree.GetContentHeight(), 40 * groups);
    EXPECT_FALSE(tree.HasScrollBar());
    tree.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    MoveTo(kW - 5, kH - 5);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(tree.GetScrollPos(), 0);
    CDC dc;
    CBitmap bitmap;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateBitmap(kW, kH, 1, 32, nullptr));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, kW, kH, 0x402010);
    tree.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    EXPECT_NE(dc.GetPixel(kW - 10, kH / 2), static_cast<COLORREF>(0x808080)) << groups << " groups: no track";
    EXPECT_NE(dc.GetPixel(kW - 10, kH / 2), static_cast<COLORREF>(0xC8C8C8)) << groups << " groups: no thumb";
    tree.DestroyWindow();
  }
}

TEST_F(TreeTest, WheelMovesFortyWhateverTheTurn) {
  Fill();
  struct Case {
    SHORT delta;
    int scroll;
  };
  static constexpr Case kCases[] = {{-120, 40}, {-240, 40}, {120, -40}, {240, -40}, {60, 40}, {-60, 40}};
  for (const Case& c : kCases) {
    tree_.SendMessage(WM_MOUSEWHEEL, 0, 0);
    const int before = 80;
    // From the middle, so both ways have room.
    while (tree_.GetScrollPos() < before) tree_.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    while (tree_.GetScrollPos() > before) tree_.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    ASSERT_EQ(tree_.GetScrollPos(), before);
    tree_.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)), 0);
    EXPECT_EQ(tree_.GetScrollPos(), before + c.scroll) << "delta " << c.delta;
  }
}

// The held down arrow: 40 at once, nothing for 600 ms, then 40 every 50 ms until the end.
TEST_F(TreeTest, HeldArrowRepeatsOnTheClock) {
  Fill();
  MoveTo(kW - 10, kH - 10);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(tree_.GetScrollPos(), 40);
  clock_.Advance(599);
  Pump();
  EXPECT_EQ(tree_.GetScrollPos(), 40);
  clock_.Advance(1);
  Pump();
  EXPECT_EQ(tree_.GetScrollPos(), 40);
  for (int want : {80, 120, 160, 160}) {
    clock_.Advance(50);
    Pump();
    EXPECT_EQ(tree_.GetScrollPos(), want);
  }
  Mouse(MOUSEEVENTF_LEFTUP);
  // The page areas step by 200; after the button is up nothing repeats.
  MoveTo(kW - 10, 30);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(tree_.GetScrollPos(), 0);
  clock_.Advance(2000);
  Pump();
  EXPECT_EQ(tree_.GetScrollPos(), 0);
}

// The thumb follows the pointer's raw movement within the track; the position is the track's
// share of the content: arrows 20, thumb max(15, 160 * 160 / 360) = 71, track 20..109.
TEST_F(TreeTest, DraggedThumbSetsThePosition) {
  Fill();
  const RECT thumb = tree_.GetThumbRect();
  EXPECT_EQ(thumb.top, 20);
  EXPECT_EQ(thumb.bottom, 91);
  MoveTo(kW - 10, 30);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  struct Step {
    int y, pos;
  };
  static constexpr Step kSteps[] = {{74, 160 * 44 / 89}, {60, 160 * 30 / 89}, {400, 160}, {-50, 0}};
  for (const Step& s : kSteps) {
    MoveTo(kW - 10, s.y);
    EXPECT_EQ(tree_.GetScrollPos(), s.pos) << "pointer at " << s.y;
  }
  Mouse(MOUSEEVENTF_LEFTUP);
}

// Hovering makes the node hot and gives the tooltip its text; a click on a group toggles it
// without a choice, a click on a channel chooses it.
TEST_F(TreeTest, PointerHoversTogglesAndChooses) {
  Fill();
  MoveTo(100, 60);
  EXPECT_EQ(Hot(), u"c1");
  WCHAR text[32] = {};
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = tree_.GetSafeHwnd();
  tool.uId = reinterpret_cast<UINT_PTR>(tree_.GetSafeHwnd());
  tool.lpszText = text;
  ::SendMessageW(tree_.GetToolTip(), TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::u16string(text), u"c1");
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(ParentGot(), (std::vector<std::pair<UINT, WPARAM>>{{CVylTreeCtrl::kNodeChosen, 2}}));
  EXPECT_EQ(tree_.GetSelectedNode(), Node(u"G1", u"c1"));
  gParent.clear();
  MoveTo(100, 20);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(Node(u"G1")->expanded);
  EXPECT_TRUE(ParentGot().empty());
  MoveTo(370, 100);  // right of every node, left of the scroll bar
  EXPECT_EQ(tree_.GetHotNode(), nullptr);
  CDC dc;
  CBitmap bitmap;
  tree_.Expand(Node(u"G1"), TVE_TOGGLE);
  MoveTo(100, 100);
  Print(dc, bitmap);
  EXPECT_TRUE(GdiSavePng(static_cast<HBITMAP>(bitmap.m_hObject), ::testing::TempDir() + "/tree.png", false));
}

}  // namespace

}  // namespace vyl_tree_ctrl_test
