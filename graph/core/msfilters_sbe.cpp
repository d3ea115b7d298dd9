// CMSFilters: the stream-buffer engine's configuration, the sink's stub file, the recorder and
// the StreamBufferSource.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "graph/core/msfilters.h"
#include "platform/com/combase.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/utf.h"

namespace {

// Stub names tried in one second before giving up (the first without a suffix).
constexpr int kStubNameAttempts = 100;

// The engine keeps its own settings under this key; the catalogue writes nothing there.
constexpr const char16_t* kSbeKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\SBE";

// The namespace key, opened (created when missing); closed on scope exit.
class SbeKey {
 public:
  SbeKey() {
    if (RegCreateKeyW(HKEY_CURRENT_USER, kSbeKey, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~SbeKey() {
    if (key_) RegCloseKey(key_);
  }
  SbeKey(const SbeKey&) = delete;
  SbeKey& operator=(const SbeKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The engine's interfaces carry no compile-time identifier: each query names its IID.
template <class Interface>
ComPtr<Interface> Query(IUnknown* object, REFIID iid) {
  ComPtr<Interface> result;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&result));
  return result;
}

template <class Interface>
HRESULT CreateConfig(REFIID iid, Interface** out) {
  return CoCreateInstance(CLSID_StreamBufferConfig, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(out));
}

DWORD Bounded(DWORD value, DWORD below, DWORD low, DWORD above, DWORD high) {
  if (value < below) return low;
  if (value > above) return high;
  return value;
}

}  // namespace

HRESULT CMSFilters::CreateStreamBufferSink() {
  // A recorder left from the old sink would hold its buffer files and could later start
  // copying that dead buffer over the file it was made for.
  m_recorder = nullptr;
  return CreatePlain(MSFilter::StreamBufferSink);
}

HRESULT CMSFilters::SetSbeConfig(LPCWSTR directory, DWORD seconds, DWORD minFiles, DWORD maxFiles) {
  ComPtr<IStreamBufferConfigure3> config3;
  ComPtr<IStreamBufferConfigure> config;
  if (SUCCEEDED(CreateConfig(IID_IStreamBufferConfigure3, &config3)) && config3)
    config = Query<IStreamBufferConfigure>(config3.Get(), IID_IStreamBufferConfigure);
  else if (FAILED(CreateConfig(IID_IStreamBufferConfigure, &config)))
    config = nullptr;
  if (!config) return E_FAIL;
  auto initialize = Query<IStreamBufferInitialize>(config.Get(), IID_IStreamBufferInitialize);
  if (!initialize) return E_FAIL;
  SbeKey key;
  if (!key.get()) return E_FAIL;
  initialize->SetHKEY(key.get());

  minFiles = Bounded(minFiles, 5, 4, 99, 100);
  maxFiles = Bounded(maxFiles, 7, 6, 101, 102);
  if (seconds < 16) seconds = 15;
  if (FAILED(config->SetBackingFileCount(minFiles, maxFiles)) || FAILED(config->SetBackingFileDuration(seconds)) ||
      FAILED(config->SetDirectory(directory)))
    return E_FAIL;
  if (config3 && FAILED(config3->SetNamespace(nullptr))) OutputDebugStringA("SetNamespace Fail");

  auto sinkInitialize = Query<IStreamBufferInitialize>(Field(MSFilter::StreamBufferSink).Get(), IID_IStreamBufferInitialize);
  if (!sinkInitialize) {
    OutputDebugStringA("SetSbeConfig Fail");
    return E_FAIL;
  }
  HRESULT hr = sinkInitialize->SetHKEY(key.get());
  OutputDebugStringA("SetSbeConfig ok");
  return hr;
}

HRESULT CMSFilters::GetSbeConfig(std::u16string* directory, DWORD* minFiles, DWORD* maxFiles, DWORD* seconds) {
  ComPtr<IStreamBufferConfigure> config;
  HRESULT hr = CreateConfig(IID_IStreamBufferConfigure, &config);
  if (FAILED(hr) || !config) return FAILED(hr) ? hr : E_FAIL;
  SbeKey key;
  if (auto initialize = Query<IStreamBufferInitialize>(config.Get(), IID_IStreamBufferInitialize)) {
    if (!key.get()) return E_FAIL;
    initialize->SetHKEY(key.get());
  }
  if (minFiles && maxFiles && FAILED(hr = config->GetBackingFileCount(minFiles, maxFiles))) return hr;
  if (seconds && FAILED(hr = config->GetBackingFileDuration(seconds))) return hr;
  if (directory) {
    LPWSTR text = nullptr;
    hr = config->GetDirectory(&text);
    if (FAILED(hr)) return hr;
    if (!text) return E_FAIL;
    *directory = text;
    CoTaskMemFree(text);
  }
  return S_OK;
}

HRESULT CMSFilters::InitializeSbeSink() {
  const auto& sink = Field(MSFilter::StreamBufferSink);
  if (!sink) return E_POINTER;
  ComPtr<IStreamBufferSink> control;
  HRESULT hr = sink->QueryInterface(IID_IStreamBufferSink, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  // My Videos is made on the way, as the engine's users expect it; the stub goes to Documents.
  std::u16string videos = KnownFolderPath(CSIDL_MYVIDEO, true);
  std::u16string documents = KnownFolderPath(CSIDL_PERSONAL, false);
  if (videos.empty() || documents.empty()) {
    OutputDebugStringA("[MSFilters] [InitializeSbeSink] Create Profile Fail");
    return E_FAIL;
  }
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stem[32];
  std::snprintf(stem, sizeof stem, "%02d%02d_%02d%02d%02d", now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  // Two sinks locked in the same second would share the name, and one's time-shift would replay
  // the other's buffer: a name that exists or another sink holds gets a suffix.
  for (int attempt = 1; attempt <= kStubNameAttempts; ++attempt) {
    const std::string name = attempt == 1 ? std::string(stem) + ".ms" : std::string(stem) + "_" + std::to_string(attempt) + ".ms";
    const std::string path = Utf16ToUtf8(documents) + "/" + name;
    const std::u16string wide = Utf8ToUtf16(path);
    if (wide.size() > 259) {
      // Cut to the path limit it would name another file than the one playback is told of.
      OutputDebugStringA("[MSFilters] [InitializeSbeSink] Create Profile Fail");
      return E_FAIL;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) continue;
    hr = control->LockProfile(wide.c_str());
    if (hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) continue;
    if (hr == S_OK) m_stubFileName = path;
    else OutputDebugStringA("[MSFilters] [InitializeSbeSink] LockProfile Fail");
    return hr;
  }
  OutputDebugStringA("[MSFilters] [InitializeSbeSink] LockProfile Fail");
  return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
}

HRESULT CMSFilters::CreateSbeRecorder(LPCWSTR path) {
  if (!path) return E_POINTER;
  auto control = Query<IStreamBufferSink>(Field(MSFilter::StreamBufferSink).Get(), IID_IStreamBufferSink);
  if (!control) return E_FAIL;
  if (FAILED(control->CreateRecorder(path, RECORDING_TYPE_CONTENT, &m_recorder))) {
    OutputDebugStringA("CreateRecorder fail");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CMSFilters::StartSbeRecorder(LONGLONG start) {
  if (!m_recorder) return E_FAIL;
  if (auto control = Query<IStreamBufferRecordControl>(m_recorder.Get(), IID_IStreamBufferRecordControl)) control->Start(&start);
  return S_OK;
}

HRESULT CMSFilters::StopSbeRecorder(LONGLONG stop) {
  if (!m_recorder) return E_FAIL;
  if (auto control = Query<IStreamBufferRecordControl>(m_recorder.Get(), IID_IStreamBufferRecordControl)) control->Stop(stop);
  return S_OK;
}

HRESULT CMSFilters::InitializeSbeSource(IUnknown* sink) {
  const auto& source = Field(MSFilter::StreamBufferSource);
  if (!source) return E_POINTER;
  SbeKey key;
  if (auto initialize = Query<IStreamBufferInitialize>(source.Get(), IID_IStreamBufferInitialize)) {
    if (!key.get()) return E_FAIL;
    initialize->SetHKEY(key.get());
  }
  auto control = Query<IStreamBufferSource>(source.Get(), IID_IStreamBufferSource);
  if (!control) return E_FAIL;
  return control->SetStreamSink(sink);
}

HRESULT CMSFilters::InitializeSbeSourceEx(LPCWSTR stubPath) {
  const auto& source = Field(MSFilter::StreamBufferSource);
  if (!source) return E_POINTER;
  SbeKey key;
  if (auto initialize = Query<IStreamBufferInitialize>(source.Get(), IID_IStreamBufferInitialize)) {
    if (!key.get()) return E_FAIL;
    initialize->SetHKEY(key.get());
  }
  auto file = Query<IFileSourceFilter>(source.Get(), IID_IFileSourceFilter);
  if (!file) return E_FAIL;
  HRESULT hr = file->Load(stubPath, nullptr);
  if (FAILED(hr)) {
    OutputDebugStringA("[MSFilters] [InitializeSbeSourceEx] Load Profile Fail");
    return hr;
  }
  return S_OK;
}
