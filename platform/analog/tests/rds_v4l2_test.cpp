// RDS from a video4linux radio node over the fake kernel: the tuner filter answers the RDS
// source only when the driver captures RDS, assembles the node's 3-byte blocks (the virtual
// station's groups) into groups, drops a group with an uncorrectable block, and starts over on
// a retune.
#include <gtest/gtest.h>

#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/cv4l2controls.h"
#include "platform/analog/rds_encoder.h"
#include "platform/analog/rds_source.h"
#include "platform/analog/tests/fake_v4l2.h"

namespace {

struct FakeRadio {
  FakeRadio() { InstallV4l2Kernel(&kernel); }
  ~FakeRadio() { InstallV4l2Kernel(nullptr); }
  void Send(const RdsGroup& group, int damagedBlock = -1) {
    std::array<uint8_t, 12> bytes = RdsGroupAsV4l2Blocks(group);
    if (damagedBlock >= 0) bytes[static_cast<size_t>(damagedBlock) * 3 + 2] |= 0x80;
    kernel.rdsBytes.insert(kernel.rdsBytes.end(), bytes.begin(), bytes.end());
  }
  FakeV4l2 kernel;
};

std::vector<RdsGroup> ReadAll(ICorvexaRdsSource* source) {
  std::vector<RdsGroup> all;
  RdsGroup groups[8];
  ULONG count = 0;
  while (source->ReadRdsGroups(groups, 8, &count) == S_OK) all.insert(all.end(), groups, groups + count);
  return all;
}

TEST(V4l2Rds, ADriverWithoutRdsCaptureHasNoSource) {
  FakeRadio fake;
  V4l2CardFilters card = CreateV4l2CardFilters("/dev/video0", "/dev/radio0");
  ComPtr<ICorvexaRdsSource> source;
  EXPECT_EQ(E_NOINTERFACE, card.tvTuner->QueryInterface(IID_ICorvexaRdsSource, reinterpret_cast<void**>(&source)));
  V4l2CardFilters noRadio = CreateV4l2CardFilters("/dev/video1", "");
  EXPECT_EQ(E_NOINTERFACE, noRadio.tvTuner->QueryInterface(IID_ICorvexaRdsSource, reinterpret_cast<void**>(&source)));
}

TEST(V4l2Rds, TheRadioNodesBlocksBecomeTheStationsGroups) {
  FakeRadio fake;
  fake.kernel.rdsCapture = true;
  V4l2CardFilters card = CreateV4l2CardFilters("/dev/video2", "/dev/radio2");
  auto tuner = card.tvTuner.As<IAMTVTuner>();
  ComPtr<ICorvexaRdsSource> source;
  ASSERT_EQ(S_OK, card.tvTuner->QueryInterface(IID_ICorvexaRdsSource, reinterpret_cast<void**>(&source)));
  BOOL flag = FALSE;
  ASSERT_EQ(S_OK, source->RdsSupported(&flag));
  EXPECT_TRUE(flag);
  ASSERT_EQ(S_OK, source->RdsAvailable(&flag));
  EXPECT_FALSE(flag) << "not in FM";
  ASSERT_EQ(tuner->put_Mode(AMTUNER_MODE_FM_RADIO), S_OK);
  ASSERT_EQ(tuner->put_Channel(98100000, -1, -1), S_OK);
  ASSERT_EQ(S_OK, source->RdsAvailable(&flag));
  EXPECT_TRUE(flag);

  const RdsEncoder encoder(*ParseRdsScript("PI=C201\nPS=CORVEXA\nRT=On the radio node\nECC=E1\n"));
  fake.Send(encoder.GroupAt(0));
  fake.Send(encoder.GroupAt(1), 2);  // C uncorrectable: dropped
  fake.Send(encoder.GroupAt(2));
  // Half a group (A, B) is kept until its C and D come.
  const std::array<uint8_t, 12> third = RdsGroupAsV4l2Blocks(encoder.GroupAt(3));
  fake.kernel.rdsBytes.insert(fake.kernel.rdsBytes.end(), third.begin(), third.begin() + 6);
  EXPECT_EQ((std::vector<RdsGroup>{encoder.GroupAt(0), encoder.GroupAt(2)}), ReadAll(source.Get()));
  fake.kernel.rdsBytes.insert(fake.kernel.rdsBytes.end(), third.begin() + 6, third.end());
  EXPECT_EQ((std::vector<RdsGroup>{encoder.GroupAt(3)}), ReadAll(source.Get()));

  // A retune: the half group of the old station does not start the new one's.
  fake.kernel.rdsBytes.insert(fake.kernel.rdsBytes.end(), third.begin(), third.begin() + 6);
  ReadAll(source.Get());
  ASSERT_EQ(tuner->put_Channel(101300000, -1, -1), S_OK);
  const std::array<uint8_t, 12> next = RdsGroupAsV4l2Blocks(encoder.GroupAt(4));
  fake.kernel.rdsBytes.insert(fake.kernel.rdsBytes.end(), next.begin() + 6, next.end());  // its C and D only
  fake.Send(encoder.GroupAt(5));
  EXPECT_EQ((std::vector<RdsGroup>{encoder.GroupAt(5)}), ReadAll(source.Get()));
}

}  // namespace
