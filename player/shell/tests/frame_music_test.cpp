// The music pages on the running main window over the virtual cards: files ffmpeg makes (MP3, M4A,
// WMA, WAV) are marked on page 27, added to "Playback.dat", played from page 25 through the
// device's file playback with the whole list, the slider showing each file's length and seeking
// on release, and the list is there again after a restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/user/message.h"
#include "platform/win32/registry.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/media/media_pages.h"
#include "player/pages/media/music/music_fs_path_page.h"
#include "player/pages/media/music/music_main_page.h"
#include "player/pages/media/music/play_list_info.h"
#include "player/shell/main_frame.h"
#include "player/shell/tests/frame_test_process.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/basic/effect_slider.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/controls/lists/prog_list.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"

namespace frame_music_test {

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kDvbtCard = u"virtual:0:Corvexa Virtual DVB-T";

void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

class FrameMusicTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpFrameTestProcess(); }

  void SetUp() override {
    home_ = MakeProcessHome("shellmusic");
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    RegisterMediaPages(factory_);
    music_ = home_ / "Music";
    fs::create_directories(music_ / "Live");
    // Three seconds each, in the four kinds the page is for.
    for (const char* name : {"one.mp3", "two.m4a", "Live/three.wma", "Live/four.wav"}) {
      const fs::path file = music_ / name;
      const std::string command =
          "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3 -y '" + file.string() + "'";
      ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    std::ofstream(music_ / ".hidden.mp3") << "x";
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    configure.SetActiveDevicePnpID(CString(kDvbtCard));
  }
  void TearDown() override {
    frame_.reset();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
  }

  void Start() {
    ASSERT_TRUE(StartUnattendedFrame(&frame_, &factory_, Pump));
    // Music plays on the DVB-T card's window, as the sources' own playback tests do.
    CVylControl& vyl = frame_->GetDeviceWrapper();
    int window = -1;
    for (int i = 0; i < frame_->GetVideoWindowCount(); ++i) {
      const int device = frame_->GetVideoWindow(i)->GetDeviceNumber();
      if (vyl.GetDeviceDisplayName(device) == CString(kDvbtCard)) window = i;
    }
    ASSERT_GE(window, 0);
    frame_->SetCurrentWindowIndex(&window);
  }
  CPageLinker& Linker() { return *frame_->GetPageLinker(); }
  std::vector<std::string> Stored() {
    CString folder;
    frame_->GetConfigure()->GetUserPath(folder);
    std::unique_ptr<CPlayListInfo> list(CPlayListInfo::Load(folder));
    std::vector<std::string> paths;
    for (const CString& path : list->filePaths) paths.push_back(fs::relative(path.ToUtf8(), music_).string());
    return paths;
  }
  void Mark(CMusicFsPathPage* page, const char* name) {
    CFadeIconList* list = page->GetList();
    for (int row = 1; row < list->GetItemCount(); ++row) {
      if (list->GetItemText(row, 0) == CString(name)) {
        list->SetCurSel(row);
        page->ToggleMark();
        return;
      }
    }
    ADD_FAILURE() << "no row " << name;
  }
  void Click(CMusicMainPage* page, int row, int cell) {
    CProgList* list = page->GetList();
    list->SetFocusItem(cell);
    list->SetMarkedItem(row);
    if (cell == 0) list->SetCurSel(row);
    NMHDR click{list->m_hWnd, static_cast<UINT_PTR>(kMusicListId), static_cast<UINT>(NM_CLICK)};
    LRESULT result = 1;
    page->OnMessage(WM_NOTIFY, kMusicListId, reinterpret_cast<LPARAM>(&click), &result);
    Pump();
  }
  std::vector<std::string> Playing() {
    std::vector<std::string> paths;
    for (const CString& path : frame_->GetCurrentVideoWndObject()->playList)
      paths.push_back(fs::relative(path.ToUtf8(), music_).string());
    return paths;
  }

  fs::path home_, music_;
  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
};

