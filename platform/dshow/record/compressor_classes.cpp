/*
 * Makes the compressors available to the rest of the program, by category and by name.
 * RegisterCompressorClasses registers the class factories, the LAME filter entry and one list
 * function for each category. A list function only fills in DeviceEntry records; a filter is built
 * when an entry's create callback runs. That callback passes the new filter through Hand, which
 * gives the caller the interface it asked for.
 */
#include "platform/dshow/record/compressor_classes.h"

#include <iterator>
#include <mutex>

#include "platform/com/combase.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/record/caudiocompressor.h"
#include "platform/dshow/record/compressor_interfaces.h"
#include "platform/dshow/record/cvideocompressor.h"

namespace {

using Kind = CAudioCompressor::Kind;

constexpr Kind kAudioKinds[] = {Kind::Pcm,    Kind::ImaAdpcm, Kind::MsAdpcm, Kind::ALaw,
                                Kind::MuLaw,  Kind::Gsm610,   Kind::Wma2,    Kind::Mp3};

const CFactoryTemplate kTemplates[] = {
    {kACMWrapperName, &CLSID_ACMWrapper, CAudioCompressor::CreateACMWrapper, nullptr, nullptr},
    {kLameAudioEncoderName, &CLSID_LameAudioEncoder, CAudioCompressor::CreateLameEncoder, nullptr, nullptr},
};

const AMOVIESETUP_FILTER kLameSetup = {&CLSID_LameAudioEncoder, kLameAudioEncoderName, 0x00200000, 0, nullptr};

// Holds a reference across the query, so a failed query, or a constructor that reported failure,
// ends with the release destroying the filter. On success the reference taken by the query keeps
// it alive for the caller.
HRESULT Hand(CUnknown* object, HRESULT hr, REFIID riid, void** ppv) {
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  object->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

std::vector<DeviceEntry> AudioCompressors() {
  std::vector<DeviceEntry> out;
  for (Kind kind : kAudioKinds) {
    DeviceEntry entry;
    entry.friendlyName = CAudioCompressor::CategoryName(kind);
    entry.devicePath = u"acm:" + entry.friendlyName;
    // The kind is captured by value because the callback outlives the loop variable.
    entry.create = [kind](REFIID riid, void** ppv) -> HRESULT {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      HRESULT hr = S_OK;
      CUnknown* filter = CAudioCompressor::Create(kind, CLSID_CorvexaAudioCompressor, nullptr, &hr);
      return Hand(filter, hr, riid, ppv);
    };
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<DeviceEntry> VideoCompressors() {
  DeviceEntry entry;
  entry.friendlyName = kMpeg4VideoCompressorName;
  entry.devicePath = u"vfw:XVID";
  entry.create = [](REFIID riid, void** ppv) -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = S_OK;
    CUnknown* filter = CVideoCompressor::CreateInstance(nullptr, &hr);
    return Hand(filter, hr, riid, ppv);
  };
  std::vector<DeviceEntry> out;
  out.push_back(std::move(entry));
  return out;
}

}  // namespace

HRESULT RegisterCompressorClasses() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    // Keeps the first failure while the later steps still run. The result is static, so later
    // calls return that same outcome and nothing is retried.
    auto keep = [](HRESULT hr) {
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    };
    keep(RegisterInProcessClasses(kTemplates, static_cast<int>(std::size(kTemplates))));
    // By name: hosts find the LAME encoder among the registered filters.
    keep(AMovieSetupRegisterFilter(&kLameSetup, true));
    keep(RegisterDeviceEnumClassObject());
    RegisterDeviceSource(CLSID_AudioCompressorCategory, AudioCompressors);
    RegisterDeviceSource(CLSID_VideoCompressorCategory, VideoCompressors);
  });
  return result;
}
