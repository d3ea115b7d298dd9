// AvInput: a media file opened for FFmpeg's demultiplexers so that what the file's name points at
// cannot hang the reader. A FIFO, a device (a link named like a song to /dev/zero) or a socket
// is refused before it is opened; a regular file is read through a descriptor this class opened,
// never by name inside FFmpeg, so a file swapped for a FIFO after the check cannot block either.
// Every blocking call runs under a deadline: the open, and each later read, seek or stream probe
// after Arm; past it FFmpeg's calls fail with AVERROR_EXIT. For the FFmpeg users of this layer
// only: the header names FFmpeg's context without its headers.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;

class AvInput {
 public:
  // The longest a single open, read, seek or probe may take: a file on a stalled share, or one
  // whose demultiplexer scans on without end, gives up instead of holding its caller (the
  // window's thread, for a play started there). The DVD helper's deadline.
  static constexpr uint32_t kDeadlineMs = 6000;

  AvInput();
  ~AvInput();
  AvInput(const AvInput&) = delete;
  AvInput& operator=(const AvInput&) = delete;

  // Opens `path` (UTF-8) and its container header within `deadlineMs`. 0 on success, else
  // FFmpeg's negative error: AVERROR(EINVAL) for anything but a regular file, AVERROR_EXIT when
  // the deadline passed. The deadline stays armed for the caller's stream probe.
  int Open(const std::string& path, uint32_t deadlineMs = kDeadlineMs);
  // Null until opened.
  AVFormatContext* Format() const { return format_; }
  // A fresh deadline for the blocking calls that follow.
  void Arm(uint32_t deadlineMs = kDeadlineMs);
  // Every call from now on, and the one running, fails at its next check (any thread).
  void Abort() { aborted_ = true; }
  void Close();

  // While one lives on a thread, every input that thread opens also gives up, as at a passed
  // deadline, once `stop` is set: a worker asked to end is not held for a whole deadline by the
  // file it was reading.
  class StopScope {
   public:
    explicit StopScope(const std::atomic<bool>* stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

   private:
    const std::atomic<bool>* previous_;
  };

 private:
  bool Expired() const;
  static int Interrupted(void* self);
  static int Read(void* self, uint8_t* buffer, int size);
  static int64_t Seek(void* self, int64_t offset, int whence);

  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  int fd_ = -1;
  std::atomic<int64_t> deadline_{0};  // steady-clock nanoseconds
  std::atomic<bool> aborted_{false};
  const std::atomic<bool>* stop_;  // the opening thread's stop scope's flag, or null
};

CORVEXA_EXPORT_END
