// The digital graph object's program-control families (tuning by program record, the program
// lists, the audio track), the DVB-S blind scan and the DiSEqC commands, as the host calls them.
// Slots 3 to 13 are shared by the three families (IDTVControl); each newer version appends a
// setter and three getters for its wider record. Header only; generated from the slot tables.
#pragma once

#include "interfaces/device_api_interfaces.h"
#include "interfaces/program_records.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// Declares the calls by which a host tunes a digital graph object by program record, reads back
// the programs found, switches audio and modulation settings, runs a satellite blind scan and
// sends DiSEqC commands. Each interface starts as a slot table, a macro that applies X to a method
// name and its parameter list; one generator macro turns a table into a struct of pure virtual
// methods and ties it to its identifier. The DVB-T, DVB-S and ATSC families each branch from
// IDTVControl and then grow in a single line, so a newer version begins with the older one's
// slots. The tables stay defined after the last line and can be expanded again with another X.
DEFINE_GUID(IID_IDTVControl, 0xF60986D1, 0x8DFE, 0x46F0, 0x9D, 0x65, 0xB7, 0xFF, 0x44, 0x9D, 0xF7, 0x9B);
// Only the last byte (9C against 9B) separates this identifier from that of IDTVControl, yet the
// two interfaces are unrelated: this one derives straight from IUnknown, so its slot 3 is
// SetModulationMode and not CancelParsingProgram.
DEFINE_GUID(IID_IDTVModulationControl, 0xF60986D1, 0x8DFE, 0x46F0, 0x9D, 0x65, 0xB7, 0xFF, 0x44, 0x9D, 0xF7, 0x9C);
DEFINE_GUID(IID_IDVBTProgramControl, 0xEFA95AAB, 0x82F8, 0x49FE, 0x9C, 0x4D, 0x50, 0x3B, 0x0C, 0x10, 0x9F, 0x7D);
DEFINE_GUID(IID_IDVBTProgramControl2, 0xEFA95AAB, 0x82F8, 0x49FE, 0x9C, 0x4D, 0x50, 0x3B, 0x0C, 0x10, 0x9F, 0x7E);
DEFINE_GUID(IID_IDVBTProgramControl3, 0xEFA95AAB, 0x82F8, 0x49FE, 0x9C, 0x4D, 0x50, 0x3B, 0x0C, 0x10, 0x9F, 0x7F);
DEFINE_GUID(IID_IDVBSProgramControl, 0xF22E5269, 0x5A5E, 0x41CF, 0xAC, 0x65, 0xFC, 0x36, 0x78, 0x68, 0xE3, 0xC2);
DEFINE_GUID(IID_IDVBSProgramControl2, 0xF22E5269, 0x5A5E, 0x41CF, 0xAC, 0x65, 0xFC, 0x36, 0x78, 0x68, 0xE3, 0xC3);
DEFINE_GUID(IID_IDVBSProgramControl3, 0xF22E5269, 0x5A5E, 0x41CF, 0xAC, 0x65, 0xFC, 0x36, 0x78, 0x68, 0xE3, 0xC4);
DEFINE_GUID(IID_IATSCProgramControl, 0x871230B0, 0x178C, 0x42D4, 0xA6, 0x63, 0x0D, 0x97, 0xE3, 0xF4, 0x3E, 0xFB);
DEFINE_GUID(IID_IATSCProgramControl2, 0x871230B0, 0x178C, 0x42D4, 0xA6, 0x63, 0x0D, 0x97, 0xE3, 0xF4, 0x3E, 0xFC);
// The identifiers of ATSC versions 3 and 4 do not continue the last-byte count of versions 1 and 2
// (FB, FC), so none of them can be worked out from a neighbour.
DEFINE_GUID(IID_IATSCProgramControl3, 0xC5000CD6, 0x07F2, 0x491F, 0xAF, 0x94, 0x7C, 0xEC, 0x7C, 0xF0, 0xAD, 0x18);
DEFINE_GUID(IID_IATSCProgramControl4, 0x0688E059, 0xC15F, 0x4B12, 0x83, 0x04, 0xE0, 0xDE, 0xBA, 0xDF, 0xBD, 0x62);
DEFINE_GUID(IID_IATSCProgramSetting, 0x5E340187, 0x61F6, 0x495D, 0x9E, 0xC7, 0xEE, 0x17, 0x0D, 0x6B, 0x2F, 0x29);
DEFINE_GUID(IID_IDVBSBlindScanControl, 0xC62B6FE6, 0xCFEA, 0x4309, 0x83, 0xBF, 0x42, 0x34, 0x8E, 0x43, 0xFF, 0xFB);
DEFINE_GUID(IID_IDVBSBlindScanControl2, 0xC62B6FE6, 0xCFEA, 0x4309, 0x83, 0xBF, 0x42, 0x34, 0x8E, 0x43, 0xFF, 0xFC);
DEFINE_GUID(IID_IDVBSBlindScanControl3, 0xC62B6FE6, 0xCFEA, 0x4309, 0x83, 0xBF, 0x42, 0x34, 0x8E, 0x43, 0xFF, 0xFD);
DEFINE_GUID(IID_IDiseqcCmd, 0xAA977220, 0x4AC3, 0x4E64, 0x97, 0x1B, 0xED, 0x50, 0x36, 0x87, 0x38, 0xCE);

