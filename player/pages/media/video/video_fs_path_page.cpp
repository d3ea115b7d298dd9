#include "player/pages/media/video/video_fs_path_page.h"

#include <algorithm>
#include <new>

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/volume.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/pages/media/video/video_page_common.h"
#include "player/pages/media/video/video_thumbnail.h"
#include "player/ui/pages/page_frame.h"

namespace {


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

CVideoFsPathPage::CVideoFsPathPage(int pageId, CPageLinker* linker)
    : CFsPath(pageId, linker, video_pages::kTitleImage, video_pages::kTitleText, 145, false),
      worker_(kVideoFsWaitingState, kVideoFsFirstPicture, MakeVideoThumbnail) {}

CVideoFsPathPage::~CVideoFsPathPage() { worker_.Stop(); }

BOOL CVideoFsPathPage::Activate() {
  sortOrder_ = 0;
  if (IPageFrame* frame = GetFrame()) {
    if (CVylConfigure* store = frame->GetConfigure()) {
      DWORD order = 0;
      if (store->GetVideoSortType(order) == 0) sortOrder_ = order != 0 ? 1 : 0;
    }
  }
  // In place before the listing the base's activation makes, so that it shows the videos.
  patterns_ = video_pages::PlaybackPatterns(*this);
  // The frame is in place before the first listing starts the worker.
  frame_.Load(*this);
  worker_.SetFrame(frame_.Get());
  if (!CFsPath::Activate()) return FALSE;
  pic_pages::SetRadio(*this, video_pages::kDateOrderId, sortOrder_ == 0);
  pic_pages::SetRadio(*this, video_pages::kNameOrderId, sortOrder_ == 1);
  return TRUE;
}

void CVideoFsPathPage::Deactivate() {
  worker_.Stop();
  if (IPageFrame* frame = GetFrame()) {
    if (CVylConfigure* store = frame->GetConfigure()) store->SetVideoSortType(static_cast<DWORD>(sortOrder_));
  }
  CFsPath::Deactivate();
  worker_.Reset();
  worker_.SetFrame(nullptr);
  frame_.Reset();
}

BOOL CVideoFsPathPage::CreateListCtrl() {
  list_ = new (std::nothrow) CPicIconList;
  return list_ != nullptr ? TRUE : FALSE;
}

BOOL CVideoFsPathPage::LoadListImages(CDC* dc) {
  SetStateBitmapCount(list_, 25);
  static constexpr int kImages[] = {2162, 2163, 2154, 2155, 2156, 2157, 2158, 2159, 2331,
                                    2332, 2333, 2334, 2335, 2336, 2337, 2338, 2339, 2340};
  BOOL all = TRUE;
  for (int slot = 0; slot < static_cast<int>(std::size(kImages)); ++slot) {
    if (!SetListAlphaBitmap(dc, slot, kImages[slot])) all = FALSE;
  }
  return all;
}

void CVideoFsPathPage::StartWorker() {
  CWnd* main = GetMainWnd();
  worker_.Start(list_, &lock_, main != nullptr ? main->m_hWnd : nullptr);
}

void CVideoFsPathPage::ShowFolder(const CString& path) {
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
  SetStateBitmapCount(list_, static_cast<int>(items_.GetCount()) + kVideoFsFirstPicture);
  InsertItemRow(0, nullptr, kVideoFsUpState);
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items_.GetNext(pos));
    const int row = InsertItemRow(list_->GetItemCount(), item, item->folder != 0 ? kVideoFsFolderState : kVideoFsWaitingState);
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

void CVideoFsPathPage::ShowDrives() {
  worker_.Stop();
  StopWatcher();
  worker_.Reset();
  if (list_ == nullptr) return;
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  std::vector<CString> drives;
  GetDriveList(drives, false);
  const std::vector<Drive> volumes = ListDrives();
  for (const CString& drive : drives) {
    const UINT type = GetDriveTypeW(drive);
    CString text = drive;
    if (type != 0 && drive != u"A:" && drive != u"B:") {
      for (const Drive& volume : volumes) {
        if (CString(volume.name.c_str()) != drive || volume.label.empty()) continue;
        text.Format(u"%s (%s)", CString(volume.label.c_str()).GetString(), drive.GetString());
      }
    }
    const int row = list_->InsertItem(list_->GetItemCount(), text);
    if (row < 0) continue;
    list_->SetItemText(row, 1, drive);
    const int state = DriveState(type, drive);
    if (state >= 0) list_->SetItemState(row, state, state + 1);
    list_->SetItemData(row, 0);
  }
  list_->SetCurSel(0);
  currentPath_ = DriveListText();
  SetPathLabel(currentPath_);
  UpdatePageLabel();
}

void CVideoFsPathPage::OnFileChosen(CFsBase* item) {
  if (item == nullptr) return;
  video_pages::PlayFile(*this, linker_, JoinFsPath(currentPath_, item->name));
}

void CVideoFsPathPage::OnTimer(UINT_PTR) {
  // No timer is handled here: the clock keeps the time it showed at activation.
}

void CVideoFsPathPage::OnEntryAdded(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  const int at = InsertItemRow(row, item, item->folder != 0 ? kVideoFsFolderState : kVideoFsWaitingState);
  if (at < 0) return;
  list_->SetItemText(at, 1, pic_pages::SecondColumn(*item));
  if (!worker_.Running()) {
    worker_.SetNextRow(at);
    StartWorker();
  }
}

void CVideoFsPathPage::OnEntryReplaced(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  list_->SetItemText(row, 0, item->name);
  if (item->folder != 0) list_->SetItemText(row, 1, item->name);
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
}

void CVideoFsPathPage::OnEntryRemoved(int row) {
  if (list_ == nullptr) return;
  list_->DeleteItem(row);
  if (row < worker_.NextRow()) worker_.SetNextRow(worker_.NextRow() - 1);
}

void CVideoFsPathPage::OnCtrl(UINT id) {
  switch (id) {
    case video_pages::kDateOrderId:
    case video_pages::kNameOrderId: {
      const int order = id == video_pages::kDateOrderId ? 0 : 1;
      if (worker_.Running()) {
        // The worker goes over every row again and skips those that have their thumbnail.
        std::lock_guard guard(lock_);
        pic_pages::SortRows(list_, order);
        worker_.SetNextRow(0);
      } else {
        pic_pages::SortRows(list_, order);
      }
      // The counter keeps its text.
      sortOrder_ = order;
      return;
    }
    default:
      CFsPath::OnCtrl(id);
  }
}

BOOL CVideoFsPathPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kThumbnailsReadyMessage) {
    if (lParam == worker_.Generation()) worker_.InstallReady(list_, &lock_);
    return TRUE;
  }
  return CFsPath::OnMessage(msg, wParam, lParam, result);
}

void CVideoFsPathPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  bool moved = false;
  if (HandleIconListFocusKey(*this, list_, key, kVideoFsDrivesId, video_pages::kDateOrderId, &moved)) {
    if (moved) UpdatePageLabel();
    return;
  }
  CFsPath::OnKeyDown(key, repeat, flags);
}
