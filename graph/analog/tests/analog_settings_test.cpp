// The analog object's filter settings, filter names and the controls of the maker's picture
// filters: deinterlace map, video enhancement codes, zoom emulated on the Video Scaling filter,
// the Image Mixer insert.
#include <algorithm>
#include <cstring>
#include <string>

#include "graph/analog/tests/analog_test_rig.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"

namespace {

class AnalogSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogProcess();
    ClearMakerTrace();
    object_ = MakeAnalogObject();
  }
  void TearDown() override {
    object_->CloseVideo();
    ResetMakerScript();
    ScriptOptionalFiltersAbsent();
  }
  ComPtr<CATVCtrl> object_;
};

// A refused value leaves the stored one alone: renderer 5 returns E_NOTIMPL and the setting stays
// 0, while -1 is accepted and stored.
TEST_F(AnalogSettings, SettersStoreOrRefuse) {
  CATVCtrl& o = *object_;
  EXPECT_EQ(o.SetVideoRender(5), E_NOTIMPL);
  EXPECT_EQ(o.m_FilterSettings.m_nVideoRenderer, 0);
  EXPECT_EQ(o.SetVideoRender(-1), S_OK);
  EXPECT_EQ(o.m_FilterSettings.m_nVideoRenderer, -1);
  EXPECT_EQ(o.SetVideoDecoderType(1), E_NOTIMPL);
  // A null name is accepted but changes the kind: for the video decoder and choice A it is stored
  // as 1, for choice C as 0, whatever kind was passed.
  EXPECT_EQ(o.SetVideoDecoder(0, nullptr), S_OK);
  EXPECT_EQ(o.m_FilterSettings.m_nVideoDecoderKind, 1);
  EXPECT_EQ(o.m_FilterSettings.m_wszVideoDecoder[0], 0);
  // Longer than the stored name can be; the 300 characters are cut to 127 and the call still
  // succeeds.
  std::u16string longName(300, u'x');
  EXPECT_EQ(o.SetAudioDecoder(0, longName.c_str()), S_OK);
  EXPECT_EQ(o.m_FilterSettings.m_nAudioDecoderKind, 0);
  EXPECT_EQ(std::u16string(o.m_FilterSettings.m_wszAudioDecoder).size(), 127u);
  EXPECT_EQ(o.SetFilterChoiceC(5, nullptr), S_OK);
  EXPECT_EQ(o.m_FilterSettings.m_nChoiceKind[2], 0);
  EXPECT_EQ(o.SetFilterChoiceA(5, nullptr), S_OK);
  EXPECT_EQ(o.m_FilterSettings.m_nChoiceKind[0], 1);
  EXPECT_EQ(o.GetFilterChoiceBList(nullptr), E_NOTIMPL);
  EXPECT_EQ(o.SetAudioRender(9), S_OK);
  EXPECT_EQ(o.m_nAudioRenderSetting, 9);
  WCHAR name[128];
  // The marker proves that a failing name query still empties the caller's buffer, so the caller
  // does not read an old name.
  name[0] = u'#';
  EXPECT_EQ(o.GetVideoDecoderName(0, name), E_FAIL);
  EXPECT_EQ(name[0], 0);
  name[0] = u'#';
  EXPECT_EQ(o.GetAudioDecoderName(-1, name), E_FAIL);
  EXPECT_EQ(name[0], 0);
}

