/*
 * Keeps tuning spaces in the registry and rebuilds them from it on demand. Nothing is cached: each
 * lookup reads the keys again through LoadAll or IndexOf, so changes by other processes show up on
 * the next call. A caller's index or name is first turned into a unique name by NameOf, which then
 * gives the key path. Spaces coming in are copied by OwnCopy before SaveSpace writes them, and
 * spaces going out are clones. The calls that count, fetch or enumerate first run SeedAtsc, so the
 * ATSC space is added before they read.
 */
#include "platform/bda/ctuningspacecontainer.h"

#include <algorithm>
#include <memory>

#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// Used in both the space key and its locator subkey. An entry whose class is missing or unknown
// cannot be rebuilt: the space is skipped, or loads without its locator.
constexpr const char16_t* kClass = u"Class";
constexpr const char16_t* kIndex = u"Index";
constexpr const char16_t* kFriendlyName = u"FriendlyName";
constexpr const char16_t* kNetworkType = u"NetworkType";
constexpr const char16_t* kFrequencyMapping = u"FrequencyMapping";
constexpr const char16_t* kInputRange = u"InputRange";
constexpr const char16_t* kLocatorKey = u"DefaultLocator";

// Closes the registry handle on scope exit, which covers the many early returns below. Copying is
// disabled because two owners would close the same handle twice.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // For one open call per object: a second one would overwrite the first handle without closing
  // it.
  HKEY* Out() { return &h_; }
  HKEY Get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

LONG WriteText(HKEY key, const char16_t* name, const std::u16string& text) {
  // The registry wants the size in bytes with the terminator included: "ATSC" is (4 + 1) * 2 = 10
  // bytes.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

LONG WriteLong(HKEY key, const std::u16string& name, LONG value) {
  // Negative values keep their bits: -1 is stored as 0xFFFFFFFF, and ReadLongs casts it back to
  // -1.
  DWORD raw = static_cast<DWORD>(value);
  return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&raw), sizeof raw);
}

bool ReadText(HKEY key, const char16_t* name, std::u16string* out) {
  DWORD type = 0, size = 0;
  // The first query gets only type and size. A missing value or one that is not REG_SZ returns
  // false and leaves *out as it was, so callers keep their defaults.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  // The stored size counts the terminator, so a 10-byte "ATSC" gives 5 characters, and trimming
  // the trailing nulls brings it back to 4.
  std::u16string text(size / sizeof(char16_t), u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return false;
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  *out = text;
  return true;
}

// Every DWORD value of a key by name.
std::vector<std::pair<std::u16string, LONG>> ReadLongs(HKEY key) {
  std::vector<std::pair<std::u16string, LONG>> out;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD nameLength = 256, type = 0, raw = 0, size = sizeof raw;
    LONG status = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&raw), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // Strings and values too large for the 4-byte buffer fail this test and are passed over, so
    // the text values in the same key do no harm.
    if (status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof raw)
      out.emplace_back(std::u16string(name, nameLength), static_cast<LONG>(raw));
  }
  return out;
}

