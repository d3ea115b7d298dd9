// CThumbLibraryPage: what the picture and video libraries share: the folders below a root the
// user set, the files as thumbnails made by a worker, the date and name radios, the page
// buttons, the watcher's changes one row at a time, the shown folder's own rename, and the arrow
// keys between the browser button, the video and the list. A page gives its ids, images, root,
// stored sort order, patterns and what opening a file does.
#pragma once

#include <memory>
#include <mutex>

#include "player/pages/media/folder_watcher.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/pic_page_common.h"
#include "player/pages/media/thumbnail_worker.h"
#include "player/ui/pages/vyl_page.h"

class CFont;
class CLabel;
class CPicIconList;
class CVylConfigure;

// State-image slots of the list.
inline constexpr int kThumbLibraryWaitingState = 2;
inline constexpr int kThumbLibraryUpState = 4;
inline constexpr int kThumbLibraryFolderState = 6;
inline constexpr int kThumbLibraryFirstThumbnail = 8;

struct ThumbLibraryLayout {
  int listId;
  const char16_t* listText;
  int counterId;
  int browserId;  // the button to the folder browser of every drive
  const int* images;  // the 8 state images, slot by slot
  int dateOrderId;
  int nameOrderId;
  int lowerFocusId;  // what Down reaches from the browser button (and Left or Right from the list)
  int titleImage;
  int titleText;
  ThumbnailMaker maker;
};

class CThumbLibraryPage : public CVylPage {
 public:
  CThumbLibraryPage(int pageId, CPageLinker* linker, const ThumbLibraryLayout& layout);
  ~CThumbLibraryPage() override;

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void ShowFolder(const CString& folder);
  void OpenSelected();
  void UpdatePageLabel();
  void ResyncFolder();
  void FollowNewFolderName();

  CPicIconList* GetList() const { return list_; }
  const CString& GetCurrentFolder() const { return currentFolder_; }
  const CString& GetRootFolder() const { return rootFolder_; }
  const CString& GetPatterns() const { return patterns_; }
  int GetSortOrder() const { return sortOrder_; }
  const RECT& GetListRect() const { return listRect_; }
  float GetIconScale() const { return iconScale_; }
  CThumbnailWorker& Worker() { return worker_; }
  const CFolderWatcher& Watcher() const { return watcher_; }
  HBITMAP GetFrameImage() const { return frame_.Get(); }

 protected:
  virtual void ReadRootFolder(CVylConfigure& store, CString* root) = 0;
  // The stored sort order (0 date, 1 name; false when none is stored) and its writing.
  virtual bool ReadSortOrder(CVylConfigure& store, DWORD* order) = 0;
  virtual void WriteSortOrder(CVylConfigure& store, DWORD order) = 0;
  virtual CString ListPatterns() = 0;
  // A file row was opened.
  virtual void OnFileChosen(const CFsBase& item) = 0;
  // The browser button: the folder browser of every drive.
  virtual void OpenBrowser() = 0;

 private:
  void StopWorkers();
  void StartWorker();
  // After a scroll or a move of the selection: the worker makes the thumbnails around what shows.
  void FollowShownRows();
  int InsertRow(int index, CFsBase* item);

  const ThumbLibraryLayout layout_;
  CPicIconList* list_ = nullptr;
  std::unique_ptr<CFont> listFont_;
  CLabel* counter_ = nullptr;
  CString rootFolder_;
  CString currentFolder_;
  CString patterns_;
  FsItemList items_;
  int sortOrder_ = 0;
  pic_pages::ThumbnailFrame frame_;
  std::mutex lock_;
  CThumbnailWorker worker_;
  CFolderWatcher watcher_;
  RECT listRect_{458, 300, 1249, 808};
  float iconScale_ = 1.0f;
};
