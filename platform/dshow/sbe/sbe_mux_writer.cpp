#include "platform/dshow/sbe/sbe_mux_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cctype>
#include <deque>
#include <set>
#include <string>
#include <utility>

#include "platform/dshow/core/uuids.h"
#include "platform/win32/debug.h"
#include "platform/win32/errors.h"

namespace {

using Container = SbeMuxWriter::Container;

AVCodecID CodecOf(const CMediaType& mt, Container container) {
  if (mt.majortype == MEDIATYPE_Video) {
    if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO) return AV_CODEC_ID_MPEG2VIDEO;
    if (mt.subtype == MEDIASUBTYPE_MPEG1Payload) return AV_CODEC_ID_MPEG1VIDEO;
    if (mt.subtype == MEDIASUBTYPE_H264 || mt.subtype == MEDIASUBTYPE_DTV_H264) return AV_CODEC_ID_H264;
  }
  if (mt.majortype == MEDIATYPE_Audio) {
    if (mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO || mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
        mt.subtype == MEDIASUBTYPE_MPEG1Payload)
      return AV_CODEC_ID_MP2;
    if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3) return AV_CODEC_ID_AC3;
    // A program stream has no place for AAC.
    if (mt.subtype == MEDIASUBTYPE_MPEG_ADTS_AAC && container == Container::TransportStream) return AV_CODEC_ID_AAC;
  }
  return AV_CODEC_ID_NONE;
}

// Times are 90 kHz ticks; a saved file keeps the stream's own.
constexpr int64_t kSecond = 90000;
// Broadcast time stamps count modulo 2^33.
constexpr int64_t kTimeWrap = int64_t(1) << 33;
// A stream's time moving further than this from where it was going is a new time line (a wrap, a
// retune, a source played again from its start); the file goes on after a short gap instead.
constexpr int64_t kBackJump = kSecond;
constexpr int64_t kForwardJump = 30 * kSecond;
constexpr int64_t kJumpGap = kSecond / 2;
// Pictures held to learn decode times: more than any reordering a broadcast uses.
constexpr size_t kReorderWindow = 16;

// What is held while a stream's format is still unknown.
constexpr size_t kMaxEarlyBytes = 8u << 20;

int64_t Ticks(REFERENCE_TIME start) {
  // To the nearest 90 kHz tick: the demultiplexer's times are the ticks rounded down, so
  // truncating here would put every time one tick early.
  return (start * 9 + (start >= 0 ? 500 : -500)) / 1000;
}

// Where the first start code of `data` begins, or `size` when it has none.
size_t FirstStartCode(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return size;
}

// MPEG-1/2 picture: its temporal reference, or -1 when the unit holds no picture header.
int TemporalReference(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 6 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0x00)
      return (data[i + 4] << 2) | (data[i + 5] >> 6);
  return -1;
}

bool HasStartCode(const uint8_t* data, size_t size, uint8_t code, uint8_t mask) {
  for (size_t i = 0; i + 4 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & mask) == code) return true;
  return false;
}

// A picture period from an MPEG-1/2 sequence header's frame rate code, 0 when there is none.
int64_t SequenceFrameTicks(const uint8_t* data, size_t size) {
  static const int64_t kTicks[9] = {0, 3754, 3750, 3600, 3003, 3000, 1800, 1502, 1500};
  for (size_t i = 0; i + 8 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB3) {
      const int code = data[i + 7] & 0x0F;
      return code < 9 ? kTicks[code] : 0;
    }
  return 0;
}

}  // namespace

struct SbeMuxWriter::State {
  AVFormatContext* context = nullptr;
  bool headerWritten = false;

  // One access unit (a picture or an audio frame) with its times.
  struct Unit {
    std::vector<uint8_t> bytes;
    int64_t pts = AV_NOPTS_VALUE;
    bool key = false;
  };

