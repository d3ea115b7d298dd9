// The maker filters' private interfaces, declared once from one table: each interface's own
// methods by position (0-2 are IUnknown's), with typed arguments whose kinds the table's
// descriptors give (MakerArgKindsOf). The graph library's catalogue, the stand-ins in outside/
// and the real filters all use these declarations, so no position can drift between a caller
// and a filter.
//
// A slot list has three kinds of entry:
//   M(position, Name, (typed parameters), (argument names))   a method every filter implements
//   O(position, Name, (typed parameters), (argument names))   a method only some filters offer;
//                                                             the others answer E_NOTIMPL
//   P(position)                                               a position nobody calls; it keeps
//                                                             the later ones in place
// An interface that extends another lists only the positions after its base's.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "interfaces/maker_filter_records.h"
#include "interfaces/net_stream_interfaces.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

// ---- identifiers -------------------------------------------------------------------------

// Snapshot filter.
DEFINE_GUID(IID_ISnapshotFilter, 0xC513BD80, 0x5AD8, 0x4388, 0x8E, 0x43, 0x2E, 0xF4, 0xE6, 0x43, 0xDA, 0xE0);
DEFINE_GUID(IID_ISnapshotFilterW, 0x24019515, 0x963C, 0x40CA, 0x9A, 0x14, 0xFB, 0x1E, 0x3C, 0x3E, 0x90, 0x1F);
// Video decoder.
DEFINE_GUID(IID_IVideoDecoderImage, 0x697F0EFF, 0xCF84, 0x484F, 0x89, 0xFC, 0x7E, 0xBB, 0x91, 0x62, 0x75, 0x6D);
DEFINE_GUID(IID_IVideoDecoderSettings, 0x19B48A10, 0x6BFD, 0x4D17, 0xAC, 0xFA, 0x65, 0x13, 0xB5, 0xD2, 0x1A, 0x07);
DEFINE_GUID(IID_IVideoDecoderStatsData, 0x8B529A66, 0xF16E, 0x4EF2, 0xAF, 0xD0, 0x3E, 0x32, 0x5D, 0x15, 0x4A, 0xD3);
// H.264/AVC decoder.
DEFINE_GUID(IID_IH264DecoderImage, 0x8D513991, 0x7386, 0x4336, 0x84, 0x9F, 0xDA, 0xAD, 0xC6, 0x66, 0x1A, 0x2A);
DEFINE_GUID(IID_IH264DecoderSettings, 0xBF3D010D, 0xD7F9, 0x4F0B, 0xA3, 0xBA, 0xE5, 0x64, 0x33, 0xF1, 0x27, 0x3D);
DEFINE_GUID(IID_IH264DecoderDeinterlace, 0x56523941, 0xE9BF, 0x46E5, 0x9E, 0xCA, 0x1A, 0x68, 0xB0, 0x82, 0xE1, 0x3B);
DEFINE_GUID(IID_IH264DecoderStatistics, 0xF9E6F809, 0x047F, 0x4E60, 0xAE, 0x31, 0x31, 0xF8, 0xD3, 0xEE, 0x5F, 0x4F);
// Video renderer.
DEFINE_GUID(IID_IVideoRendererControl, 0x369F39D9, 0x9513, 0x4901, 0xAB, 0xB6, 0xB1, 0xD4, 0xA5, 0x1E, 0xD9, 0x16);
// MPEG video and audio encoders, multiplexer.
DEFINE_GUID(IID_IVideoEncoderRateControl, 0x147A3F7A, 0x3FDC, 0x4CEB, 0xA1, 0xA8, 0x44, 0xEE, 0x51, 0xE0, 0xC9, 0x9A);
DEFINE_GUID(IID_IVideoEncoderStream, 0xB047CC0D, 0x10BC, 0x4B7A, 0x9B, 0x75, 0x14, 0x9A, 0x46, 0xCB, 0xBC, 0xD0);
DEFINE_GUID(IID_IVideoEncoderOption, 0xF6DB6E7F, 0xD955, 0x4941, 0xB4, 0x71, 0xC7, 0x20, 0xD5, 0x15, 0x4F, 0x0A);
DEFINE_GUID(IID_IAudioEncoderParams, 0xBEE1DC1A, 0x05C4, 0x4932, 0x85, 0xD5, 0xB7, 0x61, 0xEE, 0x22, 0x17, 0xA3);
DEFINE_GUID(IID_IMp3EncoderParams, 0x2F6B3410, 0xA411, 0x4356, 0xA3, 0x99, 0x81, 0x0C, 0xFA, 0x9C, 0x2F, 0x8D);
DEFINE_GUID(IID_IMultiplexerProperties, 0xD8C8267A, 0x9F04, 0x418F, 0xBF, 0x15, 0xD7, 0xCB, 0x96, 0x40, 0xF8, 0xBB);
// TimeShift filter.
DEFINE_GUID(IID_ITimeShiftFilter, 0x9E01F008, 0xC4A1, 0x418E, 0x81, 0xF9, 0x35, 0x04, 0x28, 0xB1, 0x89, 0xF4);
DEFINE_GUID(IID_ITimeShiftFile, 0xE4CE9874, 0xA619, 0x4A76, 0xB2, 0x28, 0xEF, 0x3C, 0xC1, 0x63, 0x34, 0xAA);
DEFINE_GUID(IID_ITimeShiftRetune, 0x37A513E8, 0x0F59, 0x4F44, 0xBF, 0x47, 0x53, 0x7C, 0x89, 0xFC, 0xD7, 0x60);
// FileWrite filter.
DEFINE_GUID(IID_IFileWriteControl, 0x329F2EA7, 0x3932, 0x49F3, 0xAE, 0x02, 0xC3, 0x80, 0x25, 0x89, 0x25, 0xBC);
DEFINE_GUID(IID_IFileWriteCallback, 0xCF4BF9AD, 0x5FA9, 0x486E, 0xAD, 0xEF, 0x7D, 0x2A, 0xC7, 0x08, 0x64, 0xF6);
DEFINE_GUID(IID_IFileWriteName, 0x89BD076C, 0x41E9, 0x473B, 0xA0, 0x1A, 0x6E, 0xB5, 0x74, 0x14, 0x4A, 0x13);
// Stream Count filter: the byte counter and the exception-event instance's interface.
DEFINE_GUID(IID_IStreamCount, 0x7BC0D62F, 0x3878, 0x48C9, 0xB3, 0xAF, 0xED, 0x84, 0xC4, 0x04, 0xEA, 0x9C);
DEFINE_GUID(IID_IStreamCountEvents, 0x7BC0D62F, 0x3878, 0x48C9, 0xB3, 0xAF, 0xED, 0x84, 0xC4, 0x04, 0xEA, 0x9D);
// DownScale, Noise Reduction, Pause Video and Audio, CC Dump, Teletext, Audio Mixer.
DEFINE_GUID(IID_IDownScaleMode, 0x03EA74C1, 0xEB75, 0x4E61, 0xAD, 0x92, 0xC8, 0xF8, 0xB3, 0x50, 0x66, 0xAC);
DEFINE_GUID(IID_IDownScaleSize, 0x537001A7, 0x3995, 0x4328, 0xAF, 0x34, 0x84, 0xBF, 0xEB, 0x45, 0x1B, 0x63);
DEFINE_GUID(IID_INoiseReduction, 0x942BCAAB, 0x1DDD, 0x4145, 0xB5, 0x22, 0x2F, 0x4F, 0x58, 0x14, 0x98, 0xD3);
DEFINE_GUID(IID_IPauseVideo, 0xB428BC20, 0xFE9F, 0x11D3, 0xAD, 0x02, 0x00, 0x50, 0xBA, 0x04, 0x36, 0x18);
DEFINE_GUID(IID_IPauseAudio, 0x2F07B366, 0xFF40, 0x11D3, 0xAD, 0x03, 0x00, 0x50, 0xBA, 0x04, 0x36, 0x18);
DEFINE_GUID(IID_IPauseAudio2, 0x2F07B368, 0xFF40, 0x11D3, 0xAD, 0x03, 0x00, 0x50, 0xBA, 0x04, 0x36, 0x18);
DEFINE_GUID(IID_ICCDump, 0x84732B3F, 0xDDD5, 0x42E2, 0xA0, 0x83, 0xC7, 0x50, 0x57, 0x3C, 0x8E, 0xFA);
DEFINE_GUID(IID_ICCDumpW, 0x84732B3F, 0xDDD5, 0x42E2, 0xA0, 0x83, 0xC7, 0x50, 0x57, 0x3C, 0x8E, 0xFB);
DEFINE_GUID(IID_ITeletextFilter, 0xCE8C56A7, 0xD261, 0x4491, 0x83, 0xB1, 0x34, 0x11, 0x02, 0xBD, 0x16, 0x62);
DEFINE_GUID(IID_IAudioMixer, 0x05AA182C, 0xEF4A, 0x4105, 0x82, 0x48, 0x7C, 0xD8, 0x92, 0x6C, 0x60, 0xC8);
// AAC and H.264 encoders, MP4 multiplexer.
DEFINE_GUID(IID_IAACEncoderParams, 0x0B03880E, 0xFEEF, 0x405C, 0x9B, 0xD5, 0xD4, 0x60, 0xB5, 0x6E, 0xA3, 0xD3);
DEFINE_GUID(IID_IH264EncoderProperties, 0x2550D7D5, 0xCB23, 0x4CBD, 0xA3, 0x5A, 0x73, 0x05, 0xE1, 0x30, 0xE6, 0xA6);
DEFINE_GUID(IID_IMP4MultiplexerProperties, 0x0FE3CA2B, 0xAF11, 0x4AB6, 0xAF, 0x92, 0x5D, 0xAA, 0x8B, 0xAF, 0xF1, 0x3D);
// The generic property interface (the caption decoder and the audio effect filter answer it).
DEFINE_GUID(IID_IDTVCCDecoder, 0x48DD8D62, 0x4EA2, 0x4A69, 0xAF, 0xB3, 0xA1, 0x1F, 0x52, 0x20, 0x06, 0x13);
// V-Chip decoder (the system's own filter module).
DEFINE_GUID(IID_IZelkVChipDecoder, 0x4E4DAC04, 0xD316, 0x4B4E, 0xAD, 0x68, 0x2B, 0xB4, 0x11, 0x0C, 0xF2, 0x81);
// Video scaler, image mixer, zooming, video enhancement, GPU scaling.
DEFINE_GUID(IID_IVideoScaler, 0x97316C34, 0xFF9D, 0x4CC9, 0xBA, 0x8C, 0x40, 0x6A, 0xD2, 0x58, 0x9D, 0xD5);
DEFINE_GUID(IID_IImageMixer, 0x33913372, 0x5B11, 0x45FE, 0x91, 0xCB, 0x28, 0x72, 0x42, 0xE7, 0x6A, 0x7C);
DEFINE_GUID(IID_IZooming, 0xF885FB68, 0x510E, 0x4107, 0xA9, 0x55, 0x70, 0xF1, 0x35, 0xF3, 0x80, 0xB8);
DEFINE_GUID(IID_IVideoEnhancement, 0x6292B3B3, 0x6D97, 0x4235, 0x98, 0xE3, 0xF3, 0xC5, 0x55, 0x4A, 0x7B, 0x56);
DEFINE_GUID(IID_IGpuScaling, 0x02B5A4FB, 0x08FE, 0x40B2, 0xBA, 0x08, 0xF2, 0x4B, 0xFD, 0x17, 0x79, 0xAB);
// EVR 3D presenter and video processor (one interface), 2D-to-3D converter.
DEFINE_GUID(IID_I3DControl, 0x8E0FC82D, 0x21FC, 0x4396, 0x83, 0xC2, 0xE5, 0x26, 0x5E, 0xE6, 0xBA, 0xF4);
DEFINE_GUID(IID_IConverter3D, 0x21AE9512, 0x5A64, 0x4955, 0xBF, 0xC1, 0x1D, 0x60, 0xF5, 0x84, 0xC2, 0x77);
// Network stream sender.
DEFINE_GUID(IID_IAmsTransport, 0x4041D24D, 0x5C89, 0x44CA, 0xB4, 0x6D, 0x2E, 0x4B, 0x16, 0x94, 0xD6, 0xD5);
DEFINE_GUID(IID_IAmsStream, 0xA272C734, 0x15F2, 0x4862, 0x9C, 0xE0, 0x84, 0xCA, 0x49, 0x9D, 0x35, 0xE4);
DEFINE_GUID(IID_IAmsRtspControl, 0xD7D204EA, 0x5F48, 0x451D, 0x81, 0x0E, 0x3A, 0xE6, 0x7A, 0x1D, 0xE2, 0x25);
// Audio effect filter (its dedicated interface; the property road is IDTVCCDecoder).
DEFINE_GUID(IID_IWaveEffect, 0xC478DB13, 0x8A47, 0x42A2, 0x9A, 0x11, 0x91, 0xA7, 0x96, 0xCE, 0xCC, 0x7E);
// Teletext filter's page interfaces, DSMCC filter.
DEFINE_GUID(IID_ITeletextPage, 0xCE8C56A7, 0xD261, 0x4491, 0x83, 0xB1, 0x34, 0x11, 0x02, 0xBD, 0x16, 0x65);
DEFINE_GUID(IID_ITeletextPage2, 0xCE8C56A7, 0xD261, 0x4491, 0x83, 0xB1, 0x34, 0x11, 0x02, 0xBD, 0x16, 0x66);
DEFINE_GUID(IID_IDSMCCFilter, 0x3CB30F11, 0x95D1, 0x479D, 0xAF, 0x8F, 0x3E, 0x6B, 0xBF, 0x0D, 0x61, 0x74);
DEFINE_GUID(IID_IDSMCCProgram, 0xCA25BDE9, 0x8F08, 0x4982, 0x85, 0xF7, 0x6B, 0x66, 0x04, 0x00, 0x83, 0x09);
// Plug-in filter.
DEFINE_GUID(IID_IPlugInFilter, 0x8AD8B81A, 0x556B, 0x4A29, 0x87, 0x8E, 0xE1, 0x61, 0x75, 0x36, 0x9B, 0xC3);

