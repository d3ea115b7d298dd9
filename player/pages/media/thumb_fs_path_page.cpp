/*
 * Shows either one folder or the list of drives as icon rows, while a background worker replaces
 * the files' placeholders with thumbnails. ShowFolder and ShowDrives stop the worker and the
 * watcher before they drop rows and items; ShowFolder then fills and sorts the list and starts
 * both again. While the worker runs, it shares the list with the page under lock_, so the entry
 * handlers and the sort radios change rows under that lock and correct the worker's next row.
 * Finished thumbnails come back as a message and are installed in OnMessage. Activation prepares
 * patterns and frame before the base lists anything, and deactivation stops the worker before the
 * base takes the page down.
 */
#include "player/pages/media/thumb_fs_path_page.h"

#include <mutex>
#include <new>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/volume.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/pages/page_frame.h"

namespace {

// Gives the first of two neighbouring state slots; ShowDrives passes the result and the result
// plus one. The highest pair, 16 and 17, ends just below the first thumbnail slot, 18. -1 means
// the type has no image.
int DriveState(UINT type, const CString& name) {
  switch (type) {
    case DRIVE_REMOVABLE:
      return name == u"A:" || name == u"B:" ? 8 : 14;
    case DRIVE_FIXED:
      return 10;
    case DRIVE_CDROM:
      return 12;
    case DRIVE_REMOTE:
      return 16;
    default:
      return -1;
  }
}

}  // namespace

// The layout is copied, but its images member is only a pointer, so the array behind it must
// outlive the page.
CThumbFsPathPage::CThumbFsPathPage(int pageId, CPageLinker* linker, int titleImageId, int bkgTitleId,
                                   int bkgSubtitleId, const ThumbFsPathLayout& layout)
    : CFsPath(pageId, linker, titleImageId, bkgTitleId, bkgSubtitleId, false),
      layout_(layout),
      worker_(kThumbFsWaitingState, kThumbFsFirstThumbnail, layout.maker) {}

// Stopped here, before the members and the base go, because the worker is handed the base's list
// and lock.
CThumbFsPathPage::~CThumbFsPathPage() { worker_.Stop(); }

BOOL CThumbFsPathPage::Activate() {
  sortOrder_ = 0;
  if (IPageFrame* frame = GetFrame()) {
    if (CVylConfigure* store = frame->GetConfigure()) {
      DWORD order = 0;
      // Any stored value other than 0 counts as 1, so a stored 7 sorts by name; with no stored
      // value the order stays 0, by date.
      if (ReadSortOrder(*store, &order)) sortOrder_ = order != 0 ? 1 : 0;
    }
  }
  // In place before the listing the base's activation makes, and the frame before its worker.
  patterns_ = ListPatterns();
  frame_.Load(*this);
  worker_.SetFrame(frame_.Get());
  if (!CFsPath::Activate()) return FALSE;
  pic_pages::SetRadio(*this, layout_.dateOrderId, sortOrder_ == 0);
  pic_pages::SetRadio(*this, layout_.nameOrderId, sortOrder_ == 1);
  return TRUE;
}

void CThumbFsPathPage::Deactivate() {
  // The worker has to stop first, since it works on the list that the base's deactivation deals
  // with.
  worker_.Stop();
  if (IPageFrame* frame = GetFrame()) {
    if (CVylConfigure* store = frame->GetConfigure()) WriteSortOrder(*store, static_cast<DWORD>(sortOrder_));
  }
  CFsPath::Deactivate();
  worker_.Reset();
  // The worker lets go of the frame bitmap before frame_ gives it up, so it never keeps a stale
  // handle.
  worker_.SetFrame(nullptr);
  frame_.Reset();
}

BOOL CThumbFsPathPage::CreateListCtrl() {
  list_ = new (std::nothrow) CPicIconList;
  return list_ != nullptr ? TRUE : FALSE;
}

// Goes on after an image fails to load, so one bad image leaves the other slots filled; the result
// is FALSE if any of them failed.
BOOL CThumbFsPathPage::LoadListImages(CDC* dc) {
  SetStateBitmapCount(list_, kThumbFsFirstThumbnail + 7);
  BOOL all = TRUE;
  for (int slot = 0; slot < kThumbFsFirstThumbnail; ++slot) {
    if (!SetListAlphaBitmap(dc, slot, layout_.images[slot])) all = FALSE;
  }
  return all;
}

void CThumbFsPathPage::StartWorker() {
  CWnd* main = GetMainWnd();
  if (list_ != nullptr) worker_.Follow(list_->GetTopIndex(), list_, &lock_, main != nullptr ? main->m_hWnd : nullptr, true);
}

void CThumbFsPathPage::FollowShownRows() {
  CWnd* main = GetMainWnd();
  if (list_ != nullptr) worker_.Follow(list_->GetTopIndex(), list_, &lock_, main != nullptr ? main->m_hWnd : nullptr, false);
}

