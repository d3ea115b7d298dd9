// Menus: building and querying items, and the popup loop driven by SendInput scripts that the
// owner runs one step per WM_ENTERIDLE: keys, mnemonics, the mouse, sub-menus, owner-drawn
// items measured and drawn through the owner.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace {

// Plays the part of the window that owns a popup menu, so that a test can drive the menu's modal
// loop and see what the owner was sent. A test fills the script in `g` and starts tracking, which
// returns only when the menu has closed. Meanwhile OwnerProc runs one step per idle message and
// logs measuring, drawing, selection and commands, which the test then compares. All of this
// passes through `g`, which SetUp resets; a test that tracks several times refills the script
// itself and clears a log before comparing it afresh.
struct OwnerLog {
  std::deque<std::function<void()>> script;
  std::vector<UINT> measured;                // item ids
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<WPARAM> commands;
  std::vector<UINT> selects;                 // low word of WM_MENUSELECT
  std::vector<UINT> order;                   // loop messages in order
  HWND menuWindow = nullptr;
  // The answer to WM_MENUCHAR: the action in the high word, an item position in the low word. Zero
  // is MNC_IGNORE, so by default an unmatched character does nothing.
  LRESULT menuChar = 0;
  UINT measureWidth = 50, measureHeight = 20;
};
OwnerLog g;

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENTERIDLE:
      g.menuWindow = reinterpret_cast<HWND>(lParam);
      if (!g.script.empty()) {
        // Taken off the queue before it runs, because a step may send messages that come back into
        // this procedure, which must then find the next step in front and not this one again.
        auto step = std::move(g.script.front());
        g.script.pop_front();
        step();
        // Wakes the loop even when the step gave no input, so it idles again for the next step.
        PostMessageW(hwnd, WM_NULL, 0, 0);
      } else {
        EndMenu();  // a script that forgot to end the menu must not hang the test
        // Ending the menu alone would make tracking return 0, the very result some cases expect,
        // so the failure is recorded separately.
        ADD_FAILURE() << "script ended with the menu open";
      }
      return 0;
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      g.measured.push_back(m->itemID);
      m->itemWidth = g.measureWidth;
      // Item 9 differs in height, so a layout that reused one item's height for all would give the
      // wrong window size.
      m->itemHeight = m->itemID == 9 ? 10 : g.measureHeight;
      return TRUE;
    }
    case WM_DRAWITEM:
      // Copies the structure, since the pointer is good only during this message. The device
      // context in the copy must not be used later.
      g.drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_MENUSELECT:
      g.selects.push_back(LOWORD(wParam));
      return 0;
    case WM_MENUCHAR:
      return g.menuChar;
    case WM_COMMAND:
      g.commands.push_back(wParam);
      return 0;
    // All four go into one list, so a test can compare how they interleave and not just that they
    // came.
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_INITMENUPOPUP:
    case WM_UNINITMENUPOPUP:
      g.order.push_back(message);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Empties this thread's queue without blocking. Needed after tracking without TPM_RETURNCMD, where
