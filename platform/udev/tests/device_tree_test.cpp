/*
 * Checks that an installed fake is what SystemDeviceTree returns, and that it lists devices by
 * subsystem and queues events only for watched ones.
 */
#include <gtest/gtest.h>

#include "platform/udev/device_tree.h"

namespace {

UdevDevice Frontend(int adapter) {
  UdevDevice d;
  d.subsystem = "dvb";
  d.sysname = "dvb" + std::to_string(adapter) + ".frontend0";
  d.syspath = "/sys/devices/usb1/1-1/dvb/" + d.sysname;
  d.devnode = "/dev/dvb/adapter" + std::to_string(adapter) + "/frontend0";
  d.vendorId = "2040";
  d.productId = "0265";
  return d;
}

TEST(DeviceTree, InstalledFakeAnswersEnumerationAndReportsChangesOnlyOfWatchedSubsystems) {
  FakeDeviceTree fake;
  InstallDeviceTree(&fake);
  fake.Add(Frontend(0));
  DeviceTree& tree = SystemDeviceTree();
  ASSERT_EQ(&tree, &fake);
  EXPECT_EQ(tree.Enumerate("dvb").size(), 1u);
  EXPECT_TRUE(tree.Enumerate("video4linux").empty());
  EXPECT_FALSE(tree.NextEvent(0));  // nothing watched yet: the first add made no event

  ASSERT_TRUE(tree.Watch("dvb"));
  fake.Add(Frontend(1));
  UdevDevice other;
  other.subsystem = "sound";
  other.syspath = "/sys/devices/sound/card0";
  fake.Add(other);
  fake.Remove(Frontend(0).syspath);
  // The queue now holds two events, add dvb1 and remove dvb0; the sound device made none, as its
  // subsystem is not watched.
  auto first = tree.NextEvent(0);
  auto second = tree.NextEvent(0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->action, "add");
  EXPECT_EQ(first->sysname, "dvb1.frontend0");
  EXPECT_EQ(second->action, "remove");
  // Remove was given only a syspath, so the node must come from the stored device.
  EXPECT_EQ(second->devnode, "/dev/dvb/adapter0/frontend0");
  EXPECT_FALSE(tree.NextEvent(0));
  EXPECT_EQ(tree.Enumerate("dvb").size(), 1u);
  // Goes back to the libudev tree, since the fake ends with this scope.
  InstallDeviceTree(nullptr);
}

}  // namespace
