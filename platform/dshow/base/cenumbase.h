// The parts our enumerators share: the IUnknown side (CEnumUnknown) and, for enumerators over a
// copied list of plain values, the whole walk (CEnumSnapshot).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <vector>

#include "platform/com/unknown.h"

// One atomic count; answers to IUnknown and to its own enumerator interface. `Derived` is the
// enumerator class, deleted on the last Release (it befriends this base when its destructor is
// private).
template <class Derived, class Interface>
class CEnumUnknown : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IidOf<Interface>()) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    ULONG left = --m_cRef;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  CEnumUnknown() = default;
  ~CEnumUnknown() = default;

 private:
  std::atomic<ULONG> m_cRef{0};
};

// A snapshot of values handed out one by one; later changes to the source do not show.
template <class Interface, class Item>
class CEnumSnapshot final : public CEnumUnknown<CEnumSnapshot<Interface, Item>, Interface> {
 public:
  explicit CEnumSnapshot(std::vector<Item> items, size_t position = 0) : m_items(std::move(items)), m_position(position) {}

  HRESULT Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) override {
    if (!rgelt) return E_POINTER;
    ULONG n = 0;
    while (n < celt && m_position < m_items.size()) rgelt[n++] = m_items[m_position++];
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    size_t left = m_items.size() - m_position;
    m_position += celt < left ? celt : left;
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** ppenum) override {
    if (!ppenum) return E_POINTER;
    auto* e = new CEnumSnapshot(m_items, m_position);
    e->AddRef();
    *ppenum = e;
    return S_OK;
  }

 private:
  friend class CEnumUnknown<CEnumSnapshot, Interface>;
  ~CEnumSnapshot() = default;
  std::vector<Item> m_items;
  size_t m_position;
};

CORVEXA_EXPORT_END
