// CheckNvidiaVGA over a fake NVAPI entry: which machines answer yes, and the initialisation that
// is retried only after a failure.
#include <gtest/gtest.h>

#include <vector>

#include "graph/core/nvidia_check.h"

namespace {

// The defaults describe a driver that loads and succeeds but lists no GPU, so a test sets only
// what its case needs.
struct FakeDriver {
  bool present = true;
  int initializeStatus = 0;
  int enumStatus = 0;
  std::vector<uint32_t> outputMasks;  // one per GPU
  // Indexed like outputMasks; a GPU beyond its end reports 0, so most cases leave it empty.
  std::vector<int> outputStatus;      // per GPU, 0 when empty
  int initializeCalls = 0;
};
FakeDriver gFake;

int Initialize() {
  ++gFake.initializeCalls;
  return gFake.initializeStatus;
}
int EnumPhysicalGpus(void** handles, uint32_t* count) {
  // A handle is the GPU's index plus one, so the first GPU does not get a null handle.
  // GetConnectedOutputs takes the one off again: handle 2 is index 1.
  for (size_t i = 0; i < gFake.outputMasks.size(); ++i) handles[i] = reinterpret_cast<void*>(i + 1);
  *count = static_cast<uint32_t>(gFake.outputMasks.size());
  // Handles and count are filled in even when the status is a failure, so the "enumeration fails"
  // case can answer 0 only if the status is looked at.
  return gFake.enumStatus;
}
int GetConnectedOutputs(void* handle, uint32_t* mask) {
  const size_t gpu = reinterpret_cast<size_t>(handle) - 1;
  EXPECT_EQ(*mask, 0u) << "the mask is cleared before the call";
  *mask = gFake.outputMasks.at(gpu);
  return gpu < gFake.outputStatus.size() ? gFake.outputStatus[gpu] : 0;
}
void* Query(uint32_t id) {
  switch (id) {
    case 0x0150E828: return reinterpret_cast<void*>(&Initialize);
    case 0xE5AC921F: return reinterpret_cast<void*>(&EnumPhysicalGpus);
    case 0x1730BFC9: return reinterpret_cast<void*>(&GetConnectedOutputs);
    default: return nullptr;
  }
}
NvApiQueryInterfaceFunction FakeLoader() { return gFake.present ? &Query : nullptr; }

class NvidiaCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = {};
    // The tests rely on this making the next check initialise afresh; otherwise a success from an
    // earlier test would hide the refusal the retry test begins with.
    SetNvApiLoader(&FakeLoader);
  }
  void TearDown() override { SetNvApiLoader(nullptr); }
};

TEST_F(NvidiaCheck, AnswersYesOnlyForAGpuThatDrivesADisplay) {
  auto driver = [](std::vector<uint32_t> masks, int initialize = 0, int enumerate = 0, std::vector<int> status = {}) {
    FakeDriver d;
    d.outputMasks = std::move(masks);
    d.initializeStatus = initialize;
    d.enumStatus = enumerate;
    d.outputStatus = std::move(status);
    return d;
  };
  FakeDriver missing;
  missing.present = false;
  const struct {
    const char* machine;
    FakeDriver driver;
    BOOL expected;
  } cases[] = {
      {"no driver library", missing, 0},
      {"initialisation refused", driver({1}, -1), 0},
      {"enumeration fails", driver({1}, 0, -3), 0},
      {"no GPU", driver({}), 0},
      {"one GPU without a display", driver({0}), 0},
      {"one GPU with a display", driver({0x4}), 1},
      {"second of two GPUs drives a display", driver({0, 0x100}), 1},
      {"outputs query fails despite a mask", driver({0x1}, 0, 0, {-101}), 0},
  };
  for (const auto& c : cases) {
    gFake = c.driver;
    SetNvApiLoader(&FakeLoader);
    EXPECT_EQ(CheckNvidiaVGA(), c.expected) << c.machine;
  }
}

TEST_F(NvidiaCheck, InitialisesOnceAfterSuccessAndRetriesAfterFailure) {
  gFake.outputMasks = {1};
  gFake.initializeStatus = -1;
  EXPECT_EQ(CheckNvidiaVGA(), 0);
  gFake.initializeStatus = 0;
  EXPECT_EQ(CheckNvidiaVGA(), 1);
  EXPECT_EQ(CheckNvidiaVGA(), 1);
  // One call for the refused attempt and one for the successful retry; the third check adds none.
  EXPECT_EQ(gFake.initializeCalls, 2);
  gFake.outputMasks = {0};  // not cached: each call asks again
  EXPECT_EQ(CheckNvidiaVGA(), 0);
}

// It has its own suite name because googletest does not let TEST and TEST_F share one.
TEST(NvidiaCheckDefault, WithoutTheDriverLibraryAnswersNo) {
  SetNvApiLoader(nullptr);
  EXPECT_EQ(CheckNvidiaVGA(), 0);
}

}  // namespace
