/*
 * Two pages that let the user pick a folder or a file and hand the path back through a string of
 * the caller. ShowFolder stops the watcher, refills items_ and the list from the disk and starts
 * the watcher again; the OnEntry methods then change single rows. The list rows carry bare
 * pointers to the items, so rows and items have to be changed together. An answer is written
 * before the linker goes back to the previous page, so that page finds it in place.
 */
#include "player/pages/media/folder_pages.h"

#include "platform/mfc/ctime.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/base/locale_utils.h"
#include "player/pages/media/media_host.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kTitleImage = 2015;
constexpr int kBkgTitle = 106;
constexpr int kBkgSubtitle = 310;
// These two are the Win32 values of WM_NOTIFY and NM_CLICK, which CImportFilePage::OnMessage looks
// for.
constexpr int kListNotify = 78;
constexpr int kClick = -2;

// In the player's language, whatever the C library's LC_TIME says.
CString CreationText(const CVylPage& page, const CFsBase* item) {
  // A page without a frame falls back to language 1033.
  IPageFrame* frame = page.GetFrame();
  const int language = frame != nullptr ? frame->GetCurrentLanguage() : 1033;
  return KORVAN::UTIL::LocalTimeText(CTime(item->created), static_cast<KORVAN::UTIL::LocaleId>(language),
                                     KORVAN::UTIL::TimeTextParts::kNumericDateAndMinutes);
}

// Up row, folder and drive images, shared by both choosers; files follow in the import chooser.
BOOL LoadChooserImages(CFsPath* page, CDC* dc, int count) {
  SetStateBitmapCount(page->GetList(), count);
  static constexpr int kImages[] = {2154, 2155, 2156, 2157, 2331, 2332, 2333, 2334, 2335,
                                    2336, 2337, 2338, 2339, 2340, 2435, 2436};
  BOOL all = TRUE;
  // The loop is bound by both the count and the table: 14 stops before 2435 and 2436, 16 takes
  // them too. A failed image makes the result FALSE but does not keep the later ones from loading.
  for (int state = 0; state < count && state < static_cast<int>(std::size(kImages)); ++state) {
    if (!page->SetListAlphaBitmap(dc, state, kImages[state])) all = FALSE;
  }
  return all;
}

}  // namespace

// --- Folder chooser ---

CFolderPage::CFolderPage(int pageId, CPageLinker* linker)
    : CFsPath(pageId, linker, kTitleImage, kBkgTitle, kBkgSubtitle, true) {}

// Only the pointer is kept, so the string must live until the page has answered. With a null
// target, OK just goes back.
void CFolderPage::SetResultTarget(CString* target, int mode) {
  target_ = target;
  mode_ = mode;
}

BOOL CFolderPage::Activate() {
  if (!CFsPath::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, kBkgTitle);
  ShowBkgSubtitle(TRUE, kBkgTitle);
  ShowTime(TRUE);
  ShowDate(TRUE);
  return TRUE;
}

void CFolderPage::ShowFolder(const CString& path) {
  // The watcher rests while path, rows and items are out of step with each other. It starts again
  // at the end, on the new path; without a list it stays stopped.
  StopWatcher();
  currentPath_ = path;
  if (list_ == nullptr) return;
  // Rows go before the items they point to, so no row is left with a freed item. The items must be
  // freed as well, because FindFsFolders appends to what the list holds.
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  FindFsFolders(currentPath_, items_);
  // The up row has no item behind it, so code that reads a row's item has to expect null.
  InsertItemRow(0, nullptr, kFsStateUp);
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items_.GetNext(pos));
    const int row = InsertItemRow(list_->GetItemCount(), item, kFsStateFolder);
    if (row >= 0) list_->SetItemText(row, 1, item->name);
  }
  // ShowDrives may have disabled OK; a real folder can be taken again.
  EnableCtrl(kChooserOkId, TRUE);
  SetPathLabel(currentPath_);
  UpdatePageLabel();
  StartWatcher();
}

void CFolderPage::ShowDrives() {
  CFsPath::ShowDrives();
  // The drive list is no folder: OK would hand the caller the list's title.
  EnableCtrl(kChooserOkId, FALSE);
}

void CFolderPage::OnCtrl(UINT id) {
  switch (id) {
    case kChooserOkId:
      // On the drive list the command does nothing: the target keeps its text and the page stays
      // open.
      if (ShowingDrives()) return;
      if (target_ != nullptr) *target_ = currentPath_;
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kChooserCancelId:
      // Cancel leaves the target untouched, so the caller still has its earlier text.
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kChooserDrivesId:
      ShowDrives();
      return;
    default:
      CFsPath::OnCtrl(id);
  }
}

void CFolderPage::OnEntryAdded(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  const int at = InsertItemRow(row, item, kFsStateFolder);
  if (at >= 0) list_->SetItemText(at, 1, CreationText(*this, item));
}

void CFolderPage::OnEntryReplaced(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  list_->SetItemText(row, 0, item->name);
  list_->SetItemText(row, 1, item->name);
  // The row has to point to the new item; otherwise it would go on referring to the one that was
  // replaced.
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
}

void CFolderPage::OnEntryRemoved(int row) {
  if (list_ != nullptr) list_->DeleteItem(row);
}

BOOL CFolderPage::LoadListImages(CDC* dc) { return LoadChooserImages(this, dc, 14); }

