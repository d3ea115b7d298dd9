// The engine's settings and where they are kept: values under the registry key handed to the
// engine (IStreamBufferInitialize::SetHKEY), read by the configuration object and the sink alike.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/dshow/core/media_types.h"
#include "platform/win32/registry.h"

struct SbeSettings {
  DWORD minFiles = 4;
  DWORD maxFiles = 6;
  DWORD durationSeconds = 300;
  std::u16string directory;  // empty: the default folder
};

inline constexpr DWORD kSbeMinFiles = 2;
inline constexpr DWORD kSbeMaxFiles = 999;

// Checks that a set of values can be kept; E_INVALIDARG otherwise.
HRESULT SbeCheckFileCount(DWORD minFiles, DWORD maxFiles);
HRESULT SbeCheckDirectory(const std::u16string& directory);

// Values missing or of the wrong type or range keep what `settings` holds.
void SbeReadSettings(HKEY key, SbeSettings* settings);
HRESULT SbeWriteFileCount(HKEY key, DWORD minFiles, DWORD maxFiles);
HRESULT SbeWriteDuration(HKEY key, DWORD seconds);
HRESULT SbeWriteDirectory(HKEY key, const std::u16string& directory);

// The folder used while none is set: "sbe" in this user's private runtime folder; empty when
// there is no private folder to be had.
std::u16string SbeDefaultDirectory();

// An own handle to the key handed over (the caller closes its one); null on failure.
HKEY SbeDuplicateKey(HKEY key);

// Owns a registry handle.
class SbeKey {
 public:
  SbeKey() = default;
  ~SbeKey() { Reset(nullptr); }
  SbeKey(const SbeKey&) = delete;
  SbeKey& operator=(const SbeKey&) = delete;
  void Reset(HKEY key) {
    if (m_key) RegCloseKey(m_key);
    m_key = key;
  }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

CORVEXA_EXPORT_END
