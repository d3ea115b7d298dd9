/*
 * Runs satellite scans for a direct dish, a switch and a motor. OnScan tunes each stored
 * transponder and reads its programs, while BlindScan gives frequency ranges to the device and
 * receives programs through a callback. Both prepare the program lists, load the inputs and, at
 * the end, settle the emptied lists by whether found_ is above zero. The derived classes load the
 * inputs, select one before tuning and store the command that selected it with each program. Stop
 * clears scanning_, which the loops test between steps, and programs are appended under the host's
 * lock.
 */
#include "player/pages/scan/sat_scan/dvbs_scan_model.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "player/base/folder_utils.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/scan_device.h"
#include "player/pages/scan/scan_replacement.h"

using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;
using namespace dvbs_rules;

namespace {

template <class... Values>
void Trace(const char16_t* format, Values... values) {
  CString text;
  text.Format(format, values...);
  OutputDebugStringW(text.GetString());
}

// OnScan uses one record for all transponders, so what the last one set is cleared before the
// three ids are given.
void ScanRecord(BaseProgramInfo& record) {
  record.Reset();
  record.tstreamid = record.networkid = record.serviceid = 9;
}

CString FileNameOf(const CString& path) {
  return CString(std::filesystem::path(path.ToUtf8()).filename().u16string().c_str());
}

}  // namespace

// ---- base ----

CDvbsBaseScan::CDvbsBaseScan(int connectType, int programKinds, IDvbsScanHost* host)
    : connectType_(connectType), programKinds_(programKinds), host_(host) {}

CDvbsBaseScan::~CDvbsBaseScan() = default;

// The model keeps plain pointers and does not free these lists.
void CDvbsBaseScan::SetProgramList(ProgramInfos* list, bool radio) {
  if (radio) radioList_ = list;
  else tvList_ = list;
}

// Inputs given here make LoadInputs return at once, so the stored positions are not read. Connect
// types other than 2 ignore the call.
void CDvbsBaseScan::SetMotorInputs(const std::vector<DvbsScanInput>& inputs) {
  if (connectType_ != 2) return;
  inputs_ = inputs;
  positionsGiven_ = true;
}

// Even one position given here turns off the default sweep of positions 1 to 60 in
// CMotorScan::LoadInputs.
void CDvbsBaseScan::AddSatellite(int position) {
  positions_.push_back(position);
  positionsGiven_ = true;
}

// Switching off also sets passFinished_, so a RunBlindPass that is waiting comes back.
void CDvbsBaseScan::SetScanning(bool on) {
  scanning_ = on;
  if (!on) {
    blindRunning_ = false;
    passFinished_ = true;
  }
}

bool CDvbsBaseScan::PrepareProgramLists() {
  CVylConfigure* store = host_->Configure();
  KORVAN::PROGRAM::ProgramCollector* collector = host_->Collector();
  if (store == nullptr || collector == nullptr) return false;
  CVylRegKey* key = store->OpenDeviceKey(host_->DeviceName());
  if (key == nullptr) return false;
  CString tvName, radioName;
  store->GetProgramListFileName(key, 6, radioName, 1);
  store->GetProgramListFileName(key, 6, tvName, 0);
  store->CloseDeviceKey(key);
  // A name the collector does not know throws invalid_argument; the list is then made, saved and
  // handed over. Only when the collector refuses it must it be deleted here.
  auto prepare = [&](const CString& name) -> ProgramInfos* {
    ProgramInfos* list = nullptr;
    try {
      list = collector->GetProgramInfos(name);
    } catch (const std::invalid_argument&) {
      list = new (std::nothrow) ProgramInfos(name);
      if (list == nullptr) return nullptr;
      list->SetUser(KORVAN::UTIL::GetUserNameOrDefault());
      list->SetType(u"digital");
      list->SetSubtype(u"dvbs");
      list->Save();
      if (!collector->AddProgramInfos(list)) {
        delete list;
        return nullptr;
      }
    }
    // Emptied for the scan; what it held comes back unless the scan finds something.
    host_->ScanLists().Empty(list);
    return list;
  };
  // Settle goes by this count at the end, so programs of an earlier scan must not remain in it.
  found_ = 0;
  // In programKinds_ the value 2 asks for television and 4 for radio, so 6 prepares both lists.
  if (programKinds_ & 2) tvList_ = prepare(tvName);
  if (programKinds_ & 4) radioList_ = prepare(radioName);
  return true;
}

