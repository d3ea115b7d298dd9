// devctl diseqc: the player's DiSEqC controller driving a card's dish, and what the dish then
// delivers (see devctl_diseqc.cpp for the steps).
#pragma once

#include "player/device/control/vyl_control.h"

// argv as devctl got it: argv[1] is "diseqc", argv[2] the device index, the steps follow.
int DevctlDiseqc(KORVAN::CONTROL::CVylControl& vyl, int argc, char** argv);
