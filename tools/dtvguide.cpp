// dtvguide FILE.ts --type dvbt|atsc [--scan ID]: runs a transport stream through the section
// collector and prints each service's guide as the count and index getters deliver it (DVB:
// WEx and WEx2; ATSC: WEx with ratings rendered through the rating tables), or the callback
// codes of a scan of one service (DVB service_id or ATSC program number).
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

#include "graph/psi/guide/dtv_guide.h"
#include "outside/psiparser/psi_parser_collector.h"
#include "platform/com/combase.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"

namespace {

// The capacity has to be passed because a pointer carries none; the template below supplies it for
// real arrays.
std::string U8(const WCHAR* field, size_t units) { return Utf16ToUtf8(TextFieldView(field, units)); }
// N is deduced from the array's type, so the length handed on cannot disagree with the field's
// declaration. It binds to true arrays only; a pointer has to use the two-argument form.
template <size_t N>
std::string U8(const WCHAR (&field)[N]) {
  return U8(field, N);
}

// Reads at most three characters, so a code that fills its field without a terminator is still
// bounded: "eng" gives "eng", while "en" followed by a NUL gives "en".
std::string Code(const char* field) { return std::string(field, strnlen(field, 3)); }

std::string Time(LONG t) {
  // Going through uint32_t keeps times past January 2038 positive. A stored -1 becomes 4294967295
  // and prints as 2106-02-07 06:28:15 instead of a moment before 1970.
  time_t v = static_cast<time_t>(static_cast<uint32_t>(t));
  struct tm broken;
  // The "?" survives if gmtime_r fails. A formatted time takes 19 characters and its terminator,
  // well inside the buffer.
  char text[32] = "?";
  if (gmtime_r(&v, &broken)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken);
  return text;
}

// Only 0 and 1 are told apart; every other value prints as schedule.
const char* Kind(LONG kind) { return kind == 0 ? "present" : kind == 1 ? "following" : "schedule"; }

// A running graph with signal over one stream's sections; the program lists come from its
// PAT (DVB) or VCT (ATSC).
class FileHost : public IDtvGuideHost {
 public:
  FileHost(LONG type, ComPtr<CPSIParserCollector> collector) : type_(type), collector_(std::move(collector)) {}
  LONG NetworkType() override { return type_; }
  // The reference that QueryInterface adds passes to the caller, who has to release it under COM's
  // rules.
  IUnknown* PSIParserFilter() override {
    IUnknown* u = nullptr;
    collector_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u));
    return u;
  }
  bool SignalPresent() override { return true; }
  LONG GraphState() override { return 2; }
  std::vector<DVBTProgramInfoWEx> DVBTPrograms() override { return dvbt; }
  std::vector<DVBSProgramInfoWEx> DVBSPrograms() override { return {}; }
  std::vector<ATSCProgramInfoWEx2> ATSCPrograms() override { return atsc; }
  // The first program found stands in for the tuned one. An empty list yields a zeroed record,
  // because front() on an empty vector is undefined.
  DVBTProgramInfoWEx CurrentDVBTProgram() override { return dvbt.empty() ? DVBTProgramInfoWEx{} : dvbt.front(); }
  DVBSProgramInfoWEx CurrentDVBSProgram() override { return {}; }
  ATSCProgramInfoWEx2 CurrentATSCProgram() override { return atsc.empty() ? ATSCProgramInfoWEx2{} : atsc.front(); }
  bool PSIParseTimerRunning() override { return false; }
  void RebuildProgramLists() override {}
  LONG SubProgramStreamCount() override { return 0; }
  bool SubProgramNumber(LONG, LONG*) override { return false; }
  UINT StartRRTTimer(UINT) override { return 0; }
  std::u16string RRTStoragePath() override { return {}; }
  void PostToWindow(HWND, UINT, WPARAM, LPARAM) override {}

  // Public so that FindPrograms can fill them; the getters above return copies, so later changes
  // don't reach a list already handed out.
  std::vector<DVBTProgramInfoWEx> dvbt;
  std::vector<ATSCProgramInfoWEx2> atsc;

 private:
  LONG type_;
  ComPtr<CPSIParserCollector> collector_;
};

