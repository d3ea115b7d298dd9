// What the host sees of the analog graph object beyond the base interfaces: the ISubAnalogGraph
// family (one slot table, every version answered with the whole table), the record blocks its
// modes take by value, the tuner interfaces IAnalogControl/2/3 and IAnalogSpecCtrl, and the
// 2D-to-3D switch both graph objects answer.
#pragma once

#include <cstddef>

#include "interfaces/graph_interfaces.h"
#include "interfaces/net_stream_interfaces.h"
#include "interfaces/record_format_params.h"
#include "platform/com/unknown.h"
#include "platform/win32/types.h"

// The later levels of the family; both are answered with the whole table.
DEFINE_GUID(IID_ISubAnalogGraph3, 0x8D8398A1, 0x763E, 0x4BED, 0xAF, 0x26, 0x40, 0xAE, 0xFF, 0x3C, 0x88, 0x9C);
// Only this level has a struct in this header. Since level 3 is answered with the same table, a
// slot cannot be changed for one level alone.
DEFINE_GUID(IID_ISubAnalogGraph4, 0xF25F644F, 0xB9EE, 0x40A5, 0xB8, 0xF8, 0xED, 0x7F, 0x53, 0xFF, 0x29, 0xF5);

// This identifier and the next differ only in the last byte, 0E and 0C, and the later level has
// the lower value. The third level has an unrelated identifier and is the only one of the three
// with a struct below.
DEFINE_GUID(IID_IAnalogControl, 0xC98AD4D5, 0xE9E3, 0x4CB9, 0xB0, 0x27, 0x19, 0x2F, 0x47, 0xD1, 0x67, 0x0E);
DEFINE_GUID(IID_IAnalogControl2, 0xC98AD4D5, 0xE9E3, 0x4CB9, 0xB0, 0x27, 0x19, 0x2F, 0x47, 0xD1, 0x67, 0x0C);
DEFINE_GUID(IID_IAnalogControl3, 0x5600C466, 0xA34B, 0x4EEB, 0xB6, 0x46, 0x46, 0x98, 0x61, 0xE5, 0x5B, 0x30);
DEFINE_GUID(IID_IAnalogSpecCtrl, 0xB0F8B446, 0x0269, 0x40CC, 0xBA, 0x57, 0xB6, 0xA7, 0xD4, 0x8C, 0xFE, 0x53);
DEFINE_GUID(IID_IAnalogFMQuickPreview, 0x6024BA49, 0x0899, 0x466D, 0xAB, 0xD2, 0x7B, 0x0A, 0x08, 0x9B, 0x35, 0xF9);
DEFINE_GUID(IID_IAnalogPreviewSetting, 0x05659680, 0x03CC, 0x4073, 0xBF, 0x36, 0x18, 0xA2, 0x58, 0xE0, 0x54, 0x91);
DEFINE_GUID(IID_IAtvVChip, 0xDC2C3FEE, 0xFCA1, 0x481B, 0xA7, 0xB0, 0xF6, 0xFE, 0xAE, 0x14, 0x96, 0x8A);
DEFINE_GUID(IID_I2dTo3dCtrl, 0x849CF2FA, 0x5773, 0x4333, 0x85, 0xA2, 0x7A, 0xC0, 0x70, 0x0E, 0xCC, 0xB5);
// The card's device-API object as the host reaches it through the analog object.
DEFINE_GUID(IID_IGraphDeviceAPISetting, 0xC5993C38, 0xDC20, 0x41F3, 0xB2, 0x15, 0x18, 0xAC, 0xB9, 0x8A, 0x3E, 0x44);
// This is the identifier the host asks for. The device's own interface with the same four calls is
// known by IID_IDeviceAudioVolume, and the two must not be exchanged.
DEFINE_GUID(IID_IDeviceVolumeControl, 0x6D462AAC, 0x288E, 0x4172, 0x8F, 0x0B, 0x84, 0xBF, 0xDC, 0x6E, 0x4E, 0x60);
// Host-side counterpart of IID_ITunerSensitivity, again with a different value for the same pair
// of methods.
DEFINE_GUID(IID_ISensitivityCtrl, 0xC3704594, 0xC3E4, 0x4B40, 0xB0, 0x8F, 0x6F, 0xCF, 0x7A, 0xA0, 0xEC, 0x1F);
DEFINE_GUID(IID_IAudioInputCtrl, 0x2FFE51E5, 0x39D0, 0x4201, 0x90, 0xAF, 0xCB, 0x9C, 0x86, 0xF9, 0x42, 0x63);

