#include "player/pages/media/video/disc_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "player/pages/media/fs_listing.h"

namespace {

bool SameNoCase(const std::string& a, const char* b) {
  const size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string LowerText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The visible entries of a folder that are folders (or files), by name without regard to case.
std::vector<std::string> Entries(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat info {};
    if (stat((folder + "/" + name).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode) == folders) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerText(a), lb = LowerText(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

// The sub-folder of `drive` named `name` in any case; empty when there is none.
std::string SubFolder(const CString& drive, const char* name) {
  const std::string root = drive.ToUtf8();
  if (root.empty()) return std::string();
  for (const std::string& entry : Entries(root, true)) {
    if (SameNoCase(entry, name)) return (root == "/" ? root : root + "/") + entry;
  }
  return std::string();
}

bool HasExtension(const std::string& name, const char* extension) {
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && SameNoCase(name.substr(dot + 1), extension);
}

void CollectTracks(const CString& drive, const char* folder, const char* extension, std::vector<CString>& files) {
  files.clear();
  const std::string tracks = SubFolder(drive, folder);
  if (tracks.empty()) return;
  for (const std::string& name : Entries(tracks, false)) {
    if (HasExtension(name, extension)) files.emplace_back((tracks + "/" + name).c_str());
  }
}

}  // namespace

bool IsVcdDisc(const CString& drive) { return !SubFolder(drive, "MPEGAV").empty(); }

bool IsSvcdDisc(const CString& drive) { return !SubFolder(drive, "MPEG2").empty(); }

void CollectVcdFiles(const CString& drive, std::vector<CString>& files) { CollectTracks(drive, "MPEGAV", "DAT", files); }

void CollectSvcdFiles(const CString& drive, std::vector<CString>& files) { CollectTracks(drive, "MPEG2", "MPG", files); }

CString FindIfoFile(const CString& folder) {
  const std::string path = folder.ToUtf8();
  if (path.empty()) return CString();
  for (const std::string& name : Entries(path, false)) {
    if (HasExtension(name, "ifo")) return JoinFsPath(folder, CString(name.c_str()));
  }
  return CString();
}

bool HasIfoFile(const CString& folder) { return !FindIfoFile(folder).IsEmpty(); }
