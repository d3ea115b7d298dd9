// A virtual DVB-T multiplex scanned on a device of the wrapper as the scan page does it, for the
// tests that need a channel list made the real way before they start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/data/program_infos.h"

namespace KORVAN::CONTROL {
class CVylControl;
}

namespace control_testing {

// Puts `device` on its DVB-T input in preview, tunes the catalogue's DVB-T multiplex at `kHz`
// (0: the first there is) and appends the services it parses to `programs`, each as the control
// layer filled it in. The device is left previewing. An empty answer on success; otherwise what
// went wrong.
std::string ScanVirtualDvbtMux(KORVAN::CONTROL::CVylControl& vyl, int device, uint32_t kHz,
                               std::vector<std::unique_ptr<KORVAN::PROGRAM::BaseProgramInfo>>* programs);

}  // namespace control_testing
