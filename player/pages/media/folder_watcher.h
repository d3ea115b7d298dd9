// The folder watcher of the folder pages: a thread that watches the shown folder's names and,
// through its parent, a move of the shown folder itself, and posts message 1025 to a window:
// wParam 0 the folder's entries changed, 1 the shown folder was given another name (NewPath
// holds it), 2 the shown folder is gone. lParam carries the watcher's generation, so a page can
// tell a late message of an earlier watcher. Waits are 500 ms at a time on the one clock; Stop
// ends a wait at once.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/user/user_types.h"
#include "platform/win32/types.h"

inline constexpr UINT kFolderChangedMessage = 1025;
inline constexpr WPARAM kFolderEntriesChanged = 0;
inline constexpr WPARAM kFolderRenamed = 1;
inline constexpr WPARAM kFolderRemoved = 2;

class ClockCondition;

class CFolderWatcher {
 public:
  CFolderWatcher();
  ~CFolderWatcher();
  CFolderWatcher(const CFolderWatcher&) = delete;
  CFolderWatcher& operator=(const CFolderWatcher&) = delete;

  // Starts watching `folder` (stopping an earlier watch); messages go to `window`.
  void Start(const std::string& folder, HWND window);
  // Sets the stop flag, wakes the wait and waits for the thread's end.
  void Stop();
  bool Running() const { return thread_.joinable(); }
  LPARAM Generation() const { return generation_; }
  // The shown folder's new path after a kFolderRenamed.
  std::string NewPath() const;
  // Whether the watch of the folder could be set up (false: no updates, logged once).
  bool Watching() const { return watching_; }

 private:
  struct Watches {
    int fd = -1;
    int folder = -1;
    int parent = -1;
    std::string parentPath;
    std::string name;
  };
  void Run(Watches watches, HWND window, LPARAM generation);

  std::thread thread_;
  std::unique_ptr<ClockCondition> wake_;
  std::atomic<bool> stop_{true};
  std::atomic<bool> watching_{false};
  LPARAM generation_ = 0;
  mutable std::mutex pathLock_;
  std::string newPath_;
};
