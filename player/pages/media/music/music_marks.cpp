/*
 * Keeps marked files and folders in two separate vectors, searched linearly by exact path. Edits
 * that concern a folder run over both vectors, since a marked folder's subfolders and files may
 * carry marks of their own. Erasing keeps the remaining marks in marking order but shifts later
 * positions, so an index must be looked up again after a removal.
 */
#include "player/pages/media/music/music_marks.h"

#include <algorithm>

namespace {

int Find(const std::vector<CString>& list, const CString& path) {
  const auto at = std::find(list.begin(), list.end(), path);
  return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

void Rewrite(std::vector<CString>& list, const CString& oldPath, const CString& newPath) {
  for (CString& path : list) {
    // With "Music" renamed to "Songs", "Music/a.mp3" keeps "/a.mp3" from offset 5; the folder's
    // own mark leaves an empty rest and becomes "Songs".
    if (IsAtOrBelow(path, oldPath)) path = newPath + path.Mid(oldPath.GetLength());
  }
}

}  // namespace

int MusicMarks::FindFile(const CString& path) const { return Find(files_, path); }
int MusicMarks::FindFolder(const CString& path) const { return Find(folders_, path); }

void MusicMarks::RemoveFile(int index) {
  // The bounds check makes the -1 of a failed FindFile a no-op.
  if (index >= 0 && index < static_cast<int>(files_.size())) files_.erase(files_.begin() + index);
}

void MusicMarks::RemoveFolder(int index) {
  if (index >= 0 && index < static_cast<int>(folders_.size())) folders_.erase(folders_.begin() + index);
}

bool MusicMarks::HasMarksBelow(const CString& folder) const {
  auto below = [&](const CString& path) { return IsAtOrBelow(path, folder); };
  return std::any_of(files_.begin(), files_.end(), below) || std::any_of(folders_.begin(), folders_.end(), below);
}

void MusicMarks::RemoveMarksBelow(const CString& folder) {
  auto below = [&](const CString& path) { return IsAtOrBelow(path, folder); };
  std::erase_if(files_, below);
  std::erase_if(folders_, below);
}

void MusicMarks::RenameFolder(const CString& oldPath, const CString& newPath) {
  Rewrite(files_, oldPath, newPath);
  Rewrite(folders_, oldPath, newPath);
}

void MusicMarks::RenameFile(const CString& oldPath, const CString& newPath) {
  const int at = FindFile(oldPath);
  if (at >= 0) files_[static_cast<size_t>(at)] = newPath;
}
