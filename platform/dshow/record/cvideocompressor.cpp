/*
 * Compresses YUY2 or I420 pictures to MPEG-4 Part 2 video. The input type is checked at
 * connection, and the single output type is derived from it. An application changes quality and
 * key-frame rate through the output pin, which stores them in the filter under m_settingsLock.
 * StartStreaming reads them once to open the encoder, so a change made while streaming takes
 * effect at the next start. The base class then feeds samples to that encoder and drops it at
 * stop.
 */
#include "platform/dshow/record/cvideocompressor.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/record/compressor_interfaces.h"
#include "platform/dshow/record/encoder_support.h"

namespace {

constexpr const char* kTag = "VideoCompressor";
constexpr LONG kOutputBufferSize = 2 * 1024 * 1024;
constexpr DWORD kFourCC = 0x44495658u;  // 'XVID'

// A FourCC subtype is the FourCC in Data1 followed by the fixed tail that the PCM subtype also
// has, so only Data1 is replaced. Building it on first use avoids depending on the initialization
// order of globals.
const GUID& Subtype() {
  static const GUID subtype = [] {
    GUID g = MEDIASUBTYPE_PCM;
    g.Data1 = kFourCC;
    return g;
  }();
  return subtype;
}

LONG Abs(LONG v) { return v < 0 ? -v : v; }

// The count goes in as the buffer's size in bytes and comes back as the size needed, terminator
// included. A null buffer just asks for the size. Text that does not fit is cut but still
// terminated: "1.0" needs 8 bytes, so a 6-byte buffer receives "1." and the count becomes 8.
void CopyText(const char16_t* text, LPWSTR out, int* bytes) {
  if (!bytes) return;
  int needed = static_cast<int>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
  if (out && *bytes > 0) {
    int room = *bytes / static_cast<int>(sizeof(char16_t));
    int n = 0;
    for (; n + 1 < room && text[n]; ++n) out[n] = text[n];
    if (room > 0) out[n] = 0;
  }
  *bytes = needed;
}

// Adds IAMVideoCompression to the ordinary transform output pin, since callers look for it on the
// pin and not on the filter. The pin keeps no settings itself; they live in the filter, where
// StartStreaming finds them.
class CompressionOutputPin final : public CTransformOutputPin, public IAMVideoCompression {
 public:
  CompressionOutputPin(CVideoCompressor* filter, HRESULT* phr)
      : CTransformOutputPin("Compressor output pin", filter, phr, u"XForm Out"), m_compressor(filter) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IAMVideoCompression) return GetInterface(static_cast<IAMVideoCompression*>(this), ppv);
    return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT put_KeyFrameRate(LONG rate) override {
    CAutoLock lock(&m_compressor->m_settingsLock);
    // A negative rate restores the default. Zero is stored and read back as zero, but
    // StartStreaming then uses the default of 15.
    m_compressor->m_keyFrameRate = rate < 0 ? CVideoCompressor::kDefaultKeyFrameRate : rate;
    return S_OK;
  }
  HRESULT get_KeyFrameRate(LONG* rate) override {
    if (!rate) return E_POINTER;
    CAutoLock lock(&m_compressor->m_settingsLock);
    *rate = m_compressor->m_keyFrameRate;
    return S_OK;
  }
  HRESULT put_PFramesPerKeyFrame(LONG) override { return E_NOTIMPL; }
  HRESULT get_PFramesPerKeyFrame(LONG*) override { return E_NOTIMPL; }
  HRESULT put_Quality(double quality) override {
    // NaN needs its own test: it compares false with everything, so it would pass the range check
    // and be stored.
    if (std::isnan(quality) || quality > 1.0) return E_INVALIDARG;
    CAutoLock lock(&m_compressor->m_settingsLock);
    m_compressor->m_quality = quality < 0 ? CVideoCompressor::kDefaultQuality : quality;
    return S_OK;
  }
  HRESULT get_Quality(double* quality) override {
    if (!quality) return E_POINTER;
    CAutoLock lock(&m_compressor->m_settingsLock);
    *quality = m_compressor->m_quality;
    return S_OK;
  }
  HRESULT put_WindowSize(DWORDLONG) override { return E_NOTIMPL; }
  HRESULT get_WindowSize(DWORDLONG*) override { return E_NOTIMPL; }
  HRESULT GetInfo(LPWSTR version, int* versionBytes, LPWSTR description, int* descriptionBytes,
                  LONG* defaultKeyFrameRate, LONG* defaultPFrames, double* defaultQuality,
                  LONG* capabilities) override {
    CopyText(u"1.0", version, versionBytes);
    CopyText(u"MPEG-4 Part 2 video", description, descriptionBytes);
    if (defaultKeyFrameRate) *defaultKeyFrameRate = CVideoCompressor::kDefaultKeyFrameRate;
    if (defaultPFrames) *defaultPFrames = 0;
    if (defaultQuality) *defaultQuality = CVideoCompressor::kDefaultQuality;
    // Matches what the pin implements: the setters for P-frames, window size and single-frame
    // overrides return E_NOTIMPL.
    if (capabilities) *capabilities = CompressionCaps_CanQuality | CompressionCaps_CanKeyFrame;
    return S_OK;
  }
  HRESULT OverrideKeyFrame(LONG) override { return E_NOTIMPL; }
  HRESULT OverrideFrameSize(LONG, LONG) override { return E_NOTIMPL; }

