// CMixerPinConfig: the Overlay Mixer face's IMixerPinConfig2 on one input pin, answered with the
// pin's identity. Position and order place an overlay stream over the picture; the aspect mode and
// the colour controls of the main pin set the renderer's letterbox and process amplifier.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/mixer_interfaces.h"

class CVideoRenderer;
struct IPin;

class CMixerPinConfig : public IMixerPinConfig2 {
 public:
  CMixerPinConfig(CVideoRenderer* renderer, IPin* pin, int stream);
  virtual ~CMixerPinConfig() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT SetRelativePosition(DWORD dwLeft, DWORD dwTop, DWORD dwRight, DWORD dwBottom) override;
  HRESULT GetRelativePosition(DWORD* pdwLeft, DWORD* pdwTop, DWORD* pdwRight, DWORD* pdwBottom) override;
  HRESULT SetZOrder(DWORD dwZOrder) override;
  HRESULT GetZOrder(DWORD* pdwZOrder) override;
  HRESULT SetColorKey(COLORKEY* pColorKey) override;
  HRESULT GetColorKey(COLORKEY* pColorKey, DWORD* pColor) override;
  HRESULT SetBlendingParameter(DWORD dwBlendingParameter) override;
  HRESULT GetBlendingParameter(DWORD* pdwBlendingParameter) override;
  HRESULT SetAspectRatioMode(AM_ASPECT_RATIO_MODE amAspectRatioMode) override;
  HRESULT GetAspectRatioMode(AM_ASPECT_RATIO_MODE* pamAspectRatioMode) override;
  HRESULT SetStreamTransparent(BOOL bStreamTransparent) override;
  HRESULT GetStreamTransparent(BOOL* pbStreamTransparent) override;
  HRESULT SetOverlaySurfaceColorControls(DDCOLORCONTROL* pColorControl) override;
  HRESULT GetOverlaySurfaceColorControls(DDCOLORCONTROL* pColorControl) override;

 private:
  CVideoRenderer* m_renderer;
  IPin* m_pin;
  int m_stream;
  COLORKEY m_key;
  DWORD m_blending = 255;
  BOOL m_transparent = FALSE;
  AM_ASPECT_RATIO_MODE m_aspect = AM_ARMODE_STRETCHED;
  DWORD m_position[4] = {0, 0, 10000, 10000};
};

CORVEXA_EXPORT_END
