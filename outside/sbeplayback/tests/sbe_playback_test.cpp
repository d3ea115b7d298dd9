// The stream-buffer playback object on a real buffer: an ffmpeg-made transport stream goes
// through the demultiplexer into a sink as MPEG-2 video and MPEG audio, and the object plays the
// sink's stub through the maker's decoders into the renderers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdvbsubtitlefilter.h"
#include "outside/decoders/cteletextfilter.h"
#include "interfaces/subtitle_interfaces.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/sbe/stream_buffer_config.h"
#include "platform/dshow/sbe/stream_buffer_sink.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/testing/captured_sound.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

// The function-local static makes the directory on the first call, and later calls hand back the
// same path, so the clips, stubs and buffers of the whole test process share one folder.
const std::filesystem::path& Home() {
  static const std::filesystem::path home = MakeProcessHome("sbeplayback-tests");
  return home;
}
// Binding this reference at namespace scope calls Home() during static initialization, so the
// directory is made before main starts any test rather than at the first use inside one.
const std::filesystem::path& kHomeMadeFirst = Home();

// Polls every 10 ms, so the default of 1000 tries gives up after about 10 seconds and 300 tries
// after about 3. The predicate runs once more after the last sleep, so a condition met during that
// sleep still counts. It is called repeatedly and must tolerate that.
template <class Pred>
bool WaitFor(Pred pred, int tries = 1000) {
  for (int i = 0; i < tries; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// Makes a demultiplexer output pin and maps one PID to it as an elementary stream, so the pin
// carries the payload without the transport packets. An empty pointer means that any of the steps
// failed, and callers must check for it. The type and name are copied first because
// CreateOutputPin takes them through non-const pointers.
ComPtr<IPin> DemuxPin(CMpeg2Demultiplexer* demux, const CMediaType& type, ULONG pid, const char16_t* name) {
  CMediaType mt = type;
  std::u16string pinName = name;
  ComPtr<IPin> pin;
  if (demux->CreateOutputPin(&mt, pinName.data(), &pin) != S_OK) return {};
  ComPtr<IMPEG2PIDMap> map;
  if (pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) != S_OK ||
      map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM) != S_OK)
    return {};
  return pin;
}

// Describes the test clips' pictures. AvgTimePerFrame is in 100-ns units: 400000 is 40 ms, or 25
// frames a second. The zeroed structure leaves the sequence header length at 0, so no sequence
// header is handed over with the type.
CMediaType VideoType() {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  MPEG2VIDEOINFO info{};
  info.hdr.bmiHeader.biSize = 40;
  info.hdr.bmiHeader.biWidth = 320;
  info.hdr.bmiHeader.biHeight = 240;
  info.hdr.AvgTimePerFrame = 400000;
  mt.SetFormatType(&FORMAT_MPEG2Video);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
  return mt;
}

// The arguments must describe the sound that is really in the clip. The defaults serve the
// ordinary clip, while the clip with sides apart is encoded as 48 kHz stereo and needs
// AudioType(2, 48000).
CMediaType AudioType(WORD channels = 1, DWORD rate = 44100) {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = WAVE_FORMAT_MPEG;
  wfx.nChannels = channels;
  wfx.nSamplesPerSec = rate;
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  return mt;
}

// Sets a major type and subtype and no format block, so the teletext and subtitle streams are told
// apart by subtype alone.
CMediaType DataType(const GUID& subtype) {
  CMediaType mt(&MEDIATYPE_Stream);
  mt.SetSubtype(&subtype);
  return mt;
}

// The two PIDs are used to pick packets out of the generated files and to map the demultiplexer
// pins. The generator commands below spell the same numbers out as text, so a change here needs
// the same change there.
constexpr ULONG kTeletextPid = 0x102;
constexpr ULONG kSubtitlePid = 0x103;

