// CMusicFsPathPage (page 27): a folder browser on which the user marks audio files and folders
// and adds them to the music play list. A marked folder stands for every audio file below it.
#pragma once

#include "player/pages/media/fs_path.h"
#include "player/pages/media/music/music_marks.h"

class CPlayListInfo;

// State-image slots of the list beyond the base's.
inline constexpr int kMusicMarkedFileState = 16;
inline constexpr int kMusicMarkedFolderState = 18;
inline constexpr int kMusicMarksBelowState = 20;

inline constexpr int kMusicAddId = 3560;

class CMusicFsPathPage : public CFsPath {
 public:
  CMusicFsPathPage(int pageId, CPageLinker* linker);

  BOOL Activate() override;
  void Deactivate() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
  void OnCtrl(UINT id) override;
  void OnTimer(UINT_PTR) override {}

  void ShowFolder(const CString& path) override;
  void OnFileChosen(CFsBase* item) override;
  void OnListRightClick() override;
  void OnEntryAdded(int row, CFsBase* item) override;
  void OnEntryReplaced(int row, CFsBase* item) override;
  void OnEntryRemoved(int row) override;
  BOOL LoadListImages(CDC* dc) override;

  // The music player page's remembered folder, written on Add.
  void SetReturnFolder(CString* folder) { returnFolder_ = folder; }
  void ToggleMark();
  int IsMarkedFile(const CString& path) const { return marks_.FindFile(path); }
  int IsMarkedFolder(const CString& path) const { return marks_.FindFolder(path); }
  bool HasMarksBelow(const CString& path) const { return marks_.HasMarksBelow(path); }
  void RemoveMarksBelow(const CString& path) { marks_.RemoveMarksBelow(path); }
  void ExpandFolderMark();
  // Depth first: a folder's own files, then each sub-folder's, in listing order.
  void AppendFolderFiles(CPlayListInfo& list, const CString& folder);
  // Add (3560): the marks appended to "Playback.dat", then back to the page below.
  void AddMarked();

  const MusicMarks& Marks() const { return marks_; }
  bool IsWholeFolderMarked() const { return wholeFolder_; }

 private:
  int RowState(const CFsBase& item) const;
  void SetRowState(int row, int state);

  MusicMarks marks_;
  bool wholeFolder_ = false;
  CString* returnFolder_ = nullptr;
};
