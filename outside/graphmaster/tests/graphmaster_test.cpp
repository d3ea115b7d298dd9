/*
 * Checks how the graph master turns devices into a card list with capability masks, and how its
 * COM objects expose that list. The fixture first builds a made-up machine: a catalogue of virtual
 * cards, a fake device tree with one USB board, and a DVB kernel that answers probes. The tests
 * then call ListBrokerDevices and MasksOf directly, or create the broker, the Zelk API and the
 * latency timer through CoCreateInstance. The device tree, the kernel factory and the model
 * table's environment variable are shared by the whole process, so they must be in place before a
 * list is asked for.
 */
#include "outside/graphmaster/graph_master.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "interfaces/graph_interfaces.h"
#include "interfaces/tessera.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"

namespace {

// A frontend that answers with the systems given.
class ProbeKernel : public DvbKernel {
 public:
  explicit ProbeKernel(std::vector<uint32_t> systems) : systems_(std::move(systems)) {}
  // No device is opened. The 7 is a made-up handle, and the other methods ignore the handle they
  // are given.
  int Open(const std::string&, bool) override { return 7; }
  void Close(int) override {}
  int GetInfo(int, std::string* name, std::vector<uint32_t>* systems) override {
    *name = "Fake Frontend";
    *systems = systems_;
    return 0;
  }
  int SetProperties(int, const std::vector<DtvCommand>&) override { return 0; }
  // Succeeds with no status flag set, so the frontend answers but reports no signal.
  int ReadStatus(int, uint32_t* status) override {
    *status = 0;
    return 0;
  }
  // Fails, unlike its neighbours, so callers get no statistics from this frontend.
  int ReadStatistics(int, DvbStatistic*, DvbStatistic*) override { return -1; }
  int SetVoltage(int, int) override { return 0; }
  int SetTone(int, bool) override { return 0; }
  int SendDiseqc(int, const uint8_t*, size_t) override { return 0; }
  int SendBurst(int, int) override { return 0; }
  int FilterWholeStream(int) override { return 0; }
  long Read(int, uint8_t*, size_t, int) override { return 0; }

 private:
  std::vector<uint32_t> systems_;
};

constexpr uint32_t kSysDvbS2 = 6;  // the kernel's delivery-system numbers

// Holds the fake machine for one test. The installed tree is a member, so it must be uninstalled
// before the fixture is destroyed.
class GraphMasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("graphmaster-test");
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    const std::string file = (home_ / "empty.ts").string();
    // The catalogue entry names this file, so it has to exist; it holds zero bytes.
    std::ofstream(file) << "";
    // CardId 901 comes back as the card's modelCode, and the two Standards become bits 4 and 24 of
    // its mask.
    bda_testing::WriteCatalogue("<Card Name=\"Test DVB-T\" CardId=\"901\" Standards=\"DVB-T,DMB-TH\">"
                                "<Mux Standard=\"DVB-T\" Frequency=\"474000\" Bandwidth=\"8\" File=\"" + file + "\"/>"
                                "</Card>");
    // One USB board with a DVB-S2 frontend, a CA device and a video node (no such node exists,
    // so nothing of the host is opened).
    UdevDevice frontend;
    frontend.subsystem = "dvb";
    frontend.sysname = "dvb0.frontend0";
    frontend.syspath = "/sys/devices/pci0000:00/usb1/1-2/dvb/dvb0.frontend0";
    frontend.devnode = (home_ / "dev/dvb/adapter0/frontend0").string();
    frontend.vendorId = "1B80";
    frontend.productId = "E410";
    frontend.product = "Corvexa PCIe S2 CI";
    frontend.properties = {{"ID_BUS", "usb"}, {"ID_SERIAL_SHORT", "0042"}};
    tree_.Add(frontend);
    // Copying the frontend keeps the vendor and product ids, the serial and the usb1/1-2 parent
    // path, which mark the nodes as one board. Only the node's own name and paths change.
    UdevDevice ca = frontend;
    ca.sysname = "dvb0.ca0";
    ca.syspath = "/sys/devices/pci0000:00/usb1/1-2/dvb/dvb0.ca0";
    ca.devnode = (home_ / "dev/dvb/adapter0/ca0").string();
    tree_.Add(ca);
    UdevDevice video = frontend;
    video.subsystem = "video4linux";
    video.sysname = "video0";
    video.syspath = "/sys/devices/pci0000:00/usb1/1-2/video4linux/video0";
    video.devnode = (home_ / "dev/video0").string();
    // Added to the copied properties, so the bus and serial of the board stay beside the video
    // ones.
    video.properties["ID_V4L_CAPABILITIES"] = ":capture:tuner:";
    video.properties["ID_V4L_PRODUCT"] = "Corvexa PCIe S2 CI Analog";
    tree_.Add(video);
    // Saved before the fake goes in; taken afterwards, it would point at the fake itself and
    // TearDown would restore nothing.
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);
    // The factory builds a new ProbeKernel at each call, each one reporting DVB-S2 as its single
    // delivery system.
    SetBrokerDvbKernels([] { return std::make_unique<ProbeKernel>(std::vector<uint32_t>{kSysDvbS2}); });
    RegisterGraphMasterClasses();
  }
  void TearDown() override {
    SetBrokerDvbKernels({});
    // The global pointer must leave tree_ here, since tree_ dies with the fixture.
    InstallDeviceTree(previous_);
  }
  // Returns a pointer into the caller's list, so the list must outlive it. The first match wins,
  // and null means that no entry has the name.
  static const BrokerDevice* Find(const std::vector<BrokerDevice>& list, const std::string& name) {
    for (const auto& d : list)
      if (d.name == name) return &d;
    return nullptr;
  }

  std::filesystem::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
};

