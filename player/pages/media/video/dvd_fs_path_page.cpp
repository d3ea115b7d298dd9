/*
 * Lists the sub-folders of one folder, or the drives, and lets Play hand the shown folder to the
 * disc page. ShowFolder rebuilds the rows from items_ and sets Play's state, which OnCtrl and
 * IsPlayEnabled rely on. Between rebuilds the OnEntry handlers change single rows, each carrying a
 * pointer to its item.
 */
#include "player/pages/media/video/dvd_fs_path_page.h"

#include <iterator>

#include "platform/mfc/ui/cwnd.h"
#include "player/pages/media/pic_page_common.h"
#include "player/pages/media/video/disc_files.h"
#include "player/pages/media/video/dvd_main_page.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kTitleImage = 2437;
constexpr int kTitleText = 233;

}  // namespace

CDvdFsPathPage::CDvdFsPathPage(int pageId, CPageLinker* linker)
    : CFsPath(pageId, linker, kTitleImage, kTitleText, kTitleText, false) {}

bool CDvdFsPathPage::IsPlayEnabled() const {
  CWnd* main = GetMainWnd();
  CWnd* play = main != nullptr ? main->GetDlgItem(kDvdPlayFolderId) : nullptr;
  return play != nullptr && play->IsWindowEnabled();
}

void CDvdFsPathPage::ShowFolder(const CString& path) {
  StopWatcher();
  const CString drives = DriveListText();
  // An empty path means "show the current place again": with currentPath_ at /media/a it lists
  // /media/a anew, and with currentPath_ empty too it shows the drives.
  if ((currentPath_.IsEmpty() || currentPath_ == drives) && (path.IsEmpty() || path == drives)) {
    ShowDrives();
    EnableCtrl(kDvdPlayFolderId, FALSE);
    return;
  }
  if (!path.IsEmpty()) currentPath_ = path;
  if (list_ == nullptr) return;
  // Rows go before the items are freed, since row data points at them.
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  FindFsFolders(currentPath_, items_);
  InsertItemRow(0, nullptr, kFsStateUp);
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    InsertItemRow(list_->GetItemCount(), static_cast<CFsBase*>(items_.GetNext(pos)), kFsStateFolder);
  }
  pic_pages::SortRows(list_, 1);
  // Only the folder itself is searched, so a disc's root stays unplayable until its VIDEO_TS is
  // entered.
  EnableCtrl(kDvdPlayFolderId, HasIfoFile(currentPath_) ? TRUE : FALSE);
  if (list_->GetItemCount() > 0) list_->SetCurSel(0);
  SetPathLabel(currentPath_);
  // 12 rows where 10 fit show both controls; exactly 10 hide them.
  const int show = list_->GetItemCount() > list_->GetVisibleRows() ? SW_SHOW : SW_HIDE;
  ShowCtrl(3243, show);
  ShowCtrl(3244, show);
  if (list_->GetItemCount() > 0) {
    UpdatePageLabel();
  } else if (counterLabel_ != nullptr) {
    counterLabel_->SetWindowText(u"");
  }
  StartWatcher();
}

void CDvdFsPathPage::OnEntryAdded(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  const int at = InsertItemRow(row, item, kFsStateFolder);
  if (at >= 0) list_->SetItemText(at, 1, pic_pages::SecondColumn(*this, *item));
}

void CDvdFsPathPage::OnEntryReplaced(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  list_->SetItemText(row, 0, item->name);
  list_->SetItemText(row, 1, item->name);
  // Without this the row would keep pointing at the item just replaced.
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
}

void CDvdFsPathPage::OnEntryRemoved(int row) {
  if (list_ != nullptr) list_->DeleteItem(row);
}

BOOL CDvdFsPathPage::LoadListImages(CDC* dc) {
  // Must match the length of kImages, which the loop below takes from the array itself.
  SetStateBitmapCount(list_, 14);
  static constexpr int kImages[] = {2154, 2155, 2156, 2157, 2331, 2332, 2333, 2334, 2335, 2336, 2337, 2338, 2339, 2340};
  BOOL all = TRUE;
  for (int state = 0; state < static_cast<int>(std::size(kImages)); ++state) {
    // One missing image makes the result FALSE but the remaining states still load.
    if (!SetListAlphaBitmap(dc, state, kImages[state])) all = FALSE;
  }
  return all;
}

void CDvdFsPathPage::OnCtrl(UINT id) {
  if (id == kDvdPlayFolderId) {
    // Copied first: the disc page's activation deactivates this one.
    const CString folder = currentPath_;
    if (ShowingDrives() || linker_ == nullptr || !linker_->ActivatePage(kDvdMainPage, nullptr)) return;
    // Selecting must follow activation: SelectFolder does nothing until Activate has found the
    // page's combo box.
    if (auto* disc = dynamic_cast<CDvdMainPage*>(linker_->GetActivePage())) disc->SelectFolder(folder);
    return;
  }
  CFsPath::OnCtrl(id);
}

void CDvdFsPathPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  bool moved = false;
  if (HandleIconListFocusKey(*this, GetList(), key, kDvdDrivesId, kDvdPlayFolderId, &moved)) {
    if (moved) UpdatePageLabel();
    return;
  }
  CFsPath::OnKeyDown(key, repeat, flags);
}
