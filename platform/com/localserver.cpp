/*
 * Carries COM calls between processes of one user over Unix sockets, one socket name per class. A
 * client connects to that socket, starting the registered program if nobody answers, and asks for
 * an object; both sides then send requests and replies over the same connection. A reader thread
 * takes in frames, worker threads run incoming calls, and callers wait for the reply with their
 * call id. Each object reference sent is counted in the sender's export table until the peer gives
 * it back. When neither side holds a reference the connection ends, which lets
 * LocalServerRunUntilIdle finish.
 */
#include "platform/com/localserver.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/callargs_value.h"
#include "platform/com/marshal.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/runtime_folder.h"
#include "platform/win32/utf.h"

extern char** environ;

// Hooks the class registry calls; hidden inside this library.
namespace comdetail {
HRESULT StartLocalServerListener(REFCLSID clsid, DWORD cookie);
void StopLocalServerListener(DWORD cookie);
HRESULT CreateLocalServerInstance(REFCLSID clsid, REFIID riid, void** ppv);
}  // namespace comdetail

namespace {

// ---- wire frames: u32 length of what follows, u8 type, u32 call id, payload ----

enum FrameType : BYTE { kRequest = 1, kReply = 2, kRelease = 3, kCreate = 4, kAddRef = 5 };
constexpr uint32_t kMaxFrame = 64u << 20;  // a bigger length means a broken peer

// Says whose export table the id that follows belongs to. For kSenderObject the reader builds a
// proxy; for kReceiverObject it looks up its own object and uses that directly.
enum InterfaceTag : BYTE { kNullInterface = 0, kSenderObject = 1, kReceiverObject = 2 };

// Accepts a whole decimal number above 0 and below 0xFFFFFFFF. Unset, empty, "0" and "5s" all give
// the fallback.
DWORD envMs(const char* name, DWORD fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  return (end && *end == 0 && v > 0 && v < 0xFFFFFFFFul) ? static_cast<DWORD>(v) : fallback;
}
DWORD callTimeoutMs() { return envMs("CORVEXA_COM_CALL_TIMEOUT_MS", 10000); }
DWORD startTimeoutMs() { return envMs("CORVEXA_COM_START_TIMEOUT_MS", 20000); }

// Appends values in host byte order without padding, which suffices because both ends run on one
// machine. Reader has to take them back in the same order and widths.
class Writer {
 public:
  std::vector<BYTE> bytes;
  void u8(BYTE v) { bytes.push_back(v); }
  void u16(WORD v) { raw(&v, 2); }
  void u32(DWORD v) { raw(&v, 4); }
  void u64(uint64_t v) { raw(&v, 8); }
  void guid(const GUID& g) { raw(&g, sizeof(GUID)); }
  void raw(const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // The leading flag byte keeps null apart from empty: null takes 1 byte, an empty string 1 + 4 =
  // 5, and "ab" 1 + 4 + 4 = 9.
  void bstr(BSTR s) {
    u8(s ? 1 : 0);
    if (!s) return;
    UINT n = SysStringLen(s);
    u32(n);
    raw(s, n * sizeof(OLECHAR));
  }
};

// Reads a payload; any overrun sets failed and yields zeros.
class Reader {
 public:
  Reader(const BYTE* p, size_t n) : p_(p), n_(n) {}
  bool failed = false;
  size_t left() const { return n_ - at_; }
  BYTE u8() { BYTE v = 0; raw(&v, 1); return v; }
  WORD u16() { WORD v = 0; raw(&v, 2); return v; }
  DWORD u32() { DWORD v = 0; raw(&v, 4); return v; }
  uint64_t u64() { uint64_t v = 0; raw(&v, 8); return v; }
  GUID guid() { GUID g = GUID_NULL; raw(&g, sizeof(GUID)); return g; }
  // at_ never passes n_, so the subtraction cannot wrap. Once failed is set it stays set, so
  // callers can read several fields and test it once.
  bool raw(void* out, size_t n) {
    if (failed || n > n_ - at_) {
      failed = true;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, p_ + at_, n);
    at_ += n;
    return true;
  }
  BSTR bstr() {
    if (u8() == 0) return nullptr;
    DWORD n = u32();
    // The length comes from the peer, so it is compared with what is left before anything is
    // allocated; dividing avoids an overflowing product.
    if (failed || n > (n_ - at_) / sizeof(OLECHAR)) {
      failed = true;
      return nullptr;
    }
    BSTR s = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(p_ + at_), n);
    at_ += n * sizeof(OLECHAR);
    return s;
  }

 private:
  const BYTE* p_;
  size_t n_;
  size_t at_ = 0;
};

// ---- marshallers by IID ----

struct MarshallerRegistry {
  std::mutex mutex;
  std::map<IID, InterfaceMarshaller> byIid;
};
// Created at first use, so static initializers of other source files can register whatever their
// order, and never deleted, so threads can still look things up while the process ends.
MarshallerRegistry& marshallers() {
  static MarshallerRegistry* r = new MarshallerRegistry;
  return *r;
}
// Hands out a copy, so no lock is held while the marshaller makes a proxy or runs a call.
std::optional<InterfaceMarshaller> findMarshaller(const IID& iid) {
  MarshallerRegistry& r = marshallers();
  std::lock_guard lock(r.mutex);
  auto it = r.byIid.find(iid);
  if (it == r.byIid.end()) return std::nullopt;
  return it->second;
}

const MethodShape kQueryInterfaceShape{0, "QueryInterface", {{ArgKind::GuidIn}, {ArgKind::InterfaceOut}}};
const MethodShape kCreateShape{0, "CreateInstance", {{ArgKind::GuidIn}, {ArgKind::GuidIn}, {ArgKind::InterfaceOut}}};

// The interface an InterfaceOut argument hands back: the table's, else the call's first GUID.
IID outInterfaceIid(const MethodShape& method, size_t index, const std::vector<std::unique_ptr<CallArgs::Value>>& values) {
  // kCreateShape has two GUIDs and no fixed interface, so the loop picks the first, which is the
  // requested interface and not the class.
  if (method.args[index].iid != GUID_NULL) return method.args[index].iid;
  for (size_t i = 0; i < method.args.size() && i < values.size(); ++i)
    if (method.args[i].kind == ArgKind::GuidIn) return values[i]->guid;
  return IID_IUnknown;
}

class Connection;

// Set while a proxy just made is asked for the id it came under (see readInterface).
thread_local bool t_proxyAnswersAlone = false;

// Process-wide state of the local-server runtime. Never destroyed: threads may still touch it
// while the process ends.
struct Runtime {
  // Guards connections and exitHookSet. The counters and servedAny change under idle.Mutex()
  // instead, so that waiting for idleness does not block work on the list.
  std::mutex mutex;
  std::vector<std::shared_ptr<Connection>> connections;
  ClockCondition idle;  // exported objects and open connections changed
  size_t exported = 0;  // guarded by idle.Mutex()
  size_t openServed = 0;
  bool servedAny = false;
  bool exitHookSet = false;
};
Runtime& runtime() {
  static Runtime* r = new Runtime;
  return *r;
}

// Counts references, not objects: one object sent twice adds 2. servedAny stays true once set,
// which is how a server that is finished differs from one not used yet.
void exportedChanged(long delta) {
  Runtime& r = runtime();
  {
    std::lock_guard lock(r.idle.Mutex());
    r.exported = static_cast<size_t>(static_cast<long>(r.exported) + delta);
    if (delta > 0) r.servedAny = true;
  }
  r.idle.NotifyAll();
}

}  // namespace

