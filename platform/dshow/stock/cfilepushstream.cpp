/*
 * Turns a file into samples on the streaming thread of the base class. GetMediaType looks at the
 * file through a handle of its own, and DecideBufferSize takes the sample size and count from the
 * parent. OnThreadCreate then opens the file, FillBuffer reads on from the current position at
 * each call, and OnThreadDestroy closes it, so a new start begins at the first byte.
 */
#include "platform/dshow/stock/cfilepushstream.h"

#include "platform/dshow/stock/cfilepushsource.h"

CFilePushStream::CFilePushStream(HRESULT* phr, CFilePushSource* pParent)
    : CSourceStream("CFilePushStream", phr, pParent, u"Output"), m_pParent(pParent) {}

CFilePushStream::~CFilePushStream() {
  if (m_file) std::fclose(m_file);
}

HRESULT CFilePushStream::GetMediaType(CMediaType* pMediaType) {
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Stream);
  // A file that starts with a pack header is an MPEG program stream; anything else is read as
  // a transport stream.
  BYTE head[4] = {};
  bool program = false;
  if (std::FILE* f = std::fopen(m_pParent->FileName().c_str(), "rb")) {
    program = std::fread(head, 1, 4, f) == 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA;
    std::fclose(f);
  }
  pMediaType->SetSubtype(program ? &MEDIASUBTYPE_MPEG2_PROGRAM : &MEDIASUBTYPE_MPEG2_TRANSPORT);
  pMediaType->SetSampleSize(program ? 1 : 188);
  return S_OK;
}

// The parent's chunk settings act as minimums, so larger requests from downstream stand. The
// allocator may grant something else, and a buffer smaller than one chunk is refused.
HRESULT CFilePushStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  ALLOCATOR_PROPERTIES want = *pProp;
  want.cbBuffer = std::max(want.cbBuffer, m_pParent->ChunkBytes());
  want.cBuffers = std::max(want.cBuffers, m_pParent->ChunkCount());
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= m_pParent->ChunkBytes() ? S_OK : E_FAIL;
}

HRESULT CFilePushStream::OnThreadCreate() {
  if (m_pParent->FileName().empty()) return E_UNEXPECTED;
  m_file = std::fopen(m_pParent->FileName().c_str(), "rb");
  if (!m_file) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  m_first = true;
  return S_OK;
}

HRESULT CFilePushStream::OnThreadDestroy() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  return S_OK;
}

HRESULT CFilePushStream::FillBuffer(IMediaSample* pSample) {
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG want = std::min(pSample->GetSize(), m_pParent->ChunkBytes());
  size_t got = std::fread(data, 1, static_cast<size_t>(want), m_file);
  // S_FALSE marks the end of the file and a read error gets its own code. A short last read still
  // has bytes and is delivered; the end is reported by the next call.
  if (got == 0) return std::ferror(m_file) ? HRESULT_FROM_WIN32(ERROR_READ_FAULT) : S_FALSE;
  pSample->SetActualDataLength(static_cast<LONG>(got));
  // The first sample after each thread start is marked as a break in the stream.
  pSample->SetDiscontinuity(m_first);
  m_first = false;
  return S_OK;
}
