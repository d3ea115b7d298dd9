// Live controls while previewing the virtual card: the still picture (read back by gdk-pixbuf),
// overscan arithmetic and its refusals, colour controls and mute through the card's device control,
// mute by the mode's sound path, the audio channel.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "graph/analog/tests/analog_test_rig.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

class AnalogLive : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
  }

  // Builds a preview of the given source. With source 2 and directSound 1 the sound runs through
  // the graph; with source 1 and directSound 0 the graph has no sound, and mute falls to the card.
  // The mute tests rely on this difference.
  ComPtr<CATVCtrl> Previewing(LONG source, LONG directSound) {
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card_.filters;
    EXPECT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    EXPECT_EQ(object->PreviewMode(source, 1, 1, directSound), S_OK);
    return object;
  }

  CardFilters card_;
};

TEST_F(AnalogLive, StillPictureComesFromTheSnapshotFilterAsABitmapFile) {
  ComPtr<CATVCtrl> object = Previewing(1, 0);
  // A plain pointer into the object that holds no reference, so it is valid only as long as object
  // is.
  ILiveControl3* live = object.Get();
  LONG can = 0;
  EXPECT_EQ(live->CanCaptureImage(&can), S_OK);
  EXPECT_EQ(can, 1);
  ASSERT_EQ(object->Run(), S_OK);
  // The process number in the name keeps test runs at the same time from writing to one file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("still-" + std::to_string(::getpid()) + ".bmp");
  HRESULT hr = E_FAIL;
  // A snapshot can fail until the running graph has delivered a picture, so it is tried up to 200
  // times, 20 ms apart, for about four seconds.
  for (int i = 0; i < 200 && FAILED(hr); ++i) {
    hr = live->SaveSnapshotW(Utf8ToUtf16(file.string()).c_str());
    if (FAILED(hr)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(hr, S_OK);
  GError* error = nullptr;
  // An independent reader opens the file, so the check covers the bitmap's headers as well as the
  // fact that something was written.
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), &error);
  ASSERT_NE(picture, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(picture), 720);
  EXPECT_EQ(gdk_pixbuf_get_height(picture), 480);
  g_object_unref(picture);
  std::filesystem::remove(file);
  object->Stop();
  object->CloseVideo();
  // Nothing to take a picture from once the graph is gone.
  BYTE* image = nullptr;
  EXPECT_EQ(live->CaptureImage(&image), E_FAIL);
}

TEST_F(AnalogLive, OverScanExStoresItsMarginsAndRefusesCropsThatMeet) {
  ComPtr<CATVCtrl> object = Previewing(1, 0);
  ILiveControl3* live = object.Get();
  ASSERT_EQ(live->SetOverScanSizeEx(10, 20, 30, 40), S_OK);
  // Stored as left, right, top, bottom.
  EXPECT_EQ(std::vector<LONG>(std::begin(object->m_rcOverScan), std::end(object->m_rcOverScan)),
            std::vector<LONG>({20, 40, 10, 30}));
  UINT size = 0, top = 0, left = 0, bottom = 0, right = 0;
  EXPECT_EQ(live->GetOverScanSize(&size), S_OK);
  // The single-number getter has to answer for four different margins. It gives 40 here, which is
  // both the right margin and the largest of the four.
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(live->GetOverScanSizeEx(&top, &left, &bottom, &right), S_OK);
  EXPECT_EQ(std::vector<UINT>({top, left, bottom, right}), std::vector<UINT>({10, 20, 30, 40}));

  // Margins are measured on a 640 x 480 scale, and something must be left between them: 320 + 320
  // uses up the width and 240 + 240 the height. In the last case 0xFFFFFFFF + 1 wraps to 0 in 32
  // bits, so a plain sum would look small enough.
  const struct {
    const char* name;
    UINT top, left, bottom, right;
  } refused[] = {{"sides meet", 0, 320, 0, 320}, {"sides cross", 0, 600, 0, 100}, {"rows meet", 240, 0, 240, 0},
                 {"huge", 0xFFFFFFFF, 1, 1, 1}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(live->SetOverScanSizeEx(c.top, c.left, c.bottom, c.right), E_INVALIDARG);
    // A refusal must leave the stored margins as they were, so they are read back after each case.
    EXPECT_EQ(live->GetOverScanSizeEx(&top, &left, &bottom, &right), S_OK);
    EXPECT_EQ(std::vector<UINT>({top, left, bottom, right}), std::vector<UINT>({10, 20, 30, 40}));
  }
  // One number is taken off all four sides, so the height sets the limit: 240 from the top and 240
  // from the bottom already use up 480 rows.
  for (UINT n : {240u, 320u, 1000u}) EXPECT_EQ(live->SetOverScanSize(n), E_INVALIDARG) << n;
  EXPECT_EQ(live->SetOverScanSize(16), S_OK);
  EXPECT_EQ(live->GetOverScanSize(&size), S_OK);
  EXPECT_EQ(size, 16u);
  object->CloseVideo();
  // Without a renderer nothing is stored.
  EXPECT_EQ(live->SetOverScanSize(8), E_FAIL);
  EXPECT_EQ(live->GetOverScanSize(&size), S_OK);
  EXPECT_EQ(size, 16u);
}

