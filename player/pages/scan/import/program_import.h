// Imported services into a DVB-S program list (television or radio), reached through the chosen
// dish input exactly as a scan of that input reaches them: the scans' switch words with their
// band and polarisation bits, the LNB's tuning values and the input's switch or positioner
// command.
#pragma once

#include <vector>

#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/import/orbitab_module.h"

namespace KORVAN::PROGRAM {
class BaseProgramInfo;
class ProgramInfos;
}  // namespace KORVAN::PROGRAM
namespace KORVAN::DEVICE {
class DiSEqCController;
}

struct ProgramImportSettings {
  bool radio = false;  // radio services (stored as service type 4), else television (type 2)
  int mode = 2;        // the import mode (0-3) of the satellite import
  int connectType = 1; // the device's "ConnectType"
  int input = 0;       // 0 direct, the port behind a switch, the positioner's position
  LnbInfo lnb;         // the input's LNB record
  KORVAN::DEVICE::DiSEqCController* sender = nullptr;  // null: no command is stored
};

struct ProgramImportCounts {
  int added = 0;
  int replaced = 0;
  int kept = 0;     // already there, left as they were (mode 3)
  int skipped = 0;  // another kind, out of the band or refused by the polarisation filter
};

// Mode 0 empties the list first; the caller hands over satellites it has read whole, so a file
// the library cannot read never empties a list.
ProgramImportCounts ImportSatellitePrograms(const std::vector<OrbitabImportSatellite>& satellites,
                                            KORVAN::PROGRAM::ProgramInfos& list, const ProgramImportSettings& settings);

// The program record an imported service becomes on the input (uid, number and enable not
// set); false when the input does not receive it.
bool ImportedProgram(const OrbitabImportRecord& service, const ProgramImportSettings& settings,
                     KORVAN::PROGRAM::BaseProgramInfo& program);

// Reads the file whole through the library, then imports; false (the list untouched) when the
// library cannot read it.
bool ImportSatelliteProgramFile(const COrbitabModule& library, const CString& path, KORVAN::PROGRAM::ProgramInfos& list,
                                const ProgramImportSettings& settings, ProgramImportCounts* counts = nullptr);
