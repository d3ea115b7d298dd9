// The digital graph object's own feature interfaces (the analog object does not answer them):
// the playback object's subtitle switches, Windows Media profiles and the filter list, AC-3 and zooming, network
// streaming, the sub-program (multi-view) family, stream mute and the video processing controls,
// with the records they pass. Header only; each interface from its slot table, slots from 3.
// DVB subtitles, MHEG, AC-3 and the sub-program EVR are graph_option_interfaces.h's.
#pragma once

#include <cstddef>

#include "interfaces/graph_option_interfaces.h"
#include "interfaces/maker_filter_records.h"
#include "interfaces/sub_program_records.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// The stream-buffer playback object's subtitle switches.
DEFINE_GUID(IID_ISbeSubtitleControl, 0x94D91CAE, 0x3778, 0x4755, 0x94, 0x60, 0x40, 0x92, 0xCA, 0x65, 0x35, 0xDE);
DEFINE_GUID(IID_IWMFormat, 0xE8C0B4FF, 0x0B40, 0x4B8E, 0xBB, 0x89, 0xE6, 0xD5, 0x02, 0x9E, 0x32, 0xCB);
DEFINE_GUID(IID_IGraphFilterInfo, 0x2B27B75A, 0x958E, 0x4717, 0x90, 0xA4, 0x61, 0xF1, 0x13, 0xF8, 0x8C, 0xBF);
DEFINE_GUID(IID_IZoomingSetting, 0x5BFDB651, 0x3BDA, 0x4FC9, 0x91, 0x22, 0xF8, 0xA2, 0xFD, 0x32, 0x6D, 0xFC);
DEFINE_GUID(IID_INetStreamCtrl, 0x1018C279, 0xF2DC, 0x4E67, 0x9F, 0xB3, 0x1C, 0xAA, 0x37, 0x05, 0x35, 0x37);
DEFINE_GUID(IID_INetStreamingSupportFormat, 0x23E47C62, 0xA514, 0x4655, 0xB0, 0x05, 0xB0, 0x00, 0xFF, 0xAC, 0xE0, 0x5B);
DEFINE_GUID(IID_ISubProgramAudioEffectCtrl, 0xD7E164E3, 0x1E39, 0x4960, 0xBE, 0xD8, 0x9B, 0x59, 0xC3, 0x07, 0x5F, 0xE7);
DEFINE_GUID(IID_IDTVSubProgram, 0x0650CD6F, 0x2667, 0x4A71, 0xB4, 0x15, 0x7B, 0xE2, 0x1D, 0x4E, 0x72, 0x55);
DEFINE_GUID(IID_IDTVSubProgram2, 0x0650CD6F, 0x2667, 0x4A71, 0xB4, 0x15, 0x7B, 0xE2, 0x1D, 0x4E, 0x72, 0x56);
DEFINE_GUID(IID_IDTVSubProgramVideoCtrl, 0x0650CD6F, 0x2667, 0x4A71, 0xB4, 0x15, 0x7B, 0xE2, 0x1D, 0x4E, 0x72, 0x57);
DEFINE_GUID(IID_IDTVStreamCtrl, 0x89FEFC0F, 0x151F, 0x43D1, 0x92, 0x46, 0x60, 0x03, 0x1C, 0x0A, 0x21, 0x18);
DEFINE_GUID(IID_IDtvDeinterlaceCtrl, 0x7EC61BA6, 0xAB05, 0x424B, 0xBB, 0xC2, 0x5E, 0x2D, 0x58, 0x8E, 0x14, 0x18);
DEFINE_GUID(IID_I3dVideoCtrl, 0x849CF2FA, 0x5773, 0x4333, 0x85, 0xA2, 0x7A, 0xC0, 0x70, 0x0E, 0xCC, 0xB6);
DEFINE_GUID(IID_I3dVideoCtrl2, 0x849CF2FA, 0x5773, 0x4333, 0x85, 0xA2, 0x7A, 0xC0, 0x70, 0x0E, 0xCC, 0xB7);
DEFINE_GUID(IID_IVideoUpScaling, 0xF338CD46, 0x4130, 0x4595, 0xB3, 0x21, 0x05, 0xA3, 0xC7, 0xF3, 0x72, 0x42);
DEFINE_GUID(IID_IVideoEnhancementCtrl, 0x3AB033E5, 0x70F1, 0x40C0, 0xA2, 0x77, 0xFE, 0xC3, 0x86, 0x50, 0xA1, 0xB4);
DEFINE_GUID(IID_IVideoEnhancementCtrlEx, 0x3AB033E5, 0x70F1, 0x40C0, 0xA2, 0x77, 0xFE, 0xC3, 0x86, 0x50, 0xA1, 0xB5);

