#include "player/pages/settings_av/picture/setting_video_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/win32/shell.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/folder_pages.h"
#include "player/pages/media/fs_listing.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kDefaultButton = 3271;
constexpr int kOkButton = 3272;
constexpr int kCancelButton = 3273;
constexpr int kPathEdit = 3275;
constexpr int kBrowseButton = 3276;
constexpr int kFolderChooserPage = 59;

constexpr AvArrowRule kArrows[] = {
    {VK_LEFT, kAvVideo, kBrowseButton},      {VK_LEFT, kDefaultButton, kBrowseButton},
    {VK_LEFT, kOkButton, kBrowseButton},     {VK_LEFT, kCancelButton, kBrowseButton},
    {VK_LEFT, kPathEdit, kDefaultButton},    {VK_RIGHT, kAvVideo, kPathEdit},
    {VK_RIGHT, kDefaultButton, kPathEdit},   {VK_RIGHT, kOkButton, kPathEdit},
    {VK_RIGHT, kCancelButton, kPathEdit},    {VK_RIGHT, kBrowseButton, kDefaultButton},
    {VK_UP, kAvVideo, kCancelButton},        {VK_UP, kDefaultButton, kAvVideo, kCancelButton},
    {VK_UP, kPathEdit, kAvStay},             {VK_UP, kBrowseButton, kAvStay},
    {VK_DOWN, kAvVideo, kDefaultButton},     {VK_DOWN, kCancelButton, kAvVideo, kDefaultButton},
    {VK_DOWN, kPathEdit, kAvStay},           {VK_DOWN, kBrowseButton, kAvStay},
};

}  // namespace

void CSettingVideoPage::OnEnter() {
  if (CVylConfigure* store = Store()) store->GetVideoPath(folder_);
}

BOOL CSettingVideoPage::Activate() {
  if (!ActivateSettings(103)) return FALSE;
  DrawPathShortened(kPathEdit);
  SetCtrlText(kPathEdit, folder_);
  return TRUE;
}

void CSettingVideoPage::Deactivate() { DeactivateSettings(); }

void CSettingVideoPage::CommitPathEdit() {
  CString typed = CtrlText(kPathEdit);
  // The video library may live on a disc: CD-ROM drives count here.
  if (!typed.IsEmpty() && IsFolderOrDrive(typed, false)) {
    folder_ = typed;
  } else {
    Box(Text(1009), 310, MB_OK);
  }
  SetCtrlText(kPathEdit, folder_);
}

void CSettingVideoPage::SetDefaultFolder() {
  const CString videos = SpecialFolderOrDocuments(CSIDL_MYVIDEO);
  if (videos.IsEmpty()) return;
  folder_ = videos;
  SetCtrlText(kPathEdit, folder_);
}

void CSettingVideoPage::StorePath() {
  if (CVylConfigure* store = Store()) store->SetVideoPath(folder_);
}

void CSettingVideoPage::BrowseFolder() {
  if (linker_ == nullptr || !linker_->ActivatePage(kFolderChooserPage, nullptr)) return;
  if (auto* chooser = dynamic_cast<CFolderPage*>(linker_->GetActivePage())) {
    chooser->SetResultTarget(&folder_, 0);
    chooser->ShowFolder(folder_);
  }
  if (CWnd* main = GetMainWnd()) main->Invalidate(TRUE);
}

void CSettingVideoPage::Save() {
  CVylConfigure* store = Store();
  CString stored;
  if (store == nullptr || store->GetVideoPath(stored) != ERROR_SUCCESS) return;
  if (stored != folder_ && ConfirmSave()) StorePath();
}

BOOL CSettingVideoPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    if (LOWORD(wParam) == kPathEdit) CommitPathEdit();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingVideoPage::OnCtrl(UINT id) {
  switch (id) {
    case kDefaultButton:
      SetDefaultFolder();
      return;
    case kOkButton:
      StorePath();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kCancelButton:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kBrowseButton:
      BrowseFolder();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingVideoPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if ((key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) && MoveFocusByRules(key, kArrows)) return;
  CVylPage::OnKeyDown(key, repeat, flags);
}
