/*
 * Answers the overlay mixer's settings for one pin. Position, order, aspect mode and colour
 * controls are passed to the renderer; the colour key, blending value and transparency are kept
 * here and read back. Stream 0 is the main picture and follows other rules than the overlay
 * streams. Where a setting goes to the renderer and is also kept here, the kept copy changes only
 * after the renderer has accepted it.
 */
#include "platform/dshow/render/cmixerpinconfig.h"

#include <cmath>

#include "platform/dshow/render/cvideorenderer.h"

namespace {

constexpr DWORD kWhole = 10000;  // relative positions are in hundredths of a percent
// The key the owner paints where the picture shows: a dark magenta no picture is likely to hold.
constexpr COLORREF kDefaultKey = RGB(16, 0, 16);

}  // namespace

// Neither pointer is given a reference here, so the object must not outlive the pin or the
// renderer.
CMixerPinConfig::CMixerPinConfig(CVideoRenderer* renderer, IPin* pin, int stream)
    : m_renderer(renderer), m_pin(pin), m_stream(stream), m_key{CK_RGB, 0, kDefaultKey, kDefaultKey} {}

// Identity and lifetime are the pin's: a query here leads to the pin's interfaces, and AddRef and
// Release count on the pin, not on this object.
HRESULT CMixerPinConfig::QueryInterface(REFIID riid, void** ppv) { return m_pin->QueryInterface(riid, ppv); }
ULONG CMixerPinConfig::AddRef() { return m_pin->AddRef(); }
ULONG CMixerPinConfig::Release() { return m_pin->Release(); }

HRESULT CMixerPinConfig::SetRelativePosition(DWORD left, DWORD top, DWORD right, DWORD bottom) {
  // Empty and inverted rectangles are refused, as is an edge beyond 10000; the values are
  // unsigned, so zero needs no test.
  if (left >= right || top >= bottom || right > kWhole || bottom > kWhole) return E_INVALIDARG;
  if (m_stream > 0) {
    // An overlay at 2500, 5000, 7500, 10000 becomes 0.25, 0.5, 0.75, 1: the lower middle of the
    // picture.
    MFVideoNormalizedRect rect{left / 10000.0f, top / 10000.0f, right / 10000.0f, bottom / 10000.0f};
    HRESULT hr = m_renderer->SetStreamRect(static_cast<DWORD>(m_stream), rect);
    if (FAILED(hr)) return hr;
  } else if (left != 0 || top != 0 || right != kWhole || bottom != kWhole) {
    return E_INVALIDARG;  // the main picture fills the output
  }
  m_position[0] = left;
  m_position[1] = top;
  m_position[2] = right;
  m_position[3] = bottom;
  return S_OK;
}

HRESULT CMixerPinConfig::GetRelativePosition(DWORD* left, DWORD* top, DWORD* right, DWORD* bottom) {
  if (!left || !top || !right || !bottom) return E_POINTER;
  *left = m_position[0];
  *top = m_position[1];
  *right = m_position[2];
  *bottom = m_position[3];
  return S_OK;
}

HRESULT CMixerPinConfig::SetZOrder(DWORD z) { return m_renderer->SetStreamOrder(static_cast<DWORD>(m_stream), z); }
HRESULT CMixerPinConfig::GetZOrder(DWORD* z) { return m_renderer->GetStreamOrder(static_cast<DWORD>(m_stream), z); }

HRESULT CMixerPinConfig::SetColorKey(COLORKEY* key) {
  if (!key) return E_POINTER;
  if (key->KeyType & ~static_cast<DWORD>(CK_INDEXED | CK_RGB)) return E_INVALIDARG;
  m_key = *key;
  return S_OK;
}

// Either pointer may be null, but not both. The colour is the key's high value, which by default
// equals the low one.
HRESULT CMixerPinConfig::GetColorKey(COLORKEY* key, DWORD* colour) {
  if (!key && !colour) return E_POINTER;
  if (key) *key = m_key;
  if (colour) *colour = m_key.HighColorValue;
  return S_OK;
}

HRESULT CMixerPinConfig::SetBlendingParameter(DWORD value) {
  if (value > 255) return E_INVALIDARG;
  m_blending = value;
  return S_OK;
}

HRESULT CMixerPinConfig::GetBlendingParameter(DWORD* value) {
  if (!value) return E_POINTER;
  *value = m_blending;
  return S_OK;
}

