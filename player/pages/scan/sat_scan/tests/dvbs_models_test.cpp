// The satellite scan models over a real configuration store, program collector and satellite
// files, the scan pages' simulated tuner and a DiSEqC sender whose path records the packets, on a
// virtual clock: the factory, a second scan of the same inputs, the switch words and commands a
// found program keeps, the positioner's wait and the wizard's lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/sat_scan/dvbs_scan_model.h"
#include "player/pages/scan/sat_scan/tests/sat_scan_testing.h"
#include "player/pages/scan/tests/simulated_tuner.h"

namespace dvbs_models_test {

namespace {

using KORVAN::PROGRAM::BaseProgramInfo;
using dvbs_rules::LnbRecord;
using scan_testing::Service;

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kCardKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Device\\Card";

// The control path of the dish commands: it records what would go to the device.
class RecordingPath : public KORVAN::DEVICE::DiseqcControlPath {
 public:
  INT GetDeviceCount() override { return 1; }
  INT SendDiSEqCCommand(INT*, DiseqcPacket* packet) override {
    sent.push_back(*packet);
    return 1;
  }
  INT ReceiveDiSEqCCommand(INT*, DiseqcPacket*) override { return 0; }
  INT SetDiSEqCToneburst(INT*, INT*) override { return 1; }
  INT SetDiSEqCRepeats(INT*, INT*) override { return 1; }
  std::vector<DiseqcPacket> sent;
};

struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class TestHost : public IDvbsScanHost {
 public:
  IScanDevice* ScanDevice() override { return tuner; }
  INT DeviceIndex() override { return 0; }
  BOOL SatelliteAutoScanW(INT, BlindScanCallbackW, INT, INT, INT, INT, INT, INT, INT, void*) override { return 0; }
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override {
    std::lock_guard hold(postLock);
    posted.push_back({message, wParam, lParam});
  }
  CVylConfigure* Configure() override { return store; }
  CString DeviceName() override { return u"Card"; }
  KORVAN::PROGRAM::ProgramCollector* Collector() override { return collector; }
  KORVAN::DEVICE::DiSEqCController* DiseqcController() override { return controller; }
  bool IsWizardRunning() override { return wizard; }
  std::recursive_mutex& ListLock() override { return lock; }
  ScanReplacement& ScanLists() override { return replacement; }
  void SaveScanList(KORVAN::PROGRAM::ProgramInfos* list) override { list->Save(); }
  std::vector<Posted> PostedOf(UINT message) {
    std::lock_guard hold(postLock);
    std::vector<Posted> out;
    for (const Posted& p : posted)
      if (p.message == message) out.push_back(p);
    return out;
  }

  scan_testing::SimulatedTuner* tuner = nullptr;
  CVylConfigure* store = nullptr;
  KORVAN::PROGRAM::ProgramCollector* collector = nullptr;
  KORVAN::DEVICE::DiSEqCController* controller = nullptr;
  bool wizard = false;
  std::recursive_mutex lock;
  ScanReplacement replacement{lock};
  std::mutex postLock;
  std::vector<Posted> posted;
};

using sat_scan_testing::UniversalLnb;

class SatelliteModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool once = [] {
      MakeProcessHome("sat-scan-models");
      return true;
    }();
    (void)once;
    if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kCardKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD country = 49;
    RegSetValueExW(key, u"CountryCode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&country), 4);
    RegCloseKey(key);
    store_ = std::make_unique<CVylConfigure>();
    ASSERT_TRUE(store_->Init());
    // This process's own folder: the default under $HOME is shared with every other test process.
    store_->SetUserPath(CString((std::string(std::getenv("CORVEXA_HOME")) + "/user").c_str()));
    store_->GetUserPath(user_);
    std::error_code ignored;
    std::filesystem::remove_all(user_.ToUtf8(), ignored);
    std::filesystem::create_directories(user_.ToUtf8(), ignored);
    folder_ = user_ + u"/satellites";
    std::filesystem::create_directories(folder_.ToUtf8(), ignored);
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" NATIVE_FOLDER), user_ + u"/");
    controller_ = std::make_unique<KORVAN::DEVICE::DiSEqCController>(&path_);
    host_.tuner = &tuner_;
    host_.store = store_.get();
    host_.collector = collector_.get();
    host_.controller = controller_.get();
    clock_ = std::make_unique<VirtualClock>();
    driving_ = true;
    driver_ = std::thread([this] {
      while (driving_) {
        clock_->Advance(100);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  void TearDown() override {
    driving_ = false;
    driver_.join();
    clock_.reset();
    collector_.reset();
    store_.reset();
  }
  // A satellite file with its transponders (kHz, polarisation), stored for an input or position.
  CString Satellite(const char16_t* name, int position, std::vector<std::pair<int, int>> transponders) {
    std::vector<sat_scan_testing::Transponder> list;
    for (const auto& [khz, polarisation] : transponders) list.push_back({khz, polarisation});
    CString path = folder_ + u"/" + SatelliteFileName(name) + u".xml";
    EXPECT_EQ(sat_scan_testing::SaveSatellite(path, name, position, list), S_OK);
    return path;
  }
  void Store(int index, const CString& satellite, bool motor, const LnbRecord& lnb = UniversalLnb()) {
    ASSERT_TRUE(sat_scan_testing::GiveInput(*store_, index, satellite, motor, lnb));
  }
  static std::vector<std::u16string> Names(const KORVAN::PROGRAM::ProgramInfos* list) {
    std::vector<std::u16string> names;
    if (list != nullptr)
      for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetProgram(i)->GetProgramName().GetString());
    return names;
  }

  std::unique_ptr<VirtualClock> clock_;
  std::thread driver_;
  std::atomic<bool> driving_{false};
  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
  RecordingPath path_;
  std::unique_ptr<KORVAN::DEVICE::DiSEqCController> controller_;
  scan_testing::SimulatedTuner tuner_;
  TestHost host_;
  CString user_, folder_;
};

TEST_F(SatelliteModelsTest, TheFactoryPicksTheClassByConnectionType) {
  struct Case {
    int type;
    bool direct, isSwitch, motor;
  };
  constexpr Case kCases[] = {{0, true, false, false},  {1, true, false, false}, {2, false, false, true},
                             {3, false, true, false},  {7, false, true, false}, {10, false, true, false},
                             {11, true, false, false}, {-4, true, false, false}};
  for (const Case& c : kCases) {
    auto model = DvbsScanModelFactory(c.type, 6, &host_);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->IsDirect(), c.direct) << c.type;
    EXPECT_EQ(model->IsSwitch(), c.isSwitch) << c.type;
    EXPECT_EQ(model->IsMotor(), c.motor) << c.type;
    EXPECT_EQ(model->GetConnectType(), c.type) << "an unknown type is kept";
  }
}

// The direct LNB: transponders outside its band are dropped; a second scan of the same model
// scans its one input once more, and the lists hold each program once.
TEST_F(SatelliteModelsTest, ASecondScanScansEachInputOnce) {
  Store(0, Satellite(u"Astra 19.2E", 192, {{11778000, 2}, {12188000, 1}, {10600000, 1}}), false);
  tuner_.muxes = {{11778000, {Service(u"Eins", 2), Service(u"Radio", 4, u"0", 2)}},
                  {12188000, {Service(u"Zwei", 7, u"5", 3)}}};
  auto model = DvbsScanModelFactory(1, 6, &host_);
  for (int scan = 0; scan < 2; ++scan) {
    const size_t before = tuner_.Tuned().size();
    ASSERT_TRUE(model->OnScan());
    EXPECT_EQ(model->GetInputCount(), 1);
    EXPECT_EQ(model->GetTransponderCount(), 2) << "10600000 lies below the LNB's band";
    EXPECT_EQ(tuner_.Tuned().size() - before, 2u);
    EXPECT_EQ(Names(model->GetTvList()), (std::vector<std::u16string>{u"Eins", u"Zwei"})) << scan;
  }
  // The direct input's record: word 0, no switch input, its transponder's polarisation.
  const BaseProgramInfo& first = *model->GetTvList()->GetProgram(0);
  EXPECT_EQ(first.Input, 0);
  EXPECT_EQ(first.SwitchInput, 255);
  EXPECT_EQ(first.GetSatelliteName(), u"Astra 19.2E");
  EXPECT_EQ(first.uid, 1);
}

// A 4-port committed switch, both transponders in the high band: a program of port 3 carries
// port 3's word with its transponder's band and polarisation bits, and the command that selected
// the port.
TEST_F(SatelliteModelsTest, SwitchProgramsCarryTheirPortsWordAndCommand) {
  Store(1, Satellite(u"Astra 19.2E", 192, {{11778000, 2}}), false);
  Store(3, Satellite(u"Hot Bird 13.0E", 130, {{12188000, 1}}), false);
  tuner_.muxes = {{11778000, {Service(u"Port1", 2)}}, {12188000, {Service(u"Port3", 2, u"0", 9)}}};
  auto model = DvbsScanModelFactory(7, 2, &host_);
  ASSERT_TRUE(model->OnScan());
  EXPECT_EQ(model->GetInputCount(), 2);
  ASSERT_EQ(model->GetTvList()->GetCount(), 2);
  struct Want {
    const char16_t* name;
    DWORD word;
    int switchInput;
  };
  constexpr Want kWants[] = {{u"Port1", 0xE01038F1, 0}, {u"Port3", 0xE01038FB, 2}};
  for (const Want& w : kWants) {
    const BaseProgramInfo* found = nullptr;
    for (int i = 0; i < model->GetTvList()->GetCount(); ++i)
      if (model->GetTvList()->GetProgram(i)->GetProgramName() == w.name) found = model->GetTvList()->GetProgram(i);
    ASSERT_NE(found, nullptr) << static_cast<int>(w.switchInput);
    EXPECT_EQ(static_cast<DWORD>(found->Input), w.word);
    EXPECT_EQ(found->SwitchInput, w.switchInput);
    EXPECT_EQ(found->switchCommand.rid, w.switchInput + 1);
    // The command is the packet that selected the port on the bus.
    bool sent = false;
    for (const DiseqcPacket& packet : path_.sent)
      sent |= static_cast<LONG>(packet.length) == found->switchCommand.length &&
              std::memcmp(packet.message, found->switchCommand.command, 8) == 0;
    EXPECT_TRUE(sent) << static_cast<int>(w.switchInput);
  }
  EXPECT_GE(path_.sent.size(), 2u) << "each port was selected on the bus";
}

// The positioner: outside the wizard the first position waits 95 s with a countdown; in the
// wizard it waits for no dish and scans into the satellite's own lists, named by its file.
TEST_F(SatelliteModelsTest, ThePositionerWaitsOutsideTheWizardOnly) {
  const CString astra = Satellite(u"Astra 19.2E", 192, {{11778000, 2}});
  Store(3, astra, true);
  tuner_.muxes = {{11778000, {Service(u"Eins", 2)}}};
  {
    auto model = DvbsScanModelFactory(2, 6, &host_);
    ASSERT_TRUE(model->OnScan());
    const auto moves = host_.PostedOf(WM_DISH_MOVING);
    ASSERT_EQ(moves.size(), 95u + 1);
    EXPECT_EQ(moves.front().wParam, 95u * 65536 + 95);
    EXPECT_EQ(moves.front().lParam, 3);
    EXPECT_EQ(moves.back().wParam, 0u);
    EXPECT_EQ(moves.back().lParam, 0x10000 + 3);
    ASSERT_EQ(model->GetTvList()->GetCount(), 1);
    EXPECT_EQ(static_cast<DWORD>(model->GetTvList()->GetProgram(0)->motorCommand.rid), 0x10000003u);
  }
  host_.posted.clear();
  host_.wizard = true;
  {
    auto model = DvbsScanModelFactory(2, 6, &host_);
    // Without the position's own lists the wizard's scan has nowhere to go.
    EXPECT_FALSE(model->OnScan());
    const CString file = u"Astra 19.2E.xml";
    for (int radio = 0; radio < 2; ++radio) {
      CString name;
      name.Format(u"%s/PI_%d_%s", user_.GetString(), radio, file.GetString());
      auto* list = new KORVAN::PROGRAM::ProgramInfos(name);
      ASSERT_TRUE(collector_->AddProgramInfos(list));
    }
    ASSERT_TRUE(model->OnScan());
    EXPECT_TRUE(host_.PostedOf(WM_DISH_MOVING).empty());
    EXPECT_EQ(Names(model->GetTvList()), (std::vector<std::u16string>{u"Eins"}));
    EXPECT_NE(model->GetTvList()->GetFileName().Find(u"PI_0_Astra 19.2E.xml"), -1);
  }
}

// The device's DVB-S lists are shared by every card of its region: a scan that finds nothing
// (no input set up, no transponder locking, a blind scan the device refuses) gives back what
// they held, in memory and in the saved radio list; one that finds anything replaces both, the
// list it found nothing for too.
TEST_F(SatelliteModelsTest, OnlyAScanThatFindsSomethingReplacesTheLists) {
  struct Case {
    const char* what;
    bool inputSetUp, blind;
    std::vector<scan_testing::SimMux> muxes;
    std::vector<std::u16string> tv, radio;
  };
  const std::vector<std::u16string> oldTv{u"Old One", u"Old Two"}, oldRadio{u"Old Radio"};
  const std::vector<Case> cases = {
      {"no satellite set up", false, false, {{11778000, {Service(u"Eins", 2)}}}, oldTv, oldRadio},
      {"nothing locks", true, false, {{12188000, {Service(u"Eins", 2)}}}, oldTv, oldRadio},
      {"the device refuses the blind scan", true, true, {{11778000, {Service(u"Eins", 2)}}}, oldTv, oldRadio},
      {"television only", true, false, {{11778000, {Service(u"Eins", 2), Service(u"Zwei", 7, u"0", 2)}}},
       {u"Eins", u"Zwei"}, {}},
      {"radio only", true, false, {{11778000, {Service(u"Radio", 4)}}}, {}, {u"Radio"}},
  };
  CVylRegKey* key = store_->OpenDeviceKey(u"Card");
  ASSERT_NE(key, nullptr);
  CString names[2];
  for (int radio = 0; radio < 2; ++radio) ASSERT_EQ(store_->GetProgramListFileName(key, 6, names[radio], radio), 0);
  store_->CloseDeviceKey(key);
  const CString astra = Satellite(u"Astra 19.2E", 192, {{11778000, 2}});
  for (const Case& c : cases) {
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" NATIVE_FOLDER), user_ + u"/");
    host_.collector = collector_.get();
    for (int radio = 0; radio < 2; ++radio) {
      auto* list = new KORVAN::PROGRAM::ProgramInfos(names[radio]);
      for (const std::u16string& name : radio ? oldRadio : oldTv) {
        auto* record = new BaseProgramInfo(Service(name.c_str(), radio ? 4 : 2));
        record->SetUid(list->GetCount() + 1);
        list->Add(record);
      }
      ASSERT_EQ(list->Save(), 1) << c.what;
      ASSERT_TRUE(collector_->AddProgramInfos(list)) << c.what;
    }
    Store(0, c.inputSetUp ? astra : folder_ + u"/missing.xml", false);
    tuner_.muxes = c.muxes;
    auto model = DvbsScanModelFactory(1, 6, &host_);
    // As the page's worker runs a scan: one replacement per scan, settled at the worker's end.
    host_.replacement.Begin();
    if (c.blind) model->BlindScan();
    else model->OnScan();
    host_.replacement.Settle();
    EXPECT_EQ(Names(collector_->GetProgramInfos(names[0])), c.tv) << c.what;
    EXPECT_EQ(Names(collector_->GetProgramInfos(names[1])), c.radio) << c.what;
    // The radio list is the model's to save: the file holds what the list holds.
    KORVAN::PROGRAM::ProgramInfos saved(names[1]);
    saved.Load();
    EXPECT_EQ(Names(&saved), c.blind || !c.inputSetUp ? oldRadio : c.radio) << c.what;
  }
}

TEST_F(SatelliteModelsTest, NoUsableInputScansNothing) {
  Store(0, folder_ + u"/missing.xml", false);
  auto model = DvbsScanModelFactory(1, 6, &host_);
  EXPECT_FALSE(model->OnScan());
  EXPECT_FALSE(model->BlindScan());
  EXPECT_TRUE(tuner_.Tuned().empty());
  EXPECT_TRUE(host_.posted.empty());
}

}  // namespace

}  // namespace dvbs_models_test
