// DVB-S tune records (848 bytes with 8-bit texts, 1628 with UTF-16 texts): a program record to
// the record and back. The LNB, symbol rate, polarisation and input travel unscaled; the switch
// and motor commands do not travel here (they are sent before the tune).
#pragma once

#include "interfaces/program_records.h"
#include "player/data/program_info.h"

namespace KORVAN::DEVICE {

using KORVAN::PROGRAM::BaseProgramInfo;

DVBSProgramInfo FillDvbsProgramA(const BaseProgramInfo& program);
DVBSProgramInfoW FillDvbsProgramW(const BaseProgramInfo& program);

// The first text (the network) is never read; switch, motor, satellite name and colour values
// of the program record are left as they were.
void FromDvbsProgramA(BaseProgramInfo& program, const DVBSProgramInfo& record);
void FromDvbsProgramW(BaseProgramInfo& program, const DVBSProgramInfoW& record);

}  // namespace KORVAN::DEVICE
