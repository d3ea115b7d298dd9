// The PSI parser as a filter in a media graph: an ffmpeg-made transport stream played by the
// push-file source, either through the demultiplexer's section output or straight into the
// filter. What the filter hands out is checked against ffprobe's reading of the file, against
// a collector fed the file directly, and parsed with the graph's own section parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graph/psi/psi_parse.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "platform/mpegts/crc32.h"
#include "platform/com/combase.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// The static makes the directory once, so the tests of this process share it and the file names
// written there must differ.
const fs::path& Home() {
  static const fs::path home = MakeProcessHome("psifilter");
  return home;
}

// Collects standard output only and drops the exit status. A command that cannot be started gives
// the same empty string as one that prints nothing, so callers judge success by what they find
// afterwards.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A file that cannot be opened reads as an empty vector, with no error of its own.
Bytes ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is handed to a reader.
fs::path WriteFile(const std::string& name, const Bytes& bytes) {
  fs::path path = Home() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// One service made by ffmpeg with chosen identifiers; the program as ffprobe reads it back.
struct MadeStream {
  fs::path path;
  // Set once the service, PMT, video and audio identifiers have all been read as non-zero. Tests
  // assert it first and print `error` when it is false.
  bool ok = false;
  std::string error;
  WORD transportStreamId = 0x0042, originalNetworkId = 0x2001;
  std::string provider = "Corvexa Test", name = "News 24";
  // From ffprobe.
  WORD serviceId = 0, pmtPid = 0, pcrPid = 0, videoPid = 0, audioPid = 0;
};

// The lambda runs on the first call, so ffmpeg and ffprobe run once per process. A failure is kept
// as well: later callers get the same object with `ok` false and the reason in `error`.
const MadeStream& FfmpegStream() {
  static const MadeStream made = [] {
    MadeStream m;
    m.path = Home() / "one-service.ts";
    std::ostringstream command;
    // The WORD identifiers are streamed in decimal, so 0x0042 becomes 66 on the command line.
    // Provider and service name stand in single quotes because they hold spaces. The final 2>&1
    // sends ffmpeg's messages into the captured output, where the error text below takes them
    // from.
    command << "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=1:size=160x120:rate=25 "
            << "-f lavfi -i sine=frequency=440:duration=1 -c:v mpeg2video -c:a mp2 -mpegts_service_id 0x1234 "
            << "-mpegts_transport_stream_id " << m.transportStreamId << " -mpegts_original_network_id "
            << m.originalNetworkId << " -mpegts_pmt_start_pid 0x0300 -mpegts_start_pid 0x0310 "
            << "-metadata service_provider='" << m.provider << "' -metadata service_name='" << m.name
            << "' -f mpegts '" << m.path.string() << "' 2>&1";
    std::string log = RunCapture(command.str());
    if (!fs::exists(m.path)) {
      m.error = "ffmpeg failed: " + log;
      return m;
    }
    // The flat format prints one key=value per line, for instance
    // programs.program.0.program_id=4660 for service 0x1234.
    std::istringstream probe(RunCapture(
        "ffprobe -v error -show_entries program=program_id,pmt_pid,pcr_pid:program_stream=id,codec_type -of flat '" +
        m.path.string() + "'"));
    // Carries a stream's codec_type over to its id line. This relies on codec_type being printed
    // before id within a stream; the other way round, an id would be filed under the previous
    // stream's codec.
    std::string codec;
    for (std::string line; std::getline(probe, line);) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      // Strings come quoted: "0x310" with its quotes has 7 characters, and the 5 from position 1
      // leave 0x310.
      if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
      // Base 0 accepts both decimal 4660 and prefixed 0x310. It is a lambda so that the conversion
      // runs for matching keys alone; std::stoul would throw on a value such as video.
      auto number = [&] { return static_cast<WORD>(std::stoul(value, nullptr, 0)); };
      if (key == "programs.program.0.program_id") m.serviceId = number();
      if (key == "programs.program.0.pmt_pid") m.pmtPid = number();
      if (key == "programs.program.0.pcr_pid") m.pcrPid = number();
      if (key.ends_with(".codec_type")) codec = value;
      if (key.ends_with(".id") && codec == "video") m.videoPid = number();
      if (key.ends_with(".id") && codec == "audio") m.audioPid = number();
    }
    m.ok = m.serviceId && m.pmtPid && m.videoPid && m.audioPid;
    if (!m.ok) m.error = "ffprobe did not read the program back";
    return m;
  }();
  return made;
}

