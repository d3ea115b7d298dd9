// What the player sees of the graph library Q410Graph: its one creatable class, the identifiers
// that choose the analog or the digital graph object, and the three interfaces both objects
// answer. Header only: the player reaches the library through the COM layer, never by linking it.
#pragma once

#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_Q410Graph, 0x81EF8573, 0x23C3, 0x447B, 0x82, 0x01, 0xD8, 0x12, 0x06, 0x0F, 0x7C, 0x8D);

// Asking the class for one of these (or IID_IUnknown) makes the analog object...
DEFINE_GUID(IID_ISubAnalogGraph, 0xA0AD3F0B, 0xCCCA, 0x44DE, 0x86, 0xD5, 0x58, 0xB6, 0x3B, 0xD7, 0xDC, 0x21);
DEFINE_GUID(IID_ISubAnalogGraph2, 0xA0AD3F0B, 0xCCCA, 0x44DE, 0x86, 0xD5, 0x58, 0xB6, 0x3B, 0xD7, 0xDC, 0x22);
// ...and one of these the digital object.
DEFINE_GUID(IID_ISubDigitalGraph, 0xDA4924E5, 0x793B, 0x46B6, 0x95, 0xEC, 0x15, 0xAB, 0x7E, 0x39, 0x86, 0x40);
DEFINE_GUID(IID_ISubDigitalGraph2, 0xDA4924E5, 0x793B, 0x46B6, 0x95, 0xEC, 0x15, 0xAB, 0x7E, 0x39, 0x86, 0x41);

DEFINE_GUID(IID_IBaseGraph, 0x20125F6D, 0xC559, 0x4E35, 0x91, 0x68, 0x01, 0x32, 0x50, 0xAD, 0x9D, 0x78);
DEFINE_GUID(IID_IBaseVideoCtrl, 0x4A324573, 0x57C2, 0x47B6, 0x97, 0xF1, 0xE4, 0x41, 0x13, 0x1C, 0x45, 0x96);
DEFINE_GUID(IID_IBaseEVRControl, 0x18B24067, 0x3FBD, 0x4C9D, 0xAC, 0xAA, 0x02, 0xD5, 0xA1, 0xD3, 0x5D, 0x1A);

// Each table lists the operations in slot order after the three IUnknown slots; the interface is
// generated from it, so caller and object cannot disagree on a slot.
#define CORVEXA_IBASEGRAPH_SLOTS(X)                                   \
  X(Run, ())                                                          \
  X(Pause, ())                                                        \
  X(Stop, ())                                                         \
  X(SetNotifyWindow, (HWND window, UINT message))                     \
  X(GetNotifyEvent, (LONG * eventCode, LONG_PTR * param1, LONG_PTR * param2)) \
  X(SetParentWindow, (HWND window, BOOL visible, DWORD windowStyle))  \
  X(GetVideoWindow, (HWND * window))                                  \
  X(SetVideoRect, (LONG left, LONG top, LONG right, LONG bottom))     \
  X(GetVideoRect, (RECT * rect))                                      \
  X(GetVolume, (LONG * volume))                                       \
  X(SetVolume, (LONG volume))                                         \
  X(GetBalance, (LONG * balance))                                     \
  X(SetBalance, (LONG balance))                                       \
  X(GetDuration, (double* seconds))                                   \
  X(GetCurrentPosition, (double* seconds))                            \
  X(SetCurrentPosition, (double seconds))                             \
  X(SetRate, (double rate))                                           \
  X(GetRate, (double* rate))

#define CORVEXA_IBASEVIDEOCTRL_SLOTS(X)                                   \
  X(SetDefaultDestPosition, ())                                           \
  X(GetSourcePosition, (RECT * rect))                                     \
  X(SetDestPosition, (LONG left, LONG top, LONG right, LONG bottom))      \
  X(GetDestPosition, (RECT * rect))

#define CORVEXA_IBASEEVRCONTROL_SLOTS(X) \
  X(IsEVRActive, (BOOL * active))        \
  X(EVRRepaintVideo, ())                 \
  X(EVRSetFullScreen, (BOOL fullScreen)) \
  X(EVRGetFullScreen, (BOOL * fullScreen)) \
  X(EVRSetNonLinerStretch, (BOOL stretch)) \
  X(EVRGetNonLinerStretch, (BOOL * stretch))

#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;

struct IBaseGraph : IUnknown {
  CORVEXA_IBASEGRAPH_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IBaseGraph() = default;
};
COM_INTERFACE(IBaseGraph, IID_IBaseGraph);

struct IBaseVideoCtrl : IUnknown {
  CORVEXA_IBASEVIDEOCTRL_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IBaseVideoCtrl() = default;
};
COM_INTERFACE(IBaseVideoCtrl, IID_IBaseVideoCtrl);

struct IBaseEVRControl : IUnknown {
  CORVEXA_IBASEEVRCONTROL_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IBaseEVRControl() = default;
};
COM_INTERFACE(IBaseEVRControl, IID_IBaseEVRControl);

#undef CORVEXA_DECLARE_SLOT
