// The graph objects' filter information and picture and sound controls the host drives:
// IGraphFilterInfo (the graph's filter names and their pages), IAtvAudioRenderCfg,
// IDeinterlaceCtrl, IVideoEnhancementCtrl, IZoomingSetting, the 3D output (I3dVideoCtrl/2),
// IVideoUpScaling, the plug-in pass-through (IZelkPlugInCtrl/2, IATVPlugInCtrl, IPlugInCallback)
// and IATVStreamCtrl. Header only; each interface is generated from its slot table.
#pragma once

#include "interfaces/maker_filter_records.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// Gives a host typed access to a graph object's picture, sound, 3D output and plug-in controls,
// with no behaviour of its own. Each slot table is a macro that applies X to its methods in vtable
// order; a declaring macro passed as X turns the entries into pure virtuals, and the resulting
// struct is then tied to its IID. The tables stay defined after the header, so other code can run
// its own macro over the same list. Position in a table is the binary contract, so entries must
// not be reordered or removed.
DEFINE_GUID(IID_IGraphFilterInfo, 0x2B27B75A, 0x958E, 0x4717, 0x90, 0xA4, 0x61, 0xF1, 0x13, 0xF8, 0x8C, 0xBF);
DEFINE_GUID(IID_IAtvAudioRenderCfg, 0x5AFE3015, 0x3CC5, 0x4BC2, 0xA8, 0x0B, 0xB5, 0x82, 0xD6, 0xCB, 0x97, 0x64);
DEFINE_GUID(IID_IDeinterlaceCtrl, 0xCBAB5BFD, 0x797A, 0x4414, 0xBB, 0x57, 0xC4, 0x2E, 0x66, 0x7A, 0x5E, 0x04);
DEFINE_GUID(IID_IVideoEnhancementCtrl, 0x3AB033E5, 0x70F1, 0x40C0, 0xA2, 0x77, 0xFE, 0xC3, 0x86, 0x50, 0xA1, 0xB4);
DEFINE_GUID(IID_IZoomingSetting, 0x5BFDB651, 0x3BDA, 0x4FC9, 0x91, 0x22, 0xF8, 0xA2, 0xFD, 0x32, 0x6D, 0xFC);
DEFINE_GUID(IID_I3dVideoCtrl, 0x849CF2FA, 0x5773, 0x4333, 0x85, 0xA2, 0x7A, 0xC0, 0x70, 0x0E, 0xCC, 0xB6);
// Differs from IID_I3dVideoCtrl in the last byte alone (B7 against B6), yet it is a separate
// identity. A caller that needs slots 10 to 12 has to ask for this one, because an I3dVideoCtrl
// pointer promises nothing past slot 9.
DEFINE_GUID(IID_I3dVideoCtrl2, 0x849CF2FA, 0x5773, 0x4333, 0x85, 0xA2, 0x7A, 0xC0, 0x70, 0x0E, 0xCC, 0xB7);
DEFINE_GUID(IID_IVideoUpScaling, 0xF338CD46, 0x4130, 0x4595, 0xB3, 0x21, 0x05, 0xA3, 0xC7, 0xF3, 0x72, 0x42);
DEFINE_GUID(IID_IZelkPlugInCtrl, 0xD40DFE4E, 0x31F5, 0x49A5, 0x91, 0x3A, 0x53, 0xBA, 0x30, 0x87, 0xD5, 0xF0);
DEFINE_GUID(IID_IZelkPlugInCtrl2, 0xE734DA0E, 0x05BB, 0x410B, 0xB4, 0x65, 0xDC, 0x5E, 0x48, 0xD7, 0x18, 0x3B);
DEFINE_GUID(IID_IATVPlugInCtrl, 0x582232F4, 0xE08D, 0x41B6, 0xA8, 0x25, 0x72, 0x88, 0xFF, 0x4F, 0xAB, 0x12);
DEFINE_GUID(IID_IPlugInCallback, 0x723F41BA, 0x4878, 0x409B, 0x86, 0xAC, 0xD9, 0xE1, 0x23, 0x2F, 0x9E, 0x74);
DEFINE_GUID(IID_IATVStreamCtrl, 0xA13C8313, 0x2B23, 0x49B5, 0xA8, 0x52, 0x51, 0x27, 0x11, 0xCE, 0xB8, 0x27);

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