// Slots 3 to 13 (the creatable object replaces 5 to 7).
#define CORVEXA_IDTVCONTROL_SLOTS(X)                                              \
  X(CancelParsingProgram, ())                                                     \
  X(IsParsingProgramOK, (BOOL * ok))                                              \
  X(GetSignalPresent, (BOOL * present, LONG * strength))                          \
  X(GetSignalQuality, (LONG * quality))                                           \
  X(SetCountry, (LONG code))                                                      \
  X(SetAudioPID, (LONG pid))                                                      \
  X(GetAudioPID, (LONG index, LONG * pid, LONG * ac3, BYTE * language))           \
  X(GetAudioPID, (LONG * pid))                                                    \
  X(SetNextAudio, ())                                                             \
  X(GetAudioCurrentIndex, (LONG * index))                                         \
  X(GetAudioCount, (LONG * count))

// One setter and its three getters: slots 14-17, 18-21, 22-25 (ATSC 3 and 4 below).
#define CORVEXA_PROGRAM_VERSION_SLOTS(X, Set, Get, Count, ByIndex, Record) \
  X(Set, (Record program))                                                 \
  X(Get, (Record * program))                                               \
  X(Count, (LONG * count))                                                 \
  X(ByIndex, (LONG index, Record * program))

// Slots 14 to 17, right after the eleven shared ones: 14 sets, 15 reads the current record, 16
// counts and 17 reads by index. The setter takes the record by value and the getters take a
// pointer, so the size of the record is part of the contract on both sides.
#define CORVEXA_IDVBTPROGRAMCONTROL_SLOTS(X)                                                                    \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetDVBTProgramA, GetDVBTProgramInfo, GetDVBTProgramInfoCount,               \
                                GetDVBTProgramInfoByIndex, DVBTProgramInfo)
#define CORVEXA_IDVBTPROGRAMCONTROL2_SLOTS(X)                                                                   \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetDVBTProgramW, GetDVBTProgramInfoW, GetDVBTProgramInfoCountW,             \
                                GetDVBTProgramInfoByIndexW, DVBTProgramInfoW)
// Here the setter without a suffix takes the widest record, DVBTProgramInfoWEx, while the getters
// carry WEx in their names. Choose a setter by its record type and not by its suffix.
#define CORVEXA_IDVBTPROGRAMCONTROL3_SLOTS(X)                                                                   \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetDVBTProgram, GetDVBTProgramWEx, GetDVBTProgramInfoCountWEx,              \
                                GetDVBTProgramInfoByIndexWEx, DVBTProgramInfoWEx)
#define CORVEXA_IDVBSPROGRAMCONTROL_SLOTS(X)                                                                    \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetDVBSProgramA, GetDVBSProgramInfo, GetDVBSProgramInfoCount,               \
                                GetDVBSProgramInfoByIndex, DVBSProgramInfo)
#define CORVEXA_IDVBSPROGRAMCONTROL2_SLOTS(X)                                                                   \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetDVBSProgramW, GetDVBSProgramInfoW, GetDVBSProgramInfoCountW,             \
                                GetDVBSProgramInfoByIndexW, DVBSProgramInfoW)
// The same naming as in DVB-T version 3: SetDVBSProgram in slot 22 takes DVBSProgramInfoWEx, and
// the narrow record goes through SetDVBSProgramA in slot 14.
#define CORVEXA_IDVBSPROGRAMCONTROL3_SLOTS(X)                                                                   \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetDVBSProgram, GetDVBSProgramWEx, GetDVBSProgramInfoCountWEx,              \
                                GetDVBSProgramInfoByIndexWEx, DVBSProgramInfoWEx)
// Unlike the DVB families, the setter without a suffix takes the narrow record here; the W record
// goes through SetATSCProgram2 in slot 18.
#define CORVEXA_IATSCPROGRAMCONTROL_SLOTS(X)                                                                    \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetATSCProgram, GetATSCProgramInfo, GetATSCProgramInfoCount,                \
                                GetATSCProgramInfoByIndex, ATSCProgramInfo)
