// ALSA capture devices over a fake ALSA: listed in the audio input category by card and device
// name, their pin offering what the device takes, the graph library's format set-up (match,
// fall back, rewrite) on that pin, streaming with times, and an unplugged device.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "platform/analog/calsacapture.h"
#include "platform/analog/tests/audio_setup.h"
#include "platform/analog/tests/capture_run.h"
#include "platform/com/combase.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/recording_renderer.h"

namespace {

// A stream that never runs dry: a read fills the whole buffer at once, until the flag it shares
// with FakeAlsa turns it into -ENODEV. The flag is held by pointer, so a test can unplug the
// device while the stream is open, and FakeAlsa has to outlive its streams.
class FakeStream : public AlsaStream {
 public:
  explicit FakeStream(bool* unplugged) : unplugged_(unplugged) {}
  long Read(BYTE* buffer, unsigned long frames, int) override {
    if (*unplugged_) return -ENODEV;
    // Four bytes a frame fits 16-bit stereo only, the format the streaming test opens.
    std::memset(buffer, 0x11, frames * 4);
    return static_cast<long>(frames);
  }

 private:
  bool* unplugged_;
};

class FakeAlsa : public AlsaSystem {
 public:
  std::vector<AlsaCaptureInfo> devices;
  bool unplugged = false;
  std::vector<std::string> opened;
  std::vector<AlsaCaptureInfo> CaptureDevices() override { return devices; }
  std::unique_ptr<AlsaStream> Open(const std::string& pcm, DWORD rate, WORD bits, WORD channels) override {
    // Logged before the unplugged check, so a refused open is recorded too. An entry reads "hw:1,0
    // 48000/16/2": device, rate, bits, channels.
    opened.push_back(pcm + " " + std::to_string(rate) + "/" + std::to_string(bits) + "/" + std::to_string(channels));
    if (unplugged) return nullptr;
    return std::make_unique<FakeStream>(&unplugged);
  }
};

AlsaCaptureInfo UsbAudio() {
  AlsaCaptureInfo info;
  info.pcm = "hw:1,0";
  info.cardName = "USB Audio Device";
  info.deviceName = "USB Audio";
  info.cardId = "Device";
  info.minRate = 8000;
  info.maxRate = 48000;
  info.minChannels = 1;
  info.maxChannels = 2;
  return info;
}

// The opposite of UsbAudio: one channel, 8-bit only and a narrower rate range, so the format test
// can ask for a depth and a channel count it lacks.
AlsaCaptureInfo EightBitMono() {
  AlsaCaptureInfo info;
  info.pcm = "hw:2,0";
  info.cardName = "Old Card";
  info.deviceName = "Line";
  info.cardId = "Old";
  info.minRate = 22050;
  info.maxRate = 44100;
  info.minChannels = info.maxChannels = 1;
  info.takes8Bit = true;
  info.takes16Bit = false;
  return info;
}

// The code under test reaches ALSA through the installed system, so the fake goes in before each
// test body and comes out in TearDown, while the `alsa` member still exists.
struct AlsaFixture : testing::Test {
  void SetUp() override { InstallAlsaSystem(&alsa); }
  void TearDown() override { InstallAlsaSystem(nullptr); }
  FakeAlsa alsa;
};

using AlsaCapture = AlsaFixture;

TEST_F(AlsaCapture, DevicesAreListedByCardAndDeviceName) {
  alsa.devices = {UsbAudio(), EightBitMono()};
  RegisterAlsaDevices();
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)), S_OK);
  ComPtr<IEnumMoniker> monikers;
  ASSERT_EQ(devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &monikers, 0), S_OK);
  std::vector<std::u16string> names;
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT v;
    VariantInit(&v);
    bag->Read(u"FriendlyName", &v, nullptr);
    names.emplace_back(v.bstrVal);
    VariantClear(&v);
  }
  // Searched for rather than compared by position, so other entries in the category and their
  // order do not matter. The expected name is the card name, a colon and the device name.
  EXPECT_NE(std::find(names.begin(), names.end(), u"USB Audio Device: USB Audio"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), u"Old Card: Line"), names.end());
}

// Each case starts from a new filter, asks for a format and reads back what the pin then holds.
// Alignment is channels * bits / 8 and the byte rate is alignment * rate: mono 16-bit at 37800
// gives 2 and 75600. A refused request must leave a valid format in place: after 96000 Hz is
// turned down the byte rate is 192000, which is 48000 * 4.
TEST_F(AlsaCapture, FormatSetUpMatchesFallsBackAndRewrites) {
  const struct {
    const char* what;
    AlsaCaptureInfo device;
    WORD channels;
    DWORD rate;
    WORD bits;
    HRESULT result;
    WORD gotBits, align;
    DWORD byteRate;
  } cases[] = {
      {"match", UsbAudio(), 2, 44100, 16, S_OK, 16, 4, 176400},
      {"fallback keeps the device's depth", EightBitMono(), 1, 44100, 16, S_OK, 8, 1, 44100},
      {"rewrite derives the alignment", UsbAudio(), 1, 37800, 16, S_OK, 16, 2, 75600},
      {"rewrite refused: too many channels", EightBitMono(), 2, 22050, 8, E_FAIL, 8, 1, 44100},
      {"rewrite refused: rate out of range", UsbAudio(), 2, 96000, 16, E_FAIL, 16, 4, 192000},
  };
  for (const auto& c : cases) {
    ComPtr<IBaseFilter> filter = CreateAlsaCaptureFilter(c.device);
    ComPtr<IPin> pin;
    ASSERT_EQ(filter->FindPin(u"Capture", &pin), S_OK);
    EXPECT_EQ(SetAudioPinFormat(pin.Get(), c.channels, c.rate, c.bits), c.result) << c.what;
    ComPtr<IAMStreamConfig> config;
    pin->QueryInterface(IID_PPV_ARGS(&config));
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    EXPECT_EQ(wfx->wBitsPerSample, c.gotBits) << c.what;
    EXPECT_EQ(wfx->nBlockAlign, c.align) << c.what;
    EXPECT_EQ(wfx->nAvgBytesPerSec, c.byteRate) << c.what;
    // GetFormat hands the caller an allocated media type, and `wfx` points into it, so it is freed
    // only after the last check.
    DeleteMediaType(mt);
  }
}

TEST_F(AlsaCapture, StreamsTimedPcmAndEndsWithAnErrorWhenUnplugged) {
  ComPtr<IBaseFilter> filter = CreateAlsaCaptureFilter(UsbAudio());
  CaptureRun run;
  ASSERT_EQ(run.Start(filter.Get(), u"USB Audio"), S_OK);
  ASSERT_TRUE(run.renderer->WaitForSamples(5));
  EXPECT_EQ(alsa.opened.front(), "hw:1,0 48000/16/2");
  EXPECT_EQ(run.renderer->Events()[0].bytes.size(), 960u * 4);  // 20 ms of 48 kHz stereo
  alsa.unplugged = true;
  // The next Read returns -ENODEV; the stream must then both end at the renderer and report an
  // error abort, and stopping the graph afterwards must still succeed.
  ASSERT_TRUE(run.renderer->WaitForEnd());
  EXPECT_TRUE(run.WaitForErrorAbort());
  EXPECT_EQ(run.Stop(), S_OK);
}

}  // namespace