// Rebuilds one space from its key, or returns null when the key cannot be opened or its class is
// missing or unknown. Any other missing value is tolerated and leaves the default from
// TuningSpaceValues. *index is written only on success.
ComPtr<CTuningSpace> LoadSpace(HKEY parent, const std::u16string& name, LONG* index) {
  Key key;
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return nullptr;
  std::u16string classText;
  if (!ReadText(key.Get(), kClass, &classText)) return nullptr;
  auto clsid = GuidFromString(classText);
  TuningSpaceKind kind;
  if (!clsid || !CTuningSpace::KindOfClass(*clsid, &kind)) {
    OutputDebugStringA(("[BDA][TuningSpaces] unknown class of \"" + Utf16ToUtf8(name) + "\": skipped\n").c_str());
    return nullptr;
  }
  auto space = CTuningSpace::Create(kind);
  TuningSpaceValues& v = space->Values();
  // The key's name is the unique name; no separate value holds it.
  v.uniqueName = name;
  ReadText(key.Get(), kFriendlyName, &v.friendlyName);
  ReadText(key.Get(), kFrequencyMapping, &v.frequencyMapping);
  ReadText(key.Get(), kInputRange, &v.inputRange);
  std::u16string networkType;
  if (ReadText(key.Get(), kNetworkType, &networkType))
    if (auto guid = GuidFromString(networkType)) v.networkType = *guid;
  *index = 0;
  // Index belongs to the store and not to the space, so it is picked out here; LoadValue ignores
  // it because it has no field of that name. A key without Index reports 0 and sorts ahead of
  // positive ones.
  for (const auto& [valueName, value] : ReadLongs(key.Get())) {
    if (valueName == kIndex) *index = value;
    space->LoadValue(valueName, value);
  }
  Key locatorKey;
  // The locator is optional: if the subkey or its class cannot be read, the space still loads,
  // only without a default locator.
  if (RegOpenKeyExW(key.Get(), kLocatorKey, 0, KEY_READ, locatorKey.Out()) == ERROR_SUCCESS) {
    std::u16string locatorClass;
    LocatorKind locatorKind;
    if (ReadText(locatorKey.Get(), kClass, &locatorClass)) {
      auto locatorClsid = GuidFromString(locatorClass);
      if (locatorClsid && CLocator::KindOfClass(*locatorClsid, &locatorKind)) {
        auto locator = CLocator::Create(locatorKind);
        for (const auto& [valueName, value] : ReadLongs(locatorKey.Get())) locator->LoadValue(valueName, value);
        space->SetLocator(locator);
      }
    }
  }
  return space;
}

// Writes everything but the unique name, which is the key's own name. After the first failed write
// the remaining ones are skipped and that error is returned, so values written before it stay in
// the key. AddToStore then removes the key, while put_Item leaves it.
LONG SaveSpace(HKEY key, CTuningSpace* space, LONG index) {
  TuningSpaceValues& v = space->Values();
  LONG status = WriteText(key, kClass, GuidToString(CTuningSpace::ClassOf(space->Kind())));
  if (status == ERROR_SUCCESS) status = WriteLong(key, kIndex, index);
  if (status == ERROR_SUCCESS) status = WriteText(key, kFriendlyName, v.friendlyName);
  if (status == ERROR_SUCCESS) status = WriteText(key, kNetworkType, GuidToString(v.networkType));
  if (status == ERROR_SUCCESS) status = WriteText(key, kFrequencyMapping, v.frequencyMapping);
  if (status == ERROR_SUCCESS) status = WriteText(key, kInputRange, v.inputRange);
  for (const auto& [name, value] : space->SavedValues())
    if (status == ERROR_SUCCESS) status = WriteLong(key, name, value);
  if (status != ERROR_SUCCESS) return status;
  // Drops the previous locator first, so that a space saved without one does not get the old one
  // back and no stale values remain. The result is ignored because a new key has no such subkey.
  RegDeleteTreeW(key, kLocatorKey);
  if (CLocator* locator = space->Locator()) {
    Key locatorKey;
    status = RegCreateKeyExW(key, kLocatorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, locatorKey.Out(), nullptr);
    if (status == ERROR_SUCCESS) status = WriteText(locatorKey.Get(), kClass, GuidToString(CLocator::ClassOf(locator->Kind())));
    for (const auto& [name, value] : locator->SavedValues())
      if (status == ERROR_SUCCESS) status = WriteLong(locatorKey.Get(), name, value);
  }
  return status;
}

// Our own copy of any tuning space handed in.
ComPtr<CTuningSpace> OwnCopy(ITuningSpace* space) {
  // Only this library's own spaces can be copied. Null and foreign implementations give null,
  // which the callers report as E_INVALIDARG.
  CTuningSpace* ours = CTuningSpace::From(space);
  if (!ours) return nullptr;
  ComPtr<ITuningSpace> clone;
  if (FAILED(ours->Clone(&clone))) return nullptr;
  // From returns an uncounted pointer, so clone must stay alive until the returned ComPtr has been
  // built from it.
  return ComPtr<CTuningSpace>(CTuningSpace::From(clone.Get()));
}

