// The graph objects' feature interfaces that the stream-buffer playback object answers too, so
// a graph object in stream-buffer time-shift passes them on slot for slot: live controls, closed
// captions, teletext, the on-screen display and the audio effect. Header only; each version of a
// family adds its slots to the one before, and one object answers every version's identifier.
#pragma once

#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// Declares the calls for picture and sound settings, image capture, captions, teletext, on-screen
// items and audio effects that a host makes on a graph or playback object. Each family is a chain
// of slot tables turned into structs of pure virtual methods, with the identifiers attached
// afterwards in a separate block. A further table pairs teletext page slots with the filter
// interface and method that carry them out, so an object can generate its forwarding bodies from
// one list. The struct order and the two tables for teletext pages must stay in step: a changed
// parameter list has to be changed in both.
DEFINE_GUID(IID_ILiveControl, 0xA48E28E2, 0x26E7, 0x4857, 0x83, 0xA7, 0x22, 0x7A, 0xE3, 0x48, 0x21, 0x3F);
// The versions are not numbered in order: version 1 ends in 3F, version 2 in 3E and version 3 in
// 40. Sorting or deriving them by value would swap the first two.
DEFINE_GUID(IID_ILiveControl2, 0xA48E28E2, 0x26E7, 0x4857, 0x83, 0xA7, 0x22, 0x7A, 0xE3, 0x48, 0x21, 0x3E);
DEFINE_GUID(IID_ILiveControl3, 0xA48E28E2, 0x26E7, 0x4857, 0x83, 0xA7, 0x22, 0x7A, 0xE3, 0x48, 0x21, 0x40);
DEFINE_GUID(IID_IClosedCaptionControl, 0xF0AFB40B, 0x6BB3, 0x4D8C, 0x93, 0xA3, 0x1F, 0xC0, 0x5D, 0xFF, 0xB8, 0x37);
DEFINE_GUID(IID_IClosedCaptionControl2, 0xF0AFB40B, 0x6BB3, 0x4D8C, 0x93, 0xA3, 0x1F, 0xC0, 0x5D, 0xFF, 0xB8, 0x38);
DEFINE_GUID(IID_IClosedCaptionControl3, 0xF0AFB40B, 0x6BB3, 0x4D8C, 0x93, 0xA3, 0x1F, 0xC0, 0x5D, 0xFF, 0xB8, 0x39);
// This identifier ends in 9E, between those of page versions 2 (9D) and 1 (9F), but its interface
// is separate from the page family: neither derives from the other, and slot 3 is
// IsSupportTeletext here and SetTeletextDisplayMode there.
DEFINE_GUID(IID_ITeletextControl, 0x19FD75ED, 0xB2F8, 0x4BBF, 0xBB, 0x5D, 0xB5, 0x61, 0x8C, 0x07, 0x99, 0x9E);
DEFINE_GUID(IID_ITeletextPageControl, 0x19FD75ED, 0xB2F8, 0x4BBF, 0xBB, 0x5D, 0xB5, 0x61, 0x8C, 0x07, 0x99, 0x9F);
DEFINE_GUID(IID_ITeletextPageControl2, 0x19FD75ED, 0xB2F8, 0x4BBF, 0xBB, 0x5D, 0xB5, 0x61, 0x8C, 0x07, 0x99, 0x9D);
// Page version 3 has an unrelated identifier although it extends version 2 in the vtable; the
// inheritance, and not the GUID, shows which slots are shared.
DEFINE_GUID(IID_ITeletextPageControl3, 0xE7F216EB, 0x89DF, 0x422B, 0x89, 0x42, 0x39, 0x60, 0x94, 0xC5, 0x03, 0x7E);
DEFINE_GUID(IID_IOSDCtrl, 0x8C966B56, 0x8278, 0x43AA, 0x96, 0x4B, 0x5F, 0xE7, 0x0D, 0x77, 0xD4, 0x82);
DEFINE_GUID(IID_IAudioEffectCtrl, 0xB42C88D4, 0x8B1E, 0x4D75, 0x83, 0x0C, 0x6B, 0x93, 0x47, 0xDB, 0x9C, 0xD2);

