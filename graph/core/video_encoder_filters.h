// CVideoEncoderFilters: the system's video compressors by friendly name, and the one chosen by
// name or position, created as a filter for the AVI chains.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "graph/core/compressor_list.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"

class CVideoEncoderFilters {
 public:
  static constexpr size_t kNameUnits = 128;  // terminating zero included
  using NameRecord = std::array<WCHAR, kNameUnits>;

  CVideoEncoderFilters();
  virtual ~CVideoEncoderFilters();
  CVideoEncoderFilters(const CVideoEncoderFilters&) = delete;
  CVideoEncoderFilters& operator=(const CVideoEncoderFilters&) = delete;

  int GetEncoderCount() const { return m_list.Count(); }
  HRESULT GetEncoderNames(std::vector<std::string>* names) const;
  HRESULT GetEncoderNameRecords(std::vector<NameRecord>* records) const;
  HRESULT SelectEncoder(LPCWSTR name);
  HRESULT SelectEncoderA(const char* name);
  // Position counts from 1 over every enumerated compressor.
  HRESULT SelectEncoderByIndex(int position);
  ComPtr<IBaseFilter> GetFilter() const { return m_filter; }
  const std::u16string& GetEncoderName() const { return m_name; }
  BOOL IsNull() const { return m_filter ? FALSE : TRUE; }
  void ClearSelection();
  void ReleaseEncoder() { ClearSelection(); }

 private:
  CompressorList m_list;
  ComPtr<IBaseFilter> m_filter;
  std::u16string m_name;
};
