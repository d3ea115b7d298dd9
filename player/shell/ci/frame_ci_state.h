// The main window's common-interface state: which start-up path runs (the two-slot model, the
// plain interface polled by timer 77, or the extended interface with its CI thread and
// callbacks), the status text of the progress box, the open CAM menu box and what that box asks
// of the main window.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "interfaces/ca_module_interfaces.h"
#include "platform/mfc/cstring.h"
#include "player/shell/ci/cica_model.h"
#include "player/ui/controls/boxes/cam_box_frame.h"
#include "player/ui/controls/boxes/cam_mmi_records.h"

class CCICABox;
class CMainFrame;
class VylCiDevicePort;

// The CAM box's view of the main window: its skin, the interface in use and the module rows of
// the device wrapper.
class FrameCamBoxFrame : public CamBoxFrame {
 public:
  explicit FrameCamBoxFrame(CMainFrame& frame) : frame_(frame) {}
  CResHolder* GetResHolder() override;
  BOOL IsZelkCaInUse() override;
  SnakeCaMmiRecord* GetSnakeCaRecord(SnakeCaMmiRecord* record) override;
  INT ZelkCaCloseMenu(INT device, BYTE slot) override;
  INT ZelkCaSendSelectedChoice(INT device, BYTE slot, BYTE choice) override;
  INT ZelkCaSendCurrentAnswerText(INT device, BYTE slot, const char* text, BYTE length) override;
  INT SnakeCaCloseMmi(INT device) override;
  INT SnakeCaSendSelectedChoice(INT device, BYTE choice) override;
  INT SnakeCaSendCurrentAnswerText(INT device, const char* text, BYTE length) override;

 private:
  CMainFrame& frame_;
};

// The plain interface's display as the CAM box reads a menu: 1 for an enquiry, else the
// display's kind; title, subtitle and bottom text in slots 0 to 2, the choices from slot 3.
void SnakeDisplayToMmiRecord(const SnakeCaDisplayRecord& display, SnakeCaMmiRecord* record);

struct FrameCiState {
  explicit FrameCiState(CMainFrame& frame);
  ~FrameCiState();
  FrameCiState(const FrameCiState&) = delete;
  FrameCiState& operator=(const FrameCiState&) = delete;

  int started = 0;                 // the start-up ran and is not repeated
  std::atomic<int> moduleReady{0};  // the CI thread waits for it
  std::atomic<int> initFailed{0};   // the extended start failed: the CI thread ends
  int asyncInit = 0;               // a two-slot model or the extended path runs
  int progressTimer = 0;           // timer 77 runs
  CString text;                    // status or progress text of the open box
  int dots = 0;
  int forSchedule = 0;
  int showPercent = 1;
  int retune = 1;
  // The extended path's last MMI record, copied when it arrived (null before the first).
  std::unique_ptr<std::array<BYTE, kMmiRecordSize>> mmi;
  CCICABox* box = nullptr;  // the open CAM menu box
  std::unique_ptr<VylCiDevicePort> port;
  std::unique_ptr<CCicaModel> model;

  // The CI thread: registers the status callback, then waits for the module by the flags.
  HANDLE thread = nullptr;
  HANDLE wake = nullptr;  // set to end the thread's wait at once
  std::atomic<bool> stopThread{false};
  std::atomic<int> threadResult{-1};  // the status callback's registration, once made
  // The extended path's callbacks: registry tokens and the devices that hold them. A session
  // number in each posted event lets a stopped start-up's late events go unheard.
  LONG statusToken = 0, mmiToken = 0;
  int statusDevice = -1, mmiDevice = -1;
  uint32_t session = 0;

  // The plain path's records.
  SnakeCaStatusRecord status{};
  SnakeCaMmiStatusRecord mmiStatus{};
  std::unique_ptr<SnakeCaDisplayRecord> display;
  std::unique_ptr<SnakeCaMmiRecord> snake;  // the current display as the CAM box reads it
  FrameCamBoxFrame camFrame;
};