// Slots 3 to 23; version 2 adds 24, version 3 adds 25 and 26. The video-information record of
// slot 19 is 48 bytes: width, height, aspect x, aspect y, then the 64-bit frame duration.
#define CORVEXA_ILIVECONTROL_SLOTS(X)                                                           \
  X(CanCaptureImage, (LONG * canCapture))                                                       \
  X(CaptureImage, (BYTE * *image))                                                              \
  X(CaptureImage2File, (const char* path))                                                      \
  X(SetOverScanSize, (UINT size))                                                               \
  X(GetOverScanSize, (UINT * size))                                                             \
  X(GetColorControlRange, (LONG property, LONG * minimum, LONG * maximum, LONG * step, LONG * defaultValue, \
                           LONG * flags))                                                       \
  X(GetColorControlValues, (LONG property, LONG * value, LONG * flags))                         \
  X(SetColorControlValues, (LONG property, LONG value, LONG flags))                             \
  X(IsOverlay, (LONG * overlay))                                                                \
  X(GetColorKey, (DWORD * colour))                                                              \
  X(CanKeepAspectRatio, (LONG * canKeep))                                                       \
  X(SetAspectRatioMode, (LONG keep))                                                            \
  X(GetKeepAspectRatio, (LONG * keep))                                                          \
  X(SetDXVAMode, (LONG on))                                                                     \
  X(GetDXVAMode, (LONG * on))                                                                   \
  X(GetDXVASupportLevel, (LONG * level))                                                        \
  X(GetVideoInfo, (BYTE * record))                                                              \
  X(SetMute, (LONG mute))                                                                       \
  X(GetMute, (LONG * mute))                                                                     \
  X(SetAudioChannel, (LONG channel))                                                            \
  X(GetAudioChannel, (LONG * channel))
// Slot 24. It takes a wide path, while CaptureImage2File in slot 5 takes a narrow one, so a file
// name outside the narrow code page has to go through this call.
#define CORVEXA_ILIVECONTROL2_SLOTS(X) X(SaveSnapshotW, (LPCWSTR path))
// Slots 25 and 26. The edges run top, left, bottom, right, which is not the field order of a
// Windows RECT (left, top, right, bottom), so a RECT's fields have to be passed one by one in this
// order.
#define CORVEXA_ILIVECONTROL3_SLOTS(X)                              \
  X(SetOverScanSizeEx, (UINT top, UINT left, UINT bottom, UINT right)) \
  X(GetOverScanSizeEx, (UINT * top, UINT * left, UINT * bottom, UINT * right))

// Slots 3 to 10; version 2 adds 11 and 12, version 3 adds 13 to 20.
#define CORVEXA_ICLOSEDCAPTIONCONTROL_SLOTS(X)                              \
  X(IsClosedCaptionSupported, (LONG * supported))                           \
  X(IsClosedCaptionEnable, (LONG * enabled))                                \
  X(EnableClosedCaption, (LONG on))                                         \
  X(SetCCFileName, (const char* name, LONG value1, LONG value2))            \
  X(GetCCFileName, (char* buffer, LONG size, LONG* value1, LONG* value2))   \
  X(SetCCDumpState, (LONG state))                                           \
  X(GetCCDumpState, (LONG * state))                                         \
  X(GetCCDumpInfo, (void* info))
// Slots 11 and 12 are the wide twins of slots 6 and 7 with the same two extra values. The getter's
// length is named count where the narrow one has size: a buffer of 260 WCHARs is 520 bytes, so the
// two numbers are equal only for char.
#define CORVEXA_ICLOSEDCAPTIONCONTROL2_SLOTS(X)                                  \
  X(SetCCFileNameW, (LPCWSTR name, LONG value1, LONG value2))                    \
  X(GetCCFileNameW, (WCHAR * buffer, LONG count, LONG * value1, LONG * value2))