// One reference on an object in the peer process.
class RemoteRef {
 public:
  RemoteRef(std::shared_ptr<Connection> connection, uint64_t id);
  ~RemoteRef();
  Connection& connection() { return *connection_; }
  uint64_t id() const { return id_; }

 private:
  // A proxy keeps the Connection object alive through this, even after reapConnections has taken
  // it off the list.
  std::shared_ptr<Connection> connection_;
  uint64_t id_;
};

namespace {

// A private id to which a proxy answers with its RemoteRef, so writeInterface can tell proxies
// from local objects.
DEFINE_GUID(IID_ProxyRemoteRef, 0x6b0d6c4e, 0x2f8a, 0x4b51, 0x9a, 0x3e, 0x51, 0x0c, 0x7e, 0x44, 0x21, 0x90);

// One socket and everything counted over it. state_ guards the calls, jobs, counters and exports,
// while sendMutex_ only keeps frames whole. Objects are released and peers written to without
// state_ held, because both can lead back into this class.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, bool served) : fd_(fd), served_(served) {}
  ~Connection() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown above makes the blocked recv return, so the join can end. Workers still use the
    // members until handlers_ is 0, and the descriptor is closed last so its number is not reused
    // under them. This must not run on the reader thread, which cannot join itself.
    if (reader_.joinable()) reader_.join();
    {
      std::unique_lock lock(state_.Mutex());
      state_.WaitUntil(lock, kClockForever, [&] { return handlers_ == 0; }, 50);
    }
    ::close(fd_);
  }

  void Start() {
    reader_ = std::thread([this] { readLoop(); });
  }
  bool Finished() {
    // Both conditions mean the destructor has no thread left to wait for, so reaping does not
    // stall the thread that does it.
    std::lock_guard lock(state_.Mutex());
    return readerDone_ && handlers_ == 0;
  }
  void Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

  HRESULT Call(uint64_t object, const IID& iid, UINT slot, const MethodShape& method, CallArgs& args) {
    // The values are read by the kinds in the table, so a count or kind that differs is refused
    // before anything is encoded.
    if (args.Values().size() != method.args.size()) return E_INVALIDARG;
    for (size_t i = 0; i < method.args.size(); ++i)
      if (args.Values()[i]->kind != method.args[i].kind) return E_INVALIDARG;
    Writer w;
    w.u64(object);
    w.guid(iid);
    w.u32(slot);
    HRESULT hr = encodeInputs(w, method, args);
    if (FAILED(hr)) return hr;
    return exchange(kRequest, w, method, args);
  }

  HRESULT Create(REFCLSID clsid, REFIID riid, void** ppv) {
    // The interface first: an InterfaceOut names the call's first GUID.
    CallArgs args;
    args.InGuid(riid);
    args.InGuid(clsid);
    args.OutInterface(ppv);
    Writer w;
    w.guid(riid);
    w.guid(clsid);
    return exchange(kCreate, w, kCreateShape, args);
  }

  void SendRelease(uint64_t id) {
    // The result of send is not needed: if the connection is gone, the peer's readLoop drops every
    // reference held over it anyway.
    Writer w;
    w.u64(id);
    w.u32(1);
    send(kRelease, 0, w.bytes);
    {
      std::lock_guard lock(state_.Mutex());
      --proxies_;
    }
    closeWhenUnused();
  }

  // Undoes a ProxyMade that has no RemoteRef behind it, so no release frame is sent.
  void DropHold() {
    {
      std::lock_guard lock(state_.Mutex());
      --proxies_;
    }
    closeWhenUnused();
  }

  void ProxyMade() {
    std::lock_guard lock(state_.Mutex());
    ++proxies_;
  }

 private:
  struct Pending {
    bool done = false;
    std::vector<BYTE> reply;
  };
  struct Job {
    BYTE type;
    DWORD callId;
    std::vector<BYTE> payload;
  };

  // ---- values on the wire ----

  void writeInterface(Writer& w, IUnknown* p, const IID& iid) {
    if (!p) {
      w.u8(kNullInterface);
      return;
    }
    RemoteRef* ref = nullptr;
    // A proxy whose object lives in this very peer goes back as that object's id, so the peer gets
    // its own object and not a proxy to a proxy. A proxy of another connection fails the second
    // test and is exported like a local object.
    if (SUCCEEDED(p->QueryInterface(IID_ProxyRemoteRef, reinterpret_cast<void**>(&ref))) && ref &&
        &ref->connection() == this) {
      // Our own reference may go (a Release frame) before the peer has read this one: a
      // reference sent ahead keeps the object until the peer has looked it up.
      Writer add;
      add.u64(ref->id());
      add.u32(1);
      send(kAddRef, 0, add.bytes);
      w.u8(kReceiverObject);
      w.u64(ref->id());
      w.guid(iid);
      return;
    }
    // COM gives an object one IUnknown pointer whatever interface it is reached by, so using it as
    // the key makes all its interfaces share one export entry.
    ComPtr<IUnknown> identity;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.ReleaseAndGetAddressOf()));
    uint64_t id = 0;
    {
      std::lock_guard lock(state_.Mutex());
      auto found = exportIds_.find(identity.Get());
      if (found != exportIds_.end()) {
        id = found->second;
        // Each time an object is sent it counts once, matched by one RemoteRef on the other side.
        // An object sent twice has refs 2 and leaves the table after two releases.
        ++exports_[id].refs;
      } else {
        id = nextExport_++;
        exports_[id] = Export{identity, 1};
        exportIds_[identity.Get()] = id;
      }
    }
    exportedChanged(+1);
    w.u8(kSenderObject);
    w.u64(id);
    w.guid(iid);
  }

  HRESULT readInterface(Reader& r, void** out) {
    *out = nullptr;
    BYTE tag = r.u8();
    if (tag == kNullInterface) return r.failed ? RPC_E_INVALID_DATAPACKET : S_OK;
    uint64_t id = r.u64();
    IID iid = r.guid();
    if (r.failed) return RPC_E_INVALID_DATAPACKET;
    if (tag == kReceiverObject) {
      // Holds the object once the lock is released; QueryInterface runs outside it because it is
      // the object's own code.
      ComPtr<IUnknown> object;
      {
        std::lock_guard lock(state_.Mutex());
        auto it = exports_.find(id);
        if (it != exports_.end()) object = it->second.object;
      }
      if (!object) return RPC_E_INVALID_DATAPACKET;
      HRESULT hr = object->QueryInterface(iid, out);
      dropExport(id, 1);  // the reference the peer sent ahead
      return hr;
    }
    if (tag != kSenderObject) return RPC_E_INVALID_DATAPACKET;
    // Counted before the RemoteRef exists, because its destructor takes one off again through
    // SendRelease, also on the early returns below.
    ProxyMade();
    auto ref = std::make_shared<RemoteRef>(shared_from_this(), id);  // gives the reference back if unused
    std::optional<InterfaceMarshaller> m = findMarshaller(iid);
    if (!m) {
      std::fprintf(stderr, "com: no marshaller for interface %s\n", GuidToStringA(iid).c_str());
      return E_NOINTERFACE;
    }
    IUnknown* proxy = m->makeProxy(std::move(ref));
    if (!proxy) return E_OUTOFMEMORY;
    // The new proxy answers the id it was sent under itself; asking the far side again would be
    // sent another proxy for it, and so on until the stack ran out.
    const bool outer = t_proxyAnswersAlone;
    // The earlier value is put back afterwards instead of false, so a nested read on this thread
    // leaves the outer one's setting alone.
    t_proxyAnswersAlone = true;
    HRESULT hr = proxy->QueryInterface(iid, out);
    t_proxyAnswersAlone = outer;
    // On success QueryInterface has taken its own reference, so this gives back the one from
    // makeProxy. On failure it is the last one, and the peer's reference goes with the proxy.
    proxy->Release();
    return hr;
  }

  static void writeVariant(Connection& c, Writer& w, const VARIANT* v) {
    VARTYPE vt = v ? v->vt : VARTYPE(VT_EMPTY);
    w.u16(vt);
    switch (vt) {
      case VT_EMPTY:
      case VT_NULL:
        break;
      case VT_I2:
      case VT_BOOL:
        // Widened with its sign: VARIANT_TRUE, -1, travels as 0xFFFFFFFF, and the cast to SHORT in
        // readVariant makes it -1 again.
        w.u32(static_cast<DWORD>(static_cast<LONG>(v->iVal)));
        break;
      case VT_UI1:
        w.u32(v->bVal);
        break;
      case VT_I4:
      case VT_UI4:
      case VT_ERROR:
        w.u32(v->ulVal);
        break;
      case VT_BSTR:
        w.bstr(v->bstrVal);
        break;
      case VT_UNKNOWN:
        c.writeInterface(w, v->punkVal, IID_IUnknown);
        break;
      case VT_ARRAY | VT_UI1: {
        const BYTE* bytes = nullptr;
        ULONG size = 0;
        VariantByteArray(v, &bytes, &size);
        w.u32(size);
        if (size > 0) w.raw(bytes, size);
        break;
      }
      default:
        break;  // refused before encoding
    }
  }

  // Has to accept exactly the types that writeVariant and readVariant handle, because writeVariant
  // cannot report a failure. References to variables and other array types are among those
  // refused.
  static bool variantCrosses(const VARIANT* v) {
    if (!v) return true;
    switch (v->vt) {
      case VT_EMPTY: case VT_NULL: case VT_I2: case VT_BOOL: case VT_UI1: case VT_I4: case VT_UI4:
      case VT_ERROR: case VT_BSTR: case VT_UNKNOWN:
        return true;
      case VT_ARRAY | VT_UI1:
        return SUCCEEDED(VariantByteArray(v, nullptr, nullptr));
      default:
        return false;
    }
  }

  HRESULT readVariant(Reader& r, VARIANT* v) {
    VariantInit(v);
    VARTYPE vt = r.u16();
    switch (vt) {
      case VT_EMPTY:
      case VT_NULL:
        break;
      case VT_I2:
      case VT_BOOL:
        v->iVal = static_cast<SHORT>(r.u32());
        break;
      case VT_UI1:
        v->bVal = static_cast<BYTE>(r.u32());
        break;
      case VT_I4:
      case VT_UI4:
      case VT_ERROR:
        v->ulVal = r.u32();
        break;
      case VT_BSTR:
        v->bstrVal = r.bstr();
        break;
      case VT_UNKNOWN: {
        void* p = nullptr;
        HRESULT hr = readInterface(r, &p);
        if (FAILED(hr)) return hr;
        v->punkVal = static_cast<IUnknown*>(p);
        break;
      }
      case VT_ARRAY | VT_UI1: {
        DWORD size = r.u32();
        // Checked before the vector is made, so a false size cannot cause an allocation larger
        // than the frame.
        if (r.failed || size > r.left()) return RPC_E_INVALID_DATAPACKET;
        std::vector<BYTE> bytes(size);
        if (size > 0) r.raw(bytes.data(), size);
        HRESULT hr = VariantFromBytes(bytes.data(), size, v);
        if (FAILED(hr)) return hr;
        break;
      }
      default:
        return RPC_E_INVALID_DATAPACKET;
    }
    if (r.failed) return RPC_E_INVALID_DATAPACKET;
    // Set only once the value is complete. When a string or object fails to read, the variant is
    // still VT_EMPTY and clearing it touches nothing.
    v->vt = vt;
    return S_OK;
  }

  HRESULT encodeInputs(Writer& w, const MethodShape& method, CallArgs& args) {
    auto& values = args.Values();
    for (size_t i = 0; i < method.args.size(); ++i) {
      CallArgs::Value& v = *values[i];
      switch (method.args[i].kind) {
        case ArgKind::Int32In: w.u32(v.u32); break;
        case ArgKind::BstrIn: w.bstr(v.bstr); break;
        case ArgKind::VariantIn:
          if (!variantCrosses(v.inVariant)) return DISP_E_BADVARTYPE;
          writeVariant(*this, w, v.inVariant);
          break;
        case ArgKind::GuidIn: w.guid(v.guid); break;
        case ArgKind::BufferIn:
          if (v.bytes.size() != method.args[i].size) return E_INVALIDARG;
          w.raw(v.bytes.data(), v.bytes.size());
          break;
        case ArgKind::InterfaceIn: writeInterface(w, v.iface, method.args[i].iid); break;
        case ArgKind::DispParamsIn: {
          const DISPPARAMS* p = v.inDispParams;
          UINT count = p ? p->cArgs : 0;
          UINT named = p ? p->cNamedArgs : 0;
          // All arguments are checked before the first is written, because writing an object
          // argument already exports a reference that a refused call would not send.
          for (UINT a = 0; a < count; ++a)
            if (!variantCrosses(&p->rgvarg[a])) return DISP_E_BADVARTYPE;
          w.u32(count);
          for (UINT a = 0; a < count; ++a) writeVariant(*this, w, &p->rgvarg[a]);
          w.u32(named);
          for (UINT a = 0; a < named; ++a) w.u32(static_cast<DWORD>(p->rgdispidNamedArgs[a]));
          break;
        }
        default:
          break;  // outputs carry nothing on the way in
      }
    }
    return S_OK;
  }

  // Stub side: fills args from the request by the table.
  HRESULT decodeInputs(Reader& r, const MethodShape& method, CallArgs& args) {
    auto& values = args.Values();
    for (const ArgShape& a : method.args) {
      // Each value sits in its own allocation, so the references and the pointers in dispParams
      // stay valid while the list grows.
      values.push_back(std::make_unique<CallArgs::Value>());
      CallArgs::Value& v = *values.back();
      v.kind = a.kind;
      switch (a.kind) {
        case ArgKind::Int32In: v.u32 = r.u32(); break;
        case ArgKind::BstrIn:
          v.bstr = r.bstr();
          v.ownsBstr = true;
          break;
        case ArgKind::VariantIn: {
          v.ownsVariant = true;
          HRESULT hr = readVariant(r, &v.variant);
          if (FAILED(hr)) return hr;
          break;
        }
        case ArgKind::GuidIn: v.guid = r.guid(); break;
        case ArgKind::BufferIn:
          v.bytes.resize(a.size);
          r.raw(v.bytes.data(), a.size);
          break;
        // Zeroed and sized by the table, so the method has room to write its result.
        case ArgKind::BufferOut: v.bytes.assign(a.size, 0); break;
        case ArgKind::InterfaceIn: {
          void* p = nullptr;
          HRESULT hr = readInterface(r, &p);
          if (FAILED(hr)) return hr;
          v.iface = static_cast<IUnknown*>(p);
          break;
        }
        case ArgKind::DispParamsIn: {
          DWORD count = r.u32();
          // Bounds the resize below: 1024 arguments pass and 1025 are refused.
          if (r.failed || count > 1024) return RPC_E_INVALID_DATAPACKET;
          v.dispArgs.resize(count);
          // A separate pass, so that when one argument fails to read, the later ones are already
          // valid empty variants.
          for (VARIANT& arg : v.dispArgs) VariantInit(&arg);
          for (VARIANT& arg : v.dispArgs) {
            HRESULT hr = readVariant(r, &arg);
            if (FAILED(hr)) return hr;
          }
          DWORD named = r.u32();
          if (r.failed || named > count) return RPC_E_INVALID_DATAPACKET;
          v.dispNames.resize(named);
          for (DISPID& id : v.dispNames) id = static_cast<DISPID>(r.u32());
          v.dispParams.rgvarg = v.dispArgs.empty() ? nullptr : v.dispArgs.data();
          v.dispParams.cArgs = count;
          v.dispParams.rgdispidNamedArgs = v.dispNames.empty() ? nullptr : v.dispNames.data();
          v.dispParams.cNamedArgs = named;
          break;
        }
        default:
          break;
      }
      if (r.failed) return RPC_E_INVALID_DATAPACKET;
    }
    return S_OK;
  }

  void encodeOutputs(Writer& w, const MethodShape& method, CallArgs& args) {
    auto& values = args.Values();
    for (size_t i = 0; i < method.args.size(); ++i) {
      CallArgs::Value& v = *values[i];
      switch (method.args[i].kind) {
        case ArgKind::Int32Out: w.u32(v.u32); break;
        case ArgKind::BstrOut: w.bstr(v.bstr); break;
        case ArgKind::VariantOut:
          // The method has already run, so a result that cannot travel becomes empty and does not
          // turn the call into a failure.
          if (!variantCrosses(&v.variant)) VariantClear(&v.variant);
          writeVariant(*this, w, &v.variant);
          break;
        case ArgKind::BufferOut: w.raw(v.bytes.data(), v.bytes.size()); break;
        case ArgKind::InterfaceOut:
          writeInterface(w, static_cast<IUnknown*>(v.outIface), outInterfaceIid(method, i, values));
          break;
        default:
          break;
      }
    }
  }

  // Proxy side: the caller's outputs from the reply; on failure all but the 32-bit ones are
  // cleared.
  HRESULT decodeOutputs(Reader& r, const MethodShape& method, CallArgs& args, bool present) {
    auto& values = args.Values();
    HRESULT result = S_OK;
    for (size_t i = 0; i < method.args.size(); ++i) {
      CallArgs::Value& v = *values[i];
      switch (method.args[i].kind) {
        case ArgKind::Int32Out: {
          // After a failure the peer sends these alone, when it got as far as the call.
          DWORD x = present || r.left() >= 4 ? r.u32() : 0;
          if (v.out) std::memcpy(v.out, &x, 4);
          break;
        }
        case ArgKind::BstrOut: {
          BSTR s = present ? r.bstr() : nullptr;
          if (v.out) *static_cast<BSTR*>(v.out) = s; else SysFreeString(s);
          break;
        }
        case ArgKind::VariantOut: {
          VARIANT x;
          VariantInit(&x);
          if (present) {
            HRESULT hr = readVariant(r, &x);
            if (FAILED(hr)) result = hr;
          }
          // The caller takes over the value's string or object; if it gave no place for one, the
          // value is freed here.
          if (v.out) *static_cast<VARIANT*>(v.out) = x; else VariantClear(&x);
          break;
        }
        case ArgKind::BufferOut:
          if (present) r.raw(v.bytes.data(), v.bytes.size());
          if (v.out && present) std::memcpy(v.out, v.bytes.data(), v.bytes.size());
          break;
        case ArgKind::InterfaceOut: {
          void* p = nullptr;
          if (present) {
            HRESULT hr = readInterface(r, &p);
            if (FAILED(hr)) result = hr;
          }
          if (v.out) *static_cast<void**>(v.out) = p; else if (p) static_cast<IUnknown*>(p)->Release();
          break;
        }
        default:
          break;
      }
    }
    if (r.failed) return RPC_E_INVALID_DATAPACKET;
    return result;
  }

  // ---- frames ----

  bool send(BYTE type, DWORD callId, const std::vector<BYTE>& payload) {
    Writer head;
    // The length covers the type byte and call id but not itself: a payload of 12 bytes gives 17.
    head.u32(static_cast<DWORD>(payload.size() + 5));
    head.u8(type);
    head.u32(callId);
    // Held across both writes, since callers, workers and releases share the socket and another
    // frame must not slip between head and payload.
    std::lock_guard lock(sendMutex_);
    return writeAll(head.bytes.data(), head.bytes.size()) && writeAll(payload.data(), payload.size());
  }

  bool writeAll(const BYTE* p, size_t n) {
    while (n > 0) {
      // MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE would end the process.
      // A short send is normal, hence the loop.
      ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }

  bool readAll(BYTE* p, size_t n) {
    while (n > 0) {
      ssize_t k = ::recv(fd_, p, n, 0);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }

  HRESULT exchange(BYTE type, Writer& w, const MethodShape& method, CallArgs& args) {
    auto pending = std::make_shared<Pending>();
    DWORD callId = 0;
    {
      std::lock_guard lock(state_.Mutex());
      if (dead_) {
        // Decoding from nothing sets the 32-bit, string, variant and interface outputs to zero,
        // null or empty, so the caller does not use old values after a failure.
        Reader none(nullptr, 0);
        decodeOutputs(none, method, args, false);
        return RPC_E_DISCONNECTED;
      }
      callId = nextCall_++;
      // After 0xFFFFFFFF the numbering goes on at 1, because 0 is the id in frames that expect no
      // reply.
      if (nextCall_ == 0) nextCall_ = 1;
      // Entered before the request is sent, otherwise a quick reply would find no entry and be
      // thrown away.
      pending_[callId] = pending;
    }
    bool sent = send(type, callId, w.bytes);
    bool answered = false;
    bool dead = false;
    {
      std::unique_lock lock(state_.Mutex());
      if (sent)
        answered = state_.WaitUntil(lock, ClockDeadline(callTimeoutMs()), [&] { return pending->done || dead_; }, 100) &&
                   pending->done;
      dead = dead_;
      // From here on a late reply has no entry and readLoop ignores it. Pending is shared, so the
      // reply already stored stays readable below.
      pending_.erase(callId);
    }
    if (!answered) {
      Reader none(nullptr, 0);
      decodeOutputs(none, method, args, false);
      if (dead || !sent) return RPC_E_DISCONNECTED;
      std::fprintf(stderr, "com: call to slot %u timed out\n", method.slot);
      return RPC_E_TIMEOUT;
    }
    Reader r(pending->reply.data(), pending->reply.size());
    HRESULT hr = static_cast<HRESULT>(r.u32());
    if (r.failed) return RPC_E_INVALID_DATAPACKET;
    HRESULT outs = decodeOutputs(r, method, args, SUCCEEDED(hr));
    return FAILED(outs) ? outs : hr;
  }

  void readLoop() {
    for (;;) {
      BYTE head[9];
      if (!readAll(head, sizeof head)) break;
      DWORD length = 0;
      DWORD callId = 0;
      std::memcpy(&length, head, 4);
      std::memcpy(&callId, head + 5, 4);
      BYTE type = head[4];
      // The least length is the 5 bytes for type and call id; a smaller one would make length - 5
      // wrap to a huge size.
      if (length < 5 || length > kMaxFrame) {
        std::fprintf(stderr, "com: broken frame from peer (length %u)\n", length);
        break;
      }
      std::vector<BYTE> payload(length - 5);
      if (!readAll(payload.data(), payload.size())) break;
      if (type == kReply) {
        {
          std::lock_guard lock(state_.Mutex());
          auto it = pending_.find(callId);
          if (it == pending_.end()) continue;  // the caller gave up waiting
          it->second->reply = std::move(payload);
          it->second->done = true;
        }
        state_.NotifyAll();
      } else if (type == kAddRef) {
        Reader r(payload.data(), payload.size());
        uint64_t id = r.u64();
        DWORD count = r.u32();
        bool added = false;
        {
          std::lock_guard lock(state_.Mutex());
          auto it = exports_.find(id);
          if (!r.failed && it != exports_.end()) {
            it->second.refs += count;
            added = true;
          }
        }
        if (added) exportedChanged(static_cast<long>(count));
      } else if (type == kRelease) {
        Reader r(payload.data(), payload.size());
        uint64_t id = r.u64();
        DWORD count = r.u32();
        if (!r.failed) dropExport(id, count);
      } else if (type == kRequest || type == kCreate) {
        // Calls run on worker threads, so this loop keeps taking replies: a call may call back
        // into the caller (an advised sink) before it answers. An idle worker takes the call,
        // else a new one starts, so no call waits behind another.
        bool spawn = false;
        {
          std::lock_guard lock(state_.Mutex());
          jobs_.push_back(Job{type, callId, std::move(payload)});
          // With one idle worker and two queued jobs, 2 > 1 starts another. Starting workers count
          // too, since each of them will take a job, so the same job does not cause two threads.
          if (jobs_.size() > static_cast<size_t>(idleWorkers_) + startingWorkers_) {
            // Raised here and not in the new thread, so the destructor and Finished cannot see 0
            // before the worker has begun.
            ++handlers_;
            ++startingWorkers_;
            spawn = true;
          }
        }
        state_.NotifyAll();
        if (spawn) std::thread([self = shared_from_this()] { self->workerLoop(); }).detach();
      } else {
        std::fprintf(stderr, "com: unknown frame type %u from peer\n", type);
        break;
      }
    }
    // The peer is gone (or broke the protocol): it must see the end at once, callers waiting
    // here get RPC_E_DISCONNECTED, and its references are dropped.
    ::shutdown(fd_, SHUT_RDWR);
    std::map<uint64_t, Export> dropped;
    {
      std::lock_guard lock(state_.Mutex());
      // Set under the lock that exchange takes to enter a call: a call either sees dead_ and
      // returns, or is already waiting and is woken below.
      dead_ = true;
      dropped.swap(exports_);
      exportIds_.clear();
    }
    state_.NotifyAll();
    long refs = 0;
    // Adds up references to match how exportedChanged counted them: two objects with refs 2 and 1
    // take off 3.
    for (auto& [id, e] : dropped) refs += e.refs;
    dropped.clear();  // releases outside the lock: destructors may call out
    if (refs) exportedChanged(-refs);
    // Done after the references are given back. Only accepted connections were counted in adopt,
    // so only they are taken off.
    if (served_) {
      Runtime& rt = runtime();
      {
        std::lock_guard lock(rt.idle.Mutex());
        --rt.openServed;
      }
      rt.idle.NotifyAll();
    }
    std::lock_guard lock(state_.Mutex());
    // The last use of the members by this thread. Set any earlier, the connection could be reaped
    // while its reader still had work to do.
    readerDone_ = true;
  }

  void workerLoop() {
    std::unique_lock lock(state_.Mutex());
    --startingWorkers_;
    for (;;) {
      ++idleWorkers_;
      // Also wakes when the connection dies, but jobs already queued are still run; a worker
      // leaves only when the queue is empty.
      state_.WaitUntil(lock, kClockForever, [&] { return !jobs_.empty() || dead_; }, 1000);
      --idleWorkers_;
      if (jobs_.empty()) break;  // the peer is gone
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      handle(job.type, job.callId, job.payload);
      lock.lock();
    }
    --handlers_;
    state_.NotifyAll();  // under the lock: the destructor may run as soon as it is released
  }

  void dropExport(uint64_t id, DWORD count) {
    // Takes the last reference out of the table so that the object is released after the lock; its
    // destructor may release proxies and so come back into this connection.
    ComPtr<IUnknown> last;
    long dropped = 0;
    {
      std::lock_guard lock(state_.Mutex());
      auto it = exports_.find(id);
      if (it == exports_.end()) return;
      // A count above what is held is cut down: with refs 2 and count 5, two are dropped and the
      // entry goes.
      dropped = std::min<DWORD>(count, it->second.refs);
      it->second.refs -= static_cast<DWORD>(dropped);
      if (it->second.refs == 0) {
        last = std::move(it->second.object);
        exportIds_.erase(last.Get());
        exports_.erase(it);
      }
    }
    last.Reset();
    if (dropped) exportedChanged(-dropped);
    closeWhenUnused();
  }

  // Nothing left to call on either side: the connection ends, so the server can end too.
  void closeWhenUnused() {
    // Only shuts the socket down. The reader threads on both sides then see the end and do the
    // clearing up in readLoop.
    std::lock_guard lock(state_.Mutex());
    if (proxies_ == 0 && exports_.empty() && !dead_) ::shutdown(fd_, SHUT_RDWR);
  }

  void handle(BYTE type, DWORD callId, const std::vector<BYTE>& payload) {
    Reader r(payload.data(), payload.size());
    Writer reply;
    CallArgs args;
    const MethodShape* method = nullptr;
    HRESULT hr = S_OK;
    if (type == kCreate) {
      method = &kCreateShape;
      IID iid = r.guid();
      CLSID clsid = r.guid();
      args.InGuid(iid);
      args.InGuid(clsid);
      args.Values().push_back(std::make_unique<CallArgs::Value>());
      args.Values().back()->kind = ArgKind::InterfaceOut;
      if (r.failed) {
        hr = RPC_E_INVALID_DATAPACKET;
      } else {
        IClassFactory* factory = nullptr;
        hr = CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory));
        if (SUCCEEDED(hr)) {
          hr = factory->CreateInstance(nullptr, iid, args.InterfaceOut(2));
          factory->Release();
        }
      }
    } else {
      uint64_t object = r.u64();
      IID iid = r.guid();
      UINT slot = r.u32();
      ComPtr<IUnknown> target;
      std::optional<InterfaceMarshaller> m;
      {
        // target keeps its own reference for the whole call, so a release frame that arrives
        // meanwhile does not destroy the object under it.
        std::lock_guard lock(state_.Mutex());
        auto it = exports_.find(object);
        if (it != exports_.end()) target = it->second.object;
      }
      if (r.failed) {
        hr = RPC_E_INVALID_DATAPACKET;
      } else if (!target) {
        hr = RPC_E_DISCONNECTED;  // released already: the object is gone for this caller
      } else if (slot == 0) {
        // QueryInterface works for every exported object, so it needs no marshaller and the iid
        // sent with the request is not looked at.
        method = &kQueryInterfaceShape;
      } else if (!(m = findMarshaller(iid)) || !(method = m->table->Find(slot))) {
        hr = E_NOTIMPL;
      }
      if (method && SUCCEEDED(hr)) hr = decodeInputs(r, *method, args);
      if (method && SUCCEEDED(hr)) {
        if (slot == 0) {
          hr = target->QueryInterface(args.Guid(0), args.InterfaceOut(1));
        } else {
          IUnknown* p = nullptr;
          // The stubs cast the pointer with static_cast, so they must be given the one for exactly
          // this interface and not the stored IUnknown.
          hr = target->QueryInterface(iid, reinterpret_cast<void**>(&p));
          if (SUCCEEDED(hr)) {
            hr = m->invoke(p, slot, args);
            p->Release();
          }
        }
      }
    }
    reply.u32(static_cast<DWORD>(hr));
    // The sizes differ when decoding stopped early. The reply is then the result code alone, and
    // decodeOutputs on the other side sets its 32-bit outputs to 0.
    if (method && args.Values().size() == method->args.size()) {
      if (SUCCEEDED(hr)) {
        encodeOutputs(reply, *method, args);
      } else {
        // A failing call still hands back its 32-bit outputs (an error code beside the result,
        // as a service reports why it refused); everything else stays behind.
        for (size_t i = 0; i < method->args.size(); ++i)
          if (method->args[i].kind == ArgKind::Int32Out) reply.u32(args.Values()[i]->u32);
      }
    }
    send(kReply, callId, reply.bytes);
  }

  struct Export {
    ComPtr<IUnknown> object;
    DWORD refs = 0;
  };

  int fd_;
  bool served_;
  std::thread reader_;
  // Separate from state_, so a send that blocks on a full socket does not keep the reader from
  // storing replies.
  std::mutex sendMutex_;
  ClockCondition state_;
  std::map<DWORD, std::shared_ptr<Pending>> pending_;
  DWORD nextCall_ = 1;
  bool dead_ = false;
  bool readerDone_ = false;
  int handlers_ = 0;  // worker threads alive
  int idleWorkers_ = 0;      // waiting for a call
  size_t startingWorkers_ = 0;  // spawned, not yet waiting
  std::deque<Job> jobs_;
  // Proxies held on this side plus temporary holds. Together with an empty exports_, 0 here ends
  // the connection.
  int proxies_ = 0;
  std::map<uint64_t, Export> exports_;
  std::map<IUnknown*, uint64_t> exportIds_;
  uint64_t nextExport_ = 1;
};

