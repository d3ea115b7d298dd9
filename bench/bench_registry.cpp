// Registry store speed for one DWORD setting: "cold" opens the key, reads or writes and closes it,
// as the configuration store does for each setting; "warm" keeps the key open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/win32/registry.h"

namespace {

// Times DWORD reads and writes and whole-key walks against a registry store in a temporary folder.
// TheStore builds the folder and points CORVEXA_HOME at it on first use, and each benchmark goes
// through it, directly or by way of BigKey, before its own registry calls. The get and set
// benchmarks share one value, TmpNumber, and check return codes rather than the number read. The
// two walks share the keys BigKey makes and compare their tally with the size asked for, so a
// short walk is reported as an error instead of a fast result.
const char16_t* const kKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Ui";

// A private store for the run, with the key and a few neighbours so lookups are not trivial.
struct Store {
  Store() {
    char pattern[] = "/tmp/corvexa-bench-registry-XXXXXX";
    folder = mkdtemp(pattern);
    // Set before the first registry call here; the last argument replaces a value inherited from
    // the shell.
    setenv("CORVEXA_HOME", folder.c_str(), 1);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (DWORD i = 0; i < 64; ++i) {
      // The letter runs fastest, so all 64 names differ: 0 gives SettingA0, 25 SettingZ0, 26
      // SettingA1 and 63 SettingL2.
      const std::u16string name = u"Setting" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                  std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
    }
    const DWORD value = 2;
    RegSetValueExW(key, u"TmpNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
  }
  // Runs at normal exit, since the store is a function's static; the store files are closed before
  // their folder is deleted.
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
    // The query writes the returned length back here, so it is set again on each pass.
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
    // Within a run each write differs from the one before, so a store that skipped unchanged data
    // would gain nothing.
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

// A key with `count` values, made once per size.
const char16_t* BigKey(DWORD count) {
  // Map nodes do not move, so a returned pointer stays valid when another size is added.
  static std::map<DWORD, std::u16string> made;
  auto it = made.find(count);
  if (it != made.end()) return it->second.c_str();
  TheStore();
  // The letter counts the keys made so far: the first size gets BigA, the second BigB.
  std::u16string path = u"Software\\Big" + std::u16string(1, static_cast<char16_t>(u'A' + made.size()));
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  for (DWORD i = 0; i < count; ++i) {
    const std::string digits = std::to_string(i);
    const std::u16string name = u"Value" + std::u16string(digits.begin(), digits.end());
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
  }
  RegCloseKey(key);
  return made.emplace(count, path).first->second.c_str();
}

// Every value of a key by index, as regdump walks it; a walk should cost the same per value
// whatever the key's size.
void EnumerateValues(benchmark::State& state) {
  const DWORD count = static_cast<DWORD>(state.range(0));
  const char16_t* path = BigKey(count);
  for (auto _ : state) {
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    DWORD seen = 0;
    // Any result but success ends the walk; the comparison with count below tells a normal end
    // from an early failure.
    for (DWORD index = 0;; ++index) {
      WCHAR name[32];
      // In and out, like size, so both are reset for each value. The longest name, Value39999, has
      // 10 characters.
      DWORD chars = 32;
      BYTE data[8];
      DWORD size = sizeof data;
      if (RegEnumValueW(key, index, name, &chars, nullptr, nullptr, data, &size) != ERROR_SUCCESS) break;
      ++seen;
    }
    RegCloseKey(key);
    if (seen != count) state.SkipWithError("values missing");
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The peer: the same rows read by one SQLite statement on the store file, the least any walk
// can cost. Compare items per second with EnumerateValues at the same size.
void EnumerateValuesOneQuery(benchmark::State& state) {
  const DWORD count = static_cast<DWORD>(state.range(0));
  // Called for its effect: the rows must exist even when this benchmark is run alone.
  BigKey(count);
  sqlite3* db = nullptr;
  sqlite3_open_v2(RegistryHiveFile(HKEY_CURRENT_USER).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  // The inner query finds the key by its number of values, which works because BigKey makes one
  // key per size and the settings key holds only 65.
  sqlite3_prepare_v2(db,
                     "SELECT name, type, data FROM vals WHERE key=(SELECT key FROM vals GROUP BY key HAVING "
                     "count(*)=?1 LIMIT 1) ORDER BY seq",
                     -1, &statement, nullptr);
  for (auto _ : state) {
    sqlite3_bind_int64(statement, 1, count);
    DWORD seen = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(statement, 0));
      benchmark::DoNotOptimize(sqlite3_column_blob(statement, 2));
      ++seen;
    }
    // A statement that has been stepped must be reset before the next pass can bind it again.
    sqlite3_reset(statement);
    if (seen != count) state.SkipWithError("values missing");
  }
  // SQLite refuses to close a connection that still has a live statement.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(EnumerateValues)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateValuesOneQuery)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(DwordGetCold);
BENCHMARK(DwordGetWarm);
BENCHMARK(DwordSetCold);
BENCHMARK(DwordSetWarm);
