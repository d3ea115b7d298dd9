// The filter as its users see it: the registered module, created by class id and run in graphs
// with the push-file source, the demultiplexer and test filters.
#include <dlfcn.h>
#include <sys/resource.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "interfaces/ts_file_interfaces.h"
#include "filters/timeshift/ZelkTimeShifter.h"
#include "filters/timeshift/AVTimeShiftProperty.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/base/cfiltermapper.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/base/registry_keys.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/dshow/core/uuids.h"
#include "platform/proppage/property_page.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "test_filters.h"
#include "test_support.h"

namespace fs = std::filesystem;
using timeshift_test::Home;
using timeshift_test::Packets;

namespace {

// RTLD_NOW resolves the module's symbols here, so one that is undefined fails the load and not a
// later call. A module that cannot be loaded and one without the export both answer E_FAIL. The
// handle is kept open, since the registered code must stay callable.
HRESULT RegisterAt(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) return E_FAIL;
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  return registerServer ? registerServer() : E_FAIL;
}

// Registers both modules once per process, as the registration tool does.
void RegisterModules() {
  // The initialiser of a static local runs once, even with several threads calling, and its result
  // is kept. Every later caller therefore checks the same HRESULT, and a failed registration is
  // not tried again.
  static const HRESULT registered = [] {
    Home();
    HRESULT hr = RegisterAt(KBXTS2_PATH);
    // The second module is registered only after the first has succeeded, so the first failure is
    // the one reported.
    return SUCCEEDED(hr) ? RegisterAt(KBXFILESRC_PATH) : hr;
  }();
  // Only S_OK passes, so a mere success code such as S_FALSE fails too. The assertion leaves this
  // function alone; the caller goes on.
  ASSERT_EQ(registered, S_OK);
}

// The interface id must name T, because the cast to void** hides any mismatch from the compiler. A
// failure is recorded without ending the test, as a function that returns a value cannot use the
// ASSERT macros.
template <class T>
ComPtr<T> Create(REFCLSID clsid, REFIID iid) {
  ComPtr<T> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&object)), S_OK);
  return object;
}

// The stream is a temporary, destroyed at the end of its statement. That flushes and closes the
// file before the path goes back to a caller who opens it at once. An older file of the same name
// is overwritten.
fs::path WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
  fs::path path = Home() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// A graph holding the time-shift filter.
struct TimeShiftGraph {
  // A constructor cannot return from an ASSERT, so each step uses EXPECT. The engine's interface
  // is queried from the filter, so settings made through the shifter act on the very filter that
  // sits in the graph.
  TimeShiftGraph() {
    RegisterModules();
    HRESULT hr = S_OK;
    graph = ComPtr<CFilterGraph>(new CFilterGraph(nullptr, &hr));
    filter = Create<IBaseFilter>(CLSID_AVTimeShiftFilter, IID_IBaseFilter);
    EXPECT_EQ(filter->QueryInterface(IID_IZelkTSTimeShifter, reinterpret_cast<void**>(&shifter)), S_OK);
    EXPECT_EQ(graph->AddFilter(filter.Get(), u"TimeShift"), S_OK);
    EXPECT_EQ(filter->FindPin(u"Input", &input), S_OK);
    EXPECT_EQ(filter->FindPin(u"Output", &output), S_OK);
  }
  // The body runs before any member is released, so streaming ends while the graph, filter and
  // pins are still held. Sources and recorders that a test declares after this object lose the
  // test's reference earlier; the graph's own reference carries them up to here.
  ~TimeShiftGraph() {
    if (graph) graph->Stop();
  }

  // Time-shift on, a ring of `sizeMB`, and the PIDs to keep.
  void Shift(LONGLONG sizeMB, const std::vector<LONG>& pids, bool keep = false) {
    // The tests call this while the graph is stopped, before the Run or Pause that is to use the
    // ring.
    ASSERT_EQ(shifter->SetTimeShiftEnable(TRUE), S_OK);
    // The file info takes a writable pointer, hence a named string that outlives the call. Each
    // test asks for the same ring name under the scratch home, so a test that needs the file's
    // real name reads it back with GetBufferFile.
    std::u16string path = Utf8ToUtf16((Home() / "ring" / "ZelkTS.ts").string());
    ASSERT_EQ(shifter->SetBufferFile(TSBufferFileInfo{path.data(), sizeMB, static_cast<BYTE>(keep)}), S_OK);
    ASSERT_EQ(shifter->AddPIDs(static_cast<ULONG>(pids.size()), pids.data()), S_OK);
  }

  // The file name is set before the source is connected, and the source joins the graph before
  // ConnectDirect, which works on pins of filters in the graph. Callers may drop the returned
  // pointer, as the graph holds the filter.
  ComPtr<IBaseFilter> AddFileSource(const fs::path& file) {
    auto source = Create<IBaseFilter>(CLSID_TsFileSource, IID_IBaseFilter);
    ComPtr<ITsFileSourceControl> control;
    EXPECT_EQ(source->QueryInterface(IID_ITsFileSourceControl, reinterpret_cast<void**>(&control)), S_OK);
    std::u16string name = Utf8ToUtf16(file.string());
    // The caller owns a BSTR passed as an input argument, so it is freed here once SetFileName has
    // returned.
    BSTR bstr = SysAllocStringLen(name.c_str(), static_cast<UINT>(name.size()));
    EXPECT_EQ(control->SetFileName(bstr), S_OK);
    SysFreeString(bstr);
    EXPECT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
    ComPtr<IPin> out;
    EXPECT_EQ(source->FindPin(u"Out", &out), S_OK);
    // A null media type leaves the choice to the two pins, and a direct connection puts no other
    // filter between them.
    EXPECT_EQ(graph->ConnectDirect(out.Get(), input.Get(), nullptr), S_OK);
    return source;
  }

  // The filter's input fed by a hand-pushed source; the graph's answer.
  HRESULT ConnectSource(ManualSource* source) { return graph->ConnectDirect(source->Pin(), input.Get(), nullptr); }
  // The filter's output into a recorder; the graph's answer.
  HRESULT ConnectRecorder(RecordingRenderer* recorder) {
    return graph->ConnectDirect(output.Get(), recorder->Pin(), nullptr);
  }

