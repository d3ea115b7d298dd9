// The conditional-access module (the maker's common-interface driver) as the digital graph
// calls it, the two callback interfaces the graph hands it, and the graph's own CA control
// interfaces. Method order is slot order (slots 0-2 are IUnknown where there is one).
#pragma once

#include <cstddef>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

DEFINE_GUID(CLSID_ZelkCaModule, 0x68ACE120, 0xE5B1, 0x48BD, 0xB8, 0x9F, 0x88, 0xDD, 0x96, 0xC2, 0x83, 0x8B);
DEFINE_GUID(IID_IZelkCaModule, 0x7E57C354, 0x7B47, 0x4EC4, 0x8A, 0x88, 0xD5, 0x0F, 0xB1, 0x9C, 0xC6, 0x88);
DEFINE_GUID(IID_IZelkCaModuleMmi, 0xC5BD61CC, 0xF79A, 0x4A5E, 0x99, 0xD0, 0x2E, 0x76, 0x3E, 0xE3, 0x72, 0xB6);
DEFINE_GUID(IID_IZelkCaCtrl, 0x0D280932, 0xC4DC, 0x441F, 0xB7, 0xBF, 0x43, 0xBD, 0xA0, 0x08, 0xD2, 0x6B);
DEFINE_GUID(IID_ICiCaSupport, 0x79E6AEB6, 0x3E79, 0x4165, 0x8C, 0x87, 0x43, 0x2C, 0x6C, 0xB3, 0x1C, 0xA3);

// Single-method callbacks without IUnknown: the module calls slot 0 from its own threads with
// a pointer to its own data, which the graph hands to the host unchanged.
struct ICIMsgCallBack {
  virtual HRESULT UpdateCIStatus(void* status) = 0;  // 0

 protected:
  ~ICIMsgCallBack() = default;
};
struct ICIMMICallBack {
  virtual HRESULT UpdateMMIData(void* data) = 0;  // 0

 protected:
  ~ICIMMICallBack() = default;
};

// The PMT hand-over: what the module gets by pointer with a new service's PMT section. Packed,
// nine bytes where pointers are 32-bit; the pointer is native here, so only the order is kept.
#pragma pack(push, 1)
struct CaPmtDescriptor {
  BYTE Reserved0;
  WORD Reserved1;
  WORD SectionLength;
  const BYTE* Section;
};
#pragma pack(pop)
static_assert(offsetof(CaPmtDescriptor, SectionLength) == 3);
static_assert(offsetof(CaPmtDescriptor, Section) == 5);

// The largest PMT section, and so the hand-over buffer.
inline constexpr size_t kCaPmtBufferBytes = 1024;

struct IZelkCaModule : IUnknown {
  virtual HRESULT RegisterCallback(ICIMsgCallBack* callback) = 0;                   // 3
  // The device text area (260 bytes after the device filter pointer) and the device filter.
  virtual HRESULT CAS_Init(BYTE* deviceText, IUnknown* deviceFilter, LONG reserved) = 0;  // 4
  virtual HRESULT Close() = 0;                                                      // 5
  virtual HRESULT SendPMT(const CaPmtDescriptor* pmt, LONG command) = 0;            // 6

 protected:
  ~IZelkCaModule() = default;
};
COM_INTERFACE(IZelkCaModule, IID_IZelkCaModule);

struct IZelkCaModuleMmi : IUnknown {
  virtual HRESULT RegisterMMICallback(ICIMMICallBack* callback) = 0;                     // 3
  virtual HRESULT EnterMenu(BYTE slot) = 0;                                             // 4
  virtual HRESULT CloseMenu(BYTE slot) = 0;                                             // 5
  virtual HRESULT SendCurrentAnswerText(BYTE slot, const char* text, BYTE length) = 0;  // 6
  virtual HRESULT SendSelectedChoice(BYTE slot, BYTE choice) = 0;                       // 7

 protected:
  ~IZelkCaModuleMmi() = default;
};
COM_INTERFACE(IZelkCaModuleMmi, IID_IZelkCaModuleMmi);

// The host's callbacks: (the module's data, the user value given with the callback).
using ZelkCaCallback = void (*)(void* data, LONG userValue);

struct IZelkCaCtrl : IUnknown {
  virtual HRESULT ZelkCaInit() = 0;                                                        // 3
  virtual HRESULT ZelkCaClose() = 0;                                                       // 4
  virtual HRESULT ZelkCaSetStatusCallback(ZelkCaCallback callback, LONG userValue) = 0;    // 5
  virtual HRESULT ZelkCaEnterMenu(BYTE slot) = 0;                                          // 6
  virtual HRESULT ZelkCaCloseMenu(BYTE slot) = 0;                                          // 7
  virtual HRESULT ZelkCaSendCurrentAnswerText(BYTE slot, const char* text, BYTE length) = 0;  // 8
  virtual HRESULT ZelkCaSendSelectedChoice(BYTE slot, BYTE choice) = 0;                    // 9
  virtual HRESULT ZelkCaSetMmiDataCallback(ZelkCaCallback callback, LONG userValue) = 0;   // 10

