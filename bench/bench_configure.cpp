// Settings store: every application and installation setting read once through its getter rule. "Cold" drops the
// store's database connections first, as at program start; "warm" keeps them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"

namespace {

// A first-started store in a private folder, with every machine value present.
struct Store {
  Store() {
    char pattern[] = "/tmp/corvexa-bench-configure-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("CORVEXA_HOME", (folder + "/config").c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    store = std::make_unique<CVylConfigure>();
    store->Init();
  }
  ~Store() {
    store.reset();
    RegistryCloseStores();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  std::unique_ptr<CVylConfigure> store;
};

Store& TheStore() {
  static Store store;
  return store;
}

// The application and installation settings.
#define BENCH_ID(name, value, place, kind, def) VylSettingId::name,
constexpr VylSettingId kApplicationSettings[] = {VYL_MACHINE_SETTINGS(BENCH_ID) VYL_APP_SETTINGS(BENCH_ID)};
#undef BENCH_ID

// Reads every application setting that has a getter; returns how many.
int64_t ReadAll(CVylConfigure& store) {
  int64_t count = 0;
  for (VylSettingId id : kApplicationSettings) {
    const VylSetting& row = VylSettingRow(id);
    if (row.access == VylAccess::SetOnly || row.access == VylAccess::None) continue;
    BOOL flag = 0;
    BYTE byte = 0;
    DWORD number = 0;
    CString text;
    switch (row.type) {
      case VylValueType::Flag: benchmark::DoNotOptimize(store.GetFlagValue(id, nullptr, flag)); break;
      case VylValueType::Byte: benchmark::DoNotOptimize(store.GetByteValue(id, nullptr, byte)); break;
      case VylValueType::Number: benchmark::DoNotOptimize(store.GetNumberValue(id, nullptr, number)); break;
      case VylValueType::Text: benchmark::DoNotOptimize(store.GetTextValue(id, nullptr, text)); break;
      case VylValueType::Block: continue;  // no application setting is a block
    }
    ++count;
  }
  return count;
}

void BM_ReadEverySettingCold(benchmark::State& state) {
  CVylConfigure& store = *TheStore().store;
  int64_t settings = 0;
  for (auto _ : state) {
    RegistryCloseStores();
    settings += ReadAll(store);
  }
  state.SetItemsProcessed(settings);
  state.counters["settings/s"] = benchmark::Counter(static_cast<double>(settings), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadEverySettingCold);

void BM_ReadEverySettingWarm(benchmark::State& state) {
  CVylConfigure& store = *TheStore().store;
  int64_t settings = 0;
  for (auto _ : state) settings += ReadAll(store);
  state.SetItemsProcessed(settings);
  state.counters["settings/s"] = benchmark::Counter(static_cast<double>(settings), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadEverySettingWarm);

}  // namespace
