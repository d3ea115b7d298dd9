// The catalogue on real streams: an MPEG recording of the virtual analog card made only through
// the catalogue (ffprobe reads every part), snapshots that gdk-pixbuf opens, the pause, the audio
// mixer and the down-scaler on the media that pass them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "graph/core/cbasegraph.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/encoders/testing/mpeg_record_chain.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/analog/analog_devices.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/test_signal.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

// The static runs its initialiser once, so the folder is made and the variables are set on the
// first call, and later calls just return the path. SetUpTestSuite makes that first call before
// anything is registered, so filters see the private folders from the start.
const fs::path& Home() {
  static const fs::path home = [] {
    fs::path path = MakeProcessHome("graph-maker-streams");
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    setenv("TMPDIR", path.c_str(), 1);
    return path;
  }();
  return home;
}

// Reads the command's output to its end and gives back the raw text. A command that cannot be
// started gives an empty string, and the exit status is dropped, so a failure shows only as
// missing output.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// ffprobe's codec names of a file, sorted.
std::vector<std::string> Codecs(const fs::path& file) {
  std::istringstream lines(RunCapture("ffprobe -v error -show_entries stream=codec_name -of default=noprint_wrappers=1:nokey=1 '" + file.string() +
                                      "' 2>/dev/null"));
  std::vector<std::string> codecs;
  // Empty lines are skipped, so a file that ffprobe cannot read ends as an empty list and fails
  // the comparison.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) codecs.push_back(line);
  // Sorting makes the result independent of the order in which the streams lie in the file.
  std::sort(codecs.begin(), codecs.end());
  return codecs;
}

// gdk-pixbuf's size of a BMP held in memory or on disk; 0x0 when it cannot read it.
std::pair<int, int> PixbufSize(GdkPixbuf* pixbuf) {
  // Takes over the caller's reference and drops it after reading the size, so the pixbuf must not
  // be used afterwards.
  if (!pixbuf) return {0, 0};
  std::pair<int, int> size{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
  g_object_unref(pixbuf);
  return size;
}
std::pair<int, int> BmpSize(const BYTE* bytes, size_t length) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
  if (!loader) return {0, 0};
  gdk_pixbuf_loader_write(loader, bytes, length, nullptr);
  // Closing tells the loader that no more bytes follow, so it finishes the picture before it is
  // asked for.
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns the pixbuf it returns. The extra reference keeps it alive past the unref of
  // the loader and is the one PixbufSize drops.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return PixbufSize(pixbuf);
}
std::pair<int, int> BmpFileSize(const fs::path& path) {
  return PixbufSize(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}
// Reads four bytes lowest first, as BMP headers store them. The cast on the top byte keeps the
// shift by 24 out of the sign bit of an int.
DWORD U32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// Despite the name, index can pick a later pin, such as the multiplexer's input 1. The pointer
// carries no reference, so callers must not release it or keep it longer than the filter.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0) {
  ComPtr<IPin> pin;
  CBaseGraph::GetPin(filter, direction, index, pin.ReleaseAndGetAddressOf());
  return pin.Get();  // the filter keeps its pins
}

// A graph with the virtual analog card's capture filter (channel 3: bars, counter, tone).
class CardGraph {
 public:
  CardGraph() {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    // The card is registered once for the whole process and shared by all CardGraph objects; each
    // of them makes its own capture filter on it. Without a card, capture stays empty, which is
    // why the tests assert on it first.
    static std::shared_ptr<VirtualAnalogCard> card = [] {
      auto cards = RegisterAnalogDevices(DefaultAnalogCards());
      return cards.empty() ? nullptr : cards.front();
    }();
    if (!card) return;
    card->SetChannel(3);
    capture = CreateAnalogCaptureFilter(card);
    graph->AddFilter(capture.Get(), u"Capture");
  }
  // The body runs before the members are released, so streaming has ended by the time the filters
  // go. It also stops the graph when a failed ASSERT leaves a test early.
  ~CardGraph() {
    if (graph) graph.As<IMediaControl>()->Stop();
  }
  // Gives a borrowed pointer, as FirstPin does; capture keeps the pin alive. The tests use the
  // names Capture, Audio and CC.
  IPin* Out(const char16_t* name) {
    ComPtr<IPin> pin;
    capture->FindPin(name, &pin);
    return pin.Get();
  }
  HRESULT Add(IBaseFilter* filter, LPCWSTR name) { return graph->AddFilter(filter, name); }
  // ConnectDirect puts no other filter in between, so a connection succeeds only if the two pins
  // agree on a format themselves.
  HRESULT Connect(IPin* from, IPin* to) { return graph->ConnectDirect(from, to, nullptr); }
  HRESULT Run() { return graph.As<IMediaControl>()->Run(); }
  HRESULT Stop() { return graph.As<IMediaControl>()->Stop(); }
  // A renderer that keeps what it receives, added to the graph.
  dshow_testing::RecordingRenderer* AddRecorder(const char16_t* name) {
    HRESULT hr = S_OK;
    // The renderer starts with no reference; the query below takes the first one into keep. Once
    // keep is gone the graph's reference holds the renderer, so the returned pointer is good only
    // while the filter stays in the graph.
    auto* renderer = new dshow_testing::RecordingRenderer(nullptr, &hr);
    ComPtr<IBaseFilter> keep;
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(keep.ReleaseAndGetAddressOf()));
    graph->AddFilter(keep.Get(), name);
    return renderer;
  }
  ComPtr<IBaseFilter> AddNullRenderer() {
    ComPtr<IBaseFilter> renderer;
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer));
    graph->AddFilter(renderer.Get(), u"Null Renderer");
    return renderer;
  }

  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> capture;
};

