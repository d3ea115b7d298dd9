// The FileWrite and Stream Count filters between a byte source and the disk: parts, their names,
// the counts, and the sizes they report.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/tests/maker_test_support.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

using namespace maker_testing;

// What the writer's callback reported, in order. The lock is there because announcements may come
// from a streaming thread; the writer pointer is borrowed and must be set before the callback is
// registered.
struct SplitLog {
  std::mutex lock;
  std::vector<std::pair<DWORD, std::u16string>> announced;
  IFileWriteName* writer = nullptr;
};

// Asks for the name inside the callback, which proves the writer already goes by the new part's
// name when it announces it. The name is fetched before the lock is taken, so the lock is not held
// during a call into the filter.
void OnNewPart(DWORD number, void* context) {
  auto* parts = static_cast<SplitLog*>(context);
  WCHAR name[260] = {};
  parts->writer->GetFileName(name, 0);
  std::lock_guard hold(parts->lock);
  parts->announced.emplace_back(number, name);
}

class FileWrite : public MakerFilterTest {};

// Source -> Stream Count -> FileWrite; every byte on disk once, in order, parts no larger than
// the split size (in KB, as the graphs pass MB x 1024), each new part announced by number with its
// name.
TEST_F(FileWrite, SplitsAtTheSizeAndNamesEachNewPart) {
  // Samples are never cut, which decides the part counts. 16 KB holds four samples of 4096, so
  // 100000 bytes need 7 parts. 10 KB (10240) holds two samples of 4000 but not three, so 25
  // samples need 13 parts, where cutting samples would give 10. With a 4 KB split each sample of
  // up to 8192 bytes gets a part of its own: 8192, 8192 and 3616 bytes.
  struct Case {
    const char* name;
    size_t bytes;
    LONG chunk;
    DWORD splitKB;
    size_t parts;
  } cases[] = {
      {"no split", 100000, 4096, 0, 1},
      {"all ones: no split", 100000, 4096, 0xFFFFFFFFu, 1},
      {"split between samples", 100000, 4096, 16, 7},
      {"split not a multiple of the samples", 100000, 4000, 10, 13},
      {"one sample larger than the split", 20000, 8192, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty folder: the entries are counted below, and a leftover rec.mpg would
    // push the recording to another name.
    fs::path folder = Folder("split");
    auto graph = MakeObject<CFilterGraph>();
    auto source = MakeObject<MemorySource>();
    std::vector<BYTE> data = Pattern(c.bytes);
    source->SetData(data, c.chunk);
    ComPtr<IBaseFilter> counter = Create(CLSID_CorvexaStreamCount);
    ComPtr<IBaseFilter> writer = Create(CLSID_CorvexaFileWrite);
    ASSERT_TRUE(counter && writer);
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(counter.Get(), u"Counter");
    graph->AddFilter(writer.Get(), u"Writer");
    // Connected from the source downwards, because an in-place filter has no media type to offer
    // on its output until its input is connected.
    ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(counter.Get(), PINDIR_INPUT), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(counter.Get(), PINDIR_OUTPUT), Pin(writer.Get(), PINDIR_INPUT), nullptr), S_OK);

    ComPtr<IFileWriteName> name = writer.As<IFileWriteName>();
    ASSERT_TRUE(name);
    std::u16string first = Utf8ToUtf16((folder / "rec.mpg").string());
    ASSERT_EQ(name->SetFileName(first.c_str(), 0), S_OK);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    LONGLONG previous = -1;
    ASSERT_EQ(name->SetSplitSize(c.splitKB, 0, &previous), S_OK);
    EXPECT_EQ(previous, 0);
    SplitLog parts;
    parts.writer = name.Get();
    // The writer is given the address of a local, so the run has to be over before this case's
    // scope ends.
    ASSERT_EQ(name->SetCallback(&OnNewPart, &parts), S_OK);

    RunToCompletion(graph.Get());

    std::vector<BYTE> joined;
    for (size_t i = 1; i <= c.parts; ++i) {
      fs::path path = i == 1 ? folder / "rec.mpg" : folder / ("rec_00" + std::to_string(i) + ".mpg");
      // Part numbers have three digits: part 2 is rec_002.mpg and part 10 is rec_010.mpg, so from
      // 10 on one zero fewer is put in front.
      if (i >= 10) path = folder / ("rec_0" + std::to_string(i) + ".mpg");
      ASSERT_TRUE(fs::exists(path)) << path;
      std::vector<BYTE> part = ReadFile(path);
      if (c.parts > 1) {
        // The limit is the larger of split size and sample size, since a sample bigger than the
        // split still goes whole into one part: 8192 bytes against a split of 4096.
        EXPECT_LE(part.size(), std::max<size_t>(c.splitKB * 1024, static_cast<size_t>(c.chunk)));
      }
      joined.insert(joined.end(), part.begin(), part.end());
      if (i >= 2) {
        std::lock_guard hold(parts.lock);
        // The first part is not announced, so part i is entry i - 2 and at least i - 1 entries
        // must exist by then.
        ASSERT_GE(parts.announced.size(), i - 1);
        EXPECT_EQ(parts.announced[i - 2].first, i);
        EXPECT_EQ(parts.announced[i - 2].second, Utf8ToUtf16(path.string()));
      }
    }
    // Counting the folder's entries catches files the loop does not look for, such as an empty
    // part left at the end.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), static_cast<long>(c.parts));
    EXPECT_EQ(joined, data);
    EXPECT_EQ(parts.announced.size(), c.parts - 1);

    LONGLONG total = 0, current = 0;
    ComPtr<IFileWriteControl> control = writer.As<IFileWriteControl>();
    EXPECT_EQ(control->GetSize(&total, &current), S_OK);
    // The total spans all parts, and the counter upstream must agree with it because the writer
    // accepted every sample.
    EXPECT_EQ(total, static_cast<LONGLONG>(c.bytes));
    LONGLONG counted = 0;
    EXPECT_EQ(counter.As<IStreamCount>()->GetByteCount(&counted), S_OK);
    EXPECT_EQ(counted, static_cast<LONGLONG>(c.bytes));
  }
}

