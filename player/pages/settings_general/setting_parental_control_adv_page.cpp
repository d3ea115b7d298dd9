/*
 * Edits five sub-ratings for the TV level currently selected in the store. OnEnter fills
 * selections_ from the user's own values or from the level's defaults, Activate builds the five
 * boxes from that level's items, and OK writes the selections back. One index k links the getter,
 * the setter, the box and the selection, so their orders have to agree. Two flags in the store
 * carry the result to the rating page: one says that custom sub-ratings exist, the other that they
 * were saved here.
 */
#include "player/pages/settings_general/setting_parental_control_adv_page.h"

#include "player/base/vyl_configure.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

using namespace settings_general;

namespace {
constexpr int kOk = 4060, kCancel = 4061, kFirstBox = 4063;
// The box ids are two apart: k = 0 gives 4063 and k = 4 gives 4071.
constexpr int BoxId(int k) { return kFirstBox + 2 * k; }

// The five values in the order FV, D, L, S, V.
using Getter = LONG (CVylConfigure::*)(DWORD&);
using Setter = LONG (CVylConfigure::*)(DWORD);
constexpr Getter kGetters[kSubRatingCount] = {&CVylConfigure::GetVChipSubRatingFV, &CVylConfigure::GetVChipSubRatingD,
                                              &CVylConfigure::GetVChipSubRatingL, &CVylConfigure::GetVChipSubRatingS,
                                              &CVylConfigure::GetVChipSubRatingV};
constexpr Setter kSetters[kSubRatingCount] = {&CVylConfigure::SetVChipSubRatingFV, &CVylConfigure::SetVChipSubRatingD,
                                              &CVylConfigure::SetVChipSubRatingL, &CVylConfigure::SetVChipSubRatingS,
                                              &CVylConfigure::SetVChipSubRatingV};
}  // namespace

CVylConfigure* CSettingParentalControlAdvPage::Store() const {
  ISettingsHost* host = SettingsHostOf(*this);
  return host != nullptr ? host->GetConfigure() : nullptr;
}

// An unreadable level becomes 3, while one that was read but lies above 6 becomes -1. The level is
// set to 3 again after a failure, so nothing the failed call left in it is used.
int CSettingParentalControlAdvPage::CurrentLevel() const {
  CVylConfigure* store = Store();
  DWORD level = 3;
  if (store == nullptr || store->GetVChipCurSelRating(level) != ERROR_SUCCESS) level = 3;
  return level <= 6 ? static_cast<int>(level) : -1;
}

void CSettingParentalControlAdvPage::OnEnter() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  BOOL custom = FALSE;
  if (store->GetVChipSetTVSubRating(custom) == ERROR_SUCCESS && custom) {
    for (int k = 0; k < kSubRatingCount; ++k) {
      DWORD value = 0;
      const Getter get = kGetters[k];
      // Values are read one by one, and a failed read keeps the selection already held for that
      // index.
      if ((store->*get)(value) == ERROR_SUCCESS) selections_[static_cast<size_t>(k)] = value;
    }
    return;
  }
  // No sub-ratings of the user's yet: the level's defaults hold, and are stored at once.
  if (!SubRatingDefaults(CurrentLevel(), selections_)) return;
  // The custom flag stays off here, so the next visit takes the defaults again, for whatever level
  // is current then.
  for (int k = 0; k < kSubRatingCount; ++k) {
    const Setter set = kSetters[k];
    (store->*set)(selections_[static_cast<size_t>(k)]);
  }
}

BOOL CSettingParentalControlAdvPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, 564);
  const int level = CurrentLevel();
  const CString none = LoadText(*this, kSubRatingNoneString);
  for (int k = 0; k < kSubRatingCount; ++k) {
    auto* box = FindCtrl<CBitmapComboBox>(*this, BoxId(k));
    if (box == nullptr) continue;
    box->ResetContent();
    const auto items = SubRatingItems(level, k);
    // When a box has items, position 0 is the "none" entry and the level's items start at 1.
    // Levels 2 and 3 get this entry even with no items of their own; on other levels such a box
    // stays empty.
    if (!items.empty() || level == 2 || level == 3) {
      box->AddString(none.GetString());
      for (const char16_t* item : items) box->AddString(item);
    }
    // A stored selection past the items reads as a missing one: the first item.
    DWORD& selection = selections_[static_cast<size_t>(k)];
    // With the "none" entry and one item the count is 2, so a stored 3 becomes 0. The member is
    // corrected along with the box, though not the store.
    if (box->GetCount() > 0 && selection >= static_cast<DWORD>(box->GetCount())) selection = 0;
    box->SetCurSel(static_cast<int>(selection));
    // The first box, k = 0, is left out: its enabled state doesn't depend on this rule.
    if (k > 0) box->EnableWindow(SubRatingContentBoxesEnabled(level) ? TRUE : FALSE);
  }
  return TRUE;
}

void CSettingParentalControlAdvPage::Deactivate() {
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

void CSettingParentalControlAdvPage::OnCtrl(UINT id) {
  CVylConfigure* store = Store();
  if (id == kOk) {
    if (store != nullptr) {
      // Marks the sub-ratings as the user's own, so that OnEnter reads them next time instead of
      // loading defaults. A box that is missing or has no selection is skipped and its stored
      // value stays.
      store->SetVChipSetTVSubRating(TRUE);
      for (int k = 0; k < kSubRatingCount; ++k) {
        auto* box = FindCtrl<CBitmapComboBox>(*this, BoxId(k));
        if (box == nullptr) continue;
        const int selected = box->GetCurSel();
        if (selected < 0) continue;
        selections_[static_cast<size_t>(k)] = static_cast<DWORD>(selected);
        const Setter set = kSetters[k];
        (store->*set)(selections_[static_cast<size_t>(k)]);
      }
      // The rating page checks this flag when it is cancelled, to find out whether sub-ratings
      // were saved here in the meantime. Cancel clears it.
      store->SetVChipSaveAdvSetting(TRUE);
    }
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
  } else if (id == kCancel) {
    if (store != nullptr) store->SetVChipSaveAdvSetting(FALSE);
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
  } else {
    CVylPage::OnCtrl(id);
  }
}
