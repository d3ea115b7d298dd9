// The PSI parser filter's private interfaces. Method order is the slot order callers use
// (slots 0-2 are IUnknown); slots callers never use are kept as placeholders so the later
// ones stay in place.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

DEFINE_GUID(CLSID_CorvexaPSIParserFilter, 0x8DE0A9D4, 0xF94B, 0x4F2F, 0x98, 0xE9, 0x12, 0x1C, 0xBA, 0xD1, 0x25, 0xCB);
DEFINE_GUID(IID_IPSIParserFilter, 0xF8279ADD, 0x3338, 0x47C0, 0xB9, 0xCA, 0x1C, 0x98, 0xA5, 0x9C, 0xB3, 0x84);
DEFINE_GUID(IID_IPSIParserFilter2, 0xF8279ADD, 0x3338, 0x47C0, 0xB9, 0xCA, 0x1C, 0x98, 0xA5, 0x9C, 0xB3, 0x85);

// Filled by a get, given back by address to the matching release. The fourth field points
// to the whole section (table_id to CRC_32), which stays valid until the release.
struct PSISectionHandle {
  DWORD Pid;
  DWORD TableId;
  DWORD Length;  // bytes at Section
  const BYTE* Section;
};

struct IPSIParserFilter : IUnknown {
  virtual HRESULT ResetSections() = 0;                                           // 3
  virtual HRESULT StartScrambleCheck(LONG count, const WORD* pids) = 0;          // 4
  virtual HRESULT GetScrambleState(WORD pid, BOOL* scrambled) = 0;               // 5
  virtual HRESULT StopScrambleCheck() = 0;                                       // 6
  virtual HRESULT Reserved7() { return E_NOTIMPL; }
  virtual HRESULT Reserved8() { return E_NOTIMPL; }
  virtual HRESULT GetPATSection(DWORD reserved, PSISectionHandle* handle) = 0;   // 9
  virtual HRESULT ReleasePATSection(PSISectionHandle* handle) = 0;               // 10
  virtual HRESULT Reserved11() { return E_NOTIMPL; }
  virtual HRESULT Reserved12() { return E_NOTIMPL; }
  virtual HRESULT Reserved13() { return E_NOTIMPL; }
  virtual HRESULT GetPMTSection(WORD pmtPid, WORD programNumber, PSISectionHandle* handle) = 0;  // 14
  virtual HRESULT ReleasePMTSection(PSISectionHandle* handle) = 0;                               // 15
  virtual HRESULT ResetPMTSections() = 0;                                                        // 16
  virtual HRESULT Reserved17() { return E_NOTIMPL; }
  virtual HRESULT Reserved18() { return E_NOTIMPL; }
  // `other` 0 asks for the actual network (table 0x40), 1 for another one (0x41).
  virtual HRESULT GetNITSection(DWORD other, DWORD sectionNumber, PSISectionHandle* handle) = 0;  // 19
  virtual HRESULT ReleaseNITSection(PSISectionHandle* handle) = 0;                                // 20
  virtual HRESULT Reserved21() { return E_NOTIMPL; }
  virtual HRESULT Reserved22() { return E_NOTIMPL; }
  virtual HRESULT Reserved23() { return E_NOTIMPL; }
  virtual HRESULT Reserved24() { return E_NOTIMPL; }
  virtual HRESULT Reserved25() { return E_NOTIMPL; }
  virtual HRESULT Reserved26() { return E_NOTIMPL; }
  virtual HRESULT Reserved27() { return E_NOTIMPL; }
  // `other` 0 asks for the actual transport stream (table 0x42), 1 for others (0x46).
  virtual HRESULT GetSDTSectionCount(DWORD other, LONG* count) = 0;                       // 28
  virtual HRESULT GetSDTSection(DWORD other, LONG index, PSISectionHandle* handle) = 0;   // 29
  virtual HRESULT ReleaseSDTSection(PSISectionHandle* handle) = 0;                        // 30
  virtual HRESULT Reserved31() { return E_NOTIMPL; }
  // 0 nothing yet, 1 some sections, 2 every section of every service seen so far.
  virtual HRESULT GetEITTableState(BYTE tableId, LONG* state) = 0;  // 32
  virtual HRESULT Reserved33() { return E_NOTIMPL; }
  virtual HRESULT GetEITSection(BYTE tableId, BYTE sectionNumber, WORD serviceId, PSISectionHandle* handle) = 0;  // 34
  virtual HRESULT ReleaseEITSection(PSISectionHandle* handle) = 0;                                               // 35
  virtual HRESULT Reserved36() { return E_NOTIMPL; }
  virtual HRESULT SetEITReadState(LONG finished) = 0;  // 37: 0 before, 1 after a guide read
  virtual HRESULT Reserved38() { return E_NOTIMPL; }
  virtual HRESULT Reserved39() { return E_NOTIMPL; }
  virtual HRESULT Reserved40() { return E_NOTIMPL; }
  virtual HRESULT Reserved41() { return E_NOTIMPL; }
  virtual HRESULT Reserved42() { return E_NOTIMPL; }
  virtual HRESULT Reserved43() { return E_NOTIMPL; }
  virtual HRESULT Reserved44() { return E_NOTIMPL; }
  virtual HRESULT Reserved45() { return E_NOTIMPL; }
  virtual HRESULT Reserved46() { return E_NOTIMPL; }
  virtual HRESULT Reserved47() { return E_NOTIMPL; }
  virtual HRESULT Reserved48() { return E_NOTIMPL; }
  virtual HRESULT Reserved49() { return E_NOTIMPL; }
  virtual HRESULT Reserved50() { return E_NOTIMPL; }
  virtual HRESULT Reserved51() { return E_NOTIMPL; }
  virtual HRESULT Reserved52() { return E_NOTIMPL; }
  virtual HRESULT Reserved53() { return E_NOTIMPL; }
  virtual HRESULT Reserved54() { return E_NOTIMPL; }
  virtual HRESULT Reserved55() { return E_NOTIMPL; }
  virtual HRESULT GetMGTSection(PSISectionHandle* handle) = 0;      // 56
  virtual HRESULT ReleaseMGTSection(PSISectionHandle* handle) = 0;  // 57
  virtual HRESULT Reserved58() { return E_NOTIMPL; }
  virtual HRESULT Reserved59() { return E_NOTIMPL; }
  virtual HRESULT GetVCTSectionCount(LONG* count) = 0;                        // 60
  virtual HRESULT GetVCTSection(LONG index, PSISectionHandle* handle) = 0;    // 61
  virtual HRESULT ReleaseVCTSection(PSISectionHandle* handle) = 0;            // 62
  virtual HRESULT Reserved63() { return E_NOTIMPL; }
  virtual HRESULT Reserved64() { return E_NOTIMPL; }
  // The newest STT; the section stays valid without a release (the filter keeps it).
  virtual HRESULT GetSTTSection(PSISectionHandle* handle) = 0;  // 65
  virtual HRESULT Reserved66() { return E_NOTIMPL; }
  virtual HRESULT Reserved67() { return E_NOTIMPL; }
  virtual HRESULT Reserved68() { return E_NOTIMPL; }
  // Sections of the EIT-n table whose MGT table_type is 0x0100 + n.
  virtual HRESULT GetATSCEITSectionCount(WORD tableType, LONG* count) = 0;  // 69
  // Section `index` of that table when it belongs to `sourceId` (0: any source).
  virtual HRESULT GetATSCEITSection(WORD tableType, LONG index, WORD sourceId, PSISectionHandle* handle) = 0;  // 70
  virtual HRESULT ReleaseATSCEITSection(PSISectionHandle* handle) = 0;                                        // 71
  virtual HRESULT Reserved72() { return E_NOTIMPL; }
  virtual HRESULT SetATSCEITReadState(LONG finished) = 0;  // 73
  virtual HRESULT Reserved74() { return E_NOTIMPL; }
  virtual HRESULT GetETTSection(DWORD etmId, PSISectionHandle* handle) = 0;  // 75
  virtual HRESULT ReleaseETTSection(PSISectionHandle* handle) = 0;           // 76
  virtual HRESULT Reserved77() { return E_NOTIMPL; }
  virtual HRESULT SetATSCGuideReadState(LONG finished) = 0;  // 78
  virtual HRESULT Reserved79() { return E_NOTIMPL; }

