#include "player/pages/media/pic_fs_path_page.h"

#include <algorithm>
#include <new>

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/volume.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/pages/page_frame.h"

namespace {

constexpr int kDrivesId = 3562;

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

CPicFsPathPage::CPicFsPathPage(int pageId, CPageLinker* linker) : CFsPath(pageId, linker, 2014, 105, 148, false) {
  patterns_ = pic_pages::kPicturePatterns;
}

CPicFsPathPage::~CPicFsPathPage() { worker_.Stop(); }

BOOL CPicFsPathPage::Activate() {
  sortOrder_ = 0;
  if (IPageFrame* frame = GetFrame()) {
    if (CVylConfigure* store = frame->GetConfigure()) {
      DWORD order = 0;
      if (store->GetPicSortType(order) == 0) sortOrder_ = order != 0 ? 1 : 0;
    }
  }
  patterns_ = pic_pages::kPicturePatterns;
  // The frame is in place before the first listing starts the worker.
  frame_.Load(*this);
  worker_.SetFrame(frame_.Get());
  if (!CFsPath::Activate()) return FALSE;
  pic_pages::SetRadio(*this, pic_pages::kDateOrderId, sortOrder_ == 0);
  pic_pages::SetRadio(*this, pic_pages::kNameOrderId, sortOrder_ == 1);
  return TRUE;
}

void CPicFsPathPage::Deactivate() {
  worker_.Stop();
  if (IPageFrame* frame = GetFrame()) {
    if (CVylConfigure* store = frame->GetConfigure()) store->SetPicSortType(static_cast<DWORD>(sortOrder_));
  }
  CFsPath::Deactivate();
  worker_.Reset();
  worker_.SetFrame(nullptr);
  frame_.Reset();
}

BOOL CPicFsPathPage::CreateListCtrl() {
  list_ = new (std::nothrow) CPicIconList;
  return list_ != nullptr ? TRUE : FALSE;
}

BOOL CPicFsPathPage::LoadListImages(CDC* dc) {
  SetStateBitmapCount(list_, 25);
  static constexpr int kImages[] = {2162, 2163, 2154, 2155, 2156, 2157, 2214, 2215, 2331,
                                    2332, 2333, 2334, 2335, 2336, 2337, 2338, 2339, 2340};
  BOOL all = TRUE;
  for (int slot = 0; slot < static_cast<int>(std::size(kImages)); ++slot) {
    if (!SetListAlphaBitmap(dc, slot, kImages[slot])) all = FALSE;
  }
  return all;
}

void CPicFsPathPage::StartWorker() {
  CWnd* main = GetMainWnd();
  worker_.Start(list_, &lock_, main != nullptr ? main->m_hWnd : nullptr);
}

void CPicFsPathPage::ShowFolder(const CString& path) {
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
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  FindFsItems(currentPath_, patterns_, items_, false, true);
  SetStateBitmapCount(list_, static_cast<int>(items_.GetCount()) + kPicFsFirstThumbnail);
  InsertItemRow(0, nullptr, kPicFsUpState);
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items_.GetNext(pos));
    const int row = InsertItemRow(list_->GetItemCount(), item, item->folder != 0 ? kPicFsFolderState : kPicFsPlaceholderState);
    if (row >= 0) list_->SetItemText(row, 1, pic_pages::SecondColumn(*item));
  }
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
  StartWatcher();
}

void CPicFsPathPage::ShowDrives() {
  worker_.Stop();
  StopWatcher();
  worker_.Reset();
  if (list_ == nullptr) return;
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  std::vector<CString> drives;
  GetDriveList(drives, driveFilter_);
  for (const CString& drive : drives) {
    const int row = list_->InsertItem(list_->GetItemCount(), drive);
    if (row < 0) continue;
    list_->SetItemText(row, 1, drive);
    const int state = DriveState(GetDriveTypeW(drive), drive);
    if (state >= 0) list_->SetItemState(row, state, state + 1);
    list_->SetItemData(row, 0);
  }
  list_->SetCurSel(0);
  currentPath_ = DriveListText();
  SetPathLabel(currentPath_);
  UpdatePageLabel();
}

void CPicFsPathPage::OnFileChosen(CFsBase*) { StartSlideshow(true); }

void CPicFsPathPage::StartSlideshow(bool paused) {
  pic_pages::OpenSlideshow(linker_, currentPath_, pic_pages::SlideshowPicture(list_), paused);
}

void CPicFsPathPage::OnEntryAdded(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  const int at = InsertItemRow(row, item, item->folder != 0 ? kPicFsFolderState : kPicFsPlaceholderState);
  if (at < 0) return;
  list_->SetItemText(at, 1, pic_pages::SecondColumn(*item));
  if (!worker_.Running()) {
    worker_.SetNextRow(at);
    StartWorker();
  }
}

void CPicFsPathPage::OnEntryReplaced(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  list_->SetItemText(row, 0, item->name);
  if (item->folder != 0) list_->SetItemText(row, 1, item->name);
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
}

void CPicFsPathPage::OnEntryRemoved(int row) {
  if (list_ == nullptr) return;
  list_->DeleteItem(row);
  if (row < worker_.NextRow()) worker_.SetNextRow(worker_.NextRow() - 1);
}

void CPicFsPathPage::OnCtrl(UINT id) {
  switch (id) {
    case pic_pages::kSlideshowId:
      StartSlideshow(false);
      return;
    case pic_pages::kDateOrderId:
    case pic_pages::kNameOrderId: {
      const int order = id == pic_pages::kDateOrderId ? 0 : 1;
      if (worker_.Running()) {
        // The worker goes over every row again and skips those that have their thumbnail.
        std::lock_guard guard(lock_);
        pic_pages::SortRows(list_, order);
        worker_.SetNextRow(0);
      } else {
        pic_pages::SortRows(list_, order);
      }
      sortOrder_ = order;
      UpdatePageLabel();
      return;
    }
    default:
      CFsPath::OnCtrl(id);
  }
}

BOOL CPicFsPathPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kThumbnailsReadyMessage) {
    if (lParam == worker_.Generation()) worker_.InstallReady(list_, &lock_);
    return TRUE;
  }
  return CFsPath::OnMessage(msg, wParam, lParam, result);
}

void CPicFsPathPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  bool moved = false;
  if (HandleIconListFocusKey(*this, list_, key, kDrivesId, pic_pages::kSlideshowId, &moved)) {
    if (moved) UpdatePageLabel();
    return;
  }
  CFsPath::OnKeyDown(key, repeat, flags);
}
