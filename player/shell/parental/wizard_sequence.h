// The first-run wizard's sequence: which devices still run it, and the page groups each device
// gets (page ids of the page factory).
#pragma once

#include <optional>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/device/card_info.h"

class CVylConfigure;

namespace parental {

using WizardPageGroups = std::vector<std::vector<int>>;

// What the choice needs of one video window's device.
struct WizardWindow {
  CString name;
  bool comboSecondHalf = false;  // the second half of a combo card: never listed
  bool sharesMasks = false;      // shares its masks with the next device, or capability bit 31
  // Its IsFirstRun flag; nothing when its key does not open (the window is skipped).
  std::optional<BOOL> firstRun;
};

// The windows whose devices run the wizard, in order: the active device first.
std::vector<int> ChooseWizardWindows(const std::vector<WizardWindow>& windows, const CString& activeName);

// What the groups need of one listed device.
struct WizardDevice {
  CString name;
  // Its card with a combo pair merged; nothing when unreadable (the device is skipped).
  std::optional<KORVAN::DEVICE::CardInfo> card;
  bool dualCamWithSlot1 = false;  // supports two CAMs and slot 1 is present
};

// The page groups of the listed devices; `currentIsDualCam`: the current device's card has
// identification code 162 or 607.
WizardPageGroups BuildWizardGroups(const std::vector<WizardDevice>& listed, const CString& activeName,
                                   bool currentIsDualCam);

// The user declined the wizard: with the box's option value 0 the devices named are not asked
// again (IsFirstRun 0 in each key); with any other value nothing changes.
void DeclineWizard(CVylConfigure& store, const std::vector<CString>& deviceNames, int option);

}  // namespace parental
