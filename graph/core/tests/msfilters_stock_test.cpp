// The stock catalogue over the real stock filters: program-stream pins against what ffmpeg
// extracts from the same file, the PID map of transport-stream pins, the stream-buffer engine.
// The renderers, mixers, writers and analog layers are in msfilters_stock_video_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "graph/core/msfilters.h"
#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/csmarttee.h"
#include "platform/analog/cvbicodec.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/line21_interfaces.h"
#include "platform/dshow/core/mixer_interfaces.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/dshow/render/cline21decoder.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/win32/clock.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/dshow/testing/picture_source.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"
#include "graph/core/tests/msfilters_stock.h"

namespace fs = std::filesystem;
using dshow_testing::HaveFfmpeg;
using dshow_testing::ReadFileBytes;
using dshow_testing::RecordingRenderer;
using stock_catalogue::StockCatalogue;

namespace stock_catalogue {

// The definition both test files link against. It stays empty until SetUpTestSuite runs, so it
// must not be read from static initialisers or test parameters.
fs::path StockCatalogue::home_;

// Runs once before the first test of the suite, not before each test, so the directories and class
// registrations are shared. Tests therefore use their own file names or overwrite what is there,
// as ffmpeg's -y does.
void StockCatalogue::SetUpTestSuite() {
  home_ = MakeProcessHome("graph-stock-catalogue-test");
  // The environment goes first, before a filter or the catalogue can look up a folder or a local
  // time. The stub file test depends on two of these settings: its file is expected in Documents,
  // and its name holds a local time that is predictable only under UTC. tzset makes the C library
  // take up the new TZ.
  setenv("HOME", home_.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (home_ / "Documents").c_str(), 1);
  setenv("TZ", "UTC", 1);
  tzset();
  fs::create_directories(home_ / "Documents");
  // Registration comes once for the whole suite and before any test body asks the catalogue for a
  // filter.
  RegisterStockClassObjects();
  RegisterRendererClasses();
  RegisterRecordClassObjects();
  RegisterCompressorClasses();
  RegisterAnalogClassObjects();
}

}  // namespace stock_catalogue

namespace {

// std::system returns a wait status, which is zero only if the shell ran and the command exited
// with 0. A command that is not found or fails gives false. Callers put paths in single quotes so
// that spaces survive the shell.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// ffprobe's csv lines without the empty ones and trailing commas its side data leaves.
std::string Output(const std::string& command) {
  // If the pipe cannot be opened, text stays empty and the result is an empty string, which then
  // fails the callers' count or comparison.
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  // Splitting waits until all output is joined, because fgets hands over a line longer than 255
  // characters in several pieces.
  std::string lines;
  std::istringstream in(text);
  // For example "0,mpeg2video,\n\n1,mp2\n" becomes "0,mpeg2video\n1,mp2\n". Every line kept ends
  // in exactly one newline, the last one included, and exact comparisons of the result have to
  // count on it.
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ',' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines += line + "\n";
  }
  return lines;
}

}  // namespace

