// WAV Dest and the AVI Mux into the stock file writer: the bytes of the finished file, when the
// stream ended and when the graph stopped in the middle of it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// Passed to CSource as the filter's class id and used nowhere else; the tests create the source
// with new, so they never look this id up.
constexpr GUID kToneSourceClass{0x2F6E1A90, 0x7C44, 0x4D21, {0x8A, 0x3B, 0x51, 0x0D, 0x6E, 0x92, 0x14, 0xC7}};
constexpr int kRate = 48000, kChannels = 2, kChunkSamples = 4800;
// 4800 frames of 2 channels at 2 bytes each make 19200 bytes. The two recording tests send ten
// chunks, so they expect 192000 bytes of payload.
constexpr size_t kChunkBytes = kChunkSamples * kChannels * 2;

// 16-bit stereo PCM in chunks of 0.1 s: `chunks` of them, then the end of the stream, or with
// `holdOpen` nothing more until the graph stops (a live source).
class ToneSource final : public CSource {
 public:
  ToneSource(int chunks, bool holdOpen, HRESULT* phr);
  // Returns once FillBuffer has been asked for a chunk beyond the last, so the chunks before it
  // have been handed on. After 20 s without that, the assertion fails and leaves this function
  // only; Record carries on and stops the graph.
  void WaitUntilSent() {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(sentAll.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
  }
  // The constructor sets this and holdOpen, and nothing here changes them later, so the streaming
  // thread reads both without the lock.
  int chunks;
  bool holdOpen;
  std::mutex mutex;
  std::condition_variable sentAll;
  // Guarded by the mutex and not set back to false, so one source object serves one recording.
  bool done = false;
};

// The source's single output pin, with the thread that CSourceStream runs for it. That thread is
// the one that calls FillBuffer.
class ToneStream final : public CSourceStream {
 public:
  ToneStream(HRESULT* phr, ToneSource* parent) : CSourceStream("ToneStream", phr, parent, u"Out"), m_parent(parent) {}
  // Starts the count afresh for each run, so the byte pattern and the time stamps begin again at
  // chunk 0.
  HRESULT OnThreadStartPlay() override {
    m_sent = 0;
    return S_OK;
  }
  HRESULT GetMediaType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    // Clearing the block first leaves cbSize at 0, as plain PCM has no bytes after the structure.
    std::memset(wf, 0, sizeof *wf);
    wf->wFormatTag = 1;
    wf->nChannels = kChannels;
    wf->nSamplesPerSec = kRate;
    wf->wBitsPerSample = 16;
    wf->nBlockAlign = kChannels * 2;
    // Has to come after nBlockAlign is set, since it reads it: 48000 × 4 = 192000 bytes a second,
    // the value the WAV test expects at offset 28.
    wf->nAvgBytesPerSec = kRate * wf->nBlockAlign;
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  // Starts from the properties handed in, so the alignment and prefix already there are kept. A
  // buffer must hold a whole chunk, because FillBuffer writes kChunkBytes in one go.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    ALLOCATOR_PROPERTIES want = *props, actual{};
    want.cBuffers = 4;
    want.cbBuffer = kChunkBytes;
    return alloc->SetProperties(&want, &actual);
  }
  // Calls 0 to chunks - 1 each fill one sample. The next call reports that all were sent and
  // returns S_FALSE, which ends the streaming loop; with holdOpen it first waits for a command.
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (m_sent == m_parent->chunks) {
      {
        // The flag changes under the lock and the waiter is woken after its release, so it can
        // take the mutex at once. If the wait starts later, its predicate already sees true.
        std::lock_guard lock(m_parent->mutex);
        m_parent->done = true;
      }
      m_parent->sentAll.notify_all();
      if (!m_parent->holdOpen) return S_FALSE;
      // CheckRequest looks for a command without replying to it, so the command stays pending for
      // the thread's own loop. The sleep keeps the poll from spinning.
      Command command;
      while (!CheckRequest(&command)) Sleep(1);
      return S_FALSE;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Byte i of chunk n is (7i + n) mod 256: chunk 0 starts 0, 7, 14 and chunk 1 starts 1, 8, 15.
    // The WAV test checks the first two bytes of chunk 0.
    for (size_t i = 0; i < kChunkBytes; ++i) data[i] = static_cast<BYTE>((i * 7 + m_sent) & 0xFF);
    sample->SetActualDataLength(kChunkBytes);
    // Times are in units of 100 ns and come from the chunk count, so no rounding adds up: chunk 3
    // starts at 10000000 × 3 × 4800 / 48000 = 3000000, or 0.3 s.
    REFERENCE_TIME start = 10000000LL * m_sent * kChunkSamples / kRate;
    REFERENCE_TIME stop = start + 10000000LL * kChunkSamples / kRate;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++m_sent;
    return S_OK;
  }