#define CORVEXA_IATSCPROGRAMCONTROL2_SLOTS(X)                                                                   \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetATSCProgram2, GetATSCProgramInfoW, GetATSCProgramInfoCountW,             \
                                GetATSCProgramInfoByIndexW, ATSCProgramInfoW)
// Slots 22 to 27.
#define CORVEXA_IATSCPROGRAMCONTROL3_SLOTS(X)                                                                   \
  X(SetRRTStoragePath, (const WCHAR* path))                                                                     \
  X(SetNotifyRRTChange, (HWND window, UINT message))                                                            \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetATSCProgramWEx, GetATSCProgramInfoWEx, GetATSCProgramInfoCountWEx,       \
                                GetATSCProgramInfoByIndexWEx, ATSCProgramInfoWEx)
// Slots 28 to 31.
#define CORVEXA_IATSCPROGRAMCONTROL4_SLOTS(X)                                                                   \
  CORVEXA_PROGRAM_VERSION_SLOTS(X, SetATSCProgramWEx2, GetATSCProgramInfoWEx2, GetATSCProgramInfoCountWEx2,    \
                                GetATSCProgramInfoByIndexWEx2, ATSCProgramInfoWEx2)

// Slots 3 to 5 of an interface of its own, so a caller has to query for it separately from the
// program-control families.
#define CORVEXA_IDTVMODULATIONCONTROL_SLOTS(X) \
  X(SetModulationMode, (LONG mode))            \
  X(GetModulationMode, (LONG * mode))          \
  X(GetModulationReserved, (LONG * value))
// Two setters in slots 3 and 4 with no matching getters: a host that needs the values later has to
// remember what it set.
#define CORVEXA_IATSCPROGRAMSETTING_SLOTS(X) \
  X(SetCableMode, (LONG mode))               \
  X(SetCablePlan, (LONG plan))

// The host's blind-scan report: event (1 start, 2 stop, 3 progress, 4 transponder found,
// 5 parsing programs, 6 one program), value, the record (zero but for event 6), context.
using BlindScanCallbackA = void (*)(INT event, INT value, DVBSProgramInfo program, void* context);
using BlindScanCallbackW = void (*)(INT event, INT value, DVBSProgramInfoW program, void* context);
using BlindScanCallbackWEx = void (*)(INT event, INT value, DVBSProgramInfoWEx program, void* context);
// The underlying type is fixed to INT to match the callbacks' event parameter, which is a plain
// INT; a host can compare or switch on it without a conversion of size.
enum BlindScanEvent : INT {
  BLINDSCAN_START = 1,
  BLINDSCAN_STOP = 2,
  BLINDSCAN_PROGRESS = 3,
  BLINDSCAN_NEWFREQFOUND = 4,
  BLINDSCAN_PARSINGPROG = 5,
  BLINDSCAN_PROGRAM = 6,
};

// The callback type is the only thing that differs between the three scan versions, so the rest of
// the parameter list is written once. The result keeps its outer parentheses, which lets its
// commas pass through X as a single argument.
#define CORVEXA_BLINDSCAN_ARGS(Callback) \
  (Callback callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6, void* context)
// Slot 3. The callback receives its record by value, so a callback built for another record type
// must not be cast to fit: the two sides would disagree on the size and layout of the argument.
#define CORVEXA_IDVBSBLINDSCANCONTROL_SLOTS(X) X(StartBlindScan, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackA))
#define CORVEXA_IDVBSBLINDSCANCONTROL2_SLOTS(X) X(StartBlindScan2, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackW))
// Slot 5, after StartBlindScan in 3 and StartBlindScan2 in 4. An object that answers this version
// has to fill all three slots, one for each callback type.
#define CORVEXA_IDVBSBLINDSCANCONTROL3_SLOTS(X) X(StartBlindScan3, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackWEx))

// Slots 3 to 6. The packet is sent by value but received through a pointer, so the caller owns the
// storage that ReceiveDiSEqCCommand fills.
#define CORVEXA_IDISEQCCMD_SLOTS(X)                  \
  X(SetDiSEqCToneBurst, (LONG burst))                \
  X(SetDiSEqCRepeats, (LONG repeats))                \
  X(SendDiSEqCCommand, (DiseqcPacket packet))        \
  X(ReceiveDiSEqCCommand, (DiseqcPacket * packet))

