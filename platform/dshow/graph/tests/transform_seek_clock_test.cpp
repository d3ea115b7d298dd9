// Transform base classes in a running graph, seeking passed to the filters that seek, and
// the graph's time-outs and clock on the virtual clock.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cfilewriter.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csystemclock.h"
#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/base/ctransinplacefilter.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"

namespace {

DS_GUID(CLSID_TestXor, 0x1B2C3D4E, 0x0003, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);
DS_GUID(CLSID_TestCounter, 0x1B2C3D4E, 0x0004, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04);
DS_GUID(CLSID_TestSeeker, 0x1B2C3D4E, 0x0005, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05);

// Inverts every byte into a fresh output sample.
class XorFilter : public CTransformFilter {
 public:
  XorFilter(IUnknown* unk, HRESULT*) : CTransformFilter("XorFilter", unk, CLSID_TestXor) {}
  HRESULT CheckInputType(const CMediaType* mt) override { return *mt->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE; }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    return *in->Type() == *out->Type() ? S_OK : S_FALSE;
  }
  // The output offers a single type, the one the input was connected with, which then passes
  // CheckTransform because both major types are equal.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = InputPin()->CurrentMediaType();
    return S_OK;
  }
  // The request starts from the caller's properties, so alignment and prefix are kept while count
  // and size are replaced. Transform writes as many bytes as it reads, so an output buffer has to
  // be at least as large as an input sample; 64 KiB is ample for the 5000-byte samples used below.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    ALLOCATOR_PROPERTIES want = *props, actual;
    want.cBuffers = 4;
    want.cbBuffer = 64 * 1024;
    return alloc->SetProperties(&want, &actual);
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE *src, *dst;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    LONG n = in->GetActualDataLength();
    for (LONG i = 0; i < n; ++i) dst[i] = static_cast<BYTE>(src[i] ^ 0xFF);
    // The length has to be set, because the writer downstream should store the bytes that were
    // filled in and not the size of the buffer.
    out->SetActualDataLength(n);
    return S_OK;
  }
};

// Counts samples and skips every tenth one.
class SkippingCounter : public CTransInPlaceFilter {
 public:
  SkippingCounter(IUnknown* unk, HRESULT* phr) : CTransInPlaceFilter("SkippingCounter", unk, CLSID_TestCounter, phr) {}
  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  // The counter goes up before the test, so samples 10, 20, 30 and so on are skipped, not the
  // first one. S_FALSE tells the base class to drop the sample without treating it as an error.
  HRESULT Transform(IMediaSample*) override { return ++seen % 10 == 0 ? S_FALSE : S_OK; }
  int seen = 0;
};

// A renderer that seeks: remembers what it was told.
class SeekingRenderer : public CNullRenderer, public IMediaSeeking {
 public:
  SeekingRenderer(IUnknown* unk, HRESULT* phr) : CNullRenderer(unk, phr) {}
  // Both base classes bring in IUnknown, so this class needs one set of those methods of its own
  // to serve the two.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The seeking interface has to be offered here, since the base renderer knows nothing of it
    // and the graph could not find it. Other ids are passed on to the base class.
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CNullRenderer::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT GetCapabilities(DWORD* caps) override {
    *caps = capabilities;
    return S_OK;
  }
  HRESULT CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
  HRESULT IsFormatSupported(const GUID* f) override { return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE; }
  HRESULT QueryPreferredFormat(GUID* f) override {
    *f = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  HRESULT GetTimeFormat(GUID* f) override { return QueryPreferredFormat(f); }
  HRESULT IsUsingTimeFormat(const GUID* f) override { return IsFormatSupported(f); }
  HRESULT SetTimeFormat(const GUID*) override { return S_OK; }
  HRESULT GetDuration(LONGLONG* d) override {
    *d = duration;
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* s) override {
    *s = stop;
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* c) override {
    *c = current;
    return S_OK;
  }
  HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  // A position is stored when its pointer is given and its flags contain a positioning mode; with
  // no mode set the old value stays. The value is kept as it is, whichever mode was asked for. The
  // call is counted even if nothing changed.
  HRESULT SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override {
    if (c && (cf & AM_SEEKING_PositioningBitsMask)) current = *c;
    if (s && (sf & AM_SEEKING_PositioningBitsMask)) stop = *s;
    ++seeks;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG* c, LONGLONG* s) override {
    if (c) *c = current;
    if (s) *s = stop;
    return S_OK;
  }
  HRESULT GetAvailable(LONGLONG* e, LONGLONG* l) override {
    *e = 0;
    *l = duration;
    return S_OK;
  }
  HRESULT SetRate(double r) override {
    rate = r;
    return S_OK;
  }
  HRESULT GetRate(double* r) override {
    *r = rate;
    return S_OK;
  }
  HRESULT GetPreroll(LONGLONG* p) override {
    *p = 0;
    return S_OK;
  }
  DWORD capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
  LONGLONG duration = 0, current = 0, stop = 0;
  double rate = 1.0;
  int seeks = 0;
};

}  // namespace

