// The DVB-S device and the DVB-S hybrid on the traced fakes: initialisation, inputs and mode,
// tuning by record version, counts, blind scans and the DiSEqC path with its texts.
#include "player/device/variants/tests/device_harness.h"

#include <cstring>

#include "player/data/epg_records.h"
#include "player/device/variants/diseqc_controller.h"

using namespace variant_testing;

namespace {

constexpr DWORD kDvbSBit = 1u << 5;

// Collects what the devices write to the debug output, apart from the log that Logged() searches.
struct DvbsTest : VariantTest {
  std::vector<std::string> traced;
  DebugOutputSink previous;
  void SetUp() override {
    VariantTest::SetUp();
    // The sink captures this, so it must not outlive the fixture. The former sink is kept and put
    // back in TearDown.
    previous = SetDebugOutputSink([this](std::u16string_view t) { traced.push_back(Utf16ToUtf8(std::u16string(t))); });
  }
  void TearDown() override {
    // Restored before the base class tears down, so later output no longer lands in traced.
    SetDebugOutputSink(previous);
    VariantTest::TearDown();
  }
};

TEST_F(DvbsTest, InitialNeedsTheDigitalObjectAndItsProgramControl) {
  ReplaceBrokerObjects(nullptr, nullptr);
  EXPECT_EQ(Make<CDVBSTV>(kDvbSBit)->DeviceInitial(0), 0) << "no digital object: the control layer drops it";
  ReplaceBrokerObjects(static_cast<IGraphMasterAnalogGraph*>(analog.Get()),
                       static_cast<IGraphMasterDigitalGraph*>(digital.Get()));
  // The digital object is present again but withholds the DVB-S program control. That alone makes
  // both the plain device and the hybrid fail.
  digital->refused = {IID_IDVBSProgramControl};
  EXPECT_EQ(Make<CDVBSTV>(kDvbSBit)->DeviceInitial(0), 0);
  EXPECT_EQ(Make<CDVBSHybridTV>(kDvbSBit | kAnalogTVBit)->DeviceInitial(0), 0);
  digital->refused.clear();
  auto* d = Make<CDVBSTV>(kDvbSBit);
  EXPECT_EQ(d->DeviceInitial(0), 1);
  EXPECT_TRUE(Logged("DVBS Device Initial"));
  // A second call succeeds as well and differs only in the line it logs.
  EXPECT_EQ(d->DeviceInitial(0), 1);
  EXPECT_TRUE(Logged("DVBS Device had already initialized"));
  EXPECT_STREQ(Utf16ToUtf8(d->GetClassName()).c_str(), "DVBSDevice");

  // The hybrid keeps its analog half when the broker has no digital object.
  ReplaceBrokerObjects(static_cast<IGraphMasterAnalogGraph*>(analog.Get()), nullptr);
  auto* h = Make<CDVBSHybridTV>(kDvbSBit | kAnalogTVBit);
  EXPECT_EQ(h->DeviceInitial(0), 1);
  BaseProgramInfo p;
  // Initialisation succeeded on the analog half alone, so tuning a satellite program fails while
  // an analog input can still be selected.
  EXPECT_EQ(h->SetProgram(p), 0);
  EXPECT_EQ(h->SetInSource(1, 1), 1);
  // The name is compared letter by letter, so the spelling here has to match the one the class
  // returns.
  EXPECT_STREQ(Utf16ToUtf8(h->GetClassName()).c_str(), "DVBSHybirdDevice");
}

TEST_F(DvbsTest, InputsAndMode) {
  auto* d = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(d->DeviceInitial(0), 1);
  // Index 3 is accepted, yet the device reports index 1 below: it has a single DVB-S input and
  // does not keep the index it was given.
  EXPECT_EQ(d->SetInSource(6, 3), 1);
  EXPECT_EQ(d->SetInSource(2, 1), 0);
  INT type = 0, index = 0;
  EXPECT_EQ(d->GetCurrentInSource(&type, &index), 1);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(index, 1);
  std::vector<InputSourceEntry> list;
  // Type 3 adds nothing to the list, and type 6 adds the one entry.
  d->AppendInSources(3, &list);
  EXPECT_TRUE(list.empty());
  d->AppendInSources(6, &list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].index, 1);