template <class T>
ComPtr<T> MakeObject() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

// Source -> [demultiplexer "PSI" pin ->] PSI parser filter.
class PsiGraph {
 public:
  // gtest's ASSERT macros return from the function and cannot be used in a constructor, so a
  // failed step is recorded with EXPECT and the building goes on.
  PsiGraph(const fs::path& file, bool throughDemux) {
    graph_ = MakeObject<CFilterGraph>();
    source_ = MakeObject<CFilePushSource>();
    psi_ = MakeObject<CPSIParserFilter>();
    EXPECT_EQ(S_OK, source_->Load(Utf8ToUtf16(file.string()).c_str()));
    EXPECT_EQ(S_OK, graph_->AddFilter(source_.Get(), u"Source"));
    EXPECT_EQ(S_OK, graph_->AddFilter(psi_.Get(), u"Corvexa PSI Parser Filter"));
    if (!throughDemux) {
      EXPECT_EQ(S_OK, graph_->ConnectDirect(source_->GetPin(0), psi_->GetPin(0), nullptr));
    } else {
      demux_ = MakeObject<CMpeg2Demultiplexer>();
      EXPECT_EQ(S_OK, graph_->AddFilter(demux_.Get(), u"Demux"));
      EXPECT_EQ(S_OK, graph_->ConnectDirect(source_->GetPin(0), demux_->GetPin(0), nullptr));
      // The pin's media type must be one the filter's input accepts: MPEG-2 sections with the
      // MPEG2DATA subtype, the first case in the input type test.
      CMediaType mt(&MEDIATYPE_MPEG2_SECTIONS);
      mt.SetSubtype(&MEDIASUBTYPE_MPEG2DATA);
      // CreateOutputPin takes a pointer to non-const characters, so the name needs a writable
      // buffer and not a literal.
      std::u16string name = u"PSI";
      EXPECT_EQ(S_OK, demux_->CreateOutputPin(&mt, name.data(), &psiPin_));
      EXPECT_EQ(S_OK, graph_->ConnectDirect(psiPin_.Get(), psi_->GetPin(0), nullptr));
    }
    EXPECT_EQ(S_OK, psi_->QueryInterface(IID_IPSIParserFilter2, reinterpret_cast<void**>(&parser_)));
  }
  // Covers a test that left RunToEnd early with the graph still running: streaming is stopped
  // here, before the members below let go of the filters.
  ~PsiGraph() { graph_->Stop(); }

  // Plays the file through once and stops; what the filter collected is read after that. It can be
  // called again on the same graph. A failed ASSERT leaves only this function, so the calling test
  // carries on.
  void RunToEnd() {
    ASSERT_EQ(S_OK, graph_->Run());
    LONG code = 0;
    // The wait is bounded to 30000 ms, so a stream that never reports its end fails the test
    // instead of hanging it.
    ASSERT_EQ(S_OK, graph_->WaitForCompletion(30000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    ASSERT_EQ(S_OK, graph_->Stop());
  }

  // The PID map of the demultiplexer's pin, as the demultiplexer holds it.
  std::map<ULONG, MEDIA_SAMPLE_CONTENT> DemuxPidMap() {
    // The result is a copy taken at the moment of the call, so tests ask again after each step
    // that may change the mapping.
    std::map<ULONG, MEDIA_SAMPLE_CONTENT> out;
    ComPtr<IMPEG2PIDMap> map;
    if (FAILED(psiPin_->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)))) return out;
    ComPtr<IEnumPIDMap> e;
    if (FAILED(map->EnumPIDMap(&e))) return out;
    PID_MAP item{};
    ULONG got = 0;
    while (e->Next(1, &item, &got) == S_OK && got == 1) out[item.ulPID] = item.MediaSampleContent;
    return out;
  }

