/*
 * Turns line-21 field-2 byte pairs into a rating or a sign that the program changed. Process sorts
 * a pair by its first byte: start and continue codes select a packet in packets_, data pairs grow
 * the one at current_, and an end code takes it out, checks its sum and passes it to DecodePacket.
 * From there a packet goes either to the advisory bits or to a comparison with the last program
 * identification or name. Process and Reset share this state under lock_; the private methods rely
 * on their caller holding it.
 */
#include "filters/vchip/XDSToRat.h"

#include <algorithm>

namespace {

constexpr BYTE kEndCode = 0x0F;
constexpr BYTE kCurrentClass = 0x01;

constexpr BYTE kTypeProgramId = 0x01;
constexpr BYTE kTypeProgramName = 0x03;
constexpr BYTE kTypeContentAdvisory = 0x05;
constexpr BYTE kTypeComposite1 = 0x0C;
constexpr BYTE kTypeComposite2 = 0x0D;

// Composite packet 1: type (5 bytes), content advisory (1), length and time in show (4), title.
constexpr size_t kComposite1FixedBytes = 10;
constexpr size_t kComposite1AdvisoryByte = 5;
// Composite packet 2 carries at least the start time (4 bytes) and the fields after it.
constexpr size_t kComposite2MinBytes = 14;

constexpr size_t kProgramIdBytes = 4;
constexpr size_t kMinNameBytes = 2;
constexpr size_t kMaxNameBytes = 32;

// Advisory attributes a US TV rating may carry, by its g code (0..7).
constexpr INT kUsTvAllowed[8] = {
    0,                                                                         // none
    0,                                                                         // TV-Y
    VBI_VCHIP_BfAttrV,                                                         // TV-Y7 (FV)
    0,                                                                         // TV-G
    VBI_VCHIP_BfAttrV | VBI_VCHIP_BfAttrS | VBI_VCHIP_BfAttrL | VBI_VCHIP_BfAttrD,  // TV-PG
    VBI_VCHIP_BfAttrV | VBI_VCHIP_BfAttrS | VBI_VCHIP_BfAttrL | VBI_VCHIP_BfAttrD,  // TV-14
    VBI_VCHIP_BfAttrV | VBI_VCHIP_BfAttrS | VBI_VCHIP_BfAttrL,                      // TV-MA
    0,                                                                         // none
};

void WriteUnknown(INT* system, INT* level, INT* attributes) {
  *system = VBI_VCHIP_TvRat_SystemDontKnow;
  *level = VBI_VCHIP_TvRat_LevelDontKnow;
  *attributes = VBI_VCHIP_BfAttrNone;
}

}  // namespace

// The packet is intact when class, type, data, end code and checksum add up to 0 modulo 128. For
// data 0x48 0x65 of class 1, type 5: 0x01 + 0x05 + 0x0F + 0x48 + 0x65 = 0xC2, and checksum 0x3E
// makes it 0x100, whose low seven bits are 0.
bool XdsPacket::IsChecksumValid(BYTE checksum) const {
  unsigned sum = (classCode & 0x7Fu) + (typeCode & 0x7Fu) + kEndCode + (checksum & 0x7Fu);
  for (BYTE b : data) sum += b & 0x7Fu;
  return (sum & 0x7Fu) == 0;
}

INT CXDSToRat::Process(BYTE first, BYTE second, INT* system, INT* level, INT* attributes) {
  first &= 0x7F;
  second &= 0x7F;
  // Set before any return, so a result of 1 leaves 255, 255, 0 in the outputs; a program change
  // relies on this too.
  WriteUnknown(system, level, attributes);
  INT result = 1;
  std::lock_guard<std::mutex> guard(lock_);

  if (first >= 0x01 && first <= 0x0E) {
    // Odd codes start a class and the next even code continues it: 0x01 starts class 1, 0x02
    // resumes it.
    if (first & 1) {
      // Start code: (re)open the packet of this class and type.
      XdsPacket* packet = FindPacket(first, second);
      if (packet) {
        packet->data.clear();
      } else {
        // List nodes do not move, so current_ stays valid while other packets are added or
        // removed.
        packets_.push_front(XdsPacket{first, second, {}});
        packet = &packets_.front();
      }
      current_ = packet;
    } else {
      // Continue code: resume a packet interrupted by captions, if it exists.
      current_ = FindPacket(static_cast<BYTE>(first - 1), second);
    }
  } else if (first == kEndCode) {
    if (current_) {
      // Copied first, because RemovePacket destroys the node current_ points to and decoding may
      // clear the whole list. A packet with a bad checksum is thereby dropped too.
      XdsPacket closed = *current_;
      RemovePacket(closed.classCode, closed.typeCode);
      current_ = nullptr;
      if (closed.IsChecksumValid(second)) result = DecodePacket(closed, system, level, attributes);
    }
  } else if (first >= 0x10 && first <= 0x1F) {
    // Caption control code: XDS is interrupted; the packet waits for its continue code.
    current_ = nullptr;
  } else if (current_) {
    AppendData(first, second);
  }
  return result;
}

INT CXDSToRat::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  Clear();
  return 0;
}

XdsPacket* CXDSToRat::FindPacket(BYTE classCode, BYTE typeCode) {
  for (XdsPacket& packet : packets_) {
    if (packet.classCode == classCode && packet.typeCode == typeCode) return &packet;
  }
  return nullptr;
}

void CXDSToRat::RemovePacket(BYTE classCode, BYTE typeCode) {
  packets_.remove_if([&](const XdsPacket& p) { return p.classCode == classCode && p.typeCode == typeCode; });
}

