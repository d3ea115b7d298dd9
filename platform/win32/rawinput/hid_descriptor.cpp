/*
 * Walks a HID report descriptor item by item and collects its top-level collections with their
 * usages and report IDs, then uses that list to route reports. While parsing it keeps the globals
 * with their push/pop stack, the first pending usage and the nesting depth. A structural error
 * ends the parse without a partial result. The index HidCollectionForReport returns is a position
 * in the parsed list.
 */
#include "platform/win32/rawinput/hid_descriptor.h"

#include <algorithm>

#include "platform/mpegts/section_reader.h"

namespace {

enum ItemType : BYTE { kMain = 0, kGlobal = 1, kLocal = 2 };
// Tags mean something only together with the item type: 0xA is Collection on a main item and Push
// on a global one.
constexpr BYTE kCollection = 0xA;
constexpr BYTE kEndCollection = 0xC;
constexpr BYTE kUsagePage = 0x0;
constexpr BYTE kReportId = 0x8;
constexpr BYTE kPush = 0xA;
constexpr BYTE kPop = 0xB;
constexpr BYTE kUsage = 0x0;
constexpr size_t kMaxPushDepth = 16;

struct Globals {
  DWORD usagePage = 0;
};

}  // namespace

std::optional<std::vector<HidCollection>> ParseHidReportDescriptor(std::span<const BYTE> d, std::string* error) {
  auto fail = [&](const std::string& why, size_t at) {
    if (error) *error = why + " at byte " + std::to_string(at);
    return std::nullopt;
  };
  std::vector<HidCollection> collections;
  std::vector<Globals> stack;
  Globals globals;
  // Local: the first usage since the last main item; a 4-byte usage carries its own page.
  struct Usage {
    DWORD value;
    bool withPage;
  };
  std::optional<Usage> firstUsage;
  int depth = 0;
  SectionReader r(d.data(), d.size());
  while (r.canRead()) {
    size_t at = r.position();
    BYTE prefix = r.u8();
    // Must come before the short-item decoding, which would split 0xFE into size 2 and type 3 and
    // refuse it as reserved.
    if (prefix == 0xFE) {  // long item: size, tag, data; carries nothing we need
      BYTE length = r.u8();
      r.u8();
      r.skip(length);
      if (r.error()) return fail("cut-off long item", at);
      continue;
    }
    // A size code of 3 stands for 4 bytes. For the item 0x85 0x02 the prefix gives size 1, type 1
    // (global) and tag 8, so the report ID is 2.
    size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    const BYTE* item = r.bytes(size);
    if (r.error()) return fail("cut-off item", at);
    DWORD data = 0;  // item data is little-endian
    for (size_t i = 0; i < size; ++i) data |= static_cast<DWORD>(item[i]) << (8 * i);
    BYTE type = (prefix >> 2) & 3;
    BYTE tag = prefix >> 4;
    if (type == kMain) {
      if (tag == kCollection) {
        if (depth == 0) {
          Usage usage = firstUsage.value_or(Usage{0, false});
          HidCollection c;
          // The page is the one in force at the collection, not at the usage. A 4-byte usage
          // 0x00010006 overrides it: page 1, usage 6.
          c.usagePage = static_cast<WORD>(usage.withPage ? usage.value >> 16 : globals.usagePage);
          c.usage = static_cast<WORD>(usage.value & 0xFFFF);
          collections.push_back(c);
        }
        ++depth;
      } else if (tag == kEndCollection) {
        if (depth == 0) return fail("end of a collection never opened", at);
        --depth;
      } else if (depth == 0) {
        return fail("input, output or feature outside any collection", at);
      }
      // Local items last for one main item, so a usage must not carry over to the next collection.
      firstUsage.reset();
    } else if (type == kGlobal) {
      if (tag == kUsagePage) {
        globals.usagePage = data;
      } else if (tag == kReportId) {
        if (data == 0 || data > 0xFF) return fail("report ID out of range", at);
        if (depth == 0 || collections.empty()) return fail("report ID outside any collection", at);
        // With depth above 0 the last entry is the open top-level collection, so IDs found in
        // nested ones go to it.
        auto& ids = collections.back().reportIds;
        if (std::find(ids.begin(), ids.end(), static_cast<BYTE>(data)) == ids.end()) ids.push_back(static_cast<BYTE>(data));
      } else if (tag == kPush) {
        if (stack.size() >= kMaxPushDepth) return fail("push too deep", at);
        stack.push_back(globals);
      } else if (tag == kPop) {
        if (stack.empty()) return fail("pop without push", at);
        globals = stack.back();
        stack.pop_back();
      }
    } else if (type == kLocal) {
      if (tag == kUsage && !firstUsage) firstUsage = Usage{data, size == 4};
    } else {
      return fail("reserved item type", at);
    }
  }
  if (depth != 0) return fail("collection left open", d.size());
  return collections;
}

int HidCollectionForReport(const std::vector<HidCollection>& collections, std::span<const BYTE> report) {
  // One collection with IDs makes the first byte an ID for the whole device. With IDs {1, 2} and
  // {3}, a report starting with 3 gives index 1.
  bool usesIds = std::any_of(collections.begin(), collections.end(), [](const auto& c) { return !c.reportIds.empty(); });
  if (!usesIds) return collections.size() == 1 ? 0 : -1;
  if (report.empty()) return -1;
  for (size_t i = 0; i < collections.size(); ++i) {
    const auto& ids = collections[i].reportIds;
    if (std::find(ids.begin(), ids.end(), report[0]) != ids.end()) return static_cast<int>(i);
  }
  return -1;
}
