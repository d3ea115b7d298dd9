// State changes, flushing, end of stream and stopping with samples in flight, on live graphs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/base/coutputqueue.h"
#include "platform/dshow/stock/csystemclock.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"

namespace {

// The pin is declared as MPEG-2 video whatever content is asked for; the mapping decides what
// comes out of it, either the elementary stream or whole transport packets of that PID. The name
// is copied into a local string because CreateOutputPin takes a pointer to writable characters.
ComPtr<IPin> AddOutput(CMpeg2Demultiplexer* demux, const char16_t* name, ULONG pid, MEDIA_SAMPLE_CONTENT content) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  std::u16string text = name;
  ComPtr<IPin> pin;
  EXPECT_EQ(S_OK, demux->CreateOutputPin(&mt, text.data(), &pin));
  ComPtr<IMPEG2PIDMap> map;
  pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
  EXPECT_EQ(S_OK, map->MapPID(1, &pid, content));
  return pin;
}

// The source feeds the demultiplexer, which feeds one null renderer with the elementary stream of
// PID 0x100 and another with the packets of PID 0x101. With the blocking option a third branch on
// PID 0x102 ends in a renderer that can hold the streaming thread.
struct LiveGraph {
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<MemorySource> source = MakeObject<MemorySource>();
  ComPtr<CMpeg2Demultiplexer> demux = MakeObject<CMpeg2Demultiplexer>();
  ComPtr<CNullRenderer> video = MakeObject<CNullRenderer>();
  ComPtr<CNullRenderer> packets = MakeObject<CNullRenderer>();
  ComPtr<BlockingRenderer> blocking;

  explicit LiveGraph(bool repeat, bool withBlocking = false) {
    // Samples are 188 * 64 = 12032 bytes, a whole number of 188-byte transport packets.
    source->SetData(StreamBytes(), 188 * 64);
    source->SetRepeat(repeat);
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(demux.Get(), u"Demux");
    graph->AddFilter(video.Get(), u"Video");
    graph->AddFilter(packets.Get(), u"Packets");
    EXPECT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr));
    // The output pins are created in a fixed order, which gives them their indexes: 0 is the
    // input, 1 the video output, 2 the packet output and 3 the held output. A test below fetches
    // the held output by its index, so a new output belongs after these.
    EXPECT_EQ(S_OK, graph->ConnectDirect(AddOutput(demux.Get(), u"video", 0x100, MEDIA_ELEMENTARY_STREAM).Get(),
                                         video->GetPin(0), nullptr));
    EXPECT_EQ(S_OK, graph->ConnectDirect(AddOutput(demux.Get(), u"packets", 0x101, MEDIA_TRANSPORT_PACKET).Get(),
                                         packets->GetPin(0), nullptr));
    if (withBlocking) {
      blocking = MakeObject<BlockingRenderer>();
      graph->AddFilter(blocking.Get(), u"Blocking");
      EXPECT_EQ(S_OK, graph->ConnectDirect(AddOutput(demux.Get(), u"held", 0x102, MEDIA_ELEMENTARY_STREAM).Get(),
                                           blocking->GetPin(0), nullptr));
    }
  }
  // The pointers are borrowed from the members and are good as long as this object lives. The
  // blocking renderer is left out when it was not asked for, so callers need no null check.
  std::vector<CBaseFilter*> Filters() {
    std::vector<CBaseFilter*> all{source.Get(), demux.Get(), video.Get(), packets.Get()};
    if (blocking) all.push_back(blocking.Get());
    return all;
  }
};

// Polls with no time limit, so the condition has to be one that another thread is bound to make
// true. A condition that stays false shows up as a hanging test, not as a failed check.
void WaitFor(const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

}  // namespace

