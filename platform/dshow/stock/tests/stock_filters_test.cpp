// The stock filters in live graphs: tee, file writer, sample grabber, and creation through
// the class registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <fstream>
#include <iterator>

#include "platform/com/combase.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cfilewriter.h"
#include "platform/dshow/stock/cinftee.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/dshow/core/renderer_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/win32/utf.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"

namespace {

// Runs the stock filters in small graphs, mostly from a memory source to null renderers, and
// checks what arrives, what is refused and what a stop or flush does to them. Two helpers stand in
// for outside parts: a callback object that counts the sample grabber's calls, and a null renderer
// that also offers a volume control. Filters are added to the graph before they are connected, and
// settings that affect a connection or a run are made before it. The last test creates the graph
// and the filters through COM class ids.
class CountingCallback final : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at one for the test's own hold on the object, and reaching zero frees
  // nothing.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // Called when the grabber's callback method is 0; method 1 goes to BufferCB instead. Each has
  // its own counter, so a call to the wrong one shows up as a missing count.
  HRESULT SampleCB(double, IMediaSample* sample) override {
    ++samples;
    lastSize = sample->GetActualDataLength();
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG size) override {
    ++buffers;
    lastSize = size;
    return S_OK;
  }
  // Atomic because the callbacks may run on a streaming thread while the test reads the values on
  // its own.
  std::atomic<ULONG> refs{1};
  std::atomic<int> samples{0}, buffers{0};
  std::atomic<LONG> lastSize{0};
};

// A renderer with a volume control, as an audio renderer has.
class VolumeRenderer : public CNullRenderer, public IBasicAudio {
 public:
  VolumeRenderer(IUnknown* unk, HRESULT* phr) : CNullRenderer(unk, phr) {}
  // Both bases bring in IUnknown; the macro defines its three methods once for this class and
  // sends them to the owner, which for an object that is not aggregated leads to
  // NonDelegatingQueryInterface.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast picks the IBasicAudio part of the object, whose address differs from that of the
    // CNullRenderer part; all other interfaces are left to the base class.
    if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
    return CNullRenderer::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT put_Volume(LONG v) override {
    volume = v;
    return S_OK;
  }
  HRESULT get_Volume(LONG* v) override {
    *v = volume;
    return S_OK;
  }
  // Differs from the graph's own E_NOINTERFACE, so the test can tell that a call really reached
  // this renderer.
  HRESULT put_Balance(LONG) override { return E_NOTIMPL; }
  HRESULT get_Balance(LONG*) override { return E_NOTIMPL; }
  LONG volume = 0;
};

}  // namespace

TEST(GraphRendererControls, CallsGoToTheRendererThatHasTheInterface) {
  auto graph = MakeObject<CFilterGraph>();
  ComPtr<IVideoWindow> window;
  ComPtr<IBasicVideo> video;
  ComPtr<IBasicAudio> audio;
  // The graph hands out these interfaces even while it is empty; whether a renderer can serve them
  // is decided at each call.
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)));
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)));
  OAHWND owner = 0;
  EXPECT_EQ(E_NOINTERFACE, window->get_Owner(&owner));  // no video renderer in the graph
  EXPECT_EQ(E_NOINTERFACE, audio->put_Volume(-500));
  auto renderer = MakeObject<VolumeRenderer>();
  graph->AddFilter(renderer.Get(), u"Audio");
  // The same pointer that failed above now works, so the renderer is looked up at call time and
  // not when the interface was asked for.
  EXPECT_EQ(S_OK, audio->put_Volume(-500));
  EXPECT_EQ(-500, renderer->volume);
  LONG volume = 0;
  EXPECT_EQ(S_OK, audio->get_Volume(&volume));
  EXPECT_EQ(-500, volume);
  // The renderer's own error comes back unchanged.
  EXPECT_EQ(E_NOTIMPL, audio->put_Balance(10));
  LONG width = 0, height = 0;
  // A renderer with only audio controls does not make the video calls available.
  EXPECT_EQ(E_NOINTERFACE, video->GetVideoSize(&width, &height));
}