class MakerStreams : public ::testing::Test {
 protected:
  // Home comes first so that the environment is in place before the classes are registered. The
  // tests create filters by class ID, so each registration must have succeeded before the first
  // test runs.
  static void SetUpTestSuite() {
    Home();
    RegisterStockClassObjects();
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
    ASSERT_EQ(RegisterRecordingFilters(), S_OK);
    ASSERT_EQ(RegisterDecoderFilters(), S_OK);
  }
};

// Shared between the writer's callback and the test's polling loop. lock guards names only;
// catalogue is set before the callback is registered and not changed after that.
struct PartLog {
  CCorvexaFilters* catalogue = nullptr;
  std::mutex lock;
  std::vector<std::u16string> names;
};

// What the record modes register: read the new part's name through the catalogue.
void OnNewPart(DWORD, void* context) {
  auto* log = static_cast<PartLog*>(context);
  WCHAR name[260] = {};
  // The name is read before the lock is taken, so no call into the catalogue is made with the lock
  // held.
  log->catalogue->GetFileWriteFileName(name, 260);
  std::lock_guard hold(log->lock);
  log->names.push_back(name);
}

// Card pins -> Video Encoder and Audio Encoder -> Multiplexer -> counter -> FileWrite, split by
// size: every part is an MPEG stream ffprobe reads, each new part is named to the callback, and
// the counter's total is what lies on disk.
TEST_F(MakerStreams, MpegRecordingThroughTheCatalogueSplitsIntoReadableParts) {
  fs::path folder = Home() / "recording";
  fs::create_directories(folder);
  MpegRecordParams params{};
  ASSERT_EQ(ConvertMpegRecordParams(MpegRecordRequest{}, true, &params), S_OK);
  const LONG* v = params.v;

  CardGraph card;
  ASSERT_TRUE(card.capture);
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateVideoEncoder(), S_OK);
  ASSERT_EQ(card.Add(catalogue.GetVideoEncoder().Get(), CCorvexaFilters::GetVideoEncoderName()), S_OK);
  // Each filter is added to the graph before its pins are connected, and the chain is built from
  // the card towards the file, so every output has its format when the next filter is attached.
  ASSERT_EQ(card.Connect(card.Out(u"Capture"), FirstPin(catalogue.GetVideoEncoder().Get(), PINDIR_INPUT)), S_OK);
  ASSERT_EQ(catalogue.SetVideoEncoderParams(v[kRecMpegFormat], v[kRecSeqHeader], v[kRecVideoBitRate], v[kRecGop],
                                            v[kRecSubGop], v[kRecFrameRateCode], v[kRecAspect], v[kRecVideoFormat],
                                            v[kRecConstantRate], v[kRecPeakRate]),
            S_OK);
  ASSERT_EQ(catalogue.CreateAudioEncoder(), S_OK);
  ASSERT_EQ(card.Add(catalogue.GetAudioEncoder().Get(), CCorvexaFilters::GetAudioEncoderName()), S_OK);
  ASSERT_EQ(card.Connect(card.Out(u"Audio"), FirstPin(catalogue.GetAudioEncoder().Get(), PINDIR_INPUT)), S_OK);
  ASSERT_EQ(catalogue.SetAudioEncoderParams(v[kRecSampleRate], v[kRecAudioBitRateCode], v[kRecStereoMode],
                                            v[kRecAudioQuality], v[kRecAudioLayer]),
            S_OK);
  ASSERT_EQ(catalogue.CreateMultiplexer(), S_OK);
  IBaseFilter* mux = catalogue.GetMultiplexer().Get();
  ASSERT_EQ(card.Add(mux, CCorvexaFilters::GetMultiplexerName()), S_OK);
  // Input 0 takes the video and input 1 the audio. The video is connected first.
  ASSERT_EQ(card.Connect(FirstPin(catalogue.GetVideoEncoder().Get(), PINDIR_OUTPUT), FirstPin(mux, PINDIR_INPUT, 0)),
            S_OK);
  ASSERT_EQ(card.Connect(FirstPin(catalogue.GetAudioEncoder().Get(), PINDIR_OUTPUT), FirstPin(mux, PINDIR_INPUT, 1)),
            S_OK);
  ASSERT_EQ(catalogue.SetMultiplexerParams(2048, 2, 0, 1, v[kRecMuxStreams]), S_OK);

  ASSERT_EQ(catalogue.CreateStreamCount(), S_OK);
  ASSERT_EQ(card.Add(catalogue.GetStreamCount().Get(), CCorvexaFilters::GetStreamCountName()), S_OK);
  // InsertStreamCount connects the given output to the counter and hands back the counter's own
  // output, which the chain continues from. All bytes bound for the writer thus pass the counter.
  ComPtr<IPin> counted;
  ASSERT_EQ(catalogue.InsertStreamCount(card.graph.Get(), FirstPin(mux, PINDIR_OUTPUT), counted.ReleaseAndGetAddressOf()),
            S_OK);
  fs::path first = folder / "news.mpg";
  // Only the first part's name is chosen here. Later names come from the writer and reach the test
  // through OnNewPart.
  ASSERT_EQ(catalogue.CreateFileWriteW(Utf8ToUtf16(first.string()).c_str()), S_OK);
  ASSERT_EQ(card.Add(catalogue.GetFileWrite().Get(), CCorvexaFilters::GetFileWriteName()), S_OK);
  ASSERT_EQ(card.Connect(counted.Get(), FirstPin(catalogue.GetFileWrite().Get(), PINDIR_INPUT)), S_OK);
  const DWORD split = 400;  // KB
  ASSERT_EQ(catalogue.SetFileWriteMode(1, split, 0), S_OK);
  PartLog log;
  // The callback reads through this pointer, so it must be set before registration.
  log.catalogue = &catalogue;
  ASSERT_EQ(catalogue.SetFileWriteCallback(&OnNewPart, &log), S_OK);

  ASSERT_EQ(card.Run(), S_OK);
  LONGLONG total = 0;
  // Until a third part has grown well into its own (the stop cuts the last part anywhere, and the
  // multiplexer sends audio a while after the video it goes with).
  for (uint64_t end = ClockTickMs() + 20000; ClockTickMs() < end; Sleep(100)) {
    catalogue.GetStreamByteCount(&total);
    std::lock_guard hold(log.lock);
    // The first part is not reported, so two logged names mean that three parts exist and the
    // third is being written.
    if (log.names.size() < 2) continue;
    uintmax_t finished = fs::file_size(first);
    // Leaves out the last name, the part still growing. With two finished parts of 400 KB each,
    // the loop ends once the counter passes 1100 KB, which is 300 KB into the third part and still
    // short of its own split.
    for (size_t i = 0; i + 1 < log.names.size(); ++i) finished += fs::file_size(Utf16ToUtf8(log.names[i]));
    if (static_cast<uintmax_t>(total) > finished + 300 * 1024) break;
  }
  ASSERT_EQ(card.Stop(), S_OK);
  // Read again after the stop, when no more data moves; the value from the loop would lag behind
  // the files.
  ASSERT_EQ(catalogue.GetStreamByteCount(&total), S_OK);

  // The first part is put in by hand because the callback names only the ones that follow.
  std::vector<fs::path> parts{first};
  for (const std::u16string& name : log.names) parts.push_back(Utf16ToUtf8(name));
  ASSERT_GE(parts.size(), 3u);
  uintmax_t onDisk = 0;
  for (const fs::path& part : parts) {
    SCOPED_TRACE(part.string());
    ASSERT_TRUE(fs::exists(part));
    EXPECT_EQ(part.parent_path(), folder);
    onDisk += fs::file_size(part);
    EXPECT_EQ(Codecs(part), (std::vector<std::string>{"mp2", "mpeg2video"}));
  }
  // Counting the folder's entries catches a file that was made but never reported to the callback.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), static_cast<long>(parts.size()));
  // The counter sits before the writer, so equal totals show that no byte was lost or added at the
  // splits.
  EXPECT_EQ(static_cast<uintmax_t>(total), onDisk);
  LONGLONG written = 0, current = 0;
  // The first value covers the recording over all its parts, not just the one open at the end.
  EXPECT_EQ(catalogue.GetFileWriteSize(&written, &current), S_OK);
  EXPECT_EQ(static_cast<uintmax_t>(written), onDisk);
}