// Music and radio windows copy the animation's frames over the whole window: a pixel left in the
// key colour would paint the screen magenta.
TEST_F(FrameMusicTest, TheAudioAnimationLeavesNoPixelInTheKeyColour) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(frame_->GetSharedBitmaps().empty());
  for (const auto& frame : frame_->GetSharedBitmaps()) {
    DIBSECTION dib{};
    ASSERT_NE(0, GetObjectW(static_cast<HBITMAP>(*frame), sizeof dib, &dib));
    ASSERT_EQ(32, dib.dsBm.bmBitsPixel);
    const auto* rows = static_cast<const BYTE*>(dib.dsBm.bmBits);
    ASSERT_NE(rows, nullptr);
    int keyed = 0;
    for (int y = 0; y < std::abs(dib.dsBm.bmHeight); ++y) {
      const BYTE* pixel = rows + static_cast<ptrdiff_t>(y) * dib.dsBm.bmWidthBytes;
      for (int x = 0; x < dib.dsBm.bmWidth; ++x, pixel += 4) keyed += pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
    }
    EXPECT_EQ(0, keyed);
  }
}

TEST_F(FrameMusicTest, MarkedMusicIsAddedPlayedThroughTheDeviceAndKeptAcrossARestart) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Linker().ActivatePage(25, nullptr));
  Linker().GetActivePage()->OnCtrl(3220);
  ASSERT_EQ(27, Linker().GetActivePageId());
  auto* folder = dynamic_cast<CMusicFsPathPage*>(Linker().GetActivePage());
  ASSERT_NE(folder, nullptr);
  folder->ShowFolder(CString(music_.c_str()));
  Mark(folder, "two.m4a");
  Mark(folder, "Live");
  Mark(folder, "one.mp3");
  folder->OnCtrl(kMusicAddId);
  ASSERT_EQ(25, Linker().GetActivePageId());
  // The files in marking order, then the folder's (in the order its listing gives them).
  const std::vector<std::string> added = Stored();
  ASSERT_EQ(4u, added.size());
  EXPECT_EQ("two.m4a", added[0]);
  EXPECT_EQ("one.mp3", added[1]);
  EXPECT_EQ((std::set<std::string>{"Live/four.wav", "Live/three.wma"}), (std::set<std::string>{added[2], added[3]}));
  const int wma = added[2] == "Live/three.wma" ? 2 : 3;

  auto* player = dynamic_cast<CMusicMainPage*>(Linker().GetActivePage());
  ASSERT_NE(player, nullptr);
  Click(player, 1, 0);
  ASSERT_EQ(5, frame_->GetCurrentState());
  EXPECT_TRUE(player->IsPlayingFromList());
  EXPECT_EQ(Stored(), Playing());
  EXPECT_EQ(1, frame_->GetCurrentVideoWndObject()->playIndex);
  const int device = frame_->GetCurrentVideoWndObject()->GetDeviceNumber();
  double position = -1;
  EXPECT_TRUE(frame_->GetDeviceWrapper().GetCurrentPosition(device, &position));
  EXPECT_GE(position, 0.0);

  // Every kind plays: the slider runs to the file's three seconds, and the thumb let go at 2
  // moves the device's position there.
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(added[static_cast<size_t>(row)]);
    Click(player, row, 0);
    ASSERT_EQ(5, frame_->GetCurrentState());
    EXPECT_EQ(row, frame_->GetCurrentVideoWndObject()->playIndex);
    EXPECT_TRUE(player->GetSlider()->IsWindowEnabled());
    EXPECT_EQ(3, player->GetSlider()->GetRangeMax());
    const auto seekAt = std::chrono::steady_clock::now();
    player->OnSliderScroll(SB_THUMBPOSITION | (2u << 16));
    position = -1;
    EXPECT_TRUE(frame_->GetDeviceWrapper().GetCurrentPosition(device, &position));
    // The file plays on from 2 while the seek and the read take their time on a loaded machine.
    const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - seekAt).count();
    EXPECT_GE(position, 1.9);
    EXPECT_LE(position, 2.1 + since);
  }

  // A file the device cannot play (damaged since it was added) is said on the page and the next
  // one plays.
  std::ofstream(music_ / "Live/three.wma", std::ios::trunc) << std::string(4000, 'x');
  Click(player, wma, 0);
  ASSERT_EQ(5, frame_->GetCurrentState());
  EXPECT_EQ((wma + 1) % 4, frame_->GetCurrentVideoWndObject()->playIndex);
  EXPECT_TRUE(player->GetSlider()->IsWindowEnabled());
  ASSERT_FALSE(player->GetOsdItems().empty());
  EXPECT_EQ(CString(u"three cannot be played; the next file plays."), player->GetOsdItems()[0]->GetText());

  // Removing the playing entry plays the one in its place, still from the whole list.
  Click(player, 0, 0);
  ASSERT_EQ(5, frame_->GetCurrentState());
  Click(player, 0, 3);
  EXPECT_EQ(5, frame_->GetCurrentState());
  EXPECT_EQ(3u, Playing().size());
  EXPECT_EQ(0, frame_->GetCurrentVideoWndObject()->playIndex);
  EXPECT_EQ(4u, Stored().size());  // written only when the page is left
  ASSERT_TRUE(Linker().ActivatePage(1, nullptr));
  const std::vector<std::string> kept = Stored();
  ASSERT_EQ(3u, kept.size());
  EXPECT_EQ(kept, Playing());

  // Back on the page while the same list plays: its row is marked again.
  ASSERT_TRUE(Linker().ActivatePage(25, nullptr));
  player = dynamic_cast<CMusicMainPage*>(Linker().GetActivePage());
  EXPECT_TRUE(player->IsPlayingFromList());
  EXPECT_EQ(0, player->GetList()->GetCurSel());

  // The list comes back after a restart.
  frame_.reset();
  RegistryCloseStores();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Linker().ActivatePage(25, nullptr));
  player = dynamic_cast<CMusicMainPage*>(Linker().GetActivePage());
  ASSERT_EQ(3, player->GetList()->GetItemCount());
  EXPECT_EQ(kept, Stored());
}

