/*
 * Turns a recording request, held as a raw block of 32-bit values, into encoder settings, capture
 * sizes and file split sizes. The block accessors copy values in and out by byte offset, and the
 * MPEG conversion and size normalisation are built on them. The conversion starts from a
 * per-format template and overwrites the fields that the request or the TV standard decides. The
 * capture-size and split-size functions work from their arguments alone. Nothing here keeps state
 * between calls, so call order is free.
 */
#include "graph/analog/record_formats.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "graph/analog/card_models.h"

namespace {

// Rows are indexed by format id 0 to 4, so their order must follow RecordFormatId. Each row holds
// NTSC values; fields the conversion leaves alone reach the encoder as written here.
constexpr MpegRecordParams kTemplates[] = {
    {{320, 240, 3, 1, 2, 1, 2000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 1, 0, 0, 1, 2000}},  // MPEG-1
    {{640, 480, 3, 1, 2, 0, 4000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 2, 0, 0, 1, 8000}},  // MPEG-2
    {{352, 240, 3, 1, 2, 1, 1152, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 3, 1, 0, 1, 1152}},  // VCD
    {{480, 480, 3, 1, 2, 0, 2200, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 2, 1, 0, 1, 2200}},  // SVCD
    {{720, 480, 3, 1, 2, 0, 6000, 1, 15, 3, 2, 48000, 11, 1, 2, 2048, 4, 1, 0, 1, 8000}},  // DVD
};

// kbit/s by code, code 1 first.
constexpr LONG kAudioRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};

// The shared size normalisation of the MPEG and AVI rules.
void NormaliseSize(LONG& w, LONG& h, BOOL ntsc) {
  // Widths outside the cases pass through with their height unchanged. Example: 320x240 under PAL
  // becomes 384x288.
  const LONG full = ntsc ? 480 : 576, half = ntsc ? 240 : 288;
  switch (w) {
    case 160: case 176: w = ntsc ? 160 : 176; h = ntsc ? 120 : 144; break;
    case 320: case 384: w = ntsc ? 320 : 384; h = half; break;
    // Only 352 looks at the requested height, so it can stay full or half height.
    case 352: h = h >= 480 ? full : half; break;
    case 480: case 720: h = full; break;
    case 640: case 704: w = ntsc ? 640 : 704; h = full; break;
    default: break;
  }
}

}  // namespace

LONG RecordBlockValue(const RecordFormatParams& block, int index) {
  LONG value = 0;
  // memcpy avoids any alignment demand on the byte array. The caller keeps index within 0 to 138,
  // as the part is 556 bytes.
  std::memcpy(&value, block.part.bytes + 4 * index, 4);
  return value;
}

void SetRecordBlockValue(RecordFormatParams& block, int index, LONG value) {
  std::memcpy(block.part.bytes + 4 * index, &value, 4);
}

