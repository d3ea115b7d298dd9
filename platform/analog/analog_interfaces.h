// The analog capture interfaces in slot order, their records and identifiers: stream formats,
// buffer negotiation, crossbar, TV tuner, video decoder and TV audio; the pin categories and the
// device categories the capture devices are listed in.
#pragma once

#include "platform/win32/export.h"
// Declares what capture filters and their callers must agree on across a COM boundary. A caller
// asks an object for an interface by its identifier and then calls by vtable slot, so the order of
// the virtual methods is part of the contract, as is the byte layout of the records passed through
// them. Methods must not be reordered or inserted, and the size checks stop the build when a
// record's layout shifts. The COM_INTERFACE lines at the end pair each interface with its
// identifier.
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/streaming_interfaces.h"
#include "platform/win32/types.h"

DEFINE_GUID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMBufferNegotiation, 0x56ED71A0, 0xAF5F, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_IAMCrossbar, 0xC6E13380, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMTuner, 0x211A8761, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
// Differs from IID_IAMTuner only in the last digit of the first group (8766 against 8761), which
// is easy to misread.
DEFINE_GUID(IID_IAMTVTuner, 0x211A8766, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMAnalogVideoDecoder, 0xC6E13350, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMTVAudio, 0x83EC1C30, 0x23D1, 0x11D1, 0x99, 0xE6, 0x00, 0xA0, 0xC9, 0x56, 0x02, 0x66);
DEFINE_GUID(IID_IAMStreamControl, 0x36B73881, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);

