// The virtual analog card's control filters, which carry no samples but wire like the card's:
// CTVTunerFilter ("Analog Video" and "Analog Audio" out; IAMTVTuner), CTVAudioFilter
// ("TVAudio In" to "TVAudio Out"; IAMTVAudio) and CCrossbarFilter (video tuner, composite and
// S-Video in, audio tuner and line in; video and audio decoder out; IAMCrossbar). All three
// change the card state the capture filter reads.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>
#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/rds_source.h"
#include "platform/analog/virtual_analog_card.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"

DEFINE_GUID(CLSID_CorvexaTVTuner, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x02);
DEFINE_GUID(CLSID_CorvexaTVAudio, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x03);
DEFINE_GUID(CLSID_CorvexaCrossbar, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x04);

// A pin of analog signal (MEDIATYPE_AnalogVideo or MEDIATYPE_AnalogAudio), either direction.
struct AnalogPinDescription {
  const char16_t* name;
  GUID majorType;
  LONG physicalType;
};

class CAnalogSignalOutputPin : public CBaseOutputPin {
 public:
  CAnalogSignalOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const AnalogPinDescription& pin);
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

 private:
  GUID majorType_;
};

// A filter of analog pins (the virtual card's and the V4L2 cards' control filters).
class CAnalogControlFilter : public CBaseFilter {
 public:
  CAnalogControlFilter(const char* name, REFCLSID clsid, const std::vector<AnalogPinDescription>& inputs,
                       const std::vector<AnalogPinDescription>& outputs, HRESULT* phr);
  ~CAnalogControlFilter() override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

 protected:
  CCritSec lock_;
  std::vector<std::unique_ptr<CBasePin>> inputs_, outputs_;
  std::vector<AnalogPinDescription> inputSpecs_, outputSpecs_;
};

// A control filter over the virtual card's state.
class CVirtualCardControlFilter : public CAnalogControlFilter {
 public:
  CVirtualCardControlFilter(const char* name, REFCLSID clsid, std::shared_ptr<VirtualAnalogCard> card,
                            const std::vector<AnalogPinDescription>& inputs,
                            const std::vector<AnalogPinDescription>& outputs, HRESULT* phr)
      : CAnalogControlFilter(name, clsid, inputs, outputs, phr), card_(std::move(card)) {}

 protected:
  std::shared_ptr<VirtualAnalogCard> card_;
};

// A TV tuner of either card: "Analog Video" and "Analog Audio" out, IAMTVTuner with one input
// connection, and IKsPropertySet for the tuner property set (frequency in Hz, standard), which
// reads and writes through the hooks below.
class CAnalogTunerFilter : public CAnalogControlFilter, public IAMTVTuner, public IKsPropertySet {
 public:
  CAnalogTunerFilter(const char* name, REFCLSID clsid, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT put_TuningSpace(LONG space) override;
  HRESULT get_TuningSpace(LONG* space) override;
  HRESULT Logon(HANDLE) override { return S_OK; }
  HRESULT Logout() override { return S_OK; }
  HRESULT RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
  HRESULT UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
  HRESULT StoreAutoTune() override { return S_OK; }
  HRESULT get_NumInputConnections(LONG* count) override;
  HRESULT put_ConnectInput(LONG index) override;
  HRESULT get_ConnectInput(LONG* index) override;

  HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength) override;
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

 protected:
  virtual HRESULT PutTunerFrequencyKHz(uint32_t kHz) = 0;
  virtual HRESULT PutTunerStandard(LONG standard) = 0;
  // Fills the frequency record's frequency (Hz), channel and country.
  virtual HRESULT GetTunerFrequency(KSPROPERTY_TUNER_FREQUENCY_S* value) = 0;
  virtual LONG TunerStandard() = 0;
  // The tuner's status (frequency in Hz, strength 0-100, busy while settling); a tuner that cannot
  // tell answers E_PROP_ID_UNSUPPORTED.
  virtual HRESULT GetTunerStatus(KSPROPERTY_TUNER_STATUS_S*) { return E_PROP_ID_UNSUPPORTED; }

 private:
  LONG tuningSpace_ = 0;
};

// A crossbar of either card: its video inputs, then "Audio Tuner In" and "Audio Line In"; video
// and audio decoder out. A video input's sound is the tuner's for the tuner, line in otherwise.
class CAnalogCrossbarFilter : public CAnalogControlFilter, public IAMCrossbar {
 public:
  CAnalogCrossbarFilter(const char* name, REFCLSID clsid, const std::vector<AnalogPinDescription>& inputs, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT get_PinCounts(LONG* outputs, LONG* inputs) override;
  HRESULT CanRoute(LONG output, LONG input) override;
  HRESULT Route(LONG output, LONG input) override;
  HRESULT get_IsRoutedTo(LONG output, LONG* input) override;
  HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* physicalType) override;

 protected:
  // The card's own video input: switched under the filter's lock.
  virtual HRESULT RouteVideo(LONG input) = 0;
  virtual LONG VideoInput() = 0;
  LONG RelatedAudio(LONG videoInput) const;

  const LONG videoInputs_;
  LONG audioRoute_;  // the tuner's sound until routed
};

class CTVTunerFilter : public CAnalogTunerFilter, public ICorvexaRdsSource {
 public:
  CTVTunerFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // RDS of the FM station tuned: the groups its encoder has sent since it was heard.
  HRESULT RdsSupported(BOOL* supported) override;
  HRESULT RdsAvailable(BOOL* available) override;
  HRESULT ReadRdsGroups(RdsGroup* groups, ULONG capacity, ULONG* count) override;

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
  HRESULT GetTunerStatus(KSPROPERTY_TUNER_STATUS_S* value) override;

 private:
  std::shared_ptr<VirtualAnalogCard> card_;
  // Where the RDS reader stands: the station's start tick and the groups read since.
  std::mutex rdsLock_;
  const RdsEncoder* rdsStation_ = nullptr;
  uint64_t rdsSinceMs_ = 0;
  uint64_t rdsRead_ = 0;
};

class CTVAudioFilter : public CVirtualCardControlFilter, public IAMTVAudio {
 public:
  CTVAudioFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetHardwareSupportedTVAudioModes(LONG* modes) override;
  HRESULT GetAvailableTVAudioModes(LONG* modes) override;
  HRESULT get_TVAudioMode(LONG* mode) override;
  HRESULT put_TVAudioMode(LONG mode) override;
  HRESULT RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
  HRESULT UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
};

// Video tuner, composite and two S-Video in.
class CCrossbarFilter : public CAnalogCrossbarFilter {
 public:
  CCrossbarFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr);

 protected:
  HRESULT RouteVideo(LONG input) override;
  LONG VideoInput() override;

 private:
  std::shared_ptr<VirtualAnalogCard> card_;
};

// The four filters the graph broker hands over for one card.
struct AnalogCardFilters {
  ComPtr<IBaseFilter> capture, crossbar, tvAudio, tvTuner;
};
AnalogCardFilters CreateAnalogCardFilters(std::shared_ptr<VirtualAnalogCard> card);

CORVEXA_EXPORT_END