// The clip with a teletext page (0x100) and DVB subtitles beside its pictures and sound: the
// data PIDs' packets spread evenly among the clip's, as a multiplexer interleaves them.
bool MakeStreamWithDataServices(const std::filesystem::path& ts) {
  const auto av = ts.parent_path() / "av.ts";
  const auto teletext = ts.parent_path() / "teletext.ts";
  const auto subtitles = ts.parent_path() / "subtitles.ts";
  const std::string tools = CORVEXA_TOOLS_DIR;
  // The conditions run in order and stop at the first failure. A tool that exits with a non-zero
  // status makes the function return false, which the capture reports as a failed assertion.
  if (!dshow_testing::MakeTransportStream(av, 6) ||
      std::system(("python3 '" + tools + "/make_teletext.py' '" + teletext.string() +
                   "' --pid 0x102 --repeat 6 --page 0x100 --row 'NEWS FROM THE BUFFER'").c_str()) != 0 ||
      std::system(("python3 '" + tools + "/make_dvb_subtitles.py' '" + subtitles.string() +
                   "' --pid 0x103 --page 1,1 --show 0.5,3.0,100,400,200,40,0xEB8080").c_str()) != 0)
    return false;
  std::vector<BYTE> out = dshow_testing::ReadFileBytes(av);
  // Each pass merges one data stream into the result of the pass before. In the second pass the
  // packets being spread among therefore already include the teletext ones.
  for (auto [file, pid] : {std::pair{teletext, kTeletextPid}, std::pair{subtitles, kSubtitlePid}}) {
    const std::vector<BYTE> data = dshow_testing::ReadFileBytes(file);
    std::vector<const BYTE*> packets;
    // Transport packets are 188 bytes long, and the bound drops an incomplete one at the end.
    // Packets on other PIDs are left behind, so tables or padding in the generated file cannot get
    // in among the clip's own. The pointers refer into data, which must stay unchanged until the
    // merge is done.
    for (size_t at = 0; at + 188 <= data.size(); at += 188)
      if (static_cast<ULONG>(dshow_testing::PidOf(&data[at])) == pid) packets.push_back(&data[at]);
    // A generated file without a packet on its PID fails here, instead of producing a clip whose
    // missing stream would show up much later as a playback failure.
    if (packets.empty()) return false;
    std::vector<BYTE> merged;
    const size_t avPackets = out.size() / 188;
    size_t next = 0;
    // Data packet number next goes in once its share of the stream has passed. With 1000 packets
    // in out and 10 to spread, packet 0 follows packet 0, packet 1 waits until 1 * 1000 <= i * 10,
    // which is i = 100, and packet 9 follows i = 900. They all find a place as long as there are
    // no more of them than packets in out.
    for (size_t i = 0; i < avPackets; ++i) {
      merged.insert(merged.end(), out.begin() + i * 188, out.begin() + (i + 1) * 188);
      for (; next < packets.size() && next * avPackets <= i * packets.size(); ++next)
        merged.insert(merged.end(), packets[next], packets[next] + 188);
    }
    out.swap(merged);
  }
  std::ofstream(ts, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return true;
}

// Six seconds of pictures and a stereo 440 Hz tone at a quarter of full scale on the left and a
// sixteenth on the right, on the PIDs the capture maps.
bool MakeStreamWithSidesApart(const std::filesystem::path& ts) {
  // The bar separates the left and right expressions of aevalsrc, and the single quotes keep the
  // shell from taking it as a pipe. No PIDs are given: the MPEG-TS muxer numbers its streams from
  // 0x100 by default, so the pictures get 0x100 and the sound 0x101.
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=6:size=320x240:rate=25 -f lavfi -i "
      "'aevalsrc=0.25*sin(2*PI*440*t)|0.0625*sin(2*PI*440*t):s=48000:c=stereo:d=6' -c:v mpeg2video "
      "-c:a mp2 -b:a 256k -f mpegts '" + ts.string() + "'";
  return std::system(command.c_str()) == 0;
}

// A capture graph: file -> demultiplexer -> sink, the whole file buffered once it has run.
struct Capture {
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<CFilePushSource> file = MakeObject<CFilePushSource>();
  ComPtr<CMpeg2Demultiplexer> demux = MakeObject<CMpeg2Demultiplexer>();
  ComPtr<StreamBufferSink> sink = MakeObject<StreamBufferSink>();
  std::string stub;

  // With `dataServices` the sink also stores the clip's teletext and subtitle streams; with
  // `sidesApart` the clip's sound is a loud left side and a soft right one.
  void Build(const std::string& name, bool dataServices = false, bool sidesApart = false) {
    // The clip is made once for each kind and reused by later captures in the same directory; name
    // does not enter into it. Callers set at most one of the two flags.
    const auto ts = Home() / (dataServices ? "source_data.ts" : sidesApart ? "source_sides.ts" : "source.ts");
    if (!std::filesystem::exists(ts)) {
      if (sidesApart) ASSERT_TRUE(MakeStreamWithSidesApart(ts));
      else ASSERT_TRUE(dataServices ? MakeStreamWithDataServices(ts) : dshow_testing::MakeTransportStream(ts, 6));
    }
    HKEY key = nullptr;
    // Each capture gets a registry key of its own by name. The configuration object writes its
    // settings under that key and the sink is given the same one, which is how the two are tied
    // together without a direct call.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, Utf8ToUtf16("Software\\SbePlayback\\" + name).c_str(), &key));
    ComPtr<StreamBufferConfig> config = MakeObject<StreamBufferConfig>();
    ASSERT_EQ(S_OK, config->SetHKEY(key));
    // Four backing files of 2 seconds each hold at least 8 seconds, more than the 6-second clip,
    // so the beginning is still in the buffer when the capture has ended and the tests can seek
    // back to 0.
    ASSERT_EQ(S_OK, config->SetBackingFileCount(4, 6));
    ASSERT_EQ(S_OK, config->SetBackingFileDuration(2));
    ASSERT_EQ(S_OK, config->SetDirectory(Utf8ToUtf16((Home() / "buffers").string()).c_str()));
    ASSERT_EQ(S_OK, sink->SetHKEY(key));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, file->Load(Utf8ToUtf16(ts.string()).c_str()));
    ASSERT_EQ(S_OK, graph->AddFilter(file.Get(), u"File"));
    ASSERT_EQ(S_OK, graph->AddFilter(demux.Get(), u"MPEG-2 Demultiplexer"));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), u"StreamBufferSink"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(file->GetPin(0), demux->GetPin(0), nullptr));
    ComPtr<IPin> video = DemuxPin(demux.Get(), VideoType(), 0x100, u"Video");
    ComPtr<IPin> audio = DemuxPin(demux.Get(), sidesApart ? AudioType(2, 48000) : AudioType(), 0x101, u"Audio");
    ASSERT_TRUE(video && audio);
    // The sink's pins are connected in index order, pictures first and sound second, with teletext
    // and subtitles following as 2 and 3. A stream buffer sink offers a further pin as the earlier
    // ones are taken, so the order matters.
    ASSERT_EQ(S_OK, graph->ConnectDirect(video.Get(), sink->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(audio.Get(), sink->GetPin(1), nullptr));
    if (dataServices) {
      ComPtr<IPin> teletext = DemuxPin(demux.Get(), DataType(KSDATAFORMAT_SUBTYPE_TELETEXT), kTeletextPid, u"Teletext");
      ComPtr<IPin> subtitles = DemuxPin(demux.Get(), DataType(MEDIASUBTYPE_DVB_SUBTITLES), kSubtitlePid, u"Subtitle");
      ASSERT_TRUE(teletext && subtitles);
      ASSERT_EQ(S_OK, graph->ConnectDirect(teletext.Get(), sink->GetPin(2), nullptr));
      ASSERT_EQ(S_OK, graph->ConnectDirect(subtitles.Get(), sink->GetPin(3), nullptr));
    }
    stub = (Home() / (name + ".ms")).string();
    // Locking the profile fixes the set of streams and creates the stub file, so it has to come
    // after the last connection and before the graph runs.
    ASSERT_EQ(S_OK, sink->LockProfile(Utf8ToUtf16(stub).c_str()));
    ASSERT_EQ(S_OK, graph->Run());
    // Each call takes one event from the queue without waiting, and events other than EC_COMPLETE
    // are passed over. Completion means that the file has gone through to the sink. The graph is
    // not stopped here, so a caller that wants the buffer gone has to stop it.
    ASSERT_TRUE(WaitFor([&] {
      LONG code = 0;
      LONG_PTR p1 = 0, p2 = 0;
      return graph->GetEvent(&code, &p1, &p2, 0) == S_OK && code == EC_COMPLETE;
    }));
  }
};