 private:
  // A plain pointer without a reference: the source owns this pin, so a counted pointer back would
  // form a cycle and keep both alive.
  ToneSource* m_parent;
  int m_sent = 0;
};

ToneSource::ToneSource(int count, bool hold, HRESULT* phr)
    : CSource("ToneSource", nullptr, kToneSourceClass, phr), chunks(count), holdOpen(hold) {
  new ToneStream(phr, this);  // the pin registers itself with the filter, which owns it
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = MakeProcessHome("test_dshow_record");
  return folder;
}

// A file that can't be opened gives an empty vector, which the size assertions in the tests then
// report.
std::vector<BYTE> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The caller makes sure that at + 3 is inside the data. The top byte is widened to unsigned before
// the shift, as 0x80 or more would not fit an int. Bytes 00 EE 02 00 give 192000.
uint32_t Le32(const std::vector<BYTE>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::string Tag(const std::vector<BYTE>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Attach takes over the reference that Next returned, so pins passed over are released on each
// turn. Only pins of the wanted direction advance seen; an empty pointer means there are not index
// + 1 of them.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(pins.GetAddressOf());
  IPin* p = nullptr;
  int seen = 0;
  while (pins->Next(1, &p, nullptr) == S_OK) {
    ComPtr<IPin> held;
    held.Attach(p);
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    if (d == direction && seen++ == index) return held;
  }
  return {};
}

int InputCount(IBaseFilter* filter) {
  int count = 0;
  while (PinOf(filter, PINDIR_INPUT, count)) ++count;
  return count;
}

// Source → the writer of `writerClass` → File writer on `file`; ends by the stream's end or by
// a stop once every chunk went out.
void Record(REFCLSID writerClass, const std::filesystem::path& file, int chunks, bool stopInTheMiddle) {
  CoInitialize(nullptr);
  ASSERT_EQ(S_OK, RegisterStockClassObjects());
  ASSERT_EQ(S_OK, RegisterRecordClassObjects());
  HRESULT hr = S_OK;
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<ToneSource> source(new ToneSource(chunks, stopInTheMiddle, &hr));
  ComPtr<IBaseFilter> writer, fileWriter;
  ASSERT_EQ(S_OK, CoCreateInstance(writerClass, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                   reinterpret_cast<void**>(writer.GetAddressOf())));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                   reinterpret_cast<void**>(fileWriter.GetAddressOf())));
  ComPtr<IFileSinkFilter2> sink;
  ASSERT_EQ(S_OK, fileWriter->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(sink.GetAddressOf())));
  // Both passes of a test write to the same name, so the mode is set before the name to let the
  // second pass replace the first file.
  ASSERT_EQ(S_OK, sink->SetMode(AM_FILE_OVERWRITE));
  ASSERT_EQ(S_OK, sink->SetFileName(Utf8ToUtf16(file.string()).c_str(), nullptr));
  graph->AddFilter(source.Get(), u"Tone");
  graph->AddFilter(writer.Get(), u"Writer");
  graph->AddFilter(fileWriter.Get(), u"File writer");
  // ConnectDirect puts no other filter in between, so the file's bytes come from these filters
  // alone. The pointers PinOf returns live until the statement ends, which covers the call.
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                       PinOf(writer.Get(), PINDIR_INPUT).Get(), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(writer.Get(), PINDIR_OUTPUT).Get(),
                                       PinOf(fileWriter.Get(), PINDIR_INPUT).Get(), nullptr));
  if (stopInTheMiddle) {
    ASSERT_EQ(S_OK, graph->Run());
    // The held-open stream gives no end to wait for. Waiting for the last chunk before Stop makes
    // the payload the same size as in the pass that ends by itself.
    source->WaitUntilSent();
    ASSERT_EQ(S_OK, graph->Stop());
  } else {
    RunToCompletion(graph.Get());
  }
}

