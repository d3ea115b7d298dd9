/*
 * Drives the device states (blank, preview, record, time-shift, playback and DVD) against fake
 * graph objects that keep a trace of calls, and a fake ALSA mixer whose lines can be read back. A
 * test gives a state its graph and parameters, starts it or changes its action, then compares
 * results, action ids, trace and mixer. Playback and DVD states obtain their graph through the
 * class object registered by the fixture, so those tests set factory_->next first. Some tests keep
 * the state in an inner block, because its destruction closes the graph and restores the mixer
 * lines, which is checked after the block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "outside/volutrix/volutrix.h"
#include "platform/com/combase.h"
#include "interfaces/schedule_record.h"
#include "platform/testing/process_home.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/win32/clock.h"
#include "player/device/playback_states.h"
#include "player/device/preview_state.h"
#include "player/device/record_states.h"
#include "player/device/testing/fake_graph_objects_made.h"

using namespace KORVAN::DEVICE;
using device_testing::FakeAnalogGraph;
using device_testing::FakeDigitalGraph;
using device_testing::FakeDvdGraph;
using device_testing::FakePlaybackGraph;

namespace {

// The graph broker as the playback states see it: hands out whichever object the test set.
class BrokerFactory : public ComObject<IClassFactory> {
 public:
  // A borrowed pointer: the test's own ComPtr keeps the object alive, so a test that sets this
  // clears it before that object goes. While it is null, creation fails as for an unregistered
  // class.
  IUnknown* next = nullptr;
  // The QueryInterface call gives the caller its own reference, and also passes on a fake's
  // refusal of an interface.
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    if (!next) return REGDB_E_CLASSNOTREG;
    return next->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

class StatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessHome("device-states-test");
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100), FakeAlsaMixer::Playback("Line", 0, 100)});
    mixer_.AddCard("hw:1", "HDA Intel PCH", {FakeAlsaMixer::Playback("Line", 0, 100)});  // same name, second card
    mixer_.AddCard("hw:2", "USB Audio", {FakeAlsaMixer::Capture("Capture", 0, 100)});
    library_ = InitAudioCtrl();
    factory_ = MakeComObject<BrokerFactory>();
    // Failed HRESULTs are negative, so any success code passes. Multiple use lets one registration
    // serve several creations, which a test that builds two states needs.
    ASSERT_GE(CoRegisterClassObject(CLSID_CorvexaGraphMaster, factory_.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_), 0);
  }
  // Revoking drops the reference COM holds on the factory; it has to happen while the cookie is
  // still at hand.
  void TearDown() override {
    CoRevokeClassObject(cookie_);
    FreeAudioCtrl(library_);
  }
  // Parameters for sound that comes through a mixer line and not through the graph. The playback
  // line is on a card name that two mixer cards share, and the record volume of 80 differs from
  // the values the tests start with, so a change is visible.
  static CommParams Loopback() {
    CommParams p;
    p.SetInputType(1);
    p.m_bGraphAudio = 0;
    p.m_strLoopbackPlaybackDevice = u"HDA Intel PCH";
    p.m_strLoopbackPlaybackInput = u"Line";
    p.m_strLoopbackRecordDevice = u"USB Audio";
    p.m_strLoopbackRecordInput = u"Capture";
    p.m_nLoopbackRecordVolume = 80;
    p.m_anColorValues = {10, 20, 30, 40, 50};
    p.m_nAspectRatioMode = 3;
    return p;
  }
  // These texts repeat the colour values set in Loopback, 10 to 50 for indexes 0 to 4; the two
  // must be changed together.
  static std::vector<std::string> ColorCalls() {
    return {"SetColorControlValues(0,10,2)", "SetColorControlValues(1,20,2)", "SetColorControlValues(2,30,2)",
            "SetColorControlValues(3,40,2)", "SetColorControlValues(4,50,2)"};
  }
  // Adds up the matches of all five texts: one full pass over the colours gives 5, a second pass
  // would give 10, and none gives 0.
  static size_t ColorCallCount(const device_testing::Trace& t) {
    size_t n = 0;
    for (const auto& c : ColorCalls()) n += t.Count(c);
    return n;
  }

  FakeAlsaMixer mixer_;
  // The handle from InitAudioCtrl, which tests pass to CreateStateMode and TearDown frees.
  DWORD library_ = 0;
  ComPtr<BrokerFactory> factory_;
  DWORD cookie_ = 0;
};

TEST_F(StatesTest, BlankStateStartsNothingAndKeepsItsMuteFlag) {
  BlankState blank;
  EXPECT_EQ(blank.GetStateID(), kStateBlank);
  EXPECT_EQ(std::u16string(blank.GetClassName()), u"TVDeviceBlankState");
  EXPECT_FALSE(blank.CreateStateMode(library_, 0, 0));
  EXPECT_TRUE(blank.ChangeAction(kActionRunning));
  EXPECT_EQ(blank.GetActionID(), kActionStopped);
  // Pointing out at itself gives it a non-null start, so the check below proves that a failed
  // request clears it.
  void* out = &out;
  EXPECT_EQ(blank.GetInterface(IID_IBaseGraph, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(blank.SetMute(1));
  INT flag = 0;
  EXPECT_TRUE(blank.GetMuteFlag(&flag));
  EXPECT_EQ(flag, 1);
  INT mute = 0;
  EXPECT_FALSE(blank.GetMute(&mute));  // no mixer line, no graph
}

TEST_F(StatesTest, SwitchHandsTheOldParametersOverAndUnknownIdsLeaveNoState) {
  auto analog = MakeComObject<FakeAnalogGraph>();
  // Both real states share one analog graph, so its trace runs on across the switches. An id
  // without a case gives a null state.
  auto make = [&](INT id) -> std::unique_ptr<TVDeviceState> {
    switch (id) {
      case kStateBlank: return std::make_unique<BlankState>();
      case kStatePreview: return std::make_unique<PreviewState>(analog.Get());
      case kStateRecord: return std::make_unique<RecordState>(analog.Get());
      default: return nullptr;
    }
  };
  std::unique_ptr<TVDeviceState> current;
  ASSERT_TRUE(SwitchState(&current, kStatePreview, make));
  CommParams p = Loopback();
  // Loopback does not set this field and its default is 0, so 17 in the next state can only have
  // come from the old one.
  p.m_nOverscanSize = 17;
  current->SetCommParams(p);
  ASSERT_TRUE(SwitchState(&current, kStateRecord, make));
  EXPECT_EQ(current->GetStateID(), kStateRecord);
  EXPECT_EQ(current->GetCommParams().m_nOverscanSize, 17);
  EXPECT_EQ(current->GetCommParams().m_strLoopbackPlaybackInput, CString(u"Line"));
  EXPECT_EQ(analog->trace.Count("CloseVideo"), 1u);  // the preview's mode ended

  // A failed switch still ends the old state: the pointer becomes null and the record state's
  // close raises the count to 2. Its parameters are lost with it, so the blank state made next
  // starts from the defaults.
  EXPECT_FALSE(SwitchState(&current, 6, make));
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(analog->trace.Count("CloseVideo"), 2u);
  // A first state gets the default parameters.
  ASSERT_TRUE(SwitchState(&current, kStateBlank, make));
  EXPECT_EQ(current->GetCommParams().m_nOverscanSize, 0);
}

TEST_F(StatesTest, AnalogPreviewStartsOnTheLoopbackLineAndRestoresItAtTheEnd) {
  auto analog = MakeComObject<FakeAnalogGraph>();
  // The line starts switched on, which makes both the muting and the later restoring visible.
  mixer_.SetSwitchValue("hw:0", "Line", false, 1);
  {
    // The preview lives only in this block; its destructor puts the line back and closes the
    // graph, which the checks after the block rely on.
    PreviewState preview(analog.Get());
    preview.SetCommParams(Loopback());
    ASSERT_TRUE(preview.CreateStateMode(library_, /*main mute*/ 1, 0));
    // The first argument is the stored input type; the last is 0 because the sound does not come
    // through the graph.
    EXPECT_TRUE(analog->trace.Has("PreviewMode(1,0,0,0)"));
    EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 0);  // main line muted: the loopback follows
    EXPECT_EQ(mixer_.Switch("hw:1", "Line", false), 1);  // the second card of that name is untouched
    EXPECT_EQ(ColorCallCount(analog->trace), 5u);
    EXPECT_TRUE(analog->trace.Has("SetAspectRatioMode(3)"));
    // Mute goes to the line while the sound comes through it.
    EXPECT_TRUE(preview.SetMute(0));
    EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 1);
    EXPECT_FALSE(analog->trace.Has("SetMute(0)"));
  }
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 1);  // as found
  EXPECT_TRUE(analog->trace.Has("CloseVideo"));
}