// One Windows Media system profile, as IWMFormat hands the list out (little-endian).
struct WMSystemProfileInfo {
  DWORD version;           // 0x00070000, 0x00080000 or 0x00090000
  BYTE profileId[16];      // GUID bytes; zero when the profile has none
  WCHAR name[256];         // at most 255 characters, terminated
  WCHAR description[512];  // at most 511 characters, terminated
  LONG hasVideo;
  LONG videoWidth;
  LONG videoHeight;
  LONG videoBitrate;
  LONG hasAudio;
  LONG audioSamplesPerSec;
  WORD audioBitsPerSample;
  WORD audioChannels;
  LONG audioBitrate;  // bits per second
};
static_assert(sizeof(WMSystemProfileInfo) == 1588);
static_assert(offsetof(WMSystemProfileInfo, name) == 20 && offsetof(WMSystemProfileInfo, description) == 532);
static_assert(offsetof(WMSystemProfileInfo, hasVideo) == 1556 && offsetof(WMSystemProfileInfo, audioBitsPerSample) == 1580);

// The network sender's records (declared with the sender's interfaces) and IZoomingSetting's
// parameter block, which is the zooming filter's own (long 1 of its data: the no-change
// percentage, read when dataSize is above 23).
using NetSenderAddressEntry = NetSenderAddressEntryRecord;
using ZoomingParam = ZoomParam;

// The sub-program records are interfaces/sub_program_records.h's.

#define CORVEXA_ISBESUBTITLECONTROL_SLOTS(X)                                     \
  X(IsSubtitleSupported, (LONG * supported))                                     \
  X(EnableSubtitle, (LONG enable))                                               \
  X(IsSubtitleEnable, (LONG * enabled))                                          \
  X(SetSubtitlePage, (WORD compositionPageId, WORD ancillaryPageId, BYTE subtitlingType))
#define CORVEXA_IWMFORMAT_SLOTS(X) X(GetSystemProfile, (LONG * count, WMSystemProfileInfo * *records))
#define CORVEXA_IGRAPHFILTERINFO_SLOTS(X)               \
  X(GetFilterCount, (LONG * count))                     \
  X(GetGraphFilterName, (LONG index, char* name))       \
  X(ShowFilterPropertyPage, (const char* name, HWND owner))
#define CORVEXA_IZOOMINGSETTING_SLOTS(X)             \
  X(EnableZoomingFunc, (BOOL enable))                \
  X(IsZoomingFuncAvailable, (LONG * available))      \
  X(GetZoomingCapability, (LONG * capability))       \
  X(SetZoomingParam, (ZoomingParam * param))         \
  X(GetZoomingParam, (ZoomingParam * param))
#define CORVEXA_INETSTREAMCTRL_SLOTS(X)                                                               \
  X(SetSenderAddressA, (LPCWSTR text, LONG value1, LONG value2))                                      \
  X(SetSenderAddressB, (LPCWSTR text, LONG value1, LONG value2))                                      \
  X(SetSenderAddressC, (LPCWSTR text, LONG value1, LONG value2))                                      \
  X(SetSenderAddressD, (LPCWSTR text, LONG value1, LONG value2))                                      \
  X(SetSenderParams, (LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7))                 \
  X(SetSenderParams2, (LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7))                \
  X(SetSenderValue, (LONG value))                                                                     \
  X(GetSenderAddressEntry, (LONG value, NetSenderAddressEntry * entry))                               \
  X(SetSenderValue2, (LONG value))                                                                    \
  X(GetSenderAddressEntry2, (LONG value, NetSenderAddressEntry * entry))                              \
  X(SetSenderOption, (LONG value))                                                                    \
  X(GetNetClientAddress, (LONG value, WCHAR * buffer, LONG length))                                   \
  X(SetNetAsfProfileById, (GUID profileId))                                                           \
  X(SetNetAsfProfile, (IUnknown * profile))
// Twelve capability outs (each may be null) and twelve values to check.
#define CORVEXA_INETSTREAMINGSUPPORTFORMAT_SLOTS(X)                                                   \
  X(GetNetStreamFormatVersion, (LONG type, LONG * version))                                           \
  X(GetNetStreamVideoCaps, (LONG type, LONG * m0, LONG * m1, LONG * m2, LONG * m3, LONG * m4, LONG * m5, \
                            LONG * m6, LONG * m7, LONG * m8, LONG * m9, LONG * m10, LONG * m11))      \
  X(IsNetStreamVideoParamSupported, (LONG type, LONG x0, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5,  \
                                     LONG x6, LONG x7, LONG x8, LONG x9, LONG x10, LONG x11))          \
  X(GetNetStreamAudioCaps, (LONG type, LONG * m0, LONG * m1, LONG * m2, LONG * m3, LONG * m4, LONG * m5, \
                            LONG * m6, LONG * m7, LONG * m8, LONG * m9, LONG * m10, LONG * m11))      \
  X(IsNetStreamAudioParamSupported, (LONG type, LONG x0, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5,  \
                                     LONG x6, LONG x7, LONG x8, LONG x9, LONG x10, LONG x11))