 private:
  CVideoCompressor* m_compressor;
};

}  // namespace

CUnknown* CVideoCompressor::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CVideoCompressor(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CVideoCompressor::CVideoCompressor(IUnknown* pUnkOuter, HRESULT*)
    : CFrameEncoderFilter("CVideoCompressor", pUnkOuter, CLSID_CorvexaVideoCompressor) {}

CVideoCompressor::~CVideoCompressor() = default;

void CVideoCompressor::CreatePins() {
  HRESULT hr = S_OK;
  m_pInput = new CTransformInputPin("Compressor input pin", this, &hr, u"XForm In");
  m_pOutput = new CompressionOutputPin(this, &hr);
}

// Maps quality linearly onto the quantiser, where a lower number means finer pictures. The default
// of 0.75 gives 0.75 * 29 = 21.75, rounded to 22, and so quantiser 9.
int CVideoCompressor::QuantiserOf(double quality) {
  if (quality < 0) quality = kDefaultQuality;
  if (quality > 1) quality = 1;
  return 31 - static_cast<int>(std::lround(quality * 29.0));
}

HRESULT CVideoCompressor::CheckInputType(const CMediaType* mtIn) {
  if (*mtIn->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtIn->Subtype() != MEDIASUBTYPE_YUY2 && *mtIn->Subtype() != MEDIASUBTYPE_I420) return VFW_E_TYPE_NOT_ACCEPTED;
  const VIDEOINFOHEADER* info = VideoInfo(mtIn);
  if (!info) return VFW_E_TYPE_NOT_ACCEPTED;
  // A negative height marks a top-down picture, so the limits apply to its magnitude.
  LONG w = info->bmiHeader.biWidth, h = Abs(info->bmiHeader.biHeight);
  // Both sides must be even because the encoded 4:2:0 picture has one chroma sample for each 2x2
  // block of pixels.
  if (w < 16 || h < 16 || w > 4096 || h > 4096 || (w & 1) || (h & 1)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CVideoCompressor::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  // The output type copies its size and frame time from the input, so there is none to offer until
  // the input is connected.
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const VIDEOINFOHEADER* in = VideoInfo(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(&Subtype());
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  pMediaType->SetVariableSize();
  // Frames between key frames depend on earlier ones, so samples cannot all be treated as sync
  // points.
  pMediaType->SetTemporalCompression(TRUE);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!info) return E_OUTOFMEMORY;
  std::memset(info, 0, sizeof *info);
  info->AvgTimePerFrame = in->AvgTimePerFrame;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = in->bmiHeader.biWidth;
  info->bmiHeader.biHeight = Abs(in->bmiHeader.biHeight);
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 12;
  info->bmiHeader.biCompression = kFourCC;
  return S_OK;
}

// Compares only the major type and subtype of the output; its picture size is not checked against
// the input, and StartStreaming takes the size from the input type.
HRESULT CVideoCompressor::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Type() != MEDIATYPE_Video || *mtOut->Subtype() != Subtype()) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CVideoCompressor::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideEncodedBuffers(pAllocator, pprop, 4, kOutputBufferSize);
}

HRESULT CVideoCompressor::StartStreaming() {
  const VIDEOINFOHEADER* in = VideoInfo(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  VideoFrameEncoder::Settings v;
  v.encoder = "mpeg4";
  v.width = in->bmiHeader.biWidth;
  v.height = Abs(in->bmiHeader.biHeight);
  v.yuy2 = *m_pInput->CurrentMediaType().Subtype() == MEDIASUBTYPE_YUY2;
  // The frame time is in 100 ns units, so 10000000 over it is the rate: 400000 gives 25 frames a
  // second. Without a frame time the encoder settings keep their own default rate.
  if (in->AvgTimePerFrame > 0) {
    v.frameRateNum = 10000000;
    v.frameRateDen = static_cast<int>(in->AvgTimePerFrame);
    // The NTSC frame time is 333666.67 units, which sources round either way. Both values become
    // the exact 30000/1001, so the rate carries no rounding error.
    if (in->AvgTimePerFrame == 333667 || in->AvgTimePerFrame == 333666) {
      v.frameRateNum = 30000;
      v.frameRateDen = 1001;
    }
  }
  {
    // The lock covers only the copying of the two settings; it is released before the encoder is
    // opened.
    CAutoLock lock(&m_settingsLock);
    v.qscale = QuantiserOf(m_quality);
    v.gop = m_keyFrameRate > 0 ? static_cast<int>(m_keyFrameRate) : static_cast<int>(kDefaultKeyFrameRate);
  }
  LogRecording(kTag, "quantiser %d, a key frame every %d", v.qscale, v.gop);
  m_codec = VideoFrameEncoder::Open(v, kTag);
  // If opening fails, m_codec stays null and Receive refuses samples with VFW_E_WRONG_STATE.
  return m_codec ? S_OK : E_FAIL;
}
