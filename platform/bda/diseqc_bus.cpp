/*
 * Turns bytes from the dish cable into a DiseqcMessage and plays the result on a simulated switch
 * and positioner. Each message enters through Hear, which decodes it, logs it and passes it to
 * Apply unless the action is Invalid. Apply changes the switch bits or starts a motion. No step
 * count is updated while the motor runs: StepsAt works it out from the start step, target,
 * direction and ticks whenever it is asked. Hear takes the clock once, so the log entry and the
 * effect share one tick.
 */
#include "platform/bda/diseqc_bus.h"

#include <algorithm>

#include "platform/win32/clock.h"

namespace {

// Driver controls share the message path: first byte 10, 20 or 30, the value in the last byte.
DiseqcMessage DecodeDriverControl(const BYTE* m, size_t length) {
  DiseqcMessage d;
  // A fresh message has the action Invalid, so returning it untouched is how a wrong length, a
  // non-zero middle byte or a value above 1 is refused.
  if (length != 4 || m[1] || m[2] || m[3] > 1) return d;
  d.command = m[0];
  d.value = m[3];
  d.action = m[0] == 0x10 ? DiseqcAction::ToneBurst : m[0] == 0x20 ? DiseqcAction::Tone : DiseqcAction::Voltage;
  return d;
}

DiseqcAction PositionerAction(BYTE command) {
  switch (command) {
    case 0x60: return DiseqcAction::Halt;
    case 0x63: return DiseqcAction::LimitsOff;
    case 0x66: return DiseqcAction::LimitEast;
    case 0x67: return DiseqcAction::LimitWest;
    case 0x68: return DiseqcAction::DriveEast;
    case 0x69: return DiseqcAction::DriveWest;
    case 0x6A: return DiseqcAction::Store;
    case 0x6B: return DiseqcAction::Goto;
    default: return DiseqcAction::Invalid;
  }
}

bool IsPositioner(BYTE address) { return address >= 0x30 && address <= 0x32; }

}  // namespace

DiseqcMessage DecodeDiseqc(const BYTE* m, size_t length) {
  DiseqcMessage d;
  // Address and command sit in m[1] and m[2], so fewer than three bytes cannot be decoded.
  if (!m || length < 3 || length > 6) return d;
  // Must come before the framing test, which would refuse these three first bytes.
  if (m[0] == 0x10 || m[0] == 0x20 || m[0] == 0x30) return DecodeDriverControl(m, length);
  // Framing 1110 0rrr: from the master; bit 1 asks for a reply, bit 0 marks a repeat.
  if ((m[0] & 0xFC) != 0xE0) return d;
  d.framing = m[0];
  d.replyRequired = m[0] & 2;
  d.repeated = m[0] & 1;
  d.address = m[1];
  d.command = m[2];
  d.hasData = length >= 4;
  // A missing data byte reads as 0; hasData tells it from a real 0 where that matters.
  d.data = d.hasData ? m[3] : 0;
  const BYTE c = d.command;
  if (c == 0x00) d.action = DiseqcAction::Reset;
  else if (c == 0x02) d.action = DiseqcAction::Standby;
  else if (c == 0x03) d.action = DiseqcAction::PowerOn;
  else if (c >= 0x20 && c <= 0x27) {
    // 20-23 clear, 24-27 set: band, polarisation, position, option.
    d.action = DiseqcAction::Select;
    // The low two bits choose the switch bit and bit 2 chooses set or clear. Command 26 gives 1 <<
    // 2 = 4 with c & 4 true, so position is set; 21 gives 2, so polarisation is cleared.
    const BYTE bit = static_cast<BYTE>(1u << (c & 3));
    (c & 4 ? d.setBits : d.clearBits) = bit;
  } else if ((c == 0x38 || c == 0x39) && d.hasData) {
    d.action = c == 0x38 ? DiseqcAction::WriteN0 : DiseqcAction::WriteN1;
    // Data F5 clears all four bits and then sets 0101, which is band and position.
    d.clearBits = d.data >> 4;
    d.setBits = d.data & 0x0F;
  } else if (IsPositioner(d.address)) {
    // Reached only by commands the branches above did not take, so reset, standby and power on
    // work for any address while motor commands need a positioner address.
    d.action = PositionerAction(c);
    if (d.action == DiseqcAction::DriveEast || d.action == DiseqcAction::DriveWest) {
      // The byte is a negative count in two's complement: FF gives 0x100 - 0xFF = 1 step, 80 gives
      // 128. A data value of 0 leaves both fields at 0, which Apply takes as a continuous drive.
      if (d.data >= 0x80) d.driveSteps = 0x100 - d.data;
      else d.driveSeconds = d.data;
    } else if (d.action == DiseqcAction::Store || d.action == DiseqcAction::Goto) {
      // Without this check a missing number would read as 0, and a Goto would send the dish to the
      // reference.
      if (!d.hasData) d.action = DiseqcAction::Invalid;
      d.value = d.data;
    }
  }
  return d;
}

