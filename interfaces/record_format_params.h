// The recording-format record: the one 1080-byte block that describes a recording, stored per
// format name under Record\Format, tested against the device and handed by value through the
// device layer to the graph library. One typed view per kind over the bytes after the output
// path, and the code tables that the pages, the device layer and the graphs share.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/win32/types.h"

// Kind codes (offset 0).
enum RecordFormatKind : LONG {
  kRecordKindMpeg1 = 0,
  kRecordKindMpeg2 = 1,
  kRecordKindVcd = 2,
  kRecordKindSvcd = 3,
  kRecordKindDvd = 4,
  kRecordKindAvi = 5,
  kRecordKindAudioOnly = 6,
  kRecordKindWav = 7,
  kRecordKindWmSystem = 8,
  kRecordKindH264 = 9,
  kRecordKindWmCustom = 10,
};

inline constexpr size_t kRecordFormatSize = 1080;
inline constexpr size_t kRecordPathChars = 260;
inline constexpr size_t kRecordPartOffset = 524;
inline constexpr size_t kRecordPartSize = kRecordFormatSize - kRecordPartOffset;
inline constexpr size_t kRecordCodecChars = 128;

// Kinds 0 to 4 (and 6, stored the same way).
struct RecordMpegPart {
  LONG videoWidth;   // NTSC form, or an HD width for the HD copy
  LONG videoHeight;
  LONG reserved532;  // the defaults store 3
  LONG reserved536;
  LONG videoBitrate;  // kbit/s
  LONG reserved544;
  LONG mpegSwitch;
  LONG videoAspect;
  LONG gopLength;
  LONG subGopLength;
  LONG audioSampleRate;  // Hz
  LONG audioBitrate;     // kbit/s
  LONG audioStereoMode;
};

// Kind 5.
struct RecordAviPart {
  LONG videoWidth;
  LONG videoHeight;
  LONG videoFrameRate;
  LONG captureSampleRate;
  LONG captureBits;
  LONG captureChannels;
  LONG videoQuality;
  LONG audioSampleRate;
  LONG audioBits;
  LONG audioChannels;
  LONG audioBytesPerSec;
  WCHAR videoCodec[kRecordCodecChars];  // "NONE": uncompressed
  WCHAR audioCodec[kRecordCodecChars];  // "PCM": uncompressed
};

// Kind 7.
struct RecordWavPart {
  LONG captureSampleRate;
  LONG captureBits;
  LONG captureChannels;
  LONG audioSampleRate;
  LONG audioBits;
  LONG audioChannels;
  LONG audioBytesPerSec;
  WCHAR audioCodec[kRecordCodecChars];
};

// Kinds 8 and 10: a system profile id (8) or a custom profile id of the profile store (10).
struct RecordWmPart {
  GUID profileId;
};

// Kind 9.
struct RecordH264Part {
  LONG videoWidth;
  LONG videoHeight;
  LONG h264Profile;       // code of kH264Profiles
  LONG h264Level;         // code of kH264Levels; 15 automatic
  LONG frameGroup24;
  LONG rateControlCode;
  LONG meanBitrate;       // kbit/s
  LONG peakBitrate;       // kbit/s
  LONG encodeOption;      // 0 or 1
  LONG frameRateCode;     // code of kH264FrameRates
  LONG aspectOverride;
  LONG aspectCode;
  LONG audioRateCode;     // code of kH264AudioRates
  LONG audioFlag;
  LONG audioQualityMode;  // 0: audioLevelCode is a bit-rate code, else a quality code
  LONG audioLevelCode;
  LONG streamFlag;
  LONG bufferCode;        // code of H264BufferSize
  LONG extraMode;
  LONG audioStereo;
  LONG downScaleMode;     // digital recording only: 1 combined, 2 320x240, 3 640x480, 4 720x480
};

struct RecordFormatParams {
  LONG kind;
  WCHAR outputPath[kRecordPathChars];  // zero in every stored record
  union Part {
    BYTE bytes[kRecordPartSize];  // what a kind does not use stays zero
    RecordMpegPart mpeg;
    RecordAviPart avi;
    RecordWavPart wav;
    RecordWmPart wm;
    RecordH264Part h264;
  } part;

  // The whole record as bytes, for offsets counted from the start of the record.
  BYTE* Bytes() { return reinterpret_cast<BYTE*>(this); }
  const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(this); }
};

