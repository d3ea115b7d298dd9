/*
 * Writes one AVI file from several connected inputs through libavformat. Pause turns each
 * connected input's media type into a stream and writes the header. ReceiveOn then copies each
 * sample into a packet, and the muxer's output comes back through Write, which sends appended
 * bytes downstream as samples and keeps overwritten ranges in m_patch. A periodic refresh brings
 * the counts in the growing file's header up to date. The trailer is written once, at the last end
 * of stream, on a downstream failure or in Stop, and Stop applies m_patch to the file after the
 * base filter has stopped. m_muxLock guards the muxer and, where both are needed, is taken after
 * m_filterLock.
 */
#include "platform/dshow/record/cavimux.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/record/encoder_support.h"
#include "platform/dshow/record/header_refresh.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"

namespace {

// Sample times count 100 ns units, so one second is 10000000 of them.
constexpr AVRational kReferenceTime{1, 10000000};
constexpr uint64_t kRefreshEveryMs = 2000;  // the header's counts

void Log(const std::string& text) { OutputDebugStringA(("[AVI Mux] " + text + "\n").c_str()); }

// 333667 units a frame is 30000/1001 frames a second, not 10000000/333667.
AVRational FrameRate(REFERENCE_TIME perFrame) {
  // A match allows one unit either way because frame times get rounded or cut: 30000/1001 gives
  // 333666 in integer division, so 333665 to 333667 all match, while 30 frames a second at 333333
  // stays apart.
  static constexpr AVRational kStandard[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                             {50, 1},       {60000, 1001}, {60, 1}};
  for (AVRational rate : kStandard) {
    REFERENCE_TIME exact = 10000000LL * rate.den / rate.num;
    if (perFrame >= exact - 1 && perFrame <= exact + 1) return rate;
  }
  // Other rates become the nearest fraction with terms up to 100000: 666667 units give 15/1.
  // perFrame must not be zero, which CheckMediaType sees to before a connection is made.
  return av_d2q(10000000.0 / static_cast<double>(perFrame), 100000);
}

// Returns AV_CODEC_ID_NONE for a tag libavformat's RIFF table does not know, and CheckMediaType
// turns that into a refusal. Zero is answered before the lookup, as uncompressed pictures carry no
// tag of their own.
AVCodecID VideoCodec(const VIDEOINFOHEADER& vih) {
  uint32_t tag = vih.bmiHeader.biCompression;
  if (tag == 0) return AV_CODEC_ID_RAWVIDEO;  // BI_RGB
  const AVCodecTag* tables[] = {avformat_get_riff_video_tags(), nullptr};
  return av_codec_get_id(tables, tag);
}

// Format tag 1 covers all plain PCM widths, so the sample size picks the codec; another width,
// such as 20 bits, gives AV_CODEC_ID_NONE and the pin refuses it. Other tags go through the RIFF
// audio table.
AVCodecID AudioCodec(const WAVEFORMATEX& wf) {
  if (wf.wFormatTag == 1) {
    if (wf.wBitsPerSample == 8) return AV_CODEC_ID_PCM_U8;
    if (wf.wBitsPerSample == 16) return AV_CODEC_ID_PCM_S16LE;
    if (wf.wBitsPerSample == 24) return AV_CODEC_ID_PCM_S24LE;
    if (wf.wBitsPerSample == 32) return AV_CODEC_ID_PCM_S32LE;
    return AV_CODEC_ID_NONE;
  }
  const AVCodecTag* tables[] = {avformat_get_riff_audio_tags(), nullptr};
  return av_codec_get_id(tables, wf.wFormatTag);
}

}  // namespace

// libavformat's side of one run: appends go downstream as samples, writes behind the end (the
// header and index at the end) are kept for the file at stop.
class CAviMux::Muxer {
 public:
  // The buffer is freed through pb and not through the pointer Pause allocated, since libavformat
  // may have replaced it. avio_context_free leaves the buffer alone, so it has to go first. The
  // streams belong to the context and go with it.
  ~Muxer() {
    if (context) {
      if (context->pb) {
        av_freep(&context->pb->buffer);
        avio_context_free(&context->pb);
      }
      avformat_free_context(context);
    }
  }

