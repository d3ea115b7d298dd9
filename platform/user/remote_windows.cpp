// Top-level windows of the user's other processes. A process that publishes its windows listens
// on "windows-<pid>.sock" in the runtime folder; another finds a window there by class and title
// and gets a handle that names the process and the window. The few calls that take such a handle
// (IsIconic, ShowWindow, SetForegroundWindow, PostMessageW) go over the socket and run in the
// owner, whose window system sends the messages to the window's own thread. A peer that is gone
// or does not answer within a second counts as having no windows.
#include "platform/user/remote_windows.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/runtime_folder.h"
#include "platform/win32/thread.h"
#include "platform/win32/utf.h"

namespace user {
namespace {

constexpr uintptr_t kLocalMask = 0xFFFFFFFFu;

std::string SocketPathOf(DWORD pid) {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/windows-" + std::to_string(pid) + ".sock";
}

void SetTimeouts(int fd) {
  timeval bound{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line, without its newline; false when the peer closed or timed out first.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  char c = 0;
  while (line->size() < 4096) {
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0) return false;
    if (c == '\n') return true;
    line->push_back(c);
  }
  return false;
}

// Asks the process `pid` one request; its one-line answer, or false.
bool Ask(DWORD pid, const std::string& request, std::string* answer) {
  sockaddr_un address;
  if (!FillAddress(SocketPathOf(pid), &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetTimeouts(fd);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && WriteAll(fd, request + "\n") &&
            ReadLine(fd, answer);
  ::close(fd);
  return ok;
}

HWND Local(HWND remote) { return reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(remote) & kLocalMask); }
DWORD OwnerOf(HWND remote) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(remote) >> 32); }

// Fields of a request, tab-separated.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

uintptr_t Number(const std::string& text) { return static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)); }

// The owner's side: a request on one of this process's top-level windows.
std::string Serve(const std::string& line) {
  const std::vector<std::string> f = Split(line);
  if (f.empty()) return "0";
  if (f[0] == "find" && f.size() == 3) {
    const std::u16string className = Utf8ToUtf16(f[1]), title = Utf8ToUtf16(f[2]);
    HWND found = FindWindowExW(nullptr, nullptr, className.empty() ? nullptr : className.c_str(),
                               title.empty() ? nullptr : title.c_str());
    return std::to_string(reinterpret_cast<uintptr_t>(found));
  }
  if (f.size() < 2) return "0";
  HWND hwnd = reinterpret_cast<HWND>(Number(f[1]));
  if (!IsWindow(hwnd) || GetParent(hwnd) != nullptr) return "0";  // top-level windows only
  if (f[0] == "iconic") return IsIconic(hwnd) ? "1" : "0";
  if (f[0] == "show" && f.size() == 3) return ShowWindow(hwnd, static_cast<INT>(Number(f[2]))) ? "1" : "0";
  if (f[0] == "fore") {
    const BOOL done = SetForegroundWindow(hwnd);
    RaiseScreen();
    return done ? "1" : "0";
  }
  if (f[0] == "post" && f.size() == 5)
    return PostMessageW(hwnd, static_cast<UINT>(Number(f[2])), static_cast<WPARAM>(Number(f[3])),
                        static_cast<LPARAM>(std::strtoll(f[4].c_str(), nullptr, 10)))
               ? "1"
               : "0";
  return "0";
}

struct Publisher {
  std::once_flag started;
  std::string path;
  int fd = -1;
  ~Publisher() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};
Publisher& ThePublisher() {
  static Publisher publisher;
  return publisher;
}

void ServeLoop(int listener) {
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;
    }
    SetTimeouts(client);
    std::string line;
    if (ReadLine(client, &line)) WriteAll(client, Serve(line) + "\n");
    ::close(client);
  }
}

}  // namespace

// A process id sits above the local handle; the special handles (HWND_TOPMOST is -1) do not count.
bool IsRemoteWindow(HWND hwnd) {
  const uintptr_t owner = reinterpret_cast<uintptr_t>(hwnd) >> 32;
  return owner != 0 && owner < (uintptr_t{1} << 22);
}

HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return nullptr;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  const std::string request = "find\t" + (className ? Utf16ToUtf8(className) : std::string()) + "\t" +
                              (windowName ? Utf16ToUtf8(windowName) : std::string());
  HWND found = nullptr;
  while (dirent* entry = ::readdir(dir)) {
    unsigned pid = 0;
    char tail[8] = {};
    if (std::sscanf(entry->d_name, "windows-%u.%7s", &pid, tail) != 2 || std::strcmp(tail, "sock") != 0) continue;
    if (pid == GetCurrentProcessId()) continue;
    if (!IsProcessRunning(pid)) {
      ::unlink((folder + "/" + entry->d_name).c_str());  // left by a process that is gone
      continue;
    }
    std::string answer;
    if (!Ask(pid, request, &answer)) continue;
    const uintptr_t local = Number(answer);
    if (local == 0 || local > kLocalMask) continue;
    found = reinterpret_cast<HWND>((static_cast<uintptr_t>(pid) << 32) | local);
    break;
  }
  ::closedir(dir);
  return found;
}

BOOL RemoteIsIconic(HWND hwnd) {
  std::string answer;
  return Ask(OwnerOf(hwnd), "iconic\t" + std::to_string(reinterpret_cast<uintptr_t>(Local(hwnd))), &answer) &&
         answer == "1";
}

BOOL RemoteShowWindow(HWND hwnd, INT command) {
  std::string answer;
  return Ask(OwnerOf(hwnd),
             "show\t" + std::to_string(reinterpret_cast<uintptr_t>(Local(hwnd))) + "\t" + std::to_string(command),
             &answer) &&
         answer == "1";
}

BOOL RemoteSetForegroundWindow(HWND hwnd) {
  std::string answer;
  return Ask(OwnerOf(hwnd), "fore\t" + std::to_string(reinterpret_cast<uintptr_t>(Local(hwnd))), &answer) &&
         answer == "1";
}

BOOL RemotePostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::string answer;
  return Ask(OwnerOf(hwnd),
             "post\t" + std::to_string(reinterpret_cast<uintptr_t>(Local(hwnd))) + "\t" + std::to_string(message) +
                 "\t" + std::to_string(wParam) + "\t" + std::to_string(lParam),
             &answer) &&
         answer == "1";
}

}  // namespace user

BOOL PublishTopLevelWindows() {
  using namespace user;
  Publisher& publisher = ThePublisher();
  std::call_once(publisher.started, [&publisher] {
    const std::string path = SocketPathOf(GetCurrentProcessId());
    sockaddr_un address;
    if (!FillAddress(path, &address)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      return;
    }
    publisher.path = path;
    publisher.fd = fd;
    std::thread(ServeLoop, fd).detach();
  });
  return publisher.fd >= 0;
}