TEST_F(StatesTest, PreviewModeVariantsByAudioPath) {
  // Graph audio sets the last argument of PreviewMode to 1. Wave-in capture goes through
  // PreviewModeEx with the audio input number, 3, in front, and falls back to PreviewMode when the
  // graph refuses that interface. Input type 12 arrives as its stored code 11.
  struct Case {
    const char* name;
    BOOL graphAudio, waveIn;
    bool refuseEx;
    INT uiInput;
    const char* expected;
    size_t colours;
  } cases[] = {
      {"graph audio", 1, 0, false, 2, "PreviewMode(2,0,0,1)", 5},
      {"wave-in capture", 0, 1, false, 2, "PreviewModeEx(3,2,0,0,0)", 5},
      {"wave-in without Ex", 0, 1, true, 2, "PreviewMode(2,0,0,0)", 5},
      {"HDMI gets no colours", 1, 0, false, 12, "PreviewMode(11,0,0,1)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto analog = MakeComObject<FakeAnalogGraph>();
    if (c.refuseEx) analog->refused.push_back(IID_IGraphMasterAnalogPreview);
    PreviewState preview(analog.Get());
    CommParams p = Loopback();
    p.m_bGraphAudio = c.graphAudio;
    p.m_bWaveInCapture = c.waveIn;
    p.m_nAudioInputNumber = 3;
    p.SetInputType(c.uiInput);
    preview.SetCommParams(p);
    EXPECT_TRUE(preview.CreateStateMode(library_, 0, 0));
    EXPECT_TRUE(analog->trace.Has(c.expected));
    EXPECT_EQ(ColorCallCount(analog->trace), c.colours);
    EXPECT_TRUE(analog->trace.Has("SetAspectRatioMode(3)"));
    // A line handle of 0 means none was opened: Loopback names a line, but either graph audio or
    // wave-in capture is on in every row.
    EXPECT_EQ(preview.PlaybackLine(), 0u);  // no loopback line opened
  }
  // The cast selects a constructor; a bare nullptr would fit the analog and the digital graph
  // pointer equally well.
  PreviewState none(static_cast<IGraphMasterAnalogGraph*>(nullptr));
  EXPECT_FALSE(none.CreateStateMode(library_, 0, 0));
  void* out = nullptr;
  EXPECT_EQ(none.GetInterface(IID_IBaseGraph, &out), E_FAIL);
}

TEST_F(StatesTest, PreviewActionTables) {
  // From a state reached by the steps before, each action gives its result and the new action.
  struct Step {
    INT action;
    BOOL result;
    INT after;
    const char* call;  // the graph call made, or "" for none
  };
  // The two graphs differ on repeated actions. The analog preview sends Stop again when already
  // stopped, while the digital one succeeds without a call when it is already in the wanted
  // action. Pause (1) is refused by both and leaves the action as it was.
  struct Case {
    const char* name;
    bool digital;
    std::vector<Step> steps;
  } cases[] = {
      {"analog", false,
       {{2, 1, 2, "Run"}, {1, 0, 2, ""}, {3, 0, 2, ""}, {0, 1, 0, "Stop"}, {0, 1, 0, "Stop"}, {-1, 0, 0, ""}}},
      {"digital", true,
       {{0, 1, 0, ""}, {2, 1, 2, "Run"}, {2, 1, 2, ""}, {1, 0, 2, ""}, {0, 1, 0, "Stop"}, {0, 1, 0, ""}}},
  };
  for (const Case& c : cases) {
    auto analog = MakeComObject<FakeAnalogGraph>();
    auto digital = MakeComObject<FakeDigitalGraph>();
    std::unique_ptr<PreviewState> preview = c.digital ? std::make_unique<PreviewState>(digital.Get())
                                                      : std::make_unique<PreviewState>(analog.Get());
    device_testing::Trace& trace = c.digital ? digital->trace : analog->trace;
    preview->SetCommParams(Loopback());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(testing::Message() << c.name << " step " << i);
      // The trace keeps growing over the steps, so the counts before the step are subtracted to
      // see what this step alone did.
      const size_t runs = trace.Count("Run"), stops = trace.Count("Stop");
      EXPECT_EQ(preview->ChangeAction(s.action), s.result);
      EXPECT_EQ(preview->GetActionID(), s.after);
      // Run and Stop are both checked in every step, so an empty call text proves that neither was
      // made.
      EXPECT_EQ(trace.Count("Run") - runs, std::string(s.call) == "Run" ? 1u : 0u);
      EXPECT_EQ(trace.Count("Stop") - stops, std::string(s.call) == "Stop" ? 1u : 0u);
    }
    // The digital preview applies its colours when it runs, not when it starts.
    if (c.digital) {
      // The table asks for run twice, yet there is only one pass of five: the second request did
      // not apply the colours again.
      EXPECT_EQ(ColorCallCount(trace), 5u);
    }
  }
  // Without the base graph interface nothing is done.
  auto refusing = MakeComObject<FakeAnalogGraph>();
  refusing->refused.push_back(IID_IBaseGraph);
  PreviewState preview(refusing.Get());
  EXPECT_FALSE(preview.ChangeAction(2));
  EXPECT_EQ(preview.GetActionID(), 0);
}