// Makes a program stream with one video and two audio tracks, runs it through the demultiplexer
// with one recording renderer on each output pin, and compares each pin's bytes with the
// elementary stream that ffmpeg copies out of the same file.
TEST_F(StockCatalogue, ProgramStreamPinsCarryWhatFfmpegExtracts) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  const fs::path ps = home_ / "three.mpg";
  // Each track gets a codec of its own, so a codec name is enough to identify a stream in the
  // index below.
  ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=duration=2:size=720x480:rate=30000/1001 -f lavfi -i "
                  "sine=duration=2:sample_rate=48000 -f lavfi -i sine=frequency=600:duration=2:sample_rate=48000 "
                  "-map 0 -map 1 -map 2 -c:v mpeg2video -c:a:0 mp2 -c:a:1 ac3 -f vob '" +
                  ps.string() + "'"));
  // Stream index per codec as ffmpeg sees the file.
  std::map<std::string, int> index;
  // The index is looked up and not taken from the -map order, since ffmpeg numbers the streams of
  // a program stream as it finds them when reading.
  std::istringstream lines(Output("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" +
                                  ps.string() + "'"));
  for (std::string line; std::getline(lines, line);) {
    auto comma = line.find(',');
    // A line such as "0,mpeg2video" is stored as index["mpeg2video"] = 0.
    if (comma != std::string::npos) index[line.substr(comma + 1)] = std::stoi(line.substr(0, comma));
  }
  // Two streams of the same codec would share one key and fail here, as would a missing stream or
  // an ffprobe that printed nothing.
  ASSERT_EQ(index.size(), 3u);

  // One row ties the two sides of the comparison together: name and subtype make the demultiplexer
  // pin, codec finds the stream in ffprobe's index, and format is the ffmpeg muxer that writes the
  // bare stream.
  struct Pin {
    const char16_t* name;
    const GUID* subtype;
    const char* codec;
    const char* format;
  };
  const Pin pins[] = {{u"Video", &MEDIASUBTYPE_MPEG2_VIDEO, "mpeg2video", "mpeg2video"},
                      {u"Audio", &MEDIASUBTYPE_MPEG1Payload, "mp2", "mp2"},
                      {u"AC3", &MEDIASUBTYPE_DOLBY_AC3, "ac3", "ac3"}};

  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  source->SetData(ReadFileBytes(ps), 4000);  // pieces that cut packs anywhere
  // The subtype has to be in place before ConnectDirect, where the two pins agree on the media
  // type.
  source->SetSubtype(MEDIASUBTYPE_MPEG2_PROGRAM);
  CMSFilters filters;
  ASSERT_EQ(S_OK, filters.CreateDemux());
  ComPtr<IBaseFilter> demux = filters.GetDemux();
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(demux.Get(), filters.GetDemuxName()));
  ComPtr<IPin> demuxInput;
  ASSERT_EQ(S_OK, demux->FindPin(u"MPEG-2 Stream", &demuxInput));
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), demuxInput.Get(), nullptr));
  // Filled in the order of pins, so renderers[i] holds what pins[i] delivered. The comparison loop
  // relies on that.
  std::vector<ComPtr<RecordingRenderer>> renderers;
  for (const Pin& pin : pins) {
    ComPtr<IPin> out;
    // The picture size is passed for the audio pins as well; one call shape serves all three rows.
    ASSERT_EQ(S_OK, filters.CreateDemuxOutputPin(*pin.subtype, pin.name, &out, 720, 480));
    auto renderer = MakeObject<RecordingRenderer>();
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), pin.name));
    ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), renderer->Pin(), nullptr));
    renderers.push_back(renderer);
  }
  ASSERT_EQ(S_OK, graph->Run());
  // All three streams must reach their end before the graph stops. Stopping earlier would cut off
  // the tail of a stream and the byte comparison would fail.
  for (auto& renderer : renderers) ASSERT_TRUE(renderer->WaitForEnd());
  graph->Stop();

  for (size_t i = 0; i < std::size(pins); ++i) {
    SCOPED_TRACE(pins[i].codec);
    const fs::path extracted = home_ / (std::string("extracted.") + pins[i].format);
    // With -c copy ffmpeg unpacks the stream without encoding it again, which is what makes a
    // comparison byte for byte possible.
    ASSERT_TRUE(Shell("ffmpeg -v error -y -i '" + ps.string() + "' -map 0:" + std::to_string(index.at(pins[i].codec)) +
                    " -c copy -f " + pins[i].format + " '" + extracted.string() + "'"));
    auto expected = ReadFileBytes(extracted);
    auto got = renderers[i]->AllBytes();
    // Without this check an empty extraction and a silent pin would compare as equal.
    ASSERT_FALSE(expected.empty());
    // The sizes are compared first for a readable failure. The contents are compared inside
    // EXPECT_TRUE so that a mismatch does not print the byte vectors.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

// Checks the sequence header that BuildProgramStreamPinType puts in the pin's format block by
// laying it over the header of a real encoded frame and letting ffprobe read the result.
TEST_F(StockCatalogue, SequenceHeaderOfThePinTypeDescribesAnNtscPicture) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  // One 720x480 frame made at another size class, then our sequence header over its own.
  const fs::path frame = home_ / "frame.m2v";
  // The frame is encoded as 16:9 at 25 frames a second on purpose. The 4:3 and 30000/1001 expected
  // at the end can then come only from the header laid over it.
  ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=25 -frames:v 1 -c:v mpeg2video "
                  "-aspect 16:9 -f mpeg2video '" + frame.string() + "'"));
  auto bytes = ReadFileBytes(frame);
  // A sequence header without quantiser matrices is 12 bytes: the start code 00 00 01 B3 and 8
  // bytes of size, aspect, rate and buffer fields. These two checks make sure that the stream
  // opens with one and that the copy below stays inside the vector.
  ASSERT_GE(bytes.size(), 12u);
  ASSERT_EQ(bytes[3], 0xB3);
  AM_MEDIA_TYPE type;
  BYTE id = 0;
  ULONG substream = 0;
  int32_t offset = 0;
  ASSERT_EQ(S_OK, BuildProgramStreamPinType(MEDIASUBTYPE_MPEG2_VIDEO, 720, 480, &type, &id, &substream, &offset));
  // dwSequenceHeader is the last member of MPEG2VIDEOINFO and the header bytes start there,
  // running on past its declared length within the format block. The copy has to come before
  // FreeMediaType, which releases that block.
  std::copy_n(type.pbFormat + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), 12, bytes.begin());
  FreeMediaType(type);
  const fs::path patched = home_ / "patched.m2v";
  {
    // The inner scope closes the stream, so all bytes are on disk before ffprobe opens the file.
    std::ofstream out(patched, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string probe = Output("ffprobe -v error -select_streams v:0 -show_entries "
                             "stream=width,height,display_aspect_ratio,r_frame_rate -of csv=p=0 '" +
                             patched.string() + "'");
  EXPECT_EQ(probe, "720,480,4:3,30000/1001\n");
}

// Drives the two static PID helpers on one pin: GetPinPid reports the first PID mapped, and
// MapPinPid replaces the mapping instead of adding to it.
TEST_F(StockCatalogue, PinPidMapHoldsOnePidAtMost) {
  CMSFilters filters;
  ASSERT_EQ(S_OK, filters.CreateDemux());
  ComPtr<IMpeg2Demultiplexer> demux;
  ASSERT_EQ(S_OK, filters.GetDemux()->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demux)));
  CMediaType mt(&MEDIATYPE_Stream);
  // CreateOutputPin takes a pointer to writable characters, so the name lives in a string and not
  // in a literal.
  std::u16string name = u"Section";
  ComPtr<IPin> pin;
  ASSERT_EQ(S_OK, demux->CreateOutputPin(&mt, name.data(), &pin));
  ComPtr<IMPEG2PIDMap> map;
  ASSERT_EQ(S_OK, pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)));
  // The two PIDs go in through the pin's own interface, past the helper, to give a state that
  // MapPinPid would not leave behind.
  ULONG two[] = {0x20, 0x30};
  ASSERT_EQ(S_OK, map->MapPID(2, two, MEDIA_MPEG2_PSI));

  // With 0x20 and 0x30 mapped the answer is 0x20. After MapPinPid with 0x44 it is 0x44, which
  // shows that the earlier entries no longer come first. The 77 is there so that a call that
  // writes nothing is noticed.
  ULONG pid = 77;
  EXPECT_EQ(S_OK, CMSFilters::GetPinPid(pin.Get(), &pid));
  EXPECT_EQ(pid, 0x20u);
  EXPECT_EQ(S_OK, CMSFilters::MapPinPid(pin.Get(), 0x44, MEDIA_ELEMENTARY_STREAM));
  EXPECT_EQ(S_OK, CMSFilters::GetPinPid(pin.Get(), &pid));
  EXPECT_EQ(pid, 0x44u);
  // PID 0 empties the map; the out value then stays as it was.
  EXPECT_EQ(S_OK, CMSFilters::MapPinPid(pin.Get(), 0, MEDIA_MPEG2_PSI));
  // A value that no earlier step produced, so that an untouched out value can be told from a
  // leftover 0x44.
  pid = 99;
  EXPECT_EQ(S_OK, CMSFilters::GetPinPid(pin.Get(), &pid));
  EXPECT_EQ(pid, 99u);
  EXPECT_EQ(E_POINTER, CMSFilters::MapPinPid(nullptr, 1, MEDIA_MPEG2_PSI));
  EXPECT_EQ(E_POINTER, CMSFilters::GetPinPid(pin.Get(), nullptr));
  // A pin without a PID map.
  ComPtr<IPin> input;
  // This pin is a valid pointer without the map interface, so the answer is E_FAIL and not the
  // E_POINTER given for null arguments.
  ASSERT_EQ(S_OK, filters.GetDemux()->FindPin(u"MPEG-2 Stream", &input));
  EXPECT_EQ(E_FAIL, CMSFilters::MapPinPid(input.Get(), 1, MEDIA_MPEG2_PSI));
}

