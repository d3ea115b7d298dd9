// shellctl's video-window commands: an OSD item on a chosen road, a shuffled play list, a
// snapshot series.
#pragma once

#include <functional>
#include <string>

class CMainFrame;

// Runs `command` when it is one of this area's; `operand` takes the next argument (refusing the
// command line when none is left), `more` tells whether one is left. False when it is not one of
// them; `ok` is the command's outcome.
bool RunVideoCommand(CMainFrame& frame, const std::string& command, const std::function<std::string(const char*)>& operand,
                     const std::function<bool()>& more, const std::function<std::string()>& peek, bool* ok);
