// CAudioEncoderFilters: the system's audio compressors, the one a recording format names, and the
// output formats of its first output pin (through the audio device's pin functions).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "graph/core/audio_device.h"
#include "graph/core/compressor_list.h"

class CAudioEncoderFilters {
 public:
  static constexpr size_t kNameUnits = 128;  // terminating zero included
  using NameRecord = std::array<WCHAR, kNameUnits>;

  CAudioEncoderFilters();
  virtual ~CAudioEncoderFilters();

  int GetEncoderCount() const { return m_list.Count(); }
  int GetEncoderNames(std::vector<std::u16string>* names) const;
  int GetEncoderNameRecords(std::vector<NameRecord>* records) const;
  HRESULT SelectEncoder(LPCWSTR name);
  HRESULT SelectEncoderA(const char* name);
  // Position counts from 1; every enumerated compressor counts.
  HRESULT SelectEncoderByIndex(int position);
  void ClearSelection();
  // The analog graph calls it when it lets go of its audio filters; the bound compressor stays
  // until the next selection, ClearSelection or the object's end.
  void ReleaseEncoder() {}
  HRESULT GetFilter(IBaseFilter** filter) const;
  const std::u16string& GetEncoderName() const { return m_name; }
  BOOL IsNull() const { return m_pFilter ? FALSE : TRUE; }
  HRESULT GetOutputCapsList(std::vector<AudioFormatRecord>* list);
  HRESULT GetOutputFormatList(std::vector<WAVEFORMATEX>* list);
  HRESULT SetOutputFormat(DWORD sampleRate, WORD bitsPerSample, WORD channels);
  HRESULT SetOutputFormatEx(DWORD sampleRate, WORD bitsPerSample, WORD channels, DWORD byteRate);

 private:
  HRESULT FirstOutputPin(IPin** pin);

  CompressorList m_list;
  ComPtr<IBaseFilter> m_pFilter;
  std::u16string m_name;
};
