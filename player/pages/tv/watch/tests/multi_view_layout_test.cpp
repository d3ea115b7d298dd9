// The multi-view geometry as tables: grid cells, thumbnail slots, overlap separation, key moves
// and resizes, stepping between windows and the TV menu's window buttons.
#include <gtest/gtest.h>

#include <string>

#include "platform/user/user_types.h"
#include "player/pages/tv/watch/multi_view_layout.h"

namespace multi_view_layout_test {

using namespace tvwatch;

namespace {

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

constexpr RECT kSlot1{854, 683, 1280, 1024};
constexpr RECT kSlot2{854, 342, 1280, 683};
constexpr RECT kSlot3{854, 1, 1280, 342};
constexpr RECT kSlot4{428, 683, 854, 1024};

}  // namespace

TEST(MultiViewGrid, GridGrowsColumnsThenRows) {
  struct Row {
    int cells, columns, rows;
  };
  constexpr Row kRows[] = {{1, 2, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 3, 2}, {6, 3, 2},
                           {7, 3, 3}, {9, 3, 3}, {10, 4, 3}, {13, 4, 4}, {16, 4, 4}};
  for (const Row& row : kRows) {
    const GridSize g = GridFor(row.cells);
    EXPECT_EQ(g.columns, row.columns) << row.cells << " cells";
    EXPECT_EQ(g.rows, row.rows) << row.cells << " cells";
  }
}

TEST(MultiViewGrid, FiveWindowsFillThreeByTwoCellsRowByRow) {
  std::vector<RECT> rects(5, kFullPage);
  LayoutGrid(rects);
  const RECT expected[] = {{0, 0, 426, 512}, {426, 0, 852, 512}, {852, 0, 1278, 512}, {0, 512, 426, 1024},
                           {426, 512, 852, 1024}};
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_TRUE(SameRect(rects[i], expected[i])) << i << ": " << Text(rects[i]);
}

TEST(MultiViewGrid, PreviewGridPutsTheMainWindowFirstAndTheSubWindowsAfter) {
  // Window 0 previews, windows 1 to 3 are the three sub-windows: four cells of 640 x 512.
  std::vector<RECT> rects(4, kFullPage);
  Layout1TMPGrid(rects, 0, 3);
  const RECT expected[] = {{0, 0, 640, 512}, {640, 0, 1280, 512}, {0, 512, 640, 1024}, {640, 512, 1280, 1024}};
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_TRUE(SameRect(rects[i], expected[i])) << i << ": " << Text(rects[i]);
}

TEST(MultiViewPip, ThumbnailsFillTheRightColumnFromTheLastWindowUp) {
  struct Row {
    const char* name;
    int windows;
    int current;
    RECT expected[5];
  };
  const Row kRows[] = {
      {"four windows, current 0", 4, 0, {kFullPage, kSlot3, kSlot2, kSlot1}},
      {"four windows, current 2", 4, 2, {kSlot3, kSlot2, kFullPage, kSlot1}},
      {"five windows go on in the next column", 5, 0, {kFullPage, kSlot4, kSlot3, kSlot2, kSlot1}},
      {"one window on its own", 1, 0, {kFullPage}},
  };
  for (const Row& row : kRows) {
    std::vector<RECT> rects(row.windows, kFullPage);
    LayoutPip(rects, row.current);
    for (int i = 0; i < row.windows; ++i) {
      EXPECT_TRUE(SameRect(rects[i], row.expected[i])) << row.name << ", window " << i << ": " << Text(rects[i]);
    }
  }
}

TEST(MultiViewPip, StoredThumbnailsStayAndCoveringOnesMoveToAFreeSlot) {
  struct Row {
    const char* name;
    RECT stored1, stored2;
    RECT expected1, expected2;
  };
  const Row kRows[] = {
      {"apart: both stay", {10, 10, 200, 150}, {300, 300, 500, 450}, {10, 10, 200, 150}, {300, 300, 500, 450}},
      {"one covers the other: it moves to the first slot",
       {0, 0, 640, 512}, {100, 100, 300, 300}, kSlot1, {100, 100, 300, 300}},
      {"identical: the first moves above the second", kSlot1, kSlot1, kSlot2, kSlot1},
      {"an empty one gets a slot", {5, 5, 5, 5}, {10, 10, 200, 150}, kSlot1, {10, 10, 200, 150}},
  };
  for (const Row& row : kRows) {
    std::vector<RECT> rects{kFullPage, row.stored1, row.stored2};
    LayoutPip(rects, 0);
    EXPECT_TRUE(IsFullPage(rects[0])) << row.name;
    EXPECT_TRUE(SameRect(rects[1], row.expected1)) << row.name << ": " << Text(rects[1]);
    EXPECT_TRUE(SameRect(rects[2], row.expected2)) << row.name << ": " << Text(rects[2]);
  }
}

TEST(MultiViewPip, SeparationEndsWhenTheCandidatesRunOut) {
  // Fifteen identical thumbnails: the candidates run up two columns, then the left column
  // shrinks them (a third, a quarter, a fifth, a sixth of the page) partly and then wholly left of
  // the page; at a sixth the last candidate is kept and the pass ends instead of examining the
  // same thumbnail for ever.
  std::vector<RECT> rects(16, RECT{500, 400, 520, 420});
  rects[0] = kFullPage;
  ResolveOverlaps(rects);
  EXPECT_TRUE(SameRect(rects[1], kSlot1)) << Text(rects[1]);
  EXPECT_TRUE(SameRect(rects[4], kSlot4)) << Text(rects[4]);
  // The slot (428, 342) holds the remaining thumbnails, so the one moved there moves on up.
  EXPECT_TRUE(SameRect(rects[5], RECT{428, 1, 854, 342})) << Text(rects[5]);
  EXPECT_TRUE(SameRect(rects[6], RECT{2, 683, 428, 1024})) << Text(rects[6]);
  EXPECT_TRUE(SameRect(rects[7], RECT{-318, 768, 2, 1024})) << "a quarter, partly left of the page: " << Text(rects[7]);
  EXPECT_TRUE(SameRect(rects[8], RECT{-574, 820, -318, 1024})) << Text(rects[8]);
  for (int i = 9; i <= 14; ++i) {
    EXPECT_TRUE(SameRect(rects[i], RECT{-787, 854, -574, 1024})) << "the kept candidate, " << i << ": " << Text(rects[i]);
  }
  EXPECT_TRUE(SameRect(rects[15], RECT{500, 400, 520, 420})) << "covers nothing any more";
}

TEST(MultiViewPip, EveryThumbnailLiesOnThePage) {
  // A thumbnail off the page shows nothing of its card: the quarter-page slot the separation once
  // left of the page came back from VideoPos.dat as a tile one pixel wide.
  struct Row {
    const char* name;
    RECT stored;
    RECT expected;
  };
  const Row kRows[] = {
      {"a quarter left of the page: onto its left edge", {-318, 768, 2, 1024}, {0, 768, 320, 1024}},
      {"wholly left of the page", {-787, 854, -574, 1024}, {0, 854, 213, 1024}},
      {"below and right of the page", {1200, 1000, 1400, 1100}, {1080, 924, 1280, 1024}},
      {"above the page", {100, -50, 300, 100}, {100, 0, 300, 150}},
      {"on the page: stays", {10, 10, 200, 150}, {10, 10, 200, 150}},
  };
  for (const Row& row : kRows) {
    std::vector<RECT> rects{row.stored, kFullPage};
    LayoutPip(rects, 1);
    EXPECT_TRUE(IsFullPage(rects[1])) << row.name;
    EXPECT_TRUE(SameRect(rects[0], row.expected)) << row.name << ": " << Text(rects[0]);
  }
  // The separation's own candidates, once the columns ran out, end on the page too.
  std::vector<RECT> many(10, RECT{500, 400, 520, 420});
  many[0] = kFullPage;
  LayoutPip(many, 0);
  for (size_t i = 1; i < many.size(); ++i) {
    const RECT& r = many[i];
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 1280 && r.bottom <= 1024 && r.right > r.left)
        << "thumbnail " << i << ": " << Text(r);
  }
  // And in the multi-channel preview's layout: window 0 the main one, windows 1 and 2 previews.
  std::vector<RECT> preview{kFullPage, RECT{-318, 768, 2, 1024}, kFullPage};
  Layout1TMPPip(preview, 0, 2);
  EXPECT_TRUE(SameRect(preview[1], RECT{0, 768, 320, 1024})) << Text(preview[1]);
  EXPECT_TRUE(SameRect(preview[2], kSlot1)) << Text(preview[2]);
}

