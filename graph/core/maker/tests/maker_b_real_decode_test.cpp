// The catalogue's operations on the real filters, continued: the V-Chip decoder of kbxvchipd on
// the virtual channel's XDS, the H.264 decoder's picture opened by gdk-pixbuf, and the Wave Effect
// on a sine through both roads.
#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "graph/core/cbasegraph.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/dshow/testing/pcm_source.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/caption_script.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/csmarttee.h"
#include "platform/analog/cvbicodec.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "graph/core/maker/tests/maker_b_real.h"

namespace fs = std::filesystem;

namespace {

using maker_b_real::kHome;
using maker_b_real::MakerReal;

// ---- the V-Chip decoder of kbxvchipd ----

using RegisterFunction = HRESULT (*)();

// Loads the V-Chip module and calls its exported registration functions by name. RTLD_NOW resolves
// every symbol at once, so a missing dependency shows as a null handle here and not as a crash at
// a later call. Nothing in the struct closes the handle, so it keeps the module mapped while
// objects made from it are in use.
struct VChipModule {
  void* handle = dlopen(KBXVCHIPD_PATH, RTLD_NOW | RTLD_LOCAL);
  HRESULT Register(bool on) {
    // A symbol the module doesn't export gives a null pointer and so E_FAIL. The handle has to be
    // checked before this is called, because glibc takes a null handle as the default search
    // scope.
    auto f = reinterpret_cast<RegisterFunction>(dlsym(handle, on ? "DllRegisterServer" : "DllUnregisterServer"));
    return f ? f() : E_FAIL;
  }
};

// Collects what the decoder's rating callback reports. The lock is there because a report can
// arrive on a streaming thread while the test's own thread reads the list.
struct Ratings {
  std::mutex lock;
  std::vector<std::array<INT, 3>> seen;
  // Static, so that it fits a plain function pointer; the instance comes back through the context
  // given at registration. The context is used at once, so it must point to a live Ratings
  // whenever a report can arrive.
  static INT Changed(INT* system, INT* level, INT* attributes, void* context) {
    auto* self = static_cast<Ratings*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->seen.push_back({*system, *level, *attributes});
    return 0;
  }
};

// Goes through the decoder's whole life: absent, registered, created, connected behind the virtual
// card, run until a rating arrives, reset, released and unregistered.
TEST_F(MakerReal, VChipDecoderOfTheModuleReportsTheChannelsAdvisory) {
  // Not registered: no decoder, and every operation fails.
  EXPECT_NE(filters.CreateVChipDecoder(), S_OK);
  INT system = 0, level = 0, attributes = 0;
  EXPECT_EQ(filters.ResetVChipRating(), E_FAIL);
  EXPECT_EQ(filters.GetVChipRating(&system, &level, &attributes), E_FAIL);
  EXPECT_EQ(filters.SetVChipRatingCallback(&Ratings::Changed, nullptr), E_FAIL);

  // Registration has to come before the second CreateVChipDecoder; the same call failed above only
  // because the class wasn't registered yet.
  VChipModule module;
  ASSERT_NE(module.handle, nullptr) << dlerror();
  ASSERT_EQ(module.Register(true), S_OK);
  ASSERT_EQ(filters.CreateVChipDecoder(), S_OK);

  AnalogCard card = BuiltInAnalogCard();
  // Unpaced, the card isn't held to real time, so the rating can arrive well before the polling
  // loop below gives up.
  card.paced = false;
  auto script = CaptionScript::Parse("rating TV-14 V\nloop 2\n", nullptr);
  ASSERT_TRUE(script);
  // Each channel gets its own copy of the script, so the rating is there whichever channel the
  // card is tuned to.
  for (auto& channel : card.channels) channel.script = std::make_shared<const CaptionScript>(*script);
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
  ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(std::make_shared<VirtualAnalogCard>(card));
  ComPtr<IBaseFilter> codec, tee;
  ASSERT_EQ(CoCreateInstance(CLSID_VBICodec, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&codec)), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tee)), S_OK);
  // This is a second reference beside the one the catalogue holds; both are given up at the end,
  // before the module is unregistered.
  auto vchip = filters.GetVChipDecoder();
  graph->AddFilter(capture.Get(), u"Capture");
  graph->AddFilter(codec.Get(), u"VBI Codec");
  graph->AddFilter(tee.Get(), u"Smart Tee(VChip)");
  graph->AddFilter(vchip.Get(), CCorvexaFilters::GetVChipDecoderName());
  // The analog graph's plan: a Smart Tee on the XDS pin, its second output straight to the
  // decoder's first input.
  ComPtr<IPin> vbi, vbiIn, xds;
  capture->FindPin(u"VBI", &vbi);
  codec->FindPin(u"VBI", &vbiIn);
  codec->FindPin(u"XDS", &xds);
  ASSERT_EQ(graph->ConnectDirect(vbi.Get(), vbiIn.Get(), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(xds.Get(), CBaseGraph::GetInPin(tee.Get(), 0), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(CBaseGraph::GetOutPin(tee.Get(), 1), CBaseGraph::GetInPin(vchip.Get(), 0), nullptr),
            S_OK);

  Ratings ratings;
  // Set before Run, so the first rating can't pass before there is a callback to report it to.
  ASSERT_EQ(filters.SetVChipRatingCallback(&Ratings::Changed, &ratings), S_OK);
  auto control = graph.As<IMediaControl>();
  ASSERT_EQ(control->Run(), S_OK);
  // 255 is the system value of an unrated decoder, as the read after the reset below shows. The
  // loop polls until it changes; 2000 tries of 5 ms bound the wait, and a rating that never comes
  // fails the comparison with 1 instead of hanging the test.
  system = 255;
  for (int tries = 0; tries < 2000 && system == 255; ++tries) {  // at most 10 s
    Sleep(5);
    filters.GetVChipRating(&system, &level, &attributes);
  }
  control->Stop();
  EXPECT_EQ(system, 1);
  EXPECT_EQ(level, 5);           // TV-14
  EXPECT_EQ(attributes, 0x04);   // V
  {
    std::lock_guard<std::mutex> guard(ratings.lock);
    // Has to stop the test when the list is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(ratings.seen.empty());
    // Only the last report is compared, so earlier ones may differ. The parentheses around the
    // array keep the commas in its braces from splitting the macro's arguments.
    EXPECT_EQ(ratings.seen.back(), (std::array<INT, 3>{1, 5, 0x04}));
  }
  // Resetting after Stop means no sample still streaming can put a new rating between the reset
  // and the read that expects 255, 255, 0.
  EXPECT_EQ(filters.ResetVChipRating(), S_OK);
  EXPECT_EQ(filters.GetVChipRating(&system, &level, &attributes), S_OK);
  EXPECT_EQ((std::array<INT, 3>{system, level, attributes}), (std::array<INT, 3>{255, 255, 0}));
  EXPECT_EQ(filters.GetVChipRating(nullptr, &level, &attributes), E_POINTER);

  // The order matters: the decoder leaves the graph, then the local reference goes, then the
  // catalogue's, and only then is the class unregistered.
  graph->RemoveFilter(vchip.Get());
  vchip = nullptr;
  filters.ReleaseVChipDecoder();
  ASSERT_EQ(module.Register(false), S_OK);
}

// ---- the H.264 decoder's picture and hardware switch ----

std::vector<BYTE> VideoFormatBlock(int width, int height) {
  // Only the bytes before dwSequenceHeader are filled in, and the sequence header's length stays
  // zero, so the block describes the picture without carrying any stream headers. The frame time
  // is in units of 100 ns: 400000 is 40 ms, the 25 pictures a second of the clip below.
  std::vector<BYTE> block(sizeof(MPEG2VIDEOINFO), 0);
  MPEG2VIDEOINFO info{};
  info.hdr.rcSource = {0, 0, width, height};
  info.hdr.AvgTimePerFrame = 400000;
  info.hdr.dwPictAspectRatioX = 4;
  info.hdr.dwPictAspectRatioY = 3;
  info.hdr.bmiHeader.biSize = 40;
  info.hdr.bmiHeader.biWidth = width;
  info.hdr.bmiHeader.biHeight = height;
  std::memcpy(block.data(), &info, offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
  return block;
}

// Encodes a one-second test clip, plays it through source, demultiplexer, decoder and null
// renderer, then asks the catalogue for the decoder's picture and lets an independent BMP reader
// judge it.
TEST_F(MakerReal, H264DecoderPictureIsABitmapThatGdkPixbufOpens) {
  const fs::path ts = kHome / "h264.ts";
  // Needs an ffmpeg with libx264 on the path. The -y lets a rerun overwrite the clip, and a
  // non-zero exit status ends the test here.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=1:size=320x240:rate=25 "
                         "-c:v libx264 -preset ultrafast -f mpegts '" + ts.string() + "'").c_str()),
            0);
  ASSERT_EQ(filters.CreateH264Decoder(), S_OK);
  auto decoder = filters.GetH264Decoder();
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<CFilePushSource>();
  ASSERT_EQ(source->Load(Utf8ToUtf16(ts.string()).c_str()), S_OK);
  auto demux = MakeObject<CMpeg2Demultiplexer>();
  auto renderer = MakeObject<CNullRenderer>();
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(demux.Get(), u"Demux");
  graph->AddFilter(decoder.Get(), CCorvexaFilters::GetH264DecoderName());
  graph->AddFilter(renderer.Get(), u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr), S_OK);
  // The demultiplexer's video pin doesn't exist until it is created with a media type, so the
  // H.264 type is put together first.
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_DTV_H264);
  const auto block = VideoFormatBlock(320, 240);
  mt.SetFormatType(&FORMAT_MPEG2Video);
  mt.SetFormat(block.data(), ULONG(block.size()));
  ComPtr<IPin> pin;
  std::u16string name = u"Video";
  // The call takes a writable string pointer, which is why the name sits in a string object and
  // isn't passed as a literal.
  ASSERT_EQ(demux->CreateOutputPin(&mt, name.data(), &pin), S_OK);
  ComPtr<IMPEG2PIDMap> map;
  ASSERT_EQ(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)), S_OK);
  ULONG pid = 0x100;  // ffmpeg's first elementary stream
  // The new pin delivers nothing until a packet identifier is mapped to it, so this comes before
  // the run.
  ASSERT_EQ(map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM), S_OK);
  ASSERT_EQ(graph->ConnectDirect(pin.Get(), CBaseGraph::GetInPin(decoder.Get(), 0), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(CBaseGraph::GetOutPin(decoder.Get(), 0), renderer->GetPin(0), nullptr), S_OK);

  // The switch is tested with 7 to show that the value is reduced to 1. It is read first from the
  // decoder's own interface and then through the catalogue, so a setter and getter that were wrong
  // in the same way would still be caught.
  EXPECT_EQ(filters.SetH264DecoderDXVA(7), S_OK);
  ComPtr<IH264DecoderSettings> settings;
  ASSERT_EQ(decoder->QueryInterface(IID_IH264DecoderSettings, reinterpret_cast<void**>(settings.GetAddressOf())), S_OK);
  LONG setting = 0, flag = 0;
  EXPECT_EQ(settings->GetSetting(16, &setting), S_OK);
  EXPECT_EQ(setting, 1) << "any non-zero flag sends 1";
  EXPECT_EQ(filters.GetH264DecoderDXVA(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  // Leaves the switch at 0, so the run below decodes with it off.
  EXPECT_EQ(filters.SetH264DecoderDXVA(0), S_OK);
  EXPECT_EQ(filters.GetH264DecoderDXVA(&flag), S_OK);
  EXPECT_EQ(flag, 0);

  RunToCompletion(graph.Get());
  BYTE* image = nullptr;
  ASSERT_EQ(filters.GetH264DecoderImage(&image, 2500), S_OK);
  ASSERT_NE(image, nullptr);
  DWORD size = 0;
  // The call returns no length, so it is taken from the BMP file header, whose bytes 2 to 5 hold
  // the file size. The copy avoids reading a DWORD from an address that isn't aligned for one.
  std::memcpy(&size, image + 2, 4);
  GError* error = nullptr;
  // Naming the type limits the loader to BMP, so a picture in another format would be refused and
  // not silently recognised.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(gdk_pixbuf_loader_write(loader, image, size, &error));
  // Closing tells the loader that no more data follows, which is when a truncated picture is
  // reported as an error.
  EXPECT_TRUE(gdk_pixbuf_loader_close(loader, &error));
  // The picture belongs to the loader, so it isn't released by itself, and the loader must outlive
  // the size checks.
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(picture), 320);
  EXPECT_EQ(gdk_pixbuf_get_height(picture), 240);
  g_object_unref(loader);
  // The caller owns the image and gives it back to the COM task allocator.
  CoTaskMemFree(image);
  EXPECT_EQ(filters.GetH264DecoderImage(nullptr, 0), E_POINTER);
}

// ---- the Wave Effect on real audio, both roads ----

std::vector<int16_t> Sine(int frequency) {
  // Makes half a second of stereo 16-bit sound at 48 kHz: 24000 frames, so 48000 samples in 96000
  // bytes. If the file can't be read the result is empty.
  const fs::path path = kHome / ("sine" + std::to_string(frequency) + ".raw");
  std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) +
               ":sample_rate=48000:duration=0.5 -ac 2 -f s16le '" + path.string() + "'").c_str());
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // Integer division drops an odd last byte, so the copy below never reads past the bytes.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

