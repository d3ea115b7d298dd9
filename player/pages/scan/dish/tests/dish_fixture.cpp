#include "player/pages/scan/dish/tests/dish_fixture.h"

#include <cstdlib>

#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/gdi/gdi.h"
#include "platform/user/screen.h"
#include "platform/mfc/list.h"
#include "platform/testing/process_home.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/dish/register_dish_pages.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"

namespace dish_testing {

namespace {
constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kCardKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Device\\Card";
}  // namespace

bool DishFrame::TuneDish(const KORVAN::PROGRAM::BaseProgramInfo& program) {
  tunes.push_back(program.GetFrequency(TRUE));
  if (tuner == nullptr) return false;
  TuneSettings s;
  s.system = DeliverySystem::DvbS;
  s.frequencyHz = static_cast<uint64_t>(program.GetFrequency(TRUE)) * 1000;
  s.symbolRate = static_cast<uint32_t>(program.SymbolRate) * 1000;
  s.polarisation = program.Polarisation == 1 ? BDA_POLARISATION_LINEAR_H : BDA_POLARISATION_LINEAR_V;
  s.lnbLowKHz = program.LnbLow;
  s.lnbHighKHz = program.LnbHigh;
  s.lnbSwitchKHz = program.LnbSwitch;
  return tuner->Tune(s) == S_OK;
}

bool DishFrame::GetDishSignal(INT* strength, INT* quality) {
  if (tuner == nullptr) return false;
  const SignalStatus status = tuner->Status();
  if (!status.present) return false;
  // The device layer reports the strength in tenths, the quality in percent.
  *strength = status.strength / 10;
  *quality = status.quality;
  return true;
}

const PageFactory& DishFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterDishPages(f);
    return f;
  }();
  return factory;
}

void EnsureProcessHome() {
  static bool once = [] {
    MakeProcessHome("scan-dish");
    setenv("CORVEXA_HEADLESS", "1", 1);
    return true;
  }();
  (void)once;
}

void DishPageTest::SetUp() {
  EnsureProcessHome();
  RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(machine);
  store_ = std::make_unique<CVylConfigure>();
  ASSERT_TRUE(store_->Init());
  delete store_->CreateDeviceKey(CString(u"Card"));
  folder_ = std::filesystem::temp_directory_path() / ("dish-pages-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  ASSERT_EQ(store_->SetSatelliteNativePath(Folder()), ERROR_SUCCESS);
  controller_ = std::make_unique<KORVAN::DEVICE::DiSEqCController>(&path_);
}

void DishPageTest::TearDown() {
  linker_.reset();
  if (frame_ != nullptr) frame_->SetLinker(nullptr);
  frame_.reset();
  holder_.reset();
  Pump();
  controller_.reset();
  tuner_.reset();
  store_.reset();
  std::filesystem::remove_all(folder_);
}

void DishPageTest::UseMotorCard() {
  VirtualCatalogue catalogue = VirtualCatalogue::Load(bda_testing::WriteCatalogue(
      "<Card Name=\"Motor\" CardId=\"606\" Standards=\"DVB-S\" DegreesPerSecond=\"1.9\">"
      "<Mux Standard=\"DVB-S\" Frequency=\"11362000\" Polarisation=\"H\" SymbolRate=\"22000\" Longitude=\"19.2\" "
      "Strength=\"82\" Quality=\"91\" File=\"" + bda_testing::SampleMux("dvbs-10714000h-p0.ts") + "\"/>"
      "<Mux Standard=\"DVB-S\" Frequency=\"11362000\" Polarisation=\"H\" SymbolRate=\"22000\" Longitude=\"13.0\" "
      "Strength=\"60\" Quality=\"70\" File=\"" + bda_testing::SampleMux("dvbs-10714000h-p0.ts") + "\"/>"
      "</Card>"));
  ASSERT_EQ(catalogue.cards.size(), 1u);
  ASSERT_EQ(catalogue.cards[0].muxes.size(), 2u) << "the sample multiplexes are missing";
  tuner_ = std::make_unique<VirtualTuner>(catalogue.cards[0], false);
  path_.tuner = tuner_.get();
}

bool DishPageTest::Open(int pageId, int aspect) {
  constexpr int kSizes[4][2] = {{1280, 1024}, {1024, 768}, {1280, 720}, {1280, 800}};
  // A second opening starts over: the pages go before their frame.
  linker_.reset();
  if (frame_ != nullptr) frame_->SetLinker(nullptr);
  frame_.reset();
  Pump();
  holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"), 1033,
                                         aspect);
  if (!holder_->Init()) return false;
  frame_ = std::make_unique<DishFrame>(holder_.get(), kSizes[aspect][0], kSizes[aspect][1]);
  frame_->aspectIndex = aspect;
  frame_->deviceName = u"Card";
  frame_->configure = store_.get();
  frame_->controller = controller_.get();
  frame_->tuner = tuner_.get();
  linker_ = std::make_unique<CPageLinker>(frame_.get(), &DishFactory());
  frame_->SetLinker(linker_.get());
  // The settings menu underneath, so that going back has somewhere to go.
  if (!linker_->ActivatePage(38, nullptr)) return false;
  if (!linker_->ActivatePage(pageId, nullptr)) return false;
  Pump();
  return Active() != nullptr && Active()->GetPageId() == pageId;
}

