#include "platform/dshow/avsource/av_file_source.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/dshow/avinput/av_input.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/base/coutputqueue.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

constexpr AVRational kUnits{1, 10000000};  // 100-ns units
constexpr DWORD kFourCcI420 = 0x30323449;
// A seek while playing, or a play whose first sample came after the clock had started, starts
// the segment this far ahead of the clock, so the first picture is decoded before it is due.
constexpr REFERENCE_TIME kSeekLead = 2000000;
// How far past a seek to look for the first key frame of the picture.
constexpr int kLandingPackets = 4096;
constexpr int kMaxAudioChannels = 8;

LONG PictureBytes(int width, int height) {
  return static_cast<LONG>(width) * height + 2 * static_cast<LONG>((width + 1) / 2) * ((height + 1) / 2);
}

// The subtype a maker's decoder takes for a codec; null when the stream is decoded here.
const GUID* CompressedSubtype(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return &MEDIASUBTYPE_MPEG2_VIDEO;
    case AV_CODEC_ID_H264: return &MEDIASUBTYPE_H264;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: return &MEDIASUBTYPE_MPEG2_AUDIO;
    case AV_CODEC_ID_AC3: return &MEDIASUBTYPE_DOLBY_AC3;
    case AV_CODEC_ID_EAC3: return &MEDIASUBTYPE_DOLBY_DDPLUS;
    case AV_CODEC_ID_AAC: return &MEDIASUBTYPE_RAW_AAC1;
    default: return nullptr;
  }
}

// `sar`: the stream's sample aspect ratio; square pixels when it is unknown.
void VideoType(const GUID& subtype, int width, int height, AVRational sar, REFERENCE_TIME frameTime, CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_VideoInfo2);
  const bool raw = subtype == MEDIASUBTYPE_I420;
  mt->SetTemporalCompression(raw ? FALSE : TRUE);
  if (raw) mt->SetSampleSize(static_cast<ULONG>(PictureBytes(width, height)));
  VIDEOINFOHEADER2 v{};
  v.rcSource = {0, 0, width, height};
  v.rcTarget = {0, 0, width, height};
  v.AvgTimePerFrame = frameTime;
  int aspectX = width, aspectY = height;
  if (sar.num > 0 && sar.den > 0)
    av_reduce(&aspectX, &aspectY, int64_t{width} * sar.num, int64_t{height} * sar.den, 65535);
  v.dwPictAspectRatioX = static_cast<DWORD>(aspectX);
  v.dwPictAspectRatioY = static_cast<DWORD>(aspectY);
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = width;
  v.bmiHeader.biHeight = height;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = raw ? 12 : 24;
  v.bmiHeader.biCompression = raw ? kFourCcI420 : subtype.Data1;
  v.bmiHeader.biSizeImage = raw ? static_cast<DWORD>(PictureBytes(width, height)) : 0;
  mt->SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Decoded sound is 16-bit PCM; a compressed stream keeps its codec's tag and extra bytes.
void AudioType(const GUID& subtype, int channels, int rate, const BYTE* extra, size_t extraSize, CMediaType* mt) {
  if (subtype == MEDIASUBTYPE_PCM) {
    *mt = MakePcmType(static_cast<DWORD>(rate), 16, static_cast<WORD>(channels));
    return;
  }
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  std::vector<BYTE> format(sizeof(WAVEFORMATEX) + extraSize);
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = static_cast<WORD>(subtype.Data1);
  wfx.nChannels = static_cast<WORD>(channels);
  wfx.nSamplesPerSec = static_cast<DWORD>(rate);
  wfx.nBlockAlign = 1;
  wfx.cbSize = static_cast<WORD>(extraSize);
  std::memcpy(format.data(), &wfx, sizeof wfx);
  if (extraSize > 0) std::memcpy(format.data() + sizeof wfx, extra, extraSize);
  mt->SetFormat(format.data(), static_cast<ULONG>(format.size()));
}

}  // namespace

