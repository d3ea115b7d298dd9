#include "player/pages/settings_general/menus/tests/menu_fixture.h"

#include <cstdlib>

#include "outside/graphmaster/graph_master.h"
#include "platform/testing/process_home.h"
#include "platform/win32/debug.h"
#include "platform/user/controls.h"
#include "platform/user/message.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/vyl_page.h"

namespace menus_testing {

void PumpMenuMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

namespace {

std::u16string KeyPath(const std::u16string& subkey) {
  std::u16string path = kProductKey;
  if (!subkey.empty()) path += u"\\" + subkey;
  return path;
}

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
  static bool once = [] {
    MakeProcessHome("settings-menus");
    setenv("CORVEXA_HEADLESS", "1", 1);
    return true;
  }();
  (void)once;
  RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(machine);
  store_ = std::make_unique<CVylConfigure>();
  ASSERT_TRUE(store_->Init());
  ASSERT_GE(RegisterGraphMasterClasses(), 0);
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
  if (frame_ != nullptr) frame_->SetLinker(nullptr);
  linker_.reset();
  frame_.reset();
  holder_.reset();
  PumpMenuMessages();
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
  constexpr int kSizes[4][2] = {{1280, 1024}, {1024, 768}, {1280, 720}, {1280, 800}};
  holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"),
                                         language, aspect);
  ASSERT_TRUE(holder_->Init());
  frame_ = std::make_unique<MenuFrame>(holder_.get(), kSizes[aspect][0], kSizes[aspect][1]);
  frame_->language = language;
  frame_->aspectIndex = aspect;
  frame_->configure = store_.get();
  frame_->player.vyl = vyl_.get();
  if (vyl_ != nullptr && vyl_->GetDeviceCount() > 0) {
    frame_->currentDevice = current_;
    frame_->deviceName = vyl_->GetDeviceDisplayName(current_);
  }
  linker_ = std::make_unique<CPageLinker>(frame_.get(), &MenuFactory());
  frame_->SetLinker(linker_.get());
  if (basePage != 0) {
    ASSERT_TRUE(linker_->ActivatePage(basePage, nullptr));
  }
}

void MenuPageTest::UseCards(std::vector<control_testing::ScriptedCard> cards, int current) {
  source_.cards = std::move(cards);
  MadeDevices().clear();
  KORVAN::CONTROL::ControlOptions options;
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

bool MenuPageTest::Visible(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowVisible();
}

bool MenuPageTest::Enabled(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowEnabled();
}

std::u16string MenuPageTest::Text(int id) const {
  CWnd* c = Ctrl(id);
  if (c == nullptr) return u"<none>";
  CString text;
  c->GetWindowText(text);
  return text.GetString();
}

std::u16string MenuPageTest::String(int stringId) const {
  CString text;
  holder_->LoadStrById(stringId, text);
  return text.GetString();
}

RECT MenuPageTest::Design(int id) const {
  RECT rect{-1, -1, -1, -1};
  const CUiCtrlList* layout = Active() != nullptr ? Active()->GetLayout() : nullptr;
  const int index = layout != nullptr ? layout->FindById(id) : -1;
  if (index < 0) return rect;
  const UiCtrlEntry* entry = layout->GetEntry(static_cast<unsigned>(index));
  return RECT{entry->x, entry->y, entry->x + entry->width, entry->y + entry->height};
}

void MenuPageTest::Click(int id) {
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  PumpMenuMessages();
}

void MenuPageTest::Select(int id, int item) {
  auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  ASSERT_NE(box, nullptr) << id;
  box->SetCurSel(item);
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box->m_hWnd));
  PumpMenuMessages();
}

std::vector<std::u16string> MenuPageTest::Items(int id) const {
  std::vector<std::u16string> items;
  auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  if (box == nullptr) return items;
  for (int i = 0; i < box->GetCount(); ++i) {
    CString text;
    box->GetLBText(i, text);
    items.push_back(text.GetString());
  }
  return items;
}

int MenuPageTest::Selection(int id) const {
  auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  return box != nullptr ? box->GetCurSel() : -2;
}

void MenuPageTest::Key(UINT key) {
  frame_->Host().SendMessage(WM_KEYDOWN, key, 0);
  PumpMenuMessages();
}

void MenuPageTest::Focus(int id) {
  if (CWnd* c = Ctrl(id)) c->SetFocus();
  PumpMenuMessages();
}

std::vector<unsigned char> MenuPageTest::RawValue(const std::u16string& subkey, const char16_t* name) const {
  std::vector<unsigned char> bytes(4096);
  DWORD size = static_cast<DWORD>(bytes.size()), kind = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  const LONG status = RegQueryValueExW(key, name, nullptr, &kind, bytes.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  bytes.resize(size);
  return bytes;
}

namespace {
void SetRaw(const std::u16string& path, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}
}  // namespace

void MenuPageTest::SetRawBinary(const std::u16string& subkey, const char16_t* name,
                                const std::vector<unsigned char>& bytes) {
  SetRaw(KeyPath(subkey), name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void MenuPageTest::SetRawDword(const std::u16string& subkey, const char16_t* name, DWORD value) {
  SetRaw(KeyPath(subkey), name, REG_DWORD, &value, 4);
}

bool MenuPageTest::HasValue(const std::u16string& subkey, const char16_t* name) const {
  return !RawValue(subkey, name).empty();
}

DWORD MenuPageTest::Dword(const std::u16string& subkey, const char16_t* name) const {
  const auto bytes = RawValue(subkey, name);
  if (bytes.size() != 4) return 0xFFFFFFFF;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

std::vector<unsigned char> Words(std::initializer_list<DWORD> words) {
  std::vector<unsigned char> bytes;
  for (DWORD w : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(w >> shift));
  }
  return bytes;
}

}  // namespace menus_testing