// I3dVideoCtrl slots 3 to 9; I3dVideoCtrl2 adds 10 to 12.
#define CORVEXA_I3DVIDEOCTRL_SLOTS(X)              \
  X(Enable3dPresenter, (BOOL enable))              \
  X(Is3dPresenterEnabled, (BOOL * enabled))        \
  X(Set3dInputFormat, (DWORD inputFormat))         \
  X(Get3dInputFormat, (DWORD * inputFormat))       \
  X(Set3dOutputMode, (DWORD outputMode))           \
  X(Get3dOutputMode, (DWORD * outputMode))         \
  X(GetSupport3DMode, (DWORD * modes))
// Lists the additions alone; the seven older methods arrive by inheritance. An eighth entry in the
// base table would take slot 10 and push Set3dMode to 11, and callers built against the old order
// would reach the wrong method.
#define CORVEXA_I3DVIDEOCTRL2_SLOTS(X)             \
  X(Set3dMode, (DWORD mode))                       \
  X(Get3dMode, (DWORD * mode))                     \
  X(GetAvalible3dMode, (DWORD * modes))
// Slots 3 to 8.
#define CORVEXA_IVIDEOUPSCALING_SLOTS(X)                                                          \
  X(SetVideoScalingEnable, (BOOL enable))                                                         \
  X(GetVideoScalingEnable, (BOOL * enabled))                                                      \
  X(GetSupportedScalingAlg, (DWORD * algorithms))                                                 \
  X(GetGpuCudaLevel, (LONG * level))                                                              \
  X(SetScalingAlg, (DWORD algorithm, LONG width, LONG height, LONG aspectX, LONG aspectY, LONG sharpness)) \
  X(GetScalingAlg, (DWORD * algorithm, LONG * width, LONG * height, LONG * aspectX, LONG * aspectY, LONG * sharpness))
// IZelkPlugInCtrl slots 3 to 14, IZelkPlugInCtrl2 adds 15 to 19. Orders 2 to 17 pass word-sized
// arguments unchanged to the Plug In filter; what they mean is the filter's.
#define CORVEXA_IZELKPLUGINCTRL_SLOTS(X)                                                     \
  X(IsSupportZelkPlugIn, (BOOL * supported))                                                 \
  X(PlugInOp2, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))                                      \
  X(PlugInOp3, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))                                      \
  X(PlugInOp4, (LONG_PTR a1, LONG_PTR a2))                                                   \
  X(PlugInOp5, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3, LONG_PTR a4, LONG_PTR a5, LONG_PTR a6)) \
  X(PlugInOp6, (LONG_PTR a1))                                                                \
  X(PlugInOp7, (LONG_PTR a1, LONG_PTR a2))                                                   \
  X(PlugInOp8, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))                                      \
  X(PlugInOp9, (LONG_PTR a1, LONG_PTR a2))                                                   \
  X(PlugInOp10, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))                                     \
  X(PlugInOp11, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))                                     \
  X(PlugInOp12, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))
// The slot is the order number plus 2 in both tables: PlugInOp2 sits in slot 4, PlugInOp13 in 15,
// PlugInOp17 in 19. NotifyPlugIn holds the place between 13 and 15, slot 16, so moving it would
// break that run. LONG_PTR is as wide as a pointer, so an argument can carry an address uncut in a
// 64-bit build.
#define CORVEXA_IZELKPLUGINCTRL2_SLOTS(X)                                  \
  X(PlugInOp13, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3, LONG_PTR a4))      \
  X(NotifyPlugIn, (LONG_PTR events, LONG_PTR data))                        \
  X(PlugInOp15, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))                   \
  X(PlugInOp16, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))                   \
  X(PlugInOp17, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))
// The host's plug-in callback: two values from the Plug In filter and the host's user data.
using PlugInHostCallback = HRESULT (*)(LONG a, LONG b, void* user);
// Slots 3 and 4.
#define CORVEXA_IATVPLUGINCTRL_SLOTS(X)                              \
  X(SetPlugInParamA, (PlugInHostCallback callback, void* user))     \
  X(SetPlugInParamB, (PlugInHostCallback callback, void* user))
// Slots 3 to 5: the way back from the Plug In filter to the host.
#define CORVEXA_IPLUGINCALLBACK_SLOTS(X)          \
  X(FirePlugInCallback, (LONG a, LONG b))         \
  X(FirePlugInCallback2, (LONG a, LONG b))        \
  X(GetPlugInState, (LONG * state))
