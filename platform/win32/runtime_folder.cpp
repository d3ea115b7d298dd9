/*
 * Picks the per-user runtime folder: the environment's choice if it passes the ownership and mode
 * checks, else a folder created under the registry store and put through the same ownership check.
 */
#include "platform/win32/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32/registry.h"

namespace {

// A real folder (not a link) owned by us.
bool IsOwnFolder(const std::string& path, struct stat& st) {
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Creates parents first: "/a/b" makes "/a", then "/a/b". EEXIST also covers a non-folder, which
// RuntimeFolder's later IsOwnFolder call rejects.
bool MakeFolders(const std::string& folder) {
  for (size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    const std::string partial = folder.substr(0, pos);
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) return true;
  }
}

}  // namespace

std::string RuntimeFolder() {
  struct stat st {};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (IsOwnFolder(runtime, st) && (st.st_mode & 077) == 0) return runtime;
  }
  const std::string folder = RegistryStoreFolder() + "/run";
  if (!MakeFolders(folder)) return {};
  if (!IsOwnFolder(folder, st)) {
    errno = EACCES;
    return {};
  }
  if ((st.st_mode & 07777) != 0700 && chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}
