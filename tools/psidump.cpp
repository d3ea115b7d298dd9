// psidump FILE.ts: runs a transport stream through the section collector and the section
// parsers and prints the tables found, as records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "graph/psi/psi_parse.h"
#include "outside/psiparser/psi_parser_collector.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"

namespace {

// Printf needs narrow text, so UTF-16 strings from the parsed tables pass through here. The
// returned string is a temporary, and its c_str() lasts only until the end of the printing
// statement.
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// A language code may fill all three characters with no terminator behind it, so the length is
// capped at 3: "eng" yields three characters, while a code with a zero earlier ends there.
std::string Lang(const Language& l) { return std::string(l.data(), strnlen(l.data(), 3)); }

// Reads t as seconds since 1970 and breaks it down as UTC, so the output does not depend on the
// machine's time zone. The "?" stays when gmtime_r cannot represent the value.
std::string Time(LONGLONG t) {
  time_t v = static_cast<time_t>(t);
  struct tm broken;
  char text[32] = "?";
  if (gmtime_r(&v, &broken)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken);
  return text;
}

// Only the first entry of a multi-language list is printed, and only its TextA. An empty list
// gives an empty string, which callers can print without a check.
std::string First(const MultipleStringList& list) { return list.empty() ? std::string() : list.front().TextA; }

// Fetches a section through the filter interface, parses it and gives the handle back.
template <typename Get, typename Release, typename Parse>
bool Fetch(Get get, Release release, Parse parse) {
  // Anything but S_OK, other success codes included, counts as "no such section": nothing is
  // printed and nothing is released. That lets callers probe numbers that may not exist.
  PSISectionHandle h{};
  if (get(&h) != S_OK) return false;
  // Parsing has to come before the release, because Section points to memory held through the
  // handle. Callers print the parsed result afterwards, so that result must not refer back to the
  // section.
  bool ok = parse(h.Section, h.Length);
  release(&h);
  // False means either absent or malformed. Only the malformed case leaves a line in the output,
  // so a gap in a table can be told from a damaged section.
  if (!ok) std::printf("  (malformed section skipped)\n");
  return ok;
}

// Prints one event of a DVB EIT. The optional parts follow the event line, each only when its
// descriptor was present.
void PrintEvent(const EITEvent& e) {
  // The times are in seconds, so their difference is the duration: a half-hour event prints
  // +1800s.
  std::printf("    event %u  %s UTC +%llds  running %u%s\n", e.EventId, Time(e.StartTime).c_str(),
              static_cast<long long>(e.EndTime - e.StartTime), e.RunningStatus, e.FreeCAMode ? "  scrambled" : "");
  for (const ShortEvent& s : e.ShortEvents)
    std::printf("      [%s] %s: %s\n", Lang(s.Lang).c_str(), U8(s.EventName).c_str(), U8(s.Text).c_str());
  for (const ExtendedEvent& x : e.ExtendedEvents) {
    for (const ExtendedEventItem& item : x.Items) std::printf("      %s: %s\n", U8(item.Description).c_str(), U8(item.Item).c_str());
    // A long text is spread over several numbered extended descriptors. The number is printed with
    // each piece because the pieces are not joined here.
    if (!x.Text.empty()) std::printf("      (%u) %s\n", x.DescriptorNumber, U8(x.Text).c_str());
  }
  if (e.HasContent) std::printf("      content %u/%u\n", e.ContentNibbleLevel1, e.ContentNibbleLevel2);
  if (e.HasParentalRating) std::printf("      rating %s %u\n", Lang(e.ParentalCountry).c_str(), e.ParentalRating);
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv,
             "psidump: runs a transport stream through the section collector and the section parsers and\n"
             "prints the PSI/SI and PSIP tables it finds (PAT, PMT, NIT, SDT, EIT, TDT/TOT, MGT, VCT, EIT, ETT,\n"
             "STT, RRT), each as a record.\n"
             "\n"
             "usage: psidump FILE.ts\n");
  if (argc != 2) {
    std::fprintf(stderr, "usage: psidump FILE.ts (psidump --help says more)\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // fstat runs only on a valid descriptor, so errno belongs to whichever of the two calls failed.
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::fprintf(stderr, "psidump: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  // A folder can be opened read-only and would fail only at the first read, so it is turned away
  // here with a clearer message.
  if (S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "psidump: %s is a folder, not a transport stream\n", argv[1]);
    close(fd);
    return 1;
  }
  auto filter = MakeComObject<CPSIParserCollector>();
  // 65536 is no multiple of the 188-byte packet (348 packets leave 112 bytes), and read may return
  // less still. Chunks therefore end inside packets, and the collector has to accept a packet in
  // pieces across calls.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any data arrived; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A summary of what came before the error would pass for the whole file.
      std::fprintf(stderr, "psidump: reading %s failed: %s\n", argv[1], std::strerror(errno));
      close(fd);
      return 1;
    }
    if (n == 0) break;
    filter->Collector().PushPackets(reinterpret_cast<const BYTE*>(buffer.data()), static_cast<size_t>(n));
  }
  close(fd);
  // One parser serves every table, since its counts of malformed sections and dropped descriptors
  // are totals printed in the last line.
  CPSIParse parse;
  // Gathers program numbers from the PAT and service ids from the SDT, which DVB keeps equal. The
  // set drops duplicates, so each service's EIT is looked up once, in ascending order.
  std::set<WORD> services;