  // The recorder is added but left unconnected, so a test can change how its pin behaves before
  // calling ConnectRecorder.
  ComPtr<RecordingRenderer> AddRecorder() {
    HRESULT hr = S_OK;
    auto renderer = ComPtr<RecordingRenderer>(new RecordingRenderer(nullptr, &hr));
    EXPECT_EQ(graph->AddFilter(renderer.Get(), u"Recorder"), S_OK);
    return renderer;
  }

  // The two GUIDs are the media type the source offers. The tests keep every sample they push
  // within bufferSize.
  ComPtr<ManualSource> AddManualSource(const GUID& major, const GUID& sub, LONG bufferSize) {
    HRESULT hr = S_OK;
    auto source = ComPtr<ManualSource>(new ManualSource(major, sub, bufferSize, &hr));
    EXPECT_EQ(graph->AddFilter(source.Get(), u"Manual"), S_OK);
    return source;
  }

  // Waits (bounded) until the reader has handed on everything the ring holds.
  bool WaitUntilReaderCaughtUp() {
    // The wait lasts at least 30 seconds (3000 rounds of 10 ms) before it gives up. Asking for
    // written > 0 keeps the start, where both values are 0, from counting as caught up. True
    // speaks of the reader's position only: the last chunk may still be on its way downstream.
    for (int i = 0; i < 3000; ++i) {
      LONGLONG written = 0, read = 0;
      shifter->GetWrittenLength(&written);
      shifter->GetReadPosition(&read);
      if (written > 0 && read == written) return true;
      Sleep(10);
    }
    return false;
  }

  ComPtr<CFilterGraph> graph;
  ComPtr<IBaseFilter> filter;
  ComPtr<IZelkTSTimeShifter> shifter;
  ComPtr<IPin> input, output;
};

// Packet i gets PID 0x100 + i % 3 and i itself as the last argument, so packet 4 carries PID
// 0x101. Tests that shift this stream must therefore list 0x100, 0x101 and 0x102.
std::vector<BYTE> CountedStream(int packets) {
  std::vector<BYTE> stream;
  for (int i = 0; i < packets; ++i) {
    const auto packet = Packets(1, 188, 0x100 + i % 3, static_cast<uint32_t>(i));
    stream.insert(stream.end(), packet.begin(), packet.end());
  }
  return stream;
}

}  // namespace

TEST(AVTimeShiftFilter, RegisteredClassesAnswerTheirInterfaces) {
  TimeShiftGraph g;
  ComPtr<IBaseFilter> back;
  // Asking the engine's interface for IBaseFilter must give back the very pointer the filter was
  // created with, which shows that both belong to one COM object.
  ASSERT_EQ(g.shifter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back.Get(), g.filter.Get()) << "the engine forwards to its filter";
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(g.filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID uuids{};
  ASSERT_EQ(pages->GetPages(&uuids), S_OK);
  ASSERT_EQ(uuids.cElems, 1u);
  EXPECT_EQ(uuids.pElems[0], CLSID_AVTimeShiftProperty);
  // GetPages allocates the array with the COM task allocator and leaves it to the caller to free.
  CoTaskMemFree(uuids.pElems);
  EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
  auto page = Create<IUnknown>(CLSID_AVTimeShiftProperty, IID_IUnknown);
  EXPECT_TRUE(page);
  // The start value is no valid state, so a GetState that wrote nothing would fail the comparison
  // below.
  LONG state = -1;
  g.shifter->GetState(&state);
  EXPECT_EQ(state, kTimeShiftStopped);
}

TEST(AVTimeShiftFilter, RegistersTwoInProcessClassesAndADoNotUseFilterRecord) {
  RegisterModules();
  struct Case {
    const CLSID* clsid;
    const char16_t* name;
  } classes[] = {
      {&CLSID_AVTimeShiftFilter, u"Corvexa TS-TimeShift"},
      {&CLSID_AVTimeShiftProperty, u"Corvexa TS-TimeShift Property"},
  };
  for (const auto& c : classes) {
    const std::u16string key = u"CLSID\\" + GuidToString(*c.clsid);
    EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, key, u""), c.name);
    EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u""), Utf8ToUtf16(KBXTS2_PATH));
    // "Both" lets COM create the object directly in either kind of apartment, without a proxy.
    EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel"), u"Both");
  }
  const auto filters = CFilterMapper::ReadCategory(CLSID_LegacyAmFilterCategory);
  // The category can hold other filters too, so the record is looked up by class id and not by
  // position.
  const auto found = std::find_if(filters.begin(), filters.end(),
                                  [](const RegisteredFilter& f) { return f.clsid == CLSID_AVTimeShiftFilter; });
  ASSERT_NE(found, filters.end());
  EXPECT_EQ(found->name, u"Corvexa TS-TimeShift");
  EXPECT_EQ(found->record.merit, 0x200000u) << "never picked by intelligent connect";
  ASSERT_EQ(found->record.pins.size(), 2u);
  EXPECT_EQ(found->record.pins[0].flags, 0u) << "Input: not rendered, input, not zero, not many";
  EXPECT_EQ(found->record.pins[1].flags, DWORD(REG_PINFLAG_B_OUTPUT)) << "Output";
  // A null major type and subtype in the record name no particular format. What the input really
  // accepts is decided when it connects, which MediaTypeRules covers.
  for (const auto& pin : found->record.pins) {
    ASSERT_EQ(pin.types.size(), 1u);
    EXPECT_EQ(pin.types[0].first, GUID_NULL);
    EXPECT_EQ(pin.types[0].second, GUID_NULL);
  }
  EXPECT_TRUE(std::none_of(filters.begin(), filters.end(), [](const RegisteredFilter& f) {
    return f.clsid == CLSID_AVTimeShiftProperty;
  })) << "the property page is no filter";
}

