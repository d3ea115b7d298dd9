// Internal to outside/makerfilters: the objects through which a stand-in answers a private
// interface, generated from the one table of interfaces/maker_filter_interfaces.h. Each shares
// its filter's identity and count, writes every call to the trace and lets a script answer it.
//   MakerRecorder<I>         records and answers S_OK (or the script's answer)
//   MakerForwarder<I, Impl>  records and calls the method of the same name on Impl
#pragma once

#include <cstring>
#include <memory>
#include <type_traits>

#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/win32/utf.h"

// What the filter keeps of each interface object it hands out.
class MakerTearOff {
 public:
  virtual ~MakerTearOff() = default;
  virtual IUnknown* Interface() = 0;
};

template <class T>
MakerArg MakeMakerArg(T value) {
  MakerArg arg;
  arg.kind = MakerArgKindOf<T>();
  if constexpr (std::is_pointer_v<T>) {
    arg.value = static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    using Pointee = std::remove_pointer_t<T>;
    if constexpr (std::is_same_v<Pointee, const char>) {
      if (value) arg.text = Utf8ToUtf16(value), arg.hasText = true;
    } else if constexpr (std::is_same_v<Pointee, const WCHAR>) {
      if (value) arg.text = value, arg.hasText = true;
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    arg.real = value;
  } else if constexpr (std::is_integral_v<T>) {
    arg.value = static_cast<int64_t>(value);
  } else {
    arg.bytes.resize(sizeof(T));
    std::memcpy(arg.bytes.data(), &value, sizeof(T));
  }
  return arg;
}

// The interface object's IUnknown goes to the filter; Top is the interface handed out.
template <class Top>
class MakerTearOffBase : public Top, public MakerTearOff {
 public:
  MakerTearOffBase(IUnknown* owner, const CLSID& clsid) : owner_(owner), clsid_(clsid) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  IUnknown* Interface() override { return static_cast<Top*>(this); }

 protected:
  // Records the call; the script's answer when one is set.
  template <UINT position, class... A>
  std::pair<MakerMethodScript, MakerCall> Trace(A... args) {
    MakerCall call{clsid_, IidOf<Top>(), position, {MakeMakerArg<A>(args)...}};
    RecordMakerCall(call);
    return {ScriptedMakerMethod(clsid_, call.iid, position), std::move(call)};
  }
  template <UINT position, class... A>
  HRESULT Recorded(A... args) {
    auto [script, call] = Trace<position>(args...);
    return script ? script(call) : S_OK;
  }

 private:
  IUnknown* owner_;
  CLSID clsid_;
};

template <class Top, class Impl>
class MakerForwardBase : public MakerTearOffBase<Top> {
 public:
  MakerForwardBase(IUnknown* owner, const CLSID& clsid, Impl* impl)
      : MakerTearOffBase<Top>(owner, clsid), impl_(impl) {}

 protected:
  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

// One interface's own positions, layered over the next (its base's positions, then the root).
template <class I, class Next>
struct MakerRecordOwn;
template <class I, class Next>
struct MakerForwardOwn;

#define CORVEXA_MAKER_RECORD_M(pos, name, params, args) \
  HRESULT name params override { return this->template Recorded<pos> args; }
#define CORVEXA_MAKER_RECORD_P(pos) \
  HRESULT Reserved##pos() override { return this->template Recorded<pos>(); }
#define CORVEXA_MAKER_FORWARD_M(pos, name, params, args)        \
  HRESULT name params override {                                \
    auto [script, call] = this->template Trace<pos> args;       \
    return script ? script(call) : this->impl()->name args;     \
  }
#define CORVEXA_MAKER_FORWARD_O(pos, name, params, args) CORVEXA_MAKER_RECORD_M(pos, name, params, args)
#define CORVEXA_MAKER_LAYERS(Interface, Base, first)                                                   \
  template <class Next>                                                                                 \
  struct MakerRecordOwn<Interface, Next> : Next {                                                       \
    using Next::Next;                                                                                   \
    CORVEXA_SLOTS_##Interface(CORVEXA_MAKER_RECORD_M, CORVEXA_MAKER_RECORD_M, CORVEXA_MAKER_RECORD_P)   \
  };                                                                                                    \
  template <class Next>                                                                                 \
  struct MakerForwardOwn<Interface, Next> : Next {                                                      \
    using Next::Next;                                                                                   \
    CORVEXA_SLOTS_##Interface(CORVEXA_MAKER_FORWARD_M, CORVEXA_MAKER_FORWARD_O, CORVEXA_MAKER_RECORD_P) \
  };
CORVEXA_MAKER_INTERFACES(CORVEXA_MAKER_LAYERS)
#undef CORVEXA_MAKER_LAYERS

template <class I, template <class, class> class Own, class Root>
struct MakerLayers {
  using type = Own<I, typename MakerLayers<typename ComInterfaceTraits<I>::Base, Own, Root>::type>;
};
template <template <class, class> class Own, class Root>
struct MakerLayers<IUnknown, Own, Root> {
  using type = Root;
};

template <class I>
using MakerRecorder = typename MakerLayers<I, MakerRecordOwn, MakerTearOffBase<I>>::type;
template <class I, class Impl>
using MakerForwarder = typename MakerLayers<I, MakerForwardOwn, MakerForwardBase<I, Impl>>::type;

// A recorder for any interface of the table, chosen by identifier; null for an unknown one.
std::unique_ptr<MakerTearOff> MakeMakerRecorder(const IID& iid, IUnknown* owner, const CLSID& clsid);
