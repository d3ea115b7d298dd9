/*
 * Answers a blind scan request by walking the frequency range over a virtual card's catalogue
 * instead of a real tuner. DvbcBlindScanW checks the request, ends the scan before it and starts a
 * worker thread; Run, on that thread, matches multiplexes, has ReadCableServices parse their files
 * and reports through the request's callback, which therefore runs on the worker. Caller and
 * worker share two atomic flags, stop_ and running_, while lock_ guards the thread object.
 */
#include "outside/graphmaster/virtual_cable_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "graph/psi/psi_parse.h"
#include "outside/psiparser/section_collector.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// BDA modulation values of the mask's bits 1-7.
constexpr LONG kMaskModulations[] = {1, 2, 3, 7, 11, 15, 19};
// How far into a multiplex file its tables are looked for.
constexpr size_t kTableSearchBytes = 8u << 20;

bool IsVideoStream(const PMTStream& s) {
  switch (s.StreamType) {
    case 0x01: case 0x02: case 0x10: case 0x1B: case 0x24: case 0x42:
      return true;
    default:
      return false;
  }
}
bool IsAudioStream(const PMTStream& s) {
  switch (s.StreamType) {
    case 0x03: case 0x04: case 0x0F: case 0x11: case 0x81:
      return true;
    // Type 0x06 is private data and may be subtitles or teletext as well as sound, so it counts as
    // audio only when the PMT parser marked it AC-3.
    case 0x06:
      return s.AC3;
    default:
      return false;
  }
}

// Writes no terminator, so the slot must be zeroed beforehand; ReadCableServices clears the whole
// record first.
void PutName(WCHAR (&slot)[260], const std::u16string& text) {
  // A name that fills its slot keeps all 260 units and no terminator, as the record allows.
  const size_t units = std::min<size_t>(text.size(), 260);
  std::memcpy(slot, text.data(), units * sizeof(WCHAR));
}

// Whether a demodulator stepping the request's symbol rates locks onto the multiplex's.
bool SymbolRateCovered(const CableScanRequest& r, const VirtualMux& mux) {
  const int64_t rate = int64_t{mux.symbolRateKs} * 1000;
  // Half a step either way, but at least 500 symbols/s, so a zero step still works. With a step of
  // 100000, a 6875 kS/s multiplex has a tolerance of 50000 and is covered by a range starting at
  // 6900000, since 6925000 reaches it.
  const int64_t tolerance = std::max<int64_t>(r.symbolRateStep / 2, 500);
  return rate + tolerance >= r.symbolRateStart && rate - tolerance <= r.symbolRateEnd;
}

bool ModulationCovered(INT mask, LONG modulation) {
  // An empty mask, a mask with all seven bits, or a multiplex with no modulation set puts no limit
  // on the match. Otherwise a modulation outside the table has bit 0 and is refused.
  if (mask == 0 || (mask & 0xFE) == 0xFE || modulation == BDA_MOD_NOT_SET) return true;
  return (mask & CableModulationBit(modulation)) != 0;
}

}  // namespace

INT CableModulationBit(LONG modulation) {
  for (int bit = 0; bit < 7; ++bit) {
    // The table index plus one is the bit: value 7 stands at index 3 and gives 1 << 4, or 16.
    if (kMaskModulations[bit] == modulation) return 1 << (bit + 1);
  }
  return 0;
}

