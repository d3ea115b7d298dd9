// libFuzzer target: stored registry values of every type and size, read back through the
// settings store's typed getters and the registry's own readers. The first byte picks the
// setting, the second the stored type; the rest is the stored bytes. The store is a scratch one
// (its own CORVEXA_HOME). A getter that fails leaves its out-parameter alone; one that succeeds
// reports only what a value of its kind can hold.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"

namespace {

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

// A null root marks a place without a fixed key; TheStore creates no key for it.
struct PlacePath {
  HKEY root;
  std::u16string path;
};

// Where the store keeps each place; checked against the store's own setters at start-up.
PlacePath PathOf(VylPlace place) {
  const std::u16string product = kProductKey;
  switch (place) {
    case VylPlace::MachineRoot: return {HKEY_LOCAL_MACHINE, product};
    case VylPlace::MachineRes: return {HKEY_LOCAL_MACHINE, product + u"\\res"};
    case VylPlace::MachineMaker: return {HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc."};
    case VylPlace::MachineIepg: return {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG"};
    case VylPlace::MachineIExplore:
      return {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE"};
    case VylPlace::UserRoot: return {HKEY_CURRENT_USER, product};
    case VylPlace::UserUi: return {HKEY_CURRENT_USER, product + u"\\Ui"};
    case VylPlace::UserRecord: return {HKEY_CURRENT_USER, product + u"\\Record"};
    case VylPlace::UserTimeshift: return {HKEY_CURRENT_USER, product + u"\\Timeshift"};
    case VylPlace::UserVChip: return {HKEY_CURRENT_USER, product + u"\\VChip"};
    case VylPlace::UserDtvCC: return {HKEY_CURRENT_USER, product + u"\\DtvCC"};
    case VylPlace::UserRemote: return {HKEY_CURRENT_USER, product + u"\\Remote"};
    case VylPlace::UserIepg: return {HKEY_CURRENT_USER, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG"};
    case VylPlace::UserSwiftel: return {HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Swiftel"};
    // The device key has no path here: its handle comes from CreateDeviceKey once the store is
    // initialised.
    case VylPlace::Device: break;
  }
  return {nullptr, {}};
}

// Built once and shared by the inputs of a run, so the handles in it must stay open from one input
// to the next.
struct Store {
  std::filesystem::path folder;
  CVylConfigure config;
  CVylRegKey* device = nullptr;
  // Indexed by the enumerator's value, which needs Device to be the last one: TheStore fills its
  // slot through back().
  std::vector<HKEY> places;  // by VylPlace; the device key's handle for Device
};

// Declared ahead because TheStore registers it for exit and it calls TheStore in turn.
void RemoveScratch();

// The store is built on the first call and never deleted, so RemoveScratch can still use its
// folder at exit. Any failed step aborts, as no input could be judged without a working store.
Store& TheStore() {
  static Store* store = [] {
    char pattern[] = "/tmp/corvexa-fuzz-registry-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    auto* s = new Store;
    s->folder = pattern;
    std::filesystem::create_directories(s->folder / "home");
    // The environment must point into the scratch folder before the first registry call below.
    // With the XDG variables cleared, their usual defaults fall under the scratch HOME as well.
    setenv("CORVEXA_HOME", pattern, 1);
    setenv("HOME", (s->folder / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    for (int place = 0; place <= static_cast<int>(VylPlace::Device); ++place) {
      const PlacePath where = PathOf(static_cast<VylPlace>(place));
      HKEY key = nullptr;
      if (where.root && RegCreateKeyExW(where.root, where.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
      // Pushed even when null, so that the positions keep matching the enumerators.
      s->places.push_back(key);
    }
    if (!s->config.Init()) std::abort();
    s->device = s->config.CreateDeviceKey(u"fuzz");
    if (!s->device) std::abort();
    s->places.back() = s->device->Handle();
    // The table above must name the keys the store uses: a number set by the store reads back.
    for (size_t i = 0; i < VylSettings().size(); ++i) {
      const VylSetting& row = VylSettings()[i];
      if (row.type != VylValueType::Number) continue;
      // A row whose setter fails is left unchecked. The numbers written here stay in the store
      // until an input picks their row.
      if (s->config.SetNumberValue(static_cast<VylSettingId>(i), s->device, 0x5A5A1234) != ERROR_SUCCESS) continue;
      DWORD value = 0, type = 0, bytes = sizeof value;
      if (RegQueryValueExW(s->places[static_cast<size_t>(row.place)], row.valueName, nullptr, &type,
                           reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS ||
          value != 0x5A5A1234)
        std::abort();
    }
    // Runs on a normal exit only: abort calls no exit handlers, so a failing input leaves its
    // scratch folder behind.
    std::atexit(RemoveScratch);
    return s;
  }();
  return *store;
}

// Closes the registry's stores before removing the folder that holds them. The error code form of
// remove_all keeps a failed removal from throwing during exit.
void RemoveScratch() {
  RegistryCloseStores();
  std::error_code ignored;
  std::filesystem::remove_all(TheStore().folder, ignored);
}

// Needs four readable bytes; 34 12 5A 5A gives 0x5A5A1234. The last byte is widened before its
// shift because 0x80 or more, shifted by 24, would not fit a signed int.
DWORD LittleEndian(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// A braced list has its length fixed in the source, so each run-time count needs its own call. The
// count must be 1 to 7, and `w` must hold that many words.
LONG GetFields(CVylConfigure& config, VylSettingId id, CVylRegKey* device, DWORD* w, size_t n) {
  switch (n) {
    case 1: return config.GetFieldsValue(id, device, {&w[0]});
    case 2: return config.GetFieldsValue(id, device, {&w[0], &w[1]});
    case 3: return config.GetFieldsValue(id, device, {&w[0], &w[1], &w[2]});
    case 4: return config.GetFieldsValue(id, device, {&w[0], &w[1], &w[2], &w[3]});
    case 5: return config.GetFieldsValue(id, device, {&w[0], &w[1], &w[2], &w[3], &w[4]});
    case 6: return config.GetFieldsValue(id, device, {&w[0], &w[1], &w[2], &w[3], &w[4], &w[5]});
    default: return config.GetFieldsValue(id, device, {&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6]});
  }
}

// The store's typed getter of the row's kind.
void ReadTyped(Store& s, VylSettingId id, const VylSetting& row, DWORD type, const BYTE* bytes, DWORD size) {
  // Each case below starts its variable at a marker value. A successful read must agree with the
  // stored bytes, and a failed one must leave the marker in place.
  CVylConfigure& config = s.config;
  switch (row.type) {
    case VylValueType::Flag: {
      BOOL value = 7;
      if (config.GetFlagValue(id, s.device, value) == ERROR_SUCCESS) {
        // Rows marked fixedGetter are exempt from the 0 or 1 rule; for the others the marker 7
        // would itself be caught as a wrong result.
        if (!row.fixedGetter && value != 0 && value != 1) std::abort();
      } else if (value != 7) {
        std::abort();
      }
      break;
    }
    case VylValueType::Byte: {
      BYTE value = 0xA5;
      if (config.GetByteValue(id, s.device, value) == ERROR_SUCCESS) {
        // The stored type does not matter here: any value of at least one byte may succeed, and
        // its first byte is the answer.
        if (size < 1 || value != bytes[0]) std::abort();
      } else if (value != 0xA5) {
        std::abort();
      }
      break;
    }
    case VylValueType::Number: {
      DWORD value = 0xDEADBEEF;
      if (config.GetNumberValue(id, s.device, value) == ERROR_SUCCESS) {
        // Type and size are tested first, so LittleEndian never reads past a value shorter than
        // four bytes.
        if (type != REG_DWORD || size != 4 || value != LittleEndian(bytes)) std::abort();
      } else if (value != 0xDEADBEEF) {
        std::abort();
      }
      break;
    }
    case VylValueType::Text: {
      CString value(u"unchanged");
      if (config.GetTextValue(id, s.device, value) == ERROR_SUCCESS) {
        if (type != REG_SZ && type != REG_EXPAND_SZ) std::abort();
        // A UTF-16 unit takes two bytes, so 7 stored bytes can give at most 3 characters.
        if (static_cast<size_t>(value.GetLength()) > size / 2) std::abort();
      } else if (!(value == u"unchanged")) {
        std::abort();
      }
      break;
    }
    case VylValueType::Block: {
      // The row's size in whole words, held to 1 to 7: a size of 2 gives 1, 12 gives 3 and 40
      // gives 7.
      const size_t n = row.size / 4 < 1 ? 1 : (row.size / 4 > 7 ? 7 : row.size / 4);
      DWORD words[7];
      std::memset(words, 0xEE, sizeof words);
      if (GetFields(config, id, s.device, words, n) == ERROR_SUCCESS) {
        // An exact size is required, which also keeps the word comparisons below inside the stored
        // bytes.
        if (size != n * 4) std::abort();
        for (size_t i = 0; i < n; ++i)
          if (words[i] != LittleEndian(bytes + 4 * i)) std::abort();
      } else {
        // All seven words are checked, not just the `n` asked for, so a failed read that wrote
        // beyond its fields is caught too.
        for (DWORD w : words)
          if (w != 0xEEEEEEEE) std::abort();
      }
      break;
    }
  }
}

// The registry's and the key wrapper's own readers on the same value.
void ReadRaw(HKEY handle, LPCWSTR name, DWORD type, DWORD size, BYTE capacityHint) {
  DWORD gotType = 0, gotSize = 0;
  // Without a buffer the call reports type and size alone, and both must match what was stored.
  if (RegQueryValueExW(handle, name, nullptr, &gotType, nullptr, &gotSize) != ERROR_SUCCESS || gotType != type ||
      gotSize != size)
    std::abort();
  std::vector<BYTE> buffer(capacityHint + 1u);  // never a null buffer: that asks for the size
  DWORD room = capacityHint;
  const LONG status = RegQueryValueExW(handle, name, nullptr, &gotType, buffer.data(), &room);
  // Success must coincide with the value fitting, and `room` must give the full size either way:
  // 10 bytes with a capacity of 4 fail and report 10, with a capacity of 12 they succeed and
  // report 10.
  if ((status == ERROR_SUCCESS) != (size <= capacityHint) || room != size) std::abort();

  // The spare bytes leave room for the terminators RegGetValueW may add to text.
  std::vector<BYTE> any(size + 64);
  DWORD anySize = static_cast<DWORD>(any.size());
  if (RegGetValueW(handle, nullptr, name, RRF_RT_ANY | RRF_NOEXPAND, &gotType, any.data(), &anySize) == ERROR_SUCCESS &&
      anySize > any.size())
    std::abort();
  std::vector<BYTE> expanded(capacityHint + 1u);
  DWORD expandedSize = capacityHint;
  // The outcome of this call and the next is not compared with anything; they exercise expansion
  // into a small buffer and a number read on a value of any type.
  RegGetValueW(handle, nullptr, name, RRF_RT_ANY | RRF_ZEROONFAILURE, &gotType, expanded.data(), &expandedSize);
  DWORD number = 0, numberSize = sizeof number;
  RegGetValueW(handle, nullptr, name, RRF_RT_DWORD, &gotType, &number, &numberSize);

  CVylRegKey key;
  // The handle is only lent to the wrapper. Detach takes it back before `key` goes out of scope,
  // as later inputs use the same handle.
  key.Attach(handle);
  DWORD value = 0;
  key.QueryDWORDValue(name, value);
  DWORD bytes = capacityHint;
  const LONG binary = key.QueryBinaryValue(name, buffer.data(), bytes);
  if (binary == ERROR_SUCCESS && bytes > capacityHint) std::abort();
  CString text;
  key.QueryStringValue(name, text);
  key.Detach();

  std::string dump;
  // Walks the whole key while the value under test is still in it; the text is discarded.
  RegistryDumpTree(handle, nullptr, dump);
}

}  // namespace

// Stores one value, reads it through both sets of readers and deletes it again. For a 12-byte
// input whose second byte is 0x06, the type is REG_LINK, the length 10 and the capacity 0x06 ^
// 0x0C = 10, an exact fit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Store& s = TheStore();
  const auto rows = VylSettings();
  const size_t index = data[0] % rows.size();
  const VylSetting& row = rows[index];
  // Must keep sixteen entries, since the index is the low four bits of the second byte. REG_DWORD
  // and REG_BINARY appear twice and so come up twice as often.
  static constexpr DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, 5, REG_LINK,
                                     REG_MULTI_SZ, 8, 9, 10, REG_QWORD, 0x7FFF, 0xFFFFFFFF, REG_DWORD, REG_BINARY};
  const DWORD type = kTypes[data[1] & 15];
  const BYTE capacityHint = static_cast<BYTE>(data[1] ^ (size & 0xFF));
  const BYTE* bytes = data + 2;
  const DWORD length = static_cast<DWORD>(size - 2);
  HKEY handle = s.places[static_cast<size_t>(row.place)];
  // A value the registry refuses to store leaves nothing to read back, so the input ends here.
  if (RegSetValueExW(handle, row.valueName, 0, type, bytes, length) != ERROR_SUCCESS) return 0;
  ReadTyped(s, static_cast<VylSettingId>(index), row, type, bytes, length);
  ReadRaw(handle, row.valueName, type, length, capacityHint);
  // Removed so that the next input does not find this one's value.
  if (RegDeleteValueW(handle, row.valueName) != ERROR_SUCCESS) std::abort();
  return 0;
}
