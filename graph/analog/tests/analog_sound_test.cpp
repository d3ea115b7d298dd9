// What a viewer hears while previewing the virtual card with the real Wave Effect in the sound
// path: the audio channel choice keeps the tone (-12 dBFS) on both speakers, it never silences it.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graph/analog/tests/analog_test_rig.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/dshow/testing/captured_sound.h"

namespace {

using dshow_testing::CapturedSound;

bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class AnalogSound : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
    SetAudioOutput(&speakers_);
  }
  void TearDown() override { SetAudioOutput(nullptr); }

  CapturedSound speakers_;
  CardFilters card_;
};

struct ChannelCase {
  LONG host;
  const char* name;
};
constexpr ChannelCase kChannels[] = {{-1, "left"}, {1, "right"}, {0, "stereo"}};

TEST_F(AnalogSound, AudioChannelChoiceKeepsTheSoundOnBothSpeakers) {
  // The tuner and composite sources: the same sound path, the same channel choice.
  for (LONG source : {1, 2}) {
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card_.filters;
    ASSERT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    ASSERT_EQ(object->PreviewMode(source, 1, 1, 1), S_OK);
    ASSERT_FALSE(object->m_ZelkFilters.IsWaveEffectNull()) << "the real Wave Effect is in the sound path";
    ILiveControl3* live = object.Get();
    ASSERT_EQ(object->Run(), S_OK);
    for (const ChannelCase& c : kChannels) {
      SCOPED_TRACE(testing::Message() << c.name << " from source " << source);
      EXPECT_EQ(live->SetAudioChannel(c.host), S_OK);
      LONG channel = 99;
      EXPECT_EQ(live->GetAudioChannel(&channel), S_OK);
      EXPECT_EQ(channel, c.host);
      // What was queued before the choice may still arrive: listen to a fresh stretch.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      speakers_.Clear();
      ASSERT_TRUE(Eventually([&] { return speakers_.Frames() > 9600; }));
      // A 0.25 sine has an RMS of 0.177 of full scale.
      EXPECT_NEAR(speakers_.Level(0), 0.177, 0.03);
      EXPECT_NEAR(speakers_.Level(1), 0.177, 0.03);
    }
    object->Stop();
    object->CloseVideo();
  }
}

}  // namespace
