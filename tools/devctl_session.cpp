// The device layer as devctl and schedctl start and drive it: the configuration folder, the cards'
// program lists, the stand-ins and the graph library registered, a program tuned and recorded.
#include "tools/devctl_session.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavutil/log.h>
}

#include "outside/encoders/recording_filters.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/device/testing/broker_graph_rig.h"
#include "tools/devctl_list.h"

using namespace KORVAN::CONTROL;
using KORVAN::DEVICE::CommParams;

CString Home() {
  const std::string folder = RegistryStoreFolder();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return CString(folder.c_str());
}

// The program list of the card of that name: one file per card, so a scan of one card leaves the
// others' lists alone.
std::string ListPath(const CString& cardName) {
  std::string file;
  for (char c : cardName.ToUtf8()) file += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  return Home().ToUtf8() + "/devctl_programs_" + file + ".txt";
}

std::string ListPath(CVylControl& vyl, INT card) {
  CardInfo info;
  vyl.GetCardInfo(card, &info, false);
  return ListPath(info.GetName());
}

void Setup() {
  // DEVCTL_LOG=1: the device layer's log lines and the graph library's debug trace on the console;
  // without it the trace is dropped so the tool's own lines stay readable.
  if (const char* log = std::getenv("DEVCTL_LOG"); log && *log == '1') KORVAN::LOG::InitConsoleLogging(4, u"");
  else SetDebugOutputSink([](std::u16string_view) {});
  // A window only where there is a display to show it on.
  if (!std::getenv("DISPLAY")) setenv("CORVEXA_HEADLESS", "1", 0);
  setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 0);
  setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 0);
  device_testing::RegisterBrokerStandIns();
  // The record mode's multiplexer, writer and encoders.
  if (RegisterRecordClassObjects() != S_OK || RegisterCompressorClasses() != S_OK || RegisterRecordingFilters() != S_OK)
    std::fprintf(stderr, "record classes not registered\n");
  // FFmpeg's own warnings (a decoder starting between two sequence headers) only with DEVCTL_LOG.
  if (!std::getenv("DEVCTL_LOG")) av_log_set_level(AV_LOG_FATAL);
  const std::string failed = device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE);
  if (!failed.empty()) std::fprintf(stderr, "graph library: %s\n", failed.c_str());
}

// The first source of the device of a kind (digital for scans, else the first listed).
INT FirstSource(CVylControl& vyl, INT index, bool digital) {
  for (const InputSourceEntry& e : vyl.GetInSources(index, false))
    if (!digital || IsDigitalSource(e.type)) return e.type;
  return 0;
}

// The card number (the catalogue's, which the broker follows) of device `device`.
INT CardOfDevice(CVylControl& vyl, INT device) {
  CardInfo info;
  return vyl.GetCardInfo(device, &info, false) ? info.GetIndex() : -1;
}

// The card's digital input (`input`, else its first) with the source parameters the main window
// fills: the input and the sound through the graph.
bool SelectDigitalSource(CVylControl& vyl, INT card, CommParams* params, INT input) {
  const INT source = input ? input : FirstSource(vyl, card, true);
  params->SetInputType(source);
  params->m_bGraphAudio = 1;
  if (!source || !vyl.SetInSource(card, source, *params, 1)) {
    std::fprintf(stderr, "card %d has no digital input\n", card);
    return false;
  }
  return true;
}


// One program of the list per line: the tuning fields as key=value, the name last.
struct ListField {
  const char* key;
  LONG BaseProgramInfo::*field;
};
constexpr ListField kListFields[] = {
    {"sid", &BaseProgramInfo::serviceid},     {"onid", &BaseProgramInfo::networkid},
    {"tsid", &BaseProgramInfo::tstreamid},    {"pmt", &BaseProgramInfo::pmtid},
    {"pcr", &BaseProgramInfo::pcrid},         {"video", &BaseProgramInfo::selectvideo},
    {"audio", &BaseProgramInfo::selectaudio}, {"vtype", &BaseProgramInfo::videotype},
    {"atype", &BaseProgramInfo::audiotype},   {"stype", &BaseProgramInfo::servicetype},
    {"scrambled", &BaseProgramInfo::isscramble}, {"major", &BaseProgramInfo::MajorCh},
    {"minor", &BaseProgramInfo::MinorCh},     {"rf", &BaseProgramInfo::RFCh},
    {"symbolrate", &BaseProgramInfo::SymbolRate}, {"polarisation", &BaseProgramInfo::Polarisation},
    {"modulation", &BaseProgramInfo::Modulation},
};

