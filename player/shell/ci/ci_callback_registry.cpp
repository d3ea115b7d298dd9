/*
 * Maps integer tokens to handlers so that a handler can be withdrawn while other threads may be
 * calling it. Call counts itself in on the entry under the mutex, runs the handler without the
 * mutex, then counts itself out and wakes any waiting Remove. The two plain callbacks pass their
 * user value to the shared registry as the token.
 */
#include "player/shell/ci/ci_callback_registry.h"

CiCallbackRegistry& CiCallbackRegistry::Instance() {
  static CiCallbackRegistry registry;
  return registry;
}

LONG CiCallbackRegistry::Add(Handler handler) {
  std::lock_guard lock(mutex_);
  // Incrementing before use makes the first token 1, which leaves 0 free to mean "no callback".
  const LONG token = ++next_;
  entries_[token] = std::make_shared<Entry>(Entry{std::move(handler), 0});
  return token;
}

void CiCallbackRegistry::Remove(LONG token) {
  std::unique_lock lock(mutex_);
  auto it = entries_.find(token);
  if (it == entries_.end()) return;
  // This reference keeps the entry alive after the erase. Erasing first means no new call can find
  // the token, so the running count can only fall while Remove waits.
  std::shared_ptr<Entry> entry = it->second;
  entries_.erase(it);
  idle_.wait(lock, [&] { return entry->running == 0; });
}

bool CiCallbackRegistry::Call(LONG token, const void* data) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(token);
    if (it == entries_.end()) return false;
    entry = it->second;
    ++entry->running;
  }
  entry->handler(data);
  {
    std::lock_guard lock(mutex_);
    --entry->running;
  }
  idle_.notify_all();
  return true;
}

size_t CiCallbackRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void CiStatusCallback(void* data, LONG token) {
  if (token != 0) CiCallbackRegistry::Instance().Call(token, data);
}

void CiMmiDataCallback(void* data, LONG token) {
  if (token != 0) CiCallbackRegistry::Instance().Call(token, data);
}
