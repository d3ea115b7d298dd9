// The virtual CAM: its catalogue entry, its records byte for byte, its menu walk, and the module
// playing it from its own thread on the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "outside/camodule/ca_module.h"
#include "outside/camodule/virtual_cam.h"
#include "platform/bda/cbdadevicefilter.h"
#include "platform/bda/virtual_tuner.h"
#include "platform/com/combase.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

// The tests depend on the order here. In the two-slot card's main menu, choices 1 to 5 are a list,
// an enquiry, a text, a close and a leaf without a child; the list's own two items are leaves as
// well. The plain card has no menu at all, and its neighbour no CAM.
constexpr const char* kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<VirtualTuners Paced="0">
  <Card Name="Plain Card" CardId="606" Standards="DVB-S" Inputs="Dish">
    <Cam Name="Plain CAM" ReadyMs="2000" Interface="plain"><Slot Standard="3"/></Cam>
  </Card>
  <Card Name="No CAM Card" CardId="110" Standards="DVB-T" Inputs="Antenna"/>
  <Card Name="Two Slot Card" CardId="607" Standards="DVB-T,DVB-C" Inputs="Antenna,Cable">
    <Cam Name="Dual CAM" ReadyMs="1500" Interface="extended">
      <Slot Standard="1"/><Slot Standard="4"/><Slot Standard="2"/>
      <Menu Title="Main menu" Subtitle="Dual CAM" Bottom="Select with OK">
        <Item Text="Packages"><List Title="Packages" Subtitle="Active" Bottom="Back with 0"><Item Text="Sport"/><Item Text="Films"/></List></Item>
        <Item Text="PIN"><Enquiry Prompt="Enter the PIN" Length="4" Blind="1"/></Item>
        <Item Text="About"><Text Text="Dual CAM 1.0"/></Item>
        <Item Text="Leave"><Close/></Item>
        <Item Text="Nothing here"/>
      </Menu>
    </Cam>
  </Card>
</VirtualTuners>
)";

std::string WriteCatalogue() {
  const auto home = MakeProcessHome("virtual-cam");
  const std::string path = (home / "virtual_tuners.xml").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything loads it.
  std::ofstream(path) << kCatalogue;
  // Tests that read the file directly use the returned path; the module tests name no path and
  // rely on this variable.
  setenv("CORVEXA_VIRTUAL_TUNERS", path.c_str(), 1);
  return path;
}

std::string TextAt(const std::vector<BYTE>& record, int slot) {
  // Texts start after 8 header bytes and are 256 bytes apart, so slot 3, the first choice, begins
  // at 8 + 3 * 256 = 776. strnlen stops at the slot's end, because a full slot has no terminator
  // and would otherwise run into the next one.
  const char* text = reinterpret_cast<const char*>(record.data() + 8 + slot * 256);
  return std::string(text, strnlen(text, 256));
}

TEST(VirtualCamConfig, ReadsEachCardsCamFromTheCatalogue) {
  const std::string path = WriteCatalogue();
  struct Case {
    const char* card;
    bool present;
    const char* name;
    std::vector<int> slots;
    uint32_t readyMs;
    bool plain;
    size_t nodes;
  };
  const Case cases[] = {
      {"Plain Card", true, "Plain CAM", {3}, 2000, true, 0},
      {"No CAM Card", false, "", {}, 0, false, 0},
      {"Missing Card", false, "", {}, 0, false, 0},
      // A third slot is more than any card has: two are kept. Menu, list, enquiry, text, close.
      {"Two Slot Card", true, "Dual CAM", {1, 4}, 1500, false, 5},
  };
  for (const Case& c : cases) {
    const auto cam = VirtualCamConfig::FromCatalogue(path, c.card);
    // An assertion rather than an expectation, since the lines below read through the optional.
    ASSERT_EQ(cam.has_value(), c.present) << c.card;
    if (!cam) continue;
    EXPECT_EQ(cam->moduleName, c.name) << c.card;
    EXPECT_EQ(cam->slotStandards, c.slots) << c.card;
    EXPECT_EQ(cam->readyMs, c.readyMs) << c.card;
    EXPECT_EQ(cam->plain, c.plain) << c.card;
    EXPECT_EQ(cam->nodes.size(), c.nodes) << c.card;
  }
}

