// The playback page (22): the slider's figures and labels (a 45-minute file in minutes and
// seconds, a 90-minute one in hours and minutes), and the multi-view places kept in
// "VideoPos.dat" through the live TV page's reader and writer: read back past the current
// window, unusable records not taken, written again as a count and the thumbnails' rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/scoped_time_zone.h"
#include "player/pages/media/video/tests/video_fixture.h"
#include "player/pages/media/video/video_live_page.h"
#include "player/pages/tv/watch/multi_view_layout.h"
#include "player/pages/tv/watch/video_pos_file.h"
#include "player/ui/controls/basic/time_slider.h"

namespace video_live_page_test {

namespace {

TEST(VideoSlider, FiguresAndLabelsFollowTheLength) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    double position, duration;
    int rangeMax, thumb;
    const char16_t* length;
    const char16_t* at;
  };
  static constexpr Case kCases[] = {
      {0.0, 2700.0, 2700, 0, u"45:00", u"00:00:00"},           // 45 minutes: minutes and seconds
      {61.95, 5400.95, 5401, 62, u"01:30", u"00:01:01"},       // 90 minutes: hours and minutes
      {3725.4, 3725.5, 3725, 3725, u"01:02", u"01:02:05"},     // the last second
      {-3.0, 59.99, 60, 0, u"00:59", u"00:00:00"},             // a position before the start
  };
  const CTime base(2000, 1, 1, 0, 0, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.duration);
    VideoSliderFigures f;
    ASSERT_TRUE(ComputeVideoSlider(c.position, c.duration, base, &f));
    EXPECT_EQ(f.rangeMax, c.rangeMax);
    EXPECT_EQ(f.thumb, c.thumb);
    CTimeSlider slider(nullptr, 1);
    slider.SetStartTime(base);
    slider.SetEndTime(f.length);
    slider.SetCurrentTime(f.position, FALSE);
    EXPECT_EQ(std::u16string(slider.RightLabel().GetString()), c.length);
    EXPECT_EQ(std::u16string(slider.ThumbLabel().GetString()), c.at);
  }
  VideoSliderFigures unused;
  EXPECT_FALSE(ComputeVideoSlider(10.0, 0.0, base, &unused));
  EXPECT_FALSE(ComputeVideoSlider(10.0, -1.0, base, &unused));
}

class VideoLivePageTest : public VideoPageTest {
 protected:
  void SetUp() override {
    VideoPageTest::SetUp();
    tree_.Folder("user");
    ASSERT_EQ(store_->SetUserPath(tree_.Path("user")), 0);
    for (int i = 0; i < 3; ++i) frame_->AddVideoWindow(5);
    frame_->multiView = true;
  }
  std::string PositionFile() const { return tree_.Native("user/VideoPos.dat"); }
  void WriteFile(const std::string& bytes) const { std::ofstream(PositionFile(), std::ios::binary) << bytes; }
  std::string ReadFile() const {
    std::ifstream in(PositionFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  CVideoLivePage* Open() {
    EXPECT_TRUE(linker_->ActivatePage(22, nullptr));
    return dynamic_cast<CVideoLivePage*>(linker_->GetActivePage());
  }
};

TEST_F(VideoLivePageTest, StoredPlacesAreTakenPastTheCurrentWindowAndWrittenBack) {
  const RECT one{40, 40, 340, 280};
  const RECT two{900, 40, 1200, 280};
  WriteFile(tvwatch::EncodeVideoPos({tvwatch::kFullPage, one, two}));
  CVideoLivePage* page = Open();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->IsMultiViewLayout());
  const std::vector<RECT>& rects = page->GetMultiViewRects();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_TRUE(tvwatch::IsFullPage(rects[0]));  // the current window fills the page
  EXPECT_TRUE(tvwatch::SameRect(rects[1], one));
  EXPECT_TRUE(tvwatch::SameRect(rects[2], two));
  EXPECT_EQ(page->GetSlider(), nullptr);  // several windows play: no slider
  linker_->ActivatePreviousPage();
  const std::string written = ReadFile();
  ASSERT_EQ(written.size(), 8u + 2u * 16u);  // the count of all, the thumbnails' rectangles
  uint64_t count = 0;
  std::memcpy(&count, written.data(), 8);
  EXPECT_EQ(count, 3u);
  std::vector<RECT> back(3, tvwatch::kFullPage);
  EXPECT_EQ(tvwatch::ApplyVideoPos(written, back, 0, 0), 2);
  EXPECT_TRUE(tvwatch::SameRect(back[1], one));
  EXPECT_TRUE(tvwatch::SameRect(back[2], two));
}

TEST_F(VideoLivePageTest, UnusableOrShortFilesLeaveTheComputedPlaces) {
  // Empty, inverted and off-page records, a count larger than the records, and a cut record.
  struct Damaged {
    const char* what;
    std::string bytes;
  };
  const std::string inverted = tvwatch::EncodeVideoPos({tvwatch::kFullPage, RECT{300, 300, 100, 100}, RECT{5, 5, 5, 5}});
  std::string shortCount = tvwatch::EncodeVideoPos({tvwatch::kFullPage, RECT{40, 40, 340, 280}});
  shortCount[0] = 9;
  const std::string cut = tvwatch::EncodeVideoPos({tvwatch::kFullPage, RECT{40, 40, 340, 280}}).substr(0, 8 + 7);
  const std::vector<Damaged> cases = {{"inverted and empty", inverted}, {"count above the records", shortCount},
                                      {"cut record", cut}, {"count only", std::string(8, '\xFF')}};
  for (const Damaged& d : cases) {
    SCOPED_TRACE(d.what);
    WriteFile(d.bytes);
    CVideoLivePage* page = Open();
    ASSERT_NE(page, nullptr);
    const std::vector<RECT>& rects = page->GetMultiViewRects();
    ASSERT_EQ(rects.size(), 3u);
    for (size_t i = 1; i < rects.size(); ++i) {
      EXPECT_FALSE(tvwatch::IsEmptyOrInverted(rects[i])) << i;
      EXPECT_FALSE(tvwatch::IsFullPage(rects[i])) << i;
      EXPECT_TRUE(tvwatch::IsUsableStoredRect(rects[i])) << i;
    }
    // Resizing a placed thumbnail by key never divides by a width of zero.
    const RECT grown = tvwatch::ResizeRectByKey(rects[1], VK_RIGHT);
    EXPECT_GT(grown.right - grown.left, 0);
    linker_->ActivatePreviousPage();
  }
}

}  // namespace

}  // namespace video_live_page_test
