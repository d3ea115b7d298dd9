#include "platform/dshow/render/av_decoder.h"

#include "platform/dshow/render/av_first_picture.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Packet times travel in the transport stream's 90 kHz units, as the demultiplexer read them.
constexpr AVRational kPacketTimeBase{1, 90000};

int64_t ToPacketTime(LONGLONG referenceTime) {
  // Inverse of the demultiplexer's pts * 1000 / 9, rounded so that a round trip is exact.
  LONGLONG scaled = referenceTime * 9;
  return scaled >= 0 ? (scaled + 500) / 1000 : -((-scaled + 500) / 1000);
}

LONGLONG ToReferenceTime(int64_t packetTime) { return packetTime * 1000 / 9; }

AVCodecID CodecOf(AvCodecKind kind) {
  switch (kind) {
    case AvCodecKind::Mpeg2Video: return AV_CODEC_ID_MPEG2VIDEO;
    case AvCodecKind::H264: return AV_CODEC_ID_H264;
    case AvCodecKind::MpegAudio: return AV_CODEC_ID_MP2;
    case AvCodecKind::Ac3: return AV_CODEC_ID_AC3;
    case AvCodecKind::Aac: return AV_CODEC_ID_AAC;
    case AvCodecKind::AacLatm: return AV_CODEC_ID_AAC_LATM;
    case AvCodecKind::DvdLpcm: return AV_CODEC_ID_PCM_DVD;
  }
  return AV_CODEC_ID_NONE;
}

// An ADTS frame header: sync, layer 0, a sane frame length, and the next frame's sync where the
// buffer holds it.
bool IsAdtsHeader(const BYTE* p, size_t size) {
  if (size < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;
  const size_t length = (static_cast<size_t>(p[3] & 0x03) << 11) | (static_cast<size_t>(p[4]) << 3) | (p[5] >> 5);
  if (length < 7) return false;
  return length + 1 >= size || (p[length] == 0xFF && (p[length + 1] & 0xF6) == 0xF0);
}

bool IsVideo(AvCodecKind kind) { return kind == AvCodecKind::Mpeg2Video || kind == AvCodecKind::H264; }

// Each H.264 frame thread holds one more picture back; the renderer's lead (300 ms) must cover
// them and the B-frame reordering once a tune's first picture has gone out alone.
constexpr int kMostFrameThreads = 4;

// A picture decoded alone is shown only when it is whole, and a buffer may end inside it (a PES
// ended at padding within its picture, or split over samples). The decoder's error flags miss some
// cuts: a last slice cut to its header is skipped without a mark, and an H.264 slice cut a few
// bytes short decodes its last blocks from the zeros after the buffer. So the picture is decoded
// twice: its buffers filled beforehand with two different values (a block nobody decoded keeps
// them), and the second time (H.264) with bytes that are not zeros after the data (a slice that
// reads past its buffer decodes otherwise; a whole one ends before them). Only the same picture
// from both, without a mark, is whole.
constexpr BYTE kAloneFill[2] = {0x00, 0xFF};
constexpr int kAloneTail = 16;

int FillAloneBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  const int made = avcodec_default_get_buffer2(context, frame, flags);
  if (made < 0) return made;
  const int value = static_cast<int>(reinterpret_cast<intptr_t>(context->opaque));
  for (AVBufferRef* buffer : frame->buf)
    if (buffer) std::memset(buffer->data, value, buffer->size);
  return 0;
}