// the choice is posted, and in TearDown, so that leftovers don't reach the next test.
void PumpAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Gives back a step and sends nothing yet: the key goes out when the menu loop idles and OwnerProc
// runs the step.
std::function<void()> Key(WORD vk) {
  return [vk] { SendKeyStroke(vk); };
}
std::function<void()> Char(char16_t c) {
  return [c] {
    const char16_t text[2] = {c, 0};
    SendText(text);
  };
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = OwnerLog{};
    // Static, so it outlasts the fixture object that gtest makes anew for each test; registering
    // the same class name twice would fail.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = u"MenuOwner";
      RegisterClassExW(&wc);
      registered = true;
    }
    owner_ = CreateWindowExW(0, u"MenuOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                             nullptr);
    SetFocus(owner_);
    // Open, Save, ---, Disabled, Sub > (Alpha, Beta), Quit
    menu_ = CreatePopupMenu();
    // The MF_POPUP item below hands this menu over to `menu_`, so TearDown destroys only `menu_`.
    sub_ = CreatePopupMenu();
    AppendMenuW(sub_, MF_STRING, 11, u"Alpha");
    AppendMenuW(sub_, MF_STRING, 12, u"Beta");
    AppendMenuW(menu_, MF_STRING, 1, u"&Open");
    AppendMenuW(menu_, MF_STRING, 2, u"&Save");
    // Has no command but still takes position 2, so Disabled is at 3, the sub-menu at 4 and Quit
    // at 5.
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, 3, u"&Disabled");
    AppendMenuW(menu_, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), u"S&ub");
    AppendMenuW(menu_, MF_STRING, 4, u"&Quit");
  }
  void TearDown() override {
    DestroyMenu(menu_);
    DestroyWindow(owner_);
    PumpAll();
  }
  // With the default flags the result is the chosen command, or 0 when the menu is dismissed. The
  // corner (100, 100) is what the mouse test's coordinates are counted from.
  UINT Track(UINT flags = TPM_RETURNCMD) {
    return static_cast<UINT>(TrackPopupMenu(menu_, flags, 100, 100, 0, owner_, nullptr));
  }

  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU sub_ = nullptr;
};