  // libavformat's write callback. The bytes are split at the current end of the file: with end at
  // 1000, 300 bytes written at 900 put 100 into the patch and send 200 downstream, and end becomes
  // 1200. It reports the full size even when delivery fails; the failure waits in failed until
  // ReceiveOn looks at it.
  static int Write(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<Muxer*>(opaque);
    uint64_t at = self->position;
    size_t n = static_cast<size_t>(size);
    // The header's bytes as they stand, sizes filled in behind included, to refresh it from.
    if (at < kHeadBytes) {
      const size_t inside = static_cast<size_t>(std::min<uint64_t>(n, kHeadBytes - at));
      if (self->head.size() < at + inside) self->head.resize(static_cast<size_t>(at + inside));
      std::memcpy(self->head.data() + at, buf, inside);
    }
    // Bytes before end have already gone downstream and can't be recalled, so the new ones are
    // kept with their offset to be put into the file later.
    if (at < self->end) {
      size_t inside = static_cast<size_t>(std::min<uint64_t>(n, self->end - at));
      self->patch->Add(at, buf, inside);
      buf += inside;
      n -= inside;
      at += inside;
    }
    if (n > 0) {
      // Samples downstream carry a plain run of bytes, so only data starting exactly at end may go
      // that way. With delivering off, even appended bytes go to the patch.
      if (self->delivering && at == self->end) {
        self->Deliver(buf, n);
      } else {
        self->patch->Add(at, buf, n);
      }
      self->end = std::max<uint64_t>(self->end, at + n);
    }
    self->position = at + n;
    return size;
  }

  // Moves only the position used by the next Write; nothing goes downstream. A size query returns
  // end and leaves the position alone, and the force flag is masked off so that it does not hide
  // the real origin.
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Muxer*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(self->end);
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: self->position = static_cast<uint64_t>(offset); break;
      case SEEK_CUR: self->position += static_cast<uint64_t>(offset); break;
      case SEEK_END: self->position = self->end + static_cast<uint64_t>(offset); break;
      default: return -1;
    }
    return static_cast<int64_t>(self->position);
  }

  // Cuts the data to the size of the buffers downstream hands out, so one write can become several
  // samples. Without a buffer the rest is dropped and the error is kept in failed, which makes
  // ReceiveOn abort the run.
  void Deliver(const uint8_t* data, size_t size) {
    while (size > 0) {
      IMediaSample* sample = nullptr;
      HRESULT hr = output->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        failed = hr;
        return;
      }
      BYTE* buffer = nullptr;
      sample->GetPointer(&buffer);
      size_t n = std::min(size, static_cast<size_t>(sample->GetSize()));
      std::memcpy(buffer, data, n);
      sample->SetActualDataLength(static_cast<LONG>(n));
      hr = output->Deliver(sample);
      sample->Release();
      if (FAILED(hr)) failed = hr;
      data += n;
      size -= n;
    }
  }

  // How much of the file's start is mirrored in head. The refresh finds and rewrites the header
  // fields in this copy, so they must lie within it.
  static constexpr uint64_t kHeadBytes = 64 * 1024;

  AVFormatContext* context = nullptr;
  std::vector<AVStream*> streams;  // by input index; null for an unconnected input
  std::vector<BYTE> head;          // the file's first bytes as the muxer left them
  std::vector<AviChunkCount> walked;  // chunks in the file so far, by AVI stream
  uint64_t walkAt = 0;                 // the next chunk to count
  bool laterRiff = false;
  // Zero until the first packet is written, which sets the first deadline.
  uint64_t nextRefresh = 0;  // on the clock's tick line
  std::vector<REFERENCE_TIME> nextStreamRefresh;  // by input index, on its own time line
  // By input index, read back after the header is written, because the muxer may change the time
  // base it was offered.
  std::vector<AVRational> timeBases;
  // output and patch belong to the filter and are only borrowed here. The patch has to outlive
  // this object, as Stop applies it after the muxer is gone.
  CBaseOutputPin* output = nullptr;
  DownstreamFilePatch* patch = nullptr;
  // position is where the next Write lands, end the length of the file so far, including what only
  // the patch holds.
  uint64_t position = 0, end = 0;
  bool delivering = true;
  bool headerWritten = false;
  // Carries a downstream error out of libavformat's callbacks to ReceiveOn.
  HRESULT failed = S_OK;
};