void CXDSToRat::AppendData(BYTE first, BYTE second) {
  // The sixteenth pair brings the data to 32 bytes and still fits; a seventeenth drops the packet.
  if (current_->data.size() + 2 > kMaxPacketData) {
    // No end code within the longest packet the standard allows: the stream lost it.
    RemovePacket(current_->classCode, current_->typeCode);
    current_ = nullptr;
    return;
  }
  current_->data.push_back(first);
  current_->data.push_back(second);
}

INT CXDSToRat::DecodePacket(const XdsPacket& packet, INT* system, INT* level, INT* attributes) {
  if (packet.classCode != kCurrentClass) return 1;
  const std::vector<BYTE>& data = packet.data;
  switch (packet.typeCode) {
    case kTypeProgramId:
      return CheckProgramId(data);
    case kTypeProgramName:
      return CheckProgramName(data);
    case kTypeContentAdvisory:
      if (data.size() < 2) return 1;
      return DecodeContentAdvisory(data[0], data[1], true, system, level, attributes);
    case kTypeComposite1: {
      if (data.size() < kComposite1FixedBytes) return 1;
      // The title is compared before the advisory is decoded. Either one alone makes the result 0,
      // and a rating, if found, is what the outputs hold.
      INT nameResult = 1;
      if (data.size() > kComposite1FixedBytes) {
        nameResult = CheckProgramName(std::vector<BYTE>(data.begin() + kComposite1FixedBytes, data.end()));
      }
      BYTE advisory = data[kComposite1AdvisoryByte];
      if (advisory == 0) return nameResult;
      // A lone advisory character can only carry an MPAA rating.
      INT advisoryResult = DecodeContentAdvisory(advisory, 0x55, false, system, level, attributes);
      return (nameResult == 0 || advisoryResult == 0) ? 0 : 1;
    }
    case kTypeComposite2:
      if (data.size() < kComposite2MinBytes) return 1;
      if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0) return 1;
      return CheckProgramId(std::vector<BYTE>(data.begin(), data.begin() + kProgramIdBytes));
    default:
      return 1;
  }
}

// Works on its own copy: the masks keep only the time and date bits, so a change in the other bits
// is no new program. 0x4A, for instance, becomes minute 10.
INT CXDSToRat::CheckProgramId(std::vector<BYTE> id) {
  if (id.size() != kProgramIdBytes) return 1;
  id[0] &= 0x3F;  // minute
  id[1] &= 0x1F;  // hour
  id[2] &= 0x1F;  // date
  id[3] &= 0x1F;  // month
  if (id[0] == 0x3F && id[1] == 0x1F && id[2] == 0x1F) {
    // The all-ones identification marks the end of the program.
    Clear();
    return 0;
  }
  if (lastProgramId_.empty()) {
    lastProgramId_ = std::move(id);
    return 1;
  }
  if (id == lastProgramId_) return 1;
  // Clear must come before the store, since it empties both remembered values. Forgetting the old
  // name also keeps the new program's name from reporting the same change twice.
  Clear();
  lastProgramId_ = std::move(id);
  return 0;
}

INT CXDSToRat::CheckProgramName(std::vector<BYTE> name) {
  if (name.size() < kMinNameBytes || name.size() > kMaxNameBytes) return 1;
  if (lastProgramName_.empty()) {
    lastProgramName_ = std::move(name);
    return 1;
  }
  if (name == lastProgramName_) return 1;
  Clear();
  lastProgramName_ = std::move(name);
  return 0;
}

// Example: 0x48, 0x65 has a0 set and a1 clear, so it is US TV; g is 5 and bit 0x20 of c2 gives V,
// hence 1, 5, 0x04. A return of 1 leaves the outputs untouched.
INT CXDSToRat::DecodeContentAdvisory(BYTE c1, BYTE c2, bool bothPresent, INT* system, INT* level,
                                     INT* attributes) {
  const bool a0 = c1 & 0x08;
  const bool a1 = c1 & 0x10;
  const bool a2 = c1 & 0x20;  // D in US TV
  const INT r = c1 & 0x07;
  const bool a3 = c2 & 0x08;  // L in US TV
  const INT g = c2 & 0x07;

  if (!a0) {
    *system = VBI_VCHIP_TvRat_SystemMPAA;
    *level = r;
    *attributes = VBI_VCHIP_BfAttrNone;
    return 0;
  }
  if (!bothPresent) return 1;
  if (!a1) {
    // The table drops flags the level may not carry, such as D with TV-MA.
    INT flags = 0;
    if (c2 & 0x20) flags |= VBI_VCHIP_BfAttrV;
    if (c2 & 0x10) flags |= VBI_VCHIP_BfAttrS;
    if (a3) flags |= VBI_VCHIP_BfAttrL;
    if (a2) flags |= VBI_VCHIP_BfAttrD;
    *system = VBI_VCHIP_TvRat_SystemUSTV;
    *level = (g >= 1 && g <= 6) ? g : 0;
    *attributes = flags & kUsTvAllowed[g];
    return 0;
  }
  if (a3) return 1;
  if (!a2) {
    if (g == 7) return 1;
    *system = VBI_VCHIP_TvRat_SystemCanadianEnglish;
  } else {
    if (g >= 6) return 1;
    *system = VBI_VCHIP_TvRat_SystemCanadianFrench;
  }
  *level = g;
  *attributes = VBI_VCHIP_BfAttrNone;
  return 0;
}

// Takes no lock: its callers already hold lock_, and a std::mutex cannot be locked twice by one
// thread.
void CXDSToRat::Clear() {
  current_ = nullptr;
  packets_.clear();
  lastProgramId_.clear();
  lastProgramName_.clear();
}
