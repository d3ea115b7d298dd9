// The page stack on recording pages whose activations the test scripts.
#include "player/ui/pages/tests/page_fixture.h"

namespace page_linker_test {

namespace {

// googletest runs this SetUp once, before the first test of the program, so the variables are in
// place before a fixture builds a frame.
class HomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    MakeProcessHome("test_player_ui_pages");
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_SCREEN", "640x512", 1);
  }
};
// googletest takes ownership of the registered environment and deletes it itself. Initialising
// this constant is what registers it, ahead of main.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

class LinkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is reached through static calls, so events, scripted results and deletion counts of
    // one test would otherwise carry over into the next.
    PageLog::Clear();
    frame_ = std::make_unique<CTestFrame>(nullptr, 640, 512);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &RecordingFactory());
    frame_->SetLinker(linker_.get());
  }
  void TearDown() override {
    // The frame drops its pointer first, then the linker goes, and the frame last, because the
    // linker was built on the raw frame pointer.
    frame_->SetLinker(nullptr);
    linker_.reset();
    frame_.reset();
    PumpPages();
  }
  // Ids from the bottom of the stack to the top, so the main page comes first and the active page
  // last.
  std::vector<int> Stack() const {
    std::vector<int> ids;
    for (int i = 0; i < linker_->GetPageCount(); ++i) ids.push_back(linker_->GetPageAt(static_cast<unsigned>(i))->GetPageId());
    return ids;
  }
  // A failed ASSERT returns from this helper only; the test that called it is marked failed but
  // runs on.
  void Go(std::initializer_list<int> ids) {
    for (int id : ids) ASSERT_TRUE(linker_->ActivatePage(id, nullptr)) << id;
  }

  std::unique_ptr<CTestFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};

TEST_F(LinkerTest, SameObjectTwiceOnTheStackAndBackKeepsIt) {
  Go({1, 2, 3, 2});
  EXPECT_EQ(Stack(), (std::vector<int>{1, 2, 3, 2}));
  EXPECT_EQ(linker_->GetPageAt(1), linker_->GetPageAt(3));
  EXPECT_EQ(linker_->GetActiveIndex(), 3);
  // Drops the events of the setup only. The deletion counts are kept and cover the whole test.
  PageLog::Events().clear();
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  // In the event text A is an activation, D a deactivation, E an entry, X a deletion and P a
  // parameter, each followed by the page id.
  EXPECT_EQ(PageLog::Joined(), "D2 A3");  // the entry goes, the object stays
  EXPECT_EQ(Stack(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(linker_->GetActivePageId(), 3);
  EXPECT_EQ(PageLog::Deleted()[2], 0);
}

TEST_F(LinkerTest, TwelvePushesDropIndexOneAndBackReachesTheMainPageInElevenSteps) {
  // Thirteen activations meet a limit of twelve entries. The last one drops index 1, page 2, so
  // the main page at index 0 survives. Id 11 is left out because the table has no such page.
  Go({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14});
  EXPECT_EQ(Stack(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14}));
  EXPECT_EQ(PageLog::Deleted()[2], 1);
  int steps = 0;
  // The bound of 20 ends the loop if going back never reaches page 1.
  while (linker_->GetActivePageId() != 1 && steps < 20) {
    ASSERT_TRUE(linker_->ActivatePreviousPage());
    ++steps;
  }
  EXPECT_EQ(steps, 11);
}

TEST_F(LinkerTest, DroppingTheEntryOfThePageBeingPushedKeepsTheObject) {
  // Fills the stack to its twelve entries with page 2 at index 1, the entry that the next push
  // drops.
  Go({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13});
  ASSERT_EQ(linker_->GetPageCount(), 12);
  CVylPage* two = linker_->GetPageAt(1);
  ASSERT_TRUE(linker_->ActivatePage(2, nullptr));
  // Page 2 is both the page dropped and the page pushed. Deleting it with its old entry would
  // leave the new top entry on a dead object.
  EXPECT_EQ(PageLog::Deleted()[2], 0);
  EXPECT_EQ(linker_->GetActivePage(), two);
  EXPECT_EQ(linker_->CountPagesWithId(2), 1);
}

TEST_F(LinkerTest, ActivatingTheActiveIdPushesASecondEntry) {
  Go({1, 2});
  PageLog::Events().clear();
  ASSERT_TRUE(linker_->ActivatePage(2, nullptr));
  // One object plays both parts here: it is entered, deactivated as the old top and activated as
  // the new one.
  EXPECT_EQ(PageLog::Joined(), "E2 D2 A2");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 2, 2}));
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  EXPECT_EQ(Stack(), (std::vector<int>{1, 2}));
  EXPECT_EQ(PageLog::Deleted()[2], 0);
}

