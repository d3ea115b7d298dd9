#include "outside/encoders/mp4_multiplexer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dshow/record/encoder_support.h"
#include "outside/encoders/recording_media_types.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/win32/utf.h"

namespace {

constexpr const char* kTag = "MP4Multiplexer";
constexpr AVRational kReferenceTime{1, 10000000};
constexpr size_t kMaxNameLength = 32767;

// The encoder's H.264, or a broadcast one as a demultiplexer states it (its picture header is the
// VIDEOINFOHEADER2 of an MPEG-2 video block).
bool IsVideoType(const CMediaType* mt) {
  if (*mt->Type() != MEDIATYPE_Video) return false;
  const GUID& s = *mt->Subtype();
  if (s != MEDIASUBTYPE_H264 && s != MEDIASUBTYPE_AVC1 && s != MEDIASUBTYPE_DTV_H264) return false;
  if (*mt->FormatType() == FORMAT_VideoInfo) return mt->FormatLength() >= sizeof(VIDEOINFOHEADER);
  return *mt->FormatType() == FORMAT_MPEG2Video && mt->FormatLength() >= sizeof(VIDEOINFOHEADER2);
}

bool IsAudioType(const CMediaType* mt) {
  return *mt->Type() == MEDIATYPE_Audio && *mt->Subtype() == MEDIASUBTYPE_RAW_AAC1 &&
         *mt->FormatType() == FORMAT_WaveFormatEx && mt->FormatLength() >= sizeof(WAVEFORMATEX);
}

// Where an Annex B byte run's first sequence parameter set (NAL type 7) starts, its start code
// included: a decoder can start there. Past the end when there is none.
size_t SequenceParameterSetAt(const BYTE* data, size_t length) {
  for (size_t at = 0; at + 3 < length; ++at)
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && (data[at + 3] & 0x1F) == 7)
      return at > 0 && data[at - 1] == 0 ? at - 1 : at;
  return length;
}

