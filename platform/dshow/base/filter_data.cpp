/*
 * Turns a filter's registration into a byte value and back. FilterRecordFromRegFilter2 flattens
 * the pointer-based structure into a FilterRecord that owns its data, EncodeFilterData writes that
 * through Writer, and DecodeFilterData reads it through Reader. Both sides must keep the same
 * field order, and a change of layout needs a new version number, because decoding accepts only
 * kFilterDataVersion.
 */
#include "platform/dshow/base/filter_data.h"

#include <cstring>

namespace {

constexpr DWORD kFilterDataVersion = 2;
// Bounds that no real filter reaches; a value past them is damaged.
constexpr DWORD kMaxPins = 256;
constexpr DWORD kMaxTypes = 1024;

class Writer {
 public:
  // Lowest byte first whatever the host order: 0x01020304 is written as 04 03 02 01.
  void u32(DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
  void guid(const GUID& g) {
    u32(g.Data1);
    out.push_back(static_cast<BYTE>(g.Data2));
    out.push_back(static_cast<BYTE>(g.Data2 >> 8));
    out.push_back(static_cast<BYTE>(g.Data3));
    out.push_back(static_cast<BYTE>(g.Data3 >> 8));
    out.insert(out.end(), g.Data4, g.Data4 + 8);
  }
  std::vector<BYTE> out;
};

// Bounds-checked cursor whose error sticks: after one short read, later reads return zeros and do
// not move, so callers can read several fields and test error() once.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : p_(data), left_(size) {}
  bool canRead() const { return left_ > 0 && !error_; }
  bool error() const { return error_; }
  DWORD u32() {
    if (!take(4)) return 0;
    // take has already moved p_ past the four bytes, hence the negative offsets.
    DWORD v = DWORD(p_[-4]) | DWORD(p_[-3]) << 8 | DWORD(p_[-2]) << 16 | DWORD(p_[-1]) << 24;
    return v;
  }
  GUID guid() {
    GUID g{};
    g.Data1 = u32();
    if (!take(12)) return g;
    const BYTE* q = p_ - 12;
    g.Data2 = static_cast<WORD>(q[0] | q[1] << 8);
    g.Data3 = static_cast<WORD>(q[2] | q[3] << 8);
    std::memcpy(g.Data4, q + 4, 8);
    return g;
  }

 private:
  bool take(size_t n) {
    if (error_ || left_ < n) {
      error_ = true;
      return false;
    }
    p_ += n;
    left_ -= n;
    return true;
  }
  const BYTE* p_;
  size_t left_;
  bool error_ = false;
};

}  // namespace

FilterRecord FilterRecordFromRegFilter2(const REGFILTER2& rf2) {
  FilterRecord record;
  record.merit = rf2.dwMerit;
  for (ULONG i = 0; i < rf2.cPins; ++i) {
    FilterPinRecord pin;
    const REGPINTYPES* types = nullptr;
    UINT count = 0;
    // A version 2 registration without rgPins2 falls back to rgPins; with neither array the pin is
    // left out, so the record can hold fewer pins than cPins.
    if (rf2.dwVersion == 2 && rf2.rgPins2) {
      const REGFILTERPINS2& p = rf2.rgPins2[i];
      pin.flags = p.dwFlags;
      pin.instances = p.cInstances;
      if (p.clsPinCategory) pin.category = *p.clsPinCategory;
      types = p.lpMediaType;
      count = p.nMediaTypes;
    } else if (rf2.rgPins) {
      const REGFILTERPINS& p = rf2.rgPins[i];
      pin.flags = (p.bRendered ? REG_PINFLAG_B_RENDERER : 0) | (p.bOutput ? REG_PINFLAG_B_OUTPUT : 0) |
                  (p.bZero ? REG_PINFLAG_B_ZERO : 0) | (p.bMany ? REG_PINFLAG_B_MANY : 0);
      types = p.lpMediaType;
      count = p.nMediaTypes;
    } else {
      continue;
    }
    for (UINT t = 0; types && t < count; ++t) {
      GUID major = types[t].clsMajorType ? *types[t].clsMajorType : GUID_NULL;
      GUID minor = types[t].clsMinorType ? *types[t].clsMinorType : GUID_NULL;
      pin.types.emplace_back(major, minor);
    }
    record.pins.push_back(std::move(pin));
  }
  return record;
}

// One pin with one type takes 72 bytes: 12 for the header, 28 for the pin and 32 for the two
// GUIDs.
std::vector<BYTE> EncodeFilterData(const FilterRecord& record) {
  Writer w;
  w.u32(kFilterDataVersion);
  w.u32(record.merit);
  w.u32(static_cast<DWORD>(record.pins.size()));
  for (const auto& pin : record.pins) {
    w.u32(pin.flags);
    w.u32(pin.instances);
    w.u32(static_cast<DWORD>(pin.types.size()));
    w.guid(pin.category);
    for (const auto& [major, minor] : pin.types) {
      w.guid(major);
      w.guid(minor);
    }
  }
  // A member of a local is not moved implicitly; without std::move the vector would be copied.
  return std::move(w.out);
}

std::optional<FilterRecord> DecodeFilterData(const BYTE* data, size_t size) {
  if (!data) return std::nullopt;
  Reader r(data, size);
  if (r.u32() != kFilterDataVersion) return std::nullopt;
  FilterRecord record;
  record.merit = r.u32();
  DWORD pins = r.u32();
  if (r.error() || pins > kMaxPins) return std::nullopt;
  for (DWORD i = 0; i < pins; ++i) {
    FilterPinRecord pin;
    pin.flags = r.u32();
    pin.instances = r.u32();
    DWORD types = r.u32();
    pin.category = r.guid();
    if (r.error() || types > kMaxTypes) return std::nullopt;
    // A short read inside this loop is caught after it; kMaxTypes bounds the zero pairs added
    // meanwhile.
    for (DWORD t = 0; t < types; ++t) {
      GUID major = r.guid();
      GUID minor = r.guid();
      pin.types.emplace_back(major, minor);
    }
    if (r.error()) return std::nullopt;
    record.pins.push_back(std::move(pin));
  }
  // Leftover bytes mean the counts do not match the data, so the whole value is rejected.
  if (r.error() || r.canRead()) return std::nullopt;
  return record;
}