TEST(GraphState, EveryOrderOfStateChangesLeavesAllFiltersInTheGraphState) {
  ASSERT_TRUE(TestTransportStream().ok) << TestTransportStream().error;
  // The count of live COM objects is taken before the first graph is built. Finding the same count
  // at the end shows that none of the 81 graphs left a filter, pin or sample behind.
  const LONG baseline = CUnknown::ObjectCount();
  const FILTER_STATE states[] = {State_Stopped, State_Paused, State_Running};
  // Every sequence of four changes, so every transition follows every other.
  for (int combo = 0; combo < 81; ++combo) {
    LiveGraph g(true);
    std::string trace;
    // The combination number is read as four base-3 digits, lowest first, and 3^4 gives the 81
    // sequences. Combination 5 is 2 + 1 * 3, so its digits 2, 1, 0, 0 mean run, pause, stop, stop.
    for (int step = 0, c = combo; step < 4; ++step, c /= 3) {
      FILTER_STATE target = states[c % 3];
      trace += " " + std::to_string(target);
      SCOPED_TRACE("sequence" + trace);
      // The change may be reported as still under way, which is also a success code, so success is
      // all that is checked here. The GetState call that follows waits for the change to finish
      // and must return S_OK.
      HRESULT hr = target == State_Stopped ? g.graph->Stop() : target == State_Paused ? g.graph->Pause() : g.graph->Run();
      ASSERT_TRUE(SUCCEEDED(hr));
      OAFilterState state = -1;
      ASSERT_EQ(S_OK, g.graph->GetState(static_cast<LONG>(INFINITE), &state));
      EXPECT_EQ(target, state);
      for (CBaseFilter* f : g.Filters()) EXPECT_EQ(target, f->State());
    }
    ASSERT_EQ(S_OK, g.graph->Stop());
  }
  EXPECT_EQ(baseline, CUnknown::ObjectCount());
}

TEST(GraphState, EndOfStreamReachesEveryRendererAndTheGraphSendsOneCompletion) {
  ASSERT_TRUE(TestTransportStream().ok);
  std::vector<std::tuple<OAHWND, LONG, LPARAM>> posted;
  std::mutex postedLock;
  // The poster may be called from a thread other than the test's, so the list is filled under a
  // lock. It captures two locals by reference and therefore has to be removed before they go out
  // of scope.
  SetGraphNotifyPoster([&](OAHWND hwnd, LONG message, WPARAM, LPARAM instance) {
    std::lock_guard<std::mutex> guard(postedLock);
    posted.emplace_back(hwnd, message, instance);
  });
  {
    LiveGraph g(false);
    ASSERT_EQ(S_OK, g.graph->SetNotifyWindow(0x1234, 1559, 77));
    ASSERT_EQ(S_OK, g.graph->Run());
    LONG code = 0;
    // The source does not repeat, so the stream runs out by itself. Both renderers have to see its
    // end before the graph reports completion, which is why their counts can be checked directly
    // afterwards.
    ASSERT_EQ(S_OK, g.graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code));
    EXPECT_EQ(EC_COMPLETE, code);
    EXPECT_EQ(1u, g.video->EndOfStreamCount());
    EXPECT_EQ(1u, g.packets->EndOfStreamCount());
    LONG_PTR p1, p2;
    // WaitForCompletion has already taken the completion event. With a time-out of zero, E_ABORT
    // means that the event queue is empty.
    EXPECT_EQ(E_ABORT, g.graph->GetEvent(&code, &p1, &p2, 0)) << "a second completion";
    g.graph->Stop();
  }
  // The graph is gone by now and the poster is taken out, so the list can be read below without
  // the lock. How many messages were posted is left open; there must be at least one, with the
  // window, message and instance values given above.
  SetGraphNotifyPoster(nullptr);
  ASSERT_FALSE(posted.empty());
  for (auto& [hwnd, message, instance] : posted) {
    EXPECT_EQ(0x1234, hwnd);
    EXPECT_EQ(1559, message);
    EXPECT_EQ(77, instance);
  }
}

TEST(GraphState, EndOfStreamWhilePausedCompletesOnlyAfterRun) {
  ASSERT_TRUE(TestTransportStream().ok);
  LiveGraph g(false);
  ASSERT_EQ(S_OK, g.graph->Pause());
  // Both renderers must have received the end of the stream before the event queue is looked at.
  // Without this wait an empty queue would prove nothing, as the stream might still be on its way.
  WaitFor([&] { return g.video->EndOfStreamCount() == 1 && g.packets->EndOfStreamCount() == 1; });
  LONG code;
  LONG_PTR p1, p2;
  EXPECT_EQ(E_ABORT, g.graph->GetEvent(&code, &p1, &p2, 0));
  ASSERT_EQ(S_OK, g.graph->Run());
  ASSERT_EQ(S_OK, g.graph->GetEvent(&code, &p1, &p2, static_cast<LONG>(INFINITE)));
  EXPECT_EQ(EC_COMPLETE, code);
  g.graph->Stop();
}