 protected:
  ~IZelkCaCtrl() = default;
};
COM_INTERFACE(IZelkCaCtrl, IID_IZelkCaCtrl);

struct ICiCaSupport : IUnknown {
  virtual HRESULT GetCiCaSupportLib(LONG* kind) = 0;  // 3

 protected:
  ~ICiCaSupport() = default;
};
COM_INTERFACE(ICiCaSupport, IID_ICiCaSupport);

// The plain CA interface and the dual-CAM setting of an outside digital graph object (the graph
// library's own objects refuse both).
DEFINE_GUID(IID_ISnakeCaCtrl, 0x79E6AEB6, 0x3E79, 0x4165, 0x8C, 0x87, 0x43, 0x2C, 0x6C, 0xB3, 0x1C, 0xA4);
DEFINE_GUID(IID_IDualCamSetting, 0x663CF786, 0x55E7, 0x4FBF, 0x8F, 0xC4, 0x57, 0x1A, 0xD5, 0x27, 0xB4, 0x9A);

// What the plain interface fills in. The module is polled: its status with the start-up progress,
// whether a display waits, and the display itself.
#pragma pack(push, 1)
struct SnakeCaStatusRecord {
  INT reserved;
  INT modulePresent;  // nonzero when a CAM sits in the slot
  INT systemId;       // the CA system of the module, once ready
  INT ready;
  BYTE progress;      // 0 to 100
  BYTE reserved2[3];
  char moduleName[52];  // zero-terminated once ready
};
struct SnakeCaMmiStatusRecord {
  INT menuOpen;
  INT pendingDisplay;  // a display waits to be fetched
  INT displayAck;
};
// Kinds of a display: 1 a text (title only), 2 a menu, 3 a list, 5 an enquiry, 9 the menu closed.
struct SnakeCaDisplayRecord {
  BYTE reserved[16];
  BYTE flags;         // enquiry: bit 7 a blind answer
  BYTE lineCount;     // menu and list: their choices; 128 or more: nothing to show as a menu
  BYTE kind;
  BYTE answerLength;  // enquiry: the expected answer's length
  BYTE reserved2[136];
  char title[256];    // menu and list title, the enquiry's prompt, the text
  char subtitle[256];
  char bottom[256];
  char lines[125][256];
};
#pragma pack(pop)
static_assert(offsetof(SnakeCaStatusRecord, modulePresent) == 4);
static_assert(offsetof(SnakeCaStatusRecord, progress) == 16);
static_assert(sizeof(SnakeCaStatusRecord) == 72);
static_assert(offsetof(SnakeCaMmiStatusRecord, pendingDisplay) == 4);
static_assert(sizeof(SnakeCaMmiStatusRecord) == 12);
static_assert(offsetof(SnakeCaDisplayRecord, lineCount) == 17);
static_assert(offsetof(SnakeCaDisplayRecord, kind) == 18);
static_assert(offsetof(SnakeCaDisplayRecord, title) == 156);
static_assert(sizeof(SnakeCaDisplayRecord) == 924 + 125 * 256);

struct ISnakeCaCtrl : IUnknown {
  virtual HRESULT SnakeCaInit() = 0;                                        // 3
  virtual HRESULT SnakeCaClose() = 0;                                       // 4
  virtual HRESULT SnakeCaIoCtl(void* status) = 0;                           // 5 SnakeCaStatusRecord
  virtual HRESULT SnakeCaMmiCtl(void* status) = 0;                          // 6 SnakeCaMmiStatusRecord
  virtual HRESULT SnakeCaSystemId(INT* id) = 0;                             // 7
  virtual HRESULT SnakeCaCloseMmi() = 0;                                    // 8
  virtual HRESULT SnakeCaDisplay(void* display) = 0;                        // 9 SnakeCaDisplayRecord
  virtual HRESULT SnakeCaEnterMenu() = 0;                                   // 10
  virtual HRESULT SnakeCaSendCurrentAnswerText(const char* text, BYTE flag) = 0;  // 11
  virtual HRESULT SnakeCaSetDisplayAck() = 0;                               // 12
  virtual HRESULT SnakeCaGetDisplayAck(INT* ack) = 0;                       // 13
  virtual HRESULT SnakeCaSendSelectedChoice(BYTE choice) = 0;               // 14
  virtual HRESULT SnakeCaSendMisc(void* record) = 0;                        // 15

 protected:
  ~ISnakeCaCtrl() = default;
};
COM_INTERFACE(ISnakeCaCtrl, IID_ISnakeCaCtrl);

struct IDualCamSetting : IUnknown {
  // The CAM standards of slot 1 and slot 2 (0 none, 1 DVB-T, 2 ATSC, 3 DVB-S, 4 DVB-C), the
  // standard of the input in use, and a reserved value.
  virtual HRESULT SetCamStandard(INT slot1, INT slot2, INT standard, INT reserved) = 0;  // 3
  // Nonzero for each slot that holds a CAM.
  virtual HRESULT GetCamSlotsExistence(INT* slot1, INT* slot2) = 0;  // 4

 protected:
  ~IDualCamSetting() = default;
};
COM_INTERFACE(IDualCamSetting, IID_IDualCamSetting);