// Stored index of a unique name; 0 when absent.
LONG IndexOf(const std::u16string& name) {
  std::u16string path = std::u16string(kTuningSpacesKey) + u"\\" + name;
  Key key;
  // An empty name would open the store's root key instead of a space, so it is turned away first.
  if (name.empty() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
    return 0;
  for (const auto& [valueName, value] : ReadLongs(key.Get()))
    if (valueName == kIndex) return value;
  return 0;
}

HRESULT AddToStore(CTuningSpace* space, LONG wantedIndex, LONG* given) {
  const std::u16string& name = space->Values().uniqueName;
  // A backslash would split the name into nested keys: "A\B" would create B beneath A, where
  // LoadAll, which lists only direct children, would not find it as a space.
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return E_INVALIDARG;
  LONG index = 0;
  // The next index is one above the highest in use, so 1, 2 and 5 give 6, gaps are not refilled
  // and an empty store starts at 1. LoadAll does not return indices, so each is read again by
  // name.
  for (auto& existing : CTuningSpaceContainer::LoadAll()) index = std::max(index, IndexOf(existing->Values().uniqueName));
  ++index;
  // A positive index from the caller replaces the computed one; zero or less means the store
  // chooses.
  if (wantedIndex > 0) index = wantedIndex;
  Key key;
  DWORD disposition = 0;
  std::u16string path = std::u16string(kTuningSpacesKey) + u"\\" + name;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                                &disposition);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // The key's creation is atomic across processes: whoever created it owns the name.
  if (disposition != REG_CREATED_NEW_KEY) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  status = SaveSpace(key.Get(), space, index);
  if (status != ERROR_SUCCESS) {
    // A half-written key would keep the name taken and make later attempts fail as already
    // existing, so it is removed again.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    return HRESULT_FROM_WIN32(status);
  }
  *given = index;
  return S_OK;
}

// Runs ahead of the reading calls and is cheap once the key exists. Since it tests for the key
// each time, an ATSC space that was removed comes back at the next count, fetch or enumeration.
// Failures are silent, and the caller then works with whatever the store holds.
void SeedAtsc() {
  Key root;
  // Opens the root key, or creates it on first use.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTuningSpacesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, root.Out(),
                      nullptr) != ERROR_SUCCESS)
    return;
  Key probe;
  if (RegOpenKeyExW(root.Get(), u"ATSC", 0, KEY_READ, probe.Out()) == ERROR_SUCCESS) return;
  auto space = CTuningSpace::Create(TuningSpaceKind::Atsc);
  TuningSpaceValues& v = space->Values();
  v.uniqueName = u"ATSC";
  v.friendlyName = u"ATSC";
  v.networkType = CLSID_ATSCNetworkProvider;
  v.frequencyMapping = u"";
  v.minMinorChannel = 0;
  v.maxMinorChannel = 999;
  v.minPhysicalChannel = 2;
  v.maxPhysicalChannel = 158;
  auto locator = CLocator::Create(LocatorKind::Atsc);
  locator->Values().modulation = BDA_MOD_8VSB;
  space->SetLocator(locator);
  LONG given = 0;
  AddToStore(space.Get(), 0, &given);  // a process that lost the race to add it finds it there
}

// Walks a snapshot of the store taken when it was made; spaces added or removed later do not
// appear. Clones share the list, which is never changed, and keep their own position.
class TuningSpaceEnumerator : public ComObject<IEnumTuningSpaces> {
 public:
  TuningSpaceEnumerator(std::shared_ptr<std::vector<ComPtr<CTuningSpace>>> spaces, size_t at)
      : spaces_(std::move(spaces)), at_(at) {}