// ---- slot lists ----------------------------------------------------------------------------
// "pointer" without more is a pointer to a 32-bit value the filter fills or reads; LONG_PTR is a
// pointer-sized value passed through.

// 4 captures: into *buffer a packed DIB in task memory (header, pixels) the caller frees, or
// with a null buffer into the file last named. 7 chooses: 3 the named file, 2 a buffer.
#define CORVEXA_SLOTS_ISnapshotFilter(M, O, P)                  \
  M(3, SetFileName, (LPCSTR path), (path))                      \
  M(4, Capture, (BYTE * *buffer, DWORD waitMs), (buffer, waitMs)) \
  M(5, SetDeinterlaceMode, (LONG mode), (mode))                 \
  M(6, GetDeinterlaceMode, (LONG * mode), (mode))               \
  M(7, SetCaptureTarget, (LONG target), (target))
#define CORVEXA_SLOTS_ISnapshotFilterW(M, O, P) \
  P(8)                                          \
  M(9, SetFileNameW, (LPCWSTR path), (path))

// 3: the last decoded picture as a bitmap file image in task memory, which the caller frees;
// waits up to waitMs for a first picture, E_FAIL when none came.
#define CORVEXA_SLOTS_IVideoDecoderImage(M, O, P) \
  M(3, GetCurrentImage, (BYTE * *image, DWORD waitMs, DWORD reserved), (image, waitMs, reserved))
