// The record mode's branches on real streams: ffmpeg makes a two-second service (MPEG-2 or H.264
// video; MPEG, AAC or AC-3 audio), a file source feeds the object's demultiplexer unpaced, the
// mode builds its chain and runs to the end, and ffprobe reads what the writer left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "graph/digital/cdtvctrl.h"
#include "interfaces/graph_feature_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/encoders/testing/stock_record_chain.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/win32/utf.h"

namespace {

const bool headless = (setenv("CORVEXA_HEADLESS", "1", 1), true);

std::filesystem::path Home() {
  static std::filesystem::path home = MakeProcessHome("dtv-record-modes");
  return home;
}

enum class Service { Mpeg2Mp2, Mpeg2Aac, H264Aac, Mpeg2Ac3, H264AacBusy, Mpeg2BMp2, H264BAac, Mpeg2Wrap };

std::filesystem::path ServiceStream(Service service) {
  static std::map<Service, std::filesystem::path> made;
  if (made.count(service)) return made[service];
  struct Row {
    Service service;
    const char* name;
    const char* video;
    const char* audio;
  } static const kRows[] = {
      {Service::Mpeg2Mp2, "mpeg2_mp2.ts", "mpeg2video", "mp2"},
      {Service::Mpeg2Aac, "mpeg2_aac.ts", "mpeg2video", "aac"},
      {Service::H264Aac, "h264_aac.ts", "libx264 -preset ultrafast", "aac"},
      {Service::Mpeg2Ac3, "mpeg2_ac3.ts", "mpeg2video", "ac3"},
      // Busy enough to pass a 1 MB part within its two seconds.
      {Service::H264AacBusy, "h264_busy.ts", "libx264 -preset ultrafast -b:v 8M -maxrate 8M -bufsize 2M -x264-params nal-hrd=cbr", "aac"},
      // As broadcasts send them: B-pictures, so the pictures' times go back and forth.
      {Service::Mpeg2BMp2, "mpeg2_b.ts", "mpeg2video -bf 2", "mp2"},
      {Service::H264BAac, "h264_b.ts", "libx264 -preset veryfast -bf 3", "aac"},
      // The broadcast clock wraps (2^33 ticks) a second in.
      {Service::Mpeg2Wrap, "mpeg2_wrap.ts", "mpeg2video -bf 2 -output_ts_offset 95441.3", "mp2"},
  };
  for (const Row& row : kRows) {
    if (row.service != service) continue;
    const std::filesystem::path ts = Home() / row.name;
    const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=2:size=320x240:rate=25 ") +
                                "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:v " + row.video +
                                " -g 12 -c:a " + row.audio + " -ac 2 -f mpegts '" + ts.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return made[service] = ts;
  }
  return {};
}

// The object with the volume's file system injected.
class RecordingDigital final : public CDTVCtrl {
 public:
  using CDTVBuildGraph::m_MSFilters;
  using CDTVBuildGraph::m_ZelkFilters;
  using CDTVBuildGraph::m_bAC3Audio;
  using CDTVBuildGraph::m_nAudioPID;
  using CDTVBuildGraph::m_nVideoPID;
  VolumeFileSystem fileSystem = std::u16string(u"NTFS");
  void SetNetwork(LONG type) { m_nNetworkType = type; }
  LONG SplitSizeMB() {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    return m_record.m_nSplitSizeMB;
  }

