#include "player/pages/media/thumbnail_worker.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/dshow/avinput/av_input.h"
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
  {
    // The worker decides to end under this lock too: while it runs it reads the rows and its
    // window again after this, so what the caller changed before is seen.
    std::lock_guard guard(*lock);
    if (running_) return;
    running_ = true;
  }
  stop_ = false;
  // A thread that has decided to end touches nothing more; the new one waits for its end, so the
  // window's thread never waits here.
  std::thread ended = std::move(thread_);
  thread_ = std::thread([this, list, lock, notify, generation = generation_, ended = std::move(ended)]() mutable {
    if (ended.joinable()) ended.join();
    Run(list, lock, notify, generation);
  });
}

void CThumbnailWorker::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void CThumbnailWorker::Reset() {
  nextRow_ = 0;
  nextSlot_ = firstSlot_;
  top_ = 0;
  firstRow_ = 0;
  endRow_ = kept_;
  keptCount_ = 0;
  freeSlots_.clear();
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
  bool done = false;
  while (!stop_) {
    // The job is taken under the list lock and the row passed at once, so a re-sort or a removed
    // row during the decode moves the worker's row as it would between two rows.
    CString path;
    {
      std::lock_guard guard(*lock);
      // A re-sort sets the next row back to 0: rows above the window would only be let go again.
      nextRow_ = std::max(nextRow_, firstRow_);
      if (nextRow_ >= list->GetItemCount() || nextRow_ >= endRow_) {
        // Cleared under the list lock: a request after this finds the worker ended and starts it
        // again; one before it changed what was just read.
        running_ = false;
        done = true;
        break;
      }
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
    HBITMAP thumbnail = nullptr;
    {
      // A stop reaches a clip's decode too: leaving the page does not wait out its deadline.
      AvInput::StopScope stopping(&stop_);
      thumbnail = maker_(path, frame_);
    }
    if (thumbnail == nullptr) continue;
    {
      std::lock_guard readyGuard(readyLock_);
      ready_.push_back(Ready{path, thumbnail});
    }
    if (notify != nullptr) PostMessageW(notify, kThumbnailsReadyMessage, 0, generation);
  }
  // Stopped, running_ stays set until Stop has waited for this thread.
  if (done && endHold_) endHold_();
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
    int slot = nextSlot_;
    if (!freeSlots_.empty()) {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
    } else {
      ++nextSlot_;
    }
    delete list->SetStateBitmap(slot, bitmap);
    list->SetItemState(target, slot, slot);
    ++keptCount_;
    ++installed;
  }
  if (keptCount_ > KeptLimit(list)) ForgetFarthest(list);
  if (installed > 0 && list->m_hWnd != nullptr) list->Invalidate(TRUE);
  return installed;
}

void CThumbnailWorker::ForgetFarthest(CIconList* list) {
  // Rows with a made thumbnail, farthest from the worker's window first. Measured from the window,
  // not from the top row: the window reaches further below than above, and a distance from the
  // top let go of the rows just made below it while scrolling down, to make them again a screen
  // later.
  const int kept = KeptLimit(list);
  const int first = std::max(0, top_ - kept / 4), end = first + kept;
  std::vector<std::pair<int, int>> made;  // distance, row
  for (int row = 0; row < list->GetItemCount(); ++row) {
    int state = -1;
    list->GetItemState(row, &state, nullptr);
    if (state >= firstSlot_) made.emplace_back(row < first ? first - row : row >= end ? row - end + 1 : 0, row);
  }
  const size_t drop = made.size() > static_cast<size_t>(kept) ? made.size() - static_cast<size_t>(kept) : 0;
  std::partial_sort(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(drop), made.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < drop; ++i) {
    const int row = made[i].second;
    int slot = -1;
    list->GetItemState(row, &slot, nullptr);
    delete list->SetStateBitmap(slot, nullptr);
    freeSlots_.push_back(slot);
    list->SetItemState(row, placeholderState_, placeholderState_ + 1);
    // Made again when the rows come back into view.
    if (const auto* item = reinterpret_cast<const CFsBase*>(list->GetItemData(row)); item != nullptr)
      attempted_.erase(item->path);
  }
  keptCount_ = static_cast<int>(made.size() - drop);
}

int CThumbnailWorker::KeptLimit(const CIconList* list) const {
  const int shown = list != nullptr ? list->GetVisibleRows() : 0;
  return shown > 0 ? std::max(1, std::min(kept_, kScreensKept * shown)) : kept_;
}

void CThumbnailWorker::Follow(int top, CIconList* list, std::mutex* lock, HWND notify, bool restart) {
  if (list == nullptr || lock == nullptr) return;
  if (top == top_ && !restart) return;
  {
    std::lock_guard guard(*lock);
    const int kept = KeptLimit(list);
    const int first = std::max(0, top - kept / 4);
    const bool moved = top != top_;
    top_ = top;
    firstRow_ = first;
    endRow_ = first + kept;
    // From the window's first row again: rows that have their thumbnail are passed over.
    if (moved || !running_) nextRow_ = first;
  }
  Start(list, lock, notify);
}
