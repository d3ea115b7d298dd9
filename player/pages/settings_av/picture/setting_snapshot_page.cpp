/*
 * Edits how snapshots are taken and stored: format, count, interval and folder. OnEnter loads the
 * stored values into members, Activate shows them, and each edit box is checked when it loses the
 * focus, so the store step can write the members without checking them again. The format is the
 * exception: it is read from the combo box when needed. The interval is held in milliseconds but
 * shown and typed in seconds.
 */
#include "player/pages/settings_av/picture/setting_snapshot_page.h"

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/win32/shell.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/folder_pages.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kCountEdit = 3249;
constexpr int kIntervalEdit = 3251;
constexpr int kFolderEdit = 3254;
constexpr int kFormatCombo = 3873;
constexpr int kDefaultsButton = 3245;
constexpr int kSaveButton = 3246;
constexpr int kBackButton = 3247;
constexpr int kBrowseButton = 3255;
constexpr int kFolderChooserPage = 59;
// The position in this list is the stored format number, so the order must not change: 2 means
// JPG, which is also what the defaults button selects.
constexpr const char16_t* kFormatNames[] = {u"BMP", u"TIF", u"JPG", u"GIF", u"PNG"};

constexpr AvArrowRule kArrows[] = {
    {VK_LEFT, kAvVideo, kFolderEdit},       {VK_LEFT, kBrowseButton, kFolderEdit},
    {VK_LEFT, kDefaultsButton, kBrowseButton}, {VK_LEFT, kSaveButton, kBrowseButton},
    {VK_LEFT, kBackButton, kBrowseButton},   {VK_LEFT, kAvAny, kDefaultsButton},
    {VK_RIGHT, kAvVideo, kCountEdit},       {VK_RIGHT, kFolderEdit, kBrowseButton},
    {VK_RIGHT, kDefaultsButton, kFolderEdit}, {VK_RIGHT, kSaveButton, kFolderEdit},
    {VK_RIGHT, kBackButton, kFolderEdit},   {VK_RIGHT, kAvAny, kDefaultsButton},
    {VK_UP, kAvVideo, kBackButton},         {VK_UP, kDefaultsButton, kAvVideo, kBackButton},
    {VK_UP, kCountEdit, kFolderEdit},       {VK_UP, kFolderEdit, kFormatCombo},
    {VK_UP, kBrowseButton, kFormatCombo},   {VK_DOWN, kAvVideo, kDefaultsButton},
    {VK_DOWN, kBackButton, kAvVideo, kDefaultsButton}, {VK_DOWN, kFolderEdit, kCountEdit},
    {VK_DOWN, kBrowseButton, kCountEdit},   {VK_DOWN, kFormatCombo, kFolderEdit},
};

}  // namespace

// Starts from the defaults of Values and replaces a number only if it can be read and is in range.
// A stored interval of 500, for instance, is below 1000 and leaves the default in place.
CSettingSnapshotPage::Values CSettingSnapshotPage::ReadStored() const {
  Values v;
  CVylConfigure* store = Store();
  if (store == nullptr) return v;
  DWORD number = 0;
  if (store->GetSnapshotFormat(number) == ERROR_SUCCESS && number <= 4) v.format = static_cast<int>(number);
  if (store->GetSnapshotTimes(number) == ERROR_SUCCESS && number >= 1 && number <= 100) v.count = static_cast<int>(number);
  if (store->GetSnapshotIntervals(number) == ERROR_SUCCESS && number >= 1000 && number <= 60000)
    v.intervalMs = static_cast<int>(number);
  store->GetSnapshotPath(v.folder);
  return v;
}

void CSettingSnapshotPage::OnEnter() {
  const Values v = ReadStored();
  format_ = v.format;
  count_ = v.count;
  intervalMs_ = v.intervalMs;
  folder_ = v.folder;
}

BOOL CSettingSnapshotPage::Activate() {
  if (!ActivateSettings(127)) return FALSE;
  DrawPathShortened(kFolderEdit);
  SetCtrlText(kFolderEdit, folder_);
  SetCtrlNumber(kCountEdit, count_);
  // Whole seconds only: 1500 shows as 1, and the member turns into 1000 once the box is checked on
  // losing the focus.
  SetCtrlNumber(kIntervalEdit, intervalMs_ / 1000);
  if (auto* combo = settings_general::FindCtrl<CBitmapComboBox>(*this, kFormatCombo)) {
    combo->ResetContent();
    for (const char16_t* name : kFormatNames) combo->AddString(name);
    combo->SetCurSel(format_);
  }
  return TRUE;
}

void CSettingSnapshotPage::Deactivate() { DeactivateSettings(); }

int CSettingSnapshotPage::SelectedFormat() const {
  auto* combo = settings_general::FindCtrl<CBitmapComboBox>(*this, kFormatCombo);
  const int item = combo != nullptr ? combo->GetCurSel() : -1;
  // With no combo box or no selection the last known format is used, so the result is always a
  // usable number as long as format_ is.
  return item >= 0 && item <= 4 ? item : format_;
}