 protected:
  VolumeFileSystem RecordVolumeFileSystem(LPCWSTR) override { return fileSystem; }
};

// The graph as the front end leaves it: a demultiplexer fed from the service's file, with the
// service's outputs made and mapped (ffmpeg puts video on 0x100, audio on 0x101).
RecordingDigital* MakeOnFile(Service service) {
  auto* graph = new RecordingDigital;
  EXPECT_EQ(graph->BuildGraph(), S_OK);
  // The picture the last preview saw (CloseVideo keeps it for the next mode's outputs).
  graph->m_nVideoWidth = 320;
  graph->m_nVideoHeight = 240;
  HRESULT hr = S_OK;
  ComPtr<CFilePushSource> source(new CFilePushSource(nullptr, &hr));
  const std::u16string file = Utf8ToUtf16(ServiceStream(service).string());
  EXPECT_EQ(source->Load(file.c_str()), S_OK);
  graph->GraphBuilder()->AddFilter(source.Get(), u"File Source");
  EXPECT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&graph->m_spDemux)),
            S_OK);
  graph->GraphBuilder()->AddFilter(graph->m_spDemux.Get(), u"MPEG-2 Demultiplexer");
  ComPtr<IPin> out, in;
  CBaseGraph::GetPin(source.Get(), PINDIR_OUTPUT, 0, &out);
  CBaseGraph::GetPin(graph->m_spDemux.Get(), PINDIR_INPUT, 0, &in);
  EXPECT_EQ(graph->GraphBuilder()->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
  graph->m_bH264Video = service == Service::H264Aac || service == Service::H264AacBusy || service == Service::H264BAac;
  graph->m_bAACAudio = service == Service::Mpeg2Aac || graph->m_bH264Video;
  ComPtr<IPin> video, audio;
  const bool h264 = graph->m_bH264Video;
  EXPECT_EQ(h264 ? graph->GetH264Pin(&video, u"H264", FALSE) : graph->GetVideoPin(&video, u"Video", FALSE), S_OK);
  EXPECT_EQ(graph->m_bAACAudio ? graph->GetAACPin(&audio, u"AAC", FALSE) : graph->GetMpegAudioPin(&audio, u"Audio", FALSE),
            S_OK);
  if (service == Service::Mpeg2Ac3) {
    CMediaType type;
    graph->MakeDemuxOutputType(DemuxOutput::MpegAudio, &type);
    type.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    std::u16string name = u"Audio";
    graph->m_spDemux.As<IMpeg2Demultiplexer>()->SetOutputPinMediaType(name.data(), &type);
  }
  graph->MapPidByPinName(h264 ? u"H264" : u"Video", 0x100, MEDIA_ELEMENTARY_STREAM);
  graph->MapPidByPinName(graph->m_bAACAudio ? u"AAC" : u"Audio", 0x101, MEDIA_ELEMENTARY_STREAM);
  return graph;
}

// Runs the built graph with no clock (as fast as the filters go) to the end of the file.
void RunToEnd(RecordingDigital* graph) {
  if (auto media = ComPtr<IGraphBuilder>(graph->GraphBuilder()).As<IMediaFilter>()) media->SetSyncSource(nullptr);
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  ComPtr<IMediaEvent> events = ComPtr<IGraphBuilder>(graph->GraphBuilder()).As<IMediaEvent>();
  LONG code = 0;
  if (events) events->WaitForCompletion(30000, &code);
  graph->Stop();
}

struct Probe {
  std::string format;
  std::multiset<std::string> streams;  // "codec" or "codec WxH"
};

Probe ProbeFile(const std::filesystem::path& file) {
  Probe probe;
  const std::string quoted = "'" + file.string() + "'";
  probe.format = RunCommand("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + quoted);
  std::erase(probe.format, '\n');
  std::erase(probe.format, '"');
  std::string lines = RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + quoted);
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    std::string line = lines.substr(start, end - start);
    start = end == std::string::npos ? lines.size() : end + 1;
    if (line.empty()) continue;
    // "codec,width,height" for video, "codec" for audio.
    const size_t comma = line.find(',');
    if (comma != std::string::npos) {
      std::string size = line.substr(comma + 1);
      size[size.find(',')] = 'x';
      line = line.substr(0, comma) + " " + size;
    }
    std::erase(line, '"');
    while (!line.empty() && line.back() == ',') line.pop_back();
    probe.streams.insert(line);
  }
  return probe;
}

RecordFormatParams Block(LONG format, const std::filesystem::path& file) {
  RecordFormatParams block{};
  block.kind = format;
  const std::u16string name = Utf8ToUtf16(file.string());
  std::memcpy(block.outputPath, name.data(), name.size() * sizeof(WCHAR));
  return block;
}

class DigitalRecordModes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(dshow_testing_ffmpeg());
    Home();
    RegisterStockClassObjects();
    RegisterRendererClasses();
    RegisterDecoderFilters();
    RegisterRecordClassObjects();
    RegisterCompressorClasses();
    ASSERT_EQ(RegisterRecordingFilters(), S_OK);
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
  }
  static bool dshow_testing_ffmpeg() { return std::system("command -v ffprobe >/dev/null 2>&1") == 0; }
};

