// The TV menu's device box on the running main window over the virtual cards, as a viewer's
// evening has it: the wizard ends on the built-in analog board playing live, then the DVB-T stick
// is chosen in the TV menu. The analog graph stops and its window goes, the stick's live TV starts
// (time-shifted) with its pictures in a shown window, no box says a start was refused, and the
// choice is the device the next start makes current.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interfaces/maker_filter_records.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/device/device_state.h"
#include "player/pages/tv/watch/tv_main_page.h"
#include "player/shell/program/player_pages.h"
#include "player/shell/shell_messages.h"
#include "player/shell/tests/dvbt_frame_test.h"
#include "player/shell/tests/frame_keys.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace frame_device_choice_test {

using KORVAN::CONTROL::kInputAnalogTV;
using KORVAN::CONTROL::kInputDVBT;
using KORVAN::PROGRAM::BaseProgramInfo;

namespace {

constexpr int kTvMenuPage = 2;
constexpr UINT kDeviceBox = 3156;
constexpr const char16_t* kBuiltInAnalogBoard = u"Corvexa Virtual Analog TV";

CVylPage* MakePage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

class FrameDeviceChoiceTest : public DvbtFrameTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpHome("shelldevicechoice", &MakePage));
    factory_ = PageFactory();
    RegisterPlayerPages(factory_);
    ASSERT_TRUE(factory_.Register("CMainPage", &MakePage));
  }

  // The DVB-T list scanned, then the wizard's end: the built-in analog board made the active
  // device and current, its live TV started.
  void WatchAnalog() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(StoreFirstMux());
    CVylControl& vyl = frame_->GetDeviceWrapper();
    for (int i = 0; i < frame_->GetVideoWindowCount() && analog_ < 0; ++i) {
      KORVAN::DEVICE::CardInfo card;
      const int device = frame_->GetVideoWindow(i)->GetDeviceNumber();
      if (vyl.GetCardInfo(device, &card, false) && card.GetName() == CString(kBuiltInAnalogBoard)) analog_ = i;
    }
    ASSERT_GE(analog_, 0) << "no window of the built-in analog board";
    analogDevice_ = frame_->GetVideoWindow(analog_)->GetDeviceNumber();
    ASSERT_EQ(frame_->GetConfigure()->SetActiveDevicePnpID(vyl.GetDeviceDisplayName(analogDevice_)), ERROR_SUCCESS);
    frame_->RestoreActiveDevice();
    ASSERT_EQ(frame_->GetCurrentWindowIndex(), analog_);
    const RECT rect{0, 0, 640, 360};
    ASSERT_EQ(frame_->ChangeInputSource(&rect, kInputAnalogTV, 1, 0, 0), 1);
    ASSERT_GT(frame_->GetVideoWindow(analog_)->GetState(), 1);
    PumpFrame();
  }

  // Every box the window opens is read and answered OK.
  void ReadBoxes() {
    frame = frame_.get();
    said.clear();
    seen = nullptr;
    frame_->SetUnattended(false);
    ::SetTimer(frame_->m_hWnd, 4718, 10, [](HWND window, UINT, UINT_PTR, DWORD) {
      CMessageBox* box = frame->GetOpenMessageBox();
      if (box == nullptr) return;
      if (box->m_hWnd != seen) {
        seen = box->m_hWnd;
        said.push_back(box->GetText().ToUtf8());
      }
      ::PostMessageW(window, WM_CONTROL_NOTIFY, 3024, IDOK);
    });
  }
  static inline CMainFrame* frame = nullptr;
  static inline std::vector<std::string> said;
  static inline HWND seen = nullptr;

  // The TV menu opened and the DVB-T window's DVB-T entry chosen in its device box, as the
  // remote's OK on the opened list chooses it: a selection change.
  void ChooseDvbtInTheTvMenu() {
    ASSERT_TRUE(frame_->GetPageLinker()->ActivatePage(kTvMenuPage, nullptr));
    PumpFrame();
    auto* page = dynamic_cast<CTvMainPage*>(frame_->GetPageLinker()->GetActivePage());
    ASSERT_NE(page, nullptr) << "page 2 is not the TV menu";
    CBitmapComboBox* box = page->GetCombo();
    ASSERT_NE(box, nullptr);
    int item = -1;
    for (int i = 0; i < box->GetCount(); ++i) {
      const auto& entry = page->GetSources()[box->GetItemData(i)];
      if (entry.windowIndex == window_ && entry.input.type == kInputDVBT) item = i;
    }
    ASSERT_GE(item, 0) << "the device box offers no DVB-T entry of the stick";
    box->SetCurSel(item);
    LRESULT handled = 0;
    page->OnMessage(WM_COMMAND, MAKEWPARAM(kDeviceBox, 1), 0, &handled);
    PumpFrame();
  }

  // Pictures the device's playing graph has decoded; 0 while nothing plays.
  DWORD Delivered(int device) {
    BYTE record[64] = {};
    if (!frame_->GetDeviceWrapper().GetVideoInfo(device, record)) return 0;
    DecoderStatistics statistics{};
    std::memcpy(&statistics, record, sizeof statistics);
    return statistics.values[1];
  }

  // Shown on the main window (which a headless test never shows itself).
  bool Shown(const CVideoWnd& video) const {
    if (video.m_hWnd == nullptr) return false;
    for (HWND window = video.m_hWnd; window != nullptr && window != frame_->m_hWnd; window = ::GetParent(window)) {
      if ((::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) == 0) return false;
    }
    return true;
  }

  int analog_ = -1;
  int analogDevice_ = -1;
};