TEST_F(AnalogSettings, FilterNamesAreCutWithTheirTerminator) {
  CATVCtrl& o = *object_;
  LONG count = 0;
  EXPECT_EQ(o.GetFilterCount(&count), E_POINTER);  // no graph yet
  ASSERT_EQ(o.BuildGraph(), S_OK);
  ASSERT_EQ(o.m_ZelkFilters.CreateSnapshot(), S_OK);
  std::u16string longName(140, u'n');
  // 127 characters plus the terminator exactly fill the 128-character name field of FILTER_INFO,
  // the longest name a filter can report.
  ASSERT_EQ(o.GraphBuilder()->AddFilter(o.m_ZelkFilters.GetSnapshot().Get(), longName.substr(0, 127).c_str()), S_OK);
  ASSERT_EQ(o.GetFilterCount(&count), S_OK);
  ASSERT_EQ(count, 1);
  // One byte more than the 128 a full name needs, so buffer[128] shows a write past the end.
  char buffer[129];
  std::memset(buffer, '#', sizeof buffer);
  // Indexes just outside the range, -1 and count, return S_OK and leave the buffer as it was, so
  // success alone does not mean that a name was written.
  EXPECT_EQ(o.GetGraphFilterName(-1, buffer), S_OK);
  EXPECT_EQ(o.GetGraphFilterName(count, buffer), S_OK);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(o.GetGraphFilterName(0, buffer), S_OK);
  EXPECT_EQ(std::string(buffer), std::string(127, 'n'));
  EXPECT_EQ(buffer[128], '#');
  EXPECT_EQ(o.ShowFilterPropertyPage("nothing here", nullptr), S_OK);
}

// The controls work on the Snapshot filter. Without it they succeed with no modes on offer, and
// afterwards 15 = 1 + 2 + 4 + 8 reports the four modes.
TEST_F(AnalogSettings, DeinterlaceModeMapsByGraphMode) {
  CATVCtrl& o = *object_;
  LONG modes = -1, mode = -1;
  EXPECT_EQ(o.IsDeinterlaceAvailable(&modes), S_OK);
  EXPECT_EQ(modes, 0);
  EXPECT_EQ(o.SetDeinterlaceMode(8), S_OK);  // no Snapshot filter: nothing done
  EXPECT_EQ(o.GetDeinterlaceMode(&mode), S_OK);
  EXPECT_EQ(mode, 0);
  ASSERT_EQ(o.m_ZelkFilters.CreateSnapshot(), S_OK);
  EXPECT_EQ(o.IsDeinterlaceAvailable(&modes), S_OK);
  EXPECT_EQ(modes, 15);
  // Mode 8 is kept in preview but becomes 4 while recording; 77, which is none of the four modes,
  // also reads back as 4.
  struct Case {
    LONG graphMode, set, readBack;
  } cases[] = {{kAnalogModePreview, 8, 8}, {kAnalogModeRecord, 8, 4}, {kAnalogModePreview, 1, 1},
               {kAnalogModePreview, 2, 2}, {kAnalogModePreview, 4, 4}, {kAnalogModePreview, 77, 4}};
  for (const Case& c : cases) {
    // Written directly, so the mapping can be tested without building a preview or record graph.
    o.m_nGraphMode = c.graphMode;
    EXPECT_EQ(o.SetDeinterlaceMode(c.set), S_OK);
    EXPECT_EQ(o.GetDeinterlaceMode(&mode), S_OK);
    EXPECT_EQ(mode, c.readBack) << c.graphMode << " " << c.set;
  }
}

TEST_F(AnalogSettings, VideoEnhancementCodes) {
  CATVCtrl& o = *object_;
  // Just above the upper limit of 200: once the filter exists, the type is still sent but this
  // level is not.
  LONG level = 201;
  EXPECT_EQ(o.SetVideoEnhancementValue(3, &level), E_FAIL);  // no filter
  // Creation of this filter has to be scripted to succeed before CreateVideoEnhancement() is
  // called.
  ScriptMakerCreation(CLSID_CorvexaVideoEnhancement, S_OK);
  ASSERT_EQ(o.m_ZelkFilters.CreateVideoEnhancement(), S_OK);
  // Drops what was traced up to here, so the list below holds just the three calls that follow.
  ClearMakerTrace();
  EXPECT_EQ(o.SetVideoEnhancementValue(3, &level), S_OK);
  level = 150;
  EXPECT_EQ(o.SetVideoEnhancementValue(3, &level), S_OK);
  EXPECT_EQ(o.SetVideoEnhancementMode(4), S_OK);
  std::vector<std::pair<UINT, int64_t>> calls;
  for (const MakerCall& call : MakerTrace(IID_IVideoEnhancement))
    calls.emplace_back(call.position, call.args.empty() ? -1 : call.args[0].value);
  // Type code 4 twice; the level only when it lies from 0 to 200; mode 4 is code 64.
  const std::vector<std::pair<UINT, int64_t>> want = {{5, 4}, {5, 4}, {3, 150}, {7, 64}};
  EXPECT_EQ(calls, want);
}