TEST_F(DigitalRecordModes, EachBranchWritesWhatFfprobeExpects) {
  const GUID wmProfile = SystemProfileId(0x80000, 0);  // a system profile with 320 x 240 video
  struct Case {
    const char* name;
    Service service;
    LONG format;
    LONG network;
    LONG downScale;  // H.264 value 20
    const char* file;
    const char* container;
    std::multiset<std::string> streams;
  } cases[] = {
      {"MPEG-2 and MPEG audio to a program stream", Service::Mpeg2Mp2, 1, kNetworkDVBT, 0, "ps.mpg", "mpeg",
       {"mpeg2video 320x240", "mp2"}},
      {"an unknown format records as the MPEG ids", Service::Mpeg2Mp2, 42, kNetworkDVBT, 0, "other.mpg", "mpeg",
       {"mpeg2video 320x240", "mp2"}},
      {"AAC is re-encoded to MPEG audio", Service::Mpeg2Aac, 1, kNetworkDVBT, 0, "aac.mpg", "mpeg",
       {"mpeg2video 320x240", "mp2"}},
      {"H.264 goes to MP4 as broadcast", Service::H264Aac, 1, kNetworkDVBT, 0, "h264.mp4", "mov,mp4,m4a,3gp,3g2,mj2",
       {"h264 320x240", "aac"}},
      {"H.264 with the H.264 format is never transcoded", Service::H264Aac, 9, kNetworkDVBT, 0, "h264_9.mp4",
       "mov,mp4,m4a,3gp,3g2,mj2", {"h264 320x240", "aac"}},
      {"audio only from AAC: MP4 AAC", Service::H264Aac, 6, kNetworkDVBT, 0, "radio.mp4", "mov,mp4,m4a,3gp,3g2,mj2",
       {"aac"}},
      {"audio only from MPEG audio: a program stream", Service::Mpeg2Mp2, 7, kNetworkDVBT, 0, "radio.mpg", "mpeg",
       {"mp2"}},
      {"DVB AC-3 audio only: MP4 AAC", Service::Mpeg2Ac3, 6, kNetworkDVBT, 0, "ac3.mp4", "mov,mp4,m4a,3gp,3g2,mj2",
       {"aac"}},
      {"ATSC AC-3 audio only: a program stream", Service::Mpeg2Ac3, 6, kNetworkATSC, 0, "atsc.mpg", "mpeg", {"ac3"}},
      {"Windows Media at the profile's size", Service::Mpeg2Mp2, 8, kNetworkDVBT, 0, "wm.asf", "asf",
       {"wmv2 320x240", "wmav2"}},
      {"H.264 transcoding, down-scaled to 640 x 480", Service::Mpeg2Mp2, 9, kNetworkDVBT, 3, "scaled.mp4",
       "mov,mp4,m4a,3gp,3g2,mj2", {"h264 640x480", "aac"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDigital* graph = MakeOnFile(c.service);
    graph->SetNetwork(c.network);
    const std::filesystem::path file = Home() / c.file;
    RecordFormatParams block = Block(c.format, file);
    if (c.format == 8) std::memcpy(block.part.bytes, &wmProfile, sizeof(wmProfile));
    if (c.format == 9) {
      const LONG values[21] = {640, 480, 2, 7, 0, 0, 1000, 0, 0, 2, 0, 0, 9, 0, 0, 8, 0, 5, 3, 0, c.downScale};
      std::memcpy(block.part.bytes, values, sizeof(values));
    }
    const HRESULT built = graph->RecordMode(block, 0, 0);
    EXPECT_EQ(built, S_OK);
    if (built == S_OK) RunToEnd(graph);
    graph->CloseVideo();
    graph->Release();
    const Probe probe = ProbeFile(file);
    EXPECT_EQ(probe.format, c.container);
    EXPECT_EQ(probe.streams, c.streams);
  }
}

// A broadcast's B-pictures state no decoding time and come before pictures shown earlier, and its
// clock wraps: the recording still carries every picture, and decodes cleanly.
TEST_F(DigitalRecordModes, RecordingsKeepEveryPictureOfABroadcastStream) {
  const std::pair<Service, const char*> kRows[] = {
      {Service::Mpeg2BMp2, "b_pictures.mpg"}, {Service::H264BAac, "b_pictures.mp4"}, {Service::Mpeg2Wrap, "wrap.mpg"}};
  for (const auto& [service, name] : kRows) {
    SCOPED_TRACE(name);
    RecordingDigital* graph = MakeOnFile(service);
    const std::filesystem::path file = Home() / name;
    ASSERT_EQ(graph->RecordMode(Block(1, file), 0, 0), S_OK);
    RunToEnd(graph);
    graph->CloseVideo();
    graph->Release();
    const std::string quoted = "'" + file.string() + "'";
    EXPECT_EQ(std::atoi(RunCommand("ffprobe -v error -select_streams v -count_frames -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 " + quoted).c_str()),
              50);
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + quoted + " -f null - 2>&1"), "");
  }
}

}  // namespace

