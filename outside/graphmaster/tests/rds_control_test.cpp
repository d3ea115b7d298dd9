// The broker's RDS object over the virtual analog card's tuner on the virtual clock: the groups
// of the station's encoder reach the window as messages while RDS is on, none before, none after
// it is off; a retune starts the station's groups over; a TV channel, or a station without RDS,
// has none.
#include <gtest/gtest.h>

#include <vector>

#include "outside/graphmaster/rds_control.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/analog/virtual_analog_card.h"
#include "platform/testing/eventually.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"

namespace {

constexpr UINT kRdsMessage = 3031;

// The fixture joins a virtual tuner card, the RDS object over its tuner and a hidden window that
// takes the messages. A test tunes, turns RDS on, sets start_ to the clock reading at which the
// station's groups begin, and then lets Collect move the clock and gather what was posted.
class RdsControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RdsTarget";
    RegisterClassExW(&wc);
    window_ = CreateWindowExW(0, u"RdsTarget", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    AnalogCard card = BuiltInAnalogCard();
    // Appended at the back, so radio.front() stays the built-in station whose encoder the tests
    // compare with.
    card.radio.push_back({101300, 880, false, nullptr});  // a station without RDS
    card_ = std::make_shared<VirtualAnalogCard>(card);
    filters_ = CreateAnalogCardFilters(card_);
    rds_ = CRdsControl::Over(filters_.tvTuner.Get());
    ASSERT_TRUE(rds_);
    // This names the receiving window and message but does not turn RDS on; ActiveRds(1) does that
    // in the tests.
    ASSERT_EQ(S_OK, rds_->SetNotifyRdsEvent(window_, kRdsMessage));
  }
  void TearDown() override {
    // The RDS object goes before the window its messages are addressed to.
    rds_.Reset();
    DestroyWindow(window_);
  }
  void TuneFm(uint32_t kHz) {
    card_->SetRadio(true);
    card_->SetFrequencyKHz(kHz);
  }
  // The groups posted so far, as the radio page takes them apart.
  std::vector<RdsGroup> Posted() {
    std::vector<RdsGroup> groups;
    MSG msg;
    // Both filter bounds are the RDS message, so other messages of the window stay queued, and
    // PM_REMOVE makes each group come back once.
    while (PeekMessageW(&msg, window_, kRdsMessage, kRdsMessage, PM_REMOVE)) {
      // Four 16-bit blocks travel in two parameters, the first of each pair in the high word:
      // wParam 0xC2010408 with lParam 0xE0CD434F gives {0xC201, 0x0408, 0xE0CD, 0x434F}.
      groups.push_back({static_cast<uint16_t>(msg.wParam >> 16), static_cast<uint16_t>(msg.wParam & 0xFFFF),
                        static_cast<uint16_t>(static_cast<DWORD>(msg.lParam) >> 16),
                        static_cast<uint16_t>(msg.lParam & 0xFFFF)});
    }
    return groups;
  }
  // Moves the clock in reader periods until `count` groups have come (or a bound passes).
  std::vector<RdsGroup> Collect(size_t count) {
    std::vector<RdsGroup> all;
    // At most 400 steps of 100 ms, 40 seconds on the virtual clock. Whole batches are appended, so
    // the result can hold more than `count` groups, or fewer when the bound is reached.
    for (int step = 0; step < 400 && all.size() < count; ++step) {
      clock_.Advance(100);
      Eventually([&] {
        const std::vector<RdsGroup> more = Posted();
        all.insert(all.end(), more.begin(), more.end());
        // A step is done once the window is at most two groups behind what the encoder has sent
        // since start_, which is why a stale start_ would make this wait for groups that never
        // come.
        return all.size() + 2 >= RdsEncoder::GroupsBy(clock_.TickMs() - start_) || all.size() >= count;
      }, 2000);
    }
    return all;
  }

  // Declared first, so the clock is built before the card and the RDS object and destroyed after
  // them.
  VirtualClock clock_{-1, 1000};
  uint64_t start_ = 1000;
  HWND window_ = nullptr;
  std::shared_ptr<VirtualAnalogCard> card_;
  AnalogCardFilters filters_;
  ComPtr<CRdsControl> rds_;
};

