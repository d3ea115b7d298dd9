// Dual-CAM cards (identification codes 162 and 607): which broadcast standard each CAM slot
// serves, told to the card before it is tuned.
#pragma once

#include <array>
#include <functional>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CVylConfigure;

namespace parental {

inline constexpr int kDualCamCodes[] = {162, 607};
inline bool IsDualCamCode(int code) { return code == 162 || code == 607; }

// A slot's stored setting: three values, the third the slot's standard.
using CamSlotSetting = std::array<DWORD, 3>;

struct CamStandards {
  int slot1 = 0, slot2 = 0, standard = 0;
  bool operator==(const CamStandards&) const = default;
};
// The values the card is given for `requested` on `inputType`.
CamStandards ChooseCamStandards(int requested, int inputType, bool camMode, const CamSlotSetting& slot1,
                                const CamSlotSetting& slot2);

// The card's CAM calls of the current device.
class ICamCard {
 public:
  virtual ~ICamCard() = default;
  // The identification code of the card (its combo pair merged); nothing when unreadable.
  virtual bool GetIdentCode(int& code) = 0;
  virtual bool IsSupportDualCam() = 0;
  virtual bool GetCamSlotsExistence(int& slot1, int& slot2) = 0;
  // True when the card accepted them.
  virtual bool SetCamStandard(const CamStandards& standards) = 0;
};

struct CamStandardsContext {
  CVylConfigure* store = nullptr;
  CString deviceName;  // the current device, whose key holds "CAM 0" and "CAM 1"
  int inputType = 0;
  bool camMode = false;
  int activePageId = -1;
  // Asks whether to open the CAM page (caption 533, text 1067); the pressed button (6 Yes).
  std::function<int()> askForCamPage;
  // Posts the page activation of page 168.
  std::function<void()> openCamPage;
};

// 1 when the card took the standards; 0 otherwise (also for a card that is not dual-CAM).
int ApplyCamStandards(int requested, ICamCard& card, const CamStandardsContext& context);

}  // namespace parental