  // Members are destroyed in reverse order, so the graph's reference goes last, after those to the
  // interface, pin and filters below.
  ComPtr<CFilterGraph> graph_;
  ComPtr<CFilePushSource> source_;
  ComPtr<CMpeg2Demultiplexer> demux_;
  // Stays null when the source feeds the filter directly, so DemuxPidMap may be called only on a
  // graph built with throughDemux.
  ComPtr<IPin> psiPin_;
  ComPtr<CPSIParserFilter> psi_;
  ComPtr<IPSIParserFilter2> parser_;
};

// A handed-out section copied, and the handle given back.
template <class Get, class Release>
Bytes Take(Get get, Release release) {
  PSISectionHandle handle{};
  // An empty result stands for a table that is not there, and the reset test relies on that.
  // Nothing was handed out in this case, so nothing is released.
  if (get(&handle) != S_OK || !handle.Section) return {};
  // The copy has to come before the release, after which handle.Section must no longer be read.
  Bytes copy(handle.Section, handle.Section + handle.Length);
  EXPECT_EQ(S_OK, release(&handle));
  return copy;
}

Bytes PatOf(IPSIParserFilter* f) {
  return Take([&](PSISectionHandle* h) { return f->GetPATSection(0, h); },
              [&](PSISectionHandle* h) { return f->ReleasePATSection(h); });
}
// The PMT is looked up by PID and program number together, as several programs may share one PMT
// PID.
Bytes PmtOf(IPSIParserFilter* f, WORD pid, WORD program) {
  return Take([&](PSISectionHandle* h) { return f->GetPMTSection(pid, program, h); },
              [&](PSISectionHandle* h) { return f->ReleasePMTSection(h); });
}
// The leading 0 selects the set that ExpectTablesOfTheFile compares with the collector's sections
// of table id 0x42.
Bytes SdtOf(IPSIParserFilter* f, LONG index) {
  return Take([&](PSISectionHandle* h) { return f->GetSDTSection(0, index, h); },
              [&](PSISectionHandle* h) { return f->ReleaseSDTSection(h); });
}

