// V4l2Kernel: the one seam between the analog back end and a video4linux device (libv4l2 in
// production, so every driver's pixel formats reach us converted); tests install a fake that
// records the calls and plays a device.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

class V4l2Kernel {
 public:
  virtual ~V4l2Kernel() = default;
  // A descriptor, or -errno.
  virtual int Open(const std::string& path) = 0;
  virtual void Close(int fd) = 0;
  // 0, or -errno (ENODEV when the device has gone).
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Map(int fd, size_t length, int64_t offset) = 0;  // null on failure
  virtual void Unmap(void* address, size_t length) = 0;
  // 1 when a buffer is ready, 0 on time-out, -errno on failure.
  virtual int WaitReadable(int fd, int timeoutMs) = 0;
  // Bytes read without waiting (a radio node's RDS blocks), or -errno (-EAGAIN: none yet).
  virtual int Read(int /*fd*/, void* /*buffer*/, size_t /*size*/) { return -ENOSYS; }
};

// libv4l2's device calls.
V4l2Kernel& LibV4l2Kernel();
// The installed kernel (a fake in tests), else libv4l2's.
V4l2Kernel& SystemV4l2Kernel();
void InstallV4l2Kernel(V4l2Kernel* kernel);

CORVEXA_EXPORT_END