// --- Import-file chooser ---

CImportFilePage::CImportFilePage(int pageId, CPageLinker* linker)
    : CFsPath(pageId, linker, kTitleImage, kBkgTitle, kBkgSubtitle, true) {
  patterns_ = u"#.SDX";
}

void CImportFilePage::SetResultTarget(CString* target, int mode) {
  target_ = target;
  mode_ = mode;
}

void CImportFilePage::AppendPattern(const CString& pattern) {
  // Appended with "#", so the list keeps both kinds (".SDX" and the new one) matchable.
  patterns_ += u"#";
  CString added = pattern;
  // One leading "#" is dropped because the separator is already there: ".ABC" and "#.ABC" both
  // turn "#.SDX" into "#.SDX#.ABC". The list on screen changes only with the next ShowFolder.
  if (!added.IsEmpty() && added[0] == u'#') added = added.Mid(1);
  patterns_ += added;
}

BOOL CImportFilePage::Activate() {
  if (!CFsPath::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, kBkgTitle);
  ShowBkgSubtitle(TRUE, kBkgTitle);
  ShowTime(TRUE);
  ShowDate(TRUE);
  return TRUE;
}

void CImportFilePage::Deactivate() {
  // Added patterns last for one visit, so a caller has to append them again before each later one.
  patterns_ = u"#.SDX";
  CFsPath::Deactivate();
}

void CImportFilePage::ShowFolder(const CString& path) {
  StopWatcher();
  currentPath_ = path;
  // IsFolderOrDrive also trims the path in place, so "/a/b/" is shown as "/a/b". An empty path, a
  // CD-ROM drive or a path that is no folder is replaced by the application folder. Without a host
  // the path becomes empty, which lists no entries and leaves just the up row.
  if (currentPath_.IsEmpty() || !IsFolderOrDrive(currentPath_, true)) {
    IMediaHost* host = MediaHostOf(GetFrame());
    currentPath_ = host != nullptr ? host->GetAppFolder() : CString();
  }
  if (list_ == nullptr) return;
  list_->DeleteAllItems();
  FreeFsItemList(items_);
  // The flags mean no descent into subfolders, but folders are listed; the patterns filter files
  // alone.
  FindFsItems(currentPath_, patterns_, items_, false, true);
  InsertItemRow(0, nullptr, kFsStateUp);
  for (POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items_.GetNext(pos));
    const int row = InsertItemRow(list_->GetItemCount(), item, item->folder != 0 ? kFsStateFolder : kFsStateFile);
    if (row >= 0) list_->SetItemText(row, 1, item->name);
  }
  SetPathLabel(currentPath_);
  // The count includes the up row: with 10 visible rows, 9 entries still fit and both controls
  // stay hidden, while a tenth entry shows them.
  const int show = list_->GetItemCount() > list_->GetVisibleRows() ? SW_SHOW : SW_HIDE;
  ShowCtrl(3243, show);
  ShowCtrl(3244, show);
  // The count is zero only if even the up row could not be inserted.
  if (list_->GetItemCount() > 0) {
    UpdatePageLabel();
  } else if (counterLabel_ != nullptr) {
    counterLabel_->SetWindowText(u"");
  }
  StartWatcher();
}

void CImportFilePage::OnCtrl(UINT id) {
  if (id == kChooserDrivesId) {
    ShowDrives();
    return;
  }
  CFsPath::OnCtrl(id);
}

BOOL CImportFilePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kListNotify && list_ != nullptr) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications of other controls pass through to the base class. The code is unsigned in
    // NMHDR, hence the cast before it is compared with -2.
    if (header != nullptr && header->hwndFrom == list_->m_hWnd && static_cast<int>(header->code) == kClick) {
      const int row = list_->GetCurSel();
      auto* item = row >= 0 && row < list_->GetItemCount() ? reinterpret_cast<CFsBase*>(list_->GetItemData(row)) : nullptr;
      // A click on a folder, on the up row (null item) or outside the rows is left to the base
      // class; only a file ends the choice.
      if (item != nullptr && item->folder == 0) {
        // The path is copied out before the page changes, and the item is not used after that.
        if (target_ != nullptr) *target_ = item->path;
        if (linker_ != nullptr) linker_->ActivatePreviousPage();
        return TRUE;
      }
    }
  }
  return CFsPath::OnMessage(msg, wParam, lParam, result);
}

void CImportFilePage::OnEntryAdded(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  const int at = InsertItemRow(row, item, item->folder != 0 ? kFsStateFolder : kFsStateFile);
  if (at >= 0) list_->SetItemText(at, 1, item->folder != 0 ? item->name : CreationText(*this, item));
}

void CImportFilePage::OnEntryReplaced(int row, CFsBase* item) {
  if (list_ == nullptr || item == nullptr) return;
  list_->SetItemText(row, 0, item->name);
  if (item->folder != 0) list_->SetItemText(row, 1, item->name);
  // OnMessage reads this pointer at the next click, so it must not stay on the replaced item.
  list_->SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
}

void CImportFilePage::OnEntryRemoved(int row) {
  if (list_ != nullptr) list_->DeleteItem(row);
}

BOOL CImportFilePage::LoadListImages(CDC* dc) { return LoadChooserImages(this, dc, 16); }
