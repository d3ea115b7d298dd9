#include "graph/core/h264_record_settings.h"

#include <cstring>
#include <string>

#include "graph/core/record_volume.h"
#include "platform/win32/utf.h"

namespace {

constexpr LONG kLevels[15] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
constexpr LONG kSampleRates[12] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
constexpr LONG kQualities[15] = {55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 125, 150, 200, 250, 300};

LONG Profile(DWORD choice) { return choice == 0 ? 66 : choice == 1 ? 88 : 77; }
LONG Level(DWORD choice) { return choice < 15 ? kLevels[choice] : 52; }

LONG FrameRate(DWORD choice) {
  switch (choice) {
    case 0: return 2397;
    case 1: return 2400;
    case 2: return 2500;
    case 4: return 3000;
    default: return 2997;
  }
}

LONG DriftValue(DWORD choice) {
  if (choice <= 8) return 3000 + 1000 * static_cast<LONG>(choice);
  if (choice <= 10) return 14000;
  if (choice <= 20) return 15000 + 1000 * static_cast<LONG>(choice - 11);
  if (choice == 21) return 32000;
  if (choice == 22) return 40000;
  if (choice == 23) return 48000;
  return 24000;
}

// The audio's share of the total rate in kbit/s, as the size caps count it.
DWORD AudioAllowance(const DWORD (&u)[kH264BlockValues]) {
  const DWORD choice = u[15];
  if (u[14] != 0) return choice <= 8 ? 512 * (choice + 1) / 10 : 512;
  return choice <= 15 ? 32 * (choice + 1) : 0;
}

}  // namespace

void ReadH264BlockValues(const RecordFormatParams& block, DWORD (&u)[kH264BlockValues]) {
  std::memcpy(u, block.formatPart, sizeof u);
}

void WriteH264BlockValue(RecordFormatParams& block, int index, DWORD value) {
  if (index >= 0 && index < kH264BlockValues) std::memcpy(block.formatPart + 4 * index, &value, 4);
}

DWORD LimitH264SplitSize(DWORD requestedMB, DWORD fileSystemLimitMB, const DWORD (&u)[kH264BlockValues]) {
  DWORD limit = fileSystemLimitMB;
  if (u[19] != 0) {
    DWORD cap = 512;
    if (u[18] != 1) cap = u[6] + AudioAllowance(u) >= 896 ? 40960 : 2048;
    if (cap < limit) limit = cap;
  }
  return requestedMB == 0 || requestedMB > limit ? limit : requestedMB;
}

HRESULT TransformH264Param(const RecordFormatParams& block, DWORD splitSizeMB, H264RecordSettings* out) {
  if (!out) return E_POINTER;
  if (block.formatCode != 9) return E_FAIL;
  DWORD u[kH264BlockValues];
  ReadH264BlockValues(block, u);
  std::memset(out, 0, sizeof *out);
  LONG* v = out->values;
  const bool quality = u[14] != 0;
  v[0] = Profile(u[2]);
  v[1] = u[4] == 0 ? 30 : 24;
  v[2] = static_cast<unsigned long long>(u[0]) * u[1] < 307200 ? 1 : 0;
  v[3] = Level(u[3]);
  v[4] = 2;
  v[5] = u[5] == 0 ? 3 : 2;
  v[6] = static_cast<LONG>(u[6]);
  v[7] = static_cast<LONG>(u[7]);
  v[8] = u[8] == 1 ? 1 : 0;
  v[9] = FrameRate(u[9]);
  v[10] = 2;
  v[11] = u[10] == 1 ? 0 : 1;
  v[12] = 4, v[13] = 3;
  if (u[10] == 1 && u[11] == 0) v[12] = 1, v[13] = 1;
  if (u[10] == 1 && u[11] == 2) v[12] = 16, v[13] = 9;
  v[15] = u[12] >= 1 && u[12] <= 12 ? kSampleRates[u[12] - 1] : 0;
  v[16] = u[13] == 0 ? 1 : 0;
  v[17] = !quality && u[15] <= 15 ? 16000 * static_cast<LONG>(u[15] + 1) : 64000;
  v[18] = 1;
  v[19] = v[16];
  v[20] = DriftValue(u[17]);
  v[22] = quality ? (u[15] < 15 ? kQualities[u[15]] : 100) : 100;
  v[31] = quality ? 0 : 1;
  v[32] = quality ? 1 : 0;
  v[33] = u[16] == 1 ? 0 : 1;
  v[34] = u[18] >= 1 && u[18] <= 3 ? static_cast<LONG>(u[18]) : 0;
  v[35] = u[19] == 1 ? 2 : 1;
  std::memcpy(out->fileName, block.fileName, sizeof out->fileName);
  out->fileName[259] = 0;
  const std::string root = Utf16ToUtf8(std::u16string(out->fileName));
  v[36] = static_cast<LONG>(LimitH264SplitSize(splitSizeMB, FileSystemLimitMB(ReadVolumeFileSystem(root)), u));
  return S_OK;
}
