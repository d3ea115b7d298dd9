// The time-shift engine's write path (WriteData into the ring file, with 3 and with 8,191 PIDs
// mapped) and its end-to-end delivery (in, ring file, reader, out), against a plain sequential
// write, and a write then read, of the same bytes in the same folder. The highest broadcast rate
// (a DVB-S2 transponder, about 80 Mbit/s) is 10 MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "filters/timeshift/ZelkTimeShifter.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {

constexpr size_t kStreamBytes = 64u * 1048576u / 188u * 188u;
constexpr size_t kSample = 188 * 348;  // what a tuner hands over at a time, about 64 KiB
constexpr LONGLONG kRingMB = 256;
constexpr double kBroadcastMBps = 10.0;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("bench-timeshift-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return path;
  }();
  return folder;
}

// Packets spread over `pidCount` PIDs (1 .. pidCount).
const std::vector<BYTE>& Stream(int pidCount) {
  static std::vector<BYTE> streams[2];
  std::vector<BYTE>& stream = streams[pidCount > 3 ? 1 : 0];
  if (stream.empty()) {
    stream.resize(kStreamBytes);
    for (size_t at = 0, n = 0; at < kStreamBytes; at += 188, ++n) {
      const int pid = 1 + static_cast<int>(n % static_cast<size_t>(pidCount));
      stream[at] = 0x47;
      stream[at + 1] = static_cast<BYTE>(pid >> 8);
      stream[at + 2] = static_cast<BYTE>(pid);
      stream[at + 3] = 0x10;
      for (size_t b = 4; b < 188; ++b) stream[at + b] = static_cast<BYTE>(n + b) == 0x47 ? 0x48 : static_cast<BYTE>(n + b);
    }
  }
  return stream;
}

struct Delivered {
  std::atomic<size_t> bytes{0};
  static bool Count(const BYTE*, LONG length, BYTE, void* context) {
    static_cast<Delivered*>(context)->bytes += static_cast<size_t>(length);
    return true;
  }
};

// A running engine with `pidCount` PIDs mapped and a ring in the bench folder.
struct Engine {
  explicit Engine(int pidCount) : shifter(new CZelkTimeShifter(nullptr)) {
    shifter->SetDeliveryCallback(&Delivered::Count, &delivered);
    shifter->SetInputBufferSize(static_cast<LONG>(kSample));
    shifter->SetTimeShiftEnable(TRUE);
    std::u16string path = Utf8ToUtf16((Folder() / "ZelkTS.ts").string());
    const HRESULT set = shifter->SetBufferFile(TSBufferFileInfo{path.data(), kRingMB, 0});
    std::vector<LONG> pids;
    for (int pid = 1; pid <= pidCount; ++pid) pids.push_back(pid);
    shifter->AddPIDs(static_cast<ULONG>(pids.size()), pids.data());
    shifter->Start();
    // Without a ring the engine passes the stream through, which would measure nothing.
    BYTE enabled = 0;
    shifter->GetTimeShiftEnable(&enabled);
    shifting = set == S_OK && enabled != 0;
  }
  ~Engine() {
    shifter->Stop();
    shifter->Release();
  }
  void Push(const std::vector<BYTE>& stream) {
    for (size_t at = 0; at < stream.size(); at += kSample)
      shifter->WriteData(stream.data() + at, static_cast<LONG>(std::min(kSample, stream.size() - at)), FALSE);
    shifter->FlushPending();
  }
  Delivered delivered;
  CZelkTimeShifter* shifter;
  bool shifting = false;
};

struct Rates {
  double write3 = 0, write8191 = 0, delivered = 0, plainWrite = 0, plainWriteRead = 0;
  ~Rates() {
    if (plainWrite <= 0 || plainWriteRead <= 0) return;
    std::printf("MB/s: WriteData 3 PIDs %.0f, 8191 PIDs %.0f, plain write %.0f; ratios %.2f and %.2f\n", write3,
                write8191, plainWrite, write3 / plainWrite, write8191 / plainWrite);
    std::printf("MB/s: delivered end to end %.0f, plain write then read %.0f; ratio %.2f; %.0f times the highest "
                "broadcast rate\n",
                delivered, plainWriteRead, delivered / plainWriteRead, delivered / kBroadcastMBps);
  }
} rates;

double MBps(std::chrono::steady_clock::duration elapsed, int64_t iterations) {
  return static_cast<double>(iterations) * kStreamBytes / 1048576.0 / std::chrono::duration<double>(elapsed).count();
}

HANDLE OpenPlain() {
  return CreateFileW(Utf8ToUtf16((Folder() / "plain.ts").string()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

static void BM_WriteData(benchmark::State& state) {
  const int pidCount = static_cast<int>(state.range(0));
  const std::vector<BYTE>& stream = Stream(pidCount);
  Engine engine(pidCount);
  if (!engine.shifting) return state.SkipWithError("no ring file in the bench folder");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) engine.Push(stream);
  const double rate = MBps(std::chrono::steady_clock::now() - start, state.iterations());
  (pidCount > 3 ? rates.write8191 : rates.write3) = rate;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStreamBytes));
}
BENCHMARK(BM_WriteData)->Arg(3)->Arg(8191)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DeliveredEndToEnd(benchmark::State& state) {
  const std::vector<BYTE>& stream = Stream(3);
  Engine engine(3);
  if (!engine.shifting) return state.SkipWithError("no ring file in the bench folder");
  const auto start = std::chrono::steady_clock::now();
  size_t expected = 0;
  for (auto _ : state) {
    engine.Push(stream);
    expected += stream.size();
    while (engine.delivered.bytes < expected) std::this_thread::yield();
  }
  rates.delivered = MBps(std::chrono::steady_clock::now() - start, state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStreamBytes));
}
BENCHMARK(BM_DeliveredEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written in the engine's 1 MB blocks, one after another.
static void BM_PlainWrite(benchmark::State& state) {
  const std::vector<BYTE>& stream = Stream(3);
  HANDLE file = OpenPlain();
  LONGLONG position = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += 1048576) {
      LARGE_INTEGER to;
      to.QuadPart = position % (kRingMB * 1048576);
      SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
      DWORD written = 0;
      const DWORD length = static_cast<DWORD>(std::min<size_t>(1048576, stream.size() - at));
      WriteFile(file, stream.data() + at, length, &written, nullptr);
      position += written;
    }
  }
  rates.plainWrite = MBps(std::chrono::steady_clock::now() - start, state.iterations());
  CloseHandle(file);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStreamBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written as above, then read back in the reader's 64 KiB chunks.
static void BM_PlainWriteThenRead(benchmark::State& state) {
  const std::vector<BYTE>& stream = Stream(3);
  std::vector<BYTE> chunk(65536);
  HANDLE file = OpenPlain();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    DWORD done = 0;
    for (size_t at = 0; at < stream.size(); at += 1048576)
      WriteFile(file, stream.data() + at, static_cast<DWORD>(std::min<size_t>(1048576, stream.size() - at)), &done,
                nullptr);
    SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    for (size_t at = 0; at < stream.size(); at += chunk.size()) {
      ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &done, nullptr);
      benchmark::DoNotOptimize(chunk.data());
    }
  }
  rates.plainWriteRead = MBps(std::chrono::steady_clock::now() - start, state.iterations());
  CloseHandle(file);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStreamBytes));
}
BENCHMARK(BM_PlainWriteThenRead)->Unit(benchmark::kMillisecond)->UseRealTime();
