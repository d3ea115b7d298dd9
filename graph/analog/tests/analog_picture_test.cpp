// The picture inserts, the 3D mode word and output path, up-scaling, the plug-in pass-through and
// the stream pause, on the maker-filter stand-ins.
#include <cstring>

#include "graph/analog/tests/analog_test_rig.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"

namespace {

// The object is made without a card, so a test that needs the device initialises it itself.
class AnalogPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogProcess();
    ClearMakerTrace();
    object_ = MakeAnalogObject();
  }
  void TearDown() override {
    // The object is closed while the maker scripts are still in force. They are reset afterwards,
    // so one test's script does not reach the next.
    object_->CloseVideo();
    ResetMakerScript();
    ScriptOptionalFiltersAbsent();
  }
  ComPtr<CATVCtrl> object_;
};

// The word is read as bits, not as a number. 0x2 alone gives the processor and 0x6 gives both, so
// a word can switch on the two together. Get3dMode must return the whole word, including bits that
// change neither field.
TEST_F(AnalogPicture, ModeWordChoosesPresenterOrProcessor) {
  CATVCtrl& o = *object_;
  struct Case {
    DWORD word;
    BOOL presenter;
    LONG processor;
  } cases[] = {{0x2, 0, 1}, {0x101, 1, 0}, {0x8, 1, 0}, {0x6, 1, 1}, {0x0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(o.Set3dMode(c.word), S_OK);
    EXPECT_EQ(o.m_b3dPresenter, c.presenter) << c.word;
    EXPECT_EQ(o.m_n3dMode, c.processor) << c.word;
    DWORD back = 0xFFFF;
    EXPECT_EQ(o.Get3dMode(&back), S_OK);
    EXPECT_EQ(back, c.word);
  }
  DWORD modes = 0;
  EXPECT_EQ(o.GetSupport3DMode(&modes), S_OK);
  // Bit 0 is masked out, so both 0x106 and 0x107 pass.
  EXPECT_EQ(modes & ~1u, 0x106u);
  EXPECT_EQ(o.GetAvalible3dMode(&modes), S_OK);
  // Nothing is available yet because no filter has been created, although modes are supported.
  EXPECT_EQ(modes, 0u);
}

TEST_F(AnalogPicture, OutputModeSwitchesThePath) {
  CATVCtrl& o = *object_;
  // A marker value: still finding 7 after the refused call shows the format was not touched, and 1
  // later shows the switch happened.
  o.m_n3dFormat[1] = 7;
  EXPECT_EQ(o.Set3dOutputMode(0x100), E_FAIL);  // neither filter: nothing changes
  EXPECT_EQ(o.m_n3dFormat[1], 7);
  ASSERT_EQ(o.m_ZelkFilters.CreateVideoProcessor(), S_OK);
  EXPECT_EQ(o.Set3dOutputMode(0x100), S_OK);
  EXPECT_EQ(o.m_n3dFormat[1], 1);
  EXPECT_EQ(o.Set3dOutputMode(0x1), E_FAIL);  // no presenter for a low mode
  EXPECT_EQ(o.Set3dInputFormat(3), S_OK);      // through the Video Processor
  DWORD modes = 0;
  EXPECT_EQ(o.GetAvalible3dMode(&modes), S_OK);
  EXPECT_EQ(modes, 0x2u);
}

TEST_F(AnalogPicture, OnlyTheConverterWhenTwoDToThreeDIsOn) {
  CATVCtrl& o = *object_;
  ASSERT_EQ(o.BuildGraph(), S_OK);
  CardFilters card;
  ASSERT_EQ(o.GraphBuilder()->AddFilter(card.filters.capture.Get(), u"Source"), S_OK);
  ComPtr<IPin> pin;
  ASSERT_EQ(card.filters.capture->FindPin(u"Capture", &pin), S_OK);
  o.m_bVideoScaling = o.m_b2dTo3d = o.m_bZoomingEnabled = 1;
  // Kept for comparison alone. ConnectPictureInserts takes the pin by reference and replaces it
  // with the output of the last insert.
  IPin* before = pin.Get();
  EXPECT_EQ(o.ConnectPictureInserts(pin), S_OK);
  LONG count = 0;
  ASSERT_EQ(o.GetFilterCount(&count), S_OK);
  // Two filters are the source and the converter. Scaling and zooming were switched on as well but
  // must not be added beside it.
  EXPECT_EQ(count, 2);
  EXPECT_NE(pin.Get(), before);
  EXPECT_FALSE(o.m_ZelkFilters.IsConverter3DNull());
  EXPECT_TRUE(o.m_ZelkFilters.IsZoomingNull());
  EXPECT_TRUE(o.m_ZelkFilters.IsVideoScalingSZNull());
  BOOL enabled = 0;
  EXPECT_EQ(o.Is2dTo3dEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, 1);
}

TEST_F(AnalogPicture, InsertThatCannotBeMadeLeavesThePin) {
  CATVCtrl& o = *object_;
  ASSERT_EQ(o.BuildGraph(), S_OK);
  ScriptMakerCreation(CLSID_CorvexaZooming, REGDB_E_CLASSNOTREG);
  // The Snapshot filter merely serves as a source with an output pin here.
  ASSERT_EQ(o.m_ZelkFilters.CreateSnapshot(), S_OK);
  ComPtr<IBaseFilter> snapshot = o.m_ZelkFilters.GetSnapshot();
  o.GraphBuilder()->AddFilter(snapshot.Get(), u"Source");
  ComPtr<IPin> pin;
  CBaseGraph::GetPin(snapshot.Get(), PINDIR_OUTPUT, 0, &pin);
  IPin* before = pin.Get();
  o.m_bZoomingEnabled = 1;
  // A missing insert is no error. The call succeeds and the pin stays, so the branch can go on to
  // the renderer without zoom.
  EXPECT_EQ(o.ConnectPictureInserts(pin), S_OK);
  EXPECT_EQ(pin.Get(), before);
}

TEST_F(AnalogPicture, ScalingAlgorithmCodesBothWays) {
  CATVCtrl& o = *object_;
  EXPECT_EQ(o.SetScalingAlg(3, 1280, 720, 16, 9, 5), E_FAIL);
  ASSERT_EQ(o.m_ZelkFilters.CreateVideoScalingSZ(), S_OK);
  // Drops the calls made while the filter was created, leaving those of SetScalingAlg.
  ClearMakerTrace();
  EXPECT_EQ(o.SetScalingAlg(3, 1280, 720, 16, 9, 5), S_OK);
  bool sawCode = false;
  for (const MakerCall& call : MakerTrace(IID_IGpuScaling)) {
    if (call.position != 5) continue;
    ScalingAlgorithm a{};
    // Copied out, because the recorded bytes need not be aligned for the structure.
    std::memcpy(&a, call.args[0].bytes.data(), sizeof a);
    EXPECT_EQ(a.code, 0x10000001);
    EXPECT_EQ(a.lSharpnessEnhancement, 5);
    sawCode = true;
  }
  // Without this flag an empty trace would pass, since the checks above sit inside the loop.
  EXPECT_TRUE(sawCode);
  DWORD algorithms = 0;
  EXPECT_EQ(o.GetSupportedScalingAlg(&algorithms), S_OK);
  EXPECT_EQ(algorithms & 3u, 3u);
}

// Packs both arguments into one number, so 3 and 4 give 304 and a swap would give 403. S_FALSE
// shows that the callback's own result comes back.
HRESULT RecordingCallback(LONG a, LONG b, void* user) {
  *static_cast<LONG*>(user) = a * 100 + b;
  return S_FALSE;
}

TEST_F(AnalogPicture, PlugInCallbacksAndNullChecks) {
  CATVCtrl& o = *object_;
  EXPECT_EQ(o.FirePlugInCallback(1, 2), E_FAIL);  // no callback
  LONG seen = 0;
  // The call fails for want of the filter, yet the callback is stored and the timer started. The
  // checks that follow rely on this.
  EXPECT_EQ(o.SetPlugInParamB(&RecordingCallback, &seen), E_FAIL);  // no Plug In filter
  UINT timer = 0;
  {
    // The timer id is read under the object's lock. The block ends before the next call on the
    // object, because std::mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> hold(o.m_sharedLock);
    timer = o.m_uPlugInTimer;
  }
  EXPECT_NE(timer, 0u);
  LONG other = 0;
  o.SetPlugInParamB(&RecordingCallback, &other);
  {
    std::lock_guard<std::mutex> hold(o.m_sharedLock);
    EXPECT_EQ(o.m_uPlugInTimer, timer);  // no second timer
  }
  // The callback is set by now, so this failure comes from the 0 in the first argument.
  EXPECT_EQ(o.FirePlugInCallback2(0, 5), E_FAIL);
  EXPECT_EQ(o.FirePlugInCallback2(3, 4), S_FALSE);
  EXPECT_EQ(other, 304);
  // The second registration replaced the first, so the first user pointer is never written.
  EXPECT_EQ(seen, 0);
  // Null where the table forbids it comes before the missing filter.
  EXPECT_EQ(o.PlugInOp2(1, 2, 0), E_POINTER);
  EXPECT_EQ(o.PlugInOp7(1, 0), E_POINTER);
  EXPECT_EQ(o.NotifyPlugIn(0x40, 0), E_POINTER);
  EXPECT_EQ(o.PlugInOp3(0, 0, 0), E_FAIL);
  ScriptMakerCreation(CLSID_CorvexaPlugIn, S_OK);
  ASSERT_EQ(o.m_ZelkFilters.CreatePlugIn(), S_OK);
  ClearMakerTrace();
  EXPECT_EQ(o.PlugInOp13(1, 2, 3, 4), S_OK);
  const auto calls = MakerTrace(IID_IPlugInFilter);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].position, 16u);
  // The object still holds a pointer to the local variable other, so the timer is stopped before
  // that variable goes out of scope.
  o.KillTimers();
}

TEST_F(AnalogPicture, StreamPauseOrsItsTwoResults) {
  CATVCtrl& o = *object_;
  // The codes are combined bit by bit, so the exact value may be neither of them: 0x80004005 and
  // 0x80004003 give 0x80004007. The sign bit survives, so one failure is enough for a negative
  // result.
  EXPECT_LT(o.SetStreamPause(1), 0);  // neither device control nor Pause Video filter
  BOOL paused = 0;
  EXPECT_EQ(o.GetStreamPauseState(&paused), S_OK);
  // The wanted state is remembered even though the call failed.
  EXPECT_EQ(paused, 1);
  CardFilters card;
  const auto& f = card.filters;
  ASSERT_EQ(o.InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"), S_OK);
  ASSERT_EQ(o.m_ZelkFilters.CreatePauseVideo(), S_OK);
  EXPECT_EQ(o.SetStreamPause(1), S_OK);
  LONG mute = 0;
  o.m_spDeviceCtrl->GetMute(&mute);
  // Pausing the stream also mutes the device's sound.
  EXPECT_EQ(mute, 1);
  EXPECT_EQ(o.SetStreamPause(0), S_OK);
  o.UnInitialize();
}

}  // namespace
