#include "outside/encoders/mpeg_video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <new>

#include "outside/encoders/encoder_support.h"
#include "outside/encoders/recording_media_types.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"

namespace {

constexpr const char* kTag = "VideoEncoder";
constexpr LONG kOutputBufferSize = 2 * 1024 * 1024;

struct FrameRate {
  int num, den;
};
// Indexed by the frame-rate code.
constexpr FrameRate kFrameRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}};
constexpr LONG kDefaultFrameRateCode = 3;

const VIDEOINFOHEADER* VideoInfo(const CMediaType* mt) {
  if (*mt->FormatType() != FORMAT_VideoInfo || mt->FormatLength() < sizeof(VIDEOINFOHEADER) || !mt->Format())
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
}

LONG Abs(LONG v) { return v < 0 ? -v : v; }

}  // namespace

// The open encoder of one streaming run.
class CMpegVideoEncoder::Codec {
 public:
  ~Codec() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
  }

  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  bool yuy2 = true;
  int width = 0, height = 0;
  int64_t nextPts = 0;
  bool haveStart = false;
  REFERENCE_TIME firstStart = 0;
  REFERENCE_TIME frameDuration = 0;
};

CUnknown* CMpegVideoEncoder::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CMpegVideoEncoder(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CMpegVideoEncoder::CMpegVideoEncoder(IUnknown* pUnkOuter, HRESULT*)
    : CTransformFilter("CMpegVideoEncoder", pUnkOuter, CLSID_CorvexaVideoEncoder) {}

CMpegVideoEncoder::~CMpegVideoEncoder() = default;

HRESULT CMpegVideoEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IVideoEncoderRateControl) return GetInterface(static_cast<IVideoEncoderRateControl*>(this), ppv);
  if (riid == IID_IVideoEncoderStream) return GetInterface(static_cast<IVideoEncoderStream*>(this), ppv);
  if (riid == IID_IVideoEncoderOption) return GetInterface(static_cast<IVideoEncoderOption*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CMpegVideoEncoder::Settings CMpegVideoEncoder::CurrentSettings() const {
  CAutoLock lock(&m_settingsLock);
  return m_settings;
}

HRESULT CMpegVideoEncoder::CheckInputType(const CMediaType* mtIn) {
  if (*mtIn->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtIn->Subtype() != MEDIASUBTYPE_YUY2 && *mtIn->Subtype() != MEDIASUBTYPE_I420) return VFW_E_TYPE_NOT_ACCEPTED;
  const VIDEOINFOHEADER* info = VideoInfo(mtIn);
  if (!info) return VFW_E_TYPE_NOT_ACCEPTED;
  LONG w = info->bmiHeader.biWidth, h = Abs(info->bmiHeader.biHeight);
  // MPEG sizes are at most 4095 by 4095 and the chroma planes need even sizes.
  if (w < 16 || h < 16 || w > 4095 || h > 4095 || (w & 1) || (h & 1)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CMpegVideoEncoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const VIDEOINFOHEADER* in = VideoInfo(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  Settings s = CurrentSettings();
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(s.mpegFormat == 1 ? &MEDIASUBTYPE_MPEG1Payload : &MEDIASUBTYPE_MPEG2_VIDEO);
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  pMediaType->SetVariableSize();
  pMediaType->SetTemporalCompression(TRUE);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!info) return E_OUTOFMEMORY;
  std::memset(info, 0, sizeof *info);
  LONG code = (s.frameRateCode >= 0 && s.frameRateCode <= 4) ? s.frameRateCode : kDefaultFrameRateCode;
  info->AvgTimePerFrame = 10000000LL * kFrameRates[code].den / kFrameRates[code].num;
  info->dwBitRate = static_cast<DWORD>(s.bitRate > 0 ? s.bitRate : 0) * 1000u;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = in->bmiHeader.biWidth;
  info->bmiHeader.biHeight = Abs(in->bmiHeader.biHeight);
  return S_OK;
}

HRESULT CMpegVideoEncoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Subtype() != MEDIASUBTYPE_MPEG1Payload && *mtOut->Subtype() != MEDIASUBTYPE_MPEG2_VIDEO)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CMpegVideoEncoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  ALLOCATOR_PROPERTIES want = *pprop, actual{};
  if (want.cBuffers < 4) want.cBuffers = 4;
  if (want.cbBuffer < kOutputBufferSize) want.cbBuffer = kOutputBufferSize;
  HRESULT hr = pAllocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < kOutputBufferSize ? E_FAIL : S_OK;
}

