// The digital graph object's own feature interfaces (the analog object does not answer them):
// the playback object's subtitle switches, the sub-program (multi-view) family, stream mute,
// deinterlacing and the extended enhancement control. Header only; each interface from its slot table, slots from 3.
// DVB subtitles, MHEG, AC-3 and the sub-program EVR are graph_option_interfaces.h's; filter
// information, zoom, 3D, up-scaling and enhancement picture_interfaces.h's, IWMFormat
// record_interfaces.h's, network streaming net_stream_interfaces.h's (both objects answer those).
#pragma once

#include <cstddef>

#include "interfaces/graph_option_interfaces.h"
#include "interfaces/maker_filter_records.h"
#include "interfaces/net_stream_interfaces.h"
#include "interfaces/picture_interfaces.h"
#include "interfaces/record_interfaces.h"
#include "interfaces/sub_program_records.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// The stream-buffer playback object's subtitle switches.
DEFINE_GUID(IID_ISbeSubtitleControl, 0x94D91CAE, 0x3778, 0x4755, 0x94, 0x60, 0x40, 0x92, 0xCA, 0x65, 0x35, 0xDE);
// The part after IID_ must match the interface's name exactly, because the declaring macro further
// down builds the identifier by pasting IID_ in front of that name. A renamed interface without a
// renamed identifier does not compile.
DEFINE_GUID(IID_ISubProgramAudioEffectCtrl, 0xD7E164E3, 0x1E39, 0x4960, 0xBE, 0xD8, 0x9B, 0x59, 0xC3, 0x07, 0x5F, 0xE7);
// This identifier and the next two differ only in their last byte: 0x55, 0x56 and 0x57. Each
// stands for a different method table, so mixing them up compiles but makes callers call the wrong
// slots.
DEFINE_GUID(IID_IDTVSubProgram, 0x0650CD6F, 0x2667, 0x4A71, 0xB4, 0x15, 0x7B, 0xE2, 0x1D, 0x4E, 0x72, 0x55);
// Version 2 needs its own identifier although it derives from the first: a pointer obtained under
// IID_IDTVSubProgram promises slots 3 to 22 only, so a caller must query for this one before it
// uses 23 to 25.
DEFINE_GUID(IID_IDTVSubProgram2, 0x0650CD6F, 0x2667, 0x4A71, 0xB4, 0x15, 0x7B, 0xE2, 0x1D, 0x4E, 0x72, 0x56);
// Despite the neighbouring value, this interface derives from IUnknown directly and its slots
// start again at 3. It has to be queried for, not cast from an IDTVSubProgram pointer.
DEFINE_GUID(IID_IDTVSubProgramVideoCtrl, 0x0650CD6F, 0x2667, 0x4A71, 0xB4, 0x15, 0x7B, 0xE2, 0x1D, 0x4E, 0x72, 0x57);
DEFINE_GUID(IID_IDTVStreamCtrl, 0x89FEFC0F, 0x151F, 0x43D1, 0x92, 0x46, 0x60, 0x03, 0x1C, 0x0A, 0x21, 0x18);
DEFINE_GUID(IID_IDtvDeinterlaceCtrl, 0x7EC61BA6, 0xAB05, 0x424B, 0xBB, 0xC2, 0x5E, 0x2D, 0x58, 0x8E, 0x14, 0x18);
DEFINE_GUID(IID_IVideoEnhancementCtrlEx, 0x3AB033E5, 0x70F1, 0x40C0, 0xA2, 0x77, 0xFE, 0xC3, 0x86, 0x50, 0xA1, 0xB5);


// The sub-program records are interfaces/sub_program_records.h's.

#define CORVEXA_ISBESUBTITLECONTROL_SLOTS(X)                                     \
  X(IsSubtitleSupported, (LONG * supported))                                     \
  X(EnableSubtitle, (LONG enable))                                               \
  X(IsSubtitleEnable, (LONG * enabled))                                          \
  X(SetSubtitlePage, (WORD compositionPageId, WORD ancillaryPageId, BYTE subtitlingType))
