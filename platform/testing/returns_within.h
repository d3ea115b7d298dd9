// Runs a call that might block for ever (an open of a FIFO, a read of an endless device) so that
// a test fails instead of hanging with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Whether `call` returned within `ms` milliseconds. It runs on a thread of its own; one that
// does not return is left behind, detached, so everything it uses must be its own (captured by
// value or made inside it), never the test's stack.
template <class Call>
bool ReturnsWithin(Call call, int ms = 20000) {
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
  };
  auto state = std::make_shared<State>();
  std::thread([state, call = std::move(call)]() mutable {
    call();
    std::lock_guard lock(state->mutex);
    state->returned = true;
    state->done.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  return state->done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state->returned; });
}
