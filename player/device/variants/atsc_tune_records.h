// ATSC tune records in their four versions (324, 604, 4132 and 4196 bytes): built from a program
// record and read back into one. Version 1 carries the physical channel too, so a version-1
// tune is not refused for channel 0.
#pragma once

#include "interfaces/program_control_interfaces.h"
#include "player/data/program_info.h"

namespace KORVAN::DEVICE {

using KORVAN::PROGRAM::BaseProgramInfo;

// BDA modulation values the records carry.
inline constexpr LONG kModulation8Vsb = 23, kModulationQam64 = 3, kModulationQam256 = 11;

LONG AtscRecordServiceType(LONG programType);
LONG AtscProgramServiceType(LONG recordType);

ATSCProgramInfo ToATSCProgramInfo(const BaseProgramInfo& program);
ATSCProgramInfoW ToATSCProgramInfo2(const BaseProgramInfo& program);
ATSCProgramInfoWEx ToATSCProgramInfoWEx(const BaseProgramInfo& program);
ATSCProgramInfoWEx2 ToATSCProgramInfoWEx2(const BaseProgramInfo& program);

// Fields not named by the readers (network id, provider, video standard, the commands, the
// colour lists, the other rating list) keep their values.
void FromATSCProgramInfo(BaseProgramInfo& program, const ATSCProgramInfo& record);
void FromATSCProgramInfo2(BaseProgramInfo& program, const ATSCProgramInfoW& record);
void FromATSCProgramInfoWEx(BaseProgramInfo& program, const ATSCProgramInfoWEx& record);
void FromATSCProgramInfoWEx2(BaseProgramInfo& program, const ATSCProgramInfoWEx2& record);

}  // namespace KORVAN::DEVICE