namespace {

// Live controls on a playing service with the VMR-9: still picture to a BMP ffprobe opens, mute
// through the graph volume, overscan margins stored as given and crops that meet refused.
TEST_F(DigitalRecordModes, LiveControlsOnThePlayingService) {
  RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
  ASSERT_EQ(graph->PreviewMode(), S_OK);
  ComPtr<ILiveControl3> live;
  ASSERT_EQ(graph->QueryInterface(IID_ILiveControl3, reinterpret_cast<void**>(&live)), S_OK);
  LONG can = 0;
  EXPECT_EQ(live->CanCaptureImage(&can), S_OK);
  EXPECT_EQ(can, 1);
  RunToEnd(graph);
  const std::filesystem::path bmp = Home() / "still.bmp";
  EXPECT_EQ(live->CaptureImage2File(bmp.string().c_str()), S_OK);
  EXPECT_EQ(ProbeFile(bmp).streams, (std::multiset<std::string>{"bmp 320x240"}));

  EXPECT_EQ(live->SetMute(1), S_OK);
  LONG mute = 0;
  EXPECT_EQ(live->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 1);
  EXPECT_EQ(live->SetMute(0), S_OK);
  EXPECT_EQ(live->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, 0);

  EXPECT_EQ(live->SetOverScanSizeEx(10, 20, 30, 40), S_OK);
  // Margins of a 640 x 480 picture on the 320 x 240 source: the width is a width, not a right edge.
  ComPtr<IBasicVideo> basic = ComPtr<IGraphBuilder>(graph->GraphBuilder()).As<IBasicVideo>();
  ASSERT_TRUE(basic);
  LONG x = 0, y = 0, w = 0, h = 0;
  EXPECT_EQ(basic->GetSourcePosition(&x, &y, &w, &h), S_OK);
  EXPECT_EQ((std::vector<LONG>{x, y, w, h}), (std::vector<LONG>{10, 5, 290, 220}));
  UINT top = 0, left = 0, bottom = 0, right = 0, size = 0;
  EXPECT_EQ(live->GetOverScanSizeEx(&top, &left, &bottom, &right), S_OK);
  EXPECT_EQ((std::vector<UINT>{top, left, bottom, right}), (std::vector<UINT>{10, 20, 30, 40}));
  EXPECT_EQ(live->GetOverScanSize(&size), S_OK);
  EXPECT_EQ(size, 40u);
  // Crops that meet or cross would leave no picture: refused, the margins kept.
  EXPECT_EQ(live->SetOverScanSizeEx(0, 320, 0, 320), E_INVALIDARG);
  EXPECT_EQ(live->SetOverScanSize(320), E_INVALIDARG);
  EXPECT_EQ(live->GetOverScanSize(&size), S_OK);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(live->SetOverScanSize(16), S_OK);
  EXPECT_EQ(live->GetOverScanSizeEx(&top, &left, &bottom, &right), S_OK);
  EXPECT_EQ((std::vector<UINT>{top, left, bottom, right}), (std::vector<UINT>{16, 16, 16, 16}));

  // Colour goes to the maker's MPEG-2 decoder ahead of the VMR, in its own units.
  LONG minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0, value = 0;
  ASSERT_EQ(live->GetColorControlRange(0, &minimum, &maximum, &step, &defaultValue, &flags), S_OK);
  EXPECT_LT(minimum, maximum);
  EXPECT_GT(step, 0);
  EXPECT_EQ(live->SetColorControlValues(0, defaultValue + 10 * step, 0), S_OK);
  EXPECT_EQ(live->GetColorControlValues(0, &value, &flags), S_OK);
  EXPECT_EQ(value, defaultValue + 10 * step);
  EXPECT_EQ(live->SetColorControlValues(0, defaultValue, 0), S_OK);
  EXPECT_EQ(live->GetColorControlValues(0, &value, &flags), S_OK);
  EXPECT_EQ(value, defaultValue);  // the VMR's work-around is not the decoder's
  EXPECT_TRUE(FAILED(live->GetColorControlRange(5, &minimum, &maximum, &step, &defaultValue, &flags)));

  EXPECT_EQ(live->SetDXVAMode(2), S_OK);
  LONG dxva = 0;
  EXPECT_EQ(live->GetDXVAMode(&dxva), S_OK);
  EXPECT_EQ(dxva, 2);
  live.Reset();
  graph->CloseVideo();
  graph->Release();
}

}  // namespace

// ---- Time-shift and network modes on the same graph ----