// Four setter and getter pairs in slots 13 to 20, the setter first each time. The DTVCC attribute
// pair in slots 17 and 18 also takes the attribute to act on as its first argument, so one pair of
// slots covers several attributes.
#define CORVEXA_ICLOSEDCAPTIONCONTROL3_SLOTS(X)         \
  X(SetCCSeviceType, (LONG service))                    \
  X(GetCCSeviceType, (LONG * service))                  \
  X(SetDTVCCSeviceType, (LONG service))                 \
  X(GetDTVCCSeviceType, (LONG * service))               \
  X(SetDTVCCAttribute, (LONG attribute, LONG value))    \
  X(GetDTVCCAttribute, (LONG attribute, LONG * value))  \
  X(SetCCUsedMode, (LONG mode))                         \
  X(GetCCUsedMode, (LONG * mode))

// Slots 3 to 7.
#define CORVEXA_ITELETEXTCONTROL_SLOTS(X)                          \
  X(IsSupportTeletext, (LONG * supported))                         \
  X(IsTeletextEnable, (LONG * enabled))                            \
  X(EnableTeletext, (LONG on))                                     \
  X(PassTeletextValues, (LONG value1, LONG value2, LONG value3))   \
  X(PassTeletextValue, (LONG value))

// Slots 3 to 27; version 2 adds 28 and 29, version 3 adds 30.
#define CORVEXA_ITELETEXTPAGECONTROL_SLOTS(X)                                  \
  X(SetTeletextDisplayMode, (LONG displayToVideo))                             \
  X(GetTeletextDisplayMode, (LONG * displayToVideo))                           \
  X(SetTeletextCurrentPage, (LONG page, LONG subPage))                         \
  X(GetTeletextCurrentPage, (LONG * page, LONG * subPage))                     \
  X(SetTeletextAnswerMode, (LONG answer))                                      \
  X(GetTeletextAnswerMode, (LONG * answer))                                    \
  X(SetTeletextHoldPage, (LONG hold))                                          \
  X(GetTeletextHoldPage, (LONG * hold))                                        \
  X(SetTeletextCurrentLanguage, (LONG language))                               \
  X(GetTeletextCurrentLanguage, (LONG * language))                             \
  X(SetTeletextActionButton, (LONG button))                                    \
  X(SetTeletextDrawBackgroundMode, (LONG transparent))                         \
  X(GetTeletextDrawBackgroundMode, (LONG * transparent))                       \
  X(SetTeletextAlphaMode, (float alpha))                                       \
  X(GetTeletextAlphaMode, (float* alpha))                                      \
  X(JumpTeletextPage, (LONG type))                                             \
  X(SetNotifyTeletextPageEvent, (LONG value1, LONG value2))                    \
  X(SearchTeletextText, (const char* text, LONG value1, LONG value2))          \
  X(ActivateTeletextAtPosition, (LONG x, LONG y))                              \
  X(SelectTeletextAtPosition, (LONG value1, LONG value2))                      \
  X(PassTeletextPageValueA, (LONG value))                                      \
  X(PassTeletextPageValueB, (LONG value))                                      \
  X(SetTeletextSubtitlePage, (LONG enable, LONG page, LONG subPage))           \
  X(GetTeletextSubtitlePage, (LONG * enable, LONG * page, LONG * subPage))     \
  X(GetTeletextPageType, (LONG value1, LONG value2, LONG value3))
// Slots 28 and 29. In the forwarding table below, these two rows name ITeletextPage2 where the
// earlier page rows name ITeletextPage, so a filter that answers only the first interface cannot
// carry them out.
#define CORVEXA_ITELETEXTPAGECONTROL2_SLOTS(X) \
  X(PassTeletextPageValueC, (LONG value))      \
  X(PassTeletextPageValueD, (LONG value))
// Slot 30. This call has no row in the forwarding table below, because its wide string has no
// method of the same shape there; an object that expands the table still has to write the body of
// this one by hand. That table only names ITeletextPage and ITeletextPage2, so both must be
// declared wherever it is expanded. Its params column declares the arguments and its args column
// passes them on, as in (LONG a, LONG b) and (a, b).
#define CORVEXA_ITELETEXTPAGECONTROL3_SLOTS(X) X(SetTeletextCurrentCountry, (LPCWSTR country))