TEST(GraphState, FlushReachesEveryConnectedOutput) {
  ASSERT_TRUE(TestTransportStream().ok);
  LiveGraph g(true);
  ASSERT_EQ(S_OK, g.graph->Run());
  // Waiting for more than ten samples makes sure that the flush hits a stream that is really
  // flowing. The flush is then started on the demultiplexer's input, where a filter upstream would
  // start it.
  WaitFor([&] { return g.video->SampleCount() > 10; });
  IPin* input = g.demux->GetPin(0);
  ASSERT_EQ(S_OK, input->BeginFlush());
  ASSERT_EQ(S_OK, input->EndFlush());
  EXPECT_EQ(1u, g.video->FlushCount());
  EXPECT_EQ(1u, g.packets->FlushCount());
  // A source whose samples were refused by the flush stops pushing; a new run starts it again.
  EXPECT_EQ(S_OK, g.graph->Stop());
  // The count is read while the graph is stopped, so it cannot move between this line and the next
  // run. More than ten further samples then show that streaming has started again.
  ULONGLONG after = g.video->SampleCount();
  ASSERT_EQ(S_OK, g.graph->Run());
  WaitFor([&] { return g.video->SampleCount() > after + 10; });
  EXPECT_EQ(S_OK, g.graph->Stop());
}

TEST(GraphState, StopWithABlockedRendererAndSamplesInFlightReturnsAndFreesEverything) {
  ASSERT_TRUE(TestTransportStream().ok);
  const LONG baseline = CUnknown::ObjectCount();
  {
    LiveGraph g(true, true);
    // The hold is set before the graph runs, so the first sample to reach this renderer is caught.
    // The wait after Run makes sure that the thread is really stuck before Stop is called.
    g.blocking->Hold(true);
    ASSERT_EQ(S_OK, g.graph->Run());
    g.blocking->WaitUntilHeld();
    // The streaming thread is held downstream with a sample; stopping must not wait on it.
    EXPECT_EQ(S_OK, g.graph->Stop());
    for (CBaseFilter* f : g.Filters()) EXPECT_EQ(State_Stopped, f->State());
    // Index 3 is the held branch: the input is 0, video is 1 and packets is 2. The hold is still
    // on at this point, so an outstanding count of zero shows that stopping alone brought the
    // samples back to the allocator.
    auto* out = static_cast<CBaseOutputPin*>(g.demux->GetPin(3));
    ASSERT_NE(nullptr, out->Allocator());
    EXPECT_EQ(0, static_cast<CMemAllocator*>(out->Allocator())->OutstandingCount());
    // And the graph runs again afterwards.
    g.blocking->Hold(false);
    // The count is taken before the run, so the wait below ends only when a new sample has come
    // through after the stop.
    ULONGLONG before = g.video->SampleCount();
    ASSERT_EQ(S_OK, g.graph->Run());
    WaitFor([&] { return g.video->SampleCount() > before; });
    EXPECT_EQ(S_OK, g.graph->Stop());
  }
  EXPECT_EQ(baseline, CUnknown::ObjectCount());
}

TEST(GraphState, FlushFreesAThreadBlockedDownstream) {
  ASSERT_TRUE(TestTransportStream().ok);
  LiveGraph g(true, true);
  g.blocking->Hold(true);
  ASSERT_EQ(S_OK, g.graph->Run());
  g.blocking->WaitUntilHeld();
  IPin* input = g.demux->GetPin(0);
  ASSERT_EQ(S_OK, input->BeginFlush());
  // Hold is still switched on, so it is the flush that lets the thread go. EndFlush is called
  // after the thread has left the renderer, so the test does not allow samples again while the old
  // one is still stuck there.
  WaitFor([&] { return !g.blocking->IsHeld(); });
  ASSERT_EQ(S_OK, input->EndFlush());
  EXPECT_EQ(S_OK, g.graph->Stop());
}

