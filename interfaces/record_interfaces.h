// The record side of the graph objects as the host sees it: the analog object's capability
// interfaces (IRecordSupportFormat, IH264RecordSupportFormat, IMP3RecordSupportFormat, and the
// source-aware Ex forms an outside object answers), its
// installed-codec lists (I3PartyCodec), and IWMFormat, which both graph objects answer. Header
// only; each interface is generated from its slot table.
#pragma once

#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// Declares the record-capability, installed-codec and profile interfaces as COM structs whose
// vtables come from macro slot tables. Each table is a list of X(name, params) entries, and a
// declaring macro expands it into pure virtual methods behind the three IUnknown slots, so the
// order of the entries is the binary layout. The plain H.264 interface also serves as the base of
// a hand-written extended form. The two declaring macros are undefined at the end, while the slot
// tables stay defined for whoever includes the header. Records such as WMProfileInfo appear only
// behind pointers, so a forward declaration is enough here.
struct WMProfileInfo;  // 1588 bytes; graph/core/msfilters.h
struct WAVEFORMATEX;

// The part after IID_ must equal the struct name letter for letter, because the declaring macro
// pastes IID_ and the interface name together to find the id. Renaming one without the other stops
// the header from compiling.
DEFINE_GUID(IID_IRecordSupportFormat, 0x72F812FB, 0xE68B, 0x48A9, 0x8F, 0x93, 0xD4, 0x0B, 0x9E, 0x55, 0x21, 0x70);
DEFINE_GUID(IID_IH264RecordSupportFormat, 0x3D52584A, 0xF92E, 0x46B6, 0xBB, 0x43, 0xCE, 0x51, 0xBA, 0x3A, 0x0D, 0x6D);
DEFINE_GUID(IID_IMP3RecordSupportFormat, 0xEE829F7A, 0x11D1, 0x47CA, 0x8F, 0xC7, 0x48, 0xB4, 0xB2, 0xD9, 0x34, 0xA9);
// Differs from IID_IRecordSupportFormat only in the last two bytes, 0x22, 0x71 against 0x21, 0x70.
// A comparison has to cover all sixteen bytes, or the codec lists and the format capabilities
// would be taken for each other.
DEFINE_GUID(IID_I3PartyCodec, 0x72F812FB, 0xE68B, 0x48A9, 0x8F, 0x93, 0xD4, 0x0B, 0x9E, 0x55, 0x22, 0x71);
DEFINE_GUID(IID_IWMFormat, 0xE8C0B4FF, 0x0B40, 0x4B8E, 0xBB, 0x89, 0xE6, 0xD5, 0x02, 0x9E, 0x32, 0xCB);
// This form derives straight from IUnknown, so a pointer to it gives no access to the plain
// methods of IRecordSupportFormat; those need a query of their own. The H.264 Ex form below
// differs, as it inherits its plain slots.
DEFINE_GUID(IID_IRecordSupportFormatEx, 0xB3A4FE38, 0xD071, 0x42FB, 0x94, 0xA7, 0xBD, 0x86, 0xD8, 0xDC, 0x16, 0x17);
DEFINE_GUID(IID_IH264RecordSupportFormatEx, 0x8FCB3F6A, 0xA46C, 0x49AC, 0x9E, 0x09, 0x23, 0x32, 0xD7, 0x55, 0xDB, 0x09);

// Slots 3 to 15: a standard code (1 NTSC, other PAL), then out-pointers (null ones skipped) or
// the values to check.
#define CORVEXA_RECORD_OUTS12 \
  LONG *m1, LONG *m2, LONG *m3, LONG *m4, LONG *m5, LONG *m6, LONG *m7, LONG *m8, LONG *m9, LONG *m10, LONG *m11, LONG *m12
// One value fewer than the twelve out-pointers above, so the lists of a Get method and its Is
// method cannot be paired one to one by position.
#define CORVEXA_RECORD_VALUES11 \
  LONG x1, LONG x2, LONG x3, LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, LONG x9, LONG x10, LONG x11
// The first entry lands in slot 3, after the IUnknown methods, and each later one in the next
// slot: IsMPEG1SupportFormat is the eighth entry and so sits in slot 10. Inserting, removing or
// reordering an entry moves the ones after it and breaks callers built against the old order. Each
// parameter list keeps its own parentheses so that its commas do not split it into several macro
// arguments.
#define CORVEXA_IRECORDSUPPORTFORMAT_SLOTS(X)                                                    \
  X(GetCardSupportFormat, (LONG standard, LONG * formats))                                       \
  X(GetMPEG1SupportFormat, (LONG standard, CORVEXA_RECORD_OUTS12))                               \
  X(GetMPEG2SupportFormat, (LONG standard, CORVEXA_RECORD_OUTS12))                               \
  X(GetVCDSupportFormat, (LONG standard, LONG * m1, LONG * m2, LONG * m3, LONG * m4, LONG * m5))  \
  X(GetSVCDSupportFormat, (LONG standard, LONG * m1, LONG * m2, LONG * m3, LONG * m4, LONG * m5)) \
  X(GetDVDSupportFormat, (LONG standard, CORVEXA_RECORD_OUTS12))                                 \
  X(GetCapturePinSupportFormat, (LONG standard, LONG * resolutions, LONG * frameRates))          \
  X(IsMPEG1SupportFormat, (LONG standard, CORVEXA_RECORD_VALUES11))                              \
  X(IsMPEG2SupportFormat, (LONG standard, CORVEXA_RECORD_VALUES11))                              \
  X(IsVCDSupportFormat, (LONG standard, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5))             \
  X(IsSVCDSupportFormat, (LONG standard, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5))            \
  X(IsDVDSupportFormat, (LONG standard, CORVEXA_RECORD_VALUES11))                                \
  X(IsCapturePinSupportFormat, (LONG standard, LONG x1, LONG x2))

