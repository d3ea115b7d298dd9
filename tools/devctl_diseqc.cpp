// devctl diseqc N STEP... [--seconds S] [--png OUT.png]
//
//   --port P --type T    switch port P of a dish connection of type T (the satellite pages' types:
//                        6 A/B, 7 four ports, 8 eight, 9 sixteen committed, 10 uncommitted)
//   --goto NN            the positioner to stored position NN (1-59); --reference to position 0
//   --tune KHZ:POL[:KS]  a scan-mode tune of a transponder on a universal LNB (POL H, V, L or R;
//                        symbol rate 22000 kS/s unless given); the port is left to the switch
//
// Steps run in order through the player's DiSEqC controller and control layer. After each, the
// lock; after a DiSEqC step the tuned transponder is tuned again, as the player sends a program's
// packet and then tunes it; a locked transponder's programs are listed. With --png the first
// program found last plays for S seconds and its picture is saved. A virtual card's dish then
// shows what it heard, each message under the request id the controller gave it.
#include "tools/devctl_diseqc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/bda/bda_types.h"
#include "platform/bda/virtual_tuner.h"
#include "player/device/variants/diseqc_controller.h"
#include "tools/devctl_preview.h"
#include "tools/png_snapshot.h"
#include "tools/tool_args.h"

using namespace KORVAN::CONTROL;
using KORVAN::DEVICE::DiSEqCController;

namespace {

constexpr INT kDvbsInput = 6;
constexpr int kSettleMs = 6000;  // a port answers at once; a goto takes the catalogue's time (2 s)
// A transponder that has not locked within a tuner's lock time is not there, as devctl scan says.
constexpr int kDiseqcLockTimeMs = 2000;
constexpr int kParseWaitMs = 15000;

struct Step {
  enum Kind { Port, Goto, Reference, Tune } kind;
  INT a = 0, b = 0;  // port and type; position; kHz and kS/s
  char polarisation = 'H';
};

bool ParseTune(const std::string& text, Step* step) {
  unsigned long khz = 0, rate = 22000;
  char pol = 0;
  const int n = std::sscanf(text.c_str(), "%lu:%c:%lu", &khz, &pol, &rate);
  if (n < 2 || !khz || std::string("HVLR").find(pol) == std::string::npos || !rate) return false;
  step->a = static_cast<INT>(khz);
  step->b = static_cast<INT>(rate);
  step->polarisation = pol;
  return true;
}

bool ParseSteps(int argc, char** argv, std::vector<Step>* steps, int* seconds, std::string* png) {
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--port" && i + 3 < argc && std::string(argv[i + 2]) == "--type") {
      steps->push_back({Step::Port, static_cast<INT>(ArgNumber("--port", argv[i + 1], 0, 15)),
                        static_cast<INT>(ArgNumber("--type", argv[i + 3], 0, 255))});
      i += 3;
    } else if (a == "--goto" && more) {
      steps->push_back({Step::Goto, static_cast<INT>(ArgNumber("--goto", argv[++i], 0, 255))});
    } else if (a == "--reference") {
      steps->push_back({Step::Reference});
    } else if (a == "--tune" && more) {
      Step step{Step::Tune};
      if (!ParseTune(argv[++i], &step)) return false;
      steps->push_back(step);
    } else if (a == "--seconds" && more) {
      *seconds = static_cast<int>(ArgNumber("--seconds", argv[++i], 1, 3600));
    } else if (a == "--png" && more) {
      *png = argv[++i];
    } else {
      return false;
    }
  }
  return !steps->empty();
}

std::string Hex(const std::vector<BYTE>& bytes) {
  std::string out;
  char b[4];
  for (BYTE v : bytes) {
    std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", v);
    out += b;
  }
  return out;
}

LONG PolarisationValue(char p) {
  switch (p) {
    case 'V': return BDA_POLARISATION_LINEAR_V;
    case 'L': return BDA_POLARISATION_CIRCULAR_L;
    case 'R': return BDA_POLARISATION_CIRCULAR_R;
    default: return BDA_POLARISATION_LINEAR_H;
  }
}