// Ten chunks and a 44-byte header make 192044 bytes, so the RIFF field must read 192036 and the
// data field 192000. These totals are known only when the data stops, so they show that the header
// was completed on both routes.
TEST(WavDest, RiffSizesMatchTheFileWhetherTheStreamEndedOrTheGraphStopped) {
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "ended");
    std::filesystem::path file = Folder() / "tone.wav";
    Record(CLSID_WavDest, file, 10, stopped);
    std::vector<BYTE> b = ReadFile(file);
    // Fatal on purpose: the reads below go up to byte 45 without a bounds check.
    ASSERT_EQ(44 + 10 * kChunkBytes, b.size());
    EXPECT_EQ("RIFF", Tag(b, 0));
    EXPECT_EQ(b.size() - 8, Le32(b, 4));
    EXPECT_EQ("WAVE", Tag(b, 8));
    EXPECT_EQ("fmt ", Tag(b, 12));
    EXPECT_EQ(16u, Le32(b, 16));
    // One read covers two 16-bit fields, the first in the low half: 1 at offset 20 and 2 at offset
    // 22. The check at offset 32 works the same way.
    EXPECT_EQ(0x00020001u, Le32(b, 20));  // PCM, two channels
    EXPECT_EQ(static_cast<uint32_t>(kRate), Le32(b, 24));
    EXPECT_EQ(static_cast<uint32_t>(kRate * 4), Le32(b, 28));
    EXPECT_EQ(0x00100004u, Le32(b, 32));  // block of 4 bytes, 16 bits
    EXPECT_EQ("data", Tag(b, 36));
    EXPECT_EQ(10 * kChunkBytes, Le32(b, 40));
    EXPECT_EQ(0u, b[44]);  // the first sample byte, as the source made it
    EXPECT_EQ(7u, b[45]);
  }
}

TEST(AviMux, HeaderAndIndexAreInTheFileWhetherTheStreamEndedOrTheGraphStopped) {
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "ended");
    std::filesystem::path file = Folder() / "tone.avi";
    Record(CLSID_AviDest, file, 10, stopped);
    std::vector<BYTE> b = ReadFile(file);
    ASSERT_GT(b.size(), 10 * kChunkBytes);
    EXPECT_EQ("RIFF", Tag(b, 0));
    EXPECT_EQ("AVI ", Tag(b, 8));
    EXPECT_EQ(b.size() - 8, Le32(b, 4));
    // The legacy index closes the file: "idx1" with one entry of 16 bytes per chunk.
    std::string bytes(b.begin(), b.end());
    // Searching from the end takes the last match, so the same four bytes earlier in the file are
    // not mistaken for the index.
    size_t index = bytes.rfind("idx1");
    ASSERT_NE(std::string::npos, index);
    EXPECT_EQ(10u * 16u, Le32(b, index + 4));
    // Tag and size field take 8 bytes and the entries 160, which must reach exactly to the end of
    // the file.
    EXPECT_EQ(b.size(), index + 8 + Le32(b, index + 4));
  }
}

// Only the connection matters here: the graph never runs and the mux's output stays unconnected,
// so no file is needed.
TEST(AviMux, OffersAnotherInputOnceTheLastIsConnected) {
  CoInitialize(nullptr);
  ASSERT_EQ(S_OK, RegisterRecordClassObjects());
  ComPtr<IBaseFilter> mux;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                   reinterpret_cast<void**>(mux.GetAddressOf())));
  EXPECT_EQ(1, InputCount(mux.Get()));
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  HRESULT hr = S_OK;
  ComPtr<ToneSource> source(new ToneSource(1, false, &hr));
  graph->AddFilter(source.Get(), u"Tone");
  graph->AddFilter(mux.Get(), u"AVI Mux");
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(), PinOf(mux.Get(), PINDIR_INPUT).Get(),
                                       nullptr));
  EXPECT_EQ(2, InputCount(mux.Get()));
}

}  // namespace
