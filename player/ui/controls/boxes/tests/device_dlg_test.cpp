// The device and input chooser on the player's wrapper over the virtual cards: the devices and
// inputs it offers per mode, IR-blaster devices with "No signal", the access its key is opened
// with, and the choice OK writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "platform/user/input.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/ui/controls/boxes/device_dlg.h"
#include "player/ui/controls/boxes/message_button_info.h"
#include "player/ui/controls/boxes/tests/modal_box_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/tests/input_pump.h"

namespace device_dlg_test {

namespace {

using KORVAN::CONTROL::CVylControl;
using KORVAN::DEVICE::CardInfo;

// The access each open of the IR blaster's key asked for.
std::vector<REGSAM> g_opened;
// Stands in for the dialog's registry opener: it notes the requested access, then forwards the
// call unchanged, so the dialog sees the real registry and its real return codes.
LONG RecordingOpen(HKEY root, LPCWSTR path, DWORD options, REGSAM access, PHKEY key) {
  g_opened.push_back(access);
  return ::RegOpenKeyExW(root, path, options, access, key);
}

std::string Narrow(const CString& text) { return Utf16ToUtf8(std::u16string_view(text.GetString())); }

// One wrapper over the virtual cards is initialized for the whole suite and shared by its tests,
// which only query it. The skin holder, the host window, the IR-blaster key and the access log are
// fresh for each test, so no test depends on what another listed or chose.
class DeviceDlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new std::filesystem::path(MakeProcessHome("device-dlg"));
    setenv("CORVEXA_HEADLESS", "1", 1);
    // Debug output is swallowed unless CORVEXA_TRACE is set, which leaves the default sink in
    // place for a failing run.
    if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    tree_ = new FakeDeviceTree;
    InstallDeviceTree(tree_);  // the virtual cards only
    KORVAN::CONTROL::InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    device_testing::RegisterBrokerStandIns();
    // The call returns text, and an empty one means success; comparing with "" makes gtest print
    // whatever else came back.
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    vyl_ = new CVylControl;
    ASSERT_EQ(vyl_->Initialize(nullptr, CString(home_->c_str()), 1572, u"Corvexa TV Player", nullptr, u""), 1);
  }
  static void TearDownTestSuite() {
    vyl_->Uninitialize();
    delete vyl_;
    KORVAN::CONTROL::InstallFileSystemRoots(nullptr);
  }
  void SetUp() override {
    holder_ = std::make_unique<CResHolder>(CString(Utf8ToUtf16(std::string(SKIN_APP_FOLDER) + "/Res/tenfoot")),
                                           CString(u"Resource.xml"), 1033, 0);
    ASSERT_TRUE(holder_->Init());
    host_ = std::make_unique<ModalBoxHost>(holder_.get());
    ASSERT_TRUE(host_->Open());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Corvexa IR Blaster");
    // Cleared for each test, so the access check further down sees only the opens of its own test.
    g_opened.clear();
    CDeviceDlg::InstallKeyOpener(&RecordingOpen);
  }
  void TearDown() override {
    // The opener is installed on the class, not on one dialog, so it would outlast this test if it
    // were left in place.
    CDeviceDlg::InstallKeyOpener(nullptr);
    host_->Close();
    Pump();
  }
  // The devices of the wrapper with the capability, by display name.
  std::vector<std::string> DevicesWith(BOOL (CardInfo::*has)() const) {
    // This rebuilds the expected list from the wrapper alone, in index order, to compare with what
    // the dialog offers. The capability is passed as a member pointer, so one loop serves both
    // modes.
    std::vector<std::string> names;
    for (INT i = 0; i < vyl_->GetDeviceCount(); ++i) {
      CardInfo card;
      if (vyl_->GetCardInfo(i, &card, true) && (card.*has)()) names.push_back(Narrow(card.GetDisplayName()));
      // A combo card takes two consecutive indices: with one at index 2, the loop goes on at 4, so
      // the card is named once.
      if (card.IsCombo()) ++i;
    }
    return names;
  }
  // Creates the dialog directly, without the modal loop, so the caller inspects it and then calls
  // DestroyWindow itself. The dialog is handed pointers to mode and choice, so both must outlive
  // it; the tests declare them first.
  std::unique_ptr<CDeviceDlg> Open(BYTE* mode, DeviceChoice* choice) {
    auto dlg = std::make_unique<CDeviceDlg>(holder_.get(), mode, choice);
    dlg->vylControl = vyl_;
    dlg->SetDesignSize(640, 512);
    dlg->buttonTop = 435;
    // The rectangle is 640 by 512 (960 - 320, 768 - 256), the same as the design size, so nothing
    // is scaled. The check is an EXPECT because gtest's fatal assertions cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(dlg->Create(u"Device", WS_POPUP | WS_VISIBLE, MB_OKCANCEL, CRect(320, 256, 960, 768), host_.get(),
                            5009));
    return dlg;
  }

  static std::filesystem::path* home_;
  static FakeDeviceTree* tree_;
  static CVylControl* vyl_;
  // The host keeps working with this holder through a raw pointer; declared after it, host_ is
  // destroyed first.
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<ModalBoxHost> host_;
};
std::filesystem::path* DeviceDlgTest::home_ = nullptr;
FakeDeviceTree* DeviceDlgTest::tree_ = nullptr;
CVylControl* DeviceDlgTest::vyl_ = nullptr;