TEST(AVTimeShiftFilter, TransportStreamThroughTheDemultiplexerArrivesWhole) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path ts = Home() / "ffmpeg.ts";
  ASSERT_TRUE(dshow_testing::MakeTransportStream(ts, 3, "-b:v 4M"));
  const std::vector<BYTE> bytes = timeshift_test::ReadWholeFile(ts);
  std::map<LONG, ULONGLONG> perPid = dshow_testing::BytesPerPid(bytes);
  // The demultiplexer holds the stream's last packet until an end of stream, which this filter
  // never passes on.
  const size_t lastPacket = bytes.size() / 188 * 188 - 188;
  perPid[dshow_testing::PidOf(&bytes[lastPacket])] -= 188;
  // Only whole packets count, less the one held back. A file of 1000 bytes has 5 packets in 940
  // bytes; the last starts at 752, so 752 bytes would be expected.
  const ULONGLONG expectedTotal = bytes.size() / 188 * 188 - 188;

  // Both modes are held to the same byte counts, so shifting must neither lose nor repeat anything
  // compared with passing through.
  for (bool shifting : {false, true}) {
    SCOPED_TRACE(shifting ? "time-shifted" : "passed through");
    TimeShiftGraph g;
    std::vector<LONG> pids;
    // One list serves twice: it gives the demultiplexer one renderer per PID and, when shifting,
    // tells the filter which PIDs to keep.
    for (auto [pid, count] : perPid) pids.push_back(pid);
    if (shifting) g.Shift(50, pids);
    g.AddFileSource(ts);
    std::map<LONG, ComPtr<CNullRenderer>> renderers;
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddDemuxWithRendererPerPid(g.graph.Get(), g.output.Get(), pids, &renderers));
    ASSERT_EQ(g.graph->Run(), S_OK);
    // Bounded wait for every byte; the filter never passes the end of the stream on.
    ULONGLONG total = 0;
    for (int i = 0; i < 3000 && total < expectedTotal; ++i) {
      Sleep(10);
      // ByteCount is a running total for each renderer, so the sum starts afresh in every round.
      total = 0;
      for (auto& [pid, renderer] : renderers) total += renderer->ByteCount();
    }
    // Running out of time is not a failure in itself; the comparison per PID decides. The graph is
    // stopped first so that the counts no longer move.
    g.graph->Stop();
    for (auto& [pid, renderer] : renderers) EXPECT_EQ(renderer->ByteCount(), perPid[pid]) << "pid " << pid;
  }
}

TEST(AVTimeShiftFilter, TimeShiftedStreamIsByteIdenticalAndStartsAfterAFlush) {
  TimeShiftGraph g;
  g.Shift(20, {0x100, 0x101, 0x102});
  // 20000 packets are 3.76 MB and fit into the 20 MB ring without wrapping, so the whole stream
  // can be expected at the recorder.
  const std::vector<BYTE> stream = CountedStream(20000);
  g.AddFileSource(WriteFile("counted.ts", stream));
  auto recorder = g.AddRecorder();
  ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
  ASSERT_EQ(g.graph->Run(), S_OK);
  ASSERT_TRUE(recorder->WaitForBytes(stream.size()));
  EXPECT_TRUE(recorder->AllBytes() == stream);
  // The flush and the samples are recorded in one list, which lets the test check their order:
  // first the flush, then a first sample marked as a discontinuity.
  const auto events = recorder->Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].kind, RecordingRenderer::Event::kFlush) << "a marked chunk is preceded by a flush";
  EXPECT_TRUE(events[1].discontinuity);
  EXPECT_FALSE(recorder->Ended()) << "the end of the input stream is not passed on";
}

TEST(AVTimeShiftFilter, PauseSeekAndResumeThroughTheInterfaceDeliverTheBytesWrittenThere) {
  TimeShiftGraph g;
  g.Shift(3, {0x100});
  auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 65536);
  ASSERT_EQ(g.ConnectSource(source.Get()), S_OK);
  auto recorder = g.AddRecorder();
  ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
  ASSERT_EQ(g.graph->Run(), S_OK);

  const std::vector<BYTE> stream = Packets(40000, 188, 0x100);  // 7.5 MB: wraps the 3 MB ring
  const size_t firstPart = 10000 * 188;
  // 65000 is no multiple of 188 (345 packets take 64860 bytes, 140 remain), so packets are cut
  // across samples and must still come out whole.
  ASSERT_EQ(source->PushAll(std::vector<BYTE>(stream.begin(), stream.begin() + firstPart), 65000), S_OK);
  // An end of stream does not close the input here: more data is pushed after it below and must be
  // accepted.
  source->EndOfStream();
  ASSERT_TRUE(recorder->WaitForBytes(firstPart));
  // With the reader parked, the remaining 5.64 MB go round the 3 MB ring and overwrite the place
  // where it stopped. The seeks below then have to work on a ring whose oldest byte is no longer
  // the stream's first.
  ASSERT_EQ(g.shifter->Pause(), S_OK);
  ASSERT_EQ(source->PushAll(std::vector<BYTE>(stream.begin() + firstPart, stream.end()), 65000), S_OK);
  source->EndOfStream();
  LONGLONG written = 0;
  g.shifter->GetWrittenLength(&written);
  // The written length stops growing at the ring's capacity, which is the requested 3 MB rounded
  // down to a multiple of kRingGrid.
  ASSERT_EQ(written, 3 * 1048576 / CZelkTimeShifter::kRingGrid * CZelkTimeShifter::kRingGrid);
  // This is the stream position of the oldest byte still in the ring. Seek offsets count from
  // there and not from the start of the stream.
  const LONGLONG start = static_cast<LONGLONG>(stream.size()) - written;
  // Each seek replaces the one before, so only the final 1000000 decides where reading resumes.
  // The others show that moving back and forth, and even a negative offset, is answered with S_OK.
  for (LONGLONG offset : {LONGLONG{2500000}, LONGLONG{10}, LONGLONG{-3}, LONGLONG{1000000}}) {
    ASSERT_EQ(g.shifter->SeekReadPosition(&offset), S_OK);
  }
  // 1000000 % 188 is 28, so the reader is expected at offset 999972, the start of packet 5319
  // counted from the oldest byte.
  const LONGLONG target = 1000000 - 1000000 % 188;  // seeks land on packet starts
  const size_t before = recorder->Bytes();
  ASSERT_EQ(g.shifter->Resume(), S_OK);
  // This equals written - target: everything from the seek position to the newest byte.
  const size_t expected = stream.size() - static_cast<size_t>(start + target);
  // The position reaches the end before the last chunk is delivered, so the byte count is awaited
  // as well.
  ASSERT_TRUE(g.WaitUntilReaderCaughtUp());
  ASSERT_TRUE(recorder->WaitForBytes(before + expected));
  const std::vector<BYTE> all = recorder->AllBytes();
  EXPECT_TRUE(std::vector<BYTE>(all.begin() + static_cast<long>(before), all.end()) ==
              std::vector<BYTE>(stream.begin() + start + target, stream.end()));
}

