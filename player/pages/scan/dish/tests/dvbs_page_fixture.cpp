/*
 * Gives each test a fresh configuration store with the device key "Card" and an empty satellite
 * folder, and drives the pages through the frame's host window. The store helpers open the device
 * key, make one access and close it again, so a test reads what is really stored and not a page's
 * copy. The page helpers that act on a control end with a pump, so a test can check the result on
 * its next line. Click and Select go through host_ and need OpenPages first.
 */
#include "player/pages/scan/dish/tests/dvbs_page_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/mfc/list.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/testing/process_home.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/win32/registry.h"
#include "player/data/satellite_info.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"

namespace dvbs_testing {

void SatelliteStoreTest::SetUp() {
  // The static's initialiser runs once per process, so the first test's home_ names the home that
  // all later tests in the program share.
  static bool once = [this] {
    MakeProcessHome(home_);
    setenv("CORVEXA_HEADLESS", "1", 1);
    return true;
  }();
  (void)once;
  // The stored settings are reset before the store is made, so its Init does not start from values
  // an earlier test left.
  ResetStoredSettings();
  store_ = std::make_unique<CVylConfigure>();
  ASSERT_TRUE(store_->Init());
  // Only the stored key is wanted; the returned object is the caller's to delete, and the helpers
  // open the key again by its name.
  delete store_->CreateDeviceKey(CString(u"Card"));
  // The process id keeps test programs that run at the same time out of each other's folder.
  folder_ = std::filesystem::temp_directory_path() / (std::string(home_) + "-sats-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  ASSERT_EQ(store_->SetSatelliteNativePath(Folder()), ERROR_SUCCESS);
}

std::string SatelliteStoreTest::MakeFolderReadOnly() {
  unwritable_ = std::make_unique<UnwritableFolder>(folder_);
  return unwritable_->How();
}

void SatelliteStoreTest::TearDown() {
  // The folder has to be writable again before remove_all can empty it, so the guard goes first.
  unwritable_.reset();
  store_.reset();
  std::filesystem::remove_all(folder_);
}

CString SatelliteStoreTest::SatName(int n, bool motor) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  CString name;
  if (store_->GetSatName(key, n, name, motor ? TRUE : FALSE) != ERROR_SUCCESS) name = u"<none>";
  store_->CloseDeviceKey(key);
  return name;
}

void SatelliteStoreTest::PutSatName(int n, bool motor, const CString& name) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  store_->SetSatName(key, n, name, motor ? TRUE : FALSE);
  store_->CloseDeviceKey(key);
}

bool SatelliteStoreTest::ReadLnb(int n, bool motor, LnbInfo* lnb) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  const bool read = store_->GetLnbInfo(key, n, lnb, motor ? TRUE : FALSE) == ERROR_SUCCESS;
  store_->CloseDeviceKey(key);
  return read;
}

void SatelliteStoreTest::PutLnb(int n, bool motor, const LnbInfo& lnb) {
  CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
  store_->SetLnbInfo(key, n, &lnb, motor ? TRUE : FALSE);
  store_->CloseDeviceKey(key);
}

bool SatelliteStoreTest::SubkeyExists(const std::u16string& path) const {
  HKEY key = nullptr;
  // The path carries no leading backslash, since one is added here. Opening the key proves that it
  // exists even when it holds no values.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(page_testing::kProductKey) + u"\\" + kCardSubkey + u"\\" + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

CString SatelliteStoreTest::Folder() const { return CString((folder_.string() + "/").c_str()); }

CString SatelliteStoreTest::AddSatellite(const char16_t* name, int position, std::vector<std::pair<int, int>> transponders) {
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
  // The file name comes from the satellite's name alone, so a second satellite of the same name in
  // one test replaces the first file.
  const CString path = Folder() + name + u".xml";
  EXPECT_GE(CSatelliteInfo::Save(path, &info), 0);
  return path;
}

void DvbsPageTest::OpenPages(CTestFrame* frame, const PageFactory& factory) {
  host_ = frame;
  PageTest::OpenPages(frame, factory, 0);
}

void DvbsPageTest::ClosePages() {
  PageTest::ClosePages();
  host_ = nullptr;
}

void DvbsPageTest::Click(int id) {
  host_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  Pump();
}

void DvbsPageTest::Select(int id, int index) {
  auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  ASSERT_NE(combo, nullptr) << id;
  // SetCurSel sends no change notice to the parent, so the next line sends CBN_SELCHANGE itself,
  // with the id in the low word and the notice in the high word.
  combo->SetCurSel(index);
  host_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
  Pump();
}

void DvbsPageTest::SetText(int id, const char16_t* text) {
  if (auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id))) {
    combo->SetWindowText(text);
  } else if (CWnd* control = Ctrl(id)) {
    control->SetWindowText(text);
  }
  Pump();
}

std::u16string DvbsPageTest::Text(int id) const {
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

std::vector<std::u16string> DvbsPageTest::ItemsWiderThanTheBox(int id) const {
  std::vector<std::u16string> wider;
  auto* combo = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  if (combo == nullptr) return wider;
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return wider;
  CFont* old = combo->GetFont() != nullptr ? dc.SelectObject(combo->GetFont()) : nullptr;
  const RECT room = combo->TextRect();
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString item;
    combo->GetLBText(i, item);
    // DT_CALCRECT draws nothing and overwrites the rectangle with the size needed, so each item
    // starts from a new copy of the room. With a room of 100 pixels, an item needing 120 is listed
    // and one needing exactly 100 is not.
    RECT need = room;
    dc.DrawText(item, &need, combo->textFormat | DT_CALCRECT);
    if (need.right - need.left > room.right - room.left) wider.push_back(item.GetString());
  }
  if (old != nullptr) dc.SelectObject(old);
  return wider;
}

int DvbsPageTest::FocusedId() const {
  CWnd* focus = CWnd::GetFocus();
  return focus != nullptr ? focus->GetDlgCtrlID() : 0;
}

void DvbsPageTest::Key(UINT key) {
  // The key goes straight to the active page's handler, whichever control has the focus.
  Active()->OnKeyDown(key, 1, 0);
  Pump();
}

void DvbsPageTest::KeepPicture(const char* name) {
  const char* keep = std::getenv("CORVEXA_KEEP_PICTURES");
  if (keep == nullptr || host_ == nullptr) return;
  // The repaint is forced here so that the picture shows the present state and not an earlier
  // paint.
  host_->Host().Invalidate(TRUE);
  host_->Host().UpdateWindow();
  Pump();
  SaveWindowPng(host_->Host().m_hWnd, std::string(keep) + "/" + pictures_ + "_" + name + ".png");
}

}  // namespace dvbs_testing
