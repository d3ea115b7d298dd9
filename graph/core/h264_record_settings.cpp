#include "graph/core/h264_record_settings.h"

#include <algorithm>
#include <cstring>

LONG H264HostValue(const RecordFormatParams& block, int index) {
  LONG value = 0;
  std::memcpy(&value, block.formatPart + index * sizeof(LONG), sizeof(LONG));
  return value;
}

ULONG LimitH264SplitSize(ULONG requestedMB, ULONG fileSystemLimitMB, const LONG (&u)[kH264HostValueCount]) {
  ULONG limit = fileSystemLimitMB;
  if (u[19] != 0) {
    ULONG cap = 512;
    if (u[18] != 1) {
      ULONG total = static_cast<ULONG>(u[6]);
      const ULONG quality = static_cast<ULONG>(u[15]);
      if (u[14] != 0)
        total += quality <= 8 ? 512 * (quality + 1) / 10 : 512;
      else if (quality <= 15)
        total += 32 * (quality + 1);
      cap = total >= 896 ? 40960 : 2048;
    }
    limit = std::min(limit, cap);
  }
  return requestedMB == 0 || requestedMB > limit ? limit : requestedMB;
}

HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, const VolumeFileSystem& fileSystem,
                           H264RecordSettings* settings) {
  if (!settings) return E_POINTER;
  if (block.formatCode != 9) return E_FAIL;
  LONG u[kH264HostValueCount];
  for (int i = 0; i < kH264HostValueCount; ++i) u[i] = H264HostValue(block, i);
  std::memset(settings, 0, sizeof(*settings));
  LONG* v = settings->values;
  static constexpr LONG kLevels[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
  static constexpr LONG kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
  static constexpr LONG kQualities[] = {55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 125, 150, 200, 250, 300};
  v[0] = u[2] == 0 ? 66 : u[2] == 1 ? 88 : 77;
  v[1] = u[4] == 0 ? 30 : 24;
  v[2] = static_cast<LONGLONG>(u[0]) * u[1] < 307200 ? 1 : 0;
  v[3] = u[3] >= 0 && u[3] < 15 ? kLevels[u[3]] : 52;
  v[4] = 2;
  v[5] = u[5] == 0 ? 3 : 2;
  v[6] = u[6];
  v[7] = u[7];
  v[8] = u[8] == 1 ? 1 : 0;
  v[9] = u[9] == 0 ? 2397 : u[9] == 1 ? 2400 : u[9] == 2 ? 2500 : u[9] == 4 ? 3000 : 2997;
  v[10] = 2;
  if (u[10] == 1) {
    v[11] = 0;
    v[12] = u[11] == 0 ? 1 : u[11] == 2 ? 16 : 4;
    v[13] = u[11] == 0 ? 1 : u[11] == 2 ? 9 : 3;
  } else {
    v[11] = 1;
    v[12] = 4;
    v[13] = 3;
  }
  v[15] = u[12] >= 1 && u[12] <= 12 ? kSampleRates[u[12] - 1] : 0;
  v[16] = v[19] = u[13] == 0 ? 1 : 0;
  const bool qualityMode = u[14] != 0;
  v[17] = qualityMode ? 64000 : (u[15] >= 0 && u[15] <= 15 ? 16000 * (u[15] + 1) : 64000);
  v[18] = 1;
  const LONG q = u[17];
  v[20] = q >= 0 && q <= 8 ? 3000 + 1000 * q : (q == 9 || q == 10) ? 14000 : (q >= 11 && q <= 20) ? 15000 + 1000 * (q - 11)
        : q == 21 ? 32000 : q == 22 ? 40000 : q == 23 ? 48000 : 24000;
  v[22] = qualityMode ? (u[15] >= 0 && u[15] <= 14 ? kQualities[u[15]] : 100) : 100;
  v[31] = qualityMode ? 0 : 1;
  v[32] = qualityMode ? 1 : 0;
  v[33] = u[16] == 1 ? 0 : 1;
  v[34] = u[18] >= 1 && u[18] <= 3 ? u[18] : 0;
  v[35] = u[19] == 1 ? 2 : 1;
  std::memcpy(settings->fileName, block.fileName, sizeof(settings->fileName));
  settings->fileName[259] = 0;
  ULONG limit = 4044;
  if (fileSystem && *fileSystem == u"FAT") limit = 1996;
  if (fileSystem && *fileSystem == u"NTFS") limit = 0x3FFFFF;
  v[36] = static_cast<LONG>(LimitH264SplitSize(splitSizeMB, limit, u));
  return S_OK;
}