// Keeps the member at the last good count: typing 101 while it holds 5 puts 5 back in the box,
// shows the range and returns the focus for another try.
void CSettingSnapshotPage::ValidateCount() {
  const int count = LeadingNumber(CtrlText(kCountEdit));
  if (count >= 1 && count <= 100) {
    count_ = count;
    return;
  }
  SetCtrlNumber(kCountEdit, count_);
  Box(RangeText(1, 100), 179, MB_OK);
  FocusCtrl(kCountEdit);
}

void CSettingSnapshotPage::ValidateInterval() {
  const int seconds = LeadingNumber(CtrlText(kIntervalEdit));
  if (seconds >= 1 && seconds <= 60) {
    // The limits of 1 and 60 seconds become 1000 and 60000, the same range ReadStored accepts, so
    // a value taken here is read back unchanged.
    intervalMs_ = seconds * 1000;
    return;
  }
  SetCtrlNumber(kIntervalEdit, intervalMs_ / 1000);
  Box(RangeText(1, 60), 180, MB_OK);
  FocusCtrl(kIntervalEdit);
}

// A refused path leaves folder_ as it was. The box is rewritten in both cases, so it shows the
// folder that would be stored, but unlike the number boxes it does not take the focus back.
void CSettingSnapshotPage::ValidatePath() {
  CString typed = CtrlText(kFolderEdit);
  if (!typed.IsEmpty() && IsFolderOrDrive(typed, true)) {
    folder_ = typed;
  } else {
    Box(Text(1009), 310, MB_OK);
  }
  SetCtrlText(kFolderEdit, folder_);
}

void CSettingSnapshotPage::StoreSettings() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  store->SetSnapshotFormat(static_cast<DWORD>(SelectedFormat()));
  store->SetSnapshotIntervals(static_cast<DWORD>(intervalMs_));
  store->SetSnapshotTimes(static_cast<DWORD>(count_));
  store->SetSnapshotPath(folder_);
}

// Changes only the page and its members; the store is untouched until the values are saved. If the
// pictures folder cannot be found, the present folder stays.
void CSettingSnapshotPage::LoadDefaults() {
  const CString pictures = SpecialFolderOrDocuments(CSIDL_MYPICTURES);
  if (!pictures.IsEmpty()) folder_ = pictures;
  SetCtrlText(kFolderEdit, folder_);
  intervalMs_ = 1000;
  count_ = 1;
  SetCtrlNumber(kIntervalEdit, 1);
  SetCtrlNumber(kCountEdit, 1);
  format_ = 2;
  if (auto* combo = settings_general::FindCtrl<CBitmapComboBox>(*this, kFormatCombo)) combo->SetCurSel(2);
}

void CSettingSnapshotPage::BrowseFolder() {
  if (linker_ == nullptr || !linker_->ActivatePage(kFolderChooserPage, nullptr)) return;
  // The chooser is the active page only after the switch, so it is fetched here, and the cast
  // skips the setup if another kind of page is active.
  if (auto* chooser = dynamic_cast<CFolderPage*>(linker_->GetActivePage())) {
    // Hands out the address of a member, so this page object must stay alive for as long as the
    // chooser may write its result there.
    chooser->SetResultTarget(&folder_, 0);
    chooser->ShowFolder(folder_);
  }
}

void CSettingSnapshotPage::Save() {
  // Compares with a fresh read of the store, so the user is asked only when something differs.
  // Stored values that are out of range count as the defaults in this comparison.
  const Values stored = ReadStored();
  const bool changed = stored.format != SelectedFormat() || stored.count != count_ ||
                       stored.intervalMs != intervalMs_ || stored.folder != folder_;
  if (changed && ConfirmSave()) StoreSettings();
}

BOOL CSettingSnapshotPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    const int id = LOWORD(wParam);
    if (id == kCountEdit || id == kIntervalEdit || id == kFolderEdit) {
      if (id == kCountEdit) ValidateCount();
      if (id == kIntervalEdit) ValidateInterval();
      if (id == kFolderEdit) ValidatePath();
      // The message ends here for the three checked boxes; other controls losing the focus go on
      // to the base page.
      if (result != nullptr) *result = 0;
      return TRUE;
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingSnapshotPage::OnCtrl(UINT id) {
  switch (id) {
    case kDefaultsButton:
      LoadDefaults();
      return;
    case kSaveButton:
      // The combo's choice is taken into the member and stored before the page is left, so a Save
      // that follows finds nothing changed and does not ask.
      format_ = SelectedFormat();
      StoreSettings();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kBackButton:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kBrowseButton:
      BrowseFolder();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingSnapshotPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // The table is tried first; an arrow key for which it moves nothing goes to the base page like
  // any other key.
  if ((key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) && MoveFocusByRules(key, kArrows)) return;
  CVylPage::OnKeyDown(key, repeat, flags);
}