TEST_F(StatesTest, AnalogRecordSplitSizeForKind7) {
  // On an analog graph, kind 7 turns 0 and anything above 1900 into 1900, while 700 passes
  // through. Kind 1, and kind 7 on a digital graph, keep the given size, so 2500 stays 2500 and 0
  // stays 0.
  struct Case {
    INT kind, split, expected;
    bool digital;
  } cases[] = {
      {7, 0, 1900, false}, {7, 2500, 1900, false}, {7, 1900, 1900, false}, {7, 700, 700, false},
      {1, 0, 0, false},    {1, 2500, 2500, false}, {7, 0, 0, true},        {7, 2500, 2500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " split " << c.split << (c.digital ? " digital" : ""));
    auto analog = MakeComObject<FakeAnalogGraph>();
    auto digital = MakeComObject<FakeDigitalGraph>();
    std::unique_ptr<RecordState> record = c.digital ? std::make_unique<RecordState>(digital.Get())
                                                    : std::make_unique<RecordState>(analog.Get());
    RecordFormatParams block = DefaultRecordBlock(u"/tmp/rec.mpg");
    // Byte 0 of the block holds the kind, so this one write is enough to change the default block;
    // it is done before the block is handed over.
    block.Bytes()[0] = static_cast<BYTE>(c.kind);
    record->SetRecordParams(block);
    record->SetSplitSize(c.split);
    record->SetCommParams(Loopback());
    ASSERT_TRUE(record->CreateStateMode(library_, 0, 0));
    EXPECT_EQ(c.digital ? digital->lastSplit : analog->lastSplit, c.expected);
  }
}

