/*
 * Builds a capture filter over a VirtualAnalogCard, with two analog input pins and four output
 * streams for video, audio, VBI and captions. The streams share one class that branches on kind_.
 * For each sample, FillBuffer takes a snapshot of what is on air, turns unit_ into a stream time,
 * waits for it in WaitForStreamTime, then draws the data and stamps it. unit_ counts samples for
 * audio and frames for the rest. SetFormat and put_TVFormat refuse to act unless the filter is
 * stopped, so the streaming thread can rely on the type Active() copied. The stream control times
 * can change while running and have their own lock.
 */
#include "platform/analog/canalogcapture.h"

#include <algorithm>
#include <cstring>

#include "platform/analog/teletext.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/codes.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"

namespace {

// Makes a buffer 20 ms long, which is 960 samples at 48000 Hz.
constexpr int kAudioBuffersPerSecond = 50;

// Samples at `rate` in a positive time, rounded down or up; whole seconds first, so no time a
// caller may give overflows.
uint64_t SamplesBefore(REFERENCE_TIME time, uint64_t rate, bool roundUp) {
  const uint64_t t = static_cast<uint64_t>(time);
  // At 48000 Hz a time of 1 is 0.0048 of a sample, giving 0 rounded down and 1 rounded up. At
  // 44100 Hz a time of 15000000 gives 44100 + 22050 = 66150. The time must not be negative, since
  // the cast would turn it into a huge one.
  return t / 10000000 * rate + (t % 10000000 * rate + (roundUp ? 9999999 : 0)) / 10000000;
}
constexpr DWORD kToneRate = 48000;

using Kind = CAnalogCaptureStream::Kind;

CMediaType VbiType(LineSystem lines) {
  if (lines == LineSystem::Lines625) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&KSDATAFORMAT_TYPE_VBI);
    mt.SetSubtype(&KSDATAFORMAT_SUBTYPE_RAW8);
    mt.SetFormatType(&KSDATAFORMAT_SPECIFIER_VBI);
    auto* info = reinterpret_cast<KS_VBIINFOHEADER*>(mt.AllocFormatBuffer(sizeof(KS_VBIINFOHEADER)));
    // Header fields not set below must read as zero, and the newly allocated format block is not
    // relied on for that.
    std::memset(info, 0, sizeof *info);
    info->StartLine = Vbi625Layout::kFirstLine[0];
    // EndLine names the last line itself, hence the -1: a first line of 7 with 16 lines would end
    // at 22.
    info->EndLine = Vbi625Layout::kFirstLine[0] + Vbi625Layout::kLinesPerField - 1;
    info->SamplingFrequency = Vbi625Layout::kSamplingRate;
    info->VideoStandard = AnalogVideo_PAL_B;
    info->SamplesPerLine = Vbi625Layout::kSamplesPerLine;
    info->StrideInBytes = Vbi625Layout::kSamplesPerLine;
    info->BufferSize = static_cast<ULONG>(Vbi625Layout::kFrameBytes);
    mt.SetSampleSize(static_cast<ULONG>(Vbi625Layout::kFrameBytes));
    return mt;
  }
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&KSDATAFORMAT_TYPE_VBI);
  mt.SetSubtype(&KSDATAFORMAT_SUBTYPE_RAW8);
  mt.SetFormatType(&KSDATAFORMAT_SPECIFIER_VBI);
  auto* info = reinterpret_cast<KS_VBIINFOHEADER*>(mt.AllocFormatBuffer(sizeof(KS_VBIINFOHEADER)));
  std::memset(info, 0, sizeof *info);
  info->StartLine = VbiLayout::kFirstLine[0];
  info->EndLine = VbiLayout::kFirstLine[0] + VbiLayout::kLinesPerField - 1;
  info->SamplingFrequency = VbiLayout::kSamplingRate;
  info->VideoStandard = AnalogVideo_NTSC_M;
  info->SamplesPerLine = VbiLayout::kSamplesPerLine;
  info->StrideInBytes = VbiLayout::kSamplesPerLine;
  info->BufferSize = static_cast<ULONG>(VbiLayout::kFrameBytes);
  mt.SetSampleSize(static_cast<ULONG>(VbiLayout::kFrameBytes));
  return mt;
}

