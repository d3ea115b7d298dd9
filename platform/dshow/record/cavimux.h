// CAviMux: "AVI Mux". Takes video in a VIDEOINFOHEADER (raw or compressed, by its FourCC) and
// audio in a WAVEFORMATEX on as many inputs as get connected (a new input appears when the last
// one is connected) and hands an AVI stream (libavformat) to the file writer behind it. The
// header sizes and the index are known only at the end; what lands before the end of the file
// is written into the finished file at stop, as is all of it when the graph stops before the
// stream ends.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/record/downstream_file_patch.h"
#include "platform/dshow/record/mux_pins.h"
#include "platform/dshow/record/record_interfaces.h"

class CAviMux;

class CAviMuxInputPin final : public CMuxInputPin {
 public:
  CAviMuxInputPin(CAviMux* pMux, int index, CCritSec* pLock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

 private:
  CAviMux* m_pMux;
};

class CAviMuxOutputPin final : public CMuxOutputPin {
 public:
  CAviMuxOutputPin(CAviMux* pMux, CCritSec* pLock, HRESULT* phr);

 private:
  const GUID& StreamSubtype() const override;
};

class CAviMux final : public CBaseFilter, public IConfigAviMux, public IConfigInterleaving, public IMuxInputSink {
 public:
  static constexpr int kMaxInputs = 8;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CAviMux(IUnknown* pUnkOuter, HRESULT* phr);
  ~CAviMux() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The output first, then the inputs in order.
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  HRESULT Stop() override;

  HRESULT SetMasterStream(LONG iStream) override;
  HRESULT GetMasterStream(LONG* pStream) override;
  HRESULT SetOutputCompatibilityIndex(BOOL fOldIndex) override;
  HRESULT GetOutputCompatibilityIndex(BOOL* pfOldIndex) override;
  HRESULT put_Mode(InterleavingMode mode) override;
  HRESULT get_Mode(InterleavingMode* pMode) override;
  HRESULT put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) override;
  HRESULT get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) override;

 private:
  friend class CAviMuxInputPin;
  class Muxer;

  void InputConnected(int index);
  HRESULT ReceiveOn(int index, IMediaSample* sample) override;
  HRESULT EndOfStreamOn(int index) override;
  void FinishLocked(bool delivering);
  // Writes the header with the counts so far into the file, so a recording cut off states its length.
  void RefreshHeaderLocked();

  CCritSec m_filterLock;
  std::vector<std::unique_ptr<CAviMuxInputPin>> m_inputs;
  std::unique_ptr<CAviMuxOutputPin> m_output;

  LONG m_masterStream = -1;
  BOOL m_oldIndex = TRUE;
  InterleavingMode m_mode = INTERLEAVE_CAPTURE;
  REFERENCE_TIME m_interleave = 10000000, m_preroll = 0;

  std::mutex m_muxLock;
  std::unique_ptr<Muxer> m_muxer;
  std::vector<bool> m_eos;
  bool m_finished = false;
  DownstreamFilePatch m_patch;
};

CORVEXA_EXPORT_END
