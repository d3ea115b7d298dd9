// The stored "FilterData" value, byte for byte.
#include <gtest/gtest.h>

#include "platform/dshow/base/filter_data.h"

namespace {

// Turns pairs of hex digits into bytes, so "0200 0000" gives 02 00 00 00. Blanks and newlines may
// stand between pairs but not inside one, because each step reads and skips exactly two
// characters.
std::vector<BYTE> Hex(const char* text) {
  std::vector<BYTE> out;
  for (const char* p = text; *p;) {
    if (*p == ' ' || *p == '\n') {
      ++p;
      continue;
    }
    unsigned v;
    std::sscanf(p, "%2x", &v);
    out.push_back(static_cast<BYTE>(v));
    p += 2;
  }
  return out;
}

// Every byte differs, so a wrong byte order shows. The first three fields are stored little-endian
// (0x11223344 becomes 44 33 22 11), the last eight bytes in the order written.
const GUID kMajor{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

// A renderer with one input pin of one type, merit 0x600000.
const char* kRendererBytes =
    "02000000"                          // version 2
    "00006000"                          // merit 0x00600000
    "01000000"                          // one pin
    "02000000"                          // pin flags: renderer
    "00000000"                          // instances
    "01000000"                          // one media type
    "00000000000000000000000000000000"  // pin category: none
    "4433221166558877 99AABBCCDDEEFF00"  // major type, GUID layout
    "00000000000000000000000000000000"; // subtype: any

}  // namespace

TEST(FilterData, EncodesTheDocumentedLayout) {
  FilterRecord record;
  record.merit = MERIT_NORMAL;
  FilterPinRecord pin;
  pin.flags = REG_PINFLAG_B_RENDERER;
  pin.types.emplace_back(kMajor, GUID_NULL);
  record.pins.push_back(pin);
  // Instances and pin category are not set above, so their zero bytes come from the record's
  // defaults.
  EXPECT_EQ(Hex(kRendererBytes), EncodeFilterData(record));
}

TEST(FilterData, DecodesWhatItEncodes) {
  std::vector<BYTE> bytes = Hex(kRendererBytes);
  auto record = DecodeFilterData(bytes.data(), bytes.size());
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(record);
  EXPECT_EQ(DWORD(MERIT_NORMAL), record->merit);
  ASSERT_EQ(1u, record->pins.size());
  EXPECT_EQ(DWORD(REG_PINFLAG_B_RENDERER), record->pins[0].flags);
  ASSERT_EQ(1u, record->pins[0].types.size());
  EXPECT_EQ(kMajor, record->pins[0].types[0].first);
  EXPECT_EQ(GUID_NULL, record->pins[0].types[0].second);
}

TEST(FilterData, RejectsDamagedValues) {
  std::vector<BYTE> good = Hex(kRendererBytes);
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // The full value is 72 bytes; this one ends after 71, inside the subtype GUID.
  cases.push_back({"cut in the last type", std::vector<BYTE>(good.begin(), good.end() - 1)});
  auto extra = good;
  extra.push_back(0);
  cases.push_back({"trailing byte", extra});
  auto version = good;
  version[0] = 3;
  cases.push_back({"unknown version", version});
  auto pins = good;
  // Offset 8 is the low byte of the pin count, which becomes 0xFFFF = 65535 pins with data for
  // one.
  pins[8] = 0xFF;
  pins[9] = 0xFF;
  cases.push_back({"absurd pin count", pins});
  auto types = good;
  // Offset 20 is the pin's media type count. Five types need 5 * 32 = 160 bytes, but only 32
  // follow the pin category.
  types[20] = 0x05;
  cases.push_back({"more types than bytes", types});
  for (const auto& c : cases) EXPECT_FALSE(DecodeFilterData(c.bytes.data(), c.bytes.size())) << c.what;
}
