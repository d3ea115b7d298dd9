// CFsPath: the page base of every page that browses the file system. It owns an icon list of
// drives, folders and files with the CFsBase items behind the rows, the path and counter labels,
// and the folder watcher; a derived page decides what a folder lists and what opening a file does.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "player/pages/media/folder_watcher.h"
#include "player/pages/media/fs_listing.h"
#include "player/ui/pages/vyl_page.h"

class CCommonControl;
class CIconList;
class CFadeIconList;
class CLabel;

// List state images: two per row kind (normal, selected).
inline constexpr int kFsStateUp = 0;
inline constexpr int kFsStateFolder = 2;
inline constexpr int kFsStateFloppy = 4;
inline constexpr int kFsStateFixed = 6;
inline constexpr int kFsStateCdRom = 8;
inline constexpr int kFsStateRemovable = 10;
inline constexpr int kFsStateNetwork = 12;
inline constexpr int kFsStateFile = 14;

inline constexpr int kFolderListId = 10005;
inline constexpr int kPathLabelId = 3537;
inline constexpr int kCounterLabelId = 3544;
inline constexpr int kDriveListTextId = 411;

// Sets the length of a control's array of state bitmaps (new slots are null).
void SetStateBitmapCount(CCommonControl* control, int count);

// One watcher message's resync of a folder list: the rows whose entry is gone (in row order) and
// the new entries no row holds. More than one change waits for the next message.
struct FsRowResync {
  std::vector<int> vanished;
  CFsBase* appeared = nullptr;  // the first new entry
  size_t appearedCount = 0;
  int LastVanished() const { return vanished.empty() ? -1 : vanished.back(); }
  bool More() const { return vanished.size() > 1 || appearedCount > 1; }
};

// Under the caller's list lock: `items` moves to `old`, the folder is listed again into `items`,
// each row keeps its place with its new item. Rows that vanished but wait for a later message
// keep their old items (moved back from `old`), so no row ever points at a freed item. The
// caller changes one row (the last vanished one, or appends the first new entry), then frees
// `old`.
FsRowResync ResyncFsRows(CFadeIconList& list, const CString& folder, const CString& patterns, FsItemList& items,
                         FsItemList& old);

// The arrow keys of the icon-list pages: Up and Down step between the page's upper control, the
// video window (while it shows a picture) and its lower control; Left or Right from the list
// leaves it for the lower control, and from elsewhere enters it (Left on the fourth visible row,
// Right on the first). True when the key was used; `counterChanged` then tells whether the
// selection moved (the caller refreshes its counter).
bool HandleIconListFocusKey(CVylPage& page, CIconList* list, UINT key, int upperId, int lowerId, bool* counterChanged);

class CFsPath : public CVylPage {
 public:
  CFsPath(int pageId, CPageLinker* linker, int titleImageId, int bkgTitleId, int bkgSubtitleId, bool excludeCdRom);
  ~CFsPath() override;

  // Virtual operations of the folder pages, in their order.
  virtual void ShowFolder(const CString& path) = 0;
  virtual BOOL CreateListCtrl();
  virtual void OnFileChosen(CFsBase* item) = 0;
  virtual void OnListRightClick() {}
  virtual void OnEntryAdded(int row, CFsBase* item) = 0;
  virtual void OnEntryReplaced(int row, CFsBase* item) = 0;
  virtual void OnEntryRemoved(int row) = 0;
  virtual BOOL LoadListImages(CDC* dc) = 0;
  virtual void ShowDrives();

  void CalcLayout() override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnCtrl(UINT id) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void StartWatcher();
  void StopWatcher();
  void UpdatePageLabel();
  void OpenSelected();
  BOOL SetListBitmap(CDC* dc, int state, int imageId);
  BOOL SetListAlphaBitmap(CDC* dc, int state, int imageId);

  const CString& GetCurrentPath() const { return currentPath_; }
  void SetCurrentPath(const CString& path) { currentPath_ = path; }
  // Whether the drive list is shown (the current path is the drive-list text).
  bool ShowingDrives() const;
  CFadeIconList* GetList() const { return list_; }
  FsItemList& Items() { return items_; }
  int GetSortOrder() const { return sortOrder_; }
  const CFolderWatcher& Watcher() const { return watcher_; }

 protected:
  // The drive-list text (string 411).
  CString DriveListText() const;
  // One change message: the first difference between the rows and a new listing.
  void ResyncFolder();
  void FollowNewFolderName();
  void SetPathLabel(const CString& text);
  // Inserts a row for an item with its states; -1 when the insert fails.
  int InsertItemRow(int index, CFsBase* item, int state);

  int sortOrder_ = 0;
  CString patterns_;
  CString currentPath_;
  CString newFolderPath_;
  std::unique_ptr<CFont> listFont_;
  int titleImageId_;
  int bkgTitleId_;
  int bkgSubtitleId_;
  CFadeIconList* list_ = nullptr;
  FsItemList items_;
  CLabel* pathLabel_ = nullptr;
  CLabel* counterLabel_ = nullptr;
  CFolderWatcher watcher_;
  std::mutex lock_;
  bool excludeCdRom_;
  RECT listRect_{431, 365, 1222, 873};
  SIZE iconSize_{150, 150};
};
