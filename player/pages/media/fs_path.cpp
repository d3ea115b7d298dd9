/*
 * Runs a page that shows either a folder or the drive list as rows of an icon list. A row's data
 * points at its CFsBase item, which items_ owns; null data marks an up row or a drive row, so rows
 * must go or be repointed before their items are freed. Activate builds the list and hands
 * currentPath_ to the derived page's ShowFolder; clicks then open rows through OpenSelected.
 * Watcher messages lead to a resync, a renamed path or a move to the parent. currentPath_ doubles
 * as the mode: holding the drive-list text, it means that drives are shown.
 */
#include "player/pages/media/fs_path.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/win32/volume.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kArabic = 0x401;
constexpr int kListNotify = 78;  // WM_NOTIFY
constexpr int kClick = -2;
constexpr int kRightClick = -5;
constexpr int kSelectionChanged = -101;

// Returns 1 when the first item goes ahead and 0 otherwise, ties included, so the result is not a
// three-way comparison. Null row data is accepted, and such rows go first.
int ByDate(DWORD_PTR a, DWORD_PTR b) {
  return CompareFsItemsByDate(reinterpret_cast<const CFsBase*>(a), reinterpret_cast<const CFsBase*>(b)) ? 1 : 0;
}
int ByName(DWORD_PTR a, DWORD_PTR b) {
  return CompareFsItemsByName(reinterpret_cast<const CFsBase*>(a), reinterpret_cast<const CFsBase*>(b)) ? 1 : 0;
}

// State images of a drive row by its type and name.
int DriveState(UINT type, const CString& name) {
  // Each result is the first image of a normal and selected pair; the caller adds 1 for the
  // second. For other drive types -1 tells ShowDrives to leave the row's state alone.
  switch (type) {
    case DRIVE_REMOVABLE:
      return name == u"A:" || name == u"B:" ? kFsStateFloppy : kFsStateRemovable;
    case DRIVE_FIXED:
      return kFsStateFixed;
    case DRIVE_REMOTE:
      return kFsStateNetwork;
    case DRIVE_CDROM:
      return kFsStateCdRom;
    default:
      return -1;
  }
}

}  // namespace

bool HandleIconListFocusKey(CVylPage& page, CIconList* list, UINT key, int upperId, int lowerId, bool* counterChanged) {
  constexpr UINT kKeyLeft = 0x25;
  constexpr UINT kKeyUp = 0x26;
  constexpr UINT kKeyRight = 0x27;
  constexpr UINT kKeyDown = 0x28;
  // Cleared before anything else, so the caller can read it after every return, including an
  // unused key.
  if (counterChanged != nullptr) *counterChanged = false;
  IPageFrame* frame = page.GetFrame();
  CWnd* focus = CWnd::GetFocus();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  // When this is true, video is not null, which the SetFocus calls below rely on. Without a
  // picture, Up and Down skip the video window and go straight to the other control.
  const bool picture = frame != nullptr && frame->GetCurrentState() > 1 && !frame->IsAudioOnly() && video != nullptr;
  const int focusId = focus != nullptr && focus->m_hWnd != nullptr ? focus->GetDlgCtrlID() : 0;
  const bool inList = list != nullptr && focus == list;
  // Returns true even if the control does not exist: the key then counts as used although the
  // focus stays put.
  auto focusCtrl = [&](int id) {
    if (CWnd* main = page.GetMainWnd()) {
      if (CWnd* target = main->GetDlgItem(id)) target->SetFocus();
    }
    return true;
  };
  switch (key) {
    case kKeyUp:
      // Up is swallowed inside the list, while Down there is normally left to the caller.
      if (focus == nullptr || inList) return true;
      // Compares the window only, not whether a picture shows, so the focus can still leave the
      // video window after playback has ended.
      if (video != nullptr && focus == video) return focusCtrl(upperId);
      if (focusId == lowerId) {
        if (!picture) return focusCtrl(upperId);
        video->SetFocus();
        return true;
      }
      return false;
    case kKeyDown:
      if (video != nullptr && focus == video) return focusCtrl(lowerId);
      if (focusId == upperId) {
        if (!picture) return focusCtrl(lowerId);
        video->SetFocus();
        return true;
      }
      return false;
    case kKeyLeft:
    case kKeyRight:
      if (list == nullptr) return false;
      if (!inList) {
        const int rows = list->GetItemCount();
        if (key == kKeyLeft && rows > 0) {
          // The fourth visible row, held to the last one: with top row 8 of 10 rows, min(11, 9)
          // selects row 9.
          list->SetCurSel(std::min(list->GetTopIndex() + 3, rows - 1));
        } else if (key == kKeyRight && rows > 0) {
          list->SetCurSel(list->GetTopIndex());
        }
        list->SetFocus();
        list->Invalidate(TRUE);
      } else {
        // Either key leaves the list and clears its selection, so the counter then reads "0 / n".
        list->SetCurSel(-1);
        focusCtrl(lowerId);
      }
      if (counterChanged != nullptr) *counterChanged = true;
      return true;
    default:
      return false;
  }
}

