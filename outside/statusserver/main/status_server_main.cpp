// ZelkStatusServer: the status server as a local server program.
//   ZelkStatusServer /RegServer     writes its LocalServer32 key
//   ZelkStatusServer /UnregServer   removes it
//   ZelkStatusServer [-Embedding]   serves until the last client is gone
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "outside/statusserver/status_server.h"
#include "platform/com/com.h"
#include "platform/com/localserver.h"
#include "platform/win32/utf.h"

namespace {
// readlink adds no terminator and returns the length, so the string is built from that count; a
// failure (-1) gives an empty path.
std::u16string ownPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return Utf8ToUtf16(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}
}  // namespace

int main(int argc, char** argv) {
  RegisterZelkStatusServerMarshaller();
  // Any argument other than the four spellings below, or none, leads on to serving.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "/RegServer" || command == "-RegServer")
    return SUCCEEDED(RegisterLocalServer(CLSID_ZelkStatusServer, ownPath(), u"ZelkStatusServer")) ? 0 : 1;
  if (command == "/UnregServer" || command == "-UnregServer")
    return SUCCEEDED(UnregisterLocalServer(CLSID_ZelkStatusServer)) ? 0 : 1;

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto factory = MakeComObject<ComClassFactory<StatusServer>>();
  DWORD cookie = 0;
  // REGCLS_MULTIPLEUSE lets this one class object serve several clients, so one process can take
  // all of them.
  const HRESULT hr =
      CoRegisterClassObject(CLSID_ZelkStatusServer, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) {
    std::fprintf(stderr, "ZelkStatusServer: cannot register the class (0x%08x)\n", static_cast<unsigned>(hr));
    return 1;
  }
  // Blocks while clients are served. The class is revoked only afterwards, and before
  // CoUninitialize, because the cookie is valid only while COM is initialised.
  LocalServerRunUntilIdle(60000);
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}
