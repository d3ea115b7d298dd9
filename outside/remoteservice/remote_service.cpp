/*
 * Turns keys given to any service object into events for the listeners of all registered ones.
 * SetHIDData queues the key in one process-wide hub, whose worker thread starts with the first key
 * and fires a key-down and then a key-up event on each connection point. A mutex guards queue,
 * point list and stop flag, but is free while events are fired. After Stop new keys are dropped,
 * while queued ones are still sent before the thread ends.
 */
#include "outside/remoteservice/remote_service.h"

#include <algorithm>

RemoteKeyHub& RemoteKeyHub::Instance() {
  static RemoteKeyHub* hub = new RemoteKeyHub;  // the thread may outlive static destruction
  return *hub;
}

void RemoteKeyHub::AddPoint(DispatchConnectionPoint* point) {
  std::lock_guard lock(mutex_);
  points_.emplace_back(point);
}

void RemoteKeyHub::RemovePoint(DispatchConnectionPoint* point) {
  // Declared before the lock and so destroyed after it: a last release happens with the mutex
  // free.
  ComPtr<DispatchConnectionPoint> gone;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(points_.begin(), points_.end(), [&](const auto& p) { return p.Get() == point; });
  if (it != points_.end()) {
    gone = std::move(*it);
    points_.erase(it);
  }
}

void RemoteKeyHub::Post(LONG key) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  keys_.push_back(key);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_all();
}

void RemoteKeyHub::Stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Taken out under the lock but joined outside it, since run() needs the mutex to finish.
    thread.swap(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

void RemoteKeyHub::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return !keys_.empty() || stopping_; });
    if (keys_.empty()) return;
    LONG key = keys_.front();
    keys_.pop_front();
    // The copied references keep the points alive if RemovePoint runs during the firing.
    std::vector<ComPtr<DispatchConnectionPoint>> points = points_;
    lock.unlock();
    for (auto& point : points) point->FireInt32(kRemoteDataDispid, {key, kRemoteKeyDownMessage, 0});
    for (auto& point : points) point->FireInt32(kRemoteDataDispid, {key, kRemoteKeyUpMessage, 0});
    // Cleared before relocking, so that a final release does not run under the mutex.
    points.clear();
    lock.lock();
  }
}

RemoteService::RemoteService() : point_(MakeComObject<DispatchConnectionPoint>(this, DIID_ZelkRemoteEvents)) {
  RemoteKeyHub::Instance().AddPoint(point_.Get());
}

RemoteService::~RemoteService() { RemoteKeyHub::Instance().RemovePoint(point_.Get()); }

HRESULT RemoteService::SetDefaultPath(BSTR) { return S_OK; }

HRESULT RemoteService::SetHIDData(LONG key) {
  RemoteKeyHub::Instance().Post(key);
  return S_OK;
}

HRESULT RemoteService::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT RemoteService::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid != DIID_ZelkRemoteEvents) return CONNECT_E_NOCONNECTION;
  return point_->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(point));
}
