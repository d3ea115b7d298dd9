// What other modules see of the V-Chip decoder: its class identifiers and IZelkVChipDecoder.
// Header only: callers reach the filter through the COM layer, never by linking it.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_VChipDecoder, 0xE4235CF8, 0x4E8E, 0x497B, 0x91, 0xD6, 0x06, 0x84, 0x79, 0x01, 0x50, 0x2B);
DEFINE_GUID(CLSID_VChipDecoderProp, 0x9AAFAA17, 0x01D3, 0x4064, 0x8D, 0x98, 0x1D, 0xED, 0xA4, 0x50, 0x15, 0x80);
DEFINE_GUID(IID_IZelkVChipDecoder, 0x4E4DAC04, 0xD316, 0x4B4E, 0xAD, 0x68, 0x2B, 0xB4, 0x11, 0x0C, 0xF2, 0x81);

// Receives each change of the decoded rating. The pointers point at the filter's own fields and
// are valid only during the call, which runs on the streaming thread under the filter lock.
// The result is ignored.
using RatingCallback = INT (*)(INT* system, INT* level, INT* attributes, void* context);

struct IZelkVChipDecoder : IUnknown {
  // Back to 255, 255, 0 and a restarted XDS decoder. Calls no callback.
  virtual HRESULT ResetRating() = 0;
  // The last reported rating; 255, 255, 0 while none is known.
  virtual HRESULT GetRating(INT* system, INT* level, INT* attributes) = 0;
  // One registration; a later one replaces it, a null function turns it off.
  virtual HRESULT SetRatingCallback(RatingCallback callback, void* context) = 0;

 protected:
  ~IZelkVChipDecoder() = default;
};
COM_INTERFACE(IZelkVChipDecoder, IID_IZelkVChipDecoder);
