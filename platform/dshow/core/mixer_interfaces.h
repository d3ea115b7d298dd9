// The Overlay Mixer's per-input-pin configuration: where the stream lies in the output (in
// hundredths of a percent), its order, the colour key, blending, aspect-ratio mode, and
// (IMixerPinConfig2) the overlay surface's colour controls.
#pragma once

#include "platform/win32/export.h"
// Declares how one input pin of the mixer is configured, together with the colour key and colour
// control records that its calls exchange. The settings come in Set and Get pairs, and the second
// interface extends the first with the controls of the overlay surface.
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"
#include "platform/dshow/core/uuids.h"
#include "platform/gdi/gdi_types.h"

DS_GUID(IID_IMixerPinConfig, 0x593CDDE1, 0x0759, 0x11D1, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);
DS_GUID(IID_IMixerPinConfig2, 0xEBF47182, 0x8764, 0x11D1, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);

// Index and RGB are separate bits, so KeyType can hold both (0x3).
enum { CK_NOCOLORKEY = 0x0, CK_INDEXED = 0x1, CK_RGB = 0x2 };

struct COLORKEY {
  DWORD KeyType;  // CK_ flags
  DWORD PaletteIndex;
  // The two values bound a range; equal values name a single colour. A COLORREF keeps red in its
  // low byte, so pure red is 0x000000FF.
  COLORREF LowColorValue;
  COLORREF HighColorValue;
};

enum AM_ASPECT_RATIO_MODE { AM_ARMODE_STRETCHED = 0, AM_ARMODE_LETTER_BOX = 1, AM_ARMODE_CROP = 2,
                            AM_ARMODE_STRETCHED_AS_PRIMARY = 3 };

// These bits go into DDCOLORCONTROL::dwFlags and mark which of its fields count: brightness and
// hue together are 0x1 | 0x4 = 0x5.
enum {
  DDCOLOR_BRIGHTNESS = 0x1,
  DDCOLOR_CONTRAST = 0x2,
  DDCOLOR_HUE = 0x4,
  DDCOLOR_SATURATION = 0x8,
  DDCOLOR_SHARPNESS = 0x10,
  DDCOLOR_GAMMA = 0x20,
  DDCOLOR_COLORENABLE = 0x40
};

// Brightness 0..10000 (750 is black at 7.5 IRE), contrast and saturation 0..20000 (10000 is
// unchanged), hue -180..180 degrees.
struct DDCOLORCONTROL {
  DWORD dwSize;  // 40
  DWORD dwFlags;
  LONG lBrightness;
  LONG lContrast;
  LONG lHue;
  LONG lSaturation;
  LONG lSharpness;
  LONG lGamma;
  LONG lColorEnable;
  DWORD dwReserved1;
};
// Ten fields of four bytes; the check fails to compile if LONG or DWORD were wider.
static_assert(sizeof(DDCOLORCONTROL) == 40);

struct IMixerPinConfig : IUnknown {
  // Right and bottom are edges, not sizes: 0, 0, 10000, 10000 fills the output, and 5000, 5000,
  // 10000, 10000 is its lower right quarter.
  virtual HRESULT SetRelativePosition(DWORD dwLeft, DWORD dwTop, DWORD dwRight, DWORD dwBottom) = 0;
  virtual HRESULT GetRelativePosition(DWORD* pdwLeft, DWORD* pdwTop, DWORD* pdwRight, DWORD* pdwBottom) = 0;
  virtual HRESULT SetZOrder(DWORD dwZOrder) = 0;
  virtual HRESULT GetZOrder(DWORD* pdwZOrder) = 0;
  virtual HRESULT SetColorKey(COLORKEY* pColorKey) = 0;
  virtual HRESULT GetColorKey(COLORKEY* pColorKey, DWORD* pColor) = 0;
  virtual HRESULT SetBlendingParameter(DWORD dwBlendingParameter) = 0;
  virtual HRESULT GetBlendingParameter(DWORD* pdwBlendingParameter) = 0;
  virtual HRESULT SetAspectRatioMode(AM_ASPECT_RATIO_MODE amAspectRatioMode) = 0;
  virtual HRESULT GetAspectRatioMode(AM_ASPECT_RATIO_MODE* pamAspectRatioMode) = 0;
  virtual HRESULT SetStreamTransparent(BOOL bStreamTransparent) = 0;
  virtual HRESULT GetStreamTransparent(BOOL* pbStreamTransparent) = 0;

 protected:
  ~IMixerPinConfig() = default;
};
COM_INTERFACE(IMixerPinConfig, IID_IMixerPinConfig);

struct IMixerPinConfig2 : IMixerPinConfig {
  virtual HRESULT SetOverlaySurfaceColorControls(DDCOLORCONTROL* pColorControl) = 0;
  virtual HRESULT GetOverlaySurfaceColorControls(DDCOLORCONTROL* pColorControl) = 0;

 protected:
  ~IMixerPinConfig2() = default;
};
COM_INTERFACE(IMixerPinConfig2, IID_IMixerPinConfig2);

CORVEXA_EXPORT_END
