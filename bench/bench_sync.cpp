// Kernel waits against bare std::mutex + std::condition_variable pairs on the same job: an event
// ping-pong between two threads (one round trip per iteration), alone and with 100 idle threads
// blocked on objects of their own. A third variant puts everything on one shared lock and
// condition woken with notify_all (how the kernel waits used to work), to show what the per-waiter
// wait blocks save. The last lines print the time ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/sync.h"

namespace {

constexpr int kIdleWaiters = 100;

// Auto-reset events of the kernel.
struct KernelEvents {
  struct Event {
    HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
    void Set() { SetEvent(handle); }
    void Wait() { WaitForSingleObject(handle, INFINITE); }
  };
  using Shared = int;  // nothing shared between events
  static std::unique_ptr<Event> Make(Shared&) { return std::make_unique<Event>(); }
};

// The peer: one mutex and condition per event.
struct BareEvents {
  struct Event {
    std::mutex mutex;
    std::condition_variable condition;
    bool set = false;
    void Set() {
      std::lock_guard<std::mutex> lock(mutex);
      set = true;
      condition.notify_one();
    }
    void Wait() {
      std::unique_lock<std::mutex> lock(mutex);
      condition.wait(lock, [&] { return set; });
      set = false;
    }
  };
  using Shared = int;
  static std::unique_ptr<Event> Make(Shared&) { return std::make_unique<Event>(); }
};

// One lock and one condition for every event; each change wakes every waiter.
struct OneConditionEvents {
  struct Shared {
    std::mutex mutex;
    std::condition_variable condition;
  };
  struct Event {
    Shared& shared;
    bool set = false;
    void Set() {
      std::lock_guard<std::mutex> lock(shared.mutex);
      set = true;
      shared.condition.notify_all();
    }
    void Wait() {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.condition.wait(lock, [&] { return set; });
      set = false;
    }
  };
  static std::unique_ptr<Event> Make(Shared& shared) { return std::make_unique<Event>(Event{shared}); }
};

// A partner thread answering pings, plus `idle` threads each blocked on an event of its own.
template <class Events>
class PingPong {
 public:
  explicit PingPong(int idle) : ping_(Events::Make(shared_)), pong_(Events::Make(shared_)) {
    partner_ = std::thread([this] {
      for (;;) {
        ping_->Wait();
        if (stop_.load(std::memory_order_acquire)) return;
        pong_->Set();
      }
    });
    for (int i = 0; i < idle; ++i) {
      idleEvents_.push_back(Events::Make(shared_));
      auto* event = idleEvents_.back().get();
      idle_.emplace_back([event] { event->Wait(); });
    }
  }
  ~PingPong() {
    stop_.store(true, std::memory_order_release);
    ping_->Set();
    partner_.join();
    for (auto& event : idleEvents_) event->Set();
    for (auto& thread : idle_) thread.join();
  }

  void RoundTrip() {
    ping_->Set();
    pong_->Wait();
  }

 private:
  typename Events::Shared shared_{};
  std::unique_ptr<typename Events::Event> ping_;
  std::unique_ptr<typename Events::Event> pong_;
  std::vector<std::unique_ptr<typename Events::Event>> idleEvents_;
  std::thread partner_;
  std::vector<std::thread> idle_;
  std::atomic<bool> stop_{false};
};

template <class Events>
void BM_PingPong(benchmark::State& state) {
  PingPong<Events> pingPong(static_cast<int>(state.range(0)));
  for (auto _ : state) pingPong.RoundTrip();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingPong<KernelEvents>)->Name("kernel_event_round_trip")->Arg(0)->Arg(kIdleWaiters)->UseRealTime();
BENCHMARK(BM_PingPong<BareEvents>)->Name("bare_condition_round_trip")->Arg(0)->Arg(kIdleWaiters)->UseRealTime();
BENCHMARK(BM_PingPong<OneConditionEvents>)
    ->Name("one_shared_condition_round_trip")
    ->Arg(0)
    ->Arg(kIdleWaiters)
    ->UseRealTime();

// Microseconds per round trip over a fixed run, for the ratio lines printed at exit.
template <class Events>
double microsecondsPerRoundTrip(int idle) {
  constexpr int kRounds = 20000;
  PingPong<Events> pingPong(idle);
  for (int i = 0; i < 1000; ++i) pingPong.RoundTrip();  // let the idle threads reach their waits
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) pingPong.RoundTrip();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::micro>(elapsed).count() / kRounds;
}

struct RatioLines {
  ~RatioLines() {
    for (int idle : {0, kIdleWaiters}) {
      // Best of interleaved rounds, so frequency changes hit every side alike.
      double kernel = 1e300;
      double bare = 1e300;
      double shared = 1e300;
      for (int round = 0; round < 3; ++round) {
        kernel = std::min(kernel, microsecondsPerRoundTrip<KernelEvents>(idle));
        bare = std::min(bare, microsecondsPerRoundTrip<BareEvents>(idle));
        shared = std::min(shared, microsecondsPerRoundTrip<OneConditionEvents>(idle));
      }
      std::printf(
          "event round trip, %d idle waiters: kernel %.2f us, bare condition %.2f us, one shared condition %.2f us; "
          "ratio kernel/bare %.2f, one-shared/bare %.2f\n",
          idle, kernel, bare, shared, kernel / bare, shared / bare);
    }
  }
} ratioLines;

}  // namespace
