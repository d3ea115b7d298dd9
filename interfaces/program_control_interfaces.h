// The digital graph object's program-control interfaces: the shared IDTVControl part, the DVB-T
// family (1 to 3), the DVB-C interface, the ATSC family (1 to 4), the modulation control and the
// DTV-system switch. Slot tables: X(name, parameters, arguments). Method order is the slot order
// (0-2 IUnknown, 3-13 IDTVControl); each newer version keeps the older slots and appends its own.
// Records go by value.
#pragma once

#include <cstddef>

#include "interfaces/program_records.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/errors.h"

// Lets a host select a digital programme, read the current one and walk a programme list by count
// and index, for DVB-T, DVB-C and ATSC. The three families share IDTVControl's signal, audio and
// parsing methods and add groups of set, get, count and indexed get, one group per record type.
// Versions grow by inheritance, so a pointer to the newest also reaches the methods for older
// records. The modulation and DTV-system interfaces stand apart, directly on IUnknown. Structs are
// generated first and tied to their IIDs at the end.
DEFINE_GUID(IID_IDTVControl, 0xF60986D1, 0x8DFE, 0x46F0, 0x9D, 0x65, 0xB7, 0xFF, 0x44, 0x9D, 0xF7, 0x9B);
// One byte away from IID_IDTVControl (9C against 9B), but not a newer version of it: this
// interface derives from IUnknown and has none of the IDTVControl slots.
DEFINE_GUID(IID_IDTVModulationControl, 0xF60986D1, 0x8DFE, 0x46F0, 0x9D, 0x65, 0xB7, 0xFF, 0x44, 0x9D, 0xF7, 0x9C);
DEFINE_GUID(IID_IDVBTProgramControl, 0xEFA95AAB, 0x82F8, 0x49FE, 0x9C, 0x4D, 0x50, 0x3B, 0x0C, 0x10, 0x9F, 0x7D);
DEFINE_GUID(IID_IDVBTProgramControl2, 0xEFA95AAB, 0x82F8, 0x49FE, 0x9C, 0x4D, 0x50, 0x3B, 0x0C, 0x10, 0x9F, 0x7E);
DEFINE_GUID(IID_IDVBTProgramControl3, 0xEFA95AAB, 0x82F8, 0x49FE, 0x9C, 0x4D, 0x50, 0x3B, 0x0C, 0x10, 0x9F, 0x7F);
DEFINE_GUID(IID_IDVBCProgramControl, 0xCD58E6B9, 0x030D, 0x44E4, 0xBC, 0xB2, 0x96, 0x48, 0x3E, 0xEF, 0x88, 0x61);
DEFINE_GUID(IID_IATSCProgramControl, 0x871230B0, 0x178C, 0x42D4, 0xA6, 0x63, 0x0D, 0x97, 0xE3, 0xF4, 0x3E, 0xFB);
DEFINE_GUID(IID_IATSCProgramControl2, 0x871230B0, 0x178C, 0x42D4, 0xA6, 0x63, 0x0D, 0x97, 0xE3, 0xF4, 0x3E, 0xFC);
// The ids of versions 3 and 4 do not continue the FB, FC run of the first two, so the next
// version's id cannot be worked out by counting up the last byte.
DEFINE_GUID(IID_IATSCProgramControl3, 0xC5000CD6, 0x07F2, 0x491F, 0xAF, 0x94, 0x7C, 0xEC, 0x7C, 0xF0, 0xAD, 0x18);
DEFINE_GUID(IID_IATSCProgramControl4, 0x0688E059, 0xC15F, 0x4B12, 0x83, 0x04, 0xE0, 0xDE, 0xBA, 0xDF, 0xBD, 0x62);
DEFINE_GUID(IID_IDtvSystem, 0x1DDA46DA, 0xECB2, 0x49AB, 0x8E, 0x51, 0x91, 0xF8, 0x82, 0xE6, 0xF2, 0x45);

