// The digital graph object's guide interfaces: IDVBEPG to IDVBEPG4, IATSCEPG to IATSCEPG4,
// IDTVSubProgramEPG/2 and IRrtInfo. Method order is the slot order (0-2 IUnknown); each newer
// version keeps the older slots and appends four.
#pragma once

#include "interfaces/guide_records.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

// Declares the pure virtual COM interfaces through which a host reads programme guide events and
// rating region tables. The DVB and ATSC families repeat one pattern per version: a scan that
// reports through a callback, a count, a read by index, and a present/following pair. A version
// differs from its base in the record layout it passes, so the interface a caller holds decides
// which structure it must supply. The sub-program interfaces offer only the pair, and the rating
// interface offers a count and two lookups.
DEFINE_GUID(IID_IDVBEPG, 0xF1106C34, 0x7A16, 0x4614, 0x87, 0xBB, 0xEC, 0x37, 0x44, 0xBB, 0x47, 0xE3);
DEFINE_GUID(IID_IDVBEPG2, 0xF1106C34, 0x7A16, 0x4614, 0x87, 0xBB, 0xEC, 0x37, 0x44, 0xBB, 0x47, 0xE4);
DEFINE_GUID(IID_IDVBEPG3, 0xF1106C34, 0x7A16, 0x4614, 0x87, 0xBB, 0xEC, 0x37, 0x44, 0xBB, 0x47, 0xE5);
// Unlike the first three DVB identifiers, which differ only in their last byte (E3, E4, E5), this
// one is unrelated to them, as are those of IATSCEPG3 and IATSCEPG4. An identifier therefore
// cannot be derived from its predecessor by counting up.
DEFINE_GUID(IID_IDVBEPG4, 0x77440EA6, 0x4553, 0x4A52, 0x80, 0x45, 0xDD, 0x79, 0xC5, 0x73, 0x6F, 0x4D);
DEFINE_GUID(IID_IATSCEPG, 0x336D99E5, 0xB89A, 0x4676, 0x8E, 0x30, 0x36, 0x30, 0x7B, 0x44, 0x42, 0x52);
DEFINE_GUID(IID_IATSCEPG2, 0x336D99E5, 0xB89A, 0x4676, 0x8E, 0x30, 0x36, 0x30, 0x7B, 0x44, 0x42, 0x53);
DEFINE_GUID(IID_IATSCEPG3, 0x45C8916F, 0xC791, 0x4598, 0x82, 0x0D, 0x8A, 0xF5, 0x10, 0xDA, 0x2C, 0xF7);
DEFINE_GUID(IID_IATSCEPG4, 0x5D5F2DB5, 0x4B72, 0x4D74, 0x83, 0x47, 0xFA, 0x13, 0x21, 0x63, 0xB7, 0x62);
DEFINE_GUID(IID_IDTVSubProgramEPG, 0x1038432E, 0x2F4F, 0x44ED, 0xBD, 0xBE, 0xA3, 0xCE, 0x65, 0x43, 0x7F, 0x8D);
DEFINE_GUID(IID_IDTVSubProgramEPG2, 0x70E354EA, 0xD426, 0x4E4D, 0x83, 0xD1, 0x21, 0xE2, 0xCC, 0xB9, 0x5F, 0x0E);
DEFINE_GUID(IID_IRrtInfo, 0x17E88AC0, 0x3C88, 0x4271, 0xB5, 0x13, 0x8F, 0x14, 0x36, 0x78, 0xF0, 0x27);

// Scan callbacks: code, two parameters, the record by value, the host's context.
template <class Record>
using EPGScanCallback = void (*)(LONG code, LONG param1, LONG param2, Record record, void* context);

// Scan callback codes.
inline constexpr LONG kEPGScanStarted = 1000, kEPGScanEnded = 1001, kEPGScanNotPossible = 1002,
                      kEPGScanStopped = 1003, kEPGScanAllReported = 1025, kEPGScanRecord = 1026;

struct IDVBEPG : IUnknown {
  // The callback's signature requires a record with every code, including those such as
  // kEPGScanEnded that announce a state. The record travels by value, so its size is part of the
  // calling convention: a callback built for another version's record would misread its arguments.
  virtual HRESULT ScanEPGService(EPGScanCallback<DVBEPGService> callback, BOOL start, LONG scope, LONG serviceId,
                                 void* context) = 0;                                      // 3
  virtual HRESULT GetEPGServiceCount(LONG* count) = 0;                                    // 4
  // The record has no size or version field, so the callee cannot tell which layout the caller
  // allocated. The pointer must refer to a full DVBEPGService of 1068 bytes.
  virtual HRESULT GetEPGService(LONG index, DVBEPGService* record) = 0;                   // 5
  virtual HRESULT GetPresentFollowingEPG(DVBEPGService* present, DVBEPGService* following) = 0;  // 6

