// AC-3 reaches the multiplexer as it comes (no part encodes it) and leaves the program stream
// bit for bit: ffmpeg makes the frames, ffmpeg takes them out again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interfaces/recording_filters.h"
#include "outside/encoders/recording_media_types.h"
#include "outside/encoders/tests/probe.h"
#include "outside/encoders/testing/graph_helpers.h"
#include "outside/encoders/testing/mpeg_record_chain.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/win32/utf.h"

namespace {

using namespace recording_testing;
using namespace recording_chain;

constexpr GUID kAc3SourceClass{0x4A61C2D0, 0x1E5B, 0x4F7C, {0x9D, 0x02, 0x7B, 0x33, 0xE1, 0x48, 0x6A, 0x15}};
// 24000 bytes a second for 0.032 s gives 768. Both constants hold only for the rates in the ffmpeg
// command below.
constexpr size_t kFrameBytes = 768;  // 192 kbit/s at 48 kHz
constexpr int64_t kFrameTime = 320000;  // 1536 samples at 48 kHz, in 100 ns

// Pushes whole AC-3 frames with their times, as a digital tuner's demultiplexer would.
class Ac3Source final : public CSource {
 public:
  Ac3Source(std::vector<BYTE> frames, HRESULT* phr);
  std::vector<BYTE> frames;
};

// Delivers one AC-3 frame per sample. The position is a frame index, from which both the byte
// offset and the time stamps follow.
class Ac3Stream final : public CSourceStream {
 public:
  Ac3Stream(HRESULT* phr, Ac3Source* parent) : CSourceStream("Ac3Stream", phr, parent, u"Out"), m_parent(parent) {}
  HRESULT OnThreadStartPlay() override {
    // Each start of the stream begins at the first frame again.
    m_next = 0;
    return S_OK;
  }
  // Offers one fixed type, matching what ffmpeg is told to make: two channels, 48 kHz, 192 kbit/s.
  // A change to the command has to be repeated here and in the frame constants.
  HRESULT GetMediaType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    std::memset(wf, 0, sizeof *wf);
    wf->wFormatTag = kWaveFormatAc3;
    wf->nChannels = 2;
    wf->nSamplesPerSec = 48000;
    wf->nAvgBytesPerSec = 192000 / 8;
    wf->nBlockAlign = 1;
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    ALLOCATOR_PROPERTIES want = *props, actual{};
    want.cBuffers = 4;
    // One buffer holds exactly one frame, which is what FillBuffer copies.
    want.cbBuffer = kFrameBytes;
    return alloc->SetProperties(&want, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    size_t at = m_next * kFrameBytes;
    // Ends the stream when no whole frame is left; a partial tail would not be sent.
    if (at + kFrameBytes > m_parent->frames.size()) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, m_parent->frames.data() + at, kFrameBytes);
    sample->SetActualDataLength(kFrameBytes);
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(m_next) * kFrameTime, stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++m_next;
    return S_OK;
  }

 private:
  // Plain pointer without a reference: the filter owns this pin and so outlives it.
  Ac3Source* m_parent;
  size_t m_next = 0;
};

Ac3Source::Ac3Source(std::vector<BYTE> bytes, HRESULT* phr)
    : CSource("Ac3Source", nullptr, kAc3SourceClass, phr), frames(std::move(bytes)) {
  new Ac3Stream(phr, this);  // the pin registers itself with the filter, which owns it
}

