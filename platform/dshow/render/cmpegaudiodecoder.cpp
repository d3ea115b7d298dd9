/*
 * Decodes MPEG audio to 16-bit PCM. Receive feeds each sample to the decoder, whose callback
 * OnAudio copies the decoded sound into an output buffer, times it and hands it to an output
 * queue. m_deliveryResult links the two: Receive sets it to S_OK before feeding and returns what
 * OnAudio left in it. The decoder and the queue are made by StartStreaming and dropped by
 * StopStreaming; m_channels and m_rate start from the input type and then follow the decoded
 * sound.
 */
#include "platform/dshow/render/cmpegaudiodecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"

namespace {
constexpr LONG kBufferBytes = 64 * 1024;  // a layer-3 frame of 1152 stereo samples is 4608 bytes
constexpr LONG kBuffers = 32;             // enough to ride out how far a multiplexer interleaves

bool IsMpegAudio(const CMediaType& mt) {
  return *mt.Type() == MEDIATYPE_Audio &&
         (*mt.Subtype() == MEDIASUBTYPE_MPEG2_AUDIO || *mt.Subtype() == MEDIASUBTYPE_MPEG1AudioPayload ||
          *mt.Subtype() == MEDIASUBTYPE_MPEG1Payload);
}
}  // namespace

CMpegAudioDecoder::CMpegAudioDecoder(IUnknown* pUnk, HRESULT* phr)
    : CTransformFilter("CMpegAudioDecoder", pUnk, CLSID_CMpegAudioCodec) {
  if (phr) *phr = S_OK;
}

CMpegAudioDecoder::~CMpegAudioDecoder() = default;

CUnknown* CMpegAudioDecoder::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new (std::nothrow) CMpegAudioDecoder(pUnk, phr);
}

HRESULT CMpegAudioDecoder::CheckInputType(const CMediaType* mtIn) {
  return IsMpegAudio(*mtIn) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpegAudioDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!IsMpegAudio(*mtIn)) return VFW_E_TYPE_NOT_ACCEPTED;
  return *mtOut->Type() == MEDIATYPE_Audio && *mtOut->Subtype() == MEDIASUBTYPE_PCM &&
                 *mtOut->FormatType() == FORMAT_WaveFormatEx
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

// Takes channels and rate from the input format as a first estimate for GetMediaType. A missing or
// out-of-range value keeps the earlier one and is no error, since OnAudio corrects both from the
// decoded sound.
HRESULT CMpegAudioDecoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  if (direction != PINDIR_INPUT || *pmt->FormatType() != FORMAT_WaveFormatEx ||
      pmt->FormatLength() < sizeof(WAVEFORMATEX))
    return S_OK;
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, pmt->Format(), sizeof wfx);
  if (wfx.nChannels >= 1 && wfx.nChannels <= 2) m_channels = wfx.nChannels;
  if (wfx.nSamplesPerSec >= 8000 && wfx.nSamplesPerSec <= 48000) m_rate = static_cast<int>(wfx.nSamplesPerSec);
  return S_OK;
}

void CMpegAudioDecoder::MakeOutputType(int channels, int rate, CMediaType* mt) const {
  *mt = MakePcmType(static_cast<DWORD>(rate), 16, static_cast<WORD>(channels));
}

HRESULT CMpegAudioDecoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  MakeOutputType(m_channels, m_rate, pMediaType);
  return S_OK;
}

HRESULT CMpegAudioDecoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  // A larger request from downstream wins: 4096 bytes in 4 buffers is raised to 65536 in 32. The
  // allocator may grant less than asked, so the size is checked afterwards.
  ALLOCATOR_PROPERTIES want = *pprop, actual{};
  want.cbBuffer = std::max(want.cbBuffer, kBufferBytes);
  want.cBuffers = std::max(want.cBuffers, kBuffers);
  if (want.cbAlign <= 0) want.cbAlign = 1;
  HRESULT hr = pAllocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= kBufferBytes ? S_OK : E_FAIL;
}

HRESULT CMpegAudioDecoder::StartStreaming() {
  m_decoder = std::make_unique<AvDecoder>(AvCodecKind::MpegAudio);
  m_decoder->onAudio = [this](DecodedAudio& a) { OnAudio(a); };
  if (!m_decoder->Open()) {
    m_decoder.reset();
    return E_FAIL;
  }
  HRESULT hr = S_OK;
  // The last two arguments make the queue deliver from its own thread, so decoding need not wait
  // for each sample to be taken downstream.
  m_queue = std::make_unique<COutputQueue>(m_pOutput->GetConnected(), &hr, FALSE, TRUE);
  if (FAILED(hr)) {
    m_queue.reset();
    return hr;
  }
  m_discontinuity = true;
  return S_OK;
}

