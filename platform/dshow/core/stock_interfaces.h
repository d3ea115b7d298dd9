// Interfaces of the stock filters: demultiplexer, file writer, sample grabber, property pages.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/filter_interfaces.h"

struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // from the C heap; the caller frees it
};

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pPages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

struct IFileSinkFilter : IUnknown {
  virtual HRESULT SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;

 protected:
  ~IFileSinkFilter() = default;
};

#define AM_FILE_OVERWRITE 0x00000001

struct IFileSinkFilter2 : IFileSinkFilter {
  virtual HRESULT SetMode(DWORD dwFlags) = 0;
  virtual HRESULT GetMode(DWORD* pdwFlags) = 0;

 protected:
  ~IFileSinkFilter2() = default;
};

struct IMpeg2Demultiplexer : IUnknown {
  virtual HRESULT CreateOutputPin(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin) = 0;
  virtual HRESULT SetOutputPinMediaType(LPWSTR pszPinName, AM_MEDIA_TYPE* pMediaType) = 0;
  virtual HRESULT DeleteOutputPin(LPWSTR pszPinName) = 0;

 protected:
  ~IMpeg2Demultiplexer() = default;
};

enum MEDIA_SAMPLE_CONTENT {
  MEDIA_TRANSPORT_PACKET = 0,   // whole 188-byte packets
  MEDIA_ELEMENTARY_STREAM = 1,  // PES payload, one sample per PES packet
  MEDIA_MPEG2_PSI = 2,          // complete sections
  MEDIA_TRANSPORT_PAYLOAD = 3   // packet payload after the header and adaptation field
};

struct PID_MAP {
  ULONG ulPID;
  MEDIA_SAMPLE_CONTENT MediaSampleContent;
};

struct IEnumPIDMap : IUnknown {
  virtual HRESULT Next(ULONG cRequest, PID_MAP* pPIDMap, ULONG* pcReceived) = 0;
  virtual HRESULT Skip(ULONG cRecords) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPIDMap** ppIEnumPIDMap) = 0;

 protected:
  ~IEnumPIDMap() = default;
};

struct IMPEG2PIDMap : IUnknown {
  virtual HRESULT MapPID(ULONG culPID, ULONG* pulPID, MEDIA_SAMPLE_CONTENT MediaSampleContent) = 0;
  virtual HRESULT UnmapPID(ULONG culPID, ULONG* pulPID) = 0;
  virtual HRESULT EnumPIDMap(IEnumPIDMap** pIEnumPIDMap) = 0;

 protected:
  ~IMPEG2PIDMap() = default;
};

// Program-stream outputs map PES stream ids. Only whole-payload mapping is offered: each PES
// packet's payload, past `iDataOffset` bytes, as one sample with its time stamp.
enum : DWORD { MPEG2_PROGRAM_ELEMENTARY_STREAM = 1 };
// A substream filter of 0 or this value lets every PES packet of the stream id through;
// another value passes only packets whose payload starts with that byte (private stream 1).
inline constexpr ULONG SUBSTREAM_FILTER_VAL_NONE = 0x10000000;

struct STREAM_ID_MAP {
  ULONG stream_id;
  DWORD dwMediaSampleContent;
  ULONG ulSubstreamFilterValue;
  int32_t iDataOffset;
};

struct IEnumStreamIdMap : IUnknown {
  virtual HRESULT Next(ULONG cRequest, STREAM_ID_MAP* pStreamIdMap, ULONG* pcReceived) = 0;
  virtual HRESULT Skip(ULONG cRecords) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumStreamIdMap** ppIEnumStreamIdMap) = 0;

 protected:
  ~IEnumStreamIdMap() = default;
};

struct IMPEG2StreamIdMap : IUnknown {
  virtual HRESULT MapStreamId(ULONG ulStreamId, DWORD MediaSampleContent, ULONG ulSubstreamFilterValue,
                              int32_t iDataOffset) = 0;
  virtual HRESULT UnmapStreamId(ULONG culStreamId, ULONG* pulStreamId) = 0;
  virtual HRESULT EnumStreamIdMap(IEnumStreamIdMap** ppIEnumStreamIdMap) = 0;

 protected:
  ~IMPEG2StreamIdMap() = default;
};

struct ISampleGrabberCB : IUnknown {
  virtual HRESULT SampleCB(double SampleTime, IMediaSample* pSample) = 0;
  virtual HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) = 0;

 protected:
  ~ISampleGrabberCB() = default;
};

struct ISampleGrabber : IUnknown {
  virtual HRESULT SetOneShot(BOOL OneShot) = 0;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) = 0;
  virtual HRESULT SetBufferSamples(BOOL BufferThem) = 0;
  virtual HRESULT GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) = 0;
  virtual HRESULT GetCurrentSample(IMediaSample** ppSample) = 0;
  virtual HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) = 0;

 protected:
  ~ISampleGrabber() = default;
};

// Identifiers for ComPtr conversions and IID_PPV_ARGS.
COM_INTERFACE(ISpecifyPropertyPages, IID_ISpecifyPropertyPages);
COM_INTERFACE(IFileSinkFilter, IID_IFileSinkFilter);
COM_INTERFACE_BASE(IFileSinkFilter2, IID_IFileSinkFilter2, IFileSinkFilter);
COM_INTERFACE(IMpeg2Demultiplexer, IID_IMpeg2Demultiplexer);
COM_INTERFACE(IEnumPIDMap, IID_IEnumPIDMap);
COM_INTERFACE(IMPEG2PIDMap, IID_IMPEG2PIDMap);
COM_INTERFACE(IEnumStreamIdMap, IID_IEnumStreamIdMap);
COM_INTERFACE(IMPEG2StreamIdMap, IID_IMPEG2StreamIdMap);
COM_INTERFACE(ISampleGrabberCB, IID_ISampleGrabberCB);
COM_INTERFACE(ISampleGrabber, IID_ISampleGrabber);

CORVEXA_EXPORT_END