 protected:
  // Protected and non-virtual: a host cannot delete through the interface pointer and must use
  // Release, and no destructor entry enters the vtable to shift the slots of derived versions.
  ~IDVBEPG() = default;
};
COM_INTERFACE(IDVBEPG, IID_IDVBEPG);

struct IDVBEPG2 : IDVBEPG {
  virtual HRESULT ScanEPGServiceW(EPGScanCallback<DVBEPGServiceW> callback, BOOL start, LONG scope, LONG serviceId,
                                  void* context) = 0;                                       // 7
  // Has the same parameters as GetEPGServiceCount, so the distinct name matters: with the same
  // name it would override slot 4 instead of adding slot 8.
  virtual HRESULT GetEPGServiceCountW(LONG* count) = 0;                                     // 8
  virtual HRESULT GetEPGServiceW(LONG index, DVBEPGServiceW* record) = 0;                   // 9
  virtual HRESULT GetPresentFollowingEPGW(DVBEPGServiceW* present, DVBEPGServiceW* following) = 0;  // 10

 protected:
  ~IDVBEPG2() = default;
};
COM_INTERFACE_BASE(IDVBEPG2, IID_IDVBEPG2, IDVBEPG);

// Version n starts at slot 3 + 4 * (n - 1), here 3 + 8 = 11. Inserting a method into an earlier
// version would move all of these and break callers already built.
struct IDVBEPG3 : IDVBEPG2 {
  // Extended text grows from 512 to 4096 UTF-16 units here, which makes each record passed to the
  // callback 9268 bytes on the stack instead of 2100.
  virtual HRESULT ScanEPGServiceWEx(EPGScanCallback<DVBEPGServiceWEx> callback, BOOL start, LONG scope,
                                    LONG serviceId, void* context) = 0;                          // 11
  virtual HRESULT GetEPGServiceCountWEx(LONG* count) = 0;                                        // 12
  virtual HRESULT GetEPGServiceWEx(LONG index, DVBEPGServiceWEx* record) = 0;                    // 13
  virtual HRESULT GetPresentFollowingEPGWEx(DVBEPGServiceWEx* present, DVBEPGServiceWEx* following) = 0;  // 14

 protected:
  ~IDVBEPG3() = default;
};
COM_INTERFACE_BASE(IDVBEPG3, IID_IDVBEPG3, IDVBEPG2);

struct IDVBEPG4 : IDVBEPG3 {
  // This record is not an extension of the earlier ones: EventID and Version come after ServiceID,
  // so EventKind moves from offset 4 to 12. Texts is a pointer, so passing the record by value
  // copies the pointer and not the texts behind it.
  virtual HRESULT ScanEPGServiceWEx2(EPGScanCallback<DVBEPGServiceWEx2> callback, BOOL start, LONG scope,
                                     LONG serviceId, void* context) = 0;                           // 15
  virtual HRESULT GetEPGServiceCountWEx2(LONG* count) = 0;                                         // 16
  // Texts of the returned record is the caller's own copy (CoTaskMemFree).
  virtual HRESULT GetEPGServiceWEx2(LONG index, DVBEPGServiceWEx2* record) = 0;                    // 17
  virtual HRESULT GetPresentFollowingEPGWEx2(DVBEPGServiceWEx2* present, DVBEPGServiceWEx2* following) = 0;  // 18

 protected:
  ~IDVBEPG4() = default;
};
// The third argument names the direct base, so the versions form a chain from IDVBEPG4 down to
// IDVBEPG.
COM_INTERFACE_BASE(IDVBEPG4, IID_IDVBEPG4, IDVBEPG3);

struct IATSCEPG : IUnknown {
  // Takes no scope, unlike the DVB scan, so the two have different argument lists although both
  // sit in slot 3.
  virtual HRESULT ScanAtscEPGService(EPGScanCallback<ATSCEPGService> callback, BOOL start, LONG programNumber,
                                     void* context) = 0;                                   // 3
  virtual HRESULT GetEPGServiceCount(LONG* count) = 0;                                     // 4
  virtual HRESULT GetAtscEPGService(LONG index, ATSCEPGService* record) = 0;               // 5
  virtual HRESULT GetCurrentEPGService(ATSCEPGService* now, ATSCEPGService* next) = 0;     // 6

 protected:
  ~IATSCEPG() = default;
};
COM_INTERFACE(IATSCEPG, IID_IATSCEPG);