#define CORVEXA_SLOTS_IVideoDecoderSettings(M, O, P)                        \
  M(3, SetDeinterlaceMode, (LONG mode), (mode))                             \
  M(4, GetDeinterlaceMode, (LONG * mode), (mode))                           \
  M(5, GetStatistics, (DecoderStatistics * statistics), (statistics))       \
  M(6, Method6, (LONG a, LONG b), (a, b))                                   \
  M(7, GetDXVAMode, (LONG * mode), (mode))                                  \
  M(8, SetDXVAMode, (LONG mode), (mode))
// Pictures decoded so far (the H.264 decoder fills a 32-byte record through the same slot).
#define CORVEXA_SLOTS_IVideoDecoderStatsData(M, O, P) M(3, GetStatsData, (DWORD * data), (data))
#define CORVEXA_SLOTS_IH264DecoderImage(M, O, P) \
  M(3, GetCurrentImage, (BYTE * *image, DWORD waitMs, DWORD reserved), (image, waitMs, reserved))
// Setting 16 is hardware decoding (1 on, 0 off).
#define CORVEXA_SLOTS_IH264DecoderSettings(M, O, P)                 \
  M(3, GetSetting, (LONG number, LONG * value), (number, value))    \
  M(4, SetSetting, (LONG number, LONG value), (number, value))
#define CORVEXA_SLOTS_IH264DecoderDeinterlace(M, O, P) \
  M(3, SetDeinterlaceMode, (LONG mode), (mode))        \
  M(4, GetDeinterlaceMode, (LONG * mode), (mode))
#define CORVEXA_SLOTS_IH264DecoderStatistics(M, O, P) \
  M(3, GetStatistics, (H264DecoderStatistics * statistics), (statistics))

#define CORVEXA_SLOTS_IVideoRendererControl(M, O, P)                       \
  P(3)                                                                     \
  M(4, Method4, (LONG a, LONG b, LONG c, LONG d), (a, b, c, d))            \
  M(5, Method5, (LONG * value), (value))                                   \
  P(6)                                                                     \
  M(7, Method7, (LONG * value), (value))                                   \
  M(8, Method8, (LONG value), (value))                                     \
  M(9, Method9, (LONG * value), (value))                                   \
  P(10)                                                                    \
  M(11, Method11, (LONG value), (value))                                   \
  M(12, Method12, (LONG * value), (value))                                 \
  M(13, Method13, (LONG a, LONG b), (a, b))                                \
  M(14, Method14, (LONG * value), (value))

// Rate control: the switch is 1 for constant rate, 0 for variable rate with the dependent value
// as the peak in kbit/s.
#define CORVEXA_SLOTS_IVideoEncoderRateControl(M, O, P)                       \
  P(3) P(4) P(5) P(6) P(7) P(8) P(9) P(10)                                    \
  M(11, ApplyRate, (LONG value), (value))                                     \
  M(12, GetRateDependentValue, (LONG * value), (value))                       \
  M(13, SetRateDependentValue, (LONG value), (value))                         \
  M(14, GetRateSwitch, (LONG * value), (value))                               \
  M(15, SetRateSwitch, (LONG value), (value))
// The eight stream values, in this order: MPEG format (1 MPEG-1, 0 MPEG-2), sequence header
// option, bit rate in kbit/s, GOP length, sub-GOP length, frame-rate code, aspect code, video
// format (2 NTSC, 1 PAL).
#define CORVEXA_SLOTS_IVideoEncoderStream(M, O, P)                                                   \
  M(3, Method3, (LONG * first, LONG * second), (first, second))                                      \
  M(4, SetStreamValues,                                                                              \
    (LONG * mpegFormat, LONG * seqHeader, LONG * bitRate, LONG * gop, LONG * subGop,                 \
     LONG * frameRateCode, LONG * aspectCode, LONG * videoFormat),                                   \
    (mpegFormat, seqHeader, bitRate, gop, subGop, frameRateCode, aspectCode, videoFormat))           \
  M(5, GetStreamValues,                                                                              \
    (LONG * mpegFormat, LONG * seqHeader, LONG * bitRate, LONG * gop, LONG * subGop,                 \
     LONG * frameRateCode, LONG * aspectCode, LONG * videoFormat),                                   \
    (mpegFormat, seqHeader, bitRate, gop, subGop, frameRateCode, aspectCode, videoFormat))
#define CORVEXA_SLOTS_IVideoEncoderOption(M, O, P) \
  P(3) P(4) P(5) P(6) P(7) P(8)                    \
  M(9, SetOption, (LONG value), (value))