// Each page slot (version 1 and 2; the country of version 3 travels as slot 11's character set)
// and the Teletext Filter's page interface and method it reaches, for every object holding that
// filter: X(slot, control interface, filter interface, method, params, args).
#define CORVEXA_TELETEXT_PAGE_METHODS(X)                                                                                      \
  X(SetTeletextDisplayMode, ITeletextPageControl, ITeletextPage, SetDisplayMode, (LONG a), (a))                               \
  X(GetTeletextDisplayMode, ITeletextPageControl, ITeletextPage, GetDisplayMode, (LONG * a), (a))                             \
  X(SetTeletextCurrentPage, ITeletextPageControl, ITeletextPage, SetCurrentPage, (LONG a, LONG b), (a, b))                    \
  X(GetTeletextCurrentPage, ITeletextPageControl, ITeletextPage, GetCurrentPage, (LONG * a, LONG * b), (a, b))                \
  X(SetTeletextAnswerMode, ITeletextPageControl, ITeletextPage, SetAnswerMode, (LONG a), (a))                                 \
  X(GetTeletextAnswerMode, ITeletextPageControl, ITeletextPage, GetAnswerMode, (LONG * a), (a))                               \
  X(SetTeletextHoldPage, ITeletextPageControl, ITeletextPage, SetHoldPage, (LONG a), (a))                                     \
  X(GetTeletextHoldPage, ITeletextPageControl, ITeletextPage, GetHoldPage, (LONG * a), (a))                                   \
  X(SetTeletextCurrentLanguage, ITeletextPageControl, ITeletextPage, SetCurrentLanguage, (LONG a), (a))                       \
  X(GetTeletextCurrentLanguage, ITeletextPageControl, ITeletextPage, GetCurrentLanguage, (LONG * a), (a))                     \
  X(SetTeletextActionButton, ITeletextPageControl, ITeletextPage, SetActionButton, (LONG a), (a))                             \
  X(SetTeletextDrawBackgroundMode, ITeletextPageControl, ITeletextPage, SetDrawBackgroundMode, (LONG a), (a))                 \
  X(GetTeletextDrawBackgroundMode, ITeletextPageControl, ITeletextPage, GetDrawBackgroundMode, (LONG * a), (a))               \
  X(SetTeletextAlphaMode, ITeletextPageControl, ITeletextPage, SetAlphaMode, (float a), (a))                                  \
  X(GetTeletextAlphaMode, ITeletextPageControl, ITeletextPage, GetAlphaMode, (float* a), (a))                                 \
  X(JumpTeletextPage, ITeletextPageControl, ITeletextPage, JumpPage, (LONG a), (a))                                           \
  X(SetNotifyTeletextPageEvent, ITeletextPageControl, ITeletextPage, SetNotifyPageEvent, (LONG a, LONG b), (a, b))            \
  X(SearchTeletextText, ITeletextPageControl, ITeletextPage, SearchText, (const char* a, LONG b, LONG c), (a, b, c))          \
  X(ActivateTeletextAtPosition, ITeletextPageControl, ITeletextPage, ActivateAtPosition, (LONG a, LONG b), (a, b))            \
  X(SelectTeletextAtPosition, ITeletextPageControl, ITeletextPage, SelectAtPosition, (LONG a, LONG b), (a, b))                \
  X(PassTeletextPageValueA, ITeletextPageControl, ITeletextPage, OptionA, (LONG a), (a))                                      \
  X(PassTeletextPageValueB, ITeletextPageControl, ITeletextPage, OptionB, (LONG a), (a))                                      \
  X(SetTeletextSubtitlePage, ITeletextPageControl, ITeletextPage, SetSubtitlePage, (LONG a, LONG b, LONG c), (a, b, c))       \
  X(GetTeletextSubtitlePage, ITeletextPageControl, ITeletextPage, GetSubtitlePage, (LONG * a, LONG * b, LONG * c), (a, b, c)) \
  X(GetTeletextPageType, ITeletextPageControl, ITeletextPage, GetPageType, (LONG a, LONG b, LONG c), (a, b, c))               \
  X(PassTeletextPageValueC, ITeletextPageControl2, ITeletextPage2, OptionC, (LONG a), (a))                                    \
  X(PassTeletextPageValueD, ITeletextPageControl2, ITeletextPage2, OptionD, (LONG a), (a))