// Checks the filter's PAT, PMT and SDT against the file, parsed by the graph's parser.
void ExpectTablesOfTheFile(IPSIParserFilter* f, const MadeStream& ts) {
  CPSIParse parse;
  Bytes pat = PatOf(f);
  PATInfo patInfo;
  ASSERT_TRUE(parse.ParsePAT(pat.data(), pat.size(), patInfo));
  EXPECT_EQ(ts.transportStreamId, patInfo.TransportStreamId);
  // An ASSERT and not an EXPECT, because the next lines index element 0; the stream and service
  // counts below are guarded the same way.
  ASSERT_EQ(1u, patInfo.Programs.size());
  EXPECT_EQ(ts.serviceId, patInfo.Programs[0].ProgramNumber);
  EXPECT_EQ(ts.pmtPid, patInfo.Programs[0].PID);

  // PID and program number come from ffprobe, so finding the section at all already shows that the
  // filter filed it under the right key.
  Bytes pmt = PmtOf(f, ts.pmtPid, ts.serviceId);
  PMTInfo pmtInfo;
  ASSERT_TRUE(parse.ParsePMT(pmt.data(), pmt.size(), pmtInfo));
  EXPECT_EQ(ts.serviceId, pmtInfo.ProgramNumber);
  EXPECT_EQ(ts.pcrPid, pmtInfo.PCRPID);
  // The video input comes first on the ffmpeg command line, so the video stream is expected at
  // index 0 and the audio at index 1.
  ASSERT_EQ(2u, pmtInfo.Streams.size());
  EXPECT_EQ(ts.videoPid, pmtInfo.Streams[0].ElementaryPID);
  EXPECT_EQ(0x02, pmtInfo.Streams[0].StreamType);  // MPEG-2 video
  EXPECT_EQ(ts.audioPid, pmtInfo.Streams[1].ElementaryPID);

  LONG count = 0;
  ASSERT_EQ(S_OK, f->GetSDTSectionCount(0, &count));
  ASSERT_EQ(1, count);
  Bytes sdt = SdtOf(f, 0);
  SDTInfo sdtInfo;
  ASSERT_TRUE(parse.ParseSDT(sdt.data(), sdt.size(), sdtInfo));
  EXPECT_EQ(ts.transportStreamId, sdtInfo.TransportStreamId);
  EXPECT_EQ(ts.originalNetworkId, sdtInfo.OriginalNetworkId);
  ASSERT_EQ(1u, sdtInfo.Services.size());
  EXPECT_EQ(ts.serviceId, sdtInfo.Services[0].ServiceId);
  EXPECT_EQ(Utf8ToUtf16(ts.provider), sdtInfo.Services[0].ProviderName);
  EXPECT_EQ(Utf8ToUtf16(ts.name), sdtInfo.Services[0].ServiceName);

  // Byte for byte what a collector fed the file itself keeps.
  SectionCollector direct;
  // This second path uses no graph at all: the whole file goes to a collector in one call. A
  // section lost, cut or altered on its way through source, demultiplexer or filter would show as
  // a difference below.
  Bytes file = ReadFile(ts.path);
  direct.PushPackets(file.data(), file.size());
  // Checked before the comparisons, which dereference these pointers. Table id 0x42 is the SDT of
  // the stream itself.
  ASSERT_TRUE(direct.PAT() && direct.PMT(ts.pmtPid, ts.serviceId) && direct.SDTs(0x42).size() == 1);
  EXPECT_EQ(*direct.PAT(), pat);
  EXPECT_EQ(*direct.PMT(ts.pmtPid, ts.serviceId), pmt);
  EXPECT_EQ(*direct.SDTs(0x42)[0], sdt);
}

// ---- hand-made ATSC stream ----

Bytes Section(BYTE tableId, WORD extension, Bytes payload) {
  // The length field counts what follows it: 5 more header bytes, the payload and 4 CRC bytes. The
  // event-less EIT has a payload of 2, so length is 11 and the whole section 3 + 11 = 14 bytes.
  size_t length = 5 + payload.size() + 4;
  // The 12-bit length is split over two bytes, its upper four bits sharing a byte with flags set
  // to 1. 0xC1 means version 0, currently valid; the two zeros say section 0 with 0 as the last.
  Bytes s{tableId, static_cast<BYTE>(0xF0 | (length >> 8)), static_cast<BYTE>(length),
          static_cast<BYTE>(extension >> 8), static_cast<BYTE>(extension), 0xC1, 0, 0};
  s.insert(s.end(), payload.begin(), payload.end());
  // Computed before the CRC bytes are appended, over everything from the table id on, then written
  // most significant byte first.
  DWORD crc = Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<BYTE>(crc >> shift));
  return s;
}

// One section in packets of its PID, the first with a zero pointer_field.
void AppendPackets(Bytes& out, WORD pid, const Bytes& section, std::map<WORD, BYTE>& counters, BYTE scrambling = 0) {
  size_t done = 0;
  bool first = true;
  while (done < section.size()) {
    // 0x40 marks the packet in which a section starts, and 0x10 says that payload follows without
    // an adaptation field. The counter is kept per PID across calls, so the MGT and STT on their
    // shared PID form one unbroken count. The byte wraps at 256, a multiple of 16, so its low four
    // bits run on without a jump.
    Bytes p{0x47, static_cast<BYTE>((first ? 0x40 : 0) | (pid >> 8)), static_cast<BYTE>(pid),
            static_cast<BYTE>((scrambling << 6) | 0x10 | (counters[pid]++ & 0x0F))};
    if (first) p.push_back(0);
    // The first packet has 5 bytes of header and pointer, leaving room for 183 section bytes;
    // later ones have 4, leaving 184. A 200-byte section would therefore go out as 183 + 17.
    size_t take = std::min(section.size() - done, 188 - p.size());
    p.insert(p.end(), section.begin() + static_cast<long>(done), section.begin() + static_cast<long>(done + take));
    done += take;
    // Fills the packet to 188 bytes. A table id of 0xFF means stuffing, so a reader does not take
    // the rest for another section. The next section starts in a new packet.
    p.resize(188, 0xFF);
    out.insert(out.end(), p.begin(), p.end());
    first = false;
  }
}

