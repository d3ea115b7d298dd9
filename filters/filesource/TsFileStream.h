// CTsFileStream: the source's output pin "Out". Pushes one 188-byte transport packet per
// sample, without time stamps, once or in an endless loop.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dshow/core/critsec.h"
#include "platform/dshow/base/csourcestream.h"

class CTsFileSource;

class CTsFileStream final : public CSourceStream {
 public:
  static constexpr int kPacketSize = 188;
  // Names of this length or more do not fit the name buffer and are refused.
  static constexpr size_t kMaxName = 260;

  CTsFileStream(HRESULT* phr, CTsFileSource* pParent);
  ~CTsFileStream() override;

  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT GetMediaType(CMediaType* pMediaType) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckMediaType(const CMediaType* pMediaType) override;

  // E_INVALIDARG for a name that does not fit, E_FAIL when the file does not open (the current
  // file stays), else the new file plays from its start.
  HRESULT SetFileName(const std::u16string& name);
  std::u16string FileName();
  void SetLoop(bool loop);
  bool Loop();

 private:
  // Next whole packet into `out`; false at the end of the pass. Bytes that are not on the
  // 0x47 sync grid are skipped, so only whole aligned packets go out.
  bool NextPacket(BYTE* out);
  void ResetReader();
  bool Refill();
  // Flushes downstream and plays `file` from its start; called between samples.
  void SwitchTo(std::FILE* file);

  CCritSec m_streamLock;  // the file, its position and the rewind
  std::u16string m_fileName;
  std::FILE* m_file = nullptr;
  // A file named while the streaming thread runs; the thread itself switches to it between two
  // samples, so no packet of the old file can follow the flush.
  std::FILE* m_pendingFile = nullptr;
  bool m_loop = false;
  bool m_endOfFile = false;
  std::vector<BYTE> m_buffer;
  size_t m_begin = 0;
  size_t m_end = 0;
  bool m_fileDrained = false;
};
