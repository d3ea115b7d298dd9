#include "platform/udev/device_watcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// The queue of one watcher.
struct DeviceWatcher::Queue {
  std::set<std::string> subsystems;
  std::deque<UdevDevice> events;
};

// The fan-out of one tree: at most one watcher at a time reads the tree's monitor and hands each
// event to every queue that watches its subsystem; the others wait for their queue or their turn.
struct DeviceWatcher::Hub {
  explicit Hub(DeviceTree& t) : tree(t) {}
  DeviceTree& tree;
  std::mutex mutex;
  std::condition_variable changed;
  bool reading = false;
  std::set<std::string> watched;  // subsystems the tree was asked to watch
  std::vector<Queue*> queues;
};

namespace {

std::mutex g_hubsLock;
std::map<DeviceTree*, std::weak_ptr<DeviceWatcher::Hub>> g_hubs;

std::shared_ptr<DeviceWatcher::Hub> HubOf(DeviceTree& tree) {
  std::lock_guard lock(g_hubsLock);
  std::weak_ptr<DeviceWatcher::Hub>& slot = g_hubs[&tree];
  std::shared_ptr<DeviceWatcher::Hub> hub = slot.lock();
  if (!hub) {
    hub = std::make_shared<DeviceWatcher::Hub>(tree);
    slot = hub;
  }
  return hub;
}

}  // namespace

DeviceWatcher::DeviceWatcher(DeviceTree& tree) : hub_(HubOf(tree)), queue_(std::make_shared<Queue>()) {
  std::lock_guard lock(hub_->mutex);
  hub_->queues.push_back(queue_.get());
}

DeviceWatcher::~DeviceWatcher() {
  {
    std::lock_guard lock(hub_->mutex);
    auto& queues = hub_->queues;
    queues.erase(std::remove(queues.begin(), queues.end(), queue_.get()), queues.end());
  }
  std::lock_guard lock(g_hubsLock);
  auto it = g_hubs.find(&hub_->tree);
  // The last watcher of the tree forgets its hub, so another tree at the same address starts afresh.
  if (it != g_hubs.end() && hub_.use_count() == 1) g_hubs.erase(it);
}

bool DeviceWatcher::Watch(const std::string& subsystem) {
  std::lock_guard lock(hub_->mutex);
  if (!hub_->watched.count(subsystem)) {
    if (!hub_->tree.Watch(subsystem)) return false;
    hub_->watched.insert(subsystem);
  }
  queue_->subsystems.insert(subsystem);
  return true;
}

std::optional<UdevDevice> DeviceWatcher::NextEvent(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::unique_lock lock(hub_->mutex);
  for (;;) {
    if (!queue_->events.empty()) {
      UdevDevice next = std::move(queue_->events.front());
      queue_->events.pop_front();
      return next;
    }
    if (hub_->reading) {
      // Another watcher reads the monitor; what it reads for this one lands in this queue.
      if (hub_->changed.wait_until(lock, deadline) == std::cv_status::timeout && queue_->events.empty() &&
          hub_->reading)
        return std::nullopt;
      continue;
    }
    hub_->reading = true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    lock.unlock();
    std::optional<UdevDevice> event = hub_->tree.NextEvent(static_cast<int>(std::max<long long>(left, 0)));
    lock.lock();
    hub_->reading = false;
    if (event)
      for (Queue* queue : hub_->queues)
        if (queue->subsystems.count(event->subsystem)) queue->events.push_back(*event);
    hub_->changed.notify_all();
    // Nothing more came: this watcher's wait is over.
    if (!event && queue_->events.empty()) return std::nullopt;
  }
}
