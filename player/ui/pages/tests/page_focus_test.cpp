// Focus, keys and page scrolling; the settings-menu arrows; blank and tabbed pages.
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/input.h"
#include "platform/user/screen.h"
#include "player/ui/controls/combo/vyl_scroll_ctrl.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/pages/blank_page.h"
#include "player/ui/pages/menu_base.h"
#include "player/ui/pages/tabbed_page.h"
#include "player/ui/pages/tests/page_fixture.h"

namespace page_focus_test {

namespace {

// Checks how pages move the focus, scroll rows and switch tabs. The scrolling tests build a layout
// with Add, where labels get no tab stop, pass it to a probe page, register rows with AddScrollRow
// and then set the scroll bottom. They call the key and scroll handlers directly, advance a scroll
// with ScrollStep, and read the focus, the visible windows and the layout's y values. The menu,
// blank and tabbed page tests get their pages from a factory or build them on the stack.
UiCtrlEntry* Add(CUiCtrlList& list, int type, int id, int x, int y, int w, int h, BOOL visible = TRUE) {
  UiCtrlEntry* e = list.NewEntry(type);
  e->id = id;
  e->visible = visible;
  e->enable = TRUE;
  e->tabstop = type != kUiLabel;
  e->x = x;
  e->y = y;
  e->width = w;
  e->height = h;
  e->caption = u"Row";
  if (type == kUiButton) e->states.push_back(UiStateImage{0, 2900, 0});
  list.AddEntry(e);
  return e;
}

class PageFocusTest : public SkinPageTest {
 protected:
  // At this size one layout unit is one pixel, so window positions can be compared with layout
  // numbers directly.
  CProbePage* Page() {
    Open(1280, 1024);
    EXPECT_TRUE(linker_->ActivatePage(1, nullptr));
    return Probe();
  }
  // Looks among the host's direct children, where the pages create their controls; null once a
  // page has destroyed them.
  CWnd* Item(int id) { return Main()->GetDlgItem(id); }
  // Reads the layout entry and not the window, because a scroll moves the entries. The id must be
  // in the layout, as the index found goes straight to GetEntry.
  int LayoutY(CVylPage* page, int id) {
    return page->GetLayout()->GetEntry(static_cast<unsigned>(page->GetLayout()->FindById(id)))->y;
  }
};

TEST_F(PageFocusTest, ScrollDownBringsTheNextRowToTheTopInStepsOf45) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  for (int i = 0; i < 3; ++i) Add(*list, kUiButton, 601 + i, 100, 300 + 100 * i, 400, 100);
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  for (int id : {601, 602, 603}) page->AddScrollRow(id, {});
  // The rows span 300 to 400, 400 to 500 and 500 to 600. With the bottom at 550 the third does not
  // fit whole, so it is hidden and the anchor is row 1, counted from 0.
  page->SetScrollBottom(550);
  EXPECT_TRUE(Item(601)->IsWindowVisible());
  EXPECT_TRUE(Item(602)->IsWindowVisible());
  EXPECT_FALSE(Item(603)->IsWindowVisible());
  EXPECT_EQ(page->GetAnchorRow(), 1);
  EXPECT_EQ(page->GetScrollArea().top, 300);

