// CMP4Multiplexer: the maker's MP4 multiplexer. Input 0 takes H.264, input 1 AAC; it writes the
// file named by property 8 itself (libavformat) and, with a split size, starts a new file at
// the first GOP past that size: "<name>_1.mp4", "<name>_2.mp4" and so on. Each file it opens is
// announced through the callback of property 16. A write failure (a full disk) ends the file
// cleanly and is reported as EC_ERRORABORT.
#pragma once

#include <vector>

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "outside/encoders/mux_time_line.h"
#include "interfaces/recording_filters.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/record/mux_pins.h"

class CMP4Multiplexer;

class CMP4MuxInputPin final : public CMuxInputPin {
 public:
  CMP4MuxInputPin(CMP4Multiplexer* pMux, int index, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
};

class CMP4Multiplexer final : public CBaseFilter, public IMP4MultiplexerProperties, public IMuxInputSink {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CMP4Multiplexer(IUnknown* pUnkOuter, HRESULT* phr);
  ~CMP4Multiplexer() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  HRESULT Stop() override;

  HRESULT SetProperty(LONG property, const void* value) override;

  // The name of part `index` (0 is the file name itself).
  static std::u16string PartName(const std::u16string& fileName, int index);

 private:
  class Writer;
  struct Queued;

  HRESULT ReceiveOn(int index, IMediaSample* sample) override;
  HRESULT EndOfStreamOn(int index) override;
  // Writes queued packets in time order while both streams have one (or one has ended).
  HRESULT WriteReadyLocked(bool all);
  // Gives the held pictures their decoding times and queues them.
  void ResolveLookaheadLocked();
  HRESULT WritePacketLocked(Queued& packet);
  HRESULT OpenPartLocked();
  void ClosePartLocked();
  void FailLocked(HRESULT hr);

  CCritSec m_filterLock;
  std::unique_ptr<CMP4MuxInputPin> m_inputs[2];

  std::mutex m_propLock;
  std::u16string m_fileName;
  LONG m_splitMB = -1;
  LONG m_streams = 3;
  LONG m_props[17] = {};
  MP4FileCallbackRecord m_callback{nullptr, nullptr};

  std::mutex m_muxLock;  // the streaming side
  std::unique_ptr<Writer> m_writer;
  std::deque<Queued> m_queues[2];
  bool m_active[2] = {false, false};
  bool m_eos[2] = {false, false};
  bool m_done = false;
  // A broadcast is picked up mid-stream: video is held back until a sequence parameter set.
  bool m_waitForSequence = false;
  // Under m_muxLock: the broadcast's time line, and its first pictures held until it is known
  // whether any come before pictures shown earlier.
  MuxTimeLine m_line;
  static constexpr size_t kLookahead = 16;
  std::vector<Queued> m_lookahead;
  bool m_reorderKnown = false;
  bool m_skippingPicture = false;
  // The last sequence and picture parameter sets seen (Annex B, start codes included): a part
  // whose first picture carries none gets them, as each file is decoded alone.
  std::vector<BYTE> m_parameterSets;
  bool m_partNeedsParameterSets = false;
  int m_part = 0;
};

CORVEXA_EXPORT_END