// Writes a buffer configuration for each row and reads it back, to pin the limits that
// SetSbeConfig puts on the duration and the file counts.
TEST_F(StockCatalogue, SbeConfigBoundsTheBackingFiles) {
  const std::u16string folder = Utf8ToUtf16((home_ / "sbe").string());
  fs::create_directories(home_ / "sbe");
  struct Case {
    DWORD seconds, minFiles, maxFiles;
    DWORD wantSeconds, wantMin, wantMax;
  };
  CMSFilters filters;
  // The first row is raised from zeros to 15 seconds with 4 to 6 files. The second keeps its 7200
  // seconds, but its minimum of 500 comes down to 100 and its maximum to 102. The third is within
  // the limits and comes back unchanged. In each row the maximum read back is two above the
  // minimum.
  for (const Case c : {Case{0, 0, 0, 15, 4, 6}, Case{7200, 500, 500, 7200, 100, 102}, Case{16, 5, 7, 16, 5, 7}}) {
    SCOPED_TRACE(c.seconds);
    ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
    EXPECT_EQ(S_OK, filters.SetSbeConfig(folder.c_str(), c.seconds, c.minFiles, c.maxFiles));
    std::u16string directory;
    DWORD minFiles = 0, maxFiles = 0, seconds = 0;
    // The outs are in a different order from SetSbeConfig's arguments: here the seconds come last,
    // there they come before the two counts.
    ASSERT_EQ(S_OK, filters.GetSbeConfig(&directory, &minFiles, &maxFiles, &seconds));
    EXPECT_EQ(directory, folder);
    EXPECT_EQ(seconds, c.wantSeconds);
    EXPECT_EQ(minFiles, c.wantMin);
    EXPECT_EQ(maxFiles, c.wantMax);
  }
  filters.ReleaseStreamBufferSink();
  EXPECT_EQ(E_FAIL, filters.SetSbeConfig(folder.c_str(), 7200, 4, 6));  // no sink to tie to the key
}

