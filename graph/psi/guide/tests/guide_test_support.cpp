/*
 * Supplies the guide tests with a fake host and with DVB and ATSC sections to feed it. The
 * builders assemble a payload byte by byte and pass it to `LongSection` with the table ID, version
 * and section numbers. `Push` then hands the section to the host's collector, which the guide
 * reaches through `PSIParserFilter`. A second source of sections is a Python script, run once per
 * process, whose output is cached by name.
 */
#include "graph/psi/guide/tests/guide_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

FakeGuideHost::FakeGuideHost() : collector(MakeComObject<CPSIParserCollector>()) {
  // Zeroed so that a test has to fill in only the fields it needs.
  std::memset(&currentDvbt, 0, sizeof currentDvbt);
  std::memset(&currentDvbs, 0, sizeof currentDvbs);
  std::memset(&currentAtsc, 0, sizeof currentAtsc);
}

IUnknown* FakeGuideHost::PSIParserFilter() {
  if (!withFilter) return nullptr;
  IUnknown* unknown = nullptr;
  // `QueryInterface` adds a reference, which the caller has to release.
  collector->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  return unknown;
}

bool FakeGuideHost::SubProgramNumber(LONG index, LONG* number) {
  // With two entries, indexes 0 and 1 succeed and 2 returns false, leaving `*number` untouched.
  if (index < 0 || static_cast<size_t>(index) >= subPrograms.size()) return false;
  *number = subPrograms[index];
  return true;
}

UINT FakeGuideHost::StartRRTTimer(UINT periodMs) {
  timers.push_back(periodMs);
  // The new count serves as the timer ID, so the first is 1 and a successful start is not mistaken
  // for 0.
  return static_cast<UINT>(timers.size());
}

void FakeGuideHost::PostToWindow(HWND window, UINT message, WPARAM, LPARAM) { posts.push_back({window, message}); }

void FakeGuideHost::Push(WORD pid, const Bytes& section) {
  collector->Collector().PushSection(pid, section.data(), section.size());
}

void FakeGuideHost::Push(WORD pid, const std::vector<Bytes>& sections) {
  for (const auto& s : sections) Push(pid, s);
}

DVBTProgramInfoWEx DvbtProgram(LONG sid) {
  DVBTProgramInfoWEx p;
  std::memset(&p, 0, sizeof p);
  p.SID = sid;
  return p;
}

ATSCProgramInfoWEx2 AtscProgram(LONG programNumber) {
  ATSCProgramInfoWEx2 p;
  std::memset(&p, 0, sizeof p);
  p.ProgramNumber = programNumber;
  return p;
}