// With AMPROPERTY_PIN_CATEGORY, asks a pin through IKsPropertySet which PIN_CATEGORY identifier it
// has.
DEFINE_GUID(AMPROPSETID_Pin, 0x9B00F101, 0x1567, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
inline constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
DEFINE_GUID(PIN_CATEGORY_PREVIEW, 0xFB6C4282, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_ANALOGVIDEOIN, 0xFB6C4283, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_VBI, 0xFB6C4284, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_TELETEXT, 0xFB6C4288, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);

DEFINE_GUID(MEDIATYPE_AnalogVideo, 0x0482DDE1, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65);
DEFINE_GUID(MEDIASUBTYPE_AnalogVideo_NTSC_M, 0x0482DDE2, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65);
DEFINE_GUID(MEDIASUBTYPE_AnalogVideo_PAL_B, 0x0482DDE5, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65);
// Raw VBI samples of one byte each; the VBI specifier below marks the format block that describes
// the sampled lines.
DEFINE_GUID(KSDATAFORMAT_SUBTYPE_RAW8, 0xCA20D9A0, 0x3E3E, 0x11D1, 0x9B, 0xF9, 0x00, 0xC0, 0x4F, 0xBB, 0xDE, 0xBF);
DEFINE_GUID(KSDATAFORMAT_SPECIFIER_VBI, 0xF72A76E0, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);

DEFINE_GUID(CLSID_VideoInputDeviceCategory, 0x860BB310, 0x5D01, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_AudioInputDeviceCategory, 0x33D9A762, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_VideoCompressorCategory, 0x33D9A760, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_AudioCompressorCategory, 0x33D9A761, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(AM_KSCATEGORY_VBICODEC, 0x07DAD660, 0x22F1, 0x11D1, 0xA9, 0xF4, 0x00, 0xC0, 0x4F, 0xBB, 0xDE, 0x8F);
DEFINE_GUID(AM_KSCATEGORY_SPLITTER, 0x0A4252A0, 0x7E70, 0x11D0, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
DEFINE_GUID(AM_KSCATEGORY_TVTUNER, 0xA799A800, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);
DEFINE_GUID(AM_KSCATEGORY_CROSSBAR, 0xA799A801, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);
DEFINE_GUID(AM_KSCATEGORY_TVAUDIO, 0xA799A802, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);

// AnalogVideoStandard bits.
enum AnalogVideoStandard : LONG {
  // Each standard is a single bit, so a set of them fits in one LONG, as get_AvailableTVFormats
  // returns it. Zero means no standard.
  AnalogVideo_None = 0,
  AnalogVideo_NTSC_M = 0x1,
  AnalogVideo_NTSC_M_J = 0x2,
  AnalogVideo_NTSC_433 = 0x4,
  AnalogVideo_PAL_B = 0x10,
  AnalogVideo_PAL_D = 0x20,
  AnalogVideo_PAL_G = 0x40,
  AnalogVideo_PAL_H = 0x80,
  AnalogVideo_PAL_I = 0x100,
  AnalogVideo_PAL_M = 0x200,
  AnalogVideo_PAL_N = 0x400,
  AnalogVideo_PAL_60 = 0x800,
  AnalogVideo_SECAM_B = 0x1000,
  AnalogVideo_SECAM_D = 0x2000,
  AnalogVideo_SECAM_G = 0x4000,
  AnalogVideo_SECAM_H = 0x8000,
  AnalogVideo_SECAM_K = 0x10000,
  AnalogVideo_SECAM_K1 = 0x20000,
  AnalogVideo_SECAM_L = 0x40000,
  AnalogVideo_SECAM_L1 = 0x80000,
  AnalogVideo_PAL_N_COMBO = 0x100000,
};
// The masks test for a colour family: 0x1, 0x2 and 0x4 add up to 0x7.
inline constexpr LONG AnalogVideo_NTSC_Mask = 0x7;
// 0xFF0 covers PAL_B (0x10) to PAL_60 (0x800), and 0x100000 adds PAL_N_COMBO, which sits above the
// SECAM bits. The mask tells the colour system, not the line count: PAL_M is in it although it has
// 525 lines.
inline constexpr LONG AnalogVideo_PAL_Mask = 0x100FF0;
// Covers SECAM_B (0x1000) to SECAM_L1 (0x80000). For example, SECAM_L & mask is 0x40000, so it is
// non-zero.
inline constexpr LONG AnalogVideo_SECAM_Mask = 0xFF000;

// These are numbers, not bits, so they must be compared and not masked. The video connectors here
// lie below 0x1000 and the audio ones from 0x1000 up.
enum PhysicalConnectorType : LONG {
  PhysConn_Video_Tuner = 1,
  PhysConn_Video_Composite = 2,
  PhysConn_Video_SVideo = 3,
  PhysConn_Video_VideoDecoder = 12,
  PhysConn_Audio_Tuner = 0x1000,
  PhysConn_Audio_Line = 0x1001,
  PhysConn_Audio_AudioDecoder = 0x1009,
};

// Cable is 0, so a zero-initialised value reads as cable and not as unset.
enum TunerInputType : LONG { TunerInputCable = 0, TunerInputAntenna = 1 };
enum AMTunerModeType : LONG {
  // The other modes are single bits, so GetAvailableModes can combine them: TV and FM radio
  // together are 0x3. put_Mode takes one mode.
  AMTUNER_MODE_DEFAULT = 0,
  AMTUNER_MODE_TV = 0x1,
  AMTUNER_MODE_FM_RADIO = 0x2,
  AMTUNER_MODE_AM_RADIO = 0x4,
  AMTUNER_MODE_DSS = 0x8,
};
// Passed to put_Channel for a subchannel the caller does not want to choose.
inline constexpr LONG AMTUNER_SUBCHAN_DEFAULT = -1;
inline constexpr LONG AMTUNER_NOSIGNAL = 0;
inline constexpr LONG AMTUNER_SIGNALPRESENT = 1;

// TVAudioMode bits.
inline constexpr LONG AMTVAUDIO_MODE_MONO = 0x1;
// Modes combine as bits too: stereo with languages A and B is 0x32.
inline constexpr LONG AMTVAUDIO_MODE_STEREO = 0x2;
inline constexpr LONG AMTVAUDIO_MODE_LANG_A = 0x10;
inline constexpr LONG AMTVAUDIO_MODE_LANG_B = 0x20;

// The tuner's property set: frequency (Hz) and standard, as a device API sets them.
DEFINE_GUID(PROPSETID_TUNER, 0x6A2E0605, 0x28E4, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
// Each id goes with the record of the same name below: the standard with
// KSPROPERTY_TUNER_STANDARD_S, and likewise for frequency and status.
inline constexpr DWORD KSPROPERTY_TUNER_STANDARD = 3;
inline constexpr DWORD KSPROPERTY_TUNER_FREQUENCY = 4;
inline constexpr DWORD KSPROPERTY_TUNER_STATUS = 6;

// The common head of the tuner records: a 16-byte GUID and two 4-byte numbers, 24 bytes in all.
struct KSPROPERTY {
  GUID Set;
  ULONG Id;
  ULONG Flags;
};
struct KSPROPERTY_TUNER_FREQUENCY_S {
  KSPROPERTY Property;
  // The card catalogue counts in kHz, so values need a factor of 1000: 55250 there is 55250000
  // here. A 32-bit field holds up to about 4.29 GHz.
  ULONG Frequency;  // Hz
  ULONG LastFrequency;
  ULONG TuningFlags;
  ULONG VideoSubChannel;
  ULONG AudioSubChannel;
  ULONG Channel;
  ULONG Country;
};
// 24 bytes of head plus seven 4-byte fields. This holds only while ULONG is 32 bits wide; an
// unsigned long on 64-bit Linux has 64.
static_assert(sizeof(KSPROPERTY_TUNER_FREQUENCY_S) == 52);
struct KSPROPERTY_TUNER_STANDARD_S {
  KSPROPERTY Property;
  ULONG Standard;
};
static_assert(sizeof(KSPROPERTY_TUNER_STANDARD_S) == 28);
struct KSPROPERTY_TUNER_STATUS_S {
  KSPROPERTY Property;
  ULONG CurrentFrequency;  // Hz
  ULONG PLLOffset;
  ULONG SignalStrength;
  ULONG Busy;
};
// 24 bytes of head plus four 4-byte fields.
static_assert(sizeof(KSPROPERTY_TUNER_STATUS_S) == 40);

struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int32_t CropGranularityX;
  int32_t CropGranularityY;
  int32_t CropAlignX;
  int32_t CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int32_t OutputGranularityX;
  int32_t OutputGranularityY;
  int32_t StretchTapsX;
  int32_t StretchTapsY;
  int32_t ShrinkTapsX;
  int32_t ShrinkTapsY;
  // In units of 100 ns, so the smallest interval is the highest frame rate: 333667 is about 29.97
  // frames per second.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
};
// The fields up to ShrinkTapsY take 100 bytes; 4 bytes of padding bring MinFrameInterval to offset
// 104, a multiple of 8. Two 8-byte intervals and two 4-byte bit rates then make 128. Both checks
// depend on LONGLONG being aligned to 8 bytes.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);

// Each group gives a minimum, a maximum and the step between allowed values: 8 to 16 bits with a
// step of 8 means 8 or 16.
struct AUDIO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG MinimumChannels;
  ULONG MaximumChannels;
  ULONG ChannelsGranularity;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG BitsPerSampleGranularity;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
  ULONG SampleFrequencyGranularity;
};
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

struct IAMStreamConfig : IUnknown {
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* pmt) = 0;
  // The format is allocated for the caller, who frees both the record and its format block.
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
  // The size tells the caller how large a buffer GetStreamCaps needs: 128 bytes for the video
  // record, 52 for the audio one.
  virtual HRESULT GetNumberOfCapabilities(int32_t* piCount, int32_t* piSize) = 0;
  // The index runs from 0 to the count minus 1. The buffer is plain bytes because its record type
  // depends on whether the pin carries video or audio.
  virtual HRESULT GetStreamCaps(int32_t iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;

 protected:
  // Not virtual, since a virtual destructor would add vtable slots and shift those of a derived
  // interface. Protected, so that nobody deletes through an interface pointer; the object's life
  // ends through Release. The interfaces below follow the same pattern.
  ~IAMStreamConfig() = default;
};

struct IAMBufferNegotiation : IUnknown {
  // To be called before the pin connects, because the allocator is settled during the connection.
  virtual HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* pprop) = 0;
  virtual HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* pprop) = 0;

 protected:
  ~IAMBufferNegotiation() = default;
};

