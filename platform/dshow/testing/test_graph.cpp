/*
 * Builds test graphs in steps that feed one another: AddFileDemux hands back the demultiplexer
 * that AddStreamPin makes its pins on, and such a pin is where AddChain starts. A failed assertion
 * ends only the helper it is in, leaving the graph as far as it was built.
 */
#include "platform/dshow/testing/test_graph.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/win32/utf.h"

namespace dshow_testing {

void AddFileDemux(CFilterGraph* graph, const std::filesystem::path& ts, ComPtr<CMpeg2Demultiplexer>& demux) {
  auto source = MakeObject<CFilePushSource>();
  ASSERT_EQ(S_OK, source->Load(Utf8ToUtf16(ts.string()).c_str())) << ts;
  demux = MakeObject<CMpeg2Demultiplexer>();
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(demux.Get(), u"Demux"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr));
}

CMediaType StreamType(const GUID& major, const GUID& subtype) {
  CMediaType type(&major);
  type.SetSubtype(&subtype);
  return type;
}

void AddStreamPin(CMpeg2Demultiplexer* demux, const CMediaType& type, const char16_t* name, ULONG pid,
                  ComPtr<IPin>& pin) {
  // CreateOutputPin gets a writable name and media type, so both const arguments are copied first.
  std::u16string pinName = name;
  CMediaType copy(type);
  ASSERT_EQ(S_OK, demux->CreateOutputPin(&copy, pinName.data(), &pin));
  ComPtr<IMPEG2PIDMap> map;
  ASSERT_EQ(S_OK, pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)));
  ASSERT_EQ(S_OK, map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM));
}

void AddChain(CFilterGraph* graph, IPin* from, std::initializer_list<ChainLink> chain) {
  // Every filter joins the graph before the first connection, because ConnectDirect works on
  // filters the graph already holds.
  for (const ChainLink& link : chain) ASSERT_EQ(S_OK, graph->AddFilter(link.filter, link.name));
  IPin* out = from;
  for (const ChainLink& link : chain) {
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, link.filter->GetPin(0), nullptr));
    // Pin 1 is taken as the output. A filter with a single pin ends the chain: a link after it
    // would be connected from a null pin.
    out = link.filter->GetPinCount() > 1 ? link.filter->GetPin(1) : nullptr;
  }
}

void AddSourceChain(CFilterGraph* graph, ChainLink source, std::initializer_list<ChainLink> chain) {
  ASSERT_EQ(S_OK, graph->AddFilter(source.filter, source.name));
  ASSERT_NO_FATAL_FAILURE(AddChain(graph, source.filter->GetPin(0), chain));
}

HRESULT SampleWatcher::SampleCB(double, IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  REFERENCE_TIME start = 0, stop = 0;
  // Only a failure gives -1; a sample with a start but no stop time returns a success code and
  // keeps its start.
  if (FAILED(sample->GetTime(&start, &stop))) start = -1;
  // OnSample must not take this mutex again, as it is not recursive.
  std::lock_guard guard(lock);
  OnSample(sample, data, sample->GetActualDataLength(), start);
  return S_OK;
}

}  // namespace dshow_testing