// Audio values in the interface's order. The bit rate is the maker's code: 1..18 for 32, 48, 56,
// 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 kbit/s.
#define CORVEXA_SLOTS_IAudioEncoderParams(M, O, P)                                                   \
  M(3, GetParams, (LONG * layer, LONG * bitRateCode, LONG * stereoMode, LONG * quality, LONG * sampleRate), \
    (layer, bitRateCode, stereoMode, quality, sampleRate))                                           \
  M(4, SetParams, (LONG layer, LONG bitRateCode, LONG stereoMode, LONG quality, LONG sampleRate),    \
    (layer, bitRateCode, stereoMode, quality, sampleRate))
#define CORVEXA_SLOTS_IMp3EncoderParams(M, O, P)                                                     \
  P(3)                                                                                               \
  M(4, SetParams, (LONG layer, LONG bitRateCode, LONG stereoMode, LONG quality, LONG sampleRate),    \
    (layer, bitRateCode, stereoMode, quality, sampleRate))                                           \
  P(5)                                                                                               \
  M(6, Method6, (LONG value), (value))                                                               \
  M(7, SetMp3Settings, (Mp3EncoderSettings settings), (settings))
// Properties 1 pack size, 2 format, 3 pack options, 4, 5 streams; each a 32-bit value by address.
#define CORVEXA_SLOTS_IMultiplexerProperties(M, O, P)                    \
  M(3, SetProperty, (LONG property, const LONG* value), (property, value)) \
  M(4, GetProperty, (LONG property, LONG* value), (property, value))

#define CORVEXA_SLOTS_ITimeShiftFilter(M, O, P)                                              \
  M(3, Method3, (LONG a, LONG b, LONG c, LONG d, LONG e, LONG f), (a, b, c, d, e, f))         \
  M(4, Method4, (LONG * value), (value))                                                     \
  M(5, GetStatus, (LONG * status), (status))                                                 \
  M(6, Method6, (LONG * value), (value))                                                     \
  M(7, SetPosition, (LONG low, LONG high, LONG flag), (low, high, flag))                     \
  M(8, Pause, (), ())                                                                        \
  M(9, Resume, (), ())                                                                       \
  M(10, Method10, (), ())                                                                    \
  M(11, Method11, (LONG * value), (value))                                                   \
  M(12, Method12, (LONG * pointer, LONG value), (pointer, value))                            \
  M(13, Method13, (), ())                                                                    \
  M(14, Method14, (), ())                                                                    \
  M(15, SetBufferUnit, (LONG value), (value))                                                \
  M(16, Method16, (LONG * value), (value))                                                   \
  M(17, SetPacketCount, (LONG value), (value))                                               \
  M(18, Method18, (LONG * value), (value))
#define CORVEXA_SLOTS_ITimeShiftFile(M, O, P)                                                           \
  P(19)                                                                                                 \
  M(20, SetFile, (LPCWSTR path, LONG a, LONG b, LONG c, LONG d, LONG e), (path, a, b, c, d, e))         \
  M(21, GetFileName, (LPWSTR buffer), (buffer))                                                         \
  M(22, Method22, (LONG * pointer, LONG value), (pointer, value))
#define CORVEXA_SLOTS_ITimeShiftRetune(M, O, P) \
  M(23, AfterRetune, (), ())                    \
  M(24, BeforeRetune, (), ())

// The writer's folder is 8-bit text; sizes are 64-bit byte counts. 7 sets the split size (low,
// high) and gives back the previous one through its third argument.
#define CORVEXA_SLOTS_IFileWriteControl(M, O, P)                                          \
  M(3, SetFolder, (LPCSTR path, LONG reserved), (path, reserved))                         \
  M(4, GetFolder, (LPSTR buffer, LONG reserved), (buffer, reserved))                      \
  M(5, Method5, (LONG value), (value))                                                    \
  M(6, SetMode, (LONG mode, LONG reserved), (mode, reserved))                             \
  M(7, SetSplitSize, (DWORD low, DWORD high, LONGLONG * previous), (low, high, previous)) \
  M(8, GetSize, (LONGLONG * size, LONGLONG * other), (size, other))
// The callback gets the number of the file just opened (1 for the first).
#define CORVEXA_SLOTS_IFileWriteCallback(M, O, P)                                  \
  P(9) P(10) P(11) P(12) P(13) P(14) P(15) P(16)                                  \
  M(17, SetCallback, (MakerEventCallback callback, void* context), (callback, context))
// The buffer of 19 takes the current file's name, at most 260 characters with the terminator.
#define CORVEXA_SLOTS_IFileWriteName(M, O, P)                            \
  M(18, SetFileName, (LPCWSTR path, LONG reserved), (path, reserved))    \
  M(19, GetFileName, (LPWSTR buffer, LONG reserved), (buffer, reserved))

#define CORVEXA_SLOTS_IStreamCount(M, O, P) M(3, GetByteCount, (LONGLONG * count), (count))
// State 2 counts (the graphs' run step), 0 stops; the callback receives the event codes.
#define CORVEXA_SLOTS_IStreamCountEvents(M, O, P)                                         \
  M(3, SetState, (LONG state), (state))                                                  \
  M(4, SetExceptionCallback, (MakerEventCallback callback, void* context), (callback, context))

// Modes: 0 off (pass through), 3 and 5 the size set through IDownScaleSize, 4 320x240.
#define CORVEXA_SLOTS_IDownScaleMode(M, O, P)    \
  M(3, SetMode, (LONG mode), (mode))             \
  M(4, GetMode, (LONG * mode), (mode))
#define CORVEXA_SLOTS_IDownScaleSize(M, O, P)                          \
  M(3, SetSize, (LONG width, LONG height), (width, height))            \
  P(4) P(5)                                                            \
  M(6, GetSize, (LONG * width, LONG * height), (width, height))
#define CORVEXA_SLOTS_INoiseReduction(M, O, P)                                   \
  M(3, Set, (LONG a, LONG b, LONG c, LONG d), (a, b, c, d))                      \
  M(4, Get, (LONG * a, LONG * b, LONG * c, LONG * d), (a, b, c, d))
// 7: 1 lets video through, 0 holds it (the last picture stays).
#define CORVEXA_SLOTS_IPauseVideo(M, O, P)           \
  P(3)                                               \
  M(4, Method4, (), ())                              \
  M(5, Method5, (), ())                              \
  P(6)                                               \
  M(7, SetPassThrough, (BOOL pass), (pass))
// Pause Audio: only asked whether the filter offers them.
#define CORVEXA_SLOTS_IPauseAudio(M, O, P)
#define CORVEXA_SLOTS_IPauseAudio2(M, O, P)
#define CORVEXA_SLOTS_ICCDump(M, O, P)                                                        \
  M(3, SetFileName, (LPCSTR name, LONG a, LONG b), (name, a, b))                              \
  M(4, Method4, (LONG * value), (value))                                                      \
  M(5, SetDumpState, (LONG state), (state))                                                   \
  M(6, Method6, (LONG * value), (value))                                                      \
  M(7, GetFileName, (LPSTR buffer, LONG * p, LONG * q), (buffer, p, q))
