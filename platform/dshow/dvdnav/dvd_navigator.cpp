/*
 * Plays a DVD as a DirectShow source. A stream thread asks the DvdNavSession for one pack at a
 * time, places it on the graph's time line, splits it into PES packets and sends them out on a
 * video and an audio pin; sub-pictures and button highlights are drawn into whole pictures for a
 * third pin. Control calls change the session under the mutex the thread reads under, and a
 * counter tells the thread that the program jumped, so it flushes before reading on. A disc must
 * be set before the program can be moved; Pause starts the thread and Stop joins it.
 */
#include "platform/dshow/dvdnav/dvd_navigator.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/dvdnav/dvd_nav_session.h"
#include "platform/dshow/dvdnav/dvd_subpicture.h"
#include "platform/dshow/render/overlay_picture.h"
#include "platform/dshow/stock/demux_pin_types.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

constexpr REFERENCE_TIME kLead = 2000000;  // 200 ms: a new stretch starts this far after now
// Floors for DecideBufferSize. One sample holds the payload of one PES packet, and a pack is 2048
// bytes, so both sizes leave ample room.
constexpr LONG kVideoBuffer = 256 * 1024;
constexpr LONG kAudioBuffer = 16 * 1024;
constexpr LONG kOverlayBytes = kDvdOverlayWidth * kDvdOverlayHeight * 4;
// EC_ERRORABORT's result when the disc's program was dropped while playing.
constexpr HRESULT kDiscDropped = VFW_E_DVD_INVALIDDOMAIN;

// From the disc's 90 kHz ticks to 100 ns units, rounding towards zero: 90000 ticks give 10000000
// (one second), 3003 ticks give 333666.
REFERENCE_TIME Ticks90k(int64_t ticks) { return ticks * 1000 / 9; }

// Gathers the 33 bits of a time stamp spread over five bytes, leaving out the marker bit that ends
// the first, third and fifth. The bytes 21 00 05 BF 21 (hex) give 65536 + 24448 + 16 = 90000, one
// second.
int64_t ReadPts(const BYTE* p) {
  return (static_cast<int64_t>(p[0] & 0x0E) << 29) | (static_cast<int64_t>(p[1]) << 22) |
         (static_cast<int64_t>(p[2] & 0xFE) << 14) | (static_cast<int64_t>(p[3]) << 7) | (p[4] >> 1);
}

// One PES packet of a program-stream pack.
struct Pes {
  BYTE id = 0;
  // Points into the pack given to SplitPack, so it holds only while that vector is alive and
  // unchanged.
  const BYTE* payload = nullptr;
  size_t size = 0;
  bool hasPts = false;
  int64_t pts = 0;
};

// The PES packets of a 2048-byte pack, in order.
std::vector<Pes> SplitPack(const std::vector<BYTE>& pack) {
  std::vector<Pes> out;
  const size_t size = pack.size();
  // Anything that does not open with a pack header (start code BA) gives an empty list, so Deliver
  // sends nothing for it.
  if (size < 14 || pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) return out;
  // The pack header is 14 bytes, and the low three bits of its last byte count the stuffing bytes
  // after it.
  size_t at = 14 + (pack[13] & 0x07);
  while (at + 6 <= size && pack[at] == 0 && pack[at + 1] == 0 && pack[at + 2] == 1) {
    const BYTE id = pack[at + 3];
    const size_t length = static_cast<size_t>(pack[at + 4]) << 8 | pack[at + 5];
    // A length that runs past the pack is cut to the pack's end. As at + 6 is within the pack
    // here, `end` is at least six bytes further on, so the loop always advances.
    const size_t end = std::min(size, at + 6 + length);
    Pes pes;
    pes.id = id;
    // The system header (BB), padding (BE) and private stream 2 (BF, the navigation data) have no
    // flags, header length or time stamp: their payload starts right after the length.
    const bool hasHeader = id != 0xBB && id != 0xBE && id != 0xBF;
    if (hasHeader && at + 9 <= end && (pack[at + 6] & 0xC0) == 0x80) {
      const size_t headerLength = pack[at + 8];
      const size_t data = at + 9 + headerLength;
      // The stamp is read only when its flag is set and its five bytes lie inside the packet.
      if ((pack[at + 7] & 0x80) != 0 && at + 14 <= end) {
        pes.hasPts = true;
        pes.pts = ReadPts(&pack[at + 9]);
      }
      if (data <= end) {
        pes.payload = &pack[data];
        pes.size = end - data;
      }
    } else if (!hasHeader) {
      pes.payload = &pack[at + 6];
      pes.size = end - (at + 6);
    }
    // A packet whose header is malformed or longer than the packet itself has no payload by now
    // and is left out; those after it are still read.
    if (pes.payload != nullptr) out.push_back(pes);
    at = end;
  }
  return out;
}

// The sound pin's type for a coding; linear PCM says its usual rate, the packets say theirs.
CMediaType DvdAudioType(DvdAudioCoding coding) {
  if (coding == DvdAudioCoding::Mpeg) return DemuxAudioPinType(MEDIASUBTYPE_MPEG2_AUDIO);
  // DvdAudioCoding::Other ends up here too and would be called AC-3, so a caller must rule it out
  // first, as Deliver does before SwitchAudio.
  if (coding != DvdAudioCoding::Lpcm) return DemuxAudioPinType(MEDIASUBTYPE_DOLBY_AC3);
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_DVD_LPCM_AUDIO);
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 48000;
  wfx.wBitsPerSample = 16;
  // Two channels of 16 bits make 4 bytes a frame, hence 192000 bytes a second below.
  wfx.nBlockAlign = 4;
  wfx.nAvgBytesPerSec = 48000 * 4;
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  return mt;
}

// The reverse of DvdAudioType by subtype alone; Other marks a type the sound pin refuses.
DvdAudioCoding CodingOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_MPEG2_AUDIO) return DvdAudioCoding::Mpeg;
  if (subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO) return DvdAudioCoding::Lpcm;
  if (subtype == MEDIASUBTYPE_DOLBY_AC3) return DvdAudioCoding::Ac3;
  return DvdAudioCoding::Other;
}

