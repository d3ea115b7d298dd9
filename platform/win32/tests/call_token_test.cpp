// Callbacks through tokens: a call reaches its own function and context, a token that is gone
// does nothing, and removing a token waits for a call still running on it.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/call_token.h"

namespace {

struct Seen {
  std::vector<std::array<INT, 3>> calls;
  static void Note(INT event, INT a, INT b, void* context) { static_cast<Seen*>(context)->calls.push_back({event, a, b}); }
};

TEST(CallToken, ReachesItsOwnCallbackUntilRemoved) {
  Seen first, second;
  const LONG a = RegisterCallToken(&Seen::Note, &first);
  const LONG b = RegisterCallToken(&Seen::Note, &second);
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_TRUE(CallThroughToken(a, 1001, 0, 0));
  EXPECT_TRUE(CallThroughToken(b, 1003, 98100, 1));
  RemoveCallToken(a);
  EXPECT_FALSE(CallThroughToken(a, 1002, 50, 0));
  EXPECT_FALSE(CallThroughToken(0, 1002, 50, 0));
  EXPECT_EQ(first.calls, (std::vector<std::array<INT, 3>>{{1001, 0, 0}}));
  EXPECT_EQ(second.calls, (std::vector<std::array<INT, 3>>{{1003, 98100, 1}}));
  RemoveCallToken(b);
  // A new token is never an old one.
  const LONG c = RegisterCallToken(&Seen::Note, &first);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  RemoveCallToken(c);
}

// The owner of the context may go as soon as the removal returns: a call in flight ends first.
TEST(CallToken, RemovalWaitsForACallInFlight) {
  struct Slow {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    static void Run(INT, INT, INT, void* context) {
      auto* self = static_cast<Slow*>(context);
      self->inside = true;
      while (!self->release) std::this_thread::yield();
      self->done = true;
    }
  } slow;
  const LONG token = RegisterCallToken(&Slow::Run, &slow);
  std::thread caller([&] { CallThroughToken(token, 1002, 1, 0); });
  while (!slow.inside) std::this_thread::yield();
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    RemoveCallToken(token);
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(removed);
  slow.release = true;
  remover.join();
  EXPECT_TRUE(slow.done);
  EXPECT_TRUE(removed);
  caller.join();
}

}  // namespace
