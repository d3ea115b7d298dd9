/*
 * Builds and takes down the surroundings of each menu test. SetUp prepares clean settings, the
 * store and the device creators; UseCards may then build a device layer over scripted cards, and
 * Open puts skin, frame and pages on top. The frame holds plain pointers to the store and the
 * device layer, so UseCards comes before Open and teardown runs in the reverse order.
 */
#include "player/pages/settings_general/menus/tests/menu_fixture.h"

#include <cstdlib>

#include "outside/graphmaster/graph_master.h"
#include "platform/testing/process_home.h"
#include "platform/win32/debug.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/vyl_page.h"

namespace menus_testing {

namespace {

// Built on first use and kept for the whole process, so the reference handed to OpenPages stays
// valid across tests.
const PageFactory& MenuFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterSettingsGeneralPages(f);
    return f;
  }();
  return factory;
}

std::vector<MenuDevice*>& MadeDevices() {
  static std::vector<MenuDevice*> devices;
  return devices;
}

}  // namespace

void MenuPageTest::SetUp() {
  // The static initializer runs once per process, while the stored settings below are reset for
  // each test.
  static bool once = [] {
    MakeProcessHome("settings-menus");
    setenv("CORVEXA_HEADLESS", "1", 1);
    return true;
  }();
  (void)once;
  ResetStoredSettings();
  // A fatal assertion in a called helper returns only from that helper, so it is checked here.
  if (HasFatalFailure()) return;
  store_ = std::make_unique<CVylConfigure>();
  ASSERT_TRUE(store_->Init());
  ASSERT_GE(RegisterGraphMasterClasses(), 0);
  // Every slot gets the same creator, so the kind of card doesn't matter: each becomes a
  // MenuDevice.
  for (auto& creator : creators_) {
    creator = [](const KORVAN::DEVICE::CardInfo& card) -> std::unique_ptr<KORVAN::DEVICE::TVDevice> {
      auto device = std::make_unique<MenuDevice>(card);
      MadeDevices().push_back(device.get());
      return device;
    };
  }
  KORVAN::CONTROL::InstallFileSystemRoots([] { return std::vector<std::string>{}; });
  if (std::getenv("CORVEXA_TRACE") == nullptr) SetDebugOutputSink([](std::u16string_view) {});
}

void MenuPageTest::Close() {
  // Pages go before the frame they were opened on, and the frame before the skin whose holder it
  // was given.
  ClosePages();
  frame_.reset();
  CloseSkin();
}

void MenuPageTest::TearDown() {
  Close();
  if (vyl_ != nullptr) vyl_->Uninitialize();
  vyl_.reset();
  MadeDevices().clear();
  store_.reset();
  KORVAN::CONTROL::InstallFileSystemRoots(nullptr);
}

void MenuPageTest::Open(int aspect, int language, int basePage) {
  OpenSkin(SKIN_APP_FOLDER, aspect, language);
  if (HasFatalFailure()) return;
  const SIZE size = FrameSize(aspect);
  frame_ = std::make_unique<MenuFrame>(holder_.get(), size.cx, size.cy);
  frame_->language = language;
  frame_->aspectIndex = aspect;
  frame_->configure = store_.get();
  frame_->player.vyl = vyl_.get();
  // Without cards the frame keeps its device index of -1.
  if (vyl_ != nullptr && vyl_->GetDeviceCount() > 0) {
    frame_->currentDevice = current_;
    frame_->deviceName = vyl_->GetDeviceDisplayName(current_);
  }
  OpenPages(frame_.get(), MenuFactory(), basePage);
}

void MenuPageTest::UseCards(std::vector<control_testing::ScriptedCard> cards, int current) {
  source_.cards = std::move(cards);
  MadeDevices().clear();
  KORVAN::CONTROL::ControlOptions options;
  // The options point at fixture members, which outlive this call.
  options.cards = &source_;
  options.creators = &creators_;
  options.probe = &probe_;
  vyl_ = std::make_unique<KORVAN::CONTROL::CVylControl>();
  ASSERT_EQ(vyl_->Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), 1572, u"Corvexa TV Player", nullptr, u"",
                             options),
            1);
  current_ = current;
}

MenuDevice* MenuPageTest::Device(int index) {
  auto* device = dynamic_cast<MenuDevice*>(vyl_->GetControllayer()->Device(index));
  return device;
}

}  // namespace menus_testing