// `input`: the card's input the program came in on.
std::string ProgramLine(const BaseProgramInfo& program, INT input) {
  std::ostringstream line;
  line << "input=" << input << " frequency=" << program.tuning.frequency << " bandwidth=" << program.tuning.bandwidth;
  for (const ListField& f : kListFields) line << ' ' << f.key << '=' << program.*f.field;
  line << " name=" << EscapeName(program.GetDisplayName().ToUtf8());
  return line.str();
}

bool ParseProgramLine(const std::string& text, BaseProgramInfo* program, INT* input) {
  const size_t name = text.find(" name=");
  if (name == std::string::npos) return false;
  std::istringstream fields(text.substr(0, name));
  std::string pair;
  while (fields >> pair) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = pair.substr(0, eq);
    const LONG value = std::atol(pair.c_str() + eq + 1);
    if (key == "input") *input = value;
    if (key == "frequency") program->tuning.frequency = value;
    else if (key == "bandwidth") program->tuning.bandwidth = value;
    for (const ListField& f : kListFields)
      if (key == f.key) program->*f.field = value;
  }
  program->programname = CString(UnescapeName(text.substr(name + 6)).c_str());
  return program->tuning.frequency != 0;
}

// The program of this service id in the card's list (0: the list's first); the list's services are
// named when it is absent.
bool FindProgram(const std::string& listPath, LONG serviceId, BaseProgramInfo* program, INT* input) {
  std::ifstream list(listPath);
  std::string line, found;
  while (std::getline(list, line)) {
    BaseProgramInfo entry;
    INT entryInput = 0;
    if (!ParseProgramLine(line, &entry, &entryInput)) continue;
    if (entry.serviceid == serviceId || serviceId == 0) {
      *program = entry;
      *input = entryInput;
      return true;
    }
    found += " " + std::to_string(entry.serviceid);
  }
  std::fprintf(stderr, "program %ld is not in %s (%s)\n", static_cast<long>(serviceId), listPath.c_str(),
               found.empty() ? "run devctl scan first" : ("its programs:" + found).c_str());
  return false;
}

// The card's input that receives a multiplex: cable on its DVB-C input, anything else on its first

bool TuneProgram(CVylControl& vyl, INT card, LONG serviceId, BaseProgramInfo* program, CommParams* params) {
  INT input = 0;
  if (!FindProgram(ListPath(vyl, card), serviceId, program, &input) || !SelectDigitalSource(vyl, card, params, input))
    return false;
  return vyl.SetProgram(card, *program, 1, kWindowPreview, 0) == 1;
}

bool StartProgramRecord(CVylControl& vyl, INT card, const std::string& out, INT splitSize) {
  // Format 1: an MPEG program stream of the program's video and sound; the path in UTF-16.
  RecordFormatParams block{};
  const INT format = 1;
  std::memcpy(block.Bytes(), &format, 4);
  const std::u16string path = Utf8ToUtf16(out);
  if (path.size() >= 260) {
    std::fprintf(stderr, "path too long: %s\n", out.c_str());
    return false;
  }
  std::memcpy(block.Bytes() + 4, path.data(), path.size() * sizeof(char16_t));
  if (!vyl.StartRecord(card, nullptr, block, splitSize, 1)) {
    std::fprintf(stderr, "recording did not start: the device refused to record into %s\n", out.c_str());
    return false;
  }
  return true;
}
