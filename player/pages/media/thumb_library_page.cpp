/*
 * Lets the user walk the folders at or below a root, with files shown as thumbnails that a
 * background worker makes. Activate builds the list control and calls ShowFolder, which stops
 * worker and watcher, replaces items and rows, sorts, and starts both again. items_ owns the
 * entries and the row data only points at them, so rows must go or be repointed before their items
 * are freed. Worker and page share the list under lock_. Both the worker and the watcher report by
 * messages to the main window, and OnMessage drops those whose generation is out of date.
 */
#include "player/pages/media/thumb_library_page.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/fs_path.h"
#include "player/pages/media/thumbnail.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kArabic = 0x401;
constexpr UINT kListNotify = 78;  // WM_NOTIFY
// These match the Win32 codes NM_CLICK and LVN_ITEMCHANGED. They are negative, while the header's
// code field is unsigned, hence the cast in OnMessage.
constexpr int kClick = -2;
constexpr int kSelectionChanged = -101;

}  // namespace

CThumbLibraryPage::CThumbLibraryPage(int pageId, CPageLinker* linker, const ThumbLibraryLayout& layout)
    : CVylPage(pageId, linker),
      layout_(layout),
      worker_(kThumbLibraryWaitingState, kThumbLibraryFirstThumbnail, layout.maker) {}

// Also covers a page destroyed while still active. The order matters: the threads' users of the
// list stop first, then the window and the list go, and last the items its rows point at.
CThumbLibraryPage::~CThumbLibraryPage() {
  StopWorkers();
  if (list_ != nullptr) {
    if (list_->m_hWnd != nullptr) list_->DestroyWindow();
    delete list_;
  }
  FreeFsItemList(items_);
}

// Works in design units; ScaleRect turns the rectangle into device pixels when the list is created
// or resized.
void CThumbLibraryPage::CalcLayout() {
  IPageFrame* frame = GetFrame();
  const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
  struct Row {
    int top, bottom;
    float scale;
  };
  // Indexed by aspect, with row 0 for any value outside 1 to 3. Three of the lists are 508 high;
  // the one for aspect 2 is 448, and its scale is 448 / 508 = 0.8818898, so the icons shrink with
  // the list.
  static constexpr Row kRows[] = {{300, 808, 1.0f}, {281, 789, 1.0f}, {211, 659, 0.8818898f}, {234, 742, 1.0f}};
  const Row& row = kRows[aspect >= 1 && aspect <= 3 ? aspect : 0];
  const bool wide = aspect < 1 || aspect > 3;  // the 5:4 layout
  const bool arabic = frame != nullptr && frame->GetCurrentLanguage() == kArabic;
  // Arabic puts the list on the left of the page. The wide layout adds 10 units on the right: 458
  // to 1249 instead of 1239, or 31 to 832 instead of 822 in Arabic.
  listRect_ = RECT{arabic ? 31 : 458, row.top, arabic ? (wide ? 832 : 822) : (wide ? 1249 : 1239), row.bottom};
  iconScale_ = row.scale;
  CVylPage::CalcLayout();
}

