// The folder and file choosers on the staged skin over a tree the test makes: browsing in and
// out and to the drive list, the answers written back, and the watcher's row changes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/mfc/ctime.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/win32/clock.h"
#include "platform/win32/volume.h"
#include "player/pages/media/folder_pages.h"
#include "player/pages/media/pic_page_common.h"
#include "player/pages/media/tests/media_fixture.h"
#include "player/pages/media/tests/temp_tree.h"
#include "player/ui/controls/lists/fade_icon_list.h"

namespace folder_pages_test {

namespace {

class ChooserTest : public MediaPageTest {
 protected:
  void SetUp() override {
    tree_.Folder("Videos/Kids");
    tree_.Folder("Videos/Films");
    tree_.Folder("Music");
    tree_.File("Videos/clip.mpg");
    // The tree's root is a mounted drive of its own, beside the root file system.
    const std::string table = tree_.Native(".mounts");
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " << tree_.Root() << " ext4 rw 0 0\n";
    setenv("CORVEXA_MOUNT_TABLE", table.c_str(), 1);
    InstallBlockDeviceSource(BlockDeviceSource{[](const std::string&) { return BlockDeviceInfo{}; },
                                               [] { return std::vector<std::string>{}; }});
    Open();
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  }
  void TearDown() override {
    MediaPageTest::TearDown();
    InstallBlockDeviceSource({});
    unsetenv("CORVEXA_MOUNT_TABLE");
  }
  template <class Page>
  Page* OpenChooser(int pageId, const std::string& folder) {
    EXPECT_TRUE(linker_->ActivatePage(pageId, nullptr));
    auto* page = dynamic_cast<Page*>(linker_->GetActivePage());
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    page->SetResultTarget(&result_, 1);
    page->ShowFolder(folder.empty() ? CString() : tree_.Path(folder));
    return page;
  }
  // Row texts, "^" for the up row.
  static std::vector<std::string> Rows(CFsPath* page) {
    std::vector<std::string> rows;
    CFadeIconList* list = page->GetList();
    for (int i = 0; i < list->GetItemCount(); ++i) {
      const CString text = list->GetItemText(i, 0);
      rows.push_back(text.IsEmpty() ? "^" : text.ToUtf8());
    }
    return rows;
  }
  static std::set<std::string> RowSet(CFsPath* page) {
    const auto rows = Rows(page);
    return std::set<std::string>(rows.begin(), rows.end());
  }
  void Open(CFsPath* page, const std::string& text) {
    CFadeIconList* list = page->GetList();
    for (int i = 0; i < list->GetItemCount(); ++i) {
      const CString row = list->GetItemText(i, 0);
      if ((text == "^" && row.IsEmpty()) || row.ToUtf8() == text) {
        // What the list sends its parent on a click of its current row.
        list->SetCurSel(i);
        NMHDR click{list->m_hWnd, static_cast<UINT_PTR>(list->GetDlgCtrlID()), static_cast<UINT>(-2)};
        list->GetParent()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(list->GetDlgCtrlID()),
                                       reinterpret_cast<LPARAM>(&click));
        return;
      }
    }
    ADD_FAILURE() << "no row " << text;
  }
  using MediaPageTest::Open;

