// What the first-run wizard's pages ask of the main window beyond IPageFrame: the next device of
// the run, the cards of the current and the waiting devices, and the device that follows the
// current one. Without it the device page takes no device and the completion page clears only
// the current device's flag.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CVylPage;
namespace KORVAN::DEVICE {
class CardInfo;
}

class IWizardHost {
 public:
  virtual ~IWizardHost() = default;

  // Takes the head of the wizard's device list and makes it current: its window index, -1 when
  // the list is empty.
  virtual int TakeNextWizardDevice() = 0;
  // The cards of the devices still waiting in the list, in list order.
  virtual std::vector<KORVAN::DEVICE::CardInfo> GetWaitingWizardCards() = 0;
  // The current device's card (merged over a combo pair); false when it cannot be read.
  virtual bool GetCurrentCard(KORVAN::DEVICE::CardInfo* card) = 0;
  // The device after the current one when it is paired with it or shares its mask: its key
  // name; empty when neither.
  virtual CString GetPartnerDeviceName() = 0;
};

IWizardHost* WizardHostOf(const CVylPage& page);
