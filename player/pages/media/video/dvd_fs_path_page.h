// CDvdFsPathPage (page 81): a folder browser that shows folders only, by name, and enables its
// play button while the shown folder holds an .ifo file; play hands the folder to the disc page.
#pragma once

#include "player/pages/media/fs_path.h"

inline constexpr int kDvdPlayFolderId = 3686;
inline constexpr int kDvdFolderPage = 81;
inline constexpr int kDvdDrivesId = 3562;

class CDvdFsPathPage : public CFsPath {
 public:
  CDvdFsPathPage(int pageId, CPageLinker* linker);

  void ShowFolder(const CString& path) override;
  void OnFileChosen(CFsBase*) override {}
  void OnEntryAdded(int row, CFsBase* item) override;
  void OnEntryReplaced(int row, CFsBase* item) override;
  void OnEntryRemoved(int row) override;
  BOOL LoadListImages(CDC* dc) override;
  void OnCtrl(UINT id) override;
  // The arrows take the focus into the folder list from the buttons and out of it to Play, so the
  // page serves the remote's keys alone.
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  bool IsPlayEnabled() const;
};
