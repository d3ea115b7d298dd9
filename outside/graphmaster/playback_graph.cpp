/*
 * Plays a media file by building a filter graph around a file source. PlaybackInitializeW closes
 * the former graph, adds the source and hands each of its output pins to ConnectStream, which adds
 * a renderer and, for compressed types, a decoder before it. PlaybackClose stops and releases the
 * graph but leaves the mute, aspect and AC-3 choices alone, so they carry over to the next file.
 * FindRecordingStreams stands apart from the graph: it reads the start of a file and reports the
 * first video and audio stream ids it finds there.
 */
#include "outside/graphmaster/playback_graph.h"

#include <fstream>
#include <map>
#include <vector>

#include "interfaces/decoder_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/avsource/av_file_source.h"
#include "platform/mpegts/packet_sync.h"
#include "platform/mpegts/section_assembler.h"
#include "platform/mpegts/section_reader.h"
#include "platform/win32/utf.h"

namespace {

// Enough of a recording to find its PAT and PMT.
constexpr size_t kProbeBytes = 4 * 1024 * 1024;

// Stream types as a PMT lists them. ReadPmt passes over a type that neither of these two functions
// accepts, so a program made only of other types counts as having no streams.
bool IsVideoType(BYTE type) { return type == 0x01 || type == 0x02 || type == 0x1B; }
bool IsAudioType(BYTE type) { return type == 0x03 || type == 0x04 || type == 0x0F || type == 0x81; }

// The PAT's first program's PMT PID, or the PMT's streams, from one complete section.
bool ReadPat(const TsSection& s, ULONG* pmtPid) {
  SectionReader r(s.data, s.size);
  if (r.u8() != 0x00) return false;
  // The low 12 bits count the bytes after this field, so the whole section is length + 3 bytes
  // long.
  const size_t length = r.u16be() & 0x0FFF;
  // 9 is the 5 fixed bytes skipped below plus the 4-byte CRC. A section that claims more bytes
  // than were gathered is refused.
  if (length < 9 || length + 3 > s.size) return false;
  r.skip(5);
  // Stops before the CRC, so that it is not read as an entry. With length 13, end is 12; reading
  // starts at 8, and exactly one 4-byte entry fits.
  const size_t end = 3 + length - 4;
  while (r.position() + 4 <= end && !r.error()) {
    const WORD program = r.u16be();
    const WORD pid = r.u16be() & 0x1FFF;
    // Program 0 names the network PID, not a PMT, so it is passed over.
    if (program != 0) {
      *pmtPid = pid;
      return true;
    }
  }
  return false;
}

bool ReadPmt(const TsSection& s, RecordingStreams* out) {
  SectionReader r(s.data, s.size);
  if (r.u8() != 0x02) return false;
  const size_t length = r.u16be() & 0x0FFF;
  // 13 is the 9 fixed bytes up to the program descriptors plus the 4-byte CRC.
  if (length < 13 || length + 3 > s.size) return false;
  r.skip(7);  // program number, version, section numbers, PCR PID
  // The program's own descriptors stand before the stream list and vary in length.
  r.skip(r.u16be() & 0x0FFF);
  // With length 23 and no descriptors, end is 22 and the list starts at 12, which leaves room for
  // two 5-byte entries.
  const size_t end = 3 + length - 4;
  while (r.position() + 5 <= end && !r.error()) {
    const BYTE type = r.u8();
    const ULONG pid = r.u16be() & 0x1FFF;
    r.skip(r.u16be() & 0x0FFF);
    // The first stream of each kind wins. PID 0 can mean "none found" because that PID belongs to
    // the PAT. The comma keeps both assignments under the one condition.
    if (!out->videoPid && IsVideoType(type)) out->videoPid = pid, out->videoType = type;
    if (!out->audioPid && IsAudioType(type)) out->audioPid = pid, out->audioType = type;
  }
  // A section that ran past its data is refused even if a stream was seen in it; one kind of
  // stream alone is enough.
  return !r.error() && (out->videoPid || out->audioPid);
}

// The maker's decoder for what the file source sends compressed; null for what it decoded.
struct DecoderRow {
  const GUID* subtype;
  const CLSID* decoder;
};
// The rows hold addresses of the GUIDs, so DecoderFor compares through the pointer, by value.
constexpr DecoderRow kDecoders[] = {
    {&MEDIASUBTYPE_MPEG2_VIDEO, &CLSID_CorvexaVideoDecoder},  {&MEDIASUBTYPE_H264, &CLSID_CorvexaH264Decoder},
    {&MEDIASUBTYPE_MPEG2_AUDIO, &CLSID_CorvexaAudioDecoder},  {&MEDIASUBTYPE_DOLBY_AC3, &CLSID_CorvexaAudioDecoder},
    {&MEDIASUBTYPE_DOLBY_DDPLUS, &CLSID_CorvexaAudioDecoder}, {&MEDIASUBTYPE_RAW_AAC1, &CLSID_CorvexaAACDecoder},
};

const CLSID* DecoderFor(const GUID& subtype) {
  for (const DecoderRow& row : kDecoders)
    if (*row.subtype == subtype) return row.decoder;
  return nullptr;
}

HRESULT Create(REFCLSID clsid, IBaseFilter** filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// An MPEG program stream (a pack header first): its first video and audio streams by the PES
// stream ids seen in the probe.
bool FindProgramStreams(const std::vector<BYTE>& bytes, RecordingStreams* streams) {
  if (bytes.size() < 4 || bytes[0] || bytes[1] || bytes[2] != 1 || bytes[3] != 0xBA) return false;
  // Collected in a local, so the caller's struct stays untouched when this fails and the transport
  // stream search follows.
  RecordingStreams found;
  found.programStream = true;
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    // Looks for the start code prefix 00 00 01 at every byte offset; the byte after it is the id.
    if (bytes[i] || bytes[i + 1] || bytes[i + 2] != 1) continue;
    const BYTE id = bytes[i + 3];
    // The id tells the kind of stream but not its coding, so the type is a fixed assumption: 00 00
    // 01 E0 gives videoPid 0xE0 with type 0x02.
    if (!found.videoPid && id >= 0xE0 && id <= 0xEF) found.videoPid = id, found.videoType = 0x02;
    if (!found.audioPid && id >= 0xC0 && id <= 0xDF) found.audioPid = id, found.audioType = 0x03;
    // Private stream 1 is taken as the sound, with type 0x81, only when no audio id came before
    // it.
    if (!found.audioPid && id == 0xBD) found.audioPid = id, found.audioType = 0x81;
    if (found.videoPid && found.audioPid) break;
  }
  if (!found.videoPid && !found.audioPid) return false;
  *streams = found;
  return true;
}

}  // namespace