TEST(AVTimeShiftFilter, MediaTypeRules) {
  struct Case {
    const char* name;
    GUID major, sub;
    bool connects;
  } cases[] = {
      {"transport stream", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, true},
      {"BDA transport stream", MEDIATYPE_Stream, KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT, true},
      {"unspecified", GUID_NULL, GUID_NULL, true},
      {"other stream subtype", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO, false},
      {"video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_TRANSPORT, false},
  };
  for (const auto& c : cases) {
    // Every case gets its own graph, so no connection or type is left over from the case before.
    TimeShiftGraph g;
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(g.output->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    EXPECT_NE(types->Next(1, &type, &fetched), S_OK) << "nothing offered before the input connects";
    auto source = g.AddManualSource(c.major, c.sub, 188);
    ComPtr<IPin> out;
    source->FindPin(u"Out", &out);
    EXPECT_EQ(SUCCEEDED(g.graph->ConnectDirect(out.Get(), g.input.Get(), nullptr)), c.connects) << c.name;
    if (!c.connects) continue;
    // The old enumerator was made while the output had no type to offer. It is released here and a
    // new one is taken now that the input is connected.
    types = nullptr;
    ASSERT_EQ(g.output->EnumMediaTypes(&types), S_OK);
    ASSERT_EQ(types->Next(1, &type, &fetched), S_OK) << c.name;
    // The output offers the input's type as it stands: the BDA subtype stays BDA, and an
    // unspecified type stays unspecified.
    EXPECT_EQ(type->majortype, c.major) << c.name;
    EXPECT_EQ(type->subtype, c.sub) << c.name;
    DeleteMediaType(type);
    EXPECT_NE(types->Next(1, &type, &fetched), S_OK) << "exactly one type";
  }
}

TEST(AVTimeShiftFilter, ConnectingWhileActiveIsRefused) {
  TimeShiftGraph g;
  auto recorder = g.AddRecorder();
  // Only the filter is paused and not the graph, which is enough to make its pins refuse a
  // connection.
  ASSERT_EQ(g.filter->Pause(), S_OK);
  auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 188);
  ComPtr<IPin> out;
  source->FindPin(u"Out", &out);
  EXPECT_FALSE(SUCCEEDED(g.graph->ConnectDirect(out.Get(), g.input.Get(), nullptr)));
  g.filter->Stop();
  // The same two pins connect once the filter has stopped, so the refusal above came from its
  // state and not from the media type.
  EXPECT_EQ(g.graph->ConnectDirect(out.Get(), g.input.Get(), nullptr), S_OK);
}

TEST(AVTimeShiftFilter, PausingWithoutInputSendsEndOfStreamDownstream) {
  TimeShiftGraph g;
  auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 188);
  ComPtr<IPin> out;
  source->FindPin(u"Out", &out);
  // The output has no type to offer until the input is connected. The input is therefore connected
  // first and taken off again once the recorder is attached.
  ASSERT_EQ(g.graph->ConnectDirect(out.Get(), g.input.Get(), nullptr), S_OK);
  auto recorder = g.AddRecorder();
  ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
  ASSERT_EQ(g.graph->Disconnect(g.input.Get()), S_OK);
  // Disconnect acts on one pin only, so both ends of the connection are undone separately.
  ASSERT_EQ(g.graph->Disconnect(out.Get()), S_OK);
  ASSERT_EQ(g.filter->Pause(), S_OK);
  EXPECT_TRUE(recorder->Ended());
}

TEST(AVTimeShiftFilter, PassThroughKeepsSampleSizesAndFlagsWithoutFlushes) {
  // Switched on without a ring file the stream passes through too, and then it is not shifted.
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "time-shift on, no ring file" : "time-shift off");
    TimeShiftGraph g;
    // Only the switch is set here and no buffer file, which leaves the engine without a ring.
    if (enabled) {
      ASSERT_EQ(g.shifter->SetTimeShiftEnable(TRUE), S_OK);
    }
    auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 400000);
    ASSERT_EQ(g.ConnectSource(source.Get()), S_OK);
    auto recorder = g.AddRecorder();
    ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
    ASSERT_EQ(g.graph->Run(), S_OK);
    // None of the three lengths is a multiple of 188 and the filler is not the sync byte 0x47. The
    // samples can arrive unchanged only if nothing looks for packets in them.
    const std::vector<BYTE> bytes(1000, 0x5A);
    ASSERT_EQ(source->Push(bytes.data(), 1000, false), S_OK);
    ASSERT_EQ(source->Push(bytes.data(), 333, true), S_OK);
    ASSERT_EQ(source->Push(bytes.data(), 7, false), S_OK);
    // 1000 + 333 + 7 = 1340 bytes. With exactly three events afterwards, no sample was split or
    // joined either.
    ASSERT_TRUE(recorder->WaitForBytes(1340));
    const auto events = recorder->Events();
    ASSERT_EQ(events.size(), 3u) << "no flush";
    EXPECT_EQ(events[0].bytes.size(), 1000u);
    EXPECT_FALSE(events[0].discontinuity);
    EXPECT_EQ(events[1].bytes.size(), 333u);
    EXPECT_TRUE(events[1].discontinuity);
    EXPECT_EQ(events[2].bytes.size(), 7u);
  }
}