void DishPageTest::SetDeviceValue(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kCardKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(key);
}

DWORD DishPageTest::DeviceValue(const char16_t* name, DWORD fallback) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kCardKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0, size = 4, type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? value : fallback;
}

CString DishPageTest::SatName(int n, bool motor) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  CString name;
  if (store_->GetSatName(key, n, name, motor ? TRUE : FALSE) != ERROR_SUCCESS) name = u"<none>";
  store_->CloseDeviceKey(key);
  return name;
}

void DishPageTest::PutSatName(int n, bool motor, const CString& name) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  store_->SetSatName(key, n, name, motor ? TRUE : FALSE);
  store_->CloseDeviceKey(key);
}

bool DishPageTest::ReadLnb(int n, bool motor, LnbInfo* lnb) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  const bool read = store_->GetLnbInfo(key, n, lnb, motor ? TRUE : FALSE) == ERROR_SUCCESS;
  store_->CloseDeviceKey(key);
  return read;
}

bool DishPageTest::SubkeyExists(const std::u16string& path) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(kCardKey) + u"\\" + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

CString DishPageTest::Folder() const { return CString((folder_.string() + "/").c_str()); }

CString DishPageTest::AddSatellite(const char16_t* name, int position, std::vector<std::pair<int, int>> transponders) {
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

void DishPageTest::Click(int id) {
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  Pump();
}

void DishPageTest::Select(int id, int index) {
  auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  ASSERT_NE(combo, nullptr) << id;
  combo->SetCurSel(index);
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
  Pump();
}

void DishPageTest::SetText(int id, const char16_t* text) {
  if (auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id))) {
    combo->SetWindowText(text);
  } else if (CWnd* control = Ctrl(id)) {
    control->SetWindowText(text);
  }
  Pump();
}

std::u16string DishPageTest::Text(int id) const {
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

std::vector<std::u16string> DishPageTest::Items(int id) const {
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

int DishPageTest::Sel(int id) const {
  auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  return combo != nullptr ? combo->GetCurSel() : -2;
}

bool DishPageTest::Enabled(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowEnabled();
}

bool DishPageTest::Visible(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowVisible();
}

bool DishPageTest::Checked(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

int DishPageTest::FocusedId() const {
  CWnd* focus = CWnd::GetFocus();
  return focus != nullptr ? focus->GetDlgCtrlID() : 0;
}

void DishPageTest::Key(UINT key) {
  Active()->OnKeyDown(key, 1, 0);
  Pump();
}

void DishPageTest::Pump() {
  MSG msg;
  for (int i = 0; i < 2000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void DishPageTest::Run(uint64_t ms, uint64_t stepMs) {
  for (uint64_t done = 0; done < ms; done += stepMs) {
    clock_.Advance(stepMs);
    Pump();
  }
}

std::vector<std::vector<BYTE>> DishPageTest::Heard() const {
  std::vector<std::vector<BYTE>> bytes;
  if (tuner_ != nullptr)
    for (const DiseqcHeard& heard : tuner_->HeardDiseqc())
      if (heard.requestId != 0) bytes.push_back(heard.bytes);
  return bytes;
}

void DishPageTest::KeepPicture(const char* name) {
  const char* keep = std::getenv("CORVEXA_KEEP_PICTURES");
  if (keep == nullptr) return;
  frame_->Host().Invalidate(TRUE);
  frame_->Host().UpdateWindow();
  Pump();
  SaveWindowPng(frame_->Host().m_hWnd, std::string(keep) + "/dish_" + name + ".png");
}

}  // namespace dish_testing