TEST(OutputQueue, DeliversInOrderOnItsThreadAndDropsQueuedSamplesOnFlush) {
  auto renderer = MakeObject<CNullRenderer>();
  auto graph = MakeObject<CFilterGraph>();
  graph->AddFilter(renderer.Get(), u"Renderer");
  renderer->Pause();  // a pin takes samples only while its filter is active
  HRESULT hr = S_OK;
  ComPtr<CMemAllocator> allocator(new CMemAllocator("test", nullptr, &hr));
  // There are eight buffers of 100 bytes, fewer than the twenty samples sent below. GetBuffer has
  // to wait for a free buffer when all eight are out, so the loop finishes only if the queue's
  // thread delivers samples and gives them back.
  ALLOCATOR_PROPERTIES want{8, 100, 1, 0}, actual;
  ASSERT_EQ(S_OK, allocator->SetProperties(&want, &actual));
  ASSERT_EQ(S_OK, allocator->Commit());
  {
    // FALSE turns off the automatic choice between direct and queued delivery, and TRUE asks for
    // the queue's own thread. The inner scope destroys the queue before the allocator's
    // outstanding samples are counted.
    COutputQueue queue(renderer->GetPin(0), &hr, FALSE, TRUE);
    ASSERT_EQ(S_OK, hr);
    for (int i = 0; i < 20; ++i) {
      IMediaSample* sample = nullptr;
      ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
      sample->SetActualDataLength(10);
      ASSERT_EQ(S_OK, queue.Receive(sample));  // the queue owns the reference now
    }
    queue.EOS();
    WaitFor([&] { return renderer->EndOfStreamCount() == 1; });
    // The end of the stream travels through the same queue as the samples, so once it has arrived
    // all twenty must have been delivered before it: 20 * 10 = 200 bytes.
    EXPECT_EQ(20u, renderer->SampleCount());
    EXPECT_EQ(200u, renderer->ByteCount());
    queue.BeginFlush();
    IMediaSample* late = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&late, nullptr, nullptr, 0));
    // A sample offered during a flush is refused with S_FALSE, but its reference is still taken
    // over by the queue. The test does not release it, and the outstanding count of zero at the
    // end shows that the queue did.
    EXPECT_EQ(S_FALSE, queue.Receive(late));
    queue.EndFlush();
    EXPECT_EQ(20u, renderer->SampleCount());
  }
  EXPECT_EQ(0, allocator->OutstandingCount());
  renderer->Stop();
  allocator->Decommit();
}

TEST(OutputQueue, AFlushDropsAPartialBatchSoOldSamplesNeverJoinNewOnes) {
  auto renderer = MakeObject<CNullRenderer>();
  auto graph = MakeObject<CFilterGraph>();
  graph->AddFilter(renderer.Get(), u"Renderer");
  renderer->Pause();
  HRESULT hr = S_OK;
  ComPtr<CMemAllocator> allocator(new CMemAllocator("test", nullptr, &hr));
  ALLOCATOR_PROPERTIES want{8, 100, 1, 0}, actual;
  ASSERT_EQ(S_OK, allocator->SetProperties(&want, &actual));
  ASSERT_EQ(S_OK, allocator->Commit());
  {
    // Exact batches of three: one sample waits on the queue's thread for two more.
    COutputQueue queue(renderer->GetPin(0), &hr, FALSE, TRUE, 3, TRUE);
    ASSERT_EQ(S_OK, hr);
    // The sizes differ so that the byte total tells which samples arrived: 1 byte before the
    // flush, 10 bytes for the ones after it.
    auto give = [&](LONG bytes) {
      IMediaSample* sample = nullptr;
      ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
      sample->SetActualDataLength(bytes);
      ASSERT_EQ(S_OK, queue.Receive(sample));
    };
    give(1);
    WaitFor([&] { return queue.IsIdle(); });  // the thread holds it in its batch now
    queue.BeginFlush();
    queue.EndFlush();
    give(10);
    give(10);
    queue.EOS();  // sends what is batched, then the end of stream
    WaitFor([&] { return renderer->EndOfStreamCount() == 1; });
    // Had the first sample stayed in the batch, it would have made up an exact batch of three with
    // the two new ones, and the renderer would have counted 3 samples and 21 bytes.
    EXPECT_EQ(2u, renderer->SampleCount());
    EXPECT_EQ(20u, renderer->ByteCount()) << "the sample from before the flush was dropped";
  }
  EXPECT_EQ(0, allocator->OutstandingCount());
  renderer->Stop();
  allocator->Decommit();
}