// The params argument brings its own parentheses, so X(SetCountry, (LONG code)) becomes virtual
// HRESULT SetCountry (LONG code) = 0; with the semicolon included, which is why the table rows
// have no separators.
#define CORVEXA_DTV_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// The identifier is formed by pasting IID_ to the interface name, so each interface needs a GUID
// constant of exactly that name defined above. The destructor is protected and not virtual, which
// blocks delete through the interface and adds no slot.
#define CORVEXA_DTV_INTERFACE(Name, Base, Slots) \
  struct Name : Base {                           \
    Slots(CORVEXA_DTV_DECLARE_SLOT)              \
   protected:                                    \
    ~Name() = default;                           \
  };                                             \
  COM_INTERFACE_BASE(Name, IID_##Name, Base)

// The two GetAudioPID overloads fill slots 9 and 10. Compilers differ in the order they give
// neighbouring overloads in a vtable, so moving, renaming or splitting this pair can change which
// slot a host reaches.
CORVEXA_DTV_INTERFACE(IDTVControl, IUnknown, CORVEXA_IDTVCONTROL_SLOTS);
CORVEXA_DTV_INTERFACE(IDVBTProgramControl, IDTVControl, CORVEXA_IDVBTPROGRAMCONTROL_SLOTS);
CORVEXA_DTV_INTERFACE(IDVBTProgramControl2, IDVBTProgramControl, CORVEXA_IDVBTPROGRAMCONTROL2_SLOTS);
// Slots 22 to 25. Because the chain is single inheritance, one vtable serves the identifiers of
// versions 1 to 3 and of IDTVControl.
CORVEXA_DTV_INTERFACE(IDVBTProgramControl3, IDVBTProgramControl2, CORVEXA_IDVBTPROGRAMCONTROL3_SLOTS);
// A second branch from IDTVControl: slot 14 is a DVB-S setter here and a DVB-T setter in the other
// branch, so a pointer of one family must never be reused for another. A class that inherits
// several branches holds several IDTVControl bases and has to name the branch when it converts to
// that type.
CORVEXA_DTV_INTERFACE(IDVBSProgramControl, IDTVControl, CORVEXA_IDVBSPROGRAMCONTROL_SLOTS);
CORVEXA_DTV_INTERFACE(IDVBSProgramControl2, IDVBSProgramControl, CORVEXA_IDVBSPROGRAMCONTROL2_SLOTS);
CORVEXA_DTV_INTERFACE(IDVBSProgramControl3, IDVBSProgramControl2, CORVEXA_IDVBSPROGRAMCONTROL3_SLOTS);
CORVEXA_DTV_INTERFACE(IATSCProgramControl, IDTVControl, CORVEXA_IATSCPROGRAMCONTROL_SLOTS);
CORVEXA_DTV_INTERFACE(IATSCProgramControl2, IATSCProgramControl, CORVEXA_IATSCPROGRAMCONTROL2_SLOTS);
// The RRT path and notification calls come first, in slots 22 and 23, which pushes the four record
// calls to 24 to 27, two later than in the DVB families.
CORVEXA_DTV_INTERFACE(IATSCProgramControl3, IATSCProgramControl2, CORVEXA_IATSCPROGRAMCONTROL3_SLOTS);
CORVEXA_DTV_INTERFACE(IATSCProgramControl4, IATSCProgramControl3, CORVEXA_IATSCPROGRAMCONTROL4_SLOTS);
CORVEXA_DTV_INTERFACE(IDTVModulationControl, IUnknown, CORVEXA_IDTVMODULATIONCONTROL_SLOTS);
CORVEXA_DTV_INTERFACE(IATSCProgramSetting, IUnknown, CORVEXA_IATSCPROGRAMSETTING_SLOTS);
// The blind-scan chain starts from IUnknown and not from IDVBSProgramControl, so it is reached
// through its own query and counts its slots from 3 again.
CORVEXA_DTV_INTERFACE(IDVBSBlindScanControl, IUnknown, CORVEXA_IDVBSBLINDSCANCONTROL_SLOTS);
CORVEXA_DTV_INTERFACE(IDVBSBlindScanControl2, IDVBSBlindScanControl, CORVEXA_IDVBSBLINDSCANCONTROL2_SLOTS);
CORVEXA_DTV_INTERFACE(IDVBSBlindScanControl3, IDVBSBlindScanControl2, CORVEXA_IDVBSBLINDSCANCONTROL3_SLOTS);
CORVEXA_DTV_INTERFACE(IDiseqcCmd, IUnknown, CORVEXA_IDISEQCCMD_SLOTS);

#undef CORVEXA_DTV_INTERFACE
#undef CORVEXA_DTV_DECLARE_SLOT