CMediaType CaptionType() {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_AUXLine21Data);
  mt.SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
  mt.SetFormatType(&FORMAT_None);
  // With no format block to describe the data, this size is what DecideBufferSize reads to get its
  // two bytes.
  mt.SetSampleSize(2);
  return mt;
}

}  // namespace

CAnalogCaptureStream::CAnalogCaptureStream(HRESULT* phr, CAnalogCaptureFilter* filter, Kind kind, LPCWSTR name)
    : CSourceStream("CAnalogCaptureStream", phr, filter, name), filter_(filter), kind_(kind) {}

HRESULT CAnalogCaptureStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  // Kept to video and audio because SetFormat and GetStreamCaps treat whatever is not video as
  // PCM. On the other pins the request falls through to the base class.
  if (riid == IID_IAMStreamConfig && (kind_ == Kind::Video || kind_ == Kind::Audio))
    return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  if (riid == IID_IAMBufferNegotiation) return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
  if (riid == IID_IAMStreamControl) return GetInterface(static_cast<IAMStreamControl*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

const GUID& CAnalogCaptureStream::Category() const {
  switch (kind_) {
    case Kind::Video:
    case Kind::Audio: return PIN_CATEGORY_CAPTURE;
    case Kind::Vbi: return PIN_CATEGORY_VBI;
    case Kind::ClosedCaption: return PIN_CATEGORY_CC;
  }
  return PIN_CATEGORY_CAPTURE;
}

CMediaType CAnalogCaptureStream::CurrentType() const {
  // The stored video format is fitted to the card's present standard on each call, so a change
  // made by put_TVFormat takes effect without rewriting format_.
  if (kind_ == Kind::Video) return VideoFormatUnder(format_, LineSystemOf(filter_->Card().Standard()));
  // SetMediaType stores nothing for VBI and captions, so those pins pass this test and build their
  // type afresh, the VBI one from the current standard.
  if (format_.FormatLength() != 0) return format_;
  switch (kind_) {
    case Kind::Video: break;
    case Kind::Audio: return MakePcmType(kToneRate, 16, 2);
    case Kind::Vbi: return VbiType(LineSystemOf(filter_->Card().Standard()));
    case Kind::ClosedCaption: return CaptionType();
  }
  return CMediaType();
}

HRESULT CAnalogCaptureStream::GetMediaType(int position, CMediaType* mediaType) {
  CAutoLock hold(filter_->pStateLock());
  if (position < 0) return E_INVALIDARG;
  if (position == 0) {
    *mediaType = CurrentType();
    return S_OK;
  }
  // The video pin offers the other packed subtype at the same size as well.
  if (position == 1 && kind_ == Kind::Video) {
    CMediaType current = CurrentType();
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(current.Format());
    // The pin's own subtype is already at position 0, so this picks the counterpart: YUY2 is
    // followed by UYVY, and UYVY by YUY2.
    const GUID& other = *current.Subtype() == MEDIASUBTYPE_YUY2 ? MEDIASUBTYPE_UYVY : MEDIASUBTYPE_YUY2;
    *mediaType = MakeVideoCaptureType(other, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->AvgTimePerFrame);
    return S_OK;
  }
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CAnalogCaptureStream::CheckMediaType(const CMediaType* mediaType) {
  CMediaType normal;
  switch (kind_) {
    case Kind::Video: {
      const LineSystem lines = LineSystemOf(filter_->Card().Standard());
      return NormaliseVideoCaptureType(*mediaType, VideoFormatLimits::For(lines), &normal) == S_OK ? S_OK : E_FAIL;
    }
    case Kind::Audio: return NormalisePcmType(*mediaType, AudioFormatLimits{}, &normal) == S_OK ? S_OK : E_FAIL;
    case Kind::Vbi:
    case Kind::ClosedCaption: {
      CMediaType mine = CurrentType();
      // Major type and subtype decide here; the peer's format block is not compared.
      return *mediaType->Type() == *mine.Type() && *mediaType->Subtype() == *mine.Subtype() ? S_OK : E_FAIL;
    }
  }
  return E_FAIL;
}

HRESULT CAnalogCaptureStream::SetMediaType(const CMediaType* mediaType) {
  // The base class goes first, so a type it refuses cannot reach format_.
  HRESULT hr = CSourceStream::SetMediaType(mediaType);
  if (FAILED(hr)) return hr;
  // What the peer chose becomes the pin's format, sizes recomputed.
  CMediaType normal;
  if (kind_ == Kind::Video &&
      NormaliseVideoCaptureType(*mediaType, VideoFormatLimits::For(LineSystemOf(filter_->Card().Standard())), &normal) == S_OK)
    format_ = normal;
  else if (kind_ == Kind::Audio && NormalisePcmType(*mediaType, AudioFormatLimits{}, &normal) == S_OK)
    format_ = normal;
  return S_OK;
}

HRESULT CAnalogCaptureStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  CMediaType type = CurrentType();
  LONG bytes = static_cast<LONG>(type.GetSampleSize());
  LONG count = 4;
  if (kind_ == Kind::Audio) {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
    // The sample count is rounded up before it is turned into bytes, so a rate that does not
    // divide by 50 still gets room for the part sample: 11025 gives 221.
    bytes = static_cast<LONG>((wfx->nSamplesPerSec + kAudioBuffersPerSecond - 1) / kAudioBuffersPerSecond * wfx->nBlockAlign);
    count = 8;
  }
  ALLOCATOR_PROPERTIES want = *properties;
  // The peer's request, the pin's own need and the application's suggestion all act as minimums
  // here. A suggestion can enlarge a buffer but not shrink it below what a unit needs, and a
  // negative field in it simply loses.
  want.cbBuffer = std::max({want.cbBuffer, bytes, suggested_.cbBuffer});
  want.cBuffers = std::max({want.cBuffers, count, suggested_.cBuffers});
  want.cbAlign = std::max({want.cbAlign, 1, suggested_.cbAlign});
  if (want.cbPrefix < 0) want.cbPrefix = 0;
  // Unlike the fields above, a positive suggested prefix replaces the peer's value even when it is
  // smaller.
  if (suggested_.cbPrefix > 0) want.cbPrefix = suggested_.cbPrefix;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= bytes ? S_OK : E_FAIL;
}

HRESULT CAnalogCaptureStream::Active() {
  // Must come before the base call, which starts the thread that reads streamType_ in FillBuffer.
  streamType_ = CurrentType();
  return CSourceStream::Active();
}

// Each run begins again at stream time zero. unit_ is used by the streaming thread alone, while
// lastStop_ is also read by StartAt and StopAt and so needs the lock.
HRESULT CAnalogCaptureStream::OnThreadStartPlay() {
  unit_ = 0;
  CAutoLock hold(&controlLock_);
  lastStop_ = 0;
  return S_OK;
}

REFERENCE_TIME CAnalogCaptureStream::UnitDuration() const {
  return FrameDuration(LineSystemOf(filter_->Card().Standard()));
}

// Returns true when the data may go out and false when a thread command is pending, which
// FillBuffer answers with S_FALSE.
bool CAnalogCaptureStream::WaitForStreamTime(REFERENCE_TIME streamTime) {
  IReferenceClock* clock = filter_->Clock();
  // An unpaced card, or a graph without a clock, delivers as fast as the peer takes samples.
  if (!filter_->Card().Card().paced || !clock) return !CheckRequest(nullptr);
  for (;;) {
    if (CheckRequest(nullptr)) return false;
    // The tick is read before the clock, so the deadline below is never later than the time.
    const uint64_t tick = ClockTickMs();
    REFERENCE_TIME now = 0;
    // A clock that cannot be read ends the wait, so data flows unpaced instead of stalling.
    if (FAILED(clock->GetTime(&now))) return true;
    const FILTER_STATE state = filter_->State();
    // In 100 ns units. With a start time of 50000000, a stream time of 400000 and a clock at
    // 50100000, this is 300000, or 30 ms, which the cap below turns into a first wait of 20 ms and
    // then another look at the clock.
    const REFERENCE_TIME ahead = filter_->StartTime() + streamTime - now;
    if (ahead <= 0 && state == State_Running) return true;
    // Paused, a live source holds its data back until it runs; a stop ends the wait at once.
    const uint64_t waitMs = state == State_Running ? static_cast<uint64_t>(std::min<REFERENCE_TIME>(ahead / 10000, 20)) : 20;
    std::unique_lock lock(due_.Mutex());
    // The minimum of 1 ms matters when less than that remains: 5000 / 10000 is 0, and the loop
    // would spin. The state is compared with the one read in this pass, so a pause or run wakes
    // the wait and the time is worked out again.
    due_.WaitUntil(lock, tick + std::max<uint64_t>(waitMs, 1),
                   [this, state] { return CheckRequest(nullptr) || filter_->State() != state; }, 5);
  }
}

HRESULT CAnalogCaptureStream::FillBuffer(IMediaSample* sample) {
  VirtualAnalogCard& card = filter_->Card();
  if (card.Unplugged()) return HRESULT_FROM_WIN32(55);  // ERROR_DEV_NOT_EXIST
  // Taken when the stream started: formats change only while stopped, and Stop holds the
  // filter lock while it waits for this thread.
  const CMediaType& type = streamType_;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG room = sample->GetSize();
  REFERENCE_TIME start = 0, stop = 0;
  // One snapshot serves the whole sample, so the signal, picture and captions used below belong to
  // the same moment.
  const OnAir air = card.Now();
  AM_STREAM_INFO control;
  {
    // Copied as a whole so that StartAt or StopAt on another thread cannot change half of it
    // mid-sample. A change made after this point applies from the next sample.
    CAutoLock hold(&controlLock_);
    control = control_;
  }
  const bool stopDefined = (control.dwFlags & AM_STREAM_INFO_STOP_DEFINED) != 0;
  // The first unit the start lets through.
  if ((control.dwFlags & AM_STREAM_INFO_START_DEFINED) != 0 && control.tStart > 0) {
    if (kind_ == Kind::Audio) {
      const uint64_t rate = reinterpret_cast<const WAVEFORMATEX*>(type.Format())->nSamplesPerSec;
      // Rounded down, so the first buffer includes the sample that covers the start time. The max
      // lets a start time skip ahead but not replay what has gone out.
      unit_ = std::max<uint64_t>(unit_, SamplesBefore(control.tStart, rate, false));
    } else {
      REFERENCE_TIME duration = UnitDuration();
      if (kind_ == Kind::Video) duration = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->AvgTimePerFrame;
      // Rounded up, so the first frame begins at or after the start: with a duration of 400000, a
      // start of 1000000 gives 2 + 1 = 3, and frame 3 begins at 1200000.
      unit_ = std::max<uint64_t>(unit_, static_cast<uint64_t>(control.tStart / duration + (control.tStart % duration != 0)));
    }
  }
  // Called with the start of the coming unit. A unit starting exactly at tStop is already too
  // late. The event is sent only for a nonzero cookie, but the stream ends either way.
  auto stopped = [&](REFERENCE_TIME sampleStart) {
    if (!stopDefined || sampleStart < control.tStop) return false;
    if (control.dwStopCookie != 0)
      filter_->NotifyEvent(EC_STREAM_CONTROL_STOPPED, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this)),
                           control.dwStopCookie);
    return true;
  };
  if (kind_ == Kind::Audio) {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
    const uint64_t rate = wfx->nSamplesPerSec;
    // Buffer k holds samples [k*rate/50, (k+1)*rate/50): whole samples, no drift.
    const uint64_t k = unit_ * kAudioBuffersPerSecond / rate;
    const uint64_t end = (k + 1) * rate / kAudioBuffersPerSecond;
    uint64_t frames = std::min<uint64_t>(end - unit_, static_cast<uint64_t>(room) / wfx->nBlockAlign);
    if (stopped(static_cast<REFERENCE_TIME>(unit_ * 10000000 / rate))) return S_FALSE;
    if (stopDefined) {
      // The last buffer ends with the sample that covers the stop time.
      const uint64_t last = SamplesBefore(control.tStop, rate, true);
      // Cannot go below zero: stopped() has just shown that this buffer starts before tStop, so
      // the rounded-up count is at least unit_ + 1. At 48000 Hz with a stop at 250000, last is
      // 1200, and the buffer starting at sample 960 shrinks to 240.
      frames = std::min(frames, last - unit_);
    }
    start = static_cast<REFERENCE_TIME>(unit_ * 10000000 / rate);
    stop = static_cast<REFERENCE_TIME>((unit_ + frames) * 10000000 / rate);
    // Audio waits for the end of its buffer, since live sound cannot be handed over before its
    // last sample has been heard. The frame kinds below wait for their start instead.
    if (!WaitForStreamTime(stop)) return S_FALSE;
    // Without a signal the frequency passed is 0, yet the buffer still goes out with its normal
    // length and times, so the stream has no gap.
    FillTone(data, frames, *wfx, air.signal ? air.toneHz : 0, unit_);
    sample->SetActualDataLength(static_cast<LONG>(frames * wfx->nBlockAlign));
    unit_ += frames;
  } else {
    REFERENCE_TIME duration = UnitDuration();
    // Video steps at the frame time in its negotiated format, while VBI and captions step at the
    // card's own frame rate.
    if (kind_ == Kind::Video) duration = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->AvgTimePerFrame;
    start = static_cast<REFERENCE_TIME>(unit_) * duration;
    stop = start + duration;
    if (stopped(start)) return S_FALSE;
    // Out when its time begins: held to its end, every frame reached the renderer a frame late
    // and was dropped there.
    if (!WaitForStreamTime(start)) return S_FALSE;
    // Captions run on the broadcast's own frame count.
    const uint64_t broadcastFrame = static_cast<uint64_t>(start / UnitDuration());
    BytePair field1, field2;
    if (air.captions) field1 = air.captions->Field1(broadcastFrame), field2 = air.captions->Field2(broadcastFrame);
    if (kind_ == Kind::Video) {
      const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
      const LONG bytes = static_cast<LONG>(vih->bmiHeader.biSizeImage);
      if (room < bytes) return E_FAIL;
      const int width = vih->bmiHeader.biWidth, height = vih->bmiHeader.biHeight;
      // The stride is derived from the image size: a 720 by 480 picture at two bytes per pixel has
      // 691200 bytes, so 1440 per row.
      DrawTestPicture(data, *type.Subtype(), width, height, static_cast<int>(bytes / height), air.picture, unit_);
      sample->SetActualDataLength(bytes);
    } else if (kind_ == Kind::Vbi && air.lines == LineSystem::Lines625) {
      if (room < static_cast<LONG>(Vbi625Layout::kFrameBytes)) return E_FAIL;
      static const std::vector<TeletextPacket> kNothing;
      // When no teletext is on air the frame is still drawn and sent, with an empty packet list,
      // so the pin keeps its cadence.
      DrawTeletextVbiFrame(data, air.teletext ? *air.teletext : kNothing);
      sample->SetActualDataLength(static_cast<LONG>(Vbi625Layout::kFrameBytes));
    } else if (kind_ == Kind::Vbi) {
      if (room < static_cast<LONG>(VbiLayout::kFrameBytes)) return E_FAIL;
      DrawVbiFrame(data, field1, field2);
      sample->SetActualDataLength(static_cast<LONG>(VbiLayout::kFrameBytes));
    } else {
      // The board's caption pin carries one field: captions (1) or the XDS of field 2.
      const BytePair& pair = filter_->Card().Card().captionField == 2 ? field2 : field1;
      data[0] = pair.first;
      data[1] = pair.second;
      sample->SetActualDataLength(2);
    }
    ++unit_;
  }
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(start == 0);
  {
    CAutoLock hold(&controlLock_);
    // Gives StartAt and StopAt their meaning of "now" when they are called without a time.
    lastStop_ = stop;
  }
  return S_OK;
}