TEST_F(GraphMasterTest, OneEntryPerCardFunctionWithTheMasksTheBackEndSees) {
  const std::vector<BrokerDevice> list = ListBrokerDevices();
  struct Case {
    const char* name;
    DWORD mask, mask2;
    int model;
    bool combined;
  } cases[] = {
      // DVB-T and DMB-TH from the catalogue, and the model bits of a virtual card.
      {"Test DVB-T", (1u << 4) | (1u << 24), 0, 901, false},
      // DVB-S2 probed; the CA device; the board's other function; the model table adds CI.
      {"Corvexa PCIe S2 CI", (1u << 5) | (1u << 22) | (1u << 23), 0, 606, true},
      // Tuner from udev's capabilities, the same board, the model table's bits.
      {"Corvexa PCIe S2 CI Analog", (1u << 0) | (1u << 5) | (1u << 22) | (1u << 23), 0, 606, true},
      // The built-in virtual analog card: tuner, radio, S-Video, composite; model 130 by the ids
      // in its device path, as the graph library knows it.
      {"Corvexa Virtual Analog TV", 0xFu, 0, 130, false},
  };
  // With the size fixed and each of the four distinct names found below, the list can hold no
  // extra or duplicate entry.
  ASSERT_EQ(list.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BrokerDevice* d = Find(list, c.name);
    ASSERT_NE(d, nullptr);
    const ZelkMasks masks = MasksOf(*d);
    EXPECT_EQ(masks.mask, c.mask) << std::hex << masks.mask;
    EXPECT_EQ(masks.mask2, c.mask2);
    EXPECT_EQ(d->modelCode, c.model);
    EXPECT_EQ(d->combined, c.combined);
  }
  // Both functions of the board carry one display name.
  EXPECT_EQ(Find(list, "Corvexa PCIe S2 CI")->displayName, Find(list, "Corvexa PCIe S2 CI Analog")->displayName);
  EXPECT_EQ(Find(list, "Test DVB-T")->displayName, "virtual:0:Test DVB-T");
}

