/*
 * Cuts a stream of interleaved 16-bit PCM into the fixed frames a libavcodec audio encoder wants
 * and hands each packet to a sink with its times. Open builds and configures the encoder; Push
 * collects samples and encodes each full frame; Flush pads the remainder and empties the encoder,
 * so it comes last. Times are derived from the count of samples since the first Push, not from
 * later input times.
 */
#include "platform/dshow/record/pcm_frame_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

struct PcmFrameEncoder::State {
  // The libav free functions accept null pointers, so a state that Open abandons half built is
  // released correctly.
  ~State() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int channels = 2;
  int sampleRate = 48000;
  std::vector<int16_t> pending;  // interleaved samples not yet in a frame
  int64_t nextPts = 0;           // in samples
  bool haveStart = false;
  REFERENCE_TIME firstStart = 0;
};

std::unique_ptr<PcmFrameEncoder> PcmFrameEncoder::Open(const Settings& s, const char* tag) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(s.encoder.c_str());
  if (!encoder) {
    LogRecording(tag, "no %s encoder in this libavcodec", s.encoder.c_str());
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->channels = s.channels;
  state->sampleRate = s.sampleRate;
  state->context = avcodec_alloc_context3(encoder);
  state->frame = av_frame_alloc();
  state->packet = av_packet_alloc();
  if (!state->context || !state->frame || !state->packet) return nullptr;
  AVCodecContext* c = state->context;
  c->sample_rate = s.sampleRate;
  av_channel_layout_default(&c->ch_layout, s.channels);
  // Interleaved 16-bit where the encoder takes it, else planar 16-bit, else planar float.
  auto supports = [encoder](AVSampleFormat wanted) {
    for (const AVSampleFormat* f = encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == wanted) return true;
    return false;
  };
  // The order matters: the first match wins, and the 16-bit formats need no conversion of sample
  // values. Encode's default case handles only planar float, so a format added here needs its own
  // case there.
  c->sample_fmt = supports(AV_SAMPLE_FMT_S16)    ? AV_SAMPLE_FMT_S16
                  : supports(AV_SAMPLE_FMT_S16P) ? AV_SAMPLE_FMT_S16P
                  : supports(AV_SAMPLE_FMT_FLTP) ? AV_SAMPLE_FMT_FLTP
                                                 : AV_SAMPLE_FMT_NONE;
  if (c->sample_fmt == AV_SAMPLE_FMT_NONE) return nullptr;
  c->bit_rate = s.bitRate;
  if (s.quality >= 0) {
    // A negative quality leaves the encoder on bit rate alone. Otherwise the value is scaled to
    // libavcodec's lambda units, so 2 becomes 2 * 118 = 236.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = static_cast<int>(s.quality * FF_QP2LAMBDA);
  }
  if (s.compressionLevel >= 0) c->compression_level = s.compressionLevel;
  if (s.cutoff > 0) c->cutoff = s.cutoff;
  // One tick is one sample, which lets Encode use running sample counts as timestamps.
  c->time_base = AVRational{1, s.sampleRate};
  // A global header puts the AAC configuration in the extradata, where a container wants it.
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, encoder, nullptr) < 0) {
    LogRecording(tag, "the %s encoder does not open at %d Hz, %d channels, %lld bit/s", s.encoder.c_str(),
                 s.sampleRate, s.channels, static_cast<long long>(s.bitRate));
    return nullptr;
  }
  state->frame->format = c->sample_fmt;
  // Encoders that take any frame length report 0; 1152 samples per channel is used for them.
  state->frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1152;
  av_channel_layout_copy(&state->frame->ch_layout, &c->ch_layout);
  state->frame->sample_rate = c->sample_rate;
  // The buffer is sized from the format, sample count and channel layout, so those must be set
  // first.
  if (av_frame_get_buffer(state->frame, 0) < 0) return nullptr;
  return std::unique_ptr<PcmFrameEncoder>(new PcmFrameEncoder(std::move(state)));
}

PcmFrameEncoder::PcmFrameEncoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
PcmFrameEncoder::~PcmFrameEncoder() = default;

std::vector<BYTE> PcmFrameEncoder::Extradata() const {
  const AVCodecContext* c = m_state->context;
  if (!c->extradata || c->extradata_size <= 0) return {};
  return {c->extradata, c->extradata + c->extradata_size};
}

int64_t PcmFrameEncoder::BitRate() const { return m_state->context->bit_rate; }
int PcmFrameEncoder::BlockAlign() const { return m_state->context->block_align; }
int PcmFrameEncoder::FrameSize() const { return m_state->frame->nb_samples; }