std::u16string RecordBlockText(const RecordFormatParams& block, size_t offset) {
  std::u16string text;
  // The second test needs both bytes of a character inside the part, so text near the end is cut
  // short rather than read past it.
  for (size_t i = 0; i < 128 && offset + 2 * i + 1 < sizeof block.part.bytes; ++i) {
    char16_t c = 0;
    std::memcpy(&c, block.part.bytes + offset + 2 * i, 2);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

AviRecordParams ReadAviRecordParams(const RecordFormatParams& block) {
  AviRecordParams params;
  std::memcpy(&params, block.part.bytes, sizeof params);
  // The last character is overwritten so that both names end in a zero even when the block fills
  // all 128.
  params.videoCodecName[127] = 0;
  params.audioCodecName[127] = 0;
  return params;
}

WavRecordParams ReadWavRecordParams(const RecordFormatParams& block) {
  WavRecordParams params;
  std::memcpy(&params, block.part.bytes, sizeof params);
  params.audioCodecName[127] = 0;
  return params;
}

MpegRecordParams MpegRecordTemplate(LONG format) {
  return format >= 0 && format <= 4 ? kTemplates[format] : kTemplates[kRecordMpeg2];
}

LONG AudioBitRateCode(LONG kbps) {
  for (size_t i = 0; i < std::size(kAudioRates); ++i)
    if (kAudioRates[i] == kbps) return static_cast<LONG>(i + 1);
  // 224 sits at index 10, hence code 11; a caller cannot tell an unknown rate from a real 224.
  return 11;
}

HRESULT ConvertMpegRecordParams(const RecordFormatParams& block, BOOL ntsc, MpegRecordParams* out) {
  const LONG format = block.kind;
  // The format is tested before the pointer, and out is written only on success.
  if (format < kRecordMpeg1 || format > kRecordDvd) return E_NOTIMPL;
  if (!out) return E_POINTER;
  LONG w = RecordBlockValue(block, 0), h = RecordBlockValue(block, 1);
  NormaliseSize(w, h, ntsc);
  MpegRecordParams p = kTemplates[format];
  LONG* v = p.values;
  const LONG rateCode = ntsc ? 3 : 2, videoFormat = ntsc ? 2 : 1, full = ntsc ? 480 : 576;
  const LONG audioCode = AudioBitRateCode(RecordBlockValue(block, 11));
  const LONG bitRate = RecordBlockValue(block, 4);
  switch (format) {
    case kRecordMpeg1:
    case kRecordMpeg2:
      v[kMpegWidth] = w, v[kMpegHeight] = h;
      v[kMpegFrameRateCode] = rateCode;
      v[kMpegAspect] = RecordBlockValue(block, 7);
      v[kMpegVideoFormat] = videoFormat;
      // MPEG-1 is held to 1000 to 2000, so 3500 becomes 2000; MPEG-2 takes the request as it is.
      v[kMpegVideoBitRate] = format == kRecordMpeg1 ? std::clamp(bitRate, 1000, 2000) : bitRate;
      v[kMpegSampleRate] = RecordBlockValue(block, 10);
      v[kMpegAudioBitRateCode] = audioCode;
      v[kMpegStereoMode] = RecordBlockValue(block, 12) + 1;
      v[kMpegGop] = RecordBlockValue(block, 8);
      v[kMpegSubGop] = RecordBlockValue(block, 9);
      v[kMpegPeakRate] = format == kRecordMpeg1 ? 2000 : v[kMpegVideoBitRate];
      break;
    case kRecordVcd:
    case kRecordSvcd:
      // Width and bit rates stay at the template's values; the requested size is ignored.
      v[kMpegHeight] = format == kRecordVcd ? (ntsc ? 240 : 288) : full;
      v[kMpegFrameRateCode] = rateCode;
      v[kMpegVideoFormat] = videoFormat;
      break;
    case kRecordDvd:
      v[kMpegHeight] = full;
      v[kMpegFrameRateCode] = rateCode;
      v[kMpegVideoFormat] = videoFormat;
      v[kMpegVideoBitRate] = std::clamp(bitRate, 2000, 8000);
      v[kMpegAudioBitRateCode] = audioCode;
      v[kMpegPeakRate] = 8000;
      break;
    default:
      break;
  }
  // Applies to all five formats, replacing the template's 1: a zero in block value 6 selects
  // constant rate.
  v[kMpegConstantRate] = RecordBlockValue(block, 6) == 0 ? 1 : 0;
  *out = p;
  return S_OK;
}

void NormaliseRecordSize(RecordFormatParams& block, BOOL ntsc, SizeRule rule) {
  LONG w = RecordBlockValue(block, 0), h = RecordBlockValue(block, 1);
  const LONG requested = w;
  NormaliseSize(w, h, ntsc);
  if (rule == SizeRule::H264) {
    // Overrides the shared rule, which would keep 352x480 at full height.
    if (requested == 352) h = ntsc ? 240 : 288;
    // Down-scale mode 2 records quarter size whatever the standard.
    if ((requested == 320 || requested == 384) && RecordBlockValue(block, 20) == 2) w = 320, h = 240;
  }
  SetRecordBlockValue(block, 0, w);
  SetRecordBlockValue(block, 1, h);
}

SIZE RecordCaptureSize(CaptureChain chain, LONG cardModel, BOOL fm, BOOL ntsc, SIZE requested) {
  const LONG full = ntsc ? 480 : 576, half = ntsc ? 240 : 288;
  switch (chain) {
    case CaptureChain::Wave:
      return fm && !IsCard(cardModel, {110, 145, 148, 153, 159, 602, 164, 166}) ? SIZE{352, half} : SIZE{720, full};
    case CaptureChain::Mp3:
      return fm && !IsCard(cardModel, {110, 145, 148, 153, 159, 602, 164}) ? SIZE{352, half} : SIZE{720, full};
    case CaptureChain::H264: {
      SIZE size = requested;
      // The order matters: the FM size replaces the request, and the card list below has the last
      // word, so an FM recording on model 148 still ends at 720 by full height.
      if (fm && !IsCard(cardModel, {110, 145})) size = {352, half};
      if (size.cx == 384 && size.cy == 288) size = {320, 240};
      if (IsCard(cardModel, {145, 148, 153, 159, 602, 164, 166})) size = {720, full};
      return size;
    }
  }
  return requested;
}

SIZE WmCaptureSize(LONG cardModel, BOOL fm, BOOL ntsc, bool profileVideo, bool profileAudio, LONG pw) {
  const LONG full = ntsc ? 480 : 576, half = ntsc ? 240 : 288;
  if (fm && !IsCard(cardModel, {110, 145, 148, 153, 159, 602, 164, 166}))
    return {cardModel == 502 ? 352 : (ntsc ? 320 : 352), half};
  // A profile lacking either stream gets full size, whatever its width.
  if (!(profileVideo && profileAudio) || IsCard(cardModel, {145, 148, 153, 159, 602, 164, 166}))
    return {720, full};
  if (cardModel == 502) {
    if (pw > 352 && pw <= 640) return {640, 480};
    if (pw >= 200 && pw <= 240) return {240, ntsc ? 180 : 176};
    if (pw == 160 || pw == 176) return {pw, ntsc ? 120 : 144};
    if (pw == 320) return {ntsc ? 320 : 352, half};
    // Catches the remaining widths, both 300 and 720 for instance.
    return {352, half};
  }
  return pw <= 352 ? SIZE{352, half} : SIZE{720, full};
}

DWORD WmDeinterlaceMode(LONG captureHeight, LONG profileHeight) {
  if (captureHeight <= 288) return 0;
  // Example: 480 lines against a 240-line profile give 2, against 300 lines give 1.
  return captureHeight >= 2 * profileHeight ? 2 : 1;
}

DWORD RecordSplitSizeMB(DWORD requestedMB, const VolumeFileSystem& fileSystem) {
  // Zero means no size was requested and takes the file system's default. FAT and FAT32 also cap a
  // request, below their 2 GB and 4 GB file limits: 3000 becomes 1996 on FAT but stays 3000 on
  // FAT32.
  if (fileSystem == u"FAT") return requestedMB == 0 ? 1996 : std::min<DWORD>(requestedMB, 1996);
  if (!fileSystem || fileSystem == u"FAT32") return requestedMB == 0 ? 4044 : std::min<DWORD>(requestedMB, 4044);
  if (fileSystem == u"NTFS") return requestedMB == 0 ? 0x3FFFFF : requestedMB;
  // Other file systems share FAT32's default but not its cap, so 5000 stays 5000.
  return requestedMB == 0 ? 4044 : requestedMB;
}
