/*
 * Edits the recording folder, the time limit and the split size as member copies of the stored
 * settings. OnEnter fills the members and Activate shows them; the handlers then change members
 * and controls, and the store changes only through StoreSettings. A timeLimit_ or splitSize_ of 0
 * means the option is off, which is what the check boxes reflect. driveLimit_ caps the split size
 * and depends on folder_, so the folder has to be known before TakeDriveLimit runs. Typed values
 * are checked when an edit field loses the focus.
 */
#include "player/pages/settings_av/picture/setting_storage_page.h"

#include <algorithm>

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

constexpr int kFolderEdit = 3297;
constexpr int kBrowseButton = 3298;
constexpr int kTimeCheck = 3299;
constexpr int kTimeEdit = 3300;
constexpr int kSplitCheck = 3301;
constexpr int kSplitCombo = 3302;
constexpr int kSplitEdit = 3303;
constexpr int kDefaultsButton = 3293;
constexpr int kSaveButton = 3294;
constexpr int kBackButton = 3295;
constexpr int kFolderChooserPage = 59;
constexpr int kDefaultTimeLimit = 30;
// In MB. The positions double as combo entries 0 and 1, so the order here and the order of the
// strings added in Activate must agree.
constexpr int kPresetSizes[] = {650, 4096};

// Up from the folder edit or the browse button has no row here, because its target depends on
// which split controls are enabled; OnKeyDown picks it.
constexpr AvArrowRule kArrows[] = {
    {VK_LEFT, kAvVideo, kBrowseButton},        {VK_LEFT, kBrowseButton, kFolderEdit},
    {VK_LEFT, kDefaultsButton, kBrowseButton}, {VK_LEFT, kSaveButton, kBrowseButton},
    {VK_LEFT, kBackButton, kBrowseButton},     {VK_LEFT, kAvAny, kDefaultsButton},
    {VK_RIGHT, kAvVideo, kFolderEdit},         {VK_RIGHT, kFolderEdit, kBrowseButton},
    {VK_RIGHT, kDefaultsButton, kFolderEdit},  {VK_RIGHT, kSaveButton, kFolderEdit},
    {VK_RIGHT, kBackButton, kFolderEdit},      {VK_RIGHT, kAvAny, kDefaultsButton},
    {VK_UP, kAvVideo, kBackButton},            {VK_UP, kDefaultsButton, kAvVideo, kBackButton},
    {VK_UP, kTimeCheck, kFolderEdit},          {VK_DOWN, kAvVideo, kDefaultsButton},
    {VK_DOWN, kBackButton, kAvVideo, kDefaultsButton}, {VK_DOWN, kFolderEdit, kTimeCheck},
};

}  // namespace

// A reading counts only if the call returns nonzero and the size is not 0. The clamp runs either
// way, against the older limit if need be: a split size of 4096 with a limit of 2048 becomes 2048,
// while 0 stays 0, so an option that is off stays off.
void CSettingStoragePage::TakeDriveLimit() {
  DWORD megabytes = 0;
  if (CVylConfigure::GetMaxFileSizeForDrive(folder_, megabytes) != 0 && megabytes != 0) {
    // Capped before the cast: a larger DWORD would turn negative as an int and drag every split
    // size below zero.
    driveLimit_ = static_cast<int>(std::min<DWORD>(megabytes, 0x7FFFFFFF));
  }
  if (splitSize_ > driveLimit_) splitSize_ = driveLimit_;
}

void CSettingStoragePage::OnEnter() {
  if (CVylConfigure* store = Store()) {
    store->GetSavedPath(folder_);
    DWORD number = 0;
    if (store->GetRecordTime(number) == ERROR_SUCCESS) {
      // Compared as DWORD, so a huge stored value is not mistaken for a negative one. A value past
      // the maximum, such as 600000, switches the limit off instead of being cut to 525600.
      timeLimit_ = number <= static_cast<DWORD>(kMaxTimeLimit) ? static_cast<int>(number) : 0;
    }
    if (store->GetSplitFileSize(number) == ERROR_SUCCESS) {
      splitSize_ = static_cast<int>(std::min<DWORD>(number, 0x7FFFFFFF));
    }
  }
  // Last, since it needs both the folder and the split size just read. If a number could not be
  // read, its member keeps the value it had.
  TakeDriveLimit();
}