// Slots 3 to 15. The first twelve pass word-sized arguments (numbers or pointers) unchanged to
// the image mixer; what they mean is the mixer's.
#define CORVEXA_IOSDCTRL_SLOTS(X)                                        \
  X(GetOsdItemCount, (LONG_PTR a1))                                      \
  X(GetOsdItemPos, (LONG_PTR a1, LONG_PTR a2))                           \
  X(InsertOsdItem, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))              \
  X(AppendOsdItem, (LONG_PTR a1, LONG_PTR a2))                           \
  X(OsdItemOp5, (LONG_PTR a1, LONG_PTR a2))                              \
  X(UpdateOsdItem, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3))              \
  X(ShowOsdItem, (LONG_PTR a1, LONG_PTR a2))                             \
  X(OsdItemOp8, (LONG_PTR a1, LONG_PTR a2))                              \
  X(SetOsdDesignSize, (LONG_PTR a1, LONG_PTR a2))                        \
  X(GetOsdDesignSize, (LONG_PTR a1, LONG_PTR a2))                        \
  X(ClearOsdItem, (LONG_PTR a1))                                         \
  X(ClearAllOsdItem, ())                                                 \
  X(IsOSDAvailable, (LONG * available))

// Slots 3 to 8; the equaliser record belongs to the wave-effect filter.
#define CORVEXA_IAUDIOEFFECTCTRL_SLOTS(X)                 \
  X(IsAudioEffectSupported, (LONG * supported))           \
  X(GetFrequencyStrength, (LONG * values, LONG count))    \
  X(SetSpectrumAnalyzeState, (LONG state))                \
  X(GetSpectrumAnalyzeState, (LONG * state))              \
  X(SetEq, (LONG enable, void* equaliser))                \
  X(GetEq, (LONG * enabled, void* equaliser))

// Each row becomes a complete declaration with its own semicolon. Parameter lists arrive in
// parentheses, so their commas do not split the macro's arguments, and an empty list is written as
// ().
#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// The struct's closing semicolon is part of the macro, so the uses below have none. The slots
// argument is the name of a table, which is expanded with CORVEXA_DECLARE_SLOT only inside the
// struct. The destructor is protected and adds no vtable entry, so a holder can only let go
// through Release.
#define CORVEXA_DECLARE_INTERFACE(Interface, Base, slots) \
  struct Interface : Base {                               \
    slots(CORVEXA_DECLARE_SLOT)                           \
                                                          \
   protected:                                             \
    ~Interface() = default;                               \
  };