// Follows the stream-buffer calls through their required order: refusals without a sink, the stub
// file that initialising the sink creates, the ways to open a source, and a recorder whose life
// ends with the sink's.
TEST_F(StockCatalogue, SinkStubIsNamedByTheLocalTimeAndTheRecorderFollowsTheSink) {
  CMSFilters filters;
  // With no sink yet, initialising answers E_POINTER while both recorder calls answer E_FAIL.
  // Callers that test for one particular code need the difference.
  EXPECT_EQ(E_POINTER, filters.InitializeSbeSink());
  EXPECT_EQ(E_FAIL, filters.StartSbeRecorder(0));
  EXPECT_EQ(E_FAIL, filters.CreateSbeRecorder(u"/tmp/never.mpg"));
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  // Ten packets of 188 zero bytes. The graph is never run in this test, so the source serves just
  // to give the sink a connected input.
  source->SetData(std::vector<BYTE>(188 * 10, 0), 188);
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  ComPtr<IBaseFilter> sink = filters.GetStreamBufferSink();
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), filters.GetStreamBufferSinkName()));
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, sink->EnumPins(&pins));
  ComPtr<IPin> input;
  ASSERT_EQ(S_OK, pins->Next(1, &input, nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), input.Get(), nullptr));
  fs::create_directories(home_ / "sbe");
  const std::u16string folder = Utf8ToUtf16((home_ / "sbe").string());
  ASSERT_EQ(S_OK, filters.SetSbeConfig(folder.c_str(), 7200, 4, 6));
  {
    // The scope keeps the fixed time to InitializeSbeSink, the call that names the stub.
    VirtualClock clock(1772528707000LL);  // 3 March 2026, 09:05:07 UTC
    ASSERT_EQ(S_OK, filters.InitializeSbeSink());
  }
  // The name is made of two-digit groups: the date, here 03 and 03, an underscore, then hour,
  // minute and second, so 09:05:07 gives 090507. The stub lands in the documents folder, not in
  // the sbe folder configured for the backing files.
  const std::string stub = (home_ / "Documents" / "0303_090507.ms").string();
  EXPECT_EQ(filters.GetSbeFileName(), stub);
  EXPECT_TRUE(fs::exists(stub));

  ASSERT_EQ(S_OK, filters.CreateStreamBufferSource());
  // A source can be tied to the buffer by the stub's path or by the sink filter itself; both are
  // tried, each on a source of its own. For a path that does not exist the test asks only for some
  // result other than S_OK.
  EXPECT_EQ(S_OK, filters.InitializeSbeSourceEx(Utf8ToUtf16(stub).c_str()));
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSource());  // a source ties to one buffer
  EXPECT_EQ(S_OK, filters.InitializeSbeSource(sink.Get()));
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSource());
  EXPECT_NE(S_OK, filters.InitializeSbeSourceEx(u"/nowhere/0101_000000.ms"));

  ASSERT_EQ(S_OK, filters.CreateSbeRecorder(Utf8ToUtf16((home_ / "copy.ts").string()).c_str()));
  EXPECT_TRUE(filters.HasSbeRecorder());
  // The graph is stopped, so the engine may refuse; the answer stays S_OK.
  EXPECT_EQ(S_OK, filters.StartSbeRecorder(0));
  EXPECT_EQ(S_OK, filters.StopSbeRecorder(0));
  // The graph and the local pointer let go of the sink before the catalogue does. After the
  // release the recorder is gone too, and starting it answers E_FAIL as it did at the top of the
  // test.
  graph->RemoveFilter(sink.Get());
  sink = nullptr;
  filters.ReleaseStreamBufferSink();
  EXPECT_FALSE(filters.HasSbeRecorder());
  EXPECT_EQ(E_FAIL, filters.StartSbeRecorder(0));
}