constexpr WORD kEit0Pid = 0x1D00, kEtt0Pid = 0x1E00, kSourceId = 5;
// 5 << 16 is 0x00050000 and 7 << 2 is 0x1C; with the low bits 2, which mark an event's text, the
// result is 0x0005001E.
constexpr DWORD kEtmId = (DWORD(kSourceId) << 16) | (7 << 2) | 2;  // source 5, event 7

Bytes AtscStream() {
  // One 11-byte MGT entry: table type, PID under three set bits, version 0, a four-byte size of 0
  // and an empty descriptor list. Type 0x0100 on PID 0x1D00 starts 01 00 FD 00.
  auto entry = [](WORD type, WORD pid) {
    return Bytes{static_cast<BYTE>(type >> 8), static_cast<BYTE>(type), static_cast<BYTE>(0xE0 | (pid >> 8)),
                 static_cast<BYTE>(pid), 0xE0, 0, 0, 0, 0, 0xF0, 0};
  };
  // The 2 must equal the number of entries appended below, since a parser uses it to find where
  // they end.
  Bytes mgtPayload{0x00, 0x00, 0x02};  // protocol_version, tables_defined
  for (const Bytes& e : {entry(0x0100, kEit0Pid), entry(0x0200, kEtt0Pid)})
    mgtPayload.insert(mgtPayload.end(), e.begin(), e.end());
  mgtPayload.insert(mgtPayload.end(), {0xF0, 0x00});
  Bytes mgt = Section(0xC7, 0, mgtPayload);
  Bytes eit = Section(0xCB, kSourceId, {0x00, 0x00});  // no events
  // The ETM id is written high byte first, after the protocol version. GetETTSection finds the
  // section by this id.
  Bytes ett = Section(0xCC, 0, {0x00, static_cast<BYTE>(kEtmId >> 24), static_cast<BYTE>(kEtmId >> 16),
                                static_cast<BYTE>(kEtmId >> 8), static_cast<BYTE>(kEtmId), 0x00});
  Bytes stt = Section(0xCD, 0, {0x00, 0x4B, 0x00, 0x00, 0x00, 18, 0x00, 0x00});
  Bytes out;
  std::map<WORD, BYTE> counters;
  // The MGT leads each round because it is what announces the EIT and ETT PIDs. With three rounds,
  // a guide section that passes before its PID is mapped comes again. The counters live outside
  // the loop so that continuity holds between rounds.
  for (int repeat = 0; repeat < 3; ++repeat) {
    AppendPackets(out, SectionCollector::kPsipBasePid, mgt, counters);
    AppendPackets(out, SectionCollector::kPsipBasePid, stt, counters);
    AppendPackets(out, kEit0Pid, eit, counters);
    AppendPackets(out, kEtt0Pid, ett, counters);
  }
  return out;
}

// The ffmpeg file with the audio PID's packets marked scrambled.
fs::path ScrambledAudioCopy(const MadeStream& ts) {
  Bytes data = ReadFile(ts.path);
  // Steps by whole packets from the file's start; an incomplete one at the end is left alone.
  for (size_t i = 0; i + 188 <= data.size(); i += 188) {
    WORD pid = static_cast<WORD>(((data[i + 1] & 0x1F) << 8) | data[i + 2]);
    // Replaces the top two bits with binary 10 and keeps the rest, so 0x1A becomes 0x9A. The
    // payload is untouched and other PIDs keep their headers, which leaves the tables readable.
    if (pid == ts.audioPid) data[i + 3] = static_cast<BYTE>((data[i + 3] & 0x3F) | 0x80);
  }
  return WriteFile("scrambled-audio.ts", data);
}

}  // namespace

