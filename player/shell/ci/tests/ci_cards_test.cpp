// The CI rows of the device layer on cards with a virtual CAM, through the player's device wrapper
// over the real device classes, the broker's graph objects and the graph library: the plain
// interface polled to ready and walked through its menu, the extended interface calling back from
// the module's thread, and the two-slot card under the CI model.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/camodule/ca_module.h"
#include "outside/camodule/virtual_cam.h"
#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/shell/ci/cica_model.h"
#include "player/shell/ci/vyl_ci_device_port.h"
#include "player/shell/shell_messages.h"

namespace ci_cards_test {

namespace {

using namespace KORVAN::CONTROL;
namespace fs = std::filesystem;

// Three cards with a CAM on the sample streams: the plain interface, the extended one, and two
// slots (DVB-T and DVB-C) on the dual-CAM model; and one without.
std::string Catalogue(const std::string& samples) {
  // The three cards with a CAM share this menu, and the tests choose by position: 1 opens the
  // Packages list, 2 the PIN enquiry and 3 the About text.
  const std::string menu = R"(
      <Menu Title="Main menu" Subtitle="Virtual CAM" Bottom="Select with OK">
        <Item Text="Packages"><List Title="Packages"><Item Text="Sport"/></List></Item>
        <Item Text="PIN"><Enquiry Prompt="Enter the PIN" Length="4" Blind="1"/></Item>
        <Item Text="About"><Text Text="Virtual CAM 1.0"/></Item>
      </Menu>)";
  // The card names and ids must match what DeviceOf and the case table look for. The sample
  // directory is spliced in between the raw string pieces.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<VirtualTuners Paced="0">
  <Card Name="Plain CI Card" CardId="145" Standards="DVB-T,DVB-C" Inputs="Antenna,Cable">
    <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File=")" + samples + R"(/dvbt-474000.ts"/>
    <Cam Name="Plain CAM" ReadyMs="300" Interface="plain"><Slot Standard="1"/>)" + menu + R"(</Cam>
  </Card>
  <Card Name="Extended CI Card" CardId="606" Standards="DVB-S,DVB-S2" Inputs="Dish">
    <Mux Standard="DVB-S" Frequency="12188000" SymbolRate="27500" Polarisation="H" Port="1" File=")" + samples + R"(/dvbs-12188000h-p1.ts"/>
    <Cam Name="Extended CAM" ReadyMs="300" Interface="extended"><Slot Standard="1"/>)" + menu + R"(</Cam>
  </Card>
  <Card Name="Dual CI Card" CardId="607" Standards="DVB-T,DVB-C" Inputs="Antenna,Cable">
    <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File=")" + samples + R"(/dvbt-474000.ts"/>
    <Cam Name="Dual CAM" ReadyMs="300" Interface="extended"><Slot Standard="1"/><Slot Standard="4"/>)" + menu + R"(</Cam>
  </Card>
  <Card Name="No CI Card" CardId="110" Standards="DVB-T" Inputs="Antenna">
    <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File=")" + samples + R"(/dvbt-474000.ts"/>
  </Card>
</VirtualTuners>
)";
}

// Tries up to 1000 times at 10 ms intervals, so about 10 seconds, and once more at the end. The
// condition runs many times and must bear repeating.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The open filter takes every message of this thread. Without it the events posted to the test
// window would never reach WindowProc.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// What the extended interface called back with, and from where.
struct Calls {
  // The callbacks write from the module's thread while the test reads, so each access to the
  // vectors goes through this lock.
  std::mutex lock;
  std::vector<std::vector<BYTE>> statuses, mmis;
  std::vector<std::thread::id> threads;
  std::vector<LONG> users;
  size_t Statuses() {
    std::lock_guard hold(lock);
    return statuses.size();
  }
  size_t Mmis() {
    std::lock_guard hold(lock);
    return mmis.size();
  }
};
// The interface takes plain functions with a number as their only user value, so the recorder is
// reached through a global. It must be set for as long as callbacks can come, as they don't test
// it for null.
Calls* g_calls = nullptr;
void OnStatus(void* data, LONG user) {
  std::lock_guard hold(g_calls->lock);
  const BYTE* b = static_cast<const BYTE*>(data);
  // Copied inside the call, since the data is only known to be there while the callback runs. The
  // device must supply at least 52 bytes; the test reads the name from byte 2.
  g_calls->statuses.emplace_back(b, b + 52);
  g_calls->threads.push_back(std::this_thread::get_id());
  g_calls->users.push_back(user);
}
void OnMmi(void* data, LONG user) {
  std::lock_guard hold(g_calls->lock);
  const BYTE* b = static_cast<const BYTE*>(data);
  g_calls->mmis.emplace_back(b, b + 32776);
  g_calls->threads.push_back(std::this_thread::get_id());
  g_calls->users.push_back(user);
}