TEST(AVTimeShiftFilter, SampleAsLongAsTheOutputBufferGrowsItOrGoesOnInPieces) {
  // When downstream takes a larger buffer, it grows to the sample's length plus 100, even at an
  // exact fit: 204800 becomes 204900 and 250000 becomes 250100. When it refuses, the buffer stays
  // at 204800 and the sample is cut: 250000 = 204800 + 45200, and 752000 = 3 * 204800 + 137600.
  struct Case {
    const char* name;
    bool downstreamReconnects;
    LONG length;
    std::vector<size_t> pieces;  // the samples the long one arrives as
    LONG bufferAfter;
  } cases[] = {
      {"reconnects: exactly the buffer size", true, 204800, {204800}, 204900},
      {"reconnects: larger", true, 250000, {250000}, 250100},
      {"refuses: exactly the buffer size still fits", false, 204800, {204800}, 204800},
      {"refuses: larger goes on as buffer-sized pieces", false, 250000, {204800, 45200}, 204800},
      {"refuses: many buffers long", false, 376000 * 2, {204800, 204800, 204800, 137600}, 204800},
  };
  for (const auto& c : cases) {
    TimeShiftGraph g;
    auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 800000);
    ASSERT_EQ(g.ConnectSource(source.Get()), S_OK);
    auto recorder = g.AddRecorder();
    // This answer of the recorder's pin decides which half of the table applies: one grown buffer
    // or several pieces.
    recorder->Pin()->acceptReconnect = c.downstreamReconnects;
    ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
    ASSERT_EQ(g.graph->Run(), S_OK);
    std::vector<BYTE> big(static_cast<size_t>(c.length));
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(source->Push(big.data(), c.length, true), S_OK);
    const std::vector<BYTE> small(10, 0x44);
    // A short unmarked sample follows to show that the stream goes on normally after the long one.
    // It is also the extra event in the count below.
    ASSERT_EQ(source->Push(small.data(), 10, false), S_OK);
    ASSERT_TRUE(recorder->WaitForBytes(big.size() + 10)) << c.name;
    const auto events = recorder->Events();
    ASSERT_EQ(events.size(), c.pieces.size() + 1) << c.name;
    std::vector<BYTE> joined;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(events[i].bytes.size(), c.pieces[i]) << c.name << ", piece " << i;
      // The break belongs to the first piece only.
      EXPECT_EQ(events[i].discontinuity, i == 0) << c.name << ", piece " << i;
      joined.insert(joined.end(), events[i].bytes.begin(), events[i].bytes.end());
    }
    EXPECT_TRUE(joined == big) << c.name;
    EXPECT_EQ(events.back().bytes, small) << c.name;
    // The size is read from the allocator at the recorder's pin, so it shows what the connection
    // really uses after any growth.
    ALLOCATOR_PROPERTIES props{};
    recorder->Pin()->PeekAllocator()->GetProperties(&props);
    EXPECT_EQ(props.cbBuffer, c.bufferAfter) << c.name;
  }
}

namespace {

// A quality sink that counts what reaches it.
class CountingSink final : public IQualityControl {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The sink lives on the test's stack, so its reference counts are constants and Release never
  // deletes it. Whoever hands it out must detach it before it goes out of scope.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Notify(IBaseFilter*, Quality) override {
    ++notices;
    return S_OK;
  }
  HRESULT SetSink(IQualityControl*) override { return S_OK; }
  int notices = 0;
};

}  // namespace

TEST(AVTimeShiftFilter, QualityMessagesGoUpstreamElseToTheInputPinsSink) {
  struct Case {
    const char* name;
    bool inputConnected;
    HRESULT upstreamAnswer;
    HRESULT result;
    int upstreamNotices, sinkNotices;
  } cases[] = {
      {"upstream takes it", true, S_OK, S_OK, 1, 0},
      {"upstream refuses with an error: its answer", true, E_NOTIMPL, E_NOTIMPL, 1, 0},
      {"upstream passes: the sink", true, S_FALSE, S_OK, 1, 1},
      {"no upstream: the sink", false, S_OK, S_OK, 0, 1},
  };
  for (const auto& c : cases) {
    TimeShiftGraph g;
    auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 188);
    // This is what the source's pin answers to a quality message. In the case without a connection
    // it is never asked.
    source->Pin()->qualityAnswer = c.upstreamAnswer;
    ComPtr<IPin> out;
    source->FindPin(u"Out", &out);
    if (c.inputConnected) {
      ASSERT_EQ(g.graph->ConnectDirect(out.Get(), g.input.Get(), nullptr), S_OK) << c.name;
    }
    CountingSink sink;
    ComPtr<IQualityControl> inputQuality, outputQuality;
    ASSERT_EQ(g.input->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&inputQuality)), S_OK);
    // The sink is set on the input pin, while the message below is sent to the output pin, so the
    // filter has to carry it from one to the other.
    ASSERT_EQ(inputQuality->SetSink(&sink), S_OK);
    ASSERT_EQ(g.output->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&outputQuality)), S_OK);
    Quality q{};
    // S_FALSE from upstream means the message was not handled, so the sink is asked and its S_OK
    // becomes the result. An error such as E_NOTIMPL is returned as it is, and the sink hears
    // nothing.
    EXPECT_EQ(outputQuality->Notify(nullptr, q), c.result) << c.name;
    EXPECT_EQ(source->Pin()->qualityNotices, c.upstreamNotices) << c.name;
    EXPECT_EQ(sink.notices, c.sinkNotices) << c.name;
    // The sink is destroyed at the end of this round, before the graph, and its references are not
    // counted. Without this call the input pin would keep a dangling pointer.
    inputQuality->SetSink(nullptr);
  }
}

TEST(AVTimeShiftFilter, AfterStopPauseAloneDeliversNothingRunDoes) {
  TimeShiftGraph g;
  auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 65536);
  ASSERT_EQ(g.ConnectSource(source.Get()), S_OK);
  auto recorder = g.AddRecorder();
  ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
  // Running and stopping once brings the filter into the state under test, in which a following
  // pause does not let data through.
  ASSERT_EQ(g.graph->Run(), S_OK);
  ASSERT_EQ(g.graph->Stop(), S_OK);
  g.Shift(5, {0x100});
  ASSERT_EQ(g.graph->Pause(), S_OK);
  const std::vector<BYTE> early = Packets(100, 188, 0x100);
  // The early data still enters the ring and the reader still moves over it, which is why the wait
  // below can succeed although the recorder gets nothing.
  ASSERT_EQ(source->PushAll(early, 18800), S_OK);
  source->EndOfStream();
  ASSERT_TRUE(g.WaitUntilReaderCaughtUp());
  // The reader moves its position before it hands the chunk on; Pause returns once it has parked,
  // so the last early chunk is behind us before Run lets data through again.
  ASSERT_EQ(g.shifter->Pause(), S_OK);
  ASSERT_EQ(g.shifter->Resume(), S_OK);
  EXPECT_EQ(recorder->Bytes(), 0u) << "paused after a stop: dropped";
  ASSERT_EQ(g.graph->Run(), S_OK);
  // These packets get start number 100 where the early ones use the default, so an early chunk let
  // through by mistake would show up in the comparison.
  const std::vector<BYTE> late = Packets(100, 188, 0x100, 100);
  ASSERT_EQ(source->PushAll(late, 18800), S_OK);
  source->EndOfStream();
  ASSERT_TRUE(recorder->WaitForBytes(late.size()));
  EXPECT_TRUE(recorder->AllBytes() == late);
}