// One stream's pin: a fixed type, and a queue of its own so that the reader never waits on one
// stream's renderer while the other starves.
class CAvSourcePin : public CBaseOutputPin {
 public:
  CAvSourcePin(CAvFileSource* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, const CMediaType& mt, LONG bytes,
               LONG count)
      : CBaseOutputPin("CAvSourcePin", filter, lock, phr, name), m_type(mt), m_bytes(bytes), m_count(count) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override { return pmt && *pmt == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override {
    ALLOCATOR_PROPERTIES want = *pProp, actual{};
    want.cbBuffer = std::max(want.cbBuffer, m_bytes);
    want.cBuffers = std::max(want.cBuffers, m_count);
    if (want.cbAlign <= 0) want.cbAlign = 1;
    HRESULT hr = pAlloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= m_bytes ? S_OK : E_FAIL;
  }
  HRESULT Active() override {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr) || !IsConnected()) return hr;
    std::lock_guard guard(m_queueLock);
    m_queue = std::make_unique<COutputQueue>(GetConnected(), &hr, FALSE, TRUE);
    if (FAILED(hr)) m_queue.reset();
    return hr;
  }
  HRESULT Inactive() override {
    {
      std::lock_guard guard(m_queueLock);
      m_queue.reset();
    }
    return CBaseOutputPin::Inactive();
  }
  // What the reader sends; nothing while the pin is not streaming.
  HRESULT Send(IMediaSample* sample) {
    std::lock_guard guard(m_queueLock);
    if (!m_queue) {
      sample->Release();
      return S_FALSE;
    }
    return m_queue->Receive(sample);
  }
  template <class Call>
  void ToQueue(Call call) {
    std::lock_guard guard(m_queueLock);
    if (m_queue) call(*m_queue);
  }

 private:
  CMediaType m_type;
  LONG m_bytes;
  LONG m_count;
  std::mutex m_queueLock;
  std::unique_ptr<COutputQueue> m_queue;
};

// What one stream of the file goes through: a bit-stream filter before a maker's decoder, or a
// decoder and converter here.
struct StreamOutput {
  int index = -1;
  bool video = false;
  std::unique_ptr<CAvSourcePin> pin;
  AVBSFContext* bsf = nullptr;
  AVCodecContext* codec = nullptr;  // decoded here when set
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  int width = 0, height = 0;  // the picture sent, whatever size a frame has
  int channels = 0, rate = 0;
  AVChannelLayout layout{};
  int resampleFormat = -1, resampleRate = 0;
  AVChannelLayout resampleLayout{};
  bool discontinuity = true;
  bool haveNext = false;
  REFERENCE_TIME next = 0;  // the file time after the last sound sent
  std::vector<BYTE> planes;
  std::vector<BYTE> pcm;

  ~StreamOutput() {
    av_bsf_free(&bsf);
    avcodec_free_context(&codec);
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&layout);
    av_channel_layout_uninit(&resampleLayout);
  }
};

struct CAvFileSource::Reader {
  AvInput input;
  AVFormatContext* format = nullptr;  // input's, while open
  std::vector<std::unique_ptr<StreamOutput>> outputs;  // video first when there is one
  StreamOutput* main = nullptr;                         // the stream a seek lands on
  REFERENCE_TIME startTime = 0;                         // the file's first time
  REFERENCE_TIME duration = 0;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::deque<AVPacket*> pending;  // read while landing a seek, sent first

  std::thread thread;
  std::atomic<bool> exit{false};
  ClockCondition ended;  // the thread waits here after the end of the file

  // Guarded by positionLock.
  std::mutex positionLock;
  REFERENCE_TIME segmentStart = 0;  // file time at the segment's start
  REFERENCE_TIME segmentBase = 0;   // the stream time it is played at
  REFERENCE_TIME pausedAt = 0;      // the stream time a pause holds
  bool reposition = false;          // the reader moved on: a restart seeks back to the position
  std::atomic<bool> runStarting{false};  // a run from stopped has started the reader, not yet run

  ~Reader() {
    for (AVPacket* p : pending) av_packet_free(&p);
    av_packet_free(&packet);
    av_frame_free(&frame);
    outputs.clear();
    input.Close();
  }