// The crop the viewer set holds after the window moves and after a new mode brings a new
// renderer, and comes back when the EVR leaves full screen.
TEST_F(AnalogLive, OverScanCropIsAppliedAgainWhenTheVideoRectangleIsSet) {
  struct Case {
    LONG renderer;  // the video renderer setting
    const char* name;
  };
  constexpr Case kRenderers[] = {{0, "default renderer"}, {4, "EVR"}};
  for (const Case& c : kRenderers) {
    SCOPED_TRACE(c.name);
    // Each renderer gets a fresh object, so no stored margin is carried from one round to the
    // next.
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card_.filters;
    ASSERT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    WNDCLASSEXW parentClass{};
    parentClass.cbSize = sizeof parentClass;
    parentClass.lpfnWndProc = DefWindowProcW;
    parentClass.lpszClassName = u"AnalogLiveParent";
    RegisterClassExW(&parentClass);
    HWND parent = CreateWindowExW(0, u"AnalogLiveParent", u"host", WS_POPUP, 0, 0, 720, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    ILiveControl3* live = object.Get();
    IBaseVideoCtrl* video = object.Get();
    ASSERT_EQ(live->SetOverScanSizeEx(10, 20, 30, 40), E_FAIL) << "no renderer yet";
    object->m_FilterSettings.m_nVideoRenderer = c.renderer;
    ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
    object->SetParentWindow(parent, 1, 0);
    ASSERT_EQ(object->SetVideoRect(0, 0, 720, 480), S_OK);
    ASSERT_EQ(live->SetOverScanSizeEx(10, 20, 30, 40), S_OK);
    // 720 x 480 cropped by 20 and 40 of 640 across, 10 and 30 of 480 down.
    const RECT cropped{22, 10, 675, 450};
    // Asks the renderer what it really shows, not what the object has stored. The rectangle
    // becomes a vector so that gtest can compare it and print it.
    auto source = [&] {
      RECT rect{};
      video->GetSourcePosition(&rect);
      return std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom};
    };
    const std::vector<LONG> want{cropped.left, cropped.top, cropped.right, cropped.bottom};
    ASSERT_EQ(source(), want);

    // A new mode: the new renderer shows the whole frame until the host places it.
    object->CloseVideo();
    ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
    object->SetParentWindow(parent, 1, 0);
    // The margins are not set again after the new mode; placing the picture is what brings them
    // back. The window is smaller and moved, but the crop is counted in the frame's own pixels and
    // so stays the same.
    EXPECT_EQ(object->SetVideoRect(10, 10, 330, 250), S_OK);
    EXPECT_EQ(source(), want) << "after a new mode";

    IBaseEVRControl* control = object.Get();
    BOOL evr = 0;
    control->IsEVRActive(&evr);
    // Full screen is an EVR call, so the round with the default renderer skips this part if the
    // EVR is not active.
    if (evr) {
      ASSERT_EQ(control->EVRSetFullScreen(1), S_OK);
      EXPECT_EQ(source(), std::vector<LONG>({0, 0, 720, 480}));
      EXPECT_EQ(object->SetVideoRect(0, 0, 720, 480), S_OK);
      EXPECT_EQ(source(), std::vector<LONG>({0, 0, 720, 480})) << "full screen shows the whole frame";
      ASSERT_EQ(control->EVRSetFullScreen(0), S_OK);
      // The crop is checked after the rectangle has been set again, since that is the step that
      // applies it.
      EXPECT_EQ(object->SetVideoRect(0, 0, 720, 480), S_OK);
      EXPECT_EQ(source(), want) << "after full screen";
    }
    object->CloseVideo();
    DestroyWindow(parent);
  }
}