namespace {

// The code is written without a length, so it must be exactly three characters to fit the fixed
// field.
Bytes Lang(std::string_view lang) { return Bytes(lang.begin(), lang.end()); }

// The length is a single byte, so the content may have at most 255 bytes.
Bytes Len8(const Bytes& b) {
  Bytes out{static_cast<BYTE>(b.size())};
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes Be32(DWORD v) {
  return {static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
}

}  // namespace

Bytes ShortEventDescriptor(std::string_view lang, std::string_view name, std::string_view text) {
  return Descriptor(0x4D, Cat({Lang(lang), Text8(name), Text8(text)}));
}

Bytes ExtendedEventDescriptor(BYTE number, BYTE last, std::string_view lang, const std::vector<ExtendedItem>& items,
                              std::string_view text) {
  Bytes loop;
  for (const auto& i : items) loop = Cat({loop, Text8(i.description), Text8(i.item)});
  // The descriptor number goes into the high four bits and the last number into the low four: 1 of
  // 2 gives 0x12. Both must stay within 0 to 15.
  return Descriptor(0x4E, Cat({Bytes{static_cast<BYTE>((number << 4) | last)}, Lang(lang), Len8(loop), Text8(text)}));
}

Bytes DvbEvent(WORD eventId, std::string_view start, std::string_view duration, const Bytes& descriptors) {
  Bytes loop = Loop12(descriptors);
  // The loop's first byte also holds the top four bits of its length, which the mask keeps. 0x80
  // puts running status 4 in the upper three bits and clears the scrambling bit.
  loop[0] = static_cast<BYTE>((loop[0] & 0x0F) | 0x80);  // running
  return Cat({Bytes{static_cast<BYTE>(eventId >> 8), static_cast<BYTE>(eventId)}, Hex(start), Hex(duration), loop});
}

Bytes DvbEit(BYTE tableId, WORD serviceId, BYTE version, BYTE number, BYTE last, BYTE segmentLast, BYTE lastTable,
             const std::vector<Bytes>& events) {
  Bytes payload = Hex("00 01 00 85");  // transport_stream_id 1, original_network_id 0x85
  payload.push_back(segmentLast);
  payload.push_back(lastTable);
  for (const auto& e : events) payload = Cat({payload, e});
  return LongSection(tableId, serviceId, version, number, last, payload);
}

Bytes AtscMgt(const std::vector<MgtEntry>& tables) {
  // Protocol version 0, then the number of tables in 16 bits.
  Bytes body{0x00, static_cast<BYTE>(tables.size() >> 8), static_cast<BYTE>(tables.size())};
  for (const auto& t : tables) {
    // 0xE0 sets the three reserved bits above the 13-bit PID, so 0x1FFB becomes FF FB. The
    // following 0xE1 is reserved bits plus version 1. The table size is a constant 100, whatever
    // the test pushes.
    body = Cat({body, Bytes{static_cast<BYTE>(t.type >> 8), static_cast<BYTE>(t.type),
                            static_cast<BYTE>(0xE0 | (t.pid >> 8)), static_cast<BYTE>(t.pid), 0xE1},
                Be32(100), Hex("F0 00")});
  }
  return LongSection(0xC7, 0x0000, 1, 0, 0, Cat({body, Hex("F0 00")}));
}

Bytes AtscVct(const std::vector<VctEntry>& channels) {
  Bytes body{0x00, static_cast<BYTE>(channels.size())};
  // Channels are numbered 7.1, 7.2 and so on in list order. Major and minor take ten bits each, so
  // major 7 appears as 7 << 2 = 0x1C in the second byte.
  int minor = 1;
  for (const auto& c : channels) {
    body = Cat({body, Hex("00 43 00 56 00 58 00 00 00 00 00 00 00 00"),                // short_name "CVX"
                Bytes{0xF0, static_cast<BYTE>(0x1C | 0), static_cast<BYTE>(minor++)},  // major 7
                Hex("04"), Be32(0), Hex("0A BC"),
                Bytes{static_cast<BYTE>(c.programNumber >> 8), static_cast<BYTE>(c.programNumber)}, Hex("4D C2"),
                Bytes{static_cast<BYTE>(c.sourceId >> 8), static_cast<BYTE>(c.sourceId)}, Hex("FC 00")});
  }
  return LongSection(0xC8, 0x0ABC, 1, 0, 0, Cat({body, Hex("FC 00")}));
}

Bytes AtscEit(WORD sourceId, const std::vector<AtscEventInput>& events, BYTE number, BYTE last) {
  Bytes body{0x00, static_cast<BYTE>(events.size())};
  for (const auto& e : events) {
    // An empty title becomes a zero length byte, not a string structure with empty text.
    Bytes title = e.title.empty() ? Bytes{} : Mss("eng", {e.title});
    // The event ID has 14 bits below two reserved ones. The length has 20 bits, and 0xD0 adds the
    // reserved bits and text location 1 above it: 60 seconds become D0 00 3C.
    body = Cat({body, Bytes{static_cast<BYTE>(0xC0 | (e.id >> 8)), static_cast<BYTE>(e.id)}, Be32(e.startGps),
                Bytes{static_cast<BYTE>(0xD0 | ((e.length >> 16) & 0x0F)), static_cast<BYTE>(e.length >> 8),
                      static_cast<BYTE>(e.length)},
                Len8(title), Loop12(e.descriptors)});
  }
  return LongSection(0xCB, sourceId, 1, number, last, body);
}

Bytes AtscEtt(WORD sourceId, WORD eventId, std::string_view text) {
  // Source in the upper half, event ID from bit 2 on, and low bits 2 to mark an event's text.
  // Source 7 with event 11 gives 0x0007002E.
  DWORD etmId = (DWORD{sourceId} << 16) | (DWORD{eventId} << 2) | 2;
  // Texts past a segment's 255 bytes go into further segments of the one string.
  Bytes message{1, 'e', 'n', 'g', 0};
  // Byte 4 of the message counts the segments. A text of 450 characters yields parts of 200, 200
  // and 50 and a count of 3; an empty text leaves it at 0.
  for (size_t at = 0; at < text.size(); at += 200) {
    std::string_view part = text.substr(at, 200);
    message = Cat({message, Bytes{0, 0, static_cast<BYTE>(part.size())}, Bytes(part.begin(), part.end())});
    ++message[4];
  }
  return LongSection(0xCC, 0x0000, 1, 0, 0, Cat({Hex("00"), Be32(etmId), message}));
}

Bytes AtscStt(DWORD gpsSeconds) {
  // The offset byte 0x12 says GPS time is 18 seconds ahead of UTC; the two zero bytes are the
  // daylight saving field.
  return LongSection(0xCD, 0x0000, 0, 0, 0, Cat({Hex("00"), Be32(gpsSeconds), Hex("12 00 00")}));
}

Bytes ContentAdvisoryDescriptor(const std::vector<AdvisoryRegion>& regions) {
  Bytes body{static_cast<BYTE>(0xC0 | regions.size())};
  for (const auto& r : regions) {
    body.push_back(r.region);
    body.push_back(static_cast<BYTE>(r.pairs.size()));
    // The rating value takes the low four bits under four reserved ones, so value 3 is written as
    // F3.
    for (auto [d, v] : r.pairs) body = Cat({body, Bytes{d, static_cast<BYTE>(0xF0 | v)}});
    body = Cat({body, r.description.empty() ? Bytes{0} : Len8(Mss("eng", {r.description}))});
  }
  return Descriptor(0x87, body);
}

Bytes AtscRrt(BYTE region, BYTE version, std::string_view name, const std::vector<RrtDimensionInput>& dimensions) {
  Bytes body = Cat({Hex("00"), Len8(Mss("eng", {name})), Bytes{static_cast<BYTE>(dimensions.size())}});
  for (const auto& d : dimensions) {
    body = Cat({body, Len8(Mss("eng", {d.name})),
                Bytes{static_cast<BYTE>(0xE0 | (d.graduated ? 0x10 : 0) | d.values.size())}});
    for (const auto& [a, t] : d.values) body = Cat({body, Len8(Mss("eng", {a})), Len8(Mss("eng", {t}))});
  }
  // The region sits in the low byte of the table ID extension under a reserved 0xFF: region 5
  // gives 0xFF05.
  return LongSection(0xCA, static_cast<WORD>(0xFF00 | region), version, 0, 0, Cat({body, Hex("FC 00")}));
}

// Copies the view, so the result does not depend on the lifetime of the field.
std::u16string Wide(const WCHAR* field, size_t units) { return std::u16string(TextFieldView(field, units)); }

namespace {

// Each line of output: a name, a tab, the hex of one section.
constexpr const char* kWriterScript = R"(
import sys
sys.path.insert(0, sys.argv[1])
import atsc_psip as w

def out(name, sections):
    for s in sections:
        print(name + "\t" + s.hex())

def rrt(region, version, dimensions):
    s = bytearray(w.rrt(region, "Corvexa", dimensions)[0][:-4])
    s[5] = 0xC1 | (version << 1)
    return [bytes(s) + w.crc32(bytes(s)).to_bytes(4, "big")]

services = [{"sid": 3, "major": 30, "minor": 1, "short": "CVXA", "source": 7,
  "events": [{"id": 11, "start": 1717236000, "duration": 1800, "name": "Morning", "text": "Coffee and news"},
             {"id": 12, "start": 1717237800, "duration": 3600, "name": "Noon", "text": "Lunch programme"}]}]
vct = w.vct(0x0A1E, services, False)
eits, etts = w.eit(services, 0)
mgt = w.mgt([(0, 0x1FFB, vct), (0x100, 0x1D00, eits), (0x200, 0x1E00, etts)])
out("atsc guide", mgt + vct + eits + etts)
sample = [("Sample", False, [("G", "General"), ("PG", "Parental Guidance")])]
out("rrt 5 v3", rrt(5, 3, sample))
out("rrt 5 v4", rrt(5, 4, [("Sample", False, [("G", "General"), ("M", "Mature")])]))
other = [("Other", True, [("A", "a")])]
out("rrt 1 v0", rrt(1, 0, other))
out("rrt 1 v1", rrt(1, 1, other))
)";

std::map<std::string, std::vector<Bytes>> RunWriter() {
  std::map<std::string, std::vector<Bytes>> sections;
  // The process ID in the name keeps test processes running side by side from overwriting each
  // other's script.
  std::string script = std::string(std::filesystem::temp_directory_path()) + "/guide-writer-" +
                       std::to_string(::getpid()) + ".py";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kWriterScript, f);
    std::fclose(f);
  }
  // `-B` stops Python from leaving bytecode files in the tools directory, which the script
  // receives as its first argument and imports from.
  std::string command = "python3 -B '" + script + "' '" CORVEXA_TOOLS_DIR "'";
  FILE* pipe = popen(command.c_str(), "r");
  // A section has at most 4096 bytes, or 8192 hex digits, so a whole output line fits.
  char line[65536];
  while (pipe && std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    size_t tab = text.find('\t');
    // Lines without a tab are skipped. Sections under the same name are collected in output order.
    if (tab != std::string::npos) sections[text.substr(0, tab)].push_back(Hex(text.substr(tab + 1)));
  }
  // `pclose` waits for Python to exit, so the script is removed only after its run.
  if (pipe) pclose(pipe);
  std::remove(script.c_str());
  return sections;
}

}  // namespace

const std::vector<Bytes>& WriterSections(const std::string& name) {
  // The first call runs the script for all names, and later calls reuse the map. The returned
  // references stay valid until static destruction. An unknown name, or a run without output,
  // gives an empty list, so callers should check for that.
  static const std::map<std::string, std::vector<Bytes>> all = RunWriter();
  static const std::vector<Bytes> none;
  auto it = all.find(name);
  return it == all.end() ? none : it->second;
}