BOOL CSettingStoragePage::Activate() {
  if (!ActivateSettings(126)) return FALSE;
  DrawPathShortened(kFolderEdit);
  SetCtrlText(kFolderEdit, folder_);
  auto* combo = settings_general::FindCtrl<CBitmapComboBox>(*this, kSplitCombo);
  if (combo != nullptr) {
    // Emptied first so that showing the page again does not add the three entries twice.
    combo->ResetContent();
    combo->AddString(Text(208, u"650 MB").GetString());
    combo->AddString(Text(209, u"4096 MB").GetString());
    combo->AddString(Text(210, u"Custom").GetString());
  }
  SetChecked(kTimeCheck, timeLimit_ != 0);
  // With the limit off the disabled field still shows 30 as a suggestion; timeLimit_ itself stays
  // 0.
  SetCtrlNumber(kTimeEdit, timeLimit_ != 0 ? timeLimit_ : kDefaultTimeLimit);
  EnableCtrlWindow(kTimeEdit, timeLimit_ != 0);
  SetChecked(kSplitCheck, splitSize_ != 0);
  if (splitSize_ != 0) {
    // 650 selects entry 0, 4096 entry 1, and any other size, say 2000, the custom entry 2, the
    // only one that leaves the size field open for typing.
    const int item = splitSize_ == kPresetSizes[0] ? 0 : (splitSize_ == kPresetSizes[1] ? 1 : 2);
    if (combo != nullptr) combo->SetCurSel(item);
    EnableCtrlWindow(kSplitCombo, true);
    SetCtrlNumber(kSplitEdit, splitSize_);
    EnableCtrlWindow(kSplitEdit, item == 2);
  } else {
    if (combo != nullptr) combo->SetCurSel(0);
    EnableCtrlWindow(kSplitCombo, false);
    SetCtrlNumber(kSplitEdit, kPresetSizes[0]);
    EnableCtrlWindow(kSplitEdit, false);
  }
  return TRUE;
}

void CSettingStoragePage::Deactivate() { DeactivateSettings(); }

void CSettingStoragePage::OnTimeLimitToggled() {
  if (IsChecked(kTimeCheck)) {
    // The field already reads 30 while the box is clear, so ticking it needs only the member and
    // the enabling.
    timeLimit_ = kDefaultTimeLimit;
    EnableCtrlWindow(kTimeEdit, true);
  } else {
    timeLimit_ = 0;
    SetCtrlNumber(kTimeEdit, kDefaultTimeLimit);
    EnableCtrlWindow(kTimeEdit, false);
  }
}

void CSettingStoragePage::ValidateTimeLimit() {
  // Clearing the box disables the field, whose focus then leaves it: a field out of use takes nothing.
  if (!IsChecked(kTimeCheck)) return;
  const int minutes = LeadingNumber(CtrlText(kTimeEdit));
  if (minutes >= 1 && minutes <= kMaxTimeLimit) {
    timeLimit_ = minutes;
    return;
  }
  // The last accepted value goes back into the field before the message: with 45 accepted earlier,
  // typing 0 brings 45 back, and the focus returns to the field.
  SetCtrlNumber(kTimeEdit, timeLimit_ != 0 ? timeLimit_ : kDefaultTimeLimit);
  Box(RangeText(1, kMaxTimeLimit), 193, MB_OK);
  FocusCtrl(kTimeEdit);
}

void CSettingStoragePage::OnSplitToggled() {
  auto* combo = settings_general::FindCtrl<CBitmapComboBox>(*this, kSplitCombo);
  if (IsChecked(kSplitCheck)) {
    EnableCtrlWindow(kSplitCombo, true);
    // Switching off left the combo on entry 0, so switching on starts from that preset, lowered if
    // the folder's drive allows less.
    splitSize_ = std::min(kPresetSizes[0], driveLimit_);
  } else {
    splitSize_ = 0;
    if (combo != nullptr) combo->SetCurSel(0);
    EnableCtrlWindow(kSplitCombo, false);
    SetCtrlNumber(kSplitEdit, kPresetSizes[0]);
    EnableCtrlWindow(kSplitEdit, false);
  }
}

void CSettingStoragePage::OnSplitChoiceChanged() {
  auto* combo = settings_general::FindCtrl<CBitmapComboBox>(*this, kSplitCombo);
  const int item = combo != nullptr ? combo->GetCurSel() : -1;
  if (item == 0 || item == 1) {
    // A preset never passes the drive's limit: a part that cannot be written whole is no part.
    splitSize_ = std::min(kPresetSizes[item], driveLimit_);
    EnableCtrlWindow(kSplitEdit, false);
  } else if (item == 2) {
    // Custom keeps the current size as its starting point: coming from the 650 preset, the field
    // opens with 650 in it.
    EnableCtrlWindow(kSplitEdit, true);
  }
  // Shows the size in force, not the preset's name: choosing 4096 under a limit of 2048 shows
  // 2048. With no selection (-1) the size is unchanged and merely shown again.
  SetCtrlNumber(kSplitEdit, splitSize_);
}

void CSettingStoragePage::ValidateSplitSize() {
  // The field is enabled only for a custom size; otherwise its text must not override the preset.
  if (!IsCtrlEnabled(kSplitEdit)) return;
  const int size = LeadingNumber(CtrlText(kSplitEdit));
  // Both bounds are inclusive, and the upper one moves with the chosen folder.
  if (size >= kMinSplitSize && size <= driveLimit_) {
    splitSize_ = size;
    return;
  }
  Box(RangeText(kMinSplitSize, driveLimit_), 194, MB_OK);
}