TEST(Ac3Passthrough, FramesLeaveTheProgramStreamAsTheyCame) {
  std::filesystem::path made = Folder() / "tone.ac3";
  ASSERT_EQ(0, std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 "
                            "-ac 2 -ar 48000 -c:a ac3 -b:a 192k -f ac3 '" + made.string() + "'").c_str()));
  std::vector<BYTE> frames = ReadFile(made);
  // Guards against an empty or cut-off file, with which the final comparison would prove little.
  // Two seconds at 32 ms a frame come to about 62 frames.
  ASSERT_GT(frames.size(), 10 * kFrameBytes);
  // Cuts any partial frame off the end, so that the comparison covers just what the source sends.
  frames.resize(frames.size() / kFrameBytes * kFrameBytes);
  // Finding the AC-3 sync bytes at each 768-byte step confirms that all frames have the assumed
  // size.
  for (size_t at = 0; at < frames.size(); at += kFrameBytes) ASSERT_TRUE(frames[at] == 0x0B && frames[at + 1] == 0x77);

  CoInitialize(nullptr);
  ASSERT_EQ(S_OK, RegisterStockClassObjects());
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.GetAddressOf())));
  MpegRecordParams params = MpegRecordTemplate(kFormatDvd);
  // Picks a video length that matches the sound, rounded down to whole frames: 63 AC-3 frames last
  // 20160000 units, which is 60 pictures at 30000/1001.
  const int64_t videoFrames = static_cast<int64_t>(frames.size() / kFrameBytes) * kFrameTime * 30000 / 1001 / 10000000;
  HRESULT hr = S_OK;
  ComPtr<IPin> picture, cardSound;
  ASSERT_EQ(S_OK, AddAnalogRecordSource(graph.Get(), SourceFormatFor(params, videoFrames), picture.GetAddressOf(),
                                        cardSound.GetAddressOf()));
  // The source gets its own copy of the frames, and the test keeps the original to compare with at
  // the end.
  ComPtr<Ac3Source> sound(new Ac3Source(frames, &hr));
  graph->AddFilter(sound.Get(), u"AC-3");
  ComPtr<IPin> muxOut;
  // The null audio pin leaves the card's sound out of the chain, so the multiplexer's audio input
  // stays free for the AC-3 source.
  ASSERT_EQ(S_OK, ConnectMpegEncoderMux(graph.Get(), picture.Get(), nullptr, muxOut.GetAddressOf(), params));
  PIN_INFO info{};
  ASSERT_EQ(S_OK, muxOut->QueryPinInfo(&info));
  ComPtr<IBaseFilter> mux;
  // QueryPinInfo returns the filter with a reference already added; Attach takes that one over,
  // where a plain assignment would add another and leak it.
  mux.Attach(info.pFilter);
  // Input 1 is the one after the video. ConnectDirect lets no other filter in between, so the
  // frames reach the multiplexer unencoded.
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(sound.Get(), PINDIR_OUTPUT, 0).Get(), PinOf(mux.Get(), PINDIR_INPUT, 1).Get(),
                                       nullptr));
  ComPtr<IBaseFilter> writer;
  ASSERT_EQ(S_OK, CreateFilter(CLSID_FileWriter, writer.GetAddressOf()));
  auto sink = Query<IFileSinkFilter2>(writer.Get());
  std::filesystem::path file = Folder() / "ac3.mpg";
  // Overwrite mode replaces a file left by an earlier run.
  sink->SetMode(AM_FILE_OVERWRITE);
  ASSERT_EQ(S_OK, sink->SetFileName(Utf8ToUtf16(file.string()).c_str(), nullptr));
  graph->AddFilter(writer.Get(), u"File writer");
  ASSERT_EQ(S_OK, graph->ConnectDirect(muxOut.Get(), PinOf(writer.Get(), PINDIR_INPUT, 0).Get(), nullptr));
  auto control = Query<IMediaControl>(graph.Get());
  auto events = Query<IMediaEvent>(graph.Get());
  ASSERT_EQ(S_OK, control->Run());
  LONG code = 0;
  // Waits up to 60 seconds. The call also succeeds when the graph ends through an error, so the
  // event code is checked separately.
  ASSERT_EQ(S_OK, events->WaitForCompletion(60000, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  // Stops the graph before the file is probed, so that nothing is still writing to it.
  control->Stop();

  Probe probe = ProbeFile(file);
  EXPECT_EQ("mpeg2video", probe.video["codec_name"]);
  EXPECT_EQ("ac3", probe.audio["codec_name"]);
  EXPECT_EQ(48000, Number(probe.audio, "sample_rate"));
  EXPECT_EQ(2, Number(probe.audio, "channels"));
  std::filesystem::path back = Folder() / "back.ac3";
  // Stream copy takes the audio out without decoding it, so a difference in the bytes comes from
  // the multiplexing and not from a new encode.
  ASSERT_EQ(0, std::system(("ffmpeg -hide_banner -loglevel error -y -i '" + file.string() +
                            "' -map 0:a -c copy -f ac3 '" + back.string() + "'").c_str()));
  // Compares length and content, so a lost or repeated frame fails as well as a changed byte.
  EXPECT_TRUE(frames == ReadFile(back)) << "AC-3 frames changed on the way";
}

}  // namespace
