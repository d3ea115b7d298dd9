// Records and callback types that the maker filters' private interfaces pass (see
// maker_filter_interfaces.h, which declares the interfaces from one table).
#pragma once

#include "platform/com/guid.h"
#include "platform/win32/types.h"

// Eleven values the video decoder fills; the graphs only pass them on. Ours: 0 pictures decoded,
// 1 pictures delivered, 2 pictures dropped, 3 decode errors, 4 key pictures, 5 width, 6 height,
// 7 interlaced (1/0), 8 deinterlace mode, 9 DXVA mode, 10 input packets.
struct DecoderStatistics {
  DWORD values[11];
};
static_assert(sizeof(DecoderStatistics) == 44);

// Ten values of the H.264 decoder: the first nine as DecoderStatistics' first nine, then the
// input packets.
struct H264DecoderStatistics {
  DWORD values[10];
};
static_assert(sizeof(H264DecoderStatistics) == 40);

// The MP3 record, 84 bytes by value. Index 0 sample rate, 1 bits per sample, 4 bit rate in
// kbit/s, 5 the encoder's quality (0 best .. 9 fastest), 8 channel count; the others are
// kept as given.
struct Mp3EncoderSettings {
  LONG values[21];
};
static_assert(sizeof(Mp3EncoderSettings) == 84);

// The AAC block, 76 bytes, by position: 0 sample rate in Hz (0: the input's), 1 and 4 a pair of
// flags, 2 bit rate in bit/s, 3 always 1, 5 the cut-off frequency in Hz (3000..48000), 7 the
// quality figure (55..300, 100 normal), 16 1 for constant rate, 17 1 for variable (quality)
// rate, 18 a further flag; the others 0.
struct AACEncoderBlock {
  LONG values[19];
};
static_assert(sizeof(AACEncoderBlock) == 76);

// Receives each change of the decoded rating. The pointers point at the filter's own fields and
// are valid only during the call, which runs on the streaming thread under the filter lock.
// The result is ignored.
using RatingCallback = INT (*)(INT* system, INT* level, INT* attributes, void* context);

// The FileWrite filter's new-file notice and the Stream Count filter's exception events: a
// 32-bit value and the registered context, on the filter's thread.
using MakerEventCallback = void (*)(DWORD value, void* context);

// A property callback of the generic property interface (the audio effect filter's property 7):
// the fourth argument points at a data block, the fifth is its size in bytes, the eighth the
// context; the others are the filter's own.
using MakerPropertyCallback = INT (*)(LONG_PTR a1, LONG_PTR a2, LONG_PTR a3, const BYTE* data, LONG size,
                                      LONG_PTR a6, LONG_PTR a7, void* context);

// The zooming filter's parameters, passed by pointer unchanged. The mode data starts with
// lFidelity and lNoChangePercentage.
struct ZoomParam {
  LONG lZoomMode;
  LONG lDataSize;  // bytes of mode data
  void* pData;
};

// The GPU scaling filter's geometry, in the order of its set method.
struct ScalingGeometry {
  LONG inputWidth;
  LONG inputHeight;
  LONG outputWidth;
  LONG outputHeight;
  LONG firstAspectX;
  LONG firstAspectY;
  LONG lAspectX;  // the second aspect pair
  LONG lAspectY;
};
static_assert(sizeof(ScalingGeometry) == 32);

// The GPU scaling filter's algorithm record, passed by value. It holds a pointer, so it keeps its
// field order with a native pointer and no pinned size.
struct ScalingAlgorithm {
  LONG code;  // 0x10000001, 0x10000002 or 0x11000001
  void* reserved;
  LONG parameter1;
  LONG parameter2;
  LONG lSharpnessEnhancement;
  LONG value6;
  LONG value7;
  LONG value8;
};

// The audio effect filter's property records (its property road), 32-bit fields in order.
inline constexpr LONG kWaveEffectAnalyserProperty = 0;
inline constexpr LONG kWaveEffectEqualizerProperty = 1;
inline constexpr LONG kWaveEffectVolumeProperty = 3;
inline constexpr LONG kWaveEffectCallbackProperty = 7;  // only to register the data callback
inline constexpr LONG kWaveEffectSpectrumValues = 128;
inline constexpr LONG kWaveEffectBands = 10;

struct WaveEffectAnalyserRecord {
  LONG state;        // 1 on, 0 off
  LONG values[258];  // the first 128 are the spectrum
};
static_assert(sizeof(WaveEffectAnalyserRecord) == 1036);

struct WaveEffectEqualizerRecord {
  LONG enable;
  LONG reserved;  // 0
  float gains[10];
};
static_assert(sizeof(WaveEffectEqualizerRecord) == 48);

struct WaveEffectVolumeRecord {
  LONG volumeSet;  // 1 once a volume was set
  LONG mute;
  LONG volume;
};
static_assert(sizeof(WaveEffectVolumeRecord) == 12);