TEST(TransformFilter, EachInputSampleBecomesATransformedOutputAndTheStreamEndPassesOn) {
  ASSERT_TRUE(TestTransportStream().ok);
  std::vector<BYTE> data = StreamBytes();
  std::string path = TestHome() + "/xor.bin";
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  // The data is cut into 5000-byte samples, which do not line up with the 188-byte packets; the
  // filter works on plain bytes, so this makes no difference to it.
  source->SetData(data, 5000);
  auto xorFilter = MakeObject<XorFilter>();
  auto writer = MakeObject<CFileWriter>();
  writer->SetFileName(Utf8ToUtf16(path).c_str(), nullptr);
  writer->SetMode(AM_FILE_OVERWRITE);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(xorFilter.Get(), u"Xor");
  graph->AddFilter(writer.Get(), u"Writer");
  // The output has no type until the input is connected.
  EXPECT_TRUE(FAILED(graph->ConnectDirect(xorFilter->GetPin(1), writer->GetPin(0), nullptr)));
  // The connections are made from the source downwards, because the filter's output takes its type
  // from its connected input.
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), xorFilter->GetPin(0), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(xorFilter->GetPin(1), writer->GetPin(0), nullptr));
  RunToCompletion(graph.Get());
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  std::vector<BYTE> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(data.size(), written.size());
  // A byte of 0x47 has to come back as 0xB8. The sizes were compared first, so the index is good
  // for both arrays.
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i] ^ 0xFF, written[i]) << "byte " << i;
}

TEST(TransInPlaceFilter, PassesTheSameSamplesOnAndDropsTheOnesItSkips) {
  ASSERT_TRUE(TestTransportStream().ok);
  std::vector<BYTE> data = StreamBytes();
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  source->SetData(data, 1000);
  auto counter = MakeObject<SkippingCounter>();
  auto renderer = MakeObject<CNullRenderer>();
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(counter.Get(), u"Counter");
  graph->AddFilter(renderer.Get(), u"Renderer");
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), counter->GetPin(0), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(counter->GetPin(1), renderer->GetPin(0), nullptr));
  RunToCompletion(graph.Get());
  // The division rounds up, as the last sample may be short. With 25,300 bytes there would be 26
  // samples, of which 26 / 10 = 2 are skipped and 24 reach the renderer.
  size_t chunks = (data.size() + 999) / 1000;
  EXPECT_EQ(static_cast<int>(chunks), counter->seen);
  EXPECT_EQ(chunks - chunks / 10, renderer->SampleCount());
  // The graph is paused so that the filters are active when the flush comes. The flush goes in at
  // the filter's input and is counted at the renderer, which shows that it was passed on.
  ASSERT_EQ(S_OK, graph->Pause());
  ASSERT_EQ(S_OK, counter->GetPin(0)->BeginFlush());
  ASSERT_EQ(S_OK, counter->GetPin(0)->EndFlush());
  EXPECT_EQ(1u, renderer->FlushCount());
  graph->Stop();
}

TEST(GraphSeeking, PositionsGoToEveryFilterThatSeeksAndAnswersComeBack) {
  auto graph = MakeObject<CFilterGraph>();
  LONGLONG duration = 0;
  EXPECT_EQ(E_NOTIMPL, graph->GetDuration(&duration)) << "nothing in the graph seeks";
  auto a = MakeObject<SeekingRenderer>();
  auto b = MakeObject<SeekingRenderer>();
  a->duration = 50'000'000;
  b->duration = 70'000'000;
  // One filter loses a capability so that the graph's answer at the end of the test depends on
  // combining the two sets.
  b->capabilities &= ~AM_SEEKING_CanSeekBackwards;
  graph->AddFilter(a.Get(), u"A");
  graph->AddFilter(b.Get(), u"B");
  ASSERT_EQ(S_OK, graph->GetDuration(&duration));
  // The graph gives the longest of the durations, here 7 seconds out of 5 and 7.
  EXPECT_EQ(70'000'000, duration);
  ASSERT_EQ(S_OK, graph->put_CurrentPosition(2.5));
  // Seconds are turned into units of 100 nanoseconds: 2.5 * 10,000,000 = 25,000,000.
  EXPECT_EQ(25'000'000, a->current);
  EXPECT_EQ(25'000'000, b->current);
  REFTIME seconds = 0;
  ASSERT_EQ(S_OK, graph->get_CurrentPosition(&seconds));
  EXPECT_DOUBLE_EQ(2.5, seconds);
  ASSERT_EQ(S_OK, graph->put_Rate(2.0));
  EXPECT_EQ(2.0, a->rate);
  EXPECT_EQ(2.0, b->rate);
  // A rate of zero is refused by the graph itself; the renderers in this test would accept
  // whatever they are given.
  EXPECT_EQ(E_INVALIDARG, graph->SetRate(0.0));
  LONG forward = 0, backward = 0;
  graph->CanSeekForward(&forward);
  graph->CanSeekBackward(&backward);
  EXPECT_NE(0, forward);
  EXPECT_EQ(0, backward) << "one filter cannot seek backwards";
}

