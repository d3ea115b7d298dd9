// The conditional-access control against the CA module stand-in: the slot table, the relays
// and the PMT hand-over with its retry timer.
#include <gtest/gtest.h>

#include <cstddef>

#include "graph/psi/conditional_access.h"
#include "graph/psi/tests/program_fixtures.h"
#include "graph/psi/tests/recording_host.h"
#include "outside/camodule/ca_module.h"

using namespace program_fixtures;

namespace {

// What a host callback last received, and how often it ran since SetUp.
struct Received {
  void* data = nullptr;
  LONG user = 0;
  int calls = 0;
};
// Globals, because the callbacks are plain functions whose only context is a LONG. SetUp clears
// them, otherwise counts would carry over between tests.
Received g_status, g_mmi;
// The right-hand side is built before the assignment, so the old count is read first and then
// raised by one.
void OnStatus(void* data, LONG user) { g_status = {data, user, g_status.calls + 1}; }
void OnMmi(void* data, LONG user) { g_mmi = {data, user, g_mmi.calls + 1}; }

std::vector<std::string> Methods(const CZelkCaModule& module) {
  std::vector<std::string> names;
  for (const CaModuleCall& call : module.Calls()) names.push_back(call.Method);
  return names;
}

class ConditionalAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterZelkCaModule(), S_OK);
    CZelkCaModule::SetScript({});
    // Drops a module left by an earlier test, so Last() can't return one that this test did not
    // create.
    CZelkCaModule::ForgetLast();
    g_status = {};
    g_mmi = {};
    collector_ = MakeComObject<CPSIParserCollector>();
    host_.psi = ComPtr<IPSIParserFilter>(collector_.Get());
    host_.state = GraphState::Stopped;  // the mapping only records the program
  }
  void TearDown() override { CZelkCaModule::ForgetLast(); }

  RecordingHost host_;
  ComPtr<CPSIParserCollector> collector_;
  // Declaration order matters: mapping_ is built from host_, and ca_ from both, so they must come
  // after what they refer to.
  CDtvProgramMapping mapping_{host_};
  CDtvConditionalAccess ca_{host_, mapping_};
};

}  // namespace

// Without a module the menu slots and Close fail. Setting the status callback still succeeds,
// because the host's pointer is kept for later.
TEST_F(ConditionalAccess, SlotsBeforeInitRefuse) {
  const char text[] = "1234";
  EXPECT_EQ(ca_.ZelkCaEnterMenu(0), E_FAIL);
  EXPECT_EQ(ca_.ZelkCaCloseMenu(0), E_FAIL);
  EXPECT_EQ(ca_.ZelkCaSendCurrentAnswerText(0, text, 4), E_FAIL);
  EXPECT_EQ(ca_.ZelkCaSendSelectedChoice(0, 1), E_FAIL);
  EXPECT_EQ(ca_.ZelkCaClose(), E_FAIL);
  EXPECT_EQ(ca_.ZelkCaSetStatusCallback(OnStatus, 7), S_OK);  // stored, no module to tell
  int data = 0;
  // The callback is already stored at this point, so the refusal comes from the missing module
  // alone.
  EXPECT_EQ(ca_.UpdateCIStatus(&data), E_FAIL);  // no module: dropped
  EXPECT_EQ(g_status.calls, 0);
}

// Follows a module from Init to Close through its call log. Init registers the status relay before
// CAS_Init, and Close takes back both relays before it closes the module.
TEST_F(ConditionalAccess, InitHandsTheModuleTheDeviceAndTheMenuSlotsPassThrough) {
  ASSERT_EQ(ca_.ZelkCaInit(), S_OK);
  auto module = CZelkCaModule::Last();
  ASSERT_TRUE(module);
  auto calls = module->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Method, "RegisterCallback");
  EXPECT_EQ(calls[0].Args, std::vector<intptr_t>{1});
  EXPECT_EQ(calls[1].Method, "CAS_Init");
  // The device text is compared by address: the module gets the host's own pointer.
  EXPECT_EQ(calls[1].Args, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(host_.deviceText), 0, 0}));

  const char text[] = "0000";
  EXPECT_EQ(ca_.ZelkCaEnterMenu(1), S_OK);
  EXPECT_EQ(ca_.ZelkCaSendCurrentAnswerText(1, text, 4), S_OK);
  EXPECT_EQ(ca_.ZelkCaSendSelectedChoice(1, 3), S_OK);
  EXPECT_EQ(ca_.ZelkCaCloseMenu(1), S_OK);
  // calls is a copy of the log, so it has to be fetched again to see the four menu calls.
  calls = module->Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[2].Method, "EnterMenu");
  EXPECT_EQ(calls[2].Args, std::vector<intptr_t>{1});
  EXPECT_EQ(calls[3].Method, "SendCurrentAnswerText");
  // Four bytes, as the length argument says; the terminator of the text is not passed on.
  EXPECT_EQ(calls[3].Bytes, (Bytes{'0', '0', '0', '0'}));
  EXPECT_EQ(calls[4].Args, (std::vector<intptr_t>{1, 3}));
  EXPECT_EQ(calls[5].Method, "CloseMenu");

  EXPECT_EQ(ca_.ZelkCaClose(), S_OK);
  EXPECT_EQ(Methods(*module), (std::vector<std::string>{"RegisterCallback", "CAS_Init", "EnterMenu",
                                                         "SendCurrentAnswerText", "SendSelectedChoice", "CloseMenu",
                                                         "RegisterCallback", "RegisterMMICallback", "Close"}));
  // Entry 6 is the second RegisterCallback. Its argument 0 withdraws the relay that the 1 in entry
  // 0 had set.
  EXPECT_EQ(module->Calls()[6].Args, std::vector<intptr_t>{0});
  EXPECT_FALSE(ca_.HasModule());
  EXPECT_EQ(ca_.ZelkCaEnterMenu(1), E_FAIL);
}