// A FIFO (from a stick or a share) and a link to the zero device named like songs: OK on either
// is refused at once on the window's thread, said, and the next file of the list plays. A FIFO
// whose open blocked would be let go by the watchdog, so the test fails instead of hanging.
TEST_F(FrameMusicTest, AFifoOrAZeroDeviceLinkInTheListIsSaidAndTheNextFilePlays) {
  const fs::path fifo = music_ / "fifo.mp3", zero = music_ / "zero.mp3";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  fs::create_symlink("/dev/zero", zero);
  ASSERT_NO_FATAL_FAILURE(Start());
  {
    CString folder;
    frame_->GetConfigure()->GetUserPath(folder);
    CPlayListInfo* list = CPlayListInfo::Load(folder);
    ASSERT_NE(list, nullptr);
    list->filePaths = {CString(fifo.c_str()), CString(zero.c_str()), CString((music_ / "one.mp3").c_str())};
    CPlayListInfo::SaveAndDelete(list);
  }
  ASSERT_TRUE(Linker().ActivatePage(25, nullptr));
  auto* player = dynamic_cast<CMusicMainPage*>(Linker().GetActivePage());
  ASSERT_NE(player, nullptr);

  auto blocked = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread watchdog([fifo, blocked, done] {
    for (int i = 0; i < 600 && !*done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (*done) return;
    *blocked = true;
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked reader's open return
    if (writer >= 0) ::close(writer);
  });
  Click(player, 0, 0);
  *done = true;
  watchdog.join();
  EXPECT_FALSE(*blocked) << "the FIFO's open blocked the window's thread";
  ASSERT_EQ(5, frame_->GetCurrentState());
  EXPECT_EQ(2, frame_->GetCurrentVideoWndObject()->playIndex);
  EXPECT_TRUE(player->IsPlayingFromList());
  ASSERT_FALSE(player->GetOsdItems().empty());
  EXPECT_EQ(CString(u"fifo cannot be played; the next file plays."), player->GetOsdItems()[0]->GetText());
}

}  // namespace

}  // namespace frame_music_test
