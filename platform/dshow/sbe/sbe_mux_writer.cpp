#include "platform/dshow/sbe/sbe_mux_writer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <string>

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

// Decode times trail presentation times by this much (90 kHz), so reordered pictures keep
// their decode times rising.
constexpr int64_t kDecodeLead = 27000;

// What is held while a stream's format is still unknown.
constexpr size_t kMaxEarlyBytes = 8u << 20;

}  // namespace

struct SbeMuxWriter::State {
  AVFormatContext* context = nullptr;
  bool headerWritten = false;
  struct Track {
    int index = -1;  // in the output, -1: not carried
    bool video = false;
    std::vector<uint8_t> pending;
    int64_t pendingPts = AV_NOPTS_VALUE;
    int64_t lastDts = AV_NOPTS_VALUE;
  };
  std::vector<Track> tracks;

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
    int64_t pts;
  };
  std::vector<Early> early;
  size_t earlyBytes = 0;

  HRESULT Emit(Track& track) {
    if (track.pending.empty() || track.pendingPts == AV_NOPTS_VALUE) {
      track.pending.clear();
      return S_OK;
    }
    if (!Ready()) {
      if (earlyBytes + track.pending.size() <= kMaxEarlyBytes) {
        earlyBytes += track.pending.size();
        early.push_back(Early{static_cast<size_t>(&track - tracks.data()), std::move(track.pending), track.pendingPts});
      }
      track.pending.clear();
      return S_OK;
    }
    HRESULT hr = FlushEarly();
    if (SUCCEEDED(hr)) hr = WritePacket(track, track.pending, track.pendingPts);
    track.pending.clear();
    return hr;
  }

  HRESULT FlushEarly() {
    std::vector<Early> held;
    held.swap(early);
    earlyBytes = 0;
    for (Early& e : held) {
      HRESULT hr = WritePacket(tracks[e.track], e.bytes, e.pts);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT WritePacket(Track& track, const std::vector<uint8_t>& bytes, int64_t pts) {
    int64_t dts = track.video ? pts - kDecodeLead : pts;
    if (track.lastDts != AV_NOPTS_VALUE) dts = std::max(dts, track.lastDts + 1);
    if (dts > pts) return S_FALSE;  // out of order beyond what the lead covers: not writable
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, static_cast<int>(bytes.size())) < 0) {
      av_packet_free(&packet);
      return E_OUTOFMEMORY;
    }
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->stream_index = track.index;
    packet->pts = pts;
    packet->dts = dts;
    int rc = av_interleaved_write_frame(context, packet);
    av_packet_free(&packet);
    track.lastDts = dts;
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
    state->tracks[i].index = stream->index;
    state->tracks[i].video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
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
  HRESULT hr = S_OK;
  if (timed) {
    hr = m_state->Emit(track);
    // To the nearest 90 kHz tick: the demultiplexer's times are the ticks rounded down, so
    // truncating here would put every time one tick early.
    track.pendingPts = (start * 9 + (start >= 0 ? 500 : -500)) / 1000;
  }
  // Pieces before the first time of a stream cannot be placed: they are left out.
  if (track.pendingPts != AV_NOPTS_VALUE) track.pending.insert(track.pending.end(), data, data + size);
  if (track.video)
    m_state->LearnPictureSize(track, data, size);
  else
    m_state->LearnAudioFormat(track, data, size);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT SbeMuxWriter::Close() {
  if (!m_state) return S_FALSE;
  HRESULT hr = S_OK;
  for (State::Track& track : m_state->tracks)
    if (track.index >= 0 && FAILED(m_state->Emit(track))) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  if (!m_state->early.empty() && m_state->Ready() && FAILED(m_state->FlushEarly())) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  if (m_state->headerWritten && av_write_trailer(m_state->context) < 0) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  avio_closep(&m_state->context->pb);
  avformat_free_context(m_state->context);
  m_state.reset();
  return hr;
}
