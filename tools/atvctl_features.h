// atvctl's feature commands (atvctl_features.cpp): time-shift, captions, teletext and the
// network sender on the virtual analog card.
#pragma once

#include <string>

class CATVCtrl;
struct WMProfileInfo;

bool IsAtvctlFeature(const char* command);
// argv[1] is the command.
int RunAtvctlFeature(int argc, char** argv);
// The Windows Media system profile `which` names (atvctl_record.cpp): "audio" the first without
// pictures, a number n the n-th with pictures, "" the first with pictures.
bool PickProfile(CATVCtrl& object, const std::string& which, WMProfileInfo* picked);