// Appends to the list that matches the network type and reports no error: when a table is absent
// or doesn't parse, the list simply stays empty.
void FindPrograms(CPSIParserCollector& filter, FileHost& host) {
  CPSIParse parse;
  if (host.NetworkType() == 1) {
    VCTInfo vct;
    if (FetchFirstVCT(&filter, parse, vct)) {
      for (const auto& c : vct.Channels) {
        // Value-initialised, so every field that the channel table doesn't set here reads as zero.
        ATSCProgramInfoWEx2 p{};
        p.ProgramNumber = c.ProgramNumber;
        p.MajorChannel = c.MajorChannelNumber;
        p.MinorChannel = c.MinorChannelNumber;
        host.atsc.push_back(p);
      }
    }
    return;
  }
  PSISectionHandle h{};
  if (filter.GetPATSection(0, &h) != S_OK) return;
  PATInfo pat;
  bool ok = parse.ParsePAT(h.Section, h.Length, pat);
  // Released before the parse result is looked at, so success and failure both give the section
  // back exactly once.
  filter.ReleasePATSection(&h);
  if (!ok) return;
  for (const auto& p : pat.Programs) {
    // In a PAT, program number 0 points to the network information PID and is not a service.
    if (p.ProgramNumber == 0) continue;
    DVBTProgramInfoWEx info{};
    info.SID = p.ProgramNumber;
    host.dvbt.push_back(info);
  }
}

void PrintDvb(CDTVGuide& guide) {
  LONG count = 0;
  if (guide.GetEPGServiceCountWEx(&count) != S_OK) {
    std::printf("no guide\n");
    return;
  }
  LONG count2 = 0;
  guide.GetEPGServiceCountWEx2(&count2);
  std::printf("%ld guide records\n", static_cast<long>(count));
  // No 16-bit service id equals -1, so the first record always prints a heading. A new heading
  // follows each change of id: records of services 5, 5, 7 print two headings.
  LONG service = -1;
  for (LONG i = 0; i < count; ++i) {
    DVBEPGServiceWEx r;
    DVBEPGServiceWEx2 r2;
    // Both getters are asked for the same index, because the line below mixes their fields: event
    // id and version come from r2, the rest from r.
    guide.GetEPGServiceWEx(i, &r);
    guide.GetEPGServiceWEx2(i, &r2);
    if (r.ServiceID != service) {
      service = r.ServiceID;
      std::printf("service %ld\n", static_cast<long>(service));
    }
    std::printf("  [%ld] %-9s event %ld v%ld  %s UTC +%lds  [%s] %s: %s\n", static_cast<long>(i), Kind(r.EventKind),
                static_cast<long>(r2.EventID), static_cast<long>(r2.Version), Time(r.StartTime).c_str(),
                static_cast<long>(r.EndTime - r.StartTime), Code(r.Language).c_str(), U8(r.EventName).c_str(),
                U8(r.ShortText).c_str());
    if (r.ExtendedText[0]) std::printf("      %s\n", U8(r.ExtendedText).c_str());
    if (r.ContentLevel1 || r.ContentLevel2) {
      std::printf("      content %ld/%ld\n", static_cast<long>(r.ContentLevel1), static_cast<long>(r.ContentLevel2));
    }
    if (r.RatingCountry[0]) std::printf("      rating %s %ld\n", Code(r.RatingCountry).c_str(), static_cast<long>(r.Rating));
    for (LONG t = 0; t < r2.TextCount; ++t) {
      const DVBEPGEventText& text = r2.Texts[t];
      std::printf("      text [%s] %s: %s%s%s\n", Code(text.Language).c_str(), U8(text.EventName).c_str(),
                  U8(text.ShortText).c_str(), text.ExtendedText[0] ? " / " : "", U8(text.ExtendedText).c_str());
    }
    // The text array belongs to the caller and comes anew with each record, so it is freed inside
    // the loop, after the last read through the reference above.
    CoTaskMemFree(r2.Texts);
  }
}

void PrintAtsc(CDTVGuide& guide) {
  // Comes before any record is fetched, since the rating texts are rendered through the rating
  // tables.
  guide.LoadRRT();
  LONG count = 0;
  if (guide.GetAtscEPGServiceCountWEx(&count) != S_OK) {
    std::printf("no guide\n");
    return;
  }
  std::printf("%ld guide records\n", static_cast<long>(count));
  LONG program = -1;
  for (LONG i = 0; i < count; ++i) {
    ATSCEPGServiceWEx r;
    guide.GetAtscEPGServiceWEx(i, &r);
    if (r.ProgramNumber != program) {
      program = r.ProgramNumber;
      std::printf("program %ld\n", static_cast<long>(program));
    }
    std::printf("  [%ld] %s +%lds  %s\n", static_cast<long>(i), Time(r.StartTime).c_str(),
                static_cast<long>(r.EndTime - r.StartTime), U8(r.Title).c_str());
    if (r.ExtendedText[0]) std::printf("      %s\n", U8(r.ExtendedText).c_str());
    for (const auto& b : r.Ratings) {
      // Region 0 marks an unused slot. The loop goes on instead of stopping, so a filled slot
      // behind an empty one is still printed.
      if (b.RatingRegion == 0) continue;
      std::printf("      rating %s (%s) %s%s%s\n", U8(b.AbbrevRatings).c_str(), U8(b.RegionName).c_str(),
                  U8(b.RatingTexts).c_str(), b.Description[0] ? " - " : "", U8(b.Description).c_str());
    }
  }
  ATSCEPGServiceWEx now, next;
  // The order of the two tests matters: now is read only once the call has returned S_OK.
  if (guide.GetCurrentEPGServiceWEx(&now, &next) == S_OK && now.ProgramNumber) {
    std::printf("now: %s  next: %s\n", U8(now.Title).c_str(), U8(next.Title).c_str());
  }
}

