// The mixing renderers' aspect-ratio controls (VMR-7 and VMR-9): whether the picture keeps its
// shape inside the destination rectangle (letterbox) or fills it.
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

CORVEXA_EXPORT_END