 protected:
  ~IPSIParserFilter() = default;
};
COM_INTERFACE(IPSIParserFilter, IID_IPSIParserFilter);

struct IPSIParserFilter2 : IPSIParserFilter {
  virtual HRESULT GetRRTSectionCount(LONG* count) = 0;                      // 80
  virtual HRESULT GetRRTSection(LONG index, PSISectionHandle* handle) = 0;  // 81
  virtual HRESULT Reserved82() { return E_NOTIMPL; }
  virtual HRESULT ReleaseRRTSection(PSISectionHandle* handle) = 0;          // 83

 protected:
  ~IPSIParserFilter2() = default;
};
COM_INTERFACE_BASE(IPSIParserFilter2, IID_IPSIParserFilter2, IPSIParserFilter);

// Our parser's word that a table a program list is built from has come, so a scan can end on
// the table's arrival rather than on its next poll. Not one of the maker's interfaces: a caller
// that does not find it polls as before.
DEFINE_GUID(IID_IPSITableArrival, 0x5B0E7C21, 0x9D4A, 0x4E63, 0xA1, 0x7F, 0x2C, 0x88, 0x41, 0x0D, 0x6E, 0x93);
using PSITableArrivalCallback = void (*)(void* user);
struct IPSITableArrival : IUnknown {
  // `callback(user)` runs after a PAT, PMT, NIT, SDT, MGT or VCT section new to the parser was
  // stored, on the thread that fed it and outside the parser's locks; it must not call back into
  // the parser. One callback at a time: null stops the calls, and a change returns only once no
  // call of the previous one is in flight.
  virtual HRESULT SetTableArrivalCallback(PSITableArrivalCallback callback, void* user) = 0;

 protected:
  ~IPSITableArrival() = default;
};
COM_INTERFACE(IPSITableArrival, IID_IPSITableArrival);