struct IAMCrossbar : IUnknown {
  virtual HRESULT get_PinCounts(LONG* OutputPinCount, LONG* InputPinCount) = 0;
  // The output index comes first here and in Route. An impossible route is reported as S_FALSE,
  // which SUCCEEDED accepts, so callers compare with S_OK.
  virtual HRESULT CanRoute(LONG OutputPinIndex, LONG InputPinIndex) = 0;
  virtual HRESULT Route(LONG OutputPinIndex, LONG InputPinIndex) = 0;
  virtual HRESULT get_IsRoutedTo(LONG OutputPinIndex, LONG* InputPinIndex) = 0;
  // The related pin links a video pin with the audio pin that belongs to it, so a caller that
  // switches the picture can switch the sound along. PhysicalType receives a PhysicalConnectorType
  // value.
  virtual HRESULT get_CrossbarPinInfo(BOOL IsInputPin, LONG PinIndex, LONG* PinIndexRelated,
                                      LONG* PhysicalType) = 0;

 protected:
  ~IAMCrossbar() = default;
};

struct IAMTunerNotification;  // callers pass nullptr; no notifications are sent

struct IAMTuner : IUnknown {
  virtual HRESULT put_Channel(LONG lChannel, LONG lVideoSubChannel, LONG lAudioSubChannel) = 0;
  virtual HRESULT get_Channel(LONG* plChannel, LONG* plVideoSubChannel, LONG* plAudioSubChannel) = 0;
  virtual HRESULT ChannelMinMax(LONG* lChannelMin, LONG* lChannelMax) = 0;
  virtual HRESULT put_CountryCode(LONG lCountryCode) = 0;
  virtual HRESULT get_CountryCode(LONG* plCountryCode) = 0;
  virtual HRESULT put_TuningSpace(LONG lTuningSpace) = 0;
  virtual HRESULT get_TuningSpace(LONG* plTuningSpace) = 0;
  virtual HRESULT Logon(HANDLE hCurrentUser) = 0;
  virtual HRESULT Logout() = 0;
  virtual HRESULT SignalPresent(LONG* plSignalStrength) = 0;
  virtual HRESULT put_Mode(AMTunerModeType lMode) = 0;
  virtual HRESULT get_Mode(AMTunerModeType* plMode) = 0;
  virtual HRESULT GetAvailableModes(LONG* plModes) = 0;
  virtual HRESULT RegisterNotificationCallBack(IAMTunerNotification* pNotify, LONG lEvents) = 0;
  virtual HRESULT UnRegisterNotificationCallBack(IAMTunerNotification* pNotify) = 0;

