// VBI Codec: raw VBI lines in (KS_VBIINFOHEADER, 8-bit samples), sliced by libzvbi; out come
// "CC" (line-21 field-1 byte pairs), "XDS" (field-2 byte pairs, where the V-Chip reads its
// ratings) and "Teletext" (42-byte WST packets on 625-line VBI). Each output sample keeps the
// VBI sample's times; a frame with nothing on line 21 gives a null pair, so the pair stream
// keeps its pace.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"

DEFINE_GUID(CLSID_VBICodec, 0x370A1D5D, 0xDDEB, 0x418C, 0x81, 0xCD, 0x18, 0x9E, 0x0D, 0x4F, 0xA0, 0x51);

class CVbiCodec;

class CVbiCodecInputPin : public CBaseInputPin {
 public:
  CVbiCodecInputPin(CVbiCodec* codec, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT SetMediaType(const CMediaType* mediaType) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;

 private:
  CVbiCodec* codec_;
};

class CVbiCodecOutputPin : public CBaseOutputPin {
 public:
  enum class Kind { Caption, Xds, Teletext };
  CVbiCodecOutputPin(CVbiCodec* codec, HRESULT* phr, Kind kind, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  Kind OutputKind() const { return kind_; }

 private:
  Kind kind_;
};

class CVbiCodec : public CBaseFilter {
 public:
  CVbiCodec(IUnknown* pUnk, HRESULT* phr);
  ~CVbiCodec() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  int GetPinCount() override { return 4; }
  CBasePin* GetPin(int n) override;

 private:
  friend class CVbiCodecInputPin;
  friend class CVbiCodecOutputPin;
  struct Slicer;

  HRESULT Slice(IMediaSample* sample);
  HRESULT DeliverBytes(CVbiCodecOutputPin* pin, const BYTE* bytes, LONG length, IMediaSample* timing);

  CCritSec lock_;
  CCritSec receiveLock_;
  std::unique_ptr<CVbiCodecInputPin> input_;
  std::unique_ptr<CVbiCodecOutputPin> outputs_[3];
  std::unique_ptr<Slicer> slicer_;
};

CORVEXA_EXPORT_END
