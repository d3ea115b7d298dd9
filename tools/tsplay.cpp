// tsplay FILE.ts [--program N] [--teletext PAGE] [--captions] [--png OUT.png]
// tsplay --card N --channel M [--program N] [--teletext PAGE] [--captions] [--png OUT.png]
//
// Plays a program of a transport-stream file, or of multiplex M of virtual tuner card N (as
// `tune --list` numbers them): program N, else the first TV program, else the first radio
// program, whose sound plays alone. Through a media graph: file source or network provider and
// tuner, demultiplexer mapped from the PMT, the maker's decoders, the VMR-9 and the DirectSound
// renderer, in a top-level window of the window system (shown by its screen presenter) that
// fills the screen in the picture's display shape, with sound; the program's DVB subtitles over the picture, and with
// --teletext PAGE (hex, e.g. 100) that teletext page, with --captions the line-21 captions (CC1)
// the MPEG-2 video carries. With --png it shows nothing: it decodes
// the first picture, writes it as a PNG and exits. With --timeshift DIR it plays through the
// stream-buffer engine instead (tsplay_timeshift.h): buffer and recording in DIR, a scripted
// pause, resume and seek back (--quick shortens the script to seconds).
// CORVEXA_STARTUP_REPORT=FILE (for bench/bench_live_tv): once the first picture is on the
// screen, FILE gets that moment (CLOCK_MONOTONIC nanoseconds) and tsplay ends.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "graph/psi/psi_parse.h"
#include "tools/png_snapshot.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "interfaces/decoder_interfaces.h"
#include "interfaces/subtitle_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdvbsubtitlefilter.h"
#include "outside/decoders/cteletextfilter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/core/line21_interfaces.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/present/present.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/demux_pin_types.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"
#include "tools/tsplay_timeshift.h"

namespace {

// Closing takes two steps: the closing keys and WM_CLOSE destroy the window, and the WM_DESTROY
// that follows posts the quit message that ends the playing loop in main. Escape is tested as a
// key press, while q is tested as a character, so both cases of the letter work.
LRESULT PlayerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The renderer drains its window's keys here: Escape or q ends playing.
  if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || (message == WM_CHAR && (wParam == 'q' || wParam == 'Q')) ||
      message == WM_CLOSE) {
    // DestroyWindow sends WM_DESTROY back to this procedure before it returns, so the quit message
    // is already posted by the time this key is answered.
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    // The window only announces the end here; main sees WM_QUIT in its PeekMessageW loop and does
    // the teardown of the graph itself.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The picture's place on the screen: as large as the screen allows in the picture's own shape
// (its display aspect, so anamorphic 16:9 shows at 16:9), centred.
RECT PictureRect(LONG aspectX, LONG aspectY) {
  // The sizes are held in 64 bits because they are multiplied by the aspect figures below, and
  // such products could pass the range of a LONG.
  const int64_t screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // With no usable shape the whole screen is given; this also keeps the divisions below from
  // dividing by zero.
  if (aspectX <= 0 || aspectY <= 0) return RECT{0, 0, static_cast<LONG>(screenW), static_cast<LONG>(screenH)};
  // The full width is tried first. On a 1920x1200 screen a 16:9 picture gets h = 1920 * 9 / 16 =
  // 1080, which fits, and is placed at left 0, top 60.
  int64_t w = screenW, h = screenW * aspectY / aspectX;
  // Too tall at full width, so the height sets the size instead. On a 1920x1080 screen a 4:3
  // picture would need 1440 lines, so it becomes 1080 high and 1080 * 4 / 3 = 1440 wide, with 240
  // columns free on either side.
  if (h > screenH) {
    h = screenH;
    w = screenH * aspectX / aspectY;
  }
  LONG left = static_cast<LONG>((screenW - w) / 2), top = static_cast<LONG>((screenH - h) / 2);
  return RECT{left, top, left + static_cast<LONG>(w), top + static_cast<LONG>(h)};
}

// A top-level window for the renderer to draw in.
HWND CreatePlayerWindow(const std::u16string& title, const RECT& place) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlayerWindowProc;
  wc.lpszClassName = u"tsplay";
  RegisterClassExW(&wc);
  // WS_POPUP gives a window without frame or title bar, so its client area is exactly `place`. The
  // rectangle holds edges, while the call wants width and height, hence the subtractions.
  return CreateWindowExW(0, u"tsplay", title.c_str(), WS_POPUP | WS_VISIBLE, place.left, place.top,
                         place.right - place.left, place.bottom - place.top, nullptr, nullptr, nullptr, nullptr);
}

// The first complete section of `pid` with `tableId` in the file's first megabytes.
std::vector<BYTE> FirstSection(const std::vector<BYTE>& bytes, unsigned pid, BYTE tableId) {
  // Holds the section being put together from successive packets of the PID; `collecting` is true
  // only between a section start and the moment its full length has arrived.
  std::vector<BYTE> section;
  bool collecting = false;
  // Packets are taken at fixed steps of 188 bytes from the start of the buffer, so the buffer must
  // begin on a packet boundary. An incomplete packet at the end is left alone.
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    const BYTE* p = &bytes[at];
    // The PID is 13 bits: the low five of byte 1 and all of byte 2. For example, bytes 0x41 0x00
    // give PID 0x100, the 0x40 being the flag for a unit start tested below.
    if (p[0] != 0x47 || static_cast<unsigned>(((p[1] & 0x1F) << 8) | p[2]) != pid) continue;
    // The payload follows the 4-byte header, or the adaptation field if flag 0x20 is set. With a
    // field length of 7 it starts at 4 + 1 + 7 = 12. The check against 188 keeps a bad length from
    // pointing past the packet.
    size_t start = 4;
    if (p[3] & 0x20) start += 1 + p[4];
    if (!(p[3] & 0x10) || start >= 188) continue;
    if (p[1] & 0x40) {
      // A packet that starts a section opens its payload with a pointer byte, the count of bytes
      // that still belong to the section before. Collecting begins after them; with start 4 and
      // pointer 0 the section begins at byte 5.
      size_t pointer = p[start];
      if (start + 1 + pointer >= 188) continue;
      section.assign(p + start + 1 + pointer, p + 188);
      collecting = true;
    } else if (collecting) {
      // Continuation packets count only once a start has been seen, since without the section's
      // own header the length could not be worked out.
      section.insert(section.end(), p + start, p + 188);
    }
    if (collecting && section.size() >= 3) {
      // The length field is 12 bits and counts the bytes after the first three. Bytes 0xB0 0x0D
      // give 13, so the whole section is 16 bytes. Three bytes must be there before it can be
      // read.
      size_t total = 3 + (((section[1] & 0x0F) << 8) | section[2]);
      if (section.size() >= total) {
        // The last packet usually brings stuffing or another section after this one; the parser is
        // to see exactly one section.
        section.resize(total);
        if (section[0] == tableId) return section;
        // Another table shares the PID: drop it and wait for the next section start.
        collecting = false;
      }
    }
  }
  // Empty means that no complete section was found, which ProgramsIn takes as a reason to ask for
  // more of the file.
  return {};
}