// Registers the classes that the playback graph and the tests create through COM. The checks are
// EXPECT because a constructor cannot use the fatal assertions, which return from the function.
struct Registered {
  Registered() {
    EXPECT_EQ(S_OK, RegisterStockClassObjects());
    EXPECT_EQ(S_OK, RegisterRendererClasses());
    EXPECT_EQ(S_OK, RegisterDecoderFilters());
    EXPECT_EQ(S_OK, RegisterTeletextFilter());
    EXPECT_EQ(S_OK, RegisterDvbSubtitleFilter());
    EXPECT_EQ(S_OK, RegisterSbePlaybackClass());
    EXPECT_EQ(S_OK, RegisterMakerFilters());
  }
};

// The static object runs the registrations on the first call and not again, so a test must get its
// playback object through here. A failed creation returns null after recording the failure;
// callers test the pointer before using it.
ComPtr<ISbeSourceGraph> MakePlayback() {
  static Registered registered;
  ComPtr<ISbeSourceGraph> playback;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SbeSourceGraphEx, nullptr, CLSCTX_INPROC_SERVER, IID_ISbeSourceGraph,
                                   reinterpret_cast<void**>(&playback)));
  return playback;
}

// Reaches the accessors that are not part of any COM interface. The cast holds because the object
// is made in this process by the registered class, with no proxy in between. It adds no reference,
// so the result is good only while the caller's pointer is held.
CSbeSourceGraphEx* Inside(ISbeSourceGraph* playback) { return static_cast<CSbeSourceGraphEx*>(playback); }