  StreamOutput* OutputOf(int index) {
    for (auto& o : outputs)
      if (o->index == index) return o.get();
    return nullptr;
  }
  REFERENCE_TIME FileTime(const AVStream* st, int64_t t) const {
    return av_rescale_q(t, st->time_base, kUnits) - startTime;
  }
  // The next packet in play, under a deadline of its own: a read that stalls ends the stream.
  int ReadPacket(AVPacket* p) {
    input.Arm();
    return av_read_frame(format, p);
  }
  void ClearPending() {
    for (AVPacket* p : pending) av_packet_free(&p);
    pending.clear();
  }
  // Moves the reader to `target` (file time) and finds where the picture can start: its first
  // key frame there, the sound before it dropped. Returns the landing time.
  REFERENCE_TIME Seek(REFERENCE_TIME target);
  void FlushDecoders() {
    for (auto& o : outputs) {
      if (o->codec) avcodec_flush_buffers(o->codec);
      if (o->bsf) av_bsf_flush(o->bsf);
      o->haveNext = false;
      o->discontinuity = true;
    }
  }
};

REFERENCE_TIME CAvFileSource::Reader::Seek(REFERENCE_TIME target) {
  ClearPending();
  FlushDecoders();
  // One deadline for the whole landing: a seek may run on the window's thread.
  input.Arm();
  target = std::clamp<REFERENCE_TIME>(target, 0, duration);
  auto seekTo = [&](REFERENCE_TIME t) {
    const int64_t at = av_rescale_q(std::max<REFERENCE_TIME>(0, t) + startTime, kUnits, AV_TIME_BASE_Q);
    return avformat_seek_file(format, -1, INT64_MIN, at, at, 0) >= 0 ||
           av_seek_frame(format, -1, at, AVSEEK_FLAG_BACKWARD) >= 0;
  };
  if (!main) {
    seekTo(target);
    return target;
  }
  // Some readers (transport streams) land by time, not on a key frame: from further back each
  // try, the main stream's last key frame at or before the target is where playing starts.
  for (const REFERENCE_TIME back : {REFERENCE_TIME{0}, REFERENCE_TIME{10000000}, REFERENCE_TIME{30000000},
                                    REFERENCE_TIME{100000000}, target}) {
    ClearPending();
    if (!seekTo(target - back)) continue;
    REFERENCE_TIME landed = -1;
    bool tooFar = false;
    for (int i = 0; i < kLandingPackets; ++i) {
      AVPacket* p = av_packet_alloc();
      if (!p || av_read_frame(format, p) < 0) {
        av_packet_free(&p);
        break;
      }
      if (p->stream_index == main->index && p->pts != AV_NOPTS_VALUE) {
        const REFERENCE_TIME t = FileTime(format->streams[p->stream_index], p->pts);
        const bool key = !main->video || (p->flags & AV_PKT_FLAG_KEY);
        if (key && t <= target) {
          // A later key frame still before the target: what was read before it is not needed.
          ClearPending();
          landed = std::max<REFERENCE_TIME>(0, t);
        } else if (t > target && landed < 0) {
          av_packet_free(&p);
          tooFar = true;
          break;
        } else if (t > target && (key || t > target + 10000000)) {
          // Past any reordering: no key frame before the target follows.
          pending.push_back(p);
          break;
        }
      }
      if (landed >= 0) pending.push_back(p);
      else av_packet_free(&p);  // before the key frame nothing can be shown
    }
    if (landed >= 0) return landed;
    if (!tooFar) break;
  }
  ClearPending();
  seekTo(target);
  return target;
}

