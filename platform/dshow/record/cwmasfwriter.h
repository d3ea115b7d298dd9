// CWMAsfWriter: "WM ASF Writer". Configured by a Windows Media profile (a system profile by its
// id, or a profile object), it offers one input per profile stream, encodes what arrives to
// WMV2 video at the profile's size and rate and WMA2 audio at the profile's rate (libavcodec),
// and writes the ASF file named through IFileSinkFilter2 itself. The video input's settings
// ("DeinterlaceMode", "FixedFrameRate") are reached as the platform's are: IServiceProvider,
// then IWMWriterAdvanced2.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"

class CWMAsfWriter;

// How a profile's video stream asks to be encoded: its key-frame spacing (IWMVideoMediaProps)
// and its rate control (the property vault: variable rate by quality, or with a peak).
struct AsfVideoRate {
  LONGLONG maxKeyFrameSpacing = 0;  // 100-ns units; 0: the writer's own
  bool variable = false;
  DWORD quality = 0;  // 0-100 with "_VBRQUALITY"; 0 without
  bool byQuality = false;
  DWORD peakBitrate = 0, peakBufferMs = 0;
};
// Read from a stream configuration; what it does not offer stays at the defaults.
AsfVideoRate ReadVideoRate(IWMStreamConfig* stream);

class CAsfInputPin final : public CBaseInputPin {
 public:
  CAsfInputPin(CWMAsfWriter* pWriter, int index, bool video, const CMediaType& profileType, DWORD bitrate,
               CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;

  bool IsVideo() const { return m_video; }
  const CMediaType& ProfileType() const { return m_profileType; }
  DWORD Bitrate() const { return m_bitrate; }
  const std::u16string& ConnectionName() const { return m_connectionName; }

  DWORD deinterlaceMode = 0;
  BOOL fixedFrameRate = FALSE;
  AsfVideoRate rate;

 private:
  CWMAsfWriter* m_pWriter;
  int m_index;
  bool m_video;
  CMediaType m_profileType;
  DWORD m_bitrate;
  std::u16string m_connectionName;
};

class CWMAsfWriter final : public CBaseFilter,
                           public IConfigAsfWriter,
                           public IFileSinkFilter2,
                           public IServiceProvider,
                           public IWMWriter,
                           public IWMWriterAdvanced2 {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CWMAsfWriter(IUnknown* pUnkOuter, HRESULT* phr);
  ~CWMAsfWriter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  HRESULT Stop() override;

  // IConfigAsfWriter
  HRESULT ConfigureFilterUsingProfileId(DWORD dwProfileId) override;
  HRESULT GetCurrentProfileId(DWORD* pdwProfileId) override;
  HRESULT ConfigureFilterUsingProfileGuid(REFGUID guidProfile) override;
  HRESULT GetCurrentProfileGuid(GUID* pProfileGuid) override;
  HRESULT ConfigureFilterUsingProfile(IWMProfile* pProfile) override;
  HRESULT GetCurrentProfile(IWMProfile** ppProfile) override;
  HRESULT SetIndexMode(BOOL bIndexFile) override;
  HRESULT GetIndexMode(BOOL* pbIndexFile) override;

  // IFileSinkFilter2
  HRESULT SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  HRESULT SetMode(DWORD dwFlags) override;
  HRESULT GetMode(DWORD* pdwFlags) override;

  // IServiceProvider: IWMWriterAdvanced2 (and the writer interfaces) as the service.
  HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppvObject) override;

  // IWMWriter: the inputs and their formats; the rest is the filter's own business.
  HRESULT SetProfileByID(REFGUID guidProfile) override;
  HRESULT SetProfile(IWMProfile* pProfile) override;
  HRESULT SetOutputFilename(const WCHAR* pwszFilename) override;
  HRESULT GetInputCount(DWORD* pcInputs) override;
  HRESULT GetInputProps(DWORD dwInputNum, IWMInputMediaProps** ppInput) override;
  HRESULT SetInputProps(DWORD dwInputNum, IWMInputMediaProps* pInput) override;
  HRESULT GetInputFormatCount(DWORD dwInputNumber, DWORD* pcFormats) override;
  HRESULT GetInputFormat(DWORD dwInputNumber, DWORD dwFormatNumber, IWMInputMediaProps** pProps) override;

  // IWMWriterAdvanced2
  HRESULT GetSinkCount(DWORD* pcSinks) override;
  HRESULT SetLiveSource(BOOL fIsLiveSource) override;
  HRESULT IsRealTime(BOOL* pfRealTime) override;
  HRESULT GetInputSetting(DWORD dwInputNum, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                          WORD* pcbLength) override;
  HRESULT SetInputSetting(DWORD dwInputNum, const WCHAR* pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                          WORD cbLength) override;

 private:
  friend class CAsfInputPin;
  class Output;

  HRESULT ReceiveOn(int index, IMediaSample* sample);
  HRESULT EndOfStreamOn(int index);
  void FinishLocked(bool complete);

  CCritSec m_filterLock;
  std::vector<std::unique_ptr<CAsfInputPin>> m_inputs;
  ComPtr<IWMProfile> m_profile;
  GUID m_profileId{};
  BOOL m_index = TRUE;
  std::u16string m_fileName;
  DWORD m_mode = 0;

  std::mutex m_streamLock;
  std::unique_ptr<Output> m_outputFile;
  std::vector<bool> m_eos;
  bool m_finished = false;
};

CORVEXA_EXPORT_END
