// Interfaces of the stream-buffer engine, in slot order, with their identifiers.
#pragma once

#include "platform/win32/export.h"
// Declares the COM contract for a stream buffer as abstract structs, identifiers and two
// constants, with no behaviour of its own. The configure interfaces set the directory and the
// backing files; the sink locks a profile under a file name and hands out recorders; a source is
// tied to a sink or, through IFileSourceFilter, opened on a file. Callers compiled elsewhere reach
// methods by vtable position, so the order and signatures of the virtual methods and the GUID
// values must not change.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/registry.h"

DS_GUID(IID_IStreamBufferConfigure, 0xCE14DFAE, 0x4098, 0x4AF7, 0xBB, 0xF7, 0xD6, 0x51, 0x1F, 0x83, 0x54, 0x14);
DS_GUID(IID_IStreamBufferConfigure2, 0x53E037BF, 0x3992, 0x4282, 0xAE, 0x34, 0x24, 0x87, 0xB4, 0xDA, 0xE0, 0x6B);
DS_GUID(IID_IStreamBufferConfigure3, 0x7E2D2A1E, 0x7192, 0x4BD7, 0x80, 0xC1, 0x06, 0x1F, 0xD1, 0xD1, 0x04, 0x02);
DS_GUID(IID_IStreamBufferInitialize, 0x9CE50F2D, 0x6BA7, 0x40FB, 0xA0, 0x34, 0x50, 0xB1, 0xA6, 0x74, 0xEC, 0x78);
DS_GUID(IID_IStreamBufferSink, 0xAFD1F242, 0x7EFD, 0x45EE, 0xBA, 0x4E, 0x40, 0x7A, 0x25, 0xC9, 0xA7, 0x7A);
DS_GUID(IID_IStreamBufferSource, 0x1C5BD776, 0x6CED, 0x4F44, 0x81, 0x64, 0x5E, 0xAB, 0x0E, 0x98, 0xDB, 0x12);
DS_GUID(IID_IStreamBufferRecordControl, 0xBA9B6C99, 0xF3C7, 0x4FF2, 0x92, 0xDB, 0xCF, 0xDD, 0x48, 0x51, 0xBF, 0x31);
DS_GUID(IID_IFileSourceFilter, 0x56A868A6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

DS_GUID(CLSID_StreamBufferConfig, 0xFA8A68B2, 0xC864, 0x4BA2, 0xAD, 0x53, 0xD3, 0x87, 0x6A, 0x87, 0x49, 0x4B);
DS_GUID(CLSID_StreamBufferSink, 0x2DB47AE5, 0xCF39, 0x43C2, 0xB4, 0xD6, 0x0C, 0xD8, 0xD9, 0x09, 0x46, 0xF4);
DS_GUID(CLSID_StreamBufferSource, 0xC9F5FE02, 0xF851, 0x4EB5, 0x99, 0xEE, 0xAD, 0x60, 0x2A, 0xF1, 0xE6, 0x19);

struct IStreamBufferConfigure : IUnknown {
  virtual HRESULT SetDirectory(LPCWSTR pszDirectoryName) = 0;
  // The string comes from CoTaskMemAlloc; the caller frees it.
  virtual HRESULT GetDirectory(LPWSTR* ppszDirectoryName) = 0;
  virtual HRESULT SetBackingFileCount(DWORD dwMin, DWORD dwMax) = 0;
  virtual HRESULT GetBackingFileCount(DWORD* pdwMin, DWORD* pdwMax) = 0;
  virtual HRESULT SetBackingFileDuration(DWORD dwSeconds) = 0;
  virtual HRESULT GetBackingFileDuration(DWORD* pdwSeconds) = 0;

 protected:
  // Protected and not virtual: it takes no vtable slot, and nobody can delete through the
  // interface pointer, so lifetime stays with Release.
  ~IStreamBufferConfigure() = default;
};

struct IStreamBufferConfigure2 : IStreamBufferConfigure {
  virtual HRESULT SetMultiplexedPacketSize(DWORD cbBytesPerPacket) = 0;
  virtual HRESULT GetMultiplexedPacketSize(DWORD* pcbBytesPerPacket) = 0;
  virtual HRESULT SetFFTransitionRates(DWORD dwMaxFullFrameRate, DWORD dwMaxNonSkippingRate) = 0;
  virtual HRESULT GetFFTransitionRates(DWORD* pdwMaxFullFrameRate, DWORD* pdwMaxNonSkippingRate) = 0;

 protected:
  ~IStreamBufferConfigure2() = default;
};

// IUnknown fills slots 0 to 2, the first version 3 to 8, the second 9 to 12 and these four methods
// 13 to 16. A method added to either base would shift these.
struct IStreamBufferConfigure3 : IStreamBufferConfigure2 {
  virtual HRESULT SetStartRecConfig(BOOL fStartStopsCur) = 0;
  virtual HRESULT GetStartRecConfig(BOOL* pfStartStopsCur) = 0;
  virtual HRESULT SetNamespace(LPWSTR pszNamespace) = 0;
  virtual HRESULT GetNamespace(LPWSTR* ppszNamespace) = 0;

 protected:
  ~IStreamBufferConfigure3() = default;
};

struct IStreamBufferInitialize : IUnknown {
  // The object keeps its own handle to the key; the caller may close its one.
  virtual HRESULT SetHKEY(HKEY hkeyRoot) = 0;
  virtual HRESULT SetSIDs(DWORD cSIDs, void** ppSID) = 0;

 protected:
  ~IStreamBufferInitialize() = default;
};

// Passed as dwRecordType to CreateRecorder: a content recording holds its own data, a reference
// recording points at the backing files.
#define RECORDING_TYPE_CONTENT 0
#define RECORDING_TYPE_REFERENCE 1

struct IStreamBufferSink : IUnknown {
  virtual HRESULT LockProfile(LPCWSTR pszStreamBufferFilename) = 0;
  // The recorder comes back as a plain IUnknown: the caller queries it for
  // IStreamBufferRecordControl and releases it.
  virtual HRESULT CreateRecorder(LPCWSTR pszFilename, DWORD dwRecordType, IUnknown** pRecordingIUnknown) = 0;
  // The answer is the HRESULT itself: S_OK when locked, S_FALSE when not. SUCCEEDED accepts both,
  // so compare with S_OK.
  virtual HRESULT IsProfileLocked() = 0;

 protected:
  ~IStreamBufferSink() = default;
};

struct IStreamBufferSource : IUnknown {
  virtual HRESULT SetStreamSink(IUnknown* pIStreamBufferSink) = 0;

 protected:
  ~IStreamBufferSource() = default;
};

// Times count 100 ns units, so a start five seconds back is -50000000.
struct IStreamBufferRecordControl : IUnknown {
  // Start time relative to the newest buffered content: negative reaches into the past.
  virtual HRESULT Start(REFERENCE_TIME* prtStart) = 0;
  virtual HRESULT Stop(REFERENCE_TIME rtStop) = 0;
  virtual HRESULT GetRecordingStatus(HRESULT* phResult, BOOL* pbStarted, BOOL* pbStopped) = 0;

 protected:
  ~IStreamBufferRecordControl() = default;
};

struct IFileSourceFilter : IUnknown {
  virtual HRESULT Load(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  // By COM's rule for returned strings, the caller frees the name with CoTaskMemFree.
  virtual HRESULT GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;

 protected:
  ~IFileSourceFilter() = default;
};

CORVEXA_EXPORT_END