  page->ScrollUp(FALSE);  // the first row already sits at the top
  EXPECT_FALSE(page->ScrollRunning());
  page->ScrollDown(FALSE);
  EXPECT_EQ(page->GetAnchorRow(), 2);
  ASSERT_TRUE(page->ScrollRunning());
  page->ScrollDown(TRUE);  // ignored while running
  EXPECT_EQ(page->GetAnchorRow(), 2);
  std::vector<int> tops;
  // Stepping by hand keeps the result independent of a timer, and the limit of 10 stops a scroll
  // that would not end.
  while (page->ScrollRunning() && tops.size() < 10) {
    page->ScrollStep();
    tops.push_back(LayoutY(page, 603));
  }
  // Row 603 travels 200, from 500 to 300. Four steps of 45 cover 180 and the last is cut to 20, so
  // the row lands exactly on the top.
  EXPECT_EQ(tops, (std::vector<int>{455, 410, 365, 320, 300}));
  EXPECT_TRUE(Item(603)->IsWindowVisible());
  EXPECT_FALSE(Item(601)->IsWindowVisible());
  EXPECT_FALSE(Item(602)->IsWindowVisible());
  // The rows move together: 601 also went up by 200, from 300 to 100, which puts it above the
  // scroll area.
  EXPECT_EQ(LayoutY(page, 601), 100);
}

TEST_F(PageFocusTest, ArrowsWalkScrollItemsSkippingLabelsAndLeaveAtTheEnd) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  Add(*list, kUiButton, 601, 100, 300, 400, 60);
  Add(*list, kUiButton, 602, 100, 400, 400, 60);
  Add(*list, kUiLabel, 603, 100, 500, 400, 60);
  Add(*list, kUiButton, 604, 600, 300, 200, 60);  // not registered for scrolling
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  // The label is registered too, so that the key handler itself has to skip it.
  for (int id : {601, 602, 603}) page->AddScrollRow(id, {});
  // Low enough for the rows to fit, so the arrows move the focus without a scroll.
  page->SetScrollBottom(1000);
  Item(602)->SetFocus();
  page->OnKeyDown(VK_DOWN, 1, 0);
  // Only a label follows in the group: the focus leaves it for the next tab stop.
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 604);
  Item(602)->SetFocus();
  page->OnKeyDown(VK_UP, 1, 0);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 601);
  page->OnKeyDown(VK_UP, 1, 0);
  EXPECT_NE(CWnd::GetFocus()->GetDlgCtrlID(), 601) << "the first of the group: the focus leaves it";
  Item(604)->SetFocus();
  page->OnKeyDown(VK_DOWN, 1, 0);
  EXPECT_NE(CWnd::GetFocus()->GetDlgCtrlID(), 604);  // the next tab stop
}

// Check boxes in rows of two that scroll (as the rating pages lay them out), OK below them: Down
// walks the boxes, scrolling the hidden rows into view, and then reaches OK; Up from OK comes
// back into the boxes and walks them up to the first, scrolling back.
TEST_F(PageFocusTest, KeysWalkThroughAScrolledGroupToTheButtonBelowAndBack) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  // Even k is the left box and odd k the right one: k = 5 gives id 606 at x 400, y 500.
  for (int k = 0; k < 8; ++k) Add(*list, kUiButton, 601 + k, 100 + 300 * (k % 2), 300 + 100 * (k / 2), 250, 60);
  Add(*list, kUiButton, 700, 100, 800, 200, 60);  // OK
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  // The left box leads the row and the right one is its companion, so k = 4 registers 605 with
  // 606.
  for (int k = 0; k < 8; k += 2) page->AddScrollRow(601 + k, {602 + k});
  // The rows at 300 and 400 end at 360 and 460 and fit; the one at 500 ends at 560 and does not.
  page->SetScrollBottom(500);
  ASSERT_FALSE(Item(605)->IsWindowVisible()) << "the third row starts hidden";
  // A key can start a scroll, so the scroll is run to its end before the focus and visibility are
  // read and before the next key arrives.
  auto press = [&](UINT key) {
    page->OnKeyDown(key, 1, 0);
    for (int step = 0; step < 20 && page->ScrollRunning(); ++step) page->ScrollStep();
  };
  Item(601)->SetFocus();
  std::vector<int> walked;
  // Eight presses should reach 700; the limit of 12 ends a walk that gets stuck, and the recorded
  // ids then show where.
  for (int i = 0; i < 12 && CWnd::GetFocus()->GetDlgCtrlID() != 700; ++i) {
    press(VK_DOWN);
    walked.push_back(CWnd::GetFocus()->GetDlgCtrlID());
    EXPECT_TRUE(CWnd::GetFocus()->IsWindowVisible()) << walked.back();
  }
  EXPECT_EQ(walked, (std::vector<int>{602, 603, 604, 605, 606, 607, 608, 700}));
  walked.clear();
  for (int i = 0; i < 12 && CWnd::GetFocus()->GetDlgCtrlID() != 601; ++i) {
    press(VK_UP);
    walked.push_back(CWnd::GetFocus()->GetDlgCtrlID());
    EXPECT_TRUE(CWnd::GetFocus()->IsWindowVisible()) << walked.back();
  }
  EXPECT_EQ(walked, (std::vector<int>{608, 607, 606, 605, 604, 603, 602, 601}));
}