#define CORVEXA_SLOTS_ICCDumpW(M, O, P)                                                       \
  M(8, SetFileNameW, (LPCWSTR name, LONG a, LONG b), (name, a, b))                            \
  M(9, GetFileNameW, (LPWSTR buffer, LONG * p, LONG * q), (buffer, p, q))                     \
  M(10, Method10, (LONG * value), (value))
// The graphs pass three values to 3 and one to 4 and know nothing more of them; ours: the page
// shown (as its hex digits read, 0x100 to 0x8FF), its subpage (0 for any) and whether to show
// it; and whether the filter sends pictures at all.
#define CORVEXA_SLOTS_ITeletextFilter(M, O, P)                                 \
  M(3, SetPage, (LONG page, LONG subpage, LONG show), (page, subpage, show))   \
  M(4, Enable, (LONG enable), (enable))
// Channel codes 0 left, 1 right, 2 both (stereo); mute as VARIANT_BOOL (-1 muted).
#define CORVEXA_SLOTS_IAudioMixer(M, O, P)             \
  P(3) P(4) P(5)                                       \
  M(6, SetChannel, (LONG code), (code))                \
  M(7, GetChannel, (LONG * code), (code))              \
  M(8, SetMute, (VARIANT_BOOL mute), (mute))           \
  M(9, GetMute, (VARIANT_BOOL * mute), (mute))

#define CORVEXA_SLOTS_IAACEncoderParams(M, O, P)                    \
  M(3, GetBlock, (AACEncoderBlock * block), (block))                \
  M(4, SetBlock, (const AACEncoderBlock* block), (block))           \
  M(5, Prepare, (), ())
#define CORVEXA_SLOTS_IH264EncoderProperties(M, O, P)                          \
  M(3, SetValue, (const GUID* property, VARIANT* value), (property, value))    \
  M(4, GetValue, (const GUID* property, VARIANT* value), (property, value))    \
  P(5)                                                                         \
  M(6, BeginSettings, (), ())                                                  \
  M(7, EndSettings, (LONG value), (value))
// Each value by address, except property 8 whose pointer is the value itself.
#define CORVEXA_SLOTS_IMP4MultiplexerProperties(M, O, P) \
  M(3, SetProperty, (LONG property, const void* value), (property, value))

// The generic property interface: 3 set and 4 get a property's value (a 32-bit value or a record
// of 32-bit fields) by number; 5 registers a callback for a number (the audio effect filter).
#define CORVEXA_SLOTS_IDTVCCDecoder(M, O, P)                                                   \
  M(3, SetProperty, (LONG number, LONG * value), (number, value))                               \
  M(4, GetProperty, (LONG number, LONG * value), (number, value))                               \
  O(5, SetPropertyCallback, (LONG number, MakerPropertyCallback callback, void* context),       \
    (number, callback, context))
// 3 back to 255, 255, 0 and a restarted XDS decoder (calls no callback); 4 the last reported
// rating, 255, 255, 0 while none is known; 5 one registration, a later one replaces it, a null
// function turns it off.
#define CORVEXA_SLOTS_IZelkVChipDecoder(M, O, P)                                        \
  M(3, ResetRating, (), ())                                                            \
  M(4, GetRating, (INT * system, INT * level, INT * attributes), (system, level, attributes)) \
  M(5, SetRatingCallback, (RatingCallback callback, void* context), (callback, context))

#define CORVEXA_SLOTS_IVideoScaler(M, O, P)                          \
  M(3, SetSize, (LONG width, LONG height), (width, height))          \
  M(4, GetSize, (LONG * width, LONG * height), (width, height))
// 3 to 14: the on-screen display operations, passed through unchanged (the arguments are the
// player's; pointer-sized so any of them crosses whole).
#define CORVEXA_SLOTS_IImageMixer(M, O, P)                                       \
  M(3, OsdOperation3, (LONG_PTR a), (a))                                         \
  M(4, OsdOperation4, (LONG_PTR a, LONG_PTR b), (a, b))                          \
  M(5, OsdOperation5, (LONG_PTR a, LONG_PTR b, LONG_PTR c), (a, b, c))           \
  M(6, OsdOperation6, (LONG_PTR a, LONG_PTR b), (a, b))                          \
  M(7, OsdOperation7, (LONG_PTR a, LONG_PTR b), (a, b))                          \
  M(8, OsdOperation8, (LONG_PTR a, LONG_PTR b, LONG_PTR c), (a, b, c))           \
  M(9, OsdOperation9, (LONG_PTR a, LONG_PTR b), (a, b))                          \
  M(10, OsdOperation10, (LONG_PTR a, LONG_PTR b), (a, b))                        \
  M(11, OsdOperation11, (LONG_PTR a, LONG_PTR b), (a, b))                        \
  M(12, OsdOperation12, (LONG_PTR a, LONG_PTR b), (a, b))                        \
  M(13, OsdOperation13, (LONG_PTR a), (a))                                       \
  M(14, OsdOperation14, (), ())                                                  \
  M(15, GetAspectMode, (LONG * mode), (mode))                                    \
  M(16, SetAspectMode, (LONG mode), (mode))
#define CORVEXA_SLOTS_IZooming(M, O, P)                          \
  M(3, SetZoomParam, (ZoomParam * param), (param))               \
  M(4, GetZoomParam, (ZoomParam * param), (param))               \
  M(5, GetCapability, (LONG * capability), (capability))         \
  M(6, GetSourceRect, (RECT * rect), (rect))
// Types 1, 2, 4; level 0..200; mode flags 8, 16, 32, 64, 128.
#define CORVEXA_SLOTS_IVideoEnhancement(M, O, P)  \
  M(3, SetLevel, (LONG level), (level))           \
  M(4, GetLevel, (LONG * level), (level))         \
  M(5, SetType, (LONG type), (type))              \
  M(6, GetType, (LONG * type), (type))            \
  M(7, SetMode, (LONG mode), (mode))              \
  M(8, GetMode, (LONG * mode), (mode))
// The capability word: with any of bits 24-27 set, bits 8-23 hold the compute level.
#define CORVEXA_SLOTS_IGpuScaling(M, O, P)                                                         \
  M(3, SetGeometry,                                                                                \
    (LONG inputWidth, LONG inputHeight, LONG outputWidth, LONG outputHeight, LONG firstAspectX,     \
     LONG firstAspectY, LONG aspectX, LONG aspectY),                                               \
    (inputWidth, inputHeight, outputWidth, outputHeight, firstAspectX, firstAspectY, aspectX, aspectY)) \
  M(4, GetGeometry, (ScalingGeometry * geometry), (geometry))                                      \
  M(5, SetAlgorithm, (ScalingAlgorithm algorithm), (algorithm))                                    \
  M(6, GetAlgorithm, (ScalingAlgorithm * algorithm), (algorithm))                                  \
  M(7, GetCapability, (DWORD * capability), (capability))