// A live graph (nothing in it seeks) reports how long it has run, so a recording's length can be
// read; the position stays after a stop and starts again with the next run.
TEST(GraphSeeking, LiveGraphPositionIsTheStreamTimeItRan) {
  // The virtual clock is declared first, so it is in place before the reference clock is made and
  // is still there when that one is released.
  VirtualClock clock;
  auto graph = MakeObject<CFilterGraph>();
  auto renderer = MakeObject<CNullRenderer>();
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), u"Null"));
  HRESULT hr = S_OK;
  ComPtr<CSystemClock> reference(new CSystemClock(nullptr, &hr));
  ASSERT_EQ(S_OK, graph->SetSyncSource(reference.Get()));
  // A row gives the action, then how far time moves after it, then the position expected. Running
  // for 2.5 s gives 2.5, a pause of 4 s adds nothing, and one more second of running gives 3.5.
  // That stays through 9 s of being stopped, and the next run starts from zero and reaches 0.5.
  const struct Step {
    const char* action;
    uint64_t advanceMs;
    double seconds;
  } steps[] = {
      {"stopped", 0, 0.0}, {"run", 2500, 2.5}, {"pause", 4000, 2.5}, {"run", 1000, 3.5}, {"stop", 9000, 3.5},
      {"run", 500, 0.5},
  };
  for (const Step& step : steps) {
    const std::string action = step.action;
    if (action == "run") {
      ASSERT_TRUE(SUCCEEDED(graph->Run()));
    }
    if (action == "pause") {
      ASSERT_TRUE(SUCCEEDED(graph->Pause()));
    }
    if (action == "stop") {
      ASSERT_EQ(S_OK, graph->Stop());
    }
    clock.Advance(step.advanceMs);
    // The start value of -1 is none of the expected positions, so a call that succeeds without
    // writing an answer is noticed.
    REFTIME seconds = -1;
    ASSERT_EQ(S_OK, graph->get_CurrentPosition(&seconds)) << action;
    EXPECT_NEAR(step.seconds, seconds, 0.0001) << action << " then " << step.advanceMs << " ms";
  }
  graph->Stop();
}

TEST(GraphClock, EventWaitsTimeOutOnTheVirtualClock) {
  VirtualClock clock;
  auto graph = MakeObject<CFilterGraph>();
  // GetEvent blocks its caller, so it runs on a second thread while this one moves the clock. The
  // clock is moved until the wait ends and not a fixed twenty times, because the thread may begin
  // waiting after some of the steps have passed.
  auto waiting = std::async(std::launch::async, [&] {
    LONG code;
    LONG_PTR p1, p2;
    return graph->GetEvent(&code, &p1, &p2, 20000);
  });
  // Twenty seconds pass in no real time; the wait ends with them.
  while (waiting.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock.Advance(1000);
  EXPECT_EQ(E_ABORT, waiting.get());
}

TEST(GraphClock, AdviseTimeSetsTheEventWhenTheClockGetsThere) {
  VirtualClock clock;
  HRESULT hr = S_OK;
  ComPtr<CSystemClock> reference(new CSystemClock(nullptr, &hr));
  REFERENCE_TIME now = 0;
  ASSERT_EQ(S_OK, reference->GetTime(&now));
  // The event is made with manual reset, so it stays set once signalled, and it starts unset.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD_PTR cookie = 0;
  // The due time is the base time plus 5,000,000 units of 100 ns, which is 500 ms. The two steps
  // of 499 ms and 1 ms below therefore end just before it and exactly on it.
  ASSERT_EQ(S_OK, reference->AdviseTime(now, 5'000'000, reinterpret_cast<HEVENT>(event), &cookie));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  clock.Advance(499);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  clock.Advance(1);
  // This wait has no limit, so the test does not depend on the event being set before Advance
  // returns.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, INFINITE));
  REFERENCE_TIME later = 0;
  reference->GetTime(&later);
  // The reference clock must have moved by exactly the time the virtual clock was advanced, with
  // no real time mixed in.
  EXPECT_EQ(now + 5'000'000, later);
  CloseHandle(event);
}
