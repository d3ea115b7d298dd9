/*
 * Adapts libv4l2 to the convention of V4l2Kernel, where a failure comes back as a negative errno
 * instead of -1, and decides which kernel device code works with. SystemV4l2Kernel gives the
 * installed kernel if there is one, otherwise a single libv4l2 object made on first use.
 */
#include "platform/analog/v4l2_kernel.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <poll.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>

namespace {

class LibV4l2 : public V4l2Kernel {
 public:
  int Open(const std::string& path) override {
    const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
  }
  void Close(int fd) override { v4l2_close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int result;
    // A signal can interrupt the call before it has done its work, so it is repeated rather than
    // reported.
    do {
      result = v4l2_ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? -errno : 0;
  }
  void* Map(int fd, size_t length, int64_t offset) override {
    void* address = v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return address == MAP_FAILED ? nullptr : address;
  }
  void Unmap(void* address, size_t length) override { v4l2_munmap(address, length); }
  int Read(int fd, void* buffer, size_t size) override {
    ssize_t n;
    do {
      n = v4l2_read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : static_cast<int>(n);
  }
  int WaitReadable(int fd, int timeoutMs) override {
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, timeoutMs);
    if (n < 0) return -errno;
    // An error flag beside POLLIN still counts as readable; only an error with nothing to read
    // means the device is gone.
    if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) return -ENODEV;
    return n > 0 ? 1 : 0;
  }
};

}  // namespace

V4l2Kernel& LibV4l2Kernel() {
  static LibV4l2 kernel;
  return kernel;
}

namespace {
std::atomic<V4l2Kernel*> g_installed{nullptr};
}  // namespace

V4l2Kernel& SystemV4l2Kernel() {
  if (V4l2Kernel* installed = g_installed.load()) return *installed;
  return LibV4l2Kernel();
}

// The pointer is not owned: the kernel must outlive its installation. Null goes back to libv4l2.
void InstallV4l2Kernel(V4l2Kernel* kernel) { g_installed = kernel; }