// Slots 3 to 5.
#define CORVEXA_IH264RECORDSUPPORTFORMAT_SLOTS(X)                                                       \
  X(GetH264RecordCaps, (LONG standard, LONG profile, LONG level, LONG * m1, LONG * m2, LONG * m3,       \
                        LONG * m4, LONG * m5, LONG * m6, LONG * m7, LONG * m8, LONG * m9))              \
  X(IsH264RecordParamSupported, (LONG standard, LONG profile, LONG level, LONG x1, LONG x2, LONG x3,    \
                                 LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, LONG x9))                 \
  X(GetH264RecordProfileCaps, (LONG ignored, LONG * m1, LONG * m2, LONG * m3))

// Slots 3 and 4.
#define CORVEXA_IMP3RECORDSUPPORTFORMAT_SLOTS(X)              \
  X(GetMP3RecordCaps, (LONG * m1, LONG * m2, LONG * m3))      \
  X(IsMP3RecordParamSupported, (LONG x1, LONG x2, LONG x3))

// Slots 3 to 12. Name lists are task-memory arrays of 256-byte entries (128 UTF-16 characters),
// format lists task-memory arrays of packed 18-byte WAVEFORMATEX records; the caller frees both.
#define CORVEXA_I3PARTYCODEC_SLOTS(X)                                              \
  X(GetVideoCodecList, (LONG * count, WCHAR * *names))                             \
  X(HasVideoCodecPropertyPage, (LPCWSTR name, BOOL * has))                         \
  X(ShowVideoCodecPropertyPage, (LPCWSTR name, HWND owner))                        \
  X(HasVideoCodecAboutDialog, (LPCWSTR name, BOOL * has))                          \
  X(ShowVideoCodecAboutDialog, (LPCWSTR name, HWND owner))                         \
  X(GetAudioCodecList, (LONG format, LONG * count, WCHAR * *names))                \
  X(GetAudioCodecFileExtension, (LPCWSTR name, WCHAR * buffer, LONG count))        \
  X(GetAudioCodecFormats, (LPCWSTR name, LONG * count, BYTE * *formats))           \
  X(HasAudioCodecPropertyPage, (LPCWSTR name, BOOL * has))                         \
  X(ShowAudioCodecPropertyPage, (LPCWSTR name, HWND owner))

// Slot 3: S_OK with a task-memory array, S_FALSE with count 0 and no array.
#define CORVEXA_IWMFORMAT_SLOTS(X) X(GetSystemProfile, (LONG * count, WMProfileInfo * *records))

