// The media detector: what a file holds (its streams, their major types and lengths) and a
// picture of a video stream at a stream time as a packed 24-bit bottom-up DIB (a 40-byte
// BITMAPINFOHEADER, then rows padded to four bytes), on FFmpeg's libraries. Creatable in this
// process once RegisterMediaDetClass has run.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/oleauto.h"
#include "platform/dshow/core/uuids.h"

struct AM_MEDIA_TYPE;
struct ISampleGrabber;

DS_GUID(CLSID_MediaDet, 0x65BD0711, 0x24D2, 0x4FF7, 0x93, 0x24, 0xED, 0x2E, 0x5D, 0x3A, 0xBA, 0xFA);
DS_GUID(IID_IMediaDet, 0x65BD0710, 0x24D2, 0x4FF7, 0x93, 0x24, 0xED, 0x2E, 0x5D, 0x3A, 0xBA, 0xFA);

struct IMediaDet : IUnknown {
  virtual HRESULT get_Filter(IUnknown** pVal) = 0;
  virtual HRESULT put_Filter(IUnknown* newVal) = 0;
  virtual HRESULT get_OutputStreams(LONG* pVal) = 0;
  virtual HRESULT get_CurrentStream(LONG* pVal) = 0;
  virtual HRESULT put_CurrentStream(LONG newVal) = 0;
  virtual HRESULT get_StreamType(GUID* pVal) = 0;
  virtual HRESULT get_StreamTypeB(BSTR* pVal) = 0;
  virtual HRESULT get_StreamLength(double* pVal) = 0;
  virtual HRESULT get_Filename(BSTR* pVal) = 0;
  virtual HRESULT put_Filename(BSTR newVal) = 0;
  // With a null buffer only the size is given; a buffer smaller than the picture is refused.
  virtual HRESULT GetBitmapBits(double StreamTime, LONG* pBufferSize, char* pBuffer, LONG Width, LONG Height) = 0;
  virtual HRESULT WriteBitmapBits(double StreamTime, LONG Width, LONG Height, BSTR Filename) = 0;
  virtual HRESULT get_StreamMediaType(AM_MEDIA_TYPE* pVal) = 0;
  virtual HRESULT GetSampleGrabber(ISampleGrabber** ppVal) = 0;
  virtual HRESULT get_FrameRate(double* pVal) = 0;
  virtual HRESULT EnterBitmapGrabMode(double SeekTime) = 0;

 protected:
  ~IMediaDet() = default;
};

// Bytes of the picture GetBitmapBits hands out for a size: the header and the padded rows; 0 for
// a size that is not positive or too large to hold.
LONG MediaDetBitmapSize(LONG width, LONG height);

// Makes CLSID_MediaDet creatable in this process; later calls do nothing.
HRESULT RegisterMediaDetClass();

CORVEXA_EXPORT_END
