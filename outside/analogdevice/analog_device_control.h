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

#include <atomic>
#include <condition_variable>
#include <mutex>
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

// Picture carriers of the tuner bands the cards cover, in kHz; FM broadcasting.
inline constexpr LONG kAnalogTvLowKHz = 44000, kAnalogTvHighKHz = 958000;
inline constexpr LONG kAnalogFmLowKHz = 87500, kAnalogFmHighKHz = 108000;

class CAnalogDeviceControl : public ComObject<IDeviceAPI, IAnalogDeviceControl, IFreqScanAPI, IFMScanRange> {
 public:
  // `outer`: the card's device-API object, which answers the analog interfaces through this one.
  explicit CAnalogDeviceControl(IUnknown* outer = nullptr);
  ~CAnalogDeviceControl() override;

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

  // The band sweep (band_sweep.cpp). AllFreqScan(token, 1, 0) sweeps the tuner's band (TV, or FM
  // within SetFMScanRange's limits when the tuner is in radio mode) on the caller's thread and
  // reports through the call token (platform/win32/call_token.h): 1001 at the start, 1002 with the
  // percentage done, 1003 with each carrier's frequency in kHz (FM: and 1 stereo, 0 mono); it
  // returns when the band is done (S_OK) or stopped (S_FALSE). AllFreqScan(0, 0, 0) stops it.
  HRESULT AllFreqScan(LONG token, LONG start, LONG) override;
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT SetFMScanRange(LONG low, LONG high) override;

 private:
  // Tunes kHz and reads the strength once the tuner has settled (-1: could not tune).
  LONG Measure(LONG kHz);
  // The strongest point within a step of `around`, in fine steps (the first of equals).
  LONG Refine(LONG around, LONG step, LONG fine);
  // Asks a running sweep to stop and waits until it has.
  void StopSweep();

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

  LONG fmLowKHz_;
  LONG fmHighKHz_;
  std::atomic<bool> stopSweep_{false};
  std::mutex sweepMutex_;
  std::condition_variable sweepDone_;
  bool sweeping_ = false;
};

CORVEXA_EXPORT_END