// Slots 3 and 4.
#define CORVEXA_IATVSTREAMCTRL_SLOTS(X)     \
  X(SetStreamPause, (BOOL pause))           \
  X(GetStreamPauseState, (BOOL * paused))

// params brings its own parentheses, which keep the commas between parameters from splitting the
// macro argument. X(SetStreamPause, (BOOL pause)) becomes virtual HRESULT SetStreamPause (BOOL
// pause) = 0;
#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// slots is the bare name of a table macro; it expands only inside the body, where the parenthesis
// after it supplies the declaring macro as X. IID_##Interface pastes the id's name, so
// IDeinterlaceCtrl needs IID_IDeinterlaceCtrl defined above. The base is fixed to IUnknown, so an
// interface that extends another cannot be made this way.
#define CORVEXA_DECLARE_INTERFACE(Interface, slots) \
  struct Interface : IUnknown {                     \
    slots(CORVEXA_DECLARE_SLOT)                     \
                                                    \
   protected:                                       \
    ~Interface() = default;                         \
  };                                                \
  COM_INTERFACE(Interface, IID_##Interface);

// The macro supplies the closing semicolon. A table used here must be one that starts at slot 3:
// the I3dVideoCtrl2 additions would compile too, but Set3dMode would land in slot 3 instead of 10.
CORVEXA_DECLARE_INTERFACE(IGraphFilterInfo, CORVEXA_IGRAPHFILTERINFO_SLOTS)
CORVEXA_DECLARE_INTERFACE(IAtvAudioRenderCfg, CORVEXA_IATVAUDIORENDERCFG_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDeinterlaceCtrl, CORVEXA_IDEINTERLACECTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IVideoEnhancementCtrl, CORVEXA_IVIDEOENHANCEMENTCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IZoomingSetting, CORVEXA_IZOOMINGSETTING_SLOTS)
CORVEXA_DECLARE_INTERFACE(IVideoUpScaling, CORVEXA_IVIDEOUPSCALING_SLOTS)
CORVEXA_DECLARE_INTERFACE(IATVPlugInCtrl, CORVEXA_IATVPLUGINCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IPlugInCallback, CORVEXA_IPLUGINCALLBACK_SLOTS)
CORVEXA_DECLARE_INTERFACE(IATVStreamCtrl, CORVEXA_IATVSTREAMCTRL_SLOTS)

struct I3dVideoCtrl : IUnknown {
  CORVEXA_I3DVIDEOCTRL_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  // Protected and not virtual: a holder of the interface pointer cannot delete through it and has
  // to use Release, while an implementing class can still be destroyed. A virtual destructor would
  // add vtable entries and move the slots that I3dVideoCtrl2 appends.
  ~I3dVideoCtrl() = default;
};
COM_INTERFACE(I3dVideoCtrl, IID_I3dVideoCtrl);
// Single inheritance puts the new slots after the old ones in one vtable, so this pointer also
// serves wherever an I3dVideoCtrl pointer is expected.
struct I3dVideoCtrl2 : I3dVideoCtrl {
  CORVEXA_I3DVIDEOCTRL2_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~I3dVideoCtrl2() = default;
};
// The third argument repeats the struct's direct base, so change it together with the base list.
COM_INTERFACE_BASE(I3dVideoCtrl2, IID_I3dVideoCtrl2, I3dVideoCtrl);
struct IZelkPlugInCtrl : IUnknown {
  CORVEXA_IZELKPLUGINCTRL_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IZelkPlugInCtrl() = default;
};
COM_INTERFACE(IZelkPlugInCtrl, IID_IZelkPlugInCtrl);
// An implementation must supply seventeen methods besides IUnknown's, twelve from the base table
// and five from this one, since each slot is pure.
struct IZelkPlugInCtrl2 : IZelkPlugInCtrl {
  CORVEXA_IZELKPLUGINCTRL2_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IZelkPlugInCtrl2() = default;
};
COM_INTERFACE_BASE(IZelkPlugInCtrl2, IID_IZelkPlugInCtrl2, IZelkPlugInCtrl);

#undef CORVEXA_DECLARE_INTERFACE
#undef CORVEXA_DECLARE_SLOT
