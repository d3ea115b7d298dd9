// Registry store speed for one DWORD setting: "cold" opens the key, reads or writes and closes it,
// as the configuration store does for each setting; "warm" keeps the key open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/win32/registry.h"

namespace {

const char16_t* const kKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Ui";

// A private store for the run, with the key and a few neighbours so lookups are not trivial.
struct Store {
  Store() {
    char pattern[] = "/tmp/corvexa-bench-registry-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("CORVEXA_HOME", folder.c_str(), 1);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (DWORD i = 0; i < 64; ++i) {
      const std::u16string name = u"Setting" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                  std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
    }
    const DWORD value = 2;
    RegSetValueExW(key, u"TmpNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
  }
  ~Store() {
    RegistryCloseStores();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
};

Store& TheStore() {
  static Store store;
  return store;
}

void DwordGetCold(benchmark::State& state) {
  TheStore();
  for (auto _ : state) {
    HKEY key = nullptr;
    DWORD value = 0;
    DWORD size = 4;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS ||
        RegQueryValueExW(key, u"TmpNumber", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != 0)
      state.SkipWithError("read failed");
    RegCloseKey(key);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void DwordGetWarm(benchmark::State& state) {
  TheStore();
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key);
  for (auto _ : state) {
    DWORD value = 0;
    DWORD size = 4;
    if (RegQueryValueExW(key, u"TmpNumber", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != 0)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(value);
  }
  RegCloseKey(key);
  state.SetItemsProcessed(state.iterations());
}

void DwordSetCold(benchmark::State& state) {
  TheStore();
  DWORD value = 0;
  for (auto _ : state) {
    HKEY key = nullptr;
    ++value;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS ||
        RegSetValueExW(key, u"TmpNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != 0)
      state.SkipWithError("write failed");
    RegCloseKey(key);
  }
  state.SetItemsProcessed(state.iterations());
}

void DwordSetWarm(benchmark::State& state) {
  TheStore();
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key);
  DWORD value = 0;
  for (auto _ : state) {
    ++value;
    if (RegSetValueExW(key, u"TmpNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != 0)
      state.SkipWithError("write failed");
  }
  RegCloseKey(key);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(DwordGetCold);
BENCHMARK(DwordGetWarm);
BENCHMARK(DwordSetCold);
BENCHMARK(DwordSetWarm);