// The DVB-C program record (1632 bytes; its own numeric head, UTF-16 texts).
struct DVBCProgramInfo {
  // Sixteen LONGs make up the head, so CASystemID, the sixteenth, lies at 15 * 4 = 60.
  LONG Frequency, SymbolRate, Modulation, ONID, TSID, SID, LogicalChannel;
  LONG VideoPID, AudioPID, PMTPID, PCRPID, ServiceType, IsScramble;
  LONG VideoType, AudioType, CASystemID;
  // These two fill bytes 64 to 71 and so put NetworkName at 72; a new numeric field can only come
  // out of this space if the texts are to stay where they are.
  LONG Reserved[2];
  // Each text takes 260 * 2 = 520 bytes, which gives 72 + 520 = 592 for ProviderName and 592 + 520
  // = 1112 for ServiceName. The sums hold only while WCHAR is 16 bits wide.
  WCHAR NetworkName[260];
  WCHAR ProviderName[260];
  WCHAR ServiceName[260];
};
// SetDVBCProgram takes the record by value, so caller and callee must agree on all 1632 bytes. The
// checks pin positions, not meanings: two LONGs ahead of CASystemID could trade places and all
// four would still pass.
static_assert(sizeof(DVBCProgramInfo) == 1632);
static_assert(offsetof(DVBCProgramInfo, CASystemID) == 60);
static_assert(offsetof(DVBCProgramInfo, ProviderName) == 592);
static_assert(offsetof(DVBCProgramInfo, ServiceName) == 1112);

// DTV-system values: the card descriptor's capability bits of the inputs.
inline constexpr LONG kDtvSystemDvbT = 0x10, kDtvSystemDvbC = 0x40, kDtvSystemDmbTh = 0x1000000;

// Eleven entries, and three families build on them. A twelfth would move SetDVBTProgramA,
// SetDVBCProgram and SetATSCProgram from slot 14 to 15 and shift everything after them. The third
// column repeats the parameter names in order, so that a forwarding macro can write name args as a
// complete call; methods without parameters give () twice.
#define CORVEXA_IDTVCONTROL_SLOTS(X)                                                  \
  X(StopProgramParsing, (), ())                                                           \
  X(IsParsingProgramOK, (BOOL * done), (done))                                                \
  X(GetSignalPresent, (LONG * present, LONG * strength), (present, strength))                              \
  X(GetSignalQuality, (LONG * quality), (quality))                                               \
  X(SetCountry, (LONG code), (code))                                                          \
  X(SetAudioPID, (LONG pid), (pid))                                                          \
  X(GetAudioPIDInfo, (LONG index, LONG * pid, LONG * type, char* language), (index, pid, type, language))           \
  X(GetAudioPID, (LONG * pid), (pid))                                                        \
  X(SetNextAudio, (), ())                                                                 \
  X(GetAudioCurrentIndex, (LONG * index), (index))                                             \
  X(GetDigitalAudioCount, (LONG * count), (count))

// Slots 14 to 17.
#define CORVEXA_IDVBTPROGRAMCONTROL_SLOTS(X)                     \
  X(SetDVBTProgramA, (DVBTProgramInfo record), (record))                   \
  X(GetDVBTProgramA, (DVBTProgramInfo * record), (record))                 \
  X(GetDVBTProgramInfoCountA, (LONG * count), (count))                    \
  X(GetDVBTProgramInfoA, (LONG index, DVBTProgramInfo * record), (index, record))
// Slots 18 to 21. The methods have names of their own because reusing a base name in the derived
// struct would hide the older method from callers.
#define CORVEXA_IDVBTPROGRAMCONTROL2_SLOTS(X)                     \
  X(SetDVBTProgramW, (DVBTProgramInfoW record), (record))                   \
  X(GetDVBTProgramW, (DVBTProgramInfoW * record), (record))                 \
  X(GetDVBTProgramInfoCountW, (LONG * count), (count))                     \
  X(GetDVBTProgramInfoW, (LONG index, DVBTProgramInfoW * record), (index, record))