TEST_F(LinkerTest, ReplaceRefusedOnTheMainPageAndSwapsTheTopOtherwise) {
  Go({1});
  // With one entry the top is the main page, and replacing it would leave the stack without its
  // base.
  EXPECT_FALSE(linker_->ReplaceActivatedPage(4));
  EXPECT_EQ(Stack(), (std::vector<int>{1}));
  Go({2, 3});
  PageLog::Events().clear();
  ASSERT_TRUE(linker_->ReplaceActivatedPage(4));
  EXPECT_EQ(Stack(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(PageLog::Deleted()[3], 1);
  EXPECT_EQ(linker_->GetActivePageId(), 4);
  // The old page is deleted last, after the new one is active.
  EXPECT_EQ(PageLog::Joined(), "E4 D3 A4 X3");
}

TEST_F(LinkerTest, BackWithOnePageFailsAndLeavesItActive) {
  Go({1});
  PageLog::Events().clear();
  EXPECT_FALSE(linker_->ActivatePreviousPage());
  EXPECT_EQ(PageLog::Joined(), "");
  EXPECT_EQ(linker_->GetActivePageId(), 1);
}

TEST_F(LinkerTest, IdsOutsideTheTableChangeNothing) {
  Go({1, 2});
  // 11 lies between the valid ids 10 and 12, so a plain range check would not reject it.
  for (int id : {11, 178, 0, -1, 20, 111}) {
    PageLog::Events().clear();
    EXPECT_FALSE(linker_->ActivatePage(id, nullptr)) << id;
    EXPECT_EQ(PageLog::Joined(), "") << id;  // the active page is not even deactivated
    EXPECT_EQ(Stack(), (std::vector<int>{1, 2})) << id;
  }
}

TEST_F(LinkerTest, HomeDeletesEachPageOnce) {
  Go({1, 2, 3, 2});
  linker_->ReturnToFirstPage();
  EXPECT_EQ(Stack(), (std::vector<int>{1}));
  EXPECT_EQ(linker_->GetActivePageId(), 1);
  // Page 2 had two entries but one object; a count of 2 would mean a double deletion.
  EXPECT_EQ(PageLog::Deleted()[2], 1);
  EXPECT_EQ(PageLog::Deleted()[3], 1);
  EXPECT_EQ(PageLog::Deleted()[1], 0);
}

TEST_F(LinkerTest, AFailedPageOverTheMainPageFallsBackToIt) {
  Go({1});
  // Scripts the next activation of page 2 to refuse.
  PageLog::Results()[2] = {false};
  PageLog::Events().clear();
  EXPECT_FALSE(linker_->ActivatePage(2, nullptr));
  // The failed page leaves and the main page is active again, not a dead screen.
  EXPECT_EQ(PageLog::Joined(), "E2 D1 A2 D2 X2 A1");
  EXPECT_EQ(Stack(), (std::vector<int>{1}));
  EXPECT_EQ(linker_->GetActivePageId(), 1);
}

TEST_F(LinkerTest, FallbackAtHigherIndexesAndNoneForTheFirstPage) {
  Go({1, 2});
  PageLog::Results()[3] = {false};
  PageLog::Events().clear();
  EXPECT_FALSE(linker_->ActivatePageWithParam(3, 9, nullptr));
  // The fallback hands the parameter on: page 2 gets the 9 that was meant for page 3.
  EXPECT_EQ(PageLog::Joined(), "E3 D2 P3:9 A3 D3 X3 P2:9 A2");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 2}));

  CPageLinker empty(frame_.get(), &RecordingFactory());
  PageLog::Results()[1] = {false};
  EXPECT_FALSE(empty.ActivatePage(1, nullptr));
  EXPECT_EQ(empty.GetPageCount(), 1);  // the first page stays; there is nothing below it
}

// A page lower in the stack that refuses on top again is taken down there too: it stays below,
// with nothing of its refused activation left.
TEST_F(LinkerTest, AStackedPageThatRefusesOnTopIsDeactivatedAndKept) {
  Go({1, 2, 3});
  PageLog::Results()[2] = {false};
  PageLog::Events().clear();
  EXPECT_FALSE(linker_->ActivatePage(2, nullptr));
  // No X2 here, since the entry at index 1 still uses the object.
  EXPECT_EQ(PageLog::Joined(), "E2 D3 A2 D2 A3");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PageLog::Deleted()[2], 0);
}

TEST_F(LinkerTest, BackPassesOverAPageThatDoesNotActivate) {
  Go({1, 2, 3});
  PageLog::Results()[2] = {false};
  PageLog::Events().clear();
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  // One step back removes two entries: page 3, then page 2, which refused. Each is deleted only
  // after the page below it has been tried.
  EXPECT_EQ(PageLog::Joined(), "D3 A2 X3 D2 A1 X2");
  EXPECT_EQ(Stack(), (std::vector<int>{1}));
}

TEST_F(LinkerTest, PagesBuiltUnderAnotherIdAreKnownByIt) {
  Go({1});
  // The factory's page for 128 reports id 43, and the stack is searched by the id a page reports.
  ASSERT_TRUE(linker_->ActivatePage(128, nullptr));
  EXPECT_EQ(linker_->GetActivePageId(), 43);
  ASSERT_TRUE(linker_->ActivatePage(128, nullptr));  // no stacked page has id 128: a new object
  EXPECT_EQ(Stack(), (std::vector<int>{1, 43, 43}));
  EXPECT_NE(linker_->GetPageAt(1), linker_->GetPageAt(2));
  // Two objects of one id: each goes when its own entry goes.
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  EXPECT_EQ(PageLog::Deleted()[43], 1);
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  EXPECT_EQ(PageLog::Deleted()[43], 2);
}

TEST_F(LinkerTest, ArgumentStoredBeforeOnEnter) {
  Go({1});
  int result = 0;
  ASSERT_TRUE(linker_->ActivatePage(59, &result));
  // The address itself comes back, not a copy of the value.
  EXPECT_EQ(linker_->GetActivePage()->GetActivationArgument(), &result);
  EXPECT_EQ(linker_->GetPreviousPageId(), 1);
}

}  // namespace

}  // namespace page_linker_test