// Returns 0 for a null graph as well as for an empty one. Next hands over a reference with every
// filter, and each is released at once so that counting keeps no filter alive.
int FilterCount(IGraphBuilder* graph) {
  ComPtr<IEnumFilters> filters;
  if (!graph || FAILED(graph->EnumFilters(&filters))) return 0;
  int count = 0;
  for (IBaseFilter* f = nullptr; filters->Next(1, &f, nullptr) == S_OK; ++count) f->Release();
  return count;
}

}  // namespace

TEST(SbePlayback, AnswersEveryForwardedInterfaceWithOneIdentity) {
  ComPtr<ISbeSourceGraph> playback = MakePlayback();
  ASSERT_TRUE(playback);
  const IID* iids[] = {&IID_IGraphFilterSetting, &IID_IBaseGraph, &IID_IBaseVideoCtrl, &IID_ITimeshiftControl,
                       &IID_ILiveControl, &IID_ILiveControl2, &IID_ILiveControl3, &IID_IClosedCaptionControl,
                       &IID_IClosedCaptionControl2, &IID_IClosedCaptionControl3, &IID_ITeletextControl,
                       &IID_ITeletextPageControl, &IID_ITeletextPageControl2, &IID_ITeletextPageControl3,
                       &IID_IOSDCtrl, &IID_IAudioEffectCtrl, &IID_ISbeSourceGraph};
  ComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, playback->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  // COM requires a query for IUnknown to give the same pointer whichever interface it starts from.
  // Each answer is therefore asked for IUnknown again and compared with the first one; an
  // interface served by a separate object with its own identity would fail here.
  for (const IID* iid : iids) {
    ComPtr<IUnknown> answer;
    ASSERT_EQ(S_OK, playback->QueryInterface(*iid, reinterpret_cast<void**>(&answer))) << GuidToStringA(*iid);
    ComPtr<IUnknown> back;
    ASSERT_EQ(S_OK, answer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
    EXPECT_EQ(back.Get(), identity.Get()) << GuidToStringA(*iid);
  }
  // The slots a graph object hands over.
  ComPtr<IGraphFilterSetting> settings = playback.As<IGraphFilterSetting>();
  EXPECT_EQ(S_OK, settings->SetVideoRender(3));
  // Renderer choices run from 0 to 4, so 5 is the first value past the end and must be refused
  // rather than stored.
  EXPECT_EQ(E_NOTIMPL, settings->SetVideoRender(5));
  EXPECT_EQ(S_OK, settings->SetDataServices(7));
  EXPECT_EQ(S_OK, settings->SetVideoDecoder(1, nullptr));
  EXPECT_EQ(S_OK, settings->SetAudioDecoder(0, u"Some Decoder"));
}

TEST(SbePlayback, RefusesStubsItCannotPlayAndStaysEmpty) {
  ComPtr<ISbeSourceGraph> playback = MakePlayback();
  ASSERT_TRUE(playback);
  // The inner braces below close the stream, so the bytes are on disk before InitializeGraph opens
  // the file.
  const auto damaged = Home() / "damaged.ms";
  { std::ofstream(damaged, std::ios::binary) << "CVSB\x00\x01"; }
  struct Case {
    const char* what;
    std::u16string stub;
    HRESULT expected;
  } cases[] = {
      {"no folder", u"shift.ms", E_INVALIDARG},
      {"missing", Utf8ToUtf16((Home() / "none.ms").string()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"cut short", Utf8ToUtf16(damaged.string()), VFW_E_INVALID_FILE_FORMAT},
      {"too long", u"/" + std::u16string(300, u'a'), E_INVALIDARG},
  };
  EXPECT_EQ(E_POINTER, playback->InitializeGraph(nullptr));
  // One object takes all the bad stubs in turn, so a refusal must also leave it fit for the next
  // call. The long path is 301 characters, beyond the Windows MAX_PATH of 260, and is expected to
  // fail as a bad argument rather than as a missing file.
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, playback->InitializeGraph(c.stub.c_str())) << c.what;
    EXPECT_EQ(nullptr, Inside(playback.Get())->Graph()) << c.what;
  }
  // Without a graph the controls answer as a graph object without one.
  LONG seconds = 5;
  // The two interfaces differ on a missing graph: the time-shift control answers E_FAIL, the base
  // graph E_POINTER.
  EXPECT_EQ(E_FAIL, playback.As<ITimeshiftControl>()->GetReadPos(&seconds));
  EXPECT_EQ(E_POINTER, playback.As<IBaseGraph>()->Run());
}