TEST(InfTee, EveryBranchGetsTheWholeStreamAndAFreePinIsAlwaysLeft) {
  ASSERT_TRUE(TestTransportStream().ok);
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  auto data = StreamBytes();
  source->SetData(data, 188 * 10);
  auto tee = MakeObject<CInfTee>();
  ComPtr<CNullRenderer> renderers[] = {MakeObject<CNullRenderer>(), MakeObject<CNullRenderer>(),
                                       MakeObject<CNullRenderer>()};
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(tee.Get(), u"Tee");
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), tee->GetPin(0), nullptr));
  for (int i = 0; i < 3; ++i) {
    graph->AddFilter(renderers[i].Get(), nullptr);
    // One input, i connected outputs and one free output: 2 before the first connection, 4 before
    // the third. Pin 1 + i is the free one, and connecting it makes the tee add another.
    EXPECT_EQ(2 + i, tee->GetPinCount());
    ASSERT_EQ(S_OK, graph->ConnectDirect(tee->GetPin(1 + i), renderers[i]->GetPin(0), nullptr));
  }
  // One input, three connected outputs and the free one left over.
  EXPECT_EQ(5, tee->GetPinCount());
  EXPECT_FALSE(tee->GetPin(4)->IsConnected());
  RunToCompletion(graph.Get());
  for (auto& r : renderers) {
    EXPECT_EQ(data.size(), r->ByteCount());
    EXPECT_EQ(1u, r->EndOfStreamCount());
  }
  ASSERT_EQ(S_OK, graph->Pause());
  // The flush is sent straight to the tee's input, so the tee itself has to pass it to each
  // branch. A begin and end pair counts as one flush at a renderer.
  ASSERT_EQ(S_OK, tee->GetPin(0)->BeginFlush());
  ASSERT_EQ(S_OK, tee->GetPin(0)->EndFlush());
  for (auto& r : renderers) EXPECT_EQ(1u, r->FlushCount());
  graph->Stop();
}

// A graph stopped while the source still delivers: each branch's queue may go away only once no
// delivery uses it (a stop used to free it under the streaming thread).
TEST(InfTee, StoppingWhileTheSourceDeliversIsSafe) {
  ASSERT_TRUE(TestTransportStream().ok);
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  // One packet per sample gives many short deliveries, and repeating the data keeps the source
  // from running dry, so a stop has a good chance of landing inside a delivery.
  source->SetData(StreamBytes(), 188);
  source->SetRepeat(true);
  auto tee = MakeObject<CInfTee>();
  ComPtr<CNullRenderer> renderers[] = {MakeObject<CNullRenderer>(), MakeObject<CNullRenderer>()};
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(tee.Get(), u"Tee");
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), tee->GetPin(0), nullptr));
  for (int i = 0; i < 2; ++i) {
    graph->AddFilter(renderers[i].Get(), nullptr);
    ASSERT_EQ(S_OK, graph->ConnectDirect(tee->GetPin(1 + i), renderers[i]->GetPin(0), nullptr));
  }
  for (int round = 0; round < 150; ++round) {
    ASSERT_EQ(S_OK, graph->Run()) << round;
    // The pause runs through 0, 50, ... 300 microseconds, so the stops fall at different points,
    // from right after Run to well into the delivery.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 7)));
    ASSERT_EQ(S_OK, graph->Stop()) << round;
  }
  // Without this the test could pass although no data ever reached a branch.
  EXPECT_GT(renderers[0]->ByteCount(), 0u);
}