HRESULT CMpegAudioDecoder::StopStreaming() {
  // The decoder goes first, since its callback hands samples to m_queue.
  m_decoder.reset();
  m_queue.reset();
  return S_OK;
}

HRESULT CMpegAudioDecoder::Receive(IMediaSample* pSample) {
  if (!m_decoder || !m_queue) return E_UNEXPECTED;
  // A decoder that has had no packets yet has nothing to resynchronise, so the flag on a first
  // sample is ignored.
  if (pSample->IsDiscontinuity() == S_OK && m_decoder->Counters().packetsIn > 0) m_decoder->Resync();
  BYTE* data = nullptr;
  LONG length = pSample->GetActualDataLength();
  if (FAILED(pSample->GetPointer(&data)) || !data || length <= 0) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = pSample->GetTime(&start, &stop);
  m_deliveryResult = S_OK;
  m_decoder->Feed(data, static_cast<size_t>(length), timed == S_OK || timed == VFW_S_NO_STOP_TIME ? &start : nullptr);
  return m_deliveryResult;
}

void CMpegAudioDecoder::OnAudio(DecodedAudio& audio) {
  // Once a delivery has failed, the remaining sound of the same Feed is dropped and Receive
  // returns the failure.
  if (FAILED(m_deliveryResult)) return;
  bool typeChanged = false;
  // Downstream is asked before anything changes. If it refuses, m_channels and m_rate stay, so the
  // next block in that format asks again.
  if (audio.channels != m_channels || audio.sampleRate != m_rate) {
    CMediaType mt;
    MakeOutputType(audio.channels, audio.sampleRate, &mt);
    IPin* downstream = m_pOutput->GetConnected();
    if (!downstream || downstream->QueryAccept(&mt) != S_OK) return;  // not playable there: dropped
    m_pOutput->SetMediaType(&mt);
    m_channels = audio.channels;
    m_rate = audio.sampleRate;
    typeChanged = m_discontinuity = true;
  }
  IMediaSample* out = nullptr;
  if (FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) return;
  BYTE* target = nullptr;
  out->GetPointer(&target);
  if (!target || static_cast<size_t>(out->GetSize()) < audio.pcm.size()) {
    out->Release();
    return;
  }
  std::memcpy(target, audio.pcm.data(), audio.pcm.size());
  out->SetActualDataLength(static_cast<LONG>(audio.pcm.size()));
  if (audio.hasTime) {
    // 4608 bytes of stereo are 1152 frames, which at 48000 Hz last 240000 units of 100 ns, or 24
    // ms.
    LONGLONG frames = static_cast<LONGLONG>(audio.pcm.size() / (2 * static_cast<size_t>(audio.channels)));
    REFERENCE_TIME start = audio.time, stop = audio.time + frames * 10000000 / audio.sampleRate;
    out->SetTime(&start, &stop);
  }
  out->SetSyncPoint(TRUE);
  out->SetDiscontinuity(m_discontinuity);
  // The type travels with the first sample in the new format, so samples queued earlier are still
  // read in the old one.
  if (typeChanged) {
    CMediaType current = m_pOutput->CurrentMediaType();
    out->SetMediaType(&current);
  }
  // Cleared only here, so a block dropped above leaves the mark for the next sample that is sent.
  m_discontinuity = false;
  m_deliveryResult = m_queue->Receive(out);  // the queue takes our reference
}

HRESULT CMpegAudioDecoder::EndOfStream() {
  // Draining first puts the decoder's last sound into the queue, ahead of the end-of-stream mark.
  if (m_decoder) m_decoder->Drain();
  if (!m_queue) return CTransformFilter::EndOfStream();
  m_queue->EOS();
  return S_OK;
}

HRESULT CMpegAudioDecoder::BeginFlush() {
  if (!m_queue) return CTransformFilter::BeginFlush();
  m_queue->BeginFlush();
  return S_OK;
}

HRESULT CMpegAudioDecoder::EndFlush() {
  {
    // The lock keeps the reset from running during a Receive, and is released before the queue is
    // called.
    CAutoLock receive(&m_csReceive);
    if (m_decoder) m_decoder->Reset();
    m_discontinuity = true;
  }
  if (!m_queue) return CTransformFilter::EndFlush();
  m_queue->EndFlush();
  return S_OK;
}