// Decodes `packet`'s data alone (with `tail` bytes of 0xFF after it) with a fresh one-thread
// decoder of `model`'s codec and set-up bytes, its buffers filled with `fill`, into `frame`.
bool DecodeAloneOnce(const AVCodecContext* model, const AVPacket* packet, BYTE fill, int tail, AVFrame* frame,
                     AVRational* rate) {
  const AVCodec* codec = avcodec_find_decoder(model->codec_id);
  if (!codec) return false;
  AVCodecContext* alone = avcodec_alloc_context3(codec);
  AVPacket* data = av_packet_alloc();
  bool got = false;
  if (alone && data && av_new_packet(data, packet->size + tail) >= 0) {
    std::memcpy(data->data, packet->data, static_cast<size_t>(packet->size));
    std::memset(data->data + packet->size, 0xFF, static_cast<size_t>(tail));
    data->pts = packet->pts;
    data->flags = packet->flags;
    alone->pkt_timebase = model->pkt_timebase;
    alone->thread_count = 1;
    alone->thread_type = 0;  // one thread: the filling callback is called on it alone
    alone->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(fill));
    alone->get_buffer2 = FillAloneBuffer;
    if (model->extradata && model->extradata_size > 0) {
      alone->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(model->extradata_size) +
                                                          AV_INPUT_BUFFER_PADDING_SIZE));
      if (alone->extradata) {
        std::memcpy(alone->extradata, model->extradata, static_cast<size_t>(model->extradata_size));
        alone->extradata_size = model->extradata_size;
      }
    }
    if (avcodec_open2(alone, codec, nullptr) >= 0 && avcodec_send_packet(alone, data) >= 0 &&
        avcodec_send_packet(alone, nullptr) >= 0 && avcodec_receive_frame(alone, frame) >= 0) {
      // A damaged picture is concealed by the decoder: not one to show first.
      got = frame->decode_error_flags == 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT) && frame->key_frame;
      *rate = alone->framerate;
      if (!got) av_frame_unref(frame);
    }
  }
  av_packet_free(&data);
  avcodec_free_context(&alone);
  return got;
}

// The same picture in both frames, plane by plane.
bool SamePicture(const AVFrame* a, const AVFrame* b) {
  if (a->format != b->format || a->width != b->width || a->height != b->height) return false;
  const auto* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a->format));
  if (!layout) return false;
  for (int plane = 0; plane < 4 && a->data[plane]; ++plane) {
    if (!b->data[plane]) return false;
    const int shiftY = plane == 1 || plane == 2 ? layout->log2_chroma_h : 0;
    const int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(a->format), a->width, plane);
    const int rows = -((-a->height) >> shiftY);
    if (bytes <= 0) return false;
    for (int y = 0; y < rows; ++y)
      if (std::memcmp(a->data[plane] + static_cast<ptrdiff_t>(y) * a->linesize[plane],
                      b->data[plane] + static_cast<ptrdiff_t>(y) * b->linesize[plane], static_cast<size_t>(bytes)))
        return false;
  }
  return true;
}

// Decodes `packet` alone, as above, into `frame` and the frame rate its stream gives into `rate`.
// False when it gives none, a damaged one, or one its data may not hold whole.
bool DecodeAlone(const AVCodecContext* model, const AVPacket* packet, AVFrame* frame, AVRational* rate) {
  if (!model || !packet) return false;
  const int tail = model->codec_id == AV_CODEC_ID_H264 ? kAloneTail : 0;
  if (!DecodeAloneOnce(model, packet, kAloneFill[0], 0, frame, rate)) return false;
  AVFrame* check = av_frame_alloc();
  AVRational checkRate{0, 1};
  bool got = check && DecodeAloneOnce(model, packet, kAloneFill[1], tail, check, &checkRate) &&
             SamePicture(frame, check);
  // An H.264 key picture may be one field of a pair, which alone would show half its lines:
  // interlaced-coded H.264 waits for the running decoder.
  if (model->codec_id == AV_CODEC_ID_H264 && frame->interlaced_frame) got = false;
  av_frame_free(&check);
  if (!got) av_frame_unref(frame);
  return got;
}

}  // namespace

