// What the catalogue's tests share: every class the catalogue creates served by the maker-filter
// stand-ins (recording ones where the real filter lives in another library), a fresh trace and
// script per test, and the trace as (position, argument values) lists.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "graph/core/maker/maker_filter_table.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

using CallList = std::vector<std::pair<UINT, std::vector<int64_t>>>;

// The calls through `iid`, each as its position and its arguments' values (pointers as addresses).
inline CallList Calls(const IID& iid) {
  CallList list;
  for (const MakerCall& call : MakerTrace(iid)) {
    std::vector<int64_t> values;
    for (const MakerArg& arg : call.args) values.push_back(arg.value);
    list.emplace_back(call.position, std::move(values));
  }
  return list;
}

inline std::vector<UINT> Positions(const IID& iid) {
  std::vector<UINT> positions;
  for (const MakerCall& call : MakerTrace(iid)) positions.push_back(call.position);
  return positions;
}

class MakerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    static std::filesystem::path home = MakeProcessHome("graph-maker");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("TMPDIR", home.c_str(), 1);
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Classes served elsewhere get a recording stand-in here (the first registration serves).
    auto standIn = [](const CLSID& clsid) { RegisterRecordingStandIn(clsid, MakerStandInInterfaces(clsid)); };
    for (const MakerFilterRow& row : kMakerFilterRows) {
      standIn(*row.clsid);
      if (row.fallback) standIn(*row.fallback);
    }
    standIn(CLSID_CorvexaAudioDecoderNonAC3);
  }

 protected:
  void SetUp() override {
    ResetMakerScript();
    ClearMakerTrace();
  }
  void TearDown() override { ResetMakerScript(); }

  static std::u16string ScratchFile(const std::u16string& name) {
    return Utf8ToUtf16(std::filesystem::path(getenv("HOME")).string()) + u"/" + name;
  }
};