struct IATSCEPG2 : IATSCEPG {
  // Only the text width changes: 12 + 2 * 260 = 532 bytes in the ANSI record become 12 + 2 * 520 =
  // 1052 here.
  virtual HRESULT ScanAtscEPGServiceW(EPGScanCallback<ATSCEPGServiceW> callback, BOOL start, LONG programNumber,
                                      void* context) = 0;                                   // 7
  virtual HRESULT GetEPGServiceCountW(LONG* count) = 0;                                     // 8
  virtual HRESULT GetAtscEPGServiceW(LONG index, ATSCEPGServiceW* record) = 0;              // 9
  virtual HRESULT GetCurrentEPGServiceW(ATSCEPGServiceW* now, ATSCEPGServiceW* next) = 0;   // 10

 protected:
  ~IATSCEPG2() = default;
};
COM_INTERFACE_BASE(IATSCEPG2, IID_IATSCEPG2, IATSCEPG);

struct IATSCEPG3 : IATSCEPG2 {
  // The first 1052 bytes of this record match ATSCEPGServiceW; the rating blocks and the two
  // caption fields follow them.
  virtual HRESULT ScanAtscEPGServiceWEx(EPGScanCallback<ATSCEPGServiceWEx> callback, BOOL start, LONG programNumber,
                                        void* context) = 0;                                     // 11
  // This count has Atsc in its name while those in slots 4, 8 and 16 do not. Binary callers depend
  // on the slot alone, so position matters here and spelling does not.
  virtual HRESULT GetAtscEPGServiceCountWEx(LONG* count) = 0;                                   // 12
  virtual HRESULT GetAtscEPGServiceWEx(LONG index, ATSCEPGServiceWEx* record) = 0;              // 13
  virtual HRESULT GetCurrentEPGServiceWEx(ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next) = 0;  // 14

 protected:
  ~IATSCEPG3() = default;
};
COM_INTERFACE_BASE(IATSCEPG3, IID_IATSCEPG3, IATSCEPG2);

struct IATSCEPG4 : IATSCEPG3 {
  // Carries the ratings as RatingRawBlock instead of RatingTextBlock. The fields before them keep
  // their offsets, but the caption fields move from 4572 to 4636, so the two records are not
  // interchangeable.
  virtual HRESULT ScanAtscEPGServiceWEx2(EPGScanCallback<ATSCEPGServiceWEx2> callback, BOOL start,
                                         LONG programNumber, void* context) = 0;                  // 15
  virtual HRESULT GetEPGServiceCountWEx2(LONG* count) = 0;                                        // 16
  virtual HRESULT GetAtscEPGServiceWEx2(LONG index, ATSCEPGServiceWEx2* record) = 0;              // 17
  virtual HRESULT GetCurrentEPGServiceWEx2(ATSCEPGServiceWEx2* now, ATSCEPGServiceWEx2* next) = 0;  // 18

 protected:
  ~IATSCEPG4() = default;
};
COM_INTERFACE_BASE(IATSCEPG4, IID_IATSCEPG4, IATSCEPG3);

struct IDTVSubProgramEPG : IUnknown {
  // Texts of both records is null.
  virtual HRESULT GetDvbCurrentEPGService(LONG index, DVBEPGServiceWEx2* present, DVBEPGServiceWEx2* following) = 0;  // 3
  // Uses the WEx record, whereas the DVB method beside it already uses WEx2; a caller that serves
  // both standards needs a different structure generation for each.
  virtual HRESULT GetAtscCurrentEPGService(LONG index, ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next) = 0;  // 4

 protected:
  ~IDTVSubProgramEPG() = default;
};
COM_INTERFACE(IDTVSubProgramEPG, IID_IDTVSubProgramEPG);

struct IDTVSubProgramEPG2 : IDTVSubProgramEPG {
  // Adds the WEx2 form as a new slot because changing the record type of slot 4 would break its
  // existing callers.
  virtual HRESULT GetAtscCurrentEPGService2(LONG index, ATSCEPGServiceWEx2* now, ATSCEPGServiceWEx2* next) = 0;  // 5

 protected:
  ~IDTVSubProgramEPG2() = default;
};
COM_INTERFACE_BASE(IDTVSubProgramEPG2, IID_IDTVSubProgramEPG2, IDTVSubProgramEPG);

struct IRrtInfo : IUnknown {
  virtual HRESULT GetRRTCount(LONG* count) = 0;                       // 3
  // The caller supplies the whole table, 72 + 20 * 5168 = 103432 bytes however few dimensions are
  // used, which is large for a stack variable. DimensionCount and each ValueCount tell how much of
  // it is meaningful.
  virtual HRESULT GetRRT(LONG index, RRTTable* table) = 0;            // 4
  // Selects by the region number, the 8-bit RatingRegion of a table, and not by its position as
  // GetRRT does.
  virtual HRESULT GetRRTByRegion(BYTE region, RRTTable* table) = 0;   // 5

 protected:
  ~IRrtInfo() = default;
};
COM_INTERFACE(IRrtInfo, IID_IRrtInfo);
