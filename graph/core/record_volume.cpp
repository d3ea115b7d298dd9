/*
 * Answers questions about a record file's volume by asking about the file's folder, so the file
 * itself need not exist yet. The file-system name can come from a replaceable reader; the free
 * space always comes from the platform.
 */
#include "graph/core/record_volume.h"

#include <atomic>

#include "platform/win32/file.h"

namespace {

// The folder a file would be written to.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  if (slash == std::u16string::npos) return u".";
  // For "/clip.mp4" the part before the slash is empty, so the root is named explicitly.
  return slash == 0 ? u"/" : path.substr(0, slash);
}

VolumeFileSystem PlatformFileSystem(const std::u16string& path) {
  std::u16string name = FileSystemNameOf(FolderOf(path).c_str());
  if (name.empty()) return std::nullopt;
  return name;
}

std::atomic<VolumeFileSystemReader> g_reader{nullptr};

}  // namespace

void SetVolumeFileSystemReader(VolumeFileSystemReader reader) { g_reader = reader; }

VolumeFileSystem ReadVolumeFileSystem(const std::u16string& path) {
  // Loaded once, so the pointer tested is the pointer called even if another thread replaces it.
  VolumeFileSystemReader reader = g_reader.load();
  return reader ? reader(path) : PlatformFileSystem(path);
}

bool ReadVolumeFreeBytes(const std::u16string& path, ULONGLONG* bytes) {
  ULARGE_INTEGER available{};
  if (!bytes || !GetDiskFreeSpaceExW(FolderOf(path).c_str(), &available, nullptr, nullptr)) return false;
  *bytes = available.QuadPart;
  return true;
}
