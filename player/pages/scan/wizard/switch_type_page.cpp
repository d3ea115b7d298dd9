/*
 * Two DVB-S wizard pages that turn a choice into a step record for the page after them. The first
 * loads the switch kind from the device's key and writes it back on Next. The second stores
 * nothing: it keeps the record it was given, picks the following page from mode and option, and
 * passes the input number on unchanged.
 */
#include "player/pages/scan/wizard/switch_type_page.h"

#include "player/base/vyl_configure.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/wizard/wizard_rules.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

using namespace wizard_ids;

namespace {
constexpr int kCheck = 3565, kCombo = 3613;
}

BOOL CSettingWizardDvbsSwitchTypePage::Activate() {
  if (!CWizardDvbsPage::Activate()) return FALSE;
  CBitmapComboBox* combo = Combo(kCombo);
  if (combo != nullptr) {
    combo->ResetContent();
    CString both = LoadText(380) + u" + " + LoadText(381);
    // Item order is tied to the stored number: index n stands for n + 1, so reordering these texts
    // would change what saved values mean.
    for (const CString& text : {LoadText(192), LoadText(380), LoadText(381), both, LoadText(379)})
      combo->AddString(text.GetString());
  }
  CVylRegKey* key = OpenKey();
  if (key == nullptr) return FALSE;
  BYTE stored = 1;
  const LONG status = Store()->GetSwitchType(key, stored);
  SetChecked(kCheck, false);
  // A failed read ends up like a stored 0: box unticked, first item shown, list disabled.
  if (status != ERROR_SUCCESS) {
    if (combo != nullptr) combo->SetCurSel(0);
    EnableCtrl(kCombo, FALSE);
    switchType_ = 0;
  } else {
    switchType_ = stored;
    if (stored > 0) {
      SetChecked(kCheck, true);
      if (combo != nullptr) combo->SetCurSel(stored - 1);
    } else {
      if (combo != nullptr) combo->SetCurSel(0);
      EnableCtrl(kCombo, FALSE);
    }
  }
  CloseKey(key);
  return TRUE;
}

void CSettingWizardDvbsSwitchTypePage::OnCtrl(UINT id) {
  if (id == kCheck) {
    EnableCtrl(kCombo, IsChecked(kCheck));
    return;
  }
  if (id != kNext) {
    CVylPage::OnCtrl(id);
    return;
  }
  CBitmapComboBox* combo = Combo(kCombo);
  // The third item, index 2, is stored as 3 and handed on as 2. With no selection GetCurSel gives
  // -1, which makes 0.
  const int value = IsChecked(kCheck) && combo != nullptr ? combo->GetCurSel() + 1 : DVBS_SWITCH_NONE;
  if (CVylRegKey* key = OpenKey()) {
    Store()->SetSwitchType(key, static_cast<DWORD>(value));
    CloseKey(key);
  }
  if (GetLinker() != nullptr) GetLinker()->WizardNext(wizard::DvbsStep{0, value - 1}.Pack2());
}

void CSettingWizardDvbsUserOptionPage::SetParam(int param) {
  const wizard::DvbsStep step = wizard::DvbsStep::Unpack2(param);
  received_[0] = step.input;
  received_[1] = step.second;
}

BOOL CSettingWizardDvbsUserOptionPage::Activate() {
  if (!CWizardDvbsPage::Activate()) return FALSE;
  mode_ = received_[1];
  SetCtrlText(3636, LoadText(mode_ == 1 ? 487 : 489));
  SetCtrlText(3637, LoadText(mode_ == 1 ? 488 : 490));
  SetChecked(3636, true);
  SetChecked(3637, false);
  option_ = 0;
  return TRUE;
}

void CSettingWizardDvbsUserOptionPage::OnCtrl(UINT id) {
  if (id == 3636 || id == 3637) {
    option_ = id == 3636 ? 0 : 1;
    SetChecked(3636, option_ == 0);
    SetChecked(3637, option_ == 1);
    return;
  }
  if (id != kNext) {
    CVylPage::OnCtrl(id);
    return;
  }
  CPageLinker* linker = GetLinker();
  if (linker == nullptr) return;
  const wizard::OptionMove move = wizard::UserOptionTarget(mode_, option_);
  const int next = linker->GetNextWizardPageId();
  // A following page from 98 to 103 is left from another choice and gets replaced; others, such as
  // 68, stay behind the inserted one. If the target already follows, nothing is inserted, so
  // repeating Next adds no duplicate.
  if (next != move.page) {
    if (next >= 98 && next <= 103) linker->RemoveNextWizardPage();
    linker->InsertWizardPage(move.page);
  }
  linker->WizardNext(wizard::DvbsStep{received_[0], move.code}.Pack2());
}