HRESULT CMpegVideoEncoder::StartStreaming() {
  Settings s = CurrentSettings();
  const VIDEOINFOHEADER* in = VideoInfo(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;

  if (s.frameRateCode < 0 || s.frameRateCode > 4) {
    LogRecording(kTag, "frame-rate code %d is not in the table; using %d", static_cast<int>(s.frameRateCode),
                 static_cast<int>(kDefaultFrameRateCode));
    s.frameRateCode = kDefaultFrameRateCode;
  }
  if (s.mpegFormat != 0 && s.mpegFormat != 1) {
    LogRecording(kTag, "MPEG format %d is unknown; using MPEG-2", static_cast<int>(s.mpegFormat));
    s.mpegFormat = 0;
  }
  bool mpeg1 = s.mpegFormat == 1;
  if (s.bitRate <= 0) {
    LogRecording(kTag, "bit rate %d kbit/s is invalid; using %d", static_cast<int>(s.bitRate), mpeg1 ? 2000 : 4000);
    s.bitRate = mpeg1 ? 2000 : 4000;
  }
  if (s.gop < 1) {
    LogRecording(kTag, "GOP %d is invalid; using 15", static_cast<int>(s.gop));
    s.gop = 15;
  }
  if (s.subGop < 1 || s.subGop > s.gop) {
    LogRecording(kTag, "sub-GOP %d is invalid; using 3", static_cast<int>(s.subGop));
    s.subGop = s.gop < 3 ? 1 : 3;
  }

  auto codec = std::make_unique<Codec>();
  const AVCodec* encoder = avcodec_find_encoder(mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
  if (!encoder) return E_FAIL;
  codec->context = avcodec_alloc_context3(encoder);
  codec->frame = av_frame_alloc();
  codec->packet = av_packet_alloc();
  if (!codec->context || !codec->frame || !codec->packet) return E_OUTOFMEMORY;

  codec->width = in->bmiHeader.biWidth;
  codec->height = Abs(in->bmiHeader.biHeight);
  codec->yuy2 = *m_pInput->CurrentMediaType().Subtype() == MEDIASUBTYPE_YUY2;
  const FrameRate rate = kFrameRates[s.frameRateCode];
  AVCodecContext* c = codec->context;
  c->width = codec->width;
  c->height = codec->height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{rate.den, rate.num};
  c->framerate = AVRational{rate.num, rate.den};
  c->gop_size = s.gop;
  c->max_b_frames = s.subGop - 1;  // sub-GOP 3 is I/P, B, B
  // Closed GOPs, so a file cut where a GOP opens decodes from its first picture; all of the
  // set length (no extra GOP at a scene change, which closed GOPs cannot have).
  c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
  int64_t bitRate = int64_t{s.bitRate} * 1000;
  c->bit_rate = bitRate;
  // The decoder buffer of the standard profiles: 46 KB for MPEG-1 (VCD), 224 KB for MPEG-2.
  c->rc_buffer_size = mpeg1 ? 40 * 1024 * 8 : 224 * 1024 * 8;
  if (s.constantRate) {
    c->rc_min_rate = bitRate;
    c->rc_max_rate = bitRate;
  } else {
    int64_t peak = int64_t{s.peakRate} * 1000;
    if (peak < bitRate) {
      LogRecording(kTag, "peak %d kbit/s is below the bit rate; using the bit rate", static_cast<int>(s.peakRate));
      peak = bitRate;
    }
    c->rc_max_rate = peak;
  }
  c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
  // Aspect code as MPEG-2 states it: 1 square pixels, 2 4:3 picture, 3 16:9, 4 2.21:1.
  switch (s.aspectCode) {
    case 1: c->sample_aspect_ratio = AVRational{1, 1}; break;
    case 2: c->sample_aspect_ratio = av_mul_q(AVRational{4, 3}, AVRational{c->height, c->width}); break;
    case 3: c->sample_aspect_ratio = av_mul_q(AVRational{16, 9}, AVRational{c->height, c->width}); break;
    case 4: c->sample_aspect_ratio = av_mul_q(AVRational{221, 100}, AVRational{c->height, c->width}); break;
    default:
      LogRecording(kTag, "aspect code %d is not in the table; using square pixels", static_cast<int>(s.aspectCode));
      c->sample_aspect_ratio = AVRational{1, 1};
  }
  av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den, c->sample_aspect_ratio.num,
            c->sample_aspect_ratio.den, 255);
  if (!mpeg1) av_opt_set(c->priv_data, "video_format", s.videoFormat == 1 ? "pal" : "ntsc", 0);
  c->thread_count = 1;
  if (avcodec_open2(c, encoder, nullptr) < 0) {
    LogRecording(kTag, "the encoder does not open at %dx%d, %d kbit/s", c->width, c->height, static_cast<int>(s.bitRate));
    return E_FAIL;
  }
  codec->frame->format = AV_PIX_FMT_YUV420P;
  codec->frame->width = c->width;
  codec->frame->height = c->height;
  if (av_frame_get_buffer(codec->frame, 0) < 0) return E_OUTOFMEMORY;
  if (codec->yuy2) {
    codec->scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_YUYV422, c->width, c->height, AV_PIX_FMT_YUV420P,
                                   SWS_POINT, nullptr, nullptr, nullptr);
    if (!codec->scaler) return E_FAIL;
  }
  codec->frameDuration = 10000000LL * rate.den / rate.num;
  m_codec = std::move(codec);
  return S_OK;
}