TEST(SbePlayback, PlaysTheBufferSeeksPausesAndTakesItsGraphDown) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  Capture capture;
  ASSERT_NO_FATAL_FAILURE(capture.Build("play"));
  ComPtr<ISbeSourceGraph> playback = MakePlayback();
  ASSERT_TRUE(playback);
  ASSERT_EQ(0, playback->InitializeGraph(Utf8ToUtf16(capture.stub).c_str()));
  CSbeSourceGraphEx* inside = Inside(playback.Get());
  // Source, two decoders, the sound's Audio Mixer and two renderers, all of them connected.
  EXPECT_EQ(6, FilterCount(inside->Graph()));
  ASSERT_NE(nullptr, inside->VideoRenderer());

  ComPtr<ITimeshiftControl> timeshift = playback.As<ITimeshiftControl>();
  ComPtr<IBaseGraph> base = playback.As<IBaseGraph>();
  LONG total = 0;
  // Times here are whole seconds. The range leaves room for rounding and for a little of the
  // six-second clip missing at either end.
  ASSERT_EQ(S_OK, timeshift->GetTotalBufferTime(&total));
  EXPECT_GE(total, 4);
  EXPECT_LE(total, 6);
  // The graph is not running yet, so the position stands still between the calls and exact
  // comparisons are possible. With a total of 6, position 2 leaves 4 seconds behind the live edge.
  ASSERT_EQ(S_OK, timeshift->SetReadPos(2));
  LONG position = -1, behind = -1;
  ASSERT_EQ(S_OK, timeshift->GetReadPos(&position));
  EXPECT_EQ(2, position);
  ASSERT_EQ(S_OK, timeshift->GetCurrentBufferTime(&behind));
  EXPECT_EQ(total - 2, behind);
  // Bytes: what lies before the position and after it make up the buffer.
  LONGLONG size = 0, read = 0, ahead = 0;
  ASSERT_EQ(S_OK, timeshift->GetTotalBufferSize(&size));
  ASSERT_EQ(S_OK, timeshift->GetReadPosBytes(&read));
  ASSERT_EQ(S_OK, timeshift->GetCurrentBufferSize(&ahead));
  EXPECT_GT(size, 100000);
  EXPECT_GT(read, 0);
  EXPECT_GT(ahead, 0);
  EXPECT_EQ(size, read + ahead);
  // A byte offset need not land exactly on a point that can be played, so reaching nine tenths of
  // the buffer is enough. The seek back to 2 seconds afterwards leaves pictures to play for the
  // snapshot.
  ASSERT_EQ(S_OK, timeshift->SetReadPosBytes(size));
  ASSERT_EQ(S_OK, timeshift->GetReadPosBytes(&read));
  EXPECT_GE(read, size * 9 / 10);
  ASSERT_EQ(S_OK, timeshift->SetReadPos(2));

  // Playing, the renderer soon holds a decoded picture: the snapshot is the clip's size.
  ASSERT_EQ(S_OK, base->Run());
  ComPtr<ILiveControl3> live = playback.As<ILiveControl3>();
  const auto bmp = Home() / "snapshot.bmp";
  // The capture call does not succeed until the renderer holds a picture, so it is repeated while
  // the graph starts up.
  ASSERT_TRUE(WaitFor([&] { return live->CaptureImage2File(bmp.string().c_str()) == S_OK; }));
  BYTE info[48] = {};
  ASSERT_EQ(S_OK, live->GetVideoInfo(info));
  // Width and height are read as little-endian values at offsets 0 and 4: 320 arrives as the bytes
  // 0x40 and 0x01, 240 as 0xF0 and 0x00.
  EXPECT_EQ(320, info[0] | info[1] << 8);
  EXPECT_EQ(240, info[4] | info[5] << 8);
  // Two bytes a pixel come to 153600 bytes, so a file holding just headers or a smaller picture
  // fails.
  EXPECT_GT(std::filesystem::file_size(bmp), 320u * 240u * 2);

  ASSERT_EQ(S_OK, timeshift->PauseTimeshift());
  LONG paused = 0;
  ASSERT_EQ(S_OK, timeshift->IsTimeshiftPaused(&paused));
  EXPECT_EQ(1, paused);
  ASSERT_EQ(S_OK, timeshift->ResumeTimeshift());
  ASSERT_EQ(S_OK, timeshift->IsTimeshiftPaused(&paused));
  EXPECT_EQ(0, paused);
  // This command jumps to the live edge, after which nothing of the buffer is left behind the
  // position.
  ASSERT_EQ(S_OK, timeshift->TimeshiftCommand());
  ASSERT_EQ(S_OK, timeshift->GetCurrentBufferTime(&behind));
  EXPECT_EQ(0, behind);
  LONG volume = -1;
  EXPECT_EQ(S_OK, base->SetVolume(50));
  EXPECT_EQ(S_OK, base->GetVolume(&volume));
  EXPECT_EQ(50, volume);
  EXPECT_EQ(S_OK, base->Stop());

  // Slot 4: the graph goes, and with it the source's hold on the buffer.
  ASSERT_EQ(S_OK, playback->ReleaseGraph());
  EXPECT_EQ(nullptr, inside->Graph());
  // The capture graph and the member each hold the sink, so both must let go. The stub vanishes
  // with the last user of the buffer; if the released playback still held it, the file would
  // remain and the last check would fail.
  capture.graph->Stop();
  capture.graph->RemoveFilter(capture.sink.Get());
  capture.sink = nullptr;
  EXPECT_FALSE(std::filesystem::exists(capture.stub));
}

