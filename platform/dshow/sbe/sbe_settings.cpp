/*
 * Keeps the engine's settings as registry values and checks them on the way in. The configuration
 * object and the sink both call SbeReadSettings on their own handle from SbeDuplicateKey, so what
 * one writes under a key the other picks up at its next read. Reading is forgiving: a bad value
 * leaves the caller's setting alone. The writers store what they are given, so the check functions
 * have to run first.
 */
#include "platform/dshow/sbe/sbe_settings.h"

#include <unistd.h>

#include <filesystem>

#include "platform/dshow/sbe/sbe_stub.h"
#include "platform/win32/runtime_folder.h"
#include "platform/win32/utf.h"

namespace {

constexpr char16_t kMinName[] = u"BackingFileMin";
constexpr char16_t kMaxName[] = u"BackingFileMax";
constexpr char16_t kDurationName[] = u"BackingFileDuration";
constexpr char16_t kDirectoryName[] = u"Directory";

bool ReadDword(HKEY key, const char16_t* name, DWORD* value) {
  DWORD type = 0, size = sizeof(DWORD), read = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS) return false;
  // A value of another type or size is refused before *value is touched.
  if (type != REG_DWORD || size != sizeof(DWORD)) return false;
  *value = read;
  return true;
}

HRESULT WriteDword(HKEY key, const char16_t* name, DWORD value) {
  LONG rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace

HRESULT SbeCheckFileCount(DWORD minFiles, DWORD maxFiles) {
  if (minFiles < kSbeMinFiles || maxFiles < minFiles || maxFiles > kSbeMaxFiles) return E_INVALIDARG;
  return S_OK;
}

HRESULT SbeCheckDirectory(const std::u16string& directory) {
  if (directory.empty() || !SbePathHasFolder(directory)) return E_INVALIDARG;
  return S_OK;
}

void SbeReadSettings(HKEY key, SbeSettings* settings) {
  if (!key) return;
  DWORD minFiles = 0, maxFiles = 0, seconds = 0;
  // The two counts are taken as a pair or not at all: a stored minimum of 8 without a maximum
  // leaves the defaults 4 and 6 rather than making 8 and 6.
  if (ReadDword(key, kMinName, &minFiles) && ReadDword(key, kMaxName, &maxFiles) &&
      SbeCheckFileCount(minFiles, maxFiles) == S_OK) {
    settings->minFiles = minFiles;
    settings->maxFiles = maxFiles;
  }
  if (ReadDword(key, kDurationName, &seconds) && seconds > 0) settings->durationSeconds = seconds;
  DWORD type = 0, size = 0;
  // The first query only asks for type and size. The size is in bytes and must be whole UTF-16
  // units, at most 4096 of them.
  if (RegQueryValueExW(key, kDirectoryName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size >= 2 && size % 2 == 0 && size <= 8192) {
    std::u16string text(size / 2, u'\0');
    if (RegQueryValueExW(key, kDirectoryName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS) {
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      if (SbeCheckDirectory(text) == S_OK) settings->directory = text;
    }
  }
}

HRESULT SbeWriteFileCount(HKEY key, DWORD minFiles, DWORD maxFiles) {
  HRESULT hr = WriteDword(key, kMinName, minFiles);
  return FAILED(hr) ? hr : WriteDword(key, kMaxName, maxFiles);
}

HRESULT SbeWriteDuration(HKEY key, DWORD seconds) { return WriteDword(key, kDurationName, seconds); }

HRESULT SbeWriteDirectory(HKEY key, const std::u16string& directory) {
  // The size counts the terminating null: "/a" is stored as 6 bytes.
  LONG rc = RegSetValueExW(key, kDirectoryName, 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                           static_cast<DWORD>((directory.size() + 1) * sizeof(char16_t)));
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

std::u16string SbeDefaultDirectory() {
  const std::string runtime = RuntimeFolder();
  return runtime.empty() ? std::u16string() : Utf8ToUtf16(runtime + "/sbe");
}

HKEY SbeDuplicateKey(HKEY key) {
  HKEY own = nullptr;
  if (!key || RegOpenKeyExW(key, nullptr, 0, KEY_READ | KEY_WRITE, &own) != ERROR_SUCCESS) return nullptr;
  return own;
}