CAvFileSource::CAvFileSource(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("CAvFileSource", pUnk, &m_lock, CLSID_CorvexaAvFileSource, phr), m_reader(std::make_unique<Reader>()) {}

CAvFileSource::~CAvFileSource() { StopThread(); }

HRESULT CAvFileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAvFileSource::GetPinCount() { return static_cast<int>(m_reader->outputs.size()); }

CBasePin* CAvFileSource::GetPin(int n) {
  if (n < 0 || n >= GetPinCount()) return nullptr;
  return m_reader->outputs[static_cast<size_t>(n)]->pin.get();
}

HRESULT CAvFileSource::Open(const std::u16string& path) {
  CAutoLock lock(&m_lock);
  if (!IsStopped() || m_reader->format) return VFW_E_WRONG_STATE;
  Reader& r = *m_reader;
  const std::string narrow = Utf16ToUtf8(path);
  // Opened on the window's thread when a play starts there: a FIFO or a device named like a song
  // is refused, and the open and the probe together end by the open's deadline.
  if (r.input.Open(narrow) < 0) return VFW_E_CANNOT_RENDER;
  r.format = r.input.Format();
  if (avformat_find_stream_info(r.format, nullptr) < 0) {
    r.input.Close();
    r.format = nullptr;
    return VFW_E_CANNOT_RENDER;
  }
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  if (!r.packet || !r.frame) return E_OUTOFMEMORY;
  r.startTime = r.format->start_time != AV_NOPTS_VALUE ? av_rescale_q(r.format->start_time, AV_TIME_BASE_Q, kUnits) : 0;
  if (r.format->duration > 0) r.duration = av_rescale_q(r.format->duration, AV_TIME_BASE_Q, kUnits);

  int video = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A cover picture is not a video.
  if (video >= 0 && (r.format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) video = -1;
  // The sound of the picture's program (a transport stream may carry several).
  const int audio = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  for (int index : {video, audio}) {
    if (index < 0) continue;
    AVStream* st = r.format->streams[index];
    const AVCodecParameters* par = st->codecpar;
    auto out = std::make_unique<StreamOutput>();
    out->index = index;
    out->video = par->codec_type == AVMEDIA_TYPE_VIDEO;
    const GUID* compressed = CompressedSubtype(par->codec_id);
    CMediaType mt;
    LONG bytes = 0, count = 0;
    if (out->video) {
      if (par->width <= 0 || par->height <= 0 || par->width > 8192 || par->height > 8192) continue;
      out->width = par->width;
      out->height = par->height;
      AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
      const REFERENCE_TIME frameTime = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), kUnits) : 400000;
      // The picture's shape as the file states it (an anamorphic or Video CD picture is not square).
      const AVRational sar = av_guess_sample_aspect_ratio(r.format, st, nullptr);
      VideoType(compressed ? *compressed : MEDIASUBTYPE_I420, out->width, out->height, sar, frameTime, &mt);
      bytes = std::max<LONG>(PictureBytes(out->width, out->height), 1 << 20);
      count = compressed ? 16 : 6;
    } else {
      out->channels = std::clamp(par->ch_layout.nb_channels, 1, kMaxAudioChannels);
      out->rate = par->sample_rate;
      if (out->rate < 8000 || out->rate > 192000) continue;
      const bool aac = par->codec_id == AV_CODEC_ID_AAC;
      AudioType(compressed ? *compressed : MEDIASUBTYPE_PCM, out->channels, out->rate,
                aac ? par->extradata : nullptr, aac && par->extradata ? static_cast<size_t>(par->extradata_size) : 0, &mt);
      bytes = compressed ? 64 * 1024 : 256 * 1024;
      count = 32;
    }
    if (compressed && par->codec_id == AV_CODEC_ID_H264 && par->extradata_size > 0 && par->extradata[0] == 1) {
      // MP4 and Matroska carry length-prefixed units; the decoder reads start codes.
      const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
      if (!filter || av_bsf_alloc(filter, &out->bsf) < 0 ||
          avcodec_parameters_copy(out->bsf->par_in, par) < 0) continue;
      out->bsf->time_base_in = st->time_base;
      if (av_bsf_init(out->bsf) < 0) continue;
    }
    if (!compressed) {
      const AVCodec* codec = avcodec_find_decoder(par->codec_id);
      if (!codec) continue;
      out->codec = avcodec_alloc_context3(codec);
      if (!out->codec || avcodec_parameters_to_context(out->codec, par) < 0) continue;
      out->codec->pkt_timebase = st->time_base;
      if (avcodec_open2(out->codec, codec, nullptr) < 0) continue;
      if (!out->video) av_channel_layout_default(&out->layout, out->channels);
    }
    HRESULT hr = S_OK;
    const char16_t* name = out->video ? u"Video" : u"Audio";
    out->pin = std::make_unique<CAvSourcePin>(this, &m_lock, &hr, name, mt, bytes, count);
    if (FAILED(hr)) continue;
    r.outputs.push_back(std::move(out));
  }
  if (r.outputs.empty()) {
    r.input.Close();
    r.format = nullptr;
    return VFW_E_CANNOT_RENDER;
  }
  r.main = r.outputs.front().get();
  if (r.duration <= 0) {
    for (auto& o : r.outputs) {
      const AVStream* st = r.format->streams[o->index];
      if (st->duration > 0) r.duration = std::max(r.duration, av_rescale_q(st->duration, st->time_base, kUnits));
    }
  }
  IncrementPinVersion();
  return S_OK;
}

