// The device-API object's analog control methods over the virtual card's four filters: each
// call reaches the card, results come back unchanged, and nothing works before HWInitEx.
#include <gtest/gtest.h>

#include "outside/analogdevice/analog_device_control.h"
#include "platform/analog/canalogcontrols.h"

namespace {

struct Rig {
  Rig() {
    card = std::make_shared<VirtualAnalogCard>(BuiltInAnalogCard());
    filters = CreateAnalogCardFilters(card);
    control = MakeComObject<CAnalogDeviceControl>();
    EXPECT_EQ(control->HWInitEx("virtual", filters.capture.Get(), filters.crossbar.Get(), filters.tvAudio.Get(),
                                filters.tvTuner.Get(), nullptr),
              S_OK);
  }
  std::shared_ptr<VirtualAnalogCard> card;
  AnalogCardFilters filters;
  ComPtr<CAnalogDeviceControl> control;
};

TEST(AnalogDeviceControl, NothingWorksBeforeTheFiltersAreGiven) {
  auto control = MakeComObject<CAnalogDeviceControl>();
  LONG value = 0, other = 0;
  EXPECT_EQ(control->SetTunerChannel(3), E_UNEXPECTED);
  EXPECT_EQ(control->GetFrequency(&value), E_UNEXPECTED);
  EXPECT_EQ(control->SetInputSource(kInputSourceTuner, 1), E_UNEXPECTED);
  EXPECT_EQ(control->GetDecoderTVFormat(&value), E_UNEXPECTED);
  EXPECT_EQ(control->GetInputSource(&value, &other), E_UNEXPECTED);
  EXPECT_EQ(control->Reserved10(), E_NOTIMPL);
  EXPECT_EQ(control->SetMute(1), E_UNEXPECTED);
  EXPECT_EQ(control->HWInitEx("x", nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

// -1 steps to the next mode on the air (mono, stereo, language A on the virtual card) and round.
TEST(AnalogDeviceControl, NextTVAudioModeCyclesWhatTheBroadcastOffers) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  ASSERT_EQ(c->SetTunerChannel(3), S_OK);
  LONG available = 0, mode = 0;
  ASSERT_EQ(c->GetAvailableTVAudioModes(&available), S_OK);
  ASSERT_EQ(available, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A);
  ASSERT_EQ(c->SetTVAudioMode(AMTVAUDIO_MODE_MONO), S_OK);
  for (LONG expected : {AMTVAUDIO_MODE_STEREO, AMTVAUDIO_MODE_LANG_A, AMTVAUDIO_MODE_MONO, AMTVAUDIO_MODE_STEREO}) {
    ASSERT_EQ(c->SetTVAudioMode(-1), S_OK);
    ASSERT_EQ(c->GetTVAudioMode(&mode), S_OK);
    EXPECT_EQ(mode, expected);
  }
  // A mode set by hand that is not on the air (language B) steps back to the first.
  ASSERT_EQ(c->SetTVAudioMode(AMTVAUDIO_MODE_LANG_B), S_OK);
  ASSERT_EQ(c->SetTVAudioMode(-1), S_OK);
  ASSERT_EQ(c->GetTVAudioMode(&mode), S_OK);
  EXPECT_EQ(mode, AMTVAUDIO_MODE_MONO);
  // Nothing on the air: nothing to switch to.
  ASSERT_EQ(c->SetTunerChannel(5), S_OK);
  EXPECT_EQ(c->SetTVAudioMode(-1), E_FAIL);
}

// The analog graph object's strict initialisation takes the card only with its frequency scan
// answered; the scan itself is left to the tuner's channel list.
TEST(AnalogDeviceControl, AnswersTheFrequencyScanInterfaceWithoutABandScan) {
  Rig r;
  ComPtr<IFreqScanAPI> scan;
  ASSERT_EQ(r.control->QueryInterface(IID_IFreqScanAPI, reinterpret_cast<void**>(&scan)), S_OK);
  EXPECT_EQ(scan->AllFreqScan(0, 0, 0), E_NOTIMPL);
}

TEST(AnalogDeviceControl, TuningCallsReachTheCard) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  LONG a = 0, b = 0;
  ASSERT_EQ(c->SetTunerChannel(4), S_OK);
  EXPECT_EQ(r.card->FrequencyKHz(), 67250u);
  ASSERT_EQ(c->GetFrequency(&a), S_OK);
  EXPECT_EQ(a, 67250);
  ASSERT_EQ(c->SetTunerFrequency(55250), S_OK);  // channel 2's carrier
  ASSERT_EQ(c->GetTunerChannel(&a, &b), S_OK);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(c->SetTunerFrequency(20000), E_INVALIDARG);  // below the band
  ASSERT_EQ(c->GetSignalPresent(0, &a), S_OK);
  EXPECT_EQ(a, AMTUNER_SIGNALPRESENT);
  ASSERT_EQ(c->SetTunerChannel(5), S_OK);  // no frequency there
  ASSERT_EQ(c->GetSignalPresent(0, &a), S_OK);
  EXPECT_EQ(a, AMTUNER_NOSIGNAL);
  EXPECT_EQ(c->SetTunerChannel(42), E_INVALIDARG);
  ASSERT_EQ(c->GetTunerChannelMinMax(&a, &b), S_OK);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 6);
  ASSERT_EQ(c->SetTunerCountryCode(44), S_OK);
  ASSERT_EQ(c->GetTunerCountryCode(&a), S_OK);
  EXPECT_EQ(a, 44);
  ASSERT_EQ(c->SetTunerInputType(0, TunerInputAntenna), S_OK);
  ASSERT_EQ(c->GetTunerType(&a), S_OK);
  EXPECT_EQ(a, TunerInputAntenna);
}

TEST(AnalogDeviceControl, InputSourcesByConnectorTypeAndFmRadio) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  const struct {
    LONG type, index;
    HRESULT result;
    CardInput input;
    bool radio;
  } cases[] = {
      // Connectors count from 1 within their type.
      {kInputSourceComposite, 1, S_OK, CardInput::Composite, false},
      {kInputSourceSVideo, 1, S_OK, CardInput::SVideo, false},
      {kInputSourceSVideo, 2, S_OK, CardInput::SVideo2, false},
      {kInputSourceFmRadio, 1, S_OK, CardInput::Tuner, true},
      {kInputSourceTuner, 1, S_OK, CardInput::Tuner, false},
      {kInputSourceComposite, 2, E_INVALIDARG, CardInput::Tuner, false},  // one composite input only
      {kInputSourceSVideo, 0, E_INVALIDARG, CardInput::Tuner, false},     // there is no connector 0
      {kInputSourceSVideo, 3, E_INVALIDARG, CardInput::Tuner, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c->SetInputSource(k.type, k.index), k.result) << k.type;
    EXPECT_EQ(r.card->Input(), k.input) << k.type;
    EXPECT_EQ(r.card->Radio(), k.radio) << k.type;
    if (k.result == S_OK) {
      LONG type = 0, index = -1;
      ASSERT_EQ(c->GetInputSource(&type, &index), S_OK);
      EXPECT_EQ(type, k.type);
      EXPECT_EQ(index, k.index);
    }
  }
  const LONG counts[][2] = {{kInputSourceTuner, 1}, {kInputSourceComposite, 1}, {kInputSourceSVideo, 2}, {kInputSourceFmRadio, 1}};
  for (const auto& k : counts) {
    LONG count = -1;
    ASSERT_EQ(c->GetInputSourceCount(k[0], &count), S_OK);
    EXPECT_EQ(count, k[1]) << k[0];
  }
  // In radio mode the band is FM's.
  c->SetInputSource(kInputSourceFmRadio, 1);
  LONG low = 0, high = 0;
  ASSERT_EQ(c->GetTunerFrequencyMinMax(&low, &high), S_OK);
  EXPECT_EQ(low, 87500);
  ASSERT_EQ(c->SetTunerFrequency(98100), S_OK);
  LONG present = 0;
  c->GetSignalPresent(0, &present);
  EXPECT_EQ(present, AMTUNER_SIGNALPRESENT);
}

