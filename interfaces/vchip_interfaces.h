// What other modules see of the V-Chip decoder: its class identifiers and IZelkVChipDecoder.
// Header only: callers reach the filter through the COM layer, never by linking it.
#pragma once

#include "interfaces/maker_filter_interfaces.h"
#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_VChipDecoder, 0xE4235CF8, 0x4E8E, 0x497B, 0x91, 0xD6, 0x06, 0x84, 0x79, 0x01, 0x50, 0x2B);
DEFINE_GUID(CLSID_VChipDecoderProp, 0x9AAFAA17, 0x01D3, 0x4064, 0x8D, 0x98, 0x1D, 0xED, 0xA4, 0x50, 0x15, 0x80);

// IZelkVChipDecoder (rating reset, query and callback) is declared from the one table of
// maker_filter_interfaces.h.
