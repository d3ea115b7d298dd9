// ComObject<Interfaces...>: one object, one identity, one atomic reference count behind
// several interfaces, aggregatable. The delegating IUnknown methods of every interface go to
// the owner: the outer object when aggregated, else the object's own inner unknown.
//
//   class Player : public ComObject<IPlay, IVolume> { ... };
//   auto p = MakeComObject<Player>();            // ComPtr<Player>, count 1
//
// List only the most derived interfaces: their bases (declared with COM_INTERFACE_BASE) are
// answered too. A subclass adds interfaces outside the list by overriding
// NonDelegatingQueryInterface and calling the base for the rest. Objects start with one
// reference owned by their creator.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <new>

#include "platform/com/comptr.h"
#include "platform/com/unknown.h"

// Hands out `p` through an out-pointer with one reference (counted on p's owner).
inline HRESULT ComGetInterface(IUnknown* p, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = p;
  p->AddRef();
  return S_OK;
}

template <class... Interfaces>
class ComObject : public INonDelegatingUnknown, public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "ComObject needs at least one interface");

 public:
  // `outer` non-null: this object is aggregated and `outer` owns its identity and lifetime.
  explicit ComObject(IUnknown* outer = nullptr) : inner_(this), owner_(outer ? outer : &inner_) {}
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(&inner_);
      NonDelegatingAddRef();
      return S_OK;
    }
    if ((matchInterface<Interfaces, Interfaces>(riid, ppv) || ...)) {
      AddRef();  // counted on the owner, as every interface handed out
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG NonDelegatingAddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG NonDelegatingRelease() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
      // A destructor that takes and drops references must not delete a second time.
      refs_.store(1, std::memory_order_relaxed);
      delete this;
    }
    return left;
  }

  // The unknown that owns this object's identity and lifetime.
  IUnknown* GetOwner() const { return owner_; }
  // The inner unknown: what an aggregating outer object keeps; the identity when not aggregated.
  IUnknown* GetInnerUnknown() { return &inner_; }
  bool IsAggregated() const { return owner_ != &inner_; }

 private:
  // A real IUnknown whose methods are the non-delegating ones.
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(ComObject* object) : object_(object) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      return object_->NonDelegatingQueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return object_->NonDelegatingAddRef(); }
    ULONG Release() override { return object_->NonDelegatingRelease(); }

   private:
    ComObject* object_;
  };

  // Matches riid against Current and, up its base chain, the interfaces Leaf derives from.
  template <class Leaf, class Current>
  bool matchInterface(REFIID riid, void** ppv) {
    if (riid == IidOf<Current>()) {
      *ppv = static_cast<Current*>(static_cast<Leaf*>(this));
      return true;
    }
    using Base = typename ComInterfaceTraits<Current>::Base;
    if constexpr (!std::is_void_v<Base> && !std::is_same_v<Base, IUnknown>) {
      return matchInterface<Leaf, Base>(riid, ppv);
    } else {
      return false;
    }
  }

  InnerUnknown inner_;
  IUnknown* owner_;
  std::atomic<ULONG> refs_{1};
};

// Constructs a ComObject subclass and wraps its initial reference.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  ComPtr<T> p;
  p.Attach(new T(std::forward<Args>(args)...));
  return p;
}

// A class factory for T, a ComObject subclass constructible from (IUnknown* outer) when it can
// be aggregated, else default-constructible. Aggregation is only possible with IID_IUnknown.
// LockServer moves `serverLocks`, the module's own count that its DllCanUnloadNow reads
// (none for factories the program registers itself).
template <class T>
class ComClassFactory : public ComObject<IClassFactory> {
 public:
  explicit ComClassFactory(std::atomic<LONG>* serverLocks = nullptr) : serverLocks_(serverLocks) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    T* object = nullptr;
    if constexpr (std::is_constructible_v<T, IUnknown*>) {
      object = new (std::nothrow) T(outer);
    } else {
      if (outer) return CLASS_E_NOAGGREGATION;
      object = new (std::nothrow) T();
    }
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (serverLocks_) {
      if (lock)
        ++*serverLocks_;
      else
        --*serverLocks_;
    }
    return S_OK;
  }

 private:
  std::atomic<LONG>* serverLocks_;
};

CORVEXA_EXPORT_END
