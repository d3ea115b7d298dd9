// Audio capture devices and the format set-up: device lists through the system device
// enumerator, each fallback step on a scripted pin, and the virtual analog card's audio pin.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

#include "graph/core/audio_device.h"
#include "graph/core/audio_encoder_filters.h"
#include "graph/core/tests/scripted_audio_pin.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/analog_devices.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/testing/process_home.h"

namespace {

// One scripted pin, one request and the format expected at the front of the pin's list afterwards.
// A nonzero byteRate selects the call that can also match by byte rate.
struct StepCase {
  const char* name;
  std::vector<WAVEFORMATEX> offered;
  bool acceptsAny;
  WORD channels;
  DWORD rate;
  DWORD byteRate;
  WORD bits;
  HRESULT result;
  WAVEFORMATEX firstAfter;
};

TEST(AudioFormatSetUp, EachStepOnAScriptedPin) {
  WAVEFORMATEX rewritten = Pcm(2, 22050, 16);
  // The first two rows expect the format offered second to end up first. The two rewrite rows ask
  // for the same thing and differ in whether the pin accepts formats it did not offer; when it
  // does not, the result is E_FAIL and the list keeps its first entry. In the last row 9 channels,
  // 1 Hz and 99 bits match nothing, so 64000 bytes a second (32000 * 2 channels * 1 byte) must
  // decide.
  const StepCase cases[] = {
      {"exact match", {Pcm(1, 44100, 16), Pcm(2, 48000, 16)}, false, 2, 48000, 0, 16, S_OK, Pcm(2, 48000, 16)},
      {"rate and channels, other bits", {Pcm(1, 44100, 16), Pcm(2, 48000, 8)}, false, 2, 48000, 0, 16, S_OK,
       Pcm(2, 48000, 8)},
      {"rewrite step", {Pcm(1, 44100, 8)}, true, 2, 22050, 0, 16, S_OK, rewritten},
      {"rewrite refused", {Pcm(1, 44100, 8)}, false, 2, 22050, 0, 16, E_FAIL, Pcm(1, 44100, 8)},
      {"byte rate alone", {Pcm(1, 44100, 16), Pcm(2, 32000, 8)}, false, 9, 1, 64000, 99, S_OK, Pcm(2, 32000, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* filter = new ScriptedAudioFilter;
    // The raw pointer is used to script the pin; this reference keeps the filter alive until the
    // iteration ends.
    ComPtr<IBaseFilter> hold(static_cast<IBaseFilter*>(filter));
    filter->Pin()->formats = c.offered;
    filter->Pin()->acceptsAny = c.acceptsAny;
    // The two calls take rate, bits and channels in different orders, which is easy to mix up when
    // adding a case.
    HRESULT hr = c.byteRate ? SetAudioPinFormatEx(filter->Pin(), c.channels, c.rate, c.byteRate, c.bits)
                            : SetAudioPinFormat(filter->Pin(), c.rate, c.bits, c.channels);
    EXPECT_EQ(hr, c.result);
    const WAVEFORMATEX& first = filter->Pin()->formats.front();
    EXPECT_EQ(first.nChannels, c.firstAfter.nChannels);
    EXPECT_EQ(first.nSamplesPerSec, c.firstAfter.nSamplesPerSec);
    EXPECT_EQ(first.wBitsPerSample, c.firstAfter.wBitsPerSample);
    // In the rewrite row a stereo 16-bit frame is 4 bytes, so 22050 Hz must come out as 88200
    // bytes a second and not keep the rate of the offered mono 8-bit format.
    EXPECT_EQ(first.nAvgBytesPerSec, c.firstAfter.nAvgBytesPerSec);
    EXPECT_EQ(first.nBlockAlign, c.firstAfter.nBlockAlign);  // the rewrite keeps it consistent
  }
}

TEST(AudioFormatSetUp, CapabilitiesListWaveTypesAndNeedStreamConfig) {
  auto* filter = new ScriptedAudioFilter;
  ComPtr<IBaseFilter> hold(static_cast<IBaseFilter*>(filter));
  filter->Pin()->formats = {Pcm(2, 48000, 16), Pcm(1, 8000, 8)};
  std::vector<AudioFormatRecord> caps;
  EXPECT_EQ(ListAudioCaps(filter->Pin(), &caps), S_OK);
  ASSERT_EQ(caps.size(), 2u);
  // The second record is checked because its values differ from the first in rate, bits and
  // channels, which shows that order and fields are both kept.
  EXPECT_EQ(caps[1].sampleRate, 8000u);
  EXPECT_EQ(caps[1].bitsPerSample, 8);
  EXPECT_EQ(caps[1].channels, 1);
  ComPtr<IPin> pin;
  EXPECT_EQ(GetAudioCapturePin(hold.Get(), &pin), S_OK);  // no capture category: the second pass
  // From here the pin offers no IAMStreamConfig, so the formats still scripted on it must not be
  // listed.
  filter->Pin()->withConfig = false;
  std::vector<WAVEFORMATEX> formats;
  EXPECT_EQ(ListAudioFormats(filter->Pin(), &formats), E_NOINTERFACE);
  EXPECT_TRUE(formats.empty());
}

// Provides three scripted capture devices next to the built-in virtual card. One scripted name and
// the card's own name carry the maker's name in different letter case, which the listing test
// relies on.
class AudioDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessHome("graph-audio-test");
    RegisterStockClassObjects();
    RegisterDeviceEnumClassObject();
    cards_ = RegisterAnalogDevices({BuiltInAnalogCard()});
    // Each activation creates a new filter with one 48000 Hz stereo 16-bit format, so a format set
    // through one binding does not carry over to the next.
    auto scripted = [](const char16_t* name) {
      return DeviceEntry{name, std::u16string(u"scripted:") + name, [](REFIID riid, void** ppv) {
                           auto* filter = new ScriptedAudioFilter;
                           filter->Pin()->formats = {Pcm(2, 48000, 16)};
                           return filter->NonDelegatingQueryInterface(riid, ppv);
                         }};
    };
    // The helper is captured by value because the source is called after SetUp has returned.
    cookie_ = RegisterDeviceSource(CLSID_AudioInputDeviceCategory, [scripted] {
      return std::vector<DeviceEntry>{scripted(u"USB Mic"), scripted(u"CorVeXa Line"), scripted(u"Line In")};
    });
  }
  // Withdrawing the source keeps these devices out of the next test, which registers its own.
  void TearDown() override { RevokeDeviceSource(cookie_); }
  std::vector<std::shared_ptr<VirtualAnalogCard>> cards_;
  DWORD cookie_ = 0;
};

TEST_F(AudioDevices, MakerDevicesAreLeftOutButBindByExactName) {
  CAudioDevice devices;
  std::vector<std::u16string> names;
  devices.GetDeviceNames(&names);
  // "CorVeXa Line" and the virtual card are registered but not listed.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"USB Mic", u"Line In"}));
  EXPECT_TRUE(devices.IsNull());

  struct Case {
    int position;
    HRESULT result;
    const char16_t* bound;
  };
  // Positions count from 1 over the listed names: 2 is "Line In", though it was registered third,
  // and 0 and 3 lie just outside the range.
  for (const Case c : {Case{2, S_OK, u"Line In"}, Case{1, S_OK, u"USB Mic"}, Case{0, E_INVALIDARG, u""},
                       Case{3, E_INVALIDARG, u""}}) {
    EXPECT_EQ(devices.SelectDeviceByIndex(c.position), c.result) << c.position;
    if (c.result == S_OK) {
      EXPECT_EQ(devices.GetDeviceName(), c.bound);
    }
  }
  // Leaving a device out of the list does not stop it from being bound by name.
  EXPECT_EQ(devices.SelectDevice(u"CorVeXa Line"), S_OK);
  EXPECT_EQ(devices.GetDeviceName(), u"CorVeXa Line");
  EXPECT_EQ(devices.SelectDevice(u"corvexa line"), E_FAIL);  // exact, letter case included
  // A failed selection also drops the device bound before it.
  EXPECT_TRUE(devices.IsNull());
  EXPECT_EQ(devices.SelectDeviceA("Corvexa Virtual Analog TV Audio"), S_OK);
  EXPECT_EQ(devices.SetAudioFormat(48000, 16, 2), S_OK);
  std::vector<AudioFormatRecord> caps;
  EXPECT_EQ(devices.GetAudioCapsList(&caps), S_OK);
  EXPECT_FALSE(caps.empty());
}

// Asks for three formats in turn on the same pin and reads each one back through the pin's stream
// configuration, so the check does not rest on the return code alone.
TEST_F(AudioDevices, VirtualCardAudioPinTakesTheFormatAsked) {
  CAudioDevice devices;
  ASSERT_EQ(devices.SelectDevice(u"Corvexa Virtual Analog TV Audio"), S_OK);
  ComPtr<IBaseFilter> filter;
  devices.GetFilter(&filter);
  ComPtr<IPin> pin;
  ASSERT_EQ(GetAudioCapturePin(filter.Get(), &pin), S_OK);
  ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)), S_OK);
  struct Case {
    DWORD rate;
    WORD bits;
    WORD channels;
  };
  for (const Case c : {Case{48000, 16, 2}, Case{32000, 16, 2}, Case{22050, 16, 1}}) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(SetAudioPinFormat(pin.Get(), c.rate, c.bits, c.channels), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    // Has to stop the test on failure, as the returned type is dereferenced next.
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, c.rate);
    EXPECT_EQ(wave->nChannels, c.channels);
    EXPECT_EQ(wave->wBitsPerSample, c.bits);
    // For 48000 Hz stereo 16-bit this is 192000, and for 22050 Hz mono 16-bit 44100.
    EXPECT_EQ(wave->nAvgBytesPerSec, c.rate * c.channels * c.bits / 8);
    // GetFormat hands over an allocated media type that the caller must free, once per pass.
    DeleteMediaType(type);
  }
}

}  // namespace