// What tsplay can play of one program. A PID of 0 means the stream is absent, which is unambiguous
// because PID 0 belongs to the PAT. A video or audio PID is set together with its subtype and
// decoder, so those pointers may be followed whenever the PID is not 0.
struct ProgramStreams {
  unsigned number = 0;  // program_number (service id)
  unsigned videoPid = 0;
  const GUID* videoSubtype = nullptr;
  const CLSID* videoDecoder = nullptr;
  unsigned audioPid = 0;
  const GUID* audioSubtype = nullptr;
  const CLSID* audioDecoder = nullptr;
  unsigned teletextPid = 0;
  unsigned subtitlePid = 0;  // DVB subtitles, the first page the PMT lists
  // The page numbers and type from the PMT's subtitling entry, handed unchanged to the subtitle
  // filter in ConnectSubtitles.
  WORD compositionPage = 0;
  WORD ancillaryPage = 0;
  BYTE subtitlingType = 0;
  BYTE otherVideo = 0;  // a video stream type no decoder here takes (0: none)
  // The same for sound. Both fields serve the messages of ChooseProgram, and `otherVideo` also
  // keeps a TV program from being mistaken for radio.
  BYTE otherAudio = 0;
};

// `pat` separates a file that is no transport stream from one whose table was read but yielded no
// programs; ChooseProgram words the two differently.
struct FilePrograms {
  bool pat = false;  // a program table was found at all
  std::vector<ProgramStreams> programs;
};

// Stream types by name, for the ones no decoder here takes.
const char* StreamTypeName(BYTE type) {
  switch (type) {
    case 0x10: return "MPEG-4 Part 2 video";
    case 0x11: return "AAC in LATM";
    case 0x1C: return "MPEG-4 audio";
    case 0x20: return "H.264 SVC video";
    case 0x24: return "HEVC (H.265) video";
    case 0x33: return "VVC (H.266) video";
    case 0x42: return "AVS video";
    case 0x87: return "E-AC-3 audio";
    case 0xD1: return "Dirac video";
    case 0xEA: return "VC-1 video";
    default: return "an unknown stream type";
  }
}

// The list also holds the types that have a decoder (0x01, 0x02, 0x1B). ProgramsIn gets here with
// one of those only when the program already has its video PID, so they never lead to a message
// about undecodable video.
bool IsVideoType(BYTE type) {
  return type == 0x10 || type == 0x1B || type == 0x20 || type == 0x24 || type == 0x33 || type == 0x42 ||
         type == 0xD1 || type == 0xEA || type == 0x01 || type == 0x02;
}
// E-AC-3 sent as private data (type 0x06) is not caught here; ProgramsIn recognises it by its
// descriptor.
bool IsAudioType(BYTE type) { return type == 0x11 || type == 0x1C || type == 0x87; }

// Every program of the file's PAT with the video and audio its PMT carries.
// The programs of the stream's first tables in `bytes`; `complete` when the PAT and every
// program's PMT are there.
FilePrograms ProgramsIn(const std::vector<BYTE>& bytes, bool* complete) {
  CPSIParse parse;
  PATInfo pat;
  FilePrograms out;
  *complete = false;
  // The PAT is table 0x00 on PID 0. If it is missing or does not parse, `complete` is still false,
  // so ReadPrograms reads further before giving up.
  std::vector<BYTE> patSection = FirstSection(bytes, 0, 0x00);
  if (patSection.empty() || !parse.ParsePAT(patSection.data(), patSection.size(), pat)) return out;
  out.pat = true;
  *complete = true;
  for (const PATEntry& program : pat.Programs) {
    // Program number 0 points to the network information table, not to a PMT.
    if (program.ProgramNumber == 0) continue;
    // The PAT entry gives the PID that carries this program's PMT, whose table id is 0x02.
    std::vector<BYTE> pmtSection = FirstSection(bytes, program.PID, 0x02);
    PMTInfo pmt;
    if (pmtSection.empty() || !parse.ParsePMT(pmtSection.data(), pmtSection.size(), pmt)) {
      *complete = false;
      // The other programs are still listed. Clearing `complete` makes ReadPrograms try again with
      // more bytes; if the file ends first, the programs found so far are what it returns.
      continue;
    }
    ProgramStreams s;
    s.number = program.ProgramNumber;
    // The first fitting stream of each kind wins, in PMT order. The order of the tests matters for
    // type 0x06, which may be teletext, subtitles, AC-3 or E-AC-3: each is told by its
    // descriptors, and what fits no earlier test falls through to the next.
    for (const PMTStream& e : pmt.Streams) {
      if (!s.videoPid && (e.StreamType == 0x01 || e.StreamType == 0x02)) {
        s.videoPid = e.ElementaryPID;
        s.videoSubtype = &MEDIASUBTYPE_MPEG2_VIDEO;
        s.videoDecoder = &CLSID_CorvexaVideoDecoder;
      } else if (!s.videoPid && e.StreamType == 0x1B) {
        s.videoPid = e.ElementaryPID;
        s.videoSubtype = &MEDIASUBTYPE_DTV_H264;
        s.videoDecoder = &CLSID_CorvexaH264Decoder;
      } else if (!s.teletextPid && e.StreamType == 0x06 && !e.Teletext.empty()) {
        s.teletextPid = e.ElementaryPID;
      } else if (!s.subtitlePid && e.StreamType == 0x06 && !e.Subtitling.empty()) {
        s.subtitlePid = e.ElementaryPID;
        // Only the first subtitling entry is used; the test above made sure there is one.
        s.compositionPage = e.Subtitling.front().CompositionPageId;
        s.ancillaryPage = e.Subtitling.front().AncillaryPageId;
        s.subtitlingType = e.Subtitling.front().SubtitlingType;
      } else if (!s.audioPid && (e.StreamType == 0x03 || e.StreamType == 0x04)) {
        s.audioPid = e.ElementaryPID;
        s.audioSubtype = &MEDIASUBTYPE_MPEG2_AUDIO;
        s.audioDecoder = &CLSID_CorvexaAudioDecoder;
      } else if (!s.audioPid && e.StreamType == 0x0F) {
        s.audioPid = e.ElementaryPID;
        s.audioSubtype = &MEDIASUBTYPE_RAW_AAC1;
        s.audioDecoder = &CLSID_CorvexaAACDecoder;
      } else if (!s.audioPid && (e.StreamType == 0x81 || (e.StreamType == 0x06 && e.AC3))) {
        // AC-3 arrives either under its own type 0x81 or as private data marked by a descriptor.
        // Both go to the same decoder class as MPEG audio, told apart by the subtype.
        s.audioPid = e.ElementaryPID;
        s.audioSubtype = &MEDIASUBTYPE_DOLBY_AC3;
        s.audioDecoder = &CLSID_CorvexaAudioDecoder;
      } else if (!s.otherVideo && IsVideoType(e.StreamType)) {
        s.otherVideo = e.StreamType;
      } else if (!s.otherAudio && IsAudioType(e.StreamType)) {
        s.otherAudio = e.StreamType;
      } else if (!s.otherAudio && e.StreamType == 0x06) {
        // DVB carries E-AC-3 as private data with its descriptor.
        for (const RawDescriptor& d : e.Descriptors)
          if (d.Tag == 0x7A) s.otherAudio = 0x87;
      }
    }
    // A program with nothing playable is kept too, so that ChooseProgram can list its number and
    // say what it carries.
    out.programs.push_back(s);
  }
  return out;
}

