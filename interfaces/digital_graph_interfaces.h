// The digital graph object's family interface ISubDigitalGraph (versions 1 to 3 answer the same
// face). The record and network modes take the analog object's blocks by value.
#pragma once

#include "interfaces/analog_graph_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "platform/com/unknown.h"

// Declares the COM calls through which a host opens a digital graph object, moves it between
// preview, record, time-shift and network modes and closes it again, plus a separate pair of
// interfaces for dumping the transport stream to a file. Nothing is implemented here: each struct
// is a table of pure virtual methods, so declaration order is the binary contract. The slot
// numbers start at 3 because IUnknown takes slots 0 to 2. The narrow and wide forms of the record
// and time-shift calls have slots of their own in one interface, so neither form can be dropped
// without moving those after it.
DEFINE_GUID(IID_ISubDigitalGraph3, 0x2EB069A0, 0x19CF, 0x46C5, 0xAB, 0xD7, 0x75, 0x2E, 0x18, 0x8C, 0xD9, 0xA1);

struct IBaseFilter;

// Slots 3 to 13.
struct ISubDigitalGraph3 : IUnknown {
  virtual HRESULT Initialize() = 0;                                                                   // 3
  virtual HRESULT InitializeEx(IBaseFilter* deviceFilter, LPCWSTR deviceName, LPCWSTR devicePath) = 0;  // 4
  virtual HRESULT UnInitialize() = 0;                                                                 // 5
  virtual HRESULT PreviewMode() = 0;                                                                  // 6
  virtual HRESULT RecordModeA(RecordFormatParamsA parameters, ULONG splitSizeMB, ULONG reserved) = 0;   // 7
  virtual HRESULT TimeshiftModeA(ULONG saveToDisk, ULONG linearBuffer, ULONG bufferTime, ULONG bufferSizeMB,
                                 const char* fileName) = 0;                                          // 8
  virtual HRESULT CloseVideo() = 0;                                                                   // 9
  virtual HRESULT RecordMode(RecordFormatParams parameters, ULONG splitSizeMB, ULONG reserved) = 0;    // 10
  virtual HRESULT TimeshiftMode(ULONG saveToDisk, ULONG linearBuffer, ULONG bufferTime, ULONG bufferSizeMB,
                                LPCWSTR fileName) = 0;                                               // 11
  virtual HRESULT NetPreviewModeW(NetStreamParams parameters) = 0;                                    // 12
  virtual HRESULT NetRecordModeW(NetStreamParams parameters, ULONG splitSizeMB) = 0;                  // 13

 protected:
  // Protected and not virtual on purpose: callers must end a reference with Release, not delete,
  // and a virtual destructor would add entries to the vtable.
  ~ISubDigitalGraph3() = default;
};
COM_INTERFACE(ISubDigitalGraph3, IID_ISubDigitalGraph3);

// The host's raw transport-stream dump (the object hands it to the dump filter).
DEFINE_GUID(IID_ITSDump, 0xAF3B777F, 0x0B4A, 0x46D9, 0x9F, 0xD7, 0x17, 0x3E, 0x7F, 0x58, 0x4B, 0x42);
DEFINE_GUID(IID_ITSDump2, 0xAF3B777F, 0x0B4A, 0x46D9, 0x9F, 0xD7, 0x17, 0x3E, 0x7F, 0x58, 0x4B, 0x43);

struct ITSDump : IUnknown {
  virtual HRESULT StartTSDump(const char* fileName, LONG value1, LONG value2) = 0;  // 3
  virtual HRESULT StopTSDump() = 0;                                                 // 4
  virtual HRESULT SetTSDumpParams(LONG value1, LONG value2) = 0;                    // 5

 protected:
  ~ITSDump() = default;
};
COM_INTERFACE(ITSDump, IID_ITSDump);

// Slots 3 to 5 come from ITSDump, so StartTSDumpEx lands in slot 6 and a pointer to this interface
// also serves callers that know only the first one.
struct ITSDump2 : ITSDump {
  virtual HRESULT StartTSDumpEx(const char* fileName, LONG value1, LONG value2) = 0;  // 6

 protected:
  ~ITSDump2() = default;
};
COM_INTERFACE_BASE(ITSDump2, IID_ITSDump2, ITSDump);
