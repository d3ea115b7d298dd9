// The folder and file choosers: CFolderPage (page 59) lets the user browse to a folder and take
// it with OK; CImportFilePage (page 78) lists folders and files of its patterns (".SDX" by
// default) and returns a clicked file at once. Each writes its answer into the caller's text.
#pragma once

#include "player/pages/media/fs_path.h"

inline constexpr int kChooserOkId = 3560;
inline constexpr int kChooserCancelId = 3561;
inline constexpr int kChooserDrivesId = 3562;

class CFolderPage : public CFsPath {
 public:
  CFolderPage(int pageId, CPageLinker* linker);

  void SetResultTarget(CString* target, int mode);

  void ShowFolder(const CString& path) override;
  void OnFileChosen(CFsBase*) override {}
  void OnEntryAdded(int row, CFsBase* item) override;
  void OnEntryReplaced(int row, CFsBase* item) override;
  void OnEntryRemoved(int row) override;
  BOOL LoadListImages(CDC* dc) override;
  void ShowDrives() override;
  BOOL Activate() override;
  void OnCtrl(UINT id) override;

 private:
  CString* target_ = nullptr;
  int mode_ = 1;
};

class CImportFilePage : public CFsPath {
 public:
  CImportFilePage(int pageId, CPageLinker* linker);

  void SetResultTarget(CString* target, int mode);
  // Appends "|" and the text; the next deactivation restores "#.SDX".
  void AppendPattern(const CString& pattern);
  const CString& GetPatterns() const { return patterns_; }

  void ShowFolder(const CString& path) override;
  void OnFileChosen(CFsBase*) override {}
  void OnEntryAdded(int row, CFsBase* item) override;
  void OnEntryReplaced(int row, CFsBase* item) override;
  void OnEntryRemoved(int row) override;
  BOOL LoadListImages(CDC* dc) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  CString* target_ = nullptr;
  int mode_ = 1;
};
