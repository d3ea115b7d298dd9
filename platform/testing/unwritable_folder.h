// A folder nobody may write into, as a viewer meets one: root ignores file modes, so it gets a
// read-only bind mount in the calling thread's own mount namespace (threads started after inherit
// it; a test that dies leaves nothing mounted on the host); anyone else loses the write bits.
// Undone with the object.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class UnwritableFolder {
 public:
  explicit UnwritableFolder(const std::filesystem::path& folder) : folder_(folder) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      how_ = "a folder without write permission";
      return;
    }
    static const bool privateMounts =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!privateMounts || ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    mounted_ = true;
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return;
    how_ = "a read-only bind mount";
  }
  ~UnwritableFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  // How the folder was made unwritable; empty when it could not be (the test is skipped).
  const std::string& How() const { return how_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string how_;
};