TEST(AnalogDeviceControl, StandardsAndSound) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  LONG value = 0;
  ASSERT_EQ(c->SetDecoderTVFormat(AnalogVideo_PAL_I), S_OK);
  ASSERT_EQ(c->GetDecoderTVFormat(&value), S_OK);
  EXPECT_EQ(value, AnalogVideo_PAL_I);
  ASSERT_EQ(c->SetTunerTVFormat(AnalogVideo_NTSC_M), S_OK);
  ASSERT_EQ(c->GetTunerTVFormat(&value), S_OK);
  EXPECT_EQ(value, AnalogVideo_NTSC_M);
  EXPECT_EQ(c->SetDecoderTVFormat(0), E_INVALIDARG);
  ASSERT_EQ(c->GetDecoderHLocked(&value), S_OK);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(c->SetTVAudioMode(AMTVAUDIO_MODE_LANG_A), S_OK);
  ASSERT_EQ(c->GetTVAudioMode(&value), S_OK);
  EXPECT_EQ(value, AMTVAUDIO_MODE_LANG_A);
  ASSERT_EQ(c->GetHardwareSupportedTVAudioModes(&value), S_OK);
  EXPECT_NE(value & AMTVAUDIO_MODE_STEREO, 0);
  EXPECT_EQ(r.control->HWUnInit(), S_OK);
  EXPECT_EQ(c->GetTVAudioMode(&value), E_UNEXPECTED);
}

}  // namespace