// Teletext and subtitles stored beside the pictures: the playback draws them onto the picture
// through their filters, as the live chain does, and the graph object's calls reach them.
TEST(SbePlayback, DrawsTheBufferedTeletextAndSubtitles) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  Capture capture;
  ASSERT_NO_FATAL_FAILURE(capture.Build("data", true));

  // Left out by the data-service setting: pictures and sound alone, and "no teletext".
  {
    // A fresh object has the data-service setting at 0, so the same stub gives the same six
    // filters as a clip without data streams.
    ComPtr<ISbeSourceGraph> playback = MakePlayback();
    ASSERT_EQ(0, playback->InitializeGraph(Utf8ToUtf16(capture.stub).c_str()));
    EXPECT_EQ(6, FilterCount(Inside(playback.Get())->Graph()));
    LONG supported = -1;
    EXPECT_EQ(S_OK, playback.As<ITeletextControl>()->IsSupportTeletext(&supported));
    EXPECT_EQ(0, supported);
    EXPECT_EQ(E_FAIL, playback.As<ITeletextPageControl>()->SetTeletextCurrentPage(0x100, 0));
    EXPECT_EQ(S_OK, playback.As<ISbeSubtitleControl>()->IsSubtitleSupported(&supported));
    EXPECT_EQ(0, supported);
    playback->ReleaseGraph();
  }

  ComPtr<ISbeSourceGraph> playback = MakePlayback();
  // The setting is read while the graph is built, so it has to be given before InitializeGraph.
  // The two bits add one filter each, which makes eight instead of six.
  ASSERT_EQ(S_OK, playback.As<IGraphFilterSetting>()->SetDataServices(0x2 | 0x4));
  ASSERT_EQ(0, playback->InitializeGraph(Utf8ToUtf16(capture.stub).c_str()));
  CSbeSourceGraphEx* inside = Inside(playback.Get());
  ASSERT_NE(nullptr, inside->TeletextFilter());
  ASSERT_NE(nullptr, inside->SubtitleFilter());
  EXPECT_EQ(8, FilterCount(inside->Graph()));
  // Both filters draw on the video renderer.
  for (IBaseFilter* filter : {inside->TeletextFilter(), inside->SubtitleFilter()}) {
    // Pin 1 is the filter's output; its peer must belong to the very renderer that shows the
    // pictures.
    ComPtr<IPin> out = static_cast<CBaseFilter*>(filter)->GetPin(1);
    ComPtr<IPin> peer;
    ASSERT_EQ(S_OK, out->ConnectedTo(&peer));
    PIN_INFO info{};
    ASSERT_EQ(S_OK, peer->QueryPinInfo(&info));
    EXPECT_EQ(info.pFilter, inside->VideoRenderer());
    // QueryPinInfo returns the filter with a reference added, which the caller has to release.
    if (info.pFilter) info.pFilter->Release();
  }

  ComPtr<ITeletextControl> teletext = playback.As<ITeletextControl>();
  ComPtr<ITeletextPageControl> pages = playback.As<ITeletextPageControl>();
  ComPtr<ISbeSubtitleControl> subtitles = playback.As<ISbeSubtitleControl>();
  LONG answer = -1;
  EXPECT_EQ(S_OK, teletext->IsSupportTeletext(&answer));
  EXPECT_EQ(1, answer);
  EXPECT_EQ(S_OK, subtitles->IsSubtitleSupported(&answer));
  EXPECT_EQ(1, answer);
  // Page 1,1 is the pair that the subtitle generator was given, so the choice names a page present
  // in the stream.
  EXPECT_EQ(S_OK, subtitles->SetSubtitlePage(1, 1, 0x10));
  EXPECT_EQ(S_OK, subtitles->EnableSubtitle(1));
  EXPECT_EQ(S_OK, subtitles->IsSubtitleEnable(&answer));
  EXPECT_EQ(1, answer);
  // Teletext pages start at 0x100, so 0x99 is refused. The valid choice comes second and is the
  // one in force when playback starts.
  EXPECT_EQ(E_INVALIDARG, teletext->PassTeletextValues(0x99, 0, 1));
  ASSERT_EQ(S_OK, teletext->PassTeletextValues(0x100, 0, 1));

  // The page arrives through the buffer, played from its start.
  ASSERT_EQ(S_OK, playback.As<ITimeshiftControl>()->SetReadPos(0));
  ASSERT_EQ(S_OK, playback.As<IBaseGraph>()->Run());
  // The interface pointer goes through CBaseFilter to the concrete class to reach PageText, which
  // shows the decoded text rather than just that data arrived.
  auto* filter = static_cast<CTeletextFilter*>(static_cast<CBaseFilter*>(inside->TeletextFilter()));
  EXPECT_TRUE(WaitFor([&] { return filter->PageText().find("NEWS FROM THE BUFFER") != std::string::npos; }))
      << filter->PageText();
  // The page was chosen as 0x100, which is 256 as a number, and must come back as decimal 100.
  LONG page = 0, subPage = -1;
  EXPECT_EQ(S_OK, pages->GetTeletextCurrentPage(&page, &subPage));
  EXPECT_EQ(100, page) << "the page interface answers the page chosen as 0x100 as a viewer types it";
  playback.As<IBaseGraph>()->Stop();
  ASSERT_EQ(S_OK, playback->ReleaseGraph());
  EXPECT_EQ(nullptr, inside->TeletextFilter());
  EXPECT_EQ(nullptr, inside->SubtitleFilter());
}