 protected:
  ~IAMTuner() = default;
};

// Extends IAMTuner, so its own methods start after the three of IUnknown and the fifteen of
// IAMTuner. A method added to IAMTuner would shift every slot here.
struct IAMTVTuner : IAMTuner {
  virtual HRESULT get_AvailableTVFormats(LONG* lAnalogVideoStandard) = 0;
  virtual HRESULT get_TVFormat(LONG* plAnalogVideoStandard) = 0;
  virtual HRESULT AutoTune(LONG lChannel, LONG* plFoundSignal) = 0;
  // Keeps the fine tuning that AutoTune found, so it comes after AutoTune.
  virtual HRESULT StoreAutoTune() = 0;
  virtual HRESULT get_NumInputConnections(LONG* plNumInputConnections) = 0;
  virtual HRESULT put_InputType(LONG lIndex, TunerInputType InputType) = 0;
  virtual HRESULT get_InputType(LONG lIndex, TunerInputType* pInputType) = 0;
  virtual HRESULT put_ConnectInput(LONG lIndex) = 0;
  virtual HRESULT get_ConnectInput(LONG* plIndex) = 0;
  // In Hz, as the platform's tuners report them.
  virtual HRESULT get_VideoFrequency(LONG* lFreq) = 0;
  virtual HRESULT get_AudioFrequency(LONG* lFreq) = 0;