TEST_F(FileWrite, SplitSizeIsSixtyFourBits) {
  ComPtr<IBaseFilter> writer = Create(CLSID_CorvexaFileWrite);
  ComPtr<IFileWriteControl> control = writer.As<IFileWriteControl>();
  LONGLONG previous = 0;
  // The size comes as low and high halves: low 0x10 and high 0x2 make 0x200000010. The next call
  // hands that value back as the previous size, which shows that the high half was not lost. Its
  // own low half of all ones, with a high half of 0, is just another value to store here.
  ASSERT_EQ(control->SetSplitSize(0x00000010, 0x2, &previous), S_OK);
  ASSERT_EQ(control->SetSplitSize(0xFFFFFFFFu, 0, &previous), S_OK);
  EXPECT_EQ(previous, 0x200000010LL);
}

// A folder set after the name moves the file there; the folder reads back.
TEST_F(FileWrite, AFolderSetLaterTakesThePart) {
  fs::path named = Folder("named"), moved = Folder("moved");
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  source->SetData(Pattern(5000), 1000);
  ComPtr<IBaseFilter> writer = Create(CLSID_CorvexaFileWrite);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(writer.Get(), u"Writer");
  ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(writer.Get(), PINDIR_INPUT), nullptr), S_OK);
  ComPtr<IFileWriteName> name = writer.As<IFileWriteName>();
  name->SetFileName(Utf8ToUtf16((named / "a.ts").string()).c_str(), 0);
  // Replaces only the folder part of the name set before, so a.ts is kept. The folder travels as
  // narrow text both ways, whereas the file name is wide.
  name->SetFolder(moved.c_str(), 0);
  char folder[260] = {};
  EXPECT_EQ(name->GetFolder(folder, 0), S_OK);
  EXPECT_EQ(std::string(folder), moved.string());
  RunToCompletion(graph.Get());
  // Nothing may be left at the first place, not even an empty file opened when the name was set.
  EXPECT_FALSE(fs::exists(named / "a.ts"));
  EXPECT_EQ(fs::file_size(moved / "a.ts"), 5000u);
}

