// CAudioDevice: the system's audio capture devices (the maker's own left out of the list), the
// one bound by name or position, and its capture pin's format; and the pin functions the audio
// encoder list shares: capability listing and format set-up.
#pragma once

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/media_types.h"

struct AudioFormatRecord {
  DWORD sampleRate;
  WORD bitsPerSample;
  WORD channels;
};

class CAudioDevice {
 public:
  static constexpr size_t kNameUnits = 128;  // terminating zero included

  CAudioDevice();
  virtual ~CAudioDevice();

  int GetDeviceCount() const { return static_cast<int>(m_deviceNames.size()); }
  int GetDeviceNames(std::vector<std::u16string>* names) const;
  HRESULT SelectDevice(LPCWSTR name);
  HRESULT SelectDeviceA(const char* name);
  // Position counts from 1 over the listed devices.
  HRESULT SelectDeviceByIndex(int position);
  void ReleaseDevice();
  HRESULT GetFilter(IBaseFilter** filter) const;
  const std::u16string& GetDeviceName() const { return m_name; }
  BOOL IsNull() const { return m_pFilter ? FALSE : TRUE; }
  HRESULT GetAudioCapsList(std::vector<AudioFormatRecord>* list);
  HRESULT GetAudioFormatList(std::vector<WAVEFORMATEX>* list);
  HRESULT SetAudioFormat(DWORD sampleRate, WORD bitsPerSample, WORD channels);

 private:
  ComPtr<IBaseFilter> m_pFilter;
  std::u16string m_name;
  std::vector<std::u16string> m_deviceNames;
};

// True when the name holds the maker's name in any letter case (ASCII letters folded).
bool IsMakerDeviceName(std::u16string_view name);

HRESULT GetAudioCapturePin(IBaseFilter* filter, IPin** pin);
HRESULT ListAudioCaps(IPin* pin, std::vector<AudioFormatRecord>* list);
HRESULT ListAudioFormats(IPin* pin, std::vector<WAVEFORMATEX>* list);
HRESULT SetAudioPinFormat(IPin* pin, DWORD sampleRate, WORD bitsPerSample, WORD channels);
// With a byte rate, a type matches by its byte rate alone.
HRESULT SetAudioPinFormatEx(IPin* pin, WORD channels, DWORD sampleRate, DWORD byteRate, WORD bitsPerSample);