TEST_F(PageFocusTest, PositionTextOfACompanion) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  for (int i = 0; i < 5; ++i) {
    Add(*list, kUiButton, 601 + i, 100, 300 + 70 * i, 300, 60);
    Add(*list, kUiLabel, 701 + i, 450, 300 + 70 * i, 300, 60);
  }
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  for (int i = 0; i < 5; ++i) page->AddScrollRow(601 + i, {701 + i});
  CString text;
  // A companion answers for its row: 702 belongs to the second. The text counts rows from 1, so
  // the ten controls here give a total of 5.
  ASSERT_TRUE(page->GetScrollPositionText(Item(702)->m_hWnd, &text));
  EXPECT_EQ(text, CString(u"2 / 5"));
  ASSERT_TRUE(page->GetScrollPositionText(Item(605)->m_hWnd, &text));
  EXPECT_EQ(text, CString(u"5 / 5"));
  EXPECT_FALSE(page->GetScrollPositionText(Main()->m_hWnd, &text));
  page->ClearScrollRows();
  EXPECT_FALSE(page->GetScrollPositionText(Item(702)->m_hWnd, &text));
}

TEST_F(PageFocusTest, ArrangeStacksControlsBelowTheFirst) {
  CProbePage* page = Page();
  for (BOOL onlyVisible : {FALSE, TRUE}) {
    auto list = std::make_unique<CUiCtrlList>();
    Add(*list, kUiButton, 10, 100, 300, 300, 40);
    Add(*list, kUiButton, 11, 100, 600, 300, 40, !onlyVisible);
    Add(*list, kUiButton, 12, 100, 700, 300, 40);
    ASSERT_TRUE(page->AdoptLayout(std::move(list)));
    // Each control goes 10 below the bottom of the one before: 300 + 40 + 10 = 350, then 400. Id
    // 99 is not in the layout and is passed over. In the second pass 11 is hidden and keeps its
    // 600, and 12 takes the place at 350.
    ASSERT_TRUE(page->ArrangeCtrlsVertically({10, 11, 12, 99}, 10, onlyVisible));
    EXPECT_EQ(LayoutY(page, 10), 300);
    if (!onlyVisible) {
      EXPECT_EQ(LayoutY(page, 11), 350);
      EXPECT_EQ(LayoutY(page, 12), 400);
    } else {
      EXPECT_EQ(LayoutY(page, 11), 600);
      EXPECT_EQ(LayoutY(page, 12), 350);
    }
  }
  // When none of the ids is found, nothing can be stacked and the call reports FALSE.
  EXPECT_FALSE(page->ArrangeCtrlsVertically({99}, 10, FALSE));
  // Style 3 is refused, and neither a vertical nor a horizontal bar is made.
  const int style = 3, show = 1;
  EXPECT_FALSE(page->EnablePageScrollBar(&style, &show));
  EXPECT_EQ(page->GetVScrollBar(), nullptr);
  EXPECT_EQ(page->GetHScrollBar(), nullptr);
}

TEST_F(PageFocusTest, PageScrollBarSitsAtItsPlaceAndSpansTheRows) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  Add(*list, kUiButton, 10, 100, 300, 300, 40);
  Add(*list, kUiButton, 11, 100, 1100, 300, 100);
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  const int vertical = 1, shown = 1, hidden = 0;
  ASSERT_TRUE(page->EnablePageScrollBar(&vertical, &shown));
  CCommonControl* bar = page->GetVScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetDlgCtrlID(), kPageScrollBarId);
  EXPECT_TRUE(bar->IsWindowVisible());
  RECT r;
  bar->GetWindowRect(&r);
  Main()->ScreenToClient(&r);
  EXPECT_EQ(r.left, 1050);
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(r.right, 1075);
  EXPECT_EQ(r.bottom, 800);
  // The range runs from the top of control 10 at 300 to the bottom of control 11 at 1100 + 100,
  // which is 900.
  ASSERT_TRUE(page->UpdatePageScrollBar({10, 11}));
  auto* scroll = dynamic_cast<IVylScrollCtrl*>(bar);
  ASSERT_NE(scroll, nullptr);
  // Starting at -1 shows that the 0 expected below was written by the bar.
  int minimum = -1, total = -1;
  scroll->GetScrollRange(&minimum, &total);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(total, 1200 - 300);
  EXPECT_EQ(scroll->GetLineStep(), 9);
  // Hiding keeps the window, so a later call gets the same bar back.
  ASSERT_TRUE(page->EnablePageScrollBar(&vertical, &hidden));
  EXPECT_FALSE(bar->IsWindowVisible());
  EXPECT_EQ(page->GetVScrollBar(), bar);  // made once
}