// The tables come round every fraction of a second: the file is read only until the PAT and
// each program's PMT have come (at most its first 8 MB), so a large file starts at once.
FilePrograms ReadPrograms(const std::string& path) {
  // Steps of 256 KB up to 8 MB make at most 32 rounds.
  constexpr size_t kStep = 256 * 1024, kMost = 8 * 1024 * 1024;
  std::ifstream file(path, std::ios::binary);
  std::vector<BYTE> bytes;
  FilePrograms out;
  bool complete = false;
  // A file that cannot be opened skips the loop, and the result then has no PAT. At the end of the
  // file the short read sets the stream's fail state, so the loop ends after that last piece has
  // been parsed.
  while (file && !complete && bytes.size() < kMost) {
    const size_t had = bytes.size();
    // The buffer grows by a full step and is then cut to the bytes really read, so no zero padding
    // is taken for stream data.
    bytes.resize(had + kStep);
    file.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(kStep));
    bytes.resize(had + static_cast<size_t>(file.gcount()));
    // Everything read so far is parsed again each time, not just the new piece, because a section
    // or a packet may straddle two steps: 256 KB is not a multiple of 188.
    out = ProgramsIn(bytes, &complete);
  }
  return out;
}

// The program asked for (0: the first TV program, else the first radio program), or null after
// saying why none can be played.
const ProgramStreams* ChooseProgram(const FilePrograms& file, unsigned wanted, const std::string& path, bool sound) {
  // The pointer returned points into `file.programs`, so the caller must keep that FilePrograms
  // alive and unchanged while using it.
  if (!file.pat) {
    std::fprintf(stderr, "tsplay: %s holds no program table (PAT): is it a transport stream?\n", path.c_str());
    return nullptr;
  }
  std::string numbers;
  for (const ProgramStreams& p : file.programs) numbers += " " + std::to_string(p.number);
  const ProgramStreams* chosen = nullptr;
  // With a number given, only that program matches, whatever it carries; otherwise the first one
  // with decodable video.
  for (const ProgramStreams& p : file.programs)
    if (wanted ? p.number == wanted : p.videoPid && !chosen) chosen = &p;
  // A second pass, so that a TV program late in the list still beats a radio program before it.
  // Programs with undecodable video are left out: their sound alone would pass for radio.
  for (const ProgramStreams& p : file.programs)
    if (!wanted && !chosen && p.audioPid && !p.otherVideo) chosen = &p;
  // The numbers gathered above are listed here, so the user can pick one that exists.
  if (!chosen && wanted) {
    std::fprintf(stderr, "tsplay: no program %u in %s (its programs:%s)\n", wanted, path.c_str(),
                 numbers.empty() ? " none" : numbers.c_str());
    return nullptr;
  }
  if (!chosen) {
    // Say what the programs carry that cannot be played.
    const ProgramStreams* other = nullptr;
    // The first program with an undecodable stream serves as the example in the message.
    for (const ProgramStreams& p : file.programs)
      if (!other && (p.otherVideo || p.otherAudio)) other = &p;
    if (other)
      std::fprintf(stderr, "tsplay: program %u of %s carries %s (stream type 0x%02X), which tsplay cannot decode\n",
                   other->number, path.c_str(), StreamTypeName(other->otherVideo ? other->otherVideo : other->otherAudio),
                   other->otherVideo ? other->otherVideo : other->otherAudio);
    else
      std::fprintf(stderr, "tsplay: no program with video or sound found in %s\n", path.c_str());
    return nullptr;
  }
  // Only a program asked for by number can get here, as the default choice passes over such
  // programs. It is refused rather than played as sound without its picture.
  if (!chosen->videoPid && chosen->otherVideo) {
    std::fprintf(stderr, "tsplay: program %u carries %s (stream type 0x%02X), which tsplay cannot decode\n",
                 chosen->number, StreamTypeName(chosen->otherVideo), chosen->otherVideo);
    return nullptr;
  }
  // Past this check the program has a video or an audio PID, so main may take a missing video PID
  // to mean radio.
  if (!chosen->videoPid && !chosen->audioPid) {
    if (chosen->otherAudio)
      std::fprintf(stderr, "tsplay: program %u carries %s (stream type 0x%02X), which tsplay cannot decode\n",
                   chosen->number, StreamTypeName(chosen->otherAudio), chosen->otherAudio);
    else
      std::fprintf(stderr, "tsplay: program %u carries neither video nor sound\n", chosen->number);
    return nullptr;
  }
  // Undecodable sound does not stop a TV program. With --png the caller passes `sound` as false,
  // since no sound would be played anyway.
  if (sound && !chosen->audioPid && chosen->otherAudio)
    std::fprintf(stderr, "tsplay: playing without sound: the sound is %s (stream type 0x%02X), which tsplay cannot decode\n",
                 StreamTypeName(chosen->otherAudio), chosen->otherAudio);
  return chosen;
}

// Creates a class directly instead of by class id, so the caller keeps the concrete type and can
// use methods such as GetPin and Load that the COM interfaces lack.
template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

