#include "player/pages/scan/import/program_import.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

#include "player/data/program_info.h"
#include "player/data/program_infos.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/sat_scan/dvbs_scan_rules.h"

using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;

namespace {

constexpr LONG kTelevisionType = 2;
constexpr LONG kTelevisionTypeHd = 7;
constexpr LONG kRadioType = 4;
constexpr uint32_t kGotoPositionCommand = 206;

// The command a switch of types 3-5 gets on a port, as the switch scan sends it (-1: none).
int ToneCommand(int connectType, int port) {
  if (connectType == 3 && (port == 1 || port == 2)) return port == 1 ? 300 : 301;
  if (connectType == 4 && (port == 1 || port == 2)) return port == 1 ? 0 : 2;
  if (connectType == 5 && port >= 1 && port <= 4) return port <= 2 ? 300 : 301;
  return -1;
}

// The committed-switch command of types 6-10 (port + 29, 39, 59, 99, 149), -1 for none.
int SwitchCommand(int connectType, int port) {
  static constexpr int kBase[] = {30, 40, 60, 100, 150};
  if (connectType < 6 || connectType > 10 || port < 1 || port > dvbs_rules::PortCount(connectType)) return -1;
  return kBase[connectType - 6] + port - 1;
}

void StoreCommand(const ProgramImportSettings& s, BaseProgramInfo& program) {
  if (s.sender == nullptr) return;
  KORVAN::DEVICE::DiSEqCPacket packet{};
  if (s.connectType == 2) {
    if (!s.sender->BuildPacket(kGotoPositionCommand, &packet)) return;
    packet.message[3] = static_cast<BYTE>(s.input);
    program.motorCommand.rid = static_cast<LONG>(0x10000000u | static_cast<DWORD>(s.input));
    program.motorCommand.length = static_cast<LONG>(packet.length);
    std::memcpy(program.motorCommand.command, packet.message, sizeof packet.message);
    return;
  }
  int id = s.connectType >= 6 ? SwitchCommand(s.connectType, s.input) : ToneCommand(s.connectType, s.input);
  if (id < 0 || !s.sender->BuildPacket(static_cast<uint32_t>(id), &packet)) return;
  program.switchCommand.rid = s.input;
  program.switchCommand.length = static_cast<LONG>(packet.length);
  std::memcpy(program.switchCommand.command, packet.message, sizeof packet.message);
}

// A program already in the list is the imported one when it is of the page's kind and has its
// frequency as tuned, service id and switch input.
bool OfKind(const BaseProgramInfo& program, bool radio) {
  return radio ? program.servicetype == kRadioType
               : (program.servicetype == kTelevisionType || program.servicetype == kTelevisionTypeHd);
}

struct ServiceKey {
  LONG frequency;
  LONG serviceId;
  BYTE switchInput;
  bool operator==(const ServiceKey&) const = default;
};

ServiceKey KeyOf(const BaseProgramInfo& program) {
  return {program.GetFrequency(FALSE), program.serviceid, program.SwitchInput};
}

struct ServiceKeyHash {
  size_t operator()(const ServiceKey& key) const {
    const uint64_t packed = (uint64_t{static_cast<uint32_t>(key.frequency)} << 32) ^
                            (uint64_t{static_cast<uint32_t>(key.serviceId)} << 8) ^ key.switchInput;
    return std::hash<uint64_t>{}(packed);
  }
};

// The list's programs of the page's kind by key, the first of a key in list order: one lookup
// per imported service instead of a pass over the list.
using ProgramsByKey = std::unordered_map<ServiceKey, BaseProgramInfo*, ServiceKeyHash>;

// The number a channel text stands for, 0 for none.
LONG NumberOf(const CString& text) {
  LONG n = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    n = n * 10 + (text[i] - u'0');
    if (n > 1000000) return 0;
  }
  return n;
}

}  // namespace

