// The picture list page (28) and the picture folder page (31) over pictures ImageMagick makes:
// placeholders, then thumbnails in row order; a re-sort while the worker runs; rows that come
// and go under the watcher and the worker's row with them; the slideshow opened paused or
// playing; the folders below the root; page 31 from control 3177; the wheel past the kept
// screens. PNGs of both states.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "player/pages/media/pic_fs_path_page.h"
#include "player/pages/media/pic_live_page.h"
#include "player/pages/media/pic_main_page.h"
#include "player/pages/media/tests/picture_fixture.h"
#include "player/ui/controls/lists/fade_icon_list.h"

namespace picture_pages_test {

namespace {

class PictureListTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    ASSERT_EQ(store_->SetPicPath(tree_.Path("pictures")), 0);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  }
  // `count` small pictures in five formats, named p00 ... in name order.
  void Pictures(const std::string& folder, int count, int width = 160, int height = 120) {
    static const char* kExtensions[] = {".jpg", ".png", ".gif", ".tif", ".bmp"};
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%02d%s", i, kExtensions[i % 5]);
      Picture(folder + "/" + name, width, height, "gradient:red-'rgb(0,0," + std::to_string(50 + i * 5) + ")'");
    }
  }
  CPicMainPage* OpenList() {
    EXPECT_TRUE(linker_->ActivatePage(28, nullptr));
    return dynamic_cast<CPicMainPage*>(linker_->GetActivePage());
  }
  static int State(CIconList* list, int row) {
    int state = -1;
    list->GetItemState(row, &state, nullptr);
    return state;
  }
  static const CFsBase* Item(CIconList* list, int row) {
    return reinterpret_cast<const CFsBase*>(list->GetItemData(row));
  }
  // Pumps until the page's worker has ended and what it made is in the list.
  // Large pictures decoded under the sanitizers on a loaded machine take a while: a generous bound.
  bool WaitForThumbnails(CThumbnailWorker& worker) {
    return Eventually([&] {
      PumpPages();
      return !worker.Running();
    }, 90000) && (PumpPages(), true);
  }
  static void Click(CIconList* list, int row) {
    list->SetCurSel(row);
    NMHDR click{list->m_hWnd, static_cast<UINT_PTR>(list->GetDlgCtrlID()), static_cast<UINT>(-2)};
    list->GetParent()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(list->GetDlgCtrlID()), reinterpret_cast<LPARAM>(&click));
  }
};

TEST_F(PictureListTest, ThumbnailsReplaceThePlaceholdersInRowOrder) {
  Pictures("pictures", 10);
  tree_.Folder("pictures/Holidays");
  ASSERT_EQ(store_->SetPicSortType(1), 0);
  CPicMainPage* page = OpenList();
  ASSERT_NE(page, nullptr);
  CIconList* list = page->GetList();
  ASSERT_EQ(list->GetItemCount(), 11);  // at the root: no up row
  Paint();  // the made thumbnails wait for the message loop: the rows still show placeholders
  SaveScreen("picture_list_placeholders.png");
  ASSERT_TRUE(WaitForThumbnails(page->Worker()));
  Paint();
  SaveScreen("picture_list_thumbnails.png");
  int expectedSlot = kPicFirstThumbnail;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const CFsBase* item = Item(list, row);
    ASSERT_NE(item, nullptr);
    if (item->folder != 0) {
      EXPECT_EQ(State(list, row), kPicFolderState);
      continue;
    }
    // Made one row after another: each picture row takes the next slot.
    EXPECT_EQ(State(list, row), expectedSlot++) << item->name.ToUtf8();
    EXPECT_NE(list->GetStateBitmap(State(list, row)), nullptr);
  }
  EXPECT_EQ(page->Worker().NextSlot(), kPicFirstThumbnail + 10);
}