TEST_F(FileWrite, WithoutANameTheWriterDoesNotStart) {
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  source->SetData(Pattern(100), 100);
  ComPtr<IBaseFilter> writer = Create(CLSID_CorvexaFileWrite);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(writer.Get(), u"Writer");
  ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(writer.Get(), PINDIR_INPUT), nullptr), S_OK);
  // The failure has to surface from Pause, before any recording is believed to be under way. Stop
  // follows because other filters may already have left the stopped state.
  EXPECT_TRUE(FAILED(graph->Pause()));
  graph->Stop();
}

// A renderer that refuses every sample.
class RefusingPin final : public CBaseInputPin {
 public:
  RefusingPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr) : CBaseInputPin("refuse", filter, lock, phr, u"In") {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  // Fails without calling the base class, so the filter upstream sees its delivery fail from the
  // first sample on.
  HRESULT Receive(IMediaSample*) override { return E_FAIL; }
};
class RefusingRenderer final : public CBaseFilter {
 public:
  RefusingRenderer(IUnknown*, HRESULT* phr) : CBaseFilter("refuse", nullptr, &m_lock, GUID_NULL, phr) {
    HRESULT hr = S_OK;
    m_pin = std::make_unique<RefusingPin>(this, &m_lock, &hr);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

 private:
  // Declared before the pin, which uses this lock: members are destroyed in reverse order, so the
  // lock outlives the pin.
  CCritSec m_lock;
  std::unique_ptr<RefusingPin> m_pin;
};

// A source that, like a multiplexer, writes its last bytes and ends its stream as it stops, which
// the graph does after stopping the writer below it.
class FinishingSource final : public MemorySource {
 public:
  FinishingSource(IUnknown* unknown, HRESULT* phr) : MemorySource(unknown, phr) {}
  void SetTail(std::vector<BYTE> tail) { m_tail = std::move(tail); }
  // The tail goes out before MemorySource::Stop, while the output pin can still supply buffers. It
  // is copied into a single buffer, so it must fit in one; the test sends 700 bytes where its
  // ordinary samples have 1000.
  HRESULT Stop() override {
    auto* out = static_cast<CBaseOutputPin*>(GetPin(0));
    IMediaSample* sample = nullptr;
    // A filter that is already stopped sends nothing, so a repeated Stop does not write the tail
    // twice.
    if (!IsStopped() && SUCCEEDED(out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) && sample) {
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      std::copy(m_tail.begin(), m_tail.end(), data);
      sample->SetActualDataLength(static_cast<LONG>(m_tail.size()));
      // Kept for the test, since Stop's own result says nothing about whether the writer took the
      // tail.
      m_tailResult = out->Deliver(sample);
      sample->Release();
      out->DeliverEndOfStream();
    }
    return MemorySource::Stop();
  }
  HRESULT TailResult() const { return m_tailResult; }

 private:
  std::vector<BYTE> m_tail;
  // Still E_PENDING after a run means that no tail was ever delivered.
  HRESULT m_tailResult = E_PENDING;
};

TEST_F(FileWrite, WhatUpstreamWritesAsItStopsEndsTheFile) {
  fs::path folder = Folder("finish");
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<FinishingSource>();
  const std::vector<BYTE> data = Pattern(6000), tail = Pattern(700, 99);
  source->SetData(data, 1000);
  source->SetTail(tail);
  ComPtr<IBaseFilter> writer = Create(CLSID_CorvexaFileWrite);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(writer.Get(), u"Writer");
  ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(writer.Get(), PINDIR_INPUT), nullptr), S_OK);
  const std::u16string name = Utf8ToUtf16((folder / "rec.mpg").string());
  ASSERT_EQ(writer.As<IFileWriteName>()->SetFileName(name.c_str(), 0), S_OK);
  RunToCompletion(graph.Get());  // ends with the graph's stop
  // S_OK here means the writer accepted a sample although the graph had stopped it first; the file
  // must then hold 6000 + 700 = 6700 bytes.
  EXPECT_EQ(source->TailResult(), S_OK);
  std::vector<BYTE> expected = data;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadFile(folder / "rec.mpg"), expected);
  LONGLONG total = 0, part = 0;
  EXPECT_EQ(writer.As<IFileWriteControl>()->GetSize(&total, &part), S_OK);
  EXPECT_EQ(total, static_cast<LONGLONG>(expected.size()));
  // Started again, the writer makes a new recording; the stopped one is left as it was.
  const std::u16string next = Utf8ToUtf16((folder / "next.mpg").string());
  // The source sends the same data and tail on the second run, so both files must match. Checking
  // rec.mpg again shows that the restart neither truncated it nor added to it.
  ASSERT_EQ(writer.As<IFileWriteName>()->SetFileName(next.c_str(), 0), S_OK);
  RunToCompletion(graph.Get());
  EXPECT_EQ(ReadFile(folder / "rec.mpg"), expected);
  EXPECT_EQ(ReadFile(folder / "next.mpg"), expected);
}

