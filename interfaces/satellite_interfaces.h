// The digital graph object's satellite interfaces: the DVB-S blind scan (three versions, one per
// record version of the host's callback) and the DiSEqC commands. Header only; generated from
// the slot tables.
#pragma once

#include "interfaces/device_api_interfaces.h"
#include "interfaces/program_records.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// Declares the blind-scan and DiSEqC interfaces by expanding slot tables into pure virtual
// methods. The three scan interfaces form an inheritance chain, each adding one start method that
// differs from the previous one only in its callback type. The callback type fixes which program
// record the host receives by value, so the host picks the start method that fits its own record.
DEFINE_GUID(IID_IDVBSBlindScanControl, 0xC62B6FE6, 0xCFEA, 0x4309, 0x83, 0xBF, 0x42, 0x34, 0x8E, 0x43, 0xFF, 0xFB);
// The three scan ids differ only in their last byte: 0xFB, 0xFC, 0xFD.
DEFINE_GUID(IID_IDVBSBlindScanControl2, 0xC62B6FE6, 0xCFEA, 0x4309, 0x83, 0xBF, 0x42, 0x34, 0x8E, 0x43, 0xFF, 0xFC);
DEFINE_GUID(IID_IDVBSBlindScanControl3, 0xC62B6FE6, 0xCFEA, 0x4309, 0x83, 0xBF, 0x42, 0x34, 0x8E, 0x43, 0xFF, 0xFD);
DEFINE_GUID(IID_IDiseqcCmd, 0xAA977220, 0x4AC3, 0x4E64, 0x97, 0x1B, 0xED, 0x50, 0x36, 0x87, 0x38, 0xCE);

// The host's blind-scan report: event (1 start, 2 stop, 3 progress, 4 transponder found,
// 5 parsing programs, 6 one program), value, the record (zero but for event 6), context.
using BlindScanCallbackA = void (*)(INT event, INT value, DVBSProgramInfo program, void* context);
using BlindScanCallbackW = void (*)(INT event, INT value, DVBSProgramInfoW program, void* context);
using BlindScanCallbackWEx = void (*)(INT event, INT value, DVBSProgramInfoWEx program, void* context);
// The underlying type is INT, as in the callbacks' event parameter, so an enumerator passes
// without a cast.
enum BlindScanEvent : INT {
  BLINDSCAN_START = 1,
  BLINDSCAN_STOP = 2,
  BLINDSCAN_PROGRESS = 3,
  BLINDSCAN_NEWFREQFOUND = 4,
  BLINDSCAN_PARSINGPROG = 5,
  BLINDSCAN_PROGRAM = 6,
};

// Only the callback type varies; sharing the rest keeps the three start methods alike.
#define CORVEXA_BLINDSCAN_ARGS(Callback) \
  (Callback callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6, void* context)
#define CORVEXA_IDVBSBLINDSCANCONTROL_SLOTS(X) X(StartBlindScan, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackA))
#define CORVEXA_IDVBSBLINDSCANCONTROL2_SLOTS(X) X(StartBlindScan2, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackW))
#define CORVEXA_IDVBSBLINDSCANCONTROL3_SLOTS(X) X(StartBlindScan3, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackWEx))

// Slots 3 to 6. A packet to send goes by value, a received one is written through the pointer.
#define CORVEXA_IDISEQCCMD_SLOTS(X)                  \
  X(SetDiSEqCToneBurst, (LONG burst))                \
  X(SetDiSEqCRepeats, (LONG repeats))                \
  X(SendDiSEqCCommand, (DiseqcPacket packet))        \
  X(ReceiveDiSEqCCommand, (DiseqcPacket * packet))

#define CORVEXA_DTV_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// Takes the base as an argument, which makes the chain below possible. The body ends without a
// semicolon, so each use supplies it.
#define CORVEXA_DTV_INTERFACE(Name, Base, Slots) \
  struct Name : Base {                           \
    Slots(CORVEXA_DTV_DECLARE_SLOT)              \
   protected:                                    \
    ~Name() = default;                           \
  };                                             \
  COM_INTERFACE_BASE(Name, IID_##Name, Base)

CORVEXA_DTV_INTERFACE(IDVBSBlindScanControl, IUnknown, CORVEXA_IDVBSBLINDSCANCONTROL_SLOTS);
// Inherits StartBlindScan in slot 3 and adds StartBlindScan2 in slot 4; the third version adds
// slot 5. Earlier slots therefore stay valid through a later interface.
CORVEXA_DTV_INTERFACE(IDVBSBlindScanControl2, IDVBSBlindScanControl, CORVEXA_IDVBSBLINDSCANCONTROL2_SLOTS);
CORVEXA_DTV_INTERFACE(IDVBSBlindScanControl3, IDVBSBlindScanControl2, CORVEXA_IDVBSBLINDSCANCONTROL3_SLOTS);
CORVEXA_DTV_INTERFACE(IDiseqcCmd, IUnknown, CORVEXA_IDISEQCCMD_SLOTS);

#undef CORVEXA_DTV_INTERFACE
#undef CORVEXA_DTV_DECLARE_SLOT
