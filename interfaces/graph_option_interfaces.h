// The graph objects' optional faces the device asks for one call each: DVB subtitles, MHEG-5 and
// AC-3 (digital and playback objects), the video decoder's statistics (digital object), picture quality (analog object), the EVR of a sub-program
// chain, and two
// that no graph object of this system answers (RDS, the extended DXVA mode). Header only; each
// interface is generated from its slot table (operations after IUnknown).
#pragma once

#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

DEFINE_GUID(IID_IDVBSubtitleControl, 0x18E906E6, 0x7DFB, 0x44CA, 0xB1, 0x41, 0x2D, 0x7A, 0x56, 0x01, 0xBE, 0x5E);
DEFINE_GUID(IID_IMHEGControl, 0x25189391, 0xADF6, 0x49EC, 0xB1, 0xD6, 0x66, 0xE4, 0x41, 0xE4, 0x0B, 0x40);
DEFINE_GUID(IID_IAnalogVideoQualityControl, 0xBEF74F33, 0x409B, 0x484F, 0x92, 0xBD, 0x75, 0x07, 0x69, 0x19, 0xAA, 0x8D);
DEFINE_GUID(IID_IDTVSubProgramEVRCtrl, 0x99966B26, 0xC1CF, 0x4B4D, 0xBD, 0x42, 0x7C, 0x4F, 0x4D, 0x12, 0xC3, 0xFC);
DEFINE_GUID(IID_IRdsControl, 0x8C38ACEF, 0x36D6, 0x4575, 0xAA, 0x22, 0x57, 0x27, 0x9A, 0x1B, 0xC5, 0xDA);
DEFINE_GUID(IID_IDXVAModeEx, 0x84A429B1, 0x7946, 0x408D, 0x8F, 0xDC, 0x1C, 0x27, 0xB5, 0xE1, 0x91, 0x6D);
DEFINE_GUID(IID_IAC3AudioCfg, 0x7191072F, 0xDE81, 0x464B, 0xAF, 0x51, 0x27, 0xBC, 0x34, 0x1D, 0x6A, 0x52);
DEFINE_GUID(IID_IGetStatsData, 0x5A4A753E, 0x3235, 0x426A, 0xA1, 0x14, 0xD7, 0x02, 0x9C, 0x57, 0x75, 0x3B);

// Slots 3 to 9; a page is one subtitle stream of the program, named by 4 language bytes.
#define CORVEXA_IDVBSUBTITLECONTROL_SLOTS(X)            \
  X(IsDVBSubtitleSupported, (LONG * supported))         \
  X(IsDVBSubtitleEnable, (LONG * enabled))              \
  X(EnableDVBSubtitle, (LONG enable))                   \
  X(SetDVBSubtitlePage, (ULONG index))                  \
  X(GetDVBSubtitleCurrentPage, (LONG * index))          \
  X(GetDVBSubtitlePageCount, (LONG * count))            \
  X(GetDVBSubtitlePage, (ULONG index, BYTE * language))

// Slots 3 to 11.
#define CORVEXA_IMHEGCONTROL_SLOTS(X)              \
  X(IsSupportMHEG5, (LONG * supported))            \
  X(IsMHEG5Enable, (LONG * enabled))               \
  X(EnableMHEG5, (LONG enable))                    \
  X(MHEGOptionA, (LONG a, LONG b, LONG c))         \
  X(MHEGOptionB, (LONG a))                         \
  X(MHEGOptionC, (LONG a))                         \
  X(SetMHEGPMTPID, (LONG pid))                     \
  X(GetMHEGStatus, (LONG * status))                \
  X(MHEGOptionD, (LONG a, LONG b))

// Slots 3 to 8.
#define CORVEXA_IANALOGVIDEOQUALITYCONTROL_SLOTS(X) \
  X(IsNoiseReductionSupported, (LONG * supported))  \
  X(IsNoiseReductionEnable, (LONG * enabled))       \
  X(EnableNoiseReduction, (LONG on))                \
  X(IsDeinterlaceSupported, (LONG * supported))     \
  X(IsDeinterlaceEnable, (LONG * enabled))          \
  X(EnableDeinterlace, (LONG on))