TEST(PsiParserFilter, IsCreatedByItsClassIdWithOneIdentity) {
  CoInitialize(nullptr);
  ASSERT_EQ(S_OK, RegisterPsiParserFilter());
  EXPECT_EQ(S_OK, RegisterPsiParserFilter());  // once per process
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CorvexaPSIParserFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter)));
  CLSID clsid{};
  ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
  EXPECT_EQ(CLSID_CorvexaPSIParserFilter, clsid);

  ComPtr<IPSIParserFilter> one;
  ComPtr<IPSIParserFilter2> two;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IPSIParserFilter, reinterpret_cast<void**>(&one)));
  ASSERT_EQ(S_OK, one->QueryInterface(IID_IPSIParserFilter2, reinterpret_cast<void**>(&two)));
  // COM promises one pointer per object for IUnknown only, so identity is compared through it,
  // starting from three different interfaces.
  ComPtr<IUnknown> a, b, c;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)));
  ASSERT_EQ(S_OK, one->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)));
  ASSERT_EQ(S_OK, two->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&c)));
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(a.Get(), c.Get());
  ComPtr<IBaseFilter> back;
  EXPECT_EQ(S_OK, two->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&back)));
  EXPECT_EQ(filter.Get(), back.Get());

  // Nothing collected yet: every table is "not there yet".
  PSISectionHandle handle{};
  EXPECT_EQ(E_FAIL, one->GetPATSection(0, &handle));
  // Starts at -1 so that a 0 afterwards must have been written by the call.
  LONG count = -1;
  EXPECT_EQ(S_OK, two->GetRRTSectionCount(&count));
  EXPECT_EQ(0, count);
}

TEST(PsiParserFilter, InputTakesSectionsOrATransportStreamOnly) {
  auto psi = MakeObject<CPSIParserFilter>();
  CBasePin* pin = psi->GetPin(0);
  ASSERT_NE(nullptr, pin);
  EXPECT_EQ(nullptr, psi->GetPin(1));
  struct Case {
    const GUID* major;
    const GUID* sub;
    bool taken;
  } cases[] = {
      {&MEDIATYPE_MPEG2_SECTIONS, &MEDIASUBTYPE_MPEG2DATA, true},
      {&MEDIATYPE_MPEG2_SECTIONS, &GUID_NULL, true},
      {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT, true},
      {&MEDIATYPE_Stream, &GUID_NULL, false},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, false},
      {&MEDIATYPE_MPEG2_SECTIONS, &MEDIASUBTYPE_MPEG2_TRANSPORT, false},
  };
  // Compared with S_OK itself, because a success code such as S_FALSE would also pass a SUCCEEDED
  // test. A missing subtype is accepted for sections but not for a plain stream.
  for (const Case& c : cases) {
    CMediaType mt(c.major);
    mt.SetSubtype(c.sub);
    EXPECT_EQ(c.taken, pin->CheckMediaType(&mt) == S_OK);
  }
}

TEST(PsiParserFilter, DemultiplexerSectionsGiveTheTablesOfTheFile) {
  const MadeStream& ts = FfmpegStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  PsiGraph g(ts.path, true);
  // Connected: the fixed table PIDs are mapped as sections.
  auto mapped = g.DemuxPidMap();
  // Indexing adds a missing PID with a zero value, which is not MEDIA_MPEG2_PSI, so an unmapped
  // one fails here. The size check that follows rules out PIDs beyond these five.
  for (ULONG pid : {0x00u, 0x10u, 0x11u, 0x12u, 0x1FFBu}) EXPECT_EQ(MEDIA_MPEG2_PSI, mapped[pid]) << pid;
  EXPECT_EQ(5u, mapped.size());

  g.RunToEnd();
  ExpectTablesOfTheFile(g.parser_.Get(), ts);
  // The PAT led the filter to the PMT's PID.
  mapped = g.DemuxPidMap();
  EXPECT_EQ(MEDIA_MPEG2_PSI, mapped[ts.pmtPid]);
  // The five fixed PIDs and the PMT's. The filter's own record must then match the demultiplexer's
  // entry for entry.
  EXPECT_EQ(6u, mapped.size());
  EXPECT_EQ(g.psi_->MappedPids(), mapped);
  EXPECT_EQ(0u, g.psi_->Collector().Stats().CrcErrors);
}