namespace {

// Provides three scripted compressors with the same three formats. The last one lacks a stream
// configuration, so the tests can compare a compressor that lists formats with one that cannot.
class AudioEncoders : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessHome("graph-encoder-test");
    RegisterDeviceEnumClassObject();
    auto scripted = [](const char16_t* name, bool withConfig) {
      return DeviceEntry{name, std::u16string(u"scripted:") + name, [withConfig](REFIID riid, void** ppv) {
                           auto* filter = new ScriptedAudioFilter;
                           filter->Pin()->formats = {Pcm(2, 48000, 16), Pcm(2, 44100, 16), Pcm(1, 32000, 16)};
                           filter->Pin()->withConfig = withConfig;
                           return filter->NonDelegatingQueryInterface(riid, ppv);
                         }};
    };
    cookie_ = RegisterDeviceSource(CLSID_AudioCompressorCategory, [scripted] {
      return std::vector<DeviceEntry>{scripted(u"MPEG Layer-2 Encoder", true), scripted(u"Corvexa AAC Encoder", true),
                                      scripted(u"Plain Encoder", false)};
    });
  }
  void TearDown() override { RevokeDeviceSource(cookie_); }
  DWORD cookie_ = 0;
};

// A compressor whose property bag cannot be read is not listed, so it does not count for a
// choice by position either: the last listed position binds the last listed compressor.
TEST_F(AudioEncoders, PositionCountsOnlyListedCompressors) {
  // A second source in the same category adds its entries after the fixture's three, which is why
  // the late entry is expected last.
  const DWORD more = RegisterDeviceSource(CLSID_AudioCompressorCategory, [] {
    auto make = [](REFIID riid, void** ppv) {
      auto* filter = new ScriptedAudioFilter;
      filter->Pin()->formats = {Pcm(2, 48000, 16)};
      return filter->NonDelegatingQueryInterface(riid, ppv);
    };
    // The damaged entry's factory works; the E_FAIL in its last field is what keeps it off the
    // list.
    return std::vector<DeviceEntry>{DeviceEntry{u"Damaged Encoder", u"scripted:damaged", make, E_FAIL},
                                    DeviceEntry{u"Late Encoder", u"scripted:late", make}};
  });
  CAudioEncoderFilters encoders;
  std::vector<std::u16string> names;
  encoders.GetEncoderNames(&names);
  ASSERT_EQ(names.back(), u"Late Encoder");
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Damaged Encoder"), 0);
  // Four names are listed, so this asks for position 4. If the damaged entry were counted,
  // position 4 would be that one and "Late Encoder" would be 5.
  EXPECT_EQ(encoders.SelectEncoderByIndex(static_cast<int>(names.size())), S_OK);
  EXPECT_EQ(encoders.GetEncoderName(), u"Late Encoder");
  RevokeDeviceSource(more);
}

