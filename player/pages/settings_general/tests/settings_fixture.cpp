#include "player/pages/settings_general/tests/settings_fixture.h"

#include "platform/user/controls.h"
#include "player/pages/media/media_pages.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"

namespace settings_testing {

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

namespace {
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::u16string KeyPath(const char16_t* subkey) {
  std::u16string path = kProductKey;
  if (subkey != nullptr && *subkey != 0) path += std::u16string(u"\\") + subkey;
  return path;
}
}  // namespace

const PageFactory& SettingsFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterSettingsGeneralPages(f);
    RegisterMediaPages(f);  // the text-entry page the group pages type names on
    return f;
  }();
  return factory;
}

RatingRegionTable DownloadTable(int dimensions, int values) {
  RatingRegionTable table;
  table.region = 5;
  table.name = u"Region five";
  table.dimensionCount = dimensions;
  for (int d = 0; d < dimensions; ++d) {
    RatingDimension dimension;
    dimension.graduatedScale = d == 1 ? FALSE : TRUE;
    dimension.name.Format(u"Dimension %d", d);
    dimension.valueCount = values;
    for (int v = 0; v < values; ++v) {
      RatingValue value;
      value.abbreviation.Format(u"D%dV%d", d, v);
      value.text.Format(u"Dimension %d value %d", d, v);
      dimension.values.push_back(value);
    }
    table.dimensions.push_back(dimension);
  }
  return table;
}

void SettingsPageTest::SetUp() {
  static bool once = [] {
    MakeProcessHome("settings-general-pages");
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
}

void SettingsPageTest::Open(int aspect, int language, int basePage) {
  constexpr int kSizes[4][2] = {{1280, 1024}, {1024, 768}, {1280, 720}, {1280, 800}};
  holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"),
                                         language, aspect);
  ASSERT_TRUE(holder_->Init());
  frame_ = std::make_unique<SettingsFrame>(holder_.get(), kSizes[aspect][0], kSizes[aspect][1]);
  frame_->language = language;
  frame_->aspectIndex = aspect;
  frame_->store = store_.get();
  linker_ = std::make_unique<CPageLinker>(frame_.get(), &SettingsFactory());
  frame_->SetLinker(linker_.get());
  if (basePage != 0) {
    ASSERT_TRUE(linker_->ActivatePage(basePage, nullptr));
  }
}

void SettingsPageTest::TearDown() {
  if (frame_ != nullptr) frame_->SetLinker(nullptr);
  linker_.reset();
  frame_.reset();
  holder_.reset();
  Pump();
  store_.reset();
}

void SettingsPageTest::SetCountry(DWORD code) {
  ASSERT_EQ(store_->SetActiveDevicePnpID(CString(u"Card")), ERROR_SUCCESS);
  SetRawDword(u"Device\\Card", u"CountryCode", code);
}

bool SettingsPageTest::Checked(int id) const {
  CWnd* c = Ctrl(id);
  return c != nullptr && c->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void SettingsPageTest::Check(int id, bool on) {
  if (CWnd* c = Ctrl(id)) c->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

std::u16string SettingsPageTest::Text(int id) const {
  CWnd* c = Ctrl(id);
  if (c == nullptr) return u"<none>";
  CString text;
  c->GetWindowText(text);
  return text.GetString();
}

std::u16string SettingsPageTest::String(int stringId) const {
  CString text;
  holder_->LoadStrById(stringId, text);
  return text.GetString();
}

void SettingsPageTest::Click(int id) {
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  Pump();
}

void SettingsPageTest::Select(int id, int item) {
  auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  ASSERT_NE(box, nullptr) << id;
  box->SetCurSel(item);
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box->m_hWnd));
  Pump();
}

std::vector<std::u16string> SettingsPageTest::Items(int id) const {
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

int SettingsPageTest::Selection(int id) const {
  auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
  return box != nullptr ? box->GetCurSel() : -2;
}

void SettingsPageTest::Key(UINT key) {
  frame_->Host().SendMessage(WM_KEYDOWN, key, 0);
  Pump();
}

std::vector<unsigned char> SettingsPageTest::RawValue(const char16_t* subkey, const char16_t* name, DWORD* type) const {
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

bool SettingsPageTest::HasValue(const char16_t* subkey, const char16_t* name) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

DWORD SettingsPageTest::Dword(const char16_t* subkey, const char16_t* name) const {
  DWORD type = 0;
  const auto bytes = RawValue(subkey, name, &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << Utf16ToUtf8(name);
  EXPECT_EQ(bytes.size(), 4u) << Utf16ToUtf8(name);
  if (bytes.size() != 4) return 0xFFFFFFFF;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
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

void SettingsPageTest::SetRawBinary(const char16_t* subkey, const char16_t* name, const std::vector<unsigned char>& bytes) {
  SetRaw(KeyPath(subkey), name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void SettingsPageTest::SetRawDword(const char16_t* subkey, const char16_t* name, DWORD value) {
  SetRaw(KeyPath(subkey), name, REG_DWORD, &value, 4);
}

void SettingsPageTest::SetRawString(const char16_t* subkey, const char16_t* name, const std::u16string& text) {
  SetRaw(KeyPath(subkey), name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

std::vector<unsigned char> Words(std::initializer_list<DWORD> words) {
  std::vector<unsigned char> bytes;
  for (DWORD w : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(w >> shift));
  }
  return bytes;
}

}  // namespace settings_testing
