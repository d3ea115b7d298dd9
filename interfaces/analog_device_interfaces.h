// The card's analog device-control interface, as the analog graph object calls it: decoder
// standard, colour controls, tuner channel, country, mode, input type, frequency (kHz), crossbar
// input source, mute and TV audio mode, in slot order. Slots without a known operation keep their place.
#pragma once

#include "platform/com/unknown.h"

// This identifier and the slot order below form one binary contract with the card's object;
// neither may change without the other side.
DEFINE_GUID(IID_IAnalogDeviceControl, 0xEEBF6D10, 0x8EF1, 0x4ACF, 0x9E, 0x5F, 0x4D, 0x95, 0xE0, 0x1D, 0x69, 0x80);

// Input source types of SetInputSource/GetInputSource: the crossbar's physical connector types
// for the video inputs, and FM radio.
inline constexpr LONG kInputSourceTuner = 1;
// The three video values equal DirectShow's connector numbers for tuner, composite and S-Video.
inline constexpr LONG kInputSourceComposite = 2;
inline constexpr LONG kInputSourceSVideo = 3;
// DirectShow's own connector list uses 4 for RGB video, so this value must not be passed to a
// crossbar as a connector type.
inline constexpr LONG kInputSourceFmRadio = 4;

// IUnknown takes slots 0 to 2, so the first method here is slot 3. Calls go by position: a method
// that is moved, inserted or removed shifts the ones after it, and the calls then reach the wrong
// function without a compile error.
struct IAnalogDeviceControl : IUnknown {
  virtual HRESULT SetDecoderTVFormat(LONG standard) = 0;                      // 3
  virtual HRESULT GetDecoderTVFormat(LONG* standard) = 0;                     // 4
  virtual HRESULT GetDecoderAvailableTVFormats(LONG* standards) = 0;          // 5
  virtual HRESULT GetDecoderHLocked(LONG* locked) = 0;                        // 6
  // Colour controls, properties numbered as VideoProcAmpProperty.
  virtual HRESULT GetColorControlRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                                       LONG* flags) = 0;                      // 7
  // Properties follow DirectShow's numbering, where 0 is brightness, 1 contrast, 2 hue and 3
  // saturation.
  virtual HRESULT GetColorControlValues(LONG property, LONG* value, LONG* flags) = 0;  // 8
  virtual HRESULT SetColorControlValues(LONG property, LONG value, LONG flags) = 0;    // 9
  // Holds the place of slot 10. ReservedSlot7 of IAnalogControl3 is mapped to this one; slot 11
  // has no counterpart there.
  virtual HRESULT Reserved10() = 0;                                           // 10
  virtual HRESULT Reserved11() = 0;                                           // 11
  virtual HRESULT SetTunerChannel(LONG channel) = 0;                          // 12
  // Returns two values although the setter takes only one, so both pointers belong to the call.
  virtual HRESULT GetTunerChannel(LONG* channel, LONG* subChannel) = 0;       // 13
  virtual HRESULT GetTunerChannelMinMax(LONG* minimum, LONG* maximum) = 0;    // 14
  virtual HRESULT SetTunerCountryCode(LONG country) = 0;                      // 15
  virtual HRESULT GetTunerCountryCode(LONG* country) = 0;                     // 16
  virtual HRESULT SetTunerMode(LONG mode) = 0;                                // 17
  virtual HRESULT GetTunerMode(LONG* mode) = 0;                               // 18
  virtual HRESULT GetTunerAvailableModes(LONG* modes) = 0;                    // 19
  virtual HRESULT GetTunerAvailableTVFormats(LONG* standards) = 0;            // 20
  virtual HRESULT GetTunerTVFormat(LONG* standard) = 0;                       // 21
  virtual HRESULT SetTunerInputType(LONG index, LONG type) = 0;               // 22
  virtual HRESULT GetTunerInputType(LONG index, LONG* type) = 0;              // 23
  virtual HRESULT GetFrequency(LONG* kHz) = 0;                                // 24
  // The unit is kHz, so 100.5 MHz is passed as 100500.
  virtual HRESULT SetTunerFrequency(LONG kHz) = 0;                            // 25
  virtual HRESULT GetTunerFrequencyMinMax(LONG* minimum, LONG* maximum) = 0;  // 26
  virtual HRESULT SetTunerTVFormat(LONG standard) = 0;                        // 27
  virtual HRESULT GetTunerType(LONG* type) = 0;                               // 28
  virtual HRESULT GetSignalPresent(LONG value, LONG* present) = 0;            // 29
  // A connector is named by its type together with an index among the inputs of that type; this
  // count tells how many share the type.
  virtual HRESULT GetInputSourceCount(LONG inputType, LONG* count) = 0;       // 30
  virtual HRESULT SetInputSource(LONG inputType, LONG index) = 0;             // 31
  virtual HRESULT GetInputSource(LONG* inputType, LONG* index) = 0;           // 32
  // The mute pair is not in the list IAnalogControl3 forwards, which goes from GetInputSource
  // straight to SetTVAudioMode. Slot numbers of the two interfaces therefore cannot be converted
  // by a fixed offset.
  virtual HRESULT SetMute(LONG mute) = 0;                                     // 33
  virtual HRESULT GetMute(LONG* mute) = 0;                                    // 34
  virtual HRESULT SetTVAudioMode(LONG mode) = 0;                              // 35
  virtual HRESULT GetTVAudioMode(LONG* mode) = 0;                             // 36
  virtual HRESULT GetAvailableTVAudioModes(LONG* modes) = 0;                  // 37
  virtual HRESULT GetHardwareSupportedTVAudioModes(LONG* modes) = 0;          // 38

 protected:
  // Protected, so delete through an interface pointer does not compile and Release stays the way
  // to let go. It is not virtual because a virtual destructor would add entries to the slot table.
  ~IAnalogDeviceControl() = default;
};
COM_INTERFACE(IAnalogDeviceControl, IID_IAnalogDeviceControl);