TEST_F(PageFocusTest, PlaceBesideShowAndEnable) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  Add(*list, kUiButton, 10, 100, 300, 300, 40);
  Add(*list, kUiButton, 11, 100, 600, 300, 40);
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  // The offsets count from the top left corner of control 10: 100 + 320 = 420 and 300 + 5 = 305.
  page->PlaceCtrlBeside(11, 10, 320, 5);
  RECT r;
  Item(11)->GetWindowRect(&r);
  Main()->ScreenToClient(&r);
  EXPECT_EQ(r.left, 420);
  EXPECT_EQ(r.top, 305);
  page->ShowCtrl(11, SW_HIDE);
  EXPECT_FALSE(Item(11)->IsWindowVisible());
  page->EnableCtrl(11, FALSE);
  EXPECT_FALSE(Item(11)->IsWindowEnabled());
  EXPECT_FALSE(page->ShowCtrl(4242, SW_SHOW));
}

// The control ids come from the skin's layout of page 32. Up and Down pass over the video window
// and wrap round the buttons, while Left enters the video and Right leaves it for 3101.
TEST_F(PageFocusTest, MenuArrowsMoveBetweenButtonsAndVideo) {
  Open(640, 512, 1033, 0, &StubPageFactory());
  CWnd* video = frame_->AddVideoWindow(2);
  ASSERT_TRUE(linker_->ActivatePage(32, nullptr));
  CVylPage* page = linker_->GetActivePage();
  ASSERT_NE(dynamic_cast<CMenuBase*>(page), nullptr);
  Item(3101)->SetFocus();
  page->OnKeyDown(VK_UP, 1, 0);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3687);  // wraps to the last control that is not the video
  page->OnKeyDown(VK_DOWN, 1, 0);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3101);  // past the video window
  page->OnKeyDown(VK_LEFT, 1, 0);
  EXPECT_EQ(CWnd::GetFocus(), video);
  page->OnKeyDown(VK_DOWN, 1, 0);
  EXPECT_EQ(CWnd::GetFocus(), video);  // nothing from the video
  page->OnKeyDown(VK_RIGHT, 1, 0);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3101);

  frame_->SetState(1);  // no video running: the base's arrows
  page->OnKeyDown(VK_RIGHT, 1, 0);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3102);
}

// Left reaches the video in the test above; with the window added in this way it must leave the
// focus on 3102.
TEST_F(PageFocusTest, MenuArrowsKeepTheFocusOnAudioOnly) {
  Open(640, 512, 1033, 0, &StubPageFactory());
  frame_->AddVideoWindow(5, true);
  ASSERT_TRUE(linker_->ActivatePage(32, nullptr));
  Item(3102)->SetFocus();
  linker_->GetActivePage()->OnKeyDown(VK_LEFT, 1, 0);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3102);
}

CVylPage* MakeBlank(const PageMakeArgs& args) { return new CBlankPage(args.pageId, args.linker); }

TEST_F(PageFocusTest, BlankPageHoldsTheBarFadeOffWhileActive) {
  // Static, because the linker is given a pointer to the factory and a new linker is opened on
  // each pass.
  static const PageFactory factory = [] {
    PageFactory f;
    f.Register("CTvLivePage", MakeBlank);
    return f;
  }();
  for (int state : {1, 2}) {
    Open(640, 512, 1033, 0, &factory);
    frame_->AddVideoWindow(state);
    frame_->barFade = 1;
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
    // Page 1's rectangle, taken before the change, is what the blank page must keep in state 1.
    const RECT before = linker_->GetActivePage()->GetVideoRect();
    ASSERT_TRUE(linker_->ActivatePage(3, nullptr));
    EXPECT_EQ(frame_->barFade, 0) << state;
    const RECT video = linker_->GetActivePage()->GetVideoRect();
    if (state == 2) {
      EXPECT_EQ(video.right, 640);
      EXPECT_EQ(video.bottom, 512);
    } else {
      EXPECT_EQ(video.right, before.right);  // a blank window keeps the rectangle it had
    }
    ASSERT_TRUE(linker_->ActivatePreviousPage());
    // The fade was 1 before page 3 became active, so going back has to bring that value back.
    EXPECT_EQ(frame_->barFade, 1) << state;
    TearDown();
  }
}