namespace {

// A filter still on its way to Paused (a renderer waiting for its first sample).
class SlowToCue : public CNullRenderer {
 public:
  SlowToCue(IUnknown* unk, HRESULT* phr) : CNullRenderer(unk, phr) {}
  HRESULT GetState(DWORD timeout, FILTER_STATE* state) override {
    lastTimeout = timeout;
    *state = State();
    // The intermediate answer is given just for Paused and just until the test sets the flag;
    // stopped and running report S_OK at once. It is a success code, so callers have to compare it
    // and not merely test for failure.
    return cued || State() != State_Paused ? S_OK : VFW_S_STATE_INTERMEDIATE;
  }
  bool cued = false;
  DWORD lastTimeout = 0;
};

}  // namespace

TEST(GraphState, GetStateReportsAFilterStillOnItsWayAndPassesTheTimeOut) {
  auto graph = MakeObject<CFilterGraph>();
  auto slow = MakeObject<SlowToCue>();
  graph->AddFilter(slow.Get(), u"Slow");
  ASSERT_EQ(S_OK, graph->Pause());
  OAFilterState state;
  // A time-out of zero asks without waiting. The target state is filled in even though the filter
  // has not arrived there yet.
  EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, graph->GetState(0, &state));
  EXPECT_EQ(State_Paused, state);
  slow->cued = true;
  EXPECT_EQ(S_OK, graph->GetState(static_cast<LONG>(INFINITE), &state));
  // INFINITE is passed in as a LONG, where it becomes -1, and has to reach the filter as the same
  // DWORD again, not as some shorter wait.
  EXPECT_EQ(INFINITE, slow->lastTimeout);
  graph->Stop();
}

TEST(GraphState, RunGivesEveryFilterTheGraphClock) {
  auto graph = MakeObject<CFilterGraph>();
  auto renderer = MakeObject<CNullRenderer>();
  graph->AddFilter(renderer.Get(), u"Renderer");
  // No clock was set on this graph, so Run itself has to find one and hand it to the filter.
  ASSERT_EQ(S_OK, graph->Run());
  ComPtr<IReferenceClock> clock;
  ASSERT_EQ(S_OK, renderer->GetSyncSource(&clock));
  EXPECT_TRUE(clock);
  graph->Stop();
}

TEST(GraphState, ReconnectKeepsTheConnectionAndItsType) {
  auto graph = MakeObject<CFilterGraph>();
  auto demux = MakeObject<CMpeg2Demultiplexer>();
  auto renderer = MakeObject<CNullRenderer>();
  graph->AddFilter(demux.Get(), u"Demux");
  graph->AddFilter(renderer.Get(), u"Renderer");
  ComPtr<IPin> out = AddOutput(demux.Get(), u"video", 0x100, MEDIA_ELEMENTARY_STREAM);
  ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), renderer->GetPin(0), nullptr));
  // Reconnect is given the input pin here, while the check that follows asks the output pin, so
  // both ends of the connection are covered. The media type is then read to show that the same
  // subtype was agreed on again.
  ASSERT_EQ(S_OK, graph->Reconnect(renderer->GetPin(0)));
  ComPtr<IPin> other;
  ASSERT_EQ(S_OK, out->ConnectedTo(&other));
  EXPECT_EQ(static_cast<IPin*>(renderer->GetPin(0)), other.Get());
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, renderer->GetPin(0)->ConnectionMediaType(&mt));
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_VIDEO, mt.subtype);
  FreeMediaType(mt);
  // Both sides must be disconnected for the pins to be free again.
  ASSERT_EQ(S_OK, graph->Disconnect(out.Get()));
  ASSERT_EQ(S_OK, graph->Disconnect(renderer->GetPin(0)));
  EXPECT_FALSE(renderer->GetPin(0)->IsConnected());
  // S_FALSE tells that the pin was not connected, which is a success and not an error.
  EXPECT_EQ(S_FALSE, graph->Disconnect(out.Get()));
}

