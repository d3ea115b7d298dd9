// CMpeg2Demultiplexer: a transport-stream and program-stream demultiplexer. Output pins are
// made on request. On a transport stream each PID mapped on a pin goes out as whole packets,
// packet payload, PES payload (one sample per PES packet, with its time stamp) or complete PSI
// sections; PIDs are looked up in a direct 8192-entry table on the streaming thread. On a
// program stream (the input connected with the program-stream subtype) each stream id mapped on
// a pin goes out as PES payload, filtered by its first byte and cut by a data offset.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/mpegts/packet_sync.h"
#include "platform/mpegts/ps_reader.h"

class CMpeg2DemuxInputPin;
class CMpeg2DemuxOutputPin;
struct DemuxStreamState;

class CMpeg2Demultiplexer : public CBaseFilter, public IMpeg2Demultiplexer {
 public:
  CMpeg2Demultiplexer(IUnknown* pUnk, HRESULT* phr);
  ~CMpeg2Demultiplexer() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;

  HRESULT CreateOutputPin(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin) override;
  HRESULT SetOutputPinMediaType(LPWSTR pszPinName, AM_MEDIA_TYPE* pMediaType) override;
  HRESULT DeleteOutputPin(LPWSTR pszPinName) override;

  // Called by the pins.
  HRESULT MapPid(CMpeg2DemuxOutputPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content);
  HRESULT UnmapPid(CMpeg2DemuxOutputPin* pin, ULONG pid);
  std::vector<PID_MAP> PidMapOf(CMpeg2DemuxOutputPin* pin);
  HRESULT MapStreamId(CMpeg2DemuxOutputPin* pin, ULONG streamId, DWORD content, ULONG substreamFilter,
                      int32_t dataOffset);
  HRESULT UnmapStreamId(CMpeg2DemuxOutputPin* pin, ULONG streamId);
  std::vector<STREAM_ID_MAP> StreamIdMapOf(CMpeg2DemuxOutputPin* pin);
  // Set by the input pin's connection type.
  void SetProgramStream(bool programStream) { m_programStream = programStream; }
  bool IsProgramStream() const { return m_programStream; }
  HRESULT ProcessInput(const BYTE* data, size_t size, bool discontinuity);
  HRESULT EndOfStreamInput();
  HRESULT BeginFlushInput();
  HRESULT EndFlushInput();
  HRESULT NewSegmentInput(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // Transport packets seen per PID since the filter last left Stopped.
  ULONGLONG PacketCount(ULONG pid) const { return pid < kTsPidCount ? m_packetCounts[pid] : 0; }
  // Bytes skipped while looking for packet sync (or program-stream start codes).
  ULONGLONG SkippedBytes() const { return m_reader.SkippedBytes() + m_psReader.SkippedBytes(); }

 private:
  struct Route {
    CMpeg2DemuxOutputPin* pin;
    MEDIA_SAMPLE_CONTENT content;
    DemuxStreamState* state;  // owned by the pin; null for packet and payload routes
  };
  struct StreamRoute {
    CMpeg2DemuxOutputPin* pin;
    ULONG substreamFilter;
    int32_t dataOffset;
  };
  CMpeg2DemuxOutputPin* FindOutput(LPCWSTR name);
  void ProcessProgramPes(const PsPesPacket& pes);
  void ProcessPacket(const BYTE* packet);
  void DeliverSections(DemuxStreamState& state, CMpeg2DemuxOutputPin* pin, ULONG pid);
  void DeliverPes(DemuxStreamState& state, CMpeg2DemuxOutputPin* pin);
  void ResetStreams();
  void RemoveRoutesOf(CMpeg2DemuxOutputPin* pin);
  void FlushPendingSamples();
  // The output pins as they are now. The streaming thread works on a copy, as a filter it
  // delivers to may create or delete pins from inside its Receive, or from another thread.
  std::vector<CMpeg2DemuxOutputPin*> Outputs();

  CCritSec m_filterLock;
  CCritSec m_receiveLock;
  std::unique_ptr<CMpeg2DemuxInputPin> m_input;
  std::vector<CMpeg2DemuxOutputPin*> m_outputs;  // under m_outputsLock, never taken with another lock
  std::mutex m_outputsLock;                      // never held while delivering
  std::vector<std::unique_ptr<CMpeg2DemuxOutputPin>> m_owned;  // deleted pins stay until the filter goes; m_outputsLock
  std::array<std::vector<Route>, kTsPidCount> m_routes;
  std::array<ULONGLONG, kTsPidCount> m_packetCounts{};
  TsPacketReader m_reader;
  std::array<std::vector<StreamRoute>, 256> m_streamRoutes;  // by PES stream id
  ProgramStreamReader m_psReader;
  bool m_programStream = false;
  bool m_inputDiscontinuity = false;
  // One time line for the transport stream's pictures and sound: the services of a multiplex may
  // each run their own clock, hours apart, so a service change (or a PCR discontinuity) moves the
  // times on from the last ones handed out instead of jumping with the new clock.
  REFERENCE_TIME TimeOnLine(CMpeg2DemuxOutputPin* pin, REFERENCE_TIME raw);
  REFERENCE_TIME m_lineOffset = 0;
  REFERENCE_TIME m_lineLast = 0;
  uint64_t m_lineLastTick = 0;  // when the last time went out (ms)
  bool m_lineSet = false;
};

CORVEXA_EXPORT_END
