// CPicMainPage (page 28): the picture library. It browses the folders below the picture root
// ("PicPath"), shows the pictures of the current folder as thumbnails made by a worker, follows
// changes of the folder through its own watcher, and opens the slideshow on a picture. Control
// 3177 leads to the picture folder page (31) for any drive.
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

inline constexpr int kPicListId = 10006;
inline constexpr int kPicCounterId = 3543;
inline constexpr int kPicFolderPageId = 3177;
// State-image slots of the list.
inline constexpr int kPicPlaceholderState = 2;
inline constexpr int kPicUpState = 4;
inline constexpr int kPicFolderState = 6;
inline constexpr int kPicFirstThumbnail = 8;

class CPicMainPage : public CVylPage {
 public:
  CPicMainPage(int pageId, CPageLinker* linker);
  ~CPicMainPage() override;

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void ShowFolder(const CString& path);
  void OpenItem();
  void StartSlideshow(bool paused);
  void UpdateCounter();
  void ApplyFolderChange();
  void ApplyFolderRename();

  CPicIconList* GetList() const { return list_; }
  const CString& GetCurrentFolder() const { return currentFolder_; }
  const CString& GetPictureRoot() const { return pictureRoot_; }
  int GetSortOrder() const { return sortOrder_; }
  const RECT& GetListRect() const { return listRect_; }
  float GetThumbnailScale() const { return thumbnailScale_; }
  CThumbnailWorker& Worker() { return worker_; }
  const CFolderWatcher& Watcher() const { return watcher_; }
  HBITMAP GetThumbnailFrame() const { return frame_.Get(); }

 private:
  void StopWorkers();
  void StartWorker();
  int InsertRow(int index, CFsBase* item);

  CPicIconList* list_ = nullptr;
  std::unique_ptr<CFont> listFont_;
  CLabel* counter_ = nullptr;
  CString pictureRoot_;
  CString currentFolder_;
  FsItemList items_;
  int sortOrder_ = 0;
  pic_pages::ThumbnailFrame frame_;
  std::mutex lock_;
  CThumbnailWorker worker_{kPicPlaceholderState, kPicFirstThumbnail};
  CFolderWatcher watcher_;
  RECT listRect_{458, 300, 1249, 808};
  float thumbnailScale_ = 1.0f;
};