// The params argument arrives with its parentheses, so X(GetCardSupportFormat, (LONG standard,
// LONG * formats)) becomes a complete pure virtual declaration. The entries in a table need no
// separator, since the semicolon is supplied here.
#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// The slots argument is the bare name of a table macro, which is then invoked with the slot
// declarer as its X. The destructor is protected and not virtual: callers cannot delete through
// the interface and must use Release, and no destructor entry gets into the vtable to disturb the
// slot numbers. The base is fixed as IUnknown, so an interface with another base cannot be made
// with this macro.
#define CORVEXA_DECLARE_INTERFACE(Interface, slots) \
  struct Interface : IUnknown {                     \
    slots(CORVEXA_DECLARE_SLOT)                     \
                                                    \
   protected:                                       \
    ~Interface() = default;                         \
  };                                                \
  COM_INTERFACE(Interface, IID_##Interface);

// The tables are expanded at these lines, so they and the ids must be defined above, and both
// declaring macros must still be in force. No semicolon follows, because the macro body ends with
// its own.
CORVEXA_DECLARE_INTERFACE(IRecordSupportFormat, CORVEXA_IRECORDSUPPORTFORMAT_SLOTS)
CORVEXA_DECLARE_INTERFACE(IH264RecordSupportFormat, CORVEXA_IH264RECORDSUPPORTFORMAT_SLOTS)
CORVEXA_DECLARE_INTERFACE(IMP3RecordSupportFormat, CORVEXA_IMP3RECORDSUPPORTFORMAT_SLOTS)
CORVEXA_DECLARE_INTERFACE(I3PartyCodec, CORVEXA_I3PARTYCODEC_SLOTS)
CORVEXA_DECLARE_INTERFACE(IWMFormat, CORVEXA_IWMFORMAT_SLOTS)

// The source-aware forms an outside analog object may answer (the library's objects refuse
// them). Each takes the input type first, then what the plain form takes. Own slots 1 to 28;
// the host calls only 16, 20, 21, 23, 27 and 28, the rest answer E_NOTIMPL.
#define CORVEXA_RECORD_EX_RESERVED(X, n) X(RecordExReserved##n, ())
#define CORVEXA_IRECORDSUPPORTFORMATEX_SLOTS(X)                                                                  \
  CORVEXA_RECORD_EX_RESERVED(X, 1) CORVEXA_RECORD_EX_RESERVED(X, 2) CORVEXA_RECORD_EX_RESERVED(X, 3)             \
  CORVEXA_RECORD_EX_RESERVED(X, 4) CORVEXA_RECORD_EX_RESERVED(X, 5) CORVEXA_RECORD_EX_RESERVED(X, 6)             \
  CORVEXA_RECORD_EX_RESERVED(X, 7) CORVEXA_RECORD_EX_RESERVED(X, 8) CORVEXA_RECORD_EX_RESERVED(X, 9)             \
  CORVEXA_RECORD_EX_RESERVED(X, 10) CORVEXA_RECORD_EX_RESERVED(X, 11) CORVEXA_RECORD_EX_RESERVED(X, 12)          \
  CORVEXA_RECORD_EX_RESERVED(X, 13) CORVEXA_RECORD_EX_RESERVED(X, 14) CORVEXA_RECORD_EX_RESERVED(X, 15)          \
  X(GetMPEG2SupportFormatEx, (LONG source, LONG standard, CORVEXA_RECORD_OUTS12))                              \
  CORVEXA_RECORD_EX_RESERVED(X, 17) CORVEXA_RECORD_EX_RESERVED(X, 18) CORVEXA_RECORD_EX_RESERVED(X, 19)          \
  X(GetCapturePinSupportFormatEx, (LONG source, LONG standard, LONG * resolutions, LONG * frameRates))         \
  X(GetTimeShiftSupportFormatEx, (LONG source, LONG standard, CORVEXA_RECORD_OUTS12))                          \
  CORVEXA_RECORD_EX_RESERVED(X, 22)                                                                            \
  X(IsMPEG2SupportFormatEx, (LONG source, LONG standard, CORVEXA_RECORD_VALUES11))                             \
  CORVEXA_RECORD_EX_RESERVED(X, 24) CORVEXA_RECORD_EX_RESERVED(X, 25) CORVEXA_RECORD_EX_RESERVED(X, 26)          \
  X(IsCapturePinSupportFormatEx, (LONG source, LONG standard, LONG x1, LONG x2))                               \
  X(IsTimeShiftSupportFormatEx, (LONG source, LONG standard, CORVEXA_RECORD_VALUES11))
CORVEXA_DECLARE_INTERFACE(IRecordSupportFormatEx, CORVEXA_IRECORDSUPPORTFORMATEX_SLOTS)

// After the three slots of IH264RecordSupportFormat.
struct IH264RecordSupportFormatEx : IH264RecordSupportFormat {
  // Slot 6, the first after the inherited slots 3 to 5. It takes the same arguments as
  // GetH264RecordCaps with the source put in front, so the nine outputs keep their order.
  virtual HRESULT GetH264SupportFormatEx(LONG source, LONG standard, LONG profile, LONG level, LONG* m1, LONG* m2,
                                         LONG* m3, LONG* m4, LONG* m5, LONG* m6, LONG* m7, LONG* m8, LONG* m9) = 0;
  // Slot 7, the checking counterpart: the nine values are passed by value in the places where the
  // method above has its nine out-pointers.
  virtual HRESULT IsH264SupportFormatEx(LONG source, LONG standard, LONG profile, LONG level, LONG x1, LONG x2,
                                        LONG x3, LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, LONG x9) = 0;
  // Slot 8. Unlike GetH264RecordProfileCaps, which has an ignored first argument and three
  // outputs, this one takes the source and fills four, so the two calls are not interchangeable.
  virtual HRESULT GetH264SupportParamEx(LONG source, LONG* m1, LONG* m2, LONG* m3, LONG* m4) = 0;

 protected:
  // Hides the destructor again for this level; the protected one in the base does not keep a
  // derived struct's own implicit destructor from being public.
  ~IH264RecordSupportFormatEx() = default;
};
// Names the plain H.264 interface as the base, in step with the inheritance above; the two have to
// be changed together.
COM_INTERFACE_BASE(IH264RecordSupportFormatEx, IID_IH264RecordSupportFormatEx, IH264RecordSupportFormat);

#undef CORVEXA_DECLARE_INTERFACE
#undef CORVEXA_DECLARE_SLOT