TEST_F(AudioEncoders, ListsEveryCompressorAndBindsByNameOrPosition) {
  CAudioEncoderFilters encoders;
  std::vector<std::u16string> names;
  encoders.GetEncoderNames(&names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"MPEG Layer-2 Encoder", u"Corvexa AAC Encoder", u"Plain Encoder"}));
  std::vector<CAudioEncoderFilters::NameRecord> records;
  encoders.GetEncoderNameRecords(&records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(std::u16string(records[2].data()), u"Plain Encoder");
  // "Plain Encoder" has 13 characters, so index 13 is its terminator; index 127 shows that the
  // rest of the record is zeroed too.
  EXPECT_EQ(records[2][13], 0);
  EXPECT_EQ(records[2][127], 0);

  std::vector<WAVEFORMATEX> formats;
  EXPECT_EQ(encoders.GetOutputFormatList(&formats), E_POINTER);  // nothing bound
  // Three compressors are listed, so 4 is the first position past the end.
  EXPECT_EQ(encoders.SelectEncoderByIndex(4), E_INVALIDARG);
  EXPECT_EQ(encoders.SelectEncoderByIndex(2), S_OK);
  EXPECT_EQ(encoders.GetEncoderName(), u"Corvexa AAC Encoder");
  EXPECT_EQ(encoders.GetOutputFormatList(&formats), S_OK);
  EXPECT_EQ(formats.size(), 3u);
  // By byte rate alone: 32000 Hz mono 16-bit is 64000 bytes a second.
  EXPECT_EQ(encoders.SetOutputFormatEx(0, 0, 0, 64000), S_OK);
  std::vector<AudioFormatRecord> caps;
  EXPECT_EQ(encoders.GetOutputCapsList(&caps), S_OK);
  ASSERT_FALSE(caps.empty());
  EXPECT_EQ(caps[0].sampleRate, 32000u);

  EXPECT_EQ(encoders.SelectEncoderA("Plain Encoder"), S_OK);
  // This differs from ListAudioFormats on a bare pin, which returns E_NOINTERFACE in the same
  // situation.
  EXPECT_EQ(encoders.GetOutputFormatList(&formats), S_OK);  // no stream configuration: empty, still S_OK
  // The vector still held three formats from the earlier call, so this also shows that the output
  // is cleared.
  EXPECT_TRUE(formats.empty());
  EXPECT_EQ(encoders.SelectEncoder(u"plain encoder"), E_FAIL);
  // As with the capture devices, a name that differs in letter case fails and leaves nothing
  // bound.
  EXPECT_TRUE(encoders.IsNull());
}

}  // namespace