TEST(VirtualCamRecords, LaidOutAsTheHostReadsThem) {
  const auto cam = VirtualCamConfig::FromCatalogue(WriteCatalogue(), "Two Slot Card");
  ASSERT_TRUE(cam);
  const std::vector<BYTE> menu = CamMmiRecord(cam->nodes[0]);
  // 8 header bytes and 128 texts of 256 bytes make 32776.
  ASSERT_EQ(menu.size(), 32776u);
  EXPECT_EQ(menu[0], kCamMmiMenu);
  EXPECT_EQ(menu[6], 3);  // three header texts
  EXPECT_EQ(menu[7], 5);  // five choices
  EXPECT_EQ(TextAt(menu, 0), "Main menu");
  EXPECT_EQ(TextAt(menu, 1), "Dual CAM");
  EXPECT_EQ(TextAt(menu, 2), "Select with OK");
  EXPECT_EQ(TextAt(menu, 3), "Packages");
  EXPECT_EQ(TextAt(menu, 7), "Nothing here");
  // Three headers and five choices fill slots 0 to 7, so slot 8 is the first that must still be
  // zero.
  EXPECT_EQ(TextAt(menu, 8), "");

  // Built by hand to check the record layout apart from the catalogue parser.
  CamMmiNode enquiry;
  enquiry.kind = kCamMmiEnquiry;
  enquiry.title = "Enter the PIN";
  enquiry.answerLength = 4;
  enquiry.blind = true;
  const std::vector<BYTE> asked = CamMmiRecord(enquiry);
  EXPECT_EQ(asked[0], kCamMmiEnquiry);
  // The blind flag is the top bit of byte 6, the byte that holds the header count in a menu.
  EXPECT_EQ(asked[6], 0x80);
  EXPECT_EQ(asked[7], 4);
  EXPECT_EQ(TextAt(asked, 0), "Enter the PIN");

  // A text filling its 256 bytes goes without a terminator; one past that is cut at 256.
  CamMmiNode text;
  text.kind = kCamMmiText;
  text.title = std::string(300, 'x');
  const std::vector<BYTE> shown = CamMmiRecord(text);
  EXPECT_EQ(shown[0], kCamMmiText);
  EXPECT_EQ(TextAt(shown, 0), std::string(256, 'x'));
  // The first byte of the second slot: the 44 characters left over from the 300 must not spill
  // into it.
  EXPECT_EQ(shown[8 + 256], 0);

  // The module name: bytes 2 to 51, cut at 50; the slot in byte 1.
  const std::vector<BYTE> named = CamStatusRecord(kCamNamed, 1, std::string(60, 'n'));
  // Two leading bytes and 50 for the name.
  ASSERT_EQ(named.size(), 52u);
  EXPECT_EQ(named[0], kCamNamed);
  EXPECT_EQ(named[1], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(named.data() + 2), 50), std::string(50, 'n'));
  // Only the named record carries text; a name passed with another kind is ignored.
  EXPECT_EQ(CamStatusRecord(kCamReady, 0, "ignored")[2], 0);
}

