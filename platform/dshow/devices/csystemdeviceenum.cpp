/*
 * Keeps a process-wide table of device sources and, for each enumeration, asks those of the wanted
 * category for their entries. The entries go into one shared vector that no longer changes; an
 * enumerator walks it by index and wraps a copy of each entry in a moniker, which binds to the
 * device's filter or to its property bag. One mutex guards the table.
 * RegisterDeviceEnumClassObject has to run before COM can create the enumerator.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/com/object.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/devices/device_source_ahead.h"

namespace {

struct Registry {
  std::mutex mutex;
  // Counts up from 1, so the map, sorted by cookie, also runs in order of registration.
  DWORD next = 1;
  std::map<DWORD, std::pair<GUID, DeviceSource>> sources;
  // Each cookie here must also be a key of sources: enumeration looks it up with at(), which
  // throws on a missing key.
  std::vector<DWORD> ahead;  // listed before the others, the latest first
};

Registry& Sources() {
  static Registry* registry = new Registry;  // outlives every static destructor that enumerates
  return *registry;
}

class DevicePropertyBag : public ComObject<IPropertyBag> {
 public:
  explicit DevicePropertyBag(const DeviceEntry& entry) : entry_(entry) {}

  // The VARIANT must be initialised, since it is cleared before it is filled. An unknown name is
  // refused before that and leaves it untouched.
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    const std::u16string key(name);
    const std::u16string* text = nullptr;
    if (key == u"FriendlyName") text = &entry_.friendlyName;
    if (key == u"DevicePath") text = &entry_.devicePath;
    if (!text) return E_INVALIDARG;
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    return value->bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

 private:
  DeviceEntry entry_;
};

class DeviceMoniker : public ComObject<IMoniker> {
 public:
  explicit DeviceMoniker(DeviceEntry entry) : entry_(std::move(entry)) {}

  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    // An entry without a create function is still listed and named, but cannot be bound.
    if (!entry_.create) return E_FAIL;
    return entry_.create(riid, result);
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (FAILED(entry_.storageResult)) return entry_.storageResult;
    auto bag = MakeComObject<DevicePropertyBag>(entry_);
    // The caller's reference comes from QueryInterface; if riid is refused, the bag goes away with
    // the local pointer.
    return bag->QueryInterface(riid, result);
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* displayName) override {
    if (!displayName) return E_POINTER;
    const std::u16string name = u"@device:" + entry_.devicePath;
    // The extra unit holds the closing zero. The caller frees the string with CoTaskMemFree.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = 0;
    *displayName = out;
    return S_OK;
  }
  // Compares object identity, so monikers from two enumerations of the same device answer S_FALSE.
  HRESULT IsEqual(IMoniker* other) override { return other == this ? S_OK : S_FALSE; }

 private:
  DeviceEntry entry_;
};

class MonikerEnumerator : public ComObject<IEnumMoniker> {
 public:
  MonikerEnumerator(std::shared_ptr<const std::vector<DeviceEntry>> entries, size_t at)
      : entries_(std::move(entries)), at_(at) {}

  HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
    if (!monikers) return E_POINTER;
    // S_FALSE alone cannot say how many of several monikers were filled in, so fetched may be null
    // only for a count of 0 or 1.
    if (count > 1 && !fetched) return E_POINTER;
    ULONG got = 0;
    // With three entries and a count of 2, the first call gives two and S_OK, the second gives one
    // and S_FALSE. Detach passes each moniker's reference to the caller.
    while (got < count && at_ < entries_->size()) {
      monikers[got++] = MakeComObject<DeviceMoniker>((*entries_)[at_++]).Detach();
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // at_ never passes the size, so this cannot wrap. Skipping 5 with 2 left stops at the end and
    // answers S_FALSE.
    size_t left = entries_->size() - at_;
    at_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  // The copy shares the entries and starts at the current position; afterwards the two move
  // independently.
  HRESULT Clone(IEnumMoniker** copy) override {
    if (!copy) return E_POINTER;
    *copy = MakeComObject<MonikerEnumerator>(entries_, at_).Detach();
    return S_OK;
  }

 private:
  std::shared_ptr<const std::vector<DeviceEntry>> entries_;
  size_t at_;
};

class SystemDeviceEnum : public ComObject<ICreateDevEnum> {
 public:
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    std::vector<DeviceSource> wanted;
    {
      Registry& registry = Sources();
      std::lock_guard<std::mutex> lock(registry.mutex);
      // Walked backwards because new cookies are appended, which puts the latest source first.
      for (auto cookie = registry.ahead.rbegin(); cookie != registry.ahead.rend(); ++cookie) {
        const auto& source = registry.sources.at(*cookie);
        if (source.first == category) wanted.push_back(source.second);
      }
      // Second pass, in registration order; sources already taken above are left out so that their
      // devices are not listed twice.
      for (const auto& [cookie, source] : registry.sources) {
        const bool listedAhead = std::find(registry.ahead.begin(), registry.ahead.end(), cookie) != registry.ahead.end();
        if (source.first == category && !listedAhead) wanted.push_back(source.second);
      }
    }
    // Sources run outside the lock: they may read catalogues or the device tree.
    auto entries = std::make_shared<std::vector<DeviceEntry>>();
    for (const auto& source : wanted) {
      std::vector<DeviceEntry> more = source();
      entries->insert(entries->end(), more.begin(), more.end());
    }
    if (entries->empty()) return S_FALSE;
    *enumerator = MakeComObject<MonikerEnumerator>(std::move(entries), 0).Detach();
    return S_OK;
  }
};

}  // namespace

DWORD RegisterDeviceSource(REFGUID category, DeviceSource source) {
  Registry& registry = Sources();
  std::lock_guard<std::mutex> lock(registry.mutex);
  DWORD cookie = registry.next++;
  registry.sources.emplace(cookie, std::make_pair(category, std::move(source)));
  return cookie;
}

void RevokeDeviceSource(DWORD cookie) {
  Registry& registry = Sources();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.sources.erase(cookie);
  // Does nothing for a cookie that was not listed ahead.
  std::erase(registry.ahead, cookie);
}

DWORD RegisterDeviceSourceAhead(REFGUID category, DeviceSource source) {
  // Called before the lock is taken here: it locks the same mutex, which is not recursive.
  const DWORD cookie = RegisterDeviceSource(category, std::move(source));
  Registry& registry = Sources();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.ahead.push_back(cookie);
  return cookie;
}

HRESULT RegisterDeviceEnumClassObject() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // The result is static, so later calls repeat the first outcome, even a failure.
  std::call_once(once, [] {
    auto factory = MakeComObject<ComClassFactory<SystemDeviceEnum>>();
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_SystemDeviceEnum, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie);
  });
  return result;
}