// Keeps only the latest code. The target is atomic because the test polls it while the graph is
// streaming.
void CountEvent(DWORD code, void* context) { static_cast<std::atomic<DWORD>*>(context)->store(code); }

TEST_F(FileWrite, CounterStateStopsTheCountAndRefusalsReachTheCallback) {
  // With state 0 the 8000 bytes still pass but the count stays 0. When the renderer refuses,
  // nothing is counted and the callback hears code 1.
  struct Case {
    const char* name;
    LONG state;
    bool refuse;
    LONGLONG counted;
    bool event;
  } cases[] = {
      {"counting", 2, false, 8000, false},
      {"stopped", 0, false, 0, false},
      {"refused downstream", 2, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto graph = MakeObject<CFilterGraph>();
    auto source = MakeObject<MemorySource>();
    source->SetData(Pattern(8000), 1000);
    ComPtr<IBaseFilter> counter = Create(CLSID_CorvexaStreamCount);
    ComPtr<IBaseFilter> sink;
    if (c.refuse) {
      sink = static_cast<IBaseFilter*>(MakeObject<RefusingRenderer>().Get());
    } else {
      sink = static_cast<IBaseFilter*>(MakeObject<CapturingRenderer>().Get());
    }
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(counter.Get(), u"Counter");
    graph->AddFilter(sink.Get(), u"Sink");
    ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(counter.Get(), PINDIR_INPUT), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(counter.Get(), PINDIR_OUTPUT), Pin(sink.Get(), PINDIR_INPUT), nullptr), S_OK);
    std::atomic<DWORD> event{0};
    ComPtr<IStreamCountEvents> control = counter.As<IStreamCountEvents>();
    control->SetState(c.state);
    control->SetExceptionCallback(&CountEvent, &event);
    if (c.refuse) {
      ASSERT_EQ(graph->Run(), S_OK);
      // A refused stream may never report completion, so the test polls for the event instead,
      // giving up after 200 sleeps of 10 ms.
      for (int i = 0; i < 200 && event.load() == 0; ++i) Sleep(10);
      // Stopped before the checks, so that no sample is under way while the count is read and the
      // callback cannot touch the local event later.
      graph->Stop();
    } else {
      RunToCompletion(graph.Get());
    }
    // Starts at -1, because 0 is a valid answer in two of the cases.
    LONGLONG counted = -1;
    counter.As<IStreamCount>()->GetByteCount(&counted);
    EXPECT_EQ(counted, c.counted);
    EXPECT_EQ(event.load(), c.event ? 1u : 0u);
  }
}

}  // namespace

namespace {

// A stand-in with no real backing passes what it is given through unchanged, and at the end of a
// chain takes it as a sink does.
TEST_F(FileWrite, RecordingStandInsPassSamplesThroughUnchanged) {
  // With a renderer behind it the filter must deliver every byte. Without one its output stays
  // unconnected, and the check is that the run completes at all: the filter has to accept the
  // samples and signal the end of the stream itself.
  for (bool sink : {false, true}) {
    SCOPED_TRACE(sink ? "as a sink" : "in a path");
    auto graph = MakeObject<CFilterGraph>();
    auto source = MakeObject<MemorySource>();
    std::vector<BYTE> data = Pattern(30000);
    source->SetData(data, 3000);
    ComPtr<IBaseFilter> noise = Create(CLSID_CorvexaNoiseReduction);
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(noise.Get(), u"Noise Reduction");
    ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(noise.Get(), PINDIR_INPUT), nullptr), S_OK);
    auto renderer = MakeObject<CapturingRenderer>();
    if (!sink) {
      graph->AddFilter(renderer.Get(), u"Renderer");
      ASSERT_EQ(graph->ConnectDirect(Pin(noise.Get(), PINDIR_OUTPUT), PinAt(renderer.Get(), 0), nullptr), S_OK);
    }
    RunToCompletion(graph.Get());
    if (!sink) {
      // Samples are joined before comparing, so the test depends on the bytes and their order, not
      // on how they were divided.
      std::vector<BYTE> received;
      for (const CapturedSample& sample : renderer->samples)
        received.insert(received.end(), sample.bytes.begin(), sample.bytes.end());
      EXPECT_EQ(received, data);
    }
  }
}

}  // namespace

