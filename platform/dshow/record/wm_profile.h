// The Windows Media profile model: CWMStreamConfig (a stream with its media type, language,
// transport, data unit extensions, the video quality and key-frame spacing, and its property
// vault), CWMProfile (name, description, version, id, storage format and streams) and
// CWMProfileManager, whose system profiles of versions 7, 8 and 9 come from one table. System
// profile streams are WMV2 video and WMA2 audio; custom ones take any codec the ASF writer encodes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/record/wm_interfaces.h"

class CWMStreamConfig final : public ComObject<IWMStreamConfig3, IWMVideoMediaProps, IWMPropertyVault> {
 public:
  explicit CWMStreamConfig(const GUID& type);
  ComPtr<CWMStreamConfig> Clone() const;
  // IWMVideoMediaProps on video streams only.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetStreamType(GUID* pguidStreamType) override;
  HRESULT GetStreamNumber(WORD* pwStreamNum) override;
  HRESULT SetStreamNumber(WORD wStreamNum) override;
  HRESULT GetStreamName(WCHAR* pwszStreamName, WORD* pcchStreamName) override;
  HRESULT SetStreamName(const WCHAR* pwszStreamName) override;
  HRESULT GetConnectionName(WCHAR* pwszInputName, WORD* pcchInputName) override;
  HRESULT SetConnectionName(const WCHAR* pwszInputName) override;
  HRESULT GetBitrate(DWORD* pdwBitrate) override;
  HRESULT SetBitrate(DWORD pdwBitrate) override;
  HRESULT GetBufferWindow(DWORD* pmsBufferWindow) override;
  HRESULT SetBufferWindow(DWORD msBufferWindow) override;

  HRESULT GetTransportType(WMT_TRANSPORT_TYPE* pnTransportType) override;
  HRESULT SetTransportType(WMT_TRANSPORT_TYPE nTransportType) override;
  HRESULT AddDataUnitExtension(GUID guidExtensionSystemID, WORD cbExtensionDataSize, BYTE* pbExtensionSystemInfo,
                               DWORD cbExtensionSystemInfo) override;
  HRESULT GetDataUnitExtensionCount(WORD* pcDataUnitExtensions) override;
  HRESULT GetDataUnitExtension(WORD wDataUnitExtensionNumber, GUID* pguidExtensionSystemID, WORD* pcbExtensionDataSize,
                               BYTE* pbExtensionSystemInfo, DWORD* pcbExtensionSystemInfo) override;
  HRESULT RemoveAllDataUnitExtensions() override;
  HRESULT GetLanguage(WCHAR* pwszLanguageString, WORD* pcchLanguageStringLength) override;
  HRESULT SetLanguage(const WCHAR* pwszLanguageString) override;

  HRESULT GetType(GUID* pguidType) override;
  HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) override;
  HRESULT SetMediaType(WM_MEDIA_TYPE* pType) override;
  // Quality 0 to 100; spacing in 100-ns units, 0 for the writer's own.
  HRESULT GetMaxKeyFrameSpacing(LONGLONG* pllTime) override;
  HRESULT SetMaxKeyFrameSpacing(LONGLONG llTime) override;
  HRESULT GetQuality(DWORD* pdwQuality) override;
  HRESULT SetQuality(DWORD dwQuality) override;

  // The vault keeps properties in the order first set. The rate-control names take their own
  // types only ("_VBRENABLED" a boolean, "_VBRQUALITY", "_RMAX", "_BMAX" 32-bit values).
  HRESULT GetPropertyCount(DWORD* pdwCount) override;
  HRESULT GetPropertyByName(const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) override;
  HRESULT SetProperty(const WCHAR* pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) override;
  HRESULT GetPropertyByIndex(DWORD dwIndex, WCHAR* pszName, DWORD* pdwNameLen, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                             DWORD* pdwSize) override;
  HRESULT CopyPropertiesFrom(IWMPropertyVault* pIWMPropertyVault) override;
  HRESULT Clear() override;

  const CMediaType& MediaType() const { return m_type; }
  DWORD Bitrate() const { return m_bitrate; }

  // Hands out a media type in the model's way: the record, then its format block.
  static HRESULT CopyOut(const CMediaType& type, WM_MEDIA_TYPE* pType, DWORD* pcbType);

 private:
  struct Property {
    std::u16string name;
    WMT_ATTR_DATATYPE type;
    std::vector<BYTE> value;
  };
  struct Extension {
    GUID system;
    WORD dataSize;
    std::vector<BYTE> info;
  };

  GUID m_streamType;
  WORD m_number = 0;
  std::u16string m_name, m_connection, m_language;
  DWORD m_bitrate = 0, m_bufferWindow = 3000;
  CMediaType m_type;
  WMT_TRANSPORT_TYPE m_transport = WMT_Transport_Type_Unreliable;
  std::vector<Extension> m_extensions;
  LONGLONG m_maxKeyFrameSpacing = 0;
  DWORD m_quality = 0;
  std::vector<Property> m_vault;
};

class CWMProfile final : public ComObject<IWMProfile3> {
 public:
  CWMProfile(WMT_VERSION version, const GUID& id);

