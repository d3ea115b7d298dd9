// devctl: the player's device layer (factory, control layer, device classes, states, guide) on
// the cards the broker lists, headless-friendly.
//
//   devctl --list
//   devctl scan N                       tune every multiplex of card N in scan mode, write the list
//   devctl preview N --program SID [--seconds S] [--png OUT.png]
//   devctl record N --program SID --seconds S OUT.ts
//   devctl epg                          the guide cache "epg.dat" as this user's player keeps it
//   devctl diseqc N STEP...             DiSEqC switch and positioner steps (devctl_diseqc.cpp)
//
// The program list and "epg.dat" live in $CORVEXA_HOME (else the current folder).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bda/virtual_catalogue.h"
#include "platform/win32/utf.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "outside/volutrix/volutrix.h"
#include "tools/devctl_diseqc.h"

using namespace KORVAN::CONTROL;

namespace {

struct Options {
  std::string command;
  INT card = 0;
  LONG program = 0;
  int seconds = 5;
  std::string png, out;
};

CString Home() {
  const char* home = std::getenv("CORVEXA_HOME");
  return CString(home && *home ? home : ".");
}

std::string ListPath() { return Home().ToUtf8() + "/devctl_programs.txt"; }

void Setup() {
  // DEVCTL_LOG=1: the device layer's log lines on the console.
  if (const char* log = std::getenv("DEVCTL_LOG"); log && *log == '1') KORVAN::LOG::InitConsoleLogging(4, u"");
  setenv("CORVEXA_HEADLESS", "1", 0);
  setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 0);
  setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 0);
  RegisterDigitalDeviceApi();
  device_testing::RegisterBrokerStandIns();
  const std::string failed = device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE);
  if (!failed.empty()) std::fprintf(stderr, "graph library: %s\n", failed.c_str());
}

// The first source of the device of a kind (digital for scans, else the first listed).
INT FirstSource(CVylControl& vyl, INT index, bool digital) {
  for (const InputSourceEntry& e : vyl.GetInSources(index, false))
    if (!digital || IsDigitalSource(e.type)) return e.type;
  return 0;
}

int List(CVylControl& vyl) {
  std::printf("%d device(s)\n", vyl.GetDeviceCount());
  for (INT i = 0; i < vyl.GetDeviceCount(); ++i) {
    TVDevice* device = vyl.GetControllayer()->Device(i);
    std::printf("%d: %s [%s] inputs:", i, vyl.GetDeviceDisplayName(i).ToUtf8().c_str(),
                CString(device->GetClassName()).ToUtf8().c_str());
    for (const InputSourceEntry& e : vyl.GetInSources(i, false)) std::printf(" %s", e.name.ToUtf8().c_str());
    std::printf("\n");
  }
  return 0;
}

