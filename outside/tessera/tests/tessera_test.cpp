// Tessera loaded by path as its callers load it, in both call forms: virtual cards answer their
// catalogue's card id, real ones the model table's row for their USB ids, others nothing.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "interfaces/tessera.h"
#include "outside/tessera/card_identification.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"

namespace {

// Each test gets a freshly loaded module, a catalogue with one virtual card and a fake device tree
// with two boards, of which only the first is in the model table.
class Tessera : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessHome("tessera");
    // RTLD_LOCAL keeps the module's symbols out of the global scope, so the export is reached
    // through dlsym.
    module_ = dlopen(TESSERA_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    get_ = reinterpret_cast<ZELK_GetTesseraExFn>(dlsym(module_, kTesseraExport));
    ASSERT_NE(get_, nullptr);
    bda_testing::WriteCatalogue("<Card Name=\"Test Sat\" CardId=\"606\" Standards=\"DVB-S,DVB-S2\">"
                                "<Mux Standard=\"DVB-S\" Frequency=\"11778000\" File=\"" + std::string(TESSERA_MODULE) + "\"/>"
                                "</Card>");
    UdevDevice stick;
    stick.subsystem = "dvb";
    stick.sysname = "dvb0.frontend0";
    stick.syspath = "/sys/devices/pci0000:00/usb1/1-2/dvb/dvb0.frontend0";
    stick.devnode = "/dev/dvb/adapter0/frontend0";
    // The ids are in upper case on purpose: the lookup has to find the table's lower-case row.
    stick.vendorId = "1B80";
    stick.productId = "E410";
    tree_.Add(stick);
    // The copy keeps the product id E410 and changes the vendor, so a match on the product alone
    // would be noticed.
    UdevDevice other = stick;
    other.sysname = "dvb1.frontend0";
    other.syspath = "/sys/devices/pci0000:00/usb1/1-3/dvb/dvb1.frontend0";
    other.devnode = "/dev/dvb/adapter1/frontend0";
    other.vendorId = "2040";
    tree_.Add(other);
    // The current tree has to be remembered before the fake one replaces it.
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);
  }
  void TearDown() override {
    // The fake tree is a member of the fixture, so it must be uninstalled before the fixture is
    // destroyed.
    InstallDeviceTree(previous_);
    if (module_) dlclose(module_);
  }
  void* module_ = nullptr;
  ZELK_GetTesseraExFn get_ = nullptr;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
};

TEST_F(Tessera, BothCallFormsAnswerVirtualAndRealCardsAndLeaveOthersAlone) {
  // An expected -7 means the output variable must keep its starting value. The first board's row
  // has the same code, 606, as the virtual card, so the capabilities are what tell those answers
  // apart.
  struct Case {
    const char* name;
    const char* path;
    int result, cardId, capabilities;
  } cases[] = {
      {"Test Sat", "virtual:0:Test Sat", 1, 606, kTesseraVirtual | kTesseraDvbS | kTesseraDiseqc | kTesseraBlindScan},
      {"Test Sat", "@device:virtual:0:Test Sat", 1, 606, kTesseraVirtual | kTesseraDvbS | kTesseraDiseqc | kTesseraBlindScan},
      {"Corvexa PCIe", "/dev/dvb/adapter0/frontend0", 1, 606, 0x0702},
      {"Corvexa PCIe", "/sys/devices/pci0000:00/usb1/1-2/dvb/dvb0.frontend0", 1, 606, 0x0702},
      {"Someone else's", "/dev/dvb/adapter1/frontend0", 0, -7, -7},
      {"Unplugged", "/dev/dvb/adapter9/frontend0", 0, -7, -7},
      {"No such virtual", "virtual:3:No such virtual", 0, -7, -7},
      // Enumerator paths carry the board's ids: the virtual analog board's capture moniker (as the
      // analog object is asked) and display name (as the device list asks), a USB board's display
      // name, a board of someone else, and paths with no ids or broken ones.
      {"Corvexa Virtual Analog TV",
       "@device:\\\\?\\virtual#ven_c0e5&dev_a001#0#{860bb310-5d01-11d0-bd3b-00a0c911ce86}\\capture", 1, 130,
       kTesseraVirtual | kTesseraAnalog},
      {"Corvexa Virtual Analog TV", "\\\\?\\virtual#ven_c0e5&dev_a001#1", 1, 130, kTesseraVirtual | kTesseraAnalog},
      {"Corvexa TV Stick T", "\\\\?\\usb#vid_1B80&pid_E409#0000123", 1, 110, 0x0021},
      {"Other stick", "\\\\?\\usb#vid_2040&pid_e409#0000123", 0, -7, -7},
      {"Short", "\\\\?\\usb#vid_1b80&pid_e4#0", 0, -7, -7},
      {"Not hex", "\\\\?\\usb#vid_1b8x&pid_e409#0", 0, -7, -7},
      {"No ids", "\\\\?\\virtual#0", 0, -7, -7},
  };
  for (const auto& c : cases) {
    int cardId = -7;
    GUID clsid{};
    // A null third argument selects the form that returns the card id and the class.
    EXPECT_EQ(get_(c.name, c.path, nullptr, &cardId, &clsid, nullptr), c.result) << c.path;
    EXPECT_EQ(cardId, c.cardId) << c.path;
    // A refused card must leave the class as it was, all zero.
    EXPECT_EQ(clsid, c.result ? CLSID_DefaultDeviceAPI : GUID{}) << c.path;
    int capabilities = -7, model = -7;
    // A non-null third argument selects the other form: it receives the capabilities, and the
    // fourth again receives the code.
    EXPECT_EQ(get_(c.name, c.path, &capabilities, &model, nullptr, nullptr), c.result) << c.path;
    EXPECT_EQ(model, c.cardId) << c.path;
    EXPECT_EQ(capabilities, c.capabilities) << c.path;
  }
}

TEST(TesseraModels, ShippedTableIsWellFormedAndUnique) {
  // The loader skips bad rows and returns nothing for a file it cannot read, so the minimum of 8
  // is what catches a table that fails to load.
  auto models = LoadCardModels(TESSERA_MODELS);
  ASSERT_GE(models.size(), 8u);
  // Each pair is compared once. Uniqueness matters because a lookup stops at the first match, so a
  // second row with the same ids would never be reached.
  for (size_t i = 0; i < models.size(); ++i)
    for (size_t j = i + 1; j < models.size(); ++j)
      EXPECT_FALSE(models[i].vendor == models[j].vendor && models[i].product == models[j].product) << models[i].name;
}

}  // namespace