BOOL CThumbLibraryPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  CWnd* main = GetMainWnd();
  if (main == nullptr) return FALSE;
  // Null when the control is missing or is not a label; UpdatePageLabel then does nothing.
  counter_ = dynamic_cast<CLabel*>(main->GetDlgItem(layout_.counterId));
  CVylConfigure* store = GetFrame() != nullptr ? GetFrame()->GetConfigure() : nullptr;
  if (store != nullptr) ReadRootFolder(*store, &rootFolder_);
  patterns_ = ListPatterns();

  list_ = new (std::nothrow) CPicIconList;
  listFont_.reset(new (std::nothrow) CFont);
  if (list_ == nullptr || listFont_ == nullptr) return FALSE;
  listFont_->CreatePointFont(200, u"Segoe UI");
  list_->SetItemSpacing(48);
  list_->SetDesignSize(listRect_.right - listRect_.left, listRect_.bottom - listRect_.top);
  list_->SetColumnCount(2);
  list_->SetColumn(0, u"Name", 300);
  list_->SetColumn(1, u"Date", 300);
  for (int slot = 0; slot < kThumbLibraryFirstThumbnail; ++slot) {
    // SetStateBitmap hands back the bitmap that was in the slot, and the caller has to delete it.
    // Deleting null does nothing, so an empty slot needs no check.
    delete list_->SetStateBitmap(slot, LoadAlphaBitmap(layout_.images[slot]));
  }
  frame_.Load(*this);
  worker_.SetFrame(frame_.Get());
  if (frame_.Get() != nullptr) {
    // The scaled size is cut to a whole number. Without a frame image the list keeps its own cell
    // size.
    const int size = static_cast<int>(static_cast<float>(kThumbnailSize) * iconScale_);
    list_->SetCellSize(size, size);
  }
  list_->SetFont(listFont_.get());
  RECT device{};
  ScaleRect(&listRect_, &device);
  list_->Create(nullptr, layout_.listText, 0x50010000, device, main, layout_.listId);

  DWORD order = 0;
  // Anything stored other than 0 means by name; no store or no stored value means by date.
  sortOrder_ = store != nullptr && ReadSortOrder(*store, &order) && order != 0 ? 1 : 0;
  pic_pages::SetRadio(*this, layout_.dateOrderId, sortOrder_ == 0);
  pic_pages::SetRadio(*this, layout_.nameOrderId, sortOrder_ == 1);

  // currentFolder_ outlives Deactivate, so the page reopens where it was left, unless the root has
  // since been changed to one that does not contain that folder.
  ShowFolder(IsAtOrBelow(currentFolder_, rootFolder_) ? currentFolder_ : rootFolder_);

  EnableClockTimers(TRUE);
  SetTitleImage(layout_.titleImage);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, layout_.titleText);
  ShowBkgSubtitle(TRUE, layout_.titleText);
  ShowTime(TRUE);
  ShowDate(TRUE);
  return TRUE;
}

void CThumbLibraryPage::Deactivate() {
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, layout_.titleText);
  ShowBkgSubtitle(FALSE, layout_.titleText);
  ShowTime(FALSE);
  ShowDate(FALSE);
  // Must come before the font, frame and list are released below, since the worker uses the list
  // and the frame.
  StopWorkers();
  worker_.Reset();
  // Takes the frame from the worker before frame_ gives the bitmap up.
  worker_.SetFrame(nullptr);
  listFont_.reset();
  frame_.Reset();
  if (list_ != nullptr) {
    if (list_->m_hWnd != nullptr) list_->DestroyWindow();
    delete list_;
    list_ = nullptr;
  }
  if (IPageFrame* frame = GetFrame()) {
    if (CVylConfigure* store = frame->GetConfigure()) WriteSortOrder(*store, static_cast<DWORD>(sortOrder_));
  }
  // Freed after the list, whose rows pointed at these items.
  FreeFsItemList(items_);
  counter_ = nullptr;
  CVylPage::Deactivate();
}

// Called before rows or items are replaced or freed as a whole: by ShowFolder, Deactivate and the
// destructor.
void CThumbLibraryPage::StopWorkers() {
  worker_.Stop();
  watcher_.Stop();
}

void CThumbLibraryPage::StartWorker() {
  CWnd* main = GetMainWnd();
  if (list_ != nullptr) worker_.Follow(list_->GetTopIndex(), list_, &lock_, main != nullptr ? main->m_hWnd : nullptr, true);
}

void CThumbLibraryPage::FollowShownRows() {
  CWnd* main = GetMainWnd();
  if (list_ != nullptr) worker_.Follow(list_->GetTopIndex(), list_, &lock_, main != nullptr ? main->m_hWnd : nullptr, false);
}

// Returns the new row, or -1 when the list refuses it. The item stays owned by items_. The caller
// must hold lock_ if the worker may be running; ShowFolder does without because it has stopped the
// worker.
int CThumbLibraryPage::InsertRow(int index, CFsBase* item) {
  const int row = list_->InsertItem(index, item->name.GetString());
  if (row < 0) return -1;
  const int state = item->folder != 0 ? kThumbLibraryFolderState : kThumbLibraryWaitingState;
  list_->SetItemState(row, state, state + 1);
  list_->SetItemText(row, 1, pic_pages::SecondColumn(*this, *item));
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
  return row;
}

