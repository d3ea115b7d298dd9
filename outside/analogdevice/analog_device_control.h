// CAnalogDeviceControl: the analog half of the card's device-API object. HWInitEx (analog form:
// path, capture, crossbar, TV audio, tuner) hands it the card's filters; IAnalogDeviceControl's
// methods then drive them: the decoder through IAMAnalogVideoDecoder, channel, country, mode and
// input type through IAMTVTuner, frequency and tuner standard through the tuner's property set,
// the input source through IAMCrossbar, the sound through IAMTVAudio, the colour controls through
// the capture filter's IAMVideoProcAmp (kept here when it has none), the mute as the card's own
// switch. Before HWInitEx every method answers E_UNEXPECTED.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "interfaces/analog_device_interfaces.h"
#include "interfaces/device_api_interfaces.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/videoprocamp.h"

DEFINE_GUID(CLSID_AnalogDeviceAPI, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x10);

class CAnalogDeviceControl : public ComObject<IDeviceAPI, IAnalogDeviceControl, IFreqScanAPI> {
 public:
  // `outer`: the card's device-API object, which answers the analog interfaces through this one.
  explicit CAnalogDeviceControl(IUnknown* outer = nullptr) : ComObject(outer) {}

  HRESULT HWInit(const char* devicePath) override;
  HRESULT HWInitEx(const char* devicePath, IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                   IUnknown* unused) override;
  HRESULT HWUnInit() override;

  HRESULT SetDecoderTVFormat(LONG standard) override;
  HRESULT GetDecoderTVFormat(LONG* standard) override;
  HRESULT GetDecoderAvailableTVFormats(LONG* standards) override;
  HRESULT GetDecoderHLocked(LONG* locked) override;
  HRESULT GetColorControlRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                               LONG* flags) override;
  HRESULT GetColorControlValues(LONG property, LONG* value, LONG* flags) override;
  HRESULT SetColorControlValues(LONG property, LONG value, LONG flags) override;
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT SetTunerChannel(LONG channel) override;
  HRESULT GetTunerChannel(LONG* channel, LONG* subChannel) override;
  HRESULT GetTunerChannelMinMax(LONG* minimum, LONG* maximum) override;
  HRESULT SetTunerCountryCode(LONG country) override;
  HRESULT GetTunerCountryCode(LONG* country) override;
  HRESULT SetTunerMode(LONG mode) override;
  HRESULT GetTunerMode(LONG* mode) override;
  HRESULT GetTunerAvailableModes(LONG* modes) override;
  HRESULT GetTunerAvailableTVFormats(LONG* standards) override;
  HRESULT GetTunerTVFormat(LONG* standard) override;
  HRESULT SetTunerInputType(LONG index, LONG type) override;
  HRESULT GetTunerInputType(LONG index, LONG* type) override;
  HRESULT GetFrequency(LONG* kHz) override;
  HRESULT SetTunerFrequency(LONG kHz) override;
  HRESULT GetTunerFrequencyMinMax(LONG* minimum, LONG* maximum) override;
  HRESULT SetTunerTVFormat(LONG standard) override;
  HRESULT GetTunerType(LONG* type) override;
  HRESULT GetSignalPresent(LONG value, LONG* present) override;
  HRESULT GetInputSourceCount(LONG inputType, LONG* count) override;
  HRESULT SetInputSource(LONG inputType, LONG index) override;
  HRESULT GetInputSource(LONG* inputType, LONG* index) override;
  HRESULT SetMute(LONG mute) override;
  HRESULT GetMute(LONG* mute) override;
  HRESULT SetTVAudioMode(LONG mode) override;
  HRESULT GetTVAudioMode(LONG* mode) override;
  HRESULT GetAvailableTVAudioModes(LONG* modes) override;
  HRESULT GetHardwareSupportedTVAudioModes(LONG* modes) override;

  // The card's channels are found through the tuner's channel list; a whole-band scan of its own
  // is not offered.
  HRESULT AllFreqScan(LONG, LONG, LONG) override { return E_NOTIMPL; }

 private:
  // The crossbar's video inputs of one physical type, in pin order.
  std::vector<LONG> VideoInputsOf(LONG physicalType);

  // A card whose capture filter has no picture amplifier keeps its colour values here.
  struct ColourValue {
    LONG value;
    LONG flags;
  };
  static constexpr int kColourProperties = 10;
  void ResetColours();

  ComPtr<IAMAnalogVideoDecoder> decoder_;
  ComPtr<IAMVideoProcAmp> procAmp_;
  ColourValue colours_[kColourProperties]{};
  LONG mute_ = 0;
  ComPtr<IAMCrossbar> crossbar_;
  ComPtr<IAMTVAudio> audio_;
  ComPtr<IAMTVTuner> tuner_;
  ComPtr<IKsPropertySet> tunerProperties_;
};

CORVEXA_EXPORT_END
