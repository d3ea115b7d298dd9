// Round trips to a local server (SetHIDData on the remote-control service, started on demand)
// against a bare ping-pong over a Unix socket pair with the same frame sizes (41 bytes out, 13
// back) and an echo thread. The last line prints the time ratio.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "interfaces/remote_service.h"
#include "platform/com/com.h"
#include "platform/com/localserver.h"
#include "platform/win32/utf.h"

namespace {

constexpr size_t kRequestBytes = 41;
constexpr size_t kReplyBytes = 13;
std::map<std::string, double> g_perCall;

// A stream socket may hand over a frame in pieces, so this loops until n bytes are in: 41 bytes
// arriving as 30 and then 11 take two passes. End of stream and a read error both return false,
// which is how the echo thread learns to stop.
bool readAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::read(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

void BM_LocalServerCall(benchmark::State& state) {
  // The process id in the folder name keeps two runs at once apart. Both variables are set before
  // the registration and the activation, so code reached from there reads the temporary folder.
  auto home = std::filesystem::temp_directory_path() / ("bench-localserver-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "run");
  setenv("CORVEXA_HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  RegisterZelkRemoteServiceMarshaller();
  RegisterLocalServer(CLSID_ZelkRemoteService, Utf8ToUtf16(REMOTE_SERVICE_PROGRAM), u"ZelkRemoteService");
  ComPtr<IZelkRemoteService> service;
  if (FAILED(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                              reinterpret_cast<void**>(service.ReleaseAndGetAddressOf())))) {
    state.SkipWithError("the service did not start");
    return;
  }
  // The clock starts after activation, so starting the service is not counted in the time per
  // call.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(service->SetHIDData(0));
  g_perCall["local server"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                              static_cast<double>(state.iterations());
  // The proxy is released while the folder still exists; only then is the folder deleted.
  service.Reset();
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_LocalServerCall)->UseRealTime();

void BM_BareSocketPingPong(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::thread echo([fd = fds[1]] {
    char request[kRequestBytes];
    char reply[kReplyBytes] = {};
    while (readAll(fd, request, sizeof request))
      if (::write(fd, reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) break;
  });
  char request[kRequestBytes] = {};
  char reply[kReplyBytes];
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (::write(fds[0], request, sizeof request) != static_cast<ssize_t>(sizeof request) ||
        !readAll(fds[0], reply, sizeof reply))
      break;
  }
  g_perCall["bare socket"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(state.iterations());
  ::shutdown(fds[0], SHUT_RDWR);
  // The join returns because the shutdown above makes the thread's read report end of stream. The
  // descriptors are closed after it, so the thread never reads from a closed one.
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

// Printed once, after the last run of each.
const bool printRatio = [] {
  // Registered after g_perCall was constructed, so the handler runs before the map is destroyed.
  // With either benchmark filtered out nothing prints: a missing bare socket entry reads as 0,
  // which also avoids dividing by zero.
  std::atexit([] {
    if (g_perCall.count("local server") && g_perCall["bare socket"] > 0)
      std::printf("local server call / bare socket round trip: %.2f\n",
                  g_perCall["local server"] / g_perCall["bare socket"]);
  });
  return true;
}();

}  // namespace