TEST_F(AnalogLive, MuteFollowsTheSoundPathAndChannelsMapBothWays) {
  ComPtr<CATVCtrl> object = Previewing(2, 1);
  ILiveControl3* live = object.Get();
  ASSERT_EQ(object->m_nAudioRenderInUse, 1);  // WaveOut behind the Audio Mixer
  LONG mute = -5;
  EXPECT_EQ(live->SetMute(1), S_OK);
  EXPECT_EQ(live->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 1);
  EXPECT_EQ(live->SetMute(0), S_OK);
  EXPECT_EQ(live->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 0);

  // The mixer uses other numbers than the host: -1 becomes 0, 1 stays 1 and 0 becomes 2. A value
  // outside these, such as 7, is accepted and treated as 0, which is then what reads back.
  const struct {
    LONG host, filter, readBack;
  } channels[] = {{-1, 0, -1}, {1, 1, 1}, {0, 2, 0}, {7, 2, 0}};
  for (const auto& c : channels) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(live->SetAudioChannel(c.host), S_OK);
    LONG filterValue = -1;
    EXPECT_EQ(object->m_ZelkFilters.GetAudioMixerChannel(&filterValue), S_OK);
    EXPECT_EQ(filterValue, c.filter);
    LONG channel = 99;
    EXPECT_EQ(live->GetAudioChannel(&channel), S_OK);
    EXPECT_EQ(channel, c.readBack);
  }
  object->CloseVideo();
  LONG channel = 99;
  EXPECT_EQ(live->GetAudioChannel(&channel), E_NOTIMPL);
  // The failed call left the caller's variable alone.
  EXPECT_EQ(channel, 99);
}

