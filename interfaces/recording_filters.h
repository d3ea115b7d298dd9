// The maker's recording filters: class ids, names and private interfaces. Method order is the
// slot order callers use (slots 0-2 are IUnknown); slots nobody calls are placeholders so the
// later ones stay in place.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/oleauto.h"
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

// ---- H.264 with AAC into MP4 ----

DEFINE_GUID(CLSID_CorvexaAACEncoder, 0xA9AF6BA7, 0x0F7D, 0x4BE5, 0x86, 0xC9, 0x18, 0xC1, 0xC9, 0x11, 0x67, 0x93);
DEFINE_GUID(CLSID_CorvexaH264Encoder, 0xFA0B3CC0, 0xDEDB, 0x441A, 0x94, 0x1C, 0xDD, 0x0B, 0xB7, 0x2C, 0xA4, 0x27);
DEFINE_GUID(CLSID_CorvexaMP4Multiplexer, 0x1350E9D9, 0xCC39, 0x4E5D, 0xB1, 0x62, 0xED, 0x29, 0x70, 0xFE, 0x7C, 0x5A);

inline constexpr const char16_t* kAACEncoderName = u"Corvexa AAC Audio Encoder";
inline constexpr const char16_t* kH264EncoderName = u"Corvexa H.264/AVC Encoder";
inline constexpr const char16_t* kMP4MultiplexerName = u"Corvexa MP4 Multiplexer";

DEFINE_GUID(IID_IAACEncoderParams, 0x0B03880E, 0xFEEF, 0x405C, 0x9B, 0xD5, 0xD4, 0x60, 0xB5, 0x6E, 0xA3, 0xD3);
DEFINE_GUID(IID_IH264EncoderProperties, 0x2550D7D5, 0xCB23, 0x4CBD, 0xA3, 0x5A, 0x73, 0x05, 0xE1, 0x30, 0xE6, 0xA6);
DEFINE_GUID(IID_IMP4MultiplexerProperties, 0x0FE3CA2B, 0xAF11, 0x4AB6, 0xAF, 0x92, 0x5D, 0xAA, 0x8B, 0xAF, 0xF1, 0x3D);

// The AAC block, 76 bytes, by position: 0 sample rate in Hz (0: the input's), 1 and 4 a pair of
// flags, 2 bit rate in bit/s, 3 always 1, 5 the cut-off frequency in Hz (3000..48000), 7 the
// quality figure (55..300, 100 normal), 16 1 for constant rate, 17 1 for variable (quality)
// rate, 18 a further flag; the others 0.
struct AACEncoderBlock {
  LONG values[19];
};
static_assert(sizeof(AACEncoderBlock) == 76);

struct IAACEncoderParams : IUnknown {
  virtual HRESULT GetBlock(AACEncoderBlock* block) = 0;        // 3
  virtual HRESULT SetBlock(const AACEncoderBlock* block) = 0;  // 4
  virtual HRESULT Prepare() = 0;                               // 5

 protected:
  ~IAACEncoderParams() = default;
};
COM_INTERFACE(IAACEncoderParams, IID_IAACEncoderParams);

// VARIANT type of the H.264 property values (VT_INT).
inline constexpr VARTYPE kVtInt = 22;

