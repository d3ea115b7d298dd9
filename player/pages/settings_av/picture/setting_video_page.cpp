/*
 * Lets the user edit a folder path that is staged in folder_ until it is confirmed. OnEnter loads
 * it from the store, and typing, the default button and the folder chooser all change only the
 * staged copy. StorePath is the one place that writes it back, reached from OK or from Save after
 * a question. Typed text is checked when the edit box loses the focus, so folder_ takes only typed
 * paths that passed the check.
 */
#include "player/pages/settings_av/picture/setting_video_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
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
constexpr int kTitleBarBack = 3006;

// The path row sits above the buttons: Up and Down from it go to the button under it (Up wraps),
// so a remote in the box always has a way out.
constexpr AvArrowRule kArrows[] = {
    {VK_LEFT, kAvVideo, kBrowseButton},      {VK_LEFT, kDefaultButton, kBrowseButton},
    {VK_LEFT, kOkButton, kBrowseButton},     {VK_LEFT, kCancelButton, kBrowseButton},
    {VK_LEFT, kPathEdit, kDefaultButton},    {VK_RIGHT, kAvVideo, kPathEdit},
    {VK_RIGHT, kDefaultButton, kPathEdit},   {VK_RIGHT, kOkButton, kPathEdit},
    {VK_RIGHT, kCancelButton, kPathEdit},    {VK_RIGHT, kBrowseButton, kDefaultButton},
    {VK_UP, kAvVideo, kCancelButton},        {VK_UP, kDefaultButton, kAvVideo, kCancelButton},
    {VK_UP, kPathEdit, kDefaultButton},      {VK_UP, kBrowseButton, kCancelButton},
    {VK_DOWN, kAvVideo, kDefaultButton},     {VK_DOWN, kCancelButton, kAvVideo, kDefaultButton},
    {VK_DOWN, kPathEdit, kDefaultButton},    {VK_DOWN, kBrowseButton, kCancelButton},
};

// The box lost the focus to a press on Cancel or the title bar's Back, still held: the page is
// being left without OK, so what was typed goes with it and is not checked.
bool PressingLeaveWithoutOk() {
  // A mouse press holds the capture while the button is down. Leaving the box by keyboard has no
  // captured window, so that case returns false and the text is checked.
  HWND pressed = GetCapture();
  if (pressed == nullptr) return false;
  const int id = GetDlgCtrlID(pressed);
  return id == kCancelButton || id == kTitleBarBack;
}

}  // namespace

// Without a store, or if the read fails to fill it, the page works with whatever folder_ holds.
void CSettingVideoPage::OnEnter() {
  if (CVylConfigure* store = Store()) store->GetVideoPath(folder_);
}

BOOL CSettingVideoPage::Activate() {
  if (!ActivateSettings(103)) return FALSE;
  DrawPathShortened(kPathEdit);
  // Shows the staged folder, not the stored one, so a folder set while another page was active
  // appears on return.
  SetCtrlText(kPathEdit, folder_);
  return TRUE;
}

void CSettingVideoPage::Deactivate() { DeactivateSettings(); }

// Accepts the text only if it names an existing folder or drive; an empty or unknown path brings
// up a message instead.
void CSettingVideoPage::CommitPathEdit() {
  CString typed = CtrlText(kPathEdit);
  // The video library may live on a disc: CD-ROM drives count here.
  if (!typed.IsEmpty() && IsFolderOrDrive(typed, false)) {
    folder_ = typed;
  } else {
    Box(Text(1009), 310, MB_OK);
  }
  // Runs in both cases: after a rejected entry it puts the last accepted folder back in the box.
  SetCtrlText(kPathEdit, folder_);
}

void CSettingVideoPage::SetDefaultFolder() {
  const CString videos = SpecialFolderOrDocuments(CSIDL_MYVIDEO);
  // If the system gives no folder, the current choice stays rather than becoming empty.
  if (videos.IsEmpty()) return;
  folder_ = videos;
  SetCtrlText(kPathEdit, folder_);
}

void CSettingVideoPage::StorePath() {
  if (CVylConfigure* store = Store()) store->SetVideoPath(folder_);
}

void CSettingVideoPage::BrowseFolder() {
  if (linker_ == nullptr || !linker_->ActivatePage(kFolderChooserPage, nullptr)) return;
  // The chooser can be fetched only once it is the active page, and the cast guards against
  // another page being active. It receives the address of folder_, so this object has to outlive
  // the chooser's use of it.
  if (auto* chooser = dynamic_cast<CFolderPage*>(linker_->GetActivePage())) {
    chooser->SetResultTarget(&folder_, 0);
    chooser->ShowFolder(folder_);
  }
  if (CWnd* main = GetMainWnd()) main->Invalidate(TRUE);
}

// Asks only if the staged folder differs from the stored one. If the stored path can't be read, it
// ends without a question.
void CSettingVideoPage::Save() {
  CVylConfigure* store = Store();
  CString stored;
  if (store == nullptr || store->GetVideoPath(stored) != ERROR_SUCCESS) return;
  if (stored != folder_ && ConfirmSave()) StorePath();
}

BOOL CSettingVideoPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The focus leaves the box when OK is pressed, before the click is reported, so StorePath
  // already sees the checked text. Focus-loss notifications from other controls are also answered
  // here and don't reach the base class.
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    if (LOWORD(wParam) == kPathEdit) {
      if (PressingLeaveWithoutOk()) {
        SetCtrlText(kPathEdit, folder_);
      } else {
        CommitPathEdit();
      }
    }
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
  // An arrow key that no rule handles falls through to the base class.
  if ((key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) && MoveFocusByRules(key, kArrows)) return;
  CVylPage::OnKeyDown(key, repeat, flags);
}