// False means that the port or position is skipped: it has no satellite name, the file is missing
// or it does not load. The input is filled only after all three checks have passed.
bool CDvbsBaseScan::ReadInput(CVylRegKey* key, int index, bool motor, DvbsScanInput* input) {
  CVylConfigure* store = host_->Configure();
  CString name;
  if (store->GetSatName(key, index, name, motor ? TRUE : FALSE) != ERROR_SUCCESS || name.IsEmpty()) return false;
  std::error_code missing;
  if (!std::filesystem::exists(std::filesystem::path(name.ToUtf8()), missing)) return false;
  std::shared_ptr<CSatelliteInfo> satellite(CSatelliteInfo::Load(name));
  if (!satellite) return false;
  input->port = index;
  input->satellite = std::move(satellite);
  input->satelliteFile = name;
  store->GetLnbInfo(key, index, &input->lnb, motor ? TRUE : FALSE);
  if (motor) store->GetMotorTransponder(key, index, input->transponder);
  return true;
}

bool CDvbsBaseScan::FilterTransponders() {
  // This count becomes the range of OnScan's progress, which moves one step for each transponder
  // left.
  transponderCount_ = 0;
  for (DvbsScanInput& input : inputs_) {
    CList<CSatelliteProgram*>& list = input.satellite->m_Transponders;
    POSITION at = list.GetHeadPosition();
    while (at != nullptr) {
      // GetNext moves `at` on, so the old position is kept for RemoveAt, and removing it leaves
      // the walk intact.
      POSITION here = at;
      CSatelliteProgram* transponder = list.GetNext(at);
      if (IsTransponderInRange(*transponder, input.lnb)) {
        ++transponderCount_;
      } else {
        delete transponder;
        list.RemoveAt(here);
      }
    }
  }
  return true;
}

// A direct dish has nothing to select and no command to store, so the base versions simply agree.
bool CDvbsBaseScan::SelectInput(const DvbsScanInput&, DiseqcPacket*) { return true; }
bool CDvbsBaseScan::StoreInputCommand(const DvbsScanInput&, BaseProgramInfo*, const DiseqcPacket&) { return true; }

// Waits up to 1 second for a signal (10 x 100 ms), then up to 20 seconds for the programs to be
// parsed (40 x 500 ms). No signal gives true with a count of 0, so the caller's program loop has
// nothing to do; a parsing timeout gives false. Neither wait looks at scanning_, so a Stop is
// noticed after the return.
bool CDvbsBaseScan::TuneTransponder(BaseProgramInfo& record, INT* count) {
  IScanDevice* device = host_->ScanDevice();
  const INT index = host_->DeviceIndex();
  *count = 0;
  if (device == nullptr || !device->SetProgram(index, record, 0, 2, 0)) return false;
  bool signal = false;
  for (int i = 0; i < 10 && !signal; ++i) {
    Sleep(100);
    INT present = 0;
    signal = device->GetSignalPresent(index, &present) && present;
  }
  if (!signal) return true;
  INT ok = 0;
  for (int i = 0; i < 40; ++i) {
    Sleep(500);
    if (device->CheckProgramParsingOK(index, &ok, count) && ok) break;
  }
  return ok != 0;
}