TEST(CamMenuWalk, AnswersEveryCommandWithTheNextRecord) {
  const auto cam = VirtualCamConfig::FromCatalogue(WriteCatalogue(), "Two Slot Card");
  ASSERT_TRUE(cam);
  enum Command { kEnter, kChoose, kAnswer, kClose };
  // choice matters only to kChoose. The script runs on one walk, so each step depends on the
  // position the earlier ones left: after Enter, choice 1 opens the list, choice 2 there is a leaf
  // and shows the list again, and 0 returns to the main menu. Inserting or moving a step changes
  // what the later ones should expect.
  struct Step {
    Command command;
    int choice;
    int kind;  // -1: nothing delivered
    const char* title;
  };
  // One session through the tree: a leaf repeats its menu, 0 goes back, a text leaves the menu
  // where it is, an answer returns to the menu, a choice out of range and commands on a closed
  // menu deliver nothing.
  constexpr Step steps[] = {
      {kChoose, 1, -1, ""},          {kEnter, 0, kCamMmiMenu, "Main menu"},
      {kChoose, 1, kCamMmiList, "Packages"}, {kChoose, 2, kCamMmiList, "Packages"},
      {kChoose, 0, kCamMmiMenu, "Main menu"}, {kChoose, 5, kCamMmiMenu, "Main menu"},
      {kChoose, 6, -1, ""},          {kChoose, 3, kCamMmiText, "Dual CAM 1.0"},
      {kAnswer, 0, -1, ""},          {kChoose, 2, kCamMmiEnquiry, "Enter the PIN"},
      {kAnswer, 0, kCamMmiMenu, "Main menu"}, {kChoose, 4, kCamMmiClose, ""},
      {kChoose, 1, -1, ""},          {kEnter, 0, kCamMmiMenu, "Main menu"},
      {kChoose, 0, kCamMmiClose, ""}, {kEnter, 0, kCamMmiMenu, "Main menu"},
      {kClose, 0, kCamMmiClose, ""},  {kClose, 0, -1, ""},
  };
  // The walk keeps a pointer to the configuration, so cam has to outlive it.
  CamMenuWalk walk(&*cam);
  int i = 0;
  for (const Step& step : steps) {
    std::optional<std::vector<BYTE>> record;
    switch (step.command) {
      case kEnter: record = walk.Enter(); break;
      case kChoose: record = walk.Choose(step.choice); break;
      case kAnswer: record = walk.Answer("1234"); break;
      case kClose: record = walk.Close(); break;
    }
    // Stops at the first mismatch, as the later steps would start from the wrong position.
    ASSERT_EQ(record.has_value(), step.kind >= 0) << "step " << i;
    if (record) {
      EXPECT_EQ((*record)[0], step.kind) << "step " << i;
      // A close record has no text, so its expected title is empty.
      EXPECT_EQ(TextAt(*record, 0), step.title) << "step " << i;
    }
    ++i;
  }
  // Two steps give an answer, but the first comes while the main menu is on top and is refused, so
  // one entry remains.
  EXPECT_EQ(walk.Answers(), std::vector<std::string>{"1234"});
}

// The host's side: what the module delivered, and on which thread.
class Host : public ICIMsgCallBack, public ICIMMICallBack {
 public:
  HRESULT UpdateCIStatus(void* status) override {
    std::lock_guard hold(lock);
    const BYTE* b = static_cast<const BYTE*>(status);
    // The bytes are copied because the event that owns them ends soon after this call returns.
    statuses.emplace_back(b, b + kCamStatusBytes);
    threads.push_back(std::this_thread::get_id());
    return S_OK;
  }
  HRESULT UpdateMMIData(void* data) override {
    std::lock_guard hold(lock);
    const BYTE* b = static_cast<const BYTE*>(data);
    mmis.emplace_back(b, b + kCamMmiRecordBytes);
    threads.push_back(std::this_thread::get_id());
    return S_OK;
  }
  size_t StatusCount() {
    // The vectors grow on the module's thread while the test polls, so even reading a size needs
    // the lock.
    std::lock_guard hold(lock);
    return statuses.size();
  }
  size_t MmiCount() {
    std::lock_guard hold(lock);
    return mmis.size();
  }
  std::mutex lock;
  std::vector<std::vector<BYTE>> statuses, mmis;
  // Both callbacks append here, so an index matches the one in statuses only until the first menu
  // record arrives.
  std::vector<std::thread::id> threads;
};