TEST_F(PictureListTest, AResortWhileTheWorkerRunsStillGivesEveryRowOneThumbnail) {
  Pictures("pictures", 24, 1200, 900);
  CPicMainPage* page = OpenList();
  ASSERT_NE(page, nullptr);
  page->OnCtrl(pic_pages::kNameOrderId);
  page->OnCtrl(pic_pages::kDateOrderId);
  page->OnCtrl(pic_pages::kNameOrderId);
  ASSERT_TRUE(WaitForThumbnails(page->Worker()));
  CIconList* list = page->GetList();
  std::set<int> slots;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    EXPECT_GE(State(list, row), kPicFirstThumbnail) << row;
    slots.insert(State(list, row));
  }
  EXPECT_EQ(slots.size(), 24u);
  EXPECT_EQ(page->Worker().NextSlot(), kPicFirstThumbnail + 24);  // none made twice
  EXPECT_EQ(page->GetSortOrder(), 1);
}

TEST_F(PictureListTest, RowsThatComeAndGoMoveTheWorkersRowAndANewPictureGetsAThumbnail) {
  Pictures("pictures", 4);
  CPicMainPage* page = OpenList();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(WaitForThumbnails(page->Worker()));
  CIconList* list = page->GetList();
  ASSERT_EQ(page->Worker().NextRow(), 4);
  std::filesystem::remove(tree_.Native("pictures/p00.jpg"));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3; }));
  EXPECT_EQ(page->Worker().NextRow(), 3);  // the removed row lay before it
  Picture("incoming.png", 160, 120, "xc:gold");
  std::filesystem::copy_file(tree_.Native("incoming.png"), tree_.Native("pictures/new.png"));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 4; }));
  const int added = list->GetItemCount() - 1;
  ASSERT_EQ(Item(list, added)->name.ToUtf8(), "new.png");
  ASSERT_TRUE(PumpUntil([&] { return State(list, added) >= kPicFirstThumbnail; }));
  EXPECT_EQ(State(list, added), kPicFirstThumbnail + 4);
}

TEST_F(PictureListTest, LeavingWhileThumbnailsAreMadeWaitsForTheOneInProgress) {
  Pictures("pictures", 6, 2400, 1800);
  CPicMainPage* page = OpenList();
  ASSERT_NE(page, nullptr);
  // On to the folder page: the list page is deactivated (and kept below it).
  page->OnCtrl(kPicFolderPageId);
  ASSERT_EQ(linker_->GetActivePageId(), 31);
  EXPECT_FALSE(page->Worker().Running());
  EXPECT_FALSE(page->Watcher().Running());
  EXPECT_EQ(page->GetList(), nullptr);
}

TEST_F(PictureListTest, PicturesOpenTheSlideshowPausedAndTheButtonPlaying) {
  Pictures("pictures", 3);
  CPicMainPage* page = OpenList();
  ASSERT_NE(page, nullptr);
  CIconList* list = page->GetList();
  int row = 0;
  while (row < list->GetItemCount() && Item(list, row)->name.ToUtf8() != "p01.png") ++row;
  ASSERT_LT(row, list->GetItemCount());
  Click(list, row);
  ASSERT_EQ(linker_->GetActivePageId(), 29);
  auto* slideshow = dynamic_cast<CPicLivePage*>(linker_->GetActivePage());
  EXPECT_EQ(slideshow->GetPictureCount(), 3);
  EXPECT_EQ(slideshow->GetPosition(), 1);
  EXPECT_EQ(slideshow->IsPlaying(), 0);
  Paint();
  SaveScreen("slideshow_paused.png");
  linker_->ActivatePreviousPage();

  page = dynamic_cast<CPicMainPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  page->OnCtrl(pic_pages::kSlideshowId);
  slideshow = dynamic_cast<CPicLivePage*>(linker_->GetActivePage());
  ASSERT_NE(slideshow, nullptr);
  EXPECT_EQ(slideshow->IsPlaying(), 1);
}