TEST(MultiViewKeys, MoveKeepsTheSizeAndStopsAtThePageEdges) {
  struct Row {
    const char* name;
    RECT from;
    UINT key;
    RECT to;
  };
  constexpr Row kRows[] = {
      {"left", {100, 100, 300, 250}, VK_LEFT, {90, 100, 290, 250}},
      {"left at the edge", {4, 100, 204, 250}, VK_LEFT, {0, 100, 200, 250}},
      {"up at the edge", {100, 6, 300, 156}, VK_UP, {100, 0, 300, 150}},
      {"right", {100, 100, 300, 250}, VK_RIGHT, {110, 100, 310, 250}},
      {"right at the edge", {1075, 100, 1275, 250}, VK_RIGHT, {1080, 100, 1280, 250}},
      {"down at the edge", {100, 870, 300, 1020}, VK_DOWN, {100, 874, 300, 1024}},
      {"another key", {100, 100, 300, 250}, VK_HOME, {100, 100, 300, 250}},
  };
  for (const Row& row : kRows) {
    const RECT out = MoveRectByKey(row.from, row.key);
    EXPECT_TRUE(SameRect(out, row.to)) << row.name << ": " << Text(out);
  }
}

TEST(MultiViewKeys, ResizeKeepsTheAspectAndNeverGoesBelowTenUnits) {
  struct Row {
    const char* name;
    RECT from;
    UINT key;
    RECT to;
  };
  constexpr Row kRows[] = {
      {"grow", {100, 100, 300, 250}, VK_RIGHT, {100, 100, 310, 257}},
      {"grow by Down", {100, 100, 300, 250}, VK_DOWN, {100, 100, 310, 257}},
      {"grow to the right edge", {1100, 100, 1275, 200}, VK_RIGHT, {1100, 100, 1280, 202}},
      {"shrink", {100, 100, 300, 250}, VK_LEFT, {100, 100, 290, 242}},
      {"shrink by Up", {100, 100, 300, 250}, VK_UP, {100, 100, 290, 242}},
      {"floor of ten", {100, 100, 115, 130}, VK_LEFT, {100, 100, 110, 120}},
      {"at the floor", {100, 100, 110, 120}, VK_UP, {100, 100, 110, 120}},
      // A stored rectangle without width would divide by zero: it is left alone.
      {"no width", {100, 100, 100, 200}, VK_RIGHT, {100, 100, 100, 200}},
      {"inverted", {300, 100, 100, 200}, VK_LEFT, {300, 100, 100, 200}},
  };
  for (const Row& row : kRows) {
    const RECT out = ResizeRectByKey(row.from, row.key);
    EXPECT_TRUE(SameRect(out, row.to)) << row.name << ": " << Text(out);
  }
}