TEST(GraphFilters, AddFindEnumerateAndRemoveKeepNamesUniqueAndBreakConnections) {
  auto graph = MakeObject<CFilterGraph>();
  auto demux = MakeObject<CMpeg2Demultiplexer>();
  auto first = MakeObject<CNullRenderer>();
  auto second = MakeObject<CNullRenderer>();
  EXPECT_EQ(S_OK, graph->AddFilter(demux.Get(), u"Demux"));
  EXPECT_EQ(S_OK, graph->AddFilter(first.Get(), u"Renderer"));
  // The clash is settled by renaming, and the filter does join the graph: the second "Renderer"
  // becomes "Renderer 0001". The code is a success code, so the new name has to be read back.
  EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph->AddFilter(second.Get(), u"Renderer"));
  EXPECT_EQ(E_INVALIDARG, graph->AddFilter(first.Get(), u"Again")) << "a filter joins a graph once";
  FILTER_INFO info{};
  second->QueryFilterInfo(&info);
  EXPECT_EQ(u"Renderer 0001", std::u16string(info.achName));
  // The pointers are compared by value, so the cast goes through IGraphBuilder to pick out one
  // particular IFilterGraph base. QueryFilterInfo hands out a reference to the graph, which the
  // caller must release.
  EXPECT_EQ(static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(graph.Get())), info.pGraph);
  info.pGraph->Release();
  ComPtr<IBaseFilter> found;
  ASSERT_EQ(S_OK, graph->FindFilterByName(u"Renderer 0001", &found));
  EXPECT_EQ(static_cast<IBaseFilter*>(second.Get()), found.Get());
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->FindFilterByName(u"renderer", &found)) << "names compare exactly";

  ComPtr<IEnumFilters> e;
  ASSERT_EQ(S_OK, graph->EnumFilters(&e));
  IBaseFilter* all[4] = {};
  ULONG count = 0;
  // Four filters are asked for and three exist, so Next gives S_FALSE together with a count of 3.
  // Its pointers carry references, which the loop below releases.
  EXPECT_EQ(S_FALSE, e->Next(4, all, &count));
  ASSERT_EQ(3u, count);
  EXPECT_EQ(static_cast<IBaseFilter*>(demux.Get()), all[0]);
  for (ULONG i = 0; i < count; ++i) all[i]->Release();

  ComPtr<IPin> out = AddOutput(demux.Get(), u"video", 0x100, MEDIA_ELEMENTARY_STREAM);
  ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), first->GetPin(0), nullptr));
  ASSERT_EQ(S_OK, graph->RemoveFilter(first.Get()));
  ComPtr<IPin> other;
  // Removing the renderer has to disconnect the pin at the other end too; otherwise the
  // demultiplexer would go on pointing at a filter outside the graph.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectedTo(&other));
  EXPECT_EQ(nullptr, first->GetFilterGraph());
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(first.Get()));
  // A filter outside the graph cannot be connected through it.
  EXPECT_EQ(VFW_E_NOT_IN_GRAPH, graph->ConnectDirect(out.Get(), first->GetPin(0), nullptr));
}

TEST(GraphState, AGraphToldToRunWithoutAClockDoesSoAndAChosenClockReachesEveryFilter) {
  auto graph = MakeObject<CFilterGraph>();
  auto renderer = MakeObject<CNullRenderer>();
  graph->AddFilter(renderer.Get(), u"Renderer");
  ComPtr<IMediaFilter> asFilter;
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_PPV_ARGS(&asFilter)));
  // Setting a null clock is a choice of its own and differs from setting nothing: Run must then
  // leave the filters without a clock and not pick a default one.
  ASSERT_EQ(S_OK, asFilter->SetSyncSource(nullptr));
  ASSERT_EQ(S_OK, graph->Run());
  ComPtr<IReferenceClock> clock;
  ASSERT_EQ(S_OK, renderer->GetSyncSource(&clock));
  EXPECT_FALSE(clock);
  // The clock can be changed only while the graph is stopped, even if the new value equals the old
  // one.
  EXPECT_EQ(VFW_E_NOT_STOPPED, asFilter->SetSyncSource(nullptr));
  graph->Stop();
  HRESULT hr = S_OK;
  ComPtr<IReferenceClock> chosen(new CSystemClock(nullptr, &hr));
  ASSERT_EQ(S_OK, asFilter->SetSyncSource(chosen.Get()));
  // The chosen clock is handed to the filter by SetSyncSource itself, before the graph is run
  // again.
  ASSERT_EQ(S_OK, renderer->GetSyncSource(&clock));
  EXPECT_EQ(chosen.Get(), clock.Get());
}