TEST(FileWriter, WritesEveryByteInOrderAndNamesItsFile) {
  ASSERT_TRUE(TestTransportStream().ok);
  std::string path = TestHome() + "/written.ts";
  auto data = StreamBytes();
  // With AM_FILE_OVERWRITE the old contents are dropped; with mode 0 the file is opened as it is
  // and written from its start.
  for (DWORD mode : {DWORD(AM_FILE_OVERWRITE), DWORD(0)}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    {
      // The block closes this stream, and so flushes the old contents to disk, before the writer
      // opens the same file.
      std::ofstream old(path, std::ios::binary);
      // The extra 1000 bytes make the two modes differ: without them both would leave just the new
      // data.
      old << std::string(data.size() + 1000, 'x');  // longer than what comes
    }
    auto graph = MakeObject<CFilterGraph>();
    auto source = MakeObject<MemorySource>();
    // 1000 is no multiple of the packet size and the last sample may be shorter, so the writer has
    // to go by each sample's actual length.
    source->SetData(data, 1000);
    auto writer = MakeObject<CFileWriter>();
    ASSERT_EQ(S_OK, writer->SetFileName(Utf8ToUtf16(path).c_str(), nullptr));
    ASSERT_EQ(S_OK, writer->SetMode(mode));
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(writer.Get(), u"Writer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), writer->GetPin(0), nullptr));
    RunToCompletion(graph.Get());
    std::vector<BYTE> written = dshow_testing::ReadFileBytes(path);
    if (mode & AM_FILE_OVERWRITE) {
      EXPECT_EQ(data, written);
    } else {
      // Written over from the start; the old tail stays.
      ASSERT_EQ(data.size() + 1000, written.size());
      EXPECT_TRUE(std::equal(data.begin(), data.end(), written.begin()));
      // The last byte still comes from the old contents.
      EXPECT_EQ('x', written.back());
    }
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, writer->GetCurFile(&name, nullptr));
    EXPECT_EQ(Utf8ToUtf16(path), std::u16string(name));
    // GetCurFile allocates the name with the COM task allocator and the caller has to free it; the
    // comparison above works on a copy.
    CoTaskMemFree(name);
  }
}

TEST(SampleGrabber, SeesEverySampleOnItsWayAndKeepsTheLastBuffer) {
  const auto& ts = TestTransportStream();
  ASSERT_TRUE(ts.ok);
  // Method 0 asks for SampleCB and method 1 for BufferCB.
  for (LONG method : {0, 1}) {
    SCOPED_TRACE("callback method " + std::to_string(method));
    auto graph = MakeObject<CFilterGraph>();
    auto source = MakeObject<MemorySource>();
    source->SetData(StreamBytes(), 188 * 50);
    auto demux = MakeObject<CMpeg2Demultiplexer>();
    auto grabber = MakeObject<CSampleGrabber>();
    auto renderer = MakeObject<CNullRenderer>();
    CountingCallback callback;
    CMediaType wanted(&MEDIATYPE_Video);
    // Only the major type is set, so the MPEG-2 video subtype on the demultiplexer's pin is
    // accepted.
    ASSERT_EQ(S_OK, grabber->SetMediaType(&wanted));
    // GetCurrentBuffer has data to return only if buffering was switched on before the run.
    ASSERT_EQ(S_OK, grabber->SetBufferSamples(TRUE));
    ASSERT_EQ(S_OK, grabber->SetCallback(&callback, method));
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(demux.Get(), u"Demux");
    graph->AddFilter(grabber.Get(), u"Grabber");
    graph->AddFilter(renderer.Get(), u"Renderer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr));
    CMediaType video(&MEDIATYPE_Video);
    video.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    std::u16string name = u"video";
    ComPtr<IPin> out;
    ASSERT_EQ(S_OK, demux->CreateOutputPin(&video, name.data(), &out));
    ComPtr<IMPEG2PIDMap> map;
    out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
    ULONG pid = 0x100;
    map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
    ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), grabber->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(grabber->GetPin(1), renderer->GetPin(0), nullptr));
    RunToCompletion(graph.Get());
    int seen = method == 0 ? callback.samples.load() : callback.buffers.load();
    // The demultiplexer sends one sample per PES packet, which is also what ffprobe counts in this
    // file.
    EXPECT_EQ(static_cast<int>(ts.ffprobePackets.at(0x100)), seen);
    // The grabber only looks on: the renderer behind it gets as many samples as the callback saw.
    EXPECT_EQ(renderer->SampleCount(), static_cast<ULONGLONG>(seen));
    LONG size = 0;
    // A null buffer asks for the size alone. It must match the size in the last callback, which
    // shows that the kept buffer is the last sample's.
    ASSERT_EQ(S_OK, grabber->GetCurrentBuffer(&size, nullptr));
    EXPECT_EQ(callback.lastSize.load(), size);
    // The callback was declared after the grabber and is destroyed before it, so the grabber has
    // to let go of the pointer first.
    grabber->SetCallback(nullptr, 0);
  }
}