TEST(MultiViewKeys, SteppingFollowsTheEdgesAndFallsBackToTheNearestWindow) {
  // Two side by side in the grid (equal tops): Left and Right step, Up and Down find nothing by
  // stepping and nothing by the nearest rule either.
  const std::vector<NavWindow> grid{{{0, 0, 640, 1024}, 2}, {{640, 0, 1280, 1024}, 2}};
  EXPECT_EQ(NavigateByPosition(grid, 0, VK_RIGHT, true), 1);
  EXPECT_EQ(NavigateByPosition(grid, 0, VK_LEFT, true), 1) << "from the first to the last";
  EXPECT_EQ(NavigateByPosition(grid, 0, VK_UP, true), -1);
  EXPECT_EQ(NavigateByPosition(grid, 0, VK_DOWN, true), -1);
  EXPECT_EQ(NearestWindow(grid, 0, VK_UP), -1);

  // Floating layout: the full page and three thumbnails in the right column.
  const std::vector<NavWindow> pip{{kFullPage, 2}, {kSlot3, 2}, {kSlot2, 2}, {kSlot1, 2}, {kSlot4, 1}};
  EXPECT_EQ(NavigateByPosition(pip, 0, VK_RIGHT, false), 1) << "the first window at the next left edge";
  EXPECT_EQ(NavigateByPosition(pip, 3, VK_UP, false), 2);
  EXPECT_EQ(NavigateByPosition(pip, 1, VK_UP, false), 0) << "the full page's top is the smallest";
  EXPECT_EQ(NearestWindow(pip, 0, VK_RIGHT), 1) << "smallest left edge, ties by the smallest top";
  EXPECT_EQ(NearestWindow(pip, 0, VK_DOWN), 1) << "smallest top, ties by the smallest left";
  EXPECT_EQ(NearestWindow(pip, 2, VK_UP), 1);
  EXPECT_EQ(NearestWindow(pip, 2, VK_LEFT), 0) << "the blank window never counts";
  EXPECT_EQ(NearestWindow(pip, 1, VK_DOWN), 2) << "below, the nearest left edge";
}

TEST(MultiViewButtons, ThreeWindowsEndAtTheVideoAreasRightEdge) {
  // The default layout: video top 381, bottom 916, button row 950; 100 x 40 images.
  RECT r = FirstWindowButtonRect(3, 100, 40, 381, 916, 950);
  const RECT expected[] = {{845, 307, 945, 347}, {955, 307, 1055, 347}, {1065, 307, 1165, 347}};
  for (const RECT& e : expected) {
    EXPECT_TRUE(SameRect(r, e)) << Text(r);
    r = NextButtonRect(r, 100);
  }
  // Multi-channel preview with three sub-windows: four buttons, the last again at 1165.
  r = FirstPreviewButtonRect(3, 100, 40, 381, 916, 950);
  EXPECT_EQ(r.left, 735);
  for (int i = 0; i < 3; ++i) r = NextButtonRect(r, 100);
  EXPECT_EQ(r.right, 1165);
}

}  // namespace multi_view_layout_test
