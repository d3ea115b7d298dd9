#include "player/base/info_reader.h"

#include "platform/win32/file.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"
#include "player/base/folder_utils.h"
#include "player/base/log_tracker.h"

namespace KORVAN::UTIL {

namespace {

constexpr std::u16string_view kAppPath = u"$APPPATH$";
constexpr std::u16string_view kLocalMachine = u"HKEY_LOCAL_MACHINE";
constexpr std::u16string_view kCurrentUser = u"HKEY_CURRENT_USER";
constexpr DWORD kMaxValueName = 16383;
constexpr DWORD kMaxValueData = 16383;
constexpr DWORD kMaxSubkeyName = 254;

std::u16string expandAppPath(std::u16string text) {
  const size_t at = text.find(kAppPath);
  if (at != std::u16string::npos) text.replace(at, kAppPath.size(), GetExeFolder().str());
  return text;
}

// Settings files are small; anything far larger is not one.
constexpr size_t kMaxIniBytes = size_t{16} << 20;

// The name of a section header line: up to the first "]"; empty when the line is no header.
std::u16string_view sectionName(std::u16string_view line) {
  if (line.size() < 3 || line.front() != u'[') return {};
  const size_t close = line.find(u']');
  if (close == std::u16string_view::npos || close < 2) return {};
  return line.substr(1, close - 1);
}

bool holdsLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != std::u16string_view::npos; }

// What can be written back as one line and read back as the same entry: no line breaks
// anywhere, no "]" in a section name, no "=" in a key, and no key that would read as a comment
// or a section header.
bool isStorable(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  if (section.empty() || holdsLineBreak(section) || section.find(u']') != std::u16string_view::npos) return false;
  if (key.empty() || holdsLineBreak(key) || key.find(u'=') != std::u16string_view::npos || key.front() == u'[' ||
      key.front() == u'#')
    return false;
  return !holdsLineBreak(value);
}

}  // namespace

InfoReader::~InfoReader() {
  if (changed_) Close();
}

int InfoReader::Open(int kind, std::u16string_view path) {
  if (kind == kind_) return 1;
  sections_.clear();
  kind_ = kind;
  path_ = std::u16string(path);
  switch (kind) {
    case kIniFile: return LoadIni();
    case kRegistryTree: return LoadRegistryPath();
    default: return 0;
  }
}

std::vector<std::u16string> InfoReader::GetSections() const {
  std::vector<std::u16string> names;
  names.reserve(sections_.size());
  for (const auto& [name, keys] : sections_) names.push_back(name);
  return names;
}

std::vector<std::u16string> InfoReader::GetKeys(std::u16string_view section) const {
  std::vector<std::u16string> names;
  auto found = sections_.find(std::u16string(section));
  if (found == sections_.end()) return names;
  for (const auto& [key, value] : found->second) names.push_back(key);
  return names;
}

std::u16string InfoReader::GetString(std::u16string_view section, std::u16string_view key,
                                     std::u16string_view defaultValue, bool expand) const {
  auto found = sections_.find(std::u16string(section));
  if (found != sections_.end()) {
    auto value = found->second.find(std::u16string(key));
    if (value != found->second.end()) return expand ? expandAppPath(value->second) : value->second;
  }
  return expandAppPath(std::u16string(defaultValue));
}

int InfoReader::GetInt(std::u16string_view section, std::u16string_view key, int defaultValue) const {
  const std::u16string text = GetString(section, key, Utf8ToUtf16(std::to_string(defaultValue)), true);
  return text.empty() ? defaultValue : _wtoi(text.c_str());
}

int InfoReader::SetString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  if (!isStorable(section, key, value)) {
    KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(u"InfoReader");
    KORVAN::LOG::LogError(log, u"Setting [%s] %s refused: it cannot be stored as one line",
                          std::u16string(section).c_str(), std::u16string(key).c_str());
    KORVAN::LOG::ReleaseLogger(log);
    return 0;
  }
  sections_[std::u16string(section)][std::u16string(key)] = std::u16string(value);
  changed_ = true;
  return 1;
}

