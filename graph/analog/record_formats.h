// The analog record block's per-format rules that need no graph: the MPEG encoder record and
// its derivation, the size normalisation of the AVI and H.264 blocks, and the split size the
// record timer uses on each file system.
#pragma once

#include <cstddef>
#include <string>

#include "graph/core/record_sizes.h"
#include "interfaces/analog_graph_interfaces.h"
#include "platform/win32/types.h"

// The maker's MPEG video encoder, audio encoder and multiplexer values (84 bytes, by value).
struct MpegRecordParams {
  LONG values[21];
};
static_assert(sizeof(MpegRecordParams) == 84);

// Indexes into MpegRecordParams::values.
enum MpegRecordValue : int {
  kMpegWidth, kMpegHeight, kMpegFrameRateCode, kMpegAspect, kMpegVideoFormat, kMpegFormat, kMpegVideoBitRate,
  kMpegSeqHeader, kMpegGop, kMpegSubGop, kMpegAudioLayer, kMpegSampleRate, kMpegAudioBitRateCode,
  kMpegStereoMode, kMpegAudioQuality, kMpegPackSize, kMpegMuxFormat, kMpegPackOptions, kMpegMuxStreams,
  kMpegConstantRate, kMpegPeakRate,
};

// The AVI part of a record block (format 5): the whole 556-byte per-format part.
struct AviRecordParams {
  LONG width, height;
  LONG frameRate;  // thousandths of a frame per second; 0 to 4: the standard's rate
  LONG audioSampleRate, audioBits, audioChannels;
  LONG videoQuality;
  LONG encoderSampleRate, encoderBits, encoderChannels, encoderBytesPerSecond;  // 0 bytes: any rate
  WCHAR videoCodecName[128];  // "NONE", "None" or "none": uncompressed
  WCHAR audioCodecName[128];  // not installed: PCM
};
static_assert(sizeof(AviRecordParams) == 556);
static_assert(offsetof(AviRecordParams, videoCodecName) == 44);
static_assert(offsetof(AviRecordParams, audioCodecName) == 300);

// The WAV part of a record block (format 7): the first 284 bytes of the per-format part.
struct WavRecordParams {
  LONG audioSampleRate, audioBits, audioChannels;
  LONG encoderSampleRate, encoderBits, encoderChannels, encoderBytesPerSecond;
  WCHAR audioCodecName[128];
};
static_assert(sizeof(WavRecordParams) == 284);
static_assert(offsetof(WavRecordParams, audioCodecName) == 28);

AviRecordParams ReadAviRecordParams(const RecordFormatParams& block);
WavRecordParams ReadWavRecordParams(const RecordFormatParams& block);

// Record format ids of RecordFormatParams.
enum RecordFormatId : LONG {
  kRecordMpeg1 = 0, kRecordMpeg2 = 1, kRecordVcd = 2, kRecordSvcd = 3, kRecordDvd = 4, kRecordAvi = 5,
  kRecordMp3 = 6, kRecordWav = 7, kRecordWmGuid = 8, kRecordH264 = 9, kRecordWmProfile = 10,
};

// The 32-bit value at `index` of the block's per-format part (offset 524 + 4 * index).
LONG RecordBlockValue(const RecordFormatParams& block, int index);
void SetRecordBlockValue(RecordFormatParams& block, int index, LONG value);
// The UTF-16 text of at most 128 characters at `offset` of the per-format part.
std::u16string RecordBlockText(const RecordFormatParams& block, size_t offset);

MpegRecordParams MpegRecordTemplate(LONG format);
// The audio bit-rate code of a rate in kbit/s; a rate outside the table gives 11 (224 kbit/s).
LONG AudioBitRateCode(LONG kbps);
// S_OK for formats 0 to 4, E_NOTIMPL for any other.
HRESULT ConvertMpegRecordParams(const RecordFormatParams& block, BOOL ntsc, MpegRecordParams* out);

// Rule A (AVI) or B (H.264) on the block's width and height (values 0 and 1).
enum class SizeRule { Avi, H264 };
void NormaliseRecordSize(RecordFormatParams& block, BOOL ntsc, SizeRule rule);

// The capture size of the WAV, MP3 and H.264 chains for a card model, the FM flag and the
// standard (`requested`: the H.264 block's size; the audio chains capture full size).
enum class CaptureChain { Wave, Mp3, H264 };
SIZE RecordCaptureSize(CaptureChain chain, LONG cardModel, BOOL fm, BOOL ntsc, SIZE requested);

// The Windows Media chain's capture size for a card model, the FM flag, the standard and the
// profile's streams and picture width.
SIZE WmCaptureSize(LONG cardModel, BOOL fm, BOOL ntsc, bool profileVideo, bool profileAudio, LONG profileWidth);
// The ASF writer's deinterlace mode for a capture height and the profile's picture height:
// 2 (one field) at twice the profile's height or more, 1 above 288 lines, 0 (left alone) else.
DWORD WmDeinterlaceMode(LONG captureHeight, LONG profileHeight);

// The record timer's split size in MB for a requested size on a file system ("FAT", "FAT32",
// "NTFS", another name, or none when the volume cannot be read).
DWORD RecordSplitSizeMB(DWORD requestedMB, const VolumeFileSystem& fileSystem);
