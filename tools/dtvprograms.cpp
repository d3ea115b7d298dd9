// dtvprograms FILE.ts --type dvbt|dvbs|atsc [--scan] [--map N [--out DIR]]
//
// Plays a transport-stream file through the file source, the MPEG-2 demultiplexer and the PSI
// parser filter, builds the program list as the digital graph does and prints it as the graph
// logs it. With --map it maps program N (its service id / program number) on the
// demultiplexer's video, H.264, audio, AAC, teletext and subtitle pins as a tune does, plays
// the file again and reports what each mapped pin delivered (with --out, into DIR/<pin>.es).
// --scan tunes in scan mode (ONID = TSID = SID = 9), so the DVB list takes the NIT's fields.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/psi/program_control.h"
#include "graph/psi/program_records.h"
#include "interfaces/subtitle_interfaces.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cfilewriter.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

// The demultiplexer's H.264 output type, as the digital graph creates its "H264" pin.
DEFINE_GUID(kDemuxH264Subtype, 0x8D2D71CB, 0x243F, 0x45E3, 0xB2, 0xD8, 0x5F, 0xD7, 0x96, 0x7E, 0xC0, 0x9B);

namespace {

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

// One demultiplexer output with its sink. Main sets either counter or writer, never both, and file
// has a value only with a writer. The GUID pointers refer to constants that outlive the table.
struct OutputPin {
  DemuxPin kind;
  const char16_t* name;
  const GUID* major;
  const GUID* subtype;
  ComPtr<IPin> pin;
  ComPtr<CNullRenderer> counter;
  ComPtr<CFileWriter> writer;
  std::string file;
  // The PID now mapped on this pin, or 0 for none. MapPinPid maintains it, and main reports only
  // pins where it is set.
  LONG pid = 0;
};

// The tool's graph as the program parts see it. The file is read twice: once for the tables,
// once through the mapped pins; mapping happens between, on a graph it reports as running so
// the mapping reads the PMT as on a live tune.
class ToolHost : public IDtvProgramHost {
 public:
  LONG networkType = 2;
  DVBTProgramInfoWEx dvbt{};
  DVBSProgramInfoWEx dvbs{};
  ATSCProgramInfoWEx2 atsc{};
  ComPtr<IPSIParserFilter> psi;
  // Borrowed from main, which sets it before any mapping; MapPinPid dereferences it without a
  // test.
  std::vector<OutputPin>* pins = nullptr;

