// The PSI parser's reset while the stream goes on: a PAT arriving while the reset unmaps the
// PIDs it had learnt must not leave the PMT PID unmapped for good (an ATSC scan then found no
// programme at all, about one run in four under load).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "outside/psiparser/psi_parser_graph_filter.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/mpegts/crc32.h"
#include "platform/testing/process_home.h"

namespace {

// A section source whose pin keeps the PID map a demultiplexer would, and lets the test act at
// the moment a PID is unmapped, as the stream goes on meanwhile.
class HookedSectionPin : public CBaseOutputPin, public IMPEG2PIDMap {
 public:
  HookedSectionPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
      : CBaseOutputPin("HookedSectionPin", filter, lock, phr, u"PSI") {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IMPEG2PIDMap) return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return *mt->Type() == MEDIATYPE_MPEG2_SECTIONS ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = CMediaType(&MEDIATYPE_MPEG2_SECTIONS);
    mt->SetSubtype(&MEDIASUBTYPE_MPEG2DATA);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    ALLOCATOR_PROPERTIES want = *request, actual{};
    want.cBuffers = std::max<LONG>(want.cBuffers, 4);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, 4096);
    return allocator->SetProperties(&want, &actual);
  }

  HRESULT MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override {
    for (ULONG i = 0; i < count; ++i) mapped[pids[i]] = content;
    return S_OK;
  }
  HRESULT UnmapPID(ULONG count, ULONG* pids) override {
    if (auto hook = std::exchange(onUnmap, nullptr)) hook();
    for (ULONG i = 0; i < count; ++i) mapped.erase(pids[i]);
    return S_OK;
  }
  HRESULT EnumPIDMap(IEnumPIDMap**) override { return E_NOTIMPL; }

  // One section as the demultiplexer hands it: its PID in the media time.
  HRESULT Send(ULONG pid, const std::vector<BYTE>& section) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::copy(section.begin(), section.end(), data);
    sample->SetActualDataLength(static_cast<LONG>(section.size()));
    LONGLONG start = pid, stop = pid + 1;
    sample->SetMediaTime(&start, &stop);
    hr = Deliver(sample);
    sample->Release();
    return hr;
  }

  std::map<ULONG, MEDIA_SAMPLE_CONTENT> mapped;
  std::function<void()> onUnmap;
};

class HookedSectionSource : public CBaseFilter {
 public:
  explicit HookedSectionSource(HRESULT* phr)
      : CBaseFilter("HookedSectionSource", nullptr, &m_lock, GUID{}, phr), m_pin(this, &m_lock, phr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  HookedSectionPin& Pin() { return m_pin; }

 private:
  CCritSec m_lock;
  HookedSectionPin m_pin;
};

// A PAT of one programme whose PMT is on `pmtPid`.
std::vector<BYTE> Pat(WORD programNumber, WORD pmtPid) {
  std::vector<BYTE> s = {0x00, 0xB0, 13,                              // table id, syntax, length
                         0x00, 0x01, 0xC1, 0x00, 0x00,                // stream id 1, version 0, section 0 of 0
                         static_cast<BYTE>(programNumber >> 8), static_cast<BYTE>(programNumber),
                         static_cast<BYTE>(0xE0 | pmtPid >> 8), static_cast<BYTE>(pmtPid)};
  const DWORD crc = Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<BYTE>(crc >> shift));
  return s;
}

TEST(PsiParserReset, APatArrivingWhileTheResetUnmapsLeavesThePmtPidMapped) {
  static const auto home = MakeProcessHome("psireset");
  HRESULT hr = S_OK;
  ComPtr<CFilterGraph> graph(new CFilterGraph(nullptr, &hr));
  ComPtr<HookedSectionSource> source(new HookedSectionSource(&hr));
  ComPtr<CPSIParserFilter> parser(new CPSIParserFilter(nullptr, &hr));
  ASSERT_EQ(S_OK, hr);
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(parser.Get(), u"Parser"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), parser->GetPin(0), nullptr));
  ASSERT_EQ(S_OK, graph->Pause());
  HookedSectionPin& pin = source->Pin();
  constexpr WORD kPmtPid = 0x100;
  const std::vector<BYTE> pat = Pat(3, kPmtPid);

  ASSERT_EQ(S_OK, pin.Send(0, pat));
  ASSERT_EQ(1u, pin.mapped.count(kPmtPid)) << "the PMT PID is followed";

  // The stream goes on while the reset gives back what it learnt: the next PAT arrives just as
  // the PMT PID is being unmapped.
  pin.onUnmap = [&] { EXPECT_EQ(S_OK, pin.Send(0, pat)); };
  ComPtr<IPSIParserFilter> control;
  ASSERT_EQ(S_OK, parser->QueryInterface(IID_IPSIParserFilter, reinterpret_cast<void**>(&control)));
  ASSERT_EQ(S_OK, control->ResetSections());
  EXPECT_FALSE(pin.onUnmap) << "the reset unmapped the PMT PID";

  // Whatever the order, the PAT that follows has the PMT PID mapped again, and the parser's
  // own view of the map is the demultiplexer's.
  ASSERT_EQ(S_OK, pin.Send(0, pat));
  EXPECT_EQ(1u, pin.mapped.count(kPmtPid));
  EXPECT_EQ(parser->MappedPids(), pin.mapped);
  graph->Stop();
}

}  // namespace
