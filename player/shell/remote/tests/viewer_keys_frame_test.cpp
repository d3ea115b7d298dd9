// A viewer's remote keys on the running main window over the virtual cards, with the program's
// own pages: the media keys and the main menu reach the music, picture and disc pages; on live
// TV the Info key, a channel step and typed numbers say on screen which channel plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/testing/eventually.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/data/program_infos.h"
#include "player/pages/media/main_page.h"
#include "player/shell/program/player_pages.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/shell/tests/frame_keys.h"
#include "player/ui/pages/main_window_commands.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/osd/page_device.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace viewer_keys_frame_test {

using KORVAN::CONTROL::kInputDVBT;
using KORVAN::PROGRAM::BaseProgramInfo;

namespace {

constexpr UINT kRemoteKeyDown = 1225, kRemoteKeyUp = 1226;

CVylPage* MakeHome(const PageMakeArgs& args) { return new CMainPage(args.pageId, args.linker); }

class ViewerKeysFrameTest : public DvbtFrameTest {
 protected:
  void SetUp() override {
    RegisterPlayerPages(factory_);
    ASSERT_NO_FATAL_FAILURE(SetUpHome("viewerkeys", &MakeHome));
  }

  CPageLinker* Linker() { return frame_->GetPageLinker(); }
  CVylPage* Page() { return Linker()->GetActivePage(); }

  // A key of the remote, pressed and let go, as the remote-control service posts it.
  void RemoteKey(int code) {
    ::PostMessageW(frame_->m_hWnd, kRemoteKeyDown, static_cast<WPARAM>(code), 0);
    ::PostMessageW(frame_->m_hWnd, kRemoteKeyUp, static_cast<WPARAM>(code), 0);
    PumpFrame();
  }

  // The DVB-T window playing the first service of a list whose channels are numbered from
  // `firstChannel` on, with live TV on screen.
  void WatchLiveTv(int firstChannel, std::vector<BaseProgramInfo>* stored) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(StoreFirstMux(firstChannel, stored));
    ASSERT_GE(stored->size(), 2u);
    const RECT rect{0, 0, 640, 360};
    ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0), 1);
    PumpFrame();
    ASSERT_TRUE(Linker()->ActivatePage(3, nullptr));
    PumpFrame();
  }

  // What the page's channel display says: the number, then the name when there is one.
  std::vector<std::u16string> ChannelDisplay() {
    std::vector<std::u16string> lines;
    for (const auto& item : Page()->GetOsdItems()) {
      if (item != nullptr) lines.emplace_back(item->GetText().GetString());
    }
    return lines;
  }
  int CurrentUid() { return frame_->GetCurrentChannelUid(); }

  // A viewer past the first-run wizard (the main menu opens nothing while it is pending): every
  // device set up, and the frame started again.
  void FinishFirstRun() {
    CVylControl& vyl = frame_->GetDeviceWrapper();
    std::vector<CString> devices;
    for (int d = 0; d < vyl.GetDeviceCount(); ++d) devices.push_back(vyl.GetDeviceDisplayName(d));
    {
      CVylConfigure configure;
      ASSERT_TRUE(configure.Init());
      for (const CString& device : devices) {
        CVylRegKey* key = configure.OpenDeviceKey(device);
        ASSERT_NE(key, nullptr);
        configure.SetIsFirstRun(key, FALSE);
        configure.CloseDeviceKey(key);
      }
    }
    frame_.reset();
    ASSERT_NO_FATAL_FAILURE(Start());
  }
};

// The remote's music and picture keys open the music player and the picture library from any
// page; the main menu offers those two and the disc page.
TEST_F(ViewerKeysFrameTest, MediaKeysAndTheMainMenuReachTheMediaPages) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Key {
    int code, page;
  };
  constexpr Key kKeys[] = {{23, 25}, {25, 28}};
  for (const Key& k : kKeys) {
    SCOPED_TRACE(k.code);
    Linker()->ReturnToFirstPage();
    RemoteKey(k.code);
    EXPECT_EQ(Linker()->GetActivePageId(), k.page);
    // From another page too: live TV.
    ASSERT_TRUE(Linker()->ActivatePage(3, nullptr));
    RemoteKey(k.code);
    EXPECT_EQ(Linker()->GetActivePageId(), k.page);
  }
  ASSERT_NO_FATAL_FAILURE(FinishFirstRun());
  for (const int target : {25, 28, 80}) {
    SCOPED_TRACE(target);
    Linker()->ReturnToFirstPage();
    auto* home = dynamic_cast<CMainPage*>(Page());
    ASSERT_NE(home, nullptr);
    frame_->SetFocus();
    for (int step = 0; step < home->GetCount() && home->Item(home->GetSelection())->pageId != target; ++step) {
      home->OnKeyDown(VK_RIGHT, 1, 0);
    }
    ASSERT_EQ(home->Item(home->GetSelection())->pageId, target) << "the main menu offers the page";
    home->OnKeyUp(VK_RETURN, 1, 0);
    PumpFrame();
    EXPECT_EQ(Linker()->GetActivePageId(), target);
  }
}