// Slots 3 to 8 in list order; SetEq, the fifth entry, is 3 + 4 = 7. The equaliser is passed
// untyped, so the compiler can't check that both sides agree on its layout.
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
// The base list has 20 entries after the three of IUnknown, so these start at 3 + 20 = 23. An
// entry added to the base list would move all three. SubProgramInfoW travels by value, which makes
// its size and layout part of the call: caller and object must be built with the same record.
#define CORVEXA_IDTVSUBPROGRAM2_SLOTS(X)                                 \
  X(Get1TMPServiceInfoW, (INT * count, SubProgramInfoW * *list))         \
  X(Set1TMPServiceW, (INT index, SubProgramInfoW info))                  \
  X(Capture1TMPImage2FileW, (INT index, LPCWSTR path))
// Slots 3 to 6. The setter takes the four edges one by one, in the order of RECT's fields, and not
// a width and height: a picture 320 wide at left 100 has right 420.
#define CORVEXA_IDTVSUBPROGRAMVIDEOCTRL_SLOTS(X)                                 \
  X(Set1TMPDefaultDestPos, (INT index))                                          \
  X(Get1TMPSourcePos, (INT index, RECT * rect))                                  \
  X(Set1TMPVideoDestPos, (INT index, INT left, INT top, INT right, INT bottom))  \
  X(Get1TMPVideoDestPos, (INT index, RECT * rect))
// Slots 3 to 6: the pair without an index comes first, then the pair that picks a sub-stream by
// index.
#define CORVEXA_IDTVSTREAMCTRL_SLOTS(X)               \
  X(DTVSetStreamMute, (BOOL mute))                    \
  X(DTVGetStreamMute, (INT * mute))                   \
  X(DTVSetSubStreamMute, (INT index, BOOL mute))      \
  X(DTVGetSubStreamMute, (INT index, INT * mute))
#define CORVEXA_IDTVDEINTERLACECTRL_SLOTS(X)           \
  X(GetSupportedDeinterlaceModes, (LONG * modes))      \
  X(SetDeinterlaceMode, (LONG mode))                   \
  X(GetDeinterlaceMode, (LONG * mode))
// The extended enhancement control adds slots 8 and 9.
#define CORVEXA_IVIDEOENHANCEMENTCTRLEX_SLOTS(X)  \
  X(SetEnhancementFilterInsert, (BOOL insert))    \
  X(GetEnhancementFilterInsert, (BOOL * insert))

// An entry's params argument includes its own parentheses, which keep the commas between
// parameters from splitting the macro argument. So (Free1TMP, ()) becomes virtual HRESULT Free1TMP
// () = 0;.
#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// The slots argument is the name of a list macro, which is expanded with CORVEXA_DECLARE_SLOT for
// each entry. List order therefore becomes virtual table order, and inserting, removing or
// swapping entries breaks callers already built. The destructor is protected so that nobody
// deletes through the interface, and non-virtual because a virtual one would take up table space
// after the last method.
#define CORVEXA_DECLARE_INTERFACE(Interface, Base, slots) \
  struct Interface : Base {                               \
    slots(CORVEXA_DECLARE_SLOT)                           \
                                                          \
   protected:                                             \
    ~Interface() = default;                               \
  };                                                      \
  COM_INTERFACE_BASE(Interface, IID_##Interface, Base);

// A base must be complete before its derived interface, so IDTVSubProgram stays ahead of
// IDTVSubProgram2, and IVideoEnhancementCtrl has to come from an included header. Only the two
// helper macros are undefined afterwards; the slot lists stay available to includers, who can
// expand them with a macro of their own.
CORVEXA_DECLARE_INTERFACE(ISbeSubtitleControl, IUnknown, CORVEXA_ISBESUBTITLECONTROL_SLOTS)
CORVEXA_DECLARE_INTERFACE(ISubProgramAudioEffectCtrl, IUnknown, CORVEXA_ISUBPROGRAMAUDIOEFFECTCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVSubProgram, IUnknown, CORVEXA_IDTVSUBPROGRAM_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVSubProgram2, IDTVSubProgram, CORVEXA_IDTVSUBPROGRAM2_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVSubProgramVideoCtrl, IUnknown, CORVEXA_IDTVSUBPROGRAMVIDEOCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDTVStreamCtrl, IUnknown, CORVEXA_IDTVSTREAMCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IDtvDeinterlaceCtrl, IUnknown, CORVEXA_IDTVDEINTERLACECTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IVideoEnhancementCtrlEx, IVideoEnhancementCtrl, CORVEXA_IVIDEOENHANCEMENTCTRLEX_SLOTS)

#undef CORVEXA_DECLARE_INTERFACE
#undef CORVEXA_DECLARE_SLOT