TEST_F(PictureListTest, FoldersBelowTheRootHaveAnUpRowAndThePageComesBackToThem) {
  Pictures("pictures/Holidays", 2);
  CPicMainPage* page = OpenList();
  CIconList* list = page->GetList();
  ASSERT_EQ(list->GetItemCount(), 1);
  Click(list, 0);
  EXPECT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("pictures/Holidays"));
  ASSERT_EQ(list->GetItemCount(), 3);
  int up = -1;
  for (int row = 0; row < 3; ++row) {
    if (Item(list, row) == nullptr) up = row;
  }
  ASSERT_GE(up, 0);
  EXPECT_EQ(State(list, up), kPicUpState);
  // Back from the slideshow, the folder below the root is shown again.
  page->OnCtrl(pic_pages::kSlideshowId);
  ASSERT_EQ(linker_->GetActivePageId(), 29);
  linker_->ActivatePreviousPage();
  ASSERT_EQ(linker_->GetActivePage(), page);
  EXPECT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("pictures/Holidays"));
  Click(page->GetList(), up);
  EXPECT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("pictures"));
  // With the root moved elsewhere meanwhile, the new root is shown.
  Click(page->GetList(), 0);
  page->OnCtrl(pic_pages::kSlideshowId);
  tree_.Folder("elsewhere");
  ASSERT_EQ(store_->SetPicPath(tree_.Path("elsewhere")), 0);
  linker_->ActivatePreviousPage();
  EXPECT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("elsewhere"));
  EXPECT_EQ(page->GetList()->GetItemCount(), 0);
}

// "Below the root" is a path prefix ending at a separator: with the root moved from "pictures2"
// to "pictures", the folder "pictures2/Holidays" is no longer below it and the new root is shown.
TEST_F(PictureListTest, AFolderWhoseNameOnlyStartsLikeTheRootIsNotBelowIt) {
  Pictures("pictures2/Holidays", 1);
  Pictures("pictures", 1);
  ASSERT_EQ(store_->SetPicPath(tree_.Path("pictures2")), 0);
  CPicMainPage* page = OpenList();
  ASSERT_NE(page, nullptr);
  Click(page->GetList(), 0);
  ASSERT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("pictures2/Holidays"));
  page->OnCtrl(pic_pages::kSlideshowId);
  ASSERT_EQ(store_->SetPicPath(tree_.Path("pictures")), 0);
  linker_->ActivatePreviousPage();
  ASSERT_EQ(linker_->GetActivePage(), page);
  EXPECT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("pictures"));
}

TEST_F(PictureListTest, TheShownFoldersRenameIsFollowedANewSiblingIsNot) {
  Pictures("pictures/Holidays", 2);
  CPicMainPage* page = OpenList();
  Click(page->GetList(), 0);
  ASSERT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("pictures/Holidays"));
  ASSERT_TRUE(PumpUntil([&] { return page->Watcher().Watching(); }));
  // A folder made beside the shown one is no rename of it.
  tree_.Folder("pictures/Birthdays");
  for (int i = 0; i < 20; ++i) PumpPages();
  Picture("pictures/Holidays/late.png", 160, 120, "xc:gold");
  ASSERT_TRUE(PumpUntil([&] { return page->GetList()->GetItemCount() == 4; }));
  EXPECT_EQ(page->GetCurrentFolder().ToUtf8(), tree_.Native("pictures/Holidays"));
  // Its own rename is followed, and the items move with it.
  std::filesystem::rename(tree_.Native("pictures/Holidays"), tree_.Native("pictures/Summer"));
  ASSERT_TRUE(PumpUntil([&] { return page->GetCurrentFolder().ToUtf8() == tree_.Native("pictures/Summer"); }));
  for (int row = 0; row < page->GetList()->GetItemCount(); ++row) {
    if (const CFsBase* item = Item(page->GetList(), row)) {
      EXPECT_EQ(item->path.ToUtf8().rfind(tree_.Native("pictures/Summer/"), 0), 0u) << item->path.ToUtf8();
    }
  }
  EXPECT_EQ(page->GetPictureRoot().ToUtf8(), tree_.Native("pictures"));
}