bool VirtualDish::Hear(const BYTE* message, size_t length, ULONG requestId) {
  const uint64_t now = ClockTickMs();
  DiseqcHeard heard;
  heard.tickMs = now;
  heard.requestId = requestId;
  if (message) heard.bytes.assign(message, message + length);
  heard.decoded = DecodeDiseqc(message, length);
  // Logged before the action is checked, so refused messages show up in Heard() too.
  heard_.push_back(heard);
  if (heard.decoded.action == DiseqcAction::Invalid) return false;
  Apply(heard.decoded, now);
  return true;
}

// Goes through Hear as a driver control, so a burst is logged and moves the switch just like one
// sent as bytes.
void VirtualDish::ToneBurst(int burst) {
  const BYTE message[4] = {0x10, 0, 0, static_cast<BYTE>(burst ? 1 : 0)};
  Hear(message, sizeof message);
}

void VirtualDish::Tuned() { highBand_ = horizontal_ = -1; }

int VirtualDish::Clamp(int steps) const {
  return limitsOn_ ? std::clamp(steps, westLimit_, eastLimit_) : steps;
}

int VirtualDish::StepsAt(uint64_t now) const {
  if (driveDirection_) {
    // Whole steps only: 255 ms after the start of a drive the dish has moved 25 steps.
    const int moved = static_cast<int>((now - moveTick_) / kDriveStepMs);
    return Clamp(fromSteps_ + driveDirection_ * moved);
  }
  // The second test covers moves that take no time and keeps the division below from dividing by
  // zero.
  if (now >= arriveTick_ || arriveTick_ == moveTick_) return toSteps_;
  // Part way: linear between the two.
  const double f = static_cast<double>(now - moveTick_) / static_cast<double>(arriveTick_ - moveTick_);
  // From 0 to 200 over 2000 ms, f is 0.25 after 500 ms and the dish stands at step 50.
  return fromSteps_ + static_cast<int>((toSteps_ - fromSteps_) * f);
}

int VirtualDish::Steps() const { return StepsAt(ClockTickMs()); }

// With kDriveStepMs at 10 there are 100 steps a second, so 100 steps at 1.9 degrees per second
// come to 1.9 degrees.
double VirtualDish::Angle() const {
  constexpr double kStepsPerSecond = 1000.0 / static_cast<double>(kDriveStepMs);
  return Steps() * degreesPerSecond_ / kStepsPerSecond;
}

bool VirtualDish::Moving() const { return driveDirection_ != 0 || ClockTickMs() < arriveTick_; }

int VirtualDish::Position() const {
  if (Moving()) return -1;
  const int steps = Steps();
  // Step 200 is position 2; 250 lies between two positions and gives -1, as does anything west of
  // the reference.
  if (steps < 0 || steps % kStepsPerPosition) return -1;
  return steps / kStepsPerPosition;
}

