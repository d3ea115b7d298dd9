// ferrow: the remote-control receiver. One per user; reads the remote's HID reports from hidraw
// and starts the player or hands the key to ZelkRemoteService.
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/remote_service.h"
#include "platform/com/com.h"
#include "platform/win32/debug.h"
#include "platform/win32/errors.h"
#include "platform/win32/mutex.h"
#include "platform/win32/utf.h"
#include "remote/hidraw_input.h"
#include "remote/key_dispatch.h"

extern char** environ;

namespace {

// Programs start as the shell would start them; windows are not looked for yet, so a running
// player is raised by its own single-instance rule when started again.
class ProcessDesktop : public ReceiverDesktop {
 public:
  bool MetroShown(const std::u16string&) override { return false; }
  bool Start(const std::u16string& program, const std::u16string& parameters) override {
    std::string path = Utf16ToUtf8(program);
    std::string option = Utf16ToUtf8(parameters);
    std::vector<char*> argv{path.data()};
    if (!option.empty()) argv.push_back(option.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "ferrow: cannot start %s\n", path.c_str());
      return false;
    }
    return true;
  }
  bool RaisePlayer() override { return false; }
};

}  // namespace

int main() {
  std::signal(SIGCHLD, SIG_IGN);  // started programs are not waited for
  HANDLE instance = CreateMutexW(nullptr, FALSE, u"Ferrow class");
  if (!instance || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (instance) CloseHandle(instance);
    return 0;  // another receiver runs already
  }

  RegisterZelkRemoteServiceMarshaller();
  CoInitialize(nullptr);
  IZelkRemoteService* service = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                              reinterpret_cast<void**>(&service)))) {
    OutputDebugStringA("[FerrowListener][CHIDWnd][CHIDWnd] CoCretaeInstance ZelkRemoteService fail");
    service = nullptr;
  }

  ProcessDesktop desktop;
  // Consumer control and the remote's vendor collection, as the receiver registers them.
  HidrawInput input(SystemDeviceTree(), SystemHidraw(), {{0x0C, 0x01}, {0xFFBC, 0x88}});
  input.Start();
  for (;;) {
    input.PollOnce(500, [&](const HidPacket& packet) {
      LONG key = CHID_Remote::GetMappingKey(CHID_Remote::kInputSink, packet.bytes, packet.device);
      DispatchRemoteKey(key, service, desktop);
    });
  }
}