// ---- pins ----

CAviMuxInputPin::CAviMuxInputPin(CAviMux* pMux, int index, CCritSec* pLock, HRESULT* phr)
    : CMuxInputPin("CAviMuxInputPin", pMux, pMux, index, pLock, phr,
                   index == 0 ? u"Input 01" : index == 1 ? u"Input 02" : u"Input"),
      m_pMux(pMux) {}

// Refuses what Pause could not describe later: a frame time of zero would be divided by in
// FrameRate, and a sample rate of zero would make a time base of 1/0. Pause relies on these checks
// and uses the format blocks without testing them again.
HRESULT CAviMuxInputPin::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() == MEDIATYPE_Video) {
    const VIDEOINFOHEADER* vih = VideoInfo(*pmt);
    return vih && vih->AvgTimePerFrame > 0 && VideoCodec(*vih) != AV_CODEC_ID_NONE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (*pmt->Type() == MEDIATYPE_Audio) {
    const WAVEFORMATEX* wf = WaveFormat(*pmt);
    return wf && wf->nSamplesPerSec > 0 && AudioCodec(*wf) != AV_CODEC_ID_NONE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// The filter is told only once the base class has accepted the connection, so a failed attempt
// does not add a pin.
HRESULT CAviMuxInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (SUCCEEDED(hr)) m_pMux->InputConnected(Index());
  return hr;
}

CAviMuxOutputPin::CAviMuxOutputPin(CAviMux* pMux, CCritSec* pLock, HRESULT* phr)
    : CMuxOutputPin("CAviMuxOutputPin", pMux, pLock, phr, u"AVI Out", {8, 256 * 1024, 4096}) {}

const GUID& CAviMuxOutputPin::StreamSubtype() const { return MEDIASUBTYPE_Avi; }

// ---- filter ----

CUnknown* CAviMux::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAviMux(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

// Starts with the output and a single input; InputConnected adds the others as they are needed.
// Both pins report into one hr, which reaches the caller only if it is a failure.
CAviMux::CAviMux(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter("CAviMux", pUnkOuter, &m_filterLock, CLSID_AviDest, phr) {
  HRESULT hr = S_OK;
  m_output = std::make_unique<CAviMuxOutputPin>(this, &m_filterLock, &hr);
  m_inputs.push_back(std::make_unique<CAviMuxInputPin>(this, 0, &m_filterLock, &hr));
  if (FAILED(hr) && phr) *phr = hr;
}

CAviMux::~CAviMux() = default;

HRESULT CAviMux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IConfigAviMux) return GetInterface(static_cast<IConfigAviMux*>(this), ppv);
  if (riid == IID_IConfigInterleaving) return GetInterface(static_cast<IConfigInterleaving*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAviMux::GetPinCount() {
  CAutoLock lock(&m_filterLock);
  return 1 + static_cast<int>(m_inputs.size());
}

// Pin 0 is the output and pin n is input n - 1, so new inputs at the end leave the earlier numbers
// unchanged.
CBasePin* CAviMux::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  if (n == 0) return m_output.get();
  if (n >= 1 && n <= static_cast<int>(m_inputs.size())) return m_inputs[static_cast<size_t>(n - 1)].get();
  return nullptr;
}

void CAviMux::InputConnected(int index) {
  CAutoLock lock(&m_filterLock);
  // The next stream gets a pin of its own once the last free one is taken.
  if (index == static_cast<int>(m_inputs.size()) - 1 && m_inputs.size() < kMaxInputs) {
    // With inputs 0 and 1 present, connecting 1 adds input 2, while reconnecting 0 adds nothing.
    // The new pin version tells open enumerators that their list is out of date.
    HRESULT hr = S_OK;
    m_inputs.push_back(std::make_unique<CAviMuxInputPin>(this, static_cast<int>(m_inputs.size()), &m_filterLock, &hr));
    IncrementPinVersion();
  }
}

// A new muxer is built only when coming from the stopped state; pausing a running graph keeps the
// file going. With the output unconnected no muxer is made, and ReceiveOn answers S_FALSE.
HRESULT CAviMux::Pause() {
  CAutoLock lock(&m_filterLock);
  bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || !starting || !m_output->IsConnected()) return hr;

  std::lock_guard mlock(m_muxLock);
  m_patch.Clear();
  // Held locally until the header is written, so any early return frees everything and leaves
  // m_muxer empty. Moving the unique_ptr later does not move the object, so the raw pointer given
  // to the callbacks stays valid.
  auto muxer = std::make_unique<Muxer>();
  muxer->output = m_output.get();
  muxer->patch = &m_patch;
  if (avformat_alloc_output_context2(&muxer->context, nullptr, "avi", nullptr) < 0 || !muxer->context) return E_FAIL;
  AVFormatContext* ctx = muxer->context;
  const int bufferSize = 64 * 1024;
  auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
  if (!buffer) return E_OUTOFMEMORY;
  ctx->pb = avio_alloc_context(buffer, bufferSize, 1, muxer.get(), nullptr, &Muxer::Write, &Muxer::Seek);
  if (!ctx->pb) {
    // No context owns the buffer yet, so Muxer's destructor would not free it.
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  ctx->pb->seekable = AVIO_SEEKABLE_NORMAL;  // the header is finished by writing behind the end
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;

  muxer->streams.assign(m_inputs.size(), nullptr);
  muxer->timeBases.assign(m_inputs.size(), AVRational{1, 1});
  muxer->nextStreamRefresh.assign(m_inputs.size(), -1);
  // Unconnected inputs count as ended from the start; otherwise EndOfStreamOn would wait for them
  // forever. Connected ones are set to false below.
  m_eos.assign(m_inputs.size(), true);
  for (size_t i = 0; i < m_inputs.size(); ++i) {
    if (!m_inputs[i]->IsConnected()) continue;
    const CMediaType& mt = m_inputs[i]->CurrentMediaType();
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st) return E_OUTOFMEMORY;
    AVCodecParameters* par = st->codecpar;
    if (*mt.Type() == MEDIATYPE_Video) {
      const VIDEOINFOHEADER* vih = VideoInfo(mt);
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = VideoCodec(*vih);
      par->codec_tag = vih->bmiHeader.biCompression;
      par->width = vih->bmiHeader.biWidth;
      // A negative height marks a top-down picture; the stream gets the plain number of lines.
      par->height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
      par->bits_per_coded_sample = vih->bmiHeader.biBitCount;
      par->bit_rate = vih->dwBitRate;
      if (par->codec_id == AV_CODEC_ID_RAWVIDEO) {
        par->format = vih->bmiHeader.biCompression == 0x32595559u ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_YUV420P;
      }
      AVRational rate = FrameRate(vih->AvgTimePerFrame);
      // One tick is one frame: 30000/1001 frames a second gives a time base of 1001/30000.
      st->time_base = av_inv_q(rate);
      st->avg_frame_rate = rate;
    } else {
      const WAVEFORMATEX* wf = WaveFormat(mt);
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = AudioCodec(*wf);
      par->codec_tag = wf->wFormatTag;
      par->sample_rate = static_cast<int>(wf->nSamplesPerSec);
      av_channel_layout_default(&par->ch_layout, wf->nChannels ? wf->nChannels : 1);
      par->block_align = wf->nBlockAlign;
      par->bits_per_coded_sample = wf->wBitsPerSample;
      par->bit_rate = int64_t{wf->nAvgBytesPerSec} * 8;
      // Codec setup bytes follow the WAVEFORMATEX. The length check keeps the copy inside the
      // format block when cbSize claims more than is there, and the zeroed padding is what
      // libavcodec's readers expect behind extradata.
      if (wf->wFormatTag != 1 && wf->cbSize > 0 && mt.FormatLength() >= sizeof(WAVEFORMATEX) + wf->cbSize) {
        par->extradata = static_cast<uint8_t*>(av_mallocz(wf->cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) return E_OUTOFMEMORY;
        std::memcpy(par->extradata, mt.Format() + sizeof(WAVEFORMATEX), wf->cbSize);
        par->extradata_size = wf->cbSize;
      }
      st->time_base = AVRational{1, par->sample_rate};
    }
    muxer->streams[i] = st;
    m_eos[i] = false;
  }
  if (ctx->nb_streams == 0) return S_OK;
  // This already runs Write, so output, patch and the stream list must be in place before it.
  if (avformat_write_header(ctx, nullptr) < 0) {
    Log("the AVI muxer does not take these streams");
    return E_FAIL;
  }
  for (size_t i = 0; i < muxer->streams.size(); ++i)
    if (muxer->streams[i]) muxer->timeBases[i] = muxer->streams[i]->time_base;
  muxer->headerWritten = true;
  m_muxer = std::move(muxer);
  m_finished = false;
  return S_OK;
}

// The order matters: the trailer fills m_patch, the muxer goes, the base class stops the pins, and
// only then is the patch written into the connected file. A patch that fails is logged but does
// not change the result.
HRESULT CAviMux::Stop() {
  CAutoLock lock(&m_filterLock);
  {
    std::lock_guard mlock(m_muxLock);
    // The file writer has stopped already: what the end still adds goes into the file here.
    if (m_muxer && !m_finished) FinishLocked(false);
    m_muxer.reset();
  }
  HRESULT hr = CBaseFilter::Stop();
  if (!m_patch.Empty() && m_output->IsConnected()) {
    HRESULT patched = m_patch.ApplyTo(m_output->GetConnected());
    if (FAILED(patched)) Log("the finished header did not reach the file");
  }
  m_patch.Clear();
  return hr;
}

// Runs under m_muxLock, so inputs on different threads take turns. S_FALSE tells the sender to
// stop: no muxer, a finished file or an input that had no stream at Pause. Empty samples are
// accepted and skipped.
HRESULT CAviMux::ReceiveOn(int index, IMediaSample* sample) {
  std::lock_guard lock(m_muxLock);
  if (!m_muxer || m_finished || index >= static_cast<int>(m_muxer->streams.size()) || !m_muxer->streams[index])
    return S_FALSE;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG length = sample->GetActualDataLength();
  if (!data || length <= 0) return S_OK;
  AVPacket* packet = av_packet_alloc();
  if (!packet || av_new_packet(packet, length) < 0) {
    av_packet_free(&packet);
    return E_OUTOFMEMORY;
  }
  // A copy is needed because the muxer may hold the packet back for interleaving after the sample
  // has returned to its allocator.
  std::memcpy(packet->data, data, static_cast<size_t>(length));
  packet->stream_index = m_muxer->streams[index]->index;
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(sample->GetTime(&start, &stop))) {
    const AVRational tb = m_muxer->timeBases[index];
    // Changes 100 ns units into stream ticks, rounding to the nearest: at 1001/30000 a start of
    // 333667 becomes 1, and at 1/48000 a start of 10000000 becomes 48000.
    packet->pts = packet->dts = av_rescale_q_rnd(start, kReferenceTime, tb,
                                                 static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // For 16-bit stereo PCM with a block_align of 4, 4096 bytes last 1024 ticks.
    if (m_muxer->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
        m_muxer->streams[index]->codecpar->block_align > 0)
      packet->duration = length / m_muxer->streams[index]->codecpar->block_align;
  }
  if (sample->IsSyncPoint() == S_OK) packet->flags |= AV_PKT_FLAG_KEY;
  // Takes over the packet's data whether it succeeds or not, so the next line frees only the empty
  // shell.
  int r = av_interleaved_write_frame(m_muxer->context, packet);
  av_packet_free(&packet);
  if (r < 0) Log("a packet of input " + std::to_string(index) + " was not written");
  if (r >= 0) {
    // Every few seconds, of the clock or of any stream, the file's header is told how long it
    // is so far.
    Muxer& m = *m_muxer;
    const uint64_t now = ClockTickMs();
    REFERENCE_TIME& nextInStream = m.nextStreamRefresh[static_cast<size_t>(index)];
    if (m.nextRefresh == 0) m.nextRefresh = now + kRefreshEveryMs;
    if (nextInStream < 0) nextInStream = start + kRefreshEveryMs * 10000;
    // Either deadline will do: a source running faster than real time reaches two seconds of
    // stream time (20000000 units) long before the clock does. A refresh moves the clock's
    // deadline and this stream's own, not those of other streams.
    if ((now >= m.nextRefresh || start >= nextInStream) && SUCCEEDED(m.failed)) {
      m.nextRefresh = now + kRefreshEveryMs;
      nextInStream = start + kRefreshEveryMs * 10000;
      RefreshHeaderLocked();
    }
  }
  // Checked whatever r says, since Write hides delivery errors from libavformat. Finishing without
  // delivery keeps the remaining bytes in the patch for Stop and makes later samples get S_FALSE.
  if (FAILED(m_muxer->failed)) {
    HRESULT failed = m_muxer->failed;
    NotifyEvent(EC_ERRORABORT, failed, 0);
    FinishLocked(false);
    return failed;
  }
  return S_OK;
}

// Needs m_muxLock held and a live muxer. The flush comes first so that head and the file
// downstream include what was still in the I/O buffer. It gives up quietly when the header fields
// or the file name can't be had, and a later deadline tries again.
void CAviMux::RefreshHeaderLocked() {
  Muxer& m = *m_muxer;
  avio_flush(m.context->pb);
  AviLengthFields fields;
  if (!FindAviLengthFields(m.head.data(), m.head.size(), &fields)) return;
  const std::string path = DownstreamFileName(m_output->GetConnected());
  if (path.empty()) return;
  // What the file holds so far (the muxer holds packets back to interleave them): its chunks.
  if (m.walked.empty()) {
    m.walked.assign(fields.streamLengths.size(), AviChunkCount{});
    m.walkAt = fields.firstChunk;
  }
  // walkAt and walked persist between calls, so each refresh counts on from where the last one
  // ended instead of reading the whole file again.
  if (!CountAviChunks(path, &m.walkAt, &m.walked, &m.laterRiff)) return;
  // The edits go into a copy, so head keeps the muxer's own bytes.
  std::vector<BYTE> head = m.head;
  // Writes four bytes, lowest first, so 300 becomes 2C 01 00 00. Values too big for the field stay
  // at its maximum instead of wrapping to a small number.
  auto put = [&head](uint64_t offset, uint64_t value) {
    const auto v = static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFFu));
    for (int i = 0; i < 4; ++i) head[static_cast<size_t>(offset) + i] = static_cast<BYTE>(v >> (8 * i));
  };
  // The counts the muxer writes at the end: pictures for video, blocks (or chunks) for sound.
  uint64_t frames = 0;
  size_t stream = 0;
  for (size_t i = 0; i < m.streams.size() && stream < fields.streamLengths.size(); ++i) {
    // AVI streams are numbered without the unconnected inputs, so stream moves on only for
    // connected ones: inputs 0 and 2 are AVI streams 0 and 1.
    if (!m.streams[i]) continue;
    const AVCodecParameters* par = m.streams[i]->codecpar;
    const AviChunkCount& count = m.walked[stream];
    const bool audio = par->codec_type == AVMEDIA_TYPE_AUDIO;
    // 176400 bytes of sound in blocks of 4 make a length of 44100.
    const uint64_t length = audio && par->block_align > 0 ? count.bytes / static_cast<uint64_t>(par->block_align) : count.chunks;
    if (!audio) frames = std::max(frames, count.chunks);
    put(fields.streamLengths[stream++], length);
  }
  put(fields.totalFrames, frames);
  // The first RIFF and its "movi" list end where the file's whole chunks do, until the muxer
  // closes them itself for a second RIFF; a reader scales the length by them.
  if (!m.laterRiff) {
    // A RIFF size leaves out its own eight-byte head, and the list's size counts from the
    // four-byte name just before the first chunk. With firstChunk at 2048 and walkAt at 10000 the
    // sizes are 9992 and 7956.
    put(4, m.walkAt - 8);
    put(fields.firstChunk - 8, m.walkAt - (fields.firstChunk - 4));
  }
  // What the muxer already put behind the end (sizes of closed lists) goes in too.
  DownstreamFilePatch refresh = m_patch;
  // Only the part before the first chunk is added, as head may also mirror media data. The
  // additions go to the copied patch, so m_patch stays as it is for Stop.
  refresh.Add(0, head.data(), static_cast<size_t>(std::min<uint64_t>(fields.firstChunk, head.size())));
  if (FAILED(refresh.ApplyTo(m_output->GetConnected()))) Log("the header could not be brought up to date");
}