TEST_F(StatesTest, RecordAndTimeShiftRestoreTheLinesTheyChanged) {
  // 25 differs from the 80 that Loopback asks for, so the value shows whether the state's volume
  // or the original one is in force.
  mixer_.SetRaw("hw:2", "Capture", true, 25);
  mixer_.SetSwitchValue("hw:0", "Line", false, 1);
  auto analog = MakeComObject<FakeAnalogGraph>();
  {
    TimeShiftState timeshift(analog.Get());
    timeshift.SetCommParams(Loopback());
    ASSERT_TRUE(timeshift.CreateStateMode(library_, /*main mute*/ 0, 0));
    EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 0);  // muted during time-shift whatever the main mute
    EXPECT_EQ(mixer_.Raw("hw:2", "Capture", true), 80);
    // Time-shift mute always goes to the graph.
    EXPECT_TRUE(timeshift.SetMute(1));
    EXPECT_TRUE(analog->trace.Has("SetMute(1)"));
  }
  // The time-shift state has been destroyed here: the switch is back to 1 and the capture volume
  // back to 25.
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 1);
  EXPECT_EQ(mixer_.Raw("hw:2", "Capture", true), 25);

  // A record line whose volume cannot be read is left alone, then set to 0 at the end.
  mixer_.FailReads("hw:2", "Capture");
  {
    RecordState record(analog.Get());
    record.SetCommParams(Loopback());
    ASSERT_TRUE(record.CreateStateMode(library_, 0, 0));
    // Raw still reports the fake's value although the state's own reads fail. It stays at 25
    // during the recording, not 80, and becomes 0 when the state goes.
    EXPECT_EQ(mixer_.Raw("hw:2", "Capture", true), 25);
  }
  EXPECT_EQ(mixer_.Raw("hw:2", "Capture", true), 0);
}

TEST_F(StatesTest, RecordActions) {
  struct Step {
    INT action;
    BOOL result;
    INT after;
    const char* call;
  };
  // Without pause support, action 1 is refused and recording goes on; a second run is refused as
  // well. With support, leaving the pause goes through RecordReserved2 and not through another
  // Run.
  struct Case {
    const char* name;
    LONG pauseSupport;
    std::vector<Step> steps;
  } cases[] = {
      {"no pause support", 0, {{2, 1, 2, "Run"}, {1, 0, 2, ""}, {2, 0, 2, ""}, {0, 1, 0, "Stop"}, {5, 0, 0, ""}}},
      {"pause support", 1,
       {{2, 1, 2, "Run"}, {1, 1, 1, "RecordReserved1"}, {2, 1, 2, "RecordReserved2"}, {0, 1, 0, "Stop"}}},
  };
  for (const Case& c : cases) {
    auto analog = MakeComObject<FakeAnalogGraph>();
    analog->pauseSupport = c.pauseSupport;
    RecordState record(analog.Get());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(testing::Message() << c.name << " step " << i);
      EXPECT_EQ(record.ChangeAction(s.action), s.result);
      EXPECT_EQ(record.GetActionID(), s.after);
      if (*s.call) {
        // This counts over the whole trace, which works because no call name occurs twice within
        // one case; a new step that repeats a call would need a difference as in the preview test.
        EXPECT_EQ(analog->trace.Count(s.call), 1u);
      }
    }
  }
  // A graph without the record control interface is refused before Run is reached, so it is not
  // left running.
  auto noRecord = MakeComObject<FakeAnalogGraph>();
  noRecord->refused.push_back(IID_IRecordControl);
  RecordState record(noRecord.Get());
  EXPECT_FALSE(record.ChangeAction(2));
  EXPECT_FALSE(noRecord->trace.Has("Run"));
}