  HRESULT Next(ULONG count, ITuningSpace** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG got = 0;
    while (got < count && at_ < spaces_->size()) {
      // The position moves on before the clone is made, so a space that fails to clone is not
      // tried again by the next call. Entries already written remain valid and are counted in got.
      if (FAILED((*spaces_)[at_++]->Clone(&out[got]))) break;
      ++got;
    }
    if (fetched) *fetched = got;
    // S_FALSE means fewer than requested: with one space left, Next(2) returns one and S_FALSE.
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = spaces_->size() - at_;
    // Clamped to the end so at_ never passes the list size: with 3 spaces and at_ at 2, Skip(5)
    // moves to 3 and returns S_FALSE.
    at_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumTuningSpaces** copy) override {
    if (!copy) return E_POINTER;
    *copy = MakeComObject<TuningSpaceEnumerator>(spaces_, at_).Detach();
    return S_OK;
  }

 private:
  std::shared_ptr<std::vector<ComPtr<CTuningSpace>>> spaces_;
  size_t at_;
};

// The key name of an index (VT_I4, 1-based) or a unique name (VT_BSTR).
bool NameOf(const VARIANT& index, std::u16string* name) {
  // A name is taken as given without looking in the store; the caller finds out later whether such
  // a space exists.
  if (index.vt == VT_BSTR && index.bstrVal) {
    *name = std::u16string(index.bstrVal, SysStringLen(index.bstrVal));
    return true;
  }
  // VT_I2 is accepted too and widened to LONG. Other types, and a VT_BSTR holding null, are
  // refused.
  if (index.vt != VT_I4 && index.vt != VT_I2) return false;
  LONG wanted = index.vt == VT_I4 ? index.lVal : index.iVal;
  // The number is matched against the stored Index and is not a position in the list: with indices
  // 1 and 5, asking for 2 finds nothing.
  for (auto& space : CTuningSpaceContainer::LoadAll()) {
    if (IndexOf(space->Values().uniqueName) == wanted) {
      *name = space->Values().uniqueName;
      return true;
    }
  }
  return false;
}

}  // namespace

CTuningSpaceContainer::CTuningSpaceContainer() {}

// Reads the whole store afresh and returns new objects, so changing one does not touch the
// registry until it is saved. An absent root key gives an empty list.
std::vector<ComPtr<CTuningSpace>> CTuningSpaceContainer::LoadAll() {
  std::vector<std::pair<LONG, ComPtr<CTuningSpace>>> found;
  Key root;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTuningSpacesKey, 0, KEY_READ, root.Out()) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char16_t name[256];
      DWORD length = 256;
      LONG status = RegEnumKeyExW(root.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      // A subkey that cannot be enumerated is skipped without giving up on the rest.
      if (status != ERROR_SUCCESS) continue;
      LONG index = 0;
      if (auto space = LoadSpace(root.Get(), std::u16string(name, length), &index)) found.emplace_back(index, space);
    }
  }
  // The registry's enumeration order says nothing about the index, hence the sort. Being stable,
  // it leaves spaces with equal indices in the order they were enumerated.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ComPtr<CTuningSpace>> spaces;
  for (auto& entry : found) spaces.push_back(entry.second);
  return spaces;
}

HRESULT CTuningSpaceContainer::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  // Counts only spaces that load, so a key with an unknown class is not included.
  SeedAtsc();
  *count = static_cast<LONG>(LoadAll().size());
  return S_OK;
}

HRESULT CTuningSpaceContainer::get_Item(VARIANT index, ITuningSpace** space) {
  if (!space) return E_POINTER;
  *space = nullptr;
  SeedAtsc();
  std::u16string name;
  if (!NameOf(index, &name)) return E_INVALIDARG;
  // Compares with the names of loaded spaces, so a key that exists but cannot be loaded is
  // reported as E_INVALIDARG.
  for (auto& candidate : LoadAll())
    if (candidate->Values().uniqueName == name) return candidate->Clone(space);
  return E_INVALIDARG;
}