void CDvbsBaseScan::AddToList(bool radio, const DvbsScanInput& input, const BaseProgramInfo& record,
                              const DiseqcPacket& packet) {
  ProgramInfos* list = radio ? radioList_ : tvList_;
  if (list == nullptr) return;
  auto* copy = new (std::nothrow) BaseProgramInfo(record);
  if (copy == nullptr) return;
  // Taken from the record before SetChannelNumber below gives the copy its place in the list.
  copy->SetOrgChNo(record.GetChannel());
  if (input.satellite) copy->SetSatelliteName(input.satellite->m_strName);
  StoreInputCommand(input, copy, packet);
  copy->SetEnable(1);
  copy->SetOverscan(10);
  // The number comes from the count, so reading the count and adding must happen under one lock;
  // the third program added gets 3.
  std::lock_guard lock(host_->ListLock());
  copy->SetChannelNumber(static_cast<LONG>(list->GetCount() + 1));
  list->Add(copy);
  ++found_;
}

BOOL CDvbsBaseScan::OnScan() {
  blindRunning_ = false;
  // The order matters: FilterTransponders walks the inputs that LoadInputs filled, and in the
  // wizard the motor's version replaces the list pointers set by PrepareProgramLists.
  if (!PrepareProgramLists() || !LoadInputs() || !FilterTransponders()) return FALSE;
  SetScanning(true);
  host_->Post(WM_SCAN_SETRANGE, 0, transponderCount_);
  IScanDevice* device = host_->ScanDevice();
  BaseProgramInfo record;
  for (const DvbsScanInput& input : inputs_) {
    if (!scanning_) break;
    // Built once for each input; the band and polarisation bits are then adjusted for each
    // transponder.
    DWORD word = IsDirect() ? 0 : SwitchWord(connectType_, input.port);
    DiseqcPacket packet{};
    if (!SelectInput(input, &packet)) break;
    bool ended = false;
    POSITION at = input.satellite->m_Transponders.GetHeadPosition();
    while (at != nullptr) {
      const CSatelliteProgram* transponder = input.satellite->m_Transponders.GetNext(at);
      ScanRecord(record);
      // Ports count from 1 and the record's switch input from 0; port 0 of a direct dish gives -1.
      record.SetSwitchInput(input.port - 1);
      host_->Post(WM_SCAN_STEP, 0, 0);
      const LnbRecord& lnb = input.lnb;
      // With two oscillators the record gets both and the frequency that switches between them.
      // Otherwise the low one fills both fields and the switch is -1. MHz times 1000 gives kHz, so
      // 9750 becomes 9750000.
      if (lnb.kuBand != 0 && lnb.dualLo) {
        record.SetLnbSwitch(lnb.switchMHz * 1000);
        word = ApplyBandBit(connectType_, transponder->m_nFrequency, lnb, word);
        record.SetLnbLow(lnb.lowLoMHz * 1000);
        record.SetLnbHigh(lnb.highLoMHz * 1000);
      } else {
        record.SetLnbLow(lnb.lowLoMHz * 1000);
        record.SetLnbHigh(lnb.lowLoMHz * 1000);
        record.SetLnbSwitch(-1);
      }
      record.SetSymbolRate(transponder->m_nSymbolRate);
      record.SetFrequency(transponder->m_nFrequency);
      if (connectType_ >= 1 && connectType_ <= 10) {
        record.SetPolarisation(ProgramPolarisation(transponder->m_nPolarization));
        word = ApplyPolarisationBit(connectType_, transponder->m_nPolarization, word);
      }
      record.SetInput(static_cast<LONG>(word));
      INT count = 0;
      if (TuneTransponder(record, &count) && device != nullptr) {
        // Every program starts from this copy, and the tuning fields are set from it again, since
        // GetCurrentProgram writes into the record it is given.
        const BaseProgramInfo asked = record;
        for (INT i = 0; i < count; ++i) {
          BaseProgramInfo found = asked;
          if (!device->GetCurrentProgram(host_->DeviceIndex(), i, &found)) continue;
          // The program is reached the way its transponder was tuned.
          found.SetInput(asked.Input);
          // A switch input that reads as 255 goes on as -1, the value port 0 gives above.
          found.SetSwitchInput(asked.SwitchInput == 255 ? -1 : asked.SwitchInput);
          found.SetLnbLow(asked.LnbLow);
          found.SetLnbHigh(asked.LnbHigh);
          found.SetLnbSwitch(asked.LnbSwitch);
          found.SetSymbolRate(asked.SymbolRate);
          if (asked.Polarisation != 0) found.SetPolarisation(asked.Polarisation);
          Trace(u"[Debug][%s] %s\n", u"CDvbsBaseScan::OnScan", found.GetDisplayName().GetString());
          // These type numbers are not those of the blind scan: here 2 and 7 go to television and
          // 4 to radio, while OnBlindProgram takes 1 and 22 for television and 2 for radio.
          if ((programKinds_ & 2) && (found.servicetype == 2 || found.servicetype == 7)) AddToList(false, input, found, packet);
          if ((programKinds_ & 4) && found.servicetype == 4) AddToList(true, input, found, packet);
        }
      }
      host_->Post(WM_SCAN_LIST_CHANGED, 0, 0);
      // Tested after the transponder's programs are in, so what it gave stays in the lists;
      // `ended` then leaves the outer loop too.
      if (!scanning_) {
        ended = true;
        break;
      }
    }
    if (ended) break;
  }
  Trace(u"\n-----------Finish Scan ----------\n");
  std::lock_guard lock(host_->ListLock());
  // Sorting comes first, so the uids run from 1 to the count in the final order.
  auto number = [](ProgramInfos* list) {
    list->Sort();
    for (int i = 0; i < list->GetCount(); ++i) list->GetProgram(i)->SetUid(i + 1);
  };
  if ((programKinds_ & 2) && tvList_ != nullptr) number(tvList_);
  // Before the radio list is saved: a scan that found nothing puts the lists it emptied back
  // (a positioner in the wizard finds into its position's own lists).
  host_->ScanLists().Settle(found_ > 0);
  if ((programKinds_ & 4) && radioList_ != nullptr) {
    number(radioList_);
    host_->SaveScanList(radioList_);
  }
  return TRUE;
}

