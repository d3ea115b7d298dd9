// Settings store core: the key object, the settings table, one read and one write rule per value
// kind, start-up and device keys.
#include "player/base/vyl_configure.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/file.h"
#include "platform/win32/shell.h"
#include "platform/win32/utf.h"

using KORVAN::LOG::LogError;

namespace {

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kMessageBoxCaption = u"Corvexa Media Player";

// Kind columns of the table: type, flag rule, stored size, members, fixed getter.
#define VYL_KIND_FLAG1 VylValueType::Flag, VylFlagRule::EqualsOne, 1, VylAccess::Full, false
// The two flag rules differ in what a write stores: setting 2 writes 0 under EqualsOne and 1 under
// NonZero. Reading does not look at the rule.
#define VYL_KIND_FLAGNZ VylValueType::Flag, VylFlagRule::NonZero, 1, VylAccess::Full, false
#define VYL_KIND_FLAG_RO VylValueType::Flag, VylFlagRule::None, 1, VylAccess::GetOnly, false
// With a fixed getter, GetFlagValue answers the row's default number without reading the registry,
// while SetFlagValue still writes the value.
#define VYL_KIND_FLAG1_FIXED VylValueType::Flag, VylFlagRule::EqualsOne, 1, VylAccess::Full, true
#define VYL_KIND_FLAGNZ_FIXED VylValueType::Flag, VylFlagRule::NonZero, 1, VylAccess::Full, true
#define VYL_KIND_NUMBER VylValueType::Number, VylFlagRule::None, 4, VylAccess::Full, false
#define VYL_KIND_NUMBER_RO VylValueType::Number, VylFlagRule::None, 4, VylAccess::GetOnly, false
#define VYL_KIND_NUMBER_GET VYL_KIND_NUMBER_RO
#define VYL_KIND_NUMBER_NOACC VylValueType::Number, VylFlagRule::None, 4, VylAccess::None, false
#define VYL_KIND_TEXT VylValueType::Text, VylFlagRule::None, 0, VylAccess::Full, false
#define VYL_KIND_TEXT_DEL VYL_KIND_TEXT
#define VYL_KIND_TEXT_RO VylValueType::Text, VylFlagRule::None, 0, VylAccess::GetOnly, false
#define VYL_KIND_TEXT_GET VYL_KIND_TEXT_RO
#define VYL_KIND_TEXT_SET VylValueType::Text, VylFlagRule::None, 0, VylAccess::SetOnly, false
#define VYL_KIND_TEXT_NOACC VylValueType::Text, VylFlagRule::None, 0, VylAccess::None, false
#define VYL_KIND_BYTE VylValueType::Byte, VylFlagRule::None, 1, VylAccess::Full, false
#define VYL_KIND_DWBLOCK VylValueType::Block, VylFlagRule::None, 4, VylAccess::Full, false
// The sizes are whole DWORDs, one per field: 12, 20 and 28 bytes hold three, five and seven
// fields.
#define VYL_KIND_DW3 VylValueType::Block, VylFlagRule::None, 12, VylAccess::Full, false
#define VYL_KIND_DW5 VylValueType::Block, VylFlagRule::None, 20, VylAccess::Full, false
#define VYL_KIND_DW7 VylValueType::Block, VylFlagRule::None, 28, VylAccess::Full, false

// Each of these fills the last three columns of a row: the kind of default, its number and its
// text. Columns a kind does not use are 0 or null.
#define VYL_DEF_NONE VylDefault::None, 0, nullptr
#define VYL_DEF_NUM(n) VylDefault::Number, n, nullptr
#define VYL_DEF_TEXT(t) VylDefault::Text, 0, t
#define VYL_DEF_SEED(n) VylDefault::SeedFromMachine, n, nullptr
#define VYL_DEF_USER_FOLDER VylDefault::UserFolder, 0, nullptr
#define VYL_DEF_VIDEOS_FOLDER VylDefault::VideosFolder, 0, nullptr
#define VYL_DEF_PICTURES_FOLDER VylDefault::PicturesFolder, 0, nullptr
#define VYL_DEF_LANGUAGE VylDefault::Language, 0, nullptr
#define VYL_DEF_MODULE_PATH VylDefault::ModulePath, 0, nullptr
#define VYL_DEF_PROCESSOR_PROBE VylDefault::ProcessorProbe, 0, nullptr

// VylSettingRow uses the id as an index into this table, so the rows must stand in the same order
// as the VylSettingId values.
constexpr VylSetting kSettings[] = {
#define VYL_ROW(name, value, place, kind, def) {#name, value, VylPlace::place, VYL_KIND_##kind, VYL_##def},
    VYL_ALL_SETTINGS(VYL_ROW)
#undef VYL_ROW
};
// Compares the counts only; two swapped rows would still compile and make each id reach the
// other's value.
static_assert(std::size(kSettings) == static_cast<size_t>(VylSettingId::Count));

// How a place is reached.
enum class Base : uint8_t { MachineRootKey, UserRootKey, LocalMachine, CurrentUser, DeviceKey };
// OpenPlace takes getterCreates for a read and setterCreates for a write. These two and
// missingStatus matter just for a rule with a path, since a base key used by itself is already
// open.
struct PlaceRule {
  Base base;
  const char16_t* path;  // null: the base key itself
  LONG missingStatus;    // status for a key that cannot be opened; 0 keeps the registry's error
  bool getterCreates;
  bool setterCreates;
};

// UserIepg is created on a read as well as on a write, UserSwiftel on a write alone. Every other
// place with a path must already exist, or opening it fails.
PlaceRule RuleOf(VylPlace place) {
  switch (place) {
    case VylPlace::MachineRoot: return {Base::MachineRootKey, nullptr, 0, false, false};
    case VylPlace::MachineRes: return {Base::MachineRootKey, u"res", 1, false, false};
    case VylPlace::MachineMaker: return {Base::LocalMachine, u"Software\\Corvexa TECHNOLOGIES, Inc.", 0, false, false};
    case VylPlace::MachineIepg:
      return {Base::LocalMachine, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG", 0, false, false};
    case VylPlace::MachineIExplore:
      return {Base::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", 0, false,
              false};
    case VylPlace::UserRoot: return {Base::UserRootKey, nullptr, 0, false, false};
    case VylPlace::UserUi: return {Base::UserRootKey, u"Ui", 1, false, false};
    case VylPlace::UserRecord: return {Base::UserRootKey, u"Record", 0, false, false};
    case VylPlace::UserTimeshift: return {Base::UserRootKey, u"Timeshift", 0, false, false};
    case VylPlace::UserVChip: return {Base::UserRootKey, u"VChip", 1, false, false};
    case VylPlace::UserDtvCC: return {Base::UserRootKey, u"DtvCC", 1, false, false};
    case VylPlace::UserRemote: return {Base::UserRootKey, u"Remote", 0, false, false};
    case VylPlace::UserIepg:
      return {Base::CurrentUser, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG", 0, true, true};
    case VylPlace::UserSwiftel: return {Base::CurrentUser, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Swiftel", 0, false, true};
    case VylPlace::Device: break;
  }
  return {Base::DeviceKey, nullptr, 0, false, false};
}

// Stand-in for the error message box until the window layer offers one.
void ShowStoreErrorBox(const char16_t* text) {
  std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(kMessageBoxCaption).c_str(), Utf16ToUtf8(text).c_str());
}

bool CurrentUserName(CString& name) {
  WCHAR buffer[256];
  // Counted in characters with the terminator. A name that does not fit makes the call fail, and
  // the caller's text stays as it was.
  DWORD size = 256;
  if (!GetUserNameW(buffer, &size)) return false;
  name = CString(buffer);
  return true;
}

}  // namespace

std::span<const VylSetting> VylSettings() { return kSettings; }

// Gives a path below the local machine root and an empty text for user and device places.
// MachineRes, for example, yields the product key followed by "\res".
std::u16string VylMachinePlacePath(VylPlace place) {
  const PlaceRule rule = RuleOf(place);
  if (rule.base == Base::MachineRootKey) {
    std::u16string path = kProductKey;
    if (rule.path) path += std::u16string(u"\\") + rule.path;
    return path;
  }
  return rule.base == Base::LocalMachine ? std::u16string(rule.path) : std::u16string();
}

// A non-empty environment setting wins over the location of the program. The result has no
// trailing slash, except when the setting is just "/".
CString VylApplicationFolder() {
  if (const char* staged = std::getenv("CORVEXA_APP_DIR"); staged && *staged) {
    std::u16string folder = Utf8ToUtf16(staged);
    while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    return CString(folder.c_str());
  }
  std::vector<WCHAR> path(4096);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A length equal to the buffer size means the path was cut, so it is refused rather than used in
  // part.
  if (length == 0 || length >= path.size()) return CString();
  const CString module(path.data(), static_cast<int>(length));
  const int slash = module.ReverseFind(u'/');
  // "/opt/app/player" gives "/opt/app". A program directly under the root has its slash at index 0
  // and gives an empty folder, to which "/Res" can still be appended.
  return slash >= 0 ? module.Left(slash) : CString();
}
// There is no range check: the id must be below Count.
const VylSetting& VylSettingRow(VylSettingId id) { return kSettings[static_cast<size_t>(id)]; }

// ---- key object ----

LONG CVylRegKey::Open(HKEY parent, LPCWSTR path, REGSAM access) {
  // Releases a key held from an earlier call first; otherwise its handle would be overwritten and
  // never closed.
  Close();
  return RegOpenKeyExW(parent, path, 0, access, &key_);
}

// Succeeds both for a new key and for one that already exists, and does not tell the caller which
// it was.
LONG CVylRegKey::Create(HKEY parent, LPCWSTR path, REGSAM access) {
  Close();
  return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key_, nullptr);
}

LONG CVylRegKey::Close() {
  LONG status = ERROR_SUCCESS;
  if (key_) status = RegCloseKey(key_);
  // Cleared even when closing failed, so a second Close does nothing and returns success.
  key_ = nullptr;
  return status;
}

// The value is assigned only after type and length have both been checked, so on any error the
// caller keeps what it had.
LONG CVylRegKey::QueryDWORDValue(LPCWSTR name, DWORD& value) const {
  DWORD type = 0;
  DWORD read = 0;
  DWORD bytes = sizeof read;
  LONG status = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &bytes);
  if (status == ERROR_MORE_DATA) return ERROR_INVALID_DATA;  // a DWORD is never longer than 4 bytes
  if (status != ERROR_SUCCESS) return status;
  if (type != REG_DWORD || bytes != sizeof read) return ERROR_INVALID_DATA;
  value = read;
  return ERROR_SUCCESS;
}