TEST_F(AnalogLive, ColourControlsReachTheCardsDeviceControl) {
  ComPtr<CATVCtrl> object = Previewing(1, 0);
  ILiveControl3* live = object.Get();
  LONG minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0, value = 0;
  ASSERT_EQ(live->GetColorControlRange(VideoProcAmp_Hue, &minimum, &maximum, &step, &defaultValue, &flags), S_OK);
  EXPECT_EQ(minimum, -180);
  EXPECT_EQ(maximum, 180);
  ASSERT_EQ(live->SetColorControlValues(VideoProcAmp_Hue, -30, VideoProcAmp_Flags_Manual), S_OK);
  // Read once from the device and once through the object, to show that the value really reached
  // the card and was not merely remembered.
  ASSERT_EQ(object->m_spDeviceCtrl->GetColorControlValues(VideoProcAmp_Hue, &value, &flags), S_OK);
  EXPECT_EQ(value, -30);
  ASSERT_EQ(live->GetColorControlValues(VideoProcAmp_Hue, &value, &flags), S_OK);
  EXPECT_EQ(value, -30);
  // The device's answers come back unchanged: a property it lacks, a value it refuses.
  EXPECT_EQ(live->SetColorControlValues(VideoProcAmp_Gamma, 1, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(live->SetColorControlValues(VideoProcAmp_Brightness, 256, VideoProcAmp_Flags_Manual), E_INVALIDARG);
  object->UnInitialize();
  EXPECT_EQ(live->GetColorControlValues(VideoProcAmp_Hue, &value, &flags), E_POINTER);
  EXPECT_EQ(live->GetColorControlRange(VideoProcAmp_Hue, &minimum, &maximum, &step, &defaultValue, &flags), E_POINTER);
}

// The Plug In filter hears of each colour, overscan and frequency change: the event bits, and the
// notice block holding the new values at their offsets.
TEST_F(AnalogLive, PlugInIsToldOfColourOverscanAndFrequencyInItsNoticeBlock) {
  ComPtr<CATVCtrl> object = Previewing(1, 0);
  ILiveControl3* live = object.Get();
  ScriptMakerCreation(CLSID_CorvexaPlugIn, S_OK);
  ASSERT_EQ(object->m_ZelkFilters.CreatePlugIn(), S_OK);
  // Reads a 32-bit value out of the byte block; memcpy avoids any demand on alignment.
  auto field = [&](size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, object->m_PlugInNotice.data() + offset, 4);
    return value;
  };
  // Collects the event bits sent to the plug-in and then clears the trace, so each use reports
  // what happened since the one before. Calling it twice in a row gives an empty second list.
  auto notices = [] {
    std::vector<int64_t> events;
    for (const MakerCall& call : MakerTrace(IID_IPlugInFilter))
      if (call.position == 17) events.push_back(call.args.at(0).value);
    ClearMakerTrace();
    return events;
  };
  ClearMakerTrace();
  // Neighbouring properties lie four bytes apart and their event bits double: brightness is at 152
  // with 0x40, contrast at 156 with 0x80, and so on up to gain at 172 with 0x800.
  const struct {
    LONG property, value;
    size_t offset;
    int64_t events;
  } colours[] = {{VideoProcAmp_Brightness, 140, 152, 0x40}, {VideoProcAmp_Contrast, 90, 156, 0x80},
                 {VideoProcAmp_Saturation, 70, 160, 0x100}, {VideoProcAmp_Hue, -30, 164, 0x200},
                 {VideoProcAmp_Sharpness, 5, 168, 0x400},   {VideoProcAmp_Gain, 12, 172, 0x800}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.property);
    live->SetColorControlValues(c.property, c.value, VideoProcAmp_Flags_Manual);
    EXPECT_EQ(field(c.offset), c.value);
    EXPECT_EQ(notices(), std::vector<int64_t>({c.events}));
  }
  // Gamma is neither stored nor told.
  live->SetColorControlValues(VideoProcAmp_Gamma, 1, VideoProcAmp_Flags_Manual);
  EXPECT_TRUE(notices().empty());

  ASSERT_EQ(live->SetOverScanSizeEx(10, 20, 30, 40), S_OK);
  EXPECT_EQ(std::vector<int32_t>({field(188), field(192), field(196), field(200)}),
            std::vector<int32_t>({20, 10, 40, 30}));  // left, top, right, bottom
  // One notice covers the four margins: 0x78000 is 0x8000 + 0x10000 + 0x20000 + 0x40000, four
  // neighbouring bits in a single call.
  EXPECT_EQ(notices(), std::vector<int64_t>({0x78000}));
  // A refused crop tells nothing and keeps the block; the even form never tells.
  EXPECT_EQ(live->SetOverScanSizeEx(0, 320, 0, 320), E_INVALIDARG);
  EXPECT_EQ(live->SetOverScanSize(16), S_OK);
  EXPECT_TRUE(notices().empty());
  EXPECT_EQ(field(188), 20);

  ASSERT_EQ(object->SetTunerFrequencyNoPause(77250, 0), S_OK);
  EXPECT_EQ(field(140), 77250);
  EXPECT_EQ(notices(), std::vector<int64_t>({0x8}));
  // Nothing else in the block moved.
  std::array<uint8_t, 204> rest = object->m_PlugInNotice;
  // Works on a copy: the eleven fields written in this test are zeroed, and what remains must
  // equal an empty block. A new field that these calls write has to be added to this list.
  for (size_t offset : {140, 152, 156, 160, 164, 168, 172, 188, 192, 196, 200}) std::memset(rest.data() + offset, 0, 4);
  EXPECT_EQ(rest, (std::array<uint8_t, 204>{}));
  ResetMakerScriptForAnalogTests();
}