// The counter's second instance comes on demand for a second stream; a third stream finds no
// free input.
TEST_F(MakerStreams, InsertStreamCountMakesOneSecondCounter) {
  CardGraph card;
  ASSERT_TRUE(card.capture);
  CCorvexaFilters catalogue;
  ComPtr<IPin> out;
  // Without a first counter nothing is made on demand; the call fails and the card's pin stays
  // free for the attempt below.
  EXPECT_EQ(catalogue.InsertStreamCount(card.graph.Get(), card.Out(u"Capture"), out.ReleaseAndGetAddressOf()), E_FAIL);
  ASSERT_EQ(catalogue.CreateStreamCount(), S_OK);
  ASSERT_EQ(card.Add(catalogue.GetStreamCount().Get(), CCorvexaFilters::GetStreamCountName()), S_OK);
  EXPECT_EQ(catalogue.InsertStreamCount(card.graph.Get(), card.Out(u"Capture"), out.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(out);
  EXPECT_EQ(catalogue.InsertStreamCount(card.graph.Get(), card.Out(u"Audio"), out.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(out);
  // One stream for each of the two counters is the limit, even though out still holds the pin of
  // the call before.
  EXPECT_EQ(catalogue.InsertStreamCount(card.graph.Get(), card.Out(u"CC"), out.ReleaseAndGetAddressOf()), E_FAIL);

  // Both counters add up, carried into the high 32 bits.
  auto* video = card.AddRecorder(u"Video");
  auto* audio = card.AddRecorder(u"Audio sink");
  ComPtr<IPin> videoOut, audioOut;
  // The first stream inserted, the video, went to the catalogue's own counter, so its output is
  // taken directly.
  CBaseGraph::GetPin(catalogue.GetStreamCount().Get(), PINDIR_OUTPUT, 0, videoOut.ReleaseAndGetAddressOf());
  ASSERT_EQ(card.Connect(videoOut.Get(), video->GetPin(0)), S_OK);
  // The catalogue offers no access to the second counter, so it is looked up in the graph as the
  // filter with the same class ID that is not the catalogue's first one.
  ComPtr<IEnumFilters> filters;
  card.graph->EnumFilters(&filters);
  for (ComPtr<IBaseFilter> f; filters->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
    FILTER_INFO info{};
    f->QueryFilterInfo(&info);
    // QueryFilterInfo hands out a counted reference to the graph; without this release the graph
    // would never be destroyed.
    if (info.pGraph) info.pGraph->Release();
    CLSID clsid{};
    f->GetClassID(&clsid);
    if (clsid == CLSID_CorvexaStreamCount && f.Get() != catalogue.GetStreamCount().Get())
      CBaseGraph::GetPin(f.Get(), PINDIR_OUTPUT, 0, audioOut.ReleaseAndGetAddressOf());
  }
  ASSERT_TRUE(audioOut);
  ASSERT_EQ(card.Connect(audioOut.Get(), audio->GetPin(0)), S_OK);
  ASSERT_EQ(card.Run(), S_OK);
  EXPECT_TRUE(video->WaitForSamples(3));
  EXPECT_TRUE(audio->WaitForSamples(3));
  ASSERT_EQ(card.Stop(), S_OK);
  LONGLONG total = 0;
  ASSERT_EQ(catalogue.GetStreamByteCount(&total), S_OK);
  // With each recorder behind one counter, the bytes they received must add up to the sum
  // GetStreamByteCount gives for both.
  size_t received = 0;
  for (const auto& event : video->Events()) received += event.bytes.size();
  for (const auto& event : audio->Events()) received += event.bytes.size();
  EXPECT_EQ(static_cast<size_t>(total), received);

  // The two counts add up past 32 bits; a counter whose query is not a plain S_OK fails the sum.
  int call = 0;
  ScriptMakerMethod(CLSID_CorvexaStreamCount, IID_IStreamCount, 3, [&](const MakerCall& c) {
    *c.args[0].As<LONGLONG>() = call++ == 0 ? 4294967000LL : 1000LL;
    return S_OK;
  });
  ASSERT_EQ(catalogue.GetStreamByteCount(&total), S_OK);
  EXPECT_EQ(total, 4294968000LL);
  // S_FALSE counts as success for the SUCCEEDED macro, so this shows that the catalogue compares
  // with S_OK itself. The total then stays as the caller left it, at 7.
  ScriptMakerQuery(CLSID_CorvexaStreamCount, IID_IStreamCount, S_FALSE);
  total = 7;
  EXPECT_EQ(catalogue.GetStreamByteCount(&total), E_FAIL);
  EXPECT_EQ(total, 7);
  // The scripted method refers to the local variable call, so it must not outlive this test.
  ResetMakerScript();

  catalogue.ReleaseStreamCount();
  EXPECT_EQ(catalogue.IsStreamCountNull(), 1);
  EXPECT_EQ(catalogue.GetStreamByteCount(&total), E_FAIL);
}

TEST_F(MakerStreams, SnapshotsOpenAtTheStreamsSize) {
  CardGraph card;
  ASSERT_TRUE(card.capture);
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateSnapshot(), S_OK);
  ASSERT_EQ(catalogue.SetSnapshotDeinterlaceMode(2), S_OK);
  IBaseFilter* snapshot = catalogue.GetSnapshot().Get();
  ASSERT_EQ(card.Add(snapshot, CCorvexaFilters::GetSnapshotName()), S_OK);
  ASSERT_EQ(card.Connect(card.Out(u"Capture"), FirstPin(snapshot, PINDIR_INPUT)), S_OK);
  ComPtr<IBaseFilter> sink = card.AddNullRenderer();

  // The real decoder behind the encoder, for the decoder's own picture.
  ASSERT_EQ(catalogue.CreateVideoEncoder(), S_OK);
  ASSERT_EQ(catalogue.CreateVideoDecoder(), S_OK);
  // The tee splits the snapshot's output: one branch ends in a null renderer, the other runs
  // through encoder and decoder into a second one. One run thus serves both the snapshot filter
  // and the decoder's own picture.
  ComPtr<IBaseFilter> tee;
  ASSERT_EQ(CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tee)), S_OK);
  card.Add(tee.Get(), u"Tee");
  card.Add(catalogue.GetVideoEncoder().Get(), CCorvexaFilters::GetVideoEncoderName());
  card.Add(catalogue.GetVideoDecoder().Get(), CCorvexaFilters::GetVideoDecoderName());
  ComPtr<IBaseFilter> decoded = card.AddNullRenderer();
  ASSERT_EQ(card.Connect(FirstPin(snapshot, PINDIR_OUTPUT), FirstPin(tee.Get(), PINDIR_INPUT)), S_OK);
  // Output 0 has to be connected first, because the tee offers its next output only once the
  // existing ones are taken.
  ASSERT_EQ(card.Connect(FirstPin(tee.Get(), PINDIR_OUTPUT, 0), FirstPin(sink.Get(), PINDIR_INPUT)), S_OK);
  ASSERT_EQ(card.Connect(FirstPin(tee.Get(), PINDIR_OUTPUT, 1), FirstPin(catalogue.GetVideoEncoder().Get(), PINDIR_INPUT)),
            S_OK);
  ASSERT_EQ(card.Connect(FirstPin(catalogue.GetVideoEncoder().Get(), PINDIR_OUTPUT),
                         FirstPin(catalogue.GetVideoDecoder().Get(), PINDIR_INPUT)),
            S_OK);
  ASSERT_EQ(card.Connect(FirstPin(catalogue.GetVideoDecoder().Get(), PINDIR_OUTPUT), FirstPin(decoded.Get(), PINDIR_INPUT)),
            S_OK);
  ASSERT_EQ(card.Run(), S_OK);

  fs::path saved = Home() / "snapshot.bmp";
  ASSERT_EQ(catalogue.SaveSnapshotToFileW(Utf8ToUtf16(saved.string()).c_str()), S_OK);
  EXPECT_EQ(BmpFileSize(saved), (std::pair<int, int>{720, 480}));

  BYTE* image = nullptr;
  ASSERT_EQ(catalogue.GetSnapshotImage(&image), S_OK);
  ASSERT_NE(image, nullptr);
  // The length comes from the image's own header at byte 2, the file size, since GetSnapshotImage
  // returns no length. A wrong field there would make the loader fail and the size come out as
  // 0x0.
  EXPECT_EQ(BmpSize(image, U32(image + 2)), (std::pair<int, int>{720, 480}));
  CoTaskMemFree(image);

  // Reset so that the check for null below speaks of this call and not of the freed picture.
  image = nullptr;
  ASSERT_EQ(catalogue.GetDecoderSnapshotImage(&image, 2500), S_OK);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(BmpSize(image, U32(image + 2)), (std::pair<int, int>{720, 480}));
  CoTaskMemFree(image);

  fs::path decoderFile = Home() / "decoder.bmp";
  ASSERT_EQ(catalogue.SaveDecoderSnapshotToFile(Utf8ToUtf16(decoderFile.string()).c_str(), 2500), S_OK);
  EXPECT_EQ(BmpFileSize(decoderFile), (std::pair<int, int>{720, 480}));
  card.Stop();
}

// Pause Video holds the pictures while pass-through is 0 and lets them on at 1.
TEST_F(MakerStreams, PauseVideoHoldsAndReleasesThePictures) {
  CardGraph card;
  ASSERT_TRUE(card.capture);
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreatePauseVideo(), S_OK);
  IBaseFilter* pause = catalogue.GetPauseVideo().Get();
  ASSERT_EQ(card.Add(pause, CCorvexaFilters::GetPauseVideoName()), S_OK);
  ASSERT_EQ(card.Connect(card.Out(u"Capture"), FirstPin(pause, PINDIR_INPUT)), S_OK);
  EXPECT_EQ(catalogue.PauseVideoMethod5(), S_OK);
  auto* grabber = card.AddRecorder(u"Grabber");
  ASSERT_EQ(card.Connect(FirstPin(pause, PINDIR_OUTPUT), grabber->GetPin(0)), S_OK);
  ASSERT_EQ(card.Run(), S_OK);
  // Pictures must flow before the hold, or a filter that never passed anything would also meet the
  // check further down.
  ASSERT_TRUE(grabber->WaitForSamples(2));

  ASSERT_EQ(catalogue.SetPauseVideoPassThrough(0), S_OK);
  Sleep(100);  // a picture already past the filter may still land
  // The count is taken after the short wait, so only pictures that arrive later count as a leak.
  size_t held = grabber->Events().size();
  Sleep(400);  // a dozen pictures at the card's pace
  EXPECT_EQ(grabber->Events().size(), held);

  ASSERT_EQ(catalogue.SetPauseVideoPassThrough(1), S_OK);
  // The number is counted from the start of the recording, so held + 3 asks for three new pictures
  // after the release.
  EXPECT_TRUE(grabber->WaitForSamples(held + 3));
  card.Stop();
}