struct AvDecoder::State {
  AvDecoder* owner = nullptr;
  AvCodecKind kind;
  AVCodecID codec = AV_CODEC_ID_NONE;  // MPEG audio: layer 3 goes to the MP3 decoder
  std::vector<BYTE> extra;
  int threads = 0;
  AVCodecContext* context = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  int resamplerFormat = -1;
  int resamplerRate = 0;
  int resamplerChannels = 0;
  // Raw AAC (no ADTS sync) arrives one access unit per buffer and skips the parser.
  enum class Framing { Unknown, Parsed, Whole } framing = Framing::Unknown;
  bool haveNextAudioTime = false;
  int64_t nextAudioTime = 0;  // in 90 kHz units, for frames whose packet had no time
  DecoderCounters counters;
  // The picture handed out, kept with its buffer for the next one: no allocation per picture.
  DecodedPicture picture;
  // Frames handed on by reference (`source`), each reused once nobody else holds it, so a
  // picture costs no frame and no shared count of its own.
  std::vector<std::shared_ptr<AVFrame>> handedOn;
  std::shared_ptr<AVFrame> HandOn(const AVFrame* frame);
  bool packPictures = true;
  // After a start or a jump, the first key picture goes out decoded alone as soon as its data is
  // in (av_first_picture.h); the running decoder's own copy of it is left out.
  bool awaitingFirst = false;
  bool shownFirst = false;
  int64_t firstPts = 0;
  AVRational firstRate{0, 1};  // the stream's frame rate as the picture alone gave it

  void DecodeUnit(const uint8_t* unit, int unitSize);
  void ShowFirstAlone(const uint8_t* unit, size_t size, int64_t pts, bool wholeUnitOnly);
  bool AlreadyShown(const AVFrame* frame);
  void DecodePacket(AVPacket* packet);
  void EmitFrame(AVFrame* frame);

  void CloseParser() {
    if (parser) av_parser_close(parser);
    parser = nullptr;
    framing = Framing::Unknown;
  }

  void Close() {
    CloseParser();
    avcodec_free_context(&context);
    av_packet_free(&packet);
    av_frame_free(&frame);
    handedOn.clear();  // frames still held elsewhere live on with their holders
    sws_freeContext(scaler);
    scaler = nullptr;
    swr_free(&resampler);
    resamplerFormat = -1;
  }
};

AvDecoder::AvDecoder(AvCodecKind kind) : m_state(std::make_unique<State>()) { m_state->kind = kind;
  m_state->owner = this;
}

AvDecoder::~AvDecoder() { m_state->Close(); }

void AvDecoder::SetExtraData(const BYTE* data, size_t size) {
  m_state->extra.assign(data, data + size);
}

void AvDecoder::SetThreads(int threads) { m_state->threads = std::max(0, threads); }

void AvDecoder::SetPackPictures(bool pack) { m_state->packPictures = pack; }

bool AvDecoder::IsOpen() const { return m_state->context != nullptr; }