namespace {

// Engine 1's filter as the chain would hold it: refuses buffers above a size, counts PIDs.
class FakeShifter final : public CBaseFilter, public IZelkTSTimeShifter {
 public:
  explicit FakeShifter(LONGLONG largestMB) : CBaseFilter("FakeShifter", nullptr, &m_lock, GUID_NULL), largest(largestMB) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IZelkTSTimeShifter) return GetInterface(static_cast<IZelkTSTimeShifter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  HRESULT SetTimeShiftEnable(BOOL on) override { enabled = on; return S_OK; }
  HRESULT GetTimeShiftEnable(BYTE*) override { return S_OK; }
  HRESULT SetBufferFile(TSBufferFileInfo info) override {
    requests.push_back(info.sizeMB);
    keep = info.keep;
    return info.sizeMB <= largest ? S_OK : E_FAIL;
  }
  HRESULT GetBufferFile(TSBufferFileInfo*) override { return S_OK; }
  HRESULT ReleaseBufferFile() override { ++released; return S_OK; }
  HRESULT AddPIDs(ULONG count, const LONG* list) override {
    for (ULONG i = 0; i < count; ++i) pids.push_back(list[i]);
    ++addCalls;
    return S_OK;
  }
  HRESULT RemovePIDs(ULONG, const LONG*) override { return S_OK; }
  HRESULT ResetPIDs(ULONG, const LONG*, ULONG, const LONG*) override { return S_OK; }
  HRESULT GetPIDs(TSPIDList*) override { return S_OK; }
  HRESULT GetWrittenLength(LONGLONG*) override { return S_OK; }
  HRESULT SeekReadPosition(const LONGLONG*) override { return S_OK; }
  HRESULT GetReadPosition(LONGLONG*) override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Resume() override { return S_OK; }
  HRESULT GetState(LONG*) override { return S_OK; }

  CCritSec m_lock;
  LONGLONG largest;
  BOOL enabled = FALSE;
  BYTE keep = 0;
  int released = 0, addCalls = 0;
  std::vector<LONGLONG> requests;
  std::vector<LONG> pids;
};

TEST_F(DigitalRecordModes, TimeShiftEngineOneFallsBackToTheSmallerRing) {
  struct Case {
    LONGLONG largest;
    HRESULT result;
    std::vector<LONGLONG> requests;
    LONGLONG held;
  } cases[] = {{20000, S_OK, {10240}, 10240}, {5000, S_OK, {10240, 4096}, 4096}, {1000, E_FAIL, {10240, 4096}, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.largest);
    RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
    ComPtr<FakeShifter> shifter(new FakeShifter(c.largest));
    graph->m_spTSTimeShift = static_cast<IBaseFilter*>(shifter.Get());
    const std::u16string ring = Utf8ToUtf16((Home() / "ring.ts").string());
    EXPECT_EQ(graph->TimeshiftMode(0, 0, 0, 0, ring.c_str()), c.result);
    EXPECT_EQ(shifter->requests, c.requests);
    EXPECT_EQ(graph->m_TSBufferParam.sizeMB, c.held);
    EXPECT_EQ(shifter->keep, 0);
    if (c.result == S_OK) {
      // One PID a call: PAT, NIT and SDT, then all but the null packets.
      EXPECT_EQ(shifter->addCalls, 8194);
      EXPECT_EQ(shifter->pids, TimeshiftRingPids());
    }
    graph->CloseVideo();
    EXPECT_EQ(shifter->released, c.result == S_OK ? 1 : 2);  // the failed mode closed itself too
    graph->m_spTSTimeShift.Reset();
    graph->Release();
  }
}

TEST_F(DigitalRecordModes, TimeShiftEnginesTwoAndThreeRefuseWhatTheyCannotCarry) {
  // The program-stream engine carries MPEG-2 video only.
  RecordingDigital* graph = MakeOnFile(Service::H264Aac);
  const std::u16string file = Utf8ToUtf16((Home() / "shift.tsb").string());
  EXPECT_EQ(graph->TimeshiftMode(0, 0, 0, 0, file.c_str()), E_NOTIMPL);
  EXPECT_EQ(graph->TimeshiftMode(0, 0, 0, 0, nullptr), E_POINTER);
  graph->CloseVideo();
  graph->Release();
  // The stream buffer keeps its files in the name's folder: a bare name has none.
  graph = MakeOnFile(Service::Mpeg2Mp2);
  graph->m_nTimeshiftMode = 2;
  EXPECT_EQ(graph->TimeshiftMode(1, 0, 0, 0, u"buffer.sbe"), E_INVALIDARG);
  EXPECT_TRUE(graph->m_MSFilters.IsStreamBufferSinkNull());
  graph->CloseVideo();
  graph->Release();
}

// The audio renderer the mode put in the graph, null when it has none.
CAudioRenderer* AudioRendererOf(RecordingDigital* graph) {
  ComPtr<IEnumFilters> filters;
  if (FAILED(graph->GraphBuilder()->EnumFilters(&filters)) || !filters) return nullptr;
  CAudioRenderer* found = nullptr;
  for (ComPtr<IBaseFilter> filter; !found && filters->Next(1, &filter, nullptr) == S_OK; filter.Reset())
    found = dynamic_cast<CAudioRenderer*>(filter.Get());
  return found;  // the graph holds it
}

bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The program-stream engine: the sound comes back out of the second demultiplexer to the
// renderer, and again after a pause and a seek to the start of the buffer. AAC was re-encoded to
// MPEG audio on the way in; AC-3 rides in private stream 1.
TEST_F(DigitalRecordModes, TimeShiftThroughTheTimeShiftFilterPlaysTheSound) {
  const std::pair<Service, const char*> kServices[] = {
      {Service::Mpeg2Mp2, "MPEG audio"}, {Service::Mpeg2Aac, "AAC"}, {Service::Mpeg2Ac3, "AC-3"}};
  for (const auto& [service, name] : kServices) {
    SCOPED_TRACE(name);
    RecordingDigital* graph = MakeOnFile(service);
    graph->m_bAC3Audio = service == Service::Mpeg2Ac3;
    graph->m_nVideoPID = 0x100;
    graph->m_nAudioPID = 0x101;
    const std::u16string ring = Utf8ToUtf16((Home() / "sound.tsb").string());
    ASSERT_EQ(graph->TimeshiftMode(0, 0, 0, 0, ring.c_str()), S_OK);
    CAudioRenderer* renderer = AudioRendererOf(graph);
    ASSERT_TRUE(renderer) << "no audio renderer behind the time-shift demultiplexer";
    if (auto media = ComPtr<IGraphBuilder>(graph->GraphBuilder()).As<IMediaFilter>()) media->SetSyncSource(nullptr);
    ASSERT_TRUE(SUCCEEDED(graph->Run()));
    EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return renderer->BytesPlayed() > 0; }));
    ComPtr<ITimeshiftControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&control)), S_OK);
    EXPECT_EQ(control->PauseTimeshift(), S_OK);
    const ULONGLONG before = renderer->BytesPlayed();
    EXPECT_EQ(control->SetReadPosBytes(0), S_OK);
    EXPECT_EQ(control->ResumeTimeshift(), S_OK);
    EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return renderer->BytesPlayed() > before; }));
    graph->Stop();
    control.Reset();
    graph->CloseVideo();
    graph->Release();
  }
}