// The 8-bit record block of RecordModeA and TimeshiftModeA (564 bytes).
// Its fields are named as the wide record's (interfaces/record_format_params.h).
struct RecordFormatParamsA {
  // Offsets follow from the sizes: kind takes 0 to 3, the path 4 to 263 and the union 264 to 563.
  LONG kind;
  char outputPath[260];
  // The 300 bytes fix the size of the union. A typed view may be added beside them only if it is
  // no larger and needs no alignment above four.
  union {
    BYTE bytes[300];
  } part;
};
// The block is passed by value in the middle of the argument list, so a change of size would also
// displace the arguments behind it.
static_assert(sizeof(RecordFormatParamsA) == 564);
// 4 + 260 = 264. This fails if the compiler inserts padding before the union or the path changes
// length.
static_assert(offsetof(RecordFormatParamsA, part) == 264);

// The preview capture-size override (12 bytes, by value).
struct PreviewSizeOverride {
  // Exactly one bit is set in a code: 4 is one, 3 (1 and 2 together) is not.
  LONG sizeCode;       // one bit of the preview size table (1, 2, 4, 8, 16, 32, 64)
  // No value is rejected: 0 and 3 both give 48000 Hz, so a cleared record asks for that rate.
  LONG audioRateCode;  // 1: 32000 Hz, 2: 44100 Hz, other: 48000 Hz
  LONG auxValue;       // kept and handed back only
};
// SetPreviewSizeOverride takes the record by value, so the size of three LONGs is part of the call
// itself.
static_assert(sizeof(PreviewSizeOverride) == 12);


// Each of these lists is the single source for an interface's slots: X is applied to every row,
// and the order of rows is the order of slots from 3 on. Initialize is thus slot 3, PreviewMode 6,
// CloseVideo 9 and ReservedMode 15. The parameters sit in their own parentheses so that their
// commas do not split the macro argument. A row inserted anywhere but at the end renumbers the
// rows after it.
#define CORVEXA_ISUBANALOGGRAPH_SLOTS(X)                                                                  \
  X(Initialize, (IUnknown * capture, IUnknown * crossbar, IUnknown * tvAudio, IUnknown * tuner,           \
                 const char* deviceName))                                                                 \
  X(InitializeEx, (IUnknown * capture, IUnknown * crossbar, IUnknown * tvAudio, IUnknown * tuner,         \
                   const char* deviceName, const char* devicePath))                                       \
  X(UnInitialize, ())                                                                                     \
  X(PreviewMode, (LONG source, LONG chain, LONG ntsc, LONG directSound))                                  \
  X(RecordModeA, (LONG a, LONG b, LONG c, LONG d, LONG e, RecordFormatParamsA params, LONG f))            \
  X(TimeshiftModeA, (LONG a, LONG b, LONG c, LONG d, RecordFormatParamsA params, LONG e, LONG f, LONG g, \
                     LONG h))                                                                             \
  X(CloseVideo, ())                                                                                       \
  X(RecordMode, (LONG a, LONG b, LONG c, LONG d, LONG e, RecordFormatParams params, LONG f))              \
  X(TimeshiftMode, (LONG a, LONG b, LONG c, LONG d, RecordFormatParams params, LONG e, LONG f, LONG g,    \
                    LONG h))                                                                              \
  X(InitializeEx2, (IUnknown * capture, IUnknown * crossbar, IUnknown * tvAudio, IUnknown * tuner,        \
                    const char* deviceName, const char* devicePath))                                      \
  X(NetPreviewModeW, (LONG audioDevice, LONG source, LONG ntsc, LONG directSound, NetStreamParams params))    \
  X(NetRecordModeW, (LONG audioDevice, LONG source, LONG ntsc, LONG directSound, ULONG splitSize,          \
                     NetStreamParams params))                                                             \
  X(ReservedMode, (LONG a, LONG b, LONG c, LONG d, LONG e))