int InfoReader::SetInt(std::u16string_view section, std::u16string_view key, int value) {
  return SetString(section, key, Utf8ToUtf16(std::to_string(value)));
}

int InfoReader::RemoveSection(std::u16string_view section) {
  auto found = sections_.find(std::u16string(section));
  if (found == sections_.end()) return 0;
  sections_.erase(found);
  changed_ = true;
  return 1;
}

int InfoReader::Close() {
  if (!changed_) return 0;
  if (kind_ == kIniFile && !WriteIni()) {
    KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(u"InfoReader");
    KORVAN::LOG::LogError(log, u"Cannot write %s: the file is left as it was", path_.c_str());
    KORVAN::LOG::ReleaseLogger(log);
    return 0;
  }
  changed_ = false;
  return 1;
}

int InfoReader::LoadIni() {
  std::string bytes;
  // Bounded and non-blocking: a FIFO or a device in the file's place is refused at once.
  if (ReadWholeRegularFile(NativePath(path_), bytes, kMaxIniBytes) != WholeFileRead::ok) return 0;

  // Lines of any length; CR LF or a lone LF ends a line.
  Keys* current = nullptr;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view raw(bytes.data() + start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::u16string line = Utf8ToUtf16(raw);

    if (!line.empty() && line.front() == u'#') continue;
    if (!line.empty() && line.front() == u'[') {
      // Any line starting with "[" ends the section; only a well-formed header opens one.
      current = nullptr;
      if (const std::u16string_view name = sectionName(line); !name.empty()) {
        Keys& keys = sections_[std::u16string(name)];
        keys.clear();  // a section named again keeps only its last header's keys
        current = &keys;
      }
      continue;
    }
    if (!current) continue;
    const size_t equals = line.find(u'=');
    if (equals == std::u16string::npos || equals == 0) continue;
    (*current)[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return 1;
}

bool InfoReader::WriteIni() const {
  std::string text;
  for (const auto& [section, keys] : sections_) {
    text += "[" + Utf16ToUtf8(section) + "]\r\n";
    for (const auto& [key, value] : keys) text += Utf16ToUtf8(key) + "=" + Utf16ToUtf8(value) + "\r\n";
  }
  // Written beside the file and renamed over it: a failed write leaves the old file whole.
  return WriteFileReplacing(NativePath(path_), text) == 0;
}

int InfoReader::LoadRegistryPath() {
  const size_t slash = path_.find(u'\\');
  if (slash == std::u16string::npos) return 0;
  const std::u16string rootName = path_.substr(0, slash);
  HKEY root = nullptr;
  if (rootName == kLocalMachine)
    root = HKEY_LOCAL_MACHINE;
  else if (rootName == kCurrentUser)
    root = HKEY_CURRENT_USER;
  else
    return 0;
  return LoadRegistry(root, rootName, path_.substr(slash + 1));
}

int InfoReader::LoadRegistry(HKEY root, const std::u16string& rootName, const std::u16string& keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;

  Keys values;
  std::u16string name(kMaxValueName + 1, u'\0');
  std::string data(kMaxValueData, '\0');
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = kMaxValueName + 1;
    DWORD dataSize = kMaxValueData;
    DWORD type = 0;
    if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &dataSize) != ERROR_SUCCESS)
      break;
    // The data as text whatever its type: UTF-16 units up to the first zero unit.
    std::u16string text;
    for (DWORD i = 0; i + 1 < dataSize; i += 2) {
      const char16_t unit = static_cast<char16_t>(static_cast<BYTE>(data[i]) | (static_cast<BYTE>(data[i + 1]) << 8));
      if (unit == 0) break;
      text += unit;
    }
    values[name.substr(0, nameLength)] = std::move(text);
  }

  std::u16string subkey(kMaxSubkeyName + 1, u'\0');
  for (DWORD index = 0;; ++index) {
    DWORD length = kMaxSubkeyName + 1;
    if (RegEnumKeyExW(key, index, subkey.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    LoadRegistry(root, rootName, keyPath + u"\\" + subkey.substr(0, length));
  }

  RegCloseKey(key);
  sections_[rootName + u"\\" + keyPath] = std::move(values);
  return 1;
}

}  // namespace KORVAN::UTIL