// A Video Scaling filter that keeps the geometry and parameters it is given.
struct ScalingState {
  ScalingGeometry geometry{720, 576, 720, 576, 4, 3, 4, 3};
  // The values differ from one another, so the zoom test can tell a field that was carried over,
  // such as 9 or 70, from one that was overwritten.
  ScalingAlgorithm algorithm{0x10000002, nullptr, 7, 0, 9, 0, 70, 80};
};

// Backs methods 3 and 4 with the geometry and 5 and 6 with the algorithm, setter before getter, so
// the object reads back what it last wrote. The handlers hold state by reference, so it must live
// as long as calls can reach them.
void ScriptScaling(ScalingState& state) {
  const CLSID& clsid = CLSID_CorvexaVideoScalingSZ;
  ScriptMakerMethod(clsid, IID_IGpuScaling, 3, [&state](const MakerCall& call) {
    LONG v[8];
    // The setter takes the geometry as eight separate arguments, whereas the getter fills a whole
    // structure through a pointer.
    for (int i = 0; i < 8; ++i) v[i] = static_cast<LONG>(call.args[i].value);
    state.geometry = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    return S_OK;
  });
  ScriptMakerMethod(clsid, IID_IGpuScaling, 4, [&state](const MakerCall& call) {
    *call.args[0].As<ScalingGeometry>() = state.geometry;
    return S_OK;
  });
  ScriptMakerMethod(clsid, IID_IGpuScaling, 5, [&state](const MakerCall& call) {
    std::memcpy(&state.algorithm, call.args[0].bytes.data(), sizeof state.algorithm);
    return S_OK;
  });
  ScriptMakerMethod(clsid, IID_IGpuScaling, 6, [&state](const MakerCall& call) {
    *call.args[0].As<ScalingAlgorithm>() = state.algorithm;
    return S_OK;
  });
}

// With the scaling filter alone, a zoom request is turned into an output size, aspect ratios and
// an algorithm, and the zoom mode is worked out again from the filter when it is read.
TEST_F(AnalogSettings, ZoomEmulatedOnTheVideoScalingFilter) {
  CATVCtrl& o = *object_;
  ScalingState state;
  ScriptScaling(state);
  // The second value is the percentage. The size of 24 in param is these six LONGs in bytes.
  LONG data[6] = {3, 25, 0, 0, 0, 0};
  ZoomParam param{8, 24, data};
  EXPECT_EQ(o.SetZoomingParam(&param), E_FAIL);  // neither filter
  ASSERT_EQ(o.m_ZelkFilters.CreateVideoScalingSZ(), S_OK);
  LONG caps = 0;
  EXPECT_EQ(o.GetZoomingCapability(&caps), S_OK);
  EXPECT_EQ(static_cast<DWORD>(caps), 0x8000003Fu);

  ASSERT_EQ(o.SetZoomingParam(&param), S_OK);
  // The width grows from 720 to 921 while the height stays at 576, and the last aspect ratio
  // changes from 4:3 to 16:9.
  EXPECT_EQ(state.geometry.outputWidth, 921);
  EXPECT_EQ(state.geometry.outputHeight, 576);
  EXPECT_EQ(state.geometry.firstAspectX, 4);
  EXPECT_EQ(state.geometry.firstAspectY, 3);
  EXPECT_EQ(state.geometry.lAspectX, 16);
  EXPECT_EQ(state.geometry.lAspectY, 9);
  EXPECT_EQ(state.algorithm.code, 0x10000002);
  EXPECT_EQ(state.algorithm.parameter1, 25);
  // Sharpness and value7 come from the filter's earlier state: the algorithm is read, changed and
  // written back, so other settings survive a zoom.
  EXPECT_EQ(state.algorithm.lSharpnessEnhancement, 9);
  EXPECT_EQ(state.algorithm.value7, 70);

  // A size of 24 with no buffer makes GetZoomingParam() allocate the data, which the caller then
  // frees with CoTaskMemFree().
  ZoomParam back{0, 24, nullptr};
  ASSERT_EQ(o.GetZoomingParam(&back), S_OK);
  EXPECT_EQ(back.lZoomMode, 8);
  ASSERT_NE(back.pData, nullptr);
  EXPECT_EQ(static_cast<LONG*>(back.pData)[1], 25);
  CoTaskMemFree(back.pData);

  param.lZoomMode = 4;
  ASSERT_EQ(o.SetZoomingParam(&param), S_OK);
  EXPECT_EQ(state.algorithm.parameter1, 0);  // only modes 8 and 32 keep the percentage
  param.lZoomMode = 16;
  ASSERT_EQ(o.SetZoomingParam(&param), S_OK);
  // With a size of 0 no data is allocated. Mode 16 reads back as 32, so a mode does not always
  // survive the round trip.
  back = {0, 0, nullptr};
  ASSERT_EQ(o.GetZoomingParam(&back), S_OK);
  EXPECT_EQ(back.lZoomMode, 32);
  EXPECT_EQ(back.pData, nullptr);

  // A size without data, or one too small for the second value, reads nothing past it.
  ZoomParam empty{8, 24, nullptr};
  EXPECT_EQ(o.SetZoomingParam(&empty), S_OK);
  LONG one = 5;
  ZoomParam tiny{8, 4, &one};
  EXPECT_EQ(o.SetZoomingParam(&tiny), S_OK);
}

