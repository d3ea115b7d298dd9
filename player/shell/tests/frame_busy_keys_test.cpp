// Keys the viewer presses while a start holds the running main window (its busy indicator up and
// pumping the window's messages): none is lost, none runs inside the start, and once it is over
// each is taken, in the order pressed, through the window's accelerators as any key is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/eventually.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/data/program_infos.h"
#include "player/pages/media/main_page.h"
#include "player/shell/program/player_pages.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/shell/tests/frame_keys.h"
#include "player/shell/video/busy_indicator.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace frame_busy_keys_test {

using KORVAN::CONTROL::kInputDVBT;
using KORVAN::PROGRAM::BaseProgramInfo;

namespace {

constexpr int kLivePage = 3, kMusicPage = 25, kPicturePage = 28;

CVylPage* MakeHome(const PageMakeArgs& args) { return new CMainPage(args.pageId, args.linker); }

class FrameBusyKeysTest : public DvbtFrameTest {
 protected:
  void SetUp() override {
    RegisterPlayerPages(factory_);
    ASSERT_NO_FATAL_FAILURE(SetUpHome("busykeys", &MakeHome));
  }

  CPageLinker* Linker() { return frame_->GetPageLinker(); }
  CVylPage* Page() { return Linker()->GetActivePage(); }

  // The DVB-T window playing the first service, live TV on screen, the window shown for keys.
  void WatchLiveTv() {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<BaseProgramInfo> stored;
    ASSERT_NO_FATAL_FAILURE(StoreFirstMux(1, &stored));
    ASSERT_EQ(StartChannel(), 1);
    PumpFrame();
    ASSERT_TRUE(Linker()->ActivatePage(kLivePage, nullptr));
    frame_->ShowWindow(SW_SHOWNORMAL);
    frame_->UpdateWindow();
    frame_keys::PumpKeys(frame_->m_hWnd);
  }
  // A card's start on the window: the busy indicator is up (and pumps) through it.
  int StartChannel() {
    const RECT rect{0, 0, 640, 360};
    return frame_->ChangeInputSource(&rect, kInputDVBT, 1, 0, 0);
  }
  bool VolumeShown() {
    for (const auto& item : Page()->GetOsdItems())
      if (item != nullptr && std::string(item->ClassName()) == "CVolumeOsd") return true;
    return false;
  }
};

// Pressed as a card's start begins, so they wait in the window's queue while its busy indicator
// pumps: a key alone (the volume key, which the pump took and dispatched untranslated, so it was
// lost) and shortcuts with Ctrl, whose order decides the page they end on.
TEST_F(FrameBusyKeysTest, KeysPressedDuringAStartAreTakenAfterItInTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(WatchLiveTv());
  struct Case {
    const char* name;
    std::vector<std::vector<WORD>> chords;
    int page;     // where the keys end
    bool volume;  // the volume display shows
  };
  const Case kCases[] = {
      {"the volume key", {{VK_F10}}, kLivePage, true},
      {"the volume key, then music", {{VK_F10}, {VK_CONTROL, 'M'}}, kMusicPage, false},
      {"pictures, then music", {{VK_CONTROL, 'I'}, {VK_CONTROL, 'M'}}, kMusicPage, false},
      {"music, then pictures", {{VK_CONTROL, 'M'}, {VK_CONTROL, 'I'}}, kPicturePage, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (Linker()->GetActivePageId() != kLivePage) ASSERT_TRUE(Linker()->ActivatePage(kLivePage, nullptr));
    frame_keys::PumpKeys(frame_->m_hWnd);
    Page()->DestroyOsds();
    for (const std::vector<WORD>& chord : c.chords) {
      switch (chord.size()) {
        case 1: frame_keys::SendChord({chord[0]}); break;
        case 2: frame_keys::SendChord({chord[0], chord[1]}); break;
        default: FAIL() << "a chord of " << chord.size();
      }
    }
    ASSERT_EQ(StartChannel(), 1);
    EXPECT_EQ(frame_->GetBusyIndicator()->ShowCount(), 0);
    // Nothing of the keys ran inside the start.
    EXPECT_EQ(Linker()->GetActivePageId(), kLivePage);
    EXPECT_FALSE(VolumeShown());
    // The window's loop takes them.
    EXPECT_TRUE(Eventually([&] {
      frame_keys::PumpKeys(frame_->m_hWnd);
      return Linker()->GetActivePageId() == c.page && (!c.volume || VolumeShown());
    }, 60000)) << "on page " << Linker()->GetActivePageId();
  }
}

}  // namespace

}  // namespace frame_busy_keys_test
