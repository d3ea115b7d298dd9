// CDvdFsPathPage (page 81): a folder browser that shows folders only, by name, and enables its
// play button while the shown folder holds an .ifo file; play hands the folder to the disc page.
#pragma once

#include "player/pages/media/fs_path.h"

inline constexpr int kDvdPlayFolderId = 3686;
inline constexpr int kDvdFolderPage = 81;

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

  bool IsPlayEnabled() const;
};