bool ImportedProgram(const OrbitabImportRecord& service, const ProgramImportSettings& s, BaseProgramInfo& program) {
  if (service.kind != kOrbitabService) return false;
  if (service.serviceKind != (s.radio ? kOrbitabRadio : kOrbitabTelevision)) return false;
  if (!LnbKeeps(s.lnb, service.frequencyKHz, service.polarisation)) return false;
  program.SetFrequency(service.frequencyKHz);
  program.SetPolarisation(dvbs_rules::ProgramPolarisation(service.polarisation));
  program.SetOverscan(10);
  program.SetServiceType(s.radio ? kRadioType : kTelevisionType);
  program.SetUserName(service.name);
  program.SetSymbolRate(service.symbolRate);
  program.SetSelectVideo(service.videoPid);
  program.SetSelectAudio(service.audioPid);
  program.SetPcrId(service.pcrPid);
  program.SetServiceId(service.serviceId);
  program.SetNetworkId(service.networkId);
  program.SetTransportStreamId(service.transportStreamId);
  program.SetScrambled(service.scrambled);
  const LnbTuning tuning = LnbTuningOf(s.lnb);
  program.SetLnbLow(tuning.lowKHz);
  program.SetLnbHigh(tuning.highKHz);
  program.SetLnbSwitch(tuning.switchKHz);
  // The scans' words: none on a direct LNB, the input's word with its band and polarisation bits.
  DWORD word = s.connectType == 1 ? 0 : dvbs_rules::SwitchWord(s.connectType, s.input);
  if (s.lnb.kuBand != 0 && s.lnb.dualLo) word = dvbs_rules::ApplyBandBit(s.connectType, service.frequencyKHz, s.lnb, word);
  word = dvbs_rules::ApplyPolarisationBit(s.connectType, service.polarisation, word);
  program.SetInput(static_cast<LONG>(word));
  program.SetSwitchInput(s.input - 1);
  StoreCommand(s, program);
  return true;
}

ProgramImportCounts ImportSatellitePrograms(const std::vector<OrbitabImportSatellite>& satellites, ProgramInfos& list,
                                            const ProgramImportSettings& s) {
  ProgramImportCounts counts;
  if (s.mode == 0) list.RemoveAll();
  // New uids and numbers follow the highest in the list, so none is given twice.
  LONG nextUid = 1, nextNumber = list.GetCount() + 1;
  const bool lookUp = s.mode == 1 || s.mode == 3;
  ProgramsByKey present;
  for (int i = 0; i < list.GetCount(); ++i) {
    BaseProgramInfo* there = list.GetProgram(i);
    nextUid = std::max(nextUid, there->uid + 1);
    nextNumber = std::max(nextNumber, NumberOf(there->GetChannel()) + 1);
    if (lookUp && OfKind(*there, s.radio)) present.emplace(KeyOf(*there), there);
  }
  for (const OrbitabImportSatellite& satellite : satellites) {
    for (const OrbitabImportRecord& service : satellite.records) {
      auto program = std::make_unique<BaseProgramInfo>();
      if (!ImportedProgram(service, s, *program)) {
        ++counts.skipped;
        continue;
      }
      program->SetSatelliteName(satellite.name);
      BaseProgramInfo* found = nullptr;
      if (lookUp) {
        const auto at = present.find(KeyOf(*program));
        if (at != present.end()) found = at->second;
      }
      if (found != nullptr && s.mode == 3) {
        ++counts.kept;
        continue;
      }
      program->SetEnable(1);
      if (found != nullptr) {
        program->SetUid(found->uid);
        program->SetChannelNumber(found->GetChannel());
        *found = *program;
        ++counts.replaced;
        continue;
      }
      program->SetUid(nextUid++);
      program->SetChannelNumber(nextNumber++);
      // A later service of the same key in the file finds this one, as it would in the list.
      if (lookUp) present.emplace(KeyOf(*program), program.get());
      list.Add(program.release());
      ++counts.added;
    }
  }
  return counts;
}

bool ImportSatelliteProgramFile(const COrbitabModule& library, const CString& path, ProgramInfos& list,
                                const ProgramImportSettings& settings, ProgramImportCounts* counts) {
  std::vector<OrbitabImportSatellite> satellites;
  if (!library.Read(path, satellites)) return false;
  ProgramImportCounts done = ImportSatellitePrograms(satellites, list, settings);
  if (counts != nullptr) *counts = done;
  return true;
}
