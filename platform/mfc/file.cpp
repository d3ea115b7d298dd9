/*
 * Provides one file interface twice: over a POSIX descriptor and over a growable byte vector. In
 * the descriptor version fd_ alone tells whether a file is open, with -1 meaning closed, and path_
 * supplies the name for errors raised through ThrowErrno. Reads and writes loop until the whole
 * count has moved, the data ends or a call fails. The memory version never touches the descriptor
 * and keeps its own position, which may lie past the end of its data.
 */
#include "platform/mfc/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win32/file.h"

namespace {

int OpenFlagsToPosix(UINT flags) {
  int posix = O_CLOEXEC;
  // The access mode is a two-bit number, not a set of flags: modeRead is 0 and cannot be tested as
  // a bit. The value 3 falls to read-only as well.
  switch (flags & 3) {
    case CFile::modeWrite: posix |= O_WRONLY; break;
    case CFile::modeReadWrite: posix |= O_RDWR; break;
    default: posix |= O_RDONLY; break;
  }
  // modeNoTruncate matters only together with modeCreate. For example, 0x1001 opens for writing,
  // creates the file when missing and empties it otherwise; 0x3001 keeps the contents.
  if (flags & CFile::modeCreate) {
    posix |= O_CREAT;
    if (!(flags & CFile::modeNoTruncate)) posix |= O_TRUNC;
  }
  return posix;
}

}  // namespace

CFile::CFile(const WCHAR* fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

// A destructor must not throw, so an error from closing is lost here. Call Close first when that
// error matters.
CFile::~CFile() { Abort(); }

BOOL CFile::Open(const WCHAR* fileName, UINT openFlags, CFileException* error) {
  // The old descriptor goes before the new name is tried, so a failed open leaves the object
  // closed, with path_ naming the file that failed.
  Abort();
  path_ = fileName;
  int fd = ::open(NativePath(path_.str()).c_str(), OpenFlagsToPosix(openFlags), 0666);
  if (fd < 0) {
    // Copied at once, because building the exception can run library calls that change errno.
    int saved = errno;
    if (error) *error = CFileException(CFileException::OsErrorToException(saved), saved, path_);
    return FALSE;
  }
  fd_ = fd;
  return TRUE;
}

void CFile::ThrowErrno(int error) const {
  throw CFileException(CFileException::OsErrorToException(error), error, path_);
}

UINT CFile::Read(void* buffer, UINT count) {
  if (fd_ < 0) ThrowErrno(EBADF);
  UINT done = 0;
  while (done < count) {
    // A read may deliver less than asked: after 4 of 10 bytes, the next call asks for 6 at offset
    // 4. An interrupted call moved nothing and is repeated.
    ssize_t n = ::read(fd_, static_cast<BYTE*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (fd_ < 0) ThrowErrno(EBADF);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const BYTE*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // A call that writes nothing while bytes remain would keep the loop going forever, so it is
    // reported as a full disk.
    if (n == 0) ThrowErrno(ENOSPC);
    done += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (fd_ < 0) ThrowErrno(EBADF);
  // A start value other than current or end counts from the beginning.
  int whence = from == end ? SEEK_END : (from == current ? SEEK_CUR : SEEK_SET);
  off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetPosition() const {
  if (fd_ < 0) ThrowErrno(EBADF);
  // Moving by 0 from the current place reports the position without changing it.
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const {
  if (fd_ < 0) ThrowErrno(EBADF);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(info.st_size);
}

void CFile::SetLength(ULONGLONG length) {
  if (fd_ < 0) ThrowErrno(EBADF);
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) ThrowErrno(errno);
}

void CFile::Flush() {
  if (fd_ < 0) return;
  // fsync gives EINVAL for descriptors that cannot be synchronised, such as pipes; that is not
  // treated as a failure.
  if (::fsync(fd_) != 0 && errno != EINVAL) ThrowErrno(errno);
}

void CFile::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before the close, so that if the close throws, the destructor does not close the same
  // number again, which could by then belong to another file.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

CString CFile::GetFileName() const {
  // Either separator ends the folder part: in "dir/a.txt" it is found at 3 and the name starts at
  // 4. Without a separator the whole path is the name.
  const size_t slash = path_.str().find_last_of(u"/\\");
  return slash == std::u16string::npos ? path_ : path_.Mid(static_cast<int>(slash) + 1);
}

void CFile::Remove(const WCHAR* fileName) {
  CString path(fileName);
  if (::unlink(NativePath(path.str()).c_str()) != 0) {
    int error = errno;
    throw CFileException(CFileException::OsErrorToException(error), error, path);
  }
}

void CFile::Rename(const WCHAR* oldName, const WCHAR* newName) {
  CString from(oldName);
  CString to(newName);
  // The exception carries the old name, even when the new one caused the failure.
  if (::rename(NativePath(from.str()).c_str(), NativePath(to.str()).c_str()) != 0) {
    int error = errno;
    throw CFileException(CFileException::OsErrorToException(error), error, from);
  }
}

BOOL CMemFile::Open(const WCHAR*, UINT, CFileException* error) {
  // A memory file has no name to open.
  if (error) *error = CFileException(CFileException::genericException);
  return FALSE;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  // Seek can leave the position past the end, where the unsigned subtraction would wrap to a huge
  // size; such a read returns 0 instead.
  size_t available = position_ < data_.size() ? data_.size() - position_ : 0;
  size_t n = std::min<size_t>(count, available);
  if (n > 0) memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  // Without this, writing nothing at a position past the end would still grow the data.
  if (count == 0) return;
  // Growth fills a gap with zeros: with 4 bytes and position 6, writing 2 gives 8 bytes, of which
  // the fifth and sixth are 0.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  memcpy(data_.data() + position_, buffer, count);
  position_ += count;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == end ? static_cast<LONGLONG>(data_.size())
                              : (from == current ? static_cast<LONGLONG>(position_) : 0);
  // Only a target before the start is refused. With 10 bytes, -3 from the end gives 7, and +5 from
  // the end gives 15 without growing the data.
  if (base + offset < 0) throw CFileException(CFileException::badSeek, EINVAL);
  position_ = static_cast<size_t>(base + offset);
  return position_;
}

void CMemFile::SetLength(ULONGLONG length) {
  data_.resize(static_cast<size_t>(length));
  // Shrinking pulls the position back to the new end, unlike CFile::SetLength, which leaves the
  // descriptor's position alone.
  if (position_ > data_.size()) position_ = data_.size();
}