TEST(AVTimeShiftFilter, StoppingTheGraphKeepsOrDeletesTheRingFile) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    TimeShiftGraph g;
    g.Shift(3, {0x100, 0x101, 0x102}, keep);
    // The caller supplies the character buffer and GetBufferFile fills it in. The test uses the
    // name the engine reports and not the one it asked for.
    WCHAR name[kTSBufferPathChars] = {};
    TSBufferFileInfo info{name, 0, 0};
    ASSERT_EQ(g.shifter->GetBufferFile(&info), S_OK);
    const fs::path ring = Utf16ToUtf8(name);
    const std::vector<BYTE> stream = CountedStream(30000);  // 5.6 MB through a 3 MB ring
    g.AddFileSource(WriteFile("kept.ts", stream));
    auto recorder = g.AddRecorder();
    ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
    ASSERT_EQ(g.graph->Run(), S_OK);
    // The whole stream is in the ring once its last packet came out.
    const std::vector<BYTE> last(stream.end() - 188, stream.end());
    // The wait looks for the content of the last packet and not for a byte count. If it runs out,
    // the assertion after it reports the failure.
    for (int i = 0; i < 3000 && recorder->LastBytes(188) != last; ++i) Sleep(10);
    ASSERT_EQ(recorder->LastBytes(188), last);
    ASSERT_EQ(g.graph->Stop(), S_OK);
    // The file is looked for only after Stop, the step that deletes it unless keep was set.
    ASSERT_EQ(fs::exists(ring), keep);
    if (!keep) continue;
    const std::vector<BYTE> kept = timeshift_test::ReadWholeFile(ring);
    const LONGLONG ringSize = 3 * 1048576 / CZelkTimeShifter::kRingGrid * CZelkTimeShifter::kRingGrid;
    ASSERT_EQ(static_cast<LONGLONG>(kept.size()), ringSize);
    const LONGLONG end = static_cast<LONGLONG>(stream.size());
    // Stream byte p lies at p % ringSize, and only the newest ringSize bytes survive. With a ring
    // of 3000000 and an end of 5640000, the loop would start at 2640000, and byte 3000000 would be
    // at the start of the file. A fatal assertion ends the loop at the first difference and spares
    // millions of failure messages.
    for (LONGLONG p = end - ringSize; p < end; ++p)
      ASSERT_EQ(kept[static_cast<size_t>(p % ringSize)], stream[static_cast<size_t>(p)]) << p;
  }
}

// The volume fills before the ring holds a megabyte (a file-size limit stands in for it): the
// graph hears one error abort saying the disk is full, which its owner turns into words.
TEST(AVTimeShiftFilter, AVolumeFullInTheFirstMegabyteAbortsWithAFullDiskOnce) {
  TimeShiftGraph g;
  g.Shift(8, {0x100});
  auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 65536);
  ASSERT_EQ(g.ConnectSource(source.Get()), S_OK);
  auto recorder = g.AddRecorder();
  ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
  ASSERT_EQ(g.graph->Run(), S_OK);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error the filter can report.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // Only the soft limit is lowered, to 307200 bytes, because a process may raise that one again
  // without privileges. It applies to every file the process writes.
  limited.rlim_cur = 300 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::vector<BYTE> stream = Packets(16000, 188, 0x100);  // 3 MB
  HRESULT last = S_OK;
  // Pushing goes on after the first failure, and the last answer is kept. This shows that the
  // error persists and that repeated failures do not raise further aborts. The final piece has
  // 18000 bytes, since 46 * 65000 is 2990000 of 3008000.
  for (size_t at = 0; at < stream.size(); at += 65000)
    last = source->Push(stream.data() + at, static_cast<LONG>(std::min<size_t>(65000, stream.size() - at)), false);
  // The limit and the signal handler are restored before any check, so a failed assertion cannot
  // leave them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(last, HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << "the source hears it too";
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  int aborts = 0;
  // A timeout of 0 takes what is already queued and ends the loop at once when the queue is empty.
  while (g.graph->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_ERRORABORT) {
      ++aborts;
      EXPECT_EQ(static_cast<HRESULT>(p1), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    }
    // The parameters of each event fetched must be released, including those of events this test
    // does not look at.
    g.graph->FreeEventParams(code, p1, p2);
  }
  EXPECT_EQ(aborts, 1);
}