TEST(PsiParserFilter, TransportStreamInputGivesTheTablesOfTheFile) {
  const MadeStream& ts = FfmpegStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  PsiGraph g(ts.path, false);
  g.RunToEnd();
  ExpectTablesOfTheFile(g.parser_.Get(), ts);
  // Whole packets arrive on this input whatever their PID, so there is no demultiplexer pin to map
  // PIDs on.
  EXPECT_TRUE(g.psi_->MappedPids().empty());
}

TEST(PsiParserFilter, ResetDropsTheTablesAndTheFollowedPids) {
  const MadeStream& ts = FfmpegStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  PsiGraph g(ts.path, true);
  g.RunToEnd();
  // Makes sure there was something to drop; otherwise the empty results after the reset would
  // prove nothing.
  ASSERT_FALSE(PatOf(g.parser_.Get()).empty());
  ASSERT_EQ(S_OK, g.parser_->ResetSections());
  EXPECT_TRUE(PatOf(g.parser_.Get()).empty());
  EXPECT_TRUE(PmtOf(g.parser_.Get(), ts.pmtPid, ts.serviceId).empty());
  auto mapped = g.DemuxPidMap();
  // The reset gives back the PMT PID learnt from the PAT but keeps the five fixed PIDs. Without
  // PID 0 no later PAT could arrive to lead to the PMT again.
  EXPECT_EQ(5u, mapped.size());
  EXPECT_EQ(0u, mapped.count(ts.pmtPid));
  EXPECT_EQ(g.psi_->MappedPids(), mapped);

  // Played again, the tables and the PMT PID come back.
  g.RunToEnd();
  ExpectTablesOfTheFile(g.parser_.Get(), ts);
  EXPECT_EQ(MEDIA_MPEG2_PSI, g.DemuxPidMap()[ts.pmtPid]);
}

TEST(PsiParserFilter, ScrambleCheckSeesScrambledPacketsOnEitherInput) {
  const MadeStream& ts = FfmpegStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  fs::path scrambled = ScrambledAudioCopy(ts);
  for (bool throughDemux : {true, false}) {
    SCOPED_TRACE(throughDemux ? "demultiplexer sections" : "transport stream");
    PsiGraph g(scrambled, throughDemux);
    WORD audio = ts.audioPid, video = ts.videoPid;
    // The two calls add up: the second does not replace the first, as both PIDs are expected in
    // the map and both states are read after the run.
    ASSERT_EQ(S_OK, g.parser_->StartScrambleCheck(1, &audio));
    ASSERT_EQ(S_OK, g.parser_->StartScrambleCheck(1, &video));
    if (throughDemux) {
      // Packet headers tell scrambling: the watched PIDs come as whole packets.
      auto mapped = g.DemuxPidMap();
      EXPECT_EQ(MEDIA_TRANSPORT_PACKET, mapped[audio]);
      EXPECT_EQ(MEDIA_TRANSPORT_PACKET, mapped[video]);
    }
    g.RunToEnd();
    BOOL flag = FALSE;
    ASSERT_EQ(S_OK, g.parser_->GetScrambleState(audio, &flag));
    EXPECT_TRUE(flag);
    // The flag still holds TRUE from the audio PID, so the FALSE expected next has to be written
    // by this call.
    ASSERT_EQ(S_OK, g.parser_->GetScrambleState(video, &flag));
    EXPECT_FALSE(flag);
    // The tables are clear and still collected.
    ExpectTablesOfTheFile(g.parser_.Get(), ts);

    ASSERT_EQ(S_OK, g.parser_->StopScrambleCheck());
    // Asking about a PID that is no longer watched still succeeds and reports FALSE.
    ASSERT_EQ(S_OK, g.parser_->GetScrambleState(audio, &flag));
    EXPECT_FALSE(flag);
    if (throughDemux) {
      auto mapped = g.DemuxPidMap();
      EXPECT_EQ(0u, mapped.count(audio));
      EXPECT_EQ(0u, mapped.count(video));
      // Ending the check takes away the watched PIDs alone; the PMT mapping learnt from the PAT
      // stays.
      EXPECT_EQ(MEDIA_MPEG2_PSI, mapped[ts.pmtPid]);
    }
  }
}