double Rms(const std::vector<int16_t>& s) {
  // Only the second half counts, which keeps the start of a run, where filters are still settling,
  // out of the level. For 48000 samples it sums 24000 to 47999 and divides by 24000. An empty
  // input would give 0 / 0, so callers check for it first.
  double sum = 0;
  for (size_t i = s.size() / 2; i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(s.size() - s.size() / 2));
}

// Runs every test twice, the parameter choosing the road by which the catalogue talks to the Wave
// Effect: true restricts it to the property interface.
class WaveEffectRoads : public MakerReal, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa\\Wave Effect", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry value has to be written before the effect is created and is deleted straight
    // after, so the choice doesn't carry over into later tests.
    const DWORD propertyOnly = GetParam() ? 1 : 0;
    RegSetValueExW(key, u"PropertyInterfaceOnly", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&propertyOnly), 4);
    ASSERT_EQ(filters.CreateWaveEffect(), S_OK);
    RegDeleteValueW(key, u"PropertyInterfaceOnly");
    RegCloseKey(key);
  }

  // Plays the input through a new graph and returns all samples the renderer received, joined in
  // order. The effect is the fixture's single instance, so volume, mute and equaliser settings
  // last from one call to the next.
  std::vector<int16_t> Play(const std::vector<int16_t>& input) {
    HRESULT hr = S_OK;
    // The rate and channel count must match what Sine produces; the samples themselves don't carry
    // them.
    ComPtr<PcmSource> source(new PcmSource(input, 48000, 2, &hr));
    auto renderer = MakeObject<CapturingRenderer>();
    auto graph = MakeObject<CFilterGraph>();
    auto effect = filters.GetWaveEffect();
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(effect.Get(), CCorvexaFilters::GetWaveEffectName());
    graph->AddFilter(renderer.Get(), u"Renderer");
    EXPECT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), CBaseGraph::GetInPin(effect.Get(), 0), nullptr), S_OK);
    EXPECT_EQ(graph->ConnectDirect(CBaseGraph::GetOutPin(effect.Get(), 0), PinAt(renderer.Get(), 0), nullptr), S_OK);
    RunToCompletion(graph.Get());
    // Frees the effect from this graph, so that the next call can add it to a new one.
    graph->RemoveFilter(effect.Get());
    std::vector<int16_t> out;
    for (const auto& s : renderer->samples) {
      const auto* p = reinterpret_cast<const int16_t*>(s.bytes.data());
      out.insert(out.end(), p, p + s.bytes.size() / 2);
    }
    return out;
  }
};