static_assert(sizeof(RecordFormatParams) == kRecordFormatSize);
static_assert(offsetof(RecordFormatParams, outputPath) == 4);
static_assert(offsetof(RecordFormatParams, part) == kRecordPartOffset);
static_assert(offsetof(RecordFormatParams, part.mpeg.videoBitrate) == 540);
static_assert(offsetof(RecordFormatParams, part.mpeg.mpegSwitch) == 548);
static_assert(offsetof(RecordFormatParams, part.mpeg.videoAspect) == 552);
static_assert(offsetof(RecordFormatParams, part.mpeg.audioSampleRate) == 564);
static_assert(offsetof(RecordFormatParams, part.mpeg.audioBitrate) == 568);
static_assert(offsetof(RecordFormatParams, part.mpeg.audioStereoMode) == 572);
static_assert(offsetof(RecordFormatParams, part.avi.captureSampleRate) == 536);
static_assert(offsetof(RecordFormatParams, part.avi.videoQuality) == 548);
static_assert(offsetof(RecordFormatParams, part.avi.audioBytesPerSec) == 564);
static_assert(offsetof(RecordFormatParams, part.avi.videoCodec) == 568);
static_assert(offsetof(RecordFormatParams, part.avi.audioCodec) == 824);
static_assert(sizeof(RecordAviPart) == kRecordPartSize);
static_assert(offsetof(RecordFormatParams, part.wav.audioBytesPerSec) == 548);
static_assert(offsetof(RecordFormatParams, part.wav.audioCodec) == 552);
static_assert(offsetof(RecordFormatParams, part.wm.profileId) == 524);
static_assert(offsetof(RecordFormatParams, part.h264.h264Profile) == 532);
static_assert(offsetof(RecordFormatParams, part.h264.h264Level) == 536);
static_assert(offsetof(RecordFormatParams, part.h264.meanBitrate) == 548);
static_assert(offsetof(RecordFormatParams, part.h264.peakBitrate) == 552);
static_assert(offsetof(RecordFormatParams, part.h264.encodeOption) == 556);
static_assert(offsetof(RecordFormatParams, part.h264.frameRateCode) == 560);
static_assert(offsetof(RecordFormatParams, part.h264.audioRateCode) == 572);
static_assert(offsetof(RecordFormatParams, part.h264.audioLevelCode) == 584);
static_assert(offsetof(RecordFormatParams, part.h264.bufferCode) == 592);
static_assert(offsetof(RecordFormatParams, part.h264.downScaleMode) == 604);

// ---- code tables ----

// One bit per recording size pair (NTSC size first, PAL size second); HD sizes serve both.
enum ResolutionFlag : LONG {
  kRes160x120 = 0x1, kRes320x240 = 0x2, kRes352x240 = 0x4, kRes352x480 = 0x8, kRes480x480 = 0x10,
  kRes640x480 = 0x20, kRes720x480 = 0x40, kRes1280x720 = 0x80, kRes1440x1080 = 0x100,
  kRes1920x1080 = 0x200, kRes800x600 = 0x400, kRes1024x768 = 0x800, kRes1280x768 = 0x1000,
  kRes1280x800 = 0x2000, kRes1280x1024 = 0x4000, kRes1360x768 = 0x8000, kRes1366x768 = 0x10000,
  kRes1440x900 = 0x20000, kRes1600x1200 = 0x40000, kRes1680x1050 = 0x80000,
};

struct ResolutionSize {
  LONG flag;
  LONG ntscWidth, ntscHeight;
  LONG palWidth, palHeight;  // the NTSC size again for the HD sizes
  std::u16string_view text;
};

// In flag order.
inline constexpr std::array<ResolutionSize, 20> kResolutionSizes{{
    {kRes160x120, 160, 120, 176, 144, u"160x120 / 176x144"},
    {kRes320x240, 320, 240, 384, 288, u"320x240 / 384x288"},
    {kRes352x240, 352, 240, 352, 288, u"352x240 / 352x288"},
    {kRes352x480, 352, 480, 352, 576, u"352x480 / 352x576"},
    {kRes480x480, 480, 480, 480, 576, u"480x480 / 480x576"},
    {kRes640x480, 640, 480, 704, 576, u"640x480 / 704x576"},
    {kRes720x480, 720, 480, 720, 576, u"720x480 / 720x576"},
    {kRes1280x720, 1280, 720, 1280, 720, u"1280x720"},
    {kRes1440x1080, 1440, 1080, 1440, 1080, u"1440x1080"},
    {kRes1920x1080, 1920, 1080, 1920, 1080, u"1920x1080"},
    {kRes800x600, 800, 600, 800, 600, u"800x600"},
    {kRes1024x768, 1024, 768, 1024, 768, u"1024x768"},
    {kRes1280x768, 1280, 768, 1280, 768, u"1280x768"},
    {kRes1280x800, 1280, 800, 1280, 800, u"1280x800"},
    {kRes1280x1024, 1280, 1024, 1280, 1024, u"1280x1024"},
    {kRes1360x768, 1360, 768, 1360, 768, u"1360x768"},
    {kRes1366x768, 1366, 768, 1366, 768, u"1366x768"},
    {kRes1440x900, 1440, 900, 1440, 900, u"1440x900"},
    {kRes1600x1200, 1600, 1200, 1600, 1200, u"1600x1200"},
    {kRes1680x1050, 1680, 1050, 1680, 1050, u"1680x1050"},
}};