TEST(PsiParserFilter, AtscGuideTablesFollowTheMgtOnEitherInput) {
  fs::path file = WriteFile("atsc.ts", AtscStream());
  for (bool throughDemux : {true, false}) {
    SCOPED_TRACE(throughDemux ? "demultiplexer sections" : "transport stream");
    PsiGraph g(file, throughDemux);
    g.RunToEnd();
    IPSIParserFilter2* f = g.parser_.Get();
    CPSIParse parse;

    Bytes mgt = Take([&](PSISectionHandle* h) { return f->GetMGTSection(h); },
                     [&](PSISectionHandle* h) { return f->ReleaseMGTSection(h); });
    MGTInfo mgtInfo;
    ASSERT_TRUE(parse.ParseMGT(mgt.data(), mgt.size(), mgtInfo));

    LONG count = 0;
    // 0x0100 is the table type the MGT gives for PID 0x1D00. The section itself does not carry it,
    // so a count of 1 shows that the filter joined the PID to its MGT entry.
    ASSERT_EQ(S_OK, f->GetATSCEITSectionCount(0x0100, &count));
    EXPECT_EQ(1, count);
    Bytes eit = Take([&](PSISectionHandle* h) { return f->GetATSCEITSection(0x0100, 0, kSourceId, h); },
                     [&](PSISectionHandle* h) { return f->ReleaseATSCEITSection(h); });
    ATSCEITInfo eitInfo;
    ASSERT_TRUE(parse.ParseATSCEIT(eit.data(), eit.size(), eitInfo));

    Bytes ett = Take([&](PSISectionHandle* h) { return f->GetETTSection(kEtmId, h); },
                     [&](PSISectionHandle* h) { return f->ReleaseETTSection(h); });
    ETTInfo ettInfo;
    ASSERT_TRUE(parse.ParseETT(ett.data(), ett.size(), ettInfo));

    PSISectionHandle stt{};
    ASSERT_EQ(S_OK, f->GetSTTSection(&stt));
    STTInfo sttInfo;
    EXPECT_TRUE(parse.ParseSTT(stt.Section, stt.Length, sttInfo));

    if (throughDemux) {
      // Which EIT-n or ETT-n a section belongs to shows only in its PID, which comes with each
      // section: the guide PIDs are mapped as sections like the rest.
      auto mapped = g.DemuxPidMap();
      EXPECT_EQ(MEDIA_MPEG2_PSI, mapped[kEit0Pid]);
      EXPECT_EQ(MEDIA_MPEG2_PSI, mapped[kEtt0Pid]);
    }
  }
}

TEST(PsiParserFilter, DisconnectingLeavesTheDemultiplexerPinUnmapped) {
  const MadeStream& ts = FfmpegStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  PsiGraph g(ts.path, true);
  g.RunToEnd();
  ASSERT_FALSE(g.DemuxPidMap().empty());
  // Disconnect acts on one pin, so both ends of the connection are taken apart in turn. psiPin_
  // keeps its reference, which lets the test still read the pin's map.
  ASSERT_EQ(S_OK, g.graph_->Disconnect(g.psiPin_.Get()));
  ASSERT_EQ(S_OK, g.graph_->Disconnect(g.psi_->GetPin(0)));
  EXPECT_TRUE(g.DemuxPidMap().empty());
  EXPECT_TRUE(g.psi_->MappedPids().empty());
  // What was collected stays until a reset.
  EXPECT_FALSE(PatOf(g.parser_.Get()).empty());
}