// Slots 22 to 25. The setter has no WEx suffix, unlike its three companions, though it takes the
// same DVBTProgramInfoWEx record.
#define CORVEXA_IDVBTPROGRAMCONTROL3_SLOTS(X)                       \
  X(SetDVBTProgram, (DVBTProgramInfoWEx record), (record))                    \
  X(GetDVBTProgramWEx, (DVBTProgramInfoWEx * record), (record))               \
  X(GetDVBTProgramInfoCountWEx, (LONG * count), (count))                     \
  X(GetDVBTProgramInfoWEx, (LONG index, DVBTProgramInfoWEx * record), (index, record))
// Slots 14 to 17, the same numbers as the first DVB-T and ATSC versions, so a slot number means
// something only together with its interface.
#define CORVEXA_IDVBCPROGRAMCONTROL_SLOTS(X)                    \
  X(SetDVBCProgram, (DVBCProgramInfo record), (record))                   \
  X(GetDVBCProgram, (DVBCProgramInfo * record), (record))                 \
  X(GetDVBCProgramInfoCount, (LONG * count), (count))                    \
  X(GetDVBCProgramInfo, (LONG index, DVBCProgramInfo * record), (index, record))
#define CORVEXA_IATSCPROGRAMCONTROL_SLOTS(X)                    \
  X(SetATSCProgram, (ATSCProgramInfo record), (record))                   \
  X(GetATSCProgram, (ATSCProgramInfo * record), (record))                 \
  X(GetATSCProgramInfoCount, (LONG * count), (count))                    \
  X(GetATSCProgramInfo, (LONG index, ATSCProgramInfo * record), (index, record))
#define CORVEXA_IATSCPROGRAMCONTROL2_SLOTS(X)                      \
  X(SetATSCProgram2, (ATSCProgramInfoW record), (record))                    \
  X(GetATSCProgram2, (ATSCProgramInfoW * record), (record))                  \
  X(GetATSCProgramInfoCount2, (LONG * count), (count))                      \
  X(GetATSCProgramInfo2, (LONG index, ATSCProgramInfoW * record), (index, record))
// Six entries, slots 22 to 27: the two RRT methods come first, so the usual group of four starts
// at 24 here.
#define CORVEXA_IATSCPROGRAMCONTROL3_SLOTS(X)                        \
  X(SetRRTStoragePath, (const WCHAR* folder), (folder))                        \
  X(SetNotifyRRTChange, (HWND window, UINT message), (window, message))                 \
  X(SetATSCProgramWEx, (ATSCProgramInfoWEx record), (record))                  \
  X(GetATSCProgramWEx, (ATSCProgramInfoWEx * record), (record))                \
  X(GetATSCProgramInfoCountWEx, (LONG * count), (count))                      \
  X(GetATSCProgramInfoWEx, (LONG index, ATSCProgramInfoWEx * record), (index, record))
// Slots 28 to 31, the end of the longest chain.
#define CORVEXA_IATSCPROGRAMCONTROL4_SLOTS(X)                          \
  X(SetATSCProgramWEx2, (ATSCProgramInfoWEx2 record), (record))                  \
  X(GetATSCProgramWEx2, (ATSCProgramInfoWEx2 * record), (record))                \
  X(GetATSCProgramInfoCountWEx2, (LONG * count), (count))                       \
  X(GetATSCProgramInfoWEx2, (LONG index, ATSCProgramInfoWEx2 * record), (index, record))
#define CORVEXA_IDTVMODULATIONCONTROL_SLOTS(X) \
  X(SetModulationMode, (LONG mode), (mode))            \
  X(GetModulationMode, (LONG * mode), (mode))
