// ZelkRemoteService: the remote-control service as a local server program.
//   ZelkRemoteService /RegServer     writes its LocalServer32 key
//   ZelkRemoteService /UnregServer   removes it
//   ZelkRemoteService [-Embedding]   serves until the last client is gone
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "outside/remoteservice/remote_service.h"
#include "platform/com/com.h"
#include "platform/com/localserver.h"
#include "platform/win32/utf.h"

namespace {

// readlink adds no terminating zero, so the string is built from the returned length. On failure
// that is -1 and the path comes out empty.
std::u16string ownPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return Utf8ToUtf16(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace

int main(int argc, char** argv) {
  RegisterZelkRemoteServiceMarshaller();
  std::string command = argc > 1 ? argv[1] : "";
  // The two registration switches answer through the exit code and return before any class object
  // is served.
  if (command == "/RegServer" || command == "-RegServer")
    return SUCCEEDED(RegisterLocalServer(CLSID_ZelkRemoteService, ownPath(), u"ZelkRemoteService")) ? 0 : 1;
  if (command == "/UnregServer" || command == "-UnregServer")
    return SUCCEEDED(UnregisterLocalServer(CLSID_ZelkRemoteService)) ? 0 : 1;

  // Multithreaded, so incoming calls may run on several threads at once; the key hub guards its
  // state with a mutex for that.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto factory = MakeComObject<ComClassFactory<RemoteService>>();
  DWORD cookie = 0;
  HRESULT hr = CoRegisterClassObject(CLSID_ZelkRemoteService, factory.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) {
    std::fprintf(stderr, "ZelkRemoteService: cannot register the class (0x%08x)\n", static_cast<unsigned>(hr));
    return 1;
  }
  LocalServerRunUntilIdle(60000);
  // The order matters: the class is revoked so that no new client gets in, then the hub's thread
  // is joined while COM is still up, because it may be firing events to clients.
  CoRevokeClassObject(cookie);
  RemoteKeyHub::Instance().Stop();
  CoUninitialize();
  return 0;
}