// The order the size lists are filled in: the SD pairs, the two PC sizes, then HD up to 1920x1080.
inline constexpr std::array<LONG, 20> kResolutionListOrder{
    kRes160x120, kRes320x240, kRes352x240, kRes352x480, kRes480x480, kRes640x480, kRes720x480,
    kRes800x600, kRes1024x768, kRes1280x720, kRes1280x768, kRes1280x800, kRes1280x1024,
    kRes1360x768, kRes1366x768, kRes1440x900, kRes1600x1200, kRes1680x1050, kRes1440x1080,
    kRes1920x1080};

constexpr const ResolutionSize* FindResolution(LONG flag) {
  for (const ResolutionSize& size : kResolutionSizes) {
    if (size.flag == flag) return &size;
  }
  return nullptr;
}

// MPEG audio bit rates (kbit/s) and their support-mask flags; 0x10 names no rate.
struct RateFlag {
  LONG value;
  LONG flag;
};
inline constexpr std::array<RateFlag, 14> kMpegAudioBitrates{{
    {32, 0x1}, {48, 0x2}, {56, 0x4}, {64, 0x8}, {80, 0x20}, {96, 0x40}, {112, 0x80},
    {128, 0x100}, {160, 0x200}, {192, 0x400}, {224, 0x800}, {256, 0x1000}, {320, 0x2000}, {384, 0x4000},
}};
inline constexpr std::array<RateFlag, 3> kMpegSampleRates{{{32000, 1}, {44100, 2}, {48000, 4}}};

// H.264 profiles by code, with profile_idc.
struct H264Profile {
  LONG code;
  LONG profileIdc;
};
inline constexpr std::array<H264Profile, 3> kH264Profiles{{{0, 66}, {1, 88}, {2, 77}}};

// H.264 levels by code 0 to 14; code 15 is the automatic level (level_idc 52).
struct H264Level {
  LONG code;
  LONG levelIdc;
  std::u16string_view text;
};
inline constexpr LONG kH264AutoLevel = 15;
inline constexpr LONG kH264AutoLevelIdc = 52;
inline constexpr std::array<H264Level, 15> kH264Levels{{
    {0, 10, u"1"}, {1, 11, u"1.1"}, {2, 12, u"1.2"}, {3, 13, u"1.3"}, {4, 20, u"2"},
    {5, 21, u"2.1"}, {6, 22, u"2.2"}, {7, 30, u"3"}, {8, 31, u"3.1"}, {9, 32, u"3.2"},
    {10, 40, u"4"}, {11, 41, u"4.1"}, {12, 42, u"4.2"}, {13, 50, u"5"}, {14, 51, u"5.1"},
}};

// H.264 frame-rate codes 0 to 4 in hundredths of a frame per second; any other code is 29.97.
inline constexpr std::array<LONG, 5> kH264FrameRates{2397, 2400, 2500, 2997, 3000};
constexpr LONG H264FrameRate(LONG code) {
  return code >= 0 && code < static_cast<LONG>(kH264FrameRates.size()) ? kH264FrameRates[code] : 2997;
}

// H.264 audio sample-rate codes 1 to 12 (Hz); the pages offer 7, 8 and 9 (support bits 1, 2, 4).
inline constexpr std::array<LONG, 12> kH264AudioRates{8000, 11025, 12000, 16000, 22050, 24000,
                                                      32000, 44100, 48000, 64000, 88200, 96000};
constexpr LONG H264AudioRate(LONG code) {
  return code >= 1 && code <= 12 ? kH264AudioRates[code - 1] : 0;
}
struct H264AudioRateOffer {
  LONG code;
  LONG flag;
  std::u16string_view text;
};
inline constexpr std::array<H264AudioRateOffer, 3> kH264OfferedAudioRates{{
    {7, 1, u"32000"}, {8, 2, u"44100"}, {9, 4, u"48000"}}};