 protected:
  ~IAMTVTuner() = default;
};

struct IAMAnalogVideoDecoder : IUnknown {
  virtual HRESULT get_AvailableTVFormats(LONG* lAnalogVideoStandard) = 0;
  // Takes a single standard bit, while get_AvailableTVFormats returns a combination of them.
  virtual HRESULT put_TVFormat(LONG lAnalogVideoStandard) = 0;
  virtual HRESULT get_TVFormat(LONG* plAnalogVideoStandard) = 0;
  virtual HRESULT get_HorizontalLocked(LONG* plLocked) = 0;
  virtual HRESULT put_VCRHorizontalLocking(LONG lVCRHorizontalLocking) = 0;
  virtual HRESULT get_VCRHorizontalLocking(LONG* plVCRHorizontalLocking) = 0;
  virtual HRESULT get_NumberOfLines(LONG* plNumberOfLines) = 0;
  virtual HRESULT put_OutputEnable(LONG lOutputEnable) = 0;
  virtual HRESULT get_OutputEnable(LONG* plOutputEnable) = 0;

 protected:
  ~IAMAnalogVideoDecoder() = default;
};

struct IAMTVAudio : IUnknown {
  virtual HRESULT GetHardwareSupportedTVAudioModes(LONG* plModes) = 0;
  // What the current broadcast offers, which can be less than the hardware supports and can change
  // with the channel.
  virtual HRESULT GetAvailableTVAudioModes(LONG* plModes) = 0;
  virtual HRESULT get_TVAudioMode(LONG* plMode) = 0;
  virtual HRESULT put_TVAudioMode(LONG lMode) = 0;
  virtual HRESULT RegisterNotificationCallBack(IAMTunerNotification* pNotify, LONG lEvents) = 0;
  virtual HRESULT UnRegisterNotificationCallBack(IAMTunerNotification* pNotify) = 0;

 protected:
  ~IAMTVAudio() = default;
};

struct AM_STREAM_INFO {
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStartCookie;
  DWORD dwStopCookie;
  DWORD dwFlags;
};
// tStart and tStop mean something only when their flag is set, so readers test dwFlags before
// using either time.
inline constexpr DWORD AM_STREAM_INFO_START_DEFINED = 0x1;
inline constexpr DWORD AM_STREAM_INFO_STOP_DEFINED = 0x2;
inline constexpr DWORD AM_STREAM_INFO_DISCARDING = 0x4;
inline constexpr DWORD AM_STREAM_INFO_STOP_SEND_EXTRA = 0x10;

// A capture pin's start and stop. A null time means now; MAXLONGLONG cancels.
struct IAMStreamControl : IUnknown {
  // The cookie comes back with the event that reports the start, so a caller can match it to its
  // request.
  virtual HRESULT StartAt(const REFERENCE_TIME* ptStart, DWORD dwCookie) = 0;
  // bSendExtra lets one more sample through after the stop time, so that a downstream filter can
  // tell that the stop was reached.
  virtual HRESULT StopAt(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) = 0;
  virtual HRESULT GetInfo(AM_STREAM_INFO* pInfo) = 0;

 protected:
  ~IAMStreamControl() = default;
};

COM_INTERFACE(IAMStreamConfig, IID_IAMStreamConfig);
COM_INTERFACE(IAMStreamControl, IID_IAMStreamControl);
COM_INTERFACE(IAMBufferNegotiation, IID_IAMBufferNegotiation);
COM_INTERFACE(IAMCrossbar, IID_IAMCrossbar);
COM_INTERFACE(IAMTuner, IID_IAMTuner);
// The base named here must match the one in the struct's declaration.
COM_INTERFACE_BASE(IAMTVTuner, IID_IAMTVTuner, IAMTuner);
COM_INTERFACE(IAMAnalogVideoDecoder, IID_IAMAnalogVideoDecoder);
COM_INTERFACE(IAMTVAudio, IID_IAMTVAudio);

CORVEXA_EXPORT_END