// The module's own error code comes back from ZelkCaInit and is logged, and the object ends up as
// it was before Init, with the slots refusing.
TEST_F(ConditionalAccess, FailedCasInitReleasesTheModule) {
  CZelkCaModule::SetScript({.CasInit = static_cast<HRESULT>(0x80004005u)});
  EXPECT_EQ(ca_.ZelkCaInit(), static_cast<HRESULT>(0x80004005u));
  EXPECT_FALSE(ca_.HasModule());
  EXPECT_EQ(ca_.ZelkCaEnterMenu(0), E_FAIL);
  EXPECT_TRUE(host_.Logged("[CDTVBuildGraph][CAS_Init][DEBUG] hr = 0x80004005"));
}

TEST_F(ConditionalAccess, MmiCallbackStoredBeforeInitReachesTheModuleOnlyWhenSetAgain) {
  // Unlike the status callback, this one reports failure when no module is there to take the
  // relay.
  EXPECT_EQ(ca_.ZelkCaSetMmiDataCallback(OnMmi, 0x55), E_FAIL);
  ASSERT_EQ(ca_.ZelkCaInit(), S_OK);
  auto module = CZelkCaModule::Last();
  int menu = 0;
  EXPECT_EQ(module->FireMmi(&menu), E_FAIL);  // the module was never given the relay
  EXPECT_EQ(g_mmi.calls, 0);
  // Init registers only the status relay, so the host has to set the MMI callback again once the
  // module exists.
  EXPECT_EQ(ca_.ZelkCaSetMmiDataCallback(OnMmi, 0x55), S_OK);
  EXPECT_EQ(module->FireMmi(&menu), S_OK);
  EXPECT_EQ(g_mmi.calls, 1);
  EXPECT_EQ(g_mmi.data, &menu);
  EXPECT_EQ(g_mmi.user, 0x55);
  // Null data is refused even with the module and the callback both in place.
  EXPECT_EQ(ca_.UpdateMMIData(nullptr), E_FAIL);
}

TEST_F(ConditionalAccess, StatusRelayCallsTheHostWithItsUserValue) {
  ASSERT_EQ(ca_.ZelkCaInit(), S_OK);
  auto module = CZelkCaModule::Last();
  int status = 0;
  // Init has already given the module the status relay, so this failure comes from the host
  // callback not being set.
  EXPECT_EQ(module->FireStatus(&status), E_FAIL);  // no host callback yet
  EXPECT_EQ(ca_.ZelkCaSetStatusCallback(OnStatus, 0x1234), S_OK);
  EXPECT_EQ(module->FireStatus(&status), S_OK);
  EXPECT_EQ(g_status.calls, 1);
  EXPECT_EQ(g_status.data, &status);
  EXPECT_EQ(g_status.user, 0x1234);
  EXPECT_EQ(ca_.UpdateCIStatus(nullptr), E_FAIL);
  LONG kind = 0;
  EXPECT_EQ(ca_.GetCiCaSupportLib(&kind), S_OK);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(ca_.GetCiCaSupportLib(nullptr), E_POINTER);
}