  void Log(int, const char* line) override {
    // The length is tested first because an empty line has no last character to look at. A line
    // that already ends in a newline gets no second one, and an empty one prints as a blank line.
    const size_t n = std::strlen(line);
    std::fputs(line, stdout);
    if (n == 0 || line[n - 1] != '\n') std::fputc('\n', stdout);
  }
  ComPtr<IPSIParserFilter> PsiParser() override { return psi; }
  LONG NetworkType() override { return networkType; }
  DVBTProgramInfoWEx CurrentDVBT() override { return dvbt; }
  DVBSProgramInfoWEx CurrentDVBS() override { return dvbs; }
  ATSCProgramInfoWEx2 CurrentATSC() override { return atsc; }
  bool ParseTimerRunning() override { return false; }
  void KillParseTimer() override {}
  GraphState GetGraphState() override { return GraphState::Running; }
  // These three report success without touching the graph. Main alone starts and stops it, through
  // PlayToEnd, so a mapping can ask for a state change and carry on.
  HRESULT StopGraph() override { return S_OK; }
  HRESULT PauseGraph() override { return S_OK; }
  HRESULT RunGraph() override { return S_OK; }
  // Applies the PID to every pin that matches the kind, and replaces what the pin carried. A PID
  // of 0 or less only unmaps. The result is E_FAIL if no pin matched or none offered a PID map;
  // otherwise it is that of the last pin handled.
  HRESULT MapPinPid(DemuxPin kind, LONG pid) override {
    HRESULT result = E_FAIL;
    for (OutputPin& p : *pins) {
      // The Any kinds select by major type: AnyVideo reaches both the Video and the H264 pin,
      // AnyAudio both Audio and AAC.
      const bool anyVideo = kind == DemuxPin::AnyVideo && *p.major == MEDIATYPE_Video;
      const bool anyAudio = kind == DemuxPin::AnyAudio && *p.major == MEDIATYPE_Audio;
      if (p.kind != kind && !anyVideo && !anyAudio) continue;
      ComPtr<IMPEG2PIDMap> map;
      if (FAILED(p.pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)))) continue;
      // A demultiplexer pin can carry several PIDs at once, so the old one has to go first or both
      // streams would arrive mixed. Moving from 256 to 257 unmaps 256, sets pid to 0, maps 257 and
      // then records it.
      if (p.pid) {
        ULONG old = static_cast<ULONG>(p.pid);
        map->UnmapPID(1, &old);
        p.pid = 0;
      }
      // Covers the case of a plain unmap, which counts as success.
      result = S_OK;
      if (pid > 0) {
        ULONG value = static_cast<ULONG>(pid);
        result = map->MapPID(1, &value, MEDIA_ELEMENTARY_STREAM);
        // Recorded only when the mapping took, so a pin that refused its PID is left out of the
        // final report.
        if (SUCCEEDED(result)) p.pid = pid;
      }
    }
    return result;
  }
  bool GetTimeShiftEnable(BYTE*) override { return false; }
  HRESULT SetTimeShiftEnable(BOOL) override { return E_FAIL; }
  std::u16string TimeShiftBufferName() override { return {}; }
  HRESULT SetTimeShiftBufferFile(const std::u16string&, LONG) override { return E_FAIL; }
  void StartRateTimer() override {}
  // The tool decodes nothing; the requested switch is printed and reported as done.
  HRESULT SwitchVideoDec(BOOL h264) override {
    std::printf("(video decoder: %s)\n", h264 ? "H.264" : "MPEG-2");
    return S_OK;
  }
  HRESULT SwitchAudioDec(BOOL aac) override {
    std::printf("(audio decoder: %s)\n", aac ? "AAC" : "MPEG");
    return S_OK;
  }
  void SetMHEGProgram(LONG, LONG) override {}
  void RefreshSubtitles() override {}
  void ResetTeletext() override {}
  bool RestartRequested() override { return false; }
  UINT StartTimer(UINT) override { return 0; }
  void KillTimer(UINT) override {}
  HRESULT SetModulationType(LONG) override { return E_NOTIMPL; }
  HRESULT GetModulationType(LONG*) override { return E_NOTIMPL; }
  // Only the region is carried over; no rating texts are rendered, as the tool prints region
  // numbers alone.
  void RenderRatingBlock(const RatingRawBlock& raw, RatingTextBlock& text) override {
    text.RatingRegion = raw.RatingRegion;
  }
  IUnknown* DeviceFilter() override { return nullptr; }
  BYTE* DeviceTextArea() override { return nullptr; }
};

constexpr char kHelp[] =
    "dtvprograms: the digital program list of a multiplex as the digital graph builds and logs it; with\n"
    "--map, one program mapped on the demultiplexer's pins as a tune does, its audio tracks and what each\n"
    "pin delivered.\n"
    "\n"
    "usage: dtvprograms FILE.ts --type dvbt|dvbs|atsc [--scan] [--map N [--out DIR]]\n"
    "  --type     the network: dvbt, dvbs or atsc\n"
    "  --scan     tune in scan mode, so the DVB list takes the NIT's fields\n"
    "  --map N    map program N (service id / program number) and play the file again\n"
    "  --out DIR  keep each mapped pin's bytes in DIR/<pin>.es\n"
    "  --verbose  also show the graph library's trace and the libraries' messages\n";

int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