TEST_F(MenuTest, ItemsAreQueriedAndChangedByCommandAndPosition) {
  EXPECT_EQ(GetMenuItemCount(menu_), 6);
  EXPECT_EQ(GetMenuItemID(menu_, 0), 1u);
  EXPECT_EQ(GetMenuItemID(menu_, 4), 0xFFFFFFFFu);  // the sub-menu
  EXPECT_EQ(GetSubMenu(menu_, 4), sub_);
  // The call answers with the earlier state, so the second call, getting MF_CHECKED, shows that
  // the first one took effect. An unknown command gives -1.
  EXPECT_EQ(CheckMenuItem(menu_, 2, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(menu_, 2, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu_, 99, MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_EQ(EnableMenuItem(menu_, 3, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu_, 99, MF_GRAYED), -1);
  // By command, the sub-menu's items are found too.
  EXPECT_TRUE(ModifyMenuW(menu_, 12, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 13, u"Gamma"));
  char16_t text[16];
  EXPECT_EQ(GetMenuStringW(sub_, 13, text, 16, MF_BYCOMMAND), 5);
  EXPECT_EQ(std::u16string(text), u"Gamma");
  EXPECT_EQ(GetMenuState(sub_, 1, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // Owner-drawn: the last argument is the item data.
  int marker = 0;
  // The address only serves as a value that is easy to recognise; it is not read as text once
  // MF_OWNERDRAW is set.
  ASSERT_TRUE(ModifyMenuW(menu_, 1, MF_BYCOMMAND | MF_OWNERDRAW, 1, reinterpret_cast<LPCWSTR>(&marker)));
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoW(menu_, 0, TRUE, &info));
  EXPECT_EQ(info.dwItemData, reinterpret_cast<ULONG_PTR>(&marker));
  EXPECT_EQ(info.fType & MFT_OWNERDRAW, static_cast<UINT>(MFT_OWNERDRAW));
  EXPECT_EQ(info.wID, 1u);
  // Destroying a menu destroys its sub-menus; the handles stay dead.
  EXPECT_TRUE(DestroyMenu(menu_));
  EXPECT_FALSE(IsMenu(menu_));
  EXPECT_FALSE(IsMenu(sub_));
  EXPECT_FALSE(DestroyMenu(menu_));
}

TEST_F(MenuTest, KeyScriptsChooseSkipSeparatorsAndWalkSubMenus) {
  struct Case {
    const char* name;
    std::vector<WORD> keys;
    UINT chosen;
  };
  // Nothing is selected at first, so Down lands on Open and Up on Quit, and two Ups reach Sub.
  // Opening Sub by key selects Alpha: Right, Down, Return gives 12, while Return, Return gives 11.
  // After Escape closes the sub-menu, Up passes from Sub to Disabled and then to Save, giving 2.
  // Return on Disabled leaves the menu open, hence the Escape after it.
  const Case cases[] = {
      {"first", {VK_DOWN, VK_RETURN}, 1},
      {"second", {VK_DOWN, VK_DOWN, VK_RETURN}, 2},
      {"up wraps to the last", {VK_UP, VK_RETURN}, 4},
      {"separator skipped, disabled not chosen", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},
      {"into the sub-menu", {VK_UP, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 12},
      {"Return opens the sub-menu", {VK_UP, VK_UP, VK_RETURN, VK_RETURN}, 11},
      {"Left closes the sub-menu only", {VK_UP, VK_UP, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}, 4},
      {"Escape closes the sub-menu only", {VK_UP, VK_UP, VK_RIGHT, VK_ESCAPE, VK_UP, VK_UP, VK_RETURN}, 2},
      {"Escape dismisses", {VK_DOWN, VK_ESCAPE}, 0},
      {"nothing selected", {VK_RETURN, VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.script.clear();
    for (WORD vk : c.keys) g.script.push_back(Key(vk));
    EXPECT_EQ(Track(), c.chosen);
    // A menu that closed too early would leave steps behind, even if its result happened to match.
    EXPECT_TRUE(g.script.empty());
    // This is the window class of popup menus: neither the menu nor its sub-menu may leave a
    // window behind.
    EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);
  }
}

TEST_F(MenuTest, MnemonicsChooseAndTheLoopIsBracketedForTheOwner) {
  g.script = {Char(u'q')};
  EXPECT_EQ(Track(), 4u);
  EXPECT_EQ(g.order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP}));
  g.order.clear();
  g.script = {Char(u'u'), Char(u'b')};  // no item of the sub-menu marks 'b': the owner ignores it
  g.script.push_back(Key(VK_RETURN));
  // The first character opens Sub with Alpha selected, the second changes nothing, and Return
  // takes Alpha.
  EXPECT_EQ(Track(), 11u);
  EXPECT_EQ(g.order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP,
                                        WM_UNINITMENUPOPUP, WM_EXITMENULOOP}));
  // Without TPM_RETURNCMD the choice comes as WM_COMMAND.
  g.script = {Char(u's')};
  EXPECT_EQ(Track(0), static_cast<UINT>(TRUE));
  // The command waits in the queue until it is pumped; the two earlier runs used TPM_RETURNCMD and
  // so add nothing to the list.
  PumpAll();
  EXPECT_EQ(g.commands, (std::vector<WPARAM>{2}));
}

TEST_F(MenuTest, TheMouseSelectsChoosesAndDismisses) {
  // Items are 20 high from y = 3 in a window at (100, 100): "Save" spans 123..143.
  RECT window{};
  g.script = {[&] {
                GetWindowRect(g.menuWindow, &window);
                SetCursorPos(120, 130);
              },
              [] {
                INPUT in[2]{};
                // Press and release carry no position, so they act where the step before left the
                // cursor.
                in[0].type = in[1].type = INPUT_MOUSE;
                in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
                in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
                SendInput(2, in, sizeof(INPUT));
              }};
  EXPECT_EQ(Track(), 2u);
  EXPECT_EQ(window.left, 100);
  EXPECT_EQ(window.top, 100);
  // The move alone selected Save before the click, with no other item selected first.
  EXPECT_EQ(g.selects.front(), 2u);
  // A click on the disabled item leaves the menu open; one outside dismisses it.
  g.script = {[] { SendMouseClick(120, 100 + 3 + 20 + 20 + 8 + 10); }, [] { SendMouseClick(700, 500); }};
  // The first click is at y = 161: 3 of frame, 20 each for Open and Save, 8 for the separator,
  // then 10 into Disabled, which spans 151..171.
  EXPECT_EQ(Track(), 0u);
  EXPECT_TRUE(g.script.empty());
}

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnThroughTheOwner) {
  HMENU menu = CreatePopupMenu();
  int data = 0;
  AppendMenuW(menu, MF_OWNERDRAW, 7, reinterpret_cast<LPCWSTR>(&data));
  AppendMenuW(menu, MF_OWNERDRAW | MF_CHECKED, 8, reinterpret_cast<LPCWSTR>(&data));
  AppendMenuW(menu, MF_OWNERDRAW, 9, nullptr);  // 10 high, as the owner says
  AppendMenuW(menu, MF_OWNERDRAW | MF_GRAYED, 10, reinterpret_cast<LPCWSTR>(&data));
  g.measureWidth = 120;
  RECT window{};
  g.script = {[&] {
                GetWindowRect(g.menuWindow, &window);
                // Drops the drawing done when the menu opened, so the list holds what is drawn
                // once the keys move the selection.
                g.drawn.clear();
                SendKeyStroke(VK_DOWN);
              },
              Key(VK_DOWN), Key(VK_ESCAPE)};
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, owner_, nullptr), 0);
  // Comparing the whole list also shows that each item is measured once, in menu order.
  EXPECT_EQ(g.measured, (std::vector<UINT>{7, 8, 9, 10}));
  // Each item is the owner's width plus the check-mark room; the window adds its frame.
  EXPECT_EQ(window.right - window.left, 120 + 12 + 2 * 3);
  EXPECT_EQ(window.bottom - window.top, 20 + 20 + 10 + 20 + 2 * 3);
  ASSERT_FALSE(g.drawn.empty());
  bool sawSelected = false, sawChecked = false, sawGrayed = false;
  for (const DRAWITEMSTRUCT& d : g.drawn) {
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_MENU));
    // For a menu this field carries the menu's handle, not a window.
    EXPECT_EQ(d.hwndItem, reinterpret_cast<HWND>(menu));
    if (d.itemID == 7 && (d.itemState & ODS_SELECTED)) sawSelected = true;
    if (d.itemID == 8) {
      EXPECT_NE(d.itemState & ODS_CHECKED, 0u);
      EXPECT_EQ(d.rcItem.top, 3 + 20);
      EXPECT_EQ(d.rcItem.right - d.rcItem.left, 120 + 12);
      sawChecked = true;
    }
    if (d.itemID == 10) sawGrayed = (d.itemState & ODS_GRAYED) != 0;
    if (d.itemID == 9) {
      EXPECT_EQ(d.itemData, 0u);
    } else {
      EXPECT_EQ(d.itemData, reinterpret_cast<ULONG_PTR>(&data));
    }
  }
  EXPECT_TRUE(sawSelected);
  EXPECT_TRUE(sawChecked);
  EXPECT_TRUE(sawGrayed);
  // A character on owner-drawn items asks the owner.
  g.menuChar = MAKELONG(1, MNC_EXECUTE);
  g.script = {Char(u'x')};
  // Owner-drawn items have no text to match, so the answer decides: position 1 is the second item,
  // command 8.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, owner_, nullptr), 8);
  DestroyMenu(menu);
}

TEST_F(MenuTest, ASecondMenuWhileOneRunsIsRefused) {
  // Neither TRUE nor FALSE, so a step that never ran can't pass for a refusal.
  BOOL inner = -5;
  g.script = {[&] { inner = TrackPopupMenu(sub_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr); }, Key(VK_ESCAPE)};
  EXPECT_EQ(Track(), 0u);
  EXPECT_EQ(inner, FALSE);
  // Read after the outer menu has closed, so the refusal's error code must last through the rest
  // of that loop.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_POPUP_ALREADY_ACTIVE));
  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x7FFFFF), 0, 0, 0, 0, owner_, nullptr));
}

}  // namespace