TEST_F(RdsControlTest, TheStationsGroupsReachTheWindowInOrderWhileOn) {
  LONG value = -1;
  ASSERT_EQ(S_OK, rds_->IsRdsSupported(&value));
  EXPECT_EQ(1, value);
  ASSERT_EQ(S_OK, rds_->IsRdsAvailable(&value));
  EXPECT_EQ(0, value) << "a TV channel sends no RDS";
  TuneFm(98100);
  ASSERT_EQ(S_OK, rds_->IsRdsAvailable(&value));
  EXPECT_EQ(1, value);
  clock_.Advance(1000);
  start_ = clock_.TickMs();  // what came before RDS was on is skipped
  ASSERT_EQ(S_OK, rds_->ActiveRds(1));
  ASSERT_EQ(S_OK, rds_->IsRdsActive(&value));
  EXPECT_EQ(1, value);
  const std::vector<RdsGroup> groups = Collect(40);
  ASSERT_GE(groups.size(), 40u);
  // The groups sent before RDS was turned on are skipped; then the encoder's, one after another.
  const RdsEncoder& encoder = *card_->Card().radio.front().rds;
  // Looks up where in the encoder's sequence the first received group lies; without a match the
  // search ends at 200.
  uint64_t first = 0;
  while (first < 200 && encoder.GroupAt(first) != groups[0]) ++first;
  // One second ran before RDS was on, so the index must be at least that second's groups, less one
  // for a group on the boundary.
  EXPECT_GE(first, RdsEncoder::GroupsBy(1000) - 1);
  // Consecutive indices show that no group was lost, repeated or swapped.
  for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(encoder.GroupAt(first + i), groups[i]) << i;
  ASSERT_EQ(S_OK, rds_->ActiveRds(0));
  ASSERT_EQ(S_OK, rds_->IsRdsActive(&value));
  EXPECT_EQ(0, value);
  // Groups posted before the turn-off may still be queued; they are drained so that the check
  // below sees new ones alone.
  Posted();
  clock_.Advance(2000);
  EXPECT_TRUE(Posted().empty());
}

TEST_F(RdsControlTest, ARetuneStartsTheStationOverAndAStationWithoutRdsSendsNothing) {
  TuneFm(98100);
  start_ = clock_.TickMs();
  ASSERT_EQ(S_OK, rds_->ActiveRds(1));
  std::vector<RdsGroup> groups = Collect(30);
  ASSERT_FALSE(groups.empty());
  TuneFm(101300);
  LONG available = -1;
  ASSERT_EQ(S_OK, rds_->IsRdsAvailable(&available));
  EXPECT_EQ(0, available);
  clock_.Advance(1000);
  // The condition never holds, so this just gives the reader real time to act on the clock's move.
  // The first round and its drain clear the old station's leftovers; the second must then stay
  // silent.
  Eventually([] { return false; }, 300);
  Posted();
  clock_.Advance(1000);
  Eventually([] { return false; }, 300);
  EXPECT_TRUE(Posted().empty());
  TuneFm(98100);
  // Collect counts the expected groups from the retune, not from the first tuning.
  start_ = clock_.TickMs();
  groups = Collect(5);
  ASSERT_FALSE(groups.empty());
  const RdsEncoder& encoder = *card_->Card().radio.front().rds;
  EXPECT_EQ(encoder.GroupAt(0), groups[0]) << "the station's first group again";
}

TEST(RdsBlockAssembler, GroupsByBlockNumberWithDamagedOnesDropped) {
  struct Block {
    uint16_t value;
    // In the cases below the low bits carry the block number: 0x41 still counts as block 1, while
    // 0x82 costs the group.
    uint8_t info;
  };
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    std::vector<RdsGroup> groups;
    // Counts groups that were begun and lost; blocks ahead of the first A add nothing.
    uint64_t dropped;
  };
  const Case cases[] = {
      {"a whole group", {{0xC201, 0}, {0x0408, 1}, {0xE0CD, 2}, {0x434F, 3}}, {{0xC201, 0x0408, 0xE0CD, 0x434F}}, 0},
      {"C' counts as C", {{0xC201, 0}, {0x2800, 1}, {0xC201, 4}, {0x4142, 3}}, {{0xC201, 0x2800, 0xC201, 0x4142}}, 0},
      {"a corrected block is whole", {{0xC201, 0}, {0x0408, 0x41}, {0xE0CD, 2}, {0x434F, 3}},
       {{0xC201, 0x0408, 0xE0CD, 0x434F}}, 0},
      {"an uncorrectable C drops the group", {{0xC201, 0}, {0x0408, 1}, {0xE0CD, 0x82}, {0x434F, 3}}, {}, 1},
      {"blocks before the first A are skipped", {{0x1111, 2}, {0x2222, 3}, {0xC201, 0}, {0x0408, 1}, {0, 2}, {1, 3}},
       {{0xC201, 0x0408, 0, 1}}, 0},
      {"a missing block drops the group", {{0xC201, 0}, {0x0408, 1}, {0x434F, 3}, {0xC201, 0}, {1, 1}, {2, 2}, {3, 3}},
       {{0xC201, 1, 2, 3}}, 1},
      {"an invalid block drops the group", {{0xC201, 0}, {0x0408, 1}, {0, 7}, {0x434F, 3}}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RdsBlockAssembler assembler;
    std::vector<RdsGroup> groups;
    for (const Block& b : c.blocks) {
      // The value goes low byte first and the info byte last: 0xC201 with info 0 is 01 C2 00.
      const uint8_t bytes[3] = {static_cast<uint8_t>(b.value & 0xFF), static_cast<uint8_t>(b.value >> 8), b.info};
      if (auto group = assembler.Add(bytes)) groups.push_back(*group);
    }
    EXPECT_EQ(c.groups, groups);
    EXPECT_EQ(c.dropped, assembler.Dropped());
  }
}

}  // namespace
