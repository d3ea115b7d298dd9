// The motor-position lists merged into a device's DVB-S lists: each program appended as a copy
// numbered one above the highest uid of the list, so a list with gaps never repeats a uid.
#pragma once

class CString;
class CVylConfigure;
class CVylRegKey;
namespace KORVAN::PROGRAM {
class ProgramCollector;
class ProgramInfos;
}  // namespace KORVAN::PROGRAM

// The highest uid of the list plus 1 (1 for an empty list).
long NextProgramUid(const KORVAN::PROGRAM::ProgramInfos& list);
// Copies of every program of `from`, each given channel number and uid NextProgramUid(to).
void AppendRenumbered(KORVAN::PROGRAM::ProgramInfos& to, const KORVAN::PROGRAM::ProgramInfos& from);
// The whole merge for the device of `key`: the DVB-S TV and radio lists, every motor position
// 1..59 with a satellite ("PI_0_<name>", "PI_1_<name>" in `userPath`), each position cleared
// after. False when the device's lists do not load.
bool MergeMotorPositionLists(CVylConfigure& configure, KORVAN::PROGRAM::ProgramCollector& collector, CVylRegKey* key,
                             const CString& userPath);
