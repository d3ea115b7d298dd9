// Report descriptors: top-level collections and their report IDs, and malformed ones refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/hex_bytes.h"
#include "platform/win32/rawinput/hid_descriptor.h"

namespace {

// The standard HID boot keyboard descriptor: no report IDs.
const char* kBootKeyboard =
    "05010906a101"            // Generic Desktop, Keyboard, Collection (Application)
    "050719e029e71500250175019508810295017508810195057501050819012905910295017503910195067508"
    "150025650507190029658100"
    "c0";                     // End Collection
// A remote: consumer control (report 2) and a vendor collection (report 3) on page 0xFFBC.
const char* kRemote =
    "050c0901a101"                              // Consumer, Consumer Control, Collection
    "8502" "1500" "26ff03" "1900" "2aff03" "7510" "9501" "8100"  // report 2: one 16-bit usage
    "7508" "8101"                               // padding to 4 bytes
    "c0"
    "06bcff0988a101"                            // page 0xFFBC, usage 0x88, Collection
    "8503" "7508" "9508" "1500" "26ff00" "0901" "8102"  // report 3: 8 bytes
    "c0";
// Mouse with a 4-byte usage (page in the high half) and push/pop around it.
const char* kExtendedUsage =
    "0b02000100"   // Usage (Generic Desktop: Mouse) as a 4-byte extended usage
    "a101" "a4" "0509" "b4" "0901" "a100" "c0" "c0";

TEST(HidDescriptor, FindsTopLevelCollectionsAndTheirReportIds) {
  std::string error;
  auto keyboard = ParseHidReportDescriptor(HexBytes(kBootKeyboard), &error);
  ASSERT_TRUE(keyboard) << error;
  ASSERT_EQ(keyboard->size(), 1u);
  EXPECT_EQ((*keyboard)[0].usagePage, 0x01);
  EXPECT_EQ((*keyboard)[0].usage, 0x06);
  EXPECT_TRUE((*keyboard)[0].reportIds.empty());

  auto remote = ParseHidReportDescriptor(HexBytes(kRemote), &error);
  ASSERT_TRUE(remote) << error;
  ASSERT_EQ(remote->size(), 2u);
  EXPECT_EQ((*remote)[0].usagePage, 0x0C);
  EXPECT_EQ((*remote)[0].usage, 0x01);
  EXPECT_EQ((*remote)[0].reportIds, std::vector<BYTE>{2});
  EXPECT_EQ((*remote)[1].usagePage, 0xFFBC);
  EXPECT_EQ((*remote)[1].usage, 0x88);
  EXPECT_EQ((*remote)[1].reportIds, std::vector<BYTE>{3});

  auto mouse = ParseHidReportDescriptor(HexBytes(kExtendedUsage), &error);
  ASSERT_TRUE(mouse) << error;
  ASSERT_EQ(mouse->size(), 1u);
  EXPECT_EQ((*mouse)[0].usagePage, 0x01);
  EXPECT_EQ((*mouse)[0].usage, 0x02);
}

TEST(HidDescriptor, ReportsFindTheirCollection) {
  auto remote = ParseHidReportDescriptor(HexBytes(kRemote), nullptr);
  auto keyboard = ParseHidReportDescriptor(HexBytes(kBootKeyboard), nullptr);
  ASSERT_TRUE(remote && keyboard);
  EXPECT_EQ(HidCollectionForReport(*remote, HexBytes("032500")), 1);
  EXPECT_EQ(HidCollectionForReport(*remote, HexBytes("02002000")), 0);
  EXPECT_EQ(HidCollectionForReport(*remote, HexBytes("072500")), -1);
  EXPECT_EQ(HidCollectionForReport(*remote, {}), -1);
  EXPECT_EQ(HidCollectionForReport(*keyboard, HexBytes("0000040000000000")), 0);
}

TEST(HidDescriptor, MalformedDescriptorsAreRefused) {
  struct Case {
    const char* name;
    const char* hex;
  };
  const Case cases[] = {
      {"cut-off item", "05010906a1"},
      {"cut-off 4-byte item", "050109060b0200"},
      {"end without collection", "0501c0"},
      {"collection left open", "05010906a101"},
      {"report ID 0", "05010906a1018500c0"},
      {"report ID outside a collection", "8502"},
      {"pop without push", "b4"},
      {"input outside a collection", "8102"},
      {"cut-off long item", "fe0510aabb"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseHidReportDescriptor(HexBytes(c.hex), &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string deep;
  for (int i = 0; i < 17; ++i) deep += "a4";
  EXPECT_FALSE(ParseHidReportDescriptor(HexBytes(deep), nullptr)) << "push too deep";
  EXPECT_TRUE(ParseHidReportDescriptor({}, nullptr)) << "an empty descriptor has no collections";
}

}  // namespace
