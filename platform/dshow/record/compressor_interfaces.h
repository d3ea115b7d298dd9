// The compressor categories, the ACM Wrapper's class id, and the two interfaces a compressor's
// output pin answers: IAMStreamConfig (the formats it can make) and IAMVideoCompression.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/analog/analog_interfaces.h"
#include "platform/com/unknown.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/errors.h"

DS_GUID(CLSID_ACMWrapper, 0x6A08CF80, 0x0E18, 0x11CF, 0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67);
// Our own ids: the LAME encoder as a registered filter, and the class the compressors report.
DS_GUID(CLSID_LameAudioEncoder, 0x5C3E2B71, 0x8A4D, 0x4F60, 0x9B, 0x12, 0x6E, 0x0D, 0x41, 0xA7, 0x3C, 0x58);
DS_GUID(CLSID_CorvexaAudioCompressor, 0x5C3E2B72, 0x8A4D, 0x4F60, 0x9B, 0x12, 0x6E, 0x0D, 0x41, 0xA7, 0x3C, 0x58);
DS_GUID(CLSID_CorvexaVideoCompressor, 0x5C3E2B73, 0x8A4D, 0x4F60, 0x9B, 0x12, 0x6E, 0x0D, 0x41, 0xA7, 0x3C, 0x58);

DS_GUID(IID_IAMVideoCompression, 0xC6E13343, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);

inline constexpr const char16_t* kACMWrapperName = u"ACM Wrapper";
inline constexpr const char16_t* kLameAudioEncoderName = u"LAME Audio Encoder";
inline constexpr const char16_t* kMpeg4VideoCompressorName = u"Xvid MPEG-4 Codec";

// IAMStreamConfig, its audio caps record and the compressor categories are the capture side's
// (analog_interfaces.h): one definition for a unit that sees both.

enum CompressionCaps {
  CompressionCaps_CanQuality = 0x01,
  CompressionCaps_CanCrunch = 0x02,
  CompressionCaps_CanKeyFrame = 0x04,
  CompressionCaps_CanBFrame = 0x08,
  CompressionCaps_CanWindow = 0x10,
};

struct IAMVideoCompression : IUnknown {
  virtual HRESULT put_KeyFrameRate(LONG KeyFrameRate) = 0;
  virtual HRESULT get_KeyFrameRate(LONG* pKeyFrameRate) = 0;
  virtual HRESULT put_PFramesPerKeyFrame(LONG PFramesPerKeyFrame) = 0;
  virtual HRESULT get_PFramesPerKeyFrame(LONG* pPFramesPerKeyFrame) = 0;
  // 0 (worst) to 1 (best); a negative value restores the default.
  virtual HRESULT put_Quality(double Quality) = 0;
  virtual HRESULT get_Quality(double* pQuality) = 0;
  virtual HRESULT put_WindowSize(DWORDLONG WindowSize) = 0;
  virtual HRESULT get_WindowSize(DWORDLONG* pWindowSize) = 0;
  // The sizes are in bytes; any pointer may be null.
  virtual HRESULT GetInfo(LPWSTR pszVersion, int* pcbVersion, LPWSTR pszDescription, int* pcbDescription,
                          LONG* pDefaultKeyFrameRate, LONG* pDefaultPFramesPerKey, double* pDefaultQuality,
                          LONG* pCapabilities) = 0;
  virtual HRESULT OverrideKeyFrame(LONG FrameNumber) = 0;
  virtual HRESULT OverrideFrameSize(LONG FrameNumber, LONG Size) = 0;

 protected:
  ~IAMVideoCompression() = default;
};
COM_INTERFACE(IAMVideoCompression, IID_IAMVideoCompression);

CORVEXA_EXPORT_END