// IAnalogControl slots 3 to 32: name, parameters, arguments, and the method of the card's device
// control (IAnalogDeviceControl) each one forwards to. Slot 7 keeps its place and, having no
// operation, reaches one of the device's unused slots.
#define CORVEXA_IANALOGCONTROL_DEVICE_SLOTS(X)                                                       \
  X(SetDecoderTVFormat, (LONG standard), (standard), SetDecoderTVFormat)                             \
  X(GetDecoderTVFormat, (LONG * standard), (standard), GetDecoderTVFormat)                           \
  X(GetDecoderAvailableTVFormats, (LONG * mask), (mask), GetDecoderAvailableTVFormats)               \
  X(GetDecoderHLocked, (LONG * locked), (locked), GetDecoderHLocked)                                 \
  X(ReservedSlot7, (), (), Reserved10)                                                               \
  X(SetTunerChannel, (LONG channel), (channel), SetTunerChannel)                                     \
  X(GetTunerChannel, (LONG * channel, LONG * second), (channel, second), GetTunerChannel)            \
  X(GetTunerChannelMinMax, (LONG * minimum, LONG * maximum), (minimum, maximum), GetTunerChannelMinMax) \
  X(SetTunerCountryCode, (LONG country), (country), SetTunerCountryCode)                             \
  X(GetTunerCountryCode, (LONG * country), (country), GetTunerCountryCode)                           \
  X(SetTunerMode, (LONG mode), (mode), SetTunerMode)                                                 \
  X(GetTunerMode, (LONG * mode), (mode), GetTunerMode)                                               \
  X(GetTunerAvailableModes, (LONG * mask), (mask), GetTunerAvailableModes)                           \
  X(GetTunerAvailableTVFormats, (LONG * mask), (mask), GetTunerAvailableTVFormats)                   \
  X(GetTunerTVFormat, (LONG * standard), (standard), GetTunerTVFormat)                               \
  X(SetTunerInputType, (LONG index, LONG type), (index, type), SetTunerInputType)                    \
  X(GetTunerInputType, (LONG index, LONG * type), (index, type), GetTunerInputType)                  \
  X(GetFrequency, (LONG * frequency), (frequency), GetFrequency)                                     \
  X(SetTunerFrequency, (LONG frequency), (frequency), SetTunerFrequency)                             \
  X(GetTunerFrequencyMinMax, (LONG * minimum, LONG * maximum), (minimum, maximum), GetTunerFrequencyMinMax) \
  X(SetTunerTVFormat, (LONG standard), (standard), SetTunerTVFormat)                                 \
  X(GetTunerType, (LONG * type), (type), GetTunerType)                                               \
  X(GetSignalPresent, (LONG value, LONG * present), (value, present), GetSignalPresent)              \
  X(GetInputSourceCount, (LONG inputType, LONG * count), (inputType, count), GetInputSourceCount)    \
  X(SetInputSource, (LONG inputType, LONG index), (inputType, index), SetInputSource)                \
  X(GetInputSource, (LONG * inputType, LONG * index), (inputType, index), GetInputSource)            \
  X(SetTVAudioMode, (LONG mode), (mode), SetTVAudioMode)                                             \
  X(GetTVAudioMode, (LONG * mode), (mode), GetTVAudioMode)                                           \
  X(GetAvailableTVAudioModes, (LONG * mask), (mask), GetAvailableTVAudioModes)                       \
  X(GetHardwareSupportedTVAudioModes, (LONG * mask), (mask), GetHardwareSupportedTVAudioModes)

// Slots 33 to 42: the frequency scan and the device-API object's extension interfaces.
#define CORVEXA_IANALOGCONTROL_EXTENSION_SLOTS(X)                        \
  X(AllFreqScan, (LONG a, LONG b, LONG c))                               \
  X(SetFMScanRange, (LONG low, LONG high))                               \
  X(TunerExtCallA, (LONG a, LONG b, LONG c, LONG d))                     \
  X(TunerExtCallB, (LONG a))                                             \
  X(MultiSystemCallA, (LONG a))                                          \
  X(GetDetectTVFormat, (LONG * standard))                                \
  X(MultiSystemCallB, (LONG a))                                          \
  X(SetMultiSystemAutoManual, (LONG value))                              \
  X(DeviceExtCallA, (LONG a, LONG b))                                    \
  X(DeviceExtCallB, (LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g))

// Slots 3 to 5. SetTunerFrequencyNoPause is a call of its own next to SetTunerFrequency of
// IAnalogControl3 (slot 21 there) and takes a second value, wait.
#define CORVEXA_IANALOGSPECCTRL_SLOTS(X)      \
  X(IsPauseVideoAvailable, (BOOL * available)) \
  X(PauseVideo, (BOOL on))                     \
  X(SetTunerFrequencyNoPause, (LONG frequency, LONG wait))

// Slots 3 to 5. FMQuickSwitchOut takes source, ntsc, chain, whereas PreviewMode takes source,
// chain, ntsc. All are LONG, so the compiler does not notice when they are swapped.
#define CORVEXA_IANALOGFMQUICKPREVIEW_SLOTS(X)    \
  X(IsFMQuickSwitchSupported, (LONG * supported)) \
  X(FMQuickSwitchIn, (LONG radio10))              \
  X(FMQuickSwitchOut, (LONG source, LONG ntsc, LONG chain))

