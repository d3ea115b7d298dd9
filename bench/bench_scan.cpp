// Each virtual card's program scan and band sweep through the scan pages, the device wrapper and
// the broker's graph objects, on the virtual clock: the virtual time a scan takes against the sum
// of the lock waits it cannot do without. Every card of the bench's catalogue (the samples) locks
// LockMs after a tune; a tuned multiplex then costs the stream time of its first complete PAT,
// PMTs and SDT (or VCT) in its file, an empty channel nothing more (a demodulator knows it has no
// lock then); an analog plan channel or sweep step costs the analog card's LockMs. The printed
// ratios (scan time / lock waits) are what the pages' fixed polls and pauses cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/analog/analog_catalogue.h"
#include "platform/bda/ts_loop_reader.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "platform/user/message.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/device/comm_params.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/scan/cable/dvbc_scan_page.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/sat_scan/tests/sat_scan_testing.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/scan/scan_host.h"
#include "player/pages/scan/vyl_scan_device.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"

using namespace KORVAN::CONTROL;

namespace {

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kCardKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Device\\Card";
constexpr uint32_t kDigitalLockMs = 200;
constexpr uint32_t kAnalogLockMs = 50;

// The frame the pages run on, answering what a scan page asks of the main window.
class BenchFrame : public CTestFrame, public IScanHost {
 public:
  using CTestFrame::CTestFrame;
  IScanHost* GetScanHost() override { return this; }
  KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() override { return collector; }
  IScanDevice* GetScanDevice() override { return device; }
  void SetCurrentChannelUid(LONG) override {}
  void SetFoundProgramsFlag(BOOL) override {}
  void SetCurrentProgramList(KORVAN::PROGRAM::ProgramInfos*) override {}
  bool HasCableChannelPlans(INT) override { return collector != nullptr && collector->HasCableChannelPlans(country); }
  int GetCurrentDeviceIndex() override { return currentDevice; }
  int ShowMessageBox(const CString&, const CString&, int, bool) override { return 1; }

  KORVAN::PROGRAM::ProgramCollector* collector = nullptr;
  IScanDevice* device = nullptr;
  INT country = 0;
  int currentDevice = 0;
};

// The stream time (ms) by which a file has carried its first complete PAT, every PMT the PAT
// names, and its SDT (DVB) or VCT (ATSC).
double FirstTablesMs(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TsLoopReader reader;
  if (!reader.Open(file) || reader.ByteRate() <= 0) return 0;
  const bool atsc = file.find("atsc") != std::string::npos;
  std::set<int> pmts, pmtsDone;
  bool pat = false, service = false;
  std::map<int, int> remaining;  // section bytes still to come, by PID
  for (size_t at = 0; at + 188 <= data.size(); at += 188) {
    const unsigned char* p = &data[at];
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    size_t payload = 4;
    if (p[3] & 0x20) payload += 1 + p[4];
    if (payload >= 188) continue;
    const bool start = (p[1] & 0x40) != 0;
    bool complete = false;
    int table = -1;
    if (start) {
      const size_t section = payload + 1 + p[payload];
      if (section + 3 > 188) continue;
      table = p[section];
      const int length = 3 + (((p[section + 1] & 0x0F) << 8) | p[section + 2]);
      const int here = static_cast<int>(188 - section);
      remaining[pid] = length > here ? length - here : 0;
      complete = remaining[pid] == 0;
      if (pid == 0 && table == 0x00 && complete) {
        for (int i = 8; i + 4 <= length - 4; i += 4) {
          const int program = (p[section + i] << 8) | p[section + i + 1];
          const int pmt = ((p[section + i + 2] & 0x1F) << 8) | p[section + i + 3];
          if (program != 0) pmts.insert(pmt);
        }
      }
    } else if (remaining.count(pid) && remaining[pid] > 0) {
      remaining[pid] -= static_cast<int>(188 - payload);
      complete = remaining[pid] <= 0;
    }
    if (!complete) continue;
    if (pid == 0) pat = true;
    if (pmts.count(pid)) pmtsDone.insert(pid);
    if (!atsc && pid == 0x11 && (table == 0x42 || table == -1)) service = true;
    if (atsc && pid == 0x1FFB && (table == 0xC8 || table == 0xC9 || table == -1)) service = true;
    if (pat && !pmts.empty() && pmtsDone.size() == pmts.size() && service)
      return static_cast<double>(at + 188) * 1000.0 / reader.ByteRate();
  }
  return static_cast<double>(data.size()) * 1000.0 / reader.ByteRate();
}

struct Results {
  struct Run {
    double scanMs, waitsMs;
    int found;
  };
  std::mutex mutex;
  std::map<std::string, Run> runs;
  ~Results() {
    for (const auto& [name, run] : runs)
      if (run.waitsMs > 0)
        std::printf("%s: scan %.0f ms of virtual time, lock waits %.0f ms, ratio %.2f, %d services found\n",
                    name.c_str(), run.scanMs, run.waitsMs, run.scanMs / run.waitsMs, run.found);
  }
} results;

// The player's devices, pages and clock, made once for every benchmark.
class Bench {
 public:
  // Kept to the process's end: its devices and windows go with the process, not before the
  // platform's own statics.
  static Bench& Get() {
    static Bench* bench = new Bench;
    return *bench;
  }