// A base has to be complete before a struct can derive from it, so each family is listed from its
// oldest version to its newest. The tables hold only the slots a version adds: a class that
// generates overrides for ILiveControl3 must expand all three live tables. GetVideoInfo in slot 19
// takes a bare BYTE pointer with no length, so the caller must always provide the whole 48 bytes.
CORVEXA_DECLARE_INTERFACE(ILiveControl, IUnknown, CORVEXA_ILIVECONTROL_SLOTS)
CORVEXA_DECLARE_INTERFACE(ILiveControl2, ILiveControl, CORVEXA_ILIVECONTROL2_SLOTS)
CORVEXA_DECLARE_INTERFACE(ILiveControl3, ILiveControl2, CORVEXA_ILIVECONTROL3_SLOTS)
CORVEXA_DECLARE_INTERFACE(IClosedCaptionControl, IUnknown, CORVEXA_ICLOSEDCAPTIONCONTROL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IClosedCaptionControl2, IClosedCaptionControl, CORVEXA_ICLOSEDCAPTIONCONTROL2_SLOTS)
CORVEXA_DECLARE_INTERFACE(IClosedCaptionControl3, IClosedCaptionControl2, CORVEXA_ICLOSEDCAPTIONCONTROL3_SLOTS)
CORVEXA_DECLARE_INTERFACE(ITeletextControl, IUnknown, CORVEXA_ITELETEXTCONTROL_SLOTS)
CORVEXA_DECLARE_INTERFACE(ITeletextPageControl, IUnknown, CORVEXA_ITELETEXTPAGECONTROL_SLOTS)
CORVEXA_DECLARE_INTERFACE(ITeletextPageControl2, ITeletextPageControl, CORVEXA_ITELETEXTPAGECONTROL2_SLOTS)
CORVEXA_DECLARE_INTERFACE(ITeletextPageControl3, ITeletextPageControl2, CORVEXA_ITELETEXTPAGECONTROL3_SLOTS)
CORVEXA_DECLARE_INTERFACE(IOSDCtrl, IUnknown, CORVEXA_IOSDCTRL_SLOTS)
CORVEXA_DECLARE_INTERFACE(IAudioEffectCtrl, IUnknown, CORVEXA_IAUDIOEFFECTCTRL_SLOTS)

#undef CORVEXA_DECLARE_INTERFACE
#undef CORVEXA_DECLARE_SLOT

COM_INTERFACE(ILiveControl, IID_ILiveControl);
// The base given here has to match the one in the struct declaration above, since the two are
// written separately and a change to the chain needs both edited.
COM_INTERFACE_BASE(ILiveControl2, IID_ILiveControl2, ILiveControl);
// Versions 1 to 3 share one vtable of slots 3 to 26, so an object that implements this version can
// answer the two older identifiers with the same pointer.
COM_INTERFACE_BASE(ILiveControl3, IID_ILiveControl3, ILiveControl2);
COM_INTERFACE(IClosedCaptionControl, IID_IClosedCaptionControl);
// The identifier is passed by hand here and is not pasted from the name, so a copied line with a
// wrong IID would still compile and pair the interface with another one's identifier.
COM_INTERFACE_BASE(IClosedCaptionControl2, IID_IClosedCaptionControl2, IClosedCaptionControl);
// Slots 3 to 20 in all: eight from version 1, two from version 2 and eight from version 3.
COM_INTERFACE_BASE(IClosedCaptionControl3, IID_IClosedCaptionControl3, IClosedCaptionControl2);
// Five slots, 3 to 7, with no versions after it. Switching teletext on is done here, while page
// choice and display are on ITeletextPageControl, so a host that wants both needs two queries.
COM_INTERFACE(ITeletextControl, IID_ITeletextControl);
// Slots 3 to 27. Most settings are a setter followed by its getter, but SetTeletextActionButton in
// slot 13 has no getter, so from there on a getter no longer falls on an even slot.
COM_INTERFACE(ITeletextPageControl, IID_ITeletextPageControl);
COM_INTERFACE_BASE(ITeletextPageControl2, IID_ITeletextPageControl2, ITeletextPageControl);
// Slots 3 to 30: twenty-five from version 1, two from version 2 and the country call.
COM_INTERFACE_BASE(ITeletextPageControl3, IID_ITeletextPageControl3, ITeletextPageControl2);
// The arguments are LONG_PTR because it is as wide as a pointer: in a 64-bit process a LONG would
// cut an address to its lower 32 bits. The numbers in OsdItemOp5 and OsdItemOp8 are places in the
// table, two below their slots, so they are slots 7 and 10. IsOSDAvailable in slot 15 is the one
// call with a typed result pointer and is not among the twelve passed on to the mixer.
COM_INTERFACE(IOSDCtrl, IID_IOSDCtrl);
// GetFrequencyStrength takes the length of its array, but SetEq and GetEq pass the equaliser as an
// untyped pointer with no size. The compiler cannot check that record, so both sides must agree on
// its layout, and GetEq needs a buffer large enough for all of it.
COM_INTERFACE(IAudioEffectCtrl, IID_IAudioEffectCtrl);