  struct Track {
    int index = -1;  // in the output, -1: not carried
    bool video = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    // Cuts the pieces into access units: a piece boundary need not be a unit boundary.
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* parserCodec = nullptr;
    int64_t fed = 0;  // bytes handed to the parser
    bool lastPieceTimed = false;
    // Audio into a transport stream goes as it came, a PES payload (its timed piece and the
    // untimed ones after it) to a PES with that time: the same meaning, byte for byte.
    bool wholePieces = false;
    std::vector<uint8_t> piece;
    int64_t piecePts = AV_NOPTS_VALUE;
    std::vector<uint8_t> padded;
    // Each timed piece: where it starts in the stream and its time. As in a PES header, the time
    // belongs to the first unit that begins at or after that place.
    std::deque<std::pair<int64_t, int64_t>> marks;
    bool opened = false;  // a unit a decoder can start from was written (video)
    // Input times to output times: rebased, and carried across wraps and jumps.
    int64_t offset = 0;
    int64_t lastPts = AV_NOPTS_VALUE;  // output; video: the highest so far
    int64_t lastDuration = 0;
    // MPEG-1/2 pictures without a time of their own take one from their temporal reference.
    int64_t frameTicks = 0;
    int64_t anchorPts = AV_NOPTS_VALUE;
    int anchorReference = 0;
    int64_t groupLastPts = AV_NOPTS_VALUE;  // the last picture shown of the group so far
    // Video in decode order, waiting for its decode time.
    std::deque<Unit> reorder;
    std::multiset<int64_t> waitingPts;
    int64_t lead = -1;  // how far decode times trail the sorted presentation times; -1: not yet known
    int64_t lastDts = AV_NOPTS_VALUE;
  };
  std::vector<Track> tracks;

  int64_t lastAdjust = 0;   // the last jump a stream took, for the others to take as well

  ~State() {
    for (Track& t : tracks) {
      if (t.parser) av_parser_close(t.parser);
      avcodec_free_context(&t.parserCodec);
    }
  }

  // The muxer wants the picture size first: it comes from the first sequence header seen.
  bool Ready() {
    if (headerWritten) return true;
    for (const Track& t : tracks)
      if (t.index >= 0 && !Known(t)) return false;
    if (avformat_write_header(context, nullptr) < 0) return false;
    headerWritten = true;
    return true;
  }

  bool Known(const Track& t) const {
    const AVCodecParameters* par = context->streams[t.index]->codecpar;
    if (t.video) return par->width != 0 || par->codec_id == AV_CODEC_ID_H264 || context->oformat->name == std::string("mpegts");
    return par->sample_rate != 0;
  }

  // Sample rate and channels from the first MPEG audio or AC-3 frame header.
  void LearnAudioFormat(Track& track, const uint8_t* data, size_t size) {
    AVCodecParameters* par = context->streams[track.index]->codecpar;
    if (par->sample_rate != 0) return;
    for (size_t i = 0; i + 5 <= size; ++i) {
      if (par->codec_id == AV_CODEC_ID_MP2 && data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
        static const int kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
        const int mpeg1 = (data[i + 1] >> 3) & 1;
        const int index = (data[i + 2] >> 2) & 3;
        if (index == 3) continue;
        par->sample_rate = kRates[mpeg1][index];
        av_channel_layout_default(&par->ch_layout, (data[i + 3] >> 6) == 3 ? 1 : 2);
        return;
      }
      if (par->codec_id == AV_CODEC_ID_AAC && data[i] == 0xFF && (data[i + 1] & 0xF6) == 0xF0) {
        static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
        const int index = (data[i + 2] >> 2) & 0x0F;
        const int channels = ((data[i + 2] & 1) << 2) | (data[i + 3] >> 6);
        if (index >= 13) continue;
        par->sample_rate = kRates[index];
        av_channel_layout_default(&par->ch_layout, channels > 0 ? channels : 2);
        return;
      }
      if (par->codec_id == AV_CODEC_ID_AC3 && data[i] == 0x0B && data[i + 1] == 0x77) {
        static const int kRates[3] = {48000, 44100, 32000};
        const int index = data[i + 4] >> 6;
        if (index == 3) continue;
        par->sample_rate = kRates[index];
        av_channel_layout_default(&par->ch_layout, 2);
        return;
      }
    }
  }

