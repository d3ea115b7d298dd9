// A folder that is a volume of its own, of a given size, as a nearly full disk looks to the code
// that writes there: a tmpfs mounted on it in the calling thread's own mount namespace (threads
// started after inherit it; a test that dies leaves nothing mounted on the host). A tmpfs takes
// memory only for what is written, so a volume of hundreds of megabytes costs nothing unwritten.
// Unmounted with the object.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

class SmallVolume {
 public:
  SmallVolume(const std::filesystem::path& folder, uint64_t bytes) : folder_(folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    static const bool privateMounts =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = privateMounts && ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  // False when no volume could be mounted (no right to): the test is skipped.
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};
