// The fixture the catalogue's operations on the stand-ins' trace share (maker_b_trace_test.cpp,
// maker_b_trace_more_test.cpp): recording stand-ins for the classes whose real filters other tests
// use, a fresh trace and script for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "graph/core/maker/ccorvexafilters.h"
#include "interfaces/maker_filter_classes.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"

namespace maker_b_trace {

// The process's home, HOME and XDG_RUNTIME_DIR pointing into it before any test runs.
extern const std::filesystem::path kHome;

class MakerB : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stand-ins that record, for the classes whose real filters other tests use.
    ASSERT_EQ(RegisterRecordingStandIn(CLSID_CorvexaWaveEffect, {IID_IMakerProperties}), S_OK);
    for (const CLSID* clsid : {&CLSID_CorvexaAACEncoder, &CLSID_CorvexaH264Encoder, &CLSID_CorvexaMP4Multiplexer,
                               &CLSID_CorvexaDTVCCDecoder})
      ASSERT_EQ(RegisterRecordingStandIn(*clsid, MakerStandInInterfaces(*clsid)), S_OK);
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
    ClearMakerTrace();
    ResetMakerScript();
  }
  void TearDown() override { ResetMakerScript(); }

  // Positions called through `iid`, in order.
  static std::vector<UINT> Positions(const IID& iid) {
    std::vector<UINT> out;
    for (const auto& call : MakerTrace(iid)) out.push_back(call.position);
    return out;
  }
  static std::vector<int64_t> Args(const MakerCall& call) {
    std::vector<int64_t> out;
    for (const auto& arg : call.args) out.push_back(arg.value);
    return out;
  }

  CCorvexaFilters filters;
};

}  // namespace maker_b_trace