// The down-scaler's output size by mode.
TEST_F(MakerStreams, DownScaleGivesTheModesSize) {
  // A setWidth of 0 means that no size is set, so modes 0 and 4 must give theirs unaided: 0 keeps
  // the card's 720 x 480 and 4 gives 320 x 240. Modes 5 and 3 are given their size.
  struct Case {
    LONG mode;
    LONG width, height;
    LONG setWidth, setHeight;
  } cases[] = {{0, 720, 480, 0, 0}, {4, 320, 240, 0, 0}, {5, 640, 480, 640, 480}, {3, 352, 240, 352, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CardGraph card;
    ASSERT_TRUE(card.capture);
    CCorvexaFilters catalogue;
    ASSERT_EQ(catalogue.CreateDownScale(), S_OK);
    IBaseFilter* scaler = catalogue.GetDownScale().Get();
    ASSERT_EQ(card.Add(scaler, CCorvexaFilters::GetDownScaleName()), S_OK);
    // Mode and size are set before the pins are connected, because the output format is agreed on
    // at that moment and is what the sink's pin reports below.
    ASSERT_EQ(catalogue.SetDownScaleMode(c.mode), S_OK);
    if (c.setWidth) {
      ASSERT_EQ(catalogue.SetDownScaleSize(c.setWidth, c.setHeight), S_OK);
    }
    ASSERT_EQ(card.Connect(card.Out(u"Capture"), FirstPin(scaler, PINDIR_INPUT)), S_OK);
    auto* sink = card.AddRecorder(u"Scaled");
    ASSERT_EQ(card.Connect(FirstPin(scaler, PINDIR_OUTPUT), sink->GetPin(0)), S_OK);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(sink->GetPin(0)->ConnectionMediaType(&type), S_OK);
    // info points into the format block of type, so both sizes are read before FreeMediaType
    // releases it.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, c.width);
    EXPECT_EQ(info->bmiHeader.biHeight, c.height);
    FreeMediaType(type);
    ASSERT_EQ(card.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForSamples(2));
    card.Stop();
    auto events = sink->Events();
    ASSERT_FALSE(events.empty());
    // Two bytes a pixel: 320 x 240 gives 153600 bytes.
    EXPECT_EQ(events[0].bytes.size(), static_cast<size_t>(c.width * c.height * 2));
    // The bars are still bars: the scaled picture's luma spans about the same range.
    int low = 255, high = 0;
    // Brightness lies in every second byte, starting with the first; the colour bytes between are
    // skipped. A flat or blank picture would have almost no spread and fail the check below.
    for (size_t i = 0; i < events[0].bytes.size(); i += 2) {
      low = std::min<int>(low, events[0].bytes[i]);
      high = std::max<int>(high, events[0].bytes[i]);
    }
    EXPECT_GT(high - low, 120);
  }
}

// A stereo tone source with a different tone on each side.
class StereoSource final : public CSource {
 public:
  // Only declared here, because the body creates a StereoStream, whose class must be complete by
  // then.
  StereoSource(IUnknown*, HRESULT* phr);
};
class StereoStream final : public CSourceStream {
 public:
  StereoStream(HRESULT* phr, StereoSource* parent) : CSourceStream("StereoStream", phr, parent, u"Out") {}
  // Describes 16-bit stereo PCM at 48000 Hz: a frame is 4 bytes, which makes 192000 bytes a
  // second. Overriding this overload hides the others of the base class, so the using line below
  // brings them back.
  HRESULT GetMediaType(CMediaType* type) override {
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX format{1, 2, 48000, 192000, 4, 16, 0};
    type->SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof format);
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
    ALLOCATOR_PROPERTIES want = *properties, actual;
    want.cBuffers = 2;
    // One buffer holds 4800 frames of 4 bytes, 19200 bytes or a tenth of a second. FillBuffer
    // writes exactly that much without asking for the sample's size.
    want.cbBuffer = kFrames * 4;
    return allocator->SetProperties(&want, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE tells the base class that the stream is over. It then sends the end of stream that
    // WaitForEnd in the test relies on.
    if (buffers_ == kBuffers) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    WAVEFORMATEX mono{1, 1, 48000, 96000, 2, 16, 0};
    std::vector<BYTE> left(kFrames * 2), right(kFrames * 2);
    // The last argument is the number of frames already sent, so the tone goes on without a break
    // from one buffer to the next. The test can therefore compare the whole run with a tone made
    // in one piece from frame 0.
    FillTone(left.data(), kFrames, mono, 440, buffers_ * kFrames);
    FillTone(right.data(), kFrames, mono, 1000, buffers_ * kFrames);
    // Interleaves the two sides: frame i has its left sample at byte 4i and its right one two
    // bytes later, so frame 1 lies at bytes 4 and 6.
    for (size_t i = 0; i < kFrames; ++i) {
      std::memcpy(data + i * 4, &left[i * 2], 2);
      std::memcpy(data + i * 4 + 2, &right[i * 2], 2);
    }
    sample->SetActualDataLength(kFrames * 4);
    ++buffers_;
    return S_OK;
  }
  static constexpr size_t kFrames = 4800;
  // Five buffers of 4800 frames make 24000 frames, half a second of sound.
  static constexpr uint64_t kBuffers = 5;

 private:
  uint64_t buffers_ = 0;
};
StereoSource::StereoSource(IUnknown*, HRESULT* phr) : CSource("StereoSource", nullptr, GUID_NULL, phr) {
  // The stream is not kept in a variable because its base constructor adds it to the source, which
  // deletes it when it goes itself.
  new StereoStream(phr, this);
}

// The mixer's channel codes and mute on a source whose two sides differ.
TEST_F(MakerStreams, AudioMixerKeepsOneSideOrSilences) {
  enum Side { kLeft, kRight, kBoth, kSilence };
  // Channel 0 puts the left tone on both outputs, 1 the right tone on both, and 2 leaves the sides
  // as they are. The muted case uses channel 2, so its silence comes from the mute alone.
  struct Case {
    const char* name;
    LONG channel;
    BOOL mute;
    Side leftOut, rightOut;
  } cases[] = {
      {"channel 0", 0, 0, kLeft, kLeft},
      {"channel 1", 1, 0, kRight, kRight},
      {"channel 2", 2, 0, kLeft, kRight},
      {"muted", 2, 1, kSilence, kSilence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    HRESULT hr = S_OK;
    auto* source = new StereoSource(nullptr, &hr);
    ComPtr<IBaseFilter> sourceFilter;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(sourceFilter.ReleaseAndGetAddressOf()));
    graph->AddFilter(sourceFilter.Get(), u"Tones");
    CCorvexaFilters catalogue;
    ASSERT_EQ(catalogue.CreateAudioMixer(), S_OK);
    IBaseFilter* mixer = catalogue.GetAudioMixer().Get();
    graph->AddFilter(mixer, CCorvexaFilters::GetAudioMixerName());
    auto* sink = new dshow_testing::RecordingRenderer(nullptr, &hr);
    ComPtr<IBaseFilter> sinkFilter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(sinkFilter.ReleaseAndGetAddressOf()));
    graph->AddFilter(sinkFilter.Get(), u"Sink");
    ASSERT_EQ(graph->ConnectDirect(FirstPin(sourceFilter.Get(), PINDIR_OUTPUT), FirstPin(mixer, PINDIR_INPUT), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(FirstPin(mixer, PINDIR_OUTPUT), sink->GetPin(0), nullptr), S_OK);
    // Both settings are made before Run, so the very first buffer follows them and the whole
    // output can be compared.
    ASSERT_EQ(catalogue.SetAudioMixerChannel(c.channel), S_OK);
    ASSERT_EQ(catalogue.SetAudioMixerMute(c.mute), S_OK);
    LONG channel = -1;
    BOOL mute = -1;
    EXPECT_EQ(catalogue.GetAudioMixerChannel(&channel), S_OK);
    EXPECT_EQ(catalogue.GetAudioMixerMute(&mute), S_OK);
    EXPECT_EQ(channel, c.channel);
    EXPECT_EQ(mute, c.mute);
    ASSERT_EQ(graph.As<IMediaControl>()->Run(), S_OK);
    // The source ends by itself after five buffers. Waiting for that end instead of stopping early
    // makes the length below exact.
    ASSERT_TRUE(sink->WaitForEnd());
    graph.As<IMediaControl>()->Stop();

    std::vector<BYTE> bytes = sink->AllBytes();
    // 4800 x 5 x 4 gives 96000 bytes in every case, the muted one too: muting replaces the samples
    // with zeros and does not drop them. The check also keeps the copying below inside the vector.
    ASSERT_EQ(bytes.size(), StereoStream::kFrames * StereoStream::kBuffers * 4);
    WAVEFORMATEX mono{1, 1, 48000, 96000, 2, 16, 0};
    const uint64_t frames = StereoStream::kFrames * StereoStream::kBuffers;
    std::vector<BYTE> left(frames * 2), right(frames * 2), silence(frames * 2);
    FillTone(left.data(), frames, mono, 440, 0);
    FillTone(right.data(), frames, mono, 1000, 0);
    auto expected = [&](Side side) -> const std::vector<BYTE>& {
      return side == kLeft ? left : side == kRight ? right : silence;
    };
    std::vector<BYTE> outLeft(frames * 2), outRight(frames * 2);
    // Takes the output apart again, two bytes for each side, so that each can be compared with a
    // mono tone.
    for (uint64_t i = 0; i < frames; ++i) {
      std::memcpy(&outLeft[i * 2], &bytes[i * 4], 2);
      std::memcpy(&outRight[i * 2], &bytes[i * 4 + 2], 2);
    }
    // Compared byte for byte, so the mixer must pass the samples on without scaling. EXPECT_TRUE
    // keeps a mismatch from printing two vectors of 48000 bytes.
    EXPECT_TRUE(outLeft == expected(c.leftOut));
    EXPECT_TRUE(outRight == expected(c.rightOut));
  }
}

}  // namespace
