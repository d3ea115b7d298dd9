// CCaptureStreamFace: what a capture stream answers beside its samples, the same for sound and
// pictures: IKsPropertySet with its pin category (capture) and IAMStreamConfig's SetFormat and
// GetFormat. The stream gives the format rules; the capabilities stay its own.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/analog/analog_interfaces.h"
#include "platform/bda/device_interfaces.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"

class CCaptureStreamFace : public CSourceStream, public IKsPropertySet, public IAMStreamConfig {
 public:
  CCaptureStreamFace(const char* objectName, HRESULT* phr, CSource* filter);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
  // Only while the filter is stopped and the pin unconnected; then KeepFormat decides.
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  // VFW_E_NOT_CONNECTED while the stream has no format at all.
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;

 protected:
  // The format the stream captures in now; empty when it has none.
  virtual CMediaType Current() const = 0;
  // Called under the filter's state lock: normalise the caller's type by the device's rules and
  // keep it, or refuse it.
  virtual HRESULT KeepFormat(const AM_MEDIA_TYPE& requested) = 0;
};

CORVEXA_EXPORT_END