// Needs no FilterTransponders, since the device searches ranges and no stored transponder is
// tuned. Its progress is a percentage over all passes, not a count of transponders.
BOOL CDvbsBaseScan::BlindScan() {
  passesRun_.clear();
  if (!PrepareProgramLists() || !LoadInputs()) return FALSE;
  reportedPercent_ = 0;
  blindPassesDone_ = 0;
  blindCounter_ = 1;
  host_->Post(WM_SCAN_SETRANGE, 0, 100);
  std::vector<std::pair<int, LnbRecord>> configured;
  for (const DvbsScanInput& input : inputs_) configured.emplace_back(input.port, input.lnb);
  blindPassTotal_ = CountBlindPasses(connectType_, configured);
  host_->Post(WM_SCAN_BEGIN, 0, 0);
  blindRunning_ = true;
  scanning_ = true;
  IScanDevice* device = host_->ScanDevice();
  for (const DvbsScanInput& input : inputs_) {
    if (!input.lnb.userSet) continue;
    if (!scanning_) break;
    // Points into inputs_, so that vector must not change until the pointer is cleared after the
    // loop; OnBlindProgram reads it.
    currentInput_ = &input;
    blindPacket_ = DiseqcPacket{};
    // An input that cannot be selected is skipped here, whereas OnScan ends its loop on the same
    // failure.
    if (!SelectInput(input, &blindPacket_)) continue;
    const DWORD word = IsDirect() ? 0 : SwitchWord(connectType_, input.port);
    bool ended = false;
    for (const BlindPass& pass : BlindPasses(connectType_, input.port, input.lnb)) {
      // Before such a pass the device is tuned once to primeKHz with the input's oscillators. The
      // result is not looked at and no program is read.
      if (pass.prime && device != nullptr) {
        BaseProgramInfo prime;
        ScanRecord(prime);
        prime.SetSwitchInput(0);
        const LnbRecord& lnb = input.lnb;
        if (lnb.kuBand != 0) {
          prime.SetLnbLow(lnb.lowLoMHz * 1000);
          prime.SetLnbHigh(lnb.highLoMHz * 1000);
          prime.SetLnbSwitch(lnb.switchMHz * 1000);
        } else {
          prime.SetLnbLow(lnb.lowLoMHz * 1000);
          prime.SetLnbHigh(lnb.lowLoMHz * 1000);
          prime.SetLnbSwitch(-1);
        }
        prime.SetSymbolRate(1000);
        prime.SetFrequency(pass.primeKHz);
        prime.SetPolarisation(lnb.kuBand == 0 ? pass.polarisation : 2);
        prime.SetInput(0x30000000);
        device->SetProgram(host_->DeviceIndex(), prime, 0, 2, 0);
      }
      // Set before the pass starts, because OnBlindProgram needs the band to turn a found
      // frequency into the downlink one.
      highBand_ = pass.highBand;
      passesRun_.push_back(pass);
      RunBlindPass(pass, word);
      ++blindPassesDone_;
      if (!scanning_) {
        ended = true;
        break;
      }
    }
    if (ended) break;
  }
  // From here on a late program event finds no input and is dropped.
  currentInput_ = nullptr;
  host_->ScanLists().Settle(found_ > 0);
  host_->Post(WM_SCAN_END, 0, 0);
  return TRUE;
}