// Ends connections whose reader has stopped, from a thread that is none of theirs.
void reapConnections() {
  // Declared ahead of the lock, so the destructors, which join threads, run after r.mutex has been
  // released.
  std::vector<std::shared_ptr<Connection>> finished;
  Runtime& r = runtime();
  {
    std::lock_guard lock(r.mutex);
    for (auto it = r.connections.begin(); it != r.connections.end();) {
      if ((*it)->Finished()) {
        finished.push_back(std::move(*it));
        it = r.connections.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void shutdownAllAtExit() {
  std::vector<std::shared_ptr<Connection>> all;
  {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    all.swap(r.connections);
  }
  // All are shut down before the first is destroyed, so they wind down together and the waits in
  // the destructors do not add up.
  for (auto& c : all) c->Shutdown();
  all.clear();
}

std::shared_ptr<Connection> adopt(int fd, bool served) {
  auto c = std::make_shared<Connection>(fd, served);
  Runtime& r = runtime();
  // There is no cleaning thread; finished connections are collected whenever a new one arrives or
  // the idle loop comes round.
  reapConnections();
  {
    std::lock_guard lock(r.mutex);
    if (!r.exitHookSet) {
      r.exitHookSet = true;
      std::atexit(shutdownAllAtExit);
    }
    r.connections.push_back(c);
  }
  if (served) {
    std::lock_guard lock(r.idle.Mutex());
    // Counted before Start, because readLoop takes it off again and could end at once if the
    // client has already gone.
    ++r.openServed;
  }
  c->Start();
  return c;
}

// ---- listening ----

struct Listener {
  CLSID clsid;
  int fd = -1;
  std::string path;
  // Identifies the socket file this listener made, so that StopLocalServerListener does not delete
  // a successor's.
  ino_t inode = 0;
  std::thread acceptor;
};

struct Listeners {
  std::mutex mutex;
  std::map<DWORD, std::unique_ptr<Listener>> byCookie;
};
Listeners& listeners() {
  static Listeners* l = new Listeners;
  return *l;
}

bool fillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The terminator has to fit as well, so the longest path is one byte shorter than sun_path. An
  // empty path, from a missing runtime folder, is refused too.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Only a process of our own user may be the other end: a socket someone else listens on, or a
// client someone else connected, would hand them our calls (remote keys) or our objects.
bool peerIsThisUser(int fd) {
  ucred peer {};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  if (peer.uid == ::geteuid()) return true;
  std::fprintf(stderr, "com: refused a connection from user %u\n", static_cast<unsigned>(peer.uid));
  return false;
}

int connectTo(const std::string& path) {
  sockaddr_un address;
  if (!fillAddress(path, &address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !peerIsThisUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::u16string> localServerCommand(REFCLSID clsid) {
  std::u16string key = u"CLSID\\" + GuidToString(clsid) + u"\\LocalServer32";
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::u16string> result;
  if (RegQueryValueExW(h, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The first query gave the size in bytes, hence the division; the second may return fewer, so
    // the text is cut to that and its terminators are removed.
    std::u16string text(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
      text.resize(size / sizeof(WCHAR));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      result = std::move(text);
    }
  }
  RegCloseKey(h);
  return result;
}

// The program of a LocalServer32 command, its quotes taken off.
std::string commandProgram(const std::u16string& command) {
  std::string program = Utf16ToUtf8(command);
  // Only a pair around the whole command is removed: "/opt/my app/server" in quotes loses them.
  // Arguments are not split off, so a command that has some is taken as one path.
  if (program.size() >= 2 && program.front() == '"' && program.back() == '"') program = program.substr(1, program.size() - 2);
  return program;
}

bool isProgram(const std::string& path) {
  // Execute permission alone is not enough, since directories usually have it too; the path must
  // be a regular file.
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Starts the server and waits, bounded, until its socket answers. -1 when it did not come up.
int startServer(REFCLSID clsid, const std::string& socketPath) {
  std::optional<std::u16string> command = localServerCommand(clsid);
  // -2 is kept for a class with no command, which the caller reports as not registered; a server
  // that fails to start gives -1.
  if (!command || command->empty()) return -2;
  std::string program = commandProgram(*command);
  char embedding[] = "-Embedding";
  char* argv[] = {program.data(), embedding, nullptr};
  pid_t pid = 0;
  // The server outlives the client that started it: it must not hold the client's input and
  // output open (a pipe reader would wait for its end) nor die writing to a closed pipe.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only input and output are replaced. Error output is inherited, so the server's messages still
  // reach the client's log.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    errno = spawned;
    std::fprintf(stderr, "com: cannot start local server %s: %s\n", program.c_str(), std::strerror(errno));
    return -1;
  }
  // Nobody notifies this condition; it only repeats the attempt below until the deadline.
  ClockCondition poll;
  std::unique_lock lock(poll.Mutex());
  int fd = -1;
  bool exited = false;
  poll.WaitUntil(lock, ClockDeadline(startTimeoutMs()), [&] {
    // Connecting comes first, so a server that already answers is used without asking about the
    // process. WNOHANG keeps waitpid from blocking, and it also collects the child once it has
    // ended.
    fd = connectTo(socketPath);
    if (fd >= 0) return true;
    int status = 0;
    exited = ::waitpid(pid, &status, WNOHANG) == pid;
    return exited;
  }, 10);
  if (fd < 0) {
    std::fprintf(stderr, "com: local server %s %s\n", program.c_str(),
                 exited ? "ended before it registered its class" : "did not register its class in time");
  }
  return fd;
}

}  // namespace

RemoteRef::RemoteRef(std::shared_ptr<Connection> connection, uint64_t id)
    : connection_(std::move(connection)), id_(id) {}
// This is where a proxy gives back the reference it stands for: one RemoteRef, one release of
// count 1.
RemoteRef::~RemoteRef() { connection_->SendRelease(id_); }

HRESULT RemoteCall(RemoteRef& ref, const IID& iid, UINT slot, CallArgs& args) {
  std::optional<InterfaceMarshaller> m = findMarshaller(iid);
  const MethodShape* method = m ? m->table->Find(slot) : nullptr;
  if (!method) return E_NOTIMPL;
  return ref.connection().Call(ref.id(), iid, slot, *method, args);
}

HRESULT RemoteQueryInterface(RemoteRef& ref, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_ProxyRemoteRef) {
    *ppv = &ref;  // no reference: only looked at while the proxy is held
    return S_OK;
  }
  // Without a marshaller no proxy could be built from the answer, so the question is not sent at
  // all.
  if (t_proxyAnswersAlone || !findMarshaller(riid)) return E_NOINTERFACE;
  CallArgs args;
  args.InGuid(riid);
  args.OutInterface(ppv);
  return ref.connection().Call(ref.id(), IID_IUnknown, 0, kQueryInterfaceShape, args);
}

void RegisterInterfaceMarshaller(const InterfaceMarshaller& marshaller) {
  MarshallerRegistry& r = marshallers();
  std::lock_guard lock(r.mutex);
  // A second registration for the same interface replaces the first.
  r.byIid[marshaller.table->iid] = marshaller;
}

std::string LocalServerSocketPath(REFCLSID clsid) {
  // The folder the named mutexes use: ours and closed to others, or none at all.
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  std::string id = GuidToStringA(clsid);
  // Takes the braces off: the 38 characters of the text form become 36.
  return folder + "/corvexa-com-" + id.substr(1, id.size() - 2) + ".sock";
}

HRESULT RegisterLocalServer(REFCLSID clsid, const std::u16string& programPath, const std::u16string& name) {
  std::u16string key = u"CLSID\\" + GuidToString(clsid);
  HKEY h = nullptr;
  if (RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &h) != ERROR_SUCCESS) return E_FAIL;
  // Registry sizes are in bytes and include the terminator: a name of 4 characters is stored as 10
  // bytes.
  RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
  HKEY server = nullptr;
  LONG rc = RegCreateKeyW(h, u"LocalServer32", &server);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return E_FAIL;
  rc = RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(programPath.c_str()),
                      static_cast<DWORD>((programPath.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(server);
  return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT EnsureLocalServerRegistered(REFCLSID clsid, const std::u16string& programPath, const std::u16string& name) {
  // An entry whose program still exists is left as it is, even if its path differs from
  // programPath; S_FALSE tells the caller that nothing was written.
  if (std::optional<std::u16string> command = localServerCommand(clsid); command && isProgram(commandProgram(*command)))
    return S_FALSE;
  if (!isProgram(Utf16ToUtf8(programPath))) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return RegisterLocalServer(clsid, programPath, name);
}

HRESULT UnregisterLocalServer(REFCLSID clsid) {
  std::u16string key = u"CLSID\\" + GuidToString(clsid);
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // A key that is already gone counts as success, so unregistering twice does no harm.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}

namespace comdetail {
void StopAllLocalServerListeners();
}  // namespace comdetail

BOOL LocalServerRunUntilIdle(DWORD firstClientMs, const std::function<bool()>& keepAlive) {
  Runtime& r = runtime();
  uint64_t firstDeadline = ClockDeadline(firstClientMs);
  bool listening = true;
  for (;;) {
    reapConnections();
    // Asked before the lock is taken, because the callback is foreign code and may itself call
    // functions that need this mutex.
    const bool kept = keepAlive && keepAlive();
    std::unique_lock lock(r.idle.Mutex());
    bool served = r.servedAny;
    // Both counts must be 0: a client that has just connected holds no object yet, and its open
    // connection alone keeps the server running.
    bool idle = served && r.exported == 0 && r.openServed == 0;
    if (!kept && idle && listening) {
      // Ending: take the name away first, so a client that connects from now on starts a new
      // server; one that connected just before is served to its end before this one goes.
      lock.unlock();
      comdetail::StopAllLocalServerListeners();
      listening = false;
      reapConnections();
      continue;
    }
    if (!kept) {
      if (idle) return TRUE;
      // FALSE means that no object was handed out within the first period; once one has been, the
      // deadline no longer matters.
      if (!served && ClockTickMs() >= firstDeadline) return FALSE;
    }
    if (kept) {
      // Asked again after one capped wait, on either clock, whatever the clients do.
      bool waited = false;
      // The predicate is false at the first test and true at the second, so this always sleeps
      // once, even when the server is idle already.
      r.idle.WaitUntil(lock, kClockForever, [&] { return std::exchange(waited, true); }, 200);
      continue;
    }
    r.idle.WaitUntil(lock, served ? kClockForever : firstDeadline, [&] {
      return r.servedAny != served || (r.servedAny && r.exported == 0 && r.openServed == 0);
    }, 200);
  }
}

size_t LocalServerExportedCount() {
  Runtime& r = runtime();
  std::lock_guard lock(r.idle.Mutex());
  return r.exported;
}

namespace comdetail {

HRESULT StartLocalServerListener(REFCLSID clsid, DWORD cookie) {
  auto listener = std::make_unique<Listener>();
  listener->clsid = clsid;
  listener->path = LocalServerSocketPath(clsid);
  // Bound under a name of its own and renamed into place once listening, so a client never
  // finds a socket that refuses it.
  std::string staging = listener->path + "." + std::to_string(::getpid());
  sockaddr_un address;
  // The staging name is the longer of the two, so if it fits in the address the final path does as
  // well.
  if (!fillAddress(staging, &address)) return E_FAIL;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return E_FAIL;
  ::unlink(staging.c_str());
  // rename puts the new socket in place of any older file of that name in one step, so there is no
  // moment without a name.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::rename(staging.c_str(), listener->path.c_str()) != 0) {
    std::fprintf(stderr, "com: cannot listen on %s: %s\n", listener->path.c_str(), std::strerror(errno));
    ::close(fd);
    ::unlink(staging.c_str());
    return E_FAIL;
  }
  struct stat st {};
  // Taken after the rename, from the name clients use, so it can be compared with whatever has
  // that name when the listener stops.
  if (::stat(listener->path.c_str(), &st) == 0) listener->inode = st.st_ino;
  listener->fd = fd;
  listener->acceptor = std::thread([fd] {
    for (;;) {
      int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      if (!peerIsThisUser(client)) {
        ::close(client);
        continue;
      }
      adopt(client, true);
    }
  });
  Listeners& l = listeners();
  std::lock_guard lock(l.mutex);
  l.byCookie[cookie] = std::move(listener);
  return S_OK;
}

void StopAllLocalServerListeners() {
  std::vector<DWORD> cookies;
  {
    Listeners& l = listeners();
    std::lock_guard lock(l.mutex);
    // The cookies are copied first because StopLocalServerListener locks the same mutex, which is
    // not recursive.
    for (const auto& entry : l.byCookie) cookies.push_back(entry.first);
  }
  for (DWORD cookie : cookies) StopLocalServerListener(cookie);
}

void StopLocalServerListener(DWORD cookie) {
  std::unique_ptr<Listener> listener;
  {
    Listeners& l = listeners();
    std::lock_guard lock(l.mutex);
    auto it = l.byCookie.find(cookie);
    if (it == l.byCookie.end()) return;
    // Taken out of the map under the lock, so of two callers with the same cookie only one goes on
    // to stop it, and the join below happens without the mutex.
    listener = std::move(it->second);
    l.byCookie.erase(it);
  }
  // Only our own socket file: a newer server may have taken the name.
  struct stat st {};
  if (::stat(listener->path.c_str(), &st) == 0 && st.st_ino == listener->inode) ::unlink(listener->path.c_str());
  ::shutdown(listener->fd, SHUT_RDWR);
  // The shutdown makes accept4 return, so the join ends. Only then is the descriptor closed;
  // earlier, its number could be given to another file while the acceptor still used it.
  if (listener->acceptor.joinable()) listener->acceptor.join();
  ::close(listener->fd);
}

HRESULT CreateLocalServerInstance(REFCLSID clsid, REFIID riid, void** ppv) {
  std::string path = LocalServerSocketPath(clsid);
  HRESULT hr = REGDB_E_CLASSNOTREG;
  // A server that is just ending drops the connection: one more try starts a new one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = connectTo(path);
    if (fd < 0) {
      ::unlink(path.c_str());  // nobody listens: a stale name left by a crashed server
      // Returns a socket that is already connected, so a freshly started server and a running one
      // are treated alike from here.
      fd = startServer(clsid, path);
      if (fd == -2) return REGDB_E_CLASSNOTREG;
      if (fd < 0) return CO_E_SERVER_EXEC_FAILURE;
    }
    std::shared_ptr<Connection> connection = adopt(fd, false);
    connection->ProxyMade();  // held while creating, so the connection does not close under us
    // On success the new proxy holds a count of its own, so DropHold leaves the connection open;
    // on failure nothing else holds it and it ends there.
    hr = connection->Create(clsid, riid, ppv);
    connection->DropHold();
    // Only a lost connection is worth another attempt. A timeout or a refusal by the class goes
    // straight back to the caller, as does RPC_E_DISCONNECTED after the third attempt.
    if (hr != RPC_E_DISCONNECTED) return hr;
  }
  return hr;
}

}  // namespace comdetail
