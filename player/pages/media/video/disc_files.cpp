#include "player/pages/media/video/disc_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/dshow/videocd/video_cd_reader.h"
#include "platform/win32/runtime_folder.h"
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

// A folder only we can enter: made 0700 when absent. One that is a link, another's, or open to
// others is refused, never mended: whoever made it could have planted links in it.
bool PrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

// What is at a path of our folder: nothing, a plain file of ours (which we may replace), or
// something else (a link, a folder, another's file), which we leave alone.
enum class Entry { none, ownFile, other };
Entry EntryAt(const std::string& path, struct stat* info) {
  if (lstat(path.c_str(), info) != 0) return errno == ENOENT ? Entry::none : Entry::other;
  return S_ISREG(info->st_mode) && info->st_uid == geteuid() ? Entry::ownFile : Entry::other;
}

// The file name a track is copied to: the last component of the disc's own name (a directory
// record can hold any bytes), or empty when that is no usable name.
std::string TrackFileName(const std::string& name) {
  const std::string last = name.substr(name.rfind('/') + 1);
  if (last.empty() || last == "." || last == ".." || last.find('\0') != std::string::npos) return std::string();
  return last + ".mpg";
}

bool WriteAll(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Copies a track into `target` through a new file beside it, a few hundred sectors at a time (a
// Super Video CD track runs to hundreds of megabytes), and renames it into place.
bool CopyTrack(const VideoCdReader& reader, const VideoCdTrack& track, const std::string& target) {
  const std::string part = target + ".part";
  struct stat info {};
  const Entry leftover = EntryAt(part, &info);  // of a copy cut short
  if (leftover == Entry::other || (leftover == Entry::ownFile && unlink(part.c_str()) != 0)) return false;
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  constexpr uint32_t kChunkSectors = 256;  // 595 KB
  std::vector<uint8_t> data;
  bool copied = true;
  for (uint32_t done = 0; copied && done < track.sectors; done += kChunkSectors) {
    const VideoCdTrack piece{track.name, track.firstSector + done, std::min(kChunkSectors, track.sectors - done)};
    copied = reader.ReadTrack(piece, &data) && WriteAll(fd, data);
  }
  copied = close(fd) == 0 && copied;
  if (copied && rename(part.c_str(), target.c_str()) == 0) return true;
  unlink(part.c_str());
  return false;
}

// Never destroyed: a copy may still run while the program ends.
std::mutex& HookLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::function<void(const std::string&)>& Hook() {
  static auto* hook = new std::function<void(const std::string&)>;
  return *hook;
}

void BeforeCopy(const std::string& target) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard hold(HookLock());
    hook = Hook();
  }
  if (hook) hook(target);
}

// The tracks of a disc as files the file player opens: read once through the disc reader into
// "corvexa-discs" in this user's runtime folder (one folder per source, its time and its track
// layout, so another disc in the same drive is read again), in the disc's name order. A track
// whose copy cannot be made there safely is left out.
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
  const std::string runtime = RuntimeFolder();
  if (runtime.empty()) return;
  const std::string discs = runtime + "/corvexa-discs";
  const std::string folder = discs + "/" + std::to_string(std::hash<std::string>{}(layout));
  if (!PrivateFolder(discs) || !PrivateFolder(folder)) return;
  std::vector<std::string> used;
  for (const VideoCdTrack& track : reader.Tracks()) {
    const std::string name = TrackFileName(track.name);
    if (name.empty() || std::find(used.begin(), used.end(), name) != used.end()) continue;
    used.push_back(name);
    const std::string target = folder + "/" + name;
    struct stat info {};
    const Entry entry = EntryAt(target, &info);
    if (entry == Entry::other) continue;
    const bool copied = entry == Entry::ownFile && static_cast<uintmax_t>(info.st_size) == uintmax_t{track.sectors} * 2324u;
    if (!copied) BeforeCopy(target);
    if (!copied && !CopyTrack(reader, track, target)) continue;
    files.emplace_back(target.c_str());
  }
}

}  // namespace

void SetTrackCopyHook(std::function<void(const std::string& target)> hook) {
  std::lock_guard hold(HookLock());
  Hook() = std::move(hook);
}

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

bool DriveHoldsNoDisc(const CString& drive) {
  const std::string path = drive.ToUtf8();
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return true;
  if (S_ISDIR(info.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    bool empty = true;
    while (dirent* d = readdir(dir)) {
      const std::string name = d->d_name;
      if (name != "." && name != "..") empty = false;
    }
    closedir(dir);
    return empty;
  }
  if (!S_ISBLK(info.st_mode)) return false;
  // Non-blocking: an empty drive opens so, and is asked about its tray.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOMEDIUM || errno == ENXIO || errno == ENOENT;
  const int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  close(fd);
  return status == CDS_NO_DISC || status == CDS_TRAY_OPEN;
}