void CDvbsBaseScan::RunBlindPass(const BlindPass& pass, DWORD word) {
  // Cleared before the device starts, since a quick end event would otherwise be wiped out and the
  // wait below would go on.
  passFinished_ = false;
  // Polarisation 2 clears the bit worth 2 and polarisation 1 sets it: 0xE becomes 0xC, or 0xC
  // becomes 0xE. Any other value leaves the word alone.
  if (CarriesBits(connectType_)) word = pass.polarisation == 2 ? word & ~2u : pass.polarisation == 1 ? word | 2u : word;
  const BOOL started = host_->SatelliteAutoScanW(host_->DeviceIndex(), &CDvbsBaseScan::BlindScanCallback, 1, pass.startKHz,
                                                 pass.endKHz, 1000, 45000, static_cast<INT>(word), pass.polarisation, this);
  // A pass the device refused never reports its end: nothing to wait for.
  while (started && !passFinished_ && scanning_) Sleep(1000);
}

// Gathers the device's separate arguments into one message. The byte copy needs both program types
// to have the same size, which the assert checks when compiling.
void CDvbsBaseScan::BlindScanCallback(INT event, INT value, DVBSProgramInfoW program, void* context) {
  BlindScanMessage message{};
  message.code = event;
  message.progress = value;
  static_assert(sizeof(program) == sizeof(message.program));
  std::memcpy(&message.program, &program, sizeof(program));
  BlindScanMsgProc(message, context);
}

// The context is the model that RunBlindPass passed as `this`. Codes 2, 3 and 6 act on it, and the
// others at most write a trace.
void CDvbsBaseScan::BlindScanMsgProc(BlindScanMessage message, void* context) {
  auto* model = static_cast<CDvbsBaseScan*>(context);
  constexpr const char16_t* kName = u"CDvbsBaseScan::BlindScanMsgProc";
  switch (message.code) {
    case 1:
      Trace(u"[Debug][%s] %s\n", kName, u"BLINDSCAN_START");
      return;
    case 2:
      if (model == nullptr) {
        Trace(u"[Error][%s] Get pointer %s is NULL\n", kName, u"pScanModel");
        return;
      }
      // RunBlindPass looks at this flag once a second and then lets the next pass start.
      model->passFinished_ = true;
      Trace(u"[Debug][%s] %s\n", kName, u"BLINDSCAN_STOP");
      return;
    case 3: {
      if (model == nullptr) {
        Trace(u"[Error][%s] BLINDSCAN_PROGRESS Get pointer %s is NULL\n", kName);
        return;
      }
      const int total = model->blindPassTotal_.load();
      if (total <= 0) return;  // no configured pass: nothing to show a share of
      // Each pass is worth 100, and the sum is shared out over all passes. With 4 passes, one done
      // and 50 reported, overall is 150; if 25 percent was shown, (150 - 100) / 4 gives 12 steps,
      // and the new share is 37.
      const int overall = model->blindPassesDone_.load() * 100 + message.progress;
      const int steps = (overall - model->reportedPercent_.load() * total) / total;
      // Progress that falls back by a whole percent or more gives a negative count: the share is
      // kept and no step is posted.
      if (steps >= 0) model->reportedPercent_ = overall / total;
      for (int i = 0; i < steps; ++i) model->host_->Post(WM_SCAN_STEP, 0, 0);
      Trace(u"[Debug][%s] %s  %d\n", kName, u"BLINDSCAN_PROGRESS", message.progress);
      return;
    }
    case 4:
      Trace(u"[Debug][%s] %s\n", kName, u"BLINDSCAN_NEWFREQFOUND");
      return;
    case 5:
      Trace(u"[Debug][%s] %s\n", kName, u"BLINDSCAN_PARSINGPROG");
      return;
    case 6:
      if (model != nullptr) model->OnBlindProgram(message.program);
      return;
    default:
      return;
  }
}