// GetMediaType offers these in this order, by index.
constexpr DvdAudioCoding kPlayedCodings[] = {DvdAudioCoding::Ac3, DvdAudioCoding::Mpeg, DvdAudioCoding::Lpcm};

// The sound of audio stream `stream` in a PES packet: AC-3 and linear PCM in private stream 1
// after the substream's four bytes (linear PCM keeps its 3-byte header for the decoder), MPEG
// audio in a stream of its own.
bool AudioPayload(const Pes& pes, int stream, DvdAudioCoding coding, const BYTE** data, size_t* size) {
  // A disc has at most eight audio streams, numbered in the low three bits of the stream or
  // substream id. Stream 1 is C1 as MPEG audio, substream 81 as AC-3 and A1 as linear PCM.
  const int n = stream & 7;
  if (coding == DvdAudioCoding::Mpeg) {
    if (pes.id != 0xC0 + n) return false;
    *data = pes.payload;
    *size = pes.size;
    return pes.size > 0;
  }
  // More than four bytes are needed, so that some sound is left once the substream's own four are
  // skipped.
  if (pes.id != 0xBD || pes.size <= 4) return false;
  const BYTE sub = pes.payload[0];
  if (!(coding == DvdAudioCoding::Ac3 && sub == 0x80 + n) && !(coding == DvdAudioCoding::Lpcm && sub == 0xA0 + n))
    return false;
  *data = pes.payload + 4;
  *size = pes.size - 4;
  return true;
}

// Two lower-case letters with their terminator, and the Windows language identifier DvdLanguageId
// answers for them.
struct LanguageRow {
  char code[3];
  DWORD id;
};
constexpr LanguageRow kLanguages[] = {
    {"ar", 0x0401}, {"zh", 0x0804}, {"cs", 0x0405}, {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408},
    {"en", 0x0409}, {"es", 0x040A}, {"fi", 0x040B}, {"fr", 0x040C}, {"he", 0x040D}, {"hu", 0x040E},
    {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"nl", 0x0413}, {"no", 0x0414}, {"pl", 0x0415},
    {"pt", 0x0816}, {"ru", 0x0419}, {"sv", 0x041D}, {"th", 0x041E}, {"tr", 0x041F}, {"uk", 0x0422},
};

// One output of the navigator. The kind settles the type it offers and its buffers; the sound pin
// alone can change its type while connected, announcing the change on the next sample it sends.
class CDvdOutputPin : public CBaseOutputPin {
 public:
  enum class Kind { Video, Audio, SubPicture };
  CDvdOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, Kind kind)
      : CBaseOutputPin("CDvdOutputPin", filter, lock, phr, name), kind_(kind) {}

  CMediaType Type() const {
    if (kind_ == Kind::Video) return DemuxVideoPinType(MEDIASUBTYPE_MPEG2_VIDEO);
    if (kind_ == Kind::Audio) return DvdAudioType(DvdAudioCoding::Ac3);
    CMediaType mt;
    SetOverlayPictureType(&mt, kDvdOverlayWidth, kDvdOverlayHeight);
    return mt;
  }
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (kind_ == Kind::Audio)
      return *pmt->Type() == MEDIATYPE_Audio && CodingOf(*pmt->Subtype()) != DvdAudioCoding::Other ? S_OK
                                                                                                 : VFW_E_TYPE_NOT_ACCEPTED;
    // Only the major type and subtype are compared, so a proposal with another format block is
    // still taken.
    const CMediaType mine = Type();
    return *pmt->Type() == *mine.Type() && *pmt->Subtype() == *mine.Subtype() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The sound pin offers each coding it plays, AC-3 first (the usual one); the others follow as
  // the disc's streams need them (SwitchAudio).
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    if (position < 0) return E_INVALIDARG;
    const int count = kind_ == Kind::Audio ? static_cast<int>(std::size(kPlayedCodings)) : 1;
    if (position >= count) return VFW_S_NO_MORE_ITEMS;
    *pmt = kind_ == Kind::Audio ? DvdAudioType(kPlayedCodings[position]) : Type();
    return S_OK;
  }

  // Moves the connected sound to another coding when the pin downstream takes it; the next sample
  // carries the new type. False (nothing changed) when it does not.
  bool SwitchAudio(DvdAudioCoding coding) {
    if (!IsConnected()) return false;
    // Already this coding: nothing is asked downstream, which matters because Deliver calls this
    // for each pack it plays at normal speed.
    if (CodingOf(*m_mt.Subtype()) == coding) return true;
    const CMediaType mt = DvdAudioType(coding);
    if (GetConnected()->QueryAccept(&mt) != S_OK) return false;
    // From here CodingOf(m_mt) gives the new coding, though the pin downstream learns of it only
    // when Send attaches m_mt to a sample.
    SetMediaType(&mt);
    typeChanged_ = true;
    return true;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    if (kind_ == Kind::SubPicture) return DecideOverlayPictureBuffers(allocator, request, kOverlayBytes);
    ALLOCATOR_PROPERTIES want = *request, actual{};
    // The peer's wishes are raised to these floors and never lowered: a request for 4 buffers of
    // 1000 bytes on the sound pin becomes 16 of 16384.
    want.cbBuffer = std::max<LONG>(want.cbBuffer, kind_ == Kind::Video ? kVideoBuffer : kAudioBuffer);
    want.cBuffers = std::max<LONG>(want.cBuffers, 16);
    if (want.cbAlign <= 0) want.cbAlign = 1;
    return allocator->SetProperties(&want, &actual);
  }

  // One elementary-stream sample, stamped when `start` is given.
  HRESULT Send(const BYTE* data, size_t size, const REFERENCE_TIME* start, bool discontinuity) {
    // An unconnected pin counts as success, so a graph without sound, say, still plays its
    // picture.
    if (!IsConnected() || size == 0) return S_OK;
    IMediaSample* sample = nullptr;
    // This can block until a renderer gives a buffer back, so Send is called without lock_ held;
    // otherwise a paused graph would block each command as well.
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || sample == nullptr) return FAILED(hr) ? hr : E_FAIL;
    BYTE* target = nullptr;
    sample->GetPointer(&target);
    // A payload that does not fit is dropped whole and S_OK returned, so the stream goes on. The
    // sample is given back on this path as on the others.
    if (target == nullptr || static_cast<size_t>(sample->GetSize()) < size) {
      sample->Release();
      return S_OK;
    }
    std::memcpy(target, data, size);
    sample->SetActualDataLength(static_cast<LONG>(size));
    if (start != nullptr) {
      REFERENCE_TIME s = *start;
      // Only the start is given, since a PES packet says nothing of when its content ends.
      sample->SetTime(&s, nullptr);
    }
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    if (typeChanged_) {
      // The type goes with the first sample of the new coding, so the decoder changes over exactly
      // there; the flag is then cleared, as later samples need no type.
      sample->SetMediaType(&m_mt);
      typeChanged_ = false;
    }
    hr = Deliver(sample);
    sample->Release();
    return hr;
  }

 private:
  Kind kind_;
  bool typeChanged_ = false;  // the next sample tells the pin downstream of its new type
};

