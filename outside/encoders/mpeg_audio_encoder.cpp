#include "outside/encoders/mpeg_audio_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "outside/encoders/encoder_support.h"
#include "outside/encoders/recording_media_types.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"

namespace {

constexpr const char* kTag = "AudioEncoder";
constexpr LONG kOutputBufferSize = 64 * 1024;

// kbit/s by the maker's code 1..18.
constexpr LONG kCodeRates[18] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr LONG kDefaultCode = 11;
// Rates a layer 2 stream can state; the maker's odd ones (288, 352, 416, 448) fall to the one below.
constexpr LONG kLayer2Rates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

const WAVEFORMATEX* WaveFormat(const CMediaType* mt) {
  if (*mt->FormatType() != FORMAT_WaveFormatEx || mt->FormatLength() < sizeof(WAVEFORMATEX) - sizeof(WORD) ||
      !mt->Format())
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
}

LONG Layer2Rate(LONG kbps) {
  LONG best = kLayer2Rates[0];
  for (LONG r : kLayer2Rates)
    if (r <= kbps) best = r;
  return best;
}

}  // namespace

class CMpegAudioEncoder::Codec {
 public:
  ~Codec() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int channels = 2;
  int sampleRate = 44100;
  std::vector<int16_t> pending;  // interleaved samples not yet in a frame
  int64_t nextPts = 0;           // in samples
  bool haveStart = false;
  REFERENCE_TIME firstStart = 0;
};

CUnknown* CMpegAudioEncoder::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CMpegAudioEncoder(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CMpegAudioEncoder::CMpegAudioEncoder(IUnknown* pUnkOuter, HRESULT*)
    : CTransformFilter("CMpegAudioEncoder", pUnkOuter, CLSID_CorvexaAudioEncoder) {}

CMpegAudioEncoder::~CMpegAudioEncoder() = default;

HRESULT CMpegAudioEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAudioEncoderParams) return GetInterface(static_cast<IAudioEncoderParams*>(this), ppv);
  if (riid == IID_IMp3EncoderParams) return GetInterface(static_cast<IMp3EncoderParams*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

LONG CMpegAudioEncoder::BitRateOfCode(LONG code) {
  if (code < 1 || code > 18) return kCodeRates[kDefaultCode - 1];
  return kCodeRates[code - 1];
}

HRESULT CMpegAudioEncoder::CheckInputType(const CMediaType* mtIn) {
  if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->Subtype() != MEDIASUBTYPE_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wf = WaveFormat(mtIn);
  if (!wf || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 2 || wf->nSamplesPerSec == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CMpegAudioEncoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const WAVEFORMATEX* in = WaveFormat(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  bool mp3;
  LONG kbps;
  {
    CAutoLock lock(&m_settingsLock);
    mp3 = m_mp3;
    kbps = mp3 ? m_mp3Settings.values[4] : Layer2Rate(BitRateOfCode(m_bitRateCode));
  }
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Audio);
  pMediaType->SetSubtype(mp3 ? &MEDIASUBTYPE_MP3 : &MEDIASUBTYPE_MPEG1AudioPayload);
  pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
  pMediaType->SetVariableSize();
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(pMediaType->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wf) return E_OUTOFMEMORY;
  std::memset(wf, 0, sizeof *wf);
  wf->wFormatTag = mp3 ? kWaveFormatMp3 : kWaveFormatMpeg;
  wf->nChannels = in->nChannels;
  wf->nSamplesPerSec = in->nSamplesPerSec;
  wf->nAvgBytesPerSec = static_cast<DWORD>(kbps > 0 ? kbps : 0) * 1000u / 8u;
  wf->nBlockAlign = 1;
  return S_OK;
}

HRESULT CMpegAudioEncoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Type() != MEDIATYPE_Audio) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Subtype() != MEDIASUBTYPE_MPEG1AudioPayload && *mtOut->Subtype() != MEDIASUBTYPE_MP3)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CMpegAudioEncoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  ALLOCATOR_PROPERTIES want = *pprop, actual{};
  if (want.cBuffers < 8) want.cBuffers = 8;
  if (want.cbBuffer < kOutputBufferSize) want.cbBuffer = kOutputBufferSize;
  HRESULT hr = pAllocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < kOutputBufferSize ? E_FAIL : S_OK;
}