// The viewer's sound channel while time-shifting, as on live television: left puts the left side
// on both speakers, right the right side, stereo each on its own; and it holds when the graph is
// built again after a stop.
TEST(SbePlayback, TheAudioChannelChoiceIsHeardOnTheSpeakers) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  // The capture replaces the process-wide sound output, so it is installed before a graph is built
  // and taken out again at the end, before this local object goes away. Declared first, it also
  // outlives the capture and the playback.
  dshow_testing::CapturedSound speakers;
  SetAudioOutput(&speakers);
  Capture capture;
  ASSERT_NO_FATAL_FAILURE(capture.Build("sides", false, true));
  ComPtr<ISbeSourceGraph> playback = MakePlayback();
  ASSERT_TRUE(playback);
  ComPtr<ILiveControl> live = playback.As<ILiveControl>();
  EXPECT_EQ(E_POINTER, live->SetAudioChannel(-1));  // no graph to play it in yet
  const std::u16string stub = Utf8ToUtf16(capture.stub);
  ASSERT_EQ(0, playback->InitializeGraph(stub.c_str()));
  ComPtr<IBaseGraph> base = playback.As<IBaseGraph>();
  // From the buffer's start: the capture has ended, so the live edge has nothing more to play.
  ASSERT_EQ(S_OK, playback.As<ITimeshiftControl>()->SetReadPos(0));
  ASSERT_EQ(S_OK, base->Run());
  // A 0.25 sine has an RMS of 0.177 of full scale, a 0.0625 one 0.044.
  constexpr double kLoud = 0.177, kSoft = 0.044;
  const struct {
    LONG channel;
    const char* name;
    double left, right;
  } choices[] = {{-1, "left", kLoud, kLoud}, {1, "right", kSoft, kSoft}, {0, "stereo", kLoud, kSoft}};
  // Each round needs about half a second of sound, 300 ms of waiting and 9600 frames, which is 0.2
  // seconds at 48 kHz. Three rounds from the start fit well within the six-second clip.
  for (const auto& c : choices) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S_OK, live->SetAudioChannel(c.channel));
    LONG channel = 99;
    EXPECT_EQ(S_OK, live->GetAudioChannel(&channel));
    EXPECT_EQ(c.channel, channel);
    // What the renderer queued before the choice may still arrive: listen to a fresh stretch.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    speakers.Clear();
    ASSERT_TRUE(WaitFor([&] { return speakers.Frames() > 9600; }));
    // A quarter either way accepts 0.133 to 0.221 for the loud side and 0.033 to 0.055 for the
    // soft one. The ranges do not meet, so swapped sides cannot pass.
    EXPECT_NEAR(speakers.Level(0), c.left, c.left / 4);
    EXPECT_NEAR(speakers.Level(1), c.right, c.right / 4);
  }
  // A rebuilt graph keeps the choice.
  ASSERT_EQ(S_OK, live->SetAudioChannel(1));
  ASSERT_EQ(S_OK, base->Stop());
  ASSERT_EQ(S_OK, playback->ReleaseGraph());
  ASSERT_EQ(0, playback->InitializeGraph(stub.c_str()));
  LONG channel = 99;
  EXPECT_EQ(S_OK, live->GetAudioChannel(&channel));
  EXPECT_EQ(1, channel);
  ASSERT_EQ(S_OK, playback->ReleaseGraph());
  SetAudioOutput(nullptr);
}