  void LearnPictureSize(Track& track, const uint8_t* data, size_t size) {
    AVCodecParameters* par = context->streams[track.index]->codecpar;
    if (par->width != 0) return;
    for (size_t i = 0; i + 7 <= size; ++i)
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB3) {
        par->width = (data[i + 4] << 4) | (data[i + 5] >> 4);
        par->height = ((data[i + 5] & 0x0F) << 8) | data[i + 6];
        return;
      }
  }

  // Packets that came before every stream's format was known (the muxer wants them all before
  // its header): held in arrival order, so a recording keeps its first pictures.
  struct Early {
    size_t track;
    std::vector<uint8_t> bytes;
    int64_t pts, dts;
    bool key;
  };
  std::vector<Early> early;
  size_t earlyBytes = 0;

  // The output time of a unit whose input time is `in`: the stream's own line, carried on where
  // the input jumps. A jump is taken as a wrap of the broadcast clock when it is one, else as the
  // jump another stream took (so sound and pictures stay together), else the line goes on after
  // a short gap.
  int64_t Place(Track& t, int64_t in) {
    const int64_t out = in + t.offset;
    if (t.lastPts == AV_NOPTS_VALUE) return out;
    const int64_t expected = t.lastPts + t.lastDuration;
    auto fits = [&](int64_t time) { return time >= expected - kBackJump && time <= expected + kForwardJump; };
    if (fits(out)) return out;
    for (int64_t adjust : {kTimeWrap, -kTimeWrap, lastAdjust}) {
      if (adjust != 0 && fits(out + adjust)) {
        t.offset += adjust;
        return out + adjust;
      }
    }
    lastAdjust = expected + kJumpGap - out;
    t.offset += lastAdjust;
    return out + lastAdjust;
  }

  // The time of the piece a unit beginning at `at` opened in, if any; times of pieces in which
  // no unit began are dropped.
  int64_t TakeMark(Track& t, int64_t at) {
    int64_t time = AV_NOPTS_VALUE;
    while (!t.marks.empty() && t.marks.front().first <= at) {
      time = t.marks.front().second;
      t.marks.pop_front();
    }
    return time;
  }

  HRESULT Feed(Track& t, const uint8_t* piece, size_t size) {
    // The parsers read a little past the end of what they are given.
    t.padded.assign(piece, piece + size);
    t.padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* data = t.padded.data();
    HRESULT result = S_OK;
    while (size > 0) {
      uint8_t* unit = nullptr;
      int unitSize = 0;
      const int chunk = static_cast<int>(std::min<size_t>(size, 1u << 20));
      const int used =
          av_parser_parse2(t.parser, t.parserCodec, &unit, &unitSize, data, chunk, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) break;
      data += used;
      size -= static_cast<size_t>(used);
      t.fed += used;
      if (unitSize > 0) {
        HRESULT hr = t.video ? TakePicture(t, unit, static_cast<size_t>(unitSize)) : TakeAudioFrame(t, unit, static_cast<size_t>(unitSize));
        if (FAILED(hr)) result = hr;
      }
      if (used == 0 && unitSize == 0) break;
    }
    return result;
  }

  HRESULT EmitPiece(Track& t) {
    if (t.piece.empty() || t.piecePts == AV_NOPTS_VALUE) return S_OK;
    int64_t pts = Place(t, t.piecePts);
    if (t.lastPts != AV_NOPTS_VALUE && pts <= t.lastPts) pts = t.lastPts + 1;
    t.lastPts = pts;
    t.lastDuration = 1;
    std::vector<uint8_t> bytes;
    bytes.swap(t.piece);
    return Deliver(t, std::move(bytes), pts, pts, true);
  }

  // What the parser holds, as a unit.
  void Flush(Track& t) {
    uint8_t* unit = nullptr;
    int unitSize = 0;
    uint8_t padding[AV_INPUT_BUFFER_PADDING_SIZE] = {};
    av_parser_parse2(t.parser, t.parserCodec, &unit, &unitSize, padding, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (unitSize > 0) TakePicture(t, unit, static_cast<size_t>(unitSize));
  }

  HRESULT TakeAudioFrame(Track& t, const uint8_t* data, size_t size) {
    const int64_t in = TakeMark(t, t.parser->frame_offset);
    int64_t pts = AV_NOPTS_VALUE;
    if (in != AV_NOPTS_VALUE) pts = Place(t, in);
    // Frames run on from the one before: a time that would overlap it is the same frame's.
    if (t.lastPts != AV_NOPTS_VALUE && (pts == AV_NOPTS_VALUE || pts < t.lastPts + t.lastDuration))
      pts = t.lastPts + t.lastDuration;
    if (pts == AV_NOPTS_VALUE) return S_OK;  // before the stream's first time: cannot be placed
    const int rate = t.parserCodec->sample_rate > 0 ? t.parserCodec->sample_rate
                                                     : context->streams[t.index]->codecpar->sample_rate;
    // Samples per frame, by the parser or else by the coding's usual frame.
    const int samples = t.parser->duration > 0 ? t.parser->duration
                        : t.codec == AV_CODEC_ID_AC3 ? 1536
                        : t.codec == AV_CODEC_ID_AAC ? 1024
                                                     : 1152;
    t.lastDuration = rate > 0 ? std::max<int64_t>(1, av_rescale(samples, kSecond, rate)) : 1;
    t.lastPts = pts;
    return Deliver(t, std::vector<uint8_t>(data, data + size), pts, pts, true);
  }

  HRESULT TakePicture(Track& t, const uint8_t* data, size_t size) {
    // The first unit may carry bytes before its first start code (the tail of a picture cut off).
    const size_t begin = FirstStartCode(data, size);
    if (begin == size) return S_OK;
    const int64_t in = TakeMark(t, t.parser->frame_offset + static_cast<int64_t>(begin));
    data += begin;
    size -= begin;
    const bool mpeg = t.codec != AV_CODEC_ID_H264;
    // A decoder starts from a sequence header (MPEG) or parameter sets (H.264).
    const bool opens = mpeg ? HasStartCode(data, size, 0xB3, 0xFF) : HasStartCode(data, size, 0x07, 0x1F);
    if (!t.opened && !opens) return S_OK;
    if (mpeg) {
      if (int64_t ticks = SequenceFrameTicks(data, size)) t.frameTicks = ticks;
      // Temporal references count from each group of pictures, whose first picture shown follows
      // the last one of the group before.
      if (HasStartCode(data, size, 0xB8, 0xFF)) {
        t.anchorPts = t.groupLastPts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : t.groupLastPts + t.frameTicks;
        t.anchorReference = 0;
        t.groupLastPts = AV_NOPTS_VALUE;
      }
    }
    const int reference = mpeg ? TemporalReference(data, size) : -1;
    int64_t pts = AV_NOPTS_VALUE;
    if (in != AV_NOPTS_VALUE) {
      pts = Place(t, in);
      if (reference >= 0) {
        t.anchorPts = pts;
        t.anchorReference = reference;
      }
    } else if (reference >= 0 && t.anchorPts != AV_NOPTS_VALUE && t.frameTicks > 0) {
      const int frames = ((reference - t.anchorReference + 512) & 1023) - 512;
      pts = t.anchorPts + frames * t.frameTicks;
    }
    if (pts == AV_NOPTS_VALUE) {
      // No time to give it: it goes with the picture before, as it came.
      if (!t.reorder.empty()) t.reorder.back().bytes.insert(t.reorder.back().bytes.end(), data, data + size);
      return S_OK;
    }
    t.opened = true;
    if (t.groupLastPts == AV_NOPTS_VALUE || pts > t.groupLastPts) t.groupLastPts = pts;
    if (t.lastPts == AV_NOPTS_VALUE || pts > t.lastPts) t.lastPts = pts;
    t.reorder.push_back(Unit{std::vector<uint8_t>(data, data + size), pts, t.parser->key_frame == 1 || opens});
    t.waitingPts.insert(pts);
    HRESULT result = S_OK;
    while (t.reorder.size() > kReorderWindow) {
      HRESULT hr = ReleasePicture(t);
      if (FAILED(hr)) result = hr;
    }
    return result;
  }

  // Decode times are the presentation times in sorted order, moved back by the reordering's
  // depth: for pictures in display order that is no lead at all, for one B-picture between
  // references one picture period, as the broadcaster's own decode times were.
  HRESULT ReleasePicture(Track& t) {
    if (t.lead < 0) {
      // Learnt from the first window, where no picture yet to come can sort before the first half.
      std::vector<int64_t> sorted(t.waitingPts.begin(), t.waitingPts.end());
      const size_t reliable = std::max<size_t>(1, t.reorder.size() / 2);
      t.lead = 0;
      for (size_t j = 0; j < reliable; ++j) t.lead = std::max(t.lead, sorted[j] - t.reorder[j].pts);
    }
    Unit unit = std::move(t.reorder.front());
    t.reorder.pop_front();
    const int64_t smallest = *t.waitingPts.begin();
    t.waitingPts.erase(t.waitingPts.begin());
    // A deeper reordering than the first pictures showed: the lead grows from here on.
    t.lead = std::max(t.lead, smallest - unit.pts);
    int64_t dts = smallest - t.lead;
    if (t.lastDts != AV_NOPTS_VALUE && dts <= t.lastDts) dts = t.lastDts + 1;
    const int64_t pts = std::max(unit.pts, dts);
    t.lastDts = dts;
    return Deliver(t, std::move(unit.bytes), pts, dts, unit.key);
  }

  HRESULT Deliver(Track& t, std::vector<uint8_t> bytes, int64_t pts, int64_t dts, bool key) {
    const size_t index = static_cast<size_t>(&t - tracks.data());
    if (!Ready()) {
      if (earlyBytes + bytes.size() <= kMaxEarlyBytes) {
        earlyBytes += bytes.size();
        early.push_back(Early{index, std::move(bytes), pts, dts, key});
      }
      return S_OK;
    }
    HRESULT hr = FlushEarly();
    if (SUCCEEDED(hr)) hr = WritePacket(t, bytes, pts, dts, key);
    return hr;
  }

  HRESULT FlushEarly() {
    std::vector<Early> held;
    held.swap(early);
    earlyBytes = 0;
    for (Early& e : held) {
      HRESULT hr = WritePacket(tracks[e.track], e.bytes, e.pts, e.dts, e.key);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT WritePacket(Track& track, const std::vector<uint8_t>& bytes, int64_t pts, int64_t dts, bool key) {
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, static_cast<int>(bytes.size())) < 0) {
      av_packet_free(&packet);
      return E_OUTOFMEMORY;
    }
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->stream_index = track.index;
    packet->pts = pts;
    packet->dts = dts;
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    int rc = av_interleaved_write_frame(context, packet);
    av_packet_free(&packet);
    return rc < 0 ? HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) : S_OK;
  }
};

