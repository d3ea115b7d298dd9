/*
 * Runs DeviceWatchers over a FakeDeviceTree to check the fan-out: whichever watcher reads the
 * tree's single event queue, the others watching that subsystem still get the event in their own
 * queues. The cases cover reading in turn, reading from two threads at once, and a subsystem the
 * tree refuses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/udev/device_watcher.h"

namespace {

// The same arguments give the same syspath, so a fresh Node can name an added device for Remove.
UdevDevice Node(const std::string& subsystem, int n) {
  UdevDevice d;
  d.subsystem = subsystem;
  d.sysname = subsystem + std::to_string(n);
  d.syspath = "/sys/devices/usb1/1-" + std::to_string(n) + "/" + d.sysname;
  return d;
}

TEST(DeviceWatcher, EveryWatcherGetsEveryEventOfItsSubsystemsFromTheOneMonitor) {
  FakeDeviceTree tree;
  DeviceWatcher arrivals(tree), input(tree);
  ASSERT_TRUE(arrivals.Watch("dvb"));
  ASSERT_TRUE(arrivals.Watch("video4linux"));
  ASSERT_TRUE(input.Watch("hidraw"));
  ASSERT_TRUE(input.Watch("dvb"));
  tree.Add(Node("dvb", 1));
  tree.Add(Node("hidraw", 2));
  tree.Add(Node("video4linux", 3));
  tree.Remove(Node("dvb", 1).syspath);

  std::vector<std::string> seen;
  // The input watcher reads first: the arrivals' events wait in their own queue.
  while (auto event = input.NextEvent(0)) seen.push_back(event->action + " " + event->sysname);
  // These reads also took video4linux3 from the tree; input does not watch it, so it went only to
  // arrivals.
  EXPECT_EQ(seen, (std::vector<std::string>{"add dvb1", "add hidraw2", "remove dvb1"}));
  seen.clear();
  while (auto event = arrivals.NextEvent(0)) seen.push_back(event->action + " " + event->sysname);
  EXPECT_EQ(seen, (std::vector<std::string>{"add dvb1", "add video4linux3", "remove dvb1"}));

  // A watcher that comes later gets what comes after it.
  DeviceWatcher late(tree);
  ASSERT_TRUE(late.Watch("dvb"));
  EXPECT_FALSE(late.NextEvent(0));
  tree.Add(Node("dvb", 4));
  EXPECT_EQ(late.NextEvent(0)->sysname, "dvb4");
  // The read by late took dvb4 from the tree and queued a copy for each dvb watcher, so these two
  // find it waiting.
  EXPECT_EQ(arrivals.NextEvent(0)->sysname, "dvb4");
  EXPECT_EQ(input.NextEvent(0)->sysname, "dvb4");
}

TEST(DeviceWatcher, TwoThreadsWaitingOnOneTreeEachGetTheirEvents) {
  FakeDeviceTree tree;
  DeviceWatcher a(tree), b(tree);
  ASSERT_TRUE(a.Watch("dvb"));
  ASSERT_TRUE(b.Watch("hidraw"));
  constexpr int kEach = 200;
  std::atomic<int> gotA{0}, gotB{0};
  // Each reads while the other reads and the events are still being added (bounded, so a lost
  // event fails the count instead of hanging).
  auto drain = [](DeviceWatcher& w, std::atomic<int>& got) {
    for (int tries = 0; tries < 5'000'000 && got < kEach; ++tries) {
      // A zero timeout can give nothing while the other thread is reading, so an empty answer
      // means try again, not finished.
      if (w.NextEvent(0)) ++got;
      else std::this_thread::yield();
    }
  };
  std::thread ta(drain, std::ref(a), std::ref(gotA)), tb(drain, std::ref(b), std::ref(gotB));
  for (int i = 0; i < kEach; ++i) {
    tree.Add(Node("dvb", i));
    tree.Add(Node("hidraw", i));
  }
  ta.join();
  tb.join();
  EXPECT_EQ(gotA, kEach);
  EXPECT_EQ(gotB, kEach);
}

TEST(DeviceWatcher, ASubsystemTheTreeCannotWatchIsRefused) {
  struct Refusing : FakeDeviceTree {
    bool Watch(const std::string& subsystem) override {
      // Stops at "input" before the fake records it; the watcher must pass the refusal on and
      // still accept hidraw afterwards.
      return subsystem != "input" && FakeDeviceTree::Watch(subsystem);
    }
  } tree;
  DeviceWatcher w(tree);
  EXPECT_FALSE(w.Watch("input"));
  EXPECT_TRUE(w.Watch("hidraw"));
}

}  // namespace