// The full-screen page's video fills the page in every aspect and never reaches past its bottom
// (the full-page rectangle is laid out on the 5:4 page, whose bottom is below a wider page's).
TEST_F(PageFocusTest, TheFullScreenVideoFillsThePageInEveryAspect) {
  static const PageFactory factory = [] {
    PageFactory f;
    f.Register("CTvLivePage", MakeBlank);
    return f;
  }();
  struct Row {
    int aspect, width, height;
  };
  // 1493 by 840 is 16:9 with the width rounded down from 1493.3, so the right edge must match the
  // real client width and not one worked out from the height. Aspect 2 comes again at 1920 by 1080
  // to try a second scale.
  static constexpr Row kRows[] = {{0, 640, 512}, {1, 800, 600}, {2, 1493, 840}, {3, 1280, 800}, {2, 1920, 1080}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(::testing::Message() << "aspect " << row.aspect << ", " << row.width << "x" << row.height);
    Open(row.width, row.height, 1033, row.aspect, &factory);
    frame_->AddVideoWindow(8);
    ASSERT_TRUE(linker_->ActivatePage(3, nullptr));
    const RECT video = linker_->GetActivePage()->GetVideoRect();
    EXPECT_EQ(video.left, 0);
    EXPECT_EQ(video.top, 0);
    EXPECT_EQ(video.right, row.width);
    EXPECT_EQ(video.bottom, row.height);
    TearDown();
  }
}

// A tabbed page whose tabs the test gives: three tabs of two buttons each.
class CThreeTabPage : public CVylTabbedPage {
 public:
  CThreeTabPage(const int* id, CPageLinker* linker, int tabCount) : CVylTabbedPage(id, linker), tabCount_(tabCount) {}
  // The tabs must be in tabList_ before the base activates, since it makes their controls from
  // there. Tab t holds ids 800 + 10 * t and the next one, so tab 2 has 820 and 821.
  BOOL Activate() override {
    tabList_ = std::make_unique<CUiTabCtrlList>();
    for (int t = 0; t < tabCount_; ++t) {
      UiTabEntry* tab = tabList_->NewTab();
      tab->id = t;
      tab->caption = 101;
      for (int k = 0; k < 2; ++k) Add(tab->controls, kUiButton, 800 + 10 * t + k, 100 + 300 * k, 400, 250, 60);
      tabList_->AddTab(tab);
    }
    return CVylTabbedPage::Activate();
  }
  // Records each notice in order, so a repeated or needless one shows up as well as a missing one.
  void OnTabChanged(const int* tabId) override { changes.push_back(*tabId); }
  std::vector<int> changes;

 private:
  int tabCount_;
};

TEST_F(PageFocusTest, TabbedPageShowsOnlyTheSelectedTab) {
  Open(640, 512);
  const int id = 174;
  // The page is on the stack and activated directly, not through the linker, so the test has to
  // call Deactivate itself.
  CThreeTabPage page(&id, linker_.get(), 3);
  ASSERT_TRUE(page.Activate());
  ASSERT_EQ(page.GetTabs().size(), 3u);
  // Activation already selects the first tab and reports it.
  EXPECT_EQ(page.changes, (std::vector<int>{0}));
  auto shown = [&](int tab) {
    return Item(800 + 10 * tab)->IsWindowVisible() && Item(801 + 10 * tab)->IsWindowVisible();
  };
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1));
  EXPECT_FALSE(shown(2));
  const int two = 2;
  page.SelectTab(&two);
  EXPECT_EQ(page.changes, (std::vector<int>{0, 2}));
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(2));
  EXPECT_EQ(page.GetCurrentTab(), 2);
  // A notice from id 555 with the host's handle, not from the tab bar, so the page must leave it
  // unhandled.
  NMHDR other{Main()->m_hWnd, 555, static_cast<UINT>(-551)};
  LRESULT result = 1;
  EXPECT_FALSE(page.OnMessage(WM_NOTIFY, 555, reinterpret_cast<LPARAM>(&other), &result));
  EXPECT_EQ(page.changes.size(), 2u);  // another control's notice selects nothing
  // Three tabs make 0 to 2 valid; -1 and 3 are the nearest ids outside.
  for (int outside : {-1, 3, 99}) page.SelectTab(&outside);
  EXPECT_EQ(page.GetCurrentTab(), 2);
  page.Deactivate();
  EXPECT_TRUE(page.GetTabs().empty());
  EXPECT_EQ(Item(800), nullptr);
}

CVylPage* MakeThreeTabs(const PageMakeArgs& args) { return new CThreeTabPage(&args.pageId, args.linker, 3); }

