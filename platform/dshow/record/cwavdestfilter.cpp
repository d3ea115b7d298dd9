/*
 * Turns an audio stream into the bytes of a WAV file for the writer connected behind it. The first
 * sample triggers a header with zero sizes, and the audio bytes follow unchanged while m_dataBytes
 * counts them. Stop builds the header again with the real count and patches it over the start of
 * the file. This works because the header's length depends on the format alone, not on the amount
 * of data.
 */
#include "platform/dshow/record/cwavdestfilter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/record/record_interfaces.h"

namespace {

constexpr LONG kBufferSize = 64 * 1024;

// RIFF sizes are little-endian, so the lowest byte goes first whatever the host's byte order.
void Put32(std::vector<BYTE>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void PutTag(std::vector<BYTE>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The format chunk: the plain 16 bytes for PCM, else the whole WAVEFORMATEX with its extra bytes.
size_t FormatChunkSize(const CMediaType& mt) {
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
  if (wf->wFormatTag == 1) return 16;
  size_t size = 18 + wf->cbSize;
  // The limit keeps Header from reading past the end of the format block.
  return std::min<size_t>(size, mt.FormatLength());
}

}  // namespace

CUnknown* CWavDestFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CWavDestFilter(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CWavDestFilter::CWavDestFilter(IUnknown* pUnkOuter, HRESULT*)
    : CTransformFilter("CWavDestFilter", pUnkOuter, CLSID_WavDest) {}

std::vector<BYTE> CWavDestFilter::Header(const CMediaType& format, uint64_t dataBytes) {
  const size_t fmtSize = FormatChunkSize(format);
  // The sizes are 32-bit fields, so a longer recording states a capped size. Stopping 64 short of
  // the maximum leaves room for the 36 bytes that the RIFF size adds to the data for PCM (4 + 8 +
  // 16 + 8).
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 64));
  std::vector<BYTE> out;
  PutTag(out, "RIFF");
  Put32(out, static_cast<uint32_t>(4 + 8 + fmtSize + 8 + data));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, static_cast<uint32_t>(fmtSize));
  out.insert(out.end(), format.Format(), format.Format() + fmtSize);
  PutTag(out, "data");
  Put32(out, data);
  return out;
}

HRESULT CWavDestFilter::CheckInputType(const CMediaType* mtIn) {
  // The minimum is 16 bytes, a format block without cbSize, which is enough for PCM. Other formats
  // must also hold the extra bytes that cbSize announces.
  if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->FormatType() != FORMAT_WaveFormatEx ||
      mtIn->FormatLength() < sizeof(WAVEFORMATEX) - sizeof(WORD) || !mtIn->Format())
    return VFW_E_TYPE_NOT_ACCEPTED;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mtIn->Format());
  if (wf->wFormatTag != 1 && mtIn->FormatLength() < sizeof(WAVEFORMATEX) + wf->cbSize) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CWavDestFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn)) || *mtOut->Type() != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CWavDestFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Stream);
  pMediaType->SetSubtype(&MEDIASUBTYPE_WAVE);
  pMediaType->SetFormatType(&FORMAT_None);
  pMediaType->SetVariableSize();
  return S_OK;
}

HRESULT CWavDestFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  ALLOCATOR_PROPERTIES want = *pprop, actual{};
  if (want.cBuffers < 4) want.cBuffers = 4;
  if (want.cbBuffer < kBufferSize) want.cbBuffer = kBufferSize;
  HRESULT hr = pAllocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // DeliverBytes copies one buffer's worth at a time, so it copes with less than was asked for,
  // but a buffer of size zero would keep its loop from ending.
  return actual.cbBuffer < 1024 ? E_FAIL : S_OK;
}

HRESULT CWavDestFilter::StartStreaming() {
  m_dataBytes = 0;
  m_headerSent = false;
  return S_OK;
}

// Splits the data over as many output samples as it needs: 150000 bytes with 65536-byte buffers go
// out as 65536, 65536 and 18928. After a failure the pieces already delivered stay delivered.
HRESULT CWavDestFilter::DeliverBytes(const BYTE* data, size_t size) {
  while (size > 0) {
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    out->GetPointer(&buffer);
    size_t n = std::min(size, static_cast<size_t>(out->GetSize()));
    std::memcpy(buffer, data, n);
    out->SetActualDataLength(static_cast<LONG>(n));
    out->SetSyncPoint(TRUE);
    hr = m_pOutput->Deliver(out);
    out->Release();
    if (FAILED(hr)) return hr;
    data += n;
    size -= n;
  }
  return S_OK;
}

HRESULT CWavDestFilter::Receive(IMediaSample* pSample) {
  if (!m_headerSent) {
    // A placeholder with zero sizes until the stop knows them.
    std::vector<BYTE> header = Header(m_pInput->CurrentMediaType(), 0);
    HRESULT hr = DeliverBytes(header.data(), header.size());
    if (FAILED(hr)) return hr;
    // Set only after a successful delivery, so a failed header is tried again with the next sample
    // and no audio goes out before it.
    m_headerSent = true;
  }
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG length = pSample->GetActualDataLength();
  if (!data || length <= 0) return S_OK;
  HRESULT hr = DeliverBytes(data, static_cast<size_t>(length));
  // Counts audio only, not the header, because this total becomes the size of the data chunk.
  if (SUCCEEDED(hr)) m_dataBytes += static_cast<uint64_t>(length);
  return hr;
}

HRESULT CWavDestFilter::Stop() {
  bool wrote;
  {
    CAutoLock lock(&m_csFilter);
    // Must be read before the base Stop, which changes the state to stopped. If no sample ever
    // arrived there is no header in the file, and nothing is patched.
    wrote = m_State != State_Stopped && m_headerSent;
  }
  HRESULT hr = CTransformFilter::Stop();
  if (wrote && m_pOutput->IsConnected()) {
    DownstreamFilePatch patch;
    std::vector<BYTE> header = Header(m_pInput->CurrentMediaType(), m_dataBytes);
    patch.Add(0, header.data(), header.size());
    HRESULT patched = patch.ApplyTo(m_pOutput->GetConnected());
    // A failure of the base Stop takes precedence over a failed patch.
    if (FAILED(patched) && SUCCEEDED(hr)) hr = patched;
    m_headerSent = false;
  }
  return hr;
}