  // Runs the scan of `button` on page `pageId` of the device with `input` for a device of
  // `country`; the virtual time it took and the tunes the virtual cards logged. `prepare` sets
  // the open page up as a viewer would before the click.
  bool Run(int pageId, int button, INT input, DWORD country, double* scanMs, std::vector<std::string>* tunes,
           const std::function<void(CFreqScanPage*)>& prepare = {}) {
    const INT device = DeviceWith(input);
    if (device < 0 || !Preview(device, input)) return false;
    SetCountry(country);
    auto holder = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"), 1033, 0);
    if (!holder->Init()) return false;
    auto frame = std::make_unique<BenchFrame>(holder.get(), 1280, 1024);
    frame->deviceName = u"Card";
    frame->configure = store_.get();
    frame->collector = collector_.get();
    frame->device = device_.get();
    frame->country = static_cast<INT>(country);
    frame->currentDevice = device;
    auto linker = std::make_unique<CPageLinker>(frame.get(), &Factory());
    frame->SetLinker(linker.get());
    bool done = false;
    if (linker->ActivatePage(pageId, nullptr)) {
      auto* page = dynamic_cast<CFreqScanPage*>(linker->GetActivePage());
      if (page != nullptr) {
        page->EnableClockTimers(FALSE);
        if (prepare) prepare(page);
        {
          std::lock_guard hold(tunesMutex_);
          tunes_.clear();
        }
        const uint64_t start = ClockTickMs();
        frame->Host().SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        advancing_ = true;
        for (int i = 0; i < 2000000 && page->IsScanning(); ++i) {
          Pump();
          std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        advancing_ = false;
        *scanMs = static_cast<double>(ClockTickMs() - start);
        Pump();
        done = !page->IsScanning();
        std::lock_guard hold(tunesMutex_);
        *tunes = tunes_;
        foundCount_ = page->GetFoundPrograms() != nullptr ? page->GetFoundPrograms()->GetCount() : 0;
      }
    }
    advancing_ = true;
    linker.reset();
    frame->SetLinker(nullptr);
    frame.reset();
    vyl_.StopDevice(device);
    advancing_ = false;
    Pump();
    return done;
  }

  int FoundCount() const { return foundCount_; }
  KORVAN::PROGRAM::ProgramCollector& Collector() { return *collector_; }
  CVylConfigure& Store() { return *store_; }
  // The folder the device's lists and satellite files live in.
  CString UserFolder() {
    CString folder;
    store_->GetUserPath(folder);
    return folder;
  }
  void SetCardValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kCardKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
  }