TEST_F(GraphMasterTest, DeviceListThroughBothCallForms) {
  ComPtr<IGraphMaster> broker;
  ASSERT_GE(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                             reinterpret_cast<void**>(&broker)), 0);
  INT count = 0;
  ASSERT_GE(broker->GetVideoDeviceCount(&count), 0);
  ASSERT_EQ(count, 4);
  char name[128], display[128], device[128];
  ASSERT_GE(broker->GetVideoDeviceNameEx(1, name, 128, display, 128, device, 128), 0);
  EXPECT_STREQ(name, "Test DVB-T");
  EXPECT_STREQ(display, "virtual:0:Test DVB-T");
  EXPECT_STREQ(device, "Test DVB-T");
  // Indexes run from 1 to count, so 0 and count + 1 are the nearest values outside the range.
  EXPECT_LT(broker->GetVideoDeviceNameEx(0, name, 128, display, 128, device, 128), 0);
  EXPECT_LT(broker->GetVideoDeviceNameEx(count + 1, name, 128, display, 128, device, 128), 0);
  // "Test DVB-T" needs 11 bytes with its terminator, so a buffer of 5 must make the call fail.
  EXPECT_LT(broker->GetVideoDeviceNameEx(1, name, 5, display, 128, device, 128), 0);  // never a cut name

  // The virtual card's tuner filter, by the old call and the new.
  IBaseFilter* f[5] = {};
  char path[128];
  ASSERT_GE(broker->GetVideoDeviceFilters(1, &f[0], &f[1], &f[2], &f[3], &f[4], path, 128), 0);
  EXPECT_STREQ(path, "virtual:0:Test DVB-T");
  ASSERT_NE(f[0], nullptr);
  // Taken by reference so that each slot is nulled after its release. The next call then starts
  // from empty slots, and no old pointer can pass for a new result.
  for (IBaseFilter*& filter : f)
    if (filter) filter->Release(), filter = nullptr;
  ASSERT_GE(broker->GetVideoDeviceFiltersEx(1, &f[0], &f[1], &f[2], &f[3], &f[4], path, 128, display, 128, 0, 0), 0);
  ASSERT_NE(f[0], nullptr);
  EXPECT_EQ(f[1], nullptr);
  f[0]->Release();

  // The virtual analog card: capture, crossbar, tuner, TV audio in our order.
  ASSERT_GE(broker->GetVideoDeviceFiltersEx(3, &f[0], &f[1], &f[2], &f[3], &f[4], path, 128, display, 128, 0, 0), 0);
  for (int i = 0; i < 4; ++i) EXPECT_NE(f[i], nullptr) << i;
  EXPECT_EQ(f[4], nullptr);
  for (IBaseFilter* filter : f)
    if (filter) filter->Release();
}