SbeMuxWriter::SbeMuxWriter() = default;

SbeMuxWriter::~SbeMuxWriter() { Close(); }

SbeMuxWriter::Container SbeMuxWriter::ContainerForPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* ts : {"ts", "tp", "trp", "m2t", "mts", "m2ts"})
    if (extension == ts) return Container::TransportStream;
  return Container::ProgramStream;
}

bool SbeMuxWriter::Carries(const std::vector<CMediaType>& streams, Container container) {
  return std::any_of(streams.begin(), streams.end(),
                     [container](const CMediaType& mt) { return CodecOf(mt, container) != AV_CODEC_ID_NONE; });
}

HRESULT SbeMuxWriter::Open(const std::string& path, const std::vector<CMediaType>& streams, Container container) {
  if (m_state) return E_UNEXPECTED;
  auto state = std::make_unique<State>();
  const char* format = container == Container::TransportStream ? "mpegts" : "vob";
  if (avformat_alloc_output_context2(&state->context, nullptr, format, path.c_str()) < 0 || !state->context)
    return E_FAIL;
  state->tracks.resize(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    AVCodecID codec = CodecOf(streams[i], container);
    if (codec == AV_CODEC_ID_NONE) continue;
    AVStream* stream = avformat_new_stream(state->context, nullptr);
    if (!stream) {
      avformat_free_context(state->context);
      return E_OUTOFMEMORY;
    }
    stream->time_base = AVRational{1, 90000};
    stream->codecpar->codec_id = codec;
    stream->codecpar->codec_type = streams[i].majortype == MEDIATYPE_Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    State::Track& track = state->tracks[i];
    track.index = stream->index;
    track.video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    track.codec = codec;
    track.wholePieces = !track.video && container == Container::TransportStream;
    track.parser = av_parser_init(codec);
    track.parserCodec = avcodec_alloc_context3(nullptr);
    if (!track.parser || !track.parserCodec) {
      avformat_free_context(state->context);
      return E_OUTOFMEMORY;
    }
  }
  if (state->context->nb_streams == 0 || avio_open(&state->context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
    OutputDebugStringA(("stream buffer: cannot create the recording " + path + "\n").c_str());
    avformat_free_context(state->context);
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  m_state = std::move(state);
  return S_OK;
}

HRESULT SbeMuxWriter::Write(DWORD stream, const BYTE* data, size_t size, bool timed, REFERENCE_TIME start) {
  if (!m_state) return E_UNEXPECTED;
  if (stream >= m_state->tracks.size() || m_state->tracks[stream].index < 0) return S_FALSE;
  State::Track& track = m_state->tracks[stream];
  if (track.video)
    m_state->LearnPictureSize(track, data, size);
  else
    m_state->LearnAudioFormat(track, data, size);
  if (track.wholePieces) {
    HRESULT hr = S_OK;
    if (timed) {
      hr = m_state->EmitPiece(track);
      track.piece.clear();
      track.piecePts = Ticks(start);
    }
    // Pieces before the first time of a stream cannot be placed: they are left out.
    if (track.piecePts != AV_NOPTS_VALUE) track.piece.insert(track.piece.end(), data, data + size);
    track.lastPieceTimed = timed;
    return FAILED(hr) ? hr : S_OK;
  }
  if (timed) {
    track.marks.emplace_back(track.fed, Ticks(start));
    // A stream no unit is ever found in must not gather times without end.
    if (track.marks.size() > 4096) track.marks.pop_front();
  }
  track.lastPieceTimed = timed;
  HRESULT hr = m_state->Feed(track, data, size);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT SbeMuxWriter::Close() {
  if (!m_state) return S_FALSE;
  HRESULT hr = S_OK;
  // The picture a parser still holds is whole when it came as one timed piece of its own (a PES
  // the demultiplexer handed on in one sample); else it may be cut off at the stop and would end
  // the file damaged, so it is left out. The pictures waiting for their decode times are whole.
  for (State::Track& track : m_state->tracks) {
    if (track.wholePieces && track.lastPieceTimed && FAILED(m_state->EmitPiece(track)))
      hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    if (track.video && track.parser && track.lastPieceTimed && !track.marks.empty() &&
        track.marks.back().first == track.parser->next_frame_offset)
      m_state->Flush(track);
    while (!track.reorder.empty())
      if (FAILED(m_state->ReleasePicture(track))) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }
  if (!m_state->early.empty() && m_state->Ready() && FAILED(m_state->FlushEarly())) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  if (m_state->headerWritten && av_write_trailer(m_state->context) < 0) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  avio_closep(&m_state->context->pb);
  avformat_free_context(m_state->context);
  m_state.reset();
  return hr;
}