using frame_keys::PressKeys;
using frame_keys::PumpKeys;

// Back on the main menu from a page whose control held the focus (it went with the page), Right
// moves the strip's selection at every press, so the keys alone reach every item and open it; the
// selection had stayed, as no window had the focus and the page took that for the video window's.
TEST_F(ViewerKeysFrameTest, RightOnTheMainMenuReachesEveryItemAfterAnotherPage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(FinishFirstRun());
  const HWND main = frame_->m_hWnd;
  frame_->ShowWindow(SW_SHOWNORMAL);
  frame_->UpdateWindow();
  PumpKeys(main);
  for (const int target : {28, 80, 25}) {
    SCOPED_TRACE(target);
    PressKeys(main, {VK_CONTROL, 'I'});  // the picture library, its list focused
    ASSERT_EQ(Linker()->GetActivePageId(), 28);
    ASSERT_NE(::GetFocus(), main);
    PressKeys(main, {VK_MENU, VK_HOME});
    auto* home = dynamic_cast<CMainPage*>(Page());
    ASSERT_NE(home, nullptr);
    for (int step = 0; step < home->GetCount() && home->Item(home->GetSelection())->pageId != target; ++step) {
      const int before = home->GetSelection();
      PressKeys(main, {VK_RIGHT});
      ASSERT_EQ(home->GetSelection(), (before + 1) % home->GetCount()) << "Right moves the selection";
    }
    ASSERT_EQ(home->Item(home->GetSelection())->pageId, target);
    PressKeys(main, {VK_RETURN});
    EXPECT_EQ(Linker()->GetActivePageId(), target);
  }
}

// OK then Back on the remote, both in before the window takes the first: OK opens the main menu's
// item and Back leaves it again. Back, a command, had run at once, ahead of the OK's key waiting
// in the queue, so the item opened and stayed.
TEST_F(ViewerKeysFrameTest, RemoteKeysActInTheOrderPressed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(FinishFirstRun());
  const HWND main = frame_->m_hWnd;
  frame_->ShowWindow(SW_SHOWNORMAL);
  frame_->UpdateWindow();
  PumpKeys(main);
  Linker()->ReturnToFirstPage();
  const int menuPage = Linker()->GetActivePageId();
  auto* home = dynamic_cast<CMainPage*>(Page());
  ASSERT_NE(home, nullptr);
  frame_->SetFocus();
  for (int step = 0; step < home->GetCount() && home->Item(home->GetSelection())->pageId != 28; ++step)
    home->OnKeyDown(VK_RIGHT, 1, 0);
  ASSERT_EQ(home->Item(home->GetSelection())->pageId, 28);
  constexpr int kOk = 42, kBack = 13;
  for (const int code : {kOk, kBack}) {
    ::PostMessageW(main, kRemoteKeyDown, static_cast<WPARAM>(code), 0);
    ::PostMessageW(main, kRemoteKeyUp, static_cast<WPARAM>(code), 0);
  }
  PumpFrame();
  EXPECT_EQ(Linker()->GetActivePageId(), menuPage) << "the picture library opened by OK, then left by Back";
}

// Info (remote key 41) names the channel playing; a channel step after it names the new one, on
// the picture too: the display drawn into the picture takes the new channel's name (the picture
// kept the first channel's, as the mixer took the item's index by value where the devices pass
// its address).
TEST_F(ViewerKeysFrameTest, InfoAndAChannelStepNameTheChannelPlaying) {
  std::vector<BaseProgramInfo> stored;
  ASSERT_NO_FATAL_FAILURE(WatchLiveTv(5, &stored));
  ASSERT_EQ(CurrentUid(), 1);
  RemoteKey(41);
  EXPECT_EQ(ChannelDisplay(), (std::vector<std::u16string>{u"5", stored[0].GetDisplayName().GetString()}));
  RemoteKey(29);  // channel up
  ASSERT_EQ(CurrentUid(), 2);
  EXPECT_EQ(ChannelDisplay(), (std::vector<std::u16string>{u"6", stored[1].GetDisplayName().GetString()}));
  // The display lies in the picture (the window's mixer), where a step replaces its picture.
  IPageFrame& pages = *frame_;
  ASSERT_EQ(pages.GetPageDevice() != nullptr && pages.GetPageDevice()->IsOSDAvailable(pages.GetCurrentDeviceIndex()), 1);
  for (const auto& item : Page()->GetOsdItems()) {
    ASSERT_GE(item->GetRendererIndex(), 0) << "the item is in the picture";
    HBITMAP picture = item->MakeRendererBitmap();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(pages.GetOsdRenderer()->UpdateOsdItem(pages.GetCurrentDeviceIndex(), item->GetRendererIndex(), picture,
                                                     RECT{0, 0, 200, 100}),
              1)
        << "the picture's display takes a new text";
    DeleteObject(picture);
  }
}