// H.264 audio bit-rate codes 0 to 15 (kbit/s; other codes 64) and quality codes 0 to 14
// (other codes 100).
inline constexpr std::array<LONG, 16> kH264AudioBitrates{16, 32, 48, 64, 80, 96, 112, 128,
                                                         144, 160, 176, 192, 208, 224, 240, 256};
constexpr LONG H264AudioBitrate(LONG code) {
  return code >= 0 && code < 16 ? kH264AudioBitrates[code] : 64;
}
inline constexpr std::array<LONG, 15> kH264AudioQualities{55, 60, 65, 70, 75, 80, 85, 90,
                                                          95, 100, 125, 150, 200, 250, 300};
constexpr LONG H264AudioQuality(LONG code) {
  return code >= 0 && code < 15 ? kH264AudioQualities[code] : 100;
}
// The audio bit-rate code the pages never offer (240 kbit/s).
inline constexpr LONG kH264UnofferedAudioBitrateCode = 14;

// H.264 buffer codes: 0..8 3000 to 11000, 9 and 10 14000, 11..20 15000 to 24000, 21 32000,
// 22 40000, 23 48000; other codes 24000.
constexpr LONG H264BufferSize(LONG code) {
  if (code >= 0 && code <= 8) return 3000 + 1000 * code;
  if (code == 9 || code == 10) return 14000;
  if (code >= 11 && code <= 20) return 15000 + 1000 * (code - 11);
  if (code == 21) return 32000;
  if (code == 22) return 40000;
  if (code == 23) return 48000;
  return 24000;
}

// The format code the detail pages are opened with.
enum FormatFlag : LONG {
  kFormatFlagMpeg1 = 1, kFormatFlagMpeg2 = 2, kFormatFlagMpeg4 = 4, kFormatFlagAvi = 8, kFormatFlagVcd = 16,
  kFormatFlagSvcd = 32, kFormatFlagDvd = 64, kFormatFlagWav = 128,
};
struct FormatFlagName {
  LONG flag;
  std::u16string_view name;
};
inline constexpr std::array<FormatFlagName, 8> kFormatFlagNames{{
    {kFormatFlagMpeg1, u"MPEG1"}, {kFormatFlagMpeg2, u"MPEG2"}, {kFormatFlagMpeg4, u"MPEG4"}, {kFormatFlagAvi, u"AVI"},
    {kFormatFlagVcd, u"VCD"}, {kFormatFlagSvcd, u"SVCD"}, {kFormatFlagDvd, u"DVD"}, {kFormatFlagWav, u"WAV"}}};
constexpr std::u16string_view FormatFlagToName(LONG flag) {
  for (const FormatFlagName& row : kFormatFlagNames) {
    if (row.flag == flag) return row.name;
  }
  return u"Unknow";
}
constexpr LONG FormatNameToFlag(std::u16string_view name) {
  for (const FormatFlagName& row : kFormatFlagNames) {
    if (row.name == name) return row.flag;
  }
  return 0;
}

// Every stored format name and the kind its record holds (the Windows Media names hold 8 or 10).
struct RecordFormatName {
  std::u16string_view name;
  LONG kind;
};
inline constexpr std::array<RecordFormatName, 20> kRecordFormatNames{{
    {u"MPEG1", kRecordKindMpeg1}, {u"MPEG2", kRecordKindMpeg2}, {u"MPEG2_HD", kRecordKindMpeg2},
    {u"VCD", kRecordKindVcd}, {u"SVCD", kRecordKindSvcd}, {u"DVD", kRecordKindDvd},
    {u"AVI", kRecordKindAvi}, {u"AVI_HD", kRecordKindAvi}, {u"AUDIOONLY", kRecordKindAudioOnly},
    {u"WAV", kRecordKindWav}, {u"WMV", kRecordKindWmSystem}, {u"WMA", kRecordKindWmSystem},
    {u"WMV_HD", kRecordKindWmSystem}, {u"WMA_HD", kRecordKindWmSystem}, {u"H.264", kRecordKindH264},
    {u"H.264_HD", kRecordKindH264}, {u"iPod", kRecordKindH264}, {u"iPhone", kRecordKindH264},
    {u"iPad", kRecordKindH264}, {u"AppleTV", kRecordKindH264},
}};
// Whether a record's kind agrees with the name it is stored under (unknown names agree).
constexpr bool RecordKindFitsName(std::u16string_view name, LONG kind) {
  for (const RecordFormatName& row : kRecordFormatNames) {
    if (row.name != name) continue;
    if (row.kind == kRecordKindWmSystem) return kind == kRecordKindWmSystem || kind == kRecordKindWmCustom;
    return row.kind == kind;
  }
  return true;
}