void CDvbsBaseScan::OnBlindProgram(const KORVAN::PROGRAM::SatelliteBlindScanProgram& found) {
  Trace(u"[Debug][%s] %s %d\n", u"CDvbsBaseScan::BlindScanMsgProc", u"Service Type = ", static_cast<int>(found.serviceType));
  // Read once into a local, so the test and the later uses see the same input even if the scan
  // loop moves on.
  const DvbsScanInput* input = currentInput_;
  if (input == nullptr) return;
  const bool tv = found.serviceType == 1 || found.serviceType == 22;
  const bool radio = found.serviceType == 2;
  // When television is wanted, other services stop here. In a radio-only scan they pass, but the
  // type tests below keep them out of the lists.
  if ((programKinds_ & 2) && !tv && !radio) return;
  BaseProgramInfo record(found);
  const LnbRecord& lnb = input->lnb;
  record.SetFrequency(DownlinkKHz(lnb, highBand_, found.frequency));
  record.SetLnbLow(lnb.lowLoMHz * 1000);
  record.SetLnbHigh(lnb.highLoMHz * 1000);
  record.SetLnbSwitch(lnb.switchMHz * 1000);
  record.SetEnable(1);
  record.SetOverscan(10);
  // One counter serves television and radio, so these numbers do not repeat between the two lists;
  // AddToList then gives the copy its channel number within its own list.
  const int number = blindCounter_.fetch_add(1);
  record.SetChannelNumber(number);
  record.SetOrgChNo(number);
  record.SetUid(number);
  record.SetSwitchInput(input->port - 1);
  record.SetInput(found.input);
  if (input->satellite) record.SetSatelliteName(input->satellite->m_strName);
  StoreInputCommand(*input, &record, blindPacket_);
  if ((programKinds_ & 2) && tv) AddToList(false, *input, record, blindPacket_);
  if ((programKinds_ & 4) && radio) AddToList(true, *input, record, blindPacket_);
  host_->Post(WM_SCAN_LIST_CHANGED, 0, 0);
  Trace(u"[Debug][%s] %s\n", u"CDvbsBaseScan::BlindScanMsgProc", u"BLINDSCAN_PROGRAM");
}

BOOL CDvbsBaseScan::Stop() {
  // Cleared first, so the scan loops end at their next test; a running blind scan must also be
  // ended at the device.
  scanning_ = false;
  if (blindRunning_) {
    host_->SatelliteAutoScanW(host_->DeviceIndex(), &CDvbsBaseScan::BlindScanCallback, 0, 0x10000000, 0x10000000, 1000,
                              45000, 0x10000000, -1, this);
    blindRunning_ = false;
    passFinished_ = true;
  }
  return TRUE;
}

// ---- direct ----

bool CDirectScan::LoadInputs() {
  // Inputs already loaded are kept, so a second scan with the same model does not read the store
  // again.
  if (!inputs_.empty()) return true;
  CVylConfigure* store = host_->Configure();
  if (store == nullptr) return false;
  CVylRegKey* key = store->OpenDeviceKey(host_->DeviceName());
  if (key == nullptr) return false;
  DvbsScanInput input;
  // A direct dish is stored at index 0, while switch ports and motor positions start at 1.
  if (ReadInput(key, 0, false, &input)) inputs_.push_back(std::move(input));
  store->CloseDeviceKey(key);
  return !inputs_.empty();
}