  TempTree tree_;
  CString result_ = u"unchanged";
};

TEST_F(ChooserTest, FolderChooserWalksInOutAndToTheDriveList) {
  auto* page = OpenChooser<CFolderPage>(59, "Videos");
  ASSERT_NE(page, nullptr);
  // Folders only, the up row first.
  EXPECT_EQ(Rows(page).front(), "^");
  EXPECT_EQ(RowSet(page), (std::set<std::string>{"^", "Kids", "Films"}));
  Open(page, "Kids");
  EXPECT_EQ(page->GetCurrentPath().ToUtf8(), tree_.Native("Videos/Kids"));
  EXPECT_EQ(Rows(page), (std::vector<std::string>{"^"}));
  Open(page, "^");
  Open(page, "^");
  EXPECT_EQ(page->GetCurrentPath().ToUtf8(), tree_.Root());
  // From the drive itself the up row leads to the drive list, which has no up row.
  Open(page, "^");
  EXPECT_TRUE(page->ShowingDrives());
  EXPECT_EQ(Rows(page), (std::vector<std::string>{"/", tree_.Root()}));
  Open(page, tree_.Root());
  EXPECT_EQ(page->GetCurrentPath().ToUtf8(), tree_.Root());
  EXPECT_EQ(RowSet(page), (std::set<std::string>{"^", "Videos", "Music"}));
}

TEST_F(ChooserTest, OkAtOnceReturnsTheStartFolderAndCancelWritesNothing) {
  auto* page = OpenChooser<CFolderPage>(59, "Videos");
  ASSERT_NE(page, nullptr);
  page->OnCtrl(kChooserCancelId);
  EXPECT_EQ(linker_->GetActivePageId(), 1);
  EXPECT_EQ(result_, CString(u"unchanged"));

  page = OpenChooser<CFolderPage>(59, "Videos");
  page->OnCtrl(kChooserOkId);
  EXPECT_EQ(linker_->GetActivePageId(), 1);
  EXPECT_EQ(result_.ToUtf8(), tree_.Native("Videos"));
}

TEST_F(ChooserTest, OkIsDisabledOnTheDriveList) {
  auto* page = OpenChooser<CFolderPage>(59, "Videos");
  ASSERT_NE(page, nullptr);
  CWnd* ok = Main()->GetDlgItem(kChooserOkId);
  ASSERT_NE(ok, nullptr);
  page->OnCtrl(kChooserDrivesId);
  ASSERT_TRUE(page->ShowingDrives());
  EXPECT_FALSE(ok->IsWindowEnabled());
  // Even a stray OK writes no drive-list title into the caller's folder.
  page->OnCtrl(kChooserOkId);
  EXPECT_EQ(linker_->GetActivePageId(), 59);
  EXPECT_EQ(result_, CString(u"unchanged"));
  Open(page, tree_.Root());
  EXPECT_TRUE(ok->IsWindowEnabled());
}

TEST_F(ChooserTest, ImportChooserWithEmptyPathShowsTheAppFolderWithItsFilesOfThePattern) {
  tree_.File("app/astra.SDX");
  tree_.File("app/hotbird.sdx");
  tree_.File("app/readme.txt");
  tree_.File("app/list.ini");
  tree_.Folder("app/Native");
  frame_->appFolder = tree_.Path("app");
  auto* page = OpenChooser<CImportFilePage>(78, "");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetCurrentPath(), frame_->appFolder);
  EXPECT_EQ(Rows(page).front(), "^");
  EXPECT_EQ(RowSet(page), (std::set<std::string>{"^", "Native", "astra.SDX", "hotbird.sdx"}));
  // A missing start folder shows the application folder too.
  page->ShowFolder(tree_.Path("gone"));
  EXPECT_EQ(page->GetCurrentPath(), frame_->appFolder);

  // Name order, then a click on a file returns the file of that row.
  page->OnCtrl(3172);
  Open(page, "hotbird.sdx");
  EXPECT_EQ(linker_->GetActivePageId(), 1);
  EXPECT_EQ(result_.ToUtf8(), tree_.Native("app/hotbird.sdx"));
}

TEST_F(ChooserTest, ImportChooserAppendedPatternListsBothKindsUntilDeactivated) {
  tree_.File("app/astra.sdx");
  tree_.File("app/list.ini");
  frame_->appFolder = tree_.Path("app");
  ASSERT_TRUE(linker_->ActivatePage(78, nullptr));
  auto* page = dynamic_cast<CImportFilePage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  page->AppendPattern(u"#.INI");
  page->ShowFolder(tree_.Path("app"));
  EXPECT_EQ(RowSet(page), (std::set<std::string>{"^", "astra.sdx", "list.ini"}));
  // Another page on top deactivates the chooser, which keeps living below it.
  ASSERT_TRUE(linker_->ActivatePage(9, nullptr));
  EXPECT_EQ(page->GetPatterns(), CString(u"#.SDX"));
}