TEST_F(PictureListTest, TheFolderPageShowsTheDrivesThenAFoldersThumbnails) {
  Pictures("pictures", 3);
  CPicMainPage* page = OpenList();
  page->OnCtrl(kPicFolderPageId);
  ASSERT_EQ(linker_->GetActivePageId(), 31);
  auto* folders = dynamic_cast<CPicFsPathPage*>(linker_->GetActivePage());
  ASSERT_NE(folders, nullptr);
  EXPECT_TRUE(folders->ShowingDrives());
  folders->ShowFolder(tree_.Path("pictures"));
  ASSERT_TRUE(WaitForThumbnails(folders->Worker()));
  CIconList* list = folders->GetList();
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(Item(list, 0), nullptr);  // the up row first
  EXPECT_EQ(State(list, 0), kPicFsUpState);
  for (int row = 1; row < 4; ++row) EXPECT_GE(State(list, row), kPicFsFirstThumbnail) << row;
  Paint();
  SaveScreen("picture_folder_thumbnails.png");
  Click(list, 2);
  ASSERT_EQ(linker_->GetActivePageId(), 29);
  EXPECT_EQ(dynamic_cast<CPicLivePage*>(linker_->GetActivePage())->IsPlaying(), 0);
}

// Both picture pages show two lines of icons with every caption whole, at each aspect at a size
// people have. Every row carries the same two-line caption; the caption pixels (those that change
// when the captions are emptied) form one band per line of icons, each as tall as the first, none
// at the list's foot. (At 16:10 the folder page's second line of captions ran past the list.)
TEST_F(PictureListTest, EveryCaptionShownIsWholeAtEveryAspect) {
  Pictures("pictures", 12);
  struct Case {
    int aspect, width, height;
    bool folderPage;
  };
  static constexpr Case kCases[] = {{0, 1280, 1024, true}, {1, 1024, 768, true}, {2, 1920, 1080, true},
                                    {2, 1280, 720, true},  {3, 1280, 800, true}, {2, 1920, 1080, false},
                                    {3, 1280, 800, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("aspect " + std::to_string(c.aspect) + " at " + std::to_string(c.width) + " x " +
                 std::to_string(c.height) + (c.folderPage ? ", folder page" : ", picture list"));
    Reopen(c.width, c.height, c.aspect);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
    CPicMainPage* library = OpenList();
    ASSERT_NE(library, nullptr);
    CIconList* list = library->GetList();
    CThumbnailWorker* worker = &library->Worker();
    if (c.folderPage) {
      library->OnCtrl(kPicFolderPageId);
      auto* folders = dynamic_cast<CPicFsPathPage*>(linker_->GetActivePage());
      ASSERT_NE(folders, nullptr);
      folders->ShowFolder(tree_.Path("pictures"));
      list = folders->GetList();
      worker = &folders->Worker();
    }
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitForThumbnails(*worker));
    ASSERT_TRUE(PumpUntil([&] { return !list->SortAnimating(); })) << "the sort's cross-fade never ends";
    // No current row: the current caption is drawn in lines of its own.
    list->SetCurSel(-1);
    RECT rect{};
    list->GetWindowRect(&rect);
    const auto captions = [&](const char16_t* text) {
      for (int row = 0; row < list->GetItemCount(); ++row) {
        for (int column = 0; column < 2; ++column) list->SetItemText(row, column, text);
      }
      list->Invalidate(FALSE);
      Paint();
      return Shot();
    };
    const Screen without = captions(u"");
    const Screen with = captions(u"Summer by the sea");
    // Rows of the list (from its top) where a caption drew, grouped into bands.
    std::vector<std::pair<int, int>> bands;
    for (int y = rect.top; y < rect.bottom; ++y) {
      bool drawn = false;
      for (int x = rect.left; x < rect.right && !drawn; ++x) drawn = with.At(x, y) != without.At(x, y);
      if (!drawn) continue;
      const int at = y - rect.top;
      if (!bands.empty() && at - bands.back().second <= 24) bands.back().second = at + 1;
      else bands.emplace_back(at, at + 1);
    }
    EXPECT_EQ(bands.size(), 2u) << "two lines of icons with their captions";
    if (bands.empty()) continue;
    // A pixel either way: the scaled text lands on fractional rows.
    const int height = bands.front().second - bands.front().first;
    for (const auto& [top, bottom] : bands) {
      EXPECT_NEAR(bottom - top, height, 1) << "the band at " << top << " is cut";
      EXPECT_LT(bottom, rect.bottom - rect.top) << "the band at " << top << " reaches the list's foot";
    }
    if (c.aspect == 3 && c.folderPage) SaveScreen("picture_folder_captions_16_10.png");
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  }
}

