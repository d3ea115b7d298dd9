// Helpers of the guide and catalogue tests: hex fixtures, archives in memory, a time zone and a
// temporary folder for the test's lifetime.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/testing/hex_bytes.h"
#include "platform/testing/scoped_time_zone.h"

namespace epg_test {

inline std::vector<BYTE> StoreObject(const CObject* object) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar << object;
  ar.Close();
  return file.Data();
}

// Loads one object, which must be of class T; throws the archive's exceptions.
template <class T>
std::unique_ptr<T> LoadObject(const std::vector<BYTE>& bytes) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  std::unique_ptr<CObject> object(ar.ReadOwnedObject(nullptr));
  if (object && !dynamic_cast<T*>(object.get())) throw CArchiveException(CArchiveException::badClass);
  return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

inline std::vector<BYTE> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "epgtest-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  CString File(const char* name) const { return CString((path_ / name).string().c_str()); }

 private:
  std::filesystem::path path_;
};

// While it lives, every write of this process past `bytes` into a file fails (EFBIG), as on a
// full disk; reads are not affected. Only the soft limit is lowered, so it can be put back.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previousHandler_ = SIG_DFL;
};

// Names of the entries of a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace epg_test
