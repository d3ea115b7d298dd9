/*
 * Lets the user pick the time-shift recording quality, with one base class serving both the normal
 * and the HD page. The hd_ flag selects the control ids, the stored value and the device query.
 * OnEnter takes the stored level or, without a valid one, a probed level; Activate then asks the
 * device which levels it supports and disables the others. That result stays in enabled_ and also
 * limits what the default button may choose. Clicking a radio changes only level_ until
 * StoreQuality runs.
 */
#include "player/pages/settings_av/picture/setting_timeshift_pages.h"

#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_av/picture/av_page_host.h"
#include "player/ui/pages/page_linker.h"

using namespace timeshift_quality;

namespace {
constexpr int kHdmiInput = 12;
}  // namespace

// The ids follow the order of Ids: default, OK, cancel, first radio, level count. The radios must
// have consecutive ids, because a level is its radio's offset: HD level 2 is 3955 + 2 = 3957.
CCfgTimeshiftPageBase::CCfgTimeshiftPageBase(int pageId, CPageLinker* linker, bool hd)
    : CAvSettingsPage(pageId, linker),
      hd_(hd),
      ids_(hd ? Ids{3951, 3952, 3953, 3955, 3} : Ids{3901, 3902, 3903, 3905, 2}) {}

// On false, *level is left untouched. The range depends on the page: a stored 2 is valid for HD
// but not for the normal page, which has levels 0 and 1.
bool CCfgTimeshiftPageBase::ReadStoredLevel(int* level) const {
  CVylConfigure* store = Store();
  if (store == nullptr) return false;
  DWORD value = 0;
  const LONG status = hd_ ? store->GetHdmiTimeshiftQuality(value) : store->GetTimeshiftQuality(value);
  // A level outside the page's range is no stored level.
  if (status != ERROR_SUCCESS || value >= static_cast<DWORD>(ids_.levelCount)) return false;
  *level = static_cast<int>(value);
  return true;
}

void CCfgTimeshiftPageBase::OnEnter() {
  if (!ReadStoredLevel(&level_)) level_ = ProbeLevel(hd_);
}

int CCfgTimeshiftPageBase::Subtitle() const {
  if (hd_) return 573;
  IAvPageHost* host = AvHost();
  return host != nullptr && host->IsCaptureOnlyMachine() ? 641 : 115;
}

BOOL CCfgTimeshiftPageBase::Activate() {
  if (!ActivateSettings(Subtitle())) return FALSE;
  ShowQualityChoices();
  return TRUE;
}

void CCfgTimeshiftPageBase::Deactivate() { DeactivateSettings(); }

void CCfgTimeshiftPageBase::CheckLevel(int level) {
  // Sets every radio, so the previous choice is cleared in the same pass.
  for (int i = 0; i < ids_.levelCount; ++i) SetChecked(ids_.firstRadio + i, i == level);
}

void CCfgTimeshiftPageBase::ShowQualityChoices() {
  CheckLevel(level_ < ids_.levelCount ? level_ : 0);
  bool haveMask = false;
  INT mask = 0;
  AvDeviceKey key(Store(), DeviceName());
  KORVAN::CONTROL::CVylControl* vyl = Vyl();
  if (key && vyl != nullptr && DeviceIndex() >= 0) {
    BOOL ntsc = FALSE;
    // A standard that cannot be read counts as not NTSC.
    if (Store()->GetIsNTSC(key.get(), ntsc) != ERROR_SUCCESS) ntsc = FALSE;
    INT m[12] = {};
    haveMask = hd_ ? vyl->GetTimeShiftSupportFormatEx(DeviceIndex(), kHdmiInput, ntsc ? 1 : 0, &m[0], &m[1], &m[2],
                                                        &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10],
                                                        &m[11]) != 0
                   : vyl->GetMPEG2SupportFormat(DeviceIndex(), ntsc ? 1 : 0, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
                                                &m[6], &m[7], &m[8], &m[9], &m[10], &m[11]) != 0;
    // Only the first output is used; the other eleven exist because the calls demand them.
    mask = m[0];
  }
  // Without a device key, control object or device index, haveMask stays false and the rule
  // decides without a device answer.
  enabled_ = LevelsForMask(hd_, haveMask, mask);
  for (int i = 0; i < ids_.levelCount; ++i) EnableCtrlWindow(ids_.firstRadio + i, enabled_[static_cast<size_t>(i)]);
  // The normal page has just two levels, so losing level 0 leaves level 1.
  if (!hd_ && !enabled_[0]) {
    // The level follows the radio shown: a level the device cannot record is never stored.
    level_ = 1;
    CheckLevel(level_);
  }
}

void CCfgTimeshiftPageBase::StoreQuality() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  if (hd_) {
    store->SetHdmiTimeshiftQuality(static_cast<DWORD>(level_));
  } else {
    store->SetTimeshiftQuality(static_cast<DWORD>(level_));
  }
}

void CCfgTimeshiftPageBase::Save() {
  // ReadStoredLevel also fails for an out-of-range value, so that case asks nothing either.
  int stored = 0;
  // Nothing stored yet: the next start proposes the same level by the same rule, so nothing asks.
  if (!ReadStoredLevel(&stored) || stored == level_) return;
  if (ConfirmSave()) StoreQuality();
}

void CCfgTimeshiftPageBase::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  if (control >= ids_.firstRadio && control < ids_.firstRadio + ids_.levelCount) {
    // For the normal page, id 3906 gives 3906 - 3905 = level 1.
    level_ = control - ids_.firstRadio;
    CheckLevel(level_);
    return;
  }
  // Default probes afresh instead of using the stored level, then fits the result to the levels
  // ShowQualityChoices enabled.
  if (control == ids_.defaultButton) {
    // Never a level the device cannot record.
    level_ = EnabledLevelFor(ProbeLevel(hd_), enabled_, ids_.levelCount);
    CheckLevel(level_);
    return;
  }
  if (control == ids_.okButton) {
    StoreQuality();
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
    return;
  }
  if (control == ids_.cancelButton) {
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
    return;
  }
  CVylPage::OnCtrl(id);
}
