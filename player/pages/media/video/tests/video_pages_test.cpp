// The video library (21) and the video folder browser (24) over clips ffmpeg makes: pictures for
// every file with a video stream on both pages (the audio-only file keeps its placeholder), the
// up row only below the video folder, a re-sort while the worker runs, rows that come, change
// name and go under the watcher, and a click that plays the file and opens page 22 (or stays when
// the playback does not start), the wheel past the kept screens. PNGs of the library before and
// after its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "player/pages/media/video/tests/video_fixture.h"
#include "player/pages/media/video/video_fs_path_page.h"
#include "player/pages/media/video/video_live_page.h"
#include "player/pages/media/video/video_main_page.h"
#include "player/pages/media/video/video_page_common.h"
#include "player/ui/controls/lists/fade_icon_list.h"

namespace video_pages_test {

namespace {

class VideoLibraryTest : public VideoPageTest {
 protected:
  void SetUp() override {
    VideoPageTest::SetUp();
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  }
  CVideoMainPage* OpenLibrary() {
    EXPECT_TRUE(linker_->ActivatePage(21, nullptr));
    return dynamic_cast<CVideoMainPage*>(linker_->GetActivePage());
  }
  static int RowOf(CIconList* list, const std::string& name) {
    for (int row = 0; row < list->GetItemCount(); ++row) {
      const CFsBase* item = Item(list, row);
      if (item != nullptr && item->name.ToUtf8() == name) return row;
    }
    return -1;
  }
};

TEST_F(VideoLibraryTest, EveryFileWithVideoGetsAPictureAndTheAudioFileKeepsItsPlaceholder) {
  AllClips("videos");
  tree_.Folder("videos/Holidays");
  ASSERT_EQ(store_->SetVideoSortType(1), 0);
  CVideoMainPage* page = OpenLibrary();
  ASSERT_NE(page, nullptr);
  CIconList* list = page->GetList();
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(std::size(kVideoClips)) + 1);  // the root: no up row
  Paint();
  SaveScreen("video_library_placeholders.png");
  ASSERT_TRUE(WaitForPictures(page->Worker()));
  Paint();
  SaveScreen("video_library_pictures.png");
  for (const VideoClip& clip : kVideoClips) {
    const int row = RowOf(list, clip.name);
    ASSERT_GE(row, 0) << clip.name;
    if (clip.video) {
      EXPECT_GE(State(list, row), kVideoFirstPicture) << clip.name;
      EXPECT_NE(list->GetStateBitmap(State(list, row)), nullptr) << clip.name;
    } else {
      EXPECT_EQ(State(list, row), kVideoWaitingState) << clip.name;
    }
  }
  EXPECT_EQ(State(list, RowOf(list, "Holidays")), kVideoFolderState);
  EXPECT_EQ(page->Worker().NextSlot(), kVideoFirstPicture + 5);
}

TEST_F(VideoLibraryTest, TheUpRowShowsOnlyBelowTheVideoFolderAndLeadsToTheParent) {
  Clip("c_clip.avi", "videos/Series/one.avi");
  Clip("d_clip.mpg", "videos/top.mpg");
  CVideoMainPage* page = OpenLibrary();
  ASSERT_NE(page, nullptr);
  CIconList* list = page->GetList();
  ASSERT_EQ(list->GetItemCount(), 2);
  const int series = RowOf(list, "Series");
  ASSERT_GE(series, 0);
  for (int order : {0, 1}) {
    page->OnCtrl(order == 0 ? video_pages::kDateOrderId : video_pages::kNameOrderId);
    Click(list, RowOf(list, "Series"));
    ASSERT_EQ(page->GetCurrentFolder(), tree_.Path("videos/Series"));
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(Item(list, 0), nullptr) << order;  // the up row first in both orders
    EXPECT_EQ(State(list, 0), kVideoUpState);
    Click(list, 0);
    EXPECT_EQ(page->GetCurrentFolder(), tree_.Path("videos"));
    EXPECT_NE(Item(list, 0), nullptr);
  }
  ASSERT_TRUE(WaitForPictures(page->Worker()));
}

TEST_F(VideoLibraryTest, AResortWhileTheWorkerRunsMakesNoPictureTwice) {
  for (int i = 0; i < 8; ++i) Clip(i % 2 == 0 ? "a_clip.mp4" : "c_clip.avi", "videos/v" + std::to_string(i) + (i % 2 == 0 ? ".mp4" : ".avi"));
  CVideoMainPage* page = OpenLibrary();
  ASSERT_NE(page, nullptr);
  page->OnCtrl(video_pages::kNameOrderId);
  page->OnCtrl(video_pages::kDateOrderId);
  page->OnCtrl(video_pages::kNameOrderId);
  ASSERT_TRUE(WaitForPictures(page->Worker()));
  CIconList* list = page->GetList();
  std::set<int> slots;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    EXPECT_GE(State(list, row), kVideoFirstPicture) << row;
    slots.insert(State(list, row));
  }
  EXPECT_EQ(slots.size(), 8u);
  EXPECT_EQ(page->Worker().NextSlot(), kVideoFirstPicture + 8);
  EXPECT_EQ(page->GetSortOrder(), 1);
}