// Input layout 1 is plain (not 3D); output method 0 is no 3D output.
#define CORVEXA_SLOTS_I3DControl(M, O, P)                         \
  M(3, SetInputLayout, (DWORD layout), (layout))                  \
  M(4, GetInputLayout, (DWORD * layout), (layout))                \
  M(5, SetOutputMethod, (DWORD method), (method))                 \
  M(6, GetOutputMethod, (DWORD * method), (method))
#define CORVEXA_SLOTS_IConverter3D(M, O, P)                       \
  M(3, SetDepthPosition, (float depth), (depth))                  \
  M(4, SetDepthField, (float depth), (depth))                     \
  P(5)                                                            \
  M(6, GetDepthPosition, (double* depth), (depth))                \
  M(7, GetDepthField, (double* depth), (depth))                   \
  P(8)                                                            \
  M(9, SetMode, (LONG value), (value))

#define CORVEXA_SLOTS_IAmsTransport(M, O, P)                      \
  M(3, SelectTransport, (LONG transport), (transport))            \
  P(4)                                                            \
  M(5, SetPair, (LONG_PTR a, LONG_PTR b), (a, b))
#define CORVEXA_SLOTS_IAmsStream(M, O, P)                                                   \
  M(3, Switch, (LONG on), (on))                                                             \
  P(4)                                                                                      \
  M(5, SetValue5, (LONG_PTR value), (value))                                                \
  P(6)                                                                                      \
  M(7, SetValue7, (LONG_PTR value), (value))                                                \
  P(8)                                                                                      \
  M(9, SetValue9, (LONG value), (value))                                                    \
  P(10) P(11) P(12)                                                                         \
  M(13, SetValue13, (LONG_PTR value), (value))                                              \
  M(14, SetValues14, (LONG_PTR x1, LONG x2, LONG x3, LONG x4), (x1, x2, x3, x4))            \
  M(15, SetValue15, (LONG value), (value))                                                  \
  M(16, GetClient, (LONG index, DWORD * address, LONG * value), (index, address, value))    \
  P(17)                                                                                     \
  M(18, SetValue18, (LONG value), (value))
#define CORVEXA_SLOTS_IAmsRtspControl(M, O, P)                                                     \
  M(3, SetValues3, (LONG_PTR a, LONG_PTR b, LONG x1, LONG x2), (a, b, x1, x2))                     \
  M(4, PutEntry4, (RtspEntry entry), (entry))                                                      \
  M(5, PutEntry5, (RtspEntry entry), (entry))                                                      \
  M(6, SetValue6, (LONG value), (value))                                                           \
  M(7, GetEntry7, (LONG index, RtspEntryInfo * info), (index, info))                               \
  M(8, PutEntry8, (RtspEntry entry), (entry))                                                      \
  M(9, PutEntry9, (RtspEntry entry), (entry))                                                      \
  M(10, SetValue10, (LONG value), (value))                                                         \
  M(11, GetEntry11, (LONG index, RtspEntryInfo * info), (index, info))                             \
  M(12, SetValues12, (LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7),              \
    (v1, v2, v3, v4, v5, v6, v7))                                                                  \
  M(13, SetValues13, (LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7),              \
    (v1, v2, v3, v4, v5, v6, v7))                                                                  \
  M(14, SetValue14, (LONG value), (value))                                                         \
  P(15)                                                                                            \
  M(16, SetValue16, (LONG_PTR value), (value))                                                     \
  P(17)                                                                                            \
  M(18, SetValues18, (LONG_PTR a, LONG x), (a, x))

// The teletext page interface: what the graphs' page slots pass, argument for argument.
#define CORVEXA_SLOTS_ITeletextPage(M, O, P)                                                     \
  O(3, SetDisplayMode, (LONG toVideo), (toVideo))                                                \
  O(4, GetDisplayMode, (LONG * toVideo), (toVideo))                                              \
  O(5, SetCurrentPage, (LONG page, LONG subPage), (page, subPage))                               \
  O(6, GetCurrentPage, (LONG * page, LONG * subPage), (page, subPage))                           \
  O(7, SetAnswerMode, (LONG answer), (answer))                                                   \
  O(8, GetAnswerMode, (LONG * answer), (answer))                                                 \
  O(9, SetHoldPage, (LONG hold), (hold))                                                         \
  O(10, GetHoldPage, (LONG * hold), (hold))                                                      \
  O(11, SetCurrentLanguage, (LONG language), (language))                                         \
  O(12, GetCurrentLanguage, (LONG * language), (language))                                       \
  O(13, SetActionButton, (LONG button), (button))                                                \
  P(14) P(15)                                                                                    \
  O(16, SetDrawBackgroundMode, (LONG transparent), (transparent))                                \
  O(17, GetDrawBackgroundMode, (LONG * transparent), (transparent))                              \
  O(18, SetAlphaMode, (float alpha), (alpha))                                                    \
  O(19, GetAlphaMode, (float* alpha), (alpha))                                                   \
  O(20, JumpPage, (LONG type), (type))                                                           \
  O(21, Reset, (), ())                                                                           \
  O(22, SetNotifyPageEvent, (LONG value1, LONG value2), (value1, value2))                        \
  O(23, SearchText, (const char* text, LONG value1, LONG value2), (text, value1, value2))        \
  O(24, ActivateAtPosition, (LONG x, LONG y), (x, y))                                            \
  O(25, SelectAtPosition, (LONG value1, LONG value2), (value1, value2))                          \
  O(26, OptionA, (LONG value), (value))                                                          \
  O(27, OptionB, (LONG value), (value))                                                          \
  O(28, SetSubtitlePage, (LONG enable, LONG page, LONG subPage), (enable, page, subPage))        \
  O(29, GetSubtitlePage, (LONG * enable, LONG * page, LONG * subPage), (enable, page, subPage))  \
  O(30, GetPageType, (LONG value1, LONG value2, LONG value3), (value1, value2, value3))
#define CORVEXA_SLOTS_ITeletextPage2(M, O, P) \
  O(31, OptionC, (LONG value), (value))       \
  O(32, OptionD, (LONG value), (value))
// The MHEG (DSM-CC) filter: 3 to 8 passed through; its second interface takes the program.
#define CORVEXA_SLOTS_IDSMCCFilter(M, O, P)                                           \
  O(3, OptionA, (LONG value1, LONG value2, LONG value3), (value1, value2, value3))    \
  O(4, OptionC, (LONG value), (value))                                                \
  O(5, OptionB, (LONG value), (value))                                                \
  O(6, SetPMTPID, (LONG pmtPid), (pmtPid))                                            \
  O(7, GetStatus, (LONG * status), (status))                                          \
  O(8, OptionD, (LONG value1, LONG value2), (value1, value2))