// Plays the main window's part for the CI model: device events go on to the model, which handles
// them on this thread, and the model's own status and text messages are recorded for the test.
class MainWindow : public CWnd {
 public:
  CCicaModel* model = nullptr;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> posted;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CI_DEVICE_EVENT) {
      // Owned before the model is tested, so events that arrive after the test has cleared the
      // pointer are still freed.
      std::unique_ptr<CiDeviceEvent> event(reinterpret_cast<CiDeviceEvent*>(lParam));
      if (model != nullptr) model->HandleDeviceEvent(std::move(event));
      return 0;
    }
    if (message == WM_CI_STATUS || message == WM_CI_SLOT_TEXT) posted.emplace_back(message, wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Runs the device layer on virtual cards. The home directory, catalogue and environment are made
// once for the suite; the device tree, mixer, graph library and wrapper are set up anew for each
// test. Much of this is process-wide, so TearDown puts back the previous tree and file-system
// roots.
class CiCards : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = MakeProcessHome("ci-cards");
    setenv("CORVEXA_HEADLESS", "1", 1);
    // Setting the trace variable in the environment keeps the debug output; otherwise it goes to a
    // sink that drops it.
    if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    const fs::path catalogue = home_ / "virtual_tuners.xml";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything can read it.
    std::ofstream(catalogue) << Catalogue(CORVEXA_SAMPLE_MUXES);
    setenv("CORVEXA_VIRTUAL_TUNERS", catalogue.c_str(), 1);
  }
  void SetUp() override {
    // Kept so that TearDown can install it again; the fake tree is a member and goes with the
    // fixture.
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);  // the virtual cards only
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100)});
    InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    device_testing::RegisterBrokerStandIns();
    // The modules and the graph library are registered before the wrapper is initialised, because
    // the devices are built on them.
    ASSERT_EQ(RegisterZelkCaModule(), S_OK);
    CZelkCaModule::SetScript({});
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    ASSERT_EQ(vyl_.Initialize(nullptr, CString(home_.c_str()), 1572, u"Corvexa TV Player", nullptr, u""), 1);
    g_calls = &calls_;
  }
  void TearDown() override {
    // First of all, while g_calls still points at the recorder, so that a callback during the
    // shutdown finds it.
    vyl_.Uninitialize();
    g_calls = nullptr;
    CZelkCaModule::ForgetLast();
    InstallFileSystemRoots(nullptr);
    InstallDeviceTree(previous_);
  }
  // Looks a card up by its name, so the tests don't depend on the order of the devices. It gives
  // -1 when none matches, which each test rules out before using the index.
  INT DeviceOf(const char16_t* card) {
    for (INT i = 0; i < vyl_.GetDeviceCount(); ++i) {
      KORVAN::DEVICE::CardInfo info;
      if (vyl_.GetCardInfo(i, &info, false) && info.GetName() == CString(card)) return i;
    }
    return -1;
  }

  static inline fs::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  CVylControl vyl_;
  Calls calls_;
};