// INT64_MAX withdraws a pending start by clearing its flag. A null pointer means at once, taken as
// the end of the last sample filled, or 0 before the first.
HRESULT CAnalogCaptureStream::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
  CAutoLock hold(&controlLock_);
  if (start && *start == INT64_MAX) {
    control_.dwFlags &= ~AM_STREAM_INFO_START_DEFINED;
    return S_OK;
  }
  control_.tStart = start ? *start : lastStop_;
  control_.dwStartCookie = cookie;
  control_.dwFlags |= AM_STREAM_INFO_START_DEFINED;
  return S_OK;
}

HRESULT CAnalogCaptureStream::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) {
  CAutoLock hold(&controlLock_);
  if (stop && *stop == INT64_MAX) {
    control_.dwFlags &= ~(AM_STREAM_INFO_STOP_DEFINED | AM_STREAM_INFO_STOP_SEND_EXTRA);
    return S_OK;
  }
  // A null stop takes the end of the last sample, which is where the next unit starts, so the next
  // FillBuffer finds itself at the stop time and ends the stream.
  control_.tStop = stop ? *stop : lastStop_;
  control_.dwStopCookie = cookie;
  control_.dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
  if (sendExtra) control_.dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
  else control_.dwFlags &= ~AM_STREAM_INFO_STOP_SEND_EXTRA;
  return S_OK;
}