// The renderer setting is left at its default. ConnectVideoRender() then succeeds with the mixer
// as the one filter in the graph, and on-screen items are still available.
TEST_F(AnalogSettings, ImageMixerStaysUnconnectedWithoutVmrOrEvr) {
  CATVCtrl& o = *object_;
  ASSERT_EQ(o.BuildGraph(), S_OK);
  EXPECT_EQ(o.ConnectVideoRender(), S_OK);
  LONG available = 0;
  EXPECT_EQ(o.IsOSDAvailable(&available), S_OK);
  EXPECT_EQ(available, 1);
  LONG count = 0;
  ASSERT_EQ(o.GetFilterCount(&count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(o.m_vecFilterNames[0], u"Corvexa Image Mixer");
  // Cleared so that the last traced call is known to come from InsertOsdItem().
  ClearMakerTrace();
  EXPECT_EQ(o.InsertOsdItem(1, 2, 3), S_OK);
  const auto calls = MakerTrace();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().position, 5u);  // order 3 is the mixer's method 5
}

// The mixer stand-in passes its input through, so with nothing in front of it its output cannot
// reach the renderer: the failed connection leaves no Image Mixer and the preview goes on.
TEST_F(AnalogSettings, OsdModeOneTriesTheImageMixerOnANewVmr9) {
  CATVCtrl& o = *object_;
  CardFilters card;
  const auto& f = card.filters;
  ASSERT_EQ(o.InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"), S_OK);
  // The on-screen mode and the renderer are chosen before PreviewMode(), which builds the graph
  // from them.
  o.SetOSDMode(1);
  o.SetVideoRender(3);
  ClearMakerTrace();
  ASSERT_EQ(o.PreviewMode(2, 2, 1, 0), S_OK);
  // The mixer object is still held although the graph no longer lists it, so a non-null holder
  // does not mean that the filter is in use.
  EXPECT_FALSE(o.m_ZelkFilters.IsImageMixerNull());  // it was made for the renderer
  LONG count = 0;
  ASSERT_EQ(o.GetFilterCount(&count), S_OK);
  EXPECT_EQ(std::count(o.m_vecFilterNames.begin(), o.m_vecFilterNames.end(), u"Corvexa Image Mixer"), 0);
  EXPECT_EQ(std::count(o.m_vecFilterNames.begin(), o.m_vecFilterNames.end(), u"VMR Renderer 9"), 1);
  // Done here because card is a local and is gone before TearDown() runs. TearDown() then calls
  // CloseVideo() a second time, so it has to accept an object that is already closed.
  o.CloseVideo();
  o.UnInitialize();
}

}  // namespace
