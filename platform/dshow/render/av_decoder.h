// AvDecoder: one libavcodec decoder with its parser, fed with elementary-stream bytes and
// presentation times as they come from the demultiplexer; hands out whole pictures (I420,
// tightly packed) and PCM (16-bit interleaved). No FFmpeg type crosses this header.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/types.h"

// DvdLpcm: a DVD's linear PCM, each buffer one packet that starts with its 3-byte header.
enum class AvCodecKind { Mpeg2Video, H264, MpegAudio, Ac3, Aac, AacLatm, DvdLpcm };

struct DecodedPicture {
  int width = 0;
  int height = 0;
  int aspectX = 0;  // display aspect; 0 when the stream gives none
  int aspectY = 0;
  bool interlaced = false;
  bool keyFrame = false;
  bool hasTime = false;
  LONGLONG time = 0;      // 100-ns units
  LONGLONG duration = 0;  // 100-ns units, 0 when unknown
  std::vector<BYTE> planes;  // Y, then U, then V; rows without padding
  // The decoder's own picture, shared, not copied: `planes` stays empty when the decoder was told
  // not to pack its pictures (SetPackPictures(false)); PackPicture makes them from it.
  std::shared_ptr<const void> source;
  std::vector<BYTE> captionPairs;  // line-21 byte pairs of field 1 from the picture's A/53 data
  std::vector<BYTE> captionTriplets;  // all of its cc_data triplets (line 21 and DTVCC), as sent
};

struct DecodedAudio {
  int channels = 0;
  int sampleRate = 0;
  bool hasTime = false;
  LONGLONG time = 0;  // 100-ns units
  std::vector<BYTE> pcm;  // signed 16-bit, channels interleaved
};

struct DecoderCounters {
  uint32_t packetsIn = 0;
  uint32_t framesOut = 0;
  uint32_t decodeErrors = 0;
  uint32_t keyFrames = 0;
};

class AvDecoder {
 public:
  explicit AvDecoder(AvCodecKind kind);
  ~AvDecoder();
  AvDecoder(const AvDecoder&) = delete;
  AvDecoder& operator=(const AvDecoder&) = delete;

  // Codec set-up bytes from the format block (AAC's AudioSpecificConfig); none for the others.
  void SetExtraData(const BYTE* data, size_t size);
  // 0 lets libavcodec choose.
  void SetThreads(int threads);
  // False: I420 pictures come with `source` and no `planes`, for a reader that packs them once,
  // straight where they go (PackPicture).
  void SetPackPictures(bool pack);
  bool Open();
  bool IsOpen() const;

  std::function<void(DecodedPicture&)> onPicture;
  std::function<void(DecodedAudio&)> onAudio;

  // One input buffer; `time` is the presentation time of the first unit that starts in it.
  void Feed(const BYTE* data, size_t size, const LONGLONG* time);
  // End of stream: flushes the parser and the decoder's delayed frames.
  void Drain();
  // Data went missing: the half-parsed unit is dropped; the decoder keeps its references and
  // conceals what it cannot decode.
  void Resync();
  // A jump in the input (flush, seek): half-parsed data and delayed frames are dropped.
  void Reset();

  DecoderCounters Counters() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The picture as tightly packed I420 (Y, U, V, rows without padding) into `size` bytes at
// `target`, from `planes` or else from `source`; false when it does not fit or there is none.
// Written past the cache, for a sample another filter reads later.
bool PackPicture(const DecodedPicture& picture, BYTE* target, size_t size);
// The Y, U and V rows of `source` (I420 as the decoder made it, rows `stride` apart); false when
// the picture has none.
bool SourcePlanes(const DecodedPicture& picture, const BYTE* data[3], int stride[3]);
// `planes` made from `source` when they are empty (to change the picture's pixels in place).
bool PackPicturePlanes(DecodedPicture& picture);
// The picture as 24-bit bottom-up BGR rows padded to four bytes, the layout of a bitmap file.
bool PictureToBgr24(const DecodedPicture& picture, std::vector<BYTE>* pixels);

CORVEXA_EXPORT_END