// Compares the level after the effect with the level before it. The steps share one effect, so
// each builds on the settings the previous one left.
TEST_P(WaveEffectRoads, SpectrumMuteVolumeAndEqualiserWorkOnASine) {
  const auto sine = Sine(1000);
  ASSERT_FALSE(sine.empty());
  const double in = Rms(sine);

  ASSERT_EQ(filters.SetWaveEffectSpectrumState(1), S_OK);
  LONG on = 0;
  EXPECT_EQ(filters.GetWaveEffectSpectrumState(&on), S_OK);
  EXPECT_EQ(on, 1);
  EXPECT_NEAR(Rms(Play(sine)) / in, 1.0, 0.001);
  // 128 values over 0..24 kHz: 1 kHz falls in band 5.
  LONG spectrum[128] = {};
  // Each value covers 24000 / 128 = 187.5 Hz, and 1000 / 187.5 = 5.33, hence index 5.
  EXPECT_EQ(filters.GetWaveEffectSpectrum(spectrum, 128), S_OK);
  EXPECT_EQ(std::max_element(spectrum, spectrum + 128) - spectrum, 5);

  // The volume is linear in amplitude: 50 of 100 halves the level.
  EXPECT_EQ(filters.SetWaveEffectVolume(50), S_OK);
  EXPECT_NEAR(Rms(Play(sine)) / in, 0.5, 0.01);
  EXPECT_EQ(filters.SetWaveEffectMute(1), S_OK);
  const auto muted = Play(sine);
  EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](int16_t v) { return v == 0; }));
  // Muting must not overwrite the volume: 50 is still read back while the output is silent.
  LONG mute = 0, volume = 0;
  EXPECT_EQ(filters.GetWaveEffectMute(&mute), S_OK);
  EXPECT_EQ(filters.GetWaveEffectVolume(&volume), S_OK);
  EXPECT_EQ(mute, 1);
  EXPECT_EQ(volume, 50);
  EXPECT_EQ(filters.SetWaveEffectMute(0), S_OK);
  // Back to full volume, or the equaliser's gain below would be measured on a halved signal.
  EXPECT_EQ(filters.SetWaveEffectVolume(100), S_OK);

  float gains[10] = {};
  // The gain is in decibels: 12 dB is 10^(12/20) = 3.98 times the amplitude, the ratio expected
  // below.
  gains[5] = 12;
  EXPECT_EQ(filters.SetWaveEffectEqualizer(1, gains), S_OK);
  EXPECT_NEAR(Rms(Play(sine)) / in, 3.98, 0.1);
  LONG enabled = 0;
  float read[10] = {};
  EXPECT_EQ(filters.GetWaveEffectEqualizer(&enabled, read), S_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(read[5], 12.0f);
}