// On entry bytes is the room in the buffer. On success it becomes the length read, and on
// ERROR_MORE_DATA the length needed. The data goes through a local copy, so a failed read leaves
// the caller's buffer untouched.
LONG CVylRegKey::QueryBinaryValue(LPCWSTR name, void* buffer, DWORD& bytes) const {
  if (!buffer && bytes > 0) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> local(bytes > 0 ? bytes : 1);  // never a null buffer: that would only ask the size
  DWORD type = 0;
  DWORD size = bytes;
  LONG status = RegQueryValueExW(key_, name, nullptr, &type, local.data(), &size);
  // The type is tested for ERROR_MORE_DATA too: a long string value must be reported as the wrong
  // type, not as a buffer that is too small.
  if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && type != REG_BINARY) return ERROR_INVALID_DATA;
  if (status != ERROR_SUCCESS) {
    if (status == ERROR_MORE_DATA) bytes = size;
    return status;
  }
  if (size > 0) std::memcpy(buffer, local.data(), size);
  bytes = size;
  return ERROR_SUCCESS;
}

// Asks for the size first and then reads into a buffer of that size. If the value grew between the
// two calls, the whole sequence starts again, at most four times, before ERROR_MORE_DATA is
// returned. The text is assigned only on success.
LONG CVylRegKey::QueryStringValue(LPCWSTR name, CString& text) const {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD bytes = 0;
    LONG status = RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes);
    if (status != ERROR_SUCCESS) return status;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes % 2 != 0) return ERROR_INVALID_DATA;
    std::u16string buffer(bytes / 2, u'\0');
    status = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (status == ERROR_MORE_DATA) continue;  // written meanwhile by another process
    if (status != ERROR_SUCCESS) return status;
    // Type and length are tested again because the value may have been replaced since the size was
    // asked. An odd byte count cannot be UTF-16 text.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes % 2 != 0) return ERROR_INVALID_DATA;
    buffer.resize(bytes / 2);
    // A stored string may lack its terminator or carry more than one, so the text ends at the
    // first zero if there is one: "ab", zero, "cd" reads as "ab".
    const size_t end = buffer.find(u'\0');
    if (end != std::u16string::npos) buffer.resize(end);
    text = CString(std::move(buffer));
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

