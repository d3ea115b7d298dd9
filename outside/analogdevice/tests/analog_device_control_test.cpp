// The device-API object's analog control methods over the virtual card's four filters: each
// call reaches the card, results come back unchanged, and nothing works before HWInitEx.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/call_token.h"
#include "platform/win32/clock.h"

#include "outside/analogdevice/analog_device_control.h"
#include "platform/analog/canalogcontrols.h"

namespace {

// A control over the built-in virtual card, initialised with all four filters. The test keeps the
// card as well, to check behind the control's back what reached it. The constructor uses EXPECT
// because a fatal gtest assertion cannot be used in a constructor.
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
  // Declared last, so it is destroyed first, while the filters and the card are still held here.
  ComPtr<CAnalogDeviceControl> control;
};

// Takes one call from each group (tuner, property set, crossbar, decoder, mute), as each group
// tests a different pointer or state.
TEST(AnalogDeviceControl, NothingWorksBeforeTheFiltersAreGiven) {
  auto control = MakeComObject<CAnalogDeviceControl>();
  LONG value = 0, other = 0;
  EXPECT_EQ(control->SetTunerChannel(3), E_UNEXPECTED);
  EXPECT_EQ(control->GetFrequency(&value), E_UNEXPECTED);
  EXPECT_EQ(control->SetInputSource(kInputSourceTuner, 1), E_UNEXPECTED);
  EXPECT_EQ(control->GetDecoderTVFormat(&value), E_UNEXPECTED);
  EXPECT_EQ(control->GetInputSource(&value, &other), E_UNEXPECTED);
  // A reserved slot answers the same with or without filters.
  EXPECT_EQ(control->Reserved10(), E_NOTIMPL);
  EXPECT_EQ(control->SetMute(1), E_UNEXPECTED);
  // The capture filter is the one argument HWInitEx insists on.
  EXPECT_EQ(control->HWInitEx("x", nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

// -1 steps to the next mode on the air (mono, stereo, language A on the virtual card) and round.
TEST(AnalogDeviceControl, NextTVAudioModeCyclesWhatTheBroadcastOffers) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  // The modes on offer depend on the channel: 3 carries three of them, while 5, used at the end,
  // carries none.
  ASSERT_EQ(c->SetTunerChannel(3), S_OK);
  LONG available = 0, mode = 0;
  ASSERT_EQ(c->GetAvailableTVAudioModes(&available), S_OK);
  ASSERT_EQ(available, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A);
  ASSERT_EQ(c->SetTVAudioMode(AMTVAUDIO_MODE_MONO), S_OK);
  // Four steps from mono show both the moves upward, which skip the unused bits between stereo and
  // language A, and the turn from the last mode back to the first.
  for (LONG expected : {AMTVAUDIO_MODE_STEREO, AMTVAUDIO_MODE_LANG_A, AMTVAUDIO_MODE_MONO, AMTVAUDIO_MODE_STEREO}) {
    ASSERT_EQ(c->SetTVAudioMode(-1), S_OK);
    ASSERT_EQ(c->GetTVAudioMode(&mode), S_OK);
    EXPECT_EQ(mode, expected);
  }
  // A mode set by hand that is not on the air (language B) steps back to the first.
  ASSERT_EQ(c->SetTVAudioMode(AMTVAUDIO_MODE_LANG_B), S_OK);
  // Language B is a higher bit than anything on offer, so the search above it finds nothing and
  // the lowest mode is taken.
  ASSERT_EQ(c->SetTVAudioMode(-1), S_OK);
  ASSERT_EQ(c->GetTVAudioMode(&mode), S_OK);
  EXPECT_EQ(mode, AMTVAUDIO_MODE_MONO);
  // Nothing on the air: nothing to switch to.
  ASSERT_EQ(c->SetTunerChannel(5), S_OK);
  // The channel change itself succeeds; it is the empty set of modes that makes the step fail.
  EXPECT_EQ(c->SetTVAudioMode(-1), E_FAIL);
}

// What a sweep reported through its call token.
struct Heard {
  // Events in the order of arrival, each as event number and two values, so that a test can check
  // the sequence as well as the contents.
  std::vector<std::array<INT, 3>> events;
  // Static because the call token takes a plain function and a context pointer; the context
  // carries the object.
  static void Note(INT event, INT value1, INT value2, void* context) {
    static_cast<Heard*>(context)->events.push_back({event, value1, value2});
  }
  // Keeps only the carrier events (1003), as pairs of frequency in kHz and stereo flag.
  std::vector<std::pair<INT, INT>> Found() const {
    std::vector<std::pair<INT, INT>> found;
    for (const auto& e : events)
      if (e[0] == 1003) found.emplace_back(e[1], e[2]);
    return found;
  }
};

// Builds a card from pairs of channel number and kHz, and of station kHz and stereo flag. A
// channel at 0 kHz has a number but no carrier. With lockMs left at 0 a test needs no thread to
// move the clock.
AnalogCard CardWith(std::vector<std::pair<LONG, uint32_t>> channels, std::vector<std::pair<uint32_t, bool>> stations,
                    uint32_t lockMs = 0) {
  AnalogCard card;
  card.name = u"Sweep";
  card.lockMs = lockMs;
  for (auto [number, khz] : channels) card.channels.push_back({number, khz, 0, 1000, nullptr});
  for (auto [khz, stereo] : stations) card.radio.push_back({khz, 440, stereo, nullptr});
  return card;
}

// The same set-up as Rig, but over a card the test describes itself, so the carriers on the band
// are known exactly.
struct SweepRig {
  explicit SweepRig(AnalogCard analog) {
    card = std::make_shared<VirtualAnalogCard>(std::move(analog));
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

// The TV sweep reports each carrier once at its own frequency, whether it sits on the coarse
// grid or between two of its points, and numbers its progress 1 to 100 in order.
TEST(AnalogDeviceSweep, FindsEachTvCarrierOnceAtItsFrequency) {
  // 55250 on the grid; 61400 between points; 67250 and 67750 so close their ranges touch.
  SweepRig r(CardWith({{2, 55250}, {3, 61400}, {4, 67250}, {8, 67750}, {5, 0}, {7, 175250}, {69, 801250}}, {}));
  ComPtr<IFreqScanAPI> scan;
  // Goes through QueryInterface as a client would, which also checks that the object answers for
  // the scan interface.
  ASSERT_EQ(r.control->QueryInterface(IID_IFreqScanAPI, reinterpret_cast<void**>(&scan)), S_OK);
  Heard heard;
  ScopedCallToken token(&Heard::Note, &heard);
  // The sweep runs on this thread and returns when it is over, so the events are complete on the
  // next line.
  ASSERT_EQ(scan->AllFreqScan(token.Token(), 1, 0), S_OK);
  ASSERT_FALSE(heard.events.empty());
  EXPECT_EQ(heard.events.front()[0], 1001);
  // 61400 lies between grid points: 61250 is 150 kHz off and reads 40, 61500 is 100 off and reads
  // 60, so the fine search runs around 61500 from 61275 in steps of 25 and meets 61400 exactly.
  // 67250 and 67750 stay apart because 67500 is 250 kHz from both and reads 0, which ends the
  // first run. Channel 5, at 0 kHz, must not appear.
  const std::vector<std::pair<INT, INT>> expected = {{55250, 0}, {61400, 0}, {67250, 0}, {67750, 0}, {175250, 0}, {801250, 0}};
  EXPECT_EQ(heard.Found(), expected);
  // Zero is never reported, since the sweep sends a percentage only when it differs from the last
  // one, and that starts at 0.
  INT last = 0;
  for (const auto& e : heard.events)
    if (e[0] == 1002) {
      EXPECT_GT(e[1], last);
      last = e[1];
    }
  // The TV band is a whole number of coarse steps, 914000 / 250 = 3656, so the last point is the
  // top of the band, at 100 percent.
  EXPECT_EQ(last, 100);
}

// FM within the range given: stations named by their own frequency, stereo told from mono,
// one outside the range not heard.
TEST(AnalogDeviceSweep, FmSweepKeepsToItsRangeAndTellsStereoFromMono) {
  SweepRig r(CardWith({}, {{87600, true}, {98150, false}, {104000, true}}));
  ComPtr<IFMScanRange> range;
  ASSERT_EQ(r.control->QueryInterface(IID_IFMScanRange, reinterpret_cast<void**>(&range)), S_OK);
  // Limits the wrong way round are refused and not stored.
  EXPECT_EQ(range->SetFMScanRange(100000, 90000), E_INVALIDARG);
  ASSERT_EQ(range->SetFMScanRange(87500, 100000), S_OK);
  // Has to come before the sweep, which reads the mode once at its start to choose band and step.
  ASSERT_EQ(r.control->SetTunerMode(AMTUNER_MODE_FM_RADIO), S_OK);
  Heard heard;
  ScopedCallToken token(&Heard::Note, &heard);
  ASSERT_EQ(r.control->AllFreqScan(token.Token(), 1, 0), S_OK);
  // 98150 is off the 100 kHz grid and is met by the 10 kHz steps of the fine search. 104000 is
  // within the FM band but above the limit of 100000 set here.
  const std::vector<std::pair<INT, INT>> expected = {{87600, 1}, {98150, 0}};
  EXPECT_EQ(heard.Found(), expected);
}

// A stop from another thread ends the sweep early, answered S_FALSE; the card's settling time
// runs on the clock, so a sweep over a slow tuner still finds its carrier.
TEST(AnalogDeviceSweep, StopEndsTheSweepAndASlowTunerIsWaitedFor) {
  // With this clock in place the tuner's settling time passes only as the test advances it, so the
  // sweep needs the driver thread below to get on.
  VirtualClock clock;
  // Two carriers far apart: the stop comes after the first, so the second must be missing from the
  // first sweep and present in the next. The tuner takes 30 ms to settle, well under the 2000 ms
  // after which a point counts as empty.
  SweepRig r(CardWith({{2, 55250}, {60, 747250}}, {}, 30));
  std::atomic<bool> sweeping{true};
  // Drives the clock while the sweep waits on it.
  std::thread driver([&] {
    // The flag is atomic because the test thread clears it while this loop reads it.
    while (sweeping) {
      clock.Advance(5);
      std::this_thread::yield();
    }
  });
  // Listens to the sweep and stops it from another thread at the first carrier.
  struct Stopper {
    CAnalogDeviceControl* control;
    std::vector<INT> found;
    static void Note(INT event, INT value1, INT, void* context) {
      auto* self = static_cast<Stopper*>(context);
      // Progress events must not stop the sweep, or it would end before any carrier was found. The
      // join below does not block the sweep for long, because AllFreqScan(0, 0, 0) only sets a
      // flag and returns; a call that waited for the sweep's end would never come back from here.
      if (event != 1003) return;
      self->found.push_back(value1);
      // Stopped from elsewhere once the first carrier is in.
      std::thread([c = self->control] { c->AllFreqScan(0, 0, 0); }).join();
    }
  } stopper{r.control.Get(), {}};
  ScopedCallToken token(&Stopper::Note, &stopper);
  // S_FALSE tells a stopped sweep from a finished one.
  EXPECT_EQ(r.control->AllFreqScan(token.Token(), 1, 0), S_FALSE);
  // The driver goes on until the sweep has returned; without it the sweep's waits on the clock
  // would not end.
  sweeping = false;
  driver.join();
  EXPECT_EQ(stopper.found, std::vector<INT>{55250});
  // A second sweep starts afresh.
  Heard heard;
  ScopedCallToken again(&Heard::Note, &heard);
  // Set before the second driver starts, or its loop would end at once.
  sweeping = true;
  std::thread driver2([&] {
    while (sweeping) {
      clock.Advance(5);
      std::this_thread::yield();
    }
  });
  // The stop flag is cleared at the start of each sweep, so the earlier stop does not carry over.
  EXPECT_EQ(r.control->AllFreqScan(again.Token(), 1, 0), S_OK);
  sweeping = false;
  driver2.join();
  const std::vector<std::pair<INT, INT>> expected = {{55250, 0}, {747250, 0}};
  EXPECT_EQ(heard.Found(), expected);
}

// The signal falls off across the capture range: full on the carrier, none at its edge.
TEST(AnalogDeviceSweep, StrengthFallsOffAcrossTheCaptureRange) {
  // The expected strengths fall in a straight line to nothing at 250 kHz: 50 kHz off gives 80, 125
  // gives 50 and 240 gives 4. The sweep leans on this: with 250 kHz steps no carrier is more than
  // 125 kHz from a grid point.
  SweepRig r(CardWith({{3, 61250}}, {}));
  ComPtr<IKsPropertySet> properties;
  // Strength is not offered by the control's public methods, so it is read from the tuner filter
  // itself.
  ASSERT_EQ(r.filters.tvTuner->QueryInterface(IID_PPV_ARGS(&properties)), S_OK);
  constexpr std::array<std::pair<LONG, ULONG>, 6> kCases = {
      {{61250, 100}, {61300, 80}, {61200, 80}, {61375, 50}, {61490, 4}, {61500, 0}}};
  for (auto [khz, strength] : kCases) {
    ASSERT_EQ(r.control->SetTunerFrequency(khz), S_OK);
    KSPROPERTY_TUNER_STATUS_S status{};
    DWORD returned = 0;
    ASSERT_EQ(properties->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, nullptr, 0, &status, sizeof status, &returned), S_OK);
    EXPECT_EQ(status.SignalStrength, strength) << khz;
    // The status counts in Hz, the control in kHz.
    EXPECT_EQ(status.CurrentFrequency, static_cast<ULONG>(khz) * 1000);
    LONG present = 0;
    ASSERT_EQ(r.control->GetSignalPresent(0, &present), S_OK);
    // Presence and strength must agree at every point, because the sweep uses presence instead
    // when a tuner cannot tell its strength.
    EXPECT_EQ(present != 0, strength != 0) << khz;
  }
}

TEST(AnalogDeviceControl, TuningCallsReachTheCard) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  LONG a = 0, b = 0;
  ASSERT_EQ(c->SetTunerChannel(4), S_OK);
  // Read from the card, not through the control, to show that the call got there; the next check
  // reads the same value back through the property set.
  EXPECT_EQ(r.card->FrequencyKHz(), 67250u);
  ASSERT_EQ(c->GetFrequency(&a), S_OK);
  EXPECT_EQ(a, 67250);
  ASSERT_EQ(c->SetTunerFrequency(55250), S_OK);  // channel 2's carrier
  ASSERT_EQ(c->GetTunerChannel(&a, &b), S_OK);
  // Tuning by frequency is reflected in the channel number, though the two go through different
  // interfaces.
  EXPECT_EQ(a, 2);
  // Refused by the control's own range check: the TV band starts at 44000 kHz.
  EXPECT_EQ(c->SetTunerFrequency(20000), E_INVALIDARG);  // below the band
  ASSERT_EQ(c->GetSignalPresent(0, &a), S_OK);
  EXPECT_EQ(a, AMTUNER_SIGNALPRESENT);
  ASSERT_EQ(c->SetTunerChannel(5), S_OK);  // no frequency there
  ASSERT_EQ(c->GetSignalPresent(0, &a), S_OK);
  EXPECT_EQ(a, AMTUNER_NOSIGNAL);
  // This refusal is the tuner's; the control passes the number on unchecked. The range read next
  // is 2 to 6.
  EXPECT_EQ(c->SetTunerChannel(42), E_INVALIDARG);
  ASSERT_EQ(c->GetTunerChannelMinMax(&a, &b), S_OK);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 6);
  ASSERT_EQ(c->SetTunerCountryCode(44), S_OK);
  ASSERT_EQ(c->GetTunerCountryCode(&a), S_OK);
  EXPECT_EQ(a, 44);
  // Input 0 is the one GetTunerType reads.
  ASSERT_EQ(c->SetTunerInputType(0, TunerInputAntenna), S_OK);
  ASSERT_EQ(c->GetTunerType(&a), S_OK);
  EXPECT_EQ(a, TunerInputAntenna);
}

TEST(AnalogDeviceControl, InputSourcesByConnectorTypeAndFmRadio) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  // The rows run in order on one card, and the order matters. The last two columns give the card's
  // state after the call, so the refused rows at the end expect what the accepted tuner row before
  // them left: tuner input, radio off.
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
    // An accepted source must read back as the same pair, FM included, although FM and the tuner
    // share a crossbar pin.
    if (k.result == S_OK) {
      LONG type = 0, index = -1;
      ASSERT_EQ(c->GetInputSource(&type, &index), S_OK);
      EXPECT_EQ(type, k.type);
      EXPECT_EQ(index, k.index);
    }
  }
  // The radio counts as one source because the tuner offers the mode, not because of a pin.
  const LONG counts[][2] = {{kInputSourceTuner, 1}, {kInputSourceComposite, 1}, {kInputSourceSVideo, 2}, {kInputSourceFmRadio, 1}};
  for (const auto& k : counts) {
    // Starts at a value no count can have, so a call that wrote nothing would show.
    LONG count = -1;
    ASSERT_EQ(c->GetInputSourceCount(k[0], &count), S_OK);
    EXPECT_EQ(count, k[1]) << k[0];
  }
  // In radio mode the band is FM's.
  c->SetInputSource(kInputSourceFmRadio, 1);
  LONG low = 0, high = 0;
  ASSERT_EQ(c->GetTunerFrequencyMinMax(&low, &high), S_OK);
  // The TV band would start at 44000, so this value shows that the mode was taken into account.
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
  // Set through the property set and read through IAMTVTuner, so this also shows that both lead to
  // the same tuner.
  ASSERT_EQ(c->GetTunerTVFormat(&value), S_OK);
  EXPECT_EQ(value, AnalogVideo_NTSC_M);
  // The decoder's own refusal, handed back unchanged.
  EXPECT_EQ(c->SetDecoderTVFormat(0), E_INVALIDARG);
  ASSERT_EQ(c->GetDecoderHLocked(&value), S_OK);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(c->SetTVAudioMode(AMTVAUDIO_MODE_LANG_A), S_OK);
  ASSERT_EQ(c->GetTVAudioMode(&value), S_OK);
  EXPECT_EQ(value, AMTVAUDIO_MODE_LANG_A);
  ASSERT_EQ(c->GetHardwareSupportedTVAudioModes(&value), S_OK);
  // Tests one bit only, as the hardware may support further modes.
  EXPECT_NE(value & AMTVAUDIO_MODE_STEREO, 0);
  EXPECT_EQ(r.control->HWUnInit(), S_OK);
  // The same call worked a few lines up; what changed is that HWUnInit let the sound interface go.
  EXPECT_EQ(c->GetTVAudioMode(&value), E_UNEXPECTED);
}

}  // namespace