// Scan callback. The record is read for kEPGScanRecord alone; with other codes just the code and
// its parameter are printed.
void PrintCode(LONG code, LONG param, LONG, DVBEPGServiceWEx record, void*) {
  if (code == kEPGScanRecord) {
    std::printf("%ld %ld  %s %s\n", static_cast<long>(code), static_cast<long>(param), Kind(record.EventKind),
                U8(record.EventName).c_str());
  } else {
    std::printf("%ld %ld\n", static_cast<long>(code), static_cast<long>(param));
  }
}

void PrintAtscCode(LONG code, LONG param, LONG, ATSCEPGServiceW record, void*) {
  if (code == kEPGScanRecord) {
    std::printf("%ld %ld  %s\n", static_cast<long>(code), static_cast<long>(param), U8(record.Title).c_str());
  } else {
    std::printf("%ld %ld\n", static_cast<long>(code), static_cast<long>(param));
  }
}

constexpr char kHelp[] =
    "dtvguide: the programme guide of a transport stream as the digital graph's guide interfaces\n"
    "deliver it (DVB: WEx and WEx2 records; ATSC: WEx records with the ratings rendered through the\n"
    "rating tables), or the callback codes of a scan of one service.\n"
    "\n"
    "usage: dtvguide FILE.ts --type dvbt|atsc [--scan ID]\n"
    "  --type     dvbt (DVB's EIT) or atsc (PSIP's EIT and ETT)\n"
    "  --scan ID  scan this service (DVB service_id or ATSC program number) and print its codes\n";

// Exit status 2 means a bad command line; failures while opening, reading or scanning return 1.
int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  const char* path = nullptr;
  LONG type = -1;
  long scan = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option without its value fails this test, and since it starts with "--" it can't pass as
    // the path either, so it ends in Usage.
    if (a == "--type" && i + 1 < argc) {
      std::string t = argv[++i];
      type = t == "dvbt" ? 2 : t == "atsc" ? 1 : -1;
      if (type < 0) return Usage();
    } else if (a == "--scan" && i + 1 < argc) {
      char* end = nullptr;
      // Base 0 lets the prefix choose the radix: "0x10" is 16, "010" is 8 and "10" is 10.
      scan = std::strtol(argv[++i], &end, 0);
      // Trailing characters such as the x in "12x" are refused. The range is that of a 16-bit id,
      // and keeping negatives out reserves -1 for "no scan".
      if (!end || *end || scan < 0 || scan > 0xFFFF) return Usage();
    } else if (!path && a.rfind("--", 0) != 0) {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (!path || type < 0) return Usage();

  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::fprintf(stderr, "dtvguide: cannot open %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "dtvguide: %s is not a regular file\n", path);
    close(fd);
    return 1;
  }
  auto collector = MakeComObject<CPSIParserCollector>();
  // 65536 bytes hold 348 packets of 188 bytes and 112 bytes more, so pushes regularly end inside a
  // packet and the collector has to join the pieces.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    // A signal arrived before any data was read; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "dtvguide: reading %s failed: %s\n", path, std::strerror(errno));
      close(fd);
      return 1;
    }
    if (n == 0) break;
    collector->Collector().PushPackets(reinterpret_cast<const BYTE*>(buffer.data()), static_cast<size_t>(n));
  }
  close(fd);

  // Reached only after the whole file has been pushed, so FindPrograms sees whatever tables the
  // file held.
  FileHost host(type, collector);
  FindPrograms(*collector, host);
  // The host's lists are filled first, and the host is declared before the guide, so it is
  // destroyed after it.
  auto guide = MakeComObject<CDTVGuide>(host);
  // Zero is a valid id to scan, hence the comparison with -1 as the unset value.
  if (scan >= 0) {
    HRESULT hr = type == 1 ? guide->ScanAtscEPGServiceW(PrintAtscCode, TRUE, scan, nullptr)
                           : guide->ScanEPGServiceWEx(PrintCode, TRUE, 2, scan, nullptr);
    return SUCCEEDED(hr) ? 0 : 1;
  }
  if (type == 1) {
    PrintAtsc(*guide);
  } else {
    PrintDvb(*guide);
  }
  return 0;
}