bool AvDecoder::Open() {
  State& s = *m_state;
  s.Close();
  if (s.codec == AV_CODEC_ID_NONE) s.codec = CodecOf(s.kind);
  const AVCodec* codec = avcodec_find_decoder(s.codec);
  if (!codec) return false;
  s.context = avcodec_alloc_context3(codec);
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.context || !s.packet || !s.frame) {
    s.Close();
    return false;
  }
  s.context->pkt_timebase = kPacketTimeBase;
  s.context->thread_count = s.threads;
  if (IsVideo(s.kind)) s.context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (s.kind == AvCodecKind::H264 && s.threads == 0) s.context->thread_count = std::min(av_cpu_count(), kMostFrameThreads);
  if (!s.extra.empty()) {
    s.context->extradata = static_cast<uint8_t*>(av_mallocz(s.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (s.context->extradata) {
      std::memcpy(s.context->extradata, s.extra.data(), s.extra.size());
      s.context->extradata_size = static_cast<int>(s.extra.size());
    }
  }
  if (avcodec_open2(s.context, codec, nullptr) < 0) {
    s.Close();
    return false;
  }
  s.counters = {};
  s.haveNextAudioTime = false;
  s.awaitingFirst = IsVideo(s.kind);
  s.shownFirst = false;
  return true;
}

DecoderCounters AvDecoder::Counters() const { return m_state->counters; }

void AvDecoder::Resync() { m_state->CloseParser(); }

void AvDecoder::Reset() {
  State& s = *m_state;
  if (!s.context) return;
  s.CloseParser();
  avcodec_flush_buffers(s.context);
  s.haveNextAudioTime = false;
  s.awaitingFirst = IsVideo(s.kind);
  s.shownFirst = false;
}

namespace {

// Converts one decoded picture to tightly packed I420, the layout the renderers and the
// sample grabber's readers expect.
void ConvertPicture(SwsContext** scaler, const AVFrame* frame, DecodedPicture& out) {
  out.width = frame->width;
  out.height = frame->height;
  int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, frame->width, frame->height, 1);
  if (size <= 0) return;
  out.planes.resize(static_cast<size_t>(size));
  if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
    av_image_copy_to_buffer(out.planes.data(), size, frame->data, frame->linesize, AV_PIX_FMT_YUV420P,
                            frame->width, frame->height, 1);
    return;
  }
  *scaler = sws_getCachedContext(*scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
  if (!*scaler) {
    out.planes.clear();
    return;
  }
  uint8_t* planes[4];
  int strides[4];
  av_image_fill_arrays(planes, strides, out.planes.data(), AV_PIX_FMT_YUV420P, frame->width, frame->height, 1);
  sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
}

}  // namespace

void AvDecoder::Feed(const BYTE* data, size_t size, const LONGLONG* time) {
  State& s = *m_state;
  if (!s.context || !data || size == 0) return;
  if (s.kind == AvCodecKind::MpegAudio && s.counters.packetsIn == 0 && s.framing == State::Framing::Unknown) {
    // The layer decides the decoder: the first frame header says which. A broadcaster may label
    // AAC in ADTS as MPEG audio; its sync word (twelve ones, layer 0) says so, as receivers read it.
    for (size_t i = 0; i + 1 < size; ++i) {
      if (data[i] != 0xFF || (data[i + 1] & 0xE0) != 0xE0) continue;
      AVCodecID wanted = AV_CODEC_ID_NONE;
      if (((data[i + 1] >> 1) & 3) != 0)
        wanted = ((data[i + 1] >> 1) & 3) == 1 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_MP2;
      else if (IsAdtsHeader(data + i, size - i))
        wanted = AV_CODEC_ID_AAC;
      if (wanted == AV_CODEC_ID_NONE) continue;
      if (wanted != s.codec) {
        s.codec = wanted;
        if (!Open()) return;
      }
      break;
    }
  }
  if (s.framing == State::Framing::Unknown) {
    bool raw = (s.kind == AvCodecKind::Aac) && !(size >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0);
    if (raw) {
      s.framing = State::Framing::Whole;
    } else {
      s.parser = av_parser_init(s.codec);
      s.framing = s.parser ? State::Framing::Parsed : State::Framing::Whole;
    }
  }
  int64_t pts = time ? ToPacketTime(*time) : AV_NOPTS_VALUE;
  if (s.framing == State::Framing::Whole) {
    if (av_new_packet(s.packet, static_cast<int>(size)) < 0) return;
    std::memcpy(s.packet->data, data, size);
    s.packet->pts = pts;
    s.DecodePacket(s.packet);
    av_packet_unref(s.packet);
    return;
  }
  // A whole key picture in one buffer (the demultiplexer hands on whole PES packets) need not
  // wait for the parser, which hands a unit on only once the next one begins.
  if (s.awaitingFirst && pts != AV_NOPTS_VALUE) s.ShowFirstAlone(data, size, pts, true);
  // As the container readers do: the buffer's time goes with its first call only.
  while (size > 0) {
    uint8_t* unit = nullptr;
    int unitSize = 0;
    int used = av_parser_parse2(s.parser, s.context, &unit, &unitSize, data, static_cast<int>(size), pts,
                                AV_NOPTS_VALUE, 0);
    pts = AV_NOPTS_VALUE;
    if (used < 0) break;
    data += used;
    size -= static_cast<size_t>(used);
    if (unitSize > 0) s.DecodeUnit(unit, unitSize);
    if (used == 0 && unitSize == 0) break;
  }
}

