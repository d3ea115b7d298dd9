// Hands one key to the service the way the receiver does: remote_send_key <key>.
#include <cstdio>
#include <cstdlib>

#include "interfaces/remote_service.h"
#include "platform/com/com.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  RegisterZelkRemoteServiceMarshaller();
  CoInitialize(nullptr);
  IZelkRemoteService* service = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                                reinterpret_cast<void**>(&service));
  if (FAILED(hr)) {
    std::fprintf(stderr, "remote_send_key: no service (0x%08x)\n", static_cast<unsigned>(hr));
    return 1;
  }
  hr = service->SetHIDData(static_cast<LONG>(std::atol(argv[1])));
  service->Release();
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
