// Frames per second through the IP sink's Receive into a TAP, against a plain write loop of the
// same frames to the same TAP, and into the recording adapter. The TAP lives in a network
// namespace of this process's own; where that is not permitted only the recording case runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "filters/ipsink/IPSinkFilter.h"
#include "outside/zelketh/zelketh.h"
#include "platform/dshow/core/streaming_interfaces.h"
#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"

namespace {

// Times the IP sink by handing its input pin the same frame again and again, with no graph and no
// upstream filter. Both sink cases go through Run, which writes the interface name to the
// registry, builds a fresh filter, pauses it, times the Receive loop, then stops and releases it.
// The plain case opens the TAP itself and repeats that loop with bare writes. Each case leaves its
// figure in the shared rates object, whose destructor prints them at exit.
constexpr int kFrames = 1000;
constexpr size_t kFrameBytes = 1500;

// A sample over one frame, reused for every Receive.
class FrameSample final : public IMediaSample {
 public:
  // Borrows the buffer, which must outlive the sample; Frame's static vector does.
  explicit FrameSample(std::vector<BYTE>& bytes) : bytes_(bytes) {}
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  // The counts are constants because the sample lives on Run's stack: no Release may delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** p) override {
    *p = bytes_.data();
    return S_OK;
  }
  LONG GetSize() override { return LONG(bytes_.size()); }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_FAIL; }
  HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(BOOL) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(BOOL) override { return S_OK; }
  LONG GetActualDataLength() override { return LONG(bytes_.size()); }
  HRESULT SetActualDataLength(LONG) override { return S_OK; }
  // S_FALSE with a null type is DirectShow's way to say that the format has not changed since the
  // last sample.
  HRESULT GetMediaType(AM_MEDIA_TYPE** pp) override {
    *pp = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return E_FAIL; }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

 private:
  std::vector<BYTE>& bytes_;
};

std::vector<BYTE>& Frame() {
  static std::vector<BYTE> frame = [] {
    std::vector<BYTE> f(kFrameBytes, 0x5A);
    const BYTE header[14] = {0x02, 0, 0, 0, 0, 0x09, 0x02, 0, 0, 0, 0, 0x01, 0x88, 0xB5};
    // The header overwrites the first 14 bytes of filler, so the frame stays 1500 bytes long: 14
    // of header and 1486 of payload.
    std::memcpy(f.data(), header, 14);
    return f;
  }();
  return frame;
}

void SetInterface(const std::u16string& name) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa\\ZelkEth", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  RegSetValueExW(key, u"Interface", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 DWORD((name.size() + 1) * 2));
  RegCloseKey(key);
}

// "zelketh0", persistent and up, in a network namespace of this process's own.
bool MakeTap() {
  // The static runs this once and keeps the answer, failure included. A second unshare would move
  // the thread into another empty namespace, where the TAP does not exist.
  static const bool made = [] {
    if (unshare(CLONE_NEWNET) != 0) return false;
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ifreq request{};
    // IFF_NO_PI drops the packet information prefix, so that each write is exactly one Ethernet
    // frame.
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::strcpy(request.ifr_name, "zelketh0");
    // Persistence keeps the interface alive after the close below; the cases open it again by
    // name.
    bool ok = ioctl(fd, TUNSETIFF, &request) == 0 && ioctl(fd, TUNSETPERSIST, 1) == 0;
    close(fd);
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq flags{};
    std::strcpy(flags.ifr_name, "zelketh0");
    // The present flags are read first so that IFF_UP is added to them and does not replace them.
    ioctl(s, SIOCGIFFLAGS, &flags);
    flags.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &flags) == 0;
    close(s);
    return ok;
  }();
  return made;
}

struct Rates {
  double tap = 0, plain = 0, recording = 0;
  ~Rates() {
    std::printf("frames/s of %zu bytes: sink->TAP %.0f, write->TAP %.0f, sink->recording %.0f\n", kFrameBytes, tap,
                plain, recording);
    // Without a plain rate there is nothing to divide by, so the ratios are left out. At 1500
    // bytes, 7000 frames/s is 84 Mbit/s.
    if (plain > 0) std::printf("ratio sink/plain write %.2f; sink/transponder (7000 frames/s) %.1f\n", tap / plain,
                               tap / 7000);
  }
} rates;

double Run(benchmark::State& state, bool tap) {
  static const auto home = MakeProcessHome("bench-ipsink");
  if (tap && !MakeTap()) {
    state.SkipWithError("no TAP in an own network namespace here");
    return 0;
  }
  SetInterface(tap ? u"zelketh0" : u"");
  zelketh::Install();
  zelketh::Reset();
  HRESULT hr = S_OK;
  CUnknown* object = CIPSinkFilter::CreateInstance(nullptr, &hr);
  // Takes the reference that the NonDelegatingRelease at the end gives back.
  object->NonDelegatingAddRef();
  auto* filter = static_cast<CIPSinkFilter*>(object);
  auto* pin = static_cast<CIPSinkInputPin*>(filter->GetPin(0));
  // A stopped DirectShow filter takes no samples, so the pause comes before the first Receive.
  filter->Pause();
  FrameSample sample(Frame());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) pin->Receive(&sample);
    // Emptied after each 1000 frames so that the trace does not grow with the iterations; the
    // clearing is inside the timed loop and counts in the rate.
    if (!tap) zelketh::ClearTrace();
  }
  // Frames over wall time: 50 iterations in 0.5 s would give 50 * 1000 / 0.5 = 100,000 frames/s.
  double rate = double(state.iterations()) * kFrames /
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  filter->Stop();
  object->NonDelegatingRelease();
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetBytesProcessed(state.iterations() * kFrames * int64_t(kFrameBytes));
  return rate;
}

// The library may call this several times while it settles the iteration count; the last call's
// rate is the one kept.
void BM_ReceiveIntoTap(benchmark::State& state) { rates.tap = Run(state, true); }
BENCHMARK(BM_ReceiveIntoTap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteIntoTap(benchmark::State& state) {
  // Asked for here too, so that this case also works when a filter runs it alone.
  if (!MakeTap()) {
    state.SkipWithError("no TAP in an own network namespace here");
    return;
  }
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  ifreq request{};
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::strcpy(request.ifr_name, "zelketh0");
  // Attaches to the persistent interface of that name, already up, so no flags are set again.
  ioctl(fd, TUNSETIFF, &request);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(write(fd, Frame().data(), Frame().size()));
  }
  rates.plain = double(state.iterations()) * kFrames /
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PlainWriteIntoTap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReceiveIntoRecordingAdapter(benchmark::State& state) { rates.recording = Run(state, false); }
BENCHMARK(BM_ReceiveIntoRecordingAdapter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
