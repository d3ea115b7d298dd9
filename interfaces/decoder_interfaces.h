// What other modules see of the maker's decoders: their class identifiers, the names the
// graphs add them under, and their private interfaces in slot order (slots 0-2 are IUnknown).
// Header only: callers reach the filters through the COM layer, never by linking them.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_CorvexaVideoDecoder, 0x74F9B1E1, 0x3FB3, 0x42ED, 0x9C, 0xAB, 0x7D, 0x10, 0xB4, 0xA7, 0xE3, 0xD6);
DEFINE_GUID(CLSID_CorvexaAudioDecoder, 0xE198E473, 0xCB83, 0x4C7E, 0x9D, 0x66, 0x1E, 0x90, 0xDC, 0x6B, 0xAD, 0xA6);
DEFINE_GUID(CLSID_CorvexaAudioDecoderNonAC3, 0xB4AB1AA2, 0x6E6F, 0x417B, 0x8D, 0xBB, 0xA0, 0x26, 0x91, 0xFE, 0x22, 0x44);
DEFINE_GUID(CLSID_CorvexaAACDecoder, 0xCBC84142, 0x087E, 0x4E19, 0xBE, 0x8D, 0x27, 0x10, 0xFC, 0x43, 0xD0, 0x59);
DEFINE_GUID(CLSID_CorvexaH264Decoder, 0xCD007EB4, 0x1AA2, 0x400A, 0x81, 0x02, 0xD8, 0x19, 0x47, 0x57, 0x76, 0x8B);

inline constexpr char16_t kVideoDecoderName[] = u"Corvexa Video Decoder";
inline constexpr char16_t kAudioDecoderName[] = u"Corvexa Audio Decoder";
inline constexpr char16_t kAudioDecoderNonAC3Name[] = u"Corvexa Audio (Non-AC3) Decoder";
inline constexpr char16_t kAACDecoderName[] = u"Corvexa AAC Audio Decoder";
inline constexpr char16_t kH264DecoderName[] = u"Corvexa H.264/AVC Decoder";

DEFINE_GUID(IID_IVideoDecoderImage, 0x697F0EFF, 0xCF84, 0x484F, 0x89, 0xFC, 0x7E, 0xBB, 0x91, 0x62, 0x75, 0x6D);
DEFINE_GUID(IID_IVideoDecoderSettings, 0x19B48A10, 0x6BFD, 0x4D17, 0xAC, 0xFA, 0x65, 0x13, 0xB5, 0xD2, 0x1A, 0x07);
DEFINE_GUID(IID_IVideoDecoderStatsData, 0x8B529A66, 0xF16E, 0x4EF2, 0xAF, 0xD0, 0x3E, 0x32, 0x5D, 0x15, 0x4A, 0xD3);
DEFINE_GUID(IID_IH264DecoderImage, 0x8D513991, 0x7386, 0x4336, 0x84, 0x9F, 0xDA, 0xAD, 0xC6, 0x66, 0x1A, 0x2A);
DEFINE_GUID(IID_IH264DecoderSettings, 0xBF3D010D, 0xD7F9, 0x4F0B, 0xA3, 0xBA, 0xE5, 0x64, 0x33, 0xF1, 0x27, 0x3D);
DEFINE_GUID(IID_IH264DecoderDeinterlace, 0x56523941, 0xE9BF, 0x46E5, 0x9E, 0xCA, 0x1A, 0x68, 0xB0, 0x82, 0xE1, 0x3B);
DEFINE_GUID(IID_IH264DecoderStatistics, 0xF9E6F809, 0x047F, 0x4E60, 0xAE, 0x31, 0x31, 0xF8, 0xD3, 0xEE, 0x5F, 0x4F);

// Eleven values the decoder fills; the graphs only pass them on. Ours: 0 pictures decoded,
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

struct IVideoDecoderImage : IUnknown {
  // The last decoded picture as a bitmap file image ("BM", 40-byte header, 24-bit bottom-up
  // pixels) in task memory, which the caller frees. Waits up to `waitMs` for a first picture;
  // E_FAIL when none came.
  virtual HRESULT GetCurrentImage(BYTE** image, DWORD waitMs, DWORD reserved) = 0;  // 3

 protected:
  ~IVideoDecoderImage() = default;
};
COM_INTERFACE(IVideoDecoderImage, IID_IVideoDecoderImage);

struct IVideoDecoderSettings : IUnknown {
  virtual HRESULT SetDeinterlaceMode(LONG mode) = 0;                 // 3
  virtual HRESULT GetDeinterlaceMode(LONG* mode) = 0;                // 4
  virtual HRESULT GetStatistics(DecoderStatistics* statistics) = 0;  // 5
  virtual HRESULT Method6(LONG a, LONG b) = 0;                       // 6
  virtual HRESULT GetDXVAMode(LONG* mode) = 0;                       // 7
  virtual HRESULT SetDXVAMode(LONG mode) = 0;                        // 8

 protected:
  ~IVideoDecoderSettings() = default;
};
COM_INTERFACE(IVideoDecoderSettings, IID_IVideoDecoderSettings);

struct IVideoDecoderStatsData : IUnknown {
  // Pictures decoded so far.
  virtual HRESULT GetStatsData(DWORD* data) = 0;  // 3

 protected:
  ~IVideoDecoderStatsData() = default;
};
COM_INTERFACE(IVideoDecoderStatsData, IID_IVideoDecoderStatsData);

// The H.264 decoder's own forms of the picture capture, settings and deinterlace calls.
struct IH264DecoderImage : IUnknown {
  virtual HRESULT GetCurrentImage(BYTE** image, DWORD waitMs, DWORD reserved) = 0;  // 3

 protected:
  ~IH264DecoderImage() = default;
};
COM_INTERFACE(IH264DecoderImage, IID_IH264DecoderImage);

// Setting 16 is hardware decoding (1 on, 0 off), kept and reported; others are kept as set.
inline constexpr LONG kH264SettingDxva = 16;

struct IH264DecoderSettings : IUnknown {
  virtual HRESULT GetSetting(LONG number, LONG* value) = 0;  // 3
  virtual HRESULT SetSetting(LONG number, LONG value) = 0;   // 4

 protected:
  ~IH264DecoderSettings() = default;
};
COM_INTERFACE(IH264DecoderSettings, IID_IH264DecoderSettings);

struct IH264DecoderDeinterlace : IUnknown {
  virtual HRESULT SetDeinterlaceMode(LONG mode) = 0;   // 3
  virtual HRESULT GetDeinterlaceMode(LONG* mode) = 0;  // 4

 protected:
  ~IH264DecoderDeinterlace() = default;
};
COM_INTERFACE(IH264DecoderDeinterlace, IID_IH264DecoderDeinterlace);

struct IH264DecoderStatistics : IUnknown {
  virtual HRESULT GetStatistics(H264DecoderStatistics* statistics) = 0;  // 3

 protected:
  ~IH264DecoderStatistics() = default;
};
COM_INTERFACE(IH264DecoderStatistics, IID_IH264DecoderStatistics);