void AvDecoder::State::DecodeUnit(const uint8_t* unit, int unitSize) {
  State& s = *this;
  if (av_new_packet(s.packet, unitSize) < 0) return;
  std::memcpy(s.packet->data, unit, static_cast<size_t>(unitSize));
  s.packet->pts = s.parser->pts;
  s.packet->dts = s.parser->dts;
  if (s.parser->key_frame == 1) s.packet->flags |= AV_PKT_FLAG_KEY;
  if (s.awaitingFirst && s.packet->pts != AV_NOPTS_VALUE)
    ShowFirstAlone(unit, static_cast<size_t>(unitSize), s.packet->pts, false);
  DecodePacket(s.packet);
  av_packet_unref(s.packet);
}

void AvDecoder::Drain() {
  State& s = *m_state;
  if (!s.context) return;
  if (s.parser) {
    uint8_t* unit = nullptr;
    int unitSize = 0;
    av_parser_parse2(s.parser, s.context, &unit, &unitSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (unitSize > 0) s.DecodeUnit(unit, unitSize);
  }
  s.DecodePacket(nullptr);
  avcodec_flush_buffers(s.context);
  s.CloseParser();
}

void AvDecoder::State::ShowFirstAlone(const uint8_t* unit, size_t size, int64_t pts, bool wholeUnitOnly) {
  const auto codec = kind == AvCodecKind::H264 ? av_first_picture::Codec::H264 : av_first_picture::Codec::Mpeg2Video;
  const av_first_picture::UnitShape shape = av_first_picture::ReadUnit(codec, unit, size);
  if (!shape.showsFirst || (wholeUnitOnly && !(shape.complete && shape.startsUnit))) return;
  AVPacket* alone = av_packet_alloc();
  if (!alone || av_new_packet(alone, static_cast<int>(size)) < 0) {
    av_packet_free(&alone);
    return;
  }
  std::memcpy(alone->data, unit, size);
  alone->pts = pts;
  alone->flags |= AV_PKT_FLAG_KEY;
  if (DecodeAlone(context, alone, frame, &firstRate)) {
    awaitingFirst = false;
    shownFirst = true;
    firstPts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : pts;
    EmitFrame(frame);
    av_frame_unref(frame);
  }
  av_packet_free(&alone);
}

bool AvDecoder::State::AlreadyShown(const AVFrame* decoded) {
  if (!IsVideo(kind)) return false;
  awaitingFirst = false;
  if (!shownFirst) return false;
  // The picture shown alone, and any leading one before it (undecodable after the jump), come
  // out of the running decoder too; the first later one ends the check.
  const int64_t pts = decoded->best_effort_timestamp;
  if (pts != AV_NOPTS_VALUE && pts <= firstPts && firstPts - pts < 90000) return true;
  shownFirst = false;
  return false;
}

void AvDecoder::State::DecodePacket(AVPacket* packet) {
  State& s = *this;
  if (packet) ++s.counters.packetsIn;
  int sent = avcodec_send_packet(s.context, packet);
  if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) ++s.counters.decodeErrors;
  for (;;) {
    int got = avcodec_receive_frame(s.context, s.frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
    if (got < 0) {
      ++s.counters.decodeErrors;
      break;
    }
    if (!AlreadyShown(s.frame)) EmitFrame(s.frame);
    av_frame_unref(s.frame);
  }
  if (sent == AVERROR(EAGAIN) && packet) {
    // The decoder was full; now that its frames are out, it takes the packet.
    if (avcodec_send_packet(s.context, packet) >= 0) {
      while (avcodec_receive_frame(s.context, s.frame) >= 0) {
        if (!AlreadyShown(s.frame)) EmitFrame(s.frame);
        av_frame_unref(s.frame);
      }
    }
  }
}

std::shared_ptr<AVFrame> AvDecoder::State::HandOn(const AVFrame* frame) {
  std::shared_ptr<AVFrame>* free = nullptr;
  for (auto& kept : handedOn) {
    if (kept.use_count() != 1) continue;
    // The last other holder let go (its release pairs with this): its picture goes back to the
    // decoder's pool now, not when the slot is next used.
    std::atomic_thread_fence(std::memory_order_acquire);
    av_frame_unref(kept.get());
    if (!free) free = &kept;
  }
  if (!free) {
    AVFrame* made = av_frame_alloc();
    if (!made) return nullptr;
    handedOn.emplace_back(made, [](AVFrame* f) { av_frame_free(&f); });
    free = &handedOn.back();
  }
  if (av_frame_ref(free->get(), frame) < 0) return nullptr;
  return *free;
}

void AvDecoder::State::EmitFrame(AVFrame* frame) {
  State& s = *this;
  ++s.counters.framesOut;
  int64_t pts = frame->best_effort_timestamp;
  if (IsVideo(s.kind)) {
    DecodedPicture& picture = s.picture;
    std::vector<BYTE> planes = std::move(picture.planes);
    std::vector<BYTE> pairs = std::move(picture.captionPairs), triplets = std::move(picture.captionTriplets);
    pairs.clear();
    triplets.clear();
    picture = DecodedPicture{};
    picture.planes = std::move(planes);
    picture.captionPairs = std::move(pairs);
    picture.captionTriplets = std::move(triplets);
    if (!s.packPictures && (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P)) {
      // Handed on as the decoder made it (a reference, no copy): the reader packs it once.
      picture.width = frame->width;
      picture.height = frame->height;
      picture.planes.clear();
      picture.source = s.HandOn(frame);
    } else {
      ConvertPicture(&s.scaler, frame, picture);
    }
    if (picture.planes.empty() && !picture.source) {
      ++s.counters.decodeErrors;
      return;
    }
    if (const AVFrameSideData* cc = av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC)) {
      // cc_data triplets: marker bits, valid flag and type (0: field 1), then the pair.
      for (size_t i = 0; i + 2 < static_cast<size_t>(cc->size); i += 3) {
        BYTE head = cc->data[i];
        picture.captionTriplets.insert(picture.captionTriplets.end(), cc->data + i, cc->data + i + 3);
        if ((head & 0x04) && (head & 0x03) == 0) {
          picture.captionPairs.push_back(cc->data[i + 1]);
          picture.captionPairs.push_back(cc->data[i + 2]);
        }
      }
    }
    picture.keyFrame = frame->key_frame != 0;
    if (picture.keyFrame) ++s.counters.keyFrames;
    picture.interlaced = frame->interlaced_frame != 0;
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0) {
      int64_t x = int64_t{frame->width} * frame->sample_aspect_ratio.num;
      int64_t y = int64_t{frame->height} * frame->sample_aspect_ratio.den;
      int64_t g = std::gcd(x, y);
      picture.aspectX = static_cast<int>(x / g);
      picture.aspectY = static_cast<int>(y / g);
    }
    if (pts != AV_NOPTS_VALUE) {
      picture.hasTime = true;
      picture.time = ToReferenceTime(pts);
    }
    // The first picture, decoded alone, may come before the running decoder has read the rate.
    const AVRational rate = s.context->framerate.num > 0 ? s.context->framerate : s.firstRate;
    if (rate.num > 0 && rate.den > 0) picture.duration = av_rescale_q(1, av_inv_q(rate), AVRational{1, 10000000});
    if (owner->onPicture) owner->onPicture(picture);
    return;
  }
  DecodedAudio audio;
  int channels = frame->ch_layout.nb_channels;
  if (channels <= 0 || frame->sample_rate <= 0 || frame->nb_samples <= 0) {
    ++s.counters.decodeErrors;
    return;
  }
  audio.channels = channels;
  audio.sampleRate = frame->sample_rate;
  // Frames after the first in one packet carry no time: they follow on by their sample count.
  if (pts == AV_NOPTS_VALUE && s.haveNextAudioTime) pts = s.nextAudioTime;
  if (pts != AV_NOPTS_VALUE) {
    audio.hasTime = true;
    audio.time = ToReferenceTime(pts);
    s.nextAudioTime = pts + av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, kPacketTimeBase);
    s.haveNextAudioTime = true;
  }
  audio.pcm.resize(static_cast<size_t>(frame->nb_samples) * channels * 2);
  if (frame->format == AV_SAMPLE_FMT_S16) {
    std::memcpy(audio.pcm.data(), frame->data[0], audio.pcm.size());
  } else {
    if (!s.resampler || s.resamplerFormat != frame->format || s.resamplerRate != frame->sample_rate ||
        s.resamplerChannels != channels) {
      swr_free(&s.resampler);
      swr_alloc_set_opts2(&s.resampler, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
      if (!s.resampler || swr_init(s.resampler) < 0) {
        swr_free(&s.resampler);
        ++s.counters.decodeErrors;
        return;
      }
      s.resamplerFormat = frame->format;
      s.resamplerRate = frame->sample_rate;
      s.resamplerChannels = channels;
    }
    uint8_t* out[1] = {audio.pcm.data()};
    int made = swr_convert(s.resampler, out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                           frame->nb_samples);
    if (made < 0) {
      ++s.counters.decodeErrors;
      return;
    }
    audio.pcm.resize(static_cast<size_t>(made) * channels * 2);
  }
  if (owner->onAudio) owner->onAudio(audio);
}