// Aspect ratio control works with each of the three selectors, while reading the proc amp values
// succeeds with selector 1 alone.
TEST_F(StockCatalogue, RendererControlsFollowTheVmrVersion) {
  CMSFilters filters;
  VMR9ProcAmpControl amp{};
  // The structure carries its own size, which the caller fills in before passing it.
  amp.dwSize = sizeof amp;
  DWORD mode = 99;
  EXPECT_EQ(E_POINTER, filters.SetVMRAspectRatioMode(VMR_ARMODE_LETTER_BOX));
  EXPECT_EQ(E_POINTER, filters.SetVMRProcAmp(&amp));
  struct Case {
    int32_t selector;
    HRESULT procAmp;
  };
  for (const Case c : {Case{0, E_FAIL}, Case{2, E_FAIL}, Case{1, S_OK}}) {
    SCOPED_TRACE(c.selector);
    ASSERT_EQ(S_OK, filters.CreateVMR(c.selector));
    EXPECT_EQ(S_OK, filters.SetVMRAspectRatioMode(VMR_ARMODE_LETTER_BOX));
    EXPECT_EQ(S_OK, filters.GetVMRAspectRatioMode(&mode));
    EXPECT_EQ(mode, static_cast<DWORD>(VMR_ARMODE_LETTER_BOX));
    EXPECT_EQ(c.procAmp, filters.GetVMRProcAmp(&amp));
    // Null is answered with E_POINTER for selectors 0 and 2 as well, where reading the values
    // gives E_FAIL, so the null check takes precedence over the missing support.
    EXPECT_EQ(E_POINTER, filters.SetVMRProcAmp(nullptr));
  }
}

