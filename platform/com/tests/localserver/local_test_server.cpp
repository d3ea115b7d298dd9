// The local server the tests start: serves CLSID_LocalTestObject.
//   local_test_server /RegServer   writes its LocalServer32 key
//   local_test_server -Embedding   serves until the last object is gone
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/com.h"
#include "platform/com/connpoint.h"
#include "platform/com/localserver.h"
#include "platform/com/tests/localserver/local_test_interface.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// The object behind CLSID_LocalTestObject. It answers the plain calls itself, sends events through
// its single connection point, and calls back into objects that the client passes in.
class LocalTestObject : public ComObject<ILocalTest, IConnectionPointContainer> {
 public:
  LocalTestObject() : point_(MakeComObject<DispatchConnectionPoint>(this, DIID_LocalTestEvents)) {}

  // Hands out the ILocalTest pointer for the older id too. This branch goes past the base class,
  // so it has to add the caller's reference itself.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == IID_ILocalTestOlder) {
      *ppv = static_cast<ILocalTest*>(this);
      AddRef();
      return S_OK;
    }
    return ComObject::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT Add(LONG x, LONG y, LONG* sum) override {
    *sum = x + y;
    return S_OK;
  }
  HRESULT Echo(BSTR text, BSTR* reply) override {
    std::u16string s = u"echo:";
    // The length is passed on explicitly, so zeros inside the text survive. Null text leaves just
    // "echo:".
    if (text) s.append(text, SysStringLen(text));
    *reply = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
  }
  HRESULT EchoVariant(const VARIANT* value, VARIANT* reply) override { return VariantCopy(reply, value); }
  HRESULT Reverse(const BYTE* in8, BYTE* out8) override {
    // out8[0] takes in8[7] and so on. The two buffers must not overlap, or later reads would see
    // bytes already overwritten.
    for (int i = 0; i < 8; ++i) out8[i] = in8[7 - i];
    return S_OK;
  }
  HRESULT ProcessId(LONG* pid) override {
    *pid = static_cast<LONG>(::getpid());
    return S_OK;
  }
  HRESULT Hang() override {
    Sleep(30000);
    return S_OK;
  }
  // _exit ends the process without running destructors or exit handlers, so the call under way
  // gets no answer.
  HRESULT Die() override { ::_exit(3); }
  HRESULT Slow(LONG ms) override {
    Sleep(static_cast<DWORD>(ms));
    return S_OK;
  }
  // S_FALSE tells the caller that the event reached no sink.
  HRESULT Fire(LONG value) override { return point_->FireInt32(1, {value}) > 0 ? S_OK : S_FALSE; }
  HRESULT CallBack(IDispatch* target, LONG value) override {
    if (!target) return E_POINTER;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = value;
    // One positional argument and no named ones.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    return target->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  HRESULT Keep(IUnknown* object) override {
    // Takes the place of what an earlier Keep stored, and is held until the next Keep or the end
    // of this object.
    kept_ = object;
    return S_OK;
  }
  // Sets both outputs and then fails, so a client can see which of them cross beside an error.
  HRESULT Refuse(LONG code, LONG* reason, BSTR* text) override {
    *reason = code;
    *text = SysAllocString(u"kept behind");
    return E_FAIL;
  }
  HRESULT FireBytes(LONG size) override {
    // Checked first because LocalTestBytes turns the size into an unsigned length.
    if (size < 0) return E_INVALIDARG;
    std::vector<BYTE> bytes = LocalTestBytes(size);
    std::vector<VARIANT> args(1);
    HRESULT hr = VariantFromBytes(bytes.data(), static_cast<ULONG>(bytes.size()), &args[0]);
    if (FAILED(hr)) return hr;
    int reached = point_->FireVariants(3, args);
    // The VARIANT owns the array made from the bytes, so it is freed once the sinks have been
    // called.
    VariantClear(&args[0]);
    return reached > 0 ? S_OK : S_FALSE;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != DIID_LocalTestEvents) return CONNECT_E_NOCONNECTION;
    return point_->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(point));
  }

 private:
  ComPtr<DispatchConnectionPoint> point_;
  ComPtr<IUnknown> kept_;
};

std::u16string ownPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the count. A failure gives an empty
  // path.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return Utf8ToUtf16(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the class is registered, so proxies and stubs are known by the time a client can
  // call.
  RegisterLocalTestMarshaller();
  if (argc > 1 && std::strcmp(argv[1], "/RegServer") == 0)
    return SUCCEEDED(RegisterLocalServer(CLSID_LocalTestObject, ownPath(), u"Local test object")) ? 0 : 1;
  if (argc < 2 || std::strcmp(argv[1], "-Embedding") != 0) {
    std::fprintf(stderr, "usage: %s /RegServer | -Embedding\n", argv[0]);
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto factory = MakeComObject<ComClassFactory<LocalTestObject>>();
  DWORD cookie = 0;
  // With REGCLS_MULTIPLEUSE one registration serves any number of creations, so several clients
  // share this process.
  if (FAILED(CoRegisterClassObject(CLSID_LocalTestObject, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie)))
    return 1;
  // Blocks while the server is in use. Afterwards the class is withdrawn first and COM shut down
  // last.
  LocalServerRunUntilIdle(20000);
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}