HRESULT CMpegAudioEncoder::StartStreaming() {
  const WAVEFORMATEX* in = WaveFormat(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  LONG layer, code, sampleRate, quality;
  bool mp3;
  Mp3EncoderSettings mp3Settings;
  {
    CAutoLock lock(&m_settingsLock);
    layer = m_layer;
    code = m_bitRateCode;
    sampleRate = m_sampleRate;
    quality = m_quality;
    mp3 = m_mp3;
    mp3Settings = m_mp3Settings;
  }
  auto codec = std::make_unique<Codec>();
  codec->channels = in->nChannels;
  codec->sampleRate = static_cast<int>(in->nSamplesPerSec);
  int64_t bitRate;
  const AVCodec* encoder;
  if (mp3) {
    encoder = avcodec_find_encoder_by_name("libmp3lame");
    LONG kbps = mp3Settings.values[4];
    if (kbps < 8 || kbps > 320) {
      LogRecording(kTag, "MP3 bit rate %d kbit/s is out of range; using 160", static_cast<int>(kbps));
      kbps = 160;
    }
    bitRate = int64_t{kbps} * 1000;
    if (mp3Settings.values[0] != 0 && mp3Settings.values[0] != codec->sampleRate)
      LogRecording(kTag, "MP3 record asks %d Hz; the input gives %d Hz", static_cast<int>(mp3Settings.values[0]),
                   codec->sampleRate);
  } else {
    if (layer != 2)
      LogRecording(kTag, "layer %d is not made here; encoding layer 2", static_cast<int>(layer));
    if (code < 1 || code > 18) {
      LogRecording(kTag, "bit-rate code %d is not in the table; using %d", static_cast<int>(code),
                   static_cast<int>(kDefaultCode));
      code = kDefaultCode;
    }
    LONG kbps = Layer2Rate(BitRateOfCode(code));
    if (kbps != BitRateOfCode(code))
      LogRecording(kTag, "%d kbit/s is no layer 2 rate; using %d", static_cast<int>(BitRateOfCode(code)),
                   static_cast<int>(kbps));
    bitRate = int64_t{kbps} * 1000;
    if (sampleRate != codec->sampleRate)
      LogRecording(kTag, "asked for %d Hz; the input gives %d Hz", static_cast<int>(sampleRate), codec->sampleRate);
    encoder = avcodec_find_encoder(AV_CODEC_ID_MP2);
  }
  if (!encoder) {
    LogRecording(kTag, "no %s encoder in this libavcodec", mp3 ? "MP3" : "MP2");
    return E_FAIL;
  }
  codec->context = avcodec_alloc_context3(encoder);
  codec->frame = av_frame_alloc();
  codec->packet = av_packet_alloc();
  if (!codec->context || !codec->frame || !codec->packet) return E_OUTOFMEMORY;
  AVCodecContext* c = codec->context;
  c->sample_rate = codec->sampleRate;
  av_channel_layout_default(&c->ch_layout, codec->channels);
  c->sample_fmt = mp3 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
  c->bit_rate = bitRate;
  c->time_base = AVRational{1, codec->sampleRate};
  if (mp3) {
    LONG q = mp3Settings.values[5];
    c->compression_level = (q >= 0 && q <= 9) ? q : 5;
  } else {
    (void)quality;
  }
  if (avcodec_open2(c, encoder, nullptr) < 0) {
    LogRecording(kTag, "the encoder does not open at %d Hz, %d channels, %lld bit/s", codec->sampleRate,
                 codec->channels, static_cast<long long>(bitRate));
    return E_FAIL;
  }
  codec->frame->format = c->sample_fmt;
  codec->frame->nb_samples = c->frame_size;
  av_channel_layout_copy(&codec->frame->ch_layout, &c->ch_layout);
  codec->frame->sample_rate = c->sample_rate;
  if (av_frame_get_buffer(codec->frame, 0) < 0) return E_OUTOFMEMORY;
  m_codec = std::move(codec);
  return S_OK;
}

HRESULT CMpegAudioEncoder::StopStreaming() {
  m_codec.reset();
  return S_OK;
}

HRESULT CMpegAudioEncoder::Receive(IMediaSample* pSample) {
  if (!m_codec) return VFW_E_WRONG_STATE;
  Codec& codec = *m_codec;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG length = pSample->GetActualDataLength();
  if (!data || length <= 0) return S_OK;
  if (!codec.haveStart) {
    REFERENCE_TIME start = 0, stop = 0;
    codec.haveStart = true;
    if (SUCCEEDED(pSample->GetTime(&start, &stop))) codec.firstStart = start;
  }
  size_t samples = static_cast<size_t>(length) / sizeof(int16_t);
  samples -= samples % static_cast<size_t>(codec.channels);
  size_t old = codec.pending.size();
  codec.pending.resize(old + samples);
  std::memcpy(codec.pending.data() + old, data, samples * sizeof(int16_t));
  return EncodeFrames(false);
}

HRESULT CMpegAudioEncoder::EncodeFrames(bool flush) {
  Codec& codec = *m_codec;
  const int frameSize = codec.context->frame_size;
  const size_t perFrame = static_cast<size_t>(frameSize) * static_cast<size_t>(codec.channels);
  size_t used = 0;
  HRESULT hr = S_OK;
  auto drain = [&]() -> HRESULT {
    for (;;) {
      int r = avcodec_receive_packet(codec.context, codec.packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
      if (r < 0) return E_FAIL;
      EncodedUnit unit;
      unit.data = codec.packet->data;
      unit.size = codec.packet->size;
      unit.start = codec.firstStart + codec.packet->pts * 10000000LL / codec.sampleRate;
      unit.stop = codec.firstStart + (codec.packet->pts + codec.packet->duration) * 10000000LL / codec.sampleRate;
      unit.syncPoint = true;
      HRESULT delivered = DeliverUnit(m_pOutput, unit);
      av_packet_unref(codec.packet);
      if (FAILED(delivered)) return delivered;
    }
  };
  // The last partial frame is padded with silence so no sample is lost.
  if (flush && codec.pending.size() % perFrame != 0) codec.pending.resize((codec.pending.size() / perFrame + 1) * perFrame, 0);
  while (codec.pending.size() - used >= perFrame && SUCCEEDED(hr)) {
    if (av_frame_make_writable(codec.frame) < 0) return E_OUTOFMEMORY;
    const int16_t* src = codec.pending.data() + used;
    if (codec.context->sample_fmt == AV_SAMPLE_FMT_S16P) {
      for (int ch = 0; ch < codec.channels; ++ch) {
        auto* plane = reinterpret_cast<int16_t*>(codec.frame->data[ch]);
        for (int i = 0; i < frameSize; ++i) plane[i] = src[i * codec.channels + ch];
      }
    } else {
      std::memcpy(codec.frame->data[0], src, perFrame * sizeof(int16_t));
    }
    codec.frame->pts = codec.nextPts;
    codec.nextPts += frameSize;
    used += perFrame;
    if (avcodec_send_frame(codec.context, codec.frame) < 0) return E_FAIL;
    hr = drain();
  }
  codec.pending.erase(codec.pending.begin(), codec.pending.begin() + static_cast<std::ptrdiff_t>(used));
  if (flush && SUCCEEDED(hr)) {
    avcodec_send_frame(codec.context, nullptr);
    hr = drain();
  }
  return hr;
}

HRESULT CMpegAudioEncoder::EndOfStream() {
  if (m_codec) EncodeFrames(true);
  return CTransformFilter::EndOfStream();
}

HRESULT CMpegAudioEncoder::GetParams(LONG* layer, LONG* bitRateCode, LONG* stereoMode, LONG* quality,
                                     LONG* sampleRate) {
  CAutoLock lock(&m_settingsLock);
  if (layer) *layer = m_layer;
  if (bitRateCode) *bitRateCode = m_bitRateCode;
  if (stereoMode) *stereoMode = m_stereoMode;
  if (quality) *quality = m_quality;
  if (sampleRate) *sampleRate = m_sampleRate;
  return S_OK;
}

HRESULT CMpegAudioEncoder::SetParams(LONG layer, LONG bitRateCode, LONG stereoMode, LONG quality, LONG sampleRate) {
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  CAutoLock lock(&m_settingsLock);
  m_layer = layer;
  m_bitRateCode = bitRateCode;
  m_stereoMode = stereoMode;
  m_quality = quality;
  m_sampleRate = sampleRate;
  m_mp3 = false;
  return S_OK;
}

HRESULT CMpegAudioEncoder::Method6(LONG) { return S_OK; }

HRESULT CMpegAudioEncoder::SetMp3Settings(Mp3EncoderSettings settings) {
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  CAutoLock lock(&m_settingsLock);
  m_mp3Settings = settings;
  m_mp3 = true;
  return S_OK;
}