HRESULT CAnalogCaptureStream::GetInfo(AM_STREAM_INFO* info) {
  if (!info) return E_POINTER;
  CAutoLock hold(&controlLock_);
  *info = control_;
  return S_OK;
}

HRESULT CAnalogCaptureStream::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) { return E_PROP_ID_UNSUPPORTED; }

// The pin category is the one property here and it is read-only; Set refuses whatever it is given.
HRESULT CAnalogCaptureStream::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength, DWORD* returned) {
  return GetPinCategoryProperty(Category(), set, id, data, dataLength, returned);
}

HRESULT CAnalogCaptureStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return QueryPinCategorySupport(set, id, support);
}

HRESULT CAnalogCaptureStream::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock hold(filter_->pStateLock());
  // The streaming thread works from the type copied in Active(), so a change during a run would
  // leave the pin's format and its data apart.
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType normal;
  HRESULT hr = kind_ == Kind::Video
                   ? NormaliseVideoCaptureType(*pmt, VideoFormatLimits::For(LineSystemOf(filter_->Card().Standard())), &normal)
                   : NormalisePcmType(*pmt, AudioFormatLimits{}, &normal);
  if (FAILED(hr)) return hr;
  // A connected pin keeps its connection's type unless the peer takes the new one.
  if (IsConnected()) {
    if (GetConnected()->QueryAccept(&normal) != S_OK) return VFW_E_INVALIDMEDIATYPE;
    // Stored before Reconnect because GetMediaType offers CurrentType() at position 0, and that is
    // how the new connection comes to prefer this format.
    format_ = normal;
    if (IFilterGraph* graph = filter_->GetFilterGraph()) return graph->Reconnect(this);
    return S_OK;
  }
  format_ = normal;
  return S_OK;
}

