// DVB-T and DVB-C tune records: a program record to the record of one interface version, and a
// record the graph delivers back into a program record. Plain field copies and one service-type
// table; no state, no failure.
#pragma once

#include "interfaces/program_control_interfaces.h"
#include "player/data/program_info.h"

namespace KORVAN::DEVICE {

using KORVAN::PROGRAM::BaseProgramInfo;

// Program record service type <-> the records' value; anything else is 0 both ways.
LONG DvbRecordServiceType(LONG programType);
LONG DvbProgramServiceType(LONG recordType);

DVBTProgramInfo FillDvbtProgramA(const BaseProgramInfo& program);
DVBTProgramInfoW FillDvbtProgramW(const BaseProgramInfo& program);
DVBTProgramInfoWEx FillDvbtProgramWEx(const BaseProgramInfo& program);
DVBCProgramInfo FillDvbcProgram(const BaseProgramInfo& program);

// The older DVB-T readers leave videotype, audiotype and casystemid as they were.
void FromDvbtProgramA(BaseProgramInfo& program, const DVBTProgramInfo& record);
void FromDvbtProgramW(BaseProgramInfo& program, const DVBTProgramInfoW& record);
void FromDvbtProgramWEx(BaseProgramInfo& program, const DVBTProgramInfoWEx& record);
void FromDvbcProgram(BaseProgramInfo& program, const DVBCProgramInfo& record);

}  // namespace KORVAN::DEVICE
