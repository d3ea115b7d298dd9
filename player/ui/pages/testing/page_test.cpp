#include "player/ui/pages/testing/page_test.h"

#include "platform/user/controls.h"
#include "platform/win32/registry.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/ui_ctrl_list.h"

namespace page_testing {

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::vector<unsigned char> Words(std::initializer_list<DWORD> words) {
  std::vector<unsigned char> bytes;
  for (DWORD w : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(w >> shift));
  }
  return bytes;
}

namespace {

std::u16string KeyPath(const std::u16string& subkey) {
  std::u16string path = kProductKey;
  if (!subkey.empty()) path += u"\\" + subkey;
  return path;
}

void SetRaw(const std::u16string& subkey, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(subkey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace

void PageTest::ResetStoredSettings() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(machine);
}

SIZE PageTest::FrameSize(int aspect) {
  constexpr SIZE kSizes[4] = {{1280, 1024}, {1024, 768}, {1280, 720}, {1280, 800}};
  return kSizes[aspect];
}

void PageTest::OpenSkin(const char* appFolder, int aspect, int language) {
  CString folder(appFolder);
  folder += u"/Res/tenfoot";
  holder_ = std::make_unique<CResHolder>(folder, CString(u"Resource.xml"), language, aspect);
  ASSERT_TRUE(holder_->Init());
}

void PageTest::OpenPages(CTestFrame* frame, const PageFactory& factory, int basePage) {
  pageFrame_ = frame;
  linker_ = std::make_unique<CPageLinker>(frame, &factory);
  frame->SetLinker(linker_.get());
  if (basePage != 0) {
    ASSERT_TRUE(linker_->ActivatePage(basePage, nullptr));
  }
}

void PageTest::ClosePages() {
  if (pageFrame_ != nullptr) pageFrame_->SetLinker(nullptr);
  linker_.reset();
  pageFrame_ = nullptr;
}

void PageTest::CloseSkin() {
  holder_.reset();
  PumpMessages();
}

bool PageTest::Visible(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowVisible();
}

bool PageTest::Enabled(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->IsWindowEnabled();
}

bool PageTest::Checked(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void PageTest::Check(int id, bool on) {
  if (CWnd* c = Ctrl(id)) c->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

std::u16string PageTest::Text(int id) const {
  CWnd* c = Ctrl(id);
  if (c == nullptr) return u"<none>";
  CString text;
  c->GetWindowText(text);
  return text.GetString();
}

std::u16string PageTest::String(int stringId) const {
  CString text;
  holder_->LoadStrById(stringId, text);
  return text.GetString();
}

RECT PageTest::Design(int id) const {
  RECT rect{-1, -1, -1, -1};
  const CUiCtrlList* layout = Active() != nullptr ? Active()->GetLayout() : nullptr;
  const int index = layout != nullptr ? layout->FindById(id) : -1;
  if (index < 0) return rect;
  const UiCtrlEntry* entry = layout->GetEntry(static_cast<unsigned>(index));
  return RECT{entry->x, entry->y, entry->x + entry->width, entry->y + entry->height};
}

void PageTest::Click(int id) {
  pageFrame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  PumpMessages();
}

void PageTest::Select(int id, int item) {
  auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  ASSERT_NE(box, nullptr) << id;
  box->SetCurSel(item);
  pageFrame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box->m_hWnd));
  PumpMessages();
}

std::vector<std::u16string> PageTest::Items(int id) const {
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

int PageTest::Selection(int id) const {
  auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  return box != nullptr ? box->GetCurSel() : -2;
}

void PageTest::Key(UINT key) {
  pageFrame_->Host().SendMessage(WM_KEYDOWN, key, 0);
  PumpMessages();
}

void PageTest::Focus(int id) {
  if (CWnd* c = Ctrl(id)) c->SetFocus();
  PumpMessages();
}

std::vector<unsigned char> PageTest::RawValue(const std::u16string& subkey, const char16_t* name, DWORD* type) const {
  std::vector<unsigned char> bytes(4096);
  DWORD size = static_cast<DWORD>(bytes.size()), kind = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  const LONG status = RegQueryValueExW(key, name, nullptr, &kind, bytes.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  bytes.resize(size);
  if (type != nullptr) *type = kind;
  return bytes;
}

void PageTest::SetRawBinary(const std::u16string& subkey, const char16_t* name, const std::vector<unsigned char>& bytes) {
  SetRaw(subkey, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void PageTest::SetRawDword(const std::u16string& subkey, const char16_t* name, DWORD value) {
  SetRaw(subkey, name, REG_DWORD, &value, 4);
}

void PageTest::SetRawString(const std::u16string& subkey, const char16_t* name, const std::u16string& text) {
  SetRaw(subkey, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

bool PageTest::HasValue(const std::u16string& subkey, const char16_t* name) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

DWORD PageTest::Dword(const std::u16string& subkey, const char16_t* name) const {
  const auto bytes = RawValue(subkey, name);
  if (bytes.size() != 4) return 0xFFFFFFFF;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

}  // namespace page_testing
