// Internal to graph/core/maker: the maker filter catalogue's one table of 42 rows, from which
// CCorvexaFilters' CreateX, ReleaseX, GetX, GetXName and IsXNull/HasX are generated.
#pragma once

#include "interfaces/decoder_interfaces.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/recording_filters.h"
#include "interfaces/subtitle_interfaces.h"
#include "interfaces/vchip_interfaces.h"

// How a row's filter is created.
enum class MakerCreation {
  Plain,           // empty the reference, create for IBaseFilter
  PauseVideo,      // plain, but any result other than S_OK is E_FAIL
  NoiseFallback,   // the fallback class when the first fails; clears the preferred flag
  Fallback,        // the fallback class when the first fails
  Presenter,       // created for IMFVideoPresenter
  WithPath,        // CreateFileWriteW / CreateFileWrite (hand-written: they set the output)
};
// How a row's reference is released.
enum class MakerRelease {
  Plain,
  RedirectFirst,   // the FileWrite filter is pointed at a scratch folder first
  BothCounters,    // the first and the second Stream Count filter
};
// Which test a row answers: IsXNull, or HasX instead.
enum class MakerPresence { Null, Has };

// X(row, X, name, class, fallback class or null, creation, release, presence, has name operation)
// Row 6 creates either of two classes into its one reference (CreateAudioDecoderNonAC3 is the
// second); row 20 holds two counters.
#define CORVEXA_MAKER_FILTER_TABLE(X)                                                                                   \
  X(1, VideoRenderer, u"Corvexa Video Renderer", CLSID_CorvexaVideoRenderer, nullptr, Plain, Plain, Null, true)          \
  X(2, Snapshot, u"Corvexa Snapshot", CLSID_CorvexaSnapshot, nullptr, Plain, Plain, Null, true)                          \
  X(3, VideoEncoder, u"Corvexa Video Encoder", CLSID_CorvexaVideoEncoder, nullptr, Plain, Plain, Null, true)             \
  X(4, AudioEncoder, u"Corvexa Audio Encoder", CLSID_CorvexaAudioEncoder, nullptr, Plain, Plain, Null, true)             \
  X(5, VideoDecoder, u"Corvexa Video Decoder", CLSID_CorvexaVideoDecoder, nullptr, Plain, Plain, Null, true)             \
  X(6, AudioDecoder, u"Corvexa Audio Decoder", CLSID_CorvexaAudioDecoder, nullptr, Plain, Plain, Null, true)             \
  X(7, Multiplexer, u"Corvexa Multiplexer", CLSID_CorvexaMultiplexer, nullptr, Plain, Plain, Null, true)                 \
  X(8, Demultiplexer, u"Corvexa DeMultiplexer", CLSID_CorvexaDemultiplexer, nullptr, Plain, Plain, Null, true)           \
  X(9, TimeShift, u"Corvexa TimeShift", CLSID_CorvexaTimeShift, nullptr, Plain, Plain, Null, true)                       \
  X(10, FileWrite, u"Corvexa FileWrite", CLSID_CorvexaFileWrite, nullptr, WithPath, RedirectFirst, Null, true)           \
  X(11, PauseVideo, u"Pause Video", CLSID_CorvexaPauseVideo, nullptr, PauseVideo, Plain, Null, true)                     \
  X(12, PauseAudio, u"Pause Audio", CLSID_CorvexaPauseAudio, nullptr, Plain, Plain, Null, true)                          \
  X(13, DownScale, u"Corvexa DownScale", CLSID_CorvexaDownScale, nullptr, Plain, Plain, Null, true)                      \
  X(14, NoiseReduction, u"Corvexa Noise Reduction Filter", CLSID_CorvexaNoiseReduction,                                  \
    &CLSID_CorvexaNoiseReductionFallback, NoiseFallback, Plain, Null, true)                                              \
  X(15, CCDump, u"Corvexa CC Dump", CLSID_CorvexaCCDump, nullptr, Plain, Plain, Null, true)                              \
  X(16, Teletext, u"Corvexa Teletext Filter", CLSID_CorvexaTeletextFilter, nullptr, Plain, Plain, Null, true)            \
  X(17, AudioMixer, u"Corvexa Audio Mixer Filter", CLSID_CorvexaAudioMixer, nullptr, Plain, Plain, Null, true)           \
  X(18, DirectToDisc, u"Corvexa Direct To Disc", CLSID_CorvexaDirectToDisc, nullptr, Plain, Plain, Null, true)           \
  X(19, ConvertYUY2, u"Corvexa ConvertYUY2", CLSID_CorvexaConvertYUY2, nullptr, Plain, Plain, Null, true)                \
  X(20, StreamCount, u"Corvexa Stream Count", CLSID_CorvexaStreamCount, nullptr, Plain, BothCounters, Null, true)        \
  X(21, StreamCount2, u"Corvexa Stream Count", CLSID_CorvexaStreamCount, nullptr, Plain, Plain, Null, true)              \
  X(22, AACEncoder, u"Corvexa AAC Audio Encoder", CLSID_CorvexaAACEncoder, nullptr, Plain, Plain, Null, true)            \
  X(23, AACDecoder, u"Corvexa AAC Audio Decoder", CLSID_CorvexaAACDecoder, nullptr, Plain, Plain, Null, true)            \
  X(24, H264Encoder, u"Corvexa H.264/AVC Encoder", CLSID_CorvexaH264Encoder, nullptr, Plain, Plain, Null, true)          \
  X(25, H264Decoder, u"Corvexa H.264/AVC Decoder", CLSID_CorvexaH264Decoder, nullptr, Plain, Plain, Null, true)          \
  X(26, MP4Multiplexer, u"Corvexa MP4 Multiplexer", CLSID_CorvexaMP4Multiplexer, nullptr, Plain, Plain, Null, true)      \
  X(27, MP4Demultiplexer, u"Corvexa MP4 Demultiplexer Filter", CLSID_CorvexaMP4Demultiplexer, nullptr, Plain, Plain,     \
    Null, true)                                                                                                          \
  X(28, WavDest, u"Corvexa WAV Dest Filter", CLSID_CorvexaWavDest, nullptr, Plain, Plain, Null, true)                    \
  X(29, WaveEffect, u"Corvexa Wave Effect", CLSID_CorvexaWaveEffect, nullptr, Plain, Plain, Null, true)                  \
  X(30, AmsSender, u"Corvexa AMS Sender Filter", CLSID_CorvexaAmsSender, nullptr, Plain, Plain, Has, true)               \
  X(31, VideoScaler, u"Corvexa Video Scaler Filter", CLSID_CorvexaVideoScaler, nullptr, Plain, Plain, Has, true)         \
  X(32, ImageMixer, u"Corvexa Image Mixer", CLSID_CorvexaImageMixer, nullptr, Plain, Plain, Null, true)                  \
  X(33, Zooming, u"Corvexa Zooming", CLSID_CorvexaZooming, nullptr, Plain, Plain, Null, true)                            \
  X(34, VideoEnhancement, u"Corvexa Video Enhancement", CLSID_CorvexaVideoEnhancement, nullptr, Plain, Plain, Null,     \
    true)                                                                                                                \
  X(35, PlugIn, u"Corvexa Plug In Filter", CLSID_CorvexaPlugIn, nullptr, Plain, Plain, Null, true)                       \
  X(36, DTVCCDecoder, u"Corvexa DTVCC Decoder", CLSID_CorvexaDTVCCDecoder, nullptr, Plain, Plain, Null, true)            \
  X(37, Mpeg2Encoder, u"Corvexa MPEG-2 Encoder", CLSID_CorvexaMpeg2Encoder, nullptr, Plain, Plain, Null, true)           \
  X(38, Evr3dPresenter, nullptr, CLSID_CorvexaEvr3dPresenter, nullptr, Presenter, Plain, Null, false)                    \
  X(39, Converter3D, u"3D Converter", CLSID_Corvexa3DConverter, nullptr, Plain, Plain, Null, true)                       \
  X(40, VideoProcessor, u"Zelk Video Processor", CLSID_ZelkVideoProcessor, &CLSID_ZelkVideoProcessorFallback, Fallback,  \
    Plain, Null, true)                                                                                                   \
  X(41, VideoScalingSZ, u"Corvexa Video Scaling filter (SZ)", CLSID_CorvexaVideoScalingSZ, nullptr, Plain, Plain, Null, \
    true)                                                                                                                \
  X(42, VChipDecoder, u"Corvexa V-Chip Decoder", CLSID_VChipDecoder, nullptr, Plain, Plain, Null, true)

struct MakerFilterRow {
  int row;
  const char* x;
  const char16_t* name;  // null: no name operation
  const CLSID* clsid;
  const CLSID* fallback;
  MakerCreation creation;
  MakerRelease release;
  MakerPresence presence;
};

#define CORVEXA_MAKER_ROW_INFO(row, X, name, clsid, fallback, creation, release, presence, named) \
  MakerFilterRow{row, #X, name, &clsid, fallback, MakerCreation::creation, MakerRelease::release,  \
                 MakerPresence::presence},
inline constexpr MakerFilterRow kMakerFilterRows[] = {CORVEXA_MAKER_FILTER_TABLE(CORVEXA_MAKER_ROW_INFO)};
#undef CORVEXA_MAKER_ROW_INFO
static_assert(std::size(kMakerFilterRows) == 42);

// The second class of row 6, and its name.
inline constexpr const char16_t* kAudioDecoderNonAC3RowName = u"Corvexa Audio (Non-AC3) Decoder";
