// The maker's recording filters: class ids, names and private interfaces. Method order is the
// slot order callers use (slots 0-2 are IUnknown); slots nobody calls are placeholders so the
// later ones stay in place.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

DEFINE_GUID(CLSID_CorvexaVideoEncoder, 0x02FB8489, 0x84D5, 0x4CA9, 0xA2, 0xDB, 0xB8, 0x0A, 0x3A, 0x2D, 0xF9, 0x2A);
DEFINE_GUID(CLSID_CorvexaAudioEncoder, 0x0276E989, 0x9FA7, 0x4F5A, 0xB2, 0xB0, 0x9C, 0x03, 0x9C, 0xC3, 0x85, 0x46);
DEFINE_GUID(CLSID_CorvexaMultiplexer, 0xDECD6800, 0x36C4, 0x41BC, 0xA7, 0x2B, 0xBE, 0xC1, 0x2A, 0x62, 0xD3, 0x43);

inline constexpr const char16_t* kVideoEncoderName = u"Corvexa Video Encoder";
inline constexpr const char16_t* kAudioEncoderName = u"Corvexa Audio Encoder";
inline constexpr const char16_t* kMultiplexerName = u"Corvexa Multiplexer";

DEFINE_GUID(IID_IVideoEncoderRateControl, 0x147A3F7A, 0x3FDC, 0x4CEB, 0xA1, 0xA8, 0x44, 0xEE, 0x51, 0xE0, 0xC9, 0x9A);
DEFINE_GUID(IID_IVideoEncoderStream, 0xB047CC0D, 0x10BC, 0x4B7A, 0x9B, 0x75, 0x14, 0x9A, 0x46, 0xCB, 0xBC, 0xD0);
DEFINE_GUID(IID_IVideoEncoderOption, 0xF6DB6E7F, 0xD955, 0x4941, 0xB4, 0x71, 0xC7, 0x20, 0xD5, 0x15, 0x4F, 0x0A);
DEFINE_GUID(IID_IAudioEncoderParams, 0xBEE1DC1A, 0x05C4, 0x4932, 0x85, 0xD5, 0xB7, 0x61, 0xEE, 0x22, 0x17, 0xA3);
DEFINE_GUID(IID_IMp3EncoderParams, 0x2F6B3410, 0xA411, 0x4356, 0xA3, 0x99, 0x81, 0x0C, 0xFA, 0x9C, 0x2F, 0x8D);
DEFINE_GUID(IID_IMultiplexerProperties, 0xD8C8267A, 0x9F04, 0x418F, 0xBF, 0x15, 0xD7, 0xCB, 0x96, 0x40, 0xF8, 0xBB);

// Rate control: the switch is 1 for constant rate, 0 for variable rate with the dependent
// value as the peak in kbit/s.
struct IVideoEncoderRateControl : IUnknown {
  virtual HRESULT Reserved3() { return E_NOTIMPL; }
  virtual HRESULT Reserved4() { return E_NOTIMPL; }
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT Reserved6() { return E_NOTIMPL; }
  virtual HRESULT Reserved7() { return E_NOTIMPL; }
  virtual HRESULT Reserved8() { return E_NOTIMPL; }
  virtual HRESULT Reserved9() { return E_NOTIMPL; }
  virtual HRESULT Reserved10() { return E_NOTIMPL; }
  virtual HRESULT ApplyRate(LONG value) = 0;                  // 11
  virtual HRESULT GetRateDependentValue(LONG* value) = 0;     // 12
  virtual HRESULT SetRateDependentValue(LONG value) = 0;      // 13
  virtual HRESULT GetRateSwitch(LONG* value) = 0;             // 14
  virtual HRESULT SetRateSwitch(LONG value) = 0;              // 15

 protected:
  ~IVideoEncoderRateControl() = default;
};
COM_INTERFACE(IVideoEncoderRateControl, IID_IVideoEncoderRateControl);

