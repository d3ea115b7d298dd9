#include "platform/dshow/avinput/av_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/win32/whole_file.h"

namespace {

constexpr int kBufferBytes = 64 * 1024;

// On the real clock, not the system's (possibly virtual) one: the deadline bounds real input and
// output, and a test moving its virtual time on must not cut a read short.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

thread_local const std::atomic<bool>* t_stop = nullptr;

}  // namespace

AvInput::StopScope::StopScope(const std::atomic<bool>* stop) : previous_(t_stop) { t_stop = stop; }

AvInput::StopScope::~StopScope() { t_stop = previous_; }

AvInput::AvInput() : stop_(t_stop) {}

AvInput::~AvInput() { Close(); }

void AvInput::Arm(uint32_t deadlineMs) { deadline_ = NowNs() + int64_t{deadlineMs} * 1000000; }

bool AvInput::Expired() const {
  return aborted_ || (stop_ != nullptr && stop_->load()) || NowNs() >= deadline_;
}

int AvInput::Interrupted(void* self) { return static_cast<AvInput*>(self)->Expired() ? 1 : 0; }

int AvInput::Read(void* self, uint8_t* buffer, int size) {
  auto* input = static_cast<AvInput*>(self);
  for (;;) {
    if (input->Expired()) return AVERROR_EXIT;
    const ssize_t got = ::read(input->fd_, buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t AvInput::Seek(void* self, int64_t offset, int whence) {
  auto* input = static_cast<AvInput*>(self);
  if (input->Expired()) return AVERROR_EXIT;
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(input->fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(input->fd_, static_cast<off_t>(offset), whence);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

int AvInput::Open(const std::string& path, uint32_t deadlineMs) {
  Close();
  aborted_ = false;
  Arm(deadlineMs);
  unsigned long long size = 0;
  int osError = 0;
  switch (OpenRegularFile(path, &fd_, &size, &osError)) {
    case WholeFileRead::ok: break;
    case WholeFileRead::missing: return AVERROR(ENOENT);
    case WholeFileRead::notRegular: return AVERROR(EINVAL);
    default: return AVERROR(osError != 0 ? osError : EIO);
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer != nullptr) io_ = avio_alloc_context(buffer, kBufferBytes, 0, this, Read, nullptr, Seek);
  if (io_ == nullptr) {
    av_free(buffer);
    Close();
    return AVERROR(ENOMEM);
  }
  format_ = avformat_alloc_context();
  if (format_ == nullptr) {
    Close();
    return AVERROR(ENOMEM);
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->interrupt_callback.callback = Interrupted;
  format_->interrupt_callback.opaque = this;
  // The name still gives the demultiplexers its extension as a hint; the bytes come from `io_`.
  const int opened = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (opened < 0) {
    format_ = nullptr;  // freed by the failed open
    Close();
    return Expired() ? AVERROR_EXIT : opened;
  }
  return 0;
}

void AvInput::Close() {
  if (format_ != nullptr) avformat_close_input(&format_);
  if (io_ != nullptr) {
    av_freep(&io_->buffer);  // a custom context keeps the buffer it last had, not always ours
    avio_context_free(&io_);
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}