// Polls for up to 400 * 10 ms, about four seconds of real time, and checks once more at the end.
// Delivery runs on a real thread even when the module's clock is virtual, so the tests have to
// wait for it.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class VirtualCamModule : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteCatalogue();
    // Runs for each test; after the first, the stored result comes back.
    ASSERT_EQ(RegisterZelkCaModule(), S_OK);
    // The script is shared by the process, and an earlier test may have left a failing CasInit in
    // it.
    CZelkCaModule::SetScript({});
  }
  // The last-module reference would otherwise carry a module, and perhaps its thread, over into
  // the next test.
  void TearDown() override { CZelkCaModule::ForgetLast(); }
  // The card's own device filter, as the digital graph hands it to the module.
  ComPtr<IBaseFilter> Filter(const char* card) {
    // Loaded anew on each call; a name that is not in the catalogue gives an empty pointer, which
    // the callers assert against.
    const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
    for (const VirtualCard& c : catalogue.cards)
      if (c.name == Utf8ToUtf16(card)) return CreateBdaDeviceFilter(c.name, c.standards, std::make_unique<VirtualTuner>(c, false));
    return {};
  }
  ComPtr<CZelkCaModule> Create() {
    ComPtr<IZelkCaModule> module;
    EXPECT_EQ(CoCreateInstance(CLSID_ZelkCaModule, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkCaModule,
                               reinterpret_cast<void**>(&module)),
              S_OK);
    // Returns the concrete class, because Cam and Answers are not part of the interface asked for.
    // Two references remain: the caller's and the one kept as last module.
    return CZelkCaModule::Last();
  }
};

TEST_F(VirtualCamModule, ReportsEachSlotFromItsOwnThreadAndIsReadyAfterItsDelayOnTheClock) {
  // Has to exist before CAS_Init, since the thread reads the clock as it starts to work out when
  // it is ready.
  VirtualClock clock;
  Host host;
  auto module = Create();
  ASSERT_TRUE(module);
  auto filter = Filter("Two Slot Card");
  ASSERT_TRUE(filter);
  // Both callbacks come before CAS_Init; the thread starts delivering at once, and the opening
  // records would be lost without them.
  module->RegisterCallback(&host);
  module->RegisterMMICallback(&host);
  ASSERT_EQ(module->CAS_Init(nullptr, filter.Get(), 0), S_OK);
  ASSERT_TRUE(module->Cam());
  // Initialising, then named, for each slot; not ready before the delay has passed.
  ASSERT_TRUE(Eventually([&] { return host.StatusCount() == 4; }));
  // The four records seen above also prove that the ready time is already fixed, because Run
  // computes it before its first delivery. Advancing earlier could move the deadline along with
  // the clock.
  clock.Advance(1499);
  // Nothing signals that a record did not come, so the test gives the thread real time in which to
  // go wrong.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host.StatusCount(), 4u);
  // 1499 + 1 reaches the card's 1500 ms exactly, and the limit is inclusive.
  clock.Advance(1);
  ASSERT_TRUE(Eventually([&] { return host.StatusCount() == 6; }));
  {
    std::lock_guard hold(host.lock);
    // Pairs of kind and slot: initialising and named for slot 0, the same for slot 1, then ready
    // for both.
    constexpr BYTE kinds[][2] = {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {3, 0}, {3, 1}};
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(host.statuses[i][0], kinds[i][0]) << i;
      EXPECT_EQ(host.statuses[i][1], kinds[i][1]) << i;
      EXPECT_NE(host.threads[i], std::this_thread::get_id()) << i;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(host.statuses[1].data() + 2), "Dual CAM");
  }
  // Menu commands come back as records from the module's thread; the answer is kept.
  ASSERT_EQ(module->EnterMenu(1), S_OK);
  ASSERT_TRUE(Eventually([&] { return host.MmiCount() == 1; }));
  ASSERT_EQ(module->SendSelectedChoice(1, 2), S_OK);
  // No wait is needed between these commands: the walk moves inside each call, and only the
  // delivery is left to the thread.
  ASSERT_EQ(module->SendCurrentAnswerText(1, "0000", 4), S_OK);
  ASSERT_EQ(module->CloseMenu(1), S_OK);
  ASSERT_TRUE(Eventually([&] { return host.MmiCount() == 4; }));
  {
    std::lock_guard hold(host.lock);
    // The main menu from Enter, the enquiry from choice 2, the menu again after the answer, then
    // the close.
    constexpr BYTE kinds[] = {kCamMmiMenu, kCamMmiEnquiry, kCamMmiMenu, kCamMmiClose};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(host.mmis[i][0], kinds[i]) << i;
    EXPECT_NE(host.threads.back(), std::this_thread::get_id());
  }
  EXPECT_EQ(module->Answers(1), std::vector<std::string>{"0000"});
  EXPECT_EQ(module->EnterMenu(2), E_INVALIDARG);
  // After the close nothing more comes.
  ASSERT_EQ(module->Close(), S_OK);
  // The walk still moves and the scripted result comes back, but with the thread stopped the
  // record is dropped.
  EXPECT_EQ(module->EnterMenu(0), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host.MmiCount(), 4u);
}

