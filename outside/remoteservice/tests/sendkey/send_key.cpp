// Hands one key to the service the way the receiver does: remote_send_key <key>.
// remote_send_key listen <marker>: advises a sink that ignores events, writes the marker file
// and waits to be killed (a player that dies with its sink advised).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interfaces/remote_service.h"
#include "platform/com/com.h"

namespace {

class IgnoringSink : public ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
};

int listen(IZelkRemoteService* service, const char* marker) {
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  auto sink = MakeComObject<IgnoringSink>();
  if (FAILED(service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
      FAILED(container->FindConnectionPoint(DIID_ZelkRemoteEvents, &point)) || FAILED(point->Advise(sink.Get(), &cookie)))
    return 1;
  if (FILE* f = std::fopen(marker, "w")) std::fclose(f);
  ::pause();
  return 0;
}

}  // namespace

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
  if (std::strcmp(argv[1], "listen") == 0 && argc > 2) return listen(service, argv[2]);
  hr = service->SetHIDData(static_cast<LONG>(std::atol(argv[1])));
  service->Release();
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
