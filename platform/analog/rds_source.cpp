#include "platform/analog/rds_source.h"

namespace {

// The block-number field of a V4L2 RDS block, and its error bits.
constexpr uint8_t kBlockMask = 0x7;
constexpr uint8_t kBlockCAlt = 4;
constexpr uint8_t kBlockInvalid = 7;
constexpr uint8_t kBlockError = 0x80;

}  // namespace

std::optional<RdsGroup> RdsBlockAssembler::Add(const uint8_t block[3]) {
  uint8_t number = block[2] & kBlockMask;
  if (number == kBlockCAlt) number = 2;
  const bool bad = (block[2] & kBlockError) != 0 || number == kBlockInvalid;
  const uint16_t value = static_cast<uint16_t>(block[0] | (block[1] << 8));
  if (!bad && number == 0) {
    // An A always starts a group; one that was under way without its D is lost.
    if (next_ != 0) ++dropped_;
    group_ = RdsGroup{value, 0, 0, 0};
    next_ = 1;
    damaged_ = false;
    return std::nullopt;
  }
  if (next_ == 0) return std::nullopt;  // waiting for an A
  if (bad || number != next_) {
    // An uncorrectable block, or one out of place: the group cannot be trusted.
    damaged_ = true;
    if (!bad && number != next_) {
      ++dropped_;
      next_ = 0;
      return std::nullopt;
    }
  } else {
    group_[number] = value;
  }
  if (++next_ < 4) return std::nullopt;
  next_ = 0;
  if (damaged_) {
    ++dropped_;
    return std::nullopt;
  }
  return group_;
}
