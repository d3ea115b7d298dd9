// IAMVideoProcAmp: a picture's brightness, contrast, hue, saturation and the other amplifier
// settings, as capture devices and decoders offer them. Slot order as the platform has it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"
#include "platform/dshow/core/uuids.h"

DS_GUID(IID_IAMVideoProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);

enum VideoProcAmpProperty {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast,
  VideoProcAmp_Hue,
  VideoProcAmp_Saturation,
  VideoProcAmp_Sharpness,
  VideoProcAmp_Gamma,
  VideoProcAmp_ColorEnable,
  VideoProcAmp_WhiteBalance,
  VideoProcAmp_BacklightCompensation,
  VideoProcAmp_Gain
};

enum VideoProcAmpFlags { VideoProcAmp_Flags_Auto = 0x0001, VideoProcAmp_Flags_Manual = 0x0002 };

// A property the object does not have (HRESULT_FROM_WIN32(ERROR_NOT_FOUND)).
#define E_PROP_ID_UNSUPPORTED static_cast<HRESULT>(0x80070490u)

struct IAMVideoProcAmp : IUnknown {
  virtual HRESULT GetRange(LONG Property, LONG* pMin, LONG* pMax, LONG* pSteppingDelta, LONG* pDefault,
                           LONG* pCapsFlags) = 0;
  virtual HRESULT Set(LONG Property, LONG lValue, LONG Flags) = 0;
  virtual HRESULT Get(LONG Property, LONG* lValue, LONG* Flags) = 0;

 protected:
  ~IAMVideoProcAmp() = default;
};
COM_INTERFACE(IAMVideoProcAmp, IID_IAMVideoProcAmp);

CORVEXA_EXPORT_END
