// A video4linux card's control filters, over the device objects its capture filter shares:
// CV4l2TVTunerFilter (IAMTVTuner and the tuner property set; FM through the card's radio node),
// CV4l2CrossbarFilter (IAMCrossbar: a video input pin per V4L2 input by connector type, the
// tuner's sound and line in; video and audio decoder out) and CV4l2TVAudioFilter (IAMTVAudio on
// the tuner's sound modes). RegisterV4l2Devices lists them with the capture filters.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>
#include <string>

#include "platform/analog/canalogcontrols.h"
#include "platform/analog/rds_source.h"
#include "platform/analog/v4l2_device.h"

DEFINE_GUID(CLSID_CorvexaV4l2TVTuner, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x07);
DEFINE_GUID(CLSID_CorvexaV4l2TVAudio, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x08);
DEFINE_GUID(CLSID_CorvexaV4l2Crossbar, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x09);

// What one card's control filters share: its video node, its radio node (null without one) and
// whether the tuner is in FM mode.
struct V4l2Card {
  std::shared_ptr<V4l2Device> video, radio;
  std::atomic<bool> fm{false};
  // The node the tuner drives now, opened.
  HRESULT Tuner(V4l2Device** device);
};
// One per video node in this process, as for the devices.
std::shared_ptr<V4l2Card> SharedV4l2Card(const std::string& videoNode, const std::string& radioNode);

// Picture carrier of a channel of the North American plans (countries 1, 2 and 52): broadcast
// 2-69, cable 1-125; 0 for a channel the plan lacks.
uint32_t NorthAmericanChannelKHz(LONG channel, bool cable);

class CV4l2TVTunerFilter : public CAnalogTunerFilter, public ICorvexaRdsSource {
 public:
  CV4l2TVTunerFilter(std::shared_ptr<V4l2Card> card, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // RDS from the radio node (a driver with V4L2_CAP_RDS_CAPTURE): its 3-byte blocks assembled
  // into groups, those with an uncorrectable block dropped; a retune starts the assembly over.
  HRESULT RdsSupported(BOOL* supported) override;
  HRESULT RdsAvailable(BOOL* available) override;
  HRESULT ReadRdsGroups(RdsGroup* groups, ULONG capacity, ULONG* count) override;

  // In FM mode the channel is the frequency in Hz.
  HRESULT put_Channel(LONG channel, LONG videoSub, LONG audioSub) override;
  HRESULT get_Channel(LONG* channel, LONG* videoSub, LONG* audioSub) override;
  HRESULT ChannelMinMax(LONG* minimum, LONG* maximum) override;
  HRESULT put_CountryCode(LONG country) override;
  HRESULT get_CountryCode(LONG* country) override;
  HRESULT SignalPresent(LONG* strength) override;
  HRESULT put_Mode(AMTunerModeType mode) override;
  HRESULT get_Mode(AMTunerModeType* mode) override;
  HRESULT GetAvailableModes(LONG* modes) override;
  HRESULT get_AvailableTVFormats(LONG* standards) override;
  HRESULT get_TVFormat(LONG* standard) override;
  HRESULT AutoTune(LONG channel, LONG* found) override;
  HRESULT put_InputType(LONG index, TunerInputType type) override;
  HRESULT get_InputType(LONG index, TunerInputType* type) override;
  HRESULT get_VideoFrequency(LONG* hz) override;
  HRESULT get_AudioFrequency(LONG* hz) override;

 protected:
  HRESULT PutTunerFrequencyKHz(uint32_t kHz) override;
  HRESULT PutTunerStandard(LONG standard) override;
  HRESULT GetTunerFrequency(KSPROPERTY_TUNER_FREQUENCY_S* value) override;
  LONG TunerStandard() override;

 private:
  HRESULT FrequencyKHz(uint32_t* kHz);

  std::shared_ptr<V4l2Card> card_;
  LONG channel_ = 0, country_ = 1;
  TunerInputType inputType_ = TunerInputCable;
  std::mutex rdsLock_;
  RdsBlockAssembler rds_;
  std::vector<RdsGroup> rdsWaiting_;  // assembled, not yet read
  uint32_t rdsFrequencyKHz_ = 0;
};

class CV4l2TVAudioFilter : public CAnalogControlFilter, public IAMTVAudio {
 public:
  CV4l2TVAudioFilter(std::shared_ptr<V4l2Card> card, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetHardwareSupportedTVAudioModes(LONG* modes) override;
  HRESULT GetAvailableTVAudioModes(LONG* modes) override;
  HRESULT get_TVAudioMode(LONG* mode) override;
  HRESULT put_TVAudioMode(LONG mode) override;
  HRESULT RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
  HRESULT UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }

 private:
  HRESULT State(V4l2TunerState* state);
  std::shared_ptr<V4l2Card> card_;
};

// Inputs: the card's V4L2 inputs in their order, then "Audio Tuner In" and "Audio Line In".
class CV4l2CrossbarFilter : public CAnalogCrossbarFilter {
 public:
  CV4l2CrossbarFilter(std::shared_ptr<V4l2Card> card, const std::vector<AnalogPinDescription>& inputs, HRESULT* phr);

 protected:
  HRESULT RouteVideo(LONG input) override;
  LONG VideoInput() override;

 private:
  std::shared_ptr<V4l2Card> card_;
};

// The control filters of the card on this video node; null when the node does not open.
struct V4l2CardFilters {
  ComPtr<IBaseFilter> crossbar, tvAudio, tvTuner;
};
V4l2CardFilters CreateV4l2CardFilters(const std::string& videoNode, const std::string& radioNode);

// Once per process: each enumeration asks udev afresh. Capture filters in the video input
// category; crossbars in the crossbar category; tuners and TV audio, for cards with a tuner, in
// theirs. All of one card share one device path but for the category.
void RegisterV4l2Devices();

CORVEXA_EXPORT_END
