/*
 * Reads or opens a file only after its type has passed two checks, one on the path and one on the
 * open descriptor. ReadWholeRegularFile takes its descriptor and expected size from
 * OpenRegularFile, then fills a local buffer until read reports the end, so the caller's string
 * changes only on success. Refusals that come from no system call report an errno of 0. A
 * Descriptor owns the open file throughout, which closes it on each early return.
 */
#include "platform/win32/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Gives up ownership: the destructor then sees -1 and leaves the descriptor open for the caller.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

WholeFileRead failure(WholeFileRead kind, int error, int* osError) {
  if (osError) *osError = error;
  return kind;
}

}  // namespace

WholeFileRead OpenRegularFile(const std::string& path, int* fd, unsigned long long* size, int* osError) {
  *fd = -1;
  if (osError) *osError = 0;
  // Checked before the open, so a device is never opened at all; checked again on the open
  // descriptor, as the path may be replaced in between.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0)
    return failure(errno == ENOENT || errno == ENOTDIR ? WholeFileRead::missing : WholeFileRead::failed, errno,
                   osError);
  if (!S_ISREG(before.st_mode)) return failure(WholeFileRead::notRegular, 0, osError);
  // If a FIFO took the path's place after the first check, O_NONBLOCK lets the open return without
  // waiting for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0)
    return failure(errno == ENOENT ? WholeFileRead::missing : WholeFileRead::failed, errno, osError);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failure(WholeFileRead::failed, errno, osError);
  if (!S_ISREG(info.st_mode)) return failure(WholeFileRead::notRegular, 0, osError);
  *size = static_cast<unsigned long long>(info.st_size);
  *fd = file.release();
  return WholeFileRead::ok;
}

WholeFileRead ReadWholeRegularFile(const std::string& path, std::string& bytes, size_t maxBytes, int* osError) {
  int fd = -1;
  unsigned long long size = 0;
  const WholeFileRead opened = OpenRegularFile(path, &fd, &size, osError);
  if (opened != WholeFileRead::ok) return opened;
  const Descriptor file(fd);
  if (size > maxBytes) return failure(WholeFileRead::tooLarge, 0, osError);

  std::string data;
  // One byte past the size, so a file that grew shows at once without a second pass.
  data.resize(static_cast<size_t>(size) + 1);
  size_t done = 0;
  for (;;) {
    // A full buffer means the file grew. With a size of 100 and a limit of 150 the buffer goes
    // from 101 to 151 bytes, and filling that too is refused.
    if (done == data.size()) {
      if (data.size() > maxBytes) return failure(WholeFileRead::tooLarge, 0, osError);
      data.resize(std::min(maxBytes + 1, data.size() * 2));
    }
    const ssize_t n = ::read(file.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(WholeFileRead::failed, errno, osError);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done > maxBytes) return failure(WholeFileRead::tooLarge, 0, osError);
  data.resize(done);
  bytes = std::move(data);
  return WholeFileRead::ok;
}
