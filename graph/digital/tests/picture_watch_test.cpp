// The picture watch on the virtual clock: black only when no picture came within the bound of
// the last service change, once, and never after the chain stopped watching.
#include "graph/digital/picture_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/testing/eventually.h"
#include "platform/win32/clock.h"

namespace {

struct Screen {
  std::atomic<uint64_t> shown{0};
  std::atomic<int> blanked{0};
};

void Arm(PictureWatch& watch, const std::shared_ptr<Screen>& screen) {
  watch.Arm([screen] { return screen->shown.load(); }, [screen] { ++screen->blanked; });
}

TEST(PictureWatch, BlackOnlyWhenNoPictureCameWithinTheBound) {
  struct Row {
    const char* name;
    uint64_t pictureAtMs;  // 0: none comes
    int blanked;
  };
  constexpr uint64_t kBound = PictureWatch::kNoPictureAfterMs;
  const Row rows[] = {
      {"no picture: black once", 0, 1},
      {"a picture just inside the bound", kBound - 10, 0},
      {"the first picture after the bound: black before it", kBound + 500, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualClock clock;
    auto screen = std::make_shared<Screen>();
    screen->shown = 7;  // the old service's pictures counted before
    PictureWatch watch;
    Arm(watch, screen);
    for (uint64_t at = 0; at < 4 * kBound; at += 10) {
      if (at == kBound + 10) {
        // Past the bound: the watch has made its choice before any later picture comes.
        EXPECT_TRUE(Eventually([&] { return screen->blanked.load() == row.blanked; }, 5000));
      }
      if (row.pictureAtMs && at < row.pictureAtMs && at + 10 >= row.pictureAtMs) ++screen->shown;
      clock.Advance(10);
    }
    EXPECT_FALSE(Eventually([&] { return screen->blanked.load() != row.blanked; }, 200));
    EXPECT_EQ(screen->blanked.load(), row.blanked);
  }
}

TEST(PictureWatch, ANewChangeOrAStopReplacesTheWatchBefore) {
  VirtualClock clock;
  constexpr uint64_t kBound = PictureWatch::kNoPictureAfterMs;
  auto first = std::make_shared<Screen>(), second = std::make_shared<Screen>();
  PictureWatch watch;
  Arm(watch, first);
  clock.Advance(kBound / 2);
  // Zapped again before the bound: the bound counts from the second change, for its screen only.
  Arm(watch, second);
  clock.Advance(kBound / 2 + 100);
  EXPECT_EQ(first->blanked.load(), 0);
  EXPECT_EQ(second->blanked.load(), 0);
  clock.Advance(kBound / 2);
  EXPECT_TRUE(Eventually([&] { return second->blanked.load() == 1; }, 5000));
  EXPECT_EQ(first->blanked.load(), 0);
  // Disarmed (the chain closes) before the bound: nothing is blanked.
  auto third = std::make_shared<Screen>();
  Arm(watch, third);
  watch.Disarm();
  clock.Advance(2 * kBound);
  EXPECT_FALSE(Eventually([&] { return third->blanked.load() != 0; }, 300));
  EXPECT_EQ(second->blanked.load(), 1);
}

}  // namespace