#define CORVEXA_SLOTS_IDSMCCProgram(M, O, P) \
  O(3, SetProgram, (LONG pmtPid, LONG programNumber), (pmtPid, programNumber))

// VARIANT_BOOL switches (-1 on); the readers report -1 for on.
#define CORVEXA_SLOTS_IWaveEffect(M, O, P)                                                 \
  M(3, GetSpectrum, (LONG * values, LONG count), (values, count))                          \
  M(4, SetAnalyser, (VARIANT_BOOL on), (on))                                               \
  M(5, GetAnalyser, (LONG * on), (on))                                                     \
  M(6, SetEqualizer, (VARIANT_BOOL enable, float* gains), (enable, gains))                 \
  M(7, GetEqualizer, (LONG * enabled, float* gains), (enabled, gains))                     \
  M(8, SetMute, (VARIANT_BOOL mute), (mute))                                               \
  M(9, GetMute, (LONG * mute), (mute))                                                     \
  P(10)                                                                                    \
  M(11, SetVolume, (LONG volume), (volume))                                                \
  M(12, GetVolume, (LONG * volume), (volume))

// Positions 3 to 20, each passed through from the graph's plug-in control. An argument the
// catalogue tests for null is a pointer even where the value is otherwise 32-bit.
#define CORVEXA_SLOTS_IPlugInFilter(M, O, P)                                                        \
  M(3, Operation3, (void* a, void* b, LONG c, LONG d, LONG e, void* f), (a, b, c, d, e, f))         \
  M(4, Operation4, (void* a, LONG b), (a, b))                                                       \
  M(5, Operation5, (void* a, void* b, LONG c), (a, b, c))                                           \
  M(6, Operation6, (void* a, void* b), (a, b))                                                      \
  M(7, Operation7, (LONG_PTR a, LONG_PTR b, LONG_PTR c), (a, b, c))                                 \
  M(8, Operation8, (void* a, void* b, void* c), (a, b, c))                                          \
  M(9, Operation9, (void* a, void* b), (a, b))                                                      \
  M(10, Operation10, (void* a, void* b, LONG c), (a, b, c))                                         \
  M(11, Operation11, (void* a, void* b, LONG c), (a, b, c))                                         \
  M(12, Operation12, (void* a, LONG b, void* c), (a, b, c))                                         \
  M(13, Operation13, (void* a), (a))                                                                \
  M(14, SetCallback, (IUnknown * callback), (callback))                                             \
  M(15, Operation15, (), ())                                                                        \
  M(16, Operation16, (void* a, LONG b, LONG c, LONG d), (a, b, c, d))                               \
  M(17, NotifySettingsChange, (DWORD mask, void* state), (mask, state))                             \
  M(18, Operation18, (void* a, LONG b, LONG c), (a, b, c))                                          \
  M(19, Operation19, (void* a, LONG b, void* c), (a, b, c))                                         \
  M(20, Operation20, (void* a, LONG b, void* c), (a, b, c))

// ---- the table -----------------------------------------------------------------------------
// X(Interface, Base, first own position); an interface extends its base's positions.
#define CORVEXA_MAKER_INTERFACES(X)                      \
  X(ISnapshotFilter, IUnknown, 3)                        \
  X(ISnapshotFilterW, ISnapshotFilter, 8)                \
  X(IVideoDecoderImage, IUnknown, 3)                     \
  X(IVideoDecoderSettings, IUnknown, 3)                  \
  X(IVideoDecoderStatsData, IUnknown, 3)                 \
  X(IH264DecoderImage, IUnknown, 3)                      \
  X(IH264DecoderSettings, IUnknown, 3)                   \
  X(IH264DecoderDeinterlace, IUnknown, 3)                \
  X(IH264DecoderStatistics, IUnknown, 3)                 \
  X(IVideoRendererControl, IUnknown, 3)                  \
  X(IVideoEncoderRateControl, IUnknown, 3)               \
  X(IVideoEncoderStream, IUnknown, 3)                    \
  X(IVideoEncoderOption, IUnknown, 3)                    \
  X(IAudioEncoderParams, IUnknown, 3)                    \
  X(IMp3EncoderParams, IUnknown, 3)                      \
  X(IMultiplexerProperties, IUnknown, 3)                 \
  X(ITimeShiftFilter, IUnknown, 3)                       \
  X(ITimeShiftFile, ITimeShiftFilter, 19)                \
  X(ITimeShiftRetune, ITimeShiftFile, 23)                \
  X(IFileWriteControl, IUnknown, 3)                      \
  X(IFileWriteCallback, IFileWriteControl, 9)            \
  X(IFileWriteName, IFileWriteCallback, 18)              \
  X(IStreamCount, IUnknown, 3)                           \
  X(IStreamCountEvents, IUnknown, 3)                     \
  X(IDownScaleMode, IUnknown, 3)                         \
  X(IDownScaleSize, IUnknown, 3)                         \
  X(INoiseReduction, IUnknown, 3)                        \
  X(IPauseVideo, IUnknown, 3)                            \
  X(IPauseAudio, IUnknown, 3)                            \
  X(IPauseAudio2, IUnknown, 3)                           \
  X(ICCDump, IUnknown, 3)                                \
  X(ICCDumpW, ICCDump, 8)                                \
  X(ITeletextFilter, IUnknown, 3)                        \
  X(IAudioMixer, IUnknown, 3)                            \
  X(IAACEncoderParams, IUnknown, 3)                      \
  X(IH264EncoderProperties, IUnknown, 3)                 \
  X(IMP4MultiplexerProperties, IUnknown, 3)              \
  X(IDTVCCDecoder, IUnknown, 3)                          \
  X(IZelkVChipDecoder, IUnknown, 3)                      \
  X(IVideoScaler, IUnknown, 3)                           \
  X(IImageMixer, IUnknown, 3)                            \
  X(IZooming, IUnknown, 3)                               \
  X(IVideoEnhancement, IUnknown, 3)                      \
  X(IGpuScaling, IUnknown, 3)                            \
  X(I3DControl, IUnknown, 3)                             \
  X(IConverter3D, IUnknown, 3)                           \
  X(IAmsTransport, IUnknown, 3)                          \
  X(IAmsStream, IUnknown, 3)                             \
  X(IAmsRtspControl, IUnknown, 3)                        \
  X(IWaveEffect, IUnknown, 3)                            \
  X(IPlugInFilter, IUnknown, 3)                          \
  X(ITeletextPage, IUnknown, 3)                          \
  X(ITeletextPage2, ITeletextPage, 31)                   \
  X(IDSMCCFilter, IUnknown, 3)                           \
  X(IDSMCCProgram, IUnknown, 3)

// The same interface under the name of the audio effect filter's property road.
#define IID_IMakerProperties IID_IDTVCCDecoder

// ---- declarations generated from the table -------------------------------------------------

template <class... A>
constexpr HRESULT MakerNotImplemented(A&&...) {
  return E_NOTIMPL;
}

