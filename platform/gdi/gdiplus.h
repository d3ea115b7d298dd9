// The GDI+ subset in one include.
#pragma once

#include "platform/gdi/gdiplus_graphics.h"
#include "platform/gdi/gdiplus_image.h"
#include "platform/gdi/gdiplus_types.h"
