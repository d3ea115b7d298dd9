// What an FM tuner hears of RDS, as whole groups: the virtual card's tuner from its station's
// encoder, a video4linux tuner from its radio node. A private interface of the tuner filters that
// the broker's RDS object reads; a tuner without RDS does not answer it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/analog/rds_encoder.h"
#include "platform/com/unknown.h"

// {6E1D3B52-7C1A-4F0E-9B8D-2F51C0A4E6B1}
DEFINE_GUID(IID_ICorvexaRdsSource, 0x6E1D3B52, 0x7C1A, 0x4F0E, 0x9B, 0x8D, 0x2F, 0x51, 0xC0, 0xA4, 0xE6, 0xB1);

struct ICorvexaRdsSource : IUnknown {
  // Whether the tuner can hear RDS at all (an FM tuner whose card decodes it).
  virtual HRESULT RdsSupported(BOOL* supported) = 0;
  // Whether the station tuned now sends RDS that reaches the tuner.
  virtual HRESULT RdsAvailable(BOOL* available) = 0;
  // The groups heard since the last read (at most `capacity`, in order), whole groups only; a
  // retune starts over. S_FALSE with none.
  virtual HRESULT ReadRdsGroups(RdsGroup* groups, ULONG capacity, ULONG* count) = 0;

 protected:
  ~ICorvexaRdsSource() = default;
};

// Assembles the 3-byte blocks a V4L2 radio node hands (LSB, MSB, block number with the
// corrected and error bits) into groups A-D by their block numbers: a group with a block the
// driver could not correct, or whose blocks come out of order, is dropped. C' counts as C.
class RdsBlockAssembler {
 public:
  // A whole group when `block` completes one.
  std::optional<RdsGroup> Add(const uint8_t block[3]);
  uint64_t Dropped() const { return dropped_; }

 private:
  RdsGroup group_{};
  int next_ = 0;  // the block expected next; 0 waits for an A
  bool damaged_ = false;
  uint64_t dropped_ = 0;
};

CORVEXA_EXPORT_END