// Builds one chain: a new demultiplexer pin, the decoder, then the renderer. Video and sound both
// use it, with `name` setting the pin's name and those of the two filters. It returns false at the
// first step that fails, and the caller decides whether playing can go on.
bool Connect(CFilterGraph* graph, CMpeg2Demultiplexer* demux, const CMediaType& type, unsigned pid,
             const CLSID& decoderClass, IBaseFilter* renderer, const char16_t* name) {
  ComPtr<IPin> pin;
  // CreateOutputPin takes a writable name and media type, so it gets copies instead of the
  // caller's constants.
  std::u16string pinName = name;
  CMediaType mt = type;
  if (demux->CreateOutputPin(&mt, pinName.data(), &pin) != S_OK) return false;
  ComPtr<IMPEG2PIDMap> map;
  if (pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) != S_OK) return false;
  ULONG value = pid;
  // A new pin carries nothing until a PID is mapped to it; this is what picks the elementary
  // stream out of the multiplex.
  if (map->MapPID(1, &value, MEDIA_ELEMENTARY_STREAM) != S_OK) return false;
  ComPtr<IBaseFilter> decoder;
  if (CoCreateInstance(decoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void**>(&decoder)) != S_OK)
    return false;
  // The cast holds only for classes built on CAvDecoderFilter, so `decoderClass` must name one of
  // those. Pin 0 is the decoder's input and pin 1 its decoded output.
  auto* decoderFilter = static_cast<CAvDecoderFilter*>(decoder.Get());
  std::u16string base = name;
  // For "Video" the filter is called "Video Decoder", the exact name by which ConnectCaptions
  // looks it up. Both filters must be in the graph before their pins are connected.
  if (FAILED(graph->AddFilter(decoder.Get(), (base + u" Decoder").c_str()))) return false;
  if (FAILED(graph->AddFilter(renderer, (base + u" Renderer").c_str()))) return false;
  if (graph->ConnectDirect(pin.Get(), decoderFilter->GetPin(0), nullptr) != S_OK) return false;
  ComPtr<IEnumPins> pins;
  // Input 0 of the renderer is the main picture or sound; the overlays of a video renderer use the
  // inputs after it.
  IPin* rendererInput = static_cast<CBaseFilter*>(renderer)->GetPin(0);
  return graph->ConnectDirect(decoderFilter->GetPin(1), rendererInput, nullptr) == S_OK;
}

// Demultiplexer "Subtitle" pin -> DVB Subtitle Filter on the PMT's page -> renderer stream 1.
bool ConnectSubtitles(CFilterGraph* graph, CMpeg2Demultiplexer* demux, const ProgramStreams& s, IBaseFilter* video) {
  // Needs a renderer that already has its second input, so main sets the number of streams before
  // coming here.
  CMediaType mt(&MEDIATYPE_Stream);
  mt.SetSubtype(&MEDIASUBTYPE_DVB_SUBTITLES);
  ComPtr<IPin> pin;
  std::u16string name = u"Subtitle";
  if (demux->CreateOutputPin(&mt, name.data(), &pin) != S_OK) return false;
  ComPtr<IMPEG2PIDMap> map;
  ULONG pid = s.subtitlePid;
  if (pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) != S_OK ||
      map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM) != S_OK)
    return false;
  ComPtr<IBaseFilter> filter;
  if (CoCreateInstance(CLSID_CorvexaDVBSubtitleFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void**>(&filter)) != S_OK)
    return false;
  // The page is chosen and the filter switched on before it is connected, so it is set up before
  // any data can reach it.
  ComPtr<IDVBSubtitleFilter> control;
  if (filter->QueryInterface(IID_IDVBSubtitleFilter, reinterpret_cast<void**>(&control)) != S_OK ||
      control->SetPage(s.compositionPage, s.ancillaryPage, s.subtitlingType) != S_OK || control->Enable(1) != S_OK)
    return false;
  auto* subtitles = static_cast<CBaseFilter*>(filter.Get());
  if (FAILED(graph->AddFilter(filter.Get(), kDVBSubtitleFilterName))) return false;
  if (graph->ConnectDirect(pin.Get(), subtitles->GetPin(0), nullptr) != S_OK) return false;
  // Input 1 is the renderer's second stream, the place main keeps for subtitles.
  return graph->ConnectDirect(subtitles->GetPin(1), static_cast<CBaseFilter*>(video)->GetPin(1), nullptr) == S_OK;
}

// Demultiplexer "Teletext" pin -> Teletext Filter on `page` -> renderer stream `stream`.
bool ConnectTeletext(CFilterGraph* graph, CMpeg2Demultiplexer* demux, unsigned pid, LONG page, IBaseFilter* video,
                     int stream) {
  // `page` holds the page number as hex digits: page 100 arrives as 0x100, which is why main reads
  // the option in base 16.
  CMediaType mt(&MEDIATYPE_Stream);
  mt.SetSubtype(&KSDATAFORMAT_SUBTYPE_TELETEXT);
  ComPtr<IPin> pin;
  std::u16string name = u"Teletext";
  if (demux->CreateOutputPin(&mt, name.data(), &pin) != S_OK) return false;
  ComPtr<IMPEG2PIDMap> map;
  ULONG value = pid;
  if (pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) != S_OK ||
      map->MapPID(1, &value, MEDIA_ELEMENTARY_STREAM) != S_OK)
    return false;
  ComPtr<IBaseFilter> filter;
  if (CoCreateInstance(CLSID_CorvexaTeletextFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void**>(&filter)) != S_OK)
    return false;
  ComPtr<ITeletextFilter> control;
  if (filter->QueryInterface(IID_ITeletextFilter, reinterpret_cast<void**>(&control)) != S_OK ||
      control->SetPage(page, 0, 1) != S_OK)
    return false;
  auto* teletext = static_cast<CBaseFilter*>(filter.Get());
  if (FAILED(graph->AddFilter(filter.Get(), kTeletextFilterName))) return false;
  if (graph->ConnectDirect(pin.Get(), teletext->GetPin(0), nullptr) != S_OK) return false;
  // `stream` must be below the count given to SetNumberOfStreams; main passes 2.
  return graph->ConnectDirect(teletext->GetPin(1), static_cast<CBaseFilter*>(video)->GetPin(stream), nullptr) ==
         S_OK;
}

