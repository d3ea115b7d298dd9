// Bytes per second through the maker's FileWrite filter (a source pushing 64 KiB samples, split
// into 8 MiB parts), against a plain sequential fwrite of the same bytes in the same chunks to the
// same folder. A recording at DVD rate needs about 1.2 MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/maker_filters.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

constexpr LONG kChunk = 64 * 1024;
constexpr size_t kChunks = 4096;  // 256 MiB
// 8 * 1024 KB is 8 MiB, or 128 chunks of 64 KiB, so the 256 MiB of one iteration come to 32 parts.
constexpr DWORD kSplit = 8 * 1024;  // KB

struct Folder {
  fs::path path = fs::temp_directory_path() / ("bench-makerfilters-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  // The error_code overload keeps a failed removal from throwing, which in a destructor run at
  // program exit would end the process.
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Each timed write starts from an empty folder with nothing left to write back.
  void Empty() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec)) fs::remove(entry.path(), ec);
    ::sync();
  }
} folder;

std::vector<BYTE> Chunk() {
  std::vector<BYTE> bytes(kChunk);
  // The cast keeps the low byte: i = 0 gives 7, i = 8 gives 255, and i = 9 gives 286 - 256 = 30.
  // The pattern repeats every 256 bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 31 + 7);
  return bytes;
}

class ChunkSource final : public CSource {
 public:
  explicit ChunkSource(HRESULT* phr);
};

class ChunkStream final : public CSourceStream {
 public:
  ChunkStream(HRESULT* phr, ChunkSource* parent) : CSourceStream("ChunkStream", phr, parent, u"Out"), chunk_(Chunk()) {}
  HRESULT GetMediaType(CMediaType* type) override {
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Stream);
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  // Starts from the properties passed in, so the alignment and prefix stay as proposed and just
  // the count and size change. The size must hold a whole chunk, because FillBuffer copies kChunk
  // bytes into each new buffer.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
    ALLOCATOR_PROPERTIES want = *properties, actual;
    want.cBuffers = 4;
    want.cbBuffer = kChunk;
    return allocator->SetProperties(&want, &actual);
  }
  // Runs on the worker thread before the first FillBuffer, so each run of the graph counts its
  // 4096 chunks from zero.
  HRESULT OnThreadStartPlay() override {
    sent_ = 0;
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE tells the base class's loop that the stream is over. It then delivers end of stream
    // downstream, which lets WaitForCompletion return before its timeout.
    if (sent_ == kChunks) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The pool's buffers come round again: each is filled once, so the source costs nothing.
    if (filled_.insert(data).second) std::memcpy(data, chunk_.data(), chunk_.size());
    sample->SetActualDataLength(kChunk);
    ++sent_;
    return S_OK;
  }

 private:
  std::vector<BYTE> chunk_;
  std::set<BYTE*> filled_;
  size_t sent_ = 0;
};

// The stream's base constructor adds the pin to the parent source, which deletes it later; that is
// why the pointer is not kept here.
ChunkSource::ChunkSource(HRESULT* phr) : CSource("ChunkSource", nullptr, GUID_NULL, phr) { new ChunkStream(phr, this); }

// Returns a borrowed pointer, or null for a filter without pins. It is valid only while the filter
// lives, so callers must hold the filter and must not release the pin.
IPin* FirstPin(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  IPin* pin = nullptr;
  if (pins->Next(1, &pin, nullptr) != S_OK) return nullptr;
  pin->Release();  // the filter keeps it
  return pin;
}

struct Rates {
  double writer = 0, plain = 0;
  // Prints at program exit, when the static object is destroyed, and only if both benchmarks ran;
  // a filtered run leaves one rate at 0.
  ~Rates() {
    if (writer > 0 && plain > 0)
      std::printf("MB/s: FileWrite (8 MiB parts) %.1f, fwrite %.1f, ratio FileWrite/fwrite %.2f\n", writer / 1e6,
                  plain / 1e6, writer / plain);
  }
} rates;

// Converting the count first makes the whole product floating point, so it cannot overflow LONG.
// Five iterations are 5 * 65536 * 4096 = 1342177280 bytes; over 2 seconds that is about 671 MB/s.
double BytesPerSecond(std::chrono::steady_clock::duration elapsed, int64_t iterations) {
  return static_cast<double>(iterations) * kChunk * kChunks / std::chrono::duration<double>(elapsed).count();
}

}  // namespace

static void BM_FileWriteWithSplitting(benchmark::State& state) {
  RegisterStockClassObjects();
  RegisterMakerFilters();
  std::chrono::steady_clock::duration elapsed{};
  for (auto _ : state) {
    state.PauseTiming();
    folder.Empty();
    HRESULT hr = S_OK;
    ComPtr<CFilterGraph> graph(new CFilterGraph(nullptr, &hr));
    // A new filter starts with no references. The query below takes the first one, and from then
    // on sourceFilter owns the object.
    auto* source = new ChunkSource(&hr);
    ComPtr<IBaseFilter> sourceFilter;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(sourceFilter.ReleaseAndGetAddressOf()));
    ComPtr<IBaseFilter> writer;
    CoCreateInstance(CLSID_CorvexaFileWrite, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&writer));
    graph->AddFilter(sourceFilter.Get(), u"Source");
    graph->AddFilter(writer.Get(), u"FileWrite");
    graph->ConnectDirect(FirstPin(sourceFilter.Get()), FirstPin(writer.Get()), nullptr);
    auto name = writer.As<IFileWriteName>();
    name->SetFileName(Utf8ToUtf16((folder.path / "writer.mpg").string()).c_str(), 0);
    LONGLONG previous = 0;
    // The name and the split size are set while the graph is stopped, before Run starts the data
    // flowing.
    name->SetSplitSize(kSplit, 0, &previous);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    graph->Run();
    LONG code = 0;
    // Waits at most 60000 ms for end of stream. Stop is inside the timed stretch too, as fclose is
    // in the plain benchmark, so finishing the output counts on both sides.
    graph->WaitForCompletion(60000, &code);
    graph->Stop();
    elapsed += std::chrono::steady_clock::now() - start;
  }
  state.SetBytesProcessed(state.iterations() * kChunk * static_cast<int64_t>(kChunks));
  rates.writer = BytesPerSecond(elapsed, state.iterations());
}
// The fixed count bounds the disk traffic: 5 * 256 MiB is 1.25 GiB for each benchmark.
BENCHMARK(BM_FileWriteWithSplitting)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_PlainSequentialWrite(benchmark::State& state) {
  std::vector<BYTE> chunk = Chunk();
  std::chrono::steady_clock::duration elapsed{};
  for (auto _ : state) {
    state.PauseTiming();
    folder.Empty();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen((folder.path / "plain.mpg").c_str(), "wb");
    for (size_t i = 0; i < kChunks; ++i) std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fclose(file);
    elapsed += std::chrono::steady_clock::now() - start;
  }
  state.SetBytesProcessed(state.iterations() * kChunk * static_cast<int64_t>(kChunks));
  rates.plain = BytesPerSecond(elapsed, state.iterations());
}
BENCHMARK(BM_PlainSequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
