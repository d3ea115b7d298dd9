// The DVD navigator's two interfaces as the pages and the main window call them: where playback
// is and what the disc holds (IDvdInfo2), and the commands that move it (IDvdControl2). The
// device's DVD graph supplies them; the video window keeps them while a DVD plays.
#pragma once

#include "platform/dshow/core/dvd_interfaces.h"