// The Video Decoder's "Line21" pin -> Line 21 Decoder 2 on CC1 -> renderer stream `stream`.
bool ConnectCaptions(CFilterGraph* graph, IBaseFilter* video, int stream) {
  // Captions travel inside the MPEG-2 video, so no demultiplexer pin or PID is needed. The decoder
  // is found by the name that Connect gave it, so the video chain must be built first.
  ComPtr<IBaseFilter> decoder;
  if (graph->FindFilterByName(u"Video Decoder", &decoder) != S_OK) return false;
  ComPtr<IPin> pairs;
  // A decoder without this pin ends the attempt, and main reports that no captions are shown.
  if (decoder->FindPin(u"Line21", &pairs) != S_OK) return false;
  ComPtr<IBaseFilter> filter;
  if (CoCreateInstance(CLSID_Line21Decoder2, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void**>(&filter)) != S_OK)
    return false;
  ComPtr<IAMLine21Decoder> control;
  if (filter->QueryInterface(IID_IAMLine21Decoder, reinterpret_cast<void**>(&control)) != S_OK ||
      control->SetCurrentService(AM_L21_CCSERVICE_Caption1) != S_OK)
    return false;
  auto* captions = static_cast<CBaseFilter*>(filter.Get());
  if (FAILED(graph->AddFilter(filter.Get(), u"Line 21 Decoder 2"))) return false;
  if (graph->ConnectDirect(pairs.Get(), captions->GetPin(0), nullptr) != S_OK) return false;
  return graph->ConnectDirect(captions->GetPin(1), static_cast<CBaseFilter*>(video)->GetPin(stream), nullptr) ==
         S_OK;
}

// AnswerHelp prints this on stdout when asked for; Usage prints it on stderr after a fault.
constexpr char kHelp[] =
    "tsplay: plays a program of a transport-stream file, or of a virtual tuner card's multiplex, in a\n"
    "window with its sound (a radio program: its sound alone); with --png it shows nothing and writes\n"
    "the first decoded picture as a PNG.\n"
    "\n"
    "usage: tsplay FILE.ts [options]\n"
    "       tsplay --card N [--channel M] [options]\n"
    "       tsplay (FILE.ts | --card N --channel M) --timeshift DIR [--quick]\n"
    "\n"
    "  --card N         the virtual tuner card N, numbered as tune --list shows them\n"
    "  --channel M      multiplex M of the card (default 0)\n"
    "  --program N      the program with this number (service id); default: the first TV program,\n"
    "                   else the first radio program\n"
    "  --png OUT.png    write the first picture and exit\n"
    "  --teletext PAGE  show this teletext page (hex, e.g. 100)\n"
    "  --captions       show the line-21 captions (CC1) of an MPEG-2 stream\n"
    "  --timeshift DIR  play through the stream-buffer engine, buffer and recording in DIR\n"
    "  --quick          with --timeshift: a script of seconds, not minutes\n"
    "  --verbose        also show the graph library's trace and the libraries' own messages\n"
    "  --help           this text\n";

// Returns the exit status for usage faults, the same 2 that RefuseArguments exits with, so main
// can return it directly.
int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

// Gives the first pin with the wanted direction, or null if there is none.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    if (dir == wanted) return pin;
  }
  return nullptr;
}

// The tuner cards in the order `tune --list` shows them.
std::vector<std::pair<std::u16string, ComPtr<IMoniker>>> TunerCards() {
  std::vector<std::pair<std::u16string, ComPtr<IMoniker>>> out;
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices))))
    return out;
  ComPtr<IEnumMoniker> monikers;
  // For an empty category this call succeeds with S_FALSE and gives no enumerator, so the result
  // is compared with S_OK rather than tested with FAILED.
  if (devices->CreateClassEnumerator(KSCATEGORY_BDA_NETWORK_TUNER, &monikers, 0) != S_OK) return out;
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT value;
    // VariantClear runs even when the read fails, so the value must be a valid empty one from the
    // start.
    VariantInit(&value);
    std::u16string name;
    if (bag && SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) name = value.bstrVal;
    // The name has been copied into the string by now; clearing frees the BSTR it came from.
    VariantClear(&value);
    // A card whose name could not be read is listed too, with an empty name. Leaving it out would
    // shift the numbers of the cards after it.
    out.emplace_back(name, moniker);
  }
  return out;
}

// The result of TuneVirtualChannel. The two filters are not yet in a graph and the request has not
// been sent; main does both.
struct Channel {
  ComPtr<IBaseFilter> provider;
  ComPtr<IBaseFilter> device;
  ComPtr<ITuneRequest> request;  // put once provider and tuner are connected
  std::u16string deviceName;
  std::string file;  // the multiplex behind it, for its PMT
};