bool FindRecordingStreams(const std::u16string& path, RecordingStreams* streams) {
  std::ifstream file(Utf16ToUtf8(path), std::ios::binary);
  if (!file) return false;
  std::vector<BYTE> bytes(kProbeBytes);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Cut to what was really read; otherwise a short file would be searched together with the zeros
  // behind it.
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (FindProgramStreams(bytes, streams)) return true;
  // The last argument is true when the file ended before the probe buffer was full.
  const auto grid = FindPacketGrid(bytes.data(), bytes.size(), bytes.size() < kProbeBytes);
  if (!grid) return false;
  // One assembler per PID, since sections of the PAT and the PMT can each span several packets
  // that arrive interleaved.
  std::map<ULONG, SectionAssembler> assemblers;
  // PIDs have 13 bits, so 0x2000 matches no packet until ReadPat has set a real one.
  ULONG pmtPid = 0x2000;  // none yet
  RecordingStreams found;
  // Steps by the grid's packet size, which may differ from the kTsPacketSize bytes looked at in
  // each step.
  for (size_t pos = grid->firstSync; pos + kTsPacketSize <= bytes.size(); pos += grid->packetSize) {
    // A damaged packet is skipped without leaving the grid, so the next one is still looked for at
    // its proper place.
    if (bytes[pos] != kTsSyncByte) continue;
    const TsPacketView packet = ReadTsPacket(&bytes[pos]);
    // PMT packets that come before the first PAT are dropped here; a later repeat of the table is
    // then needed.
    if (packet.pid != 0 && packet.pid != pmtPid) continue;
    SectionAssembler& assembler = assemblers[packet.pid];
    assembler.Push(packet);
    while (TsSection section = assembler.Next()) {
      if (packet.pid == 0 && pmtPid == 0x2000) ReadPat(section, &pmtPid);
      else if (packet.pid == pmtPid && ReadPmt(section, &found)) {
        *streams = found;
        return true;
      }
    }
  }
  return false;
}

