// A DVD's MPEG and linear PCM sound played: the navigator's sound pin, connected for AC-3, takes
// each title's coding on its way to the maker's audio decoder, whose PCM matches ffmpeg's decode
// of the same title's VOB file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/dvd_interfaces.h"
#include "platform/dshow/dvdnav/dvd_navigator.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/dshow/testing/test_support.h"

namespace fs = std::filesystem;

namespace dvd_sound_test {

const fs::path kSoundDisc = fs::path(CORVEXA_SAMPLE_DISCS) / "dvd_sound";

// 16-bit stereo samples, interleaved.
std::vector<int16_t> Samples(const std::vector<BYTE>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return out;
}

// ffmpeg's decode of a VOB file's sound, as 48 kHz 16-bit stereo.
std::vector<int16_t> FfmpegSound(const fs::path& vob) {
  std::vector<BYTE> bytes;
  const std::string command =
      "ffmpeg -v error -i '" + vob.string() + "' -map 0:a:0 -f s16le -ac 2 -ar 48000 -";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  BYTE chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  pclose(pipe);
  return Samples(bytes);
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// The mean difference of `ours` against `theirs` over `count` samples, at the best stereo-frame
// offset within one MPEG audio frame either way (where each decode starts may differ by a frame).
double BestMeanDifference(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs, size_t count) {
  double best = 1e9;
  for (long shift = -1152; shift <= 1152; ++shift) {
    const long offset = 2 * shift;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
      const long j = static_cast<long>(i) + 2400 + offset;  // past the first frames either way
      const size_t k = i + 2400;
      if (j < 0 || static_cast<size_t>(j) >= theirs.size() || k >= ours.size()) break;
      sum += std::abs(ours[k] - theirs[static_cast<size_t>(j)]);
      ++n;
    }
    if (n == count) best = std::min(best, sum / static_cast<double>(n));
  }
  return best;
}

struct TitleRow {
  ULONG title;
  const char* vob;
  const char* coding;
};
constexpr TitleRow kTitles[] = {
    {1, "VTS_01_1.VOB", "MPEG layer II"},
    {2, "VTS_02_1.VOB", "linear PCM"},
};

TEST(DvdSound, MpegAndLinearPcmTitlesPlayThroughTheAudioDecoderAsFfmpegDecodesThem) {
  ASSERT_TRUE(fs::exists(kSoundDisc / "VIDEO_TS" / "VIDEO_TS.IFO"));
  ASSERT_GE(RegisterDecoderFilters(), 0);
  ASSERT_EQ(RegisterDvdNavigatorClass(), S_OK);
  for (const TitleRow& row : kTitles) {
    SCOPED_TRACE(row.coding);
    const std::vector<int16_t> theirs = FfmpegSound(kSoundDisc / "VIDEO_TS" / row.vob);
    ASSERT_GT(theirs.size(), 48000u * 2 * 2);

    ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
    graph->SetSyncSource(nullptr);  // unpaced
    ComPtr<IBaseFilter> navigator;
    navigator.Attach(CreateDvdNavigator());
    ASSERT_TRUE(navigator);
    ASSERT_EQ(graph->AddFilter(navigator.Get(), u"DVD Navigator"), S_OK);
    ComPtr<IBaseFilter> decoder;
    ASSERT_GE(CoCreateInstance(CLSID_CorvexaAudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&decoder)), 0);
    ASSERT_EQ(graph->AddFilter(decoder.Get(), u"Audio Decoder"), S_OK);
    dshow_testing::RecordingRenderer* sound = dshow_testing::AddRecordingRenderer(graph.Get(), u"Sound");
    ComPtr<IPin> audio;
    ASSERT_EQ(navigator->FindPin(u"Audio", &audio), S_OK);
    auto* filter = static_cast<CAvDecoderFilter*>(decoder.Get());
    ASSERT_EQ(graph->ConnectDirect(audio.Get(), filter->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(filter->GetPin(1), sound->Pin(), nullptr), S_OK);

    ComPtr<IDvdControl2> control;
    ASSERT_EQ(navigator->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control)), S_OK);
    const std::string folder = kSoundDisc.string();
    ASSERT_EQ(control->SetDVDDirectory(std::u16string(folder.begin(), folder.end()).c_str()), S_OK);
    ASSERT_EQ(control->PlayTitle(row.title, 0, nullptr), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    const size_t wanted = 48000 * 4 * 2;  // two seconds
    EXPECT_TRUE(sound->WaitForBytes(wanted));
    graph->Stop();

    const std::vector<int16_t> ours = Samples(sound->AllBytes());
    ASSERT_GE(ours.size(), wanted / 2);
    // Sound, not silence: a full-scale-ish tone as in ffmpeg's decode.
    const double level = Rms(ours, 4800, 48000);
    EXPECT_GT(level, 1000.0);
    EXPECT_NEAR(level, Rms(theirs, 4800, 48000), Rms(theirs, 4800, 48000) * 0.05);
    // The same samples: within a few steps where a decoder rounds differently.
    EXPECT_LT(BestMeanDifference(ours, theirs, 48000), 8.0);
  }
}

}  // namespace dvd_sound_test