REFERENCE_TIME CAvFileSource::StreamTimeNow() const {
  if (m_State == State_Running && m_pClock) {
    REFERENCE_TIME now = 0;
    if (SUCCEEDED(m_pClock->GetTime(&now))) return std::max<REFERENCE_TIME>(0, now - m_tStart);
  }
  if (m_State == State_Stopped) return 0;
  std::lock_guard guard(m_reader->positionLock);
  return m_reader->pausedAt;
}

void CAvFileSource::StartThread() {
  Reader& r = *m_reader;
  r.exit = false;
  {
    // From now on the reader runs ahead of the position: a restart seeks back to it.
    std::lock_guard guard(r.positionLock);
    r.reposition = true;
  }
  r.thread = std::thread([this] { ThreadProc(); });
}

void CAvFileSource::StopThread() {
  Reader& r = *m_reader;
  if (!r.thread.joinable()) return;
  {
    std::lock_guard guard(r.ended.Mutex());
    r.exit = true;
  }
  r.ended.NotifyAll();
  // A reader waiting for a buffer is freed by taking the buffers away.
  for (auto& o : r.outputs)
    if (o->pin->IsConnected() && o->pin->Allocator()) o->pin->Allocator()->Decommit();
  r.thread.join();
  for (auto& o : r.outputs)
    if (o->pin->IsConnected() && o->pin->Allocator() && IsActive()) o->pin->Allocator()->Commit();
}

HRESULT CAvFileSource::Pause() {
  CAutoLock lock(&m_lock);
  if (!m_reader->format) return VFW_E_NOT_CONNECTED;
  const FILTER_STATE before = m_State;
  if (before == State_Running) {
    const REFERENCE_TIME now = StreamTimeNow();
    std::lock_guard guard(m_reader->positionLock);
    m_reader->pausedAt = now;
  }
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || before != State_Stopped) return hr;
  Reader& r = *m_reader;
  REFERENCE_TIME start = 0;
  bool reposition = false;
  {
    std::lock_guard guard(r.positionLock);
    start = r.segmentStart;
    reposition = r.reposition;
  }
  // Stream time starts again at 0: the segment starts there, where the last play stopped.
  if (reposition) start = r.Seek(start);
  {
    std::lock_guard guard(r.positionLock);
    r.segmentStart = start;
    r.segmentBase = 0;
    r.pausedAt = 0;
  }
  for (auto& o : r.outputs) o->discontinuity = true;
  StartThread();
  return S_OK;
}

HRESULT CAvFileSource::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  if (IsStopped()) {
    // The reader starts here, a moment before the filter runs: its first sample waits for that.
    m_reader->runStarting = true;
    HRESULT hr = Pause();
    if (FAILED(hr)) {
      m_reader->runStarting = false;
      return hr;
    }
  }
  const HRESULT hr = CBaseFilter::Run(tStart);
  m_reader->runStarting = false;
  return hr;
}

HRESULT CAvFileSource::Stop() {
  CAutoLock lock(&m_lock);
  if (!IsStopped()) {
    // The position reached is where the next play starts.
    LONGLONG position = 0;
    GetCurrentPosition(&position);
    StopThread();
    std::lock_guard guard(m_reader->positionLock);
    m_reader->segmentStart = position;
    m_reader->segmentBase = 0;
  }
  return CBaseFilter::Stop();
}