TEST_F(StatesTest, TimeShiftPauseThenRunResumesTheBuffer) {
  auto digital = MakeComObject<FakeDigitalGraph>();
  TimeShiftState timeshift(digital.Get());
  EXPECT_FALSE(timeshift.ChangeAction(1));  // nothing to pause while stopped
  EXPECT_TRUE(timeshift.ChangeAction(2));
  EXPECT_TRUE(timeshift.ChangeAction(1));
  EXPECT_TRUE(timeshift.ChangeAction(2));
  // Two run actions were given but only one Run is traced: from the paused state, run resumes the
  // buffer and does not start the graph again.
  EXPECT_EQ(digital->trace.Count("Run"), 1u);
  EXPECT_EQ(digital->trace.Count("PauseTimeshift"), 1u);
  EXPECT_EQ(digital->trace.Count("ResumeTimeshift"), 1u);
}

TEST_F(StatesTest, CheckSpaceComparesWholeMebibytes) {
  // One byte under 500 MiB counts as 499 and is refused for 500. The last row, 1 << 40 bytes, is
  // 1048576 MiB; held in 32 bits the byte count would be 0 and the check would fail.
  struct Case {
    ULONGLONG bytes;
    INT wanted;
    BOOL result;
  } cases[] = {{500ull * 1048576, 500, 1}, {500ull * 1048576 - 1, 500, 0}, {0, 0, 1}, {1ull << 40, 500, 1}};
  for (const Case& c : cases) {
    auto analog = MakeComObject<FakeAnalogGraph>();
    analog->freeBytes = c.bytes;
    RecordState record(analog.Get());
    TimeShiftState timeshift(analog.Get());
    EXPECT_EQ(record.CheckSpace(c.wanted), c.result) << c.bytes;
    EXPECT_EQ(timeshift.CheckSpace(c.wanted), c.result) << c.bytes;
  }
  auto failing = MakeComObject<FakeAnalogGraph>();
  failing->trace.failing.insert("GetRecordDiskFreeSpace");
  RecordState record(failing.Get());
  // Wanting 0 passes with 0 bytes free, as the table shows, so a refusal here can only come from
  // the failed query.
  EXPECT_FALSE(record.CheckSpace(0));
  BlankState blank;
  EXPECT_FALSE(blank.CheckSpace(0));
}

TEST_F(StatesTest, CheckRecordTimeAtAndPastTheScheduleEnd) {
  VirtualClock clock(1'700'000'000'000);
  auto analog = MakeComObject<FakeAnalogGraph>();
  RecordState record(analog.Get());
  EXPECT_TRUE(record.CheckRecordTime());  // no schedule
  // A null schedule is refused, and the kind and sub-kind then read 2 and 6, the values for no
  // schedule.
  EXPECT_FALSE(record.SetSchedule(nullptr));
  EXPECT_EQ(record.GetScheduleKind(), 2);
  EXPECT_EQ(record.GetScheduleSubKind(), 6);
  RecordSchedule schedule;
  schedule.kind = 1;
  schedule.subKind = 3;
  schedule.durationMinutes = 30;
  schedule.splitSize = 1200;
  ASSERT_TRUE(record.SetSchedule(&schedule));
  // An accepted schedule also brings its split size into the state.
  EXPECT_EQ(record.GetSplitSize(), 1200);
  EXPECT_EQ(record.GetScheduleDuration(), 30);
  // No start time is set in the schedule, so the end lies 30 minutes after the clock's time at
  // SetSchedule. Moving on by 1,800,000 ms reaches it exactly; the limit still counts as inside,
  // one second more does not.
  clock.Advance(30 * 60 * 1000);
  EXPECT_TRUE(record.CheckRecordTime());  // exactly at the end
  clock.Advance(1000);
  EXPECT_FALSE(record.CheckRecordTime());
}

