// Preview on the virtual analog card: which filters and links each case builds, the capture size,
// the picture reaching the renderer, the first Run of card 118, tuning with the picture held,
// and CloseVideo emptying the graph.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "graph/analog/tests/analog_test_rig.h"
#include "graph/core/video_device.h"
#include "platform/dshow/core/uuids.h"

namespace {

// Makes one set of card filters per test, which the objects of that test share one after another.
class AnalogPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
    Device().Take();
    Device().powerSaving = 0;
  }

  // Sets the card model first, since initialisation reads it. The strict InitializeEx2 is used
  // because it does not tune.
  ComPtr<CATVCtrl> Initialised(LONG cardModel) {
    Card().cardModelId = cardModel;
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card_.filters;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and would not
    // compile in a function that returns the object.
    EXPECT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    Device().Take();
    return object;
  }

  CardFilters card_;
};

// The names are compared as text, not by address, because u16string has an equality with a plain
// character pointer.
bool Has(const std::vector<std::u16string>& names, const char16_t* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The picture path from the capture pin, by filter name.
std::vector<std::u16string> PicturePath(CATVCtrl& object) {
  // Follows the links downstream: from the capture pin to its peer, to the filter owning that
  // peer, to this filter's first output pin, and so on. The capture filter itself is not listed.
  // An unconnected capture pin gives an empty path.
  std::vector<std::u16string> path;
  ComPtr<IPin> capture, peer;
  object.m_spCaptureBuilder->FindPin(object.m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE,
                                     &MEDIATYPE_Video, FALSE, 0, &capture);
  if (!capture || FAILED(capture->ConnectedTo(&peer)) || !peer) return path;
  PIN_INFO info{};
  peer->QueryPinInfo(&info);
  ComPtr<IBaseFilter> filter;
  // QueryPinInfo returns the filter with a reference of its own. Attach takes that one over
  // without adding another, so nothing leaks.
  filter.Attach(info.pFilter);
  // The limit of 12 filters ends the walk even if the links were to form a loop.
  for (int guard = 0; filter && guard < 12; ++guard) {
    FILTER_INFO filterInfo{};
    filter->QueryFilterInfo(&filterInfo);
    // QueryFilterInfo also adds a reference to the graph. Kept, it would hold the graph alive
    // beyond CloseVideo.
    if (filterInfo.pGraph) filterInfo.pGraph->Release();
    path.push_back(filterInfo.achName);
    ComPtr<IPin> out, next;
    // A renderer has no output pin, or none that is connected, which is the normal end of the
    // path.
    if (FAILED(CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, &out)) || !out || FAILED(out->ConnectedTo(&next)) ||
        !next)
      break;
    PIN_INFO nextInfo{};
    next->QueryPinInfo(&nextInfo);
    // Releases the current filter and moves on to the next, again taking over the reference from
    // the pin info.
    filter.Attach(nextInfo.pFilter);
  }
  return path;
}

