#include "platform/win32/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/runtime_folder.h"
#include "platform/win32/thread.h"
#include "platform/win32/utf.h"

namespace {

class Mutex;

// The mutexes a thread owns, so that its end can mark them abandoned, as Windows does.
struct OwnedMutexes {
  DWORD threadId = GetCurrentThreadId();
  std::vector<std::weak_ptr<Mutex>> mutexes;
  ~OwnedMutexes();
};

OwnedMutexes& OwnedByThisThread() {
  thread_local OwnedMutexes owned;
  return owned;
}

// Ownership within this process: recursive; a thread that ends owning it leaves it abandoned.
// Every member runs under KernelLock().
class Mutex : public win32::KernelObject, public std::enable_shared_from_this<Mutex> {
 public:
  bool Ready(DWORD threadId) override { return owner_ == 0 || owner_ == threadId; }
  bool Take(DWORD threadId) override {
    if (owner_ == threadId) {
      ++recursion_;
      return false;
    }
    owner_ = threadId;
    recursion_ = 1;
    OwnedByThisThread().mutexes.push_back(weak_from_this());
    const bool abandoned = abandoned_;
    abandoned_ = false;
    return abandoned;
  }
  // Returns false when the thread does not own it.
  virtual bool Release(DWORD threadId) {
    if (owner_ != threadId || recursion_ == 0) return false;
    if (--recursion_ == 0) {
      owner_ = 0;
      auto& owned = OwnedByThisThread().mutexes;
      std::erase_if(owned, [this](const std::weak_ptr<Mutex>& m) {
        auto locked = m.lock();
        return !locked || locked.get() == this;
      });
    }
    return true;
  }
  virtual void OwnerEnded(DWORD threadId) {
    if (owner_ != threadId) return;
    owner_ = 0;
    recursion_ = 0;
    abandoned_ = true;
  }

 protected:
  DWORD owner_ = 0;
  DWORD recursion_ = 0;
  bool abandoned_ = false;
};

OwnedMutexes::~OwnedMutexes() {
  if (mutexes.empty()) return;
  std::lock_guard<std::mutex> lock(win32::KernelLock());
  for (auto& weak : mutexes) {
    if (auto mutex = weak.lock()) {
      mutex->OwnerEnded(threadId);
      mutex->WakeWaiters();
    }
  }
}

constexpr char kHeldMarker[] = "held";
// Markers are written over the start of the file at one fixed width and the file is never
// truncated: whatever follows them is never read.
constexpr size_t kMarkerWidth = 32;

// Shared across processes: `lockFd_` is flock()ed exclusively while some thread here owns it and
// holds a "held" marker meanwhile; `usersFd_` is flock()ed shared while the object is open, so a
// new opener can tell whether another process has it.
class NamedMutex : public Mutex {
 public:
  NamedMutex(int lockFd, int usersFd) : lockFd_(lockFd), usersFd_(usersFd) {}
  ~NamedMutex() override {
    // Closing while owned leaves the "held" marker: the next owner sees an abandoned mutex.
    close(lockFd_);
    close(usersFd_);
  }

  bool NeedsPolling() override { return true; }

  bool Ready(DWORD threadId) override {
    if (!Mutex::Ready(threadId)) return false;
    if (fileLocked_) return true;
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;
    fileLocked_ = true;
    return true;
  }

  bool Take(DWORD threadId) override {
    const bool sameOwner = owner_ == threadId;
    bool abandoned = Mutex::Take(threadId);
    if (sameOwner) return false;
    if (!abandoned) {
      char marker[sizeof(kHeldMarker)] = {};
      abandoned = pread(lockFd_, marker, sizeof(kHeldMarker) - 1, 0) == sizeof(kHeldMarker) - 1 &&
                  std::memcmp(marker, kHeldMarker, sizeof(kHeldMarker) - 1) == 0;
    }
    WriteMarker("held " + std::to_string(getpid()));
    return abandoned;
  }