HRESULT CTuningSpaceContainer::put_Item(VARIANT index, ITuningSpace* space) {
  std::u16string name;
  if (!NameOf(index, &name)) return E_INVALIDARG;
  ComPtr<CTuningSpace> copy = OwnCopy(space);
  if (!copy) return E_INVALIDARG;
  if (copy->Values().uniqueName != name) return E_INVALIDARG;  // the unique name cannot change in place
  Key key;
  std::u16string path = std::u16string(kTuningSpacesKey) + u"\\" + name;
  // Opens without creating: replacing a space requires that its key already exists, and new ones
  // go through Add.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS) return E_INVALIDARG;
  // Reads the index back and saves it again, so a replaced space keeps its place in the order.
  LONG status = SaveSpace(key.Get(), copy.Get(), IndexOf(name));
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Looks only at the unique name, so it also works for a foreign tuning space, and other
// differences from the stored one are not noticed.
HRESULT CTuningSpaceContainer::FindID(ITuningSpace* space, LONG* id) {
  if (!space || !id) return E_POINTER;
  *id = 0;
  BSTR name = nullptr;
  if (FAILED(space->get_UniqueName(&name))) return E_INVALIDARG;
  // A null BSTR has length 0 and becomes an empty name, for which IndexOf returns 0.
  std::u16string wanted(name ? name : u"", SysStringLen(name));
  SysFreeString(name);
  *id = IndexOf(wanted);
  return *id > 0 ? S_OK : E_INVALIDARG;
}

HRESULT CTuningSpaceContainer::Add(ITuningSpace* space, VARIANT* newIndex) {
  if (!space) return E_POINTER;
  ComPtr<CTuningSpace> copy = OwnCopy(space);
  if (!copy) return E_INVALIDARG;
  // newIndex serves both ways: on entry a VT_I4 asks for that index, and any other type leaves the
  // choice to the store. On success it receives the index given; on failure it is left unchanged.
  LONG wanted = newIndex && newIndex->vt == VT_I4 ? newIndex->lVal : 0;
  LONG given = 0;
  HRESULT hr = AddToStore(copy.Get(), wanted, &given);
  if (SUCCEEDED(hr) && newIndex) {
    // Releases whatever the caller's variant held, such as a string, before its type is
    // overwritten.
    VariantClear(newIndex);
    newIndex->vt = VT_I4;
    newIndex->lVal = given;
  }
  return hr;
}

HRESULT CTuningSpaceContainer::get_EnumTuningSpaces(IEnumTuningSpaces** enumerator) {
  if (!enumerator) return E_POINTER;
  // Seeding comes before LoadAll because the enumerator keeps the list it is given and would not
  // see a space added afterwards.
  SeedAtsc();
  *enumerator = MakeTuningSpaceEnumerator(LoadAll()).Detach();
  return S_OK;
}

// Does not seed first. A number is resolved through the loadable spaces, whereas a name goes
// straight to the key, so an entry that LoadAll skips can be addressed only by name.
HRESULT CTuningSpaceContainer::Remove(VARIANT index) {
  std::u16string name;
  if (!NameOf(index, &name)) return E_INVALIDARG;
  std::u16string path = std::u16string(kTuningSpacesKey) + u"\\" + name;
  LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (status == ERROR_SUCCESS) status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return status == ERROR_SUCCESS ? S_OK : E_INVALIDARG;
}

ComPtr<IEnumTuningSpaces> MakeTuningSpaceEnumerator(std::vector<ComPtr<CTuningSpace>> spaces) {
  // Moved into shared ownership so that the enumerator and its clones can use one list, which
  // lives until the last of them is released.
  auto shared = std::make_shared<std::vector<ComPtr<CTuningSpace>>>(std::move(spaces));
  return MakeComObject<TuningSpaceEnumerator>(shared, 0);
}