TEST_F(ConditionalAccess, HandOverRetriesEachSecondUntilThePmtArrives) {
  ASSERT_EQ(ca_.ZelkCaInit(), S_OK);
  auto module = CZelkCaModule::Last();
  mapping_.SetDemuxProgram(0x100, 1, 0x200, 0x101);
  // Clears what Init and the mapping recorded, so the lists below hold timer calls only.
  host_.ClearCalls();

  ca_.HandOverAfterTune();
  EXPECT_EQ(host_.Calls(), std::vector<std::string>{"start timer 1 1000 ms"});
  EXPECT_EQ(ca_.RetryTimerId(), 1u);
  ca_.OnRetryTick();
  // A tick without a PMT neither stops nor restarts the timer; the final call list shows a single
  // start.
  EXPECT_EQ(ca_.RetryTimerId(), 1u);  // still no PMT: the timer keeps running
  EXPECT_TRUE(host_.Logged("[DTV][Timer:CaSetChTimer][DEBUG]:"));

  // Program 1 on PID 0x100 is the pair given to SetDemuxProgram. Any other pair would leave the
  // hand-over waiting.
  const Bytes pmt = Pmt(1, 0x200, {{0x02, 0x200, {}}, {0x03, 0x101, Iso639("eng")}}, Descriptor(0x09, Hex("0B 00 FF F0")));
  Feed(*collector_, {{1, 0x100, pmt}});
  ca_.OnRetryTick();
  EXPECT_EQ(ca_.RetryTimerId(), 0u);
  EXPECT_EQ(host_.Calls(), (std::vector<std::string>{"start timer 1 1000 ms", "kill timer 1"}));
  const auto calls = module->Calls();
  ASSERT_EQ(calls.back().Method, "SendPMT");
  // The last argument is the section's length in bytes, which must agree with the bytes checked
  // next.
  EXPECT_EQ(calls.back().Args, (std::vector<intptr_t>{1, 0, 0, static_cast<intptr_t>(pmt.size())}));
  EXPECT_EQ(calls.back().Bytes, pmt);
}

// With the module gone a retry can never succeed, so the tick has to end the timer itself instead
// of running on each second.
TEST_F(ConditionalAccess, RetryTickWithoutTheModuleStopsTheTimer) {
  ASSERT_EQ(ca_.ZelkCaInit(), S_OK);
  ca_.HandOverAfterTune();
  ASSERT_EQ(ca_.RetryTimerId(), 1u);
  ca_.ZelkCaClose();
  ca_.OnRetryTick();
  EXPECT_EQ(ca_.RetryTimerId(), 0u);
  EXPECT_TRUE(host_.Calls().back() == "kill timer 1");
}

namespace {

// A filter that hands out a PMT section larger than any real one.
class OversizedPmt : public CPSIParserCollector {
 public:
  // Above the 1024 bytes the caller's buffer holds. The test shrinks it later to reach the exact
  // fit.
  Bytes section = Bytes(2000, 0x5A);
  // The handle points into this object's own vector, so it is valid only until section is resized
  // or the object goes away.
  HRESULT GetPMTSection(WORD, WORD, PSISectionHandle* handle) override {
    *handle = {0x100, 0x02, static_cast<DWORD>(section.size()), section.data()};
    return S_OK;
  }
  // Nothing was allocated for the handle, so there is nothing to free.
  HRESULT ReleasePMTSection(PSISectionHandle*) override { return S_OK; }
};

}  // namespace

TEST_F(ConditionalAccess, CurrentPmtDataRefusesMissingAndOversizedSections) {
  BYTE buffer[kCaPmtBufferBytes];
  std::memset(buffer, 0xEE, sizeof buffer);
  // A value no successful call would give, so an untouched length can be told from a written one.
  LONG length = -7;
  EXPECT_EQ(ca_.GetCurrentPMTData(buffer, &length), E_FAIL);  // the parser has no PMT yet
  EXPECT_EQ(length, -7);
  EXPECT_EQ(ca_.GetCurrentPMTData(nullptr, &length), E_POINTER);

  auto oversized = MakeComObject<OversizedPmt>();
  host_.psi = ComPtr<IPSIParserFilter>(oversized.Get());
  EXPECT_EQ(ca_.GetCurrentPMTData(buffer, &length), E_FAIL);
  EXPECT_EQ(length, -7);
  // First and last byte still hold the fill value: an oversized section is refused before any
  // copying, not cut to fit.
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(buffer[kCaPmtBufferBytes - 1], 0xEE);

  // Exactly 1024 bytes is the largest section accepted, so the limit is inclusive. Shrinking keeps
  // the 0x5A content, which must then reach the last byte of the buffer.
  oversized->section.resize(kCaPmtBufferBytes);
  EXPECT_EQ(ca_.GetCurrentPMTData(buffer, &length), S_OK);
  EXPECT_EQ(length, 1024);
  EXPECT_EQ(buffer[kCaPmtBufferBytes - 1], 0x5A);
}

// Offsets 1, 3 and 5 leave no room for alignment padding. A change of packing, field size or order
// would move Section away from byte 5.
TEST(CaPmtDescriptor, FieldsKeepTheirOrder) {
  EXPECT_EQ(offsetof(CaPmtDescriptor, Reserved0), 0u);
  EXPECT_EQ(offsetof(CaPmtDescriptor, Reserved1), 1u);
  EXPECT_EQ(offsetof(CaPmtDescriptor, SectionLength), 3u);
  EXPECT_EQ(offsetof(CaPmtDescriptor, Section), 5u);
}