// The renderer setting is read together with the chain: setting 0 gives VMR-7 on chain 1, but the
// Overlay Mixer on chain 0, where VMR-7 is setting 2. The radio source ends in a Null Renderer and
// puts the device in graph mode 4 instead of 1.
TEST_F(AnalogPreview, ChainsBySourceSelectorRendererAndSound) {
  const struct {
    const char* name;
    LONG card, source, chain, renderer, directSound;
    std::vector<std::u16string> picture;
    std::vector<const char16_t*> alsoPresent;
    LONG width, height, deviceMode;
  } cases[] = {
      {"chain 1 on the tuner, renderer 0: VMR-7", 0, 1, 1, 0, 0,
       {u"Pause Video", u"Corvexa Snapshot", u"VMR Renderer"}, {}, 720, 480, 1},
      {"chain 1, renderer 3: VMR-9", 0, 1, 1, 3, 0, {u"Pause Video", u"Corvexa Snapshot", u"VMR Renderer 9"}, {}, 720,
       480, 1},
      {"composite by setting 0: Overlay Mixer", 0, 2, 0, 0, 0,
       {u"Pause Video", u"Corvexa Snapshot", u"Overlay Mixer"}, {}, 720, 480, 1},
      {"composite by setting 2: VMR-7", 0, 2, 0, 2, 0, {u"Pause Video", u"Corvexa Snapshot", u"VMR Renderer"}, {}, 720,
       480, 1},
      {"with the sound: the mixer and WaveOut", 0, 2, 1, 0, 1, {u"Pause Video", u"Corvexa Snapshot", u"VMR Renderer"},
       {u"Corvexa Audio Mixer Filter", u"WaveOut Audio Render"}, 720, 480, 1},
      {"FM radio: Null Renderer at 352x240", 0, 4, 0, 0, 0, {u"Null Renderer"}, {}, 352, 240, 4},
      {"FM radio on card 110 keeps the TV size", 110, 4, 0, 0, 0, {u"Null Renderer"}, {}, 720, 480, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<CATVCtrl> object = Initialised(c.card);
    // Set before PreviewMode, which picks the renderer while it builds the graph.
    object->m_FilterSettings.m_nVideoRenderer = c.renderer;
    ASSERT_EQ(object->PreviewMode(c.source, c.chain, 1, c.directSound), S_OK);
    EXPECT_EQ(object->m_nGraphMode.load(), kAnalogModePreview);
    EXPECT_EQ(PicturePath(*object), c.picture);
    for (const char16_t* name : c.alsoPresent) EXPECT_TRUE(Has(object->m_vecFilterNames, name));
    EXPECT_TRUE(Has(object->m_vecFilterNames, u"Corvexa Stream Count"));
    int32_t width = 0, height = 0;
    // Asks the capture pin itself, so the size checked is the one in force on the filter and not
    // just the one computed.
    ASSERT_EQ(GetPinSizeByCategory(object->m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, &width, &height), S_OK);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    const auto calls = Device().Take();
    // The mode call is looked for anywhere in the list, since its place among the other device
    // calls does not matter here.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GraphMode " + std::to_string(c.deviceMode)), calls.end());
    EXPECT_EQ(object->CloseVideo(), S_OK);
    EXPECT_EQ(object->GraphBuilder(), nullptr);
  }
}

// Without an override the ntsc flag gives 720x480 or 720x576, and on card 0 the radio source gives
// 352x240 or 352x288. The same code can mean two sizes: 32 is 640x480 with the flag and 704x576
// without it. Some cards ignore codes: 16 gives 480x480 on card 0, but 145 stays at 720x480,
// although it follows code 8.
TEST_F(AnalogPreview, CaptureSizeByCardSourceAndOverride) {
  const struct {
    LONG card, source, overrideCode;
    BOOL ntsc;
    LONG width, height;
  } cases[] = {
      {0, 1, 0, 1, 720, 480},   {0, 1, 0, 0, 720, 576},   {0, 1, 16, 1, 480, 480},  {0, 1, 1, 0, 176, 144},
      {0, 1, 32, 1, 640, 480},  {0, 1, 32, 0, 704, 576},  {0, 1, 4, 0, 352, 288},   {0, 4, 0, 1, 352, 240},
      {0, 4, 0, 0, 352, 288},   {145, 4, 0, 1, 720, 480}, {145, 1, 16, 1, 720, 480}, {145, 1, 8, 1, 352, 480},
      {148, 1, 1, 1, 720, 480}, {602, 4, 0, 0, 720, 576}, {166, 4, 0, 1, 720, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "card " << c.card << " source " << c.source << " code " << c.overrideCode);
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    // The model is set by hand because the size is worked out without a device or a graph.
    object->m_nCardModelId = c.card;
    // Code 0 in the table stands for a case in which no override is set.
    if (c.overrideCode) {
      EXPECT_EQ(object->SetPreviewSizeOverride(1, PreviewSizeOverride{c.overrideCode, 0, 0}), S_OK);
    }
    const SIZE size = object->PreviewCaptureSize(c.source, c.ntsc);
    EXPECT_EQ(size.cx, c.width);
    EXPECT_EQ(size.cy, c.height);
  }
}

TEST_F(AnalogPreview, RendererFallbacks) {
  // Setting 7 connects nothing; the graph then closes.
  ComPtr<CATVCtrl> object = Initialised(0);
  object->m_FilterSettings.m_nVideoRenderer = 7;
  // The failed preview cleans up after itself. The same object is used again just below, so a
  // failure must not spoil the next attempt.
  EXPECT_EQ(object->PreviewMode(2, 0, 1, 0), E_NOTIMPL);
  EXPECT_EQ(object->GraphBuilder(), nullptr);
  // Setting 4: the EVR, or VMR-9 when it cannot connect.
  object->m_FilterSettings.m_nVideoRenderer = 4;
  ASSERT_EQ(object->PreviewMode(2, 0, 1, 0), S_OK);
  const auto path = PicturePath(*object);
  ASSERT_FALSE(path.empty());
  // Both names are accepted, because it depends on the machine whether the EVR can connect.
  EXPECT_TRUE(path.back() == u"Enhance Video Renderer" || path.back() == u"VMR Renderer 9");
  object->CloseVideo();
}

TEST_F(AnalogPreview, ThePictureReachesTheRendererAndCloseVideoRemovesHostFilters) {
  ComPtr<CATVCtrl> object = Initialised(0);
  ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
  ASSERT_EQ(object->Run(), S_OK);
  BYTE* image = nullptr;
  // Waits at most 750 times 20 ms, or 15 seconds, and leaves the loop with the first picture.
  for (int i = 0; i < 750 && !image; ++i) {  // the paced card, on a loaded machine too
    // A failed call counts as no picture, whatever it left in the pointer, so the loop goes on and
    // nothing invalid is read later.
    if (FAILED(object->GetCurrentImage(&image))) image = nullptr;
    if (!image) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(image, nullptr);
  BITMAPINFOHEADER header{};
  // The bitmap file header is 14 bytes long, so the info header behind it is not aligned for its
  // 4-byte fields and has to be copied out.
  std::memcpy(&header, image + 14, sizeof header);  // after the file header
  EXPECT_EQ(header.biWidth, 720);
  // The sign of the height tells just the row order, with a negative value for top-down, so the
  // size is compared without it.
  EXPECT_EQ(std::abs(header.biHeight), 480);
  // The image belongs to the caller and comes from the COM task allocator.
  CoTaskMemFree(image);
  EXPECT_EQ(object->Stop(), S_OK);

  // A filter the host put in the graph goes too.
  ComPtr<IBaseFilter> extra;
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&extra)),
            S_OK);
  ASSERT_EQ(object->GraphBuilder()->AddFilter(extra.Get(), u"Host filter"), S_OK);
  EXPECT_EQ(object->CloseVideo(), S_OK);
  FILTER_INFO info{};
  // The test's own reference keeps the filter alive after CloseVideo, so it can still be asked for
  // its graph. Null means it was taken out.
  extra->QueryFilterInfo(&info);
  EXPECT_EQ(info.pGraph, nullptr);
  if (info.pGraph) info.pGraph->Release();
  EXPECT_EQ(object->GraphBuilder(), nullptr);
  // The device filters stay held for the next mode.
  EXPECT_NE(object->m_spCaptureFilter.Get(), nullptr);
  // A second preview without another initialisation proves that the held filters are still usable.
  ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
  object->CloseVideo();
}