CPlaybackGraph::~CPlaybackGraph() { PlaybackClose(); }

HRESULT CPlaybackGraph::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown must give the same pointer each time, by COM's identity rule. Several bases carry an
  // IUnknown, so one of them is chosen, and each cast below picks the matching base.
  if (iid == IID_IUnknown || iid == IID_IGraphMasterPlaybackGraph)
    *out = static_cast<IGraphMasterPlaybackGraph*>(this);
  else if (iid == IID_IGraphMasterPlaybackGraph2)
    *out = static_cast<IGraphMasterPlaybackGraph2*>(this);
  else if (iid == IID_IBaseGraph)
    *out = static_cast<IBaseGraph*>(this);
  else if (iid == IID_IBaseVideoCtrl)
    *out = static_cast<IBaseVideoCtrl*>(this);
  else if (iid == IID_IBaseEVRControl)
    *out = static_cast<IBaseEVRControl*>(this);
  else if (iid == IID_ILiveControl)
    *out = static_cast<ILiveControl*>(this);
  else if (iid == IID_IAC3AudioCfg)
    *out = static_cast<IAC3AudioCfg*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CPlaybackGraph::Release() {
  // The count is kept in a local because the member is gone once the object has deleted itself.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CPlaybackGraph::PlaybackInitialize(IBaseFilter** filters, const char* path) {
  if (!path) return E_POINTER;
  return PlaybackInitializeW(filters, Utf8ToUtf16(path).c_str());
}

HRESULT CPlaybackGraph::PlaybackInitializeW(IBaseFilter**, const WCHAR* path) {
  // Checked before the close, so a null or empty path leaves the file now playing alone.
  if (!path || !*path) return E_POINTER;
  // From here on the old file is gone: if the new one fails, nothing is left playing.
  PlaybackClose();
  ComPtr<IBaseFilter> source;
  HRESULT hr = CreateAvFileSource(path, &source);
  if (FAILED(hr)) return hr;
  hr = BuildGraph();
  if (SUCCEEDED(hr)) hr = m_pGraphBuilder->AddFilter(source.Get(), u"File Source");
  bool connected = false;
  // Walks the source's outputs from 0 until GetPin fails. That failure only ends the loop and does
  // not go into hr.
  for (int i = 0; SUCCEEDED(hr); ++i) {
    ComPtr<IPin> pin;
    if (FAILED(GetPin(source.Get(), PINDIR_OUTPUT, i, &pin))) break;
    // A file whose sound cannot be played still shows its picture, and the other way round.
    if (SUCCEEDED(ConnectStream(pin.Get()))) connected = true;
  }
  // Only when every pin failed, or there was none, is the file refused.
  if (SUCCEEDED(hr) && !connected) hr = VFW_E_CANNOT_RENDER;
  // The result is dropped on purpose of the flow: a renderer that refuses the aspect choice does
  // not stop the file from opening.
  if (SUCCEEDED(hr)) ApplyAspectMode();
  if (FAILED(hr)) {
    PlaybackClose();
    return hr;
  }
  file_ = path;
  // mute_ is already set, so this only silences the new graph and keeps the level remembered from
  // the earlier mute.
  if (mute_) SetMute(1);
  return S_OK;
}

