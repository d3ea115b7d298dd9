// The profile builder: the Windows Media codecs and their formats, custom profiles built from the
// editor's two settings records (a video and an audio stream, or audio alone), the stream figures
// of any profile, and profile files (the profile text as UTF-16LE without a byte-order mark).
// UI thread only; a fresh profile manager per operation, the codec information kept.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

struct IWMCodecInfo3;
struct IWMProfile;
struct IWMStreamConfig;

// The video stream's settings, stored as they are (72 bytes) beside a custom profile.
struct WmvVideoSettings {
  LONG reserved;
  LONG width;
  LONG height;
  LONG framesPerSecond;
  LONG languageId;
  LONG rawVideo;
  LONG bufferWindowMs;  // with rawVideo: the index into the raw format table
  LONG codecIndex;
  LONG bitsPerSecond;
  LONG quality;
  LONG keyFrameSpacing;  // seconds
  LONG vbrEnabled;
  LONG vbrType;  // 0 quality, 1 peak-constrained, 2 unconstrained
  LONG vbrQuality;
  LONG vbrPeakBitsPerSecond;
  LONG vbrPeakBufferMs;  // 0 leaves it unset
  LONG resolutionFlag;   // the editor's; not read here
  LONG frameRateIndex;   // the editor's; not read here
};
static_assert(sizeof(WmvVideoSettings) == 72);
static_assert(offsetof(WmvVideoSettings, bufferWindowMs) == 24);
static_assert(offsetof(WmvVideoSettings, vbrPeakBufferMs) == 60);
static_assert(offsetof(WmvVideoSettings, frameRateIndex) == 68);

// The audio stream's settings (24 bytes).
struct WmvAudioSettings {
  LONG reserved;
  LONG languageId;
  LONG pcm;
  LONG formatIndex;  // PCM: index into the PCM table; else the combined format index of the codec
  LONG bufferWindowMs;
  LONG codecIndex;
};
static_assert(sizeof(WmvAudioSettings) == 24);
static_assert(offsetof(WmvAudioSettings, codecIndex) == 20);

// The editor's defaults.
inline constexpr WmvVideoSettings kDefaultVideoSettings{0, 640, 480, 30, 1033, 0, 10000, 4, 2048000,
                                                        100, 5, 0, 0, 0, 0, 0, 32, 4};
inline constexpr WmvAudioSettings kDefaultAudioSettings{0, 0, 0, 0, 3000, 0};

struct PcmFormat {
  DWORD sampleRate;
  WORD channels;
  WORD bitsPerSample;
};

// One stream of a profile: kind 1 video (width, height, bit rate), 2 audio (sample rate, bits,
// channels, bit rate), 0 anything else.
struct WmfStreamInfo {
  LONG kind = 0;
  LONG values[4] = {};
};

class CMsProfileLib {
 public:
  static constexpr int kRawFormatCount = 9;
  static constexpr int kPcmFormatCount = 36;

  // `codecs`: the codec information to use instead of a profile manager's (tests script it).
  explicit CMsProfileLib(IWMCodecInfo3* codecs = nullptr);
  virtual ~CMsProfileLib();
  CMsProfileLib(const CMsProfileLib&) = delete;
  CMsProfileLib& operator=(const CMsProfileLib&) = delete;

  HRESULT Initialize();

  HRESULT GetVideoCodecCount(DWORD* count);
  HRESULT GetAudioCodecCount(DWORD* count);
  HRESULT GetVideoCodecName(DWORD index, WCHAR* name, DWORD* length);
  HRESULT GetAudioCodecName(DWORD index, WCHAR* name, DWORD* length);

  int GetPcmFormatCount() const { return pcmReady_ ? kPcmFormatCount : 0; }
  HRESULT GetPcmFormat(int index, PcmFormat* format) const;

  // K0 + K1 + K2 of the codec: its formats with VBR off, VBR in one pass, VBR in two passes.
  DWORD GetAudioFormatCount(DWORD codec);
  HRESULT GetAudioFormatDescription(DWORD codec, DWORD combined, WCHAR* text, DWORD* length);

  HRESULT CreateVideoProfile(const WmvVideoSettings& video, const WmvAudioSettings& audio, const CString& name,
                             const CString& description, IWMProfile** profile);
  HRESULT CreateAudioProfile(const WmvAudioSettings& audio, const CString& name, const CString& description,
                             IWMProfile** profile);

  HRESULT GetProfileStreamInfo(IWMProfile* profile, std::vector<WmfStreamInfo>* streams);
  HRESULT SaveProfileToFile(const CString& path, IWMProfile* profile);
  HRESULT LoadProfileFromFile(const CString& path, IWMProfile** profile);

  // How many enumerations the format counts took (each count of a codec enumerates three times).
  int Enumerations() const { return enumerations_; }

 private:
  HRESULT SetEnumeration(const GUID& type, DWORD codec, BOOL vbr, DWORD passes);
  // The combined index split into VBR flag, passes and the index within its run; false beyond.
  bool SplitCombined(DWORD codec, DWORD combined, BOOL* vbr, DWORD* passes, DWORD* format);
  HRESULT Build(const WmvVideoSettings* video, const WmvAudioSettings& audio, const CString& name,
                const CString& description, IWMProfile** out);
  HRESULT AddVideoStream(IWMProfile* profile, const WmvVideoSettings& video);
  HRESULT AddAudioStream(IWMProfile* profile, const WmvAudioSettings& audio, WORD number);
  HRESULT CompressedVideo(IWMProfile* profile, const WmvVideoSettings& video, int mode, IWMStreamConfig** out);
  HRESULT RawVideo(IWMProfile* profile, const WmvVideoSettings& video, IWMStreamConfig** out);
  HRESULT CompressedAudio(IWMProfile* profile, const WmvAudioSettings& audio, IWMStreamConfig** out);
  HRESULT PcmAudio(IWMProfile* profile, const WmvAudioSettings& audio, IWMStreamConfig** out);
  HRESULT SetLanguage(IWMStreamConfig* stream, LONG languageId);

  ComPtr<IWMCodecInfo3> given_;
  ComPtr<IWMCodecInfo3> codecs_;
  bool pcmReady_ = false;
  std::array<PcmFormat, kPcmFormatCount> pcm_{};
  DWORD countedCodec_ = 0;
  bool countValid_ = false;
  DWORD counts_[3] = {};
  int enumerations_ = 0;
};