  PATInfo pat;
  if (Fetch([&](auto h) { return filter->GetPATSection(0, h); }, [&](auto h) { return filter->ReleasePATSection(h); },
            [&](const BYTE* s, size_t n) { return parse.ParsePAT(s, n, pat); })) {
    std::printf("PAT  transport_stream_id %u  version %u\n", pat.TransportStreamId, pat.VersionNumber);
    for (const PATEntry& p : pat.Programs) std::printf("  program %u  PID 0x%04X\n", p.ProgramNumber, p.PID);
    for (const PATEntry& p : pat.Programs) {
      // Program number 0 in a PAT gives the network PID and has no PMT.
      if (p.ProgramNumber == 0) continue;
      // Added before the PMT is fetched, so a program whose PMT is absent or malformed still has
      // its events listed.
      services.insert(p.ProgramNumber);
      PMTInfo pmt;
      if (!Fetch([&](auto h) { return filter->GetPMTSection(p.PID, p.ProgramNumber, h); },
                 [&](auto h) { return filter->ReleasePMTSection(h); }, [&](const BYTE* s, size_t n) { return parse.ParsePMT(s, n, pmt); }))
        continue;
      std::printf("PMT  program %u  PCR PID 0x%04X  version %u\n", pmt.ProgramNumber, pmt.PCRPID, pmt.VersionNumber);
      for (const CADescriptor& ca : pmt.CADescriptors) std::printf("  CA system 0x%04X  PID 0x%04X\n", ca.CASystemID, ca.CAPID);
      for (const PMTStream& s : pmt.Streams) {
        std::printf("  stream type 0x%02X  PID 0x%04X%s", s.StreamType, s.ElementaryPID, s.AC3 ? "  AC-3" : "");
        for (const LanguageEntry& l : s.Languages) std::printf("  [%s]", Lang(l.Lang).c_str());
        // Teletext magazine 8 is transmitted as 0, hence the substitution. The page number holds
        // two hexadecimal digits: magazine 0 with page 0x88 prints as page 888, magazine 1 with
        // page 0x00 as page 100.
        for (const TeletextEntry& t : s.Teletext) std::printf("  teletext %s type %u page %u%02X", Lang(t.Lang).c_str(), t.TeletextType, t.MagazineNumber ? t.MagazineNumber : 8, t.PageNumber);
        for (const SubtitlingEntry& t : s.Subtitling) std::printf("  subtitles %s page %u", Lang(t.Lang).c_str(), t.CompositionPageId);
        std::printf("\n");
      }
    }
  }

  // A section number is one byte, so all 256 are tried. Those not collected pass silently.
  for (int section = 0; section < 256; ++section) {
    NITInfo nit;
    if (!Fetch([&](auto h) { return filter->GetNITSection(0, section, h); }, [&](auto h) { return filter->ReleaseNITSection(h); },
               [&](const BYTE* s, size_t n) { return parse.ParseNIT(s, n, nit); }))
      continue;
    std::printf("NIT  network %u \"%s\"  section %u\n", nit.NetworkId, U8(nit.NetworkName).c_str(), nit.SectionNumber);
    for (const NITStream& ts : nit.TransportStreams) {
      std::printf("  transport stream %u  original network %u\n", ts.TransportStreamId, ts.OriginalNetworkId);
      for (const LogicalChannelEntry& lc : ts.LogicalChannels)
        std::printf("    service %u  channel %u%s\n", lc.ServiceId, lc.LogicalChannelNumber, lc.VisibleServiceFlag ? "" : "  hidden");
    }
  }

