// The graph objects' filter information and picture and sound controls the host drives:
// IGraphFilterInfo (the graph's filter names and their pages), IAtvAudioRenderCfg,
// IDeinterlaceCtrl, IVideoEnhancementCtrl and IZoomingSetting. Header only; each interface is
// generated from its slot table.
#pragma once

#include "interfaces/maker_filter_records.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

DEFINE_GUID(IID_IGraphFilterInfo, 0x2B27B75A, 0x958E, 0x4717, 0x90, 0xA4, 0x61, 0xF1, 0x13, 0xF8, 0x8C, 0xBF);
DEFINE_GUID(IID_IAtvAudioRenderCfg, 0x5AFE3015, 0x3CC5, 0x4BC2, 0xA8, 0x0B, 0xB5, 0x82, 0xD6, 0xCB, 0x97, 0x64);
DEFINE_GUID(IID_IDeinterlaceCtrl, 0xCBAB5BFD, 0x797A, 0x4414, 0xBB, 0x57, 0xC4, 0x2E, 0x66, 0x7A, 0x5E, 0x04);
DEFINE_GUID(IID_IVideoEnhancementCtrl, 0x3AB033E5, 0x70F1, 0x40C0, 0xA2, 0x77, 0xFE, 0xC3, 0x86, 0x50, 0xA1, 0xB4);
DEFINE_GUID(IID_IZoomingSetting, 0x5BFDB651, 0x3BDA, 0x4FC9, 0x91, 0x22, 0xF8, 0xA2, 0xFD, 0x32, 0x6D, 0xFC);

// Slots 3 to 5; names are 8-bit (UTF-8 here), buffers 128 bytes.
#define CORVEXA_IGRAPHFILTERINFO_SLOTS(X)              \
  X(GetFilterCount, (LONG * count))                    \
  X(GetGraphFilterName, (LONG index, char* name))      \
  X(ShowFilterPropertyPage, (const char* name, HWND owner))
// Slot 3.
#define CORVEXA_IATVAUDIORENDERCFG_SLOTS(X) X(SetAudioRender, (LONG audioRenderMode))
// Slots 3 to 5.
#define CORVEXA_IDEINTERLACECTRL_SLOTS(X)          \
  X(IsDeinterlaceAvailable, (LONG * modes))        \
  X(SetDeinterlaceMode, (LONG mode))               \
  X(GetDeinterlaceMode, (LONG * mode))
// Slots 3 to 7.
#define CORVEXA_IVIDEOENHANCEMENTCTRL_SLOTS(X)                \
  X(IsVideoEnhancementAvailable, (LONG * available))          \
  X(SetVideoEnhancementValue, (LONG type, LONG * level))      \
  X(GetVideoEnhancementValue, (LONG * type, LONG * level))    \
  X(SetVideoEnhancementMode, (LONG mode))                     \
  X(GetVideoEnhancementMode, (LONG * mode))
// Slots 3 to 7; the zoom record is the Zooming filter's (mode, data size, data).
#define CORVEXA_IZOOMINGSETTING_SLOTS(X)             \
  X(SetZoomingFuncEnable, (BOOL enable))             \
  X(IsZoomingFuncAvailable, (LONG * available))      \
  X(GetZoomingCapability, (LONG * caps))             \
  X(SetZoomingParam, (ZoomParam * param))            \
  X(GetZoomingParam, (ZoomParam * param))

#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
#define CORVEXA_DECLARE_INTERFACE(Interface, slots) \
  struct Interface : IUnknown {                     \
    slots(CORVEXA_DECLARE_SLOT)                     \
                                                    \
   protected:                                       \
    ~Interface() = default;                         \
  };                                                \
  COM_INTERFACE(Interface, IID_##Interface);

CORVEXA_DECLARE_INTERFACE(IGraphFilterInfo, CORVEXA_IGRAPHFILTERINFO_SLOTS)
CORVEXA_DECLARE_INTERFACE(IAtvAudioRenderCfg, CORVEXA_IATVAUDIORENDERCFG_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDeinterlaceCtrl, CORVEXA_IDEINTERLACECTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IVideoEnhancementCtrl, CORVEXA_IVIDEOENHANCEMENTCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IZoomingSetting, CORVEXA_IZOOMINGSETTING_SLOTS)

#undef CORVEXA_DECLARE_INTERFACE
#undef CORVEXA_DECLARE_SLOT
