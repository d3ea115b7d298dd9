// The device-API object on a virtual DVB-S card: DiSEqC through the device's pass-through,
// signal from its statistics, a blind scan that finds the dish's transponders on one port.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "outside/deviceapi/device_api.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/bda/cbdadevicefilter.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/bda/virtual_tuner.h"
#include "platform/testing/process_home.h"

namespace {

struct Reports {
  std::mutex mutex;
  std::vector<std::tuple<int, int, int, int>> found;  // code, frequency, symbol rate, polarisation
  bool stopped = false;
};

void OnReport(INT code, INT a, INT b, INT c, INT, INT, INT, INT, void* context) {
  auto* r = static_cast<Reports*>(context);
  std::lock_guard<std::mutex> lock(r->mutex);
  if (code == 1003) r->found.emplace_back(code, a, b, c);
  if (code == 1005) r->stopped = true;
}

// Up to 30 s for the scan thread's stop report.
void WaitForTheStop(Reports& reports) {
  for (int i = 0; i < 3000; ++i) {
    {
      std::lock_guard<std::mutex> lock(reports.mutex);
      if (reports.stopped) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class DeviceApi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bda_testing::HaveSampleMuxes()) GTEST_SKIP() << "no sample multiplexes in this build tree";
    MakeProcessHome("device-api");
    ASSERT_NO_FATAL_FAILURE(OpenCard(0));
  }
  // The sample DVB-S card, locking `lockMs` after each tune.
  void OpenCard(uint32_t lockMs) {
    api_.Reset();
    device_.Reset();
    VirtualCatalogue catalogue = VirtualCatalogue::Load(bda_testing::UseSampleCatalogue(false));
    for (auto& card : catalogue.cards) {
      if (card.name != u"Corvexa Virtual DVB-S") continue;
      card.lockMs = lockMs;
      device_ = CreateBdaDeviceFilter(card.name, card.standards, std::make_unique<VirtualTuner>(card, false));
    }
    ASSERT_TRUE(device_);
    api_ = MakeComObject<CDeviceAPI>();
    ASSERT_EQ(api_->HWInitEx("virtual:3:Corvexa Virtual DVB-S", nullptr, nullptr, nullptr, nullptr, device_.Get()), S_OK);
  }
  ComPtr<IBaseFilter> device_;
  ComPtr<CDeviceAPI> api_;
};

TEST_F(DeviceApi, DiseqcGoesThroughTheDeviceAndALongerClaimIsRefused) {
  DiseqcPacket packet{7, 4, {0xE0, 0x10, 0x38, 0xF3}};
  EXPECT_EQ(api_->SendDiSEqCCommand(packet), S_OK);
  packet.length = 9;
  EXPECT_EQ(api_->SendDiSEqCCommand(packet), E_INVALIDARG);
  packet.length = 2;
  EXPECT_EQ(api_->SendDiSEqCCommand(packet), E_INVALIDARG);  // shorter than any DiSEqC message
  EXPECT_EQ(api_->SetDiSEqCRepeats(2), S_OK);
  EXPECT_EQ(api_->SetDiSEqCToneBurst(1), S_OK);
  DiseqcPacket reply{1, 1, {1}};
  EXPECT_EQ(api_->ReceiveDiSEqCCommand(&reply), S_OK);
  EXPECT_EQ(reply.length, 0u);
  EXPECT_EQ(reply.message[0], 0);
}

TEST_F(DeviceApi, SignalComesFromTheTunedDevice) {
  INT strength = -1, quality = -1;
  ASSERT_EQ(api_->GetSignalStrength(&strength), S_OK);
  EXPECT_EQ(strength, 0);
  auto* filter = static_cast<CBdaDeviceFilter*>(device_.Get());
  TuneSettings s;
  s.system = DeliverySystem::DvbS;
  s.frequencyHz = 12188000000ull;
  s.polarisation = BDA_POLARISATION_LINEAR_H;
  s.switchPort = 1;
  filter->Control().Tune(s);
  ASSERT_EQ(api_->GetSignalStrength(&strength), S_OK);
  ASSERT_EQ(api_->GetSignalQuality(&quality), S_OK);
  EXPECT_EQ(strength, 82);
  EXPECT_EQ(quality, 91);
}

// On a card that locks at once and on one that takes its time after each tune: a step where a
// carrier is heard waits for the lock, as a card's own sweep does.
TEST_F(DeviceApi, BlindScanFindsTheTranspondersOfOnePortAndReportsTheStop) {
  for (uint32_t lockMs : {0u, 200u}) {
    SCOPED_TRACE(lockMs);
    ASSERT_NO_FATAL_FAILURE(OpenCard(lockMs));
    Reports reports;
    // 10.70-12.75 GHz in 1 MHz steps, 27.5 MS/s, port 0, both polarisations.
    BlindScanParams params{{10700000, 12750000, 1000, 27500, 0, 3}};
    ASSERT_EQ(api_->BlindScan(OnReport, 1, params, &reports), S_OK);
    WaitForTheStop(reports);
    std::lock_guard<std::mutex> lock(reports.mutex);
    ASSERT_TRUE(reports.stopped);
    ASSERT_EQ(reports.found.size(), 2u);
    // Within the virtual tuner's 3 MHz: the sweep locks on the first step that reaches it.
    EXPECT_NEAR(std::get<1>(reports.found[0]), 10714000, 3000);
    EXPECT_EQ(std::get<3>(reports.found[0]), BDA_POLARISATION_LINEAR_H);
    EXPECT_NEAR(std::get<1>(reports.found[1]), 12728000, 3000);
    EXPECT_EQ(std::get<3>(reports.found[1]), BDA_POLARISATION_LINEAR_V);
    EXPECT_EQ(api_->BlindScan(OnReport, 1, BlindScanParams{{12000000, 11000000, 1000, 27500, 0, 3}}, &reports),
              E_INVALIDARG);
  }
}

// A sweep over the intermediate frequency goes through the universal LNB the last tune set up,
// in the band that tune chose (at the high oscillator itself: the high band), and reports each
// transponder's intermediate frequency at the middle of its lock.
TEST_F(DeviceApi, AnIntermediateFrequencySweepFindsThePortsTranspondersOfTheTunedBand) {
  struct Case {
    ULONG tunedKHz;
    INT startKHz, endKHz;
    int foundKHz;  // the port's one transponder in that band, less its oscillator
    Polarisation polarisation;
  };
  constexpr Case kCases[] = {
      {9750000, 950000, 1950000, 10714000 - 9750000, BDA_POLARISATION_LINEAR_H},
      {10600000, 1100000, 2150000, 12728000 - 10600000, BDA_POLARISATION_LINEAR_V},
  };
  auto* filter = static_cast<CBdaDeviceFilter*>(device_.Get());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tunedKHz);
    TuneSettings s;
    s.system = DeliverySystem::DvbS;
    s.frequencyHz = c.tunedKHz * 1000ull;
    s.lnbLowKHz = 9750000;
    s.lnbHighKHz = 10600000;
    s.lnbSwitchKHz = 11700000;
    s.switchPort = 0;
    filter->Control().Tune(s);
    Reports reports;
    ASSERT_EQ(api_->BlindScan(OnReport, 1, BlindScanParams{{c.startKHz, c.endKHz, 1000, 45000, 0, 3}}, &reports), S_OK);
    WaitForTheStop(reports);
    std::lock_guard<std::mutex> lock(reports.mutex);
    ASSERT_TRUE(reports.stopped);
    ASSERT_EQ(reports.found.size(), 1u);
    EXPECT_NEAR(std::get<1>(reports.found[0]), c.foundKHz, 500);
    EXPECT_EQ(std::get<3>(reports.found[0]), c.polarisation);
  }
}