HRESULT CAnalogCaptureStream::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock hold(filter_->pStateLock());
  CMediaType current = CurrentType();
  *ppmt = CreateMediaType(&current);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAnalogCaptureStream::GetNumberOfCapabilities(int32_t* count, int32_t* size) {
  if (!count || !size) return E_POINTER;
  *count = kind_ == Kind::Video ? 2 : 1;
  *size = kind_ == Kind::Video ? sizeof(VIDEO_STREAM_CONFIG_CAPS) : sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CAnalogCaptureStream::GetStreamCaps(int32_t index, AM_MEDIA_TYPE** ppmt, BYTE* caps) {
  if (!ppmt || !caps) return E_POINTER;
  int32_t count = 0, size = 0;
  // Takes the limit from the method callers use, so the index check and the published count cannot
  // differ. The caps buffer must hold at least the size reported there.
  GetNumberOfCapabilities(&count, &size);
  if (index < 0 || index >= count) return S_FALSE;
  CMediaType type;
  if (kind_ == Kind::Video) {
    const LineSystem lines = LineSystemOf(filter_->Card().Standard());
    // Index 0 is YUY2 and index 1 is UYVY. Both are described at full size for the current
    // standard, not at the size now set on the pin.
    const GUID& subtype = index == 0 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_UYVY;
    type = MakeVideoCaptureType(subtype, 720, FullHeight(lines), FrameDuration(lines));
    VIDEO_STREAM_CONFIG_CAPS c = VideoCaps(subtype, lines, VideoFormatLimits::For(lines));
    std::memcpy(caps, &c, sizeof c);
  } else {
    type = MakePcmType(kToneRate, 16, 2);
    AUDIO_STREAM_CONFIG_CAPS c = AudioCaps(AudioFormatLimits{});
    std::memcpy(caps, &c, sizeof c);
  }
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAnalogCaptureStream::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  // The suggestion is read in DecideBufferSize while a connection is being made, so one arriving
  // later would have no effect on the allocator in use.
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  suggested_ = *properties;
  return S_OK;
}

HRESULT CAnalogCaptureStream::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetProperties(properties);
}