void SetStateBitmapCount(CCommonControl* control, int count) {
  if (control == nullptr || count <= 0) return;
  // Growing keeps what the last slot holds; the new slots are null.
  CBitmap* last = nullptr;
  // An exception here means the array is still too short. Growing from 4 slots to 16 fails to read
  // slot 15 and then stores null there.
  try {
    last = control->GetStateBitmap(count - 1);
  } catch (const std::out_of_range&) {
    last = nullptr;
  }
  control->SetStateBitmap(count - 1, last);
}

CFsPath::CFsPath(int pageId, CPageLinker* linker, int titleImageId, int bkgTitleId, int bkgSubtitleId, bool excludeCdRom)
    : CVylPage(pageId, linker),
      titleImageId_(titleImageId),
      bkgTitleId_(bkgTitleId),
      bkgSubtitleId_(bkgSubtitleId),
      excludeCdRom_(excludeCdRom) {}

CFsPath::~CFsPath() {
  // Covers a page destroyed while still active; after Deactivate, list_ is null and that part is
  // skipped. The list goes before the items its rows point at.
  watcher_.Stop();
  if (list_ != nullptr) {
    if (list_->m_hWnd != nullptr) list_->DestroyWindow();
    delete list_;
    list_ = nullptr;
  }
  FreeFsItemList(items_);
}

CString CFsPath::DriveListText() const {
  CString text;
  if (CResHolder* holder = GetResHolder()) holder->LoadStrById(kDriveListTextId, text);
  return text;
}

// The empty check matters when the string cannot be loaded: an empty path would otherwise equal
// the empty text and pass for the drive list.
bool CFsPath::ShowingDrives() const { return !currentPath_.IsEmpty() && currentPath_ == DriveListText(); }

void CFsPath::CalcLayout() {
  IPageFrame* frame = GetFrame();
  const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
  struct Row {
    int top, bottom, icon;
  };
  // At 16:9 and 16:10 the icons are a little smaller than the height alone would give, so a
  // second line of icons shows its captions whole within the list.
  static constexpr Row kRows[] = {{365, 873, 150}, {346, 854, 150}, {248, 659, 120}, {289, 749, 143}};
  const Row& row = kRows[aspect >= 1 && aspect <= 3 ? aspect : 0];
  const bool arabic = frame != nullptr && frame->GetCurrentLanguage() == kArabic;
  // Arabic mirrors the list horizontally at the same width: 952 - 161 and 1222 - 431 are both 791.
  listRect_ = RECT{arabic ? 161 : 431, row.top, arabic ? 952 : 1222, row.bottom};
  iconSize_ = SIZE{row.icon, row.icon};
  CVylPage::CalcLayout();
}

// An override that returns TRUE must have set list_, because Activate uses it unchecked. Only the
// object is made here; its window follows in Activate.
BOOL CFsPath::CreateListCtrl() {
  list_ = new (std::nothrow) CFadeIconList;
  return list_ != nullptr ? TRUE : FALSE;
}