TEST_F(PageFocusTest, ClickOnATabSwitchesTheControlsShown) {
  // The three-tab page is registered under the class name that page 174 is made from, so the
  // linker builds it in the normal way.
  static const PageFactory factory = [] {
    PageFactory f;
    f.Register("CCfgWMVRecordPage", MakeThreeTabs);
    return f;
  }();
  Open(1280, 1024, 1033, 0, &factory);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  ASSERT_TRUE(linker_->ActivatePage(174, nullptr));
  auto* page = dynamic_cast<CThreeTabPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  CWnd* bar = page->GetTabBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetDlgCtrlID(), kTabBarId);
  RECT tab{};
  // The bar itself tells where its second tab is, index 1, so the click does not depend on the
  // width of the captions.
  ASSERT_TRUE(bar->SendMessage(TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab)));
  POINT at{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
  // The tab's rectangle is in the bar's client coordinates, while the click needs screen
  // coordinates.
  bar->ClientToScreen(&at);
  SendMouseClick(at.x, at.y);
  // The click waits in the queue, and the tab changes only when its messages are dispatched.
  PumpPages();
  EXPECT_EQ(page->GetCurrentTab(), 1);
  EXPECT_EQ(page->changes, (std::vector<int>{0, 1}));
  EXPECT_TRUE(Item(810)->IsWindowVisible());
  EXPECT_FALSE(Item(800)->IsWindowVisible());
  // The page paints the tab bar's background once.
  Main()->Invalidate(TRUE);
  PumpPages();
  PaintPending();
}

// With no tabs, a selection, a key and a control command have nothing to act on; they must return
// normally, and the selection must report no change.
TEST_F(PageFocusTest, TabbedPageWithoutTabsSelectsNothing) {
  Open(640, 512);
  const int id = 37;  // a layout with no tab elements (the profile editor's 174 has its tabs)
  CThreeTabPage page(&id, linker_.get(), 0);
  ASSERT_TRUE(page.Activate());
  EXPECT_TRUE(page.GetTabs().empty());
  EXPECT_TRUE(page.changes.empty());
  const int zero = 0;
  page.SelectTab(&zero);
  EXPECT_TRUE(page.changes.empty());
  page.OnKeyDown(VK_DOWN, 1, 0);
  page.OnCtrl(3881);
  page.Deactivate();
}

TEST_F(PageFocusTest, TabBarSitsByAspect) {
  // The bar is 50 high at each aspect and only its height on the page changes, from 250 at aspect
  // 0 to 176 at aspect 2. Index 6 gives the same place as 0.
  static constexpr struct {
    int aspect;
    RECT bar;
  } kCases[] = {{0, {400, 250, 1200, 300}}, {1, {400, 234, 1200, 284}}, {2, {400, 176, 1200, 226}},
                {3, {400, 195, 1200, 245}}, {6, {400, 250, 1200, 300}}};
  Open(640, 512);
  const int id = 174;
  for (const auto& c : kCases) {
    // Set before the page is built and activated, so that the page places its bar by the new
    // aspect.
    frame_->aspectIndex = c.aspect;
    CThreeTabPage page(&id, linker_.get(), 1);
    ASSERT_TRUE(page.Activate());
    EXPECT_EQ(page.GetTabBarRect().top, c.bar.top) << c.aspect;
    EXPECT_EQ(page.GetTabBarRect().bottom, c.bar.bottom) << c.aspect;
    page.Deactivate();
  }
}

TEST_F(PageFocusTest, EnterOnTheVideoOpensTheLivePageAndDoubleClickGoesBack) {
  Open(640, 512, 1033, 0, &RecordingFactory());
  CWnd* video = frame_->AddVideoWindow(2);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  video->SetFocus();
  // This page is not owned by the linker, so the page changes that its own handlers cause cannot
  // delete it between the calls.
  CProbePage probe(1, linker_.get());
  probe.OnKeyUp(VK_RETURN, 1, 0);
  EXPECT_EQ(linker_->GetActivePageId(), 3);
  probe.OnLButtonDblClk(0, 10, 10);  // on page 3 in preview: back
  EXPECT_EQ(linker_->GetActivePageId(), 1);
  probe.OnLButtonDblClk(0, 10, 10);
  EXPECT_EQ(linker_->GetActivePageId(), 3);
  probe.OnKeyUp(VK_F1, 1, 0);
  EXPECT_EQ(frame_->helpCommands, 1);
}

}  // namespace

}  // namespace page_focus_test