// Gamma is a valid number the card has no control for, while -1 and 10 lie just outside the ten
// properties; all three must be refused alike by range, getter and setter.
TEST(AnalogDeviceControl, ColourControlsKeepTheirRangesAndRefuseWhatTheCardLacks) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  const struct {
    LONG property;
    // The result expected of all three calls for this property.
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
    // Still the maximum set above, so none of the three refused calls changed it.
    EXPECT_EQ(value, k.maximum);
  }
  LONG value = 0;
  EXPECT_EQ(c->GetColorControlValues(VideoProcAmp_Brightness, &value, nullptr), E_POINTER);
  // A new initialisation starts from the defaults again.
  ASSERT_EQ(r.control->HWInitEx("virtual", r.filters.capture.Get(), nullptr, nullptr, nullptr, nullptr), S_OK);
  LONG flags = 0;
  ASSERT_EQ(c->GetColorControlValues(VideoProcAmp_Contrast, &value, &flags), S_OK);
  // The loop left contrast at 255, so 128 can only come from the new initialisation.
  EXPECT_EQ(value, 128);
  r.control->HWUnInit();
  // 1 is within the contrast range; the refusal comes from the missing decoder, which is tested
  // first.
  EXPECT_EQ(c->SetColorControlValues(VideoProcAmp_Contrast, 1, VideoProcAmp_Flags_Manual), E_UNEXPECTED);
}

TEST(AnalogDeviceControl, MuteIsTheCardsOwnSwitch) {
  Rig r;
  IAnalogDeviceControl* c = r.control.Get();
  LONG mute = -1;
  ASSERT_EQ(c->GetMute(&mute), S_OK);
  // Read into a variable that held -1, so the 0 was written by the call.
  EXPECT_EQ(mute, 0);
  ASSERT_EQ(c->SetMute(3), S_OK);  // bit 0 is the switch
  ASSERT_EQ(c->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 1);
  // A value other than 0 with bit 0 clear switches the sound back on.
  ASSERT_EQ(c->SetMute(2), S_OK);
  ASSERT_EQ(c->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 0);
  EXPECT_EQ(c->GetMute(nullptr), E_POINTER);
}