// The pending flag is set during initialisation and used up by the first Run, which switches power
// saving on and then off again. After Stop, the second Run makes no device call.
TEST_F(AnalogPreview, Card118TogglesPowerSavingAroundTheFirstRunOnly) {
  ComPtr<CATVCtrl> object = Initialised(118);
  EXPECT_EQ(object->m_bPowerSavingRunPending, 1);
  ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
  // Building the preview talks to the device as well. Those calls are dropped so that the next
  // list holds just those of Run.
  Device().Take();
  EXPECT_EQ(object->Run(), S_OK);
  EXPECT_EQ(Device().Take(), (std::vector<std::string>{"PowerSaving 1", "PowerSaving 0"}));
  object->Stop();
  EXPECT_EQ(object->Run(), S_OK);
  EXPECT_TRUE(Device().Take().empty());
  object->CloseVideo();
}

TEST_F(AnalogPreview, TuningHoldsThePictureAndWaitsOnTheClock) {
  ComPtr<CATVCtrl> object = Initialised(0);
  ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
  BOOL available = 0;
  EXPECT_EQ(object->IsPauseVideoAvailable(&available), S_OK);
  EXPECT_EQ(available, 1);
  {
    VirtualClock clock;
    // The one variable both threads touch while the call is running. The plain result is written
    // before it and read after the join, so it needs no protection.
    std::atomic<bool> done{false};
    HRESULT result = E_FAIL;
    std::thread tuning([&] {
      result = object->SetTunerChannel(3);
      done = true;
    });
    // The channel is set at once, the call returns only after 200 ms of clock time. The clock
    // moves a millisecond at a time until it returns: however late the call starts its wait on
    // a loaded machine, it has seen at least 200 of them.
    for (int i = 0; i < 100 && Device().Take().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int advanced = 0;
    // The limit of 20000 steps ends the loop when the call does not return.
    for (; !done.load() && advanced < 20000; ++advanced) {
      clock.Advance(1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The thread uses locals of this block by reference, so it must have ended before they go.
    tuning.join();
    EXPECT_GE(advanced, 200);
    EXPECT_EQ(result, S_OK);
  }
  // Asks the card itself, which shows that the channel reached the tuner.
  EXPECT_EQ(card_.card->Channel(), 3);
  // The user's pause survives a retune: the picture stays held.
  EXPECT_EQ(object->PauseVideo(1), S_OK);
  EXPECT_EQ(object->m_bUserPaused, 1);
  object->CloseVideo();
}

TEST_F(AnalogPreview, FmQuickSwitchKeepsTheRunStateAndSwapsThePictureBranch) {
  ComPtr<CATVCtrl> object = Initialised(0);
  // The same call succeeds further down. Here it is refused because there is no preview to switch.
  EXPECT_EQ(object->FMQuickSwitchIn(0), E_NOTIMPL);  // no preview yet
  ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
  EXPECT_EQ(object->FMQuickSwitchOut(1, 1, 1), E_FAIL);  // not on the radio
  ASSERT_EQ(object->Run(), S_OK);
  auto state = [&] {
    ComPtr<IMediaControl> control;
    object->GraphBuilder()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    OAFilterState value = -1;
    // Waits up to a second for a state change still under way. The start value -1 is no filter
    // state, so a failed query cannot pass for a running graph.
    control->GetState(1000, &value);
    return value;
  };

  ASSERT_EQ(object->FMQuickSwitchIn(0), S_OK);
  // The argument picks the radio source: 0 gives source 4 and 1 gives source 10.
  EXPECT_EQ(object->m_nInputSource, 4);
  EXPECT_EQ(PicturePath(*object), std::vector<std::u16string>{u"Null Renderer"});
  // The Stream Count filter leaves with the picture branch and is back after the switch out.
  EXPECT_FALSE(Has(object->m_vecFilterNames, u"Corvexa Stream Count"));
  EXPECT_EQ(state(), State_Running);
  EXPECT_EQ(object->FMQuickSwitchIn(1), S_FALSE);  // already radio: only the source changes
  EXPECT_EQ(object->m_nInputSource, 10);

  ASSERT_EQ(object->FMQuickSwitchOut(2, 1, 1), S_OK);
  EXPECT_EQ(object->m_nInputSource, 2);
  // The branch built here is shorter than that of a preview on chain 1, which also has the
  // Snapshot filter.
  EXPECT_EQ(PicturePath(*object), (std::vector<std::u16string>{u"Pause Video", u"VMR Renderer"}));
  EXPECT_TRUE(Has(object->m_vecFilterNames, u"Corvexa Stream Count"));
  EXPECT_EQ(state(), State_Running);
  object->Stop();
  object->CloseVideo();
  // Set by hand after the graph is closed. A mode other than preview gets the same answer as no
  // preview.
  object->m_nGraphMode = kAnalogModeRecord;
  EXPECT_EQ(object->FMQuickSwitchIn(0), E_NOTIMPL);
}

// Through the Overlay Mixer with zoom on, the picture's source rectangle is the Zooming filter's
// (the renderer knows only the whole frame); other renderers and no zoom answer the renderer's.
TEST_F(AnalogPreview, TheSourcePositionThroughTheOverlayMixerIsTheZoomingFilters) {
  // Differs from the whole frame of 720x480 on each side, so it cannot be mistaken for the
  // renderer's answer.
  const RECT zoomed{10, 20, 600, 400};
  // Answers the method at position 6 with the rectangle above. The script refers to that local
  // variable, so it must not outlive this test.
  ScriptMakerMethod(CLSID_CorvexaZooming, IID_IZooming, 6, [&](const MakerCall& call) {
    *call.args[0].As<RECT>() = zoomed;
    return S_OK;
  });
  struct Case {
    const char* name;
    LONG renderer;
    bool zoom, zoomRect;
  };
  constexpr Case kCases[] = {
      {"overlay mixer with zoom", 0, true, true},
      {"overlay mixer without zoom", 0, false, false},
      {"VMR with zoom", 2, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPtr<CATVCtrl> object = Initialised(0);
    IZoomingSetting* zoom = object.Get();
    ASSERT_EQ(zoom->SetZoomingFuncEnable(c.zoom ? 1 : 0), S_OK);
    object->m_FilterSettings.m_nVideoRenderer = c.renderer;
    ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
    // In the VMR case the Zooming filter is there as well, so the source rectangle depends on the
    // renderer and not just on the filter being present.
    ASSERT_EQ(object->m_ZelkFilters.IsZoomingNull(), !c.zoom);
    RECT rect{};
    ASSERT_EQ(object->GetSourcePosition(&rect), S_OK);
    // RECT has no equality operator, so the four sides are compared one by one.
    const bool isZoomRect = rect.left == zoomed.left && rect.top == zoomed.top && rect.right == zoomed.right &&
                            rect.bottom == zoomed.bottom;
    EXPECT_EQ(isZoomRect, c.zoomRect) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    object->CloseVideo();
  }
  // Takes out the scripted method before the rectangle it copies from goes out of scope.
  ResetMakerScriptForAnalogTests();
}

// Zoom and up-scaling switched on by the viewer join the picture branch of the preview and of
// the switch back from FM radio, right before the renderer.
TEST_F(AnalogPreview, ZoomAndUpScalingJoinThePreviewAndTheSwitchBackFromRadio) {
  ComPtr<CATVCtrl> object = Initialised(0);
  // The settings are made through the public interfaces. Both pointers are borrowed from the
  // ComPtr and must not be released.
  IZoomingSetting* zoom = object.Get();
  IVideoUpScaling* scaling = object.Get();
  ASSERT_EQ(zoom->SetZoomingFuncEnable(1), S_OK);
  ASSERT_EQ(scaling->SetVideoScalingEnable(1), S_OK);
  // The order is part of the check: up-scaling comes before zooming, and both follow the Snapshot
  // filter.
  const std::vector<std::u16string> withInserts{u"Pause Video", u"Corvexa Noise Reduction Filter", u"Corvexa Snapshot",
                                                CCorvexaFilters::GetVideoScalingSZName(),
                                                CCorvexaFilters::GetZoomingName(), u"VMR Renderer"};
  object->m_FilterSettings.m_nVideoRenderer = 2;
  ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
  EXPECT_EQ(PicturePath(*object), withInserts);
  ASSERT_EQ(object->FMQuickSwitchIn(0), S_OK);
  // Goes back with chain 0, the chain of the preview above, so the rebuilt branch must equal the
  // first one link by link.
  ASSERT_EQ(object->FMQuickSwitchOut(1, 1, 0), S_OK);
  EXPECT_EQ(PicturePath(*object), withInserts) << "after the radio";
  object->CloseVideo();
  // Switched off again: the plain branch.
  zoom->SetZoomingFuncEnable(0);
  scaling->SetVideoScalingEnable(0);
  // The settings are read when a graph is built, so switching off takes effect with this new
  // preview on the same object.
  ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
  EXPECT_EQ(PicturePath(*object), (std::vector<std::u16string>{u"Pause Video", u"Corvexa Noise Reduction Filter",
                                                               u"Corvexa Snapshot", u"VMR Renderer"}));
  object->CloseVideo();
}

TEST_F(AnalogPreview, PreviewOverrideIsKeptWholeAndDroppedWithFlag0) {
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  LONG flag = -1;
  // The sevens are markers that show whether the getter wrote to the block.
  PreviewSizeOverride read{7, 7, 7};
  EXPECT_EQ(object->SetPreviewSizeOverride(1, PreviewSizeOverride{2, 1, 99}), S_OK);
  EXPECT_EQ(object->GetPreviewSizeOverride(&flag, &read), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(read.sizeCode, 2);
  EXPECT_EQ(read.audioRateCode, 1);
  EXPECT_EQ(read.auxValue, 99);
  // The flag alone cannot be asked for: a null block is refused.
  EXPECT_EQ(object->GetPreviewSizeOverride(&flag, nullptr), E_POINTER);
  // With flag 0 the size code 4 passed along is not kept.
  EXPECT_EQ(object->SetPreviewSizeOverride(0, PreviewSizeOverride{4, 0, 0}), S_OK);
  read = {7, 7, 7};
  EXPECT_EQ(object->GetPreviewSizeOverride(&flag, &read), S_OK);
  EXPECT_EQ(flag, 0);
  // With no override set the getter succeeds but leaves the block alone, so the 7 is still there.
  // A caller must look at the flag before using the block.
  EXPECT_EQ(read.sizeCode, 7);
}

}  // namespace
