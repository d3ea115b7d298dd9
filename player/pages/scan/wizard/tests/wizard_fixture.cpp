#include "player/pages/scan/wizard/tests/wizard_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/mfc/list.h"
#include "platform/testing/process_home.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/win32/registry.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/wizard/register_wizard_pages.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"

namespace wizard_testing {

namespace {
constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kCardKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Device\\Card";

const PageFactory& WizardFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterWizardPages(f);
    return f;
  }();
  return factory;
}

void EnsureProcessHome() {
  static bool once = [] {
    MakeProcessHome("scan-wizard");
    setenv("CORVEXA_HEADLESS", "1", 1);
    return true;
  }();
  (void)once;
}
}  // namespace

KORVAN::DEVICE::CardInfo Card(const char16_t* name, DWORD mask) {
  KORVAN::DEVICE::CardInfo card(0, CString(name), CString(name), CString(name), 0, 0);
  card.SetInputMask(mask);
  return card;
}

int WizardFrame::TakeNextWizardDevice() {
  if (waiting.empty()) return -1;
  current = waiting.front();
  waiting.erase(waiting.begin());
  deviceName = devices[static_cast<size_t>(current)].card.GetDeviceName();
  return current;
}

std::vector<KORVAN::DEVICE::CardInfo> WizardFrame::GetWaitingWizardCards() {
  std::vector<KORVAN::DEVICE::CardInfo> cards;
  for (int i : waiting) cards.push_back(devices[static_cast<size_t>(i)].card);
  return cards;
}

bool WizardFrame::GetCurrentCard(KORVAN::DEVICE::CardInfo* card) {
  if (current < 0 || static_cast<size_t>(current) >= devices.size()) return false;
  *card = devices[static_cast<size_t>(current)].card;
  return true;
}

CString WizardFrame::GetPartnerDeviceName() {
  if (current < 0 || static_cast<size_t>(current) + 1 >= devices.size()) return CString();
  if (!devices[static_cast<size_t>(current)].pairedWithNext) return CString();
  return devices[static_cast<size_t>(current) + 1].card.GetDeviceName();
}

void WizardPageTest::SetUp() {
  EnsureProcessHome();
  RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(machine);
  store_ = std::make_unique<CVylConfigure>();
  ASSERT_TRUE(store_->Init());
  delete store_->CreateDeviceKey(CString(u"Card"));
  folder_ = std::filesystem::temp_directory_path() / ("wizard-pages-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  ASSERT_EQ(store_->SetSatelliteNativePath(Folder()), ERROR_SUCCESS);
}

void WizardPageTest::TearDown() {
  if (linker_ != nullptr && linker_->IsWizardActive()) linker_->EndWizard();
  linker_.reset();
  if (frame_ != nullptr) frame_->SetLinker(nullptr);
  frame_.reset();
  holder_.reset();
  Pump();
  store_.reset();
  std::filesystem::remove_all(folder_);
}

bool WizardPageTest::MakeFrame(std::vector<TestDevice> devices, std::vector<int> waiting) {
  if (linker_ != nullptr && linker_->IsWizardActive()) linker_->EndWizard();
  linker_.reset();
  if (frame_ != nullptr) frame_->SetLinker(nullptr);
  frame_.reset();
  Pump();
  holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"), 1033, 0);
  if (!holder_->Init()) return false;
  frame_ = std::make_unique<WizardFrame>(holder_.get(), 1280, 1024);
  frame_->deviceName = u"Card";
  frame_->configure = store_.get();
  if (devices.empty()) devices.push_back({Card(u"Card", kDvbS)});
  for (const TestDevice& device : devices) delete store_->CreateDeviceKey(device.card.GetDeviceName());
  frame_->devices = std::move(devices);
  frame_->waiting = std::move(waiting);
  linker_ = std::make_unique<CPageLinker>(frame_.get(), &WizardFactory());
  frame_->SetLinker(linker_.get());
  // The settings menu underneath, for the wizard's end to come back to.
  return linker_->ActivatePage(38, nullptr) != FALSE;
}

bool WizardPageTest::StartWizard(const WizardGroups& groups) {
  if (frame_ == nullptr && !MakeFrame()) return false;
  linker_->SetWizardPages(groups);
  if (!linker_->StartWizard()) return false;
  Pump();
  return !groups.empty() && !groups[0].empty() && ActiveId() == groups[0][0];
}

bool WizardPageTest::OpenStep(int pageId, int param, WizardGroups after) {
  // A blank step before the page hands it the step word as the chain's pages do.
  WizardGroups groups{{95, pageId}};
  for (auto& group : after) groups.push_back(group);
  if (!StartWizard(groups)) return false;
  linker_->WizardNext(param);
  Pump();
  return ActiveId() == pageId;
}

void WizardPageTest::SetDeviceValue(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kCardKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(key);
}

DWORD WizardPageTest::DeviceValue(const char16_t* name, DWORD fallback) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kCardKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0, size = 4, type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? value : fallback;
}