std::vector<DvbcBlindScanProgram> ReadCableServices(const VirtualMux& mux) {
  std::vector<DvbcBlindScanProgram> out;
  FILE* file = std::fopen(mux.file.c_str(), "rb");
  if (!file) return out;
  SectionCollector collector;
  CPSIParse parse;
  PATInfo pat;
  SDTInfo sdt;
  std::vector<PMTInfo> pmts;
  // A full read is 1024 transport packets of 188 bytes. The limit is tested before a read, so the
  // last of up to 44 reads may end a little past 8 MiB.
  std::vector<BYTE> chunk(188 * 1024);
  size_t read = 0;
  bool complete = false;
  while (!complete && read < kTableSearchBytes) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    read += got;
    collector.PushPackets(chunk.data(), got);
    SectionBytes patBytes = collector.PAT();
    if (!patBytes || !parse.ParsePAT(patBytes->data(), patBytes->size(), pat)) continue;
    // The collector keeps sections from earlier chunks, so every pass rebuilds the lists from all
    // it holds; without clearing them here and below, PMTs and services would be entered again on
    // each pass.
    pmts.clear();
    bool allPmts = true;
    for (const PATEntry& entry : pat.Programs) {
      // Program number 0 in a PAT points to the network information table, not to a service.
      if (entry.ProgramNumber == 0) continue;
      SectionBytes pmt = collector.PMT(entry.PID, entry.ProgramNumber);
      PMTInfo info;
      if (!pmt || !parse.ParsePMT(pmt->data(), pmt->size(), info)) {
        allPmts = false;
        break;
      }
      pmts.push_back(std::move(info));
    }
    sdt = SDTInfo{};
    // 0x42 is the table id of the SDT describing this transport stream itself; its services may be
    // spread over several sections, which are joined here.
    for (const SectionBytes& section : collector.SDTs(0x42)) {
      SDTInfo part;
      if (!parse.ParseSDT(section->data(), section->size(), part)) continue;
      sdt.TransportStreamId = part.TransportStreamId;
      sdt.OriginalNetworkId = part.OriginalNetworkId;
      sdt.Services.insert(sdt.Services.end(), part.Services.begin(), part.Services.end());
    }
    // Reading goes on until every PMT and at least one service entry are in. If the file or the
    // limit ends first, services are still reported from the PAT, with zero PIDs or empty names
    // where a table is absent.
    complete = allPmts && !sdt.Services.empty();
  }
  std::fclose(file);
  if (pat.Programs.empty()) return out;
  for (const PATEntry& entry : pat.Programs) {
    if (entry.ProgramNumber == 0) continue;
    DvbcBlindScanProgram p{};
    p.frequencyHz = static_cast<LONG>(mux.frequencyKHz * 1000);
    p.symbolRate = static_cast<LONG>(mux.symbolRateKs * 1000);
    p.modulation = mux.modulation;
    p.networkId = sdt.OriginalNetworkId;
    p.transportStreamId = pat.TransportStreamId;
    p.serviceId = entry.ProgramNumber;
    p.pmtPid = entry.PID;
    for (const PMTInfo& pmt : pmts) {
      if (pmt.ProgramNumber != entry.ProgramNumber) continue;
      p.pcrPid = pmt.PCRPID;
      for (const PMTStream& s : pmt.Streams) {
        // Zero means not yet set, so the first video and the first audio stream in PMT order win.
        if (p.videoPid == 0 && IsVideoStream(s)) p.videoPid = s.ElementaryPID;
        if (p.audioPid == 0 && IsAudioStream(s)) p.audioPid = s.ElementaryPID;
      }
    }
    for (const SDTService& service : sdt.Services) {
      // In DVB the service id equals the program number, which joins the SDT's names to the PAT's
      // entries.
      if (service.ServiceId != entry.ProgramNumber) continue;
      p.serviceType = service.ServiceType;
      p.scrambled = service.FreeCAMode;
      PutName(p.providerName, service.ProviderName);
      PutName(p.serviceName, service.ServiceName);
    }
    out.push_back(p);
  }
  return out;
}

ComPtr<CVirtualCableScan> CVirtualCableScan::ForCard(const std::string& cardName) {
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  const std::u16string name = Utf8ToUtf16(cardName);
  for (VirtualCard& card : catalogue.cards) {
    if (card.name != name) continue;
    const bool cable = std::any_of(card.muxes.begin(), card.muxes.end(),
                                   [](const VirtualMux& m) { return m.system == DeliverySystem::DvbC; });
    if (!cable) return {};
    // The catalogue is a local copy, so the matching card can be moved out of it.
    return MakeComObject<CVirtualCableScan>(std::move(card));
  }
  return {};
}

CVirtualCableScan::~CVirtualCableScan() {
  stop_ = true;
  std::lock_guard hold(lock_);
  // A worker that ended by itself is still joinable, and destroying a joinable std::thread would
  // terminate the program.
  if (!worker_.joinable()) return;
  if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
  else worker_.join();
}

// The 8-bit record form is not offered by the virtual cards.
HRESULT CVirtualCableScan::DvbcBlindScan(void*, INT, INT, INT, INT, INT, INT, INT, INT, void*) { return E_NOTIMPL; }

