// devctl input, timeshift and replug: a card driven through CVylControl as the player's main window
// drives it (see devctl_player.cpp).
#pragma once

#include "player/device/control/vyl_control.h"

// argv as devctl got it: argv[1] the command, argv[2] the device index, its arguments after.
int DevctlPlayer(KORVAN::CONTROL::CVylControl& vyl, int argc, char** argv);