BYTE WizardPageTest::DeviceByte(const char16_t* name, BYTE fallback) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kCardKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  BYTE value[4] = {};
  DWORD size = 4, type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, value, &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? value[0] : fallback;
}

CString WizardPageTest::SatName(int n, bool motor) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  CString name;
  if (store_->GetSatName(key, n, name, motor ? TRUE : FALSE) != ERROR_SUCCESS) name = u"<none>";
  store_->CloseDeviceKey(key);
  return name;
}

void WizardPageTest::PutSatName(int n, bool motor, const CString& name) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  store_->SetSatName(key, n, name, motor ? TRUE : FALSE);
  store_->CloseDeviceKey(key);
}

bool WizardPageTest::ReadLnb(int n, bool motor, LnbInfo* lnb) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  const bool read = store_->GetLnbInfo(key, n, lnb, motor ? TRUE : FALSE) == ERROR_SUCCESS;
  store_->CloseDeviceKey(key);
  return read;
}

void WizardPageTest::PutLnb(int n, bool motor, const LnbInfo& lnb) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  store_->SetLnbInfo(key, n, &lnb, motor ? TRUE : FALSE);
  store_->CloseDeviceKey(key);
}

bool WizardPageTest::SubkeyExists(const std::u16string& path) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(kCardKey) + u"\\" + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

CString WizardPageTest::Folder() const { return CString((folder_.string() + "/").c_str()); }

CString WizardPageTest::AddSatellite(const char16_t* name, int position, std::vector<std::pair<int, int>> transponders) {
  CSatelliteInfo info;
  info.m_strName = name;
  info.m_nPosition = position;
  for (const auto& [khz, polarisation] : transponders) {
    auto* t = new CSatelliteProgram;
    t->m_nFrequency = khz;
    t->m_nSymbolRate = 22000;
    t->m_nPolarization = polarisation;
    t->m_nFec = 2;
    info.m_Transponders.AddTail(t);
  }
  const CString path = Folder() + name + u".xml";
  EXPECT_GE(CSatelliteInfo::Save(path, &info), 0);
  return path;
}

void WizardPageTest::Click(int id) {
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  Pump();
}

void WizardPageTest::Select(int id, int index) {
  auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  ASSERT_NE(combo, nullptr) << id;
  combo->SetCurSel(index);
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
  Pump();
}

void WizardPageTest::SetText(int id, const char16_t* text) {
  if (auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id))) {
    combo->SetWindowText(text);
  } else if (CWnd* control = Ctrl(id)) {
    control->SetWindowText(text);
  }
  Pump();
}

std::u16string WizardPageTest::Text(int id) const {
  CString text;
  if (auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id))) {
    combo->GetWindowText(text);
  } else if (CWnd* control = Ctrl(id)) {
    control->GetWindowText(text);
  } else {
    return u"<none>";
  }
  return text.GetString();
}

std::vector<std::u16string> WizardPageTest::Items(int id) const {
  std::vector<std::u16string> items;
  if (auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id))) {
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString text;
      combo->GetLBText(i, text);
      items.push_back(text.GetString());
    }
  }
  return items;
}

int WizardPageTest::Sel(int id) const {
  auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  return combo != nullptr ? combo->GetCurSel() : -2;
}

bool WizardPageTest::Enabled(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowEnabled();
}

bool WizardPageTest::Visible(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowVisible();
}

bool WizardPageTest::Checked(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

int WizardPageTest::FocusedId() const {
  CWnd* focus = CWnd::GetFocus();
  return focus != nullptr ? focus->GetDlgCtrlID() : 0;
}

void WizardPageTest::Key(UINT key) {
  Active()->OnKeyDown(key, 1, 0);
  Pump();
}

void WizardPageTest::Pump() {
  MSG msg;
  for (int i = 0; i < 2000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int WizardPageTest::CountInSequence(int pageId) const {
  int n = 0;
  for (const auto& group : linker_->GetWizardSequence())
    for (int id : group) n += id == pageId ? 1 : 0;
  return n;
}

void WizardPageTest::KeepPicture(const char* name) {
  const char* keep = std::getenv("CORVEXA_KEEP_PICTURES");
  if (keep == nullptr) return;
  frame_->Host().Invalidate(TRUE);
  frame_->Host().UpdateWindow();
  Pump();
  SaveWindowPng(frame_->Host().m_hWnd, std::string(keep) + "/wizard_" + name + ".png");
}

}  // namespace wizard_testing