// The page in its property frame, driven by clicks and typing against the running engine.
class AVTimeShiftPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Volumes: the scratch home, then one that does not exist (the list ends there), then "/".
    mounts_ = Home() / "mounts";
    std::ofstream(mounts_) << "/dev/test0 " << Home().string() << " ext4 rw 0 0\n"
                           << "proc /proc proc rw 0 0\n"
                           << "/dev/test1 /no/such/volume ext4 rw 0 0\n"
                           << "/dev/test2 / ext4 rw 0 0\n";
    setenv("CORVEXA_MOUNT_TABLE", mounts_.c_str(), 1);
    // The observer is a plain function pointer, so the lambda captures nothing and receives the
    // fixture as its context argument. It hands the frame to whatever ShowPage has stored in
    // drive_.
    SetPropertyFrameObserver([](HWND frame, void* self) { static_cast<AVTimeShiftPropertyTest*>(self)->drive_(frame); },
                             this);
  }
  void TearDown() override {
    // The observer holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    SetPropertyFrameObserver(nullptr, nullptr);
    unsetenv("CORVEXA_MOUNT_TABLE");
  }
  // The frame is modal: the call returns only when it closes. The script must therefore end with a
  // click on OK or Cancel, or the test hangs. In turn, the test's local variables outlive the
  // script, so it may capture them by reference.
  void ShowPage(TimeShiftGraph& g, std::function<void(HWND)> drive) {
    drive_ = std::move(drive);
    IUnknown* objects[] = {g.filter.Get()};
    ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"TimeShift", 1, objects, 1, &CLSID_AVTimeShiftProperty, 0, 0,
                                     nullptr),
              S_OK);
  }
  // Input that was sent only takes effect once its messages are handled, so the helpers pump after
  // acting. IsDialogMessageW comes first because it deals with dialog keys; what it leaves goes
  // the usual way. The loop ends when the queue is empty.
  static void Pump(HWND frame) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(frame, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  // The page is a child window of the frame, so its controls are found by asking each child of the
  // frame in turn. Buttons of the frame itself, such as OK, are found by the last line. On equal
  // ids the page's control wins.
  static HWND Control(HWND frame, INT id) {
    for (HWND h = GetWindow(frame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (HWND c = GetDlgItem(h, id)) return c;
    }
    return GetDlgItem(frame, id);
  }
  // The click goes to the centre of the control in screen coordinates, like a real mouse. It
  // reaches the control only if nothing covers that point.
  static void Click(HWND frame, INT id) {
    RECT r;
    GetWindowRect(Control(frame, id), &r);
    SendMouseClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(frame);
  }
  static void Type(HWND frame, INT id, const char16_t* text) {
    Click(frame, id);
    SendKeyStroke(VK_HOME);
    // Home followed by End with Shift held selects the whole text, so what is typed next replaces
    // it and is not added to it.
    INPUT shift[2]{};
    shift[0].type = shift[1].type = INPUT_KEYBOARD;
    shift[0].ki.wVk = shift[1].ki.wVk = VK_SHIFT;
    shift[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &shift[0], sizeof(INPUT));
    SendKeyStroke(VK_END);
    Pump(frame);  // key state is read when the key is handled
    // Shift is released only after End has been handled, and before the text is sent, so it
    // affects the selection alone.
    SendInput(1, &shift[1], sizeof(INPUT));
    SendText(text);
    Pump(frame);
  }
  static bool Enabled(HWND frame, INT id) { return IsWindowEnabled(Control(frame, id)); }
  fs::path mounts_;
  std::function<void(HWND)> drive_;
};

TEST_F(AVTimeShiftPropertyTest, SetUpMapAndEnableWhileStopped) {
  TimeShiftGraph g;
  const std::string root = Home().string() + "/";
  fs::remove_all(Home() / "page");  // a kept ring file of an earlier run would be numbered around
  ShowPage(g, [&](HWND frame) {
    HWND drives = Control(frame, CAVTimeShiftProperty::kDriveList);
    ASSERT_EQ(SendMessageW(drives, CB_GETCOUNT, 0, 0), 1) << "the list ends at the first root without free space";
    const std::u16string first = WindowText(drives);
    EXPECT_EQ(first.rfind(Utf8ToUtf16(root) + u"  ", 0), 0u) << Utf16ToUtf8(first);
    EXPECT_NE(first.find(u"MB Available"), std::u16string::npos);
    HWND pids = Control(frame, CAVTimeShiftProperty::kPidList);
    // A transport stream PID has 13 bits, which gives 2^13 = 8192 entries from 0000 on, so an
    // entry's index is its PID.
    ASSERT_EQ(SendMessageW(pids, CB_GETCOUNT, 0, 0), 8192);
    EXPECT_EQ(WindowText(pids), u"0000");
    EXPECT_EQ(WindowText(Control(frame, CAVTimeShiftProperty::kPathEdit)), u"ZelkTS.ts") << "the default name, whole";
    EXPECT_TRUE(Enabled(frame, CAVTimeShiftProperty::kSetButton));
    EXPECT_FALSE(Enabled(frame, CAVTimeShiftProperty::kSlider));
    EXPECT_FALSE(Enabled(frame, CAVTimeShiftProperty::kPauseButton));
    EXPECT_FALSE(IsWindowVisible(Control(frame, CAVTimeShiftProperty::kForwardButton)));

    // Click aims at the centre of a control, so each one used below must be the topmost window
    // there. An overlapping control would take the click.
    for (INT id : {CAVTimeShiftProperty::kPathEdit, CAVTimeShiftProperty::kSizeEdit, CAVTimeShiftProperty::kSetButton,
                   CAVTimeShiftProperty::kKeepCheck, CAVTimeShiftProperty::kPidList}) {
      RECT r;
      GetWindowRect(Control(frame, id), &r);
      EXPECT_EQ(WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), Control(frame, id))
          << id << " at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    }
    // The typed name is relative; the page puts the chosen volume's root in front of it, as the
    // name read back at the end shows.
    Type(frame, CAVTimeShiftProperty::kPathEdit, u"page/ring.ts");
    Type(frame, CAVTimeShiftProperty::kSizeEdit, u"4");
    Click(frame, CAVTimeShiftProperty::kKeepCheck);
    Click(frame, CAVTimeShiftProperty::kSetButton);
    Click(frame, CAVTimeShiftProperty::kEnableCheck);
    // PID 256: the list is long, so pick it by keys from 0000.
    Click(frame, CAVTimeShiftProperty::kPidList);  // opens the list
    SendKeyStroke(VK_ESCAPE);
    Pump(frame);
    // Setting the selection by message sends the page no change notification. The test therefore
    // stops one entry short, at 255, and lets a real Down key make the last step to 256.
    SendMessageW(pids, CB_SETCURSEL, 255, 0);
    SendKeyStroke(VK_DOWN);
    Pump(frame);
    EXPECT_EQ(GetFocus(), pids);
    EXPECT_EQ(WindowText(pids), u"0256");
    Click(frame, CAVTimeShiftProperty::kMapButton);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton))) << "every action acts at once";
    Click(frame, IDOK);
  });
  // The frame has closed by now, and the results are read from the engine, not from the page's
  // controls.
  WCHAR name[kTSBufferPathChars] = {};
  TSBufferFileInfo info{name, 0, 0};
  ASSERT_EQ(g.shifter->GetBufferFile(&info), S_OK);
  EXPECT_EQ(Utf16ToUtf8(name), root + "page/ring.ts");
  EXPECT_EQ(info.sizeMB, 4);
  EXPECT_EQ(info.keep, 1);
  BYTE enabled = 0;
  g.shifter->GetTimeShiftEnable(&enabled);
  EXPECT_EQ(enabled, 1);
  TSPIDList list{};
  ASSERT_EQ(g.shifter->GetPIDs(&list), S_OK);
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.pids[0], 256);
  // GetPIDs allocates the list for its caller, who frees it with the COM task allocator.
  CoTaskMemFree(list.pids);
}