void CThumbLibraryPage::ShowFolder(const CString& path) {
  StopWorkers();
  worker_.Reset();
  // An empty path reloads the current folder. From here on only currentFolder_ is used, as the
  // items are freed below.
  if (!path.IsEmpty()) currentFolder_ = path;
  if (list_ == nullptr) return;
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  FindFsItems(currentFolder_, patterns_, items_, false, true);
  // One slot for each item after the 8 fixed ones, so 30 items give 38, even though folders take
  // none.
  SetStateBitmapCount(list_, static_cast<int>(items_.GetCount()) + kThumbLibraryFirstThumbnail);
  // At the root there is no row leading up, which keeps the user from climbing above it. The row
  // gets no item data, and OpenSelected takes null data as "go up".
  if (currentFolder_ != rootFolder_) {
    const int up = list_->InsertItem(0, u"");
    if (up >= 0) list_->SetItemState(up, kThumbLibraryUpState, kThumbLibraryUpState + 1);
  }
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    InsertRow(list_->GetItemCount(), static_cast<CFsBase*>(items_.GetNext(pos)));
  }
  pic_pages::SortRows(list_, sortOrder_);
  if (list_->GetItemCount() > 0) list_->SetCurSel(0);
  const int show = list_->GetItemCount() > list_->GetVisibleRows() ? SW_SHOW : SW_HIDE;
  ShowCtrl(3243, show);
  ShowCtrl(3244, show);
  UpdatePageLabel();
  StartWorker();
  // Watching begins once the rows are in place; an empty folder name is not watched.
  if (CWnd* main = GetMainWnd(); main != nullptr && !currentFolder_.IsEmpty()) {
    watcher_.Start(currentFolder_.ToUtf8(), main->m_hWnd);
  }
}

void CThumbLibraryPage::UpdatePageLabel() {
  if (counter_ == nullptr || list_ == nullptr) return;
  CString text;
  // The row leading up is counted too: with three entries below it and itself selected, the label
  // reads "1 / 4". An empty list clears the label.
  if (list_->GetItemCount() > 0) text.Format(u"%d / %d", list_->GetCurSel() + 1, list_->GetItemCount());
  counter_->SetWindowText(text);
  counter_->Invalidate(TRUE);
}

void CThumbLibraryPage::OpenSelected() {
  if (list_ == nullptr) return;
  const int row = list_->GetCurSel();
  if (row < 0 || row >= list_->GetItemCount()) return;
  const auto* item = reinterpret_cast<const CFsBase*>(list_->GetItemData(row));
  if (item == nullptr) {
    const CString parent = ParentFsPath(currentFolder_);
    ShowFolder(parent.IsEmpty() ? rootFolder_ : parent);
  } else if (item->folder != 0) {
    // Copied because ShowFolder takes a reference and frees the items, this one included.
    const CString path = item->path;
    ShowFolder(path);
  } else {
    OnFileChosen(*item);
  }
}

void CThumbLibraryPage::FollowNewFolderName() {
  const CString renamed(watcher_.NewPath().c_str());
  if (renamed.IsEmpty()) return;
  // The root follows its own rename for as long as the page lives; the stored root stays as it is.
  if (currentFolder_ == rootFolder_) rootFolder_ = renamed;
  currentFolder_ = renamed;
  // The items stay the same objects, so the rows remain valid and only the paths have to be built
  // anew; nothing is listed again.
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items_.GetNext(pos));
    item->path = JoinFsPath(currentFolder_, item->name);
  }
}

// Brings the list in line with the folder by one row at most. An entry gone and another appeared
// are treated as a replacement within one row, which keeps its place and image; otherwise a single
// row is deleted or appended.
void CThumbLibraryPage::ResyncFolder() {
  if (list_ == nullptr) return;
  FsItemList old;
  FsRowResync step;
  int insertedFile = -1;
  {
    std::lock_guard guard(lock_);
    step = ResyncFsRows(*list_, currentFolder_, patterns_, items_, old);
    const int lastVanished = step.LastVanished();
    CFsBase* appeared = step.appeared;
    if (lastVanished >= 0 && appeared != nullptr) {
      list_->SetItemText(lastVanished, 0, appeared->name);
      if (appeared->folder != 0) list_->SetItemText(lastVanished, 1, appeared->name);
      list_->SetItemData(lastVanished, reinterpret_cast<DWORD_PTR>(appeared));
    } else if (lastVanished >= 0) {
      list_->DeleteItem(lastVanished);
      // The rows after the deleted one move up by one, so the worker's place does too: next row 10
      // becomes 9 when row 4 goes.
      if (lastVanished < worker_.NextRow()) worker_.SetNextRow(worker_.NextRow() - 1);
    } else if (appeared != nullptr) {
      // Leaves a slot for every row, the new one included, beyond those already handed out: next
      // slot 20 with 12 rows gives 33.
      SetStateBitmapCount(list_, worker_.NextSlot() + list_->GetItemCount() + 1);
      const int row = InsertRow(list_->GetItemCount(), appeared);
      // Only a file needs a thumbnail, so a new folder does not start the worker.
      if (row >= 0 && appeared->folder == 0) insertedFile = row;
    }
  }
  // The old items are freed only now, after the vanished row has been deleted or pointed at its
  // new item.
  FreeFsItemList(old);
  // Must follow the guarded block: a std::mutex cannot be locked twice by one thread, and
  // StartWorker passes lock_ on. A running worker needs no correction, as the new row is at the
  // end.
  if (insertedFile >= 0 && !worker_.Running()) {
    worker_.SetNextRow(insertedFile);
    StartWorker();
  }
  UpdatePageLabel();
  list_->Invalidate(TRUE);
  // One row changes per message; when more differ, the next message is asked for at once.
  if (step.More()) {
    // Posted rather than called directly, so other messages get their turn between rows. The
    // generation lets OnMessage drop it if another folder is shown by then.
    if (CWnd* main = GetMainWnd()) main->PostMessage(kFolderChangedMessage, kFolderEntriesChanged, watcher_.Generation());
  }
}