// The choice stops the analog board's graph and hides its window (its last picture would stay
// over the stick's), and starts the stick's live TV time-shifted, its pictures arriving in its
// shown window; no box tells of a refused start.
TEST_F(FrameDeviceChoiceTest, ChoosingTheStickStopsTheBoardAndShowsTheSticksLiveTv) {
  ASSERT_NO_FATAL_FAILURE(WatchAnalog());
  ReadBoxes();
  ASSERT_NO_FATAL_FAILURE(ChooseDvbtInTheTvMenu());
  EXPECT_TRUE(said.empty()) << "a box said: " << (said.empty() ? "" : said[0]);
  ASSERT_EQ(frame_->GetCurrentWindowIndex(), window_);
  CVylControl& vyl = frame_->GetDeviceWrapper();
  const CVideoWnd& board = *frame_->GetVideoWindow(analog_);
  EXPECT_LE(board.GetState(), 1) << "the board's window still plays";
  EXPECT_NE(vyl.GetCurrentStateID(analogDevice_), KORVAN::DEVICE::kStatePreview);
  EXPECT_NE(vyl.GetCurrentStateID(analogDevice_), KORVAN::DEVICE::kStateTimeShift);
  EXPECT_FALSE(Shown(board)) << "the board's window (its last picture) is still shown";
  EXPECT_EQ(Window().GetState(), 4);
  EXPECT_EQ(vyl.GetCurrentStateID(device_), KORVAN::DEVICE::kStateTimeShift);
  EXPECT_TRUE(Shown(Window())) << "the stick's window is not shown";
  DWORD first = 0;
  ASSERT_TRUE(Eventually([&] {
    PumpFrame();
    return (first = Delivered(device_)) > 0;
  }, 20000)) << "no picture of the stick's service arrives";
  EXPECT_TRUE(Eventually([&] {
    PumpFrame();
    return Delivered(device_) > first;
  }, 20000)) << "the stick's pictures stand still";
}

// The stick chosen in the TV menu is the active device the next start makes current.
TEST_F(FrameDeviceChoiceTest, TheChosenStickIsCurrentAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(WatchAnalog());
  ASSERT_NO_FATAL_FAILURE(ChooseDvbtInTheTvMenu());
  const CString stick = frame_->GetDeviceWrapper().GetDeviceDisplayName(device_);
  CString stored;
  {
    CVylConfigure reread;
    ASSERT_TRUE(reread.Init());
    ASSERT_EQ(reread.GetActiveDevicePnpID(stored), ERROR_SUCCESS);
  }
  EXPECT_EQ(stored.ToUtf8(), stick.ToUtf8());
  frame_.reset();
  ASSERT_TRUE(StartUnattendedFrame(&frame_, &factory_, PumpFrame));
  EXPECT_EQ(frame_->GetCurrentDeviceName().ToUtf8(), stick.ToUtf8());
}

// Then live TV by its key and the volume keys (F9, F10, through the window's accelerators): each
// shows the volume display over the stick's time-shifted live picture, drawn by its renderer.
TEST_F(FrameDeviceChoiceTest, TheVolumeKeysOnTheSticksLiveTvShowTheVolumeDisplay) {
  ASSERT_NO_FATAL_FAILURE(WatchAnalog());
  ASSERT_NO_FATAL_FAILURE(ChooseDvbtInTheTvMenu());
  const HWND main = frame_->m_hWnd;
  const auto pumpKeys = [main] { frame_keys::PumpKeys(main); };
  frame_->ShowWindow(SW_SHOWNORMAL);
  frame_->UpdateWindow();
  pumpKeys();
  frame_keys::PressKeys(main, {VK_CONTROL, VK_SHIFT, 'T'});
  CPageLinker& linker = *frame_->GetPageLinker();
  const int live = linker.GetActivePageId();
  ASSERT_TRUE(live == 3 || live == 4) << "live TV's key opened page " << live;
  for (WORD key : {VK_F9, VK_F10}) {
    SCOPED_TRACE(key == VK_F9 ? "F9" : "F10");
    auto* page = dynamic_cast<CVylPage*>(linker.GetActivePage());
    ASSERT_NE(page, nullptr);
    page->DestroyOsds();
    frame_keys::PressKeys(main, {key});
    ASSERT_EQ(linker.GetActivePageId(), live);
    ASSERT_EQ(page->GetOsdItems().size(), 1u) << "no volume display";
    EXPECT_STREQ(page->GetOsdItems()[0]->ClassName(), "CVolumeOsd");
    ASSERT_EQ(page->GetOsdWindows().size(), 1u);
    const COsdWnd* window = page->GetOsdWindows()[0].get();
    ASSERT_NE(window, nullptr);
    // Drawn into the picture by the renderer, or in its own shown window.
    bool shown = window->m_hWnd != nullptr;
    for (HWND w = window->m_hWnd; shown && w != nullptr && w != main; w = ::GetParent(w))
      shown = (::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    const int onRenderer = page->GetOsdItems()[0]->GetRendererIndex();
    EXPECT_TRUE(shown || onRenderer >= 0) << "the volume display is neither on the renderer nor in a shown window";
    // The mixer's level (its -1 where the machine has no sound card's mixer, as here).
    EXPECT_EQ(page->GetOsdItems()[0]->number, frame_->GetDeviceWrapper().GetAudioVolume());
  }
}

}  // namespace

}  // namespace frame_device_choice_test