// Two recordings to one name stay two files: the second takes the first free "-N" after the
// name, its parts follow that name, and the first recording's bytes are untouched.
TEST_F(FileWrite, ASecondRecordingToATakenNameGetsANameOfItsOwn) {
  fs::path folder = Folder("taken");
  struct Recording {
    std::vector<BYTE> data;
    DWORD splitKB;
    std::vector<std::string> parts;  // the files it should fill, in order
  };
  // Order matters, since each recording finds the names of the earlier ones taken. The second,
  // split at 16 KB, puts four samples of 4096 (16384 bytes) in rec-1.mpg and the other 13616 in
  // rec-1_002.mpg. The third finds rec.mpg and rec-1.mpg in use and gets rec-2.mpg. Different
  // contents make a mix-up between files visible.
  const Recording recordings[] = {
      {Pattern(30000), 0, {"rec.mpg"}},
      {std::vector<BYTE>(30000, 0x5A), 16, {"rec-1.mpg", "rec-1_002.mpg"}},
      {std::vector<BYTE>(3000, 0xA5), 0, {"rec-2.mpg"}},
  };
  for (const Recording& r : recordings) {
    auto graph = MakeObject<CFilterGraph>();
    auto source = MakeObject<MemorySource>();
    source->SetData(r.data, 4096);
    // A new writer each time, so the taken name can be discovered only from the disk and not from
    // state kept in the filter.
    ComPtr<IBaseFilter> writer = Create(CLSID_CorvexaFileWrite);
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(writer.Get(), u"Writer");
    ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(writer.Get(), PINDIR_INPUT), nullptr), S_OK);
    ComPtr<IFileWriteName> name = writer.As<IFileWriteName>();
    ASSERT_EQ(name->SetFileName(Utf8ToUtf16((folder / "rec.mpg").string()).c_str(), 0), S_OK);
    ASSERT_EQ(name->SetSplitSize(r.splitKB, 0, nullptr), S_OK);
    RunToCompletion(graph.Get());
    WCHAR current[260] = {};
    name->GetFileName(current, 0);
    // The writer reports the name it really used, that of its last part, and not the one it was
    // given.
    EXPECT_EQ(Utf16ToUtf8(current), (folder / r.parts.back()).string());
    std::vector<BYTE> joined;
    for (const std::string& part : r.parts) {
      ASSERT_TRUE(fs::exists(folder / part)) << part;
      std::vector<BYTE> bytes = ReadFile(folder / part);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(joined, r.data) << r.parts.front();
  }
  // Checked again after all three runs, because a later recording could have damaged the first
  // file after its own check passed.
  EXPECT_EQ(ReadFile(folder / "rec.mpg"), recordings[0].data);
}

// A link placed at the name is taken as a name in use: the link's target is never written.
TEST_F(FileWrite, ALinkAtTheNameIsNeverWrittenThrough) {
  fs::path folder = Folder("linked");
  const fs::path target = folder / "precious.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // graph runs.
  std::ofstream(target) << "keep";
  // The link leads to an existing file, so simply opening rec.ts for writing would follow it and
  // overwrite the text.
  fs::create_symlink(target, folder / "rec.ts");
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  source->SetData(Pattern(5000), 1000);
  ComPtr<IBaseFilter> writer = Create(CLSID_CorvexaFileWrite);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(writer.Get(), u"Writer");
  ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(writer.Get(), PINDIR_INPUT), nullptr), S_OK);
  writer.As<IFileWriteName>()->SetFileName(Utf8ToUtf16((folder / "rec.ts").string()).c_str(), 0);
  RunToCompletion(graph.Get());
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
  // The recording lands whole under the first free name, so the link costs no data.
  EXPECT_EQ(fs::file_size(folder / "rec-1.ts"), 5000u);
}