// ---- switch ----

bool CSwitchScan::LoadInputs() {
  if (!inputs_.empty()) return true;
  CVylConfigure* store = host_->Configure();
  if (store == nullptr) return false;
  CVylRegKey* key = store->OpenDeviceKey(host_->DeviceName());
  if (key == nullptr) return false;
  // A port that cannot be read is left out, so an input's port must be taken from its port field
  // and not from its place in inputs_.
  for (int port = 1; port <= PortCount(connectType_); ++port) {
    DvbsScanInput input;
    if (ReadInput(key, port, false, &input)) inputs_.push_back(std::move(input));
  }
  store->CloseDeviceKey(key);
  return !inputs_.empty();
}

bool CSwitchScan::SelectInput(const DvbsScanInput& input, DiseqcPacket* packet) {
  KORVAN::DEVICE::DiSEqCController* controller = host_->DiseqcController();
  if (connectType_ >= 3 && connectType_ <= 5) {
    if (controller == nullptr) return true;
    // For types 3 to 5 the port picks a packet id: type 3 uses 300 or 301, type 4 uses 0 or 2, and
    // type 5 uses 300 for ports 1 and 2 and 301 for 3 and 4. A port outside these leaves -1, and
    // nothing is sent.
    int id = -1;
    if (connectType_ == 3 && (input.port == 1 || input.port == 2)) id = input.port == 1 ? 300 : 301;
    if (connectType_ == 4 && (input.port == 1 || input.port == 2)) id = input.port == 1 ? 0 : 2;
    if (connectType_ == 5 && input.port >= 1 && input.port <= 4) id = input.port <= 2 ? 300 : 301;
    if (id < 0) return true;
    controller->BuildPacket(static_cast<uint32_t>(id), packet);
    controller->SendPacket(packet);
    return true;
  }
  // The remaining types cannot do without the controller: a missing one or a failed send returns
  // false, which ends OnScan but only skips this input in BlindScan.
  if (controller == nullptr || controller->SelectSwitchPort(input.port, connectType_, packet) < 0) {
    Trace(u"\nSendDiseqCommand change switch fail\n");
    return false;
  }
  return true;
}

bool CSwitchScan::StoreInputCommand(const DvbsScanInput& input, BaseProgramInfo* program, const DiseqcPacket& packet) {
  program->switchCommand.rid = input.port;
  program->switchCommand.length = static_cast<LONG>(packet.length);
  // The whole message buffer is copied whatever its length, so the program's command field must be
  // at least as large.
  std::memcpy(program->switchCommand.command, packet.message, sizeof(packet.message));
  return true;
}

// ---- motor ----

bool CMotorScan::LoadInputs() {
  if (!inputs_.empty()) return true;
  CVylConfigure* store = host_->Configure();
  if (store == nullptr) return false;
  CVylRegKey* key = store->OpenDeviceKey(host_->DeviceName());
  if (key == nullptr) return false;
  // A copy, so that the default sweep is not left behind in positions_.
  std::vector<int> positions = positions_;
  // The sweep is only for a model that was given nothing; an empty set passed to SetMotorInputs
  // loads no input and gives false.
  if (!positionsGiven_)
    for (int p = 1; p <= 60; ++p) positions.push_back(p);
  for (int position : positions) {
    DvbsScanInput input;
    if (ReadInput(key, position, true, &input)) inputs_.push_back(std::move(input));
  }
  store->CloseDeviceKey(key);
  return !inputs_.empty();
}