NetStreamParams NetBlock(LONG transport, LONG format, const std::filesystem::path& file = {}, LONG width = 0,
                         LONG height = 0) {
  NetStreamParams block{};
  auto put = [&](size_t offset, LONG value) { std::memcpy(reinterpret_cast<BYTE*>(&block) + offset, &value, sizeof(value)); };
  put(0, transport);
  put(4, format);
  const std::u16string name = Utf8ToUtf16(file.string());
  std::memcpy(reinterpret_cast<BYTE*>(&block) + 8, name.data(), name.size() * sizeof(WCHAR));
  for (LONG i = 1; i <= 8; ++i) put(528 + 4 * (i - 1), 100 + i);
  put(564, width);
  put(568, height);
  return block;
}

TEST_F(DigitalRecordModes, NetworkModesTakeTheirTransportAndFormatPairs) {
  struct Case {
    LONG transport, format;
    bool taken;
  } cases[] = {
      {1, 0, true},  {1, 1, true},  {1, 2, false}, {1, 5, false}, {1, 6, false}, {2, 0, true},  {2, 6, false},
      {2, 9, false}, {2, 11, false}, {3, 0, false}, {3, 1, false}, {4, 1, false}, {0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.transport) + "/" + std::to_string(c.format));
    RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
    // A pair taken builds on (the sender stand-in's single input may still refuse RTSP's audio).
    const HRESULT hr = graph->NetPreviewModeW(NetBlock(c.transport, c.format));
    EXPECT_EQ(hr == E_NOTIMPL, !c.taken) << std::hex << hr;
    graph->CloseVideo();
    graph->Release();
  }
  // H.264 services are never streamed.
  RecordingDigital* graph = MakeOnFile(Service::H264Aac);
  EXPECT_EQ(graph->NetPreviewModeW(NetBlock(2, 1)), E_NOTIMPL);
  EXPECT_EQ(graph->NetRecordModeW(NetBlock(2, 1, Home() / "h264net.mpg"), 0), E_NOTIMPL);
  graph->CloseVideo();
  graph->Release();
}