// A pause stops the sound with the picture, and the play after it brings the sound back.
TEST(SbePlayback, SoundComesBackAfterAPause) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  dshow_testing::CapturedSound speakers;
  SetAudioOutput(&speakers);
  Capture capture;
  ASSERT_NO_FATAL_FAILURE(capture.Build("pause", false, true));
  ComPtr<ISbeSourceGraph> playback = MakePlayback();
  ASSERT_TRUE(playback);
  ASSERT_EQ(0, playback->InitializeGraph(Utf8ToUtf16(capture.stub).c_str()));
  ComPtr<IBaseGraph> base = playback.As<IBaseGraph>();
  ComPtr<ITimeshiftControl> timeshift = playback.As<ITimeshiftControl>();
  ASSERT_EQ(S_OK, timeshift->SetReadPos(0));
  ASSERT_EQ(S_OK, base->Run());
  ASSERT_TRUE(WaitFor([&] { return speakers.Frames() > 9600; }));
  ASSERT_EQ(S_OK, timeshift->PauseTimeshift());
  // Gives sound already queued at the pause time to run out before the count is cleared.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  speakers.Clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Had the sound gone on, half a second would bring about 24000 frames at 48 kHz; the limit of
  // 4800 allows a tenth of a second of stragglers.
  EXPECT_LT(speakers.Frames(), 4800u) << "the sound plays on while paused";
  ASSERT_EQ(S_OK, timeshift->ResumeTimeshift());
  speakers.Clear();
  // Asks for a full second of sound within about 3 seconds, so a few leftover frames are not taken
  // for a resumed stream.
  ASSERT_TRUE(WaitFor([&] { return speakers.Frames() > 48000; }, 300)) << speakers.Frames() << " frames after the play";
  // The left side carries the loud tone at about 0.177, so a level above 0.1 shows that the tone
  // itself is back and not a run of silent frames.
  EXPECT_GT(speakers.Level(0), 0.1);
  ASSERT_EQ(S_OK, base->Stop());
  ASSERT_EQ(S_OK, playback->ReleaseGraph());
  SetAudioOutput(nullptr);
}
