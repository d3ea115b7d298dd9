/*
 * Edits the audio mode of one program record through a mono and stereo radio pair. The list and
 * position have to be set from outside before ShowAudioMode or the save button can reach a record.
 * Clicks are remembered in monoChosen_ and the record is changed on save.
 */
#include "player/pages/settings_general/setting_fm_au_mode_page.h"

#include "player/data/program_infos.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace settings_general;

namespace {
constexpr int kMono = 3392, kStereo = 3393, kSave = 3389, kBack = 3390;
}  // namespace

KORVAN::PROGRAM::BaseProgramInfo* CSettingFmAuModePage::Record() const {
  if (list_ == nullptr || position_ < 0 || position_ >= list_->GetCount()) return nullptr;
  return list_->GetProgram(position_);
}

BOOL CSettingFmAuModePage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, 106);
  // Restores the pair from the last click, not from the record. ShowAudioMode has to run
  // afterwards if the record's mode is to be seen.
  if (list_ != nullptr) {
    SetChecked(*this, kMono, monoChosen_);
    SetChecked(*this, kStereo, !monoChosen_);
  }
  return TRUE;
}

void CSettingFmAuModePage::Deactivate() {
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

int CSettingFmAuModePage::ShowAudioMode() {
  const KORVAN::PROGRAM::BaseProgramInfo* record = Record();
  if (record == nullptr) return 0;
  const int mode = static_cast<int>(record->GetAudioMode());
  // Another mode leaves the pair untouched but is still returned to the caller.
  if (mode == 1 || mode == 2) {
    SetChecked(*this, kMono, mode == 1);
    SetChecked(*this, kStereo, mode == 2);
  }
  return mode;
}

void CSettingFmAuModePage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kMono: monoChosen_ = true; return;
    case kStereo: monoChosen_ = false; return;
    case kSave:
      if (KORVAN::PROGRAM::BaseProgramInfo* record = Record()) {
        // Saving reads the buttons themselves, so a mode set by ShowAudioMode counts even without
        // a click. With neither button checked the record keeps its mode.
        if (IsChecked(*this, kMono)) {
          record->SetAudioMode(1);
        } else if (IsChecked(*this, kStereo)) {
          record->SetAudioMode(2);
        }
      }
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kBack:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    default: CVylPage::OnCtrl(id);
  }
}