// Differs from IID_IFMScanRange only in the last byte (17 against 18), so the two are easy to mix
// up.
DEFINE_GUID(IID_IFreqScanAPI, 0xAAACEB57, 0x0DBE, 0x4FB6, 0xB7, 0xC2, 0x54, 0xD9, 0x11, 0xBE, 0x42, 0x17);

// The device-API object's frequency scan, as the analog graph object holds it and forwards its one
// slot (three values) to it.
struct IFreqScanAPI : IUnknown {
  // The meaning of the three values is left to the device; keep their number and order.
  virtual HRESULT AllFreqScan(LONG first, LONG second, LONG third) = 0;  // 3

 protected:
  ~IFreqScanAPI() = default;
};
COM_INTERFACE(IFreqScanAPI, IID_IFreqScanAPI);

// The device-API object's extension interfaces, reached by identifier only; the slots before and
// between the ones the analog object calls are not ours to call.
DEFINE_GUID(IID_IFMScanRange, 0xAAACEB57, 0x0DBE, 0x4FB6, 0xB7, 0xC2, 0x54, 0xD9, 0x11, 0xBE, 0x42, 0x18);
struct IFMScanRange : IUnknown {
  // Placeholder that keeps SetFMScanRange at slot 4. Its empty parameter list says nothing about
  // the real one.
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT SetFMScanRange(LONG low, LONG high) = 0;  // 4

 protected:
  ~IFMScanRange() = default;
};
COM_INTERFACE(IFMScanRange, IID_IFMScanRange);

DEFINE_GUID(IID_ITunerExtension, 0x176F1DBD, 0x3ABF, 0x4A37, 0x8B, 0x42, 0x9A, 0x71, 0x78, 0xF8, 0x6F, 0x48);
// The two usable calls are at slots 4 and 6, and the placeholders at 3 and 5 must stay for that to
// hold.
struct ITunerExtension : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT TunerExtCallA(LONG a, LONG b, LONG c, LONG d) = 0;  // 4
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT TunerExtCallB(LONG a) = 0;  // 6

 protected:
  ~ITunerExtension() = default;
};
COM_INTERFACE(ITunerExtension, IID_ITunerExtension);

DEFINE_GUID(IID_IVideoStandardDetection, 0xEDAE36AE, 0xF4D5, 0x432D, 0xA0, 0x8E, 0x64, 0xAB, 0xB5, 0x83, 0x59, 0xBF);
// The calls start right behind IUnknown, so there are no placeholders. GetDetectTVFormat is the
// one method here that returns a value through a pointer.
struct IVideoStandardDetection : IUnknown {
  virtual HRESULT MultiSystemCallA(LONG a) = 0;              // 3
  virtual HRESULT GetDetectTVFormat(LONG* standard) = 0;     // 4
  virtual HRESULT MultiSystemCallB(LONG a) = 0;              // 5
  virtual HRESULT SetMultiSystemAutoManual(LONG value) = 0;  // 6

 protected:
  ~IVideoStandardDetection() = default;
};
COM_INTERFACE(IVideoStandardDetection, IID_IVideoStandardDetection);

DEFINE_GUID(IID_IDeviceExtension, 0x3B24CD67, 0xDE03, 0x46DA, 0x80, 0x8F, 0xF7, 0x7A, 0xCA, 0xE8, 0xE8, 0xEF);
// Three placeholders move the first usable call to slot 6.
struct IDeviceExtension : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT DeviceExtCallA(LONG a, LONG b) = 0;                                      // 6
  // The count and order of the seven values are part of the contract just as the slot number is.
  virtual HRESULT DeviceExtCallB(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g) = 0;  // 7

 protected:
  ~IDeviceExtension() = default;
};
COM_INTERFACE(IDeviceExtension, IID_IDeviceExtension);

DEFINE_GUID(IID_IDeviceAudioVolume, 0x23C68372, 0x09C6, 0x42E3, 0xB6, 0x25, 0xFE, 0x2A, 0x37, 0xDB, 0xAB, 0x24);
// IDeviceVolumeControl in analog_graph_interfaces.h repeats these four parameter lists under
// another identifier, so a change here has to be made there too.
struct IDeviceAudioVolume : IUnknown {
  virtual HRESULT DeviceVolumeCallA(LONG a) = 0;                                  // 3
  virtual HRESULT DeviceVolumeCallB(LONG a, LONG b, LONG c, LONG d, LONG e) = 0;  // 4
  virtual HRESULT DeviceVolumeCallC(LONG a, LONG b) = 0;                          // 5
  virtual HRESULT DeviceVolumeCallD(LONG a, LONG b) = 0;                          // 6

 protected:
  ~IDeviceAudioVolume() = default;
};
COM_INTERFACE(IDeviceAudioVolume, IID_IDeviceAudioVolume);

DEFINE_GUID(IID_ITunerSensitivity, 0xD343DD42, 0x7D62, 0x4E84, 0x8A, 0x20, 0xA6, 0xEF, 0x10, 0x83, 0xC7, 0xA7);
// The getter comes first, at slot 3. ISensitivityCtrl has the same two methods for the host but is
// a separate interface with its own identifier.
struct ITunerSensitivity : IUnknown {
  virtual HRESULT GetSensitivity(LONG* value) = 0;  // 3
  virtual HRESULT SetSensitivity(LONG value) = 0;   // 4

 protected:
  ~ITunerSensitivity() = default;
};
COM_INTERFACE(ITunerSensitivity, IID_ITunerSensitivity);