  auto* h = Make<CDVBSHybridTV>(kDvbSBit | kAnalogTVBit | kFMBit);
  ASSERT_EQ(h->DeviceInitial(0), 1);
  EXPECT_EQ(h->GetCurrentInSource(&type, &index), 1);
  EXPECT_EQ(type, 6) << "before any input the hybrid is on DVB-S";
  struct Row {
    INT type;
    BOOL result;
    bool analogMode;
    // The exact calls expected on the analog graph, in order. An empty string means the graph must
    // not be touched, as for type 6 and the refused types.
    std::string calls;
  } rows[] = {
      {6, 1, false, ""},
      {2, 1, true, "SetInputSource(2,1)"},
      {13, 0, false, ""},  // D-Sub is not this card's
      {5, 0, false, ""},
      {1, 1, true, "SetInputSource(1,1) SetTunerMode(1)"},
      {4, 1, true, "SetInputSource(4,1) SetTunerMode(2)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    // Puts the hybrid back on DVB-S so that no row inherits the analog mode of the one before.
    // Clear() then drops the calls this made.
    h->SetInSource(6, 1);
    Clear();
    EXPECT_EQ(h->SetInSource(r.type, 1), r.result);
    // A refused type must also leave the mode alone: types 13 and 5 return 0 and the hybrid stays
    // out of analog mode.
    EXPECT_EQ(h->InAnalogMode(), r.analogMode);
    EXPECT_EQ(Joined(analog->Calls_()), r.calls);
  }
  // In analog mode a program still tunes the DVB-S side; the audio PIDs are refused.
  ASSERT_TRUE(h->InAnalogMode());
  Clear();
  BaseProgramInfo p;
  EXPECT_EQ(h->SetProgram(p), 1);
  EXPECT_TRUE(digital->trace.Has("SetDVBSProgramW(1628B)"));
  INT pid = 0;
  EXPECT_EQ(h->SetAudioPID(100), 0);
  EXPECT_EQ(h->GetAudioPID(&pid), 0);
  // FM radio shows no picture.
  ASSERT_EQ(h->ChangeState2(1), 1);
  analog->calls.outs["GetInputSource"] = 4;
  // Starts at 7 so that the 0 expected below must have been written by the call. CheckVideo itself
  // succeeds and reports the missing picture through present.
  INT present = 7;
  EXPECT_EQ(h->CheckVideo(&present), 1);
  EXPECT_EQ(present, 0);
}

TEST_F(DvbsTest, TuningByTheNewestRecordVersionWithoutFallback) {
  auto* d = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(d->DeviceInitial(0), 1);
  BaseProgramInfo p;
  p.tuning.frequency = 11778000;
  p.LnbLow = 9750000;
  p.Polarisation = 2;
  Clear();
  EXPECT_EQ(d->SetProgram(p), 1);
  EXPECT_EQ(Joined(digital->Calls_()), "SetDVBSProgramW(1628B)");
  ASSERT_EQ(digital->calls.lastRecord.size(), 1628u);
  // The value is stored little-endian at offset 4. 9750000 is 0x94C5F0 and fits in 24 bits, so
  // bytes F0, C5 and 94 are enough to rebuild it.
  EXPECT_EQ(digital->calls.lastRecord[4] | digital->calls.lastRecord[5] << 8 | digital->calls.lastRecord[6] << 16,
            9750000);
  Clear();
  // The interface is still offered and only the call fails, which must not lead to a second try
  // with the older record.
  digital->trace.failing.insert("SetDVBSProgramW");
  EXPECT_EQ(d->SetProgram(p), 0);
  EXPECT_EQ(Joined(digital->Calls_()), "SetDVBSProgramW(1628B)") << "no 848-byte attempt after a failure";
  digital->trace.failing.clear();
  // Without the second version the 848-byte record goes.
  digital->refused = {IID_IDVBSProgramControl2};
  Clear();
  EXPECT_EQ(d->SetProgram(p), 1);
  EXPECT_EQ(Joined(digital->Calls_()), "SetDVBSProgramA(848B)");
  digital->refused.clear();
}

// The shared part goes through the DVB-S program control, not the DVB-T one.
TEST_F(DvbsTest, SignalAudioAndCountryThroughTheSatelliteControl) {
  // With the other digital controls refused, a call that succeeds below can only have gone through
  // the DVB-S program control.
  digital->refused = {IID_IDVBTProgramControl, IID_IDVBCProgramControl, IID_IDTVControl};
  digital->calls.outs["GetSignalPresent"] = 1;
  auto* d = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(d->DeviceInitial(0), 1);
  INT present = 0, index = 0;
  // The second output is optional here: null is passed and the call still succeeds.
  EXPECT_EQ(d->GetSignalPresent(&present, nullptr), 1);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(d->SetCountry(49), 1);
  EXPECT_EQ(d->SetNextAudio(), 1);
  EXPECT_TRUE(Logged("Device Test(0) SetNextAudio (1)"));
  EXPECT_EQ(d->GetAudioCurrentIndex(&index), 1);
  EXPECT_EQ(d->SetAudioPID(101), 1);
  EXPECT_TRUE(Logged("Device Test(0) SetAudioPID 101(1)"));
  // Refused after a successful initialisation, the control is missed at once, so the device asks
  // for it at call time and does not rely on one obtained earlier.
  digital->refused.push_back(IID_IDVBSProgramControl);
  EXPECT_EQ(d->GetSignalPresent(&present, nullptr), 0);
}

TEST_F(DvbsTest, ServiceCountOnlyWhenVouchedFor) {
  INT count = -1;
  digital->calls.outs["GetDVBSProgramInfoCountW"] = 4;
  // S_FALSE is a success code, though not S_OK. The plain device and the hybrid treat it
  // differently, which is what this test pins down.
  digital->calls.results["GetDVBSProgramInfoCountW"] = S_FALSE;
  auto* d = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(d->DeviceInitial(0), 1);
  EXPECT_EQ(d->GetDVBTProgramInfoCount(&count), 1) << "S_FALSE does not fail on the device";
  auto* h = Make<CDVBSHybridTV>(kDvbSBit | kAnalogTVBit);
  ASSERT_EQ(h->DeviceInitial(0), 1);
  // Reset so that the check below can tell an untouched output from a written one.
  count = -1;
  EXPECT_EQ(h->GetDVBTProgramInfoCount(&count), 0);
  EXPECT_EQ(count, -1) << "the hybrid passes the count on only on S_OK";
  // With the scripted S_FALSE gone, the same count of 4 comes through the hybrid.
  digital->calls.results.erase("GetDVBSProgramInfoCountW");
  EXPECT_EQ(h->GetDVBTProgramInfoCount(&count), 1);
  EXPECT_EQ(count, 4);
}

TEST_F(DvbsTest, BlindScansOnTheDeviceOnly) {
  auto* d = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(d->DeviceInitial(0), 1);
  Clear();
  // The three scan methods go to three different calls: the W form to StartBlindScan2, the WEx
  // form to StartBlindScan3 and the plain form to StartBlindScan. The numbers must arrive in the
  // same order.
  EXPECT_EQ(d->SatelliteAutoScanW(nullptr, 1, 10700, 12750, 4, 27500, 0, 3, nullptr), 1);
  EXPECT_EQ(d->SatelliteAutoScanWEx(nullptr, 1, 1, 2, 3, 4, 5, 6, nullptr), 1);
  EXPECT_EQ(d->SatelliteAutoScan(nullptr, 0, 1, 2, 3, 4, 5, 6, nullptr), 1);
  EXPECT_EQ(Joined(digital->Calls_()),
            "StartBlindScan2(1,10700,12750,4,27500,0,3) StartBlindScan3(1,1,2,3,4,5,6) StartBlindScan(0,1,2,3,4,5,6)");
  // Without the second blind scan control the W form fails; it does not succeed by way of another
  // version.
  digital->refused = {IID_IDVBSBlindScanControl2};
  EXPECT_EQ(d->SatelliteAutoScanW(nullptr, 1, 0, 0, 0, 0, 0, 0, nullptr), 0);
  digital->refused.clear();
  auto* h = Make<CDVBSHybridTV>(kDvbSBit | kAnalogTVBit);
  ASSERT_EQ(h->DeviceInitial(0), 1);
  Clear();
  // The interfaces are available again, so the 0 is the hybrid's own answer, given without a call
  // to the graph.
  EXPECT_EQ(h->SatelliteAutoScanW(nullptr, 1, 0, 0, 0, 0, 0, 0, nullptr), 0);
  EXPECT_TRUE(digital->Calls_().empty());
}

TEST_F(DvbsTest, DiseqcPathAndItsTexts) {
  auto* d = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(d->DeviceInitial(0), 1);
  // Request id 7 and length 4, followed by the message. The trace below shows the first two as
  // (7,4).
  DiseqcPacket packet{7, 4, {0xE0, 0x10, 0x38, 0xF2}};
  Clear();
  EXPECT_EQ(d->SendDiSEqCCommand(&packet), 1);
  EXPECT_EQ(Joined(digital->Calls_()), "SendDiSEqCCommand(7,4)");
  EXPECT_EQ(digital->satellite->sent.message[3], 0xF2);
  EXPECT_TRUE(Logged("[ENTRY]SendDiSEqCCommand"));
  digital->refused = {IID_IDiseqcCmd};
  EXPECT_EQ(d->SendDiSEqCCommand(&packet), 0);
  // Support is judged by whether the object offers the command interface, so the answer changes
  // with the refusal and back again.
  EXPECT_EQ(d->IsSupportDiSEqC(), 0);
  digital->refused.clear();
  EXPECT_EQ(d->IsSupportDiSEqC(), 1);
  INT burst = 2, repeats = 1;
  EXPECT_EQ(d->SetDiseqCToneBurst(&burst), 1);
  EXPECT_EQ(d->SetDiSEqCRepeats(&repeats), 1);
  DiseqcPacket received{};
  EXPECT_EQ(d->ReceiveDiSEqCCommand(&received), 1);
  EXPECT_EQ(received.sequence, 9u);
  EXPECT_TRUE(digital->trace.Has("SetDiSEqCToneBurst(2)"));
  EXPECT_TRUE(digital->trace.Has("SetDiSEqCRepeats(1)"));
  // The whole list is compared, so the two sends must be the only calls that wrote a text: the
  // first succeeded and the second was refused. The method name is spelled differently in the two
  // texts.
  EXPECT_EQ(traced, (std::vector<std::string>{"[CDVBSTV::SendDiSEqCCommand] s_ok\n",
                                              "[CDVBSTV::SendDiseqCCommand] e_fail\n"}));
  // The hybrid writes only its entry line.
  traced.clear();
  auto* h = Make<CDVBSHybridTV>(kDvbSBit | kAnalogTVBit);
  ASSERT_EQ(h->DeviceInitial(0), 1);
  EXPECT_EQ(h->SendDiSEqCCommand(&packet), 1);
  EXPECT_TRUE(traced.empty());
}

TEST_F(DvbsTest, GuideEventsOnlyWhenFound) {
  auto* d = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(d->DeviceInitial(0), 1);
  std::vector<std::string> titles;
  // The callback has no captures and gets the vector through its context pointer, so titles must
  // live as long as events can arrive.
  d->SetEpgCallback([](CEpgEntry* entry, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(Utf16ToUtf8(entry->title.GetString()));
  }, &titles);
  d->StartEpgNotify(28006);
  ASSERT_TRUE(digital->trace.Has("ScanEPGServiceWEx(1,2,28006)"));
  DVBEPGServiceWEx e{};
  // Five UTF-16 characters and the terminator, 6 * 2 = 12 bytes.
  std::memcpy(e.EventName, u"Found", 12);
  // Calling the function the device registered with the fake guide plays a scan event without a
  // real scan.
  auto* cb = digital->dvbGuide->callback;
  void* ctx = digital->dvbGuide->context;
  cb(kEPGScanRecord, 0, 0, e, ctx);  // 1026 with sub-code 0: ignored
  cb(kEPGScanRecord, 1, 0, e, ctx);
  // One title from two calls shows that the record with sub-code 0 was dropped before it reached
  // the callback.
  EXPECT_EQ(titles, std::vector<std::string>{"Found"});
}

// The controller's packet reaches the card's graph object unchanged through a device.
TEST_F(DvbsTest, ControllerToDevice) {
  // Adapts a device to the controller's path, so the two are tested together without a device
  // list. It reports one device, and sending works for index 0 only.
  struct DevicePath : DiseqcControlPath {
    VariantDevice* device;
    INT GetDeviceCount() override { return 1; }
    INT SendDiSEqCCommand(INT* index, DiSEqCPacket* p) override { return *index == 0 && device->SendDiSEqCCommand(p); }
    INT ReceiveDiSEqCCommand(INT*, DiSEqCPacket* p) override { return device->ReceiveDiSEqCCommand(p); }
    INT SetDiSEqCToneburst(INT*, INT* v) override { return device->SetDiseqCToneBurst(v); }
    INT SetDiSEqCRepeats(INT*, INT* v) override { return device->SetDiSEqCRepeats(v); }
  } path;
  path.device = Make<CDVBSTV>(kDvbSBit);
  ASSERT_EQ(path.device->DeviceInitial(0), 1);
  DiSEqCController controller(&path);
  EXPECT_EQ(controller.SelectSwitchPort(3, 9, nullptr), S_OK);
  // This is the first packet of a new controller, so it carries request id 1 all the way to the
  // graph object.
  EXPECT_EQ(digital->satellite->sent.sequence, 1u);
  EXPECT_EQ(digital->satellite->sent.length, 4u);
  EXPECT_EQ(digital->satellite->sent.message[3], 0xF2);
  // The failure starts at the graph object and must travel back through the device and the path to
  // the controller's result.
  digital->trace.failing.insert("SendDiSEqCCommand");
  EXPECT_EQ(controller.GotoPosition(12), E_FAIL) << "a refusing device fails the motor operation";
}

}  // namespace