TEST_F(DeviceDlgTest, OffersTheDevicesAndInputsOfTheMode) {
  struct ModeCase {
    BYTE mode;
    BOOL (CardInfo::*has)() const;
    std::vector<INT> inputTypes;
  };
  // Mode 1 goes with analog tuners and input type 1, mode 2 with ATSC tuners and types 8 and 9.
  // SetUp removed the IR-blaster key, so the tuner alone decides which devices appear here.
  const ModeCase cases[] = {{1, &CardInfo::HasAnalogTV, {1}}, {2, &CardInfo::HasATSC, {8, 9}}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const std::vector<std::string> expected = DevicesWith(c.has);
    // Without this guard, two empty lists would compare equal and the case would prove nothing.
    ASSERT_FALSE(expected.empty()) << "the sample catalogue has such a card";
    BYTE mode = c.mode;
    DeviceChoice choice;
    auto dlg = Open(&mode, &choice);
    std::vector<std::string> offered;
    for (const auto& device : dlg->Devices()) {
      offered.push_back(Narrow(device.displayName));
      EXPECT_FALSE(device.inputs.empty()) << Narrow(device.displayName);
      for (const auto& input : device.inputs) {
        EXPECT_NE(std::find(c.inputTypes.begin(), c.inputTypes.end(), input.type), c.inputTypes.end())
            << Narrow(input.name) << " of type " << input.type;
      }
    }
    EXPECT_EQ(offered, expected);
    // The lists show the device names and the first device's inputs, each first one chosen.
    CBitmapComboBox* devices = dlg->DeviceList();
    CBitmapComboBox* inputs = dlg->InputList();
    ASSERT_NE(devices, nullptr);
    ASSERT_NE(inputs, nullptr);
    ASSERT_EQ(devices->GetCount(), static_cast<int>(dlg->Devices().size()));
    for (int i = 0; i < devices->GetCount(); ++i) {
      CString text;
      devices->GetLBText(i, text);
      EXPECT_EQ(text, dlg->Devices()[static_cast<size_t>(i)].deviceName);
      // A row number is not a wrapper index, since cards without the tuner are left out; the item
      // data carries the index.
      EXPECT_EQ(static_cast<INT>(devices->GetItemData(i)), dlg->Devices()[static_cast<size_t>(i)].deviceIndex);
    }
    EXPECT_EQ(devices->GetCurSel(), 0);
    EXPECT_EQ(inputs->GetCount(), static_cast<int>(dlg->Devices()[0].inputs.size()));
    EXPECT_EQ(inputs->GetCurSel(), 0);
    EXPECT_EQ(dlg->SelectedDevice(), 0);
    EXPECT_EQ(dlg->SelectedInput(), 0);
    dlg->DestroyWindow();
  }
}

