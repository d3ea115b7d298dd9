#include "filters/filesource/TsFileStream.h"

#include <algorithm>
#include <cstring>

#include "filters/filesource/TsFileSource.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/debug.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {
// Read in large blocks; packets are cut from the block so one sample never costs a read.
constexpr size_t kBlock = 188 * 512;
// The start of a file that must show its packet grid.
constexpr size_t kProbe = 64 * 1024;

// Opens a file for reading and finds its packet grid. A folder counts as a name that cannot be
// opened (E_FAIL). An empty file is a transport stream
// with no packets yet; bytes without a grid are not one.
HRESULT OpenForReading(const std::u16string& name, HANDLE* out, TsPacketGrid* grid) {
  *out = nullptr;
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  std::vector<BYTE> start(kProbe);
  DWORD got = 0;  // what came before a read error counts, as with a short file
  ReadFile(file, start.data(), static_cast<DWORD>(start.size()), &got, nullptr);
  std::optional<TsPacketGrid> found = FindPacketGrid(start.data(), got, got < start.size());
  if (!found && got > 0) {
    CloseHandle(file);
    OutputDebugStringA(("kbxfilesrc: " + Utf16ToUtf8(name) + " holds no transport packets (no 188-, 192- or "
                        "204-byte grid of sync bytes); the file is not taken\n").c_str());
    return CTsFileStream::kNotATransportStream;
  }
  *grid = found.value_or(TsPacketGrid{CTsFileStream::kPacketSize, 0});
  *out = file;
  return S_OK;
}
}  // namespace

CTsFileStream::CTsFileStream(HRESULT* phr, CTsFileSource* pParent)
    : CSourceStream("CTsFileStream", phr, pParent, u"Out"), m_block(kBlock) {
  m_fileName = DefaultTransportFile();
  // A missing (or unreadable) default file is no failure: the filter exists and waits for a file.
  OpenedFile opened;
  if (OpenForReading(m_fileName, &opened.file, &opened.grid) == S_OK) {
    m_file = opened;
    Rewind();
  }
}

CTsFileStream::~CTsFileStream() {
  if (m_file.file) CloseHandle(m_file.file);
  if (m_pendingFile.file) CloseHandle(m_pendingFile.file);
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

void CTsFileStream::Rewind() {
  LARGE_INTEGER first{};
  first.QuadPart = static_cast<LONGLONG>(m_file.grid.firstSync);
  SetFilePointerEx(m_file.file, first, nullptr, FILE_BEGIN);
  m_reader = TsPacketReader(m_file.grid.packetSize, true);
  m_packets.clear();
  m_packetPos = 0;
  m_fileDrained = false;
  m_endOfFile = false;
  m_passDelivered = false;
}

bool CTsFileStream::NextPacket(BYTE* out) {
  while (m_packetPos >= m_packets.size()) {
    if (m_fileDrained) return false;
    m_packets.clear();
    m_packetPos = 0;
    auto keep = [this](const BYTE* packet) { m_packets.insert(m_packets.end(), packet, packet + kPacketSize); };
    DWORD got = 0;
    ReadFile(m_file.file, m_block.data(), static_cast<DWORD>(m_block.size()), &got, nullptr);
    if (got > 0) {
      m_reader.Push(m_block.data(), got, keep);
    } else {
      // The end: the last whole packet on the grid goes out; a partial one never does.
      m_reader.Finish(keep);
      m_fileDrained = true;
    }
  }
  std::memcpy(out, m_packets.data() + m_packetPos, kPacketSize);
  m_packetPos += kPacketSize;
  return true;
}

HRESULT CTsFileStream::FillBuffer(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  // Most samples take a packet already read: no lock, no file.
  BYTE* data = nullptr;
  if (!m_switchPending.load(std::memory_order_acquire) && m_packetPos < m_packets.size() &&
      pSample->GetSize() >= kPacketSize && SUCCEEDED(pSample->GetPointer(&data)) && data) {
    std::memcpy(data, m_packets.data() + m_packetPos, kPacketSize);
    m_packetPos += kPacketSize;
    m_passDelivered = true;
    pSample->SetActualDataLength(kPacketSize);
    pSample->SetTime(nullptr, nullptr);
    return S_OK;
  }

  CAutoLock hold(&m_streamLock);
  if (m_pendingFile.file) {
    SwitchTo(m_pendingFile);
    m_pendingFile = OpenedFile{};
    m_switchPending.store(false, std::memory_order_release);
  }
  if (!m_file.file) return E_FAIL;

  if (m_endOfFile) {
    if (!m_loop) return S_FALSE;
    // A pass without one packet would repeat at once, for ever: the stream ends instead.
    if (!m_passDelivered) return kNotATransportStream;
    // Downstream drops what it holds of the pass before the file starts again.
    IPin* peer = GetConnected();
    if (peer) peer->AddRef();
    if (peer) peer->BeginFlush();
    Rewind();
    if (peer) {
      peer->EndFlush();
      peer->Release();
    }
  }

  data = nullptr;
  pSample->GetPointer(&data);
  const bool whole = data && pSample->GetSize() >= kPacketSize && NextPacket(data);
  // Each pass ends with one empty sample, as a read past the end does.
  if (whole)
    m_passDelivered = true;
  else
    m_endOfFile = true;
  pSample->SetActualDataLength(whole ? kPacketSize : 0);
  pSample->SetTime(nullptr, nullptr);
  return S_OK;
}

HRESULT CTsFileStream::SetFileName(const std::u16string& name) {
  if (name.size() >= kMaxName) return E_INVALIDARG;
  OpenedFile opened;
  HRESULT hr = OpenForReading(name, &opened.file, &opened.grid);
  if (FAILED(hr)) return hr;

  CAutoLock hold(&m_streamLock);
  m_fileName = name;
  if (ThreadExists()) {
    // A sample of the old file may be on its way downstream right now: let the streaming
    // thread flush and switch before it fills the next one.
    if (m_pendingFile.file) CloseHandle(m_pendingFile.file);
    m_pendingFile = opened;
    m_switchPending.store(true, std::memory_order_release);
    return S_OK;
  }
  SwitchTo(opened);
  return S_OK;
}

void CTsFileStream::SwitchTo(const OpenedFile& file) {
  IPin* peer = GetConnected();
  if (peer) peer->AddRef();
  if (peer) peer->BeginFlush();
  if (m_file.file) CloseHandle(m_file.file);
  m_file = file;
  Rewind();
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