HRESULT CVirtualCableScan::DvbcBlindScanW(DvbcBlindScanCallbackW callback, INT action, INT frequencyStart,
                                          INT frequencyEnd, INT frequencyStep, INT symbolRateStart,
                                          INT symbolRateEnd, INT symbolRateStep, INT modulationMask, void* context) {
  if (action == 0) {
    StopAndWait();
    return S_OK;
  }
  if (!callback) return E_POINTER;
  // A zero step never advances and an end below the start wraps: neither can be scanned.
  if (frequencyStep <= 0 || frequencyEnd < frequencyStart || symbolRateEnd < symbolRateStart || symbolRateStep < 0)
    return E_INVALIDARG;
  // Done after the checks, so a refused request leaves a running scan alone.
  StopAndWait();
  CableScanRequest request{callback,        frequencyStart, frequencyEnd,   frequencyStep, symbolRateStart,
                           symbolRateEnd,   symbolRateStep, modulationMask, context};
  std::lock_guard hold(lock_);
  // StopAndWait left stop_ true; it must be cleared before the thread starts or the new scan would
  // end at once. running_ is also set first, so Running() holds before the thread's first step.
  stop_ = false;
  running_ = true;
  worker_ = std::thread([this, request] { Run(request); });
  return S_OK;
}

void CVirtualCableScan::StopAndWait() {
  stop_ = true;
  std::thread finished;
  {
    std::lock_guard hold(lock_);
    if (!worker_.joinable()) return;
    // Asked from the scan's own report: the thread ends after this step by itself.
    if (worker_.get_id() == std::this_thread::get_id()) return;
    // Moved out under the lock and joined outside it, so a callback that calls in from the worker
    // meanwhile can take lock_ instead of blocking the join.
    finished = std::move(worker_);
  }
  finished.join();
}

void CVirtualCableScan::Run(CableScanRequest r) {
  const DvbcBlindScanProgram none{};
  r.callback(DVBC_BLINDSCAN_START, 0, none, r.context);
  std::vector<const VirtualMux*> found;
  int reported = -1;
  // 64-bit arithmetic keeps a step near the top of the INT range, and the product with 100 below,
  // from overflowing.
  const int64_t span = int64_t{r.frequencyEnd} - r.frequencyStart;
  for (int64_t f = r.frequencyStart; f <= r.frequencyEnd && !stop_; f += r.frequencyStep) {
    // Each step takes the demodulator's lock time on the clock.
    if (card_.lockMs > 0) Sleep(card_.lockMs);
    if (stop_) break;
    // From 474000 to 858000 kHz, 570000 gives 96000 * 100 / 384000 = 25. A range of one frequency
    // is 100 at once.
    const int percent = span > 0 ? static_cast<int>((f - r.frequencyStart) * 100 / span) : 100;
    if (percent != reported) {
      reported = percent;
      r.callback(DVBC_BLINDSCAN_PROGRESS, percent, none, r.context);
    }
    TuneSettings tune;
    tune.system = DeliverySystem::DvbC;
    tune.frequencyHz = static_cast<uint64_t>(f) * 1000;
    const VirtualMux* mux = FindVirtualMux(card_, tune);
    if (!mux || mux->system != DeliverySystem::DvbC) continue;
    // Neighbouring steps can land on the same multiplex; it is reported once. The pointers stay
    // valid because card_ is const.
    if (std::find(found.begin(), found.end(), mux) != found.end()) continue;
    if (!SymbolRateCovered(r, *mux) || !ModulationCovered(r.modulationMask, mux->modulation)) continue;
    found.push_back(mux);
    r.callback(DVBC_BLINDSCAN_NEWFREQFOUND, percent, none, r.context);
    r.callback(DVBC_BLINDSCAN_PARSINGPROG, percent, none, r.context);
    for (const DvbcBlindScanProgram& program : ReadCableServices(*mux)) {
      if (stop_) break;
      r.callback(DVBC_BLINDSCAN_NEWPROGFOUND, percent, program, r.context);
    }
  }
  // A range that is no multiple of the step ends short of 100: 474000 to 480000 by 4000 stops at
  // 66.
  if (!stop_ && reported != 100) r.callback(DVBC_BLINDSCAN_PROGRESS, 100, none, r.context);
  // Cleared before the last report, so a callback asking Running() on STOP gets false. STOP is
  // sent for a scan cut short too.
  running_ = false;
  r.callback(DVBC_BLINDSCAN_STOP, 0, none, r.context);
}
