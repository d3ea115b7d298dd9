// The cable blind scan an outside digital graph object may answer: the device steps frequencies,
// symbol rates and modulations itself and reports each service it finds to the host's callback,
// from its own thread. Header only; generated from the slot tables.
#pragma once

#include <cstddef>

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(IID_IDvbcBlindScan, 0xAE12BDD7, 0x135A, 0x431A, 0xB0, 0x01, 0x6F, 0xF5, 0xEC, 0x02, 0x18, 0x14);
DEFINE_GUID(IID_IDvbcBlindScan2, 0xAE12BDD7, 0x135A, 0x431A, 0xB0, 0x01, 0x6F, 0xF5, 0xEC, 0x02, 0x18, 0x15);

// Report codes of the cable scan; the progress value is read with code 3, the record with code 6.
enum DvbcBlindScanMessage : INT {
  DVBC_BLINDSCAN_START = 1,
  DVBC_BLINDSCAN_STOP = 2,
  DVBC_BLINDSCAN_PROGRESS = 3,
  DVBC_BLINDSCAN_NEWFREQFOUND = 4,
  DVBC_BLINDSCAN_PARSINGPROG = 5,
  DVBC_BLINDSCAN_NEWPROGFOUND = 6,
};

// One found service; little-endian, names zero-terminated within their 260 units (a name that
// fills its slot has no terminator).
struct DvbcBlindScanProgram {
  LONG frequencyHz;
  LONG symbolRate;   // symbols per second
  LONG modulation;   // BDA modulation value
  LONG networkId;
  LONG transportStreamId;
  LONG serviceId;
  LONG channelNumber;  // 0 when the network gives none
  LONG videoPid;
  LONG audioPid;
  LONG pmtPid;
  LONG pcrPid;
  LONG serviceType;  // DVB service type
  LONG scrambled;
  BYTE reserved[540];
  WCHAR providerName[260];
  WCHAR serviceName[260];
};
static_assert(sizeof(DvbcBlindScanProgram) == 1632);
static_assert(offsetof(DvbcBlindScanProgram, serviceType) == 44);
static_assert(offsetof(DvbcBlindScanProgram, scrambled) == 48);
static_assert(offsetof(DvbcBlindScanProgram, providerName) == 592);
static_assert(offsetof(DvbcBlindScanProgram, serviceName) == 1112);

// (message, progress, record, context).
using DvbcBlindScanCallbackW = void (*)(INT message, INT progress, DvbcBlindScanProgram program, void* context);

// Action 1 starts a scan, 0 ends the running one. The values: frequency start, end and step (kHz),
// symbol rate start, end and step (symbols/s), and the modulation mask (bit 1 16-QAM, 2 32-QAM,
// 3 64-QAM, 4 128-QAM, 5 256-QAM, 6 512-QAM, 7 1024-QAM; 0 or all bits: any).
#define CORVEXA_DVBC_BLINDSCAN_ARGS(Callback)                                                                   \
  (Callback callback, INT action, INT frequencyStart, INT frequencyEnd, INT frequencyStep, INT symbolRateStart, \
   INT symbolRateEnd, INT symbolRateStep, INT modulationMask, void* context)
// The narrow form (its record has 8-bit names) is declared for its slot only.
#define CORVEXA_IDVBCBLINDSCAN_SLOTS(X) X(DvbcBlindScan, CORVEXA_DVBC_BLINDSCAN_ARGS(void*))
#define CORVEXA_IDVBCBLINDSCAN2_SLOTS(X) X(DvbcBlindScanW, CORVEXA_DVBC_BLINDSCAN_ARGS(DvbcBlindScanCallbackW))

#define CORVEXA_DVBC_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
#define CORVEXA_DVBC_INTERFACE(Name, Base, Slots) \
  struct Name : Base {                            \
    Slots(CORVEXA_DVBC_DECLARE_SLOT)              \
   protected:                                     \
    ~Name() = default;                            \
  };                                              \
  COM_INTERFACE_BASE(Name, IID_##Name, Base)

CORVEXA_DVBC_INTERFACE(IDvbcBlindScan, IUnknown, CORVEXA_IDVBCBLINDSCAN_SLOTS);
CORVEXA_DVBC_INTERFACE(IDvbcBlindScan2, IDvbcBlindScan, CORVEXA_IDVBCBLINDSCAN2_SLOTS);

#undef CORVEXA_DVBC_INTERFACE
#undef CORVEXA_DVBC_DECLARE_SLOT