// Network provider and tuner of virtual card `card`, tuned to its multiplex `mux`.
std::optional<Channel> TuneVirtualChannel(int card, int mux) {
  if (!std::filesystem::exists(VirtualCatalogue::DefaultPath())) {
    // Without a catalogue of the user's own, the sample one is named through the environment. This
    // comes before the catalogue is loaded below.
    const std::string samples = std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml";
    if (std::filesystem::exists(samples)) setenv("CORVEXA_VIRTUAL_TUNERS", samples.c_str(), 1);
  }
  if (FAILED(RegisterBdaClassObjects())) return std::nullopt;
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  auto cards = TunerCards();
  if (card < 0 || card >= static_cast<int>(cards.size())) return std::nullopt;
  const VirtualCard* entry = nullptr;
  // The card number counts the enumerated devices, not the catalogue's entries, so the two are
  // matched by name.
  for (const VirtualCard& c : catalogue.cards)
    if (c.name == cards[static_cast<size_t>(card)].first) entry = &c;
  if (!entry || mux < 0 || mux >= static_cast<int>(entry->muxes.size())) return std::nullopt;
  const VirtualMux& m = entry->muxes[static_cast<size_t>(mux)];
  // The starting values describe the generic provider with DVB space and terrestrial locator, and
  // each case changes only what differs. Cable swaps just the locator, ATSC keeps the generic
  // provider, and satellite replaces all three.
  const CLSID* providerClass = &CLSID_NetworkProvider;
  const CLSID* spaceClass = &CLSID_DVBTuningSpace;
  const CLSID* locatorClass = &CLSID_DVBTLocator;
  switch (m.system) {
    case DeliverySystem::DvbT: case DeliverySystem::DvbT2: case DeliverySystem::Dtmb:
      providerClass = &CLSID_DVBTNetworkProvider;
      break;
    case DeliverySystem::DvbS: case DeliverySystem::DvbS2:
      providerClass = &CLSID_DVBSNetworkProvider;
      spaceClass = &CLSID_DVBSTuningSpace;
      locatorClass = &CLSID_DVBSLocator;
      break;
    case DeliverySystem::DvbC:
      locatorClass = &CLSID_DVBCLocator;
      break;
    case DeliverySystem::Atsc: case DeliverySystem::AtscQam:
      spaceClass = &CLSID_ATSCTuningSpace;
      locatorClass = &CLSID_ATSCLocator;
      break;
    default:
      return std::nullopt;
  }
  // As tools/tune does: the generic provider names cable by its own network type.
  GUID networkType = m.system == DeliverySystem::DvbC ? CLSID_DVBCNetworkProvider : *providerClass;
  Channel channel;
  channel.file = m.file;
  channel.deviceName = cards[static_cast<size_t>(card)].first;
  // The result is not looked at here; a failed bind shows as a null device in the next test.
  cards[static_cast<size_t>(card)].second->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                       reinterpret_cast<void**>(&channel.device));
  if (!channel.device || FAILED(CoCreateInstance(*providerClass, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_PPV_ARGS(&channel.provider))))
    return std::nullopt;
  ComPtr<ITuningSpace> space;
  if (FAILED(CoCreateInstance(*spaceClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&space)))) return std::nullopt;
  BSTR name = SysAllocString(u"tsplay");
  space->put_UniqueName(name);
  SysFreeString(name);
  space->put__NetworkType(networkType);
  // Only the satellite space answers to this interface. The card's input port goes in as text, so
  // port 2 becomes "2".
  if (auto dvbs = space.As<IDVBSTuningSpace>()) {
    std::u16string range = Utf8ToUtf16(std::to_string(m.port));
    BSTR text = SysAllocString(range.c_str());
    dvbs->put_InputRange(text);
    SysFreeString(text);
  }
  ComPtr<ITuneRequest> request;
  ComPtr<ILocator> locator;
  if (FAILED(space->CreateTuneRequest(&request)) ||
      FAILED(CoCreateInstance(*locatorClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&locator))))
    return std::nullopt;
  locator->put_CarrierFrequency(static_cast<LONG>(m.frequencyKHz));
  // A zero symbol rate or an unset modulation in the catalogue leaves the locator's own value in
  // place.
  if (m.symbolRateKs) locator->put_SymbolRate(static_cast<LONG>(m.symbolRateKs));
  if (m.modulation != BDA_MOD_NOT_SET) locator->put_Modulation(static_cast<ModulationType>(m.modulation));
  // Only the terrestrial locator has a bandwidth; a catalogue entry without one counts as 8 MHz.
  if (auto t = locator.As<IDVBTLocator>()) t->put_Bandwidth(m.bandwidthMHz ? static_cast<LONG>(m.bandwidthMHz) : 8);
  if (auto s = locator.As<IDVBSLocator>())
    s->put_SignalPolarisation(m.polarisation == 'H'   ? BDA_POLARISATION_LINEAR_H
                              : m.polarisation == 'V' ? BDA_POLARISATION_LINEAR_V
                              : m.polarisation == 'L' ? BDA_POLARISATION_CIRCULAR_L
                              : m.polarisation == 'R' ? BDA_POLARISATION_CIRCULAR_R
                                                      : BDA_POLARISATION_NOT_SET);
  if (auto atsc = request.As<IATSCChannelTuneRequest>()) {
    // -1 stands for "not set": the multiplex is described by the locator's frequency, not by a
    // channel number.
    atsc->put_Channel(-1);
    atsc->put_MinorChannel(-1);
  }
  // Put in last, once the locator is complete, so it makes no difference whether the request keeps
  // the object or a copy.
  request->put_Locator(locator.Get());
  channel.request = request;
  return channel;
}

// A radio program: its sound alone, until the stream ends.
int PlayRadio(CFilterGraph* graph, CMpeg2Demultiplexer* demux, const ProgramStreams& streams) {
  // The renderer is given a time base of its own here, as main does for the picture and sound of a
  // TV program.
  auto timeBase = std::make_shared<CStreamTimeBase>();
  ComPtr<IBaseFilter> audio;
  CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&audio));
  if (!audio || !Connect(graph, demux, DemuxAudioPinType(*streams.audioSubtype), streams.audioPid,
                         *streams.audioDecoder, audio.Get(), u"Audio")) {
    std::fprintf(stderr, "tsplay: cannot build the sound chain\n");
    return 1;
  }
  auto* renderer = static_cast<CRendererBase*>(static_cast<CBaseFilter*>(audio.Get()));
  renderer->SetTimeBase(timeBase);
  std::printf("tsplay: playing radio program %u (sound only; Ctrl-C stops it)\n", streams.number);
  // Flushed now because the wait below may last long and the line would otherwise sit in the
  // buffer when stdout is a pipe.
  std::fflush(stdout);
  graph->Run();
  LONG code = 0;
  // Waits in slices of 100 ms; anything but S_OK means the stream has not ended.
  while (graph->WaitForCompletion(100, &code) != S_OK) {
  }
  graph->Stop();
  std::printf("tsplay: %llu sound buffers played\n", static_cast<unsigned long long>(renderer->RenderedCount()));
  // Playing that never got a single sound buffer out counts as a failure, so a script can tell.
  return renderer->RenderedCount() ? 0 : 1;
}

}  // namespace