TEST_F(StatesTest, RecordScheduleIsFilledFromTheSchedulersRecord) {
  // The record holds local wall-clock time, so the expected UTC value depends on this zone being
  // in force.
  ScopedTimeZone zone("Europe/Berlin");
  ScheduleRecord r{};
  PutScheduleInteger(r, ScheduleField::Kind, 1);
  PutScheduleInteger(r, ScheduleField::SubKind, 5);
  PutScheduleInteger(r, ScheduleField::Duration, 95);
  PutScheduleInteger(r, ScheduleField::SplitValue, 2000);
  PutScheduleInteger(r, ScheduleField::SplitFlag, 1);
  // 2026-03-29 03:30 summer time, the year given with high bits set: the low 16 are read.
  const INT next[6] = {2026 + 0x10000, 3, 29, 3, 30, 0};
  PutScheduleIntegers(r, ScheduleField::NextStartTime, next, 6);
  // A different date in StartTime makes sure the result is taken from NextStartTime.
  const INT start[6] = {2020, 1, 1, 0, 0, 0};
  PutScheduleIntegers(r, ScheduleField::StartTime, start, 6);
  const RecordSchedule s = RecordScheduleFromRecord(r);
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.subKind, 5);
  EXPECT_EQ(s.durationMinutes, 95);
  EXPECT_EQ(s.splitSize, 2000);
  // Clocks in this zone jump from 02:00 to 03:00 on that day, so 03:30 is already two hours ahead
  // of UTC. Using the winter offset would give 02:30 UTC, an hour late.
  EXPECT_EQ(s.nextStartUnixMs, 1774747800000LL);  // 01:30 UTC
  // The end is elapsed time added to the UTC start: 95 minutes are 5,700,000 ms, which gives 03:05
  // UTC.
  EXPECT_EQ(s.NextEndUnixMs(), 1774747800000LL + 95 * 60 * 1000);
}