void CThumbLibraryPage::OnDraw(CDC* dc, const RECT* paint) {
  if (list_ == nullptr || list_->m_hWnd == nullptr || paint == nullptr) return;
  // A repaint that ends at or above the list's top does not concern it. Otherwise the list takes
  // the background behind it afresh and redraws over that.
  if (paint->bottom > listRect_.top) {
    const POINT at{listRect_.left, listRect_.top};
    list_->CaptureBackground(dc, &at);
    list_->Invalidate(TRUE);
  }
}

void CThumbLibraryPage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  if (list_ != nullptr && list_->m_hWnd != nullptr) {
    RECT device{};
    // Scaled from the design rectangle each time, so rounding does not add up over several
    // resizes.
    ScaleRect(&listRect_, &device);
    list_->MoveWindow(device);
  }
}

BOOL CThumbLibraryPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kListNotify) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications from other controls are left unhandled here and do not reach the base.
    if (list_ == nullptr || header == nullptr || header->hwndFrom != list_->m_hWnd) return FALSE;
    const int code = static_cast<int>(header->code);
    if (code == kClick) {
      OpenSelected();
      return TRUE;
    }
    if (code == kSelectionChanged) {
      UpdatePageLabel();
      FollowShownRows();
    }
    // A changed selection is acted on and still reported as unhandled; only a click returns TRUE.
    return FALSE;
  }
  if (msg == kThumbnailsReadyMessage) {
    if (lParam == worker_.Generation()) worker_.InstallReady(list_, &lock_);
    return TRUE;
  }
  if (msg == kFolderChangedMessage) {
    // A late message of an earlier watcher (another folder) changes nothing.
    if (lParam != watcher_.Generation() || list_ == nullptr) return TRUE;
    if (wParam == kFolderRenamed) {
      FollowNewFolderName();
    } else if (wParam == kFolderRemoved) {
      // When the shown folder vanishes, the page goes to its parent but never above the root: with
      // root "/Pics", losing "/Pics/2020" shows "/Pics", and losing "/Pics" itself shows the root
      // again.
      const CString parent = ParentFsPath(currentFolder_);
      ShowFolder(parent.IsEmpty() || !IsAtOrBelow(parent, rootFolder_) ? rootFolder_ : parent);
    } else {
      ResyncFolder();
    }
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CThumbLibraryPage::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  if (control == layout_.dateOrderId || control == layout_.nameOrderId) {
    const int order = control == layout_.dateOrderId ? 0 : 1;
    // The lock is needed only while the worker runs; otherwise the page alone touches the rows.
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
  } else if (control == layout_.browserId) {
    OpenBrowser();
  } else if (control == 3243 || control == 3244) {
    // 3243 scrolls back by one and 3244 forward by one; the worker is then told of the new top
    // row.
    if (list_ != nullptr) list_->Scroll(control == 3243 ? -1 : 1);
    FollowShownRows();
  } else {
    CVylPage::OnCtrl(id);
  }
}

void CThumbLibraryPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  bool moved = false;
  // A key used for moving the focus or the selection ends here. The counter and the worker are
  // brought up to date only if the selection moved.
  if (HandleIconListFocusKey(*this, list_, key, layout_.browserId, layout_.lowerFocusId, &moved)) {
    if (moved) {
      UpdatePageLabel();
      FollowShownRows();
    }
    return;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
