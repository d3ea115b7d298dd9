#include "filters/filesource/TsFileStream.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "filters/filesource/TsFileSource.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/utf.h"

namespace {
constexpr BYTE kSync = 0x47;
// Read in large blocks; packets are cut from the block so one sample never costs a read.
constexpr size_t kBlock = 188 * 512;

// Opens a file for reading. A folder opens here but reads nothing, so it counts as a name
// that cannot be opened.
std::FILE* OpenForReading(const std::u16string& name) {
  std::FILE* file = std::fopen(Utf16ToUtf8(name).c_str(), "rb");
  struct stat info {};
  if (file && (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}
}  // namespace

CTsFileStream::CTsFileStream(HRESULT* phr, CTsFileSource* pParent)
    : CSourceStream("CTsFileStream", phr, pParent, u"Out"), m_buffer(kBlock + kPacketSize + 1) {
  m_fileName = DefaultTransportFile();
  // A missing default file is no failure: the filter exists and waits for a file.
  m_file = OpenForReading(m_fileName);
}

CTsFileStream::~CTsFileStream() {
  if (m_file) std::fclose(m_file);
  if (m_pendingFile) std::fclose(m_pendingFile);
}

HRESULT CTsFileStream::GetMediaType(CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Stream);
  pMediaType->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  return S_OK;
}

HRESULT CTsFileStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CAutoLock hold(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pMediaType);
}

HRESULT CTsFileStream::CheckMediaType(const CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  return *pMediaType->Type() == MEDIATYPE_Stream && *pMediaType->Subtype() == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK
                                                                                                           : E_FAIL;
}

HRESULT CTsFileStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  CAutoLock hold(m_pFilter->pStateLock());
  if (!pAlloc || !pRequest) return E_POINTER;
  ALLOCATOR_PROPERTIES want{};
  want.cBuffers = pRequest->cBuffers == 0 ? 2 : pRequest->cBuffers;
  want.cbBuffer = kPacketSize;
  want.cbPrefix = 0;
  want.cbAlign = 4;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < kPacketSize ? E_FAIL : S_OK;
}

void CTsFileStream::ResetReader() {
  m_begin = m_end = 0;
  m_fileDrained = false;
  m_endOfFile = false;
}

bool CTsFileStream::Refill() {
  if (m_fileDrained) return false;
  if (m_begin > 0) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
  }
  size_t got = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file);
  m_end += got;
  if (got == 0) m_fileDrained = true;
  return got > 0;
}

bool CTsFileStream::NextPacket(BYTE* out) {
  for (;;) {
    // The byte after the packet tells whether the next packet is on the grid too; with less
    // than two packets left the file is drained and the tail decides instead.
    constexpr size_t kPacket = kPacketSize;
    while (m_end - m_begin < 2 * kPacket && Refill()) {
    }
    const size_t available = m_end - m_begin;
    if (available < kPacket) return false;  // a partial packet never goes out
    const BYTE* at = m_buffer.data() + m_begin;
    // The last whole packet may be followed by a partial one of any content, unless the bytes
    // instead hold a whole packet that ends exactly at the end of the file.
    const bool lastWhole = available < 2 * kPacket && (available == kPacket || at[available - kPacket] != kSync);
    if (at[0] == kSync && (lastWhole || at[kPacket] == kSync)) {
      std::memcpy(out, at, kPacketSize);
      m_begin += kPacketSize;
      return true;
    }
    // Lost sync: move to the next sync byte and try again from there.
    const BYTE* next = static_cast<const BYTE*>(std::memchr(at + 1, kSync, available - 1));
    m_begin = next ? static_cast<size_t>(next - m_buffer.data()) : m_end;
  }
}

HRESULT CTsFileStream::FillBuffer(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  CAutoLock hold(&m_streamLock);
  if (m_pendingFile) {
    SwitchTo(m_pendingFile);
    m_pendingFile = nullptr;
  }
  if (!m_file) return E_FAIL;

  if (m_endOfFile) {
    if (!m_loop) return S_FALSE;
    // Downstream drops what it holds of the pass before the file starts again.
    IPin* peer = GetConnected();
    if (peer) peer->AddRef();
    if (peer) peer->BeginFlush();
    std::fseek(m_file, 0, SEEK_SET);
    ResetReader();
    if (peer) {
      peer->EndFlush();
      peer->Release();
    }
  }

  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  const bool whole = data && pSample->GetSize() >= kPacketSize && NextPacket(data);
  // Each pass ends with one empty sample, as a read past the end does.
  if (!whole) m_endOfFile = true;
  pSample->SetActualDataLength(whole ? kPacketSize : 0);
  pSample->SetTime(nullptr, nullptr);
  return S_OK;
}

HRESULT CTsFileStream::SetFileName(const std::u16string& name) {
  if (name.size() >= kMaxName) return E_INVALIDARG;
  std::FILE* file = OpenForReading(name);
  if (!file) return E_FAIL;

  CAutoLock hold(&m_streamLock);
  m_fileName = name;
  if (ThreadExists()) {
    // A sample of the old file may be on its way downstream right now: let the streaming
    // thread flush and switch before it fills the next one.
    if (m_pendingFile) std::fclose(m_pendingFile);
    m_pendingFile = file;
    return S_OK;
  }
  SwitchTo(file);
  return S_OK;
}

void CTsFileStream::SwitchTo(std::FILE* file) {
  IPin* peer = GetConnected();
  if (peer) peer->AddRef();
  if (peer) peer->BeginFlush();
  if (m_file) std::fclose(m_file);
  m_file = file;
  ResetReader();
  if (peer) {
    peer->EndFlush();
    peer->Release();
  }
}

std::u16string CTsFileStream::FileName() {
  CAutoLock hold(&m_streamLock);
  return m_fileName;
}

void CTsFileStream::SetLoop(bool loop) {
  CAutoLock hold(&m_streamLock);
  m_loop = loop;
}

bool CTsFileStream::Loop() {
  CAutoLock hold(&m_streamLock);
  return m_loop;
}