namespace {

// A buffer of the pin's allocator holding `size` bytes; null when stopping or flushing.
IMediaSample* Buffer(CAvSourcePin* pin, size_t size) {
  IMediaSample* sample = nullptr;
  if (FAILED(pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) return nullptr;
  if (static_cast<size_t>(sample->GetSize()) < size) {
    OutputDebugStringA("file source: a sample larger than the buffers was skipped\n");
    sample->Release();
    return nullptr;
  }
  return sample;
}

}  // namespace

void CAvFileSource::ThreadProc() {
  Reader& r = *m_reader;
  REFERENCE_TIME segmentStart = 0, segmentBase = 0;
  {
    std::lock_guard guard(r.positionLock);
    segmentStart = r.segmentStart;
    segmentBase = r.segmentBase;
  }
  bool based = false;  // the segment's base is settled by its first timed sample
  auto send = [&](StreamOutput& o, const BYTE* data, size_t size, const REFERENCE_TIME* fileTime,
                  REFERENCE_TIME length, bool sync) {
    IMediaSample* sample = Buffer(o.pin.get(), size);
    if (!sample) return;
    BYTE* target = nullptr;
    sample->GetPointer(&target);
    std::memcpy(target, data, size);
    sample->SetActualDataLength(static_cast<LONG>(size));
    if (fileTime && !based) {
      based = true;
      // Playing already (the graph runs before the first sample is read and decoded, which on a
      // loaded machine took seconds): the segment starts with this sample, a lead ahead of the
      // clock, or every sample would come late and the position run that far ahead of the sound.
      while (r.runStarting && !r.exit) std::this_thread::yield();
      const REFERENCE_TIME now = m_State == State_Running ? StreamTimeNow() : -1;
      const REFERENCE_TIME due = *fileTime - segmentStart + segmentBase;
      if (now >= 0 && due < now + kSeekLead) {
        segmentBase += now + kSeekLead - due;
        std::lock_guard guard(r.positionLock);
        r.segmentBase = segmentBase;
      }
    }
    if (fileTime) {
      REFERENCE_TIME start = *fileTime - segmentStart + segmentBase;
      REFERENCE_TIME stop = start + length;
      sample->SetTime(&start, length > 0 ? &stop : nullptr);
    }
    sample->SetSyncPoint(sync ? TRUE : FALSE);
    sample->SetDiscontinuity(o.discontinuity ? TRUE : FALSE);
    o.discontinuity = false;
    o.pin->Send(sample);
  };
  auto sendPicture = [&](StreamOutput& o, AVFrame* f) {
    const AVStream* st = r.format->streams[o.index];
    o.scaler = sws_getCachedContext(o.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), o.width,
                                    o.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!o.scaler) return;
    o.planes.resize(static_cast<size_t>(PictureBytes(o.width, o.height)));
    uint8_t* planes[4];
    int strides[4];
    av_image_fill_arrays(planes, strides, o.planes.data(), AV_PIX_FMT_YUV420P, o.width, o.height, 1);
    sws_scale(o.scaler, f->data, f->linesize, 0, f->height, planes, strides);
    const int64_t pts = f->best_effort_timestamp;
    const REFERENCE_TIME time = pts != AV_NOPTS_VALUE ? r.FileTime(st, pts) : 0;
    if (pts != AV_NOPTS_VALUE && time < segmentStart) return;  // decoded only to reach the seek
    const REFERENCE_TIME length = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, st->time_base, kUnits) : 0;
    send(o, o.planes.data(), o.planes.size(), pts != AV_NOPTS_VALUE ? &time : nullptr, length, true);
  };
  auto sendSound = [&](StreamOutput& o, AVFrame* f) {
    const AVStream* st = r.format->streams[o.index];
    if (!o.resampler || o.resampleFormat != f->format || o.resampleRate != f->sample_rate ||
        av_channel_layout_compare(&o.resampleLayout, &f->ch_layout) != 0) {
      swr_free(&o.resampler);
      if (swr_alloc_set_opts2(&o.resampler, &o.layout, AV_SAMPLE_FMT_S16, o.rate, &f->ch_layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
          swr_init(o.resampler) < 0) {
        swr_free(&o.resampler);
        return;
      }
      o.resampleFormat = f->format;
      o.resampleRate = f->sample_rate;
      av_channel_layout_uninit(&o.resampleLayout);
      av_channel_layout_copy(&o.resampleLayout, &f->ch_layout);
    }
    const int room = swr_get_out_samples(o.resampler, f->nb_samples);
    if (room <= 0) return;
    o.pcm.resize(static_cast<size_t>(room) * o.channels * 2);
    uint8_t* out[1] = {o.pcm.data()};
    const int made = swr_convert(o.resampler, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (made <= 0) return;
    const int64_t pts = f->best_effort_timestamp;
    REFERENCE_TIME time = pts != AV_NOPTS_VALUE ? r.FileTime(st, pts) : o.next;
    const REFERENCE_TIME length = static_cast<REFERENCE_TIME>(made) * 10000000 / o.rate;
    o.next = time + length;
    o.haveNext = true;
    if (time + length < segmentStart) return;  // before the seek's landing
    // Cut to the buffers' size, each piece timed by the samples before it.
    const size_t frameBytes = static_cast<size_t>(o.channels) * 2;
    const size_t chunk = std::max<size_t>(frameBytes, 128 * 1024 / frameBytes * frameBytes);
    const size_t total = static_cast<size_t>(made) * frameBytes;
    for (size_t at = 0; at < total && !r.exit; at += chunk) {
      const size_t size = std::min(chunk, total - at);
      const REFERENCE_TIME start = time + static_cast<REFERENCE_TIME>(at / frameBytes) * 10000000 / o.rate;
      const REFERENCE_TIME piece = static_cast<REFERENCE_TIME>(size / frameBytes) * 10000000 / o.rate;
      send(o, o.pcm.data() + at, size, &start, piece, true);
    }
  };
  auto decode = [&](StreamOutput& o, const AVPacket* p) {
    if (avcodec_send_packet(o.codec, p) < 0 && p) return;
    while (!r.exit && avcodec_receive_frame(o.codec, r.frame) >= 0) {
      if (o.video) sendPicture(o, r.frame);
      else sendSound(o, r.frame);
      av_frame_unref(r.frame);
    }
  };
  auto sendCompressed = [&](StreamOutput& o, AVPacket* p) {
    const AVStream* st = r.format->streams[o.index];
    const REFERENCE_TIME time = p->pts != AV_NOPTS_VALUE ? r.FileTime(st, p->pts) : 0;
    const REFERENCE_TIME length = p->duration > 0 ? av_rescale_q(p->duration, st->time_base, kUnits) : 0;
    // Sound before the landing would only play ahead of the picture.
    if (!o.video && p->pts != AV_NOPTS_VALUE && time + length < segmentStart) return;
    send(o, p->data, static_cast<size_t>(p->size), p->pts != AV_NOPTS_VALUE ? &time : nullptr, length,
         (p->flags & AV_PKT_FLAG_KEY) != 0);
  };

  while (!r.exit) {
    AVPacket* p = r.packet;
    if (!r.pending.empty()) {
      av_packet_unref(r.packet);
      av_packet_move_ref(r.packet, r.pending.front());
      av_packet_free(&r.pending.front());
      r.pending.pop_front();
    } else if (r.ReadPacket(r.packet) < 0) {
      // The end: what the decoders hold, then the end of the stream on every pin.
      for (auto& o : r.outputs) {
        if (!o->pin->IsConnected()) continue;
        if (o->codec) decode(*o, nullptr);
        o->pin->ToQueue([](COutputQueue& q) { q.EOS(); });
      }
      std::unique_lock hold(r.ended.Mutex());
      r.ended.WaitUntil(hold, kClockForever, [&] { return r.exit.load(); }, 50);
      break;
    }
    StreamOutput* o = r.OutputOf(p->stream_index);
    if (o && o->pin->IsConnected()) {
      if (o->codec) {
        decode(*o, p);
      } else if (o->bsf) {
        if (av_bsf_send_packet(o->bsf, p) >= 0) {
          while (!r.exit && av_bsf_receive_packet(o->bsf, p) >= 0) {
            sendCompressed(*o, p);
            av_packet_unref(p);
          }
        }
      } else {
        sendCompressed(*o, p);
      }
    }
    av_packet_unref(p);
  }
}

// ---- seeking ----

HRESULT CAvFileSource::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                   AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration |
                   AM_SEEKING_Source;
  return S_OK;
}