// A scan request for the transponder: no switch port of its own, the universal LNB's oscillators.
BaseProgramInfo ScanRequest(const Step& tune) {
  BaseProgramInfo p;
  p.tuning.frequency = tune.a;
  p.SymbolRate = tune.b;
  p.Polarisation = PolarisationValue(tune.polarisation);
  p.LnbLow = 9750000;
  p.LnbHigh = 10600000;
  p.LnbSwitch = 11700000;
  p.Input = -1;
  p.networkid = p.tstreamid = p.serviceid = 9;
  return p;
}

bool WaitLock(CVylControl& vyl, INT card, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    INT present = 0, strength = 0;
    if (vyl.GetControllayer()->GetSignalPresent(card, &present, &strength) && present) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class DishRun {
 public:
  DishRun(CVylControl& vyl, INT card) : vyl_(vyl), card_(card), controller_(&vyl) {
    controller_.SetDeviceIndex(card);
    CardInfo info;
    vyl.GetCardInfo(card, &info, false);
    cardName_ = info.GetName().GetString();
  }

  bool Run(const Step& step) {
    switch (step.kind) {
      case Step::Tune:
        tuned_ = ScanRequest(step);
        hasTune_ = true;
        std::printf("tune %d kHz %c %d kS/s:", step.a, step.polarisation, step.b);
        return Tune();
      case Step::Port: {
        const HRESULT hr = controller_.SelectSwitchPort(step.a, step.b, nullptr);
        std::printf("port %d type %d: %s\n", step.a, step.b, hr == S_OK ? "sent" : "refused");
        return AfterDiseqc(hr);
      }
      case Step::Goto:
      case Step::Reference: {
        // A position that does not fit the data byte is refused, not wrapped round.
        const bool fits = step.a >= 0 && step.a <= 0xFF;
        const BYTE position = static_cast<BYTE>(fits ? step.a : 0);
        const HRESULT hr = step.kind == Step::Reference ? controller_.GotoReference()
                           : fits                       ? controller_.GotoPosition(position)
                                                        : E_FAIL;
        std::printf("goto %d: %s\n", step.kind == Step::Goto ? step.a : 0, hr == S_OK ? "sent" : "refused");
        return AfterDiseqc(hr);
      }
    }
    return false;
  }

  // The first program of the last transponder that locked, played and captured.
  bool Picture(int seconds, const std::string& png) {
    if (!found_) {
      std::fprintf(stderr, "no program to show\n");
      return false;
    }
    // A fresh preview of the program, as the player starts one: the graph runs from its PIDs.
    vyl_.StopDevice(card_);
    if (!vyl_.SetProgram(card_, program_, 1, kWindowPreview, 0) || !StartRunningPreview(vyl_, card_, CommParams())) {
      std::fprintf(stderr, "program %ld did not play\n", static_cast<long>(program_.GetServiceId()));
      return false;
    }
    std::printf("playing %ld %s\n", static_cast<long>(program_.GetServiceId()),
                program_.GetDisplayName().ToUtf8().c_str());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // The capture writes a BMP; the user asked for a PNG.
    const std::string bmp = png + ".bmp";
    const bool saved = vyl_.CaptureImage2File(card_, CString(bmp.c_str())) && BmpFileToPng(bmp, png);
    std::remove(bmp.c_str());
    std::printf("snapshot %s: %s\n", png.c_str(), saved ? "saved" : "failed");
    return saved;
  }

  void PrintRecord() {
    const std::vector<DiseqcHeard> heard = VirtualTuner::HeardOnCard(cardName_);
    for (const DiseqcHeard& h : heard)
      std::printf("heard request %lu at %llu ms: %s\n", static_cast<unsigned long>(h.requestId),
                  static_cast<unsigned long long>(h.tickMs), Hex(h.bytes).c_str());
  }

 private:
  bool AfterDiseqc(HRESULT hr) {
    if (hr != S_OK) return false;
    if (!hasTune_) return true;
    // A goto takes its time: the satellite is there once the lock is.
    const auto start = std::chrono::steady_clock::now();
    if (!WaitLock(vyl_, card_, kSettleMs)) {
      std::printf("after it: no lock\n");
      return true;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("after it: locked after %lld ms; tuned again:", static_cast<long long>(waited.count()));
    return Tune();
  }

  bool Tune() {
    if (!started_) {
      // The device runs from the first tune on, so the graph parses what the tuner delivers.
      if (!vyl_.SetProgram(card_, tuned_, 1, kWindowPreview, 0) || !vyl_.StartPreview(card_, nullptr, 1)) {
        std::printf(" the preview did not start\n");
        return false;
      }
      started_ = true;
    } else if (!vyl_.SetProgram(card_, tuned_, 1, kWindowPreview, 0)) {
      std::printf(" refused\n");
      return false;
    }
    if (!WaitLock(vyl_, card_, kDiseqcLockTimeMs)) {
      std::printf(" no lock\n");
      return true;
    }
    std::printf(" locked\n");
    ListPrograms();
    return true;
  }

  void ListPrograms() {
    Controllayer& layer = *vyl_.GetControllayer();
    INT parsed = 0, count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kParseWaitMs);
    while (!parsed && std::chrono::steady_clock::now() < end) {
      layer.CheckProgramParsingOK(card_, &parsed, &count);
      if (!parsed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("%d program(s)%s\n", count, parsed ? "" : " (parsing not finished)");
    for (INT p = 0; p < count; ++p) {
      BaseProgramInfo program;
      if (!layer.GetCurrentProgram(card_, p, &program)) continue;
      std::printf("  program %ld %s\n", static_cast<long>(program.GetServiceId()),
                  program.GetDisplayName().ToUtf8().c_str());
      if (p == 0) {
        // The service found, on the carrier it was found on.
        program.tuning.frequency = tuned_.tuning.frequency;
        program.SymbolRate = tuned_.SymbolRate;
        program.Polarisation = tuned_.Polarisation;
        program.LnbLow = tuned_.LnbLow;
        program.LnbHigh = tuned_.LnbHigh;
        program.LnbSwitch = tuned_.LnbSwitch;
        program.Input = tuned_.Input;
        program_ = program;
        found_ = true;
      }
    }
  }

  CVylControl& vyl_;
  INT card_;
  DiSEqCController controller_;
  std::u16string cardName_;
  BaseProgramInfo tuned_;
  bool hasTune_ = false;
  bool started_ = false;
  BaseProgramInfo program_;
  bool found_ = false;
};

}  // namespace

int DevctlDiseqc(CVylControl& vyl, int argc, char** argv) {
  std::vector<Step> steps;
  int seconds = 3;
  std::string png;
  if (argc < 3 || !ParseSteps(argc, argv, &steps, &seconds, &png)) {
    std::fprintf(stderr,
                 "usage: devctl diseqc N (--port P --type T | --goto NN | --reference | --tune KHZ:POL[:KS])... "
                 "[--seconds S] [--png OUT.png]\n");
    return 2;
  }
  const INT card = std::atoi(argv[2]);
  if (card < 0 || card >= vyl.GetDeviceCount()) {
    std::fprintf(stderr, "no device %d\n", card);
    return 1;
  }
  if (!vyl.SetInSource(card, kDvbsInput, CommParams(), 1)) {
    std::fprintf(stderr, "device %d has no DVB-S input\n", card);
    return 1;
  }
  if (!vyl.IsSupportDiSEqC(card)) {
    std::fprintf(stderr, "device %d takes no DiSEqC\n", card);
    return 1;
  }
  DishRun run(vyl, card);
  int result = 0;
  for (const Step& step : steps)
    if (!run.Run(step)) result = 1;
  if (!png.empty() && !run.Picture(seconds, png)) result = 1;
  run.PrintRecord();
  vyl.StopDevice(card);
  return result;
}
