// A tune against the device filter's running stream: once the tune has returned, no packet of the
// multiplex tuned away from reaches a receiver, whether it was being delivered during the tune,
// read just before it or still queued on its way; the new multiplex's first sample says the
// stream jumped. A scan that forgets its tables after the tune and reads them again then reads
// only the new multiplex's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/bda/cbdadevicefilter.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/bda/virtual_tuner.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cinftee.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"

namespace {

TuneSettings Terrestrial(uint64_t kHz) {
  TuneSettings s;
  s.system = DeliverySystem::DvbT;
  s.frequencyHz = kHz * 1000;
  s.bandwidthHz = 8000000;
  return s;
}

// The transport stream ids of the PAT sections that start in a run of packets.
std::set<int> PatStreamIds(const BYTE* data, LONG size) {
  std::set<int> ids;
  for (LONG at = 0; at + 188 <= size; at += 188) {
    const BYTE* p = data + at;
    if (p[0] != 0x47 || (((p[1] & 0x1F) << 8) | p[2]) != 0 || !(p[1] & 0x40)) continue;
    size_t payload = 4;
    if (p[3] & 0x20) payload += 1 + p[4];
    if (payload >= 188) continue;
    const size_t section = payload + 1 + p[payload];  // past the pointer field
    if (section + 5 <= 188 && p[section] == 0x00) ids.insert((p[section + 3] << 8) | p[section + 4]);
  }
  return ids;
}

// Records what each sample carried and whether the tune had returned when the receiver was done
// with it; holds one sample of a chosen stream when asked, as a slow receiver would.
class Receiver final : public ISampleGrabberCB {
 public:
  struct Seen {
    std::set<int> streamIds;
    bool discontinuity = false;
    bool afterTune = false;
  };
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }  // lives on the test's stack
  ULONG Release() override { return 1; }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  HRESULT SampleCB(double, IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    Seen seen;
    seen.streamIds = PatStreamIds(data, sample->GetActualDataLength());
    seen.discontinuity = sample->IsDiscontinuity() == S_OK;
    std::unique_lock lock(mutex_);
    if (holdStream_ >= 0 && seen.streamIds.count(holdStream_)) {
      holdStream_ = -1;
      holding_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !holding_; });
    }
    seen.afterTune = tuned.load();
    seen_.push_back(seen);
    changed_.notify_all();
    return S_OK;
  }

  void HoldNext(int streamId) {
    std::lock_guard lock(mutex_);
    holdStream_ = streamId;
  }
  bool WaitHolding() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_; });
  }
  void LetGo() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  bool WaitFor(int streamId) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const Seen& s : seen_)
        if (s.streamIds.count(streamId)) return true;
      return false;
    });
  }
  std::vector<Seen> Samples() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::atomic<bool> tuned{false};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int holdStream_ = -1;
  bool holding_ = false;
  std::vector<Seen> seen_;
};

// What lies between the device and the receiver: the receiver straight on the device's pin, or
// behind a tee, whose output queue hands samples on from a thread of its own (as the digital
// graph's transport splitter and time-shift stage do), so the device's own delivery has long
// returned while the previous multiplex's samples still wait in the queue.
struct Path {
  const char* name;
  bool throughQueue;
};

TEST(TuneBarrier, NoPacketOfTheMultiplexTunedAwayFromArrivesAfterTheTune) {
  if (!bda_testing::HaveSampleMuxes()) GTEST_SKIP() << "no sample multiplexes in this build tree";
  MakeProcessHome("bda-tune-barrier");
  const VirtualCatalogue catalogue = VirtualCatalogue::Load(bda_testing::UseSampleCatalogue(false));
  const VirtualCard* card = nullptr;
  for (const VirtualCard& c : catalogue.cards)
    if (c.name == u"Corvexa Virtual DVB-T") card = &c;
  ASSERT_NE(card, nullptr);
  constexpr Path kPaths[] = {{"straight to the receiver", false}, {"through a queueing tee", true}};
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    // Unpaced: the stream runs as fast as it is read, so a sample is always on its way.
    ComPtr<IBaseFilter> filter =
        CreateBdaDeviceFilter(card->name, card->standards, std::make_unique<VirtualTuner>(*card, false));
    auto* device = dynamic_cast<CBdaDeviceFilter*>(filter.Get());
    ASSERT_NE(device, nullptr);
    // The DVB-T multiplex (transport stream 1), then the DMB-TH one the same demodulator finds (2).
    ASSERT_EQ(device->Control().Tune(Terrestrial(474000)), S_OK);

    auto graph = MakeObject<CFilterGraph>();
    auto tee = MakeObject<CInfTee>();
    auto grabber = MakeObject<CSampleGrabber>();
    auto renderer = MakeObject<CNullRenderer>();
    Receiver receiver;
    ASSERT_EQ(grabber->SetCallback(&receiver, 0), S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"Device"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabber.Get(), u"Grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);
    if (path.throughQueue) {
      ASSERT_EQ(graph->AddFilter(tee.Get(), u"Tee"), S_OK);
      ASSERT_EQ(graph->ConnectDirect(device->GetPin(1), tee->GetPin(0), nullptr), S_OK);
      ASSERT_EQ(graph->ConnectDirect(tee->GetPin(1), grabber->GetPin(0), nullptr), S_OK);
    } else {
      ASSERT_EQ(graph->ConnectDirect(device->GetPin(1), grabber->GetPin(0), nullptr), S_OK);
    }
    ASSERT_EQ(graph->ConnectDirect(grabber->GetPin(1), renderer->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_TRUE(receiver.WaitFor(1));

    // A sample of the first multiplex held by the receiver while the tune comes (behind the tee,
    // more of them queue up meanwhile).
    receiver.HoldNext(1);
    ASSERT_TRUE(receiver.WaitHolding());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::atomic<bool> returned{false};
    std::thread tune([&] {
      EXPECT_EQ(device->Control().Tune(Terrestrial(546000)), S_OK);
      receiver.tuned = true;
      returned = true;
    });
    // Time for the tune to return if it does not wait for the held sample.
    for (int i = 0; i < 100 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(returned) << "the tune returned while a sample of the old multiplex was on its way";
    receiver.LetGo();
    tune.join();
    ASSERT_TRUE(receiver.WaitFor(2));
    graph->Stop();
    grabber->SetCallback(nullptr, 0);

    const std::vector<Receiver::Seen> samples = receiver.Samples();
    size_t lastOld = 0, firstNew = samples.size();
    for (size_t i = 0; i < samples.size(); ++i) {
      if (samples[i].streamIds.count(1)) lastOld = i;
      if (samples[i].streamIds.count(2) && firstNew == samples.size()) firstNew = i;
      if (samples[i].afterTune) {
        EXPECT_EQ(samples[i].streamIds.count(1), 0u) << "sample " << i << ": the multiplex tuned away from, after the tune";
      }
    }
    ASSERT_LT(firstNew, samples.size());
    ASSERT_LT(lastOld, firstNew);
    bool jumped = false;
    for (size_t i = lastOld + 1; i <= firstNew; ++i) jumped |= samples[i].discontinuity;
    EXPECT_TRUE(jumped) << "the new multiplex's first sample says the stream jumped";
  }
}

}  // namespace