TEST_F(ChooserTest, ChangesInTheShownFolderAddRenameAndRemoveOneRowEach) {
  tree_.File("app/a.sdx");
  frame_->appFolder = tree_.Path("app");
  auto* page = OpenChooser<CImportFilePage>(78, "app");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->Watcher().Running());
  tree_.File("app/new.sdx");
  EXPECT_TRUE(PumpUntil([&] { return RowSet(page).count("new.sdx") == 1; }));
  EXPECT_EQ(Rows(page).size(), 3u);
  std::filesystem::rename(tree_.Native("app/new.sdx"), tree_.Native("app/renamed.sdx"));
  EXPECT_TRUE(PumpUntil([&] { return RowSet(page).count("renamed.sdx") == 1; }));
  EXPECT_EQ(RowSet(page), (std::set<std::string>{"^", "a.sdx", "renamed.sdx"}));
  std::filesystem::remove(tree_.Native("app/renamed.sdx"));
  EXPECT_TRUE(PumpUntil([&] { return Rows(page).size() == 2; }));
  EXPECT_EQ(RowSet(page), (std::set<std::string>{"^", "a.sdx"}));
  // Several at once: each message adds one row, and every file arrives.
  tree_.File("app/b.sdx");
  tree_.File("app/c.sdx");
  tree_.File("app/d.sdx");
  EXPECT_TRUE(PumpUntil([&] { return Rows(page).size() == 5; }));
}

TEST_F(ChooserTest, TheShownFoldersRenameIsFollowedANewSiblingIsNot) {
  tree_.Folder("Videos/Kids/Cartoons");
  auto* page = OpenChooser<CFolderPage>(59, "Videos/Kids");
  ASSERT_NE(page, nullptr);
  // A new folder beside the shown one is no rename of it.
  tree_.Folder("Videos/Holidays");
  std::filesystem::create_directory(tree_.Native("Videos/Kids/Sport"));
  EXPECT_TRUE(PumpUntil([&] { return RowSet(page).count("Sport") == 1; }));
  EXPECT_EQ(page->GetCurrentPath().ToUtf8(), tree_.Native("Videos/Kids"));

  std::filesystem::rename(tree_.Native("Videos/Kids"), tree_.Native("Videos/Children"));
  EXPECT_TRUE(PumpUntil([&] { return page->GetCurrentPath().ToUtf8() == tree_.Native("Videos/Children"); }));
  for (POSITION pos = page->Items().GetHeadPosition(); pos != nullptr;) {
    const auto* item = static_cast<CFsBase*>(page->Items().GetNext(pos));
    EXPECT_EQ(item->path.ToUtf8(), tree_.Native("Videos/Children/") + item->name.ToUtf8());
  }
  // Removing the shown folder shows its parent.
  std::filesystem::remove_all(tree_.Native("Videos/Children"));
  EXPECT_TRUE(PumpUntil([&] { return page->GetCurrentPath().ToUtf8() == tree_.Native("Videos"); }));
}