// The eight stream values, in this order: MPEG format (1 MPEG-1, 0 MPEG-2), sequence header
// option, bit rate in kbit/s, GOP length, sub-GOP length, frame-rate code, aspect code,
// video format (2 NTSC, 1 PAL).
struct IVideoEncoderStream : IUnknown {
  virtual HRESULT Method3(LONG* first, LONG* second) = 0;  // 3
  virtual HRESULT SetStreamValues(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop, LONG* subGop,
                                  LONG* frameRateCode, LONG* aspectCode, LONG* videoFormat) = 0;  // 4
  virtual HRESULT GetStreamValues(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop, LONG* subGop,
                                  LONG* frameRateCode, LONG* aspectCode, LONG* videoFormat) = 0;  // 5

 protected:
  ~IVideoEncoderStream() = default;
};
COM_INTERFACE(IVideoEncoderStream, IID_IVideoEncoderStream);

struct IVideoEncoderOption : IUnknown {
  virtual HRESULT Reserved3() { return E_NOTIMPL; }
  virtual HRESULT Reserved4() { return E_NOTIMPL; }
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT Reserved6() { return E_NOTIMPL; }
  virtual HRESULT Reserved7() { return E_NOTIMPL; }
  virtual HRESULT Reserved8() { return E_NOTIMPL; }
  virtual HRESULT SetOption(LONG value) = 0;  // 9

 protected:
  ~IVideoEncoderOption() = default;
};
COM_INTERFACE(IVideoEncoderOption, IID_IVideoEncoderOption);

// Audio values in the interface's order. The bit rate is the maker's code: 1..18 for
// 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 kbit/s.
struct IAudioEncoderParams : IUnknown {
  virtual HRESULT GetParams(LONG* layer, LONG* bitRateCode, LONG* stereoMode, LONG* quality, LONG* sampleRate) = 0;  // 3
  virtual HRESULT SetParams(LONG layer, LONG bitRateCode, LONG stereoMode, LONG quality, LONG sampleRate) = 0;       // 4

 protected:
  ~IAudioEncoderParams() = default;
};
COM_INTERFACE(IAudioEncoderParams, IID_IAudioEncoderParams);

// The MP3 record, 84 bytes by value. Index 0 sample rate, 1 bits per sample, 4 bit rate in
// kbit/s, 5 the encoder's quality (0 best .. 9 fastest), 8 channel count; the others are
// kept as given.
struct Mp3EncoderSettings {
  LONG values[21];
};
static_assert(sizeof(Mp3EncoderSettings) == 84);

struct IMp3EncoderParams : IUnknown {
  virtual HRESULT Reserved3() { return E_NOTIMPL; }
  virtual HRESULT SetParams(LONG layer, LONG bitRateCode, LONG stereoMode, LONG quality, LONG sampleRate) = 0;  // 4
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT Method6(LONG value) = 0;                          // 6
  virtual HRESULT SetMp3Settings(Mp3EncoderSettings settings) = 0;  // 7

 protected:
  ~IMp3EncoderParams() = default;
};
COM_INTERFACE(IMp3EncoderParams, IID_IMp3EncoderParams);

// Multiplexer properties, each a 32-bit value by address.
enum MultiplexerProperty : LONG {
  kMuxPackSize = 1,
  kMuxFormat = 2,     // 1 MPEG-1 system, 2 MPEG-2 program, 3 VCD, 4 DVD
  kMuxPackOptions = 3,
  kMuxProperty4 = 4,
  kMuxStreams = 5,
};

struct IMultiplexerProperties : IUnknown {
  virtual HRESULT SetProperty(LONG property, const LONG* value) = 0;  // 3
  virtual HRESULT GetProperty(LONG property, LONG* value) = 0;        // 4

 protected:
  ~IMultiplexerProperties() = default;
};
COM_INTERFACE(IMultiplexerProperties, IID_IMultiplexerProperties);