// Slots 3 to 8: the EVR operations of one sub-program chain, by its index.
#define CORVEXA_IDTVSUBPROGRAMEVRCTRL_SLOTS(X)                \
  X(Is1TMPEvr, (LONG index, INT * active))                    \
  X(EvrRepaint1TMPVideo, (LONG index))                        \
  X(EvrSet1TMPFullScreen, (LONG index, BOOL fullScreen))      \
  X(EvrGet1TMPFullScreen, (LONG index, BOOL * fullScreen))    \
  X(EvrSet1TMPNonLinerStretch, (LONG index, BOOL stretch))    \
  X(EvrGet1TMPNonLinerStretch, (LONG index, BOOL * stretch))

// Slots 3 to 7.
#define CORVEXA_IRDSCONTROL_SLOTS(X)                  \
  X(IsRdsSupported, (LONG * supported))               \
  X(IsRdsAvailable, (LONG * available))               \
  X(SetNotifyRdsEvent, (HWND window, UINT message))   \
  X(ActiveRds, (LONG on))                             \
  X(IsRdsActive, (LONG * active))

// Slot 4; slot 3 is not called.
#define CORVEXA_IDXVAMODEEX_SLOTS(X) \
  X(DXVAModeExReserved0, ())         \
  X(GetDXVAModeEx, (LONG * mode))

// Slot 3: whether the maker's audio decoder plays AC-3 (taken at the next graph build).
#define CORVEXA_IAC3AUDIOCFG_SLOTS(X) X(EnableAC3Support, (BOOL enable))

// Slot 3: the video decoder's 32-byte statistics record (filled in and handed back); slots 4 to
// 7 take one pointer each and are not answered.
#define CORVEXA_IGETSTATSDATA_SLOTS(X) \
  X(GetStatsData, (BYTE * record))     \
  X(GetStatsReserved4, (void* data))   \
  X(GetStatsReserved5, (void* data))   \
  X(GetStatsReserved6, (void* data))   \
  X(GetStatsReserved7, (void* data))

#define CORVEXA_OPTION_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
#define CORVEXA_OPTION_DECLARE_INTERFACE(Interface, slots) \
  struct Interface : IUnknown {                            \
    slots(CORVEXA_OPTION_DECLARE_SLOT)                     \
                                                           \
   protected:                                              \
    ~Interface() = default;                                \
  };                                                       \
  COM_INTERFACE(Interface, IID_##Interface);

CORVEXA_OPTION_DECLARE_INTERFACE(IDVBSubtitleControl, CORVEXA_IDVBSUBTITLECONTROL_SLOTS)
CORVEXA_OPTION_DECLARE_INTERFACE(IMHEGControl, CORVEXA_IMHEGCONTROL_SLOTS)
CORVEXA_OPTION_DECLARE_INTERFACE(IAnalogVideoQualityControl, CORVEXA_IANALOGVIDEOQUALITYCONTROL_SLOTS)
CORVEXA_OPTION_DECLARE_INTERFACE(IDTVSubProgramEVRCtrl, CORVEXA_IDTVSUBPROGRAMEVRCTRL_SLOTS)
CORVEXA_OPTION_DECLARE_INTERFACE(IRdsControl, CORVEXA_IRDSCONTROL_SLOTS)
CORVEXA_OPTION_DECLARE_INTERFACE(IDXVAModeEx, CORVEXA_IDXVAMODEEX_SLOTS)
CORVEXA_OPTION_DECLARE_INTERFACE(IAC3AudioCfg, CORVEXA_IAC3AUDIOCFG_SLOTS)
CORVEXA_OPTION_DECLARE_INTERFACE(IGetStatsData, CORVEXA_IGETSTATSDATA_SLOTS)

#undef CORVEXA_OPTION_DECLARE_INTERFACE
#undef CORVEXA_OPTION_DECLARE_SLOT