HRESULT CMpegVideoEncoder::StopStreaming() {
  m_codec.reset();
  return S_OK;
}

HRESULT CMpegVideoEncoder::Receive(IMediaSample* pSample) {
  if (!m_codec) return VFW_E_WRONG_STATE;
  Codec& codec = *m_codec;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG length = pSample->GetActualDataLength();
  const int w = codec.width, h = codec.height;
  const LONG needed = codec.yuy2 ? w * h * 2 : w * h * 3 / 2;
  if (!data || length < needed) {
    LogRecording(kTag, "frame of %d bytes is short of %d; skipped", static_cast<int>(length), static_cast<int>(needed));
    return S_OK;
  }
  REFERENCE_TIME start = 0, stop = 0;
  if (!codec.haveStart) {
    codec.haveStart = true;
    if (SUCCEEDED(pSample->GetTime(&start, &stop))) codec.firstStart = start;
  }
  if (av_frame_make_writable(codec.frame) < 0) return E_OUTOFMEMORY;
  if (codec.yuy2) {
    const uint8_t* src[1] = {data};
    int srcStride[1] = {w * 2};
    sws_scale(codec.scaler, src, srcStride, 0, h, codec.frame->data, codec.frame->linesize);
  } else {
    const BYTE* planes[3] = {data, data + w * h, data + w * h + (w / 2) * (h / 2)};
    const int widths[3] = {w, w / 2, w / 2}, heights[3] = {h, h / 2, h / 2};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < heights[p]; ++y)
        std::memcpy(codec.frame->data[p] + y * codec.frame->linesize[p], planes[p] + y * widths[p],
                    static_cast<size_t>(widths[p]));
  }
  codec.frame->pts = codec.nextPts++;
  if (avcodec_send_frame(codec.context, codec.frame) < 0) return E_FAIL;
  return DeliverPackets();
}

