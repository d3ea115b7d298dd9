#include "player/pages/media/thumbnail_worker.h"

#include <new>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/message.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/thumbnail.h"
#include "player/ui/controls/lists/icon_list.h"

CThumbnailWorker::CThumbnailWorker(int placeholderState, int firstSlot)
    : CThumbnailWorker(placeholderState, firstSlot, MakePictureThumbnail) {}

CThumbnailWorker::CThumbnailWorker(int placeholderState, int firstSlot, ThumbnailMaker maker)
    : placeholderState_(placeholderState), firstSlot_(firstSlot), maker_(maker), nextSlot_(firstSlot) {}

CThumbnailWorker::~CThumbnailWorker() {
  Stop();
  DropReady();
}

void CThumbnailWorker::Start(CIconList* list, std::mutex* lock, HWND notify) {
  if (list == nullptr || lock == nullptr) return;
  if (thread_.joinable()) {
    if (running_) return;
    thread_.join();  // a thread that has ended on its own
  }
  stop_ = false;
  running_ = true;
  thread_ = std::thread(&CThumbnailWorker::Run, this, list, lock, notify, generation_);
}

void CThumbnailWorker::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void CThumbnailWorker::Reset() {
  nextRow_ = 0;
  nextSlot_ = firstSlot_;
  ++generation_;
  attempted_.clear();
  DropReady();
}

void CThumbnailWorker::DropReady() {
  std::lock_guard guard(readyLock_);
  for (Ready& r : ready_) DeleteObject(r.bitmap);
  ready_.clear();
}

void CThumbnailWorker::Run(CIconList* list, std::mutex* lock, HWND notify, LPARAM generation) {
  while (!stop_) {
    // The job is taken under the list lock and the row passed at once, so a re-sort or a removed
    // row during the decode moves the worker's row as it would between two rows.
    CString path;
    {
      std::lock_guard guard(*lock);
      if (nextRow_ >= list->GetItemCount()) break;
      const int row = nextRow_++;
      const auto* item = reinterpret_cast<const CFsBase*>(list->GetItemData(row));
      int state = -1;
      list->GetItemState(row, &state, nullptr);
      if (item != nullptr && item->folder == 0 && state == placeholderState_ && attempted_.count(item->path) == 0) {
        path = item->path;  // a copy: the row's item may be freed once the lock is let go
        attempted_.insert(path);
      }
    }
    if (path.IsEmpty()) continue;
    // The decode runs without the list lock, so the window's thread paints, scrolls and sorts
    // meanwhile. A picture that does not load keeps its placeholder; the worker goes on.
    HBITMAP thumbnail = maker_(path, frame_);
    if (thumbnail == nullptr) continue;
    {
      std::lock_guard readyGuard(readyLock_);
      ready_.push_back(Ready{path, thumbnail});
    }
    if (notify != nullptr) PostMessageW(notify, kThumbnailsReadyMessage, 0, generation);
  }
  running_ = false;
}

int CThumbnailWorker::InstallReady(CIconList* list, std::mutex* lock) {
  std::vector<Ready> ready;
  {
    std::lock_guard guard(readyLock_);
    ready.swap(ready_);
  }
  if (list == nullptr) {
    for (Ready& r : ready) DeleteObject(r.bitmap);
    return 0;
  }
  int installed = 0;
  std::lock_guard guard(*lock);
  for (Ready& r : ready) {
    int target = -1;
    for (int row = 0; row < list->GetItemCount() && target < 0; ++row) {
      const auto* item = reinterpret_cast<const CFsBase*>(list->GetItemData(row));
      int state = -1;
      list->GetItemState(row, &state, nullptr);
      if (item != nullptr && state == placeholderState_ && item->path == r.path) target = row;
    }
    auto* bitmap = target >= 0 ? new (std::nothrow) CBitmap : nullptr;
    if (bitmap == nullptr) {
      DeleteObject(r.bitmap);
      continue;
    }
    bitmap->Attach(r.bitmap);
    delete list->SetStateBitmap(nextSlot_, bitmap);
    list->SetItemState(target, nextSlot_, nextSlot_);
    ++nextSlot_;
    ++installed;
  }
  if (installed > 0 && list->m_hWnd != nullptr) list->Invalidate(TRUE);
  return installed;
}