LONG CVylRegKey::SetDWORDValue(LPCWSTR name, DWORD value) const {
  return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG CVylRegKey::SetBinaryValue(LPCWSTR name, const void* data, DWORD bytes) const {
  return RegSetValueExW(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), bytes);
}

LONG CVylRegKey::SetStringValue(LPCWSTR name, LPCWSTR text, DWORD type) const {
  // The registry counts bytes and the terminator belongs to the value: "abc" is stored as (3 + 1)
  // * 2 = 8 bytes.
  const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  return RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(text), bytes);
}

LONG CVylRegKey::DeleteValue(LPCWSTR name) const { return RegDeleteValueW(key_, name); }

// Deletes the children by recursion, then the key itself, because RegDeleteKeyW refuses a key that
// still has subkeys. A failure stops the work at once; children already deleted stay deleted.
LONG CVylRegKey::DeleteSubKeyTree(LPCWSTR path) const {
  HKEY sub = nullptr;
  LONG status = RegOpenKeyExW(key_, path, 0, KEY_READ | KEY_WRITE, &sub);
  if (status != ERROR_SUCCESS) return status;
  // Depth-first: the last child first, so the indices of the others stay put.
  for (;;) {
    // Asked afresh in each round, since every deleted child lowers it; the loop ends with a
    // success status when it reaches 0.
    DWORD count = 0;
    status = RegQueryInfoKeyW(sub, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    if (status != ERROR_SUCCESS || count == 0) break;
    // A registry key name has at most 255 characters, so 256 leaves room for the terminator.
    WCHAR child[256];
    DWORD length = 256;
    status = RegEnumKeyExW(sub, count - 1, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    // Lends the open handle to a key object so that the recursion can run on it. Detach takes it
    // back, because the handle is needed in the next round and is closed once, after the loop.
    CVylRegKey parent;
    parent.Attach(sub);
    status = parent.DeleteSubKeyTree(child);
    parent.Detach();
    if (status != ERROR_SUCCESS) break;
  }
  RegCloseKey(sub);
  if (status != ERROR_SUCCESS) return status;
  return RegDeleteKeyW(key_, path);
}

LONG CVylRegKey::Flush() const { return RegFlushKey(key_); }

// ---- store ----

CVylConfigure::CVylConfigure() : m_logger(KORVAN::LOG::GetLogger(u"CVylConfigure")) {}

CVylConfigure::~CVylConfigure() {
  // Must come before FreeKeys: once the roots are gone, FlushKeys finds nothing to flush.
  FlushKeys();
  FreeKeys();
  m_defOverscan.reset();
  KORVAN::LOG::ReleaseLogger(m_logger);
}

void CVylConfigure::FreeKeys() {
  m_machineRoot.reset();
  m_userRoot.reset();
}

// Prepares the store in a fixed order: paths, user name, the two root keys, seeded values, user
// defaults. Each failure frees both roots again, so that CheckReady keeps refusing calls that need
// them.
BOOL CVylConfigure::Init() {
  m_machineRoot = std::make_unique<CVylRegKey>();
  m_userRoot = std::make_unique<CVylRegKey>();

  std::vector<WCHAR> path(4096);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) {
    if (m_logger) LogError(m_logger, u"Get application path fail!");
    FreeKeys();
    return FALSE;
  }
  m_modulePath = CString(path.data(), static_cast<int>(length));
  m_appFolder = VylApplicationFolder();

  if (!CurrentUserName(m_userName)) {
    if (m_logger) LogError(m_logger, u"Get user name fail!");
    FreeKeys();
    return FALSE;
  }
  // The machine key is opened for reading only and must already exist, whereas the user key below
  // is created when it is not there.
  if (m_machineRoot->Open(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ) != ERROR_SUCCESS) {
    if (m_logger) LogError(m_logger, u"Creates / Open system register keys fail!");
    FreeKeys();
    ShowStoreErrorBox(u"Creates / Open system register keys HKEY_LOCAL_MACHINE fail!");
    return FALSE;
  }
  if (m_userRoot->Create(HKEY_CURRENT_USER, kProductKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
    ShowStoreErrorBox(u"Creates user register keys fail HKEY_CURRENT_USER!");
    if (m_logger) LogError(m_logger, u"Creates user register keys fail!");
    FreeKeys();
    return FALSE;
  }
  // Seeding reads the machine root and writes the user root, so it can run only after both are
  // open. The results of the writes are not checked and do not make Init fail.
  for (VylSettingId id : {VylSettingId::ZelkLogoEnable, VylSettingId::IsSleepSupported, VylSettingId::SleepMode,
                          VylSettingId::TmpNumber}) {
    SeedFromMachine(id);
  }
  if (!InitUserDefaults()) {
    if (m_logger) LogError(m_logger, u"User parameters error!");
    FreeKeys();
    return FALSE;
  }
  return TRUE;
}

// Makes sure a user value exists. One that can be read is kept. If reading fails for any reason, a
// wrong type included, the value is written from the machine root's value of the same name or,
// without that, from the row's default number.
void CVylConfigure::SeedFromMachine(VylSettingId id) {
  const VylSetting& row = VylSettingRow(id);
  if (row.type == VylValueType::Flag) {
    BOOL flag = 0;
    if (GetFlagValue(id, nullptr, flag) == ERROR_SUCCESS) return;
  } else {
    DWORD number = 0;
    if (GetNumberValue(id, nullptr, number) == ERROR_SUCCESS) return;
  }
  DWORD seed = row.defaultNumber;
  DWORD machine = 0;
  // The machine value is read as a DWORD even for a flag, although the user's flag is a single
  // binary byte. A machine value of 2 therefore seeds the flag with 0.
  if (m_machineRoot->QueryDWORDValue(row.valueName, machine) == ERROR_SUCCESS) seed = machine;
  if (row.type == VylValueType::Flag) {
    SetFlagValue(id, nullptr, seed == 1 ? 1 : 0);
  } else {
    SetNumberValue(id, nullptr, seed);
  }
}

// Skips a root that is not open, ignores the outcome of each flush and returns 1 in every case.
LONG CVylConfigure::FlushKeys() {
  if (m_machineRoot && m_machineRoot->Handle()) m_machineRoot->Flush();
  if (m_userRoot && m_userRoot->Handle()) m_userRoot->Flush();
  return 1;
}

CString& CVylConfigure::GetResFolder(CString& folder) const {
  folder = m_appFolder;
  folder += u"/Res";
  return folder;
}

CString VylDeviceKeyName(const CString& deviceId) {
  // Each backslash still opens a subkey; only the empty names between doubled ones go.
  std::u16string name;
  for (const char16_t c : std::u16string_view(deviceId.GetString())) {
    if (c == u'\\' && (name.empty() || name.back() == u'\\')) continue;
    name.push_back(c);
  }
  while (!name.empty() && name.back() == u'\\') name.pop_back();
  return CString(name.c_str());
}

// The caller owns the returned key and gives it back through CloseDeviceKey. Null means that the
// store is not ready or that the key could not be made.
CVylRegKey* CVylConfigure::CreateDeviceKey(const CString& deviceId) {
  if (!CheckReady(u"CreateDeviceKey")) return nullptr;
  CString path;
  path.Format(u"%s\\%s", u"Device", VylDeviceKeyName(deviceId).GetString());
  auto key = std::make_unique<CVylRegKey>();
  if (key->Create(m_userRoot->Handle(), path, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return nullptr;
  return key.release();
}

// Unlike CreateDeviceKey, this returns null for a device that has no key yet. A key that is
// returned is owned by the caller in the same way.
CVylRegKey* CVylConfigure::OpenDeviceKey(const CString& deviceId) {
  if (!CheckReady(u"OpenDeviceKey")) return nullptr;
  CString path;
  path.Format(u"%s\\%s", u"Device", VylDeviceKeyName(deviceId).GetString());
  auto key = std::make_unique<CVylRegKey>();
  if (key->Open(m_userRoot->Handle(), path, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return nullptr;
  return key.release();
}

// Returns null so that a caller can clear its pointer in the same statement: key =
// CloseDeviceKey(key). A null key is accepted.
CVylRegKey* CVylConfigure::CloseDeviceKey(CVylRegKey* key) {
  delete key;
  return nullptr;
}

bool CVylConfigure::CheckReady(const char16_t* what) const {
  // Both roots are required whichever one the caller needs. The handles are tested as well as the
  // pointers, because Init creates the key objects before it opens them.
  if (m_machineRoot && m_machineRoot->Handle() && m_userRoot && m_userRoot->Handle()) return true;
  if (m_logger) LogError(m_logger, u"%s called before Init succeeded.", what);
  return false;
}

// Finds the handle under which a row's value lives. The handle belongs to the device key, to a
// root or to the caller's key object, so the caller must not close it and must keep key alive
// while using it. The key object is filled only when a path had to be opened.
LONG CVylConfigure::OpenPlace(const VylSetting& row, CVylRegKey* device, KeyUse use, CVylRegKey& key,
                              HKEY& handle) {
  const PlaceRule rule = RuleOf(row.place);
  // Handled before CheckReady, so a device setting needs its device key but not the two roots.
  if (rule.base == Base::DeviceKey) {
    if (!device || !device->Handle()) {
      if (m_logger) LogError(m_logger, u"No device key for \"%s\".", row.valueName);
      return ERROR_INVALID_HANDLE;
    }
    handle = device->Handle();
    return ERROR_SUCCESS;
  }
  if (!CheckReady(row.valueName)) return ERROR_INVALID_HANDLE;
  HKEY parent = nullptr;
  switch (rule.base) {
    case Base::MachineRootKey: parent = m_machineRoot->Handle(); break;
    case Base::UserRootKey: parent = m_userRoot->Handle(); break;
    case Base::LocalMachine: parent = HKEY_LOCAL_MACHINE; break;
    case Base::CurrentUser: parent = HKEY_CURRENT_USER; break;
    case Base::DeviceKey: break;
  }
  if (!rule.path) {
    handle = parent;
    return ERROR_SUCCESS;
  }
  // A place that may be created is opened for reading and writing in either use; the others get
  // only the access the use calls for.
  const bool create = use == KeyUse::Read ? rule.getterCreates : rule.setterCreates;
  LONG status = create ? key.Create(parent, rule.path, KEY_READ | KEY_WRITE)
                       : key.Open(parent, rule.path, use == KeyUse::Read ? KEY_READ : KEY_WRITE);
  // A nonzero missingStatus replaces any error from opening, not just a missing key: UserUi
  // answers 1 even when access was denied.
  if (status != ERROR_SUCCESS) return rule.missingStatus ? rule.missingStatus : status;
  handle = key.Handle();
  return ERROR_SUCCESS;
}

// Logs a damaged value and hands the status back unchanged, so a caller can wrap a query in it and
// still has to test the result. A value that is merely absent is not logged.
LONG CVylConfigure::ReadChecked(LONG status, const VylSetting& row) const {
  if ((status == ERROR_INVALID_DATA || status == ERROR_MORE_DATA) && m_logger) {
    LogError(m_logger, u"Value \"%s\" has the wrong type or size; it counts as missing.", row.valueName);
  }
  return status;
}

namespace {
// A key object borrowing a handle for one call, never closing it.
class Borrowed {
 public:
  // Used as a temporary, this lets go of the handle at the end of the full expression, when the
  // call made through it has returned.
  explicit Borrowed(HKEY handle) { key_.Attach(handle); }
  ~Borrowed() { key_.Detach(); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  const CVylRegKey& operator*() const { return key_; }
  const CVylRegKey* operator->() const { return &key_; }

 private:
  CVylRegKey key_;
};
}  // namespace

// The common path of the getters and setters: look up the row, open its place, run body with the
// handle. The local key object keeps an opened subkey alive until body has returned, so body must
// not store the handle. When the place cannot be opened, body does not run and the caller's output
// stays unchanged.
template <typename Body>
LONG CVylConfigure::AtPlace(VylSettingId id, CVylRegKey* device, KeyUse use, Body&& body) {
  const VylSetting& row = VylSettingRow(id);
  CVylRegKey key;
  HKEY handle = nullptr;
  const LONG status = OpenPlace(row, device, use, key, handle);
  if (status != ERROR_SUCCESS) return status;
  return body(row, handle);
}

// Shared by the flag and byte getters. The result is assigned only on success, so a caller can
// preload a default and ignore the error.
LONG CVylConfigure::ReadOneByte(HKEY handle, const VylSetting& row, BYTE& value) const {
  BYTE byte = 0;
  DWORD bytes = 1;
  LONG status = Borrowed(handle)->QueryBinaryValue(row.valueName, &byte, bytes);
  // Exactly one byte: an empty value is not a zero.
  if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && bytes != 1)) status = ERROR_INVALID_DATA;
  if (ReadChecked(status, row) != ERROR_SUCCESS) return status;
  value = byte;
  return ERROR_SUCCESS;
}

LONG CVylConfigure::GetFlagValue(VylSettingId id, CVylRegKey* device, BOOL& value) {
  const VylSetting& fixed = VylSettingRow(id);
  // Answered before the place is opened, so a fixed flag needs neither Init nor a device key.
  if (fixed.fixedGetter) {
    value = static_cast<BOOL>(fixed.defaultNumber);
    return ERROR_SUCCESS;
  }
  return AtPlace(id, device, KeyUse::Read, [&](const VylSetting& row, HKEY handle) {
    BYTE byte = 0;
    const LONG status = ReadOneByte(handle, row, byte);
    // Any nonzero byte counts as set, whatever the row's rule: a stored 5 reads as 1.
    if (status == ERROR_SUCCESS) value = byte != 0 ? 1 : 0;
    return status;
  });
}

LONG CVylConfigure::SetFlagValue(VylSettingId id, CVylRegKey* device, BOOL value) {
  return AtPlace(id, device, KeyUse::Write, [&](const VylSetting& row, HKEY handle) {
    // A row with no rule is treated like NonZero. For 2 the byte is 0 under EqualsOne and 1
    // otherwise.
    const BYTE byte = row.rule == VylFlagRule::EqualsOne ? (value == 1 ? 1 : 0) : (value != 0 ? 1 : 0);
    return RegSetValueExW(handle, row.valueName, 0, REG_BINARY, &byte, 1);
  });
}

LONG CVylConfigure::GetByteValue(VylSettingId id, CVylRegKey* device, BYTE& value) {
  return AtPlace(id, device, KeyUse::Read,
                 [&](const VylSetting& row, HKEY handle) { return ReadOneByte(handle, row, value); });
}

LONG CVylConfigure::SetByteValue(VylSettingId id, CVylRegKey* device, DWORD value) {
  return AtPlace(id, device, KeyUse::Write, [&](const VylSetting& row, HKEY handle) {
    // Only the low eight bits are kept: 0x1FF is stored as 0xFF and 256 as 0.
    const BYTE byte = static_cast<BYTE>(value & 0xFF);
    return RegSetValueExW(handle, row.valueName, 0, REG_BINARY, &byte, 1);
  });
}

LONG CVylConfigure::GetNumberValue(VylSettingId id, CVylRegKey* device, DWORD& value) {
  return AtPlace(id, device, KeyUse::Read, [&](const VylSetting& row, HKEY handle) {
    // Read into a local first, so the caller's number changes only on success.
    DWORD number = 0;
    const LONG status = ReadChecked(Borrowed(handle)->QueryDWORDValue(row.valueName, number), row);
    if (status == ERROR_SUCCESS) value = number;
    return status;
  });
}

LONG CVylConfigure::SetNumberValue(VylSettingId id, CVylRegKey* device, DWORD value) {
  return AtPlace(id, device, KeyUse::Write, [&](const VylSetting& row, HKEY handle) {
    return Borrowed(handle)->SetDWORDValue(row.valueName, value);
  });
}

LONG CVylConfigure::GetTextValue(VylSettingId id, CVylRegKey* device, CString& value) {
  return AtPlace(id, device, KeyUse::Read, [&](const VylSetting& row, HKEY handle) {
    // No local copy is needed here, as QueryStringValue assigns the text only when it succeeds.
    return ReadChecked(Borrowed(handle)->QueryStringValue(row.valueName, value), row);
  });
}

LONG CVylConfigure::SetTextValue(VylSettingId id, CVylRegKey* device, const CString& value) {
  return AtPlace(id, device, KeyUse::Write, [&](const VylSetting& row, HKEY handle) {
    // The type is REG_SZ in every case, so writing over a REG_EXPAND_SZ value changes its type.
    // SetStringValue measures up to the first zero, so the stored text ends there.
    return Borrowed(handle)->SetStringValue(row.valueName, value, REG_SZ);
  });
}

// The list sets the expected length, not the row's size column: three pointers require exactly 12
// bytes. The fields are filled together or not at all. None of the pointers may be null.
LONG CVylConfigure::GetFieldsValue(VylSettingId id, CVylRegKey* device, std::initializer_list<DWORD*> fields) {
  return AtPlace(id, device, KeyUse::Read, [&](const VylSetting& row, HKEY handle) {
    // Room for eight fields, which is the most a caller may pass.
    DWORD words[8] = {};
    const DWORD size = static_cast<DWORD>(fields.size() * sizeof(DWORD));
    DWORD bytes = size;
    LONG status = Borrowed(handle)->QueryBinaryValue(row.valueName, words, bytes);
    // Each field has its own meaning: a block of another length is not this record.
    if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && bytes != size)) status = ERROR_INVALID_DATA;
    if (ReadChecked(status, row) != ERROR_SUCCESS) return status;
    size_t index = 0;
    for (DWORD* field : fields) *field = words[index++];
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

// Takes at most eight fields, since the buffer holds 32 bytes. The stored length follows from the
// list, and GetFieldsValue must be given the same number of fields to read the block back.
LONG CVylConfigure::SetFieldsValue(VylSettingId id, CVylRegKey* device, std::initializer_list<DWORD> fields) {
  return AtPlace(id, device, KeyUse::Write, [&](const VylSetting& row, HKEY handle) {
    BYTE bytes[32] = {};
    size_t offset = 0;
    for (DWORD field : fields) {
      // Writes the lowest byte first: 0x01020304 is stored as 04 03 02 01.
      for (int shift = 0; shift < 32; shift += 8) bytes[offset++] = static_cast<BYTE>(field >> shift);
    }
    return Borrowed(handle)->SetBinaryValue(row.valueName, bytes, static_cast<DWORD>(offset));
  });
}

// Opens the place as for a write, so for UserIepg and UserSwiftel a missing key is created before
// the deletion is tried. Deleting a value that is not there returns the registry's error.
LONG CVylConfigure::DeleteSettingValue(VylSettingId id, CVylRegKey* device) {
  return AtPlace(id, device, KeyUse::Write,
                 [&](const VylSetting& row, HKEY handle) { return RegDeleteValueW(handle, row.valueName); });
}

// Reads a value named by the caller instead of a table row. A null what turns logging off. With
// size 0 only an empty binary value succeeds, and the buffer may then be null.
LONG CVylConfigure::ReadBlockUpTo(HKEY handle, LPCWSTR name, void* buffer, DWORD size, const char16_t* what) const {
  // A block of another length is unreadable: a shorter one must not leave the caller's buffer
  // half old, half new, so it is read aside and copied only when it fills the block exactly.
  if (buffer == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> aside(size);
  DWORD bytes = size;
  LONG status = Borrowed(handle)->QueryBinaryValue(name, aside.data(), bytes);
  // QueryBinaryValue accepts a value shorter than the room given, so the exact length has to be
  // tested here; a longer one has already come back as ERROR_MORE_DATA.
  if (status == ERROR_SUCCESS && bytes != size) status = ERROR_INVALID_DATA;
  if (status == ERROR_SUCCESS) {
    if (size > 0) std::memcpy(buffer, aside.data(), size);
  } else if (what && (status == ERROR_INVALID_DATA || status == ERROR_MORE_DATA) && m_logger) {
    LogError(m_logger, u"%s \"%s\" has the wrong type or size; it counts as missing.", what, name);
  }
  return status;
}

// Opens a subkey of the user root and never creates it, not even for a write. A nonzero
// missingStatus replaces whatever error the opening gave, but not the ERROR_INVALID_HANDLE of a
// store that is not ready.
LONG CVylConfigure::OpenUserSubkey(LPCWSTR path, KeyUse use, LONG missingStatus, CVylRegKey& key) {
  if (!CheckReady(path)) return ERROR_INVALID_HANDLE;
  LONG status = key.Open(m_userRoot->Handle(), path, use == KeyUse::Read ? KEY_READ : KEY_WRITE);
  if (status != ERROR_SUCCESS && missingStatus) return missingStatus;
  return status;
}

// Depends only on the device key, not on the roots. With create the subkey is made if needed and
// opened for reading and writing; without it the subkey must exist and is opened for reading
// alone.
LONG CVylConfigure::OpenDeviceSubkey(CVylRegKey* device, LPCWSTR path, bool create, CVylRegKey& key) {
  if (!device || !device->Handle()) {
    if (m_logger) LogError(m_logger, u"No device key for \"%s\".", path);
    return ERROR_INVALID_HANDLE;
  }
  return create ? key.Create(device->Handle(), path, KEY_READ | KEY_WRITE) : key.Open(device->Handle(), path, KEY_READ);
}
