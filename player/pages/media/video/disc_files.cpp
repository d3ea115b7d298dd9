#include "player/pages/media/video/disc_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/dshow/videocd/video_cd_reader.h"
#include "platform/win32/volume.h"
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

namespace {

// Where a drive's disc is read through the disc reader: a drive that is no folder (a .cue/.bin
// image of a virtual drive, or a device node), or the node an optical disc is mounted from, since
// a Video CD's tracks lie in mode-2 form-2 sectors that the kernel's ISO file system does not
// deliver whole. Empty for a folder of any other drive.
std::string RawSource(const CString& drive) {
  const std::string path = drive.ToUtf8();
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::string();
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return path;
  return S_ISDIR(info.st_mode) ? OpticalMountSource(path) : std::string();
}

// The disc's kind through the reader; false when the reader cannot open it (a mounted disc is
// then listed as its folder shows it).
bool RawDiscKind(const CString& drive, std::string* kind) {
  const std::string source = RawSource(drive);
  VideoCdReader reader;
  if (source.empty() || !reader.Open(source)) return false;
  *kind = reader.Kind();
  return true;
}

// The tracks of a disc as files the file player opens: read once through the disc reader into a
// folder of this user's below the temporary folder (one per source, its time and its track
// layout, so another disc in the same drive is read again), each written beside its place and
// renamed into it, in the disc's name order.
void ExtractTracks(const CString& drive, const char* kind, std::vector<CString>& files) {
  files.clear();
  VideoCdReader reader;
  const std::string source = RawSource(drive);
  if (source.empty() || !reader.Open(source) || reader.Kind() != kind) return;
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(source, ec).time_since_epoch().count();
  std::string layout = source + "|" + std::to_string(stamp);
  for (const VideoCdTrack& track : reader.Tracks()) {
    layout += "|" + track.name + "@" + std::to_string(track.firstSector) + "+" + std::to_string(track.sectors);
  }
  const std::string key = std::to_string(std::hash<std::string>{}(layout));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(ec) / ("corvexa-discs-" + std::to_string(getuid())) / key;
  std::filesystem::create_directories(folder, ec);
  for (const VideoCdTrack& track : reader.Tracks()) {
    const std::filesystem::path target = folder / (track.name + ".mpg");
    const uintmax_t size = static_cast<uintmax_t>(track.sectors) * 2324u;
    if (std::filesystem::file_size(target, ec) != size || ec) {
      std::vector<uint8_t> data;
      if (!reader.ReadTrack(track, &data)) continue;
      const std::filesystem::path part = target.string() + ".part";
      {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) continue;
      }
      std::filesystem::rename(part, target, ec);
      if (ec) continue;
    }
    files.emplace_back(target.string().c_str());
  }
}

}  // namespace

bool IsVcdDisc(const CString& drive) {
  std::string kind;
  return RawDiscKind(drive, &kind) ? kind == "MPEGAV" : !SubFolder(drive, "MPEGAV").empty();
}

bool IsSvcdDisc(const CString& drive) {
  std::string kind;
  return RawDiscKind(drive, &kind) ? kind == "MPEG2" : !SubFolder(drive, "MPEG2").empty();
}

void CollectVcdFiles(const CString& drive, std::vector<CString>& files) {
  std::string kind;
  if (RawDiscKind(drive, &kind)) return ExtractTracks(drive, "MPEGAV", files);
  CollectTracks(drive, "MPEGAV", "DAT", files);
}

void CollectSvcdFiles(const CString& drive, std::vector<CString>& files) {
  std::string kind;
  if (RawDiscKind(drive, &kind)) return ExtractTracks(drive, "MPEG2", files);
  CollectTracks(drive, "MPEG2", "MPG", files);
}

CString FindIfoFile(const CString& folder) {
  const std::string path = folder.ToUtf8();
  if (path.empty()) return CString();
  for (const std::string& name : Entries(path, false)) {
    if (HasExtension(name, "ifo")) return JoinFsPath(folder, CString(name.c_str()));
  }
  return CString();
}

bool HasIfoFile(const CString& folder) { return !FindIfoFile(folder).IsEmpty(); }
