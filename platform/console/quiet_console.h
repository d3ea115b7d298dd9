// What reaches the console of a program (the player, each tool): its own lines; the graph
// library's debug trace, libav's messages and ALSA's own lines only when the user asks with --verbose.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

// Removes every --verbose from the arguments and says whether there was one.
bool TakeVerbose(int* argc, char** argv);
// Without `verbose`, drops the debug trace, libav's log and ALSA's error lines.
void QuietConsole(bool verbose);

CORVEXA_EXPORT_END