TEST_F(DigitalRecordModes, NetworkSenderIsToldItsTransportInOrder) {
  struct Case {
    LONG transport;
    std::vector<std::pair<IID, UINT>> calls;
    std::vector<std::vector<LONG>> arguments;
  } cases[] = {
      {2, {{IID_IAmsTransport, 3}, {IID_IAmsTransport, 5}}, {{3}, {102, 101}}},
      {1,
       {{IID_IAmsTransport, 3}, {IID_IAmsRtspControl, 3}, {IID_IAmsRtspControl, 14}, {IID_IAmsRtspControl, 16},
        {IID_IAmsRtspControl, 18}},
       {{2}, {101, 102, 103, 104}, {105}, {106}, {108, 107}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transport);
    RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
    ClearMakerTrace();
    graph->NetPreviewModeW(NetBlock(c.transport, 1));
    std::vector<std::pair<IID, UINT>> calls;
    std::vector<std::vector<LONG>> arguments;
    for (const MakerCall& call : MakerTrace()) {
      if (call.filter != CLSID_CorvexaAmsSender) continue;
      calls.emplace_back(call.iid, call.position);
      std::vector<LONG> values;
      for (const MakerArg& arg : call.args) values.push_back(static_cast<LONG>(arg.value));
      arguments.push_back(values);
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(arguments, c.arguments);
    graph->CloseVideo();
    graph->Release();
  }
}

TEST_F(DigitalRecordModes, NetworkRecordReencodesAWidthAloneAndNamesItsRecording) {
  // 720 x 0: the record mode re-encodes, the stream-only mode sends the broadcast as it is.
  for (bool record : {false, true}) {
    SCOPED_TRACE(record ? "NetRecordModeW" : "NetPreviewModeW");
    RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
    const std::filesystem::path file = Home() / "netrecord.mpg";
    const NetStreamParams block = NetBlock(2, 1, file, 720, 0);
    EXPECT_TRUE(SUCCEEDED(record ? graph->NetRecordModeW(block, 2000) : graph->NetPreviewModeW(block)));
    ComPtr<IBaseFilter> encoder;
    graph->GraphBuilder()->FindFilterByName(u"Corvexa Video Encoder", &encoder);
    EXPECT_EQ(encoder != nullptr, record);
    if (record) {
      // The split tick and the writer's callback name the next parts from the mode's own file.
      EXPECT_EQ(graph->RecordFile(), Utf8ToUtf16(file.string()));
      ComPtr<IBaseFilter> writer;
      EXPECT_EQ(graph->GraphBuilder()->FindFilterByName(u"Corvexa FileWrite", &writer), S_OK);
    }
    graph->CloseVideo();
    graph->Release();
  }
}

}  // namespace

namespace {

bool InGraph(RecordingDigital* graph, const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  return SUCCEEDED(graph->GraphBuilder()->FindFilterByName(name, &filter)) && filter;
}

// The ASF writer refuses a requested stream that does not connect (the broadcast's compressed
// video, here) rather than recording without it, and leaves the graph.
TEST_F(DigitalRecordModes, AsfWriterRefusesARequestedStreamThatDoesNotConnect) {
  RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
  ComPtr<IPin> video, audio;
  ASSERT_EQ(graph->ElementarySources(std::addressof(video), std::addressof(audio)), S_OK);
  ComPtr<IPin> decoded;
  ASSERT_EQ(graph->ConnectAudioDecoder(audio.Get(), &decoded), S_OK);
  const std::u16string file = Utf8ToUtf16((Home() / "refused.asf").string());
  EXPECT_EQ(graph->ConnectASFWriterByGuid(video.Get(), nullptr, file.c_str(), SystemProfileId(0x80000, 0)), E_FAIL);
  EXPECT_FALSE(InGraph(graph, u"WM ASF Writer"));
  EXPECT_TRUE(graph->m_MSFilters.IsASFWriterNull());
  graph->CloseVideo();
  graph->Release();
}

// Only the branch's last result closes the graph; a failure on the way returns with what was
// added still there for the host's CloseVideo.
// The record chain's multiplexer hears the graph run (its property 4 set to 1) and stop (4).
TEST_F(DigitalRecordModes, RunAndStopTellTheMultiplexer) {
  RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
  ASSERT_EQ(graph->RecordMode(Block(1, Home() / "property4.mpg"), 0, 0), S_OK);
  ASSERT_FALSE(graph->m_ZelkFilters.IsMultiplexerNull());
  auto property4 = [&] {
    LONG value = -1;
    graph->m_ZelkFilters.GetMultiplexerParams(nullptr, nullptr, nullptr, &value, nullptr);
    return value;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(SUCCEEDED(graph->Run()));
    EXPECT_EQ(property4(), 1);
    graph->Stop();
    EXPECT_EQ(property4(), 4);
  }
  graph->CloseVideo();
  graph->Release();
}

TEST_F(DigitalRecordModes, RecordModeClosesItselfOnlyAtTheEnd) {
  RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
  RecordFormatParams block = Block(8, Home() / "noprofile.asf");  // a profile id no system profile has
  EXPECT_TRUE(FAILED(graph->RecordMode(block, 0, 0)));
  EXPECT_TRUE(InGraph(graph, u"Video InfTee Filter"));
  graph->CloseVideo();
  EXPECT_FALSE(InGraph(graph, u"Video InfTee Filter"));
  graph->Release();
}

}  // namespace

namespace {

double Duration(const std::filesystem::path& file) {
  return std::atof(RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'").c_str());
}

// An MP4 recording split at 1 MB: each part opens alone with both streams, the parts' times add
// up to the service's two seconds, and the object follows the multiplexer's part names.
TEST_F(DigitalRecordModes, Mp4PartsOpenAloneAndAddUp) {
  RecordingDigital* graph = MakeOnFile(Service::H264AacBusy);
  const std::filesystem::path file = Home() / "parts.mp4";
  ASSERT_EQ(graph->RecordMode(Block(1, file), 1, 0), S_OK);
  RunToEnd(graph);
  const LONG parts = graph->RecordFileCount();
  graph->CloseVideo();
  graph->Release();
  double total = 0;
  int found = 0;
  for (int part = 0; part < 10; ++part) {
    const std::filesystem::path name = part == 0 ? file : Home() / ("parts_" + std::to_string(part) + ".mp4");
    if (!std::filesystem::exists(name)) break;
    SCOPED_TRACE(name.string());
    EXPECT_EQ(ProbeFile(name).streams, (std::multiset<std::string>{"h264 320x240", "aac"}));
    total += Duration(name);
    ++found;
  }
  EXPECT_GE(found, 2);
  EXPECT_GE(parts, 1);
  EXPECT_NEAR(total, 2.0, 0.15);
}

}  // namespace

namespace {

// The Windows Media writer is split by the object's 500 ms timer at the size the volume allows,
// in the record mode and in the network record mode alike.
TEST_F(DigitalRecordModes, WindowsMediaSplitTimerTakesTheVolumesSize) {
  const GUID profile = SystemProfileId(0x80000, 0);
  struct Case {
    bool network;
    ULONG given;
    VolumeFileSystem fs;
    LONG expected;
  } cases[] = {
      {false, 0, std::u16string(u"NTFS"), 4194303}, {false, 5000, std::u16string(u"FAT32"), 4044},
      {false, 3000, std::u16string(u"FAT"), 1996},  {false, 5000, std::nullopt, 4044},
      {true, 0, std::u16string(u"NTFS"), 4194303},  {true, 5000, std::u16string(u"FAT32"), 4044},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.network ? "network " : "record ") + std::to_string(c.given));
    RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
    graph->fileSystem = c.fs;
    const std::filesystem::path file = Home() / "split.asf";
    HRESULT hr;
    if (c.network) {
      NetStreamParams block = NetBlock(2, 8, file);
      std::memcpy(reinterpret_cast<BYTE*>(&block) + 564, &profile, sizeof(profile));
      hr = graph->NetRecordModeW(block, c.given);
    } else {
      RecordFormatParams block = Block(8, file);
      std::memcpy(block.part.bytes, &profile, sizeof(profile));
      hr = graph->RecordMode(block, c.given, 0);
    }
    // The network row ends at the sender, whose stand-in has no second input for the audio.
    if (!c.network) {
      EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    }
    EXPECT_NE(graph->Timers().split, 0u);
    EXPECT_EQ(graph->SplitSizeMB(), c.expected);
    graph->CloseVideo();
    EXPECT_EQ(graph->Timers().split, 0u);
    graph->Release();
  }
}

}  // namespace

