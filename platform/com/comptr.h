// ComPtr<T>: an intrusive owning pointer to an interface; copies AddRef, destruction Releases.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/com/unknown.h"

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Shares the pointer: adds a reference.
  ComPtr(T* p) : p_(p) { addRef(); }
  ComPtr(const ComPtr& other) : p_(other.p_) { addRef(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  ComPtr(const ComPtr<U>& other) : p_(other.Get()) {
    addRef();
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  ComPtr(ComPtr<U>&& other) noexcept : p_(other.Detach()) {}
  ~ComPtr() { release(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T*() const { return p_; }

  // Out-parameter use: releases what is held and hands out the slot.
  T** operator&() { return ReleaseAndGetAddressOf(); }
  T** ReleaseAndGetAddressOf() {
    release();
    return &p_;
  }
  // The slot without releasing (for in/out parameters).
  T** GetAddressOf() { return &p_; }
  T* const* GetAddressOf() const { return &p_; }

  // Takes over a reference the caller already owns.
  void Attach(T* p) {
    release();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() { release(); }
  void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  // Hands out an extra reference through an out-parameter.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  template <class U>
  HRESULT QueryInterface(U** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p_) return E_POINTER;
    return p_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(out));
  }
  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!out) return E_POINTER;
    return QueryInterface(out->ReleaseAndGetAddressOf());
  }
  // Empty when the object does not expose U.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> out;
    As(std::addressof(out));
    return out;
  }

  // Same object by identity (each side's IUnknown compared), not just the same pointer.
  bool IsEqualObject(IUnknown* other) const;

 private:
  void addRef() {
    if (p_) p_->AddRef();
  }
  void release() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

  T* p_ = nullptr;
};

// Identity rule: two pointers name one object when their IUnknown pointers are equal.
inline bool ComSameObject(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) return a == b;
  IUnknown* ua = nullptr;
  IUnknown* ub = nullptr;
  bool same = false;
  if (SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua))) &&
      SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub)))) {
    same = ua == ub;
  }
  if (ua) ua->Release();
  if (ub) ub->Release();
  return same;
}

template <class T>
bool ComPtr<T>::IsEqualObject(IUnknown* other) const {
  return ComSameObject(p_, other);
}

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) {
  return a.Get() == b.Get();
}
template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) {
  return a.Get() == nullptr;
}

CORVEXA_EXPORT_END