HRESULT CMixerPinConfig::SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode) {
  if (mode < AM_ARMODE_STRETCHED || mode > AM_ARMODE_STRETCHED_AS_PRIMARY) return E_INVALIDARG;
  if (m_stream == 0) {
    // Only letterboxing and stretching reach the picture; cropping stretches.
    HRESULT hr = m_renderer->SetAspectRatioMode(mode == AM_ARMODE_LETTER_BOX ? VMR_ARMODE_LETTER_BOX : VMR_ARMODE_NONE);
    if (FAILED(hr)) return hr;
  }
  // Keeps the mode as asked, so a crop mode reads back as crop although the main picture is
  // stretched.
  m_aspect = mode;
  return S_OK;
}

HRESULT CMixerPinConfig::GetAspectRatioMode(AM_ASPECT_RATIO_MODE* mode) {
  if (!mode) return E_POINTER;
  *mode = m_aspect;
  return S_OK;
}

HRESULT CMixerPinConfig::SetStreamTransparent(BOOL transparent) {
  m_transparent = transparent ? TRUE : FALSE;
  return S_OK;
}

HRESULT CMixerPinConfig::GetStreamTransparent(BOOL* transparent) {
  if (!transparent) return E_POINTER;
  *transparent = m_transparent;
  return S_OK;
}

HRESULT CMixerPinConfig::SetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) {
  if (!controls) return E_POINTER;
  if (controls->dwSize != sizeof(DDCOLORCONTROL)) return E_INVALIDARG;
  if (m_stream != 0) return E_NOTIMPL;  // overlay streams are pictures, not video
  // Only flagged fields are tested, and all of them before anything changes, so a call with one
  // bad value has no effect.
  const DWORD f = controls->dwFlags;
  if (((f & DDCOLOR_BRIGHTNESS) && (controls->lBrightness < 0 || controls->lBrightness > 10000)) ||
      ((f & DDCOLOR_CONTRAST) && (controls->lContrast < 0 || controls->lContrast > 20000)) ||
      ((f & DDCOLOR_HUE) && (controls->lHue < -180 || controls->lHue > 180)) ||
      ((f & DDCOLOR_SATURATION) && (controls->lSaturation < 0 || controls->lSaturation > 20000)))
    return E_INVALIDARG;
  // Starting from the current values leaves unflagged controls as they are. A brightness of 1250
  // becomes 5 and a contrast of 15000 becomes 1.5.
  CVideoRenderer::ProcAmp amp = m_renderer->GetProcAmp();
  // Black level 750 is no change; 100 units are one step of the mixing renderers' brightness.
  if (f & DDCOLOR_BRIGHTNESS) amp.brightness = static_cast<float>(controls->lBrightness - 750) / 100.0f;
  if (f & DDCOLOR_CONTRAST) amp.contrast = static_cast<float>(controls->lContrast) / 10000.0f;
  if (f & DDCOLOR_HUE) amp.hue = static_cast<float>(controls->lHue);
  if (f & DDCOLOR_SATURATION) amp.saturation = static_cast<float>(controls->lSaturation) / 10000.0f;
  m_renderer->SetProcAmp(amp);
  return S_OK;
}

HRESULT CMixerPinConfig::GetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) {
  if (!controls) return E_POINTER;
  if (controls->dwSize != sizeof(DDCOLORCONTROL)) return E_INVALIDARG;
  if (m_stream != 0) return E_NOTIMPL;
  CVideoRenderer::ProcAmp amp = m_renderer->GetProcAmp();
  controls->dwFlags = DDCOLOR_BRIGHTNESS | DDCOLOR_CONTRAST | DDCOLOR_HUE | DDCOLOR_SATURATION;
  // Undoes the setter's scaling: 5 gives 500 + 750 = 1250. Rounding matters because a float
  // product can land just below the whole number, which a plain cast would cut down by one.
  controls->lBrightness = static_cast<LONG>(std::lround(amp.brightness * 100.0f)) + 750;
  controls->lContrast = static_cast<LONG>(std::lround(amp.contrast * 10000.0f));
  controls->lHue = static_cast<LONG>(std::lround(amp.hue));
  controls->lSaturation = static_cast<LONG>(std::lround(amp.saturation * 10000.0f));
  return S_OK;
}
