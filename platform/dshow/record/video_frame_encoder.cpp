/*
 * Turns raw YUY2 or I420 frames into compressed packets with libavcodec and hands each packet to
 * the caller's sink. Open builds the whole state and returns an encoder only when every step it
 * checks has succeeded. Push copies or scales the input into one reused YUV420P frame, numbers it,
 * sends it and drains whatever is ready; Flush comes after the last Push and drains what the
 * encoder still holds. Inside the encoder, time is a plain frame count, which Drain converts to
 * 100 ns units from the first frame's start.
 */
#include "platform/dshow/record/video_frame_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

struct VideoFrameEncoder::State {
  // These free functions accept null, so Open can return at any step and leave a half-built state
  // to clean itself up.
  ~State() {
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
  bool fieldOnly = false;
  // Size of the input frames; the encoded size is in context and may differ.
  int width = 0, height = 0;
  int64_t nextPts = 0;
  bool haveStart = false;
  REFERENCE_TIME firstStart = 0;
  REFERENCE_TIME frameDuration = 0;
  int frameRateNum = 1, frameRateDen = 1;
  // Kept as a pointer and not copied, so the caller's string must outlive the encoder: Push still
  // logs with it.
  const char* tag = "";
  std::vector<BYTE> captions;  // for the next frame
};

std::unique_ptr<VideoFrameEncoder> VideoFrameEncoder::Open(const Settings& s, const char* tag) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(s.encoder.c_str());
  if (!encoder) {
    LogRecording(tag, "no %s encoder in this libavcodec", s.encoder.c_str());
    return nullptr;
  }
  auto st = std::make_unique<State>();
  st->tag = tag;
  st->context = avcodec_alloc_context3(encoder);
  st->frame = av_frame_alloc();
  st->packet = av_packet_alloc();
  if (!st->context || !st->frame || !st->packet) return nullptr;
  st->width = s.width;
  st->height = s.height;
  st->yuy2 = s.yuy2;
  st->fieldOnly = s.fieldOnly;
  const int outWidth = s.outWidth > 0 ? s.outWidth : s.width, outHeight = s.outHeight > 0 ? s.outHeight : s.height;
  st->frameRateNum = s.frameRateNum;
  st->frameRateDen = s.frameRateDen;
  AVCodecContext* c = st->context;
  c->width = outWidth;
  c->height = outHeight;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // The inverse of the frame rate, so a pts step of 1 is one frame: 1001/30000 s at the default
  // rate.
  c->time_base = AVRational{s.frameRateDen, s.frameRateNum};
  c->framerate = AVRational{s.frameRateNum, s.frameRateDen};
  c->sample_aspect_ratio = AVRational{s.sarNum, s.sarDen};
  c->gop_size = s.gop;
  c->max_b_frames = s.maxBFrames;
  c->bit_rate = s.bitRate;
  c->rc_min_rate = s.minRate;
  c->rc_max_rate = s.maxRate;
  c->rc_buffer_size = static_cast<int>(s.bufferSize);
  // The rate-control buffer starts three quarters full: 6000000 bits of 8000000.
  if (s.bufferSize > 0) c->rc_initial_buffer_occupancy = static_cast<int>(s.bufferSize * 3 / 4);
  if (s.closedGop) c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  if (s.profile >= 0) c->profile = s.profile;
  if (s.level >= 0) c->level = s.level;
  c->thread_count = 1;
  if (s.qscale > 0) {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // libavcodec counts quality in lambda units, 118 to one quantiser step, so qscale 4 becomes
    // 472.
    c->global_quality = s.qscale * FF_QP2LAMBDA;
  }
  for (const auto& [key, value] : s.options) av_opt_set(c->priv_data, key.c_str(), value.c_str(), 0);
  if (avcodec_open2(c, encoder, nullptr) < 0) {
    LogRecording(tag, "the %s encoder does not open at %dx%d, %lld bit/s", s.encoder.c_str(), s.width, s.height,
                 static_cast<long long>(s.bitRate));
    return nullptr;
  }
  // Format and size come before av_frame_get_buffer, which works out the planes from them.
  st->frame->format = AV_PIX_FMT_YUV420P;
  st->frame->width = c->width;
  st->frame->height = c->height;
  if (av_frame_get_buffer(st->frame, 0) < 0) return nullptr;
  // I420 of the encoded size goes straight in; anything else goes through the scaler.
  if (st->yuy2 || st->fieldOnly || outWidth != s.width || outHeight != s.height) {
    // With equal sizes only the pixel format changes and point sampling is enough. A resize, or a
    // field with half the lines, is interpolated.
    const bool same = outWidth == s.width && outHeight == s.height && !st->fieldOnly;
    st->scaler = sws_getContext(s.width, st->fieldOnly ? s.height / 2 : s.height,
                                st->yuy2 ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_YUV420P, outWidth, outHeight,
                                AV_PIX_FMT_YUV420P, same ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!st->scaler) return nullptr;
  }
  st->frameDuration = 10000000LL * s.frameRateDen / s.frameRateNum;
  return std::unique_ptr<VideoFrameEncoder>(new VideoFrameEncoder(std::move(st)));
}

