// CTsFileStream: the source's output pin "Out". Pushes one 188-byte transport packet per
// sample, without time stamps, once or in an endless loop. The file's packet size (188, 192
// with a 4-byte prefix, or 204 with 16 trailing bytes) is found from its first sync run; only
// the packets on that 0x47 grid go out, as 188-byte packets.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/dshow/core/critsec.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/mpegts/packet_sync.h"
#include "platform/win32/types.h"

class CTsFileSource;

class CTsFileStream final : public CSourceStream {
 public:
  static constexpr int kPacketSize = 188;
  // Names of this length or more do not fit the name buffer and are refused.
  static constexpr size_t kMaxName = 260;
  // SetFileName's answer for a file with bytes but no packet grid (random bytes, another
  // format); also how a looping pass that found no packet ends the stream.
  static constexpr HRESULT kNotATransportStream = static_cast<HRESULT>(0x8004022F);  // invalid file format

  CTsFileStream(HRESULT* phr, CTsFileSource* pParent);
  ~CTsFileStream() override;

  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT GetMediaType(CMediaType* pMediaType) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckMediaType(const CMediaType* pMediaType) override;

  // E_INVALIDARG for a name that does not fit, E_FAIL when the file does not open,
  // kNotATransportStream when it has no packet grid (the current file stays in both cases), else
  // the new file plays from its start.
  HRESULT SetFileName(const std::u16string& name);
  std::u16string FileName();
  void SetLoop(bool loop);
  bool Loop();

 private:
  // An open file with the grid of its packets.
  struct OpenedFile {
    HANDLE file = nullptr;  // none when null
    TsPacketGrid grid{kPacketSize, 0};
  };
  // Next whole packet into `out`; false at the end of the pass.
  bool NextPacket(BYTE* out);
  // Back to the file's first packet.
  void Rewind();
  // Flushes downstream and plays `file` from its start; called between samples.
  void SwitchTo(const OpenedFile& file);

  CCritSec m_streamLock;  // the file, its position and the rewind
  std::u16string m_fileName;
  OpenedFile m_file;
  // A file named while the streaming thread runs; the thread itself switches to it between two
  // samples, so no packet of the old file can follow the flush.
  OpenedFile m_pendingFile;
  // Set with m_pendingFile: the streaming thread takes the stream lock only when it must (a
  // switch, a read of the next block, the end of a pass), never per packet.
  std::atomic<bool> m_switchPending{false};
  bool m_loop = false;
  bool m_endOfFile = false;
  bool m_passDelivered = false;  // a packet went out in this pass
  TsPacketReader m_reader;
  std::vector<BYTE> m_block;    // one read of the file
  // The 188-byte packets cut from it, handed out one per sample. Touched by the streaming thread
  // alone while it runs (a file named meanwhile waits in m_pendingFile).
  std::vector<BYTE> m_packets;
  size_t m_packetPos = 0;
  bool m_fileDrained = false;
};
