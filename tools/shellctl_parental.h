// shellctl's parental-control commands: "card TEXT" makes the next "source" take the first card
// whose name (or device path) holds TEXT; "parental" prints the current window's block state,
// rating label, notice and mute. A virtual analog board's TV source starts from a list of the
// board's channels, as its scan would find them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMainFrame;
class PageFactory;
namespace KORVAN::CONTROL {
class CVylControl;
}
namespace KORVAN::PROGRAM {
class BaseProgramInfo;
}

// The parental-control and caption pages.
void RegisterShellctlParentalPages(PageFactory& pages);

// True when the device's card is the one "card" asked for (every card when none was).
bool ShellctlCardMatches(KORVAN::CONTROL::CVylControl& vyl, int device);

// The analog TV list of a virtual analog board that has none yet: its channels with a picture.
// False when the board has no such channel.
bool EnsureAnalogList(CMainFrame& frame, KORVAN::CONTROL::CVylControl& vyl, int device);

// The scan channel of an ATSC air multiplex (8-VSB, its RF channel from the US plan's centre
// frequency in kHz), as the ATSC scan page tunes it; false for a frequency off the plan.
bool AtscAirScanChannel(uint32_t frequencyKHz, KORVAN::PROGRAM::BaseProgramInfo* scan);

// Runs `args[*i]` when it is a parental command, taking its operands; false for another command.
bool RunParentalCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok);