HRESULT CAvFileSource::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  if (!m_reader->format) return VFW_E_NOT_CONNECTED;
  *pDuration = m_reader->duration;
  return m_reader->duration > 0 ? S_OK : E_FAIL;
}

HRESULT CAvFileSource::GetStopPosition(LONGLONG* pStop) { return GetDuration(pStop); }

HRESULT CAvFileSource::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  if (!m_reader->format) return VFW_E_NOT_CONNECTED;
  const REFERENCE_TIME now = StreamTimeNow();
  std::lock_guard guard(m_reader->positionLock);
  REFERENCE_TIME position = m_reader->segmentStart;
  if (m_State != State_Stopped) position += std::max<REFERENCE_TIME>(0, now - m_reader->segmentBase);
  *pCurrent = m_reader->duration > 0 ? std::min(position, m_reader->duration) : position;
  return S_OK;
}

LONGLONG CAvFileSource::LandedAt() const {
  std::lock_guard guard(m_reader->positionLock);
  return m_reader->segmentStart;
}

HRESULT CAvFileSource::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG*, DWORD) {
  const DWORD how = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  if (how == AM_SEEKING_NoPositioning) return S_OK;
  if (!pCurrent) return E_POINTER;
  CAutoLock lock(&m_lock);
  Reader& r = *m_reader;
  if (!r.format) return VFW_E_NOT_CONNECTED;
  LONGLONG current = 0;
  GetCurrentPosition(&current);
  REFERENCE_TIME target = how == AM_SEEKING_AbsolutePositioning ? *pCurrent : current + *pCurrent;
  if (target < 0 || (r.duration > 0 && target > r.duration)) return E_INVALIDARG;
  const bool active = IsActive();
  if (active) {
    // Downstream lets go of what it holds (which frees a reader waiting for a buffer) first.
    for (auto& o : r.outputs)
      if (o->pin->IsConnected()) o->pin->ToQueue([](COutputQueue& q) { q.BeginFlush(); });
    StopThread();
  }
  const REFERENCE_TIME landed = r.Seek(target);
  const REFERENCE_TIME base = active ? StreamTimeNow() + kSeekLead : 0;
  {
    std::lock_guard guard(r.positionLock);
    r.segmentStart = landed;
    r.segmentBase = base;
    r.reposition = false;
  }
  if (active) {
    for (auto& o : r.outputs) {
      if (!o->pin->IsConnected()) continue;
      o->pin->ToQueue([&](COutputQueue& q) {
        q.EndFlush();
        q.NewSegment(landed, r.duration, 1.0);
      });
    }
    StartThread();
  }
  if (dwCurrentFlags & AM_SEEKING_ReturnTime) *pCurrent = landed;
  return S_OK;
}

HRESULT CAvFileSource::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  HRESULT hr = S_OK;
  if (pCurrent) hr = GetCurrentPosition(pCurrent);
  if (SUCCEEDED(hr) && pStop) hr = GetStopPosition(pStop);
  return hr;
}

HRESULT CAvFileSource::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  return pLatest ? GetDuration(pLatest) : S_OK;
}

HRESULT CAvFileSource::SetRate(double dRate) { return dRate == 1.0 ? S_OK : E_NOTIMPL; }

HRESULT CAvFileSource::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  *pdRate = 1.0;
  return S_OK;
}

HRESULT CAvFileSource::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}

HRESULT CreateAvFileSource(const std::u16string& path, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  HRESULT hr = S_OK;
  auto* source = new CAvFileSource(nullptr, &hr);
  source->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = source->Open(path);
  if (FAILED(hr)) {
    source->NonDelegatingRelease();
    return hr;
  }
  *filter = static_cast<IBaseFilter*>(source);
  return S_OK;
}
