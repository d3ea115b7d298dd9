// ZelkScheduleService: the scheduler service as a local server program.
//   ZelkScheduleService /RegServer     writes its LocalServer32 key
//   ZelkScheduleService /UnregServer   removes it
//   ZelkScheduleService [-Embedding]   serves until the last client is gone and no run is pending
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "outside/scheduler/schedule_service.h"
#include "platform/com/com.h"
#include "platform/com/localserver.h"
#include "platform/win32/utf.h"

namespace {

std::u16string ownPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the string is built from the returned length; a failed
  // call gives an empty string.
  return Utf8ToUtf16(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace

int main(int argc, char** argv) {
  RegisterScheduleServiceMarshaller();
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "/RegServer" || command == "-RegServer")
    return SUCCEEDED(RegisterLocalServer(CLSID_ZelkScheduleService, ownPath(), u"ZelkScheduleService")) ? 0 : 1;
  if (command == "/UnregServer" || command == "-UnregServer")
    return SUCCEEDED(UnregisterLocalServer(CLSID_ZelkScheduleService)) ? 0 : 1;

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<ScheduleHub> hub = MakeComObject<ScheduleHub>();
  // The hub has to be current before the class is registered, because a client may have a service
  // object made as soon as registration succeeds.
  ScheduleHub::SetCurrent(hub.Get());
  hub->Start();
  auto factory = MakeComObject<ComClassFactory<ScheduleService>>();
  DWORD cookie = 0;
  HRESULT hr = CoRegisterClassObject(CLSID_ZelkScheduleService, factory.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) {
    std::fprintf(stderr, "ZelkScheduleService: cannot register the class (0x%08x)\n", static_cast<unsigned>(hr));
    hub->Stop();
    ScheduleHub::SetCurrent(nullptr);
    return 1;
  }
  // The callback keeps the process up without clients while a run is due later or waits for a
  // sink.
  LocalServerRunUntilIdle(60000, [&] { return hub->PendingRun(); });
  // Revoking comes first, so no new service object is made for a hub that is shutting down.
  CoRevokeClassObject(cookie);
  hub->Stop();
  // Drops the reference held by the static pointer, which is never destroyed on its own.
  ScheduleHub::SetCurrent(nullptr);
  CoUninitialize();
  return 0;
}