bool CMotorScan::FilterTransponders() {
  if (!CDvbsBaseScan::FilterTransponders()) return false;
  if (!host_->IsWizardRunning()) return true;
  // The wizard scans one position into its satellite's own lists, named by the satellite's file
  // as the scan page made them.
  CVylConfigure* store = host_->Configure();
  KORVAN::PROGRAM::ProgramCollector* collector = host_->Collector();
  if (store == nullptr || collector == nullptr || inputs_.empty()) return false;
  CString user;
  store->GetUserPath(user);
  const CString file = FileNameOf(inputs_.front().satelliteFile);
  CString tvName, radioName;
  // For a satellite file sat/one.sdx the lists are PI_0_one.sdx for television and PI_1_one.sdx
  // for radio, both in the user's folder.
  tvName.Format(u"%s/PI_0_%s", user.GetString(), file.GetString());
  radioName.Format(u"%s/PI_1_%s", user.GetString(), file.GetString());
  try {
    // Both lists must be known to the collector already; a missing one throws, and the scan ends
    // before anything is tuned.
    SetProgramList(collector->GetProgramInfos(tvName), false);
    SetProgramList(collector->GetProgramInfos(radioName), true);
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

bool CMotorScan::SelectInput(const DvbsScanInput& input, DiseqcPacket* packet) {
  KORVAN::DEVICE::DiSEqCController* controller = host_->DiseqcController();
  if (controller == nullptr) return true;
  if (controller->GotoPosition(static_cast<BYTE>(input.port)) < 0) return false;
  controller->BuildPacket(206, packet);
  // The move itself was ordered by GotoPosition above. This packet, with the position as its
  // fourth byte, is what StoreInputCommand keeps with each program.
  packet->message[3] = static_cast<BYTE>(input.port);
  if (host_->IsWizardRunning()) return true;
  int seconds = kFirstTravelSeconds;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    // Compared by address, so `input` must be an element of inputs_, as in the scan loops; a copy
    // would get the first travel time. The first input gets it too, having no earlier position to
    // measure from.
    if (&inputs_[i] != &input) continue;
    if (i > 0 && inputs_[i - 1].satellite && input.satellite)
      seconds = TravelTime(inputs_[i - 1].satellite->m_nPosition, input.satellite->m_nPosition);
    break;
  }
  host_->Post(WM_SCAN_SETRANGE, 0, seconds);
  for (int j = 0; j < seconds; ++j) {
    // The high part carries the whole travel time and the low 16 bits the seconds left: 30 seconds
    // with 10 to go gives 30 x 65536 + 10.
    host_->Post(WM_DISH_MOVING, static_cast<WPARAM>(seconds) * 65536 + static_cast<WPARAM>(seconds - j), input.port);
    moving_ = true;
    if (!scanning_) break;
    Sleep(1000);
  }
  moving_ = false;
  // Sent also when the countdown was cut short, so the page hears of its end in either case.
  host_->Post(WM_DISH_MOVING, 0, 0x10000 + input.port);
  return true;
}

bool CMotorScan::StoreInputCommand(const DvbsScanInput& input, BaseProgramInfo* program, const DiseqcPacket& packet) {
  // Position 5 is stored as 0x10000005.
  program->motorCommand.rid = static_cast<LONG>(0x10000000u | static_cast<DWORD>(input.port));
  program->motorCommand.length = static_cast<LONG>(packet.length);
  std::memcpy(program->motorCommand.command, packet.message, sizeof(packet.message));
  return true;
}

// While the dish travels no blind pass is running at the device, so clearing the flags is enough;
// at other times the base version ends that pass as well.
BOOL CMotorScan::Stop() {
  if (moving_) {
    SetScanning(false);
    return TRUE;
  }
  return CDvbsBaseScan::Stop();
}

// Type 2 gives a motor scan, 3 to 10 a switch scan and everything else a direct one. An unknown
// type is traced but still gets a usable model, so the result is not null.
std::unique_ptr<CDvbsBaseScan> DvbsScanModelFactory(int connectType, int programKinds, IDvbsScanHost* host) {
  if (connectType == 2) return std::make_unique<CMotorScan>(connectType, programKinds, host);
  if (connectType >= 3 && connectType <= 10) return std::make_unique<CSwitchScan>(connectType, programKinds, host);
  if (connectType != 1) Trace(u"[Debug][%s] %s %d\n", u"DvbsScanModelFactory", u"UnknowType = ", connectType);
  return std::make_unique<CDirectScan>(connectType, programKinds, host);
}