namespace {

// With the VMR alone as colour back end: ranges in hundredths, and a value set back to its
// default while the current one differs goes one step past it, or the mixer would keep the old.
TEST_F(DigitalRecordModes, VmrColourSendsTheDefaultOneStepOff) {
  RecordingDigital* graph = MakeOnFile(Service::Mpeg2Mp2);
  ASSERT_EQ(graph->m_MSFilters.CreateVMR(1), S_OK);
  ComPtr<IBaseFilter> vmr = graph->m_MSFilters.GetVMR();
  ASSERT_EQ(graph->GraphBuilder()->AddFilter(vmr.Get(), u"VMR Renderer 9"), S_OK);
  ComPtr<ILiveControl3> live;
  ASSERT_EQ(graph->QueryInterface(IID_ILiveControl3, reinterpret_cast<void**>(&live)), S_OK);
  LONG minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0, value = 0;
  ASSERT_EQ(live->GetColorControlRange(1, &minimum, &maximum, &step, &defaultValue, &flags), S_OK);
  EXPECT_LT(minimum, defaultValue);
  EXPECT_GT(maximum, defaultValue);
  ASSERT_GT(step, 0);
  EXPECT_EQ(live->SetColorControlValues(1, defaultValue + 5 * step, 0), S_OK);
  EXPECT_EQ(live->GetColorControlValues(1, &value, &flags), S_OK);
  EXPECT_EQ(value, defaultValue + 5 * step);
  EXPECT_EQ(live->SetColorControlValues(1, defaultValue, 0), S_OK);
  EXPECT_EQ(live->GetColorControlValues(1, &value, &flags), S_OK);
  EXPECT_EQ(value, defaultValue + step);
  EXPECT_EQ(live->GetColorControlRange(4, &minimum, &maximum, &step, &defaultValue, &flags), E_NOTIMPL);
  live.Reset();
  graph->CloseVideo();
  graph->Release();
}

}  // namespace