BOOL CFsPath::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  CWnd* main = GetMainWnd();
  if (main == nullptr) return FALSE;
  // Either label may be missing or of another type and is then null; the methods that write to the
  // labels check for that.
  pathLabel_ = dynamic_cast<CLabel*>(main->GetDlgItem(kPathLabelId));
  if (pathLabel_ != nullptr) pathLabel_->textFormat |= 0x4000;  // DT_PATH_ELLIPSIS
  counterLabel_ = dynamic_cast<CLabel*>(main->GetDlgItem(kCounterLabelId));

  listFont_ = std::make_unique<CFont>();
  // The size is in tenths of a point, so 200 is 20 points. The font is a member because the list
  // uses it until Deactivate.
  listFont_->CreatePointFont(200, u"Segoe UI");
  if (!CreateListCtrl()) return FALSE;
  if (CDC* dc = main->GetDC()) {
    LoadListImages(dc);
    main->ReleaseDC(dc);
  }
  list_->SetItemSpacing(48);
  list_->SetDesignSize(listRect_.right - listRect_.left, listRect_.bottom - listRect_.top);
  list_->SetCellSize(iconSize_.cx, iconSize_.cy);
  list_->SetFont(listFont_.get());
  list_->SetColumnCount(2);
  list_->SetColumn(0, u"Name", 300);
  list_->SetColumn(1, u"Date", 300);
  RECT device{};
  // listRect_ is in design units; the window needs the scaled rectangle.
  ScaleRect(&listRect_, &device);
  list_->Create(nullptr, u"Folder List", WS_CHILD | WS_VISIBLE | WS_TABSTOP, device, main, kFolderListId);

  // currentPath_ survives Deactivate, so the page reopens where it was left. ShowFolder may
  // therefore receive an empty path or the drive-list text.
  ShowFolder(currentPath_);

  EnableClockTimers(TRUE);
  SetTitleImage(titleImageId_);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, bkgTitleId_);
  ShowBkgSubtitle(TRUE, bkgSubtitleId_);
  ShowTime(TRUE);
  ShowDate(TRUE);
  return TRUE;
}

// The watcher stops first, then the list goes before the items and the font it uses. The labels
// belong to the main window and are only forgotten.
void CFsPath::Deactivate() {
  watcher_.Stop();
  if (list_ != nullptr) {
    if (list_->m_hWnd != nullptr) list_->DestroyWindow();
    delete list_;
    list_ = nullptr;
  }
  FreeFsItemList(items_);
  listFont_.reset();
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, bkgTitleId_);
  ShowBkgSubtitle(FALSE, bkgSubtitleId_);
  ShowTime(FALSE);
  ShowDate(FALSE);
  pathLabel_ = nullptr;
  counterLabel_ = nullptr;
  CVylPage::Deactivate();
}

void CFsPath::OnDraw(CDC* dc, const RECT* paint) {
  if (list_ == nullptr || list_->m_hWnd == nullptr || paint == nullptr) return;
  // A paint that ends left of or above the list cannot have changed the background behind it.
  if (paint->right > listRect_.left && paint->bottom > listRect_.top) {
    const POINT at{listRect_.left, listRect_.top};
    list_->CaptureBackground(dc, &at);
    list_->Invalidate(TRUE);
  }
}

void CFsPath::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  if (list_ != nullptr && list_->m_hWnd != nullptr) {
    RECT device{};
    // Scaled from the design rectangle each time, so rounding does not build up over repeated
    // resizes.
    ScaleRect(&listRect_, &device);
    list_->MoveWindow(device);
  }
}

void CFsPath::UpdatePageLabel() {
  if (counterLabel_ == nullptr || list_ == nullptr) return;
  CString text;
  // Counts from 1 and includes every row: row index 2 of 10 gives "3 / 10", and no selection (-1)
  // gives 0.
  text.Format(u"%d / %d", list_->GetCurSel() + 1, list_->GetItemCount());
  counterLabel_->SetWindowText(text);
  counterLabel_->Invalidate(TRUE);
}

void CFsPath::SetPathLabel(const CString& text) {
  if (pathLabel_ == nullptr) return;
  pathLabel_->SetWindowText(text);
  pathLabel_->Invalidate(TRUE);
}

// A null item makes a row with an empty caption and null data, which OpenSelected takes for the up
// row. The item is not added to items_ here; the caller must keep it alive as long as the row.
int CFsPath::InsertItemRow(int index, CFsBase* item, int state) {
  if (list_ == nullptr) return -1;
  const int row = list_->InsertItem(index, item != nullptr ? item->name.GetString() : u"");
  if (row < 0) return -1;
  list_->SetItemState(row, state, state + 1);
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
  return row;
}

