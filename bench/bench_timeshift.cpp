// The time-shift engine's write path (WriteData into the ring file, with 3 and with 8,191 PIDs
// mapped) and its end-to-end delivery (in, ring file, reader, out), against a plain sequential
// write, and a write then read, of the same bytes in the same folder. Each round times the
// engine and its plain peer one after the other, both up to the write-back to the disk, and the
// median of the rounds' ratios is printed. The highest broadcast rate (a DVB-S2 transponder,
// about 80 Mbit/s) is 10 MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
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
constexpr int kRounds = 7;

// The bench's scratch folder, removed when the program ends.
struct ScratchFolder {
  ScratchFolder()
      : path(std::filesystem::temp_directory_path() / ("bench-timeshift-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};
ScratchFolder scratch;

std::u16string InScratch(const char* name) { return Utf8ToUtf16((scratch.path / name).string()); }

// Writes back what the page cache holds of a file.
void WriteBack(const std::u16string& name) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(file);
  CloseHandle(file);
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
    std::u16string path = InScratch("ZelkTS.ts");
    const HRESULT set = shifter->SetBufferFile(TSBufferFileInfo{path.data(), kRingMB, 0});
    WCHAR held[kTSBufferPathChars] = {};
    TSBufferFileInfo info{held, 0, 0};
    shifter->GetBufferFile(&info);
    ring = held;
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
  std::u16string ring;
  bool shifting = false;
};

// The same bytes written in the engine's 1 MB blocks, wrapping at the ring's size as it does.
struct PlainFile {
  PlainFile()
      : name(InScratch("plain.ts")),
        file(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~PlainFile() { CloseHandle(file); }
  void Write(const std::vector<BYTE>& stream) {
    for (size_t at = 0; at < stream.size(); at += 1048576) {
      LARGE_INTEGER to;
      to.QuadPart = position % (kRingMB * 1048576);
      SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
      DWORD written = 0;
      WriteFile(file, stream.data() + at, static_cast<DWORD>(std::min<size_t>(1048576, stream.size() - at)), &written,
                nullptr);
      position += written;
    }
    FlushFileBuffers(file);
  }
  // Reads back the last stream's bytes in the reader's 64 KiB chunks.
  void ReadBack(size_t bytes) {
    std::vector<BYTE> chunk(65536);
    LARGE_INTEGER to;
    to.QuadPart = (position - static_cast<LONGLONG>(bytes)) % (kRingMB * 1048576);
    SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
    DWORD done = 0;
    for (size_t at = 0; at < bytes; at += chunk.size()) {
      ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &done, nullptr);
      benchmark::DoNotOptimize(chunk.data());
    }
  }
  std::u16string name;
  HANDLE file;
  LONGLONG position = 0;
};

double Seconds(std::chrono::steady_clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class F>
double Timed(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

// WriteData into the ring, written back, against the plain write of the same bytes, written
// back; rounds alternate the two.
static void BM_WriteDataAgainstPlainWrite(benchmark::State& state) {
  const int pidCount = static_cast<int>(state.range(0));
  const std::vector<BYTE>& stream = Stream(pidCount);
  Engine engine(pidCount);
  if (!engine.shifting) return state.SkipWithError("no ring file in the bench folder");
  PlainFile plain;
  std::vector<double> ratios, engineSeconds;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const double ring = Timed([&] {
        engine.Push(stream);
        WriteBack(engine.ring);
      });
      const double peer = Timed([&] { plain.Write(stream); });
      ratios.push_back(peer / ring);
      engineSeconds.push_back(ring);
    }
  }
  const double mbps = kStreamBytes / 1048576.0 / Median(engineSeconds);
  state.counters["MB/s"] = mbps;
  state.counters["ratio"] = Median(ratios);
  std::printf("WriteData, %d PIDs: %.0f MB/s to the disk; %.2f x a plain write (median of %zu rounds)\n", pidCount,
              mbps, Median(ratios), ratios.size());
}
BENCHMARK(BM_WriteDataAgainstPlainWrite)->Arg(3)->Arg(8191)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// In, through the ring and the reader, out, against a plain write then read of the same bytes.
static void BM_DeliveredAgainstPlainWriteThenRead(benchmark::State& state) {
  const std::vector<BYTE>& stream = Stream(3);
  Engine engine(3);
  if (!engine.shifting) return state.SkipWithError("no ring file in the bench folder");
  PlainFile plain;
  std::vector<double> ratios, engineSeconds;
  size_t expected = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const double ring = Timed([&] {
        engine.Push(stream);
        expected += stream.size();
        while (engine.delivered.bytes < expected) std::this_thread::yield();
        WriteBack(engine.ring);
      });
      const double peer = Timed([&] {
        plain.Write(stream);
        plain.ReadBack(stream.size());
      });
      ratios.push_back(peer / ring);
      engineSeconds.push_back(ring);
    }
  }
  const double mbps = kStreamBytes / 1048576.0 / Median(engineSeconds);
  state.counters["MB/s"] = mbps;
  state.counters["ratio"] = Median(ratios);
  std::printf("Delivered end to end: %.0f MB/s; %.2f x a plain write then read (median of %zu rounds); %.0f x the "
              "highest broadcast rate\n",
              mbps, Median(ratios), ratios.size(), mbps / kBroadcastMBps);
}
BENCHMARK(BM_DeliveredAgainstPlainWriteThenRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