// Goes through the four cards and checks which interface each one offers. StartInitCICAEx relies
// on the same answers: an accepted plain start keeps it off the extended path.
TEST_F(CiCards, EachCardsCaRowsAnswerWhatItsCamHas) {
  struct Case {
    const char16_t* card;
    int identCode;
    bool ciSlot;
    BOOL plain;  // SnakeCaInit
    BOOL dual;   // IsSupportDualCAM and GetCamSlotsExistence
    INT slot1, slot2;
  };
  constexpr Case cases[] = {
      {u"Plain CI Card", 145, true, 1, 0, 0, 0},
      {u"Extended CI Card", 606, true, 0, 0, 0, 0},
      {u"Dual CI Card", 607, true, 0, 1, 1, 1},
      {u"No CI Card", 110, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string name = Utf16ToUtf8(c.card);
    const INT device = DeviceOf(c.card);
    ASSERT_GE(device, 0) << name;
    KORVAN::DEVICE::CardInfo info;
    ASSERT_TRUE(vyl_.GetCardInfo(device, &info, false)) << name;
    EXPECT_EQ(info.GetIdentCode(), c.identCode) << name;
    EXPECT_EQ(info.HasCISlot() != 0, c.ciSlot) << name;
    // The extended, the dual and the CAM-less card must all refuse the plain start; for the first
    // of these the refusal is what leads the main window on to the extended interface.
    EXPECT_EQ(vyl_.SnakeCaInit(device), c.plain) << name;
    EXPECT_EQ(vyl_.IsSupportDualCAM(device), c.dual) << name;
    INT slot1 = 0, slot2 = 0;
    EXPECT_EQ(vyl_.GetCamSlotsExistence(device, &slot1, &slot2), c.dual) << name;
    EXPECT_EQ(slot1, c.slot1) << name;
    EXPECT_EQ(slot2, c.slot2) << name;
    // The wrapper answers 1 for any device; the device's own row tells.
    INT a = 3, b = 4, s = 4, r = 0;
    EXPECT_EQ(vyl_.SetCamStandard(device, &a, &b, &s, &r), 1) << name;
    EXPECT_EQ(vyl_.GetControllayer()->Device(device)->SetCamStandard(&a, &b, &s, &r), c.dual) << name;
    // Only a start that was accepted is closed again, which leaves the device as it was for the
    // next card.
    if (c.plain) { EXPECT_EQ(vyl_.SnakeCaClose(device), 1) << name; }
  }
}

// Follows the sequence that the main window's timer tick uses: poll to 100, ask for a pending
// display, acknowledge it, fetch it.
TEST_F(CiCards, PlainInterfacePolledToReadyThenWalkedThroughItsMenu) {
  const INT device = DeviceOf(u"Plain CI Card");
  ASSERT_GE(device, 0);
  SnakeCaStatusRecord status{};
  // Before the start-up there is no progress and no menu.
  ASSERT_EQ(vyl_.SnakeCaIoCtl(device, &status), 1);
  EXPECT_EQ(status.modulePresent, 1);
  EXPECT_EQ(status.progress, 0);
  // The menu refuses to open until the module has been started; the same call succeeds further
  // down.
  EXPECT_EQ(vyl_.SnakeCaEnterMenu(device), 0);
  ASSERT_EQ(vyl_.SnakeCaInit(device), 1);
  int last = 0;
  ASSERT_TRUE(Eventually([&] {
    // Each poll is compared with the one before. A result of, say, 60 followed by 40 fails the
    // test even though 100 is reached later.
    vyl_.SnakeCaIoCtl(device, &status);
    EXPECT_GE(status.progress, last);  // the progress only grows
    last = status.progress;
    return status.progress == 100;
  }));
  EXPECT_EQ(status.ready, 1);
  EXPECT_STREQ(status.moduleName, "Plain CAM");

  // The menu: a pending display, acknowledged, then fetched; a choice and a text; the answer.
  SnakeCaMmiStatusRecord mmi{};
  ASSERT_EQ(vyl_.SnakeCaMmiCtl(device, &mmi), 1);
  EXPECT_EQ(mmi.pendingDisplay, 0);
  ASSERT_EQ(vyl_.SnakeCaEnterMenu(device), 1);
  struct Step {
    // Choice 0 goes back one level; from 1 upwards it picks that item of the current menu.
    int choice;  // -1 the enquiry's answer
    BYTE kind;
    BYTE lineCount;
    const char* title;
  };
  constexpr Step steps[] = {
      {0, 2, 3, "Main menu"},  // EnterMenu's own display
      {1, 3, 1, "Packages"},   {0, 2, 3, "Main menu"}, {3, 1, 0xFF, "Virtual CAM 1.0"},
      {2, 5, 0, "Enter the PIN"}, {-1, 2, 3, "Main menu"},
  };
  bool first = true;
  // From the main menu, 1 opens Packages with its single item and 0 returns to the three-item
  // menu. Then 3 shows the About text, whose line count is 0xFF, and 2 opens the PIN enquiry, of
  // kind 5 with no lines. The answer leads back to the main menu.
  for (const Step& step : steps) {
    // Nothing is sent for the first step, as SnakeCaEnterMenu has already put its display up.
    if (!first) {
      if (step.choice < 0) {
        ASSERT_EQ(vyl_.SnakeCaSendCurrentAnswerText(device, "4711", 0), 1);
      } else {
        ASSERT_EQ(vyl_.SnakeCaSendSelectedChoice(device, step.choice), 1) << step.title;
      }
    }
    first = false;
    ASSERT_EQ(vyl_.SnakeCaMmiCtl(device, &mmi), 1);
    EXPECT_EQ(mmi.pendingDisplay, 1) << step.title;
    // The acknowledgement only clears the pending mark: the display can still be fetched after it,
    // as the checks below show.
    ASSERT_EQ(vyl_.SnakeCaSetDisplayAck(device), 1);
    ASSERT_EQ(vyl_.SnakeCaMmiCtl(device, &mmi), 1);
    EXPECT_EQ(mmi.pendingDisplay, 0) << step.title;
    auto display = std::make_unique<SnakeCaDisplayRecord>();
    ASSERT_EQ(vyl_.SnakeCaDisplay(device, display.get()), 1);
    EXPECT_EQ(display->kind, step.kind) << step.title;
    EXPECT_EQ(display->lineCount, step.lineCount) << step.title;
    EXPECT_STREQ(display->title, step.title);
  }
  ASSERT_EQ(vyl_.SnakeCaCloseMmi(device), 1);
  ASSERT_EQ(vyl_.SnakeCaMmiCtl(device, &mmi), 1);
  EXPECT_EQ(mmi.menuOpen, 0);
  EXPECT_EQ(vyl_.SnakeCaClose(device), 1);
  // A second close finds nothing open and answers 0.
  EXPECT_EQ(vyl_.SnakeCaClose(device), 0);
}

// Registers the status callback, starts the module, then opens the menu and picks an item, and
// checks both the records and the thread they came from.
TEST_F(CiCards, ExtendedInterfaceCallsBackFromTheModulesThread) {
  const INT device = DeviceOf(u"Extended CI Card");
  ASSERT_GE(device, 0);
  // Registered before the start, so the first status isn't missed. The user values 77 and 78
  // differ, to tell the two registrations apart afterwards.
  ASSERT_EQ(vyl_.ZelkCaSetStatusCallback(device, &OnStatus, 77), 1);
  ASSERT_EQ(vyl_.ZelkCaInit(device), 1);
  // Initialising, named, ready.
  ASSERT_TRUE(Eventually([&] { return calls_.Statuses() == 3; }));
  ASSERT_EQ(vyl_.ZelkCaSetMmiDataCallback(device, &OnMmi, 78), 1);
  // Entering the menu delivers the first record, of kind 2; item 3 then delivers the About text as
  // kind 4, the kind OnCiMmiEvent shows as on-screen text.
  ASSERT_EQ(vyl_.ZelkCaEnterMenu(device, 0), 1);
  ASSERT_TRUE(Eventually([&] { return calls_.Mmis() == 1; }));
  ASSERT_EQ(vyl_.ZelkCaSendSelectedChoice(device, 0, 3), 1);
  ASSERT_TRUE(Eventually([&] { return calls_.Mmis() == 2; }));
  {
    // Held for this block only. The callbacks take the same lock, so it must be free again before
    // the close below, or a running callback could not finish.
    std::lock_guard hold(calls_.lock);
    EXPECT_EQ(calls_.statuses[0][0], 1);
    EXPECT_EQ(calls_.statuses[1][0], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(calls_.statuses[1].data() + 2), "Extended CAM");
    EXPECT_EQ(calls_.statuses[2][0], 3);
    EXPECT_EQ(calls_.mmis[0][0], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(calls_.mmis[0].data() + 8), "Main menu");
    EXPECT_EQ(calls_.mmis[1][0], 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(calls_.mmis[1].data() + 8), "Virtual CAM 1.0");
    for (size_t i = 0; i < calls_.threads.size(); ++i) {
      EXPECT_NE(calls_.threads[i], std::this_thread::get_id()) << i;
    }
    // Calls are recorded in the order they came: the first was a status with 77, the last a menu
    // record with 78.
    EXPECT_EQ(calls_.users.front(), 77);
    EXPECT_EQ(calls_.users.back(), 78);
  }
  // Closed: nothing more comes, and the menu rows fail.
  ASSERT_EQ(vyl_.ZelkCaClose(device), 1);
  EXPECT_EQ(vyl_.ZelkCaEnterMenu(device, 0), 0);
  // Leaves 50 ms for a late callback to show itself before the count is checked; the two records
  // from before must still be the only ones.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls_.Mmis(), 2u);
}

// The CI model on the dual-CAM card's real device: both slots set up there, the slot callbacks
// turned into texts and status messages on the window's thread.
TEST_F(CiCards, ModelSetsUpBothSlotsOfTheDualCamCard) {
  const INT device = DeviceOf(u"Dual CI Card");
  ASSERT_GE(device, 0);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"CiCardsMain";
  // CreateEx below needs a registered class. The class procedure is the default one; the test's
  // own handling is in MainWindow's WindowProc.
  RegisterClassExW(&wc);
  MainWindow window;
  ASSERT_TRUE(window.CreateEx(0, u"CiCardsMain", u"", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  VylCiDevicePort port(vyl_);
  CCicaModel::Host host;
  // Text 600 keeps its %s because the module's name goes there; 601 gives the word that both
  // slots' texts are compared with at the end.
  host.text = [](int id) { return CString(id == 600 ? u"%s inserted" : id == 601 ? u"ready" : u"other"); };
  host.showMenu = [](const CCicaModel::Slot&) {};
  host.showText = [](const CString&) {};
  {
    // Declared in an inner block, so the model is destroyed before the port and the window it
    // refers to.
    CCicaModel model(window.m_hWnd, port, device, host);
    window.model = &model;
    // The two standards are those of the catalogue's slots, 1 and 4. Slot 1 ends up with input
    // type 5 and slot 2 with 7, the values the status messages carry.
    ASSERT_EQ(model.InitQ520Cica(1, 4), 1);
    int present = 0, setUp = 0;
    model.GetSlotCounts(&present, &setUp);
    EXPECT_EQ(present, 2);
    EXPECT_EQ(setUp, 2);
    EXPECT_EQ(model.GetSlot1Device(), device);
    EXPECT_EQ(model.GetSlot2Device(), device);
    // The index counts from 0, so 1 is the second slot. It is asserted first because the next line
    // dereferences it.
    ASSERT_TRUE(model.GetSlot(1));
    EXPECT_EQ(model.GetSlot(1)->inputType, 7);
    // The device keeps one status callback (the last registered, slot 2's); the module names the
    // slot in each status, so each slot's ready status posts that slot with its input type.
    bool slot1Ready = false, slot2Ready = false;
    ASSERT_TRUE(Eventually([&] {
      // The model does its work when this thread dispatches the posted events, so waiting without
      // pumping would never see a slot become ready.
      Pump();
      for (const auto& [message, wParam, lParam] : window.posted) {
        // The slot index sits above the low 16 bits and the input type in them: 65543 for the
        // second slot, and plain 5 for the first.
        if (message == WM_CI_STATUS && wParam == 3 && lParam == ((1 << 16) | 7)) slot2Ready = true;
        if (message == WM_CI_STATUS && wParam == 3 && lParam == ((0 << 16) | 5)) slot1Ready = true;
      }
      return slot1Ready && slot2Ready;
    }));
    EXPECT_TRUE(slot2Ready);
    EXPECT_TRUE(slot1Ready);
    EXPECT_TRUE(model.GetSlot(1)->moduleReady);
    EXPECT_TRUE(model.GetSlot(0)->moduleReady);
    EXPECT_EQ(model.GetSlotText(1), CString(u"ready"));
    EXPECT_EQ(model.GetSlotText(0), CString(u"ready"));
    EXPECT_EQ(model.UninitQ520Cica(), 1);
    // Cleared before the model is destroyed. Events still queued are then freed by WindowProc in
    // the Pump that follows the block.
    window.model = nullptr;
  }
  Pump();
  window.DestroyWindow();
}

}  // namespace

namespace {

// The sample catalogue's cards with a CAM: the plain interface on the T/C stick, the module
// callbacks on the S2 CI card and on the two slots of the dual-CAM card.
TEST(SampleCatalogue, CarriesACamForThePlainAndTheCallbackPaths) {
  // This is the sample file itself, not the catalogue the fixture writes, so a change to its cards
  // shows up here.
  const std::string path = std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml";
  struct Case {
    const char* card;
    bool plain;
    std::vector<int> slots;
  };
  const Case cases[] = {
      {"Corvexa Virtual DVB-T/C", true, {1}},
      {"Corvexa Virtual DVB-S", false, {3}},
      {"Corvexa Virtual Dual CI", false, {1, 4}},
  };
  for (const Case& c : cases) {
    const auto cam = VirtualCamConfig::FromCatalogue(path, c.card);
    // Asserted, not just expected, because the checks that follow dereference the result.
    ASSERT_TRUE(cam) << c.card;
    EXPECT_EQ(cam->plain, c.plain) << c.card;
    EXPECT_EQ(cam->slotStandards, c.slots) << c.card;
    EXPECT_FALSE(cam->nodes.empty()) << c.card;
  }
  // A card without a CAM must give an empty result and not a configuration with no slots.
  EXPECT_FALSE(VirtualCamConfig::FromCatalogue(path, "Corvexa Virtual DVB-T"));
}

}  // namespace

}  // namespace ci_cards_test
