// Reports from a remote's descriptor through packets to keys: the whole path below the receiver.
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/hex_bytes.h"
#include "remote/hid_packet.h"

namespace {

// Consumer control (report 2) and the vendor collection (report 3), as the remote describes them.
const char* kRemote =
    "050c0901a101" "8502" "1500" "26ff03" "1900" "2aff03" "7510" "9501" "8100" "7508" "8101" "c0"
    "06bcff0988a101" "8503" "7508" "9502" "1500" "26ff00" "0901" "8100" "c0";
// One vendor collection without report IDs.
const char* kNoIds = "06bcff0988a101" "7508" "9502" "1500" "26ff00" "0901" "8100" "c0";

TEST(HidPacket, ReportsBecomeKeysThroughTheirCollection) {
  auto remote = ParseHidReportDescriptor(HexBytes(kRemote), nullptr);
  auto noIds = ParseHidReportDescriptor(HexBytes(kNoIds), nullptr);
  ASSERT_TRUE(remote && noIds);
  struct Case {
    const char* name;
    const std::vector<HidCollection>* collections;
    const char* report;
    std::optional<LONG> key;  // nullopt: no packet at all
  };
  const Case cases[] = {
      {"launch key", &*remote, "032500", 20},
      {"its release", &*remote, "030000", 116},
      {"consumer key", &*remote, "02002000", 14},
      {"unknown report ID", &*remote, "092500", std::nullopt},
      {"no IDs: a 0 byte comes first", &*noIds, "2500", 20},
  };
  for (const Case& c : cases) {
    auto packet = MakeHidPacket(*c.collections, HexBytes(c.report));
    ASSERT_EQ(packet.has_value(), c.key.has_value()) << c.name;
    if (!packet) continue;
    EXPECT_EQ(CHID_Remote::GetMappingKey(CHID_Remote::kInputSink, packet->bytes, packet->device), *c.key) << c.name;
  }
  auto withZero = MakeHidPacket(*noIds, HexBytes("2500"));
  ASSERT_TRUE(withZero);
  EXPECT_EQ(std::vector<BYTE>(withZero->bytes.begin() + 32, withZero->bytes.end()), HexBytes("002500"));
}

}  // namespace
