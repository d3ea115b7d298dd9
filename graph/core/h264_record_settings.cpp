/*
 * Derives the H.264 settings record from a block's 21 host values, with the volume's file system
 * supplied by the caller. TransformH264Param checks its arguments, reads the values through
 * H264HostValue, clears the caller's record and fills it in place. Table lookups replace an index
 * out of range with a fallback, and LimitH264SplitSize combines the request, the file system's
 * limit and the device caps into the last value.
 */
#include "graph/core/h264_record_settings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr LONG kLevels[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
constexpr LONG kFrameRates[] = {2397, 2400, 2500, 2997, 3000};  // index 3 is the "other" rate
constexpr LONG kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
constexpr LONG kAudioQualities[] = {55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 125, 150, 200, 250, 300};
constexpr LONG kVideoRates[] = {3000,  4000,  5000,  6000,  7000,  8000,  9000,  10000, 11000, 14000, 14000, 15000,
                                16000, 17000, 18000, 19000, 20000, 21000, 22000, 23000, 24000, 32000, 40000, 48000};
constexpr LONG kAspects[3][2] = {{1, 1}, {4, 3}, {16, 9}};

template <size_t N>
LONG Pick(const LONG (&table)[N], LONG index, LONG other) {
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : other;
}

}  // namespace

// The index is not checked, so callers must keep it from 0 to 20; the copy by bytes needs no
// alignment of the block's part.
LONG H264HostValue(const RecordFormatParams& block, int index) {
  LONG value = 0;
  std::memcpy(&value, block.part.bytes + index * sizeof(LONG), sizeof(LONG));
  return value;
}

// The whole name must match, so "FAT32" gets 4044 just as an absent name does.
ULONG H264FileSystemLimitMB(const VolumeFileSystem& fileSystem) {
  if (fileSystem && *fileSystem == u"FAT") return 1996;
  if (fileSystem && *fileSystem == u"NTFS") return 0x3FFFFF;
  return 4044;
}

ULONG LimitH264SplitSize(ULONG requestedMB, ULONG fileSystemLimitMB, const LONG (&u)[kH264HostValueCount]) {
  ULONG limit = fileSystemLimitMB;
  if (u[19] != 0) {
    ULONG cap = 512;  // audio only
    if (u[18] != 1) {
      ULONG total = static_cast<ULONG>(u[6]);
      // Read unsigned: a negative index is out of range like one too large.
      const ULONG quality = static_cast<ULONG>(u[15]);
      if (u[14] != 0)
        total += quality <= 8 ? 512 * (quality + 1) / 10 : 512;
      else if (quality <= 15)
        total += 32 * (quality + 1);
      // With u[6] at 700, quality index 4 adds 256 and the total of 956 reaches the larger cap; at
      // 600 the total of 856 gives 2048.
      cap = total >= 896 ? 40960 : 2048;
    }
    limit = std::min(limit, cap);
  }
  // On FAT a request of 3000 becomes 1996, while 1000 is kept.
  return requestedMB == 0 || requestedMB > limit ? limit : requestedMB;
}

HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, const VolumeFileSystem& fileSystem,
                           H264RecordSettings* settings) {
  if (!settings) return E_POINTER;
  if (block.kind != kH264RecordFormat) return E_FAIL;
  LONG u[kH264HostValueCount];
  for (int i = 0; i < kH264HostValueCount; ++i) u[i] = H264HostValue(block, i);
  // Clearing happens after both checks, so a refused call leaves the record as it was. Values 14,
  // 21 and 23 to 30 get no assignment below and rely on this for their zeros.
  std::memset(settings, 0, sizeof(*settings));
  LONG* v = settings->values;
  v[0] = u[2] == 0 ? 66 : u[2] == 1 ? 88 : 77;
  v[1] = u[4] ? 24 : 30;
  v[2] = LONGLONG{u[0]} * u[1] < 307200 ? 1 : 0;
  v[3] = Pick(kLevels, u[3], 52);
  v[4] = 2;
  v[5] = u[5] ? 2 : 3;
  v[6] = u[6];
  v[7] = u[7];
  v[8] = u[8] == 1 ? 1 : 0;
  v[9] = Pick(kFrameRates, u[9], 2997);
  v[10] = 2;
  // An aspect index out of range counts as no aspect given.
  const bool explicitAspect = u[10] == 1 && u[11] >= 0 && u[11] <= 2;
  v[11] = explicitAspect ? 0 : 1;
  v[12] = explicitAspect ? kAspects[u[11]][0] : 4;
  v[13] = explicitAspect ? kAspects[u[11]][1] : 3;
  v[15] = u[12] >= 1 ? Pick(kSampleRates, u[12] - 1, 0) : 0;
  v[16] = v[19] = u[13] == 0 ? 1 : 0;
  const bool qualityMode = u[14] != 0;
  // Outside quality mode index 7 gives 16000 * 8 = 128000; quality mode uses the fixed 64000 here
  // and carries its choice in value 22.
  v[17] = qualityMode ? 64000 : (u[15] >= 0 && u[15] <= 15 ? 16000 * (u[15] + 1) : 64000);
  v[18] = 1;
  v[20] = Pick(kVideoRates, u[17], 24000);
  v[22] = qualityMode ? Pick(kAudioQualities, u[15], 100) : 100;
  v[31] = qualityMode ? 0 : 1;
  v[32] = qualityMode ? 1 : 0;
  v[33] = u[16] == 1 ? 0 : 1;
  // Only 1 to 3 pass through; other choices become 0. LimitH264SplitSize reads the raw u[18], not
  // this result.
  v[34] = u[18] >= 1 && u[18] <= 3 ? u[18] : 0;
  v[35] = u[19] == 1 ? 2 : 1;
  v[36] = static_cast<LONG>(LimitH264SplitSize(splitSizeMB, H264FileSystemLimitMB(fileSystem), u));
  std::memcpy(settings->fileName, block.outputPath, sizeof(settings->fileName));
  // The name is copied as a whole field, so the last unit is forced to zero to end a name that
  // fills it.
  settings->fileName[259] = 0;
  return S_OK;
}
