// Callbacks the device layer calls with a 32-bit user value, from its own threads. Each
// registration gets a token to hand the device instead of an address; a call on a token that is
// gone does nothing, and removing a token waits for the calls already running on it, so an owner
// may free what its handler touches as soon as Remove returns.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/types.h"

class CiCallbackRegistry {
 public:
  using Handler = std::function<void(const void* data)>;

  static CiCallbackRegistry& Instance();

  // A new token (never 0, never reused in the process's life).
  LONG Add(Handler handler);
  // Drops the token and waits for its calls in flight. Never from inside that token's handler.
  void Remove(LONG token);
  // Runs the token's handler; false when there is none.
  bool Call(LONG token, const void* data);
  size_t Count() const;

 private:
  struct Entry {
    Handler handler;
    int running = 0;
  };
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::map<LONG, std::shared_ptr<Entry>> entries_;
  LONG next_ = 0;
};

// The two plain functions the device layer is given: the user value is a registry token.
void CiStatusCallback(void* data, LONG token);
void CiMmiDataCallback(void* data, LONG token);
