// Small test graphs over a transport-stream file: the file source into the demultiplexer, an
// output pin carrying one PID's elementary stream, a chain of filters connected output to input,
// and a grabber callback a test keeps on its stack. The helpers assert as they go: call them
// under ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <mutex>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/csamplegrabber.h"

namespace dshow_testing {

// A file source reading `ts` and the demultiplexer it feeds, both added to `graph`.
void AddFileDemux(CFilterGraph* graph, const std::filesystem::path& ts, ComPtr<CMpeg2Demultiplexer>& demux);

// A media type of that major type and subtype, with no format.
CMediaType StreamType(const GUID& major, const GUID& subtype);

// An output pin of the demultiplexer with `type`, carrying the elementary stream of `pid`.
void AddStreamPin(CMpeg2Demultiplexer* demux, const CMediaType& type, const char16_t* name, ULONG pid,
                  ComPtr<IPin>& pin);

// Adds each filter under its name, connects `from` to the first one's input and each one's output
// (its second pin) to the next one's input.
struct ChainLink {
  CBaseFilter* filter;
  const char16_t* name;
};
void AddChain(CFilterGraph* graph, IPin* from, std::initializer_list<ChainLink> chain);
// Adds `source` and connects its first pin through `chain` as AddChain does.
void AddSourceChain(CFilterGraph* graph, ChainLink source, std::initializer_list<ChainLink> chain);

// A grabber callback that lives on a test's stack (no reference counting): each sample reaches
// OnSample under `lock`, with its bytes and its start time (-1 when it has none).
class SampleWatcher : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample* sample) override;
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  std::mutex lock;

 protected:
  virtual void OnSample(IMediaSample* sample, const BYTE* data, LONG length, REFERENCE_TIME start) = 0;
};

}  // namespace dshow_testing