// Runs the graph once and leaves it stopped, ready for another run. The wait is limited to 120000
// ms, two minutes. True means that the end of the stream was reached; an abort or a timeout leaves
// some other code and gives false.
bool PlayToEnd(CFilterGraph& graph) {
  if (FAILED(graph.Run())) return false;
  LONG code = 0;
  graph.WaitForCompletion(120000, &code);
  graph.Stop();
  return code == EC_COMPLETE;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  // Takes argc by address so that it can remove --verbose from the arguments; the loop below would
  // refuse that option.
  QuietConsole(TakeVerbose(&argc, argv));
  std::string path, type, outDir;
  // Empty means that no --map was given, which decides whether branches are built and whether a
  // second play follows.
  std::optional<long> mapProgram;
  bool scan = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--type" && i + 1 < argc) {
      type = argv[++i];
    } else if (arg == "--map" && i + 1 < argc) {
      char* end = nullptr;
      mapProgram = std::strtol(argv[++i], &end, 0);
      // Rejects trailing characters and anything outside 1 to 65535. Program 0 is excluded because
      // a PAT uses that number for the network information PID.
      if (!end || *end || *mapProgram < 1 || *mapProgram > 0xFFFF) return Usage();
    } else if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg == "--scan") {
      scan = true;
    } else if (path.empty() && arg.rfind("--", 0) != 0) {
      path = arg;
    } else {
      return Usage();
    }
  }
  ToolHost host;
  // A missing --type leaves the string empty and ends in the same Usage as an unknown one.
  if (type == "dvbt")
    host.networkType = 2;
  else if (type == "dvbs")
    host.networkType = 3;
  else if (type == "atsc")
    host.networkType = 1;
  else
    return Usage();
  if (path.empty()) return Usage();
  // The filters take UTF-16 names, so the path is converted once here; a name that can't be
  // converted is refused with the same status as a bad command line.
  const std::optional<std::u16string> widePath = PathFromNative(path);
  if (!widePath) {
    std::fprintf(stderr, "dtvprograms: the file name \"%s\" is not UTF-8 or holds a backslash; refused\n",
                 PrintableName(path).c_str());
    return 2;
  }
  RequireInputFile(path);
  if (scan) host.dvbt.ONID = host.dvbt.TSID = host.dvbt.SID = 9;

  auto graph = Make<CFilterGraph>();
  auto source = Make<CFilePushSource>();
  auto demux = Make<CMpeg2Demultiplexer>();
  auto parser = Make<CPSIParserFilter>();
  // The source gets its file before it is connected to anything.
  if (FAILED(source->Load(widePath->c_str()))) {
    std::fprintf(stderr, "dtvprograms: cannot open %s\n", PrintableName(path).c_str());
    return 1;
  }
  // Filters have to be in the graph before ConnectDirect can join their pins.
  graph->AddFilter(source.Get(), u"File Source");
  graph->AddFilter(demux.Get(), u"MPEG-2 Demultiplexer");
  graph->AddFilter(parser.Get(), u"Corvexa PSI Parser Filter");
  CMediaType sections(&MEDIATYPE_MPEG2_SECTIONS);
  sections.SetSubtype(&MEDIASUBTYPE_MPEG2DATA);
  std::u16string psiName = u"PSI";
  ComPtr<IPin> psiPin;
  // The order is fixed: the section pin is created on the demultiplexer before it can be
  // connected, and the || chain stops at the first failure, so psiPin is used only if it was
  // created.
  if (FAILED(graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr)) ||
      FAILED(demux->CreateOutputPin(&sections, psiName.data(), &psiPin)) ||
      FAILED(graph->ConnectDirect(psiPin.Get(), parser->GetPin(0), nullptr))) {
    std::fprintf(stderr, "dtvprograms: cannot build the source, demultiplexer and PSI parser chain\n");
    return 1;
  }
  // The host keeps this reference and hands it out through PsiParser, which is how the program
  // lists reach the collected tables.
  parser->QueryInterface(IID_IPSIParserFilter, reinterpret_cast<void**>(&host.psi));

  // Each name serves three times: as the demultiplexer's pin name, as the sink filter's name and,
  // with --out, as the file name. The empty braces leave pin, counter, writer and file unset, and
  // pid starts at 0.
  std::vector<OutputPin> pins = {
      {DemuxPin::Mpeg2Video, u"Video", &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, {}, {}, {}, {}},
      {DemuxPin::H264Video, u"H264", &MEDIATYPE_Video, &kDemuxH264Subtype, {}, {}, {}, {}},
      {DemuxPin::Mpeg2Audio, u"Audio", &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO, {}, {}, {}, {}},
      {DemuxPin::AacAudio, u"AAC", &MEDIATYPE_Audio, &MEDIASUBTYPE_RAW_AAC1, {}, {}, {}, {}},
      {DemuxPin::Teletext, u"Teletext", &MEDIATYPE_Stream, &GUID_NULL, {}, {}, {}, {}},
      {DemuxPin::Subtitle, u"Subtitle", &MEDIATYPE_Stream, &MEDIASUBTYPE_DVB_SUBTITLES, {}, {}, {}, {}},
  };
  host.pins = &pins;
  // The branches are built before the first play, while the graph is stopped. They have no PID
  // yet, so that first pass delivers nothing to them.
  if (mapProgram) {
    for (OutputPin& p : pins) {
      CMediaType mt(p.major);
      mt.SetSubtype(p.subtype);
      // A local copy, because CreateOutputPin takes a writable string.
      std::u16string name = p.name;
      // Not owned here: it points into p.writer or p.counter, which keep the filter alive.
      IBaseFilter* sink;
      if (!outDir.empty()) {
        p.writer = Make<CFileWriter>();
        // With --out /tmp/a the H.264 pin writes to /tmp/a/H264.es.
        p.file = outDir + "/" + Utf16ToUtf8(name) + ".es";
        const std::optional<std::u16string> wide = PathFromNative(p.file);
        // The overwrite mode is set before the name, so an existing file is replaced and not
        // appended to.
        if (!wide || FAILED(p.writer->SetMode(AM_FILE_OVERWRITE)) || FAILED(p.writer->SetFileName(wide->c_str(), nullptr))) {
          std::fprintf(stderr, "dtvprograms: cannot write %s\n", PrintableName(p.file).c_str());
          return 1;
        }
        sink = p.writer.Get();
      } else {
        p.counter = Make<CNullRenderer>();
        sink = p.counter.Get();
      }
      CBasePin* input = p.writer ? p.writer->GetPin(0) : p.counter->GetPin(0);
      if (FAILED(demux->CreateOutputPin(&mt, name.data(), &p.pin)) || FAILED(graph->AddFilter(sink, name.c_str())) ||
          FAILED(graph->ConnectDirect(p.pin.Get(), input, nullptr))) {
        std::fprintf(stderr, "dtvprograms: cannot build the %s branch\n", Utf16ToUtf8(name).c_str());
        return 1;
      }
    }
  }

  // The first pass only gathers tables. ParseDTVProgram has nothing to read until it has finished.
  if (!PlayToEnd(*graph)) {
    std::fprintf(stderr, "dtvprograms: %s did not play to its end\n", PrintableName(path).c_str());
    return 1;
  }
  ToolHost& h = host;
  CDtvPrograms programs(h);
  programs.lists.ParseDTVProgram();
  // All three lists are tested, so a file of another network or one without tables ends here
  // whatever the --type.
  if (programs.lists.DVBT().empty() && programs.lists.DVBS().empty() && programs.lists.ATSC().empty()) {
    std::fprintf(stderr, "dtvprograms: no programs found in %s as %s (is it a transport stream of that network?)\n",
                 PrintableName(path).c_str(), type.c_str());
    return 1;
  }
  // What the log leaves out: the names and, for ATSC, channel numbers and rating regions.
  for (const auto& r : programs.lists.DVBT())
    std::printf("Service %d: network \"%s\", provider \"%s\", name \"%s\", type %d, video type %d, audio type %d\n",
                r.SID, Utf16ToUtf8(TextFieldView(r.NetworkName, 260)).c_str(),
                Utf16ToUtf8(TextFieldView(r.ProviderName, 260)).c_str(),
                Utf16ToUtf8(TextFieldView(r.ServiceName, 260)).c_str(), r.ServiceType, r.VideoType, r.AudioType);
  for (const auto& r : programs.lists.DVBS())
    std::printf("Service %d: network \"%s\", provider \"%s\", name \"%s\", type %d, CA system %d\n", r.SID,
                Utf16ToUtf8(TextFieldView(r.NetworkName, 260)).c_str(),
                Utf16ToUtf8(TextFieldView(r.ProviderName, 260)).c_str(),
                Utf16ToUtf8(TextFieldView(r.ServiceName, 260)).c_str(), r.ServiceType, r.CASystemID);
  for (const auto& r : programs.lists.ATSC()) {
    std::printf("Program %d: channel %d-%d, short name \"%s\", long name \"%s\", rating regions", r.ProgramNumber,
                r.MajorChannel, r.MinorChannel, Utf16ToUtf8(TextFieldView(r.ShortName, 15)).c_str(),
                Utf16ToUtf8(TextFieldView(r.LongName, 260)).c_str());
    // Slots whose region is below 1 are unused and left out.
    for (const RatingRawBlock& b : r.Ratings)
      if (b.RatingRegion >= 1) std::printf(" %d", b.RatingRegion);
    std::printf("\n");
  }
  if (!mapProgram) return 0;

  LONG pmtPid = 0, video = 0, audio = 0;
  bool found = false;
  // The commas join all four assignments into one statement under the if. The loops don't stop at
  // a match, so if a number occurred twice the last record would win.
  for (const auto& r : programs.lists.DVBT())
    if (r.SID == *mapProgram) found = true, pmtPid = r.PMTPID, video = r.VideoPID, audio = r.AudioPID;
  for (const auto& r : programs.lists.DVBS())
    if (r.SID == *mapProgram) found = true, pmtPid = r.PMTPID, video = r.VideoPID, audio = r.AudioPID;
  for (const auto& r : programs.lists.ATSC())
    if (r.ProgramNumber == *mapProgram) found = true, pmtPid = r.PMTPID, video = r.VideoPID, audio = r.AudioPID;
  if (!found) {
    std::fprintf(stderr, "dtvprograms: program %ld is not in the list\n", *mapProgram);
    return 1;
  }
  // Done between the two plays: the tables are known by now, and the PIDs have to be on the pins
  // before the file runs again.
  programs.mapping.SetDemuxProgram(pmtPid, static_cast<LONG>(*mapProgram), video, audio);
  // Stays 0 if the count can't be had, which also empties the stepping loop at the end.
  LONG count = 0;
  if (programs.mapping.GetAudioCount(&count) == S_OK) {
    for (LONG i = 0; i < count; ++i) {
      LONG pid = 0, ac3 = 0;
      // Four zeroed bytes hold a three-letter code and keep it terminated for the printf.
      BYTE language[4] = {};
      programs.mapping.GetAudioPID(i, &pid, &ac3, language);
      std::printf("Audio track %d: PID %d%s \"%s\"\n", i, pid, ac3 ? " AC-3" : "", reinterpret_cast<char*>(language));
    }
  }
  // The second pass sends the file through the pins mapped above.
  if (!PlayToEnd(*graph)) {
    std::fprintf(stderr, "dtvprograms: %s did not play to its end the second time\n", PrintableName(path).c_str());
    return 1;
  }
  for (const OutputPin& p : pins) {
    if (!p.pid) continue;
    unsigned long long bytes = 0;
    // Nothing was mapped during the first pass, so this counts the second one alone.
    if (p.counter) bytes = p.counter->ByteCount();
    if (p.writer) {
      // A writer's total is taken from the size of the finished file; the graph is already stopped
      // here. If the file can't be opened, the count stays 0.
      if (std::FILE* f = std::fopen(p.file.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes = static_cast<unsigned long long>(std::ftell(f));
        std::fclose(f);
      }
    }
    std::printf("Pin %-8s PID %d: %llu bytes%s%s\n", Utf16ToUtf8(p.name).c_str(), p.pid, bytes,
                p.writer ? " -> " : "", p.writer ? p.file.c_str() : "");
  }
  // The audio tracks stepped through as the host's "next audio" key does.
  for (LONG i = 0; i < count; ++i) {
    LONG pid = 0, index = -1;
    programs.mapping.SetNextAudio();
    programs.mapping.GetAudioPID(&pid);
    programs.mapping.GetAudioCurrentIndex(&index);
    std::printf("Next audio: PID %d (track %d)\n", pid, index);
  }
  return 0;
}