void CFsPath::OnCtrl(UINT id) {
  switch (id) {
    case 3171:
    case 3175:
      if (list_ != nullptr) {
        list_->SetColumnOrder(0, 1);
        list_->SortItems(ByDate, -1);
      }
      // Order 0 is by date and 1 by name. It is recorded even without a list, so the choice is not
      // lost.
      sortOrder_ = 0;
      UpdatePageLabel();
      return;
    case 3172:
    case 3176:
      if (list_ != nullptr) {
        list_->SetColumnOrder(0, 0);
        list_->SortItems(ByName, 1);
      }
      sortOrder_ = 1;
      UpdatePageLabel();
      return;
    case 3243:
    case 3244:
      // The current row pages along, so the counter names a row the viewer sees.
      if (list_ != nullptr) list_->PageBy(id == 3243 ? -1 : 1);
      UpdatePageLabel();
      return;
    case 3562:
      ShowDrives();
      CVylPage::OnCtrl(id);
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

BOOL CFsPath::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kListNotify) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (list_ == nullptr || header == nullptr || header->hwndFrom != list_->m_hWnd) return FALSE;
    const int code = static_cast<int>(header->code);
    if (code == kClick) {
      OpenSelected();
      return TRUE;
    }
    if (code == kRightClick) {
      OnListRightClick();
      return TRUE;
    }
    // Only refreshes the counter; the message is still reported as unhandled.
    if (code == kSelectionChanged) UpdatePageLabel();
    return FALSE;
  }
  if (msg == kFolderChangedMessage) {
    // A late message of an earlier watcher (another folder) changes nothing.
    if (lParam != watcher_.Generation() || list_ == nullptr) return TRUE;
    if (wParam == kFolderRenamed) {
      FollowNewFolderName();
    } else if (wParam == kFolderRemoved) {
      // Goes up one level, from "/home/u/x" to "/home/u", and falls back to the drives when there
      // is no parent.
      const CString parent = ParentFsPath(currentPath_);
      if (!parent.IsEmpty()) {
        ShowFolder(parent);
      } else {
        ShowDrives();
      }
    } else {
      ResyncFolder();
    }
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// currentPath_ must already name the folder. The drive list is not a path, so nothing is watched
// while it shows.
void CFsPath::StartWatcher() {
  CWnd* main = GetMainWnd();
  if (main == nullptr || currentPath_.IsEmpty() || ShowingDrives()) return;
  watcher_.Start(currentPath_.ToUtf8(), main->m_hWnd);
}

void CFsPath::StopWatcher() { watcher_.Stop(); }

void CFsPath::OpenSelected() {
  if (list_ == nullptr) return;
  const int row = list_->GetCurSel();
  if (row < 0 || row >= list_->GetItemCount()) return;
  auto* item = reinterpret_cast<CFsBase*>(list_->GetItemData(row));
  if (item != nullptr) {
    if (item->folder != 0) {
      // Copied because ShowFolder may free the items, and a reference into this one would then
      // dangle.
      const CString path = item->path;
      ShowFolder(path);
    } else {
      OnFileChosen(item);
    }
    return;
  }
  if (ShowingDrives()) {
    std::vector<CString> drives;
    // Drive rows carry no item, so the row number indexes a list read anew with the same filter.
    // This relies on the rows standing in GetDriveList's order; a row past a shortened list does
    // nothing.
    GetDriveList(drives, excludeCdRom_);
    if (static_cast<size_t>(row) < drives.size()) {
      currentPath_ = drives[static_cast<size_t>(row)];
      ShowFolder(currentPath_);
    }
    return;
  }
  // The up row: from a drive to the drive list, from a folder to its parent.
  const CString parent = ParentFsPath(currentPath_);
  // A drive mounted at "/media/disc" leads back to the drive list, not to "/media".
  if (IsDriveName(currentPath_) || parent.IsEmpty()) {
    ShowDrives();
  } else {
    ShowFolder(parent);
  }
}

void CFsPath::ShowDrives() {
  if (list_ == nullptr) return;
  // Stopped first, so the old folder's watcher no longer reports while its rows and items go.
  StopWatcher();
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  std::vector<CString> drives;
  GetDriveList(drives, excludeCdRom_);
  for (const CString& drive : drives) {
    const int row = list_->InsertItem(list_->GetItemCount(), drive);
    if (row < 0) continue;
    list_->SetItemText(row, 1, drive);
    const int state = DriveState(GetDriveTypeW(drive), drive);
    if (state >= 0) list_->SetItemState(row, state, state + 1);
    list_->SetItemData(row, 0);
  }
  if (list_->GetItemCount() > 0) list_->SetCurSel(0);
  // From here on ShowingDrives is true, which is how OpenSelected tells drive rows from an up row.
  currentPath_ = DriveListText();
  SetPathLabel(currentPath_);
  UpdatePageLabel();
}

FsRowResync ResyncFsRows(CFadeIconList& list, const CString& folder, const CString& patterns, FsItemList& items,
                         FsItemList& old) {
  FsRowResync step;
  while (!items.IsEmpty()) old.AddTail(items.RemoveHead());
  // Not recursive, with folders included. The call appends, so the items had to be moved out
  // first.
  FindFsItems(folder, patterns, items, false, true);
  // Rows are matched by path against the new listing; rows keep their places.
  std::vector<const CFsBase*> rows(static_cast<size_t>(list.GetItemCount()));
  for (int row = 0; row < list.GetItemCount(); ++row) {
    rows[static_cast<size_t>(row)] = reinterpret_cast<const CFsBase*>(list.GetItemData(row));
  }
  const FsEntryMatch match = MatchFsEntries(rows, items);
  for (size_t row = 0; row < rows.size(); ++row) {
    // The up row has no item and must not count as vanished.
    if (rows[row] == nullptr) continue;
    if (match.rowMatches[row] != nullptr) {
      list.SetItemData(static_cast<int>(row), reinterpret_cast<DWORD_PTR>(match.rowMatches[row]));
    } else {
      step.vanished.push_back(static_cast<int>(row));
    }
  }
  step.appeared = match.appeared.empty() ? nullptr : match.appeared.front();
  step.appearedCount = match.appeared.size();
  // Stops before the last vanished row: with rows 2, 5 and 7 gone, the items of 2 and 5 return to
  // `items`, while that of 7 stays in `old` because the caller changes that row now.
  for (size_t k = 0; k + 1 < step.vanished.size(); ++k) {
    auto* kept = reinterpret_cast<CFsBase*>(list.GetItemData(step.vanished[k]));
    if (POSITION at = old.Find(kept)) {
      old.RemoveAt(at);
      items.AddTail(kept);
    }
  }
  return step;
}

void CFsPath::ResyncFolder() {
  if (list_ == nullptr) return;
  FsItemList old;
  FsRowResync step;
  {
    std::lock_guard lock(lock_);
    step = ResyncFsRows(*list_, currentPath_, patterns_, items_, old);
    const int lastVanished = step.LastVanished();
    // One entry gone and one new are taken as a replacement, so a renamed file keeps its place.
    // The override must give the new item a row, or the next resync reports it as new again.
    if (lastVanished >= 0 && step.appeared != nullptr) {
      OnEntryReplaced(lastVanished, step.appeared);
    } else if (lastVanished >= 0) {
      OnEntryRemoved(lastVanished);
    } else if (step.appeared != nullptr) {
      OnEntryAdded(list_->GetItemCount(), step.appeared);
    }
  }
  // Freed only after the row has changed, since until then it may still point at an item in `old`.
  FreeFsItemList(old);
  UpdatePageLabel();
  // One row changes per message; when more differ (several files at once), the next message
  // is asked for at once rather than left to a change that may never come.
  if (step.More()) {
    // With three entries gone and one new, this message replaces one row and the next two remove
    // one each. The current generation keeps OnMessage from dropping the message as late.
    if (CWnd* main = GetMainWnd()) main->PostMessage(kFolderChangedMessage, kFolderEntriesChanged, watcher_.Generation());
  }
}

void CFsPath::FollowNewFolderName() {
  newFolderPath_ = CString(watcher_.NewPath().c_str());
  if (newFolderPath_.IsEmpty()) return;
  currentPath_ = newFolderPath_;
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items_.GetNext(pos));
    // Resync matches rows by path. With the old paths left in place, every row would look vanished
    // and every entry new.
    item->path = JoinFsPath(currentPath_, item->name);
  }
  SetPathLabel(currentPath_);
}

BOOL CFsPath::SetListBitmap(CDC*, int state, int imageId) {
  CBitmap* bitmap = LoadBitmap(imageId);
  if (bitmap == nullptr || list_ == nullptr) {
    delete bitmap;
    return FALSE;
  }
  // SetStateBitmap hands back the slot's earlier bitmap, which is deleted here; the new one stays
  // with the list. On failure above, the loaded bitmap is deleted instead.
  delete list_->SetStateBitmap(state, bitmap);
  return TRUE;
}

BOOL CFsPath::SetListAlphaBitmap(CDC*, int state, int imageId) {
  CBitmap* bitmap = LoadAlphaBitmap(imageId);
  if (bitmap == nullptr || list_ == nullptr) {
    delete bitmap;
    return FALSE;
  }
  // Same ownership as in SetListBitmap; only the loader differs.
  delete list_->SetStateBitmap(state, bitmap);
  return TRUE;
}