// Slots 3 to 12; the number in each reserved name is its slot, which gives a quick check after an
// edit. The size override goes in by value and comes back through a pointer, each time with a
// separate flag beside it.
#define CORVEXA_IANALOGPREVIEWSETTING_SLOTS(X)                                                          \
  X(GetPreviewFlagA, (LONG * flag))                                                                     \
  X(GetPreviewFlagB, (LONG * flag))                                                                     \
  X(GetPreviewFlagC, (LONG * flag))                                                                     \
  X(SetPreviewSizeOverride, (LONG flag, PreviewSizeOverride value))                                     \
  X(GetPreviewSizeOverride, (LONG * flag, PreviewSizeOverride * value))                                 \
  X(GetPreviewSupportFormat, (LONG standard, LONG * sizeMask, LONG * rateMask, LONG * third))           \
  X(PreviewReserved9, (LONG a))                                                                         \
  X(PreviewReserved10, (LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g, LONG h, LONG i, LONG j,  \
                        LONG k))                                                                        \
  X(PreviewReserved11, (LONG a, LONG b))                                                                \
  X(PreviewReserved12, (LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g, LONG h, LONG i, LONG j,  \
                        LONG k))

// Slots 3 to 8, as three pairs with the setter first. Position and field are passed as double; a
// narrower type would change how the argument is handed over.
#define CORVEXA_I2DTO3DCTRL_SLOTS(X)           \
  X(Enable2dTo3d, (BOOL enable))               \
  X(Is2dTo3dEnabled, (BOOL * enabled))         \
  X(SetDepthPosition, (double position))       \
  X(GetDepthPosition, (double* position))      \
  X(SetDepthField, (double field))             \
  X(GetDepthField, (double* field))

// The host's rating callback: the decoder calls it with the rating system, level and attribute
// flags and the context given with it.
using AtvRatingCallback = INT (*)(INT* system, INT* level, INT* attributes, void* context);
// Slots 3 and 4. The callback is a plain function pointer, so a lambda with captures does not
// convert to it; state has to travel through context. That pointer must stay valid for as long as
// the decoder may still call back.
#define CORVEXA_IATVVCHIP_SLOTS(X)                                              \
  X(GetVChipRatingLevel, (LONG * system, LONG * level, LONG * attributes))      \
  X(SetRatingInfoCallBack, (AtvRatingCallback callback, void* context))

// Slot 3: one of the device-API object's own interfaces, by identifier.
#define CORVEXA_IGRAPHDEVICEAPISETTING_SLOTS(X) X(GetDeviceAPIInterface, (REFIID riid, void** ppv))

// Slots 3 to 6: the device's audio volume interface, passed through.
#define CORVEXA_IDEVICEVOLUMECONTROL_SLOTS(X)                \
  X(DeviceVolumeCallA, (LONG a))                             \
  X(DeviceVolumeCallB, (LONG a, LONG b, LONG c, LONG d, LONG e)) \
  X(DeviceVolumeCallC, (LONG a, LONG b))                     \
  X(DeviceVolumeCallD, (LONG a, LONG b))

// Slots 3 and 4: the tuner's sensitivity.
#define CORVEXA_ISENSITIVITYCTRL_SLOTS(X) \
  X(GetSensitivity, (LONG * value))       \
  X(SetSensitivity, (LONG value))

// Slots 3 and 4: the sound cards a recording can capture from; names are 1-based, at most 128
// characters with the terminator.
#define CORVEXA_IAUDIOINPUTCTRL_SLOTS(X)  \
  X(GetAudioInputCount, (LONG * count))   \
  X(GetAudioInputName, (LONG number, WCHAR * name))

// Turns a row into a pure virtual method: X(CloseVideo, ()) becomes virtual HRESULT CloseVideo ()
// = 0. The parentheses around the parameters in the row become those of the declaration.
#define CORVEXA_ANALOG_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// Rows of the device list have four parts, so they need a macro of their own. A declaration uses
// only the first two; the argument list and target method are there for an expansion that writes
// the forwarding call.
#define CORVEXA_ANALOG_DECLARE_FORWARD_SLOT(name, params, args, target) virtual HRESULT name params = 0;

// Thirteen methods at slots 3 to 15. RecordModeA and RecordMode, like TimeshiftModeA and
// TimeshiftMode, differ only in the type of the record. The record comes after five values in the
// record modes but after four in the time-shift modes.
struct ISubAnalogGraph4 : IUnknown {
  CORVEXA_ISUBANALOGGRAPH_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  // Not virtual, so it takes no slot, and protected, so a host cannot delete the object through
  // this pointer and has to use Release. The other interfaces below do the same.
  ~ISubAnalogGraph4() = default;
};
// The type is tied to the level 4 identifier; a request for level 3 has to name that identifier
// explicitly.
COM_INTERFACE(ISubAnalogGraph4, IID_ISubAnalogGraph4);