HRESULT CPlaybackGraph::ConnectStream(IPin* pin) {
  CMediaType mt;
  {
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* first = nullptr;
    // Only the first type the pin offers decides the route.
    if (FAILED(pin->EnumMediaTypes(&types)) || types->Next(1, &first, nullptr) != S_OK || !first) return E_FAIL;
    // The type is copied, and the enumerator's own allocation is then freed.
    mt = CMediaType(*first);
    DeleteMediaType(first);
  }
  // Whatever is not video is treated as sound from here on.
  const bool video = *mt.Type() == MEDIATYPE_Video;
  const GUID& subtype = *mt.Subtype();
  // Refused before any filter is added, so there is nothing to undo.
  if (!ac3_ && (subtype == MEDIASUBTYPE_DOLBY_AC3 || subtype == MEDIASUBTYPE_DOLBY_DDPLUS)) return E_FAIL;
  // Also the start of the filter names. "Video" gives "Video Renderer", the very name
  // ApplyAspectMode searches for, so the two must change together.
  const std::u16string name = video ? u"Video" : u"Audio";
  HRESULT hr = S_OK;
  ComPtr<IBaseFilter> renderer;
  if (FAILED(hr = Create(video ? CLSID_VideoRenderer : CLSID_DSoundRender, &renderer))) return hr;
  if (FAILED(hr = m_pGraphBuilder->AddFilter(renderer.Get(), (name + u" Renderer").c_str()))) return hr;
  ComPtr<IPin> rendererIn;
  if (FAILED(hr = GetPin(renderer.Get(), PINDIR_INPUT, 0, &rendererIn))) return hr;
  const CLSID* decoderClass = DecoderFor(subtype);
  if (!decoderClass) {
    // Decoded by the source already: straight to the renderer.
    hr = m_pGraphBuilder->ConnectDirect(pin, rendererIn.Get(), nullptr);
  } else {
    ComPtr<IBaseFilter> decoder;
    ComPtr<IPin> decoderIn, decoderOut;
    // The chain stops at the first failure and hr keeps its code. The decoder's input is joined
    // before its output, as a transform filter usually knows its output types only once its input
    // is connected.
    if (FAILED(hr = Create(*decoderClass, &decoder)) ||
        FAILED(hr = m_pGraphBuilder->AddFilter(decoder.Get(), (name + u" Decoder").c_str())) ||
        FAILED(hr = GetPin(decoder.Get(), PINDIR_INPUT, 0, &decoderIn)) ||
        FAILED(hr = GetPin(decoder.Get(), PINDIR_OUTPUT, 0, &decoderOut)) ||
        FAILED(hr = m_pGraphBuilder->ConnectDirect(pin, decoderIn.Get(), nullptr)) ||
        FAILED(hr = m_pGraphBuilder->ConnectDirect(decoderOut.Get(), rendererIn.Get(), nullptr))) {
      // Takes the renderer and decoder out again, so a stream that cannot be played leaves no
      // loose filters beside the one that can.
      m_pGraphBuilder->RemoveFilter(renderer.Get());
      if (decoder) m_pGraphBuilder->RemoveFilter(decoder.Get());
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  // Reached with a failure only on the direct route; the decoder route has cleaned up and returned
  // by itself.
  if (FAILED(hr)) m_pGraphBuilder->RemoveFilter(renderer.Get());
  return hr;
}

HRESULT CPlaybackGraph::PlaybackClose() {
  // Null while no graph is built, so closing twice, or from the destructor, does no harm. The
  // graph is stopped before its interfaces are released.
  if (m_pMediaControl) m_pMediaControl->Stop();
  ReleaseGraph();
  file_.clear();
  return S_OK;
}

// ---- live control: what a played recording has of it ----

HRESULT CPlaybackGraph::CanCaptureImage(LONG* can) {
  if (!can) return E_POINTER;
  *can = m_pBasicVideo ? 1 : 0;
  return S_OK;
}
HRESULT CPlaybackGraph::CaptureImage(BYTE** image) { return GetCurrentImage(image); }
HRESULT CPlaybackGraph::CaptureImage2File(const char* path) {
  // A path that does not fit is refused, never cut into another file's name.
  if (!path) return E_POINTER;
  const std::u16string wide = Utf8ToUtf16(path);
  // 259 UTF-16 units plus the terminator make 260, the classic Windows path limit.
  if (wide.size() > 259) return E_INVALIDARG;
  return SaveCurrentImage(wide.c_str());
}
HRESULT CPlaybackGraph::SetOverScanSize(UINT) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::GetOverScanSize(UINT*) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::GetColorControlRange(LONG, LONG*, LONG*, LONG*, LONG*, LONG*) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::GetColorControlValues(LONG, LONG*, LONG*) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::SetColorControlValues(LONG, LONG, LONG) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::IsOverlay(LONG* overlay) {
  if (!overlay) return E_POINTER;
  *overlay = 0;
  return S_OK;
}
HRESULT CPlaybackGraph::GetColorKey(DWORD*) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::CanKeepAspectRatio(LONG* can) {
  if (!can) return E_POINTER;
  *can = 1;
  return S_OK;
}
HRESULT CPlaybackGraph::SetAspectRatioMode(LONG keep) {
  // Stored first, so the choice holds even with no picture yet; PlaybackInitializeW applies it to
  // the next file.
  aspectMode_ = keep;
  return ApplyAspectMode();
}
HRESULT CPlaybackGraph::ApplyAspectMode() {
  ComPtr<IBaseFilter> renderer;
  if (!m_pGraphBuilder || FAILED(m_pGraphBuilder->FindFilterByName(u"Video Renderer", &renderer)) || !renderer)
    return S_OK;  // no picture (yet): the choice is applied when one is connected
  // The plain renderer's face has no aspect control of its own (as the DVD object, it is told).
  auto* video = dynamic_cast<CVideoRenderer*>(renderer.Get());
  // The cast gives null when the filter with that name is of another class.
  if (video == nullptr) return E_NOINTERFACE;
  return video->SetAspectRatioMode(aspectMode_ ? VMR_ARMODE_LETTER_BOX : VMR_ARMODE_NONE);
}
HRESULT CPlaybackGraph::GetKeepAspectRatio(LONG* keep) {
  if (!keep) return E_POINTER;
  *keep = aspectMode_;
  return S_OK;
}
HRESULT CPlaybackGraph::SetDXVAMode(LONG) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::GetDXVAMode(LONG*) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::GetDXVASupportLevel(LONG*) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::GetVideoInfo(BYTE*) { return E_NOTIMPL; }

// Mute through the graph's volume; the level before it comes back on unmuting. Kept across
// files: a new file starts muted when the last one was.
HRESULT CPlaybackGraph::SetMute(LONG mute) {
  if (m_pBasicAudio) {
    // Read only on the step from sound to mute; a second mute would otherwise remember -10000.
    // From a level of -600, muting stores -600 and sets -10000, and unmuting sets -600 again.
    if (mute && !mute_) m_pBasicAudio->get_Volume(&volumeBeforeMute_);
    if (mute) m_pBasicAudio->put_Volume(-10000);  // also a new file's graph while muted
    else if (mute_) m_pBasicAudio->put_Volume(volumeBeforeMute_);
  }
  // Set last, because the tests above need the former state. Any nonzero value is kept as 1.
  mute_ = mute ? 1 : 0;
  return S_OK;
}
HRESULT CPlaybackGraph::GetMute(LONG* mute) {
  if (!mute) return E_POINTER;
  *mute = mute_;
  return S_OK;
}
HRESULT CPlaybackGraph::SetAudioChannel(LONG) { return E_NOTIMPL; }
HRESULT CPlaybackGraph::GetAudioChannel(LONG*) { return E_NOTIMPL; }