#define CORVEXA_ISUBPROGRAMAUDIOEFFECTCTRL_SLOTS(X)                    \
  X(IsAudioEffectSupported, (LONG index, LONG * supported))            \
  X(GetFrequencyStrength, (LONG index, LONG * values, LONG count))     \
  X(SetSpectrumAnalyzeState, (LONG index, LONG state))                 \
  X(GetSpectrumAnalyzeState, (LONG index, LONG * state))               \
  X(SetEq, (LONG index, LONG enable, void* equaliser))                 \
  X(GetEq, (LONG index, LONG * enabled, void* equaliser))
// Slots 3 to 22; version 2 adds 23 to 25.
#define CORVEXA_IDTVSUBPROGRAM_SLOTS(X)                                                    \
  X(Init1TMP, (INT count))                                                                 \
  X(Free1TMP, ())                                                                          \
  X(Get1TMPNumber, (INT * count))                                                          \
  X(Get1TMPServiceInfo, (INT * count, SubProgramInfo * *list))                             \
  X(Set1TMPService, (INT index, SubProgramInfo info))                                      \
  X(Set1TMPParentWindow, (INT index, HWND owner, INT visible, INT style))                  \
  X(Get1TMPChildWindow, (INT index, HWND * window))                                        \
  X(Set1TMPVideoRect, (INT index, INT left, INT top, INT right, INT bottom))               \
  X(Get1TMPVideoRect, (INT index, RECT * rect))                                            \
  X(Is1TMPCaptureImageSupported, (INT index, INT * supported))                             \
  X(Capture1TMPImage, (INT index, BYTE * *picture))                                        \
  X(Capture1TMPImage2File, (INT index, const char* path))                                  \
  X(Set1TMPMute, (INT index, BOOL mute))                                                   \
  X(Get1TMPMute, (INT index, INT * mute))                                                  \
  X(Set1TMPAudioMix, (INT index, INT mix))                                                 \
  X(Get1TMPAudioMix, (INT index, INT * mix))                                               \
  X(Set1TMPNextAudio, (INT index))                                                         \
  X(Get1TMPAudioCurrentIndex, (INT index, INT * current))                                  \
  X(Get1TMPAudioCount, (INT index, INT * count))                                           \
  X(Get1TMPAudioPID, (INT index, INT track, INT * pid, INT * ac3, BYTE * language))
#define CORVEXA_IDTVSUBPROGRAM2_SLOTS(X)                                 \
  X(Get1TMPServiceInfoW, (INT * count, SubProgramInfoW * *list))         \
  X(Set1TMPServiceW, (INT index, SubProgramInfoW info))                  \
  X(Capture1TMPImage2FileW, (INT index, LPCWSTR path))
#define CORVEXA_IDTVSUBPROGRAMVIDEOCTRL_SLOTS(X)                                 \
  X(Set1TMPDefaultDestPos, (INT index))                                          \
  X(Get1TMPSourcePos, (INT index, RECT * rect))                                  \
  X(Set1TMPVideoDestPos, (INT index, INT left, INT top, INT right, INT bottom))  \
  X(Get1TMPVideoDestPos, (INT index, RECT * rect))
#define CORVEXA_IDTVSTREAMCTRL_SLOTS(X)               \
  X(DTVSetStreamMute, (BOOL mute))                    \
  X(DTVGetStreamMute, (INT * mute))                   \
  X(DTVSetSubStreamMute, (INT index, BOOL mute))      \
  X(DTVGetSubStreamMute, (INT index, INT * mute))
#define CORVEXA_IDTVDEINTERLACECTRL_SLOTS(X)           \
  X(GetSupportedDeinterlaceModes, (LONG * modes))      \
  X(SetDeinterlaceMode, (LONG mode))                   \
  X(GetDeinterlaceMode, (LONG * mode))