// The three kDtvSystem values are separate bits, so one LONG can hold several: DVB-T with DVB-C is
// 0x10 | 0x40 = 0x50.
#define CORVEXA_IDTVSYSTEM_SLOTS(X)              \
  X(GetSupportDtvSystem, (LONG * systems), (systems))       \
  X(GetDtvSystem, (LONG * system), (system))               \
  X(SetDtvSystem, (LONG system), (system))

// args is accepted but unused; the parameter has to be there because the table entries pass three
// arguments.
#define CORVEXA_PROGRAM_DECLARE_SLOT(name, params, args) virtual HRESULT name params = 0;
// Base is a parameter, which lets one macro build whole version chains. It does not attach the
// IID, so a new interface also needs its own line in the list at the end.
#define CORVEXA_PROGRAM_INTERFACE(Interface, Base, slots) \
  struct Interface : Base {                               \
    slots(CORVEXA_PROGRAM_DECLARE_SLOT)                   \
                                                          \
   protected:                                             \
    ~Interface() = default;                               \
  };

// Order matters: a base must be a complete type before a struct derives from it. Inheritance is
// not virtual, so a class that implements two families holds two IDTVControl bases; one override
// serves both, but a conversion to IDTVControl must go through a chosen family.
CORVEXA_PROGRAM_INTERFACE(IDTVControl, IUnknown, CORVEXA_IDTVCONTROL_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IDVBTProgramControl, IDTVControl, CORVEXA_IDVBTPROGRAMCONTROL_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IDVBTProgramControl2, IDVBTProgramControl, CORVEXA_IDVBTPROGRAMCONTROL2_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IDVBTProgramControl3, IDVBTProgramControl2, CORVEXA_IDVBTPROGRAMCONTROL3_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IDVBCProgramControl, IDTVControl, CORVEXA_IDVBCPROGRAMCONTROL_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IATSCProgramControl, IDTVControl, CORVEXA_IATSCPROGRAMCONTROL_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IATSCProgramControl2, IATSCProgramControl, CORVEXA_IATSCPROGRAMCONTROL2_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IATSCProgramControl3, IATSCProgramControl2, CORVEXA_IATSCPROGRAMCONTROL3_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IATSCProgramControl4, IATSCProgramControl3, CORVEXA_IATSCPROGRAMCONTROL4_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IDTVModulationControl, IUnknown, CORVEXA_IDTVMODULATIONCONTROL_SLOTS)
CORVEXA_PROGRAM_INTERFACE(IDtvSystem, IUnknown, CORVEXA_IDTVSYSTEM_SLOTS)

#undef CORVEXA_PROGRAM_INTERFACE
#undef CORVEXA_PROGRAM_DECLARE_SLOT

COM_INTERFACE(IDTVControl, IID_IDTVControl);
// The last argument is the direct base, matching the one given when the struct was generated; the
// older versions follow through that base's own line.
COM_INTERFACE_BASE(IDVBTProgramControl, IID_IDVBTProgramControl, IDTVControl);
COM_INTERFACE_BASE(IDVBTProgramControl2, IID_IDVBTProgramControl2, IDVBTProgramControl);
COM_INTERFACE_BASE(IDVBTProgramControl3, IID_IDVBTProgramControl3, IDVBTProgramControl2);
COM_INTERFACE_BASE(IDVBCProgramControl, IID_IDVBCProgramControl, IDTVControl);
COM_INTERFACE_BASE(IATSCProgramControl, IID_IATSCProgramControl, IDTVControl);
COM_INTERFACE_BASE(IATSCProgramControl2, IID_IATSCProgramControl2, IATSCProgramControl);
COM_INTERFACE_BASE(IATSCProgramControl3, IID_IATSCProgramControl3, IATSCProgramControl2);
COM_INTERFACE_BASE(IATSCProgramControl4, IID_IATSCProgramControl4, IATSCProgramControl3);
COM_INTERFACE(IDTVModulationControl, IID_IDTVModulationControl);
COM_INTERFACE(IDtvSystem, IID_IDtvSystem);
