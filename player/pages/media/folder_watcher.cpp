#include "player/pages/media/folder_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/user/message.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"

namespace {

constexpr DWORD kWaitMs = 500;
// How often a wait looks at the notification queue in real time; the wait itself is on the clock.
constexpr uint32_t kQueuePollMs = 20;

std::atomic<LPARAM> g_generation{0};

void LogWatchFailureOnce(const std::string& folder, int error) {
  static std::atomic<bool> logged{false};
  if (logged.exchange(true)) return;
  const std::string text = "CFsPath: cannot watch " + folder + " (" + std::strerror(error) + "); the page shows no changes\n";
  OutputDebugStringA(text.c_str());
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// Splits "/a/b/c" into "/a/b" and "c"; the root has no parent.
bool SplitParent(const std::string& folder, std::string* parent, std::string* name) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  if (slash == std::string::npos || trimmed == "/") return false;
  *parent = slash == 0 ? "/" : trimmed.substr(0, slash);
  *name = trimmed.substr(slash + 1);
  return true;
}

}  // namespace

CFolderWatcher::CFolderWatcher() : wake_(std::make_unique<ClockCondition>()) {}

CFolderWatcher::~CFolderWatcher() { Stop(); }

void CFolderWatcher::Start(const std::string& folder, HWND window) {
  Stop();
  stop_ = false;
  generation_ = ++g_generation;
  // The watches are set up before Start returns, so no change after it is missed.
  Watches watches;
  watches.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watches.fd < 0) {
    watching_ = false;
    LogWatchFailureOnce(folder, errno);
    return;
  }
  // The folder's own names, and its own move or removal.
  watches.folder = inotify_add_watch(watches.fd, folder.c_str(),
                                     IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF |
                                         IN_DELETE_SELF | IN_ONLYDIR);
  if (watches.folder < 0) {
    watching_ = false;
    LogWatchFailureOnce(folder, errno);
    ::close(watches.fd);
    return;
  }
  watching_ = true;
  // The parent's names give the name the shown folder moved to; a parent that cannot be
  // watched only loses the following of a rename.
  watches.parent = SplitParent(folder, &watches.parentPath, &watches.name)
                       ? inotify_add_watch(watches.fd, watches.parentPath.c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR)
                       : -1;
  thread_ = std::thread(&CFolderWatcher::Run, this, watches, window, generation_);
}

void CFolderWatcher::Stop() {
  {
    std::lock_guard lock(wake_->Mutex());
    stop_ = true;
  }
  wake_->NotifyAll();
  if (thread_.joinable()) thread_.join();
}

std::string CFolderWatcher::NewPath() const {
  std::lock_guard lock(pathLock_);
  return newPath_;
}

void CFolderWatcher::Run(Watches watches, HWND window, LPARAM generation) {
  const int fd = watches.fd;
  const int folderWatch = watches.folder;
  const int parentWatch = watches.parent;
  const std::string parent = watches.parentPath;
  std::string name = watches.name;

  std::map<uint32_t, bool> ownCookies;  // cookies of the parent's moves away of the shown name
  std::string movedTo;                   // the name the parent's paired event gave
  bool selfMoved = false;
  std::vector<char> buffer(64 * 1024);
  while (!stop_) {
    {
      std::unique_lock lock(wake_->Mutex());
      wake_->WaitUntil(lock, ClockDeadline(kWaitMs), [&] { return stop_.load() || Readable(fd); }, kQueuePollMs);
    }
    if (stop_) break;
    bool entriesChanged = false;
    bool removed = false;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string entry = event->len > 0 ? std::string(event->name) : std::string();
        if (event->wd == folderWatch) {
          if (event->mask & IN_MOVE_SELF) {
            selfMoved = true;
          } else if (event->mask & (IN_DELETE_SELF | IN_IGNORED)) {
            removed = true;
          } else if (event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
            entriesChanged = true;
          }
        } else if (event->wd == parentWatch && parentWatch >= 0) {
          if ((event->mask & IN_MOVED_FROM) && entry == name) {
            ownCookies[event->cookie] = true;
          } else if ((event->mask & IN_MOVED_TO) && ownCookies.count(event->cookie) != 0) {
            movedTo = entry;
            ownCookies.erase(event->cookie);
          }
        }
      }
    }
    if (entriesChanged) PostMessageW(window, kFolderChangedMessage, kFolderEntriesChanged, generation);
    // Only the shown folder's own move, paired with its new name in the parent, is followed; a
    // move out of the parent leaves the page where it is.
    if (selfMoved && !movedTo.empty()) {
      name = movedTo;
      const std::string path = parent == "/" ? "/" + name : parent + "/" + name;
      {
        std::lock_guard lock(pathLock_);
        newPath_ = path;
      }
      selfMoved = false;
      movedTo.clear();
      PostMessageW(window, kFolderChangedMessage, kFolderRenamed, generation);
    }
    if (removed) {
      PostMessageW(window, kFolderChangedMessage, kFolderRemoved, generation);
      break;
    }
  }
  ::close(fd);
}
