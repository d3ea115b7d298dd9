/*
 * Decides which devices still get the first-run wizard, lays out their pages, and records a
 * refusal. ChooseWizardWindows returns indices into the windows it was given, and
 * BuildWizardGroups works from a device list in the order in which the caller passes it. Neither
 * keeps state or touches the store. DeclineWizard alone writes, clearing the same first-run flag
 * that the choice requires to be 1.
 */
#include "player/shell/parental/wizard_sequence.h"

#include "player/base/vyl_configure.h"

namespace parental {
namespace {

constexpr int kDevicePage = 95, kMorePage = 50, kCamPage = 168, kSourceEndPage = 89;

// The part of a listed name another tuner of its card carries too.
CString CardStem(const CString& name) {
  // Card#7#0 becomes Card#7, but a name ending in # has no tuner suffix to cut and is used whole.
  if (name.GetLength() > 0 && name[name.GetLength() - 1] == u'#') return name;
  return name.Left(name.GetLength() >= 2 ? name.GetLength() - 2 : 0);
}

}  // namespace

std::vector<int> ChooseWizardWindows(const std::vector<WizardWindow>& windows, const CString& activeName) {
  std::vector<int> listed;
  for (size_t i = 0; i < windows.size(); ++i) {
    const WizardWindow& w = windows[i];
    if (w.comboSecondHalf || !w.firstRun || *w.firstRun != 1) continue;
    const int index = static_cast<int>(i);
    if (w.name == activeName) {
      listed.insert(listed.begin(), index);
    } else if (w.sharesMasks) {
      // Another tuner of a card already listed is set up with it.
      bool matched = false;
      for (int other : listed) {
        if (w.name.Find(CardStem(windows[static_cast<size_t>(other)].name).GetString()) >= 0) {
          matched = true;
          break;
        }
      }
      // A sharing device met while the list is empty is dropped for good, so the order of the
      // windows matters.
      if (!listed.empty() && !matched) listed.push_back(index);
    } else {
      listed.push_back(index);
    }
  }
  return listed;
}

WizardPageGroups BuildWizardGroups(const std::vector<WizardDevice>& listed, const CString& activeName,
                                   bool currentIsDualCam) {
  WizardPageGroups groups;
  bool devicePages = false;
  for (const WizardDevice& device : listed) {
    if (!device.card) continue;
    const KORVAN::DEVICE::CardInfo& card = *device.card;
    // The size includes devices without a readable card, so one readable device beside an
    // unreadable one still gets this page.
    if (listed.size() > 1 || device.name != activeName) {
      groups.push_back({kDevicePage});
      devicePages = true;
    }
    groups.push_back({kMorePage});
    if (currentIsDualCam && device.dualCamWithSlot1) groups.push_back({kCamPage});
    if (card.HasAnalogTV()) {
      std::vector<int> analog{90};
      if (!card.HasCapBit11() && card.HasCapBit10()) analog.push_back(87);
      analog.insert(analog.end(), {40, 41});
      groups.push_back(analog);
    }
    if (card.HasDVBT()) groups.push_back({92, 48});
    if (card.HasDVBC()) groups.push_back({160, 172, 162});
    if (card.HasDVBS()) groups.push_back({93, 166, 97});
    if (card.HasATSC()) {
      std::vector<int> atsc{94};
      if (card.HasATSCQAM()) atsc.push_back(84);
      atsc.push_back(62);
      groups.push_back(atsc);
    }
    if (card.HasDMBTH()) groups.push_back({117, 115});
    groups.push_back({kSourceEndPage});
  }
  if (devicePages) groups.push_back({kDevicePage});
  return groups;
}

void DeclineWizard(CVylConfigure& store, const std::vector<CString>& deviceNames, int option) {
  if (option != 0) return;
  for (const CString& name : deviceNames) {
    CVylRegKey* key = store.OpenDeviceKey(name);
    // A device whose key does not open is passed over, and the remaining ones are still cleared.
    if (!key) continue;
    store.SetIsFirstRun(key, FALSE);
    store.CloseDeviceKey(key);
  }
}

}  // namespace parental