TEST_F(DeviceDlgTest, AnIrBlasterDeviceIsOfferedInBothModesWithNoSignal) {
  // The DVB-T card has neither tuner the chooser asks for: only its IR blaster brings it in.
  std::string blasted;
  for (INT i = 0; i < vyl_->GetDeviceCount(); ++i) {
    CardInfo card;
    if (vyl_->GetCardInfo(i, &card, true) && card.HasDVBT() && !card.HasAnalogTV() && !card.HasATSC()) {
      blasted = Narrow(card.GetDisplayName());
      break;
    }
  }
  ASSERT_FALSE(blasted.empty());
  HKEY key = nullptr;
  // The subkey's name is the card's display name, and its mere existence is enough: no value is
  // written under it.
  const std::u16string path = u"Software\\Corvexa IR Blaster\\Device\\" + Utf8ToUtf16(blasted);
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  ::RegCloseKey(key);
  for (BYTE mode : {BYTE{1}, BYTE{2}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    DeviceChoice choice;
    auto dlg = Open(&mode, &choice);
    ASSERT_EQ(dlg->IrBlasterDevices().size(), 1u);
    const auto& devices = dlg->Devices();
    auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return Narrow(d.displayName) == blasted; });
    ASSERT_NE(found, devices.end());
    // The card has no tuner for either mode, so the placeholder is its sole input.
    ASSERT_EQ(found->inputs.size(), 1u);
    EXPECT_EQ(Narrow(found->inputs[0].name), "No signal");
    EXPECT_EQ(found->inputs[0].type, 0);
    EXPECT_EQ(found->inputs[0].index, 1);
    dlg->DestroyWindow();
  }
  // Listing asks only to read, so a store that may not be written still lists the devices.
  ASSERT_FALSE(g_opened.empty());
  // Exact equality, so KEY_READ with even one write bit added fails. The test's own
  // RegCreateKeyExW call bypasses the recorder and does not count.
  for (REGSAM access : g_opened) EXPECT_EQ(access, static_cast<REGSAM>(KEY_READ));
}

TEST_F(DeviceDlgTest, WithoutTheKeyNothingIsListedFromIt) {
  BYTE mode = 2;
  DeviceChoice choice;
  auto dlg = Open(&mode, &choice);
  EXPECT_TRUE(dlg->IrBlasterDevices().empty());
  dlg->DestroyWindow();
}