// The sequence and picture parameter sets (NAL types 7 and 8) of an Annex B byte run, each with
// a four-byte start code; empty when it holds none.
std::vector<BYTE> ParameterSetsOf(const std::vector<BYTE>& data) {
  std::vector<BYTE> sets;
  const size_t n = data.size();
  size_t at = 0;
  auto nextStart = [&](size_t from) {
    for (size_t i = from; i + 3 <= n; ++i)
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    return n;
  };
  for (at = nextStart(0); at < n;) {
    const size_t payload = at + 3;
    size_t next = nextStart(payload);
    size_t end = next;
    while (end > payload && data[end - 1] == 0) --end;  // a four-byte start code's leading zero
    const BYTE type = payload < n ? (data[payload] & 0x1F) : 0;
    if (type == 7 || type == 8) {
      static const BYTE kStart[] = {0, 0, 0, 1};
      sets.insert(sets.end(), kStart, kStart + 4);
      sets.insert(sets.end(), data.begin() + static_cast<std::ptrdiff_t>(payload), data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    at = next;
  }
  return sets;
}

}  // namespace

struct CMP4Multiplexer::Queued {
  std::vector<BYTE> data;
  int64_t pts = 0, dts = 0, duration = 0;  // 100 ns
  int64_t placed = MuxTimeLine::kNone;     // 90 kHz, of a picture whose decoding time is to come
  bool key = false;
  int stream = 0;
};

// One output file.
class CMP4Multiplexer::Writer {
 public:
  ~Writer() { Close(); }

  void Close() {
    if (!context) return;
    if (headerWritten) av_write_trailer(context);
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
    context = nullptr;
  }

  AVFormatContext* context = nullptr;
  AVStream* streams[2] = {nullptr, nullptr};
  bool headerWritten = false;
  bool haveBase = false;
  int64_t base = 0;
  // Bytes handed to the muxer: a fragment's are written only when the next one starts, so the
  // file's own size lags a whole GOP behind.
  int64_t given = 0;
};

// ---- pin ----

CMP4MuxInputPin::CMP4MuxInputPin(CMP4Multiplexer* pMux, int index, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CMuxInputPin("CMP4MuxInputPin", pMux, pMux, index, pLock, phr, pName) {}

HRESULT CMP4MuxInputPin::CheckMediaType(const CMediaType* pmt) {
  return (Index() == 0 ? IsVideoType(pmt) : IsAudioType(pmt)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// ---- filter ----

CUnknown* CMP4Multiplexer::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CMP4Multiplexer(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CMP4Multiplexer::CMP4Multiplexer(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter("CMP4Multiplexer", pUnkOuter, &m_filterLock, CLSID_CorvexaMP4Multiplexer, phr) {
  HRESULT hr = S_OK;
  m_inputs[0] = std::make_unique<CMP4MuxInputPin>(this, 0, &m_filterLock, &hr, u"Video");
  m_inputs[1] = std::make_unique<CMP4MuxInputPin>(this, 1, &m_filterLock, &hr, u"Audio");
  if (FAILED(hr) && phr) *phr = hr;
}

CMP4Multiplexer::~CMP4Multiplexer() = default;

HRESULT CMP4Multiplexer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMP4MultiplexerProperties) return GetInterface(static_cast<IMP4MultiplexerProperties*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CMP4Multiplexer::GetPin(int n) { return (n == 0 || n == 1) ? m_inputs[n].get() : nullptr; }

std::u16string CMP4Multiplexer::PartName(const std::u16string& fileName, int index) {
  if (index == 0) return fileName;
  size_t slash = fileName.find_last_of(u"/\\");
  size_t dot = fileName.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) dot = fileName.size();
  std::string number = "_" + std::to_string(index);
  return fileName.substr(0, dot) + std::u16string(number.begin(), number.end()) + fileName.substr(dot);
}

HRESULT CMP4Multiplexer::SetProperty(LONG property, const void* value) {
  // Property 8 is the path itself and must not be null; every other one points at its value.
  if (!value) return E_POINTER;
  std::lock_guard lock(m_propLock);
  if (property == kMP4FileCallback) {
    m_callback = *static_cast<const MP4FileCallbackRecord*>(value);
    return S_OK;
  }
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  switch (property) {
    case kMP4FileName: {
      const auto* name = static_cast<const char16_t*>(value);
      size_t length = 0;
      while (length < kMaxNameLength && name[length]) ++length;
      if (length == kMaxNameLength) return E_INVALIDARG;
      m_fileName.assign(name, length);
      return S_OK;
    }
    case kMP4SplitSize:
      m_splitMB = *static_cast<const LONG*>(value);
      return S_OK;
    case kMP4Streams:
      m_streams = *static_cast<const LONG*>(value);
      return S_OK;
    case kMP4Property1:
    case kMP4Property2:
    case kMP4Property10:
      m_props[property] = *static_cast<const LONG*>(value);
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

HRESULT CMP4Multiplexer::Pause() {
  CAutoLock lock(&m_filterLock);
  bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || !starting) return hr;
  std::lock_guard mlock(m_muxLock);
  for (int i = 0; i < 2; ++i) {
    m_active[i] = m_inputs[i]->IsConnected();
    m_eos[i] = false;
    m_queues[i].clear();
  }
  m_done = false;
  m_line = MuxTimeLine();
  m_lookahead.clear();
  m_reorderKnown = false;
  m_skippingPicture = false;
  // The file's decoder set-up is taken from the first picture written: it must carry one.
  m_waitForSequence = m_inputs[0]->IsConnected();
  m_part = 0;
  if (!m_active[0] && !m_active[1]) return S_OK;
  {
    std::lock_guard plock(m_propLock);
    const bool wantVideo = m_streams == 2 || m_streams == 3, wantAudio = m_streams == 1 || m_streams == 3;
    if (wantVideo != m_active[0] || wantAudio != m_active[1])
      LogRecording(kTag, "stream choice %d differs from the connected inputs; recording what is connected",
                   static_cast<int>(m_streams));
    if (m_fileName.empty()) {
      LogRecording(kTag, "no file name set");
      return E_FAIL;
    }
  }
  return OpenPartLocked();
}

HRESULT CMP4Multiplexer::Stop() {
  CAutoLock lock(&m_filterLock);
  {
    std::lock_guard mlock(m_muxLock);
    if (m_writer && !m_done) {
      ResolveLookaheadLocked();
      WriteReadyLocked(true);
    }
    ClosePartLocked();
    m_done = true;
  }
  return CBaseFilter::Stop();
}

HRESULT CMP4Multiplexer::OpenPartLocked() {
  std::u16string name;
  MP4FileCallbackRecord callback;
  {
    std::lock_guard plock(m_propLock);
    name = PartName(m_fileName, m_part);
    callback = m_callback;
  }
  auto writer = std::make_unique<Writer>();
  std::string path = Utf16ToUtf8(name);
  if (avformat_alloc_output_context2(&writer->context, nullptr, "mp4", path.c_str()) < 0 || !writer->context)
    return E_FAIL;
  for (int i = 0; i < 2; ++i) {
    if (!m_active[i]) continue;
    const CMediaType& mt = m_inputs[i]->CurrentMediaType();
    AVStream* st = avformat_new_stream(writer->context, nullptr);
    if (!st) return E_OUTOFMEMORY;
    AVCodecParameters* par = st->codecpar;
    if (i == 0) {
      const BITMAPINFOHEADER* picture;
      DWORD bitRate;
      REFERENCE_TIME frame;
      if (*mt.FormatType() == FORMAT_MPEG2Video) {
        const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
        picture = &vih2->bmiHeader;
        bitRate = vih2->dwBitRate;
        frame = vih2->AvgTimePerFrame;
      } else {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
        picture = &vih->bmiHeader;
        bitRate = vih->dwBitRate;
        frame = vih->AvgTimePerFrame;
      }
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = AV_CODEC_ID_H264;
      par->width = picture->biWidth;
      par->height = picture->biHeight < 0 ? -picture->biHeight : picture->biHeight;
      par->bit_rate = bitRate;
      st->time_base = AVRational{1, 90000};
      if (frame > 0) st->avg_frame_rate = av_inv_q(av_mul_q(AVRational{static_cast<int>(frame), 1}, kReferenceTime));
    } else {
      const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = AV_CODEC_ID_AAC;
      par->sample_rate = static_cast<int>(wf->nSamplesPerSec);
      av_channel_layout_default(&par->ch_layout, wf->nChannels ? wf->nChannels : 2);
      par->bit_rate = int64_t{wf->nAvgBytesPerSec} * 8;
      par->frame_size = 1024;
      size_t extra = wf->cbSize;
      if (extra > 0 && mt.FormatLength() >= sizeof(WAVEFORMATEX) + extra) {
        par->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) return E_OUTOFMEMORY;
        std::memcpy(par->extradata, mt.Format() + sizeof(WAVEFORMATEX), extra);
        par->extradata_size = static_cast<int>(extra);
      }
      st->time_base = AVRational{1, par->sample_rate};
    }
    writer->streams[i] = st;
  }
  if (avio_open(&writer->context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
    LogRecording(kTag, "cannot create %s", path.c_str());
    return E_FAIL;
  }
  // Fragmented: a fragment (moof and mdat) closes at each key frame, or each second without
  // pictures, so a recording cut off by a crash or a full disk keeps all but its last fragment.
  // The index of the streams goes up front once the first pictures bring their parameter sets.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
  if (!m_active[0]) av_dict_set(&options, "frag_duration", "1000000", 0);
  const int headerResult = avformat_write_header(writer->context, &options);
  av_dict_free(&options);
  if (headerResult < 0) {
    LogRecording(kTag, "mp4 does not take these streams");
    return E_FAIL;
  }
  writer->headerWritten = true;
  m_writer = std::move(writer);
  if (callback.callback) callback.callback(name.c_str(), callback.context);
  return S_OK;
}

void CMP4Multiplexer::ClosePartLocked() { m_writer.reset(); }

void CMP4Multiplexer::FailLocked(HRESULT hr) {
  LogRecording(kTag, "writing failed (0x%08X); the file ends here", static_cast<unsigned>(hr));
  ClosePartLocked();
  m_done = true;
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

HRESULT CMP4Multiplexer::ReceiveOn(int index, IMediaSample* sample) {
  std::lock_guard lock(m_muxLock);
  if (m_done || !m_writer) return S_FALSE;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG length = sample->GetActualDataLength();
  if (!data || length <= 0) return S_OK;
  if (index == 0 && m_waitForSequence) {
    const size_t start = SequenceParameterSetAt(data, static_cast<size_t>(length));
    if (start >= static_cast<size_t>(length)) return S_OK;
    m_waitForSequence = false;
    data += start;
    length -= static_cast<LONG>(start);
  }
  Queued q;
  q.stream = index;
  q.data.assign(data, data + length);
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  LONGLONG decodeStart = 0, decodeStop = 0;
  const bool decodeTimed = sample->GetMediaTime(&decodeStart, &decodeStop) == S_OK;
  if (timed) {
    // The broadcast's times carried on across its jumps (on the 90 kHz clock they come from).
    const int64_t raw = start * 9 / 1000;
    const int64_t placed = m_line.Place(index, raw);
    const REFERENCE_TIME shift = (placed - raw) * 1000 / 9;
    q.pts = start + shift;
    q.duration = stop > start ? stop - start : 0;
    if (decodeTimed) {
      q.dts = decodeStart + shift;
    } else if (index == 0) {
      // A broadcast states no decoding time where it equals the presentation time, and its
      // demultiplexer passes on none: B-pictures need one before they are shown. Whether the
      // stream has any is read from its first pictures.
      q.placed = placed;
    } else {
      q.dts = q.pts;
    }
  } else {
    q.dts = decodeTimed ? decodeStart : q.pts;
  }
  q.key = sample->IsSyncPoint() == S_OK;
  if (index == 0 && !timed && m_lookahead.empty() && m_skippingPicture) return S_OK;
  if (index == 0 && (q.placed != MuxTimeLine::kNone || !m_lookahead.empty())) {
    m_lookahead.push_back(std::move(q));
    if (!m_reorderKnown && m_lookahead.size() < kLookahead) return S_OK;
    ResolveLookaheadLocked();
  } else {
    m_queues[index].push_back(std::move(q));
  }
  return WriteReadyLocked(false);
}

void CMP4Multiplexer::ResolveLookaheadLocked() {
  if (m_lookahead.empty()) return;
  if (!m_reorderKnown) {
    bool reordered = false;
    int64_t latest = MuxTimeLine::kNone;
    for (const Queued& q : m_lookahead) {
      if (q.placed == MuxTimeLine::kNone) continue;
      if (latest != MuxTimeLine::kNone && q.placed < latest) reordered = true;
      latest = std::max(latest, q.placed);
    }
    m_line.SetReorder(reordered ? MuxTimeLine::kReorder : 0);
    m_reorderKnown = true;
  }
  for (Queued& q : m_lookahead) {
    if (q.placed != MuxTimeLine::kNone) {
      const int64_t decode = m_line.ReorderedDecodeTime(q.placed);
      // A picture that could only be decoded before one already written goes no further, nor
      // do the pieces of it that follow untimed.
      m_skippingPicture = decode == MuxTimeLine::kNone;
      if (!m_skippingPicture) q.dts = q.pts - (q.placed - decode) * 1000 / 9;
    }
    if (!m_skippingPicture) m_queues[0].push_back(std::move(q));
  }
  m_lookahead.clear();
}

HRESULT CMP4Multiplexer::EndOfStreamOn(int index) {
  std::lock_guard lock(m_muxLock);
  m_eos[index] = true;
  if (m_done) return S_OK;
  if (index == 0) ResolveLookaheadLocked();
  if ((m_eos[0] || !m_active[0]) && (m_eos[1] || !m_active[1])) {
    WriteReadyLocked(true);
    ClosePartLocked();
    m_done = true;
    if (m_State == State_Running) NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
  return S_OK;
}

HRESULT CMP4Multiplexer::WriteReadyLocked(bool all) {
  for (;;) {
    if (m_done || !m_writer) return S_FALSE;
    int pick = -1;
    bool waiting = false;
    for (int i = 0; i < 2; ++i) {
      if (!m_active[i]) continue;
      if (m_queues[i].empty()) {
        // A stream that may still send something earlier holds the other back.
        if (!m_eos[i] && !all) waiting = true;
        continue;
      }
      if (pick < 0 || m_queues[i].front().dts < m_queues[pick].front().dts) pick = i;
    }
    if (pick < 0 || waiting) return S_OK;
    Queued packet = std::move(m_queues[pick].front());
    m_queues[pick].pop_front();
    HRESULT hr = WritePacketLocked(packet);
    if (FAILED(hr)) return hr;
  }
}

HRESULT CMP4Multiplexer::WritePacketLocked(Queued& q) {
  LONG splitMB;
  {
    std::lock_guard plock(m_propLock);
    splitMB = m_splitMB;
  }
  // A new file opens at the first GOP (or, without video, the first frame) past the size.
  const bool cutHere = q.stream == 0 ? q.key : !m_active[0];
  const int64_t partSize = std::max<int64_t>(avio_tell(m_writer->context->pb), m_writer->given);
  if (splitMB > 0 && cutHere && partSize >= int64_t{splitMB} * 1024 * 1024) {
    ClosePartLocked();
    ++m_part;
    HRESULT hr = OpenPartLocked();
    if (FAILED(hr)) {
      FailLocked(hr);
      return hr;
    }
    m_partNeedsParameterSets = true;
  }
  if (q.stream == 0) {
    std::vector<BYTE> sets = ParameterSetsOf(q.data);
    if (!sets.empty())
      m_parameterSets = std::move(sets);
    else if (m_partNeedsParameterSets && !m_parameterSets.empty())
      q.data.insert(q.data.begin(), m_parameterSets.begin(), m_parameterSets.end());
    m_partNeedsParameterSets = false;
  }
  Writer& w = *m_writer;
  if (!w.haveBase) {
    // Each file's presentation starts at zero (decode times of reordered pictures go below).
    w.haveBase = true;
    w.base = q.pts;
  }
  AVStream* st = w.streams[q.stream];
  AVPacket* packet = av_packet_alloc();
  if (!packet || av_new_packet(packet, static_cast<int>(q.data.size())) < 0) {
    av_packet_free(&packet);
    return E_OUTOFMEMORY;
  }
  std::memcpy(packet->data, q.data.data(), q.data.size());
  packet->stream_index = st->index;
  packet->pts = av_rescale_q(q.pts - w.base, kReferenceTime, st->time_base);
  packet->dts = av_rescale_q(q.dts - w.base, kReferenceTime, st->time_base);
  packet->duration = av_rescale_q(q.duration, kReferenceTime, st->time_base);
  if (q.key) packet->flags |= AV_PKT_FLAG_KEY;
  w.given += packet->size;
  int r = av_write_frame(w.context, packet);
  av_packet_free(&packet);
  if (r < 0 || (w.context->pb && w.context->pb->error < 0)) {
    // A full disk (or a file that may grow no further) is told apart, so the user learns why.
    const int error = w.context->pb && w.context->pb->error < 0 ? w.context->pb->error : r;
    const bool full = error == AVERROR(ENOSPC) || error == AVERROR(EFBIG) || error == AVERROR(EDQUOT);
    const HRESULT hr = HRESULT_FROM_WIN32(full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    FailLocked(hr);
    return hr;
  }
  return S_OK;
}
