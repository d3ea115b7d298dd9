// DiSEqC as the equipment on the dish cable hears it, from the published bus standard and the
// positioner application note: framing, address, command and data of a master's message, and
// the driver's own controls (tone burst, 22 kHz tone, LNB voltage) that travel the same path as
// four-byte messages whose first byte is 10, 20 or 30. `VirtualDish` is a committed and an
// uncommitted switch and a polar positioner answering those messages on the one clock.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/win32/types.h"

enum class DiseqcAction : uint8_t {
  Invalid,      // too short, not from a master, or a command we do not know
  Reset,
  Standby,
  PowerOn,
  Select,       // committed switch: one bit set or cleared (20-27)
  WriteN0,      // committed switches: clear mask (high nibble), set bits (low nibble)
  WriteN1,      // uncommitted switches, the same data form
  Halt,
  LimitsOff,
  LimitEast,
  LimitWest,
  DriveEast,
  DriveWest,
  Store,
  Goto,
  ToneBurst,    // driver control 10: burst A (0) or B (1)
  Tone,         // driver control 20: 22 kHz off (0) or on (1)
  Voltage,      // driver control 30: 13 V (0) or 18 V (1)
};

// Bits of the committed port group: band, polarisation, position, option.
enum DiseqcCommittedBit : uint8_t { kDiseqcBand = 1, kDiseqcPolarisation = 2, kDiseqcPosition = 4, kDiseqcOption = 8 };

struct DiseqcMessage {
  DiseqcAction action = DiseqcAction::Invalid;
  BYTE framing = 0;
  bool replyRequired = false;
  bool repeated = false;
  BYTE address = 0;
  BYTE command = 0;
  bool hasData = false;
  BYTE data = 0;
  // Select, Write N0 and N1: the bits cleared, then the bits set.
  BYTE clearBits = 0;
  BYTE setBits = 0;
  // Drive: 0 continuous (no data byte or 00), seconds for 01-7F, steps for 80-FF (FF one step).
  int driveSeconds = 0;
  int driveSteps = 0;
  // Store and Goto: the position number (Goto 0 is the reference); driver controls: 0 or 1.
  int value = 0;
};

DiseqcMessage DecodeDiseqc(const BYTE* message, size_t length);

// One message the dish heard, with the tick it arrived at.
struct DiseqcHeard {
  uint64_t tickMs = 0;
  ULONG requestId = 0;  // the sender's number for the message; 0 for the driver's own controls
  std::vector<BYTE> bytes;
  DiseqcMessage decoded;
};

class VirtualDish {
 public:
  // Stored positions nn sit at nn * kStepsPerPosition steps east of the reference; a catalogue's
  // satellites are found there. A goto takes `gotoMs`, a continuous drive moves one step per
  // kDriveStepMs until Halt. A step turns the dish by a hundredth of its speed in degrees per
  // second, so a drive reaches a satellite by its angle in the time the card's motor takes.
  static constexpr int kStepsPerPosition = 100;
  static constexpr uint64_t kDriveStepMs = 10;
  static constexpr double kDefaultDegreesPerSecond = 1.9;

  explicit VirtualDish(uint64_t gotoMs = 2000, double degreesPerSecond = kDefaultDegreesPerSecond)
      : gotoMs_(gotoMs), degreesPerSecond_(degreesPerSecond) {}

  // Records and applies one message; false for a message the dish does not understand.
  bool Hear(const BYTE* message, size_t length, ULONG requestId = 0);
  void ToneBurst(int burst);  // 0 A, 1 B

  // A tune sets the tone and voltage itself; what DiSEqC selected afterwards overrides them.
  void Tuned();
  const std::vector<DiseqcHeard>& Heard() const { return heard_; }

  BYTE Committed() const { return committed_; }
  BYTE Uncommitted() const { return uncommitted_; }
  // Port of the committed switch (position and option bits, 0-3).
  int CommittedPort() const { return (committed_ >> 2) & 3; }
  // Band and polarisation picked on the bus since the last tune: -1 when not, else 0/1.
  int HighBand() const { return highBand_; }
  int Horizontal() const { return horizontal_; }
  int LastBurst() const { return burst_; }
  // The stored position the dish rests at, -1 between positions or while it moves.
  int Position() const;
  int Steps() const;
  // Degrees east of the reference the dish points at now (west negative).
  double Angle() const;
  double DegreesPerSecond() const { return degreesPerSecond_; }
  bool Moving() const;
  bool HasPositioner() const { return positionerUsed_; }

 private:
  void Apply(const DiseqcMessage& m, uint64_t now);
  int StepsAt(uint64_t now) const;
  int Clamp(int steps) const;

  uint64_t gotoMs_;
  double degreesPerSecond_;
  BYTE committed_ = 0;
  BYTE uncommitted_ = 0;
  int highBand_ = -1;
  int horizontal_ = -1;
  int burst_ = -1;
  bool positionerUsed_ = false;
  // Motion: from `fromSteps_` at `moveTick_` towards `toSteps_`; a continuous drive has a direction.
  int fromSteps_ = 0;
  int toSteps_ = 0;
  uint64_t moveTick_ = 0;
  uint64_t arriveTick_ = 0;
  int driveDirection_ = 0;  // +1 east, -1 west while driving continuously
  std::map<int, int> stored_;
  bool limitsOn_ = false;
  int eastLimit_ = 1 << 20;
  int westLimit_ = -(1 << 20);
  std::vector<DiseqcHeard> heard_;
};

CORVEXA_EXPORT_END
