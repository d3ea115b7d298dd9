#include "outside/makerfilters/file_write_filter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "interfaces/maker_filter_classes.h"
#include "platform/dshow/core/codes.h"
#include "platform/win32/utf.h"

namespace {

constexpr size_t kPathUnits = 260;

bool startsPack(const BYTE* data, size_t size) {
  return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBA;
}

bool holdsSequenceHeader(const BYTE* data, size_t size) {
  for (size_t i = 0; i + 3 < size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB3) return true;
  return false;
}

}  // namespace

CFileWriteInputPin::CFileWriteInputPin(CFileWriteFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("CFileWriteInputPin", filter, lock, phr, u"In"), m_writer(filter) {}

HRESULT CFileWriteInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Upstream stops after this filter: what it writes then (a multiplexer's last packs) still
  // belongs to the file, else the recording ends inside its last picture.
  if (!(IsStopped() && m_writer->AwaitsLastData())) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG length = sample->GetActualDataLength();
  if (!data || length <= 0) return S_OK;
  return m_writer->Write(data, static_cast<size_t>(length));
}

HRESULT CFileWriteInputPin::EndOfStream() {
  if (IsStopped() && m_writer->AwaitsLastData()) {
    m_writer->CloseAfterLastData();
    return S_OK;
  }
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_writer->OnEndOfStream();
  return S_OK;
}

HRESULT CFileWriteInputPin::Inactive() {
  // The allocator stays committed for upstream's last data; upstream decommits it as it stops.
  if (!m_writer->AwaitsLastData()) return CBaseInputPin::Inactive();
  m_bRunTimeError = false;
  m_bFlushing = false;
  return S_OK;
}

CFileWriteFilter::CFileWriteFilter(HRESULT* phr)
    : CBaseFilter("CFileWriteFilter", nullptr, &m_lock, CLSID_CorvexaFileWrite, phr),
      m_interfaces(CLSID_CorvexaFileWrite) {
  HRESULT hr = S_OK;
  m_pin = std::make_unique<CFileWriteInputPin>(this, &m_lock, &hr);
  m_interfaces.AddForwarder<IFileWriteControl>(GetOwner(), this);
  m_interfaces.AddForwarder<IFileWriteCallback>(GetOwner(), this);
  m_interfaces.AddForwarder<IFileWriteName>(GetOwner(), this);
}

CFileWriteFilter::~CFileWriteFilter() {
  std::lock_guard lock(m_fileLock);
  closeFile();
}

HRESULT CFileWriteFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

std::string CFileWriteFilter::partPath(unsigned part, const std::string& taken) const {
  std::filesystem::path named(Utf16ToUtf8(m_fileName));
  if (named.filename().empty()) named = "FileWrite.mpg";
  std::filesystem::path path = m_folder.empty() ? named : std::filesystem::path(m_folder) / named.filename();
  std::string suffix = m_takenSuffix + taken;
  if (part > 1) {
    char number[16];
    std::snprintf(number, sizeof number, "_%03u", part);
    suffix += number;
  }
  if (suffix.empty()) return path.string();
  return (path.parent_path() / (path.stem().string() + suffix + path.extension().string())).string();
}

HRESULT CFileWriteFilter::openPart(unsigned part) {
  closeFile();
  if (part <= 1) m_takenSuffix.clear();
  // Each part is a new file: a name already there (another recording's) is never overwritten,
  // the part takes the first free "-N" after its name instead.
  std::string path;
  int fd = -1;
  for (unsigned taken = 0; fd < 0 && taken < 10000; ++taken) {
    const std::string suffix = taken ? "-" + std::to_string(taken) : std::string();
    path = partPath(part, suffix);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
    if (fd >= 0 && part <= 1) m_takenSuffix = suffix;
  }
  if (fd >= 0) m_file = fdopen(fd, "wb");
  if (!m_file) {
    if (fd >= 0) close(fd);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  m_currentPath = path;
  m_part = part;
  m_partBytes = 0;
  return S_OK;
}

// A program stream's next part starts at a pack that carries a video sequence header, so every
// part opens on its own; one without any such pack splits at a pack start once the part holds
// twice the size. Other streams split at the sample.
bool CFileWriteFilter::splitsHere(const BYTE* data, size_t size) const {
  if (!m_programStream) return true;
  if (!startsPack(data, size)) return false;
  return holdsSequenceHeader(data, size) || m_partBytes + size > 2 * m_split;
}

HRESULT CFileWriteFilter::closeFile() {
  if (!m_file) return S_OK;
  int result = std::fclose(m_file);
  m_file = nullptr;
  return result == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

HRESULT CFileWriteFilter::Pause() {
  CAutoLock lock(&m_lock);
  if (IsStopped()) {
    std::lock_guard file(m_fileLock);
    if (m_fileName.empty() && m_folder.empty()) return E_FAIL;
    m_totalBytes = 0;
    m_programStream = false;
    m_renamePending = false;
    m_eosPending = false;
    m_awaitingLast = false;
    HRESULT hr = openPart(1);
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CFileWriteFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Run(start);
  if (SUCCEEDED(hr) && m_eosPending) {
    m_eosPending = false;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
  return hr;
}

HRESULT CFileWriteFilter::Stop() {
  CAutoLock lock(&m_lock);
  {
    // The graph stops this filter before its upstream, which may write more as it stops.
    std::lock_guard file(m_fileLock);
    m_awaitingLast = !IsStopped() && m_file && m_pin->IsConnected();
  }
  HRESULT hr = CBaseFilter::Stop();
  std::lock_guard file(m_fileLock);
  HRESULT closed = S_OK;
  if (!m_awaitingLast)
    closed = closeFile();
  else if (std::fflush(m_file) != 0)
    closed = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  return FAILED(closed) && SUCCEEDED(hr) ? closed : hr;
}

bool CFileWriteFilter::AwaitsLastData() {
  std::lock_guard file(m_fileLock);
  return m_awaitingLast;
}

void CFileWriteFilter::CloseAfterLastData() {
  std::lock_guard file(m_fileLock);
  if (!m_awaitingLast) return;
  m_awaitingLast = false;
  closeFile();
}

HRESULT CFileWriteFilter::Write(const BYTE* data, size_t size) {
  unsigned announce = 0;
  MakerEventCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(m_fileLock);
    if (!m_file && !m_renamePending) return VFW_E_WRONG_STATE;
    HRESULT hr = S_OK;
    if (m_renamePending) {
      m_renamePending = false;
      hr = openPart(1);
    } else if (m_split != 0 && m_partBytes > 0 && m_partBytes + size > m_split && splitsHere(data, size)) {
      hr = openPart(m_part + 1);
      announce = m_part;
      callback = m_callback;
      context = m_context;
    }
    if (FAILED(hr)) {
      NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
    if (std::fwrite(data, 1, size, m_file) != size) {
      // A full disk (or a file that may grow no further) is told apart, so the user learns why.
      const bool full = errno == ENOSPC || errno == EFBIG || errno == EDQUOT;
      const HRESULT failed = HRESULT_FROM_WIN32(full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      NotifyEvent(EC_ERRORABORT, failed, 0);
      return failed;
    }
    if (m_totalBytes == 0) m_programStream = startsPack(data, size);
    m_partBytes += size;
    m_totalBytes += size;
  }
  // Outside the lock: the callback asks this filter for the new part's name.
  if (callback && announce) callback(announce, context);
  return S_OK;
}

void CFileWriteFilter::OnEndOfStream() {
  {
    std::lock_guard file(m_fileLock);
    if (m_file) std::fflush(m_file);
  }
  CAutoLock lock(&m_lock);
  if (State() == State_Running)
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  else
    m_eosPending = true;
}

HRESULT CFileWriteFilter::SetFolder(LPCSTR path, LONG) {
  if (!path) return E_POINTER;
  std::lock_guard lock(m_fileLock);
  m_folder = path;
  return S_OK;
}

HRESULT CFileWriteFilter::GetFolder(LPSTR buffer, LONG) {
  if (!buffer) return E_POINTER;
  std::lock_guard lock(m_fileLock);
  std::string folder = m_folder.empty() ? std::filesystem::path(Utf16ToUtf8(m_fileName)).parent_path().string() : m_folder;
  size_t length = std::min(folder.size(), kPathUnits - 1);
  // Never end inside a UTF-8 sequence.
  while (length > 0 && length < folder.size() && (static_cast<unsigned char>(folder[length]) & 0xC0) == 0x80) --length;
  std::memcpy(buffer, folder.data(), length);
  buffer[length] = 0;
  return S_OK;
}

HRESULT CFileWriteFilter::Method5(LONG) { return S_OK; }

HRESULT CFileWriteFilter::SetMode(LONG mode, LONG) {
  std::lock_guard lock(m_fileLock);
  m_mode = mode;
  return S_OK;
}

HRESULT CFileWriteFilter::SetSplitSize(DWORD low, DWORD high, LONGLONG* previous) {
  std::lock_guard lock(m_fileLock);
  if (previous) *previous = static_cast<LONGLONG>(m_splitKB);
  m_splitKB = (static_cast<uint64_t>(high) << 32) | low;
  // 0xFFFFFFFF (alone or with an all-ones high half) asks for no split, as does anything too large
  // to count in bytes.
  const bool none = low == 0xFFFFFFFFu && (high == 0 || high == 0xFFFFFFFFu);
  m_split = none || m_splitKB > UINT64_MAX / 1024 ? 0 : m_splitKB * 1024;
  return S_OK;
}

HRESULT CFileWriteFilter::GetSize(LONGLONG* size, LONGLONG* other) {
  if (!size || !other) return E_POINTER;
  std::lock_guard lock(m_fileLock);
  *size = static_cast<LONGLONG>(m_totalBytes);
  *other = static_cast<LONGLONG>(m_partBytes);
  return S_OK;
}

HRESULT CFileWriteFilter::SetCallback(MakerEventCallback callback, void* context) {
  std::lock_guard lock(m_fileLock);
  m_callback = callback;
  m_context = context;
  return S_OK;
}

HRESULT CFileWriteFilter::SetFileName(LPCWSTR path, LONG) {
  if (!path) return E_POINTER;
  std::lock_guard lock(m_fileLock);
  m_fileName = path;
  m_folder.clear();
  if (m_awaitingLast) {
    // A new name after the stop is the next recording's: the stopped one is complete.
    m_awaitingLast = false;
    closeFile();
  }
  if (m_file) m_renamePending = true;
  return S_OK;
}

HRESULT CFileWriteFilter::GetFileName(LPWSTR buffer, LONG) {
  if (!buffer) return E_POINTER;
  std::lock_guard lock(m_fileLock);
  std::u16string name = m_currentPath.empty() ? Utf8ToUtf16(partPath(1, {})) : Utf8ToUtf16(m_currentPath);
  size_t length = std::min(name.size(), kPathUnits - 1);
  std::memcpy(buffer, name.data(), length * sizeof(WCHAR));
  buffer[length] = 0;
  return S_OK;
}