TEST(SampleGrabber, RefusesTypesOtherThanTheOneAskedFor) {
  // The source offers only an MPEG-2 transport stream; the matching row shows the refusals
  // come from the wanted type and not from the graph.
  struct Case {
    const char* name;
    GUID major, sub;
    HRESULT expected;
  };
  // GUID_NULL leaves the subtype open, so the first row is refused for its major type alone; the
  // second has the right major type and fails on the subtype.
  const Case cases[] = {
      {"other major type", MEDIATYPE_Audio, GUID_NULL, VFW_E_NO_ACCEPTABLE_TYPES},
      {"other subtype", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM, VFW_E_NO_ACCEPTABLE_TYPES},
      {"the type offered", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto graph = MakeObject<CFilterGraph>();
    auto source = MakeObject<MemorySource>();
    auto grabber = MakeObject<CSampleGrabber>();
    CMediaType wanted(&c.major);
    wanted.SetSubtype(&c.sub);
    ASSERT_EQ(S_OK, grabber->SetMediaType(&wanted));
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(grabber.Get(), u"Grabber");
    EXPECT_EQ(c.expected, graph->ConnectDirect(source->GetPin(0), grabber->GetPin(0), nullptr));
    ComPtr<IPin> peer;
    // A refused connection must leave the grabber's pin unconnected and not half joined to the
    // source.
    EXPECT_EQ(c.expected == S_OK ? S_OK : VFW_E_NOT_CONNECTED, grabber->GetPin(0)->ConnectedTo(&peer));
  }
}

TEST(StockClasses, TheGraphAndStockFiltersAreCreatableByClass) {
  // Has to come first, as CoCreateInstance below finds the classes through this registration.
  ASSERT_EQ(S_OK, RegisterStockClassObjects());
  ComPtr<IGraphBuilder> builder;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder)));
  // What the graph library asks of a new graph manager, in its order.
  for (const IID* iid : {&IID_IVideoWindow, &IID_IMediaControl, &IID_IMediaEventEx, &IID_IMediaPosition,
                         &IID_IBasicAudio, &IID_IBasicVideo, &IID_IMediaSeeking}) {
    // A new pointer for each round, so every interface is released before the next one is asked
    // for.
    ComPtr<IUnknown> part;
    EXPECT_EQ(S_OK, builder->QueryInterface(*iid, reinterpret_cast<void**>(&part))) << GuidToStringA(*iid);
  }
  for (const CLSID* clsid : {&CLSID_MPEG2Demultiplexer, &CLSID_InfTee, &CLSID_FileWriter, &CLSID_SampleGrabber,
                             &CLSID_NullRenderer, &CLSID_FilePushSource}) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)))
        << GuidToStringA(*clsid);
    CLSID reported;
    filter->GetClassID(&reported);
    // The filter has to report the class id it was created by, so that a caller holding only the
    // filter can tell its class.
    EXPECT_EQ(*clsid, reported);
    // All the filters go into the one graph without a name, and none may be refused or reported as
    // a duplicate.
    EXPECT_EQ(S_OK, builder->AddFilter(filter.Get(), nullptr));
  }
}