namespace {

// `rows` rows of `width` bytes into rows `targetStride` apart. A picture packed into its outgoing
// sample is not read again until a later filter takes it, so it is written past the cache: copied
// through it, it evicted the decoder's reference pictures and made an unpaced decode a tenth dearer.
void CopyRows(BYTE* target, size_t targetStride, const BYTE* source, size_t sourceStride, size_t width, size_t rows,
              bool pastCache) {
  if (targetStride == width && sourceStride == width) {
    width *= rows;
    rows = 1;
  }
  for (size_t y = 0; y < rows; ++y, target += targetStride, source += sourceStride) {
    if (!pastCache) {
      std::memcpy(target, source, width);
      continue;
    }
#if defined(__SSE2__)
    const size_t head = std::min(width, (16 - (reinterpret_cast<uintptr_t>(target) & 15)) & 15);
    std::memcpy(target, source, head);
    size_t x = head;
    for (; x + 64 <= width; x += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(target + x), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(target + x + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(target + x + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(target + x + 48), d);
    }
    for (; x + 16 <= width; x += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(target + x),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)));
    std::memcpy(target + x, source + x, width - x);
#else
    std::memcpy(target, source, width);
#endif
  }
#if defined(__SSE2__)
  if (pastCache) _mm_sfence();  // the stores are seen by whoever takes the sample next
#endif
}

