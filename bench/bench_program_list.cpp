// Program list of 5,000 programs: save (XML text, encipher, rename), load (decipher, parse with
// the DOM's checks, read records, sort), and the XML parse alone for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/msxml/xmldom.h"
#include "platform/win32/utf.h"
#include "player/base/scrambler.h"
#include "player/data/program_infos.h"

using namespace KORVAN::PROGRAM;

namespace {

constexpr int kPrograms = 5000;  // the default list size; Arg gives others

// A satellite-style record with DiSEqC, colour and name fields set, numbered n.
BaseProgramInfo makeProgram(int n) {
  BaseProgramInfo record;
  record.enable = 1;
  record.uid = n;
  record.ch = CString(Utf8ToUtf16(std::to_string(n % 999 + 1)));
  record.OrgChNo = record.ch;
  record.provider = u"Astra 19.2E Provider";
  record.programname = CString(Utf8ToUtf16("Programme " + std::to_string(n)));
  record.serviceid = 0x1000 + n;
  record.networkid = 1;
  record.tstreamid = 1000 + n / 8;
  record.pmtid = 0x100;
  record.pcrid = 0x101;
  record.servicetype = 2;
  record.tuning.frequency = 10700000 + (n % 400) * 5000;
  record.LnbLow = 9750000;
  record.LnbHigh = 10600000;
  record.LnbSwitch = 11700000;
  record.SymbolRate = 27500;
  record.Polarisation = 1 + n % 2;
  record.SwitchInput = static_cast<BYTE>(n % 4);
  record.switchCommand = {1, 4, {0xE0, 0x10, 0x38, static_cast<BYTE>(0xF0 | n % 16), 0, 0, 0, 0}};
  record.SatelliteName = u"Astra 19.2E";
  record.Modulation = 27;
  if (n % 4 == 0) record.deviceColours.push_back(DeviceVideoSettings{u"Capture", 50, 50, 0, 50, 3, 1});
  return record;
}

struct BenchFiles {
  BenchFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-program-list-XXXXXX").string();
    folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
    path = CString(Utf8ToUtf16(folder + "/PI_1_5.xml"));
  }
  ~BenchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  CString path;
};

void fillList(ProgramInfos& list, int64_t count = kPrograms) {
  list.name = u"bench";
  for (int n = 0; n < count; ++n) list.Add(new BaseProgramInfo(makeProgram(n)));
}

int64_t fileSize(const BenchFiles& files) {
  std::error_code ignored;
  return static_cast<int64_t>(std::filesystem::file_size(files.folder + "/PI_1_5.xml", ignored));
}

}  // namespace

// Throughput is of the stored file's bytes; the goal is at least 100 MB/s both ways, and the
// ratio to BM_ParseProgramListXml (the DOM parse alone, with its checks) shows what the list's
// own work adds.
static void BM_SaveProgramList(benchmark::State& state) {
  BenchFiles files;
  ProgramInfos list(files.path);
  fillList(list, state.range(0));
  for (auto _ : state) {
    list.changed = 1;
    if (!list.Save()) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * fileSize(files));
}
// 1,000 beside 5,000 shows whether the cost grows linearly.
BENCHMARK(BM_SaveProgramList)->Arg(1000)->Arg(kPrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LoadProgramList(benchmark::State& state) {
  BenchFiles files;
  {
    ProgramInfos list(files.path);
    fillList(list, state.range(0));
    list.Save();
  }
  for (auto _ : state) {
    ProgramInfos list(files.path);
    if (!list.Load() || list.GetCount() != state.range(0)) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * fileSize(files));
}
BENCHMARK(BM_LoadProgramList)->Arg(1000)->Arg(kPrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

// The DOM parse of the same deciphered text, without reading records.
static void BM_ParseProgramListXml(benchmark::State& state) {
  BenchFiles files;
  {
    ProgramInfos list(files.path);
    fillList(list);
    list.Save();
  }
  std::string plain;
  DecipherToMemory(files.path.GetString(), kScramblerKey, plain);
  const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(plain.data()), plain.size());
  for (auto _ : state) {
    XmlDomDocument document;
    if (!document.loadBuffer(bytes)) state.SkipWithError("parse failed");
  }
  state.SetItemsProcessed(state.iterations() * kPrograms);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_ParseProgramListXml)->Unit(benchmark::kMillisecond)->UseRealTime();