  HRESULT GetVersion(WMT_VERSION* pdwVersion) override;
  HRESULT GetName(WCHAR* pwszName, DWORD* pcchName) override;
  HRESULT SetName(const WCHAR* pwszName) override;
  HRESULT GetDescription(WCHAR* pwszDescription, DWORD* pcchDescription) override;
  HRESULT SetDescription(const WCHAR* pwszDescription) override;
  HRESULT GetStreamCount(DWORD* pcStreams) override;
  HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) override;
  HRESULT GetStreamByNumber(WORD wStreamNum, IWMStreamConfig** ppConfig) override;
  HRESULT RemoveStream(IWMStreamConfig* pConfig) override;
  HRESULT RemoveStreamByNumber(WORD wStreamNum) override;
  HRESULT AddStream(IWMStreamConfig* pConfig) override;
  HRESULT ReconfigStream(IWMStreamConfig* pConfig) override;
  HRESULT CreateNewStream(REFGUID guidStreamType, IWMStreamConfig** ppConfig) override;
  HRESULT GetProfileID(GUID* pguidID) override;

  HRESULT GetStorageFormat(WMT_STORAGE_FORMAT* pnStorageFormat) override;
  HRESULT SetStorageFormat(WMT_STORAGE_FORMAT nStorageFormat) override;
  // No bandwidth sharing or stream prioritization objects are made here: the lists stay empty.
  HRESULT GetBandwidthSharingCount(DWORD* pcBS) override;
  HRESULT GetBandwidthSharing(DWORD dwBSIndex, IWMBandwidthSharing** ppBS) override;
  HRESULT RemoveBandwidthSharing(IWMBandwidthSharing* pBS) override;
  HRESULT AddBandwidthSharing(IWMBandwidthSharing* pBS) override;
  HRESULT CreateNewBandwidthSharing(IWMBandwidthSharing** ppBS) override;
  HRESULT GetStreamPrioritization(IWMStreamPrioritization** ppSP) override;
  HRESULT SetStreamPrioritization(IWMStreamPrioritization* pSP) override;
  HRESULT RemoveStreamPrioritization() override;
  HRESULT CreateNewStreamPrioritization(IWMStreamPrioritization** ppSP) override;
  // Packets of the writer's size (3200 bytes) that the streams' bit rates fill in that time.
  HRESULT GetExpectedPacketCount(uint64_t msDuration, uint64_t* pcPackets) override;

 private:
  WMT_VERSION m_version;
  WMT_STORAGE_FORMAT m_storage = WMT_Storage_Format_V1;
  GUID m_id;
  std::u16string m_name, m_description;
  std::vector<ComPtr<CWMStreamConfig>> m_streams;
};

class CWMProfileManager final : public ComObject<IWMProfileManager2, IWMCodecInfo3> {
 public:
  HRESULT CreateEmptyProfile(WMT_VERSION dwVersion, IWMProfile** ppProfile) override;
  HRESULT LoadProfileByID(REFGUID guidProfile, IWMProfile** ppProfile) override;
  HRESULT LoadProfileByData(const WCHAR* pwszProfile, IWMProfile** ppProfile) override;
  HRESULT SaveProfile(IWMProfile* pIWMProfile, WCHAR* pwszProfile, DWORD* pdwLength) override;
  HRESULT GetSystemProfileCount(DWORD* pcProfiles) override;
  HRESULT LoadSystemProfile(DWORD dwProfileIndex, IWMProfile** ppProfile) override;
  HRESULT GetSystemProfileVersion(WMT_VERSION* pdwVersion) override;
  HRESULT SetSystemProfileVersion(WMT_VERSION dwVersion) override;

  // The codecs the ASF writer encodes: video WMV1, MPEG-4, MPEG-4 V2, V3 and "Windows Media
  // Video 8" (WMV2, index 4), audio "Windows Media Audio V2" (index 0) and V1, with their
  // constant-rate formats; with VBR enumeration on, no format. Codec property "_ISVBRSUPPORTED"
  // (false for all); format properties "_VBRENABLED" and "_PASSESUSED".
  HRESULT GetCodecInfoCount(REFGUID guidType, DWORD* pcCodecs) override;
  HRESULT GetCodecFormatCount(REFGUID guidType, DWORD dwCodecIndex, DWORD* pcFormat) override;
  HRESULT GetCodecFormat(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                         IWMStreamConfig** ppIStreamConfig) override;
  HRESULT GetCodecName(REFGUID guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) override;
  HRESULT GetCodecFormatDesc(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                             IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc, DWORD* pcchDesc) override;
  HRESULT GetCodecFormatProp(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex, const WCHAR* pszName,
                             WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) override;
  HRESULT GetCodecProp(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType,
                       BYTE* pValue, DWORD* pdwSize) override;
  HRESULT SetCodecEnumerationSetting(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName,
                                     WMT_ATTR_DATATYPE Type, const BYTE* pValue, DWORD dwSize) override;
  HRESULT GetCodecEnumerationSetting(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName,
                                     WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) override;

 private:
  WMT_VERSION m_version = WMT_VER_8_0;
  BOOL m_vbr[2] = {FALSE, FALSE};  // video, audio
  DWORD m_passes[2] = {1, 1};
};

CORVEXA_EXPORT_END