#define CORVEXA_MAKER_DECLARE_M(pos, name, params, args) virtual HRESULT name params = 0;
#define CORVEXA_MAKER_DECLARE_O(pos, name, params, args) \
  virtual HRESULT name params { return MakerNotImplemented args; }
#define CORVEXA_MAKER_DECLARE_P(pos) \
  virtual HRESULT Reserved##pos() { return E_NOTIMPL; }
#define CORVEXA_MAKER_DECLARE_INTERFACE(Interface, Base, first)                                  \
  struct Interface : Base {                                                                      \
    static constexpr UINT kFirstPosition = first;                                                \
    CORVEXA_SLOTS_##Interface(CORVEXA_MAKER_DECLARE_M, CORVEXA_MAKER_DECLARE_O, CORVEXA_MAKER_DECLARE_P) \
                                                                                                 \
   protected:                                                                                    \
    ~Interface() = default;                                                                      \
  };                                                                                             \
  COM_INTERFACE_BASE(Interface, IID_##Interface, Base);
CORVEXA_MAKER_INTERFACES(CORVEXA_MAKER_DECLARE_INTERFACE)
#undef CORVEXA_MAKER_DECLARE_INTERFACE

using IMakerProperties = IDTVCCDecoder;

// ---- descriptors: positions and argument kinds ----------------------------------------------

// One letter per argument: 'i' a 32-bit value, 'h' a 16-bit value (VARIANT_BOOL), 'z' a
// pointer-sized value, 'f' a 32-bit float, 'p' a pointer (out value, buffer, text, record,
// callback, interface), 'r' a record by value.
template <class T>
constexpr char MakerArgKindOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_pointer_v<U>) return 'p';
  else if constexpr (std::is_same_v<U, float>) return 'f';
  else if constexpr (std::is_integral_v<U> && sizeof(U) == 2) return 'h';
  else if constexpr (std::is_integral_v<U> && sizeof(U) <= 4) return 'i';
  else if constexpr (std::is_integral_v<U> && sizeof(U) == sizeof(void*)) return 'z';
  else return 'r';
}

// How a recorder reads an argument it holds by address: 's' a signed integer, 'u' an unsigned one,
// 'f' a floating value, 'p' a pointer, 'a' a read-only 8-bit text, 'w' a read-only wide text,
// 'r' a record's bytes; `size` is the argument's own size.
struct MakerArgLayout {
  char kind;  // as MakerArgKindOf
  char read;
  UINT size;
};

template <class T>
constexpr MakerArgLayout MakerArgLayoutOf() {
  using U = std::decay_t<T>;  // what a by-value copy of the argument holds
  char read = 'r';
  if constexpr (std::is_same_v<U, const char*>) read = 'a';
  else if constexpr (std::is_same_v<U, const WCHAR*>) read = 'w';
  else if constexpr (std::is_pointer_v<U>) read = 'p';
  else if constexpr (std::is_floating_point_v<U>) read = 'f';
  else if constexpr (std::is_integral_v<U>) read = std::is_signed_v<U> ? 's' : 'u';
  return MakerArgLayout{MakerArgKindOf<U>(), read, UINT(sizeof(U))};
}

template <class F>
struct MakerSignature;
template <class C, class... A>
struct MakerSignature<HRESULT (C::*)(A...)> {
  static constexpr char kinds[] = {MakerArgKindOf<A>()..., '\0'};
  static constexpr MakerArgLayout layout[] = {MakerArgLayoutOf<A>()..., MakerArgLayout{'\0', '\0', 0}};
};

struct MakerMethodInfo {
  UINT position;
  const char* name;    // null for a placeholder
  const char* kinds;   // one letter per argument
  bool optional;
  const MakerArgLayout* layout = nullptr;  // one per argument, as kinds
};

struct MakerInterfaceInfo {
  const char* name;
  const IID* iid;
  const char* base;
  UINT firstPosition;
  const MakerMethodInfo* methods;  // own positions, in order
  size_t count;
};

#define CORVEXA_MAKER_INFO_M(pos, name, params, args)                                       \
  MakerMethodInfo{pos, #name, MakerSignature<decltype(&Self::name)>::kinds, false,           \
                  MakerSignature<decltype(&Self::name)>::layout},
#define CORVEXA_MAKER_INFO_O(pos, name, params, args)                                       \
  MakerMethodInfo{pos, #name, MakerSignature<decltype(&Self::name)>::kinds, true,            \
                  MakerSignature<decltype(&Self::name)>::layout},
#define CORVEXA_MAKER_INFO_P(pos) MakerMethodInfo{pos, nullptr, "", false, nullptr},
#define CORVEXA_MAKER_INFO_METHODS(Interface, Base, first)                                        \
  template <>                                                                                     \
  struct MakerMethodsOf<Interface> {                                                              \
    using Self = Interface;                                                                       \
    static constexpr MakerMethodInfo methods[] = {                                                \
        CORVEXA_SLOTS_##Interface(CORVEXA_MAKER_INFO_M, CORVEXA_MAKER_INFO_O, CORVEXA_MAKER_INFO_P) \
            MakerMethodInfo{0, nullptr, nullptr, false}};                                         \
  };
template <class I>
struct MakerMethodsOf;
CORVEXA_MAKER_INTERFACES(CORVEXA_MAKER_INFO_METHODS)
#undef CORVEXA_MAKER_INFO_METHODS

#define CORVEXA_MAKER_INFO_ROW(Interface, Base, first)                                               \
  MakerInterfaceInfo{#Interface, &IID_##Interface, #Base, first, MakerMethodsOf<Interface>::methods, \
                     std::size(MakerMethodsOf<Interface>::methods) - 1},
inline constexpr MakerInterfaceInfo kMakerInterfaces[] = {CORVEXA_MAKER_INTERFACES(CORVEXA_MAKER_INFO_ROW)};
#undef CORVEXA_MAKER_INFO_ROW

// The interface with this identifier, or null.
inline const MakerInterfaceInfo* FindMakerInterface(const IID& iid) {
  for (const MakerInterfaceInfo& info : kMakerInterfaces)
    if (*info.iid == iid) return &info;
  return nullptr;
}

// The method at `position` of that interface (its base's positions included), or null for a
// placeholder or a position past the end.
inline const MakerMethodInfo* FindMakerMethod(const IID& iid, UINT position) {
  for (const MakerInterfaceInfo* info = FindMakerInterface(iid); info != nullptr;) {
    for (size_t i = 0; i < info->count; ++i)
      if (info->methods[i].position == position) return info->methods[i].name ? &info->methods[i] : nullptr;
    const MakerInterfaceInfo* base = nullptr;
    for (const MakerInterfaceInfo& candidate : kMakerInterfaces)
      if (std::string_view(candidate.name) == info->base) base = &candidate;
    info = base;
  }
  return nullptr;
}
