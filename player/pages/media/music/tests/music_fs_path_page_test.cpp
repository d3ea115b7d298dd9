// The music folder page on the headless frame over a tree the test makes: the start in the
// viewer's music folder, folders opened by clicks, the counter through paging, marks in order, a
// marked folder opened and split, the partly-marked images, a sibling with a longer name, a
// watched rename, and Add writing "Playback.dat" and growing a playing list in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/user/input.h"
#include "platform/user/window.h"
#include "player/ui/controls/basic/label.h"

#include "player/pages/media/music/music_fs_path_page.h"
#include "player/pages/media/music/tests/music_fixture.h"
#include "player/ui/controls/lists/fade_icon_list.h"

namespace music_fs_path_page_test {

namespace {

class MusicFolderTest : public MusicPageTest {
 protected:
  void SetUp() override {
    MusicPageTest::SetUp();
    tree_.File("Music/b.mp3");
    tree_.File("Music/a.wav");
    tree_.File("Music/notes.txt");
    tree_.File("Music/.hidden.mp3");
    tree_.File("Music/Live/c.m4a");
    tree_.File("Music/Live/Encore/d.wma");
    tree_.File("Music/Live/e.mp3");
    tree_.File("Music2/z.mp3");
  }
  CMusicFsPathPage* OpenPage(const std::string& folder) {
    EXPECT_TRUE(linker_->ActivatePage(27, nullptr));
    auto* page = dynamic_cast<CMusicFsPathPage*>(linker_->GetActivePage());
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    page->SetReturnFolder(&returnFolder_);
    page->ShowFolder(tree_.Path(folder));
    return page;
  }
  int RowOf(CMusicFsPathPage* page, const std::string& name) {
    CFadeIconList* list = page->GetList();
    for (int i = 0; i < list->GetItemCount(); ++i) {
      if (list->GetItemText(i, 0).ToUtf8() == name) return i;
    }
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  void Toggle(CMusicFsPathPage* page, const std::string& name) {
    page->GetList()->SetCurSel(RowOf(page, name));
    page->ToggleMark();
  }
  int State(CMusicFsPathPage* page, const std::string& name) {
    int image = -1;
    int second = -1;
    page->GetList()->GetItemState(RowOf(page, name), &image, &second);
    return image;
  }
  CString returnFolder_;
};

// The screen point at the middle of a row's icon cell, found through the list's own hit test.
POINT RowPoint(CFadeIconList* list, int row) {
  RECT client{};
  ::GetClientRect(list->m_hWnd, &client);
  RECT cell{client.right, client.bottom, -1, -1};
  for (int y = 0; y < client.bottom; y += 2) {
    for (int x = 0; x < client.right; x += 2) {
      if (list->HitTest(POINT{x, y}) != row) continue;
      cell = RECT{std::min<LONG>(cell.left, x), std::min<LONG>(cell.top, y), std::max<LONG>(cell.right, x),
                  std::max<LONG>(cell.bottom, y)};
    }
  }
  POINT p{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  ::ClientToScreen(list->m_hWnd, &p);
  return p;
}

std::string CounterText(CWnd* main) {
  CWnd* label = main->GetDlgItem(kCounterLabelId);
  if (label == nullptr) return "(no counter)";
  CString text;
  label->GetWindowText(text);
  return text.ToUtf8();
}

TEST_F(MusicFolderTest, AddMusicStartsInTheViewersMusicFolder) {
  struct Case {
    const char* name;
    const char* userDirs;  // the desktop's user-folder file; empty: none
    const char* made;      // a folder the case makes
    const char* expected;  // relative to the home; empty: the drive list
  };
  const Case cases[] = {
      {"Music in the home", "", "", "Music"},
      {"a music folder the user folders name", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", "Musik", "Musik"},
      {"a named music folder that is not there", "XDG_MUSIC_DIR=\"$HOME/Gone\"\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tree_.Native(".config/user-dirs.dirs"));
    if (*c.userDirs != 0) {
      tree_.Folder(".config");
      std::ofstream(tree_.Native(".config/user-dirs.dirs")) << c.userDirs;
    }
    if (*c.made != 0) tree_.Folder(c.made);
    // A fresh linker: the folder page keeps its folder for as long as it lives.
    frame_->SetLinker(nullptr);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &MediaFactory());
    frame_->SetLinker(linker_.get());
    ASSERT_TRUE(linker_->ActivatePage(25, nullptr));
    linker_->GetActivePage()->OnCtrl(3220);  // "Add music"
    ASSERT_EQ(27, linker_->GetActivePageId());
    auto* page = dynamic_cast<CMusicFsPathPage*>(linker_->GetActivePage());
    ASSERT_NE(page, nullptr);
    if (*c.expected == 0) {
      EXPECT_TRUE(page->ShowingDrives());
      continue;
    }
    EXPECT_EQ(tree_.Native(c.expected), page->GetCurrentPath().ToUtf8());
    EXPECT_FALSE(page->ShowingDrives());
  }
}

TEST_F(MusicFolderTest, AClickOnAFolderOpensItAsOkDoes) {
  CMusicFsPathPage* page = OpenPage("Music");
  ASSERT_NE(page, nullptr);
  PumpPages();
  // Folders come first: "Live" is the row after the up row, as "Encore" is inside it and the
  // file "d.wma" inside that.
  ASSERT_EQ(1, RowOf(page, "Live"));
  const POINT at = RowPoint(page->GetList(), 1);
  // The pointer comes to rest on "Live" and OK opens it: the rows change under the pointer,
  // and no move tells the list that "Encore" lies under it now.
  SetCursorPos(at.x, at.y);
  PumpPages();
  ASSERT_EQ(1, page->GetList()->GetCurSel());
  page->GetList()->SetFocus();
  SendKeyStroke(VK_RETURN);
  PumpPages();
  ASSERT_EQ(tree_.Native("Music/Live"), page->GetCurrentPath().ToUtf8());
  ASSERT_EQ(1, RowOf(page, "Encore"));
  ASSERT_EQ(0, page->GetList()->GetCurSel());
  // A click there opens the folder under the pointer, as OK on it does.
  SendMouseClick(at.x, at.y);
  PumpPages();
  EXPECT_EQ(tree_.Native("Music/Live/Encore"), page->GetCurrentPath().ToUtf8());
}

TEST_F(MusicFolderTest, TheCounterFollowsPaging) {
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) tree_.File("Music/Many/song" + std::to_string(100 + i) + ".mp3");
  struct Case {
    const char* name;
    std::function<void(CMusicFsPathPage*, bool down)> page;
  };
  const Case cases[] = {
      {"the Page Down and Page Up keys",
       [](CMusicFsPathPage* page, bool down) {
         page->GetList()->SetFocus();
         SendKeyStroke(down ? VK_NEXT : VK_PRIOR);
       }},
      {"the page buttons", [](CMusicFsPathPage* page, bool down) { page->OnCtrl(down ? 3244 : 3243); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMusicFsPathPage* page = OpenPage("Music/Many");
    ASSERT_NE(page, nullptr);
    CFadeIconList* list = page->GetList();
    const int rows = list->GetItemCount();
    const int shown = list->GetVisibleRows();
    ASSERT_EQ(kFiles + 1, rows);
    ASSERT_LT(2 * shown, rows);
    EXPECT_EQ("1 / " + std::to_string(rows), CounterText(Main()));
    c.page(page, true);
    PumpPages();
    EXPECT_EQ(shown, list->GetTopIndex());
    EXPECT_EQ(shown, list->GetCurSel());
    EXPECT_EQ(std::to_string(shown + 1) + " / " + std::to_string(rows), CounterText(Main()));
    c.page(page, true);
    PumpPages();
    EXPECT_EQ(std::to_string(2 * shown + 1) + " / " + std::to_string(rows), CounterText(Main()));
    c.page(page, false);
    PumpPages();
    EXPECT_EQ(std::to_string(shown + 1) + " / " + std::to_string(rows), CounterText(Main()));
    linker_->ActivatePage(1, nullptr);
  }
}

TEST_F(MusicFolderTest, ListsAudioFilesAndFoldersButNotOtherOrHiddenFiles) {
  CMusicFsPathPage* page = OpenPage("Music");
  ASSERT_NE(page, nullptr);
  CFadeIconList* list = page->GetList();
  std::set<std::string> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.insert(list->GetItemText(i, 0).ToUtf8());
  EXPECT_EQ((std::set<std::string>{"", "a.wav", "b.mp3", "Live"}), rows);
}

TEST_F(MusicFolderTest, AddAppendsMarkedFilesInMarkingOrderThenFoldersDepthFirst) {
  StoreList({"old.mp3"});
  CMusicFsPathPage* page = OpenPage("Music");
  ASSERT_NE(page, nullptr);
  Toggle(page, "Live");
  Toggle(page, "b.mp3");
  Toggle(page, "a.wav");
  EXPECT_EQ(kMusicMarkedFolderState, State(page, "Live"));
  EXPECT_EQ(kMusicMarkedFileState, State(page, "b.mp3"));
  page->OnCtrl(kMusicAddId);
  EXPECT_EQ(1, linker_->GetActivePageId());
  EXPECT_EQ(tree_.Native("Music"), returnFolder_.ToUtf8());
  const std::vector<std::string> stored = StoredList();
  ASSERT_EQ(6u, stored.size());
  EXPECT_EQ("old.mp3", stored[0]);
  EXPECT_EQ("Music/b.mp3", stored[1]);
  EXPECT_EQ("Music/a.wav", stored[2]);
  // The folder's own files (in listing order) before those of its sub-folder.
  EXPECT_EQ((std::set<std::string>{stored[3], stored[4]}), (std::set<std::string>{"Music/Live/c.m4a", "Music/Live/e.mp3"}));
  EXPECT_EQ("Music/Live/Encore/d.wma", stored[5]);
  // Nothing played: the main window's list was not touched.
  EXPECT_TRUE(frame_->calls.empty());
}

TEST_F(MusicFolderTest, AMarkedFolderOpenedShowsEveryRowMarkedAndUnmarkingOneSplitsIt) {
  CMusicFsPathPage* page = OpenPage("Music");
  Toggle(page, "Live");
  page->ShowFolder(tree_.Path("Music/Live"));
  EXPECT_TRUE(page->IsWholeFolderMarked());
  EXPECT_EQ(kMusicMarkedFileState, State(page, "c.m4a"));
  EXPECT_EQ(kMusicMarkedFileState, State(page, "e.mp3"));
  EXPECT_EQ(kMusicMarkedFolderState, State(page, "Encore"));
  Toggle(page, "c.m4a");
  EXPECT_FALSE(page->IsWholeFolderMarked());
  EXPECT_EQ(kFsStateFile, State(page, "c.m4a"));
  EXPECT_EQ(-1, page->IsMarkedFolder(tree_.Path("Music/Live")));
  EXPECT_EQ(-1, page->IsMarkedFile(tree_.Path("Music/Live/c.m4a")));
  EXPECT_GE(page->IsMarkedFile(tree_.Path("Music/Live/e.mp3")), 0);
  EXPECT_GE(page->IsMarkedFolder(tree_.Path("Music/Live/Encore")), 0);
  // Back up, the folder shows it has marks below; toggling it drops them all.
  page->ShowFolder(tree_.Path("Music"));
  EXPECT_EQ(kMusicMarksBelowState, State(page, "Live"));
  Toggle(page, "Live");
  EXPECT_EQ(kFsStateFolder, State(page, "Live"));
  EXPECT_TRUE(page->Marks().Files().empty());
  EXPECT_TRUE(page->Marks().Folders().empty());
}

TEST_F(MusicFolderTest, TheMarksOfAFolderWithALongerNameAreNotBelowItsSibling) {
  CMusicFsPathPage* page = OpenPage("");
  Toggle(page, "Music2");
  EXPECT_EQ(kFsStateFolder, State(page, "Music"));
  // Toggling Music marks it and leaves the mark of Music2.
  Toggle(page, "Music");
  EXPECT_EQ(kMusicMarkedFolderState, State(page, "Music"));
  EXPECT_GE(page->IsMarkedFolder(tree_.Path("Music2")), 0);
}

TEST_F(MusicFolderTest, AWatchedRenameCarriesTheMarksAlong) {
  CMusicFsPathPage* page = OpenPage("Music");
  page->ShowFolder(tree_.Path("Music/Live"));
  Toggle(page, "e.mp3");
  Toggle(page, "Encore");
  page->ShowFolder(tree_.Path("Music"));
  std::filesystem::rename(tree_.Native("Music/Live"), tree_.Native("Music/Stage"));
  ASSERT_TRUE(Eventually([&] {
    PumpPages();
    return page->IsMarkedFile(tree_.Path("Music/Stage/e.mp3")) >= 0;
  }));
  EXPECT_GE(page->IsMarkedFolder(tree_.Path("Music/Stage/Encore")), 0);
  EXPECT_EQ(kMusicMarksBelowState, State(page, "Stage"));
  page->OnCtrl(kMusicAddId);
  const std::vector<std::string> stored = StoredList();
  ASSERT_EQ(2u, stored.size());
  EXPECT_EQ("Music/Stage/e.mp3", stored[0]);
  EXPECT_EQ("Music/Stage/Encore/d.wma", stored[1]);
}

TEST_F(MusicFolderTest, AddWhileTheSameListPlaysGrowsItInPlace) {
  StoreList({"Music/a.wav"});
  frame_->playlist = {tree_.Path("Music/a.wav")};
  frame_->SetState(5);
  CMusicFsPathPage* page = OpenPage("Music");
  Toggle(page, "b.mp3");
  page->OnCtrl(kMusicAddId);
  EXPECT_EQ(std::vector<std::string>{"SetCurrentPlaylist 2"}, frame_->calls);
  ASSERT_EQ(2u, frame_->playlist.size());
  EXPECT_EQ("Music/b.mp3", Relative(frame_->playlist[1]));
}

TEST_F(MusicFolderTest, AddWhileAnotherListPlaysLeavesItAlone) {
  StoreList({"Music/a.wav"});
  frame_->playlist = {tree_.Path("Music/b.mp3")};
  frame_->SetState(5);
  CMusicFsPathPage* page = OpenPage("Music");
  Toggle(page, "b.mp3");
  page->OnCtrl(kMusicAddId);
  EXPECT_TRUE(frame_->calls.empty());
  EXPECT_EQ((std::vector<std::string>{"Music/a.wav", "Music/b.mp3"}), StoredList());
}

}  // namespace

}  // namespace music_fs_path_page_test