// Only the first call's firstStart is kept, even if that call brings no data; a gap in later input
// is therefore not reproduced in the output times.
HRESULT PcmFrameEncoder::Push(const BYTE* data, LONG length, REFERENCE_TIME firstStart, const Sink& sink) {
  State& st = *m_state;
  if (!st.haveStart) {
    st.haveStart = true;
    st.firstStart = firstStart;
  }
  if (!data || length <= 0) return S_OK;
  size_t samples = static_cast<size_t>(length) / sizeof(int16_t);
  // Trims to whole sets of channels: 4099 stereo bytes give 2049 samples, cut to 2048. The trimmed
  // bytes are dropped, not kept for the next call.
  samples -= samples % static_cast<size_t>(st.channels);
  size_t old = st.pending.size();
  st.pending.resize(old + samples);
  std::memcpy(st.pending.data() + old, data, samples * sizeof(int16_t));
  return Encode(false, sink);
}

HRESULT PcmFrameEncoder::Flush(const Sink& sink) { return Encode(true, sink); }

HRESULT PcmFrameEncoder::Encode(bool flush, const Sink& sink) {
  State& st = *m_state;
  AVCodecContext* c = st.context;
  const int frameSize = st.frame->nb_samples;
  const size_t perFrame = static_cast<size_t>(frameSize) * static_cast<size_t>(st.channels);
  // Hands over every packet the encoder has ready. EAGAIN means it wants more input and EOF that
  // it is empty after a flush; both end the loop normally.
  auto drain = [&]() -> HRESULT {
    for (;;) {
      int r = avcodec_receive_packet(c, st.packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
      if (r < 0) return E_FAIL;
      EncodedUnit unit;
      // The unit points into the packet, which is unreferenced right after the sink returns, so a
      // sink that keeps the bytes must copy them.
      unit.data = st.packet->data;
      unit.size = st.packet->size;
      // Times count from the first output frame: the encoder's priming is no recorded time.
      int64_t pts = st.packet->pts + c->initial_padding;
      unit.start = st.firstStart + pts * 10000000LL / st.sampleRate;
      // The stop is computed from the summed sample position, not by adding a rounded duration, so
      // it meets the next packet's start without drift. At 48000 Hz, 1024 samples end at 213333.
      unit.stop = st.firstStart + (pts + st.packet->duration) * 10000000LL / st.sampleRate;
      unit.syncPoint = true;
      HRESULT delivered = sink(unit);
      av_packet_unref(st.packet);
      if (FAILED(delivered)) return delivered;
    }
  };
  // The last partial frame is filled with silence: with 2048 values per frame, 500 pending become
  // 2048. If nothing is pending, no frame is added.
  if (flush && st.pending.size() % perFrame != 0)
    st.pending.resize((st.pending.size() / perFrame + 1) * perFrame, 0);
  size_t used = 0;
  HRESULT hr = S_OK;
  while (st.pending.size() - used >= perFrame && SUCCEEDED(hr)) {
    // The encoder may still hold a reference to the previous frame's buffer; this gives the frame
    // a fresh one in that case, so queued audio is not overwritten.
    if (av_frame_make_writable(st.frame) < 0) return E_OUTOFMEMORY;
    const int16_t* src = st.pending.data() + used;
    switch (c->sample_fmt) {
      case AV_SAMPLE_FMT_S16:
        std::memcpy(st.frame->data[0], src, perFrame * sizeof(int16_t));
        break;
      case AV_SAMPLE_FMT_S16P:
        for (int ch = 0; ch < st.channels; ++ch) {
          auto* plane = reinterpret_cast<int16_t*>(st.frame->data[ch]);
          // In stereo, sample 3 of channel 1 is src[3 * 2 + 1], the eighth value.
          for (int i = 0; i < frameSize; ++i) plane[i] = src[i * st.channels + ch];
        }
        break;
      default:  // planar float
        for (int ch = 0; ch < st.channels; ++ch) {
          auto* plane = reinterpret_cast<float*>(st.frame->data[ch]);
          // Dividing by 32768 maps -32768 to exactly -1.0 and keeps the largest positive value
          // just below 1.0.
          for (int i = 0; i < frameSize; ++i) plane[i] = static_cast<float>(src[i * st.channels + ch]) / 32768.0f;
        }
    }
    st.frame->pts = st.nextPts;
    // Advances by samples per channel, whereas used counts the values of all channels.
    st.nextPts += frameSize;
    used += perFrame;
    if (avcodec_send_frame(c, st.frame) < 0) return E_FAIL;
    hr = drain();
  }
  // Encoded samples are removed once after the loop, which avoids shifting the remainder for every
  // frame; less than one frame stays behind unless the sink stopped the loop early.
  st.pending.erase(st.pending.begin(), st.pending.begin() + static_cast<std::ptrdiff_t>(used));
  if (flush && SUCCEEDED(hr)) {
    // The null frame puts the encoder into draining mode, so it gives up its delayed packets but
    // accepts no further frames; a later Push that fills a frame returns E_FAIL.
    avcodec_send_frame(c, nullptr);
    hr = drain();
  }
  return hr;
}
