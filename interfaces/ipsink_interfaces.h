// What other modules see of the IP sink filter: class identifiers, its two interfaces, the
// entry record and the control codes and records of the virtual Ethernet adapter it drives.
// Header only: callers reach the filter through the COM layer, never by linking it.
#pragma once

#include <cstddef>

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_IPSink, 0x22A37665, 0xB20D, 0x47C4, 0xA4, 0x93, 0xA7, 0xF4, 0xA9, 0x97, 0xD6, 0x44);
DEFINE_GUID(CLSID_IPSinkStatsPage, 0xBF3A514F, 0x4891, 0x4159, 0x85, 0x7B, 0x93, 0xEA, 0xA0, 0xA1, 0x4D, 0x20);
DEFINE_GUID(CLSID_IPFilterPage, 0xC49CE4B8, 0x5393, 0x4867, 0xB3, 0x36, 0x09, 0x24, 0xD6, 0xC0, 0x3B, 0x49);
DEFINE_GUID(IID_IIPSinkEntryTable, 0x82D7EF62, 0xC8CC, 0x45EA, 0xAA, 0x73, 0x64, 0xFF, 0xA2, 0xF1, 0x68, 0x37);
DEFINE_GUID(IID_IIPSinkMulticast, 0x2E6F93DF, 0xB051, 0x4D3E, 0x81, 0x10, 0x7C, 0x1C, 0x70, 0x68, 0x7B, 0x22);

#pragma pack(push, 1)
struct IPSinkEntry {
  DWORD pid;
  DWORD ipAddress;  // a.b.c.d with a in the most significant byte
  WORD reserved1;
  BYTE mac[6];  // wire order
  DWORD inUse;  // nonzero: bytes are counted for this entry
  DWORD reserved2;
  DWORD byteCounter;
  DWORD samples[10];  // the byte counter once a second, oldest first
};
#pragma pack(pop)
static_assert(sizeof(IPSinkEntry) == 68);
static_assert(offsetof(IPSinkEntry, mac) == 10);
static_assert(offsetof(IPSinkEntry, byteCounter) == 24);
static_assert(offsetof(IPSinkEntry, samples) == 28);

struct IIPSinkEntryTable : IUnknown {
  virtual INT AddEntry(IPSinkEntry entry) = 0;
  virtual INT UpdateEntry(INT index, IPSinkEntry entry) = 0;
  virtual INT RemoveEntry(INT index) = 0;
  virtual INT RemoveAllEntries() = 0;
  virtual INT GetEntry(INT index, IPSinkEntry* entry) = 0;
  virtual INT GetEntryCount() = 0;
  virtual INT SetAdapterOption(DWORD value) = 0;
  virtual INT SetFilterMode(INT mode) = 0;
  virtual INT GetFilterMode() = 0;

 protected:
  ~IIPSinkEntryTable() = default;
};
COM_INTERFACE(IIPSinkEntryTable, IID_IIPSinkEntryTable);

struct IIPSinkMulticast : IUnknown {
  // count: in, the buffer's capacity in entries; out, the entries written.
  virtual INT SyncMulticastList(INT* count, IPSinkEntry* entries) = 0;

 protected:
  ~IIPSinkMulticast() = default;
};
COM_INTERFACE(IIPSinkMulticast, IID_IIPSinkMulticast);

// The virtual Ethernet adapter's device and its control codes.
inline constexpr const WCHAR* kZelkEthDevice = u"\\\\.\\ZelkEth";
inline constexpr DWORD kIoctlSendFrames = 0x228004;     // in: records of [32-bit length][frame]
inline constexpr DWORD kIoctlSetOid = 0x22A004;         // in: IPSinkOidSet
inline constexpr DWORD kIoctlQueryMulticast = 0x226000;  // out: IPSinkMulticastList
inline constexpr DWORD kOidMediaConnectStatus = 0x00010114;
inline constexpr DWORD kOidMulticastList = 0x01010103;
inline constexpr DWORD kMulticastListBytes = 192;

struct IPSinkOidSet {
  DWORD valueSize;  // 4
  DWORD oid;
  DWORD value;
};
static_assert(sizeof(IPSinkOidSet) == 12);

struct IPSinkMulticastList {
  DWORD length;  // in: the data area's capacity; out: the data bytes returned
  DWORD oid;
  BYTE data[kMulticastListBytes];  // 6-byte MAC addresses back to back
};
static_assert(sizeof(IPSinkMulticastList) == 200);
static_assert(offsetof(IPSinkMulticastList, data) == 8);