// Slots 3 to 9; version 2 adds 10 to 12.
#define CORVEXA_I3DVIDEOCTRL_SLOTS(X)             \
  X(Enable3dPresenter, (BOOL enable))             \
  X(Is3dPresenterEnabled, (BOOL * enabled))       \
  X(Set3dInputFormat, (DWORD layout))             \
  X(Get3dInputFormat, (DWORD * layout))           \
  X(Set3dOutputMode, (DWORD mode))                \
  X(Get3dOutputMode, (DWORD * mode))              \
  X(GetSupport3DMode, (DWORD * modes))
#define CORVEXA_I3DVIDEOCTRL2_SLOTS(X)   \
  X(Set3dMode, (DWORD mode))             \
  X(Get3dMode, (DWORD * mode))           \
  X(GetAvalible3dMode, (DWORD * modes))
#define CORVEXA_IVIDEOUPSCALING_SLOTS(X)                                                                 \
  X(SetVideoScalingEnable, (BOOL enable))                                                                \
  X(GetVideoScalingEnable, (BOOL * enabled))                                                             \
  X(GetSupportedScalingAlg, (DWORD * algorithms))                                                        \
  X(GetGpuCudaLevel, (DWORD * level))                                                                    \
  X(SetScalingAlg, (DWORD alg, LONG width, LONG height, LONG aspectX, LONG aspectY, LONG sharpness))     \
  X(GetScalingAlg, (DWORD * alg, LONG * width, LONG * height, LONG * aspectX, LONG * aspectY, LONG * sharpness))
// Slots 3 to 7; the extended version adds 8 and 9.
#define CORVEXA_IVIDEOENHANCEMENTCTRL_SLOTS(X)                 \
  X(IsVideoEnhancementAvailable, (LONG * available))           \
  X(SetVideoEnhancementValue, (LONG type, LONG * level))       \
  X(GetVideoEnhancementValue, (LONG * type, LONG * level))     \
  X(SetVideoEnhancementMode, (LONG mode))                      \
  X(GetVideoEnhancementMode, (LONG * mode))
#define CORVEXA_IVIDEOENHANCEMENTCTRLEX_SLOTS(X)  \
  X(SetEnhancementFilterInsert, (BOOL insert))    \
  X(GetEnhancementFilterInsert, (BOOL * insert))

#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
#define CORVEXA_DECLARE_INTERFACE(Interface, Base, slots) \
  struct Interface : Base {                               \
    slots(CORVEXA_DECLARE_SLOT)                           \
                                                          \
   protected:                                             \
    ~Interface() = default;                               \
  };                                                      \
  COM_INTERFACE_BASE(Interface, IID_##Interface, Base);

CORVEXA_DECLARE_INTERFACE(ISbeSubtitleControl, IUnknown, CORVEXA_ISBESUBTITLECONTROL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IWMFormat, IUnknown, CORVEXA_IWMFORMAT_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphFilterInfo, IUnknown, CORVEXA_IGRAPHFILTERINFO_SLOTS)
CORVEXA_DECLARE_INTERFACE(IZoomingSetting, IUnknown, CORVEXA_IZOOMINGSETTING_SLOTS)
CORVEXA_DECLARE_INTERFACE(INetStreamCtrl, IUnknown, CORVEXA_INETSTREAMCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(INetStreamingSupportFormat, IUnknown, CORVEXA_INETSTREAMINGSUPPORTFORMAT_SLOTS)
CORVEXA_DECLARE_INTERFACE(ISubProgramAudioEffectCtrl, IUnknown, CORVEXA_ISUBPROGRAMAUDIOEFFECTCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVSubProgram, IUnknown, CORVEXA_IDTVSUBPROGRAM_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVSubProgram2, IDTVSubProgram, CORVEXA_IDTVSUBPROGRAM2_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVSubProgramVideoCtrl, IUnknown, CORVEXA_IDTVSUBPROGRAMVIDEOCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVStreamCtrl, IUnknown, CORVEXA_IDTVSTREAMCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDtvDeinterlaceCtrl, IUnknown, CORVEXA_IDTVDEINTERLACECTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(I3dVideoCtrl, IUnknown, CORVEXA_I3DVIDEOCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(I3dVideoCtrl2, I3dVideoCtrl, CORVEXA_I3DVIDEOCTRL2_SLOTS)
CORVEXA_DECLARE_INTERFACE(IVideoUpScaling, IUnknown, CORVEXA_IVIDEOUPSCALING_SLOTS)
CORVEXA_DECLARE_INTERFACE(IVideoEnhancementCtrl, IUnknown, CORVEXA_IVIDEOENHANCEMENTCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IVideoEnhancementCtrlEx, IVideoEnhancementCtrl, CORVEXA_IVIDEOENHANCEMENTCTRLEX_SLOTS)

#undef CORVEXA_DECLARE_INTERFACE
#undef CORVEXA_DECLARE_SLOT