// The order matters: arguments first, then the tuner, the program tables, the choice of program
// and the class registrations, and only then the sound device, the display and the rest of the
// graph. Thus a wrong request ends with a message before any device or window is opened. After the
// demultiplexer the ways part: time-shift and radio return early, --png takes one picture, and the
// rest plays in a window.
int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  // Must come before the option loop, which has no branch for --verbose and would answer it with
  // the usage text.
  QuietConsole(TakeVerbose(&argc, argv));
  std::string file, png;
  // -1 means not given, since 0 is a valid card and a valid multiplex.
  int card = -1, mux = -1;
  unsigned wantedProgram = 0;
  LONG teletextPage = 0;
  bool captions = false;
  std::string timeshiftFolder;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that needs a value but stands last fails the `i + 1 < argc` test, matches no other
    // branch and ends in Usage.
    if (arg == "--timeshift" && i + 1 < argc) {
      timeshiftFolder = argv[++i];
    } else if (arg == "--quick") {
      quick = true;
    } else if (arg == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (arg == "--captions") {
      captions = true;
    } else if (arg == "--teletext" && i + 1 < argc) {
      // The lower bound of 0x100 keeps 0 free to mean that no teletext was asked for.
      teletextPage = ArgNumber("--teletext", argv[++i], 0x100, 0x8FF, 16);
    } else if (arg == "--card" && i + 1 < argc) {
      card = static_cast<int>(ArgNumber("--card", argv[++i], 0, 99));
    } else if (arg == "--channel" && i + 1 < argc) {
      mux = static_cast<int>(ArgNumber("--channel", argv[++i], 0, 9999));
    } else if (arg == "--program" && i + 1 < argc) {
      // 0 is refused because it stands for no choice in ChooseProgram; the upper bound is that of
      // the 16-bit program number.
      wantedProgram = static_cast<unsigned>(ArgNumber("--program", argv[++i], 1, 0xFFFF, 0));
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      // Only the first bare word is the file; a second one goes to Usage.
      file = arg;
    } else {
      return Usage();
    }
  }
  // --channel alone counts as live too, so that the message below can name the missing --card.
  bool live = card >= 0 || mux >= 0;
  // Exactly one source must be given. With both a file and a card the two sides are true, with
  // neither they are false, and either way they are equal and the usage text follows.
  if (live == !file.empty()) return Usage();
  if (live && card < 0) RefuseArguments("--channel needs --card");
  // Checked early, so a bad output path is refused before any tuning or decoding is done.
  if (!png.empty()) RequireOutputFile(png);
  std::optional<Channel> channel;
  if (live) {
    channel = TuneVirtualChannel(card, mux < 0 ? 0 : mux);
    if (!channel) {
      std::fprintf(stderr, "tsplay: no virtual card %d with a multiplex %d (see tune --list)\n", card, mux < 0 ? 0 : mux);
      return 1;
    }
    // The program tables are read from the file behind the virtual multiplex, not from the running
    // tuner, so from here on live and file playing share the same code.
    file = channel->file;
  } else {
    RequireInputFile(file);
  }
  // A live card is tuned first: its stream runs while the rest starts.
  auto graph = Make<CFilterGraph>();
  ComPtr<IPin> transport;
  if (live) {
    graph->AddFilter(channel->provider.Get(), u"Network Provider");
    graph->AddFilter(channel->device.Get(), channel->deviceName.c_str());
    ComPtr<ITuner> tuner = channel->provider.As<ITuner>();
    if (FAILED(graph->ConnectDirect(PinOf(channel->provider.Get(), PINDIR_OUTPUT).Get(),
                                    PinOf(channel->device.Get(), PINDIR_INPUT).Get(), nullptr)) ||
        !tuner || FAILED(tuner->put_TuneRequest(channel->request.Get()))) {
      std::fprintf(stderr, "tsplay: the virtual card does not tune to that multiplex\n");
      return 1;
    }
    transport = PinOf(channel->device.Get(), PINDIR_OUTPUT);
  }
  // Must live to the end of main, because `chosen` and `streams` point into it.
  const FilePrograms programs = ReadPrograms(file);
  const ProgramStreams* chosen = ChooseProgram(programs, wantedProgram, file, png.empty());
  if (!chosen) return 1;
  const ProgramStreams* streams = chosen;
  // ChooseProgram has made sure that a program without video has sound.
  const bool radio = !streams->videoPid;
  if (radio && !png.empty()) {
    std::fprintf(stderr, "tsplay: program %u is a radio program: there is no picture to write\n", streams->number);
    return 1;
  }
  if (radio && !timeshiftFolder.empty()) {
    std::fprintf(stderr, "tsplay: program %u is a radio program: time-shift here takes a TV program\n", streams->number);
    return 1;
  }
  // The chains below create their filters by class id, so the classes have to be registered before
  // that.
  if (RegisterDecoderFilters() != S_OK || RegisterRendererClasses() != S_OK || RegisterDvbSubtitleFilter() != S_OK ||
      RegisterTeletextFilter() != S_OK) {
    std::fprintf(stderr, "tsplay: cannot register the decoders and renderers\n");
    return 1;
  }
  // Headless time-shift plays its sound at the clock's pace without a device.
  const bool headless = std::getenv("CORVEXA_HEADLESS") && std::string(std::getenv("CORVEXA_HEADLESS")) == "1";
  // Writing a PNG needs no sound, so no output is installed for it.
  auto audioOutput = png.empty() && !(headless && !timeshiftFolder.empty()) ? InstallSdlAudioOutput() : nullptr;
  // Held while playing, so the device stays open; without one the sound is consumed at its pace.
  std::unique_ptr<IAudioStream> soundCheck = audioOutput && streams->audioPid ? OpenAudioStream(48000, 2) : nullptr;
  if (audioOutput && streams->audioPid && !soundCheck) {
    std::fprintf(stderr, "tsplay: no sound device: playing without sound\n");
    audioOutput.reset();
  }
  const bool presented = png.empty() && !radio && StartPresenter();
  // Time-shift runs a script and may go on without a display; plain playing of a TV program may
  // not.
  if (png.empty() && !presented && !radio && timeshiftFolder.empty()) {
    std::fprintf(stderr, "tsplay: no display to show the picture on (try --png)\n");
    return 1;
  }

  auto demux = Make<CMpeg2Demultiplexer>();
  ComPtr<CFilePushSource> source;
  if (!live) {
    source = Make<CFilePushSource>();
    if (source->Load(Utf8ToUtf16(file).c_str()) != S_OK) {
      std::fprintf(stderr, "tsplay: cannot open %s\n", file.c_str());
      return 1;
    }
    graph->AddFilter(source.Get(), u"File Source");
    // From here `transport` is the pin that delivers the whole multiplex, from the file source or
    // from the tuner, and the demultiplexer is connected the same way for both.
    transport = source->GetPin(0);
  }
  graph->AddFilter(demux.Get(), u"MPEG-2 Demultiplexer");
  if (graph->ConnectDirect(transport.Get(), demux->GetPin(0), nullptr) != S_OK) {
    std::fprintf(stderr, "tsplay: the demultiplexer does not take the stream\n");
    return 1;
  }

  if (!timeshiftFolder.empty()) {
    // Radio was refused for time-shift above, so the video subtype is set here.
    TimeshiftStream videoStream{DemuxVideoPinType(*streams->videoSubtype), streams->videoPid};
    TimeshiftStream audioStream;
    // A program without sound leaves `audioStream` as it was made, without a PID of its own.
    if (streams->audioPid) audioStream = {DemuxAudioPinType(*streams->audioSubtype), streams->audioPid};
    int result = RunTimeshift(graph.Get(), demux.Get(), videoStream, audioStream, {timeshiftFolder, quick, presented});
    StopPresenter();
    return result;
  }
  if (radio) return PlayRadio(graph.Get(), demux.Get(), *streams);

  // Picture and sound renderers share this one time base, so that both are timed against the same
  // start.
  auto timeBase = std::make_shared<CStreamTimeBase>();
  ComPtr<IBaseFilter> video, audio;
  CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&video));
  // Subtitles go over the picture as the renderer's second stream, teletext as its third,
  // line-21 captions as its fourth.
  bool teletext = teletextPage && streams->teletextPid;
  if (teletextPage && !streams->teletextPid) std::fprintf(stderr, "tsplay: the program has no teletext\n");
  if (video && (streams->subtitlePid || teletext || captions))
    static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(video.Get()))
        ->SetNumberOfStreams(captions ? 4 : teletext ? 3 : 2);
  if (!video || !Connect(graph.Get(), demux.Get(), DemuxVideoPinType(*streams->videoSubtype), streams->videoPid,
                         *streams->videoDecoder, video.Get(), u"Video")) {
    std::fprintf(stderr, "tsplay: cannot build the video chain\n");
    return 1;
  }
  static_cast<CRendererBase*>(static_cast<CBaseFilter*>(video.Get()))->SetTimeBase(timeBase);
  // Failing to build the sound chain is only reported, unlike the video chain above, and the
  // picture plays on.
  if (streams->audioPid && png.empty()) {
    CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&audio));
    if (audio && Connect(graph.Get(), demux.Get(), DemuxAudioPinType(*streams->audioSubtype), streams->audioPid,
                         *streams->audioDecoder, audio.Get(), u"Audio"))
      static_cast<CRendererBase*>(static_cast<CBaseFilter*>(audio.Get()))->SetTimeBase(timeBase);
    else
      std::fprintf(stderr, "tsplay: playing without sound\n");
  }
  // Overlays are extras: if one cannot be connected, a line says so and the program plays without
  // it.
  if (streams->subtitlePid && !ConnectSubtitles(graph.Get(), demux.Get(), *streams, video.Get()))
    std::fprintf(stderr, "tsplay: showing no subtitles\n");
  if (teletext && !ConnectTeletext(graph.Get(), demux.Get(), streams->teletextPid, teletextPage, video.Get(), 2))
    std::fprintf(stderr, "tsplay: showing no teletext\n");
  if (captions && !ConnectCaptions(graph.Get(), video.Get(), 3))
    std::fprintf(stderr, "tsplay: showing no line-21 captions\n");
  ComPtr<IBasicVideo> basicVideo;
  video->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basicVideo));

  if (!png.empty()) {
    // Paused, the renderer shows the first decoded picture and holds it.
    graph->Pause();
    bool shown = false;
    // Up to 1000 tries with 10 ms between them, so about ten seconds for the first picture to be
    // decoded.
    for (int i = 0; i < 1000 && !shown; ++i) {
      LONG size = 0;
      // With no buffer given, the call only asks for the image's size; its success shows that the
      // renderer holds a picture.
      shown = basicVideo->GetCurrentImage(&size, nullptr) == S_OK;
      if (!shown) Sleep(10);
    }
    // Written before the graph is stopped, while the paused renderer still holds the picture.
    bool written = shown && WritePng(basicVideo.Get(), png);
    graph->Stop();
    if (!shown) {
      std::fprintf(stderr, "tsplay: no picture decoded from program %u of %s\n", streams->number, file.c_str());
      return 1;
    }
    if (!written) {
      std::fprintf(stderr, "tsplay: cannot write the picture to %s\n", png.c_str());
      return 1;
    }
    return 0;
  }

  auto* renderer = static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(video.Get()));
  LONG aspectX = 0, aspectY = 0;
  renderer->PictureAspect(&aspectX, &aspectY);
  // The shape may not be known before the first picture is decoded. 16:9 is a stand-by that the
  // playing loop corrects.
  if (aspectX <= 0 || aspectY <= 0) {
    aspectX = 16;
    aspectY = 9;
  }
  RECT place = PictureRect(aspectX, aspectY);
  LONG width = place.right - place.left, height = place.bottom - place.top;
  HWND window = CreatePlayerWindow(u"tsplay " + Utf8ToUtf16(file), place);
  ComPtr<IVideoWindow> videoWindow;
  video->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&videoWindow));
  // The renderer's video window becomes a child of the player window; without an owner it would
  // stand as a window of its own.
  if (!window || !videoWindow || videoWindow->put_Owner(reinterpret_cast<OAHWND>(window)) != S_OK) {
    std::fprintf(stderr, "tsplay: cannot open the picture's window\n");
    return 1;
  }
  // Keys pressed while the video window has the input are passed on to the player window, where
  // PlayerWindowProc looks for Escape and q.
  videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(window));
  // As a child window it is placed relative to its owner, hence 0, 0 and not the position on the
  // screen.
  videoWindow->SetWindowPosition(0, 0, width, height);
  videoWindow->put_Visible(-1);
  graph->Run();
  const char* report = std::getenv("CORVEXA_STARTUP_REPORT");
  // With the variable unset or empty there is nothing to report, and the measuring part of the
  // loop is skipped from the start.
  bool reported = !report || !*report;
  // The screen's change count taken when the first picture had been drawn; empty until then.
  std::optional<unsigned long long> pictureChange;
  for (bool playing = true; playing;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) playing = false;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    LONG code = 0;
    // A timeout of 0 only asks whether the stream has ended, so the loop keeps answering window
    // messages.
    if (graph->WaitForCompletion(0, &code) == S_OK) playing = false;
    // The window follows the picture's shape once the decoder knows it (and when it changes).
    LONG x = 0, y = 0;
    renderer->PictureAspect(&x, &y);
    if (x > 0 && y > 0 && (x != aspectX || y != aspectY)) {
      aspectX = x;
      aspectY = y;
      place = PictureRect(aspectX, aspectY);
      width = place.right - place.left;
      height = place.bottom - place.top;
      // Both windows have to follow: the player window moves on the screen, and the video window
      // is fitted to it again. The flags keep its place among other windows and do not take the
      // focus.
      SetWindowPos(window, nullptr, place.left, place.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      videoWindow->SetWindowPosition(0, 0, width, height);
    }
    if (!reported) {
      // The first picture is on the screen once a screen holding its drawing is presented.
      if (!pictureChange && renderer->RenderedCount() > 0) pictureChange = ScreenChangeCount();
      // Drawing the picture is not enough; the moment counts once a screen at least as new as that
      // change has been presented.
      if (pictureChange && ScreenChangeShown(*pictureChange)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (FILE* out = std::fopen(report, "w")) {
          // Seconds and nanoseconds are joined into one number: 12 s and 345 ns are written as
          // 12000000345.
          std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
          std::fclose(out);
        }
        reported = true;
        playing = false;
      }
    }
    // While the first picture is being timed the loop turns every millisecond, as its pause adds
    // to the moment reported; afterwards 5 ms will do.
    if (playing) Sleep(reported ? 5 : 1);
  }
  graph->Stop();
  videoWindow->put_Visible(0);
  // The video window is hidden and released from its owner before that owner is destroyed, as it
  // would otherwise go down with it.
  videoWindow->put_Owner(0);
  // After Escape, q or a close request the window is already gone; it still exists when the stream
  // ended by itself or the report was written.
  if (IsWindow(window)) DestroyWindow(window);
  StopPresenter();
  auto* shown = static_cast<CRendererBase*>(static_cast<CBaseFilter*>(video.Get()));
  std::fprintf(stderr, "tsplay: %llu pictures shown, %llu late ones dropped\n",
               static_cast<unsigned long long>(shown->RenderedCount()),
               static_cast<unsigned long long>(shown->DroppedCount()));
  return 0;
}