TEST_F(VirtualCamModule, ACardWithoutCamOrAFailedInitStartsNothing) {
  struct Case {
    const char* card;
    HRESULT init;
  };
  const Case cases[] = {{"No CAM Card", S_OK}, {"Two Slot Card", E_FAIL}};
  for (const Case& c : cases) {
    // The members not named stay S_OK, so EnterMenu below succeeds even in the case where CAS_Init
    // fails.
    CZelkCaModule::SetScript({.CasInit = c.init});
    Host host;
    auto module = Create();
    auto filter = Filter(c.card);
    ASSERT_TRUE(filter) << c.card;
    module->RegisterCallback(&host);
    EXPECT_EQ(module->CAS_Init(nullptr, filter.Get(), 0), c.init) << c.card;
    // The second card does have a CAM, but a failed CAS_Init returns before it looks at the
    // filter.
    EXPECT_FALSE(module->Cam()) << c.card;
    EXPECT_EQ(module->EnterMenu(0), S_OK) << c.card;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(host.StatusCount(), 0u) << c.card;
    EXPECT_EQ(host.MmiCount(), 0u) << c.card;
    // The last-module reference keeps the module alive beyond this round, while the host ends with
    // it.
    module->RegisterCallback(nullptr);
  }
}

// The module released while its thread is delivering: the release waits for the thread, so no
// call reaches the host after it (ASan and TSan see the rest).
TEST_F(VirtualCamModule, ReleasedWhileDelivering) {
  // Declared outside the loop so that it outlives every module that may call it.
  Host host;
  // Repeated because the point the thread has reached at the release differs from round to round.
  for (int round = 0; round < 20; ++round) {
    auto module = Create();
    auto filter = Filter("Two Slot Card");
    module->RegisterCallback(&host);
    module->RegisterMMICallback(&host);
    ASSERT_EQ(module->CAS_Init(nullptr, filter.Get(), 0), S_OK);
    ASSERT_TRUE(module->Cam());
    module->EnterMenu(0);
    // Dropping this reference first makes the reset below the final release, so the destructor
    // joins the thread there.
    CZelkCaModule::ForgetLast();
    module.Reset();
  }
  // The total itself is not predictable, since stopping discards undelivered events; only that it
  // no longer grows can be checked.
  const size_t seen = host.StatusCount() + host.MmiCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(host.StatusCount() + host.MmiCount(), seen);
}

}  // namespace
