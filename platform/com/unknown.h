// IUnknown: the root of every interface. Interfaces are abstract classes whose virtual
// methods keep the slot order Windows gives them (QueryInterface, AddRef, Release first).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <type_traits>

#include "platform/com/guid.h"
#include "platform/com/hresults.h"
#include "platform/win32/errors.h"

#define STDMETHODCALLTYPE
#define STDMETHOD(name) virtual HRESULT name
#define STDMETHOD_(type, name) virtual type name
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define PURE = 0

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects die through Release
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The real unknown of an aggregatable object: what the outer object holds and asks. The
// delegating IUnknown methods of the object's interfaces forward to the outer unknown.
struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Interface identifier of an interface type, and its base interface, for ComPtr conversions,
// IID_PPV_ARGS and the ComObject QueryInterface table. Declare at global scope, after the
// interface: COM_INTERFACE(IFoo, IID_IFoo) for a direct IUnknown child,
// COM_INTERFACE_BASE(IBar, IID_IBar, IFoo) when IBar derives from IFoo.
template <class T>
struct ComInterfaceTraits;

template <>
struct ComInterfaceTraits<IUnknown> {
  static const IID& id() { return IID_IUnknown; }
  using Base = void;
};

#define COM_INTERFACE_BASE(Interface, iid, BaseInterface)  \
  template <>                                              \
  struct ComInterfaceTraits<Interface> {                   \
    static const IID& id() { return iid; }                 \
    using Base = BaseInterface;                            \
  }
#define COM_INTERFACE(Interface, iid) COM_INTERFACE_BASE(Interface, iid, IUnknown)

COM_INTERFACE(IClassFactory, IID_IClassFactory);

template <class T>
concept ComInterface = requires { ComInterfaceTraits<std::remove_cv_t<T>>::id(); };

template <ComInterface T>
const IID& IidOf() {
  return ComInterfaceTraits<std::remove_cv_t<T>>::id();
}

// QueryInterface(IID_PPV_ARGS(&ptr)) with ptr an `IFoo*` or a ComPtr<IFoo>.
template <class T>
void** ComPpvArg(T** pp) {
  static_assert(std::is_base_of_v<IUnknown, T>, "IID_PPV_ARGS needs an interface pointer");
  return reinterpret_cast<void**>(pp);
}
#define IID_PPV_ARGS(pp) IidOf<std::remove_pointer_t<std::remove_pointer_t<decltype(pp)>>>(), ComPpvArg(pp)

CORVEXA_EXPORT_END