HRESULT CMpegVideoEncoder::DeliverPackets() {
  Codec& codec = *m_codec;
  for (;;) {
    int r = avcodec_receive_packet(codec.context, codec.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return E_FAIL;
    EncodedUnit unit;
    unit.data = codec.packet->data;
    unit.size = codec.packet->size;
    unit.start = codec.firstStart + codec.packet->pts * codec.frameDuration;
    unit.stop = unit.start + codec.frameDuration;
    unit.hasDecodeTime = codec.packet->dts != AV_NOPTS_VALUE;
    unit.decodeTime = codec.firstStart + codec.packet->dts * codec.frameDuration;
    unit.syncPoint = (codec.packet->flags & AV_PKT_FLAG_KEY) != 0;
    HRESULT hr = DeliverUnit(m_pOutput, unit);
    av_packet_unref(codec.packet);
    if (FAILED(hr)) return hr;
  }
}

HRESULT CMpegVideoEncoder::EndOfStream() {
  if (m_codec) {
    avcodec_send_frame(m_codec->context, nullptr);
    DeliverPackets();
  }
  return CTransformFilter::EndOfStream();
}

// ---- IVideoEncoderRateControl ----

HRESULT CMpegVideoEncoder::ApplyRate(LONG) { return S_OK; }

HRESULT CMpegVideoEncoder::GetRateDependentValue(LONG* value) {
  if (!value) return E_POINTER;
  CAutoLock lock(&m_settingsLock);
  *value = m_settings.peakRate;
  return S_OK;
}

HRESULT CMpegVideoEncoder::SetRateDependentValue(LONG value) {
  CAutoLock lock(&m_settingsLock);
  m_settings.peakRate = value;
  return S_OK;
}

HRESULT CMpegVideoEncoder::GetRateSwitch(LONG* value) {
  if (!value) return E_POINTER;
  CAutoLock lock(&m_settingsLock);
  *value = m_settings.constantRate;
  return S_OK;
}

HRESULT CMpegVideoEncoder::SetRateSwitch(LONG value) {
  CAutoLock lock(&m_settingsLock);
  m_settings.constantRate = value ? 1 : 0;
  return S_OK;
}

// ---- IVideoEncoderStream ----

HRESULT CMpegVideoEncoder::Method3(LONG* first, LONG* second) {
  if (!first || !second) return E_POINTER;
  return E_NOTIMPL;
}

HRESULT CMpegVideoEncoder::SetStreamValues(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop, LONG* subGop,
                                           LONG* frameRateCode, LONG* aspectCode, LONG* videoFormat) {
  if (!mpegFormat || !seqHeader || !bitRate || !gop || !subGop || !frameRateCode || !aspectCode || !videoFormat)
    return E_POINTER;
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  CAutoLock lock(&m_settingsLock);
  m_settings.mpegFormat = *mpegFormat;
  m_settings.seqHeader = *seqHeader;
  m_settings.bitRate = *bitRate;
  m_settings.gop = *gop;
  m_settings.subGop = *subGop;
  m_settings.frameRateCode = *frameRateCode;
  m_settings.aspectCode = *aspectCode;
  m_settings.videoFormat = *videoFormat;
  return S_OK;
}

HRESULT CMpegVideoEncoder::GetStreamValues(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop, LONG* subGop,
                                           LONG* frameRateCode, LONG* aspectCode, LONG* videoFormat) {
  if (!mpegFormat || !seqHeader || !bitRate || !gop || !subGop || !frameRateCode || !aspectCode || !videoFormat)
    return E_POINTER;
  CAutoLock lock(&m_settingsLock);
  *mpegFormat = m_settings.mpegFormat;
  *seqHeader = m_settings.seqHeader;
  *bitRate = m_settings.bitRate;
  *gop = m_settings.gop;
  *subGop = m_settings.subGop;
  *frameRateCode = m_settings.frameRateCode;
  *aspectCode = m_settings.aspectCode;
  *videoFormat = m_settings.videoFormat;
  return S_OK;
}

HRESULT CMpegVideoEncoder::SetOption(LONG value) {
  CAutoLock lock(&m_settingsLock);
  m_settings.option = value;
  return S_OK;
}
