// The device filter's transport stream across tunes: the first sample of each newly tuned
// multiplex says the stream jumped, so downstream drops what it held half assembled of the last
// one (a PES packet whose continuity count happens to run on would otherwise swallow the new
// multiplex's first packets).
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/bda/cbdadevicefilter.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/bda/virtual_tuner.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"

namespace device_filter_test {

// The streaming thread waits in the renderer once it holds `limit` samples, until the test
// raises the limit; so a tune lands between two samples, never inside one.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  size_t limit = 0, held = 0;
  bool open = false;
};

std::vector<BYTE> FirstPacket(const std::string& file) {
  std::vector<BYTE> packet(188);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(packet.data()), 188);
  return packet;
}

TEST(BdaDeviceFilter, TheFirstSampleOfEachTunedMultiplexSaysTheStreamJumped) {
  if (!bda_testing::HaveSampleMuxes()) GTEST_SKIP() << "no sample multiplexes in this build tree";
  MakeProcessHome("bda-device-filter");
  const VirtualCatalogue catalogue = VirtualCatalogue::Load(bda_testing::UseSampleCatalogue(false));
  const VirtualCard* dvbt = nullptr;
  const VirtualCard* dvbs = nullptr;
  for (const VirtualCard& c : catalogue.cards) {
    if (c.name == u"Corvexa Virtual DVB-T") dvbt = &c;
    if (c.name == u"Corvexa Virtual DVB-S") dvbs = &c;
  }
  ASSERT_TRUE(dvbt && dvbs && !dvbt->muxes.empty() && !dvbs->muxes.empty());
  // The DVB-T card with a second multiplex on the next channel, carrying another sample's file.
  VirtualCard card = *dvbt;
  VirtualMux next = card.muxes.front();
  next.frequencyKHz += 8000;
  next.file = dvbs->muxes.front().file;
  card.muxes.push_back(next);
  const VirtualMux* muxes[] = {&card.muxes.front(), &card.muxes.back()};
  ASSERT_EQ(muxes[0]->system, DeliverySystem::DvbT);
  ASSERT_NE(FirstPacket(muxes[0]->file), FirstPacket(muxes[1]->file));

  ComPtr<IBaseFilter> device = CreateBdaDeviceFilter(card.name, card.standards, std::make_unique<VirtualTuner>(card, false));
  ASSERT_TRUE(device);
  auto* filter = static_cast<CBdaDeviceFilter*>(device.Get());
  auto graph = MakeObject<CFilterGraph>();
  auto renderer = MakeObject<CapturingRenderer>();
  ASSERT_EQ(S_OK, graph->AddFilter(device.Get(), u"Device"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), u"Capture"));
  ComPtr<IPin> output;
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, device->EnumPins(&pins));
  for (ComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin.Reset()) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    if (direction == PINDIR_OUTPUT) output = pin;
  }
  ASSERT_TRUE(output);
  ASSERT_EQ(S_OK, graph->ConnectDirect(output.Get(), renderer->GetPin(0), nullptr));

  Gate gate;
  renderer->onSample = [&] {
    std::unique_lock<std::mutex> lock(gate.mutex);
    ++gate.held;
    gate.changed.notify_all();
    if (gate.open) {
      renderer->samples.pop_back();  // stopping: nothing more is kept
      return;
    }
    gate.changed.wait(lock, [&] { return gate.open || gate.held < gate.limit; });
  };
  auto takeUpTo = [&](size_t limit) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.limit = limit;
    gate.changed.notify_all();
    return gate.changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate.held >= limit; });
  };
  auto tune = [&](const VirtualMux& mux) {
    TuneSettings s;
    s.system = DeliverySystem::DvbT;
    s.frequencyHz = uint64_t{mux.frequencyKHz} * 1000;
    s.bandwidthHz = mux.bandwidthMHz * 1000000;
    return filter->Control().Tune(s);
  };

  // Each step: the multiplex tuned while the stream waits, then the samples it gives.
  constexpr size_t kPerTune = 3;
  constexpr int kTunes[] = {0, 1, 0};
  ASSERT_EQ(S_OK, tune(*muxes[0]));
  ASSERT_EQ(S_OK, graph->Run());
  for (size_t step = 0; step < std::size(kTunes); ++step) {
    if (step > 0) {
      ASSERT_EQ(S_OK, tune(*muxes[kTunes[step]]));
    }
    ASSERT_TRUE(takeUpTo((step + 1) * kPerTune)) << "step " << step;
  }
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  }
  graph->Stop();

  ASSERT_GE(renderer->samples.size(), std::size(kTunes) * kPerTune);
  for (size_t step = 0; step < std::size(kTunes); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::vector<BYTE> first = FirstPacket(muxes[kTunes[step]]->file);
    for (size_t i = 0; i < kPerTune; ++i) {
      const CapturedSample& s = renderer->samples[step * kPerTune + i];
      ASSERT_GE(s.bytes.size(), 188u);
      // The tune restarts the multiplex's file: its first sample begins with the file's first packet.
      if (i == 0) {
        EXPECT_EQ(first, std::vector<BYTE>(s.bytes.begin(), s.bytes.begin() + 188));
      }
      EXPECT_EQ(i == 0, s.discontinuity) << "sample " << i;
    }
  }
}

}  // namespace device_filter_test