// A file's creation time in both choosers and the picture, music and disc lists is written in the
// player's language whatever the process's LC_TIME (the player runs with the C library's locale,
// which is neither the language chosen in it nor fixed): the all-number date and the 24-hour time.
TEST_F(ChooserTest, CreationTimesAreWrittenInThePlayersLanguageWhateverTheTimeLocale) {
  ScopedTimeZone zone("Europe/Berlin");
  setenv("LOCPATH", UI_LOCALES, 1);
  tree_.Folder("app");
  struct Row {
    const char* timeLocale;
    int language;
    const char* text;  // 2026-12-16 20:05 in Berlin
  };
  static constexpr Row kRows[] = {{"C", 1033, "12/16/2026 20:05"},
                                  {"C", 1031, "16.12.2026 20:05"},
                                  {"en_US.UTF-8", 1031, "16.12.2026 20:05"},
                                  {"de_DE.UTF-8", 1033, "12/16/2026 20:05"}};
  // What a row of `name` shows for its item's creation time in that language.
  auto expected = [](const CFsBase& item, int language) {
    const CTime t(item.created);
    char minutes[8];
    std::snprintf(minutes, sizeof minutes, "%02d:%02d", t.GetHour(), t.GetMinute());
    const std::string day = std::to_string(t.GetDay()), month = std::to_string(t.GetMonth());
    const std::string year = std::to_string(t.GetYear());
    return (language == 1031 ? day + "." + month + "." + year : month + "/" + day + "/" + year) + " " + minutes;
  };
  auto column = [](CFsPath* page, const std::string& name) -> std::pair<const CFsBase*, std::string> {
    CFadeIconList* list = page->GetList();
    for (int i = 0; i < list->GetItemCount(); ++i) {
      if (list->GetItemText(i, 0).ToUtf8() == name)
        return {reinterpret_cast<const CFsBase*>(list->GetItemData(i)), list->GetItemText(i, 1).ToUtf8()};
    }
    return {nullptr, ""};
  };
  for (const Row& row : kRows) {
    ASSERT_NE(setlocale(LC_TIME, row.timeLocale), nullptr) << row.timeLocale << " is missing from " << UI_LOCALES;
    const std::string name = std::string(row.timeLocale) + " " + std::to_string(row.language);
    MediaPageTest::TearDown();  // the last row's frame, in its language
    Open(1280, 1024, row.language);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
    CFsBase picture(FILETIME{});
    picture.created = 1797447900;  // 2026-12-16 19:05 UTC
    EXPECT_EQ(pic_pages::SecondColumn(*linker_->GetActivePage(), picture).ToUtf8(), row.text) << name;

    // The choosers write the time on the rows of what appears while they are shown.
    frame_->appFolder = tree_.Path("app");
    auto* import = OpenChooser<CImportFilePage>(78, "app");
    ASSERT_NE(import, nullptr);
    const std::string fileName = "new" + std::to_string(row.language) + row.timeLocale + ".sdx";
    tree_.File("app/" + fileName);
    ASSERT_TRUE(PumpUntil([&] { return column(import, fileName).first != nullptr; })) << name;
    const auto [file, fileText] = column(import, fileName);
    EXPECT_EQ(fileText, expected(*file, row.language)) << name;
    auto* folders = OpenChooser<CFolderPage>(59, "Videos");
    ASSERT_NE(folders, nullptr);
    const std::string folderName = "New" + std::to_string(row.language) + row.timeLocale;
    tree_.Folder("Videos/" + folderName);
    ASSERT_TRUE(PumpUntil([&] { return column(folders, folderName).first != nullptr; })) << name;
    const auto [folder, folderText] = column(folders, folderName);
    EXPECT_EQ(folderText, expected(*folder, row.language)) << name;
  }
  setlocale(LC_TIME, "C");
}

TEST(FolderWatcher, StopDuringAWaitEndsTheWatcherWithinThatWait) {
  TempTree tree;
  tree.Folder("shown");
  VirtualClock clock;
  CFolderWatcher watcher;
  watcher.Start(tree.Native("shown"), nullptr);
  ASSERT_TRUE(watcher.Running());
  // The clock stands still: the watcher is inside its first 500 ms wait, and Stop ends it there.
  watcher.Stop();
  EXPECT_FALSE(watcher.Running());
  EXPECT_EQ(clock.TickMs(), 1000u);
}

TEST(FolderWatcher, AFolderThatCannotBeWatchedLeavesNoWatch) {
  CFolderWatcher watcher;
  watcher.Start("/nonexistent/corvexa/folder", nullptr);
  watcher.Stop();
  EXPECT_FALSE(watcher.Watching());
}

}  // namespace

}  // namespace folder_pages_test
