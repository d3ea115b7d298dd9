// The mixing renderers' own interfaces (VMR-7 and VMR-9): the aspect-ratio controls (whether the
// picture keeps its shape inside the destination rectangle or fills it), the stream configuration
// and VMR-9's process amplifier.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"
#include "platform/dshow/core/uuids.h"

DS_GUID(IID_IVMRAspectRatioControl, 0xEDE80B5C, 0xBAD6, 0x4623, 0xB5, 0x37, 0x65, 0x58, 0x6C, 0x9F, 0x8D, 0xFD);
DS_GUID(IID_IVMRAspectRatioControl9, 0x00D96C29, 0xBBDE, 0x4EFC, 0x99, 0x01, 0xBB, 0x50, 0x36, 0x39, 0x21, 0x46);

enum VMR_ASPECT_RATIO_MODE { VMR_ARMODE_NONE = 0, VMR_ARMODE_LETTER_BOX = 1 };

struct IVMRAspectRatioControl : IUnknown {
  virtual HRESULT GetAspectRatioMode(DWORD* lpdwARMode) = 0;
  virtual HRESULT SetAspectRatioMode(DWORD dwARMode) = 0;

 protected:
  ~IVMRAspectRatioControl() = default;
};
COM_INTERFACE(IVMRAspectRatioControl, IID_IVMRAspectRatioControl);

// The same two slots under VMR-9's identifier.
struct IVMRAspectRatioControl9 : IUnknown {
  virtual HRESULT GetAspectRatioMode(DWORD* lpdwARMode) = 0;
  virtual HRESULT SetAspectRatioMode(DWORD dwARMode) = 0;

 protected:
  ~IVMRAspectRatioControl9() = default;
};
COM_INTERFACE(IVMRAspectRatioControl9, IID_IVMRAspectRatioControl9);

DS_GUID(IID_IVMRFilterConfig, 0x9E5530C5, 0x7034, 0x48B4, 0xBB, 0x46, 0x0B, 0x8A, 0x6E, 0xFC, 0x8E, 0x36);
DS_GUID(IID_IVMRFilterConfig9, 0x5A804648, 0x4F66, 0x4867, 0x9C, 0x43, 0x4F, 0x5C, 0x82, 0x2C, 0xF1, 0xB8);
DS_GUID(IID_IVMRMixerControl9, 0x1A777EAA, 0x47C8, 0x4930, 0xB2, 0xC9, 0x8F, 0xEE, 0x1C, 0x1B, 0x0F, 0x3B);

// Streams are counted with the main one: 1 to 4; set before the input pins connect.
// VMR-7's stream configuration; the compositor and rendering preferences are the renderer's own.
struct IVMRFilterConfig : IUnknown {
  virtual HRESULT SetImageCompositor(IUnknown* lpVMRImgCompositor) = 0;
  virtual HRESULT SetNumberOfStreams(DWORD dwMaxStreams) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* pdwMaxStreams) = 0;
  virtual HRESULT SetRenderingPrefs(DWORD dwRenderFlags) = 0;
  virtual HRESULT GetRenderingPrefs(DWORD* pdwRenderFlags) = 0;
  virtual HRESULT SetRenderingMode(DWORD Mode) = 0;
  virtual HRESULT GetRenderingMode(DWORD* pMode) = 0;

 protected:
  ~IVMRFilterConfig() = default;
};
COM_INTERFACE(IVMRFilterConfig, IID_IVMRFilterConfig);

// The same slots under VMR-9's identifier.
struct IVMRFilterConfig9 : IUnknown {
  virtual HRESULT SetImageCompositor(IUnknown* lpVMRImgCompositor) = 0;
  virtual HRESULT SetNumberOfStreams(DWORD dwMaxStreams) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* pdwMaxStreams) = 0;
  virtual HRESULT SetRenderingPrefs(DWORD dwRenderFlags) = 0;
  virtual HRESULT GetRenderingPrefs(DWORD* pdwRenderFlags) = 0;
  virtual HRESULT SetRenderingMode(DWORD Mode) = 0;
  virtual HRESULT GetRenderingMode(DWORD* pMode) = 0;

 protected:
  ~IVMRFilterConfig9() = default;
};
COM_INTERFACE(IVMRFilterConfig9, IID_IVMRFilterConfig9);

// Rendering modes: windowed is the one there is.
enum { VMRMode_Windowed = 1, VMRMode_Windowless = 2, VMRMode_Renderless = 4 };

enum VMR9ProcAmpControlFlags {
  ProcAmpControl9_Brightness = 0x1,
  ProcAmpControl9_Contrast = 0x2,
  ProcAmpControl9_Hue = 0x4,
  ProcAmpControl9_Saturation = 0x8,
  ProcAmpControl9_Mask = 0xF
};

struct VMR9ProcAmpControl {
  DWORD dwSize;   // 24
  DWORD dwFlags;  // which values to set (or were read)
  float Brightness;
  float Contrast;
  float Hue;
  float Saturation;
};
static_assert(sizeof(VMR9ProcAmpControl) == 24);

struct VMR9ProcAmpControlRange {
  DWORD dwSize;      // 24
  DWORD dwProperty;  // one ProcAmpControl9_ flag
  float MinValue;
  float MaxValue;
  float DefaultValue;
  float StepSize;
};
static_assert(sizeof(VMR9ProcAmpControlRange) == 24);

// VMR-9's mixer: the process amplifier of stream 0 (brightness, contrast, hue, saturation).
struct IVMRMixerControl9 : IUnknown {
  virtual HRESULT SetProcAmpControl(DWORD dwStreamID, VMR9ProcAmpControl* lpClrControl) = 0;
  virtual HRESULT GetProcAmpControl(DWORD dwStreamID, VMR9ProcAmpControl* lpClrControl) = 0;
  virtual HRESULT GetProcAmpControlRange(DWORD dwStreamID, VMR9ProcAmpControlRange* lpClrControl) = 0;

 protected:
  ~IVMRMixerControl9() = default;
};
COM_INTERFACE(IVMRMixerControl9, IID_IVMRMixerControl9);

CORVEXA_EXPORT_END