// The narrow block, byte by byte, for every kind.
TEST_F(StatesTest, NarrowRecordBlockPerKind) {
  // The wide path starts at byte 4 in two-byte units, low byte first, and has room for 260 of
  // them, so the integers begin at 4 + 520 = 524.
  RecordFormatParams block{};
  const char16_t path[] = u"/rec/caf\u00e9.mpg";
  for (size_t i = 0; path[i]; ++i) {
    block.Bytes()[4 + 2 * i] = static_cast<BYTE>(path[i]);
    block.Bytes()[4 + 2 * i + 1] = static_cast<BYTE>(path[i] >> 8);
  }
  for (size_t i = 524; i < 1080; ++i) block.Bytes()[i] = static_cast<BYTE>(i * 7);  // recognisable integers
  // Texts where kinds 5 and 7 have them.
  auto putWide = [](RecordFormatParams& target, size_t offset, const std::u16string& text) {
    // All 128 units are written, with zeros after the text, because the field already holds the
    // integer pattern.
    for (size_t i = 0; i < 128; ++i) {
      const char16_t c = i < text.size() ? text[i] : 0;
      target.Bytes()[offset + 2 * i] = static_cast<BYTE>(c);
      target.Bytes()[offset + 2 * i + 1] = static_cast<BYTE>(c >> 8);
    }
  };
  // The texts follow straight after the copied integers, which start at 264 in the narrow block.
  // Kind 5 has 11 of them: 264 + 44 = 308, and 128 bytes later the second text at 436. In the wide
  // block the same texts are at 524 + 44 = 568 and, 256 bytes on, at 824.
  struct Case {
    INT kind;
    size_t integers;
    std::vector<std::pair<size_t, std::string>> texts;  // narrow offset, text
  } cases[] = {
      {0, 13, {}}, {1, 13, {}}, {2, 13, {}}, {3, 13, {}}, {4, 13, {}},
      {5, 11, {{308, "MPEG Layer-3"}, {436, "Profile \xc3\xa9"}}},
      {6, 3, {}},
      {7, 7, {{292, "WMV"}}},
      {8, 4, {}},
      {9, 21, {}},
      {10, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case works on its own copy, so the texts written for one kind do not reach the next.
    RecordFormatParams b = block;
    b.Bytes()[0] = static_cast<BYTE>(c.kind);
    if (c.kind == 5) {
      putWide(b, 568, u"MPEG Layer-3");
      putWide(b, 824, u"Profile \u00e9");
    }
    if (c.kind == 7) putWide(b, 552, u"WMV");
    // The expected block starts as zeros, so every byte not filled in below must be zero in the
    // result as well.
    GraphNarrowRecordBlock expected{};
    expected.bytes[0] = static_cast<BYTE>(c.kind);
    const char utf8[] = "/rec/caf\xc3\xa9.mpg";
    std::memcpy(expected.bytes + 4, utf8, sizeof utf8 - 1);
    // Only as many four-byte integers as the kind uses are expected, 52 bytes for kind 1 and none
    // for kind 10; copying more would fail the comparison.
    std::memcpy(expected.bytes + 264, b.Bytes() + 524, c.integers * 4);
    for (const auto& [offset, text] : c.texts) std::memcpy(expected.bytes + offset, text.data(), text.size());
    GraphNarrowRecordBlock narrow;
    ASSERT_TRUE(BuildNarrowRecordBlock(b, &narrow));
    // Comparing the full length also covers the gaps and the unused tail; the assertion stops at
    // the first wrong offset and prints it.
    for (size_t i = 0; i < sizeof narrow.bytes; ++i) ASSERT_EQ(narrow.bytes[i], expected.bytes[i]) << "offset " << i;
  }
}

TEST_F(StatesTest, LongPathsAndLongNamesAreNeverCutIntoOthers) {
  // 130 two-byte characters: 260 bytes, one past what the narrow path holds.
  std::u16string longPath(130, u'\u00e9');
  RecordFormatParams block = DefaultRecordBlock(longPath.c_str());
  GraphNarrowRecordBlock narrow;
  EXPECT_FALSE(BuildNarrowRecordBlock(block, &narrow));
  // An old-style analog graph is then not started at all.
  auto analog = MakeComObject<FakeAnalogGraph>();
  // Refusing this interface leaves the state with the narrow block, which cannot hold the path.
  analog->refused.push_back(IID_IGraphMasterAnalogGraphEx);
  RecordState record(analog.Get());
  record.SetRecordParams(block);
  CommParams p;
  p.m_bGraphAudio = 1;
  record.SetCommParams(p);
  EXPECT_FALSE(record.CreateStateMode(library_, 0, 0));
  EXPECT_FALSE(analog->trace.Has("RecordMode(0,0,0,1,0,0)"));
  // 129 of them (258 bytes) fit.
  RecordFormatParams fits = DefaultRecordBlock(std::u16string(129, u'\u00e9').c_str());
  EXPECT_TRUE(BuildNarrowRecordBlock(fits, &narrow));

  // A codec name whose 128th byte would fall inside a character stops before it.
  RecordFormatParams kind5 = DefaultRecordBlock(u"/r.mpg");
  kind5.Bytes()[0] = 5;
  for (size_t i = 0; i < 128; ++i) {
    const char16_t c = i == 0 ? u'a' : u'\u00e9';  // 1 + 2n bytes: 127 whole bytes, then a split
    // The codec name of kind 5 starts at wide offset 568, and all 128 units are filled, so the
    // source has no terminating zero of its own.
    kind5.Bytes()[568 + 2 * i] = static_cast<BYTE>(c);
    kind5.Bytes()[568 + 2 * i + 1] = static_cast<BYTE>(c >> 8);
  }
  ASSERT_TRUE(BuildNarrowRecordBlock(kind5, &narrow));
  const std::string name(reinterpret_cast<const char*>(narrow.bytes + 308));
  // One byte for the first letter and two for each of 63 others make 127. Another character would
  // need bytes 127 and 128, past the 128-byte field, so byte 127 stays zero and ends the text.
  EXPECT_EQ(name.size(), 127u);
  EXPECT_EQ(narrow.bytes[308 + 127], 0);
}

TEST_F(StatesTest, PlayNextWrapsKeepsMuteAndRefusesAnEmptyList) {
  auto graph = MakeComObject<FakePlaybackGraph>();
  // The graph reaches IUnknown through several interfaces; the cast picks the one used for the
  // conversion.
  factory_->next = static_cast<IGraphMasterPlaybackGraph*>(graph.Get());
  PlayBackState playback;
  // With an empty list the call fails before the graph is touched, and the list counts as
  // finished.
  EXPECT_FALSE(playback.PlayNext(nullptr, 1));  // empty list
  EXPECT_FALSE(graph->trace.Has("PlaybackClose"));
  EXPECT_TRUE(playback.IsEndofPlayCounter());

  ASSERT_TRUE(playback.SetPlaybackParams({u"a.mpg", u"b.mpg", u"c.mpg"}));
  EXPECT_EQ(playback.GetCurrentFileNum(), 1);
  EXPECT_EQ(playback.GetTotalFileNums(), 3);
  graph->mute = 1;
  // A direction of 0 plays the current file, 1 the next and -1 the one before, wrapping at both
  // ends: back from file 1 gives file 3, forward from 3 gives file 1. File numbers start at 1, and
  // the end flag is set only on the last file.
  struct Step {
    INT direct;
    const char* file;
    INT number;
    bool end;
  } steps[] = {{0, "a.mpg", 1, false}, {-1, "c.mpg", 3, true}, {1, "a.mpg", 1, false}, {1, "b.mpg", 2, false}};
  for (const Step& s : steps) {
    ASSERT_TRUE(playback.PlayNext(nullptr, s.direct)) << s.file;
    EXPECT_EQ(graph->opened.back(), s.file);
    EXPECT_EQ(playback.GetCurrentFileNum(), s.number);
    EXPECT_EQ(playback.IsEndofPlayCounter() != 0, s.end) << s.file;
    EXPECT_EQ(graph->mute, 1) << s.file;  // the mute survives the next file
  }
  // The file is opened through the wide call here, because this graph offers its second interface;
  // the next test takes that away.
  EXPECT_EQ(graph->trace.Count("PlaybackInitializeW(b.mpg)"), 1u);
  // Stop rewinds; run plays again.
  EXPECT_TRUE(playback.ChangeAction(2));
  EXPECT_TRUE(playback.ChangeAction(0));
  EXPECT_TRUE(graph->trace.Has("SetCurrentPosition"));
  EXPECT_EQ(playback.GetActionID(), 0);
  // No inner preview was created, so there is nothing to close and the call reports failure.
  EXPECT_FALSE(playback.CloseInnerPreview());
  // The AC-3 switch through the playback graph; refused when the graph has no such switch.
  EXPECT_TRUE(playback.SetAC3Output(1));
  EXPECT_TRUE(graph->trace.Has("EnableAC3Support"));
  graph->refused.push_back(IID_IAC3AudioCfg);
  EXPECT_FALSE(playback.SetAC3Output(0));
  factory_->next = nullptr;
}

TEST_F(StatesTest, PlayNextRefusesANarrowPathItWouldHaveToCut) {
  auto graph = MakeComObject<FakePlaybackGraph>();
  // Without the second interface only the narrow open call remains, with its limited path length.
  graph->refused.push_back(IID_IGraphMasterPlaybackGraph2);
  factory_->next = static_cast<IGraphMasterPlaybackGraph*>(graph.Get());
  PlayBackState playback;
  playback.SetPlaybackParams({std::u16string(260, u'x'), u"short.mpg"});
  EXPECT_FALSE(playback.PlayNext(nullptr, 0));
  // The long path is not tried in shortened form: a cut name could belong to another file.
  EXPECT_TRUE(graph->opened.empty());
  EXPECT_TRUE(playback.PlayNext(nullptr, 1));  // the index moved on: the next file plays
  EXPECT_EQ(graph->opened.back(), "short.mpg");
  factory_->next = nullptr;
}

TEST_F(StatesTest, InnerPreviewStartsMutedBesideThePlayback) {
  auto graph = MakeComObject<FakePlaybackGraph>();
  auto digital = MakeComObject<FakeDigitalGraph>();
  factory_->next = static_cast<IGraphMasterPlaybackGraph*>(graph.Get());
  {
    PlayBackState playback;
    CommParams p;
    p.m_bGraphAudio = 1;
    playback.SetCommParams(p);
    // The state gets its own playback graph through the factory, while the digital graph for the
    // inner preview is handed in by the caller below.
    playback.CreateStateMode(library_, 0, 0);
    HWND window = nullptr;
    ASSERT_TRUE(playback.CreateInnerPreview(digital.Get(), &window, TRUE));
    // These checks show that the calls were made, not their order: the preview mode is set, the
    // preview's sound is muted although graph audio is on, and the graph runs.
    EXPECT_TRUE(digital->trace.Has("PreviewMode"));
    EXPECT_TRUE(digital->trace.Has("SetMute(1)"));
    EXPECT_TRUE(digital->trace.Has("Run"));
    EXPECT_TRUE(playback.CloseInnerPreview());
    EXPECT_TRUE(digital->trace.Has("CloseVideo"));
  }
  factory_->next = nullptr;
}

TEST_F(StatesTest, DvdStateWhoseOpenFailsHoldsNoGraph) {
  auto dvd = MakeComObject<FakeDvdGraph>();
  dvd->trace.failing.insert("DvdOpen");
  factory_->next = static_cast<IGraphMasterDvdGraph*>(dvd.Get());
  PlayBackDvdState state;
  EXPECT_FALSE(state.CreateStateMode(library_, 0, 0));
  EXPECT_TRUE(dvd->trace.Has("DvdUninitialize"));
  // After the failed open the state has uninitialized the graph and let it go, so actions and
  // interface requests fail as if it had never had one.
  EXPECT_FALSE(state.ChangeAction(2));
  void* out = nullptr;
  EXPECT_EQ(state.GetInterface(IID_IBaseGraph, &out), E_FAIL);

  dvd->trace.failing.clear();
  // A second state obtains the same fake through the factory again, now with a working open.
  PlayBackDvdState working;
  ASSERT_TRUE(working.CreateStateMode(library_, 0, 0));
  // The DVD state accepts pause directly after its start, whereas a stopped time-shift refuses it.
  EXPECT_TRUE(working.ChangeAction(1));
  EXPECT_EQ(working.GetActionID(), 1);
  factory_->next = nullptr;
}

}  // namespace
