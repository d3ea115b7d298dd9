// Card-model tuning overrides on the virtual card: which device calls a standard or country change
// makes, that the graph is stopped around them and back in its state afterwards, and the
// frequency restored (with its wait on the clock) where the card needs it.
#include <atomic>
#include <chrono>
#include <thread>

#include "graph/analog/tests/analog_test_rig.h"

namespace {

class AnalogTuning : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
    Device().Take();
  }
  void TearDown() override { Device().note = nullptr; }
};

// Runs a call that waits on the clock, moving the virtual clock on until it returns; the clock
// time it took comes back in elapsedMs.
template <typename Call>
HRESULT RunOnClock(Call call, uint64_t* elapsedMs) {
  VirtualClock clock;
  const uint64_t start = clock.TickMs();
  std::atomic<bool> done{false};
  HRESULT result = E_FAIL;
  std::thread worker([&] {
    result = call();
    done = true;
  });
  for (int i = 0; i < 2000 && !done.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done.load()) clock.Advance(10);
  }
  worker.join();
  *elapsedMs = clock.TickMs() - start;
  return result;
}

OAFilterState StateOf(CATVCtrl& object) {
  ComPtr<IMediaControl> control;
  object.GraphBuilder()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  OAFilterState state = -1;
  control->GetState(0, &state);
  return state;
}

TEST_F(AnalogTuning, StandardAndCountryChangesFollowTheCardModel) {
  enum Change { TunerStandard, DecoderStandard, Country };
  const std::string pal = std::to_string(AnalogVideo_PAL_B);
  const std::string stopped = " (stopped)", running = " (paused)";
  const struct {
    const char* name;
    LONG cardModel;
    Change change;
    LONG value;
    std::vector<std::string> calls;
    uint64_t minimumMs;  // the frequency restore waits 300 ms
    HRESULT result = S_OK;
  } cases[] = {
      {"110 tuner standard", 110, TunerStandard, AnalogVideo_PAL_B,
       {"SetTunerTVFormat " + pal + stopped, "SetTunerFrequency 61250" + stopped}, 300},
      {"118 tuner standard", 118, TunerStandard, AnalogVideo_PAL_B, {"SetTunerTVFormat " + pal + stopped}, 0},
      {"124 tuner standard sets the decoder too", 124, TunerStandard, AnalogVideo_PAL_B,
       {"SetTunerTVFormat " + pal + running, "SetDecoderTVFormat " + pal + running}, 0},
      {"other card", 0, TunerStandard, AnalogVideo_PAL_B, {"SetTunerTVFormat " + pal + running}, 0},
      {"the tuner's own standard changes nothing", 110, TunerStandard, AnalogVideo_NTSC_M, {}, 0},
      {"110 decoder standard", 110, DecoderStandard, AnalogVideo_PAL_B,
       {"SetDecoderTVFormat " + pal + stopped, "SetTunerFrequency 61250" + stopped}, 300},
      {"118 decoder standard", 118, DecoderStandard, AnalogVideo_PAL_B, {"SetDecoderTVFormat " + pal + stopped}, 0},
      // The decoder takes no new standard while the graph runs: why 110 and 118 stop it.
      {"124 decoder standard", 124, DecoderStandard, AnalogVideo_PAL_B, {"SetDecoderTVFormat " + pal + running}, 0,
       VFW_E_NOT_STOPPED},
      {"110 country", 110, Country, 44, {"SetTunerCountryCode 44" + stopped}, 0},
      {"118 country restores the frequency", 118, Country, 44,
       {"SetTunerCountryCode 44" + stopped, "SetTunerFrequency 61250" + stopped}, 300},
      {"124 country", 124, Country, 44, {"SetTunerCountryCode 44" + running}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Card().cardModelId = k.cardModel;
    CardFilters card;  // each case starts from the card's own standard
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card.filters;
    ASSERT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    ASSERT_EQ(object->PreviewMode(1, 1, 1, 0), S_OK);
    ASSERT_EQ(object->CATVBaseGraph::SetTunerChannel(3), S_OK);  // 61.25 MHz, without the hold's wait
    ASSERT_EQ(object->CATVBaseGraph::SetTunerTVFormat(AnalogVideo_NTSC_M), S_OK);
    ASSERT_EQ(object->Pause(), S_OK);
    ASSERT_EQ(StateOf(*object), State_Paused);
    Device().Take();
    Device().note = [&] { return StateOf(*object) == State_Stopped ? stopped : running; };

    uint64_t elapsed = 0;
    const HRESULT hr = RunOnClock(
        [&] {
          switch (k.change) {
            case TunerStandard:
              return object->SetTunerTVFormat(k.value);
            case DecoderStandard:
              return object->SetDecoderTVFormat(k.value);
            case Country:
              return object->SetTunerCountryCode(k.value);
          }
          return E_FAIL;
        },
        &elapsed);
    Device().note = nullptr;
    EXPECT_EQ(hr, k.result);
    EXPECT_EQ(Device().Take(), k.calls);
    EXPECT_GE(elapsed, k.minimumMs);
    EXPECT_EQ(StateOf(*object), State_Paused);
    EXPECT_EQ(card.card->FrequencyKHz(), 61250u);
    object->Stop();
    object->CloseVideo();
    object->UnInitialize();
  }
}

}  // namespace