  void Untake(DWORD) override {
    if (owner_ == 0 && fileLocked_) {
      flock(lockFd_, LOCK_UN);
      fileLocked_ = false;
    }
  }

  // The file lock goes with the thread, marker left "held", so any next owner, here or in
  // another process, learns the mutex was abandoned.
  void OwnerEnded(DWORD threadId) override {
    if (owner_ != threadId) return;
    Mutex::OwnerEnded(threadId);
    abandoned_ = false;  // the marker in the file tells, whichever process takes it next
    flock(lockFd_, LOCK_UN);
    fileLocked_ = false;
  }

  bool Release(DWORD threadId) override {
    if (!Mutex::Release(threadId)) return false;
    if (owner_ == 0) {
      WriteMarker("free");
      flock(lockFd_, LOCK_UN);
      fileLocked_ = false;
    }
    return true;
  }

 private:
  void WriteMarker(std::string text) {
    text.resize(kMarkerWidth - 1, ' ');
    text += '\n';
    [[maybe_unused]] ssize_t written = pwrite(lockFd_, text.data(), text.size(), 0);
  }

  int lockFd_;
  int usersFd_;
  bool fileLocked_ = false;
};

DWORD ErrnoToError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:  // a link where the lock file belongs
      return ERROR_ACCESS_DENIED;
    case ENOENT:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return ERROR_INVALID_NAME;
  }
}

// Opens (or makes) one of the mutex's files: never through a link, and only a plain file of ours,
// so nobody else can make us write into their files or hold the mutex through a file of theirs.
int OpenLockFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace

std::string NamedMutexPath(std::u16string_view name) {
  for (std::u16string_view prefix : {u"Global\\", u"Local\\"}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  // Names are case-sensitive, so encode rather than fold: distinct names stay distinct files.
  std::string encoded;
  for (unsigned char c : Utf16ToUtf8(name)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      encoded += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  if (encoded.size() > 180) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a keeps long names unique within NAME_MAX
    for (unsigned char c : encoded) hash = (hash ^ c) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    encoded = encoded.substr(0, 160) + suffix;
  }
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/corvexa-mutex-" + encoded;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  const DWORD threadId = GetCurrentThreadId();
  std::shared_ptr<Mutex> mutex;
  bool existed = false;
  {
    std::lock_guard<std::mutex> lock(win32::KernelLock());
    if (name == nullptr || *name == 0) {
      mutex = std::make_shared<Mutex>();
    } else {
      const std::u16string key(name);
      if (auto found = win32::FindNamedObject(key)) {
        mutex = std::dynamic_pointer_cast<NamedMutex>(found);
        if (!mutex) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        existed = true;
      } else {
        const std::string path = NamedMutexPath(key);
        if (path.empty()) {
          SetLastError(ErrnoToError(errno));
          return nullptr;
        }
        const int lockFd = OpenLockFile(path);
        if (lockFd < 0) {
          SetLastError(ErrnoToError(errno));
          return nullptr;
        }
        const int usersFd = OpenLockFile(path + ".users");
        if (usersFd < 0) {
          const int error = errno;
          close(lockFd);
          SetLastError(ErrnoToError(error));
          return nullptr;
        }
        // An exclusive lock on the users file succeeds only when no other process has it open.
        existed = flock(usersFd, LOCK_EX | LOCK_NB) != 0;
        flock(usersFd, LOCK_SH);
        mutex = std::make_shared<NamedMutex>(lockFd, usersFd);
        win32::RegisterNamedObject(key, mutex);
      }
    }
    // As on Windows: initial ownership is requested only by the creator, and never blocks.
    if (initialOwner && !existed) {
      if (mutex->Ready(threadId)) {
        mutex->Take(threadId);
      } else {
        mutex->Untake(threadId);
      }
    }
  }
  HANDLE handle = win32::AddHandle(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = win32::LookupHandleAs<Mutex>(handle);
  if (!mutex) return FALSE;
  std::lock_guard<std::mutex> lock(win32::KernelLock());
  if (!mutex->Release(GetCurrentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  mutex->WakeWaiters();
  return TRUE;
}