// An empty path lists the current folder again, or the drives when no folder is open yet or the
// drives are showing. With "C:/Pics" open, an empty path reloads "C:/Pics".
void CThumbFsPathPage::ShowFolder(const CString& path) {
  worker_.Stop();
  StopWatcher();
  worker_.Reset();
  const CString drives = DriveListText();
  if ((currentPath_.IsEmpty() || currentPath_ == drives) && (path.IsEmpty() || path == drives)) {
    ShowDrives();
    return;
  }
  if (!path.IsEmpty()) currentPath_ = path;
  if (list_ == nullptr) return;
  // Rows go before the items, because the row data points at them.
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  FindFsItems(currentPath_, patterns_, items_, false, true);
  // One slot per item after the 18 fixed ones: 40 items give 58. Folders need no thumbnail, so
  // this is an upper bound.
  SetStateBitmapCount(list_, static_cast<int>(items_.GetCount()) + kThumbFsFirstThumbnail);
  // The row that leads up has no item behind it.
  InsertItemRow(0, nullptr, kThumbFsUpState);
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items_.GetNext(pos));
    const int row = InsertItemRow(list_->GetItemCount(), item, item->folder != 0 ? kThumbFsFolderState : kThumbFsWaitingState);
    if (row >= 0) list_->SetItemText(row, 1, pic_pages::SecondColumn(*this, *item));
  }
  // Sorting needs no lock here, as the worker was stopped above and starts again only afterwards.
  pic_pages::SortRows(list_, sortOrder_);
  list_->SetCurSel(0);
  StartWorker();
  SetPathLabel(currentPath_);
  const int show = list_->GetItemCount() > list_->GetVisibleRows() ? SW_SHOW : SW_HIDE;
  ShowCtrl(3243, show);
  ShowCtrl(3244, show);
  if (list_->GetItemCount() > 0) {
    UpdatePageLabel();
  } else if (counterLabel_ != nullptr) {
    counterLabel_->SetWindowText(u"");
  }
  // Started last, so that changes are reported against rows and items that are already in place.
  StartWatcher();
}

void CThumbFsPathPage::ShowDrives() {
  worker_.Stop();
  StopWatcher();
  worker_.Reset();
  if (list_ == nullptr) return;
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  std::vector<CString> drives;
  GetDriveList(drives, UsableDrivesOnly());
  for (const CString& drive : drives) {
    const int row = list_->InsertItem(list_->GetItemCount(), DriveRowText(drive));
    if (row < 0) continue;
    // The second column holds the plain drive name, because a page may override DriveRowText and
    // show something else in the first.
    list_->SetItemText(row, 1, drive);
    const int state = DriveState(GetDriveTypeW(drive), drive);
    if (state >= 0) list_->SetItemState(row, state, state + 1);
    // No item stands behind a drive row.
    list_->SetItemData(row, 0);
  }
  list_->SetCurSel(0);
  // This text marks the drive view: ShowFolder compares currentPath_ with it.
  currentPath_ = DriveListText();
  SetPathLabel(currentPath_);
  UpdatePageLabel();
}

void CThumbFsPathPage::OnEntryAdded(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  int at = -1;
  {
    // The worker reads rows and its next row under the list lock.
    std::lock_guard guard(lock_);
    at = InsertItemRow(row, item, item->folder != 0 ? kThumbFsFolderState : kThumbFsWaitingState);
    if (at < 0) return;
    list_->SetItemText(at, 1, pic_pages::SecondColumn(*this, *item));
    // A row put in above the worker's place would be passed by: it goes back there (rows it
    // made are skipped).
    if (worker_.Running() && at < worker_.NextRow()) worker_.SetNextRow(at);
  }
  // Outside the guarded block, because StartWorker hands the same lock to the worker. The next row
  // is set before the start so that it is the new one.
  if (!worker_.Running()) {
    worker_.SetNextRow(at);
    StartWorker();
  }
}

// Reuses the row in place: its state image stays, and the row data moves to the new item so that
// it does not point at the old one. A folder gets its name in both columns, while a file keeps its
// second column.
void CThumbFsPathPage::OnEntryReplaced(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  std::lock_guard guard(lock_);
  list_->SetItemText(row, 0, item->name);
  if (item->folder != 0) list_->SetItemText(row, 1, item->name);
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
}

void CThumbFsPathPage::OnEntryRemoved(int row) {
  if (list_ == nullptr) return;
  std::lock_guard guard(lock_);
  list_->DeleteItem(row);
  // Rows below the removed one move up, and the worker's place moves with them: with next row 10,
  // removing row 3 makes it 9. Removing row 10 itself changes nothing, as its successor slides
  // into that place.
  if (row < worker_.NextRow()) worker_.SetNextRow(worker_.NextRow() - 1);
}

void CThumbFsPathPage::OnCtrl(UINT id) {
  if (static_cast<int>(id) != layout_.dateOrderId && static_cast<int>(id) != layout_.nameOrderId) {
    // The base handles the arrows first, so FollowShownRows reads the top row after the scroll.
    CFsPath::OnCtrl(id);
    if (id == 3243 || id == 3244) FollowShownRows();  // the scroll arrows
    return;
  }
  const int order = static_cast<int>(id) == layout_.dateOrderId ? 0 : 1;
  if (worker_.Running()) {
    // The worker goes over every row again and skips those that have their thumbnail.
    std::lock_guard guard(lock_);
    pic_pages::SortRows(list_, order);
    worker_.SetNextRow(0);
  } else {
    pic_pages::SortRows(list_, order);
  }
  sortOrder_ = order;
  OnSorted();
}

BOOL CThumbFsPathPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kThumbnailsReadyMessage) {
    // A message from an earlier run carries another generation; it is swallowed without touching
    // the present rows.
    if (lParam == worker_.Generation()) worker_.InstallReady(list_, &lock_);
    return TRUE;
  }
  const BOOL handled = CFsPath::OnMessage(msg, wParam, lParam, result);
  if (msg == WM_NOTIFY) FollowShownRows();  // the selection moved, maybe the shown rows with it
  return handled;
}

void CThumbFsPathPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  bool moved = false;
  // A true result means the key was used up here, even when the selection stayed put; other keys
  // go on to the base.
  if (HandleIconListFocusKey(*this, list_, key, kThumbFsDrivesId, layout_.lowerFocusId, &moved)) {
    if (moved) {
      UpdatePageLabel();
      FollowShownRows();
    }
    return;
  }
  CFsPath::OnKeyDown(key, repeat, flags);
}
