// CVirtualCamSlots: a catalogue card's virtual CAM as an outside digital graph object answers it:
// the plain CA interface, polled (start-up progress on the platform clock, the module's menu as
// display records fetched after a pending flag), and the dual-CAM setting (which slots hold a
// CAM, the standards the host sets).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <mutex>
#include <optional>

#include "interfaces/ca_module_interfaces.h"
#include "outside/camodule/virtual_cam.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

class CVirtualCamSlots : public ComObject<ISnakeCaCtrl, IDualCamSetting> {
 public:
  explicit CVirtualCamSlots(VirtualCamConfig config);
  // The card's CAM object, or null when its catalogue entry has no CAM.
  static ComPtr<CVirtualCamSlots> ForCard(const std::string& cardName);

  const VirtualCamConfig& Config() const { return config_; }
  // What the graph object answers: the plain interface only for a plain CAM, the dual-CAM
  // setting only for a card with two slots.
  bool AnswersPlain() const { return config_.plain; }
  bool AnswersDual() const { return config_.slotStandards.size() == 2; }
  // The standards last set (slot 1, slot 2, input standard).
  std::array<INT, 3> Standards() const;
  std::vector<std::string> Answers() const;

  HRESULT SnakeCaInit() override;
  HRESULT SnakeCaClose() override;
  HRESULT SnakeCaIoCtl(void* status) override;
  HRESULT SnakeCaMmiCtl(void* status) override;
  HRESULT SnakeCaSystemId(INT* id) override;
  HRESULT SnakeCaCloseMmi() override;
  HRESULT SnakeCaDisplay(void* display) override;
  HRESULT SnakeCaEnterMenu() override;
  HRESULT SnakeCaSendCurrentAnswerText(const char* text, BYTE flag) override;
  HRESULT SnakeCaSetDisplayAck() override;
  HRESULT SnakeCaGetDisplayAck(INT* ack) override;
  HRESULT SnakeCaSendSelectedChoice(BYTE choice) override;
  HRESULT SnakeCaSendMisc(void* record) override;

  HRESULT SetCamStandard(INT slot1, INT slot2, INT standard, INT reserved) override;
  HRESULT GetCamSlotsExistence(INT* slot1, INT* slot2) override;

 private:
  int ProgressLocked() const;
  HRESULT ShowLocked(std::optional<std::vector<BYTE>> record);

  mutable std::mutex lock_;
  VirtualCamConfig config_;
  CamMenuWalk walk_;
  bool started_ = false;
  uint64_t startedAt_ = 0;
  bool pending_ = false;
  bool acknowledged_ = false;
  std::optional<SnakeCaDisplayRecord> display_;
  std::array<INT, 3> standards_{};
};

// The display record of a module MMI record (CamMmiRecord's layout).
SnakeCaDisplayRecord CamDisplayRecord(const std::vector<BYTE>& mmi);

CORVEXA_EXPORT_END