TEST_F(DeviceApi, FirmwareAndCiHaveNoBackingButAreKept) {
  api_->XCVFirmwareDownload(2);
  static_cast<IDeviceFirmware2*>(api_.Get())->XCVFirmwareDownload(3);
  INT value = -1;
  api_->SetCIValue(&value);
  api_->SetCIMode(2);
  auto trace = api_->Trace();
  EXPECT_EQ(trace, (std::vector<std::string>{"init virtual:3:Corvexa Virtual DVB-S", "firmware 2", "firmware 3",
                                             "ci value -1", "ci mode 2"}));
}

}  // namespace

namespace {

// One class for every card: the analog graph object hands the virtual analog card's filters to a
// new object of the same class the DVB-S card's graph uses, and its analog half drives the card.
TEST(DeviceApiAnalog, TheSameClassServesAnAnalogCard) {
  auto card = std::make_shared<VirtualAnalogCard>(BuiltInAnalogCard());
  AnalogCardFilters filters = CreateAnalogCardFilters(card);
  ComPtr<CDeviceAPI> api = MakeComObject<CDeviceAPI>();
  ComPtr<IDeviceAPI> asked;
  ASSERT_EQ(api->QueryInterface(IID_IDeviceAPI, reinterpret_cast<void**>(&asked)), S_OK);
  ASSERT_EQ(asked->HWInitEx("virtual", filters.capture.Get(), filters.crossbar.Get(), filters.tvAudio.Get(),
                            filters.tvTuner.Get(), nullptr),
            S_OK);
  ComPtr<IAnalogDeviceControl> analog;
  ASSERT_EQ(api->QueryInterface(IID_IAnalogDeviceControl, reinterpret_cast<void**>(&analog)), S_OK);
  ComPtr<IFreqScanAPI> scan;
  EXPECT_EQ(api->QueryInterface(IID_IFreqScanAPI, reinterpret_cast<void**>(&scan)), S_OK);
  // The second S-Video connector, numbered from 1 as the device layer lists it.
  ASSERT_EQ(analog->SetInputSource(kInputSourceSVideo, 2), S_OK);
  EXPECT_EQ(card->Input(), CardInput::SVideo2);
  // One identity: the analog half answers the object's own interfaces back.
  ComPtr<IUnknown> fromAnalog, fromObject;
  ASSERT_EQ(analog->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromAnalog)), S_OK);
  ASSERT_EQ(api->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromObject)), S_OK);
  EXPECT_EQ(fromAnalog.Get(), fromObject.Get());
  ComPtr<IDeviceDiseqc> diseqc;
  EXPECT_EQ(analog->QueryInterface(IID_IDeviceDiseqc, reinterpret_cast<void**>(&diseqc)), S_OK);
  EXPECT_EQ(asked->HWUnInit(), S_OK);
  LONG type = 0, index = 0;
  EXPECT_EQ(analog->GetInputSource(&type, &index), E_UNEXPECTED);  // released with the object's filters
}

}  // namespace