CAnalogInputPin::CAnalogInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, const GUID& majorType)
    : CBaseInputPin("CAnalogInputPin", filter, lock, phr, name), majorType_(majorType) {}

HRESULT CAnalogInputPin::CheckMediaType(const CMediaType* mediaType) {
  // S_FALSE is a refusal too, as the connection code takes S_OK alone as acceptance. The subtype
  // and format block are not looked at.
  return *mediaType->Type() == majorType_ ? S_OK : S_FALSE;
}

HRESULT CAnalogInputPin::GetMediaType(int position, CMediaType* mediaType) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  mediaType->InitMediaType();
  mediaType->SetType(&majorType_);
  mediaType->SetFormatType(&FORMAT_None);
  return S_OK;
}

CAnalogCaptureFilter::CAnalogCaptureFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr)
    : CSource("CAnalogCaptureFilter", nullptr, CLSID_CorvexaAnalogCapture, phr), card_(std::move(card)) {
  // Shared by the pins below so that a failure reaches phr at the end. The creation order of the
  // streams also fixes their pin numbers: after the two inputs, video is 2, audio 3, VBI 4 and
  // captions 5.
  HRESULT hr = S_OK;
  videoIn_ = std::make_unique<CAnalogInputPin>(this, &m_cStateLock, &hr, u"Analog Video In", MEDIATYPE_AnalogVideo);
  audioIn_ = std::make_unique<CAnalogInputPin>(this, &m_cStateLock, &hr, u"Analog Audio In", MEDIATYPE_AnalogAudio);
  // The filter owns its streams.
  new CAnalogCaptureStream(&hr, this, Kind::Video, u"Capture");
  new CAnalogCaptureStream(&hr, this, Kind::Audio, u"Audio");
  new CAnalogCaptureStream(&hr, this, Kind::Vbi, u"VBI");
  new CAnalogCaptureStream(&hr, this, Kind::ClosedCaption, u"CC");
  if (phr && FAILED(hr)) *phr = hr;
}

