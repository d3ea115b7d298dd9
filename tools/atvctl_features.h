// atvctl's feature commands (atvctl_features.cpp): time-shift, captions, teletext and the
// network sender on the virtual analog card.
#pragma once

bool IsAtvctlFeature(const char* command);
// argv[1] is the command.
int RunAtvctlFeature(int argc, char** argv);