// On a list numbered 5 to 7, a typed 2 names no channel: the display says so and the channel
// stays; a typed 6 then tunes channel 6.
TEST_F(ViewerKeysFrameTest, ATypedNumberWithoutAChannelIsSaidAndTunesNothing) {
  std::vector<BaseProgramInfo> stored;
  ASSERT_NO_FATAL_FAILURE(WatchLiveTv(5, &stored));
  ASSERT_EQ(CurrentUid(), 1);
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(kCmdDigit2, 1), 0);  // "2", as the accelerator sends it
  PumpFrame();
  EXPECT_EQ(CurrentUid(), 1) << "nothing else is tuned";
  const std::vector<std::u16string> display = ChannelDisplay();
  ASSERT_EQ(display.size(), 2u);
  EXPECT_EQ(display[0], u"2");
  EXPECT_EQ(display[1], u"No such channel.");
  PumpFrame();
  EXPECT_FALSE(Page()->GetOsdItems()[1]->animated) << "the message fits its line: it stands whole, not scrolling off";
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(kCmdDigit6, 1), 0);  // "6"
  PumpFrame();
  EXPECT_EQ(CurrentUid(), 2);
  EXPECT_EQ(ChannelDisplay(), (std::vector<std::u16string>{u"6", stored[1].GetDisplayName().GetString()}));
}

// The mute key shows the volume display with the loudspeaker crossed out, and again the volume
// when it lets the sound go; a volume key after it unmutes. With a sound card's mixer the mute is
// the mixer's; without one (no sound card, as on the test machines) the key did nothing and
// showed nothing: the mute is then the player's own, on the window's sound, and the display has
// no level to write (not the mixer's -1).
TEST_F(ViewerKeysFrameTest, TheMuteKeyShowsTheVolumeDisplayWithItsState) {
  for (const bool withMixer : {false, true}) {
    SCOPED_TRACE(withMixer ? "a sound card's mixer" : "no mixer");
    FakeAlsaMixer mixer;
    if (withMixer) mixer.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100)});
    std::vector<BaseProgramInfo> stored;
    ASSERT_NO_FATAL_FAILURE(WatchLiveTv(5, &stored));
    auto volumeDisplay = [&]() -> const COsdInfo* {
      const auto& items = Page()->GetOsdItems();
      return items.size() == 1 && std::string(items[0]->ClassName()) == "CVolumeOsd" ? items[0].get() : nullptr;
    };
    // The mixer's mute reaches the frame by the mixer's notice, a poll later.
    auto mutedBecomes = [&](int muted) {
      return Eventually([&] {
        PumpFrame();
        return frame_->GetMainMute() == muted;
      }, 5000);
    };
    Page()->DestroyOsds();
    RemoteKey(26);  // mute
    const COsdInfo* shown = volumeDisplay();
    ASSERT_NE(shown, nullptr) << "the mute key shows the volume display";
    EXPECT_EQ(shown->secondNumber, 1) << "muted";
    EXPECT_TRUE(mutedBecomes(1));
    if (withMixer) {
      EXPECT_EQ(mixer.Switch("hw:0", "Master", false), 0) << "the mixer's line is muted";
    } else {
      INT own = 0;
      ASSERT_TRUE(frame_->GetDeviceWrapper().GetMute(Window().GetDeviceNumber(), &own));
      EXPECT_EQ(own, 1) << "the window's sound is muted";
    }
    // The level the display writes: the mixer's, or none without one (never its -1).
    const std::string level = withMixer ? std::to_string(frame_->GetDeviceWrapper().GetAudioVolume()) : "";
    Page()->DestroyOsds();
    RemoteKey(26);  // and back
    shown = volumeDisplay();
    ASSERT_NE(shown, nullptr) << "unmuting shows the volume display too";
    EXPECT_EQ(shown->secondNumber, 0);
    EXPECT_EQ(shown->GetText().ToUtf8(), level);
    EXPECT_TRUE(mutedBecomes(0));
    RemoteKey(26);
    ASSERT_TRUE(mutedBecomes(1));
    Page()->DestroyOsds();
    RemoteKey(27);  // volume up
    shown = volumeDisplay();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->secondNumber, 0);
    EXPECT_EQ(shown->GetText().ToUtf8(), withMixer ? std::to_string(frame_->GetDeviceWrapper().GetAudioVolume()) : "");
    EXPECT_TRUE(mutedBecomes(0)) << "a volume step lets the sound go";
    frame_.reset();  // before the mixer goes
  }
}

}  // namespace

}  // namespace viewer_keys_frame_test