// Replaces captions still waiting. If the next Push skips a short frame, they stay for the first
// frame that is accepted.
void VideoFrameEncoder::SetNextFrameCaptions(std::vector<BYTE> triplets) { m_state->captions = std::move(triplets); }

VideoFrameEncoder::VideoFrameEncoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
VideoFrameEncoder::~VideoFrameEncoder() = default;

// firstStart counts only for the first accepted frame; later values are ignored and times follow
// the frame count. A skipped frame takes no number.
HRESULT VideoFrameEncoder::Push(const BYTE* data, LONG length, REFERENCE_TIME firstStart, const Sink& sink) {
  State& st = *m_state;
  const int w = st.width, h = st.height;
  // A 720x480 frame needs 691200 bytes as YUY2 and 518400 as I420.
  const LONG needed = st.yuy2 ? w * h * 2 : w * h * 3 / 2;
  if (!data || length < needed) {
    LogRecording(st.tag, "frame of %d bytes is short of %d; skipped", static_cast<int>(length),
                 static_cast<int>(needed));
    return S_OK;
  }
  if (!st.haveStart) {
    st.haveStart = true;
    st.firstStart = firstStart;
  }
  // The encoder may still hold the buffer of an earlier frame; this gives the frame its own copy
  // then, so writing does not alter that picture.
  if (av_frame_make_writable(st.frame) < 0) return E_OUTOFMEMORY;
  if (st.scaler) {
    // One field: every other line, so each stride spans two.
    const int lines = st.fieldOnly ? 2 : 1;
    if (st.yuy2) {
      const uint8_t* src[1] = {data};
      int srcStride[1] = {w * 2 * lines};
      sws_scale(st.scaler, src, srcStride, 0, h / lines, st.frame->data, st.frame->linesize);
    } else {
      const uint8_t* src[3] = {data, data + w * h, data + w * h + (w / 2) * (h / 2)};
      int srcStride[3] = {w * lines, w / 2 * lines, w / 2 * lines};
      sws_scale(st.scaler, src, srcStride, 0, h / lines, st.frame->data, st.frame->linesize);
    }
  } else {
    // The planes lie back to back: at 720x480, the second starts at 345600 and the third at
    // 432000. Rows are copied singly because linesize may exceed the width.
    const BYTE* planes[3] = {data, data + w * h, data + w * h + (w / 2) * (h / 2)};
    const int widths[3] = {w, w / 2, w / 2}, heights[3] = {h, h / 2, h / 2};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < heights[p]; ++y)
        std::memcpy(st.frame->data[p] + y * st.frame->linesize[p], planes[p] + y * widths[p],
                    static_cast<size_t>(widths[p]));
  }
  st.frame->pts = st.nextPts++;
  // The frame object is reused, so the last frame's captions would otherwise go out again.
  av_frame_remove_side_data(st.frame, AV_FRAME_DATA_A53_CC);
  if (!st.captions.empty()) {
    if (AVFrameSideData* side = av_frame_new_side_data(st.frame, AV_FRAME_DATA_A53_CC, st.captions.size()))
      std::memcpy(side->data, st.captions.data(), st.captions.size());
    st.captions.clear();
  }
  // A fixed quantiser is asked for frame by frame.
  if (st.context->flags & AV_CODEC_FLAG_QSCALE) st.frame->quality = st.context->global_quality;
  if (avcodec_send_frame(st.context, st.frame) < 0) return E_FAIL;
  return Drain(sink);
}

std::vector<BYTE> VideoFrameEncoder::Extradata() const {
  const AVCodecContext* c = m_state->context;
  if (!c->extradata || c->extradata_size <= 0) return {};
  return {c->extradata, c->extradata + c->extradata_size};
}

// The null frame starts draining. The encoder takes no more input after it, so a later Push
// returns E_FAIL.
HRESULT VideoFrameEncoder::Flush(const Sink& sink) {
  avcodec_send_frame(m_state->context, nullptr);
  return Drain(sink);
}

HRESULT VideoFrameEncoder::Drain(const Sink& sink) {
  State& st = *m_state;
  // Frame counts into 100 ns units without the rounding of one frame's length adding up.
  auto timeOf = [&st](int64_t frames) {
    // Frame 30000 at 30000/1001 gives 10010000000. Adding up a rounded length of 333666 would fall
    // 20000 units, or 2 ms, short.
    return st.firstStart + frames * 10000000LL * st.frameRateDen / st.frameRateNum;
  };
  for (;;) {
    int r = avcodec_receive_packet(st.context, st.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return E_FAIL;
    EncodedUnit unit;
    // Points into the packet, which is released right after the sink returns, so a sink that keeps
    // the bytes must copy them.
    unit.data = st.packet->data;
    unit.size = st.packet->size;
    unit.start = timeOf(st.packet->pts);
    unit.stop = timeOf(st.packet->pts + 1);
    unit.hasDecodeTime = st.packet->dts != AV_NOPTS_VALUE;
    unit.decodeTime = timeOf(st.packet->dts);
    unit.syncPoint = (st.packet->flags & AV_PKT_FLAG_KEY) != 0;
    HRESULT hr = sink(unit);
    av_packet_unref(st.packet);
    if (FAILED(hr)) return hr;
  }
}