bool PackInto(const DecodedPicture& picture, BYTE* target, size_t size, bool pastCache) {
  const int needed = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, picture.width, picture.height, 1);
  if (needed <= 0 || !target || size < static_cast<size_t>(needed)) return false;
  if (!picture.planes.empty()) {
    if (picture.planes.size() < static_cast<size_t>(needed)) return false;
    CopyRows(target, static_cast<size_t>(needed), picture.planes.data(), static_cast<size_t>(needed),
             static_cast<size_t>(needed), 1, pastCache);
    return true;
  }
  const auto* frame = static_cast<const AVFrame*>(picture.source.get());
  if (!frame || frame->width != picture.width || frame->height != picture.height) return false;
  if (frame->linesize[0] < frame->width || frame->linesize[1] < (frame->width + 1) / 2 ||
      frame->linesize[2] < (frame->width + 1) / 2)
    return av_image_copy_to_buffer(target, needed, frame->data, frame->linesize, AV_PIX_FMT_YUV420P, frame->width,
                                   frame->height, 1) >= 0;
  const size_t width = static_cast<size_t>(frame->width), height = static_cast<size_t>(frame->height);
  const size_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
  BYTE* at = target;
  CopyRows(at, width, frame->data[0], static_cast<size_t>(frame->linesize[0]), width, height, pastCache);
  at += width * height;
  for (int plane = 1; plane <= 2; ++plane, at += chromaWidth * chromaHeight)
    CopyRows(at, chromaWidth, frame->data[plane], static_cast<size_t>(frame->linesize[plane]), chromaWidth,
             chromaHeight, pastCache);
  return true;
}

}  // namespace

