// Internal to outside/makerfilters: the objects through which a stand-in answers a private
// interface, generated from the one table of interfaces/maker_filter_interfaces.h. Each shares
// its filter's identity and count, writes every call to the trace and lets a script answer it.
//   MakerRecorder<I>         records and answers S_OK (or the script's answer)
//   MakerForwarder<I, Impl>  records and calls the method of the same name on Impl
// Every slot hands its arguments' addresses to one recorder, which reads them by the table's
// argument layouts: the per-interface classes hold only their vtables and one-line slots.
#pragma once

#include <array>
#include <memory>

#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/maker_trace.h"

CORVEXA_EXPORT_BEGIN
// The one recorder behind every slot of every interface object: `args` holds each argument's
// address, read as the table's slot for (iid, position) says. Records the call and answers as
// the script says, S_OK without one.
HRESULT RecordMakerSlot(const CLSID& clsid, const IID& iid, UINT position, const void* const* args);
// Records the call; true with the script's answer in *answer when one is set (a forwarder then
// skips its filter).
bool ScriptedMakerSlot(const CLSID& clsid, const IID& iid, UINT position, const void* const* args,
                       HRESULT* answer);
// The argument as the trace keeps it, read from `address` as `layout` says.
MakerArg ReadMakerArg(const MakerArgLayout& layout, const void* address);

// What the filter keeps of each interface object it hands out, and all of it that does not
// depend on the interface: the filter that owns its count, its class and the interface's
// identifier, for the trace.
class MakerTearOff {
 public:
  MakerTearOff(IUnknown* owner, const CLSID& clsid, const IID& iid);
  virtual ~MakerTearOff();
  virtual IUnknown* Interface() = 0;

 protected:
  HRESULT OwnerQueryInterface(REFIID riid, void** ppv) const;
  ULONG OwnerAddRef() const;
  ULONG OwnerRelease() const;
  HRESULT Recorded(UINT position, const void* const* args) const;
  bool Scripted(UINT position, const void* const* args, HRESULT* answer) const;

 private:
  IUnknown* owner_;
  CLSID clsid_;
  IID iid_;
};
CORVEXA_EXPORT_END

// The addresses of a slot's arguments, in order, for the recorder.
template <class... A>
std::array<const void*, sizeof...(A)> MakerArgAddresses(const A&... args) {
  return {static_cast<const void*>(&args)...};
}

// The interface object's IUnknown goes to the filter; Top is the interface handed out.
template <class Top>
class MakerTearOffBase : public Top, public MakerTearOff {
 public:
  MakerTearOffBase(IUnknown* owner, const CLSID& clsid) : MakerTearOff(owner, clsid, IidOf<Top>()) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return OwnerQueryInterface(riid, ppv); }
  ULONG AddRef() override { return OwnerAddRef(); }
  ULONG Release() override { return OwnerRelease(); }
  IUnknown* Interface() override { return static_cast<Top*>(this); }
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

// Each slot only hands its arguments' addresses to the one recorder.
#define CORVEXA_MAKER_RECORD_M(pos, name, params, args) \
  HRESULT name params override { return this->Recorded(pos, MakerArgAddresses args.data()); }
#define CORVEXA_MAKER_RECORD_P(pos) \
  HRESULT Reserved##pos() override { return this->Recorded(pos, nullptr); }
#define CORVEXA_MAKER_FORWARD_M(pos, name, params, args)                                  \
  HRESULT name params override {                                                          \
    HRESULT answer;                                                                       \
    return this->Scripted(pos, MakerArgAddresses args.data(), &answer) ? answer : this->impl()->name args; \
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