HRESULT CAviMux::EndOfStreamOn(int index) {
  std::lock_guard lock(m_muxLock);
  if (index < static_cast<int>(m_eos.size())) m_eos[static_cast<size_t>(index)] = true;
  // The m_finished test keeps a repeated end of stream from writing a second trailer.
  if (m_muxer && !m_finished && std::all_of(m_eos.begin(), m_eos.end(), [](bool e) { return e; })) {
    FinishLocked(true);
  }
  return S_OK;
}

// Needs m_muxLock held and m_muxer set. delivering is set before the trailer because writing it
// drains the held packets and the index through Write, which reads that flag. The flush pushes out
// the last buffered bytes, and end of stream goes downstream only after them.
void CAviMux::FinishLocked(bool delivering) {
  m_finished = true;
  m_muxer->delivering = delivering;
  if (m_muxer->headerWritten) {
    av_write_trailer(m_muxer->context);
    avio_flush(m_muxer->context->pb);
  }
  if (delivering && m_output->IsConnected()) m_output->DeliverEndOfStream();
}

HRESULT CAviMux::SetMasterStream(LONG iStream) {
  m_masterStream = iStream;
  return S_OK;
}
HRESULT CAviMux::GetMasterStream(LONG* pStream) {
  if (!pStream) return E_POINTER;
  *pStream = m_masterStream;
  return S_OK;
}
HRESULT CAviMux::SetOutputCompatibilityIndex(BOOL fOldIndex) {
  m_oldIndex = fOldIndex;
  return S_OK;
}
HRESULT CAviMux::GetOutputCompatibilityIndex(BOOL* pfOldIndex) {
  if (!pfOldIndex) return E_POINTER;
  *pfOldIndex = m_oldIndex;
  return S_OK;
}
HRESULT CAviMux::put_Mode(InterleavingMode mode) {
  // The range test relies on these two being the lowest and highest values of the enumeration.
  if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
  m_mode = mode;
  return S_OK;
}
HRESULT CAviMux::get_Mode(InterleavingMode* pMode) {
  if (!pMode) return E_POINTER;
  *pMode = m_mode;
  return S_OK;
}
// A null pointer leaves that value unchanged, so either one can be set alone.
HRESULT CAviMux::put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) {
  if (prtInterleave) m_interleave = *prtInterleave;
  if (prtPreroll) m_preroll = *prtPreroll;
  return S_OK;
}
HRESULT CAviMux::get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) {
  // Both pointers are required, and neither is written if one is missing.
  if (!prtInterleave || !prtPreroll) return E_POINTER;
  *prtInterleave = m_interleave;
  *prtPreroll = m_preroll;
  return S_OK;
}