TEST_F(AnalogLive, WithoutSoundInTheGraphMuteIsTheCardsOwn) {
  ComPtr<CATVCtrl> object = Previewing(1, 0);
  ILiveControl3* live = object.Get();
  LONG mute = -1, device = -1;
  ASSERT_EQ(live->SetMute(1), S_OK);
  ASSERT_EQ(object->m_spDeviceCtrl->GetMute(&device), S_OK);
  EXPECT_EQ(device, 1);
  ASSERT_EQ(live->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 1);
  object->m_bStreamPaused = 1;  // a held stream leaves the card's switch alone
  EXPECT_EQ(live->SetMute(0), E_NOTIMPL);
  ASSERT_EQ(object->m_spDeviceCtrl->GetMute(&device), S_OK);
  EXPECT_EQ(device, 1);
  object->m_bStreamPaused = 0;
  ASSERT_EQ(live->SetMute(0), S_OK);
  ASSERT_EQ(live->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 0);
}

TEST_F(AnalogLive, UnmutingTheGraphsSoundAlsoLiftsTheCardsMuteUnlessTheStreamIsHeld) {
  ComPtr<CATVCtrl> object = Previewing(2, 1);
  ILiveControl3* live = object.Get();
  const struct {
    BOOL streamPaused;
    LONG deviceAfter;
  } cases[] = {{0, 0}, {1, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.streamPaused);
    // Muted directly on the device, so both rounds start from the same card state whatever the
    // round before left behind.
    ASSERT_EQ(object->m_spDeviceCtrl->SetMute(1), S_OK);
    object->m_bStreamPaused = k.streamPaused;
    EXPECT_EQ(live->SetMute(1), S_OK);
    LONG device = -1;
    ASSERT_EQ(object->m_spDeviceCtrl->GetMute(&device), S_OK);
    EXPECT_EQ(device, 1);  // muting the graph's sound does not touch the card
    EXPECT_EQ(live->SetMute(0), S_OK);
    ASSERT_EQ(object->m_spDeviceCtrl->GetMute(&device), S_OK);
    EXPECT_EQ(device, k.deviceAfter);
    LONG mute = -1;
    ASSERT_EQ(live->GetMute(&mute), S_OK);
    EXPECT_EQ(mute, 0);  // the graph's own path answers
  }
  object->m_bStreamPaused = 0;
}

TEST_F(AnalogLive, WithoutSoundInTheGraphMuteIsTheDevicesAndPausedStreamsLeaveItAlone) {
  ComPtr<CATVCtrl> object = Previewing(1, 0);
  ILiveControl3* live = object.Get();
  object->m_bStreamPaused = 1;
  EXPECT_EQ(live->SetMute(1), E_NOTIMPL);  // the base's result
  object->CloseVideo();
  object->UnInitialize();
  // The flag is cleared first, because a paused stream answers E_NOTIMPL, as above. With it
  // cleared the call goes on to the device control, which UnInitialize has dropped, and returns
  // E_POINTER.
  object->m_bStreamPaused = 0;
  EXPECT_EQ(live->SetMute(1), E_POINTER);
  EXPECT_EQ(live->SetColorControlValues(0, 10, 0), E_POINTER);
}

}  // namespace