// The H.264 encoder's properties in the order the graphs write them; each a VT_INT.
DEFINE_GUID(H264_PROFILE, 0x1DA359CA, 0xAA1A, 0x47C5, 0x94, 0xB4, 0x4E, 0xF8, 0x2A, 0x2B, 0x4B, 0x6D);       // profile_idc
DEFINE_GUID(H264_LEVEL, 0x28AAC63C, 0x2409, 0x4B61, 0x92, 0x87, 0x7B, 0xD2, 0xC8, 0x1D, 0x09, 0xBA);         // level_idc
DEFINE_GUID(H264_PROPERTY_3, 0xBC6EE63E, 0xEAD5, 0x4FC4, 0x9F, 0x2B, 0x64, 0x27, 0x3D, 0x27, 0x13, 0x06);
DEFINE_GUID(H264_FRAME_RATE, 0x61790378, 0x8157, 0x457F, 0xBD, 0x3C, 0xF8, 0xD2, 0x70, 0x72, 0xD2, 0xB6);    // x 100
DEFINE_GUID(H264_PROPERTY_5, 0xFDA461A7, 0x17CD, 0x408D, 0xA8, 0x41, 0x8C, 0x88, 0xDA, 0xAF, 0x91, 0x29);
DEFINE_GUID(H264_ASPECT_UNSET, 0xFD95B0C4, 0x3F52, 0x4EF2, 0x88, 0x82, 0xD7, 0xFC, 0x4B, 0x43, 0x41, 0x4A);  // 0: given
DEFINE_GUID(H264_ASPECT_X, 0x66CF6555, 0xB2A0, 0x463A, 0xB7, 0xDA, 0x13, 0x56, 0x99, 0x08, 0x39, 0xE2);
DEFINE_GUID(H264_ASPECT_Y, 0x94F0A8FB, 0x3131, 0x4241, 0xB7, 0x05, 0xA5, 0xEE, 0x10, 0x3C, 0x23, 0xAF);
DEFINE_GUID(H264_GOP_LENGTH, 0xB3A53ED9, 0x9633, 0x4C69, 0xB6, 0xAB, 0xF4, 0x43, 0x83, 0xE0, 0x41, 0x54);
DEFINE_GUID(H264_PROPERTY_10, 0x1ACDC5E4, 0x467B, 0x4393, 0xA5, 0x7B, 0x0D, 0xE0, 0xFA, 0xFA, 0x99, 0xE9);
DEFINE_GUID(H264_B_PICTURES, 0xC18C9701, 0x158C, 0x4673, 0x83, 0x0E, 0xE9, 0x70, 0x52, 0xBB, 0xD7, 0x52);
DEFINE_GUID(H264_RATE_CONTROL, 0xE0B8E667, 0x5BBA, 0x4C20, 0x83, 0x87, 0xCF, 0xD5, 0xB9, 0x58, 0x03, 0x23);  // 2 constant, 3 variable
DEFINE_GUID(H264_BIT_RATE, 0x0F92D786, 0xB9AD, 0x4B4A, 0xBD, 0x11, 0x4C, 0xF8, 0x2C, 0xF1, 0x9F, 0x6A);      // bit/s
DEFINE_GUID(H264_PEAK_BIT_RATE, 0xC5124464, 0x8E1E, 0x42E9, 0xAA, 0xB5, 0x4A, 0x5F, 0xCF, 0x3F, 0x48, 0xA1);  // bit/s
DEFINE_GUID(H264_PROPERTY_15, 0x14526DE3, 0x99E3, 0x485E, 0x98, 0x19, 0xB3, 0x61, 0xAE, 0x9F, 0xC6, 0xEF);
DEFINE_GUID(H264_PROPERTY_16, 0x366D21E1, 0x6574, 0x4975, 0xBA, 0x09, 0x50, 0x8D, 0x89, 0xBB, 0xED, 0x62);
DEFINE_GUID(H264_PROPERTY_17, 0x204DE52A, 0xD76E, 0x4DB3, 0xA1, 0x4D, 0xD1, 0x1A, 0xB9, 0x94, 0x6C, 0x91);
DEFINE_GUID(H264_PROPERTY_18, 0xD1DC5C8C, 0x680A, 0x47A0, 0x96, 0xB4, 0x16, 0x27, 0x46, 0xD0, 0xAF, 0xD0);
DEFINE_GUID(H264_PROPERTY_19, 0x05511B5D, 0x1380, 0x4A06, 0x84, 0x41, 0x3B, 0xBA, 0xD2, 0xD6, 0x68, 0x01);
DEFINE_GUID(H264_PROPERTY_20, 0x2735D176, 0xE54E, 0x40CF, 0x97, 0xD6, 0x1B, 0xA8, 0x14, 0x4F, 0xEB, 0x91);
DEFINE_GUID(H264_PROPERTY_21, 0x80882303, 0x8585, 0x498E, 0xBC, 0x6B, 0x8B, 0xC5, 0xEE, 0x32, 0xB0, 0x0A);

struct IH264EncoderProperties : IUnknown {
  virtual HRESULT SetValue(const GUID* property, VARIANT* value) = 0;  // 3
  virtual HRESULT GetValue(const GUID* property, VARIANT* value) = 0;  // 4
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT BeginSettings() = 0;           // 6
  virtual HRESULT EndSettings(LONG value) = 0;   // 7

 protected:
  ~IH264EncoderProperties() = default;
};
COM_INTERFACE(IH264EncoderProperties, IID_IH264EncoderProperties);

// MP4 multiplexer properties; each value by address unless noted.
enum MP4MultiplexerProperty : LONG {
  kMP4Property1 = 1,      // always 1
  kMP4Property2 = 2,      // the callers pass 2
  kMP4Streams = 5,        // 1 audio only, 2 video only, 3 both
  kMP4SplitSize = 7,      // MB per file; -1 for no limit
  kMP4FileName = 8,       // the pointer itself: the output path, UTF-16, not null
  kMP4Property10 = 10,
  kMP4FileCallback = 16,  // MP4FileCallbackRecord
};

// Called on the streaming thread with the name of each file the multiplexer opens.
using MP4FileCallback = void (*)(LPCWSTR fileName, void* context);
struct MP4FileCallbackRecord {
  MP4FileCallback callback;
  void* context;
};

struct IMP4MultiplexerProperties : IUnknown {
  virtual HRESULT SetProperty(LONG property, const void* value) = 0;  // 3

 protected:
  ~IMP4MultiplexerProperties() = default;
};
COM_INTERFACE(IMP4MultiplexerProperties, IID_IMP4MultiplexerProperties);