  // Starts at zero so that the loop below does nothing if the call leaves the count unset. The
  // VCT, ATSC EIT and RRT counts follow the same pattern.
  LONG sdtCount = 0;
  filter->GetSDTSectionCount(0, &sdtCount);
  for (LONG i = 0; i < sdtCount; ++i) {
    SDTInfo sdt;
    if (!Fetch([&](auto h) { return filter->GetSDTSection(0, i, h); }, [&](auto h) { return filter->ReleaseSDTSection(h); },
               [&](const BYTE* s, size_t n) { return parse.ParseSDT(s, n, sdt); }))
      continue;
    std::printf("SDT  transport_stream_id %u  original network %u  section %u\n", sdt.TransportStreamId, sdt.OriginalNetworkId, sdt.SectionNumber);
    for (const SDTService& s : sdt.Services) {
      // Services listed in an SDT but not in the PAT get their events looked up too.
      services.insert(s.ServiceId);
      std::printf("  service %u  type %u  \"%s\" / \"%s\"%s\n", s.ServiceId, s.ServiceType, U8(s.ProviderName).c_str(),
                  U8(s.ServiceName).c_str(), s.FreeCAMode ? "  scrambled" : "");
    }
  }

  for (WORD service : services) {
    // DVB uses table 0x4E for present and following events of this transport stream, 0x4F for
    // those of other streams, which is skipped, and 0x50 to 0x5F for this stream's schedule.
    for (int table = 0x4E; table <= 0x5F; ++table) {
      if (table == 0x4F) continue;
      // Present/following has just section 0 for the current event and 1 for the next. A schedule
      // table can use all 256, so one service takes 2 + 16 * 256 = 4098 lookups.
      for (int section = 0; section < (table == 0x4E ? 2 : 256); ++section) {
        EITInfo eit;
        if (!Fetch([&](auto h) { return filter->GetEITSection(static_cast<BYTE>(table), static_cast<BYTE>(section), service, h); },
                   [&](auto h) { return filter->ReleaseEITSection(h); }, [&](const BYTE* s, size_t n) { return parse.ParseDVBEIT(s, n, eit); }))
          continue;
        std::printf("EIT  table 0x%02X  service %u  section %u  version %u\n", eit.TableId, eit.ServiceId, eit.SectionNumber, eit.VersionNumber);
        for (const EITEvent& e : eit.Events) PrintEvent(e);
      }
    }
  }