 private:
  Bench() {
    MakeProcessHome("bench-scan");
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", WriteCatalogue().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    // What the virtual tuners tuned, from their log; the rest of the debug output is dropped.
    SetDebugOutputSink([this](std::u16string_view text) {
      const std::string line = Utf16ToUtf8(std::u16string(text));
      if (line.rfind("[BDA][VirtualTuner] ", 0) != 0) return;
      std::lock_guard hold(tunesMutex_);
      tunes_.push_back(line.substr(20));
    });
    HKEY machine = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr);
    RegCloseKey(machine);
    store_ = std::make_unique<CVylConfigure>();
    store_->Init();
    CString folder;
    store_->GetUserPath(folder);
    std::filesystem::create_directories(std::filesystem::path(folder.ToUtf8()));
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" NATIVE_FOLDER), folder + u"/");
    clock_ = std::make_unique<VirtualClock>();
    driver_ = std::thread([this] {
      while (driving_) {
        if (advancing_) clock_->Advance(2);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    InstallDeviceTree(&tree_);
    InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    device_testing::RegisterBrokerStandIns();
    device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE);
    advancing_ = true;
    vyl_.Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), 1572, u"Corvexa TV Player", nullptr, u"");
    advancing_ = false;
    device_ = std::make_unique<VylScanDevice>(vyl_);
  }
  // The sample catalogue with every card locking after kDigitalLockMs, and the built-in analog
  // card's channels locking after kAnalogLockMs.
  static std::string WriteCatalogue() {
    const std::string samples = VirtualCatalogue::SamplePath();
    std::ifstream in(samples);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = text.find("<Card "); at != std::string::npos; at = text.find("<Card ", at + 6))
      text.insert(at + 6, "LockMs=\"" + std::to_string(kDigitalLockMs) + "\" ");
    const std::string folder = std::filesystem::path(samples).parent_path().string();
    for (size_t at = text.find("File=\""); at != std::string::npos; at = text.find("File=\"", at + 6))
      if (text[at + 6] != '/') text.insert(at + 6, folder + "/");
    std::string analog = "  <AnalogCard Name=\"Corvexa Virtual Analog TV\" Standard=\"NTSC-M\" LockMs=\"" +
                         std::to_string(kAnalogLockMs) + "\">\n";
    for (const AnalogChannel& c : BuiltInAnalogCard().channels)
      analog += "    <Channel Number=\"" + std::to_string(c.number) + "\" Frequency=\"" +
                (c.frequencyKHz != 0 ? std::to_string(c.frequencyKHz) : std::string()) + "\"/>\n";
    for (const AnalogRadioStation& s : BuiltInAnalogCard().radio)
      analog += "    <Radio Frequency=\"" + std::to_string(s.frequencyKHz) + "\"/>\n";
    analog += "  </AnalogCard>\n";
    text.insert(text.find("</VirtualTuners>"), analog);
    const std::string path = (std::filesystem::path(RegistryStoreFolder()) / "bench_tuners.xml").string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    return path;
  }

  static const PageFactory& Factory() {
    static const PageFactory factory = [] {
      PageFactory f;
      RegisterScanPages(f);
      return f;
    }();
    return factory;
  }

  INT DeviceWith(INT input) {
    for (INT i = 0; i < vyl_.GetDeviceCount(); ++i)
      for (const InputSourceEntry& e : vyl_.GetInSources(i, false))
        if (e.type == input) return i;
    return -1;
  }
  bool Preview(INT device, INT input) {
    KORVAN::DEVICE::CommParams params;
    params.SetInputType(input);
    params.m_bGraphAudio = 1;
    params.m_bIs525Line = input == kInputATSC || input == kInputAnalogTV || input == kInputFM ? 1 : 0;
    advancing_ = true;
    const bool running = vyl_.SetInSource(device, input, params, 1) == 1 && vyl_.StartPreview(device, nullptr, 1) == 1;
    advancing_ = false;
    return running;
  }
  void SetCountry(DWORD country) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kCardKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, u"CountryCode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&country), 4);
    RegCloseKey(key);
  }
  static void Pump() {
    MSG msg;
    for (int i = 0; i < 2000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  FakeDeviceTree tree_;
  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
  std::unique_ptr<VirtualClock> clock_;
  std::thread driver_;
  std::atomic<bool> driving_{true};
  std::atomic<bool> advancing_{false};
  CVylControl vyl_;
  std::unique_ptr<VylScanDevice> device_;
  std::mutex tunesMutex_;
  std::vector<std::string> tunes_;
  int foundCount_ = 0;
};

// The lock waits of the digital tunes a scan made: "474000 kHz: dvbt-474000.ts" or "... no lock".
double DigitalLockWaits(const std::vector<std::string>& tunes) {
  static std::map<std::string, double> tables;
  const std::string folder = std::filesystem::path(VirtualCatalogue::SamplePath()).parent_path().string();
  double total = 0;
  for (const std::string& tune : tunes) {
    total += kDigitalLockMs;
    const size_t colon = tune.find(": ");
    if (colon == std::string::npos || tune.compare(colon + 2, 7, "no lock") == 0) continue;
    std::string file = tune.substr(colon + 2);
    while (!file.empty() && (file.back() == '\n' || file.back() == '\r')) file.pop_back();
    if (!tables.count(file)) tables[file] = FirstTablesMs(folder + "/" + file);
    total += tables[file];
  }
  return total;
}

void Report(benchmark::State& state, const char* name, double scanMs, double waitsMs) {
  state.counters["virtual_ms"] = scanMs;
  state.counters["lock_waits_ms"] = waitsMs;
  state.counters["ratio"] = waitsMs > 0 ? scanMs / waitsMs : 0;
  std::lock_guard hold(results.mutex);
  results.runs[name] = {scanMs, waitsMs, Bench::Get().FoundCount()};
}

void DigitalScan(benchmark::State& state, const char* name, int page, int button, INT input, DWORD country) {
  for (auto _ : state) {
    double scanMs = 0;
    std::vector<std::string> tunes;
    if (!Bench::Get().Run(page, button, input, country, &scanMs, &tunes)) {
      state.SkipWithError("the scan did not run");
      return;
    }
    Report(state, name, scanMs, DigitalLockWaits(tunes));
  }
}

void BM_DvbtProgramScan(benchmark::State& state) { DigitalScan(state, "DVB-T program scan (48)", 48, 3164, kInputDVBT, 49); }
void BM_DvbtSweep(benchmark::State& state) { DigitalScan(state, "DVB-T 500 kHz sweep (48)", 48, 3165, kInputDVBT, 49); }
void BM_AtscAirScan(benchmark::State& state) { DigitalScan(state, "ATSC air program scan (62)", 62, 3164, kInputATSC, 1); }

// Analog: the plan scan's channels, or the sweep's coarse steps and each carrier's fine search.
void BM_AnalogProgramScan(benchmark::State& state) {
  for (auto _ : state) {
    double scanMs = 0;
    std::vector<std::string> tunes;
    if (!Bench::Get().Run(41, 3164, kInputAnalogTV, 1, &scanMs, &tunes)) {
      state.SkipWithError("the scan did not run");
      return;
    }
    Report(state, "analog program scan (41)", scanMs, static_cast<double>(Bench::Get().FoundCount()) * kAnalogLockMs);
  }
}

void Sweep(benchmark::State& state, const char* name, int page, INT input, double steps, double fine) {
  for (auto _ : state) {
    double scanMs = 0;
    std::vector<std::string> tunes;
    if (!Bench::Get().Run(page, 3165, input, 1, &scanMs, &tunes)) {
      state.SkipWithError("the scan did not run");
      return;
    }
    const double tuned = steps + fine * Bench::Get().FoundCount();
    Report(state, name, scanMs, tuned * kAnalogLockMs);
  }
}

// TV 44-958 MHz in 250 kHz steps, 20 fine steps a carrier; FM the US band in 100 kHz steps.
void BM_AnalogSweep(benchmark::State& state) { Sweep(state, "analog sweep (41)", 41, kInputAnalogTV, (958000 - 44000) / 250 + 1, 20); }
void BM_FmSweep(benchmark::State& state) {
  const double low = std::max(87500, Bench::Get().Collector().GetAudioMin(1));
  const double high = std::min(108000, Bench::Get().Collector().GetAudioMax(1));
  Sweep(state, "FM sweep (52)", 52, kInputFM, (high - low) / 100 + 1, 20);
}

// Cable: the plan's program scan (page 162 with the catalogue's plan pair), the device's blind
// scan over the default ranges (page 171's range mode), and a stepped scan at the cable
// multiplex's frequency over part of the default symbol rates, projected to all 3,541 of them.
constexpr DWORD kPoland = 48;
constexpr INT kCableKHz = 346000;

void ChooseCablePlan() {
  Bench::Get().SetCardValue(u"CountryCode", kPoland);  // makes the card's key when it is the first case
  CVylRegKey* key = Bench::Get().Store().OpenDeviceKey(u"Card");
  if (key == nullptr) return;
  Bench::Get().Store().SetDvbcRegion(key, u"All");
  Bench::Get().Store().SetDvbcProvider(key, u"Standard");
  Bench::Get().Store().CloseDeviceKey(key);
}

void BM_DvbcProgramScan(benchmark::State& state) {
  ChooseCablePlan();
  DigitalScan(state, "DVB-C program scan (162)", 162, 3164, kInputDVBC, kPoland);
}

// The stream time of the first tables of the catalogue's cable multiplexes within a range.
double CableTablesMs(INT fromKHz, INT toKHz) {
  double total = 0;
  for (const VirtualCard& card : VirtualCatalogue::Load(VirtualCatalogue::SamplePath()).cards)
    for (const VirtualMux& mux : card.muxes)
      if (card.name == u"Corvexa Virtual DVB-T/C" && mux.system == DeliverySystem::DvbC &&
          mux.frequencyKHz >= static_cast<uint64_t>(fromKHz) && mux.frequencyKHz <= static_cast<uint64_t>(toKHz))
        total += FirstTablesMs(mux.file);
  return total;
}

// The device's blind scan steps the frequencies itself, each step a lock wait, and reads the
// tables of what it finds.
void BM_DvbcBlindScan(benchmark::State& state) {
  const DvbcInfo defaults;
  for (auto _ : state) {
    double scanMs = 0;
    std::vector<std::string> tunes;
    auto range = [&](CFreqScanPage* page) {
      if (auto* cable = dynamic_cast<CSettingDvbcFreqScanPage*>(page)) cable->GetDvbcInfo()->enabled = 1;
    };
    if (!Bench::Get().Run(162, 3165, kInputDVBC, kPoland, &scanMs, &tunes, range)) {
      state.SkipWithError("the scan did not run");
      return;
    }
    const double steps = (defaults.frequencyEnd - defaults.frequencyStart) / defaults.frequencyStep + 1;
    Report(state, "DVB-C blind scan (162, range)", scanMs,
           steps * kDigitalLockMs + CableTablesMs(defaults.frequencyStart, defaults.frequencyEnd));
  }
}

void BM_DvbcSteppedScan(benchmark::State& state) {
  const DvbcInfo defaults;
  const INT allRates = defaults.symbolRateEnd - defaults.symbolRateStart + 1;
  constexpr INT kRatesRun = 20;
  for (auto _ : state) {
    double scanMs = 0;
    std::vector<std::string> tunes;
    auto single = [&](CFreqScanPage* page) {
      if (auto* cable = dynamic_cast<CSettingDvbcFreqScanPage*>(page))
        *cable->GetDvbcInfo() = DvbcInfo{1, kCableKHz, kCableKHz, defaults.symbolRateEnd - kRatesRun + 1,
                                         defaults.symbolRateEnd, defaults.frequencyStep, defaults.modulation};
    };
    if (!Bench::Get().Run(162, 3165, kInputDVBC, kPoland, &scanMs, &tunes, single) || tunes.empty()) {
      state.SkipWithError("the scan did not run");
      return;
    }
    const double waitsMs = DigitalLockWaits(tunes);
    Report(state, "DVB-C stepped scan, 20 symbol rates at 346 MHz (162, single)", scanMs, waitsMs);
    const double perTuning = scanMs / static_cast<double>(tunes.size());
    state.counters["projected_h"] = perTuning * allRates / 3600000.0;
    std::printf("DVB-C stepped scan at one frequency over %d-%d kS/s: %zu tunings took %.0f ms of virtual time "
                "(%.0f ms each, lock waits %.0f ms each); all %d tunings would take %.1f h (lock waits %.1f h)\n",
                defaults.symbolRateStart, defaults.symbolRateEnd, tunes.size(), scanMs, perTuning,
                waitsMs / static_cast<double>(tunes.size()), allRates, perTuning * allRates / 3600000.0,
                waitsMs / static_cast<double>(tunes.size()) * allRates / 3600000.0);
  }
}

// Satellite: a universal LNB straight on the dish at 19.2E, its satellite file holding the
// catalogue's switch transponders: the transponder scan (page 68) and the device's blind scan
// over the LNB's four intermediate-frequency passes.
void GiveDirectDish() {
  Bench::Get().SetCardValue(u"ConnectType", 1);  // and the card's key with it when it is the first case
  CSatelliteInfo astra;
  astra.m_strName = u"Astra 19.2E";
  astra.m_nPosition = 192;
  for (const VirtualCard& card : VirtualCatalogue::Load(VirtualCatalogue::SamplePath()).cards)
    for (const VirtualMux& mux : card.muxes) {
      if (card.name != u"Corvexa Virtual DVB-S" || mux.system != DeliverySystem::DvbS || mux.position >= 0 ||
          !std::isnan(mux.longitude) || mux.port < 0)
        continue;
      auto* transponder = new CSatelliteProgram;
      transponder->m_nFrequency = static_cast<int>(mux.frequencyKHz);
      transponder->m_nPolarization = mux.polarisation == 'H' ? 1 : 2;
      transponder->m_nSymbolRate = static_cast<int>(mux.symbolRateKs);
      astra.m_Transponders.AddTail(transponder);
    }
  const CString file = Bench::Get().UserFolder() + u"/Astra 19.2E.xml";
  CSatelliteInfo::Save(file, &astra);
  sat_scan_testing::GiveInput(Bench::Get().Store(), 0, file, false);
}

void BM_DvbsTransponderScan(benchmark::State& state) {
  GiveDirectDish();
  DigitalScan(state, "DVB-S transponder scan (68, direct LNB)", 68, 3164, kInputDVBS, kPoland);
}
void BM_DvbsBlindScan(benchmark::State& state) {
  GiveDirectDish();
  DigitalScan(state, "DVB-S blind scan (68, direct LNB)", 68, 3165, kInputDVBS, kPoland);
}

BENCHMARK(BM_DvbtProgramScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvbtSweep)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtscAirScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogProgramScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogSweep)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FmSweep)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvbcProgramScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvbcBlindScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvbcSteppedScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvbsTransponderScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvbsBlindScan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