TEST_F(DeviceDlgTest, OkWritesTheDeviceAndInputChosenInTheLists) {
  // An IR-blaster device beside the two analog boards (the built-in one and the V-Chip board), so
  // the device list has three entries.
  std::string blasted;
  INT blastedIndex = -1;
  for (INT i = 0; i < vyl_->GetDeviceCount(); ++i) {
    CardInfo card;
    // ATSC is not excluded here, unlike in the test above, because this dialog opens in mode 1,
    // where only an analog tuner would bring the card in by itself.
    if (vyl_->GetCardInfo(i, &card, true) && card.HasDVBT() && !card.HasAnalogTV()) {
      blasted = Narrow(card.GetDisplayName());
      blastedIndex = i;
      break;
    }
  }
  ASSERT_FALSE(blasted.empty());
  HKEY key = nullptr;
  const std::u16string path = u"Software\\Corvexa IR Blaster\\Device\\" + Utf8ToUtf16(blasted);
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  ::RegCloseKey(key);
  BYTE mode = 1;
  DeviceChoice choice;
  // An index no device has, so a choice that OK left unwritten cannot pass for a real one.
  choice.deviceIndex = -7;
  std::vector<std::string> inputsSeen, inputsExpected;
  CDeviceDlg::DeviceEntry second;
  // The steps are queued before ShowBox, which returns only once the box has closed, so they run
  // while it is open. They capture locals by reference, which stay alive throughout.
  host_->Script({[&] {
                   auto* dlg = static_cast<CDeviceDlg*>(host_->OpenBox());
                   // A failed assertion leaves only this lambda; inputsExpected then stays empty,
                   // and the check after the loop stops the test.
                   ASSERT_EQ(dlg->Devices().size(), 3u);
                   // Copied by value, because the dialog belongs to the host and the entry is
                   // still needed after ShowBox returns.
                   second = dlg->Devices()[1];
                   for (const auto& input : second.inputs) inputsExpected.push_back(Narrow(input.name));
                   dlg->DeviceList()->SetFocus();
                 },
                 // Open the device list, take the next device, close it on Return.
                 [] { SendKeyStroke(VK_SPACE); }, [] { SendKeyStroke(VK_DOWN); }, [] { SendKeyStroke(VK_RETURN); },
                 [&] {
                   auto* dlg = static_cast<CDeviceDlg*>(host_->OpenBox());
                   CBitmapComboBox* inputs = dlg->InputList();
                   for (int i = 0; i < inputs->GetCount(); ++i) {
                     CString text;
                     inputs->GetLBText(i, text);
                     inputsSeen.push_back(Narrow(text));
                   }
                   const RECT ok = dlg->Button(0)->rect;
                   // Button rectangles are relative to the box, whose corner stands at 320,256 on
                   // the screen. A button from 100 to 200 across would be clicked at x = 320 + 150
                   // = 470.
                   SendMouseClick(320 + (ok.left + ok.right) / 2, 256 + (ok.top + ok.bottom) / 2);
                 }});
  auto dlg = std::make_unique<CDeviceDlg>(holder_.get(), &mode, &choice);
  dlg->vylControl = vyl_;
  // The host hands the box over as its base type; the downcast is valid because the object moved
  // in is the CDeviceDlg made above.
  const INT result = host_->ShowBox(std::move(dlg), [](CMessageBox* box, const RECT& rect, CWnd* parent) {
    return static_cast<CDeviceDlg*>(box)->Create(u"Device", WS_POPUP | WS_VISIBLE, MB_OKCANCEL, rect, parent, 5009);
  });
  EXPECT_EQ(result, IDOK);
  // The second device's inputs replaced the first's; OK wrote the second device and its first input.
  ASSERT_FALSE(inputsExpected.empty());
  EXPECT_EQ(inputsSeen, inputsExpected);
  EXPECT_EQ(choice.deviceIndex, second.deviceIndex);
  EXPECT_EQ(choice.displayName, second.displayName);
  CardInfo card;
  ASSERT_TRUE(vyl_->GetCardInfo(second.deviceIndex, &card, true));
  // Compared with the wrapper's own answer for that index, not with the dialog's entry, so a name
  // paired with the wrong index shows up.
  EXPECT_EQ(choice.deviceName, card.GetDeviceName());
  EXPECT_EQ(choice.inputType, second.inputs[0].type);
  // The second row may be the blaster device or an analog board; either is accepted, so the test
  // does not fix their order.
  EXPECT_TRUE(second.deviceIndex == blastedIndex || card.HasAnalogTV());
}

// Needs no fixture, as the lookup is static. Types 13 and -1 lie just beyond each end of the table
// and must give the fallback text.
TEST(DeviceDlgNames, InputTypesByNumber) {
  constexpr struct {
    INT type;
    const char16_t* name;
  } kNames[] = {{0, u"No signal"}, {1, u"Analog"},  {2, u"Composite"}, {3, u"S-Video"},  {4, u"FM"},
                {5, u"DVB-T"},     {6, u"DVB-S"},   {7, u"DVB-C"},     {8, u"ATSC"},     {9, u"ATSC QAM"},
                {10, u"DMBTH"},    {11, u"Component"}, {12, u"HDMI"},  {13, u"Wrong Type number"},
                {-1, u"Wrong Type number"}};
  // Wrapping the result in a string compares characters; two bare pointers would compare by
  // address.
  for (const auto& n : kNames) EXPECT_EQ(std::u16string(CDeviceDlg::InputTypeName(n.type)), n.name) << n.type;
}

}  // namespace

}  // namespace device_dlg_test
