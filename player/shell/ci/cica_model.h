// CCicaModel: the common interface of a card with up to two CAM slots. Each configured slot is
// served by the card's device or its combo partner (whichever has the slot's standard); the
// model registers its callbacks there, turns each status into the slot's text and the window's
// status messages, and each MMI record into a menu or a text line.
//
// The device calls back on its own threads. Those calls only copy the data into an owned event
// and post it to the main window (WM_CI_DEVICE_EVENT); the window hands it to HandleDeviceEvent
// on its own thread, so texts, records, menus and retunes live on the UI thread alone. Before a
// slot record is freed its callbacks are cleared at the device and the calls in flight drained.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "interfaces/ca_module_interfaces.h"
#include "platform/mfc/cstring.h"
#include "platform/user/user_types.h"

// What the model asks of the device layer (the main window's device wrapper in the player).
class CiDevicePort {
 public:
  virtual ~CiDevicePort() = default;
  virtual bool IsInputTypeSupported(int device, int inputType) = 0;
  virtual int GetComboPairIndex(int device) = 0;
  virtual BOOL ZelkCaSetStatusCallback(int device, ZelkCaCallback callback, LONG user) = 0;
  virtual BOOL ZelkCaSetMmiDataCallback(int device, ZelkCaCallback callback, LONG user) = 0;
  virtual BOOL ZelkCaInit(int device) = 0;
  virtual BOOL ZelkCaClose(int device) = 0;
  virtual BOOL GetCamSlotsExistence(int device, INT* slot1, INT* slot2) = 0;
};

// The byte layouts the device hands over.
inline constexpr size_t kCaStatusSize = 52;     // kind in byte 0, module name in bytes 2 to 51
inline constexpr size_t kCaModuleNameMax = 50;
inline constexpr size_t kMmiRecordSize = 32776;  // kind in byte 0, a text at offset 8
inline constexpr size_t kMmiTextOffset = 8;
inline constexpr size_t kMmiTextMax = 256;

// One callback's data, copied on the device's thread and taken over by the UI thread.
struct CiDeviceEvent {
  enum Kind : uint8_t { kStatus, kMmi };
  uint32_t model = 0;  // the model's serial: a later model drops an earlier one's events
  int slot = 0;
  Kind kind = kStatus;
  std::vector<BYTE> bytes;
};

// Text of at most `max` bytes, ended early by a zero byte, as UTF-16.
CString CiText8(const BYTE* bytes, size_t max);
// The input type a CAM standard serves (1 DVB-T 5, 2 ATSC 8, 3 DVB-S 6, 4 DVB-C 7), 0 for others.
int CamStandardInputType(int standard);

class CCicaModel {
 public:
  struct Slot {
    int device = 0;
    int index = 0;
    bool moduleReady = false;
    int inputType = 0;
    LONG statusToken = 0;
    LONG mmiToken = 0;
    std::array<BYTE, kMmiRecordSize> mmi{};
  };
  // What the model shows through the main window: resource texts, the CI menu (opened or
  // refreshed with the slot's record) and a text line on the active page.
  struct Host {
    std::function<CString(int id)> text;
    std::function<void(const Slot& slot)> showMenu;
    std::function<void(const CString& text)> showText;
  };

  CCicaModel(HWND window, CiDevicePort& port, int device, Host host);
  ~CCicaModel();
  CCicaModel(const CCicaModel&) = delete;
  CCicaModel& operator=(const CCicaModel&) = delete;

  // The CAM standards of both slots (the device key's "CAM 0" and "CAM 1"): sets up what is not
  // up yet. 0 when slot 1 has none.
  int InitQ520Cica(int standard1, int standard2);
  int InitSlot(int index, int standard);
  // Closes the CA interface of the set-up slots; 1 when no close failed.
  int UninitQ520Cica();
  // Present: the slots the device reports a CAM in; set up: the slots in the list.
  void GetSlotCounts(int* present, int* setUp);
  int GetSlot1Device() const;
  int GetSlot2Device() const;
  const Slot* GetSlot(int index) const;
  const CString& GetSlotText(int index) const { return index == 0 ? slot1Text_ : slot2Text_; }

  // The UI thread's half of a callback (the window's WM_CI_DEVICE_EVENT). Takes the event.
  void HandleDeviceEvent(std::unique_ptr<CiDeviceEvent> event);

 private:
  void OnStatus(Slot& slot, const std::vector<BYTE>& data);
  void OnMmi(Slot& slot, const std::vector<BYTE>& data);
  Slot* FindSlot(int index);
  bool SlotsShareDevice() const;
  // Clears the slot's callbacks at the device and drains the calls in flight.
  void Unhook(Slot& slot);
  LONG Hook(int index, CiDeviceEvent::Kind kind, size_t bytes);

  HWND window_;
  CiDevicePort& port_;
  int device_;
  Host host_;
  uint32_t serial_;
  std::vector<std::unique_ptr<Slot>> slots_;
  CString slot1Text_, slot2Text_;
};
