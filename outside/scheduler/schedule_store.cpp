#include "outside/scheduler/schedule_store.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/clock.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"

namespace {

constexpr char kMagic[4] = {'Z', 'S', 'C', 'H'};
constexpr size_t kPathUnits = 256;
constexpr size_t kHeaderSize = 4 + 4 + 4 * 3 + kPathUnits * 2 + 4;
constexpr size_t kCountAt = kHeaderSize - 4;
constexpr size_t kEntrySize = 8 + sizeof(ScheduleRecord);

template <class T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <class T>
T get(const std::string& in, size_t at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  return value;
}

}  // namespace

ScheduleStore::ScheduleStore(std::string path) : path_(std::move(path)) {
  if (path_.empty()) path_ = RegistryStoreFolder() + "/schedules.dat";
}

std::string ScheduleStoreBytes(const ScheduleStore& store) {
  std::string out(kMagic, sizeof kMagic);
  put<DWORD>(out, ScheduleStore::kVersion);
  put<INT>(out, store.wakeUp);
  put<INT>(out, store.sleepFirst);
  put<INT>(out, store.sleepSecond);
  char16_t path[kPathUnits] = {};
  std::memcpy(path, store.beginPath.data(), std::min(store.beginPath.size(), kPathUnits - 1) * 2);
  out.append(reinterpret_cast<const char*>(path), sizeof path);
  put<DWORD>(out, static_cast<DWORD>(store.schedules.size()));
  for (const StoredSchedule& s : store.schedules) {
    put<LONGLONG>(out, s.lastFiredRun);
    out.append(reinterpret_cast<const char*>(&s.record), sizeof s.record);
  }
  return out;
}

bool ScheduleStore::Save() const {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  const int rc = WriteFileReplacing(path_, ScheduleStoreBytes(*this));
  if (rc != 0) std::fprintf(stderr, "ZelkScheduleService: cannot write %s: %s\n", path_.c_str(), std::strerror(rc));
  return rc == 0;
}

void ScheduleStore::moveAside(const char* why) {
  const std::string aside = path_ + ".damaged-" + std::to_string(ClockNow());
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  std::fprintf(stderr, "ZelkScheduleService: %s is damaged (%s); moved to %s\n", path_.c_str(), why, aside.c_str());
}

void ScheduleStore::Load() {
  schedules.clear();
  wakeUp = sleepFirst = sleepSecond = 0;
  beginPath.clear();
  std::ifstream file(path_, std::ios::binary);
  if (!file) return;  // none yet
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  file.close();
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    moveAside("no schedule file header");
    return;
  }
  if (get<DWORD>(bytes, 4) != kVersion) {
    moveAside("an unknown version");
    return;
  }
  const DWORD count = get<DWORD>(bytes, kCountAt);
  if ((bytes.size() - kHeaderSize) % kEntrySize != 0 || (bytes.size() - kHeaderSize) / kEntrySize != count) {
    moveAside("its length does not match its count");
    return;
  }
  wakeUp = get<INT>(bytes, 8);
  sleepFirst = get<INT>(bytes, 12);
  sleepSecond = get<INT>(bytes, 16);
  char16_t path[kPathUnits];
  std::memcpy(path, bytes.data() + 20, sizeof path);
  path[kPathUnits - 1] = 0;
  beginPath = path;
  for (DWORD i = 0; i < count; ++i) {
    const size_t at = kHeaderSize + i * kEntrySize;
    StoredSchedule s;
    s.lastFiredRun = get<LONGLONG>(bytes, at);
    std::memcpy(&s.record, bytes.data() + at + 8, sizeof s.record);
    if (const ScheduleFieldShape* bad = FirstUnterminatedScheduleText(s.record)) {
      std::fprintf(stderr, "ZelkScheduleService: schedule %u of %s dropped: its %s does not end\n", i, path_.c_str(),
                   bad->name);
      continue;
    }
    schedules.push_back(s);
  }
}