// Adds up the sizes of the blocks the data callback is given and keeps the last channel count,
// under a lock because blocks can come on a streaming thread.
struct Blocks {
  std::mutex lock;
  size_t bytes = 0;
  LONG_PTR channels = 0;
  static INT Block(LONG_PTR channels, LONG_PTR, LONG_PTR, const BYTE*, LONG size, LONG_PTR, LONG_PTR, void* context) {
    auto* self = static_cast<Blocks*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->bytes += size_t(size);
    self->channels = channels;
    return 1;
  }
};

TEST_P(WaveEffectRoads, DataCallbackGetsEveryBlock) {
  const auto sine = Sine(1000);
  Blocks blocks;
  ASSERT_EQ(filters.SetWaveEffectDataCallback(&Blocks::Block, &blocks), S_OK);
  Play(sine);
  // Two bytes a sample: 48000 samples must add up to 96000 bytes, so a block dropped or delivered
  // twice changes the total.
  EXPECT_EQ(blocks.bytes, sine.size() * 2);
  EXPECT_EQ(blocks.channels, 2);
}

// The generator gives each road a readable name in the test's title instead of an index.
INSTANTIATE_TEST_SUITE_P(Roads, WaveEffectRoads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PropertyOnly" : "Dedicated"; });

}  // namespace
