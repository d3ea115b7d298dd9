/*
 * Implements an in-process table of running objects keyed by display name, and the item moniker
 * that carries such a name. The table asks a moniker for its display name, folds it to lower case
 * and stores that text, so it keeps no reference to the moniker. A registration takes a reference
 * on the object and yields a cookie; revoking the cookie gives the reference back. One mutex
 * guards the entries and the cookie counter, and display names are fetched before it is taken, so
 * no moniker runs under the lock.
 */
#include "platform/com/rot.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/object.h"

namespace {

// Shifts A to Z by the distance between the cases: 'G' is 6 past 'A' and becomes 'g', 6 past 'a'.
// Other characters stay as they are, so names that differ in the case of an accented letter count
// as different.
std::u16string foldCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

// The view borrows the caller's buffer and must not outlive it. Null gives an empty view.
std::u16string_view terminated(LPCOLESTR text) {
  if (!text) return {};
  size_t n = 0;
  while (text[n] != 0) ++n;
  return {text, n};
}

// Display name of any moniker, or nullopt-like empty + failure.
HRESULT displayNameOf(IMoniker* moniker, std::u16string* name) {
  LPOLESTR text = nullptr;
  HRESULT hr = moniker->GetDisplayName(nullptr, nullptr, &text);
  if (FAILED(hr)) return hr;
  // Copies the text out before it is freed, since the view points into that allocation.
  name->assign(terminated(text));
  CoTaskMemFree(text);
  return S_OK;
}

class ItemMoniker : public ComObject<IMoniker> {
 public:
  explicit ItemMoniker(std::u16string name) : name_(std::move(name)) {}

  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void** result) override {
    if (result) *result = nullptr;
    return E_NOTIMPL;
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** result) override {
    if (result) *result = nullptr;
    return E_NOTIMPL;
  }

  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* displayName) override {
    if (!displayName) return E_POINTER;
    // One unit more than the name for the terminator: 14 characters take 15 * 2 = 30 bytes. The
    // caller frees it with CoTaskMemFree.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::copy(name_.begin(), name_.end(), out);
    out[name_.size()] = 0;
    *displayName = out;
    return S_OK;
  }
  HRESULT IsEqual(IMoniker* other) override {
    if (!other) return E_INVALIDARG;
    std::u16string otherName;
    // A moniker that cannot give its name counts as different, not as an error.
    if (FAILED(displayNameOf(other, &otherName))) return S_FALSE;
    return foldCase(otherName) == foldCase(name_) ? S_OK : S_FALSE;
  }

 private:
  std::u16string name_;
};

class RunningObjectTable : public ComObject<IRunningObjectTable> {
 public:
  HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!cookie) return E_INVALIDARG;
    *cookie = 0;
    if (!object || !name) return E_INVALIDARG;
    std::u16string displayName;
    HRESULT hr = displayNameOf(name, &displayName);
    if (FAILED(hr)) return hr;
    displayName = foldCase(displayName);
    // The table's own reference, taken after the last early return so that a refused registration
    // leaves the count unchanged.
    object->AddRef();
    std::lock_guard lock(mutex_);
    bool already = findLocked(displayName) != nullptr;
    DWORD assigned = nextCookie_++;
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped because Register leaves 0 in
    // *cookie when it fails.
    if (nextCookie_ == 0) nextCookie_ = 1;
    entries_.push_back({assigned, object, std::move(displayName)});
    *cookie = assigned;
    return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }

  HRESULT Revoke(DWORD cookie) override {
    IUnknown* object = nullptr;
    {
      std::lock_guard lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->cookie == cookie) {
          object = it->object;
          entries_.erase(it);
          break;
        }
      }
    }
    if (!object) return E_INVALIDARG;
    object->Release();  // outside the lock: the object may revoke others as it dies
    return S_OK;
  }

  HRESULT IsRunning(IMoniker* name) override {
    IUnknown* object = nullptr;
    // GetObject adds a reference that must be given back here. Its errors, a null name among them,
    // come out as S_FALSE.
    HRESULT hr = GetObject(name, &object);
    if (object) object->Release();
    return hr == S_OK ? S_OK : S_FALSE;
  }

  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!name) return E_INVALIDARG;
    std::u16string displayName;
    HRESULT hr = displayNameOf(name, &displayName);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    const Entry* entry = findLocked(foldCase(displayName));
    if (!entry) return MK_E_UNAVAILABLE;
    *object = entry->object;
    // Taken while the lock is held, so a Revoke on another thread cannot drop the last reference
    // between the lookup and this line.
    entry->object->AddRef();
    return S_OK;
  }

 private:
  struct Entry {
    DWORD cookie;
    IUnknown* object;
    std::u16string foldedName;
  };

  // The caller holds mutex_ and passes a folded name. The earliest entry wins, so of two objects
  // under one name the older is found until it is revoked. The pointer is good only until entries_
  // changes.
  const Entry* findLocked(const std::u16string& foldedName) const {
    for (const Entry& e : entries_) {
      if (e.foldedName == foldedName) return &e;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;
  DWORD nextCookie_ = 1;
};

}  // namespace

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker) {
  if (!moniker) return E_INVALIDARG;
  *moniker = nullptr;
  std::u16string name(terminated(delimiter));
  name += terminated(item);
  *moniker = new (std::nothrow) ItemMoniker(std::move(name));
  return *moniker ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table) {
  if (!table) return E_INVALIDARG;
  *table = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  // Its own first reference is never released, so the table lives until the process ends.
  static RunningObjectTable* const process = new RunningObjectTable;
  RunningObjectTable& instance = *process;
  instance.AddRef();
  *table = &instance;
  return S_OK;
}