void VirtualDish::Apply(const DiseqcMessage& m, uint64_t now) {
  auto moveTo = [&](int target, uint64_t ms) {
    // Must be read before the direction and target change, because StepsAt computes from both.
    fromSteps_ = StepsAt(now);
    driveDirection_ = 0;
    toSteps_ = Clamp(target);
    moveTick_ = now;
    arriveTick_ = now + (toSteps_ == fromSteps_ ? 0 : ms);
  };
  switch (m.action) {
    case DiseqcAction::Select:
    case DiseqcAction::WriteN0:
      committed_ = static_cast<BYTE>((committed_ & ~m.clearBits) | m.setBits);
      // Only a message that touches the band bit counts as a pick; otherwise highBand_ keeps its
      // value, -1 included. Polarisation works the same way.
      if ((m.clearBits | m.setBits) & kDiseqcBand) highBand_ = committed_ & kDiseqcBand ? 1 : 0;
      if ((m.clearBits | m.setBits) & kDiseqcPolarisation) horizontal_ = committed_ & kDiseqcPolarisation ? 1 : 0;
      break;
    case DiseqcAction::WriteN1:
      uncommitted_ = static_cast<BYTE>((uncommitted_ & ~m.clearBits) | m.setBits);
      break;
    case DiseqcAction::Reset:
      committed_ = uncommitted_ = 0;
      break;
    case DiseqcAction::Halt:
      positionerUsed_ = true;
      // A move to the present step in no time ends a timed move and a continuous drive alike.
      moveTo(StepsAt(now), 0);
      break;
    case DiseqcAction::DriveEast:
    case DiseqcAction::DriveWest: {
      positionerUsed_ = true;
      const int direction = m.action == DiseqcAction::DriveEast ? 1 : -1;
      if (m.driveSteps) {
        moveTo(StepsAt(now) + direction * m.driveSteps, kDriveStepMs * static_cast<uint64_t>(m.driveSteps));
      } else if (m.driveSeconds) {
        const int steps = static_cast<int>(m.driveSeconds * 1000 / kDriveStepMs);
        moveTo(StepsAt(now) + direction * steps, static_cast<uint64_t>(m.driveSeconds) * 1000);
      } else {
        // Restarts the count from the present step, so a change of direction does not replay the
        // time already driven.
        fromSteps_ = StepsAt(now);
        moveTick_ = arriveTick_ = now;
        driveDirection_ = direction;
      }
      break;
    }
    case DiseqcAction::Store:
      positionerUsed_ = true;
      // Number 0 stays the reference and cannot be stored over.
      if (m.value > 0) stored_[m.value] = StepsAt(now);
      break;
    case DiseqcAction::Goto: {
      positionerUsed_ = true;
      auto it = stored_.find(m.value);
      // A number never stored falls back to its catalogue place, so 5 goes to step 500. The move
      // takes gotoMs_ whatever the distance.
      moveTo(it != stored_.end() ? it->second : m.value * kStepsPerPosition, gotoMs_);
      break;
    }
    case DiseqcAction::LimitEast:
      positionerUsed_ = true;
      // The limit is wherever the dish points at this moment, not a value in the message.
      eastLimit_ = StepsAt(now);
      limitsOn_ = true;
      break;
    case DiseqcAction::LimitWest:
      positionerUsed_ = true;
      westLimit_ = StepsAt(now);
      limitsOn_ = true;
      break;
    case DiseqcAction::LimitsOff:
      limitsOn_ = false;
      break;
    case DiseqcAction::ToneBurst:
      burst_ = m.value;
      // A simple A/B switch: burst A picks position A, burst B position B.
      committed_ = static_cast<BYTE>(m.value ? committed_ | kDiseqcPosition : committed_ & ~kDiseqcPosition);
      break;
    case DiseqcAction::Tone:
      highBand_ = m.value;
      break;
    case DiseqcAction::Voltage:
      horizontal_ = m.value;
      break;
    // Standby and power on end here: Hear accepts them, but no state changes.
    default:
      break;
  }
}