TEST_F(VideoLibraryTest, AddedRenamedAndDeletedFilesChangeOneRowEachAndKeepTheirPictures) {
  Clip("a_clip.mp4", "videos/first.mp4");
  Clip("c_clip.avi", "videos/second.avi");
  CVideoMainPage* page = OpenLibrary();
  ASSERT_NE(page, nullptr);
  CIconList* list = page->GetList();
  ASSERT_TRUE(WaitForPictures(page->Worker()));
  ASSERT_EQ(page->Worker().NextRow(), 2);
  // Added: a row at the end, and its picture.
  Clip("d_clip.mpg", "incoming.mpg");
  std::filesystem::rename(tree_.Native("incoming.mpg"), tree_.Native("videos/third.mpg"));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3; }));
  EXPECT_EQ(Item(list, 2)->name.ToUtf8(), "third.mpg");
  ASSERT_TRUE(WaitForPictures(page->Worker()));
  EXPECT_GE(State(list, 2), kVideoFirstPicture);
  // Renamed: the same row, its picture and date kept.
  const int row = RowOf(list, "first.mp4");
  const int picture = State(list, row);
  const CString date = list->GetItemText(row, 1);
  std::filesystem::rename(tree_.Native("videos/first.mp4"), tree_.Native("videos/renamed.mp4"));
  ASSERT_TRUE(PumpUntil([&] { return RowOf(list, "renamed.mp4") == row; }));
  EXPECT_EQ(State(list, row), picture);
  EXPECT_EQ(list->GetItemText(row, 1), date);
  EXPECT_EQ(list->GetItemCount(), 3);
  // Deleted: the row goes and the worker's row with it.
  const int before = page->Worker().NextRow();
  std::filesystem::remove(tree_.Native("videos/renamed.mp4"));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));
  EXPECT_EQ(page->Worker().NextRow(), before - 1);
}

TEST_F(VideoLibraryTest, AClickPlaysTheFileAndOpensPlaybackOrStaysWhenItDoesNotStart) {
  Clip("c_clip.avi", "videos/movie.avi");
  CVideoMainPage* page = OpenLibrary();
  ASSERT_NE(page, nullptr);
  video_->playResult = 0;
  Click(page->GetList(), 0);
  ASSERT_EQ(video_->played.size(), 1u);
  EXPECT_EQ(video_->played[0], tree_.Native("videos/movie.avi"));
  EXPECT_EQ(linker_->GetActivePage(), page);  // not started: the library stays
  video_->playResult = 1;
  Click(page->GetList(), 0);
  ASSERT_EQ(video_->played.size(), 2u);
  EXPECT_NE(dynamic_cast<CVideoLivePage*>(linker_->GetActivePage()), nullptr);
  linker_->ActivatePreviousPage();
  EXPECT_EQ(linker_->GetActivePage(), page);
}

TEST_F(VideoLibraryTest, TheBrowserGivesPicturesToEveryVideoAndPlaysWhatIsChosen) {
  AllClips("videos");
  CVideoMainPage* library = OpenLibrary();
  ASSERT_NE(library, nullptr);
  library->OnCtrl(kVideoBrowserId);
  auto* browser = dynamic_cast<CVideoFsPathPage*>(linker_->GetActivePage());
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->GetPatterns(), CString(kVideoPatterns));
  browser->ShowFolder(tree_.Path("videos"));
  CIconList* list = browser->GetList();
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(std::size(kVideoClips)) + 1);
  EXPECT_EQ(Item(list, 0), nullptr);  // the up row, in the video folder too
  ASSERT_TRUE(WaitForPictures(browser->Worker()));
  for (const VideoClip& clip : kVideoClips) {
    const int row = RowOf(list, clip.name);
    ASSERT_GE(row, 0) << clip.name;
    if (clip.video) {
      EXPECT_GE(State(list, row), kVideoFsFirstPicture) << clip.name;
    } else {
      EXPECT_EQ(State(list, row), kVideoFsWaitingState) << clip.name;
    }
  }
  Click(list, RowOf(list, "d_clip.mpg"));
  ASSERT_FALSE(video_->played.empty());
  EXPECT_EQ(video_->played.back(), tree_.Native("videos/d_clip.mpg"));
  EXPECT_NE(dynamic_cast<CVideoLivePage*>(linker_->GetActivePage()), nullptr);
}

// The wheel on the library past the four screens whose pictures the worker keeps: the shown rows
// get theirs and the counter names the current row. (The wheel scrolled without telling the page.)
TEST_F(VideoLibraryTest, TheWheelPastFourScreensGetsTheShownRowsTheirPictures) {
  constexpr int kClips = 50;
  for (int i = 0; i < kClips; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "videos/v%03d.mpg", i);
    Clip("d_clip.mpg", name);
  }
  CVideoMainPage* page = OpenLibrary();
  ASSERT_NE(page, nullptr);
  CIconList* list = page->GetList();
  const int shown = list->GetVisibleRows();
  const int screens = CThumbnailWorker::kScreensKept + 1;
  ASSERT_GT(shown, 0);
  ASSERT_GT(list->GetItemCount(), screens * shown) << "too few rows for the screens";
  // Clips decoded under the sanitizers take a while: a generous bound.
  auto waitForPictures = [&] {
    return Eventually([&] {
      PumpPages();
      return !page->Worker().Running();
    }, 90000) && (PumpPages(), true);
  };
  ASSERT_TRUE(waitForPictures());
  list->SetFocus();
  list->SetCurSel(0);
  WheelDown(screens);
  const int top = list->GetTopIndex();
  ASSERT_EQ(top, screens * shown) << "the wheel did not reach the list";
  ASSERT_TRUE(waitForPictures());
  for (int row = top; row < std::min(top + shown, list->GetItemCount()); ++row) {
    EXPECT_GE(State(list, row), kVideoFirstPicture) << "row " << row << " keeps its placeholder";
  }
  CString counter;
  Main()->GetDlgItem(kVideoCounterId)->GetWindowText(counter);
  EXPECT_EQ(counter.ToUtf8(), std::to_string(top + 1) + " / " + std::to_string(kClips));
}

}  // namespace

}  // namespace video_pages_test
