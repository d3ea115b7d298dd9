// The marks of the music folder page: files and folders in marking order, and the rule that a
// path lies below a folder only when it starts with the folder and a separator (so the marks of
// "Music2" are not below "Music").
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "player/pages/media/fs_listing.h"  // IsAtOrBelow

class MusicMarks {
 public:
  // Position in marking order, or -1.
  int FindFile(const CString& path) const;
  int FindFolder(const CString& path) const;
  void AddFile(const CString& path) { files_.push_back(path); }
  void AddFolder(const CString& path) { folders_.push_back(path); }
  void RemoveFile(int index);
  void RemoveFolder(int index);
  // Whether a marked file or folder lies below `folder` (or is it).
  bool HasMarksBelow(const CString& folder) const;
  void RemoveMarksBelow(const CString& folder);
  // A renamed folder: every mark at or below the old path follows it.
  void RenameFolder(const CString& oldPath, const CString& newPath);
  // A renamed file: its mark follows it.
  void RenameFile(const CString& oldPath, const CString& newPath);

  const std::vector<CString>& Files() const { return files_; }
  const std::vector<CString>& Folders() const { return folders_; }
  void Clear() {
    files_.clear();
    folders_.clear();
  }

 private:
  std::vector<CString> files_;
  std::vector<CString> folders_;
};