int Scan(CVylControl& vyl, const Options& o) {
  const INT source = FirstSource(vyl, o.card, true);
  if (!source || !vyl.SetInSource(o.card, source, CommParams(), 1)) {
    std::fprintf(stderr, "card %d has no digital input\n", o.card);
    return 1;
  }
  // The scan page runs the preview graph and then tunes each multiplex while it runs.
  if (!vyl.StartPreview(o.card, nullptr, 1)) {
    std::fprintf(stderr, "preview did not start\n");
    return 1;
  }
  CardInfo card;
  vyl.GetCardInfo(o.card, &card, false);
  const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  std::ofstream list(ListPath());
  int found = 0;
  for (const VirtualCard& virtualCard : catalogue.cards) {
    if (CString(virtualCard.name.c_str()) != card.GetName()) continue;
    for (const VirtualMux& mux : virtualCard.muxes) {
      BaseProgramInfo scan;
      scan.tuning.frequency = static_cast<LONG>(mux.frequencyKHz);
      scan.tuning.bandwidth = static_cast<LONG>(mux.bandwidthMHz);
      scan.networkid = scan.tstreamid = scan.serviceid = 9;  // a scan request
      Controllayer& layer = *vyl.GetControllayer();
      if (!layer.SetInChannel(o.card, scan, 0)) {
        std::printf("mux %u: tune refused\n", mux.frequencyKHz);
        continue;
      }
      INT parsed = 0, count = 0;
      for (int i = 0; i < 100 && !parsed; ++i) {
        layer.CheckProgramParsingOK(o.card, &parsed, &count);
        if (!parsed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::printf("mux %u: %d program(s)\n", mux.frequencyKHz, count);
      for (INT p = 0; p < count; ++p) {
        BaseProgramInfo program;
        if (!layer.GetCurrentProgram(o.card, p, &program)) continue;
        list << mux.frequencyKHz << ' ' << mux.bandwidthMHz << ' ' << program.GetServiceId() << ' '
             << program.GetServiceType() << ' ' << program.GetDisplayName().ToUtf8() << '\n';
        std::printf("  %ld %s\n", static_cast<long>(program.GetServiceId()), program.GetDisplayName().ToUtf8().c_str());
        ++found;
      }
    }
  }
  vyl.StopDevice(o.card);
  std::printf("%d program(s) written to %s\n", found, ListPath().c_str());
  return found ? 0 : 1;
}

bool FindProgram(LONG serviceId, BaseProgramInfo* program) {
  std::ifstream list(ListPath());
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    long frequency = 0, bandwidth = 0, sid = 0, type = 0;
    if (!(fields >> frequency >> bandwidth >> sid >> type) || sid != serviceId) continue;
    std::string name;
    std::getline(fields, name);
    program->tuning.frequency = frequency;
    program->tuning.bandwidth = bandwidth;
    program->serviceid = sid;
    program->servicetype = type ? type : 1;
    program->programname = CString(name.c_str() + (name.empty() ? 0 : 1));
    return true;
  }
  return false;
}

// Source, program and the running state; the guide thread runs while the program plays.
bool Tune(CVylControl& vyl, const Options& o, BaseProgramInfo* program) {
  if (!FindProgram(o.program, program)) {
    std::fprintf(stderr, "program %ld is not in %s (run devctl scan first)\n", static_cast<long>(o.program),
                 ListPath().c_str());
    return false;
  }
  const INT source = FirstSource(vyl, o.card, true);
  if (!source || !vyl.SetInSource(o.card, source, CommParams(), 1)) return false;
  return vyl.SetProgram(o.card, *program, 1, kWindowPreview, 0) == 1;
}

int Preview(CVylControl& vyl, const Options& o) {
  BaseProgramInfo program;
  if (!Tune(vyl, o, &program)) return 1;
  if (!vyl.StartPreview(o.card, nullptr, 1)) {
    std::fprintf(stderr, "preview did not start\n");
    return 1;
  }
  std::printf("preview: %s (state %d)\n", program.GetDisplayName().ToUtf8().c_str(), vyl.GetCurrentStateID(o.card));
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  if (!o.png.empty()) {
    const BOOL saved = vyl.CaptureImage2File(o.card, CString(o.png.c_str()));
    std::printf("snapshot %s: %s\n", o.png.c_str(), saved ? "saved" : "failed");
  }
  for (CEpgList* list : vyl.GetEpgList())
    std::printf("guide %ld/%ld: %d event(s)\n", static_cast<long>(list->frequency), static_cast<long>(list->serviceId),
                list->GetCount());
  vyl.StopDevice(o.card);
  return 0;
}

int Record(CVylControl& vyl, const Options& o) {
  BaseProgramInfo program;
  if (!Tune(vyl, o, &program)) return 1;
  GraphRecordBlock block{};
  const INT kind = 1;
  std::memcpy(block.bytes, &kind, 4);
  std::memcpy(block.bytes + 4, o.out.c_str(), std::min<size_t>(o.out.size(), 259));
  if (!vyl.StartRecord(o.card, nullptr, block, 0, 1)) {
    std::fprintf(stderr, "recording did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  vyl.StopDevice(o.card);
  std::printf("recorded %s\n", o.out.c_str());
  return 0;
}

int Epg() {
  EpgLists lists;
  LoadEpgCache(Home() + u"/epg.dat", lists);
  for (const auto& list : lists) {
    std::printf("service %ld on %ld: %d event(s)\n", static_cast<long>(list->serviceId),
                static_cast<long>(list->frequency), list->GetCount());
    for (const CEpgEntry& e : list->Snapshot())
      std::printf("  %lld-%lld %s\n", static_cast<long long>(e.start.GetTime()), static_cast<long long>(e.end.GetTime()),
                  e.title.ToUtf8().c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--list") o.command = "list";
    else if (a == "--program") o.program = std::atol(next().c_str());
    else if (a == "--seconds") o.seconds = std::atoi(next().c_str());
    else if (a == "--png") o.png = next();
    else if (o.command.empty()) o.command = a;
    else if ((o.command == "scan" || o.command == "preview" || o.command == "record") && i == 2) o.card = std::atoi(a.c_str());
    else o.out = a;
  }
  if (o.command == "epg") return Epg();
  if (o.command.empty()) {
    std::fprintf(stderr, "usage: devctl --list | scan N | preview N --program SID | record N --program SID --seconds S OUT | epg\n");
    return 2;
  }
  Setup();
  CVylControl vyl;
  if (!vyl.Initialize(nullptr, Home(), kVolutrixChangeMessage, u"Corvexa TV Player", nullptr, u"")) {
    std::fprintf(stderr, "device layer did not start\n");
    return 1;
  }
  if (o.command == "list") return List(vyl);
  if (o.command == "diseqc") return DevctlDiseqc(vyl, argc, argv);
  if (o.card < 0 || o.card >= vyl.GetDeviceCount()) {
    std::fprintf(stderr, "no device %d\n", o.card);
    return 1;
  }
  if (o.command == "scan") return Scan(vyl, o);
  if (o.command == "preview") return Preview(vyl, o);
  if (o.command == "record") return Record(vyl, o);
  std::fprintf(stderr, "unknown command %s\n", o.command.c_str());
  return 2;
}
