/*
 * Turns a record block of format 9 into the 37 encoder, audio and multiplexer values plus the file
 * name. The shorter TransformH264Param finds the file system from the record file's folder and
 * hands over to the longer one, which copies the block's 21 input values, maps them through tables
 * and fallbacks, and asks LimitH264SplitSize for the part size. The result is built in a local
 * record and copied out at the end, so a failed call leaves the caller's record untouched.
 */
#include "graph/core/h264_record_params.h"

#include <cstring>
#include <string>

#include "platform/win32/file.h"

namespace {

constexpr LONG kLevels[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
constexpr LONG kFrameRates[] = {2397, 2400, 2500, 2997, 3000};  // index 3 is the "other" rate
constexpr LONG kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
constexpr LONG kAudioQualities[] = {55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 125, 150, 200, 250, 300};
constexpr LONG kVideoRates[] = {3000,  4000,  5000,  6000,  7000,  8000,  9000,  10000, 11000, 14000, 14000, 15000,
                                16000, 17000, 18000, 19000, 20000, 21000, 22000, 23000, 24000, 32000, 40000, 48000};

template <size_t N>
LONG Pick(const LONG (&table)[N], LONG index, LONG other) {
  // A negative index is refused before the cast to size_t, and one past the end gives the fallback
  // too, so the table is not read outside its bounds.
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : other;
}

// The record file's folder (the drive root of the original).
std::u16string FolderOf(const WCHAR* path, size_t units) {
  // The scan stops at a terminator or at the given number of units, so a name that fills its field
  // without a terminator is still handled.
  size_t length = 0;
  while (length < units && path[length]) ++length;
  std::u16string name(path, length);
  size_t slash = name.find_last_of(u"/\\");
  // The slash is kept, so "C:\rec\a.mp4" gives "C:\rec\"; a bare file name gives the current
  // folder.
  return slash == std::u16string::npos ? u"." : name.substr(0, slash + 1);
}

}  // namespace

LONG H264FileSystemLimitMB(std::u16string_view fileSystemName) {
  if (fileSystemName == u"FAT") return 1996;
  if (fileSystemName == u"NTFS") return 0x3FFFFF;
  return 4044;
}

LONG LimitH264SplitSize(ULONG requestedMB, ULONG fileSystemLimitMB, const LONG (&s)[21]) {
  ULONG limit = fileSystemLimitMB;
  if (s[19] != 0) {
    ULONG cap;
    if (s[18] == 1) {
      cap = 512;
    } else {
      ULONG total = static_cast<ULONG>(s[6]);
      const LONG q = s[15];
      // The index adds an audio share to s[6]. In quality mode index 4 adds 512 * 5 / 10 = 256 and
      // an index outside 0 to 8 adds 512; otherwise index 7 adds 32 * 8 = 256 and one outside 0 to
      // 15 adds nothing.
      if (s[14] != 0)  // quality mode
        total += q >= 0 && q <= 8 ? static_cast<ULONG>(512 * (q + 1) / 10) : 512;
      else if (q >= 0 && q <= 15)
        total += static_cast<ULONG>(32 * (q + 1));
      cap = total >= 896 ? 40960 : 2048;
    }
    // The cap can only lower the limit: a cap of 2048 leaves FAT at 1996 but brings NTFS down to
    // 2048.
    if (cap < limit) limit = cap;
  }
  return static_cast<LONG>(requestedMB == 0 || requestedMB > limit ? limit : requestedMB);
}

HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, std::u16string_view fileSystemName,
                           H264RecordSettings* out) {
  if (!out) return E_POINTER;
  if (block.formatCode != kH264RecordFormat) return E_FAIL;
  LONG s[21];
  std::memcpy(s, block.formatPart, sizeof(s));
  H264RecordSettings r{};
  LONG* v = r.values;
  v[0] = s[2] == 0 ? 66 : s[2] == 1 ? 88 : 77;
  v[1] = s[4] ? 24 : 30;
  // Widened before multiplying so that large sizes do not overflow; 640 x 480 is exactly 307200
  // and gives 0, 352 x 288 gives 1.
  v[2] = LONGLONG{s[0]} * s[1] < 307200 ? 1 : 0;
  v[3] = Pick(kLevels, s[3], 52);
  v[4] = 2;
  v[5] = s[5] ? 2 : 3;
  v[6] = s[6];
  v[7] = s[7];
  v[8] = s[8] == 1 ? 1 : 0;
  v[9] = Pick(kFrameRates, s[9], 2997);
  v[10] = 2;
  const bool explicitAspect = s[10] == 1 && s[11] >= 0 && s[11] <= 2;
  static constexpr LONG kAspects[3][2] = {{1, 1}, {4, 3}, {16, 9}};
  v[11] = explicitAspect ? 0 : 1;
  v[12] = explicitAspect ? kAspects[s[11]][0] : 4;
  v[13] = explicitAspect ? kAspects[s[11]][1] : 3;
  v[14] = 0;
  // This index counts from 1, with 0 meaning no rate: 9 picks entry 8, 48000.
  v[15] = s[12] >= 1 ? Pick(kSampleRates, s[12] - 1, 0) : 0;
  v[16] = v[19] = s[13] == 0 ? 1 : 0;
  const bool quality = s[14] != 0;
  v[17] = quality ? 64000 : (s[15] >= 0 && s[15] <= 15 ? 16000 * (s[15] + 1) : 64000);
  v[18] = 1;
  v[20] = Pick(kVideoRates, s[17], 24000);
  v[22] = quality ? Pick(kAudioQualities, s[15], 100) : 100;
  v[31] = quality ? 0 : 1;
  v[32] = quality ? 1 : 0;
  v[33] = s[16] == 1 ? 0 : 1;
  v[34] = s[18] >= 1 && s[18] <= 3 ? s[18] : 0;
  v[35] = s[19] == 1 ? 2 : 1;
  v[36] = LimitH264SplitSize(splitSizeMB, static_cast<ULONG>(H264FileSystemLimitMB(fileSystemName)), s);
  std::memcpy(r.fileName, block.fileName, sizeof(r.fileName));
  r.fileName[259] = 0;
  *out = r;
  return S_OK;
}

HRESULT TransformH264Param(const RecordFormatParams& block, ULONG splitSizeMB, H264RecordSettings* out) {
  // Both checks are repeated here so that a null record or a block of another format returns
  // before the file system is looked up.
  if (!out) return E_POINTER;
  if (block.formatCode != kH264RecordFormat) return E_FAIL;
  std::u16string folder = FolderOf(block.fileName, 260);
  return TransformH264Param(block, splitSizeMB, FileSystemNameOf(folder.c_str()), out);
}