// The wheel on the list of both page kinds (the library and the folder browser, which the video
// pages share) past the four screens whose thumbnails the worker keeps: the shown rows get theirs
// and the counter names the current row, which the wheel carried along. (The wheel scrolled
// without telling the page: those rows kept their placeholders and the counter its old text.)
TEST_F(PictureListTest, TheWheelPastFourScreensGetsTheShownRowsTheirThumbnails) {
  Picture("one.png", 160, 120, "gradient:red-blue");
  constexpr int kPictures = 120;
  for (int i = 0; i < kPictures; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pictures/p%03d.png", i);
    std::filesystem::copy_file(tree_.Native("one.png"), tree_.Native(name));
  }
  struct Case {
    const char* page;
    int counterId;
    int firstThumbnail;
  };
  static constexpr Case kCases[] = {{"library", kPicCounterId, kPicFirstThumbnail},
                                    {"folder browser", kCounterLabelId, kPicFsFirstThumbnail}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    CPicMainPage* library = OpenList();
    ASSERT_NE(library, nullptr);
    CIconList* list = library->GetList();
    CThumbnailWorker* worker = &library->Worker();
    if (c.counterId == kCounterLabelId) {
      library->OnCtrl(kPicFolderPageId);
      auto* folders = dynamic_cast<CPicFsPathPage*>(linker_->GetActivePage());
      ASSERT_NE(folders, nullptr);
      folders->ShowFolder(tree_.Path("pictures"));
      list = folders->GetList();
      worker = &folders->Worker();
    }
    ASSERT_NE(list, nullptr);
    const int shown = list->GetVisibleRows();
    const int screens = CThumbnailWorker::kScreensKept + 1;
    ASSERT_GT(shown, 0);
    ASSERT_GE(list->GetItemCount(), (screens + 1) * shown) << "too few rows for the screens";
    ASSERT_TRUE(WaitForThumbnails(*worker));
    list->SetFocus();
    list->SetCurSel(0);
    WheelDown(screens);
    const int top = list->GetTopIndex();
    ASSERT_EQ(top, screens * shown) << "the wheel did not reach the list";
    ASSERT_TRUE(WaitForThumbnails(*worker));
    for (int row = top; row < top + shown; ++row) {
      EXPECT_GE(State(list, row), c.firstThumbnail) << "row " << row << " keeps its placeholder";
    }
    CString counter;
    Main()->GetDlgItem(c.counterId)->GetWindowText(counter);
    EXPECT_EQ(list->GetCurSel(), top);
    EXPECT_EQ(counter.ToUtf8(), std::to_string(top + 1) + " / " + std::to_string(list->GetItemCount()));
    Paint();
    SaveScreen(std::string("picture_wheel_") + (c.counterId == kCounterLabelId ? "folder" : "library") + ".png");
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  }
}

}  // namespace

}  // namespace picture_pages_test