TEST_F(AVTimeShiftPropertyTest, PauseResumeAndSliderSeekWhileRunning) {
  TimeShiftGraph g;
  g.Shift(4, {0x100}, false);
  auto source = g.AddManualSource(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 65536);
  ASSERT_EQ(g.ConnectSource(source.Get()), S_OK);
  auto recorder = g.AddRecorder();
  ASSERT_EQ(g.ConnectRecorder(recorder.Get()), S_OK);
  ASSERT_EQ(g.graph->Run(), S_OK);
  // 10000 packets are 1.88 MB and do not fill the 4 MB ring, so the oldest byte in it is the first
  // of the stream.
  ASSERT_EQ(source->PushAll(Packets(10000, 188, 0x100), 18800), S_OK);
  source->EndOfStream();
  ASSERT_TRUE(g.WaitUntilReaderCaughtUp());
  // Both values are noted inside the script and compared after the frame has closed.
  LONGLONG seekedTo = -1;
  INT sliderAtDrop = -1;
  ShowPage(g, [&](HWND frame) {
    // While the graph runs, the settings are locked and the transport controls are live, the
    // reverse of the stopped state in the test above.
    EXPECT_FALSE(Enabled(frame, CAVTimeShiftProperty::kSetButton));
    EXPECT_FALSE(Enabled(frame, CAVTimeShiftProperty::kMapButton));
    EXPECT_TRUE(Enabled(frame, CAVTimeShiftProperty::kSlider));
    EXPECT_TRUE(Enabled(frame, CAVTimeShiftProperty::kPauseButton));
    EXPECT_FALSE(Enabled(frame, CAVTimeShiftProperty::kResumeButton));
    HWND slider = Control(frame, CAVTimeShiftProperty::kSlider);
    // The 100 ms timer brings the slider to the reader's place: caught up, at the end.
    for (int i = 0; i < 300 && SendMessageW(slider, TBM_GETPOS, 0, 0) != 1000; ++i) {
      Sleep(10);
      // Timer messages arrive only through the message queue, so sleeping alone would never move
      // the slider.
      Pump(frame);
    }
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 1000);

    Click(frame, CAVTimeShiftProperty::kPauseButton);
    LONG state = -1;
    g.shifter->GetState(&state);
    EXPECT_EQ(state, kTimeShiftPaused);
    EXPECT_FALSE(Enabled(frame, CAVTimeShiftProperty::kPauseButton));
    EXPECT_TRUE(Enabled(frame, CAVTimeShiftProperty::kResumeButton));

    // Drag the thumb from the end to a quarter and let go.
    RECT r;
    GetWindowRect(slider, &r);
    const INT y = (r.top + r.bottom) / 2;
    // The slider stands at its maximum, so its thumb is at the right end, and a press 6 pixels
    // from the edge takes hold of it.
    SetCursorPos(r.right - 6, y);
    INPUT press{};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &press, sizeof press);
    Pump(frame);
    // The thumb's path runs from left + 5 to right - 6, which is width - 11 pixels long. For a
    // width of 211 the pointer goes from left + 205 to left + 55, a quarter of the way along.
    SetCursorPos(r.left + 5 + (r.right - r.left - 11) / 4, y);
    Pump(frame);
    Sleep(150);  // a timer tick during the drag must not move the thumb
    Pump(frame);
    sliderAtDrop = static_cast<INT>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    press.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &press, sizeof press);
    Pump(frame);
    // The reader is still paused, so this is the position set by the seek. After Resume it would
    // move on.
    g.shifter->GetReadPosition(&seekedTo);

    Click(frame, CAVTimeShiftProperty::kResumeButton);
    g.shifter->GetState(&state);
    EXPECT_EQ(state, kTimeShiftRunning);
    EXPECT_TRUE(Enabled(frame, CAVTimeShiftProperty::kPauseButton));
    Click(frame, IDCANCEL);
  });
  // Pixels and slider steps do not divide evenly, so a few steps around 250 are allowed.
  EXPECT_NEAR(sliderAtDrop, 250, 5);
  LONGLONG written = 0;
  g.shifter->GetWrittenLength(&written);
  // With all 1880000 bytes in the ring, one slider step is 1880 bytes, or exactly 10 packets.
  // Every slider position is then a packet start, and position 250 gives 470000.
  EXPECT_EQ(seekedTo, sliderAtDrop * written / 1000);
  g.graph->Stop();
}

TEST(LocalVolumeRoots, MountTableOrderLocalOnlyOnce) {
  const fs::path table = Home() / "mounts-order";
  std::ofstream(table) << "/dev/sda2 / ext4 rw 0 0\n"
                       << "sysfs /sys sysfs rw 0 0\n"
                       << "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                       << "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                       << "server:/share /net nfs rw 0 0\n"
                       << "overlay /var/lib/overlay overlay rw 0 0\n"
                       << "/dev/sda2 / ext4 rw 0 0\n";
  // This test does not use the fixture above, so it sets the variable itself and removes it again
  // at the end.
  setenv("CORVEXA_MOUNT_TABLE", table.c_str(), 1);
  // The result follows the order of the table and is not sorted. The kernel and network file
  // systems and the squashfs image are left out, the overlay is kept, and the repeated root
  // appears once. The octal \040 is decoded to a space, and each root ends in a single slash.
  EXPECT_EQ(LocalVolumeRoots(), (std::vector<std::string>{"/", "/media/usb stick/", "/var/lib/overlay/"}));
  unsetenv("CORVEXA_MOUNT_TABLE");
}

// LeakSanitizer looks this function up by its unmangled name, hence extern "C". Leaks with the
// font library in their allocation stack are then not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
