#include "graph/core/record_volume.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <atomic>

namespace {

// The folder a file would be written to (the path itself when it names a folder).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string StatfsFileSystem(const std::string& path) {
  struct statfs info {};
  if (::statfs(FolderOf(path).c_str(), &info) != 0) return {};
  // vfat and msdos share the magic number.
  return info.f_type == MSDOS_SUPER_MAGIC ? "FAT32" : "NTFS";
}

std::atomic<VolumeFileSystemReader> g_reader{nullptr};

}  // namespace

void SetVolumeFileSystemReader(VolumeFileSystemReader reader) { g_reader = reader; }

std::string ReadVolumeFileSystem(const std::string& path) {
  VolumeFileSystemReader reader = g_reader.load();
  return reader ? reader(path) : StatfsFileSystem(path);
}

DWORD FileSystemLimitMB(const std::string& fileSystem) {
  if (fileSystem == "FAT") return 1996;
  if (fileSystem == "NTFS") return 0x3FFFFF;
  return 4044;
}

bool ReadVolumeFreeBytes(const std::string& path, ULONGLONG* bytes) {
  struct statvfs info {};
  if (!bytes || ::statvfs(FolderOf(path).c_str(), &info) != 0) return false;
  *bytes = static_cast<ULONGLONG>(info.f_bavail) * info.f_frsize;
  return true;
}