// The filter and its control interfaces. Application threads and the stream thread meet at lock_,
// which guards the session and the time line, and at overlayLock_, which guards the sub-picture.
// The two are never held together, and a method named ...Locked expects lock_ to be held already.
// Neither is recursive, so SendOverlay, which takes both in turn, must be called with neither
// held.
class CDvdNavigatorFilter : public CBaseFilter, public IDvdControl2, public IDvdInfo2 {
 public:
  explicit CDvdNavigatorFilter(IUnknown* outer, HRESULT* phr)
      : CBaseFilter("CDvdNavigator", outer, &m_filterLock, CLSID_DVDNavigator, phr) {
    HRESULT hr = S_OK;
    video_ = std::make_unique<CDvdOutputPin>(this, &m_filterLock, &hr, u"Video", CDvdOutputPin::Kind::Video);
    audio_ = std::make_unique<CDvdOutputPin>(this, &m_filterLock, &hr, u"Audio", CDvdOutputPin::Kind::Audio);
    subpicture_ =
        std::make_unique<CDvdOutputPin>(this, &m_filterLock, &hr, u"SubPicture", CDvdOutputPin::Kind::SubPicture);
    // Called under lock_ by whichever call found the program dropped: the stream tells the graph.
    session_.SetDropNotice([this] { wake_.notify_all(); });
  }
  // The thread uses the pins and the session, so it has to be joined before the members are
  // destroyed.
  ~CDvdNavigatorFilter() override { StopThread(); }

  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) { return new CDvdNavigatorFilter(outer, phr); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IDvdControl2) return GetInterface(static_cast<IDvdControl2*>(this), ppv);
    if (riid == IID_IDvdInfo2) return GetInterface(static_cast<IDvdInfo2*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override {
    switch (n) {
      case 0: return video_.get();
      case 1: return audio_.get();
      case 2: return subpicture_.get();
      default: return nullptr;
    }
  }

  HRESULT Pause() override {
    HRESULT hr = CBaseFilter::Pause();
    // Started only once the base class has left the stopped state, because Stream returns when it
    // finds the filter inactive. Going from running to paused finds the thread there already, and
    // StartThread does nothing.
    if (SUCCEEDED(hr)) StartThread();
    return hr;
  }
  HRESULT Stop() override {
    {
      std::lock_guard hold(lock_);
      // Set before the base class stops, so the thread leaves at its next wait instead of reading
      // another pack.
      quit_ = true;
    }
    wake_.notify_all();
    HRESULT hr = CBaseFilter::Stop();
    // A delivery held by a renderer lets go when the stream is flushed.
    const bool flush = thread_.joinable();
    // Begin flush frees a thread blocked in a renderer, which the join would otherwise wait on for
    // ever. End flush comes after the join, so no late sample can slip in behind the flush.
    // `flush` is worked out beforehand because the thread is no longer joinable once joined.
    if (flush)
      for (CDvdOutputPin* pin : {video_.get(), audio_.get()})
        if (pin->IsConnected()) pin->DeliverBeginFlush();
    StopThread();
    if (flush)
      for (CDvdOutputPin* pin : {video_.get(), audio_.get()})
        if (pin->IsConnected()) pin->DeliverEndFlush();
    return hr;
  }

  // ---- IDvdControl2 ----
  HRESULT SetDVDDirectory(LPCWSTR path) override {
    if (path == nullptr || *path == 0) return E_INVALIDARG;
    // Resolved before the lookup, since a lent session is found by the path in the form Open
    // takes.
    const std::string where = DvdDiscPath(path);
    // A disc the player has just read (to know it plays) is taken as it stands, not read again.
    std::unique_ptr<DvdNavSession> lent = TakeLentDvdSession(where);
    std::lock_guard hold(lock_);
    bool opened = false;
    if (lent) {
      session_.TakeOver(*lent);
      // Asked again after the takeover: a lent session whose helper has ended since counts as a
      // failed open.
      opened = session_.IsOpen();
    } else {
      opened = session_.Open(where);
    }
    // A failed open is answered here; only a disc dropped after this is told as an event.
    dropTold_ = !opened;
    if (!opened) {
      OutputDebugStringA(("[Error][DvdNavigator::SetDVDDirectory] " + session_.LastError() + "\n").c_str());
      directory_.clear();
      return VFW_E_DVD_INVALIDDOMAIN;
    }
    // Kept as the caller wrote it, not as DvdDiscPath resolved it, so GetDVDDirectory gives back
    // what was set.
    directory_ = path;
    JumpedLocked();
    return S_OK;
  }
  HRESULT PlayTitle(ULONG title, DWORD, IDvdCmd** cmd) override {
    return Command(cmd, [&] { return session_.PlayChapterInTitle(title, 1); });
  }
  HRESULT PlayChapterInTitle(ULONG title, ULONG chapter, DWORD, IDvdCmd** cmd) override {
    return Command(cmd, [&] { return session_.PlayChapterInTitle(title, chapter); });
  }
  HRESULT PlayChapter(ULONG chapter, DWORD, IDvdCmd** cmd) override {
    return Command(cmd, [&] { return session_.PlayChapter(chapter); });
  }
  HRESULT PlayAtTime(DVD_HMSF_TIMECODE* time, DWORD, IDvdCmd** cmd) override {
    if (time == nullptr) return E_POINTER;
    // The time code's frames are left out, as a chapter is all this can aim at.
    const double seconds = time->bHours * 3600.0 + time->bMinutes * 60.0 + time->bSeconds;
    return Command(cmd, [&] {
      const DvdLocation here = session_.Location();
      if (here.title == 0) return false;
      // The chapter the time falls in: the navigator plays from chapter starts.
      const std::vector<double> starts = session_.ChapterStarts(here.title);
      ULONG chapter = 0;
      // The last start not after the wanted time wins. With starts of 0, 300 and 720 seconds,
      // 0:06:00 is 360 and gives chapter 2. The small margin lets a time equal to a start count
      // despite rounding. With no starts at all the chapter stays 0 and the command is refused.
      for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] <= seconds + 1e-6) chapter = static_cast<ULONG>(i + 1);
      return chapter != 0 && session_.PlayChapterInTitle(here.title, chapter);
    });
  }
  HRESULT PlayPrevChapter(DWORD, IDvdCmd** cmd) override {
    return Command(cmd, [&] {
      const DvdLocation here = session_.Location();
      return here.chapter > 1 && session_.PlayChapter(here.chapter - 1);
    });
  }
  HRESULT PlayNextChapter(DWORD, IDvdCmd** cmd) override {
    return Command(cmd, [&] {
      const DvdLocation here = session_.Location();
      // Only "no chapter" is ruled out here; whether there is a next one is left to the session's
      // answer.
      return here.chapter != 0 && session_.PlayChapter(here.chapter + 1);
    });
  }
  HRESULT PlayForwards(double speed, DWORD, IDvdCmd** cmd) override {
    if (cmd != nullptr) *cmd = nullptr;
    // Written as a negated range so that NaN is refused too. The lower bound also keeps the
    // divisor in OutTime well away from zero.
    if (!(speed >= 0.1 && speed <= 8.0)) return E_INVALIDARG;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
    if (speed != rate_) {
      // The generation is left alone, so nothing is flushed: the new rate takes hold when Stamp
      // begins a stretch at the next navigation pack. At any rate other than 1.0 Deliver sends no
      // sound.
      rate_ = speed;
      newStretch_ = true;
    }
    return S_OK;
  }
  HRESULT PlayBackwards(double, DWORD, IDvdCmd** cmd) override {
    // Packs are read forwards only: backward play is refused, so the caller keeps its rate.
    if (cmd != nullptr) *cmd = nullptr;
    return VFW_E_DVD_OPERATION_INHIBITED;
  }
  HRESULT ShowMenu(DVD_MENU_ID menu, DWORD, IDvdCmd** cmd) override {
    // The number is carried over as it is, so DvdMenu's values must stay equal to those of
    // DVD_MENU_ID.
    return Command(cmd, [&] { return session_.ShowMenu(static_cast<DvdMenu>(menu)); });
  }
  HRESULT SelectRelativeButton(DVD_RELATIVE_BUTTON direction) override {
    DvdButtonMove move = DvdButtonMove::Up;
    switch (direction) {
      case DVD_Relative_Upper: move = DvdButtonMove::Up; break;
      case DVD_Relative_Lower: move = DvdButtonMove::Down; break;
      case DVD_Relative_Left: move = DvdButtonMove::Left; break;
      case DVD_Relative_Right: move = DvdButtonMove::Right; break;
      default: return E_INVALIDARG;
    }
    return Highlight([&] { return session_.MoveButton(move); });
  }
  HRESULT ActivateButton() override {
    return Command(nullptr, [&] { return session_.ActivateButton(); });
  }
  HRESULT SelectButton(ULONG button) override {
    return Highlight([&] { return session_.SelectButton(button); });
  }
  HRESULT SelectAndActivateButton(ULONG button) override {
    // Activation is tried only if the selection was accepted, so a refused button never sets off
    // the one highlighted before.
    return Command(nullptr, [&] { return session_.SelectButton(button) && session_.ActivateButton(); });
  }
  HRESULT SelectAtPosition(POINT point) override {
    return Highlight([&] { return session_.SelectAtPosition(point); });
  }
  HRESULT ActivateAtPosition(POINT point) override {
    return Command(nullptr, [&] { return session_.SelectAtPosition(point) && session_.ActivateButton(); });
  }
  HRESULT SelectAudioStream(ULONG stream, DWORD, IDvdCmd** cmd) override {
    if (cmd != nullptr) *cmd = nullptr;
    std::lock_guard hold(lock_);
    if (stream >= session_.AudioStreamCount()) return E_INVALIDARG;
    // Deliver reads the choice for each pack, so it takes hold with the next one, without a flush.
    // It outlasts a change of title.
    audioChoice_ = static_cast<int>(stream);
    return S_OK;
  }
  HRESULT SelectSubpictureStream(ULONG stream, DWORD, IDvdCmd** cmd) override {
    if (cmd != nullptr) *cmd = nullptr;
    // A disc has at most 32 sub-picture streams, substreams 20 to 3F (hex).
    if (stream >= 32) return E_INVALIDARG;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
    subpictureChoice_ = static_cast<int>(stream);
    return S_OK;
  }
  HRESULT SetSubpictureState(BOOL on, DWORD, IDvdCmd** cmd) override {
    if (cmd != nullptr) *cmd = nullptr;
    {
      std::lock_guard hold(lock_);
      subtitlesOn_ = on != 0;
    }
    // Sent outside the block above, because SendOverlay takes lock_ itself. With subtitles off in
    // a title it sends an empty picture, which clears the one on screen.
    SendOverlay();
    return S_OK;
  }
  HRESULT SelectAngle(ULONG angle, DWORD, IDvdCmd** cmd) override {
    if (cmd != nullptr) *cmd = nullptr;
    // The discs this navigator reads have one angle.
    return angle == 1 ? S_OK : E_INVALIDARG;
  }

  // ---- IDvdInfo2 ----
  HRESULT GetCurrentDomain(DVD_DOMAIN* domain) override {
    if (domain == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    switch (session_.Domain()) {
      case DvdDomain::FirstPlay: *domain = DVD_DOMAIN_FirstPlay; break;
      case DvdDomain::VideoManagerMenu: *domain = DVD_DOMAIN_VideoManagerMenu; break;
      case DvdDomain::TitleSetMenu: *domain = DVD_DOMAIN_VideoTitleSetMenu; break;
      case DvdDomain::Title: *domain = DVD_DOMAIN_Title; break;
      default: *domain = DVD_DOMAIN_Stop; break;
    }
    return S_OK;
  }
  HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) override {
    if (location == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
    const DvdLocation here = session_.Location();
    *location = DVD_PLAYBACK_LOCATION2{};
    location->TitleNum = here.title;
    location->ChapterNum = here.chapter;
    location->TimeCode = TimeCode(session_.CurrentTime());
    location->TimeCodeFlags = DVD_TC_FLAG_30fps;
    return S_OK;
  }
  HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* total, ULONG* flags) override {
    if (total == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    const DvdLocation here = session_.Location();
    // Title 0 means that no title is playing, as in a menu, so there is no length to give.
    if (here.title == 0) return VFW_E_DVD_INVALIDDOMAIN;
    *total = TimeCode(session_.TitleLength(here.title));
    if (flags != nullptr) *flags = DVD_TC_FLAG_30fps;
    return S_OK;
  }
  HRESULT GetCurrentButton(ULONG* available, ULONG* current) override {
    if (available == nullptr || current == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    *available = session_.ButtonCount();
    *current = session_.CurrentButton();
    // Both numbers are written even when the answer is that there are no buttons.
    return *available != 0 ? S_OK : VFW_E_DVD_NO_BUTTON;
  }
  HRESULT GetCurrentAngle(ULONG* available, ULONG* current) override {
    if (available == nullptr || current == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
    *available = 1;
    *current = 1;
    return S_OK;
  }
  HRESULT GetCurrentAudio(ULONG* available, ULONG* current) override {
    if (available == nullptr || current == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
    *available = session_.AudioStreamCount();
    *current = static_cast<ULONG>(std::max(0, AudioStreamLocked()));
    return S_OK;
  }
  HRESULT GetCurrentSubpicture(ULONG* available, ULONG* current, BOOL* disabled) override {
    if (available == nullptr || current == nullptr || disabled == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
    // Counted by asking for languages until one is empty: streams 0 and 1 with a language and 2
    // without give 2. A stream after such a gap is not counted.
    ULONG count = 0;
    while (count < 32 && !session_.SubpictureLanguage(count).empty()) ++count;
    *available = count;
    *current = static_cast<ULONG>(std::max(0, subpictureChoice_ >= 0 ? subpictureChoice_ : session_.CurrentSubpictureStream()));
    *disabled = subtitlesOn_ ? FALSE : TRUE;
    return S_OK;
  }
  HRESULT GetAudioLanguage(ULONG stream, DWORD* language) override {
    if (language == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    if (stream >= session_.AudioStreamCount()) return E_INVALIDARG;
    *language = DvdLanguageId(session_.AudioLanguage(stream));
    return S_OK;
  }
  HRESULT GetSubpictureLanguage(ULONG stream, DWORD* language) override {
    if (language == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen() || stream >= 32) return E_INVALIDARG;
    *language = DvdLanguageId(session_.SubpictureLanguage(stream));
    return S_OK;
  }
  HRESULT GetNumberOfChapters(ULONG title, ULONG* chapters) override {
    if (chapters == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    *chapters = session_.ChapterCount(title);
    return *chapters != 0 ? S_OK : E_INVALIDARG;
  }
  HRESULT GetNumberOfTitles(ULONG* titles) override {
    if (titles == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
    *titles = session_.TitleCount();
    return S_OK;
  }
  HRESULT GetDVDDirectory(LPWSTR buffer, ULONG size, ULONG* actual) override {
    std::lock_guard hold(lock_);
    // Counted in characters with the terminator: a path of 8 characters needs 9, and 18 bytes are
    // copied. A null buffer with `actual` given just asks for the size.
    const ULONG needed = static_cast<ULONG>(directory_.size() + 1);
    if (actual != nullptr) *actual = needed;
    if (buffer == nullptr) return actual != nullptr ? S_OK : E_POINTER;
    if (size < needed) return E_INVALIDARG;
    std::memcpy(buffer, directory_.c_str(), needed * sizeof(WCHAR));
    return S_OK;
  }
  HRESULT GetButtonAtPosition(POINT point, ULONG* button) override {
    if (button == nullptr) return E_POINTER;
    std::lock_guard hold(lock_);
    // All four edges belong to a button, and where two areas overlap the first in the session's
    // order wins.
    for (const DvdButtonArea& area : session_.ButtonAreas()) {
      if (point.x >= area.rect.left && point.x <= area.rect.right && point.y >= area.rect.top &&
          point.y <= area.rect.bottom) {
        *button = area.button;
        return S_OK;
      }
    }
    return VFW_E_DVD_NO_BUTTON;
  }

 private:
  static DVD_HMSF_TIMECODE TimeCode(double seconds) {
    DVD_HMSF_TIMECODE t;
    if (!(seconds > 0)) return t;
    // Rounded to whole frames before splitting, so a carry reaches every field: 59.99 seconds make
    // 1800 frames and read 0:01:00, frame 0. 90.5 seconds make 2715 frames: 1 minute, 30 seconds,
    // frame 15.
    const auto frames = static_cast<long long>(seconds * 30.0 + 0.5);
    t.bFrames = static_cast<BYTE>(frames % 30);
    const long long whole = frames / 30;
    t.bSeconds = static_cast<BYTE>(whole % 60);
    t.bMinutes = static_cast<BYTE>(whole / 60 % 60);
    t.bHours = static_cast<BYTE>(std::min<long long>(whole / 3600, 255));
    return t;
  }

  // A command that moves the program: what the pins sent before it is flushed.
  template <class Step>
  HRESULT Command(IDvdCmd** cmd, Step step) {
    // No command object is ever handed out: the step is finished or refused when the call returns.
    // A refused step leaves the generation as it was, so what is playing goes on undisturbed. The
    // flush itself is done later, by the stream thread.
    if (cmd != nullptr) *cmd = nullptr;
    {
      std::lock_guard hold(lock_);
      if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
      if (!step()) return VFW_E_DVD_OPERATION_INHIBITED;
      JumpedLocked();
    }
    wake_.notify_all();
    return S_OK;
  }
  // A command that moves only the highlight: the overlay is drawn again at once.
  template <class Step>
  HRESULT Highlight(Step step) {
    {
      std::lock_guard hold(lock_);
      if (!session_.IsOpen()) return VFW_E_DVD_INVALIDDOMAIN;
      // Without buttons there is nothing to highlight, and the session is not asked to move.
      if (session_.ButtonCount() == 0) return VFW_E_DVD_NO_BUTTON;
      if (!step()) return VFW_E_DVD_OPERATION_INHIBITED;
    }
    SendOverlay();
    return S_OK;
  }
  void JumpedLocked() {
    // A counter rather than a flag, so that a jump made while Stream is still flushing for an
    // earlier one is not lost. Several jumps before the thread wakes cost one flush.
    ++generation_;
    newStretch_ = true;
  }

  // The disc's program was dropped (its reader crashed or hung) and the graph has not heard.
  bool DroppedUntoldLocked() const { return !dropTold_ && !session_.IsOpen() && !session_.LastError().empty(); }
  // Ends the streams (unless they ended already) and tells the graph, so the player says the disc
  // cannot be played instead of leaving a still picture.
  void TellDropped(const std::string& why, bool ended) {
    OutputDebugStringA(("[Error][DvdNavigator] the disc stopped playing: " + why + "\n").c_str());
    // The stream thread passes `ended` as true when it has already sent the end of stream, so the
    // renderers never get it twice for one ending.
    if (!ended)
      for (CDvdOutputPin* pin : {video_.get(), audio_.get()})
        if (pin->IsConnected()) pin->DeliverEndOfStream();
    NotifyEvent(EC_ERRORABORT, kDiscDropped, 0);
  }

  // A choice made by the application goes before the disc's own; the result may be negative when
  // there is neither.
  int AudioStreamLocked() const { return audioChoice_ >= 0 ? audioChoice_ : session_.CurrentAudioStream(); }

  // Where a new stretch may begin, in stream time. With the clock at 52000000 and a run begun at
  // 50000000 it is 2000000 + 2000000, or 400 ms. While paused, or without a clock, it counts on
  // from the end of the last unit.
  REFERENCE_TIME NowLead() {
    REFERENCE_TIME now = 0;
    if (m_State == State_Running && m_pClock != nullptr && SUCCEEDED(m_pClock->GetTime(&now))) {
      return now - m_tStart + kLead;
    }
    return lastEndOut_ + kLead;
  }

  void StartThread() {
    std::lock_guard hold(lock_);
    if (thread_.joinable()) return;
    quit_ = false;
    // The new thread waits for lock_ first, so it starts its loop only after this call has let go.
    thread_ = std::thread([this] { Stream(); });
  }
  void StopThread() {
    {
      std::lock_guard hold(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    // Joined without lock_, which the thread needs in order to see quit_. A second call finds
    // nothing to join and does no harm.
    if (thread_.joinable()) thread_.join();
  }

  // Run on the stream thread itself, so nothing can be sent between the two halves. The overlay
  // pin is left out: Stream clears the sub-picture and sends a fresh overlay instead.
  void Flush() {
    for (CDvdOutputPin* pin : {video_.get(), audio_.get()}) {
      if (!pin->IsConnected()) continue;
      pin->DeliverBeginFlush();
      pin->DeliverEndFlush();
    }
  }

  // The stream thread. Each turn waits for a reason to act, then does one thing: quit, tell of a
  // drop, flush after a jump, or read and send one pack. `delivered` is the last generation
  // flushed for; `ended` keeps the thread from reading on after the program's end until a command
  // jumps.
  void Stream() {
    std::vector<BYTE> pack;
    uint64_t delivered = 0;
    bool ended = false;
    bool discontinuity = true;
    for (;;) {
      uint64_t generation = 0;
      bool read = false;
      {
        std::unique_lock hold(lock_);
        wake_.wait(hold, [&] {
          return quit_ || DroppedUntoldLocked() || generation_ != delivered ||
                 (session_.IsOpen() && !ended && !session_.WaitsOnStill());
        });
        if (quit_) return;
        if (DroppedUntoldLocked()) {
          // Marked before the lock is let go, so one drop is told once.
          dropTold_ = true;
          const std::string why = session_.LastError();
          hold.unlock();
          TellDropped(why, ended);
          ended = true;
          continue;
        }
        generation = generation_;
        if (generation != delivered) {
          // Unlocked because the flush calls into other filters and SendOverlay takes lock_
          // itself.
          hold.unlock();
          Flush();
          {
            std::lock_guard spu(overlayLock_);
            spu_.Clear();
          }
          SendOverlay();
          hold.lock();
          // Set to the number read before the flush, not to the current one. If generation 3 was
          // seen and a command made it 4 meanwhile, the next turn flushes again.
          delivered = generation;
          ended = false;
          discontinuity = true;
          continue;
        }
        // Read and stamped under one hold of lock_, so no command can move the program between a
        // pack and its times. A command waits for one read at most.
        read = session_.ReadPack(&pack);
        if (read) Stamp(pack);
        // A menu still reached: the pictures before it show; commands move the program on.
        if (!read && session_.WaitsOnStill()) {
          // The overlay is drawn right here, so one still pending is not needed. After this the
          // wait above sleeps until a command ends the still.
          overlayDue_ = false;
          hold.unlock();
          SendOverlay();
          continue;
        }
      }
      if (!read) {
        // The program ended (or its disc failed): the renderers finish what they hold.
        ended = true;
        SendOverlay();
        for (CDvdOutputPin* pin : {video_.get(), audio_.get()})
          if (pin->IsConnected()) pin->DeliverEndOfStream();
        continue;
      }
      if (Deliver(pack, discontinuity) == S_OK) discontinuity = false;
      // The filter was stopped meanwhile. The thread stays joinable, and Stop collects it.
      if (!IsActive()) return;
    }
  }

  // Keeps the time line running: a navigation pack starts a video object unit; a unit that
  // does not follow on from the last (a new cell, menu or jump) starts a new stretch.
  void Stamp(const std::vector<BYTE>& pack) {
    // On a DVD a navigation pack has 14 bytes of pack header and 24 of system header, so its first
    // private stream 2 packet starts at byte 38. Any other pack leaves the time line alone.
    if (pack.size() < 42 || pack[38] != 0 || pack[39] != 0 || pack[40] != 1 || pack[41] != 0xBF) return;
    uint32_t start = 0, end = 0;
    if (!session_.VobuTimes(&start, &end)) return;
    // A unit that starts exactly where the last one ended stays in its stretch, so the mapping has
    // no rounding seams within a cell.
    if (newStretch_ || !stretchValid_ || start != lastVobuEnd_) {
      const REFERENCE_TIME lead = NowLead();
      // After a jump or a change of rate the stretch begins at the lead time. Where only the
      // disc's own times break, as between cells, it begins no earlier than the end of the last
      // unit, so that one plays out in full.
      stretchOut_ = newStretch_ || !stretchValid_ ? lead : std::max(lastEndOut_, lead);
      stretchBase_ = start;
      stretchRate_ = rate_;
      stretchValid_ = true;
      newStretch_ = false;
    }
    lastVobuEnd_ = end;
    lastEndOut_ = OutTime(end);
    // Menus are redrawn once a unit, and once more after their buttons have gone, to take the
    // highlight off the screen.
    if (session_.ButtonCount() != 0 || shownButtons_) overlayDue_ = true;
  }
  REFERENCE_TIME OutTime(int64_t pts) const {
    // Signed, so that a stamp a little before the stretch's base lands a little before its start
    // instead of wrapping round. With base 90000, start 2000000 and rate 2.0, a stamp of 180000 is
    // 10000000 / 2 later, at 7000000.
    const int64_t delta = pts - static_cast<int64_t>(stretchBase_);
    return stretchOut_ + static_cast<REFERENCE_TIME>(static_cast<double>(Ticks90k(delta)) / stretchRate_);
  }

  HRESULT Deliver(const std::vector<BYTE>& pack, bool discontinuity) {
    int audio = 0, spu = 0;
    bool playAudio = false, spuAllowed = false;
    DvdAudioCoding coding = DvdAudioCoding::Other;
    {
      // One snapshot for the whole pack, taken so that the sends below run without lock_ and a
      // blocked renderer cannot hold up commands.
      std::lock_guard hold(lock_);
      audio = AudioStreamLocked();
      coding = session_.AudioCoding(audio);
      spu = subpictureChoice_ >= 0 ? subpictureChoice_ : session_.CurrentSubpictureStream();
      const DvdDomain domain = session_.Domain();
      // Outside a title sub-pictures are shown even with subtitles off, because menus draw their
      // buttons with them.
      spuAllowed = subtitlesOn_ || domain != DvdDomain::Title;
      // The rate of the stretch being sent, not rate_, which may already hold a newer wish.
      playAudio = stretchRate_ == 1.0;
    }
    if (playAudio) {
      // The sound pin follows the stream's coding (a title or stream may have its own) where
      // its decoder takes it; a coding it cannot play is left silent, said once.
      playAudio = coding != DvdAudioCoding::Other && audio_->SwitchAudio(coding);
      if (!playAudio && audio >= 0 && audio_->IsConnected() && !silenceSaid_)
        OutputDebugStringA("[Warning][DvdNavigator] the disc's audio stream is not played (its coding is not taken)\n");
      // Cleared as soon as a stream plays again, so the next silent one is logged too.
      silenceSaid_ = !playAudio && audio >= 0;
    }
    HRESULT result = S_OK;
    for (const Pes& pes : SplitPack(pack)) {
      REFERENCE_TIME start = 0;
      if (pes.hasPts) {
        std::lock_guard hold(lock_);
        start = OutTime(pes.pts);
      }
      HRESULT hr = S_OK;
      const BYTE* sound = nullptr;
      size_t soundSize = 0;
      if (pes.id >= 0xE0 && pes.id <= 0xEF) {
        NoteSequenceHeader(pes.payload, pes.size);
        hr = video_->Send(pes.payload, pes.size, pes.hasPts ? &start : nullptr, discontinuity);
      } else if (playAudio && AudioPayload(pes, audio, coding, &sound, &soundSize)) {
        hr = audio_->Send(sound, soundSize, pes.hasPts ? &start : nullptr, discontinuity);
      } else if (pes.id == 0xBD && pes.size > 0) {
        const BYTE sub = pes.payload[0];
        // The low five bits name the stream: stream 3 is substream 23 (hex). A negative number, no
        // stream chosen, falls back to stream 0.
        if (sub >= 0x20 && sub <= 0x3F && spuAllowed && (sub & 0x1F) == (spu < 0 ? 0 : spu & 0x1F)) {
          std::lock_guard hold(overlayLock_);
          // The substream byte is left off. Push answers true when a new overlay should be drawn,
          // which waits until the whole pack is through.
          if (spu_.Push(pes.payload + 1, pes.size - 1)) overlayDue_ = true;
        }
      }
      // A failure is remembered, but the pack's other packets are still sent, so one failing pin
      // does not starve the other.
      if (FAILED(hr)) result = hr;
    }
    bool due = false;
    {
      std::lock_guard hold(lock_);
      due = overlayDue_;
      overlayDue_ = false;
    }
    if (due) SendOverlay();
    return result;
  }

  // Draws the sub-picture with the highlighted button and hands it to the overlay pin.
  void SendOverlay() {
    // Called from the stream thread and from commands alike. It copies what it needs from the
    // session under lock_, lets go, and then draws under overlayLock_.
    if (!subpicture_->IsConnected() || !IsActive()) return;
    std::vector<uint32_t> palette;
    DvdHighlight highlight;
    bool lit = false;
    bool show = true;
    {
      std::lock_guard hold(lock_);
      palette = session_.Palette();
      const ULONG button = session_.CurrentButton();
      for (const DvdButtonArea& area : session_.ButtonAreas()) {
        // `false` asks for the colours of a selected button, not of an activated one. If the
        // session has none the button stays unlit.
        if (area.button == button && session_.ButtonColours(button, false, &highlight.colours)) {
          highlight.rect = area.rect;
          lit = true;
        }
      }
      // Stamp reads this to know that a highlight may still be on screen.
      shownButtons_ = session_.ButtonCount() != 0;
      show = subtitlesOn_ || session_.Domain() != DvdDomain::Title;
    }
    std::lock_guard hold(overlayLock_);
    picture_.resize(static_cast<size_t>(kOverlayBytes));
    if (show) {
      spu_.Draw(palette, lit ? &highlight : nullptr, sourceWidth_, sourceHeight_, kDvdOverlayWidth, kDvdOverlayHeight,
                picture_.data());
    } else {
      // An all-zero picture still has to be sent, since the one before would otherwise stay.
      std::fill(picture_.begin(), picture_.end(), BYTE{0});
    }
    // Handed over with overlayLock_ still held, because picture_ is shared and another thread
    // could redraw it halfway.
    DeliverRgbaOverlayPicture(subpicture_.get(), picture_.data(), kOverlayBytes, nullptr);
  }
  // The picture's size from a sequence header: the sub-picture's pixels are the picture's.
  void NoteSequenceHeader(const BYTE* data, size_t size) {
    // Seven bytes are needed, four of start code and three with the two 12-bit sizes. 2D 01 E0
    // (hex) give a width of 720 and a height of 480. Without a header in the packet the last known
    // size stands.
    for (size_t i = 0; i + 7 <= size; ++i) {
      if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB3) continue;
      const int width = data[i + 4] << 4 | data[i + 5] >> 4;
      const int height = (data[i + 5] & 0x0F) << 8 | data[i + 6];
      if (width > 0 && height > 0) {
        std::lock_guard hold(overlayLock_);
        sourceWidth_ = width;
        sourceHeight_ = height;
      }
      return;
    }
  }

  // The lock of the base filter and its pins; the stream state is under lock_ instead.
  CCritSec m_filterLock;
  std::unique_ptr<CDvdOutputPin> video_, audio_, subpicture_;

  std::mutex lock_;  // the session and the stream state
  std::condition_variable wake_;
  std::thread thread_;
  bool quit_ = false;
  bool dropTold_ = true;  // nothing open, nothing to tell
  DvdNavSession session_;
  std::u16string directory_;
  // Raised for each new disc and each jump, and compared with `delivered` in Stream.
  uint64_t generation_ = 0;
  // The rate asked for; stretchRate_ is the one in force.
  double rate_ = 1.0;
  // Negative here and for the sub-picture means following the disc's own choice.
  int audioChoice_ = -1;
  int subpictureChoice_ = -1;
  bool subtitlesOn_ = true;
  // Touched by the stream thread alone, which gathers the reasons for a redraw so that a pack
  // causes one at most.
  bool overlayDue_ = false;
  bool shownButtons_ = false;
  bool silenceSaid_ = false;  // a stream left silent was logged (stream thread)
  // The time line: a stretch maps the disc's times from stretchBase_ on to stretchOut_ on.
  bool stretchValid_ = false;
  bool newStretch_ = true;
  // In 90 kHz disc ticks, like lastVobuEnd_; stretchOut_ and lastEndOut_ are stream time in 100 ns
  // units.
  uint32_t stretchBase_ = 0;
  REFERENCE_TIME stretchOut_ = 0;
  double stretchRate_ = 1.0;
  uint32_t lastVobuEnd_ = 0;
  REFERENCE_TIME lastEndOut_ = 0;

  std::mutex overlayLock_;  // the sub-picture and its picture
  DvdSubpicture spu_;
  // Assumed until the first sequence header tells the real size.
  int sourceWidth_ = 720;
  int sourceHeight_ = 480;
  std::vector<BYTE> picture_;
};

const CFactoryTemplate kTemplates[] = {
    {u"DVD Navigator", &CLSID_DVDNavigator, CDvdNavigatorFilter::CreateInstance, nullptr, nullptr},
};

}  // namespace

// Turns what an application names into what libdvdnav opens. "/d/VIDEO_TS/VIDEO_TS.IFO" becomes
// "/d/VIDEO_TS", and stays so if that is a folder; "/f/a.iso/VIDEO_TS" becomes "/f/a.iso".
std::string DvdDiscPath(const std::u16string& path) {
  std::string where = Utf16ToUtf8(path);
  // An .ifo names its folder; libdvdnav opens folders, images and devices.
  if (where.size() > 4) {
    std::string tail = where.substr(where.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".ifo") where = where.substr(0, where.find_last_of('/') == std::string::npos ? 0 : where.find_last_of('/'));
  }
  // A disc image or a device node named as "<image>/VIDEO_TS" is the image itself.
  const std::string videoTs = "/VIDEO_TS";
  if (where.size() > videoTs.size() && where.compare(where.size() - videoTs.size(), videoTs.size(), videoTs) == 0) {
    const std::string parent = where.substr(0, where.size() - videoTs.size());
    // Taking the error code keeps is_directory from throwing; a path that cannot be looked at
    // counts as no folder.
    std::error_code error;
    if (!std::filesystem::is_directory(parent + videoTs, error)) where = parent;
  }
  return where;
}

// Two letters in either case: "EN" gives 0x0409. A code of another length, or one not in the
// table, gives 0.
DWORD DvdLanguageId(const std::string& code) {
  if (code.size() != 2) return 0;
  const char lower[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(code[0]))),
                         static_cast<char>(std::tolower(static_cast<unsigned char>(code[1])))};
  for (const LanguageRow& row : kLanguages)
    if (row.code[0] == lower[0] && row.code[1] == lower[1]) return row.id;
  return 0;
}

HRESULT RegisterDvdNavigatorClass() {
  // A local static, so the class is registered once even with several threads calling; later calls
  // get the first result, a failure included.
  static const HRESULT result = RegisterInProcessClasses(kTemplates, static_cast<int>(std::size(kTemplates)));
  return result;
}

IBaseFilter* CreateDvdNavigator() {
  HRESULT hr = S_OK;
  auto* filter = new CDvdNavigatorFilter(nullptr, &hr);
  IBaseFilter* out = nullptr;
  // The reference taken here is the one the caller owns and must release. If a constructor
  // reported a failure it is released again below and null is returned.
  filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  if (FAILED(hr) && out != nullptr) {
    out->Release();
    out = nullptr;
  }
  return out;
}