// Forty methods at slots 3 to 42, joined from two lists because they lead to different objects:
// the first 30 to the card's device control, the other 10 to the frequency scan and the extension
// interfaces.
struct IAnalogControl3 : IUnknown {
  // This list has to come first and keep its 30 rows. One row more would push AllFreqScan from
  // slot 33 to 34 and move the whole extension list with it.
  CORVEXA_IANALOGCONTROL_DEVICE_SLOTS(CORVEXA_ANALOG_DECLARE_FORWARD_SLOT)
  CORVEXA_IANALOGCONTROL_EXTENSION_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IAnalogControl3() = default;
};
// Only the third level is bound to the type. The identifiers of the first two levels have no
// struct here.
COM_INTERFACE(IAnalogControl3, IID_IAnalogControl3);

// Separate from IAnalogControl3 with its own identifier, so a host has to query for it and be
// ready for a refusal.
struct IAnalogSpecCtrl : IUnknown {
  CORVEXA_IANALOGSPECCTRL_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IAnalogSpecCtrl() = default;
};
COM_INTERFACE(IAnalogSpecCtrl, IID_IAnalogSpecCtrl);

// IsFMQuickSwitchSupported answers through its pointer; the HRESULT only tells whether the
// question itself could be answered.
struct IAnalogFMQuickPreview : IUnknown {
  CORVEXA_IANALOGFMQUICKPREVIEW_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IAnalogFMQuickPreview() = default;
};
COM_INTERFACE(IAnalogFMQuickPreview, IID_IAnalogFMQuickPreview);

// The four reserved slots are declared with full parameter lists, so an implementation must define
// them with exactly these counts: 1, 11, 2 and 11 values.
struct IAnalogPreviewSetting : IUnknown {
  CORVEXA_IANALOGPREVIEWSETTING_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IAnalogPreviewSetting() = default;
};
COM_INTERFACE(IAnalogPreviewSetting, IID_IAnalogPreviewSetting);

// Kept as an interface of its own because both graph objects answer it; a change to its list
// affects both.
struct I2dTo3dCtrl : IUnknown {
  CORVEXA_I2DTO3DCTRL_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~I2dTo3dCtrl() = default;
};
COM_INTERFACE(I2dTo3dCtrl, IID_I2dTo3dCtrl);

// Offers the rating in two ways: GetVChipRatingLevel reads it on request, and the callback
// delivers it from the decoder.
struct IAtvVChip : IUnknown {
  CORVEXA_IATVVCHIP_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IAtvVChip() = default;
};
COM_INTERFACE(IAtvVChip, IID_IAtvVChip);

// The single method works like QueryInterface: the identifier decides what the untyped pointer
// refers to. The compiler cannot check the match, so riid must belong to the pointer type behind
// ppv.
struct IGraphDeviceAPISetting : IUnknown {
  CORVEXA_IGRAPHDEVICEAPISETTING_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IGraphDeviceAPISetting() = default;
};
COM_INTERFACE(IGraphDeviceAPISetting, IID_IGraphDeviceAPISetting);

// The parameter lists match IDeviceAudioVolume slot by slot, so an implementation can pass the
// values on unchanged. The types are still unrelated, and a pointer to one must not be cast to the
// other.
struct IDeviceVolumeControl : IUnknown {
  CORVEXA_IDEVICEVOLUMECONTROL_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IDeviceVolumeControl() = default;
};
COM_INTERFACE(IDeviceVolumeControl, IID_IDeviceVolumeControl);

// Getter at slot 3 and setter at slot 4, in the same order as ITunerSensitivity on the device
// side.
struct ISensitivityCtrl : IUnknown {
  CORVEXA_ISENSITIVITYCTRL_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~ISensitivityCtrl() = default;
};
COM_INTERFACE(ISensitivityCtrl, IID_ISensitivityCtrl);

// With a count of 2 the valid numbers are 1 and 2, not 0 and 1. GetAudioInputName is given no
// buffer size, so the caller must always provide room for 128 WCHARs.
struct IAudioInputCtrl : IUnknown {
  CORVEXA_IAUDIOINPUTCTRL_SLOTS(CORVEXA_ANALOG_DECLARE_SLOT)
 protected:
  ~IAudioInputCtrl() = default;
};
COM_INTERFACE(IAudioInputCtrl, IID_IAudioInputCtrl);

#undef CORVEXA_ANALOG_DECLARE_SLOT
#undef CORVEXA_ANALOG_DECLARE_FORWARD_SLOT