// Without a decoder the service calls answer E_FAIL and the state calls E_POINTER. A null out
// value for the service gives E_POINTER even then, so it is checked before the decoder is.
TEST_F(StockCatalogue, CaptionControlsBeforeAndAfterTheDecoder) {
  CMSFilters filters;
  int32_t service = 7;
  EXPECT_EQ(E_FAIL, filters.GetLine21CurrentService(&service));
  EXPECT_EQ(E_FAIL, filters.SetLine21CurrentService(1));
  EXPECT_EQ(E_POINTER, filters.SetLine21ServiceState(TRUE));
  EXPECT_EQ(E_POINTER, filters.GetLine21State(nullptr, nullptr, nullptr));
  EXPECT_EQ(E_POINTER, filters.GetLine21CurrentService(nullptr));

  ASSERT_EQ(S_OK, filters.CreateLine21Decoder(0));
  ComPtr<IAMLine21Decoder> decoder;
  ASSERT_EQ(S_OK, filters.GetLine21Decoder()->QueryInterface(IID_IAMLine21Decoder, reinterpret_cast<void**>(&decoder)));
  // Once the decoder exists, each of the three outs may be null and is then skipped.
  EXPECT_EQ(S_OK, filters.GetLine21State(nullptr, nullptr, nullptr));
  for (BOOL on : {TRUE, FALSE}) {
    EXPECT_EQ(S_OK, filters.SetLine21ServiceState(on));
    // 5 is neither TRUE nor FALSE, so an out value left unwritten fails in both passes.
    BOOL captions = 5;
    EXPECT_EQ(S_OK, filters.GetLine21State(&captions, nullptr, nullptr));
    EXPECT_EQ(captions, on);
  }
  // The third out is passed on as the decoder has it.
  ASSERT_EQ(S_OK, decoder->SetRedrawAlways(3));
  BOOL redraw = 0;
  EXPECT_EQ(S_OK, filters.GetLine21State(nullptr, nullptr, &redraw));
  // The expected value is read from the decoder and not assumed to be the 3 that was set, since
  // the decoder may hold it in another form.
  BOOL expected = 0;
  decoder->GetRedrawAlways(&expected);
  EXPECT_EQ(redraw, expected);
  EXPECT_EQ(S_OK, filters.SetLine21CurrentService(AM_L21_CCSERVICE_Caption2));
  EXPECT_EQ(S_OK, filters.GetLine21CurrentService(&service));
  EXPECT_EQ(service, static_cast<int32_t>(AM_L21_CCSERVICE_Caption2));
}