TEST(AnalogDeviceControl, ColourControlsKeepTheirRangesAndRefuseWhatTheCardLacks) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  const struct {
    LONG property;
    HRESULT range;
    LONG minimum, maximum, defaultValue;
  } cases[] = {
      {VideoProcAmp_Brightness, S_OK, 0, 255, 128}, {VideoProcAmp_Contrast, S_OK, 0, 255, 128},
      {VideoProcAmp_Hue, S_OK, -180, 180, 0},       {VideoProcAmp_Saturation, S_OK, 0, 255, 128},
      {VideoProcAmp_Sharpness, S_OK, 0, 15, 8},     {VideoProcAmp_Gamma, E_PROP_ID_UNSUPPORTED, 0, 0, 0},
      {VideoProcAmp_Gain, S_OK, 0, 255, 0},         {-1, E_PROP_ID_UNSUPPORTED, 0, 0, 0},
      {10, E_PROP_ID_UNSUPPORTED, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.property);
    LONG minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0, value = -7;
    ASSERT_EQ(c->GetColorControlRange(k.property, &minimum, &maximum, &step, &defaultValue, &flags), k.range);
    if (k.range != S_OK) {
      EXPECT_EQ(c->SetColorControlValues(k.property, 0, VideoProcAmp_Flags_Manual), k.range);
      EXPECT_EQ(c->GetColorControlValues(k.property, &value, &flags), k.range);
      continue;
    }
    EXPECT_EQ(minimum, k.minimum);
    EXPECT_EQ(maximum, k.maximum);
    EXPECT_EQ(defaultValue, k.defaultValue);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
    ASSERT_EQ(c->GetColorControlValues(k.property, &value, &flags), S_OK);
    EXPECT_EQ(value, k.defaultValue);
    // Either end is taken; one past it, or an automatic mode, is refused and keeps the value.
    ASSERT_EQ(c->SetColorControlValues(k.property, k.maximum, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(c->SetColorControlValues(k.property, k.maximum + 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(c->SetColorControlValues(k.property, k.minimum - 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(c->SetColorControlValues(k.property, k.minimum, VideoProcAmp_Flags_Auto), E_INVALIDARG);
    ASSERT_EQ(c->GetColorControlValues(k.property, &value, &flags), S_OK);
    EXPECT_EQ(value, k.maximum);
  }
  LONG value = 0;
  EXPECT_EQ(c->GetColorControlValues(VideoProcAmp_Brightness, &value, nullptr), E_POINTER);
  // A new initialisation starts from the defaults again.
  ASSERT_EQ(r.control->HWInitEx("virtual", r.filters.capture.Get(), nullptr, nullptr, nullptr, nullptr), S_OK);
  LONG flags = 0;
  ASSERT_EQ(c->GetColorControlValues(VideoProcAmp_Contrast, &value, &flags), S_OK);
  EXPECT_EQ(value, 128);
  r.control->HWUnInit();
  EXPECT_EQ(c->SetColorControlValues(VideoProcAmp_Contrast, 1, VideoProcAmp_Flags_Manual), E_UNEXPECTED);
}

TEST(AnalogDeviceControl, MuteIsTheCardsOwnSwitch) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  LONG mute = -1;
  ASSERT_EQ(c->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 0);
  ASSERT_EQ(c->SetMute(3), S_OK);  // bit 0 is the switch
  ASSERT_EQ(c->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 1);
  ASSERT_EQ(c->SetMute(2), S_OK);
  ASSERT_EQ(c->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 0);
  EXPECT_EQ(c->GetMute(nullptr), E_POINTER);
}