bool PackPicture(const DecodedPicture& picture, BYTE* target, size_t size) {
  return PackInto(picture, target, size, true);
}

bool SourcePlanes(const DecodedPicture& picture, const BYTE* data[3], int stride[3]) {
  const auto* frame = static_cast<const AVFrame*>(picture.source.get());
  if (!frame || frame->width != picture.width || frame->height != picture.height) return false;
  for (int plane = 0; plane < 3; ++plane) {
    if (!frame->data[plane] || frame->linesize[plane] <= 0) return false;
    data[plane] = frame->data[plane];
    stride[plane] = frame->linesize[plane];
  }
  return true;
}

bool PackPicturePlanes(DecodedPicture& picture) {
  if (!picture.planes.empty()) return true;
  const int needed = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, picture.width, picture.height, 1);
  if (needed <= 0 || !picture.source) return false;
  // Packed beside, then kept: PackPicture reads `planes` once they are there.
  std::vector<BYTE> packed(static_cast<size_t>(needed));
  // Adjusted in place next: kept in the cache.
  if (!PackInto(picture, packed.data(), packed.size(), false)) return false;
  picture.planes = std::move(packed);
  return true;
}

bool PictureToBgr24(const DecodedPicture& given, std::vector<BYTE>* pixels) {
  DecodedPicture packed;
  const DecodedPicture* from = &given;
  if (given.planes.empty()) {
    packed.width = given.width;
    packed.height = given.height;
    packed.source = given.source;
    if (!PackPicturePlanes(packed)) return false;
    from = &packed;
  }
  const DecodedPicture& picture = *from;
  if (picture.width <= 0 || picture.height <= 0 || picture.planes.empty()) return false;
  int stride = (picture.width * 3 + 3) & ~3;
  pixels->assign(static_cast<size_t>(stride) * picture.height, 0);
  SwsContext* scaler = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, picture.width, picture.height,
                                      AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler) return false;
  const uint8_t* source[4];
  int sourceStrides[4];
  av_image_fill_arrays(const_cast<uint8_t**>(source), sourceStrides, picture.planes.data(), AV_PIX_FMT_YUV420P,
                       picture.width, picture.height, 1);
  // Bottom-up: start at the last row and step backwards.
  uint8_t* target[4] = {pixels->data() + static_cast<size_t>(stride) * (picture.height - 1), nullptr, nullptr,
                        nullptr};
  int targetStrides[4] = {-stride, 0, 0, 0};
  sws_scale(scaler, source, sourceStrides, 0, picture.height, target, targetStrides);
  sws_freeContext(scaler);
  return true;
}