void CSettingStoragePage::ValidatePath() {
  CString typed = CtrlText(kFolderEdit);
  if (!typed.IsEmpty() && IsFolderOrDrive(typed, true)) {
    folder_ = typed;
  } else {
    Box(Text(1009), 310, MB_OK);
  }
  // Runs on both paths: a rejected entry is replaced by the last good folder.
  SetCtrlText(kFolderEdit, folder_);
  const int before = splitSize_;
  // Another folder may lie on another volume, so the limit is taken again. A split size of 3000
  // moved to a volume that allows 2048 becomes 2048, and only such a change rewrites the field.
  TakeDriveLimit();
  if (splitSize_ != before) SetCtrlNumber(kSplitEdit, splitSize_);
}

void CSettingStoragePage::LoadDefaults() {
  const CString videos = SpecialFolderOrDocuments(CSIDL_MYVIDEO);
  // If no folder is found, the current one stays, so folder_ is not emptied here.
  if (!videos.IsEmpty()) folder_ = videos;
  SetCtrlText(kFolderEdit, folder_);
  SetChecked(kTimeCheck, false);
  SetCtrlNumber(kTimeEdit, kDefaultTimeLimit);
  EnableCtrlWindow(kTimeEdit, false);
  timeLimit_ = 0;
  SetChecked(kSplitCheck, false);
  if (auto* combo = settings_general::FindCtrl<CBitmapComboBox>(*this, kSplitCombo)) combo->SetCurSel(0);
  EnableCtrlWindow(kSplitCombo, false);
  SetCtrlNumber(kSplitEdit, kPresetSizes[0]);
  EnableCtrlWindow(kSplitEdit, false);
  splitSize_ = 0;
}

void CSettingStoragePage::StoreSettings() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  // Options that are off are written as 0, which OnEnter reads back as off.
  store->SetSavedPath(folder_);
  store->SetRecordTime(static_cast<DWORD>(timeLimit_));
  store->SetSplitFileSize(static_cast<DWORD>(splitSize_));
}

void CSettingStoragePage::BrowseFolder() {
  // The chooser must be active before it can be fetched as the active page. It receives the
  // address of folder_, not a copy, so its target is this page's own member.
  if (linker_ == nullptr || !linker_->ActivatePage(kFolderChooserPage, nullptr)) return;
  if (auto* chooser = dynamic_cast<CFolderPage*>(linker_->GetActivePage())) {
    chooser->SetResultTarget(&folder_, 1);
    chooser->ShowFolder(folder_);
  }
}

void CSettingStoragePage::Save() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  CString folder;
  DWORD time = 0, split = 0;
  // The chain stops at the first failed read, and a failed read counts as a change, so the user is
  // still asked when the store cannot be compared.
  const bool read = store->GetSavedPath(folder) == ERROR_SUCCESS && store->GetRecordTime(time) == ERROR_SUCCESS &&
                    store->GetSplitFileSize(split) == ERROR_SUCCESS;
  const bool changed = !read || folder != folder_ || time != static_cast<DWORD>(timeLimit_) ||
                       split != static_cast<DWORD>(splitSize_);
  if (changed && ConfirmSave()) StoreSettings();
}

BOOL CSettingStoragePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    // The selection change is handled here and still goes on to the base class. Loss of focus by
    // an edit field ends here, whichever field it was.
    if (HIWORD(wParam) == CBN_SELCHANGE && id == kSplitCombo) OnSplitChoiceChanged();
    if (HIWORD(wParam) == EN_KILLFOCUS) {
      if (id == kFolderEdit) ValidatePath();
      if (id == kTimeEdit) ValidateTimeLimit();
      if (id == kSplitEdit) ValidateSplitSize();
      if (result != nullptr) *result = 0;
      return TRUE;
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingStoragePage::OnCtrl(UINT id) {
  switch (id) {
    case kDefaultsButton:
      LoadDefaults();
      return;
    case kSaveButton:
      // Stored before leaving and without a question; the back button leaves without writing.
      StoreSettings();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kBackButton:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kBrowseButton:
      BrowseFolder();
      return;
    case kTimeCheck:
      OnTimeLimitToggled();
      return;
    case kSplitCheck:
      OnSplitToggled();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingStoragePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
    const int focused = FocusedCtrlId();
    // Arrow keys are dropped when no control has the focus.
    if (focused == 0) return;
    if (MoveFocusByRules(key, kArrows)) return;
    if (key == VK_UP && (focused == kFolderEdit || focused == kBrowseButton)) {
      // Tried from the bottom up: a custom size lands on the size field, a preset on the combo,
      // and with splitting off the check box is what remains.
      for (int id : {kSplitEdit, kSplitCombo, kSplitCheck}) {
        if (IsCtrlEnabled(id)) return FocusCtrl(id);
      }
      return;
    }
    if (key == VK_DOWN) {
      MoveFocus(FALSE);
      const int now = FocusedCtrlId();
      // The plain move down can land on the video tab or the defaults button; from there the focus
      // is sent on to the folder field.
      if (now == kAvVideo || now == kDefaultsButton) FocusCtrl(kFolderEdit);
      return;
    }
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
