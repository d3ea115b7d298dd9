// CVideoMainPage (page 21): the video library. It browses the folders below the video folder
// ("VideoPath"), shows the video files with a still picture each, made by a worker through the
// media detector, follows changes of the folder through its own watcher and plays a file in the
// current video window before handing over to the playback page (22). Control 3173 leads to the
// video folder browser (24) for any drive.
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

inline constexpr int kVideoListId = 10002;
inline constexpr int kVideoCounterId = 3541;
inline constexpr int kVideoBrowserId = 3173;
inline constexpr int kVideoBrowserPage = 24;
// State-image slots of the list.
inline constexpr int kVideoWaitingState = 2;
inline constexpr int kVideoUpState = 4;
inline constexpr int kVideoFolderState = 6;
inline constexpr int kVideoFirstPicture = 8;

class CVideoMainPage : public CVylPage {
 public:
  CVideoMainPage(int pageId, CPageLinker* linker);
  ~CVideoMainPage() override;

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
  void PlaySelected();
  void UpdatePageLabel();
  void ResyncFolder();
  void FollowNewFolderName();

  CPicIconList* GetList() const { return list_; }
  const CString& GetCurrentFolder() const { return currentFolder_; }
  const CString& GetVideoFolder() const { return videoFolder_; }
  const CString& GetPatterns() const { return patterns_; }
  int GetSortOrder() const { return sortOrder_; }
  const RECT& GetListRect() const { return listRect_; }
  float GetIconScale() const { return iconScale_; }
  CThumbnailWorker& Worker() { return worker_; }
  const CFolderWatcher& Watcher() const { return watcher_; }
  HBITMAP GetFrameImage() const { return frame_.Get(); }

 private:
  void StopWorkers();
  void StartWorker();
  int InsertRow(int index, CFsBase* item);

  CPicIconList* list_ = nullptr;
  std::unique_ptr<CFont> listFont_;
  CLabel* counter_ = nullptr;
  CString videoFolder_;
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