TEST_F(GraphMasterTest, ZelkApiReportsTheMasksAfterInitialisationAndRecordsExtensions) {
  ComPtr<IZelkAPI> api;
  ASSERT_GE(CoCreateInstance(CLSID_ZelkAPI, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkAPI,
                             reinterpret_cast<void**>(&api)), 0);
  DWORD reply[7] = {};
  // The masks belong to an initialised device: the call fails before HWInitEx and again after
  // HWUninit.
  EXPECT_LT(api->GetCardCaps(reply), 0);  // before HWInitEx
  EXPECT_LT(api->HWInitEx("/no/such/device", "x", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const std::string frontend = (home_ / "dev/dvb/adapter0/frontend0").string();
  // The device is chosen by its node path, here the frontend's from SetUp, and the expected mask
  // is that of the whole board, CA device included.
  ASSERT_GE(api->HWInitEx(frontend.c_str(), "ignored", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_GE(api->GetCardCaps(reply), 0);
  EXPECT_EQ(reply[0], (1u << 5) | (1u << 22) | (1u << 23));
  ComPtr<IZelkAPI2> api2;
  ASSERT_GE(api->QueryInterface(IID_IZelkAPI2, reinterpret_cast<void**>(&api2)), 0);
  // Starts at 9 so that the zeros expected below prove the call wrote both values.
  DWORD mask2 = 9, mask3 = 9;
  ASSERT_GE(api2->GetCardCapsEx(reply, &mask2, &mask3), 0);
  EXPECT_EQ(mask2, 0u);
  EXPECT_EQ(mask3, 0u);

  ComPtr<IZelkAPIExt> ext;
  ASSERT_GE(api->GetExtension(IID_IZelkAPIExt, reinterpret_cast<void**>(&ext)), 0);
  ext->Start();
  ComPtr<IZelkSignal> signal;
  ASSERT_GE(api->GetExtension(IID_IZelkSignal, reinterpret_cast<void**>(&signal)), 0);
  signal->SetSignalStatusA(3);
  signal->SignalCheck();
  ext->Stop();
  // Trace is not on the interface, so the pointer is cast down to the class. This works because
  // the object lives in this process and really is a CZelkAPI.
  const auto trace = static_cast<CZelkAPI*>(static_cast<IZelkAPI*>(api.Get()))->Trace();
  // Calls made through two different extension interfaces land in one trace, in call order and
  // with the argument recorded.
  EXPECT_EQ(trace, (std::vector<std::string>{"Start", "SetSignalStatusA(3)", "SignalCheck", "Stop"}));
  ASSERT_GE(api->HWUninit(), 0);
  EXPECT_LT(api->GetCardCaps(reply), 0);
}

TEST_F(GraphMasterTest, LatencyTimerKeepsAValuePerDisplayName) {
  // Each call gives a new timer object. EXPECT is used because ASSERT returns without a value,
  // which a lambda returning the timer cannot do.
  auto make = [] {
    ComPtr<ILatencyTimer> timer;
    EXPECT_GE(CoCreateInstance(CLSID_LatencyTimer, nullptr, CLSCTX_ALL, IID_ILatencyTimer,
                               reinterpret_cast<void**>(&timer)), 0);
    return timer;
  };
  auto timer = make();
  INT value = 0;
  EXPECT_LT(timer->GetLatency(&value), 0);  // not open
  ASSERT_GE(timer->OpenDevice(u"virtual:0:Test DVB-T"), 0);
  EXPECT_GE(timer->IsSupported(), 0);
  // Opening and being supported are not enough: a name without a stored value makes GetLatency
  // fail rather than return a default.
  EXPECT_LT(timer->GetLatency(&value), 0);  // never set
  ASSERT_GE(timer->SetLatency(64), 0);
  timer->CloseDevice();
  auto again = make();
  ASSERT_GE(again->OpenDevice(u"virtual:0:Test DVB-T"), 0);
  // The 64 was set through the first object, so reading it here shows that the value is kept
  // outside the timer, under the display name.
  ASSERT_GE(again->GetLatency(&value), 0);
  EXPECT_EQ(value, 64);
  again->CloseDevice();
  ASSERT_GE(again->OpenDevice(u"another"), 0);
  EXPECT_LT(again->GetLatency(&value), 0);
}

TEST_F(GraphMasterTest, DamagedModelTableLeavesTheCardsListedWithoutModels) {
  const std::string damaged = (home_ / "damaged_models.xml").string();
  // The text stops inside the Code attribute, so the XML is not well formed, although the vendor
  // and product match the board.
  std::ofstream(damaged) << "<TesseraModels><Model Vendor=\"1b80\" Product=\"e410\" Code=\"60";
  setenv("CORVEXA_TESSERA_MODELS", damaged.c_str(), 1);
  const std::vector<BrokerDevice> list = ListBrokerDevices();
  ASSERT_EQ(list.size(), 4u);
  const BrokerDevice* board = Find(list, "Corvexa PCIe S2 CI");
  ASSERT_NE(board, nullptr);
  // The partly read "60" must not leak through as a model; 0 stands for no model.
  EXPECT_EQ(board->modelCode, 0);
  // The same three bits as with the intact table, so here they come from the probed frontend and
  // the board's devices.
  EXPECT_EQ(MasksOf(*board).mask, (1u << 5) | (1u << 22) | (1u << 23));  // what was found stays
  // The variable belongs to the process and TearDown does not reset it.
  setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
}

}  // namespace