  MGTInfo mgt;
  // The result is kept because the MGT is needed again after the VCT: it tells which ATSC event
  // tables exist. Without it, neither those nor any ETT are looked up.
  bool haveMgt = Fetch([&](auto h) { return filter->GetMGTSection(h); }, [&](auto h) { return filter->ReleaseMGTSection(h); },
                       [&](const BYTE* s, size_t n) { return parse.ParseMGT(s, n, mgt); });
  if (haveMgt) {
    std::printf("MGT  version %u\n", mgt.VersionNumber);
    for (const MGTTable& t : mgt.Tables)
      std::printf("  table_type 0x%04X  PID 0x%04X  version %u  %u bytes\n", t.TableType, t.TableTypePID, t.TableTypeVersionNumber, t.NumberBytes);
  }
  // Channels are copied out of each VCT, which lives for one pass of the loop, because their ETTs
  // are printed only after the event tables.
  std::vector<VCTChannel> channels;
  LONG vctCount = 0;
  filter->GetVCTSectionCount(&vctCount);
  for (LONG i = 0; i < vctCount; ++i) {
    VCTInfo vct;
    if (!Fetch([&](auto h) { return filter->GetVCTSection(i, h); }, [&](auto h) { return filter->ReleaseVCTSection(h); },
               [&](const BYTE* s, size_t n) { return parse.ParseVCT(s, n, vct); }))
      continue;
    std::printf("VCT  table 0x%02X  version %u\n", vct.TableId, vct.VersionNumber);
    for (const VCTChannel& c : vct.Channels) {
      std::printf("  %u.%u  \"%s\" \"%s\"  program %u  source %u  service type %u%s\n", c.MajorChannelNumber, c.MinorChannelNumber,
                  c.ShortNameA.c_str(), First(c.ExtendedName).c_str(), c.ProgramNumber, c.SourceId, c.ServiceType,
                  c.AccessControlled ? "  scrambled" : "");
      channels.push_back(c);
    }
  }
  if (haveMgt) {
    for (const MGTTable& t : mgt.Tables) {
      // In an MGT, types 0x0100 to 0x017F are EIT-0 to EIT-127. Subtracting 0x0100 gives the
      // number printed below, so 0x0103 shows as EIT-3.
      if (t.TableType < 0x0100 || t.TableType > 0x017F) continue;
      LONG count = 0;
      filter->GetATSCEITSectionCount(t.TableType, &count);
      for (LONG i = 0; i < count; ++i) {
        ATSCEITInfo eit;
        if (!Fetch([&](auto h) { return filter->GetATSCEITSection(t.TableType, i, 0, h); },
                   [&](auto h) { return filter->ReleaseATSCEITSection(h); }, [&](const BYTE* s, size_t n) { return parse.ParseATSCEIT(s, n, eit); }))
          continue;
        std::printf("EIT-%u  source %u  section %u  version %u\n", t.TableType - 0x0100, eit.SourceId, eit.SectionNumber, eit.VersionNumber);
        for (const ATSCEITEvent& e : eit.Events) {
          // Labelled GPS because no leap second correction is applied here; the GPS-UTC offset is
          // printed with the STT.
          std::printf("    event %u  %s (GPS) +%us  \"%s\"%s\n", e.EventId, Time(e.StartTime).c_str(), e.LengthInSeconds,
                      First(e.Title).c_str(), e.AC3 ? "  AC-3" : "");
          ETTInfo ett;
          // An event's ETM id has the source id in the upper 16 bits, the event id from bit 2 up
          // and binary 10 in the lowest two bits. Source 3 with event 5 gives 0x00030016. The cast
          // before the shift keeps large source ids out of the sign bit of an int.
          DWORD etmId = (DWORD(eit.SourceId) << 16) | (DWORD(e.EventId) << 2) | 2;
          if (Fetch([&](auto h) { return filter->GetETTSection(etmId, h); }, [&](auto h) { return filter->ReleaseETTSection(h); },
                    [&](const BYTE* s, size_t n) { return parse.ParseETT(s, n, ett); }))
            std::printf("      ETT: %s\n", First(ett.ExtendedTextMessage).c_str());
        }
      }
    }
    for (const VCTChannel& c : channels) {
      ETTInfo ett;
      // A channel's ETM id has zeros in its lower 16 bits, so source 3 gives 0x00030000 and cannot
      // match an event's id.
      if (Fetch([&](auto h) { return filter->GetETTSection(DWORD(c.SourceId) << 16, h); }, [&](auto h) { return filter->ReleaseETTSection(h); },
                [&](const BYTE* s, size_t n) { return parse.ParseETT(s, n, ett); }))
        std::printf("ETT  channel source %u: %s\n", c.SourceId, First(ett.ExtendedTextMessage).c_str());
    }
  }
  PSISectionHandle stt{};
  STTInfo sttInfo;
  if (filter->GetSTTSection(&stt) == S_OK && parse.ParseSTT(stt.Section, stt.Length, sttInfo))
    std::printf("STT  %s (as event times)  GPS-UTC offset %us  daylight saving %u (day %u, hour %u)\n", Time(sttInfo.Time).c_str(),
                sttInfo.GPSUTCOffset, sttInfo.DSStatus, sttInfo.DSDayOfMonth, sttInfo.DSHour);
  LONG rrtCount = 0;
  filter->GetRRTSectionCount(&rrtCount);
  for (LONG i = 0; i < rrtCount; ++i) {
    RRTInfo rrt;
    if (!Fetch([&](auto h) { return filter->GetRRTSection(i, h); }, [&](auto h) { return filter->ReleaseRRTSection(h); },
               [&](const BYTE* s, size_t n) { return parse.ParseRRT(s, n, rrt); }))
      continue;
    std::printf("RRT  region %u \"%s\"  version %u\n", rrt.RatingRegion, First(rrt.RegionName).c_str(), rrt.VersionNumber);
    // Each dimension takes one line, its abbreviated rating values following the colon in table
    // order.
    for (const RRTDimension& d : rrt.Dimensions) {
      std::printf("  dimension \"%s\"%s:", First(d.Name).c_str(), d.GraduatedScale ? " (graduated)" : "");
      for (const RRTValue& v : d.Values) std::printf(" %s", First(v.AbbrevRatingValueText).c_str());
      std::printf("\n");
    }
  }
  // Two malformed counts are shown: the collector's own, and in brackets the parser's. This line
  // is printed even when no table was found, and the exit status is then still 0.
  SectionCollectorStats stats = filter->Collector().Stats();
  std::printf("sections kept %u  CRC errors %u  malformed %u (parser %u)  descriptors dropped %u  discontinuities %u\n",
              stats.Sections, stats.CrcErrors, stats.Malformed, parse.MalformedSections(), parse.DroppedDescriptors(),
              stats.Discontinuities);
  return 0;
}