CAnalogCaptureFilter::~CAnalogCaptureFilter() = default;

HRESULT CAnalogCaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMAnalogVideoDecoder) return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAnalogCaptureFilter::get_AvailableTVFormats(LONG* standards) {
  if (!standards) return E_POINTER;
  *standards = AnalogVideo_NTSC_Mask | AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask;
  return S_OK;
}

// All the checks come before SetStandard, so a refusal leaves the card as it was. The state lock
// is held throughout, and GetMediaType takes it again on the same thread, which relies on the lock
// being recursive.
HRESULT CAnalogCaptureFilter::put_TVFormat(LONG standard) {
  CAutoLock hold(&m_cStateLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  const LineSystem lines = LineSystemOf(standard);
  // A picture the new standard cannot give keeps the old standard.
  for (CSourceStream* stream : m_paStreams) {
    // Valid because the constructor creates each stream as a CAnalogCaptureStream; a stream of
    // another class in this list would break the cast.
    auto* capture = static_cast<CAnalogCaptureStream*>(stream);
    // A connected VBI pin keeps its line layout.
    if (capture->StreamKind() == CAnalogCaptureStream::Kind::Vbi && capture->IsConnected() &&
        LineSystemOf(card_->Standard()) != lines)
      return VFW_E_WRONG_STATE;
    if (capture->StreamKind() != CAnalogCaptureStream::Kind::Video) continue;
    CMediaType current;
    capture->GetMediaType(0, &current);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(current.Format());
    // Only a connected picture blocks the change: 576 rows would be refused where the new
    // standard's full height is 480. An unconnected pin passes, since CurrentType() fits its
    // format to the new standard later.
    if (capture->IsConnected() && vih->bmiHeader.biHeight > FullHeight(lines)) return VFW_E_WRONG_STATE;
  }
  return card_->SetStandard(standard);
}

HRESULT CAnalogCaptureFilter::get_TVFormat(LONG* standard) {
  if (!standard) return E_POINTER;
  *standard = card_->Standard();
  return S_OK;
}

HRESULT CAnalogCaptureFilter::get_HorizontalLocked(LONG* locked) {
  if (!locked) return E_POINTER;
  *locked = card_->Now().signal ? 1 : 0;
  return S_OK;
}

HRESULT CAnalogCaptureFilter::put_VCRHorizontalLocking(LONG locking) {
  vcrLocking_ = locking != 0;
  return S_OK;
}

HRESULT CAnalogCaptureFilter::get_VCRHorizontalLocking(LONG* locking) {
  if (!locking) return E_POINTER;
  *locking = vcrLocking_;
  return S_OK;
}

HRESULT CAnalogCaptureFilter::get_NumberOfLines(LONG* lines) {
  if (!lines) return E_POINTER;
  *lines = LineSystemOf(card_->Standard()) == LineSystem::Lines525 ? 525 : 625;
  return S_OK;
}

HRESULT CAnalogCaptureFilter::put_OutputEnable(LONG enable) {
  outputEnable_ = enable != 0;
  return S_OK;
}

HRESULT CAnalogCaptureFilter::get_OutputEnable(LONG* enable) {
  if (!enable) return E_POINTER;
  *enable = outputEnable_;
  return S_OK;
}

int CAnalogCaptureFilter::GetPinCount() { return 2 + static_cast<int>(m_paStreams.size()); }

// The inputs take 0 and 1 and the streams follow, so n = 3 becomes stream 1, the audio pin. A
// number outside the range gives null, and the layout must agree with the 2 added in GetPinCount.
CBasePin* CAnalogCaptureFilter::GetPin(int n) {
  if (n == 0) return videoIn_.get();
  if (n == 1) return audioIn_.get();
  n -= 2;
  if (n >= 0 && n < static_cast<int>(m_paStreams.size())) return m_paStreams[static_cast<size_t>(n)];
  return nullptr;
}

ComPtr<IBaseFilter> CreateAnalogCaptureFilter(std::shared_ptr<VirtualAnalogCard> card) {
  HRESULT hr = S_OK;
  auto* filter = new CAnalogCaptureFilter(std::move(card), &hr);
  // A new filter starts with no references, so this one keeps it alive during the query. After the
  // release below, the returned pointer is the sole owner, or the filter is gone if construction
  // failed.
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}
