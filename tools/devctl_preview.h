// devctl's preview start, shared by its commands: the preview state built, given the device's
// default picture values, then set running.
#pragma once

#include "player/device/control/vyl_control.h"

bool StartRunningPreview(KORVAN::CONTROL::CVylControl& vyl, INT card, KORVAN::DEVICE::CommParams params,
                         const RECT* rect = nullptr);
