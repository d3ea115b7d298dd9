// CMediaSample: one buffer of an allocator with its times and flags. When the last
// reference goes, the sample returns to its allocator. It may carry a decoded picture by
// reference instead of bytes (ISamplePicture), packed into the buffer only when read as bytes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/dshow/core/sample_picture.h"
#include "platform/dshow/core/streaming_interfaces.h"

class CMediaSample : public IMediaSample, public ISamplePicture {
 public:
  CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG length);
  virtual ~CMediaSample();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetPointer(BYTE** ppBuffer) override;
  LONG GetSize() override;
  HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT IsSyncPoint() override;
  HRESULT SetSyncPoint(BOOL bIsSyncPoint) override;
  HRESULT IsPreroll() override;
  HRESULT SetPreroll(BOOL bIsPreroll) override;
  LONG GetActualDataLength() override;
  HRESULT SetActualDataLength(LONG length) override;
  HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  HRESULT SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  HRESULT IsDiscontinuity() override;
  HRESULT SetDiscontinuity(BOOL bDiscontinuity) override;
  HRESULT GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  HRESULT SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

  HRESULT SetPicture(const SamplePlanes& planes, std::shared_ptr<const void> owner) override;
  HRESULT GetPicture(SamplePlanes* planes, std::shared_ptr<const void>* owner) override;

  // Clears times, flags and type before the sample is handed out again.
  void ResetProperties();
  void SetPointer(BYTE* pBuffer, LONG length);

 private:
  enum Flag : DWORD {
    kSyncPoint = 0x1,
    kPreroll = 0x2,
    kDiscontinuity = 0x4,
    kTypeChanged = 0x8,
    kStartValid = 0x10,
    kStopValid = 0x20,
    kMediaTimeValid = 0x40
  };
  IMemAllocator* m_pAllocator;
  BYTE* m_pBuffer;
  LONG m_cbBuffer;
  LONG m_lActual = 0;
  DWORD m_dwFlags = 0;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_end = 0;
  LONGLONG m_mediaStart = 0;
  LONGLONG m_mediaEnd = 0;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;
  std::atomic<LONG> m_cRef{0};
  // Readers on several threads (a tee's branches) may ask for the bytes at once: one packs.
  std::mutex m_pictureLock;
  std::atomic<bool> m_hasPicture{false};
  SamplePlanes m_picture;
  std::shared_ptr<const void> m_pictureOwner;
  void PackPicture();
};

CORVEXA_EXPORT_END
