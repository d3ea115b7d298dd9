// The Windows Media profile model and the WM ASF Writer's interfaces: profiles and their
// streams with media types, the profile manager with the system profiles of versions 7, 8 and 9,
// IConfigAsfWriter, and the writer's advanced interface reached through IServiceProvider.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

DS_GUID(CLSID_WMAsfWriter, 0x7C23220E, 0x55BB, 0x11D3, 0x8B, 0x16, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D);
// As an inline variable it is one object for the whole program, so no source file has to define
// it.
inline constexpr const char16_t* kAsfWriterName = u"WM ASF Writer";

// QueryInterface is asked with these ids and compares all 16 bytes, so a changed digit makes an
// interface unreachable. Several differ in the first field alone, which is the part to check when
// adding one.
DS_GUID(IID_IWMMediaProps, 0x96406BCE, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
DS_GUID(IID_IWMStreamConfig, 0x96406BDC, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
DS_GUID(IID_IWMProfile, 0x96406BDB, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
DS_GUID(IID_IWMProfile2, 0x07E72D33, 0xD94E, 0x4BE7, 0x88, 0x43, 0x60, 0xAE, 0x5F, 0xF7, 0xE5, 0xF5);
DS_GUID(IID_IWMProfileManager, 0xD16679F2, 0x6CA0, 0x472D, 0x8D, 0x31, 0x2F, 0x5D, 0x55, 0xAE, 0xE1, 0x55);
DS_GUID(IID_IWMProfileManager2, 0x7A924E51, 0x73C1, 0x494D, 0x80, 0x19, 0x23, 0xD3, 0x7E, 0xD9, 0xB8, 0x9A);
DS_GUID(IID_IWMCodecInfo, 0xA970F41E, 0x34DE, 0x4A98, 0xB3, 0xBA, 0xE4, 0xB3, 0xCA, 0x75, 0x28, 0xF0);
DS_GUID(IID_IWMCodecInfo2, 0xAA65E273, 0xB686, 0x4056, 0x91, 0xEC, 0xDD, 0x76, 0x8D, 0x4D, 0xF7, 0x10);
DS_GUID(IID_IWMCodecInfo3, 0x7E51F487, 0x4D93, 0x4F98, 0x8A, 0xB4, 0x27, 0xD0, 0x56, 0x5A, 0xDC, 0x51);
DS_GUID(IID_IWMInputMediaProps, 0x96406BD5, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
DS_GUID(IID_IWMWriter, 0x96406BD4, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
DS_GUID(IID_IWMWriterAdvanced, 0x96406BE3, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
DS_GUID(IID_IWMWriterAdvanced2, 0x962DC1EC, 0xC046, 0x4DB8, 0x9C, 0xC7, 0x26, 0xCE, 0xAE, 0x50, 0x08, 0x17);
DS_GUID(IID_IConfigAsfWriter, 0x45086030, 0xF7E4, 0x486A, 0xB5, 0x04, 0x82, 0x6B, 0xB5, 0x79, 0x2A, 0x3B);
DS_GUID(IID_IWMVideoMediaProps, 0x96406BCF, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
DS_GUID(IID_IWMPropertyVault, 0x72995A79, 0x5090, 0x42A4, 0x9C, 0x8C, 0xD9, 0xD0, 0xB6, 0xD3, 0x4B, 0xE5);
DS_GUID(IID_IWMStreamConfig2, 0x7688D8CB, 0xFC0D, 0x43BD, 0x94, 0x59, 0x5A, 0x8D, 0xEC, 0x20, 0x0C, 0xFA);
DS_GUID(IID_IWMStreamConfig3, 0xCB164104, 0x3AA9, 0x45A7, 0x9A, 0xC9, 0x4D, 0xAE, 0xE1, 0x31, 0xD6, 0xE1);
DS_GUID(IID_IWMProfile3, 0x00EF96CC, 0xA461, 0x4546, 0x8B, 0xCD, 0xC9, 0xA2, 0x8F, 0x0E, 0x06, 0xF5);
DS_GUID(IID_IServiceProvider, 0x6D5140C1, 0x7436, 0x11CE, 0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA);

// The first field is the four-character code in little-endian order: 0x32564D57 is stored as 57 4D
// 56 32, which reads "WMV2". The rest is the fixed tail that media subtypes made from such codes
// share.
DS_GUID(WMMEDIASUBTYPE_WMV2, 0x32564D57, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// For audio the first field holds the wave format tag instead of a character code, here 0x161, in
// front of the same fixed tail.
DS_GUID(WMMEDIASUBTYPE_WMAudioV8, 0x00000161, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DS_GUID(WMMEDIASUBTYPE_WMV1, 0x31564D57, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DS_GUID(WMMEDIASUBTYPE_M4S2, 0x3253344D, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DS_GUID(WMMEDIASUBTYPE_MP42, 0x3234504D, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DS_GUID(WMMEDIASUBTYPE_MP43, 0x3334504D, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DS_GUID(WMMEDIASUBTYPE_WMAudioV2, 0x00000160, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

// Same layout as AM_MEDIA_TYPE; a fetched one carries its format block right after it.
using WM_MEDIA_TYPE = AM_MEDIA_TYPE;

// The major version sits above the low 16 bits, so 9 becomes 9 × 0x10000 = 0x90000 and a plain
// comparison puts versions in order.
enum WMT_VERSION : DWORD { WMT_VER_4_0 = 0x40000, WMT_VER_7_0 = 0x70000, WMT_VER_8_0 = 0x80000, WMT_VER_9_0 = 0x90000 };
// Travels with the untyped BYTE buffers of the property and setting calls. The size alone can't
// tell the types apart: a DWORD and a BOOL both take four bytes.
enum WMT_ATTR_DATATYPE : int32_t {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6
};
// The underlying type is written out here and on the other enums, so their width in a call does
// not depend on the compiler.
enum WMT_TRANSPORT_TYPE : int32_t { WMT_Transport_Type_Unreliable = 0, WMT_Transport_Type_Reliable = 1 };
enum WMT_STORAGE_FORMAT : int32_t { WMT_Storage_Format_MP3 = 0, WMT_Storage_Format_V1 = 1 };

// A property the vault does not hold.
inline constexpr HRESULT NS_E_UNSUPPORTED_PROPERTY = static_cast<HRESULT>(0xC00D0BCD);
// A buffer too small for a name or media type.
inline constexpr HRESULT ASF_E_BUFFERTOOSMALL = static_cast<HRESULT>(0xC00D07F0);
// A profile id that names no profile.
inline constexpr HRESULT NS_E_PROFILE_NOT_FOUND = static_cast<HRESULT>(0xC00D0BC6);

// Calls go by position in the vtable, so callers and implementations must be built from the same
// order of methods. Moving or inserting one, here or in another interface, breaks whatever was
// built before. GetType is at index 3, after the three methods of IUnknown.
struct IWMMediaProps : IUnknown {
  // Gives the major type alone, such as audio or video, which spares the caller from sizing and
  // fetching the whole record.
  virtual HRESULT GetType(GUID* pguidType) = 0;
  // With a null type only the size (the record and its format block) is given.
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) = 0;
  virtual HRESULT SetMediaType(WM_MEDIA_TYPE* pType) = 0;

 protected:
  // Protected and not virtual: deleting through an interface pointer does not compile, so an
  // object's life ends through Release, and the destructor takes no place in the vtable. The other
  // interfaces here follow the same pattern.
  ~IWMMediaProps() = default;
};
COM_INTERFACE(IWMMediaProps, IID_IWMMediaProps);

// Video streams: the SDK's quality figure (0-100) and the longest gap between key frames.
struct IWMVideoMediaProps : IWMMediaProps {
  // Time is in units of 100 ns, so a gap of 8 s is 80000000.
  virtual HRESULT GetMaxKeyFrameSpacing(LONGLONG* pllTime) = 0;
  virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG llTime) = 0;
  virtual HRESULT GetQuality(DWORD* pdwQuality) = 0;
  virtual HRESULT SetQuality(DWORD dwQuality) = 0;

 protected:
  ~IWMVideoMediaProps() = default;
};
COM_INTERFACE_BASE(IWMVideoMediaProps, IID_IWMVideoMediaProps, IWMMediaProps);

// Named values on a stream: the rate-control settings "_VBRENABLED", "_VBRQUALITY", "_RMAX",
// "_BMAX" and whatever else a caller keeps there. Sizes in bytes.
struct IWMPropertyVault : IUnknown {
  // The upper bound for GetPropertyByIndex: a count of 3 means indexes 0 to 2. SetProperty with a
  // new name and Clear change it, so read it again after them.
  virtual HRESULT GetPropertyCount(DWORD* pdwCount) = 0;
  // pdwSize works both ways: the caller puts in the room at pValue and gets back the size of the
  // value. The type comes back too and should be checked before the bytes are read as a number.
  virtual HRESULT GetPropertyByName(const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) = 0;
  // The type and dwSize must agree with the bytes at pValue: a WMT_TYPE_DWORD goes with a size of
  // 4.
  virtual HRESULT SetProperty(const WCHAR* pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) = 0;
  // Two buffers with a length each, one for the name and one for the value, so a caller has to
  // prepare both lengths before each call.
  virtual HRESULT GetPropertyByIndex(DWORD dwIndex, WCHAR* pszName, DWORD* pdwNameLen, WMT_ATTR_DATATYPE* pType,
                                     BYTE* pValue, DWORD* pdwSize) = 0;
  // Takes the source by interface, so it can be a vault of another implementation, read through
  // the methods above.
  virtual HRESULT CopyPropertiesFrom(IWMPropertyVault* pIWMPropertyVault) = 0;
  virtual HRESULT Clear() = 0;

 protected:
  ~IWMPropertyVault() = default;
};
COM_INTERFACE(IWMPropertyVault, IID_IWMPropertyVault);
// Properties are found by these strings, so the exact spelling, with the leading underscore, is
// part of the contract.
inline constexpr const char16_t* g_wszVBRQuality = u"_VBRQUALITY";
inline constexpr const char16_t* g_wszVBRBitrateMax = u"_RMAX";
inline constexpr const char16_t* g_wszVBRBufferWindowMax = u"_BMAX";
inline constexpr const char16_t* g_wszIsVBRSupported = u"_ISVBRSUPPORTED";

struct IWMStreamConfig : IUnknown {
  virtual HRESULT GetStreamType(GUID* pguidStreamType) = 0;
  // The stream's own number, not its position in the profile. ASF keeps it in seven bits and
  // reserves 0, so 1 is the lowest usable.
  virtual HRESULT GetStreamNumber(WORD* pwStreamNum) = 0;
  virtual HRESULT SetStreamNumber(WORD wStreamNum) = 0;
  // The length is a WORD here but a DWORD in IWMProfile::GetName. The caller's variable must have
  // the width of the method it is passed to.
  virtual HRESULT GetStreamName(WCHAR* pwszStreamName, WORD* pcchStreamName) = 0;
  virtual HRESULT SetStreamName(const WCHAR* pwszStreamName) = 0;
  // Separate from the stream name: this one names the input that feeds the stream, the counterpart
  // of GetConnectionName in IWMInputMediaProps.
  virtual HRESULT GetConnectionName(WCHAR* pwszInputName, WORD* pcchInputName) = 0;
  virtual HRESULT SetConnectionName(const WCHAR* pwszInputName) = 0;
  virtual HRESULT GetBitrate(DWORD* pdwBitrate) = 0;
  virtual HRESULT SetBitrate(DWORD pdwBitrate) = 0;
  // In milliseconds, while the bit rate is in bits per second. Together they give the buffer's
  // size: 64000 bit/s over 3000 ms is 192000 bits, or 24000 bytes.
  virtual HRESULT GetBufferWindow(DWORD* pmsBufferWindow) = 0;
  virtual HRESULT SetBufferWindow(DWORD msBufferWindow) = 0;

 protected:
  ~IWMStreamConfig() = default;
};
COM_INTERFACE(IWMStreamConfig, IID_IWMStreamConfig);

// Grows by derivation, so the new methods come after the three of IUnknown and the eleven of
// IWMStreamConfig. A caller that knows only the older interface still finds each method in its
// place.
struct IWMStreamConfig2 : IWMStreamConfig {
  virtual HRESULT GetTransportType(WMT_TRANSPORT_TYPE* pnTransportType) = 0;
  virtual HRESULT SetTransportType(WMT_TRANSPORT_TYPE nTransportType) = 0;
  // The two sizes mean different things: cbExtensionDataSize is the room the extension takes with
  // each data unit, cbExtensionSystemInfo the length of the block at pbExtensionSystemInfo. The
  // GUID goes by value, unlike the REFGUID parameters elsewhere.
  virtual HRESULT AddDataUnitExtension(GUID guidExtensionSystemID, WORD cbExtensionDataSize, BYTE* pbExtensionSystemInfo,
                                       DWORD cbExtensionSystemInfo) = 0;
  virtual HRESULT GetDataUnitExtensionCount(WORD* pcDataUnitExtensions) = 0;
  virtual HRESULT GetDataUnitExtension(WORD wDataUnitExtensionNumber, GUID* pguidExtensionSystemID,
                                       WORD* pcbExtensionDataSize, BYTE* pbExtensionSystemInfo,
                                       DWORD* pcbExtensionSystemInfo) = 0;
  // There is no call to remove a single extension; to drop one, read the others, clear them all
  // and add those back.
  virtual HRESULT RemoveAllDataUnitExtensions() = 0;

 protected:
  ~IWMStreamConfig2() = default;
};
COM_INTERFACE_BASE(IWMStreamConfig2, IID_IWMStreamConfig2, IWMStreamConfig);

// The stream's language as an RFC 1766 tag ("en-us"); lengths in characters with the terminator.
struct IWMStreamConfig3 : IWMStreamConfig2 {
  // For "en-us" the length is 6: five characters and the terminator.
  virtual HRESULT GetLanguage(WCHAR* pwszLanguageString, WORD* pcchLanguageStringLength) = 0;
  virtual HRESULT SetLanguage(const WCHAR* pwszLanguageString) = 0;

 protected:
  ~IWMStreamConfig3() = default;
};
COM_INTERFACE_BASE(IWMStreamConfig3, IID_IWMStreamConfig3, IWMStreamConfig2);

struct IWMProfile : IUnknown {
  virtual HRESULT GetVersion(WMT_VERSION* pdwVersion) = 0;
  // With a null buffer only the length, terminator included.
  virtual HRESULT GetName(WCHAR* pwszName, DWORD* pcchName) = 0;
  virtual HRESULT SetName(const WCHAR* pwszName) = 0;
  virtual HRESULT GetDescription(WCHAR* pwszDescription, DWORD* pcchDescription) = 0;
  virtual HRESULT SetDescription(const WCHAR* pwszDescription) = 0;
  virtual HRESULT GetStreamCount(DWORD* pcStreams) = 0;
  // Takes a position from 0 to the count less 1, while GetStreamByNumber takes the stream's own
  // number. By COM rules the caller releases the object returned, here and for the other interface
  // results.
  virtual HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) = 0;
  virtual HRESULT GetStreamByNumber(WORD wStreamNum, IWMStreamConfig** ppConfig) = 0;
  virtual HRESULT RemoveStream(IWMStreamConfig* pConfig) = 0;
  virtual HRESULT RemoveStreamByNumber(WORD wStreamNum) = 0;
  // Adds a copy of the stream.
  virtual HRESULT AddStream(IWMStreamConfig* pConfig) = 0;
  // AddStream stores a copy, so later edits to the caller's object do not reach the profile by
  // themselves; this call brings them in.
  virtual HRESULT ReconfigStream(IWMStreamConfig* pConfig) = 0;
  // Makes a configuration of the given type but does not put it in the profile. The caller fills
  // it in and then passes it to AddStream.
  virtual HRESULT CreateNewStream(REFGUID guidStreamType, IWMStreamConfig** ppConfig) = 0;

 protected:
  ~IWMProfile() = default;
};
COM_INTERFACE(IWMProfile, IID_IWMProfile);

struct IWMProfile2 : IWMProfile {
  // The id by which a profile manager can load a system profile again through LoadProfileByID.
  virtual HRESULT GetProfileID(GUID* pguidID) = 0;

 protected:
  ~IWMProfile2() = default;
};
COM_INTERFACE_BASE(IWMProfile2, IID_IWMProfile2, IWMProfile);

// Declared without a body, which is enough for the pointers in IWMProfile3; calling a method on
// either one needs a full definition.
struct IWMBandwidthSharing;
struct IWMStreamPrioritization;

struct IWMProfile3 : IWMProfile2 {
  virtual HRESULT GetStorageFormat(WMT_STORAGE_FORMAT* pnStorageFormat) = 0;
  virtual HRESULT SetStorageFormat(WMT_STORAGE_FORMAT nStorageFormat) = 0;
  virtual HRESULT GetBandwidthSharingCount(DWORD* pcBS) = 0;
  virtual HRESULT GetBandwidthSharing(DWORD dwBSIndex, IWMBandwidthSharing** ppBS) = 0;
  virtual HRESULT RemoveBandwidthSharing(IWMBandwidthSharing* pBS) = 0;
  virtual HRESULT AddBandwidthSharing(IWMBandwidthSharing* pBS) = 0;
  // Creating and attaching are separate steps, as with streams: fill in the new object, then pass
  // it to AddBandwidthSharing.
  virtual HRESULT CreateNewBandwidthSharing(IWMBandwidthSharing** ppBS) = 0;
  // A profile has at most one prioritization, so there is no count or index here as there is for
  // bandwidth sharing.
  virtual HRESULT GetStreamPrioritization(IWMStreamPrioritization** ppSP) = 0;
  virtual HRESULT SetStreamPrioritization(IWMStreamPrioritization* pSP) = 0;
  virtual HRESULT RemoveStreamPrioritization() = 0;
  virtual HRESULT CreateNewStreamPrioritization(IWMStreamPrioritization** ppSP) = 0;
  // The duration is in milliseconds, so 90 s is passed as 90000.
  virtual HRESULT GetExpectedPacketCount(uint64_t msDuration, uint64_t* pcPackets) = 0;

 protected:
  ~IWMProfile3() = default;
};
COM_INTERFACE_BASE(IWMProfile3, IID_IWMProfile3, IWMProfile2);

struct IWMProfileManager : IUnknown {
  virtual HRESULT CreateEmptyProfile(WMT_VERSION dwVersion, IWMProfile** ppProfile) = 0;
  virtual HRESULT LoadProfileByID(REFGUID guidProfile, IWMProfile** ppProfile) = 0;
  virtual HRESULT LoadProfileByData(const WCHAR* pwszProfile, IWMProfile** ppProfile) = 0;
  // Writes the text form that LoadProfileByData reads back. The length is in characters, and a
  // null buffer asks for it, so the usual pattern is two calls with an allocation between them.
  virtual HRESULT SaveProfile(IWMProfile* pIWMProfile, WCHAR* pwszProfile, DWORD* pdwLength) = 0;
  virtual HRESULT GetSystemProfileCount(DWORD* pcProfiles) = 0;
  // The index runs from 0 to GetSystemProfileCount less 1, within the system profiles of the
  // version currently selected.
  virtual HRESULT LoadSystemProfile(DWORD dwProfileIndex, IWMProfile** ppProfile) = 0;

 protected:
  ~IWMProfileManager() = default;
};
COM_INTERFACE(IWMProfileManager, IID_IWMProfileManager);

struct IWMProfileManager2 : IWMProfileManager {
  virtual HRESULT GetSystemProfileVersion(WMT_VERSION* pdwVersion) = 0;
  // Selects which generation of system profiles the count and the indexes refer to. Call it before
  // counting; an index taken under another version may name a different profile.
  virtual HRESULT SetSystemProfileVersion(WMT_VERSION dwVersion) = 0;

 protected:
  ~IWMProfileManager2() = default;
};
COM_INTERFACE_BASE(IWMProfileManager2, IID_IWMProfileManager2, IWMProfileManager);

// The codecs a profile manager offers and their formats, each as a stream configuration.
struct IWMCodecInfo : IUnknown {
  // First step of a walk down three levels: the codecs of a major type, the formats of one codec,
  // then one format as a configuration. Each count bounds the index passed to the next call,
  // starting from 0.
  virtual HRESULT GetCodecInfoCount(REFGUID guidType, DWORD* pcCodecs) = 0;
  virtual HRESULT GetCodecFormatCount(REFGUID guidType, DWORD dwCodecIndex, DWORD* pcFormat) = 0;
  virtual HRESULT GetCodecFormat(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                 IWMStreamConfig** ppIStreamConfig) = 0;

 protected:
  ~IWMCodecInfo() = default;
};
COM_INTERFACE(IWMCodecInfo, IID_IWMCodecInfo);

struct IWMCodecInfo2 : IWMCodecInfo {
  // Lengths in characters, terminator included; a null buffer asks for the length.
  virtual HRESULT GetCodecName(REFGUID guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) = 0;
  // Returns the configuration and its text together, so a caller filling a list needs no separate
  // GetCodecFormat. The configuration still has to be released.
  virtual HRESULT GetCodecFormatDesc(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                     IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc, DWORD* pcchDesc) = 0;

 protected:
  ~IWMCodecInfo2() = default;
};
COM_INTERFACE_BASE(IWMCodecInfo2, IID_IWMCodecInfo2, IWMCodecInfo);

// Enumeration settings per codec: "_VBRENABLED" (WMT_TYPE_BOOL) and "_PASSESUSED" (WMT_TYPE_DWORD).
struct IWMCodecInfo3 : IWMCodecInfo2 {
  virtual HRESULT GetCodecFormatProp(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex, const WCHAR* pszName,
                                     WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) = 0;
  virtual HRESULT GetCodecProp(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType,
                               BYTE* pValue, DWORD* pdwSize) = 0;
  // A setting decides which formats are listed afterwards: with "_VBRENABLED" true, the variable
  // bit rate ones. Set it first, then ask for the format count and the formats, as indexes from
  // before may no longer match.
  virtual HRESULT SetCodecEnumerationSetting(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName,
                                             WMT_ATTR_DATATYPE Type, const BYTE* pValue, DWORD dwSize) = 0;
  virtual HRESULT GetCodecEnumerationSetting(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName,
                                             WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) = 0;

 protected:
  ~IWMCodecInfo3() = default;
};
COM_INTERFACE_BASE(IWMCodecInfo3, IID_IWMCodecInfo3, IWMCodecInfo2);
// The same string is a setting for codec enumeration and a property in a stream's vault, where it
// marks the stream itself as variable bit rate.
inline constexpr const char16_t* g_wszVBREnabled = u"_VBRENABLED";
inline constexpr const char16_t* g_wszNumPasses = u"_PASSESUSED";

// A new profile manager (system profiles of version 8 until told otherwise).
HRESULT WMCreateProfileManager(IWMProfileManager** ppProfileManager);

// Inherits GetMediaType and SetMediaType, so the format of an input is described with the same
// calls as that of a stream. The object is then handed to SetInputProps.
struct IWMInputMediaProps : IWMMediaProps {
  virtual HRESULT GetConnectionName(WCHAR* pwszName, WORD* pcchName) = 0;
  virtual HRESULT GetGroupName(WCHAR* pwszName, WORD* pcchName) = 0;

 protected:
  ~IWMInputMediaProps() = default;
};
COM_INTERFACE_BASE(IWMInputMediaProps, IID_IWMInputMediaProps, IWMMediaProps);

// The writer's inputs as the ASF writer filter has them (one per profile stream).
struct IWMWriter : IUnknown {
  virtual HRESULT SetProfileByID(REFGUID guidProfile) = 0;
  // The profile decides how many inputs there are, so set it before asking for the input count,
  // properties or formats; input numbers from an earlier profile need not fit the new one.
  virtual HRESULT SetProfile(IWMProfile* pProfile) = 0;
  virtual HRESULT SetOutputFilename(const WCHAR* pwszFilename) = 0;
  virtual HRESULT GetInputCount(DWORD* pcInputs) = 0;
  virtual HRESULT GetInputProps(DWORD dwInputNum, IWMInputMediaProps** ppInput) = 0;
  virtual HRESULT SetInputProps(DWORD dwInputNum, IWMInputMediaProps* pInput) = 0;
  // Counts the formats one input can take. Pick one with GetInputFormat and pass the result to
  // SetInputProps to choose it.
  virtual HRESULT GetInputFormatCount(DWORD dwInputNumber, DWORD* pcFormats) = 0;
  virtual HRESULT GetInputFormat(DWORD dwInputNumber, DWORD dwFormatNumber, IWMInputMediaProps** pProps) = 0;

 protected:
  ~IWMWriter() = default;
};
COM_INTERFACE(IWMWriter, IID_IWMWriter);

struct IWMWriterAdvanced : IUnknown {
  virtual HRESULT GetSinkCount(DWORD* pcSinks) = 0;
  virtual HRESULT SetLiveSource(BOOL fIsLiveSource) = 0;
  virtual HRESULT IsRealTime(BOOL* pfRealTime) = 0;

 protected:
  ~IWMWriterAdvanced() = default;
};
COM_INTERFACE(IWMWriterAdvanced, IID_IWMWriterAdvanced);

// Input settings: "DeinterlaceMode" (WMT_TYPE_DWORD: 0 none, 1 normal, 2 half size, one field
// of each frame) and "FixedFrameRate" (WMT_TYPE_BOOL) on a video input.
struct IWMWriterAdvanced2 : IWMWriterAdvanced {
  virtual HRESULT GetInputSetting(DWORD dwInputNum, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                  WORD* pcbLength) = 0;
  // Inputs are numbered as in IWMWriter. The length is a WORD, not the DWORD of IWMPropertyVault:
  // half-size deinterlacing is "DeinterlaceMode" with WMT_TYPE_DWORD, a four-byte 2 and cbLength
  // 4.
  virtual HRESULT SetInputSetting(DWORD dwInputNum, const WCHAR* pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                                  WORD cbLength) = 0;

 protected:
  ~IWMWriterAdvanced2() = default;
};
COM_INTERFACE_BASE(IWMWriterAdvanced2, IID_IWMWriterAdvanced2, IWMWriterAdvanced);

struct IServiceProvider : IUnknown {
  // guidService names the service and riid the interface wanted from it. Unlike QueryInterface,
  // the answer may be another object, so there need not be a way back from it to this one.
  virtual HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppvObject) = 0;

 protected:
  ~IServiceProvider() = default;
};
COM_INTERFACE(IServiceProvider, IID_IServiceProvider);

struct IConfigAsfWriter : IUnknown {
  // A number, a GUID or a profile object all select the same thing, the profile the filter writes
  // with. The inputs follow from its streams, so choose it before connecting anything to them.
  virtual HRESULT ConfigureFilterUsingProfileId(DWORD dwProfileId) = 0;
  virtual HRESULT GetCurrentProfileId(DWORD* pdwProfileId) = 0;
  virtual HRESULT ConfigureFilterUsingProfileGuid(REFGUID guidProfile) = 0;
  virtual HRESULT GetCurrentProfileGuid(GUID* pProfileGuid) = 0;
  // Takes a profile built or edited at run time, which has no system id that the other two calls
  // could name.
  virtual HRESULT ConfigureFilterUsingProfile(IWMProfile* pProfile) = 0;
  virtual HRESULT GetCurrentProfile(IWMProfile** ppProfile) = 0;
  // An index lets a player seek to a time in the finished file, so the choice belongs before the
  // recording starts.
  virtual HRESULT SetIndexMode(BOOL bIndexFile) = 0;
  virtual HRESULT GetIndexMode(BOOL* pbIndexFile) = 0;

 protected:
  ~IConfigAsfWriter() = default;
};
COM_INTERFACE(IConfigAsfWriter, IID_IConfigAsfWriter);

CORVEXA_EXPORT_END