// Feeds the sink by hand, records while feeding, then plays the buffer back in a second graph. The
// bytes written, played back and recorded must all be the same.
TEST_F(StockCatalogue, TimeShiftThroughTheCataloguePlaysBackAndSavesWhatTheSinkGot) {
  // Declared first so that it outlives the filters below. The playback loop moves it forward by
  // hand.
  VirtualClock clock;
  CMSFilters filters;
  auto graph = MakeObject<CFilterGraph>();
  auto upstream = MakeObject<MemorySource>();  // only gives the sink its connection type
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  ComPtr<IBaseFilter> sink = filters.GetStreamBufferSink();
  ASSERT_EQ(S_OK, graph->AddFilter(upstream.Get(), u"Upstream"));
  ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), filters.GetStreamBufferSinkName()));
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, sink->EnumPins(&pins));
  ComPtr<IPin> input;
  ASSERT_EQ(S_OK, pins->Next(1, &input, nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(upstream->GetPin(0), input.Get(), nullptr));
  fs::create_directories(home_ / "timeshift");
  ASSERT_EQ(S_OK, filters.SetSbeConfig(Utf8ToUtf16((home_ / "timeshift").string()).c_str(), 7200, 4, 6));
  ASSERT_EQ(S_OK, filters.InitializeSbeSink());
  const std::string stub = filters.GetSbeFileName();

  // Two seconds of packets handed to the sink's pin with their times.
  ComPtr<IMemInputPin> receiver;
  ASSERT_EQ(S_OK, input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&receiver)));
  HRESULT hr = S_OK;
  ComPtr<CMemAllocator> allocator(new CMemAllocator("feed", nullptr, &hr));
  // Four buffers of 1880 bytes serve 40 samples, so buffers must return for reuse: GetBuffer waits
  // when none is free. The properties have to be set before Commit, and Commit has to come before
  // the first GetBuffer.
  ALLOCATOR_PROPERTIES want{4, 188 * 10, 1, 0}, actual{};
  ASSERT_EQ(S_OK, allocator->SetProperties(&want, &actual));
  ASSERT_EQ(S_OK, allocator->Commit());
  // The sink is started directly and its graph is not, so the upstream source delivers nothing and
  // the samples below are the sink's whole input.
  ASSERT_EQ(S_OK, sink->Pause());
  ASSERT_EQ(S_OK, sink->Run(0));
  // The user saves to disk as the stream starts: the recorder copies what follows.
  const fs::path recording = home_ / "saved.ts";
  ASSERT_EQ(S_OK, filters.CreateSbeRecorder(Utf8ToUtf16(recording.string()).c_str()));
  ASSERT_EQ(S_OK, filters.StartSbeRecorder(0));
  std::vector<BYTE> written;
  constexpr int kSamples = 40;
  for (int i = 0; i < kSamples; ++i) {
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (int p = 0; p < 10; ++p) {
      BYTE* packet = data + p * 188;
      // The fill value tells packets apart: sample 3, packet 4 is filled with 34. The cast wraps
      // at 256, so values repeat only 256 packets later, and a lost or swapped neighbour shows in
      // the comparison.
      std::memset(packet, static_cast<BYTE>(i * 10 + p), 188);
      // A transport packet header: sync byte 0x47, PID 0x100, payload only, and a continuity
      // counter that runs from 0 to 9 within the sample.
      packet[0] = 0x47;
      packet[1] = 0x01;
      packet[2] = 0x00;
      packet[3] = static_cast<BYTE>(0x10 | (p & 0x0F));
    }
    sample->SetActualDataLength(188 * 10);
    // Times are in units of 100 ns, so 500000 is 50 ms. The last sample, number 39, starts at 1.95
    // seconds.
    REFERENCE_TIME start = i * 500000LL, stop = start + 1;  // 50 ms apart
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    // Copied before Receive, because the buffer may be filled again once the sample has been
    // released.
    written.insert(written.end(), data, data + 188 * 10);
    ASSERT_EQ(S_OK, receiver->Receive(sample));
    sample->Release();
  }
  ASSERT_EQ(S_OK, filters.StopSbeRecorder(0));

  ASSERT_EQ(S_OK, filters.CreateStreamBufferSource());
  ASSERT_EQ(S_OK, filters.InitializeSbeSourceEx(Utf8ToUtf16(stub).c_str()));
  ComPtr<IBaseFilter> source = filters.GetStreamBufferSource();
  // Playback has a graph of its own, so it can run and stop without touching the sink, which is
  // still running.
  auto playback = MakeObject<CFilterGraph>();
  auto renderer = MakeObject<RecordingRenderer>();
  ASSERT_EQ(S_OK, playback->AddFilter(source.Get(), filters.GetStreamBufferSourceName()));
  ASSERT_EQ(S_OK, playback->AddFilter(renderer.Get(), u"Renderer"));
  ComPtr<IEnumPins> outputs;
  ASSERT_EQ(S_OK, source->EnumPins(&outputs));
  ComPtr<IPin> output;
  ASSERT_EQ(S_OK, outputs->Next(1, &output, nullptr));
  ASSERT_EQ(S_OK, playback->ConnectDirect(output.Get(), renderer->Pin(), nullptr));
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  // Playback is moved to the start of the buffer before it runs; the comparison needs the first
  // sample as well.
  LONGLONG begin = 0;
  ASSERT_EQ(S_OK, seeking->SetPositions(&begin, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  ASSERT_EQ(S_OK, playback->Run());
  // Each step advances the virtual clock by 100 ms, at most 4 seconds for the 2 seconds of
  // content. The 5 ms of real sleep gives the streaming threads time to deliver, and the loop ends
  // early once every byte has arrived.
  for (int step = 0; step < 40 && renderer->Bytes() < written.size(); ++step) {
    clock.Advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(renderer->WaitForBytes(written.size()));
  playback->Stop();
  EXPECT_EQ(renderer->AllBytes(), written);
  sink->Stop();
  allocator->Decommit();
  filters.ReleaseStreamBufferSink();  // the recorder goes with the sink and closes its file
  EXPECT_TRUE(ReadFileBytes(recording) == written);
}
