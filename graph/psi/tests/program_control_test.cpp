// The program-control getters: when each version rebuilds the list, counts and indexes
// around the ready flag, the audio slots, and getters read while the list is rebuilt.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "graph/psi/program_control.h"
#include "graph/psi/program_records.h"
#include "graph/psi/tests/program_fixtures.h"
#include "graph/psi/tests/recording_host.h"

using namespace program_fixtures;

namespace {

// Video 0x100; audio 0x101 MPEG "eng", 0x102 AC-3 (0x81) "deu", 0x103 private data with the
// AC-3 descriptor "fra".
Bytes ThreeAudioPmt() {
  // Stream type 0x06 does not say audio by itself, so 0x103 is a track only by its AC-3
  // descriptor. The audio tests count on this: three tracks normally, two on ATSC.
  return Pmt(1, 0x100, {{0x02, 0x100, {}},
                        {0x03, 0x101, Iso639("eng")},
                        {0x81, 0x102, Iso639("deu")},
                        {0x06, 0x103, Cat({AC3Descriptor(), Iso639("fra")})}});
}

// The returned pointer keeps the collector alive after the local one is gone. All sections are fed
// in before any test asks for them.
ComPtr<IPSIParserFilter> FilterWith(const std::vector<ProgramFixture>& programs) {
  auto collector = MakeComObject<CPSIParserCollector>();
  Feed(*collector, programs);
  return ComPtr<IPSIParserFilter>(collector.Get());
}

// Counts list rebuilds by the entry line that ParseDTVProgram logs, so the text here must match
// that message exactly.
size_t Parses(RecordingHost& host) {
  size_t n = 0;
  for (const std::string& line : host.Logs()) n += line == "[DTV][ParseDTVProgram][ENTRY]";
  return n;
}

// One row of the table below: the state before the getter is called, and whether the call must
// rebuild the list.
struct ConditionCase {
  const char* name;
  LONG networkType;
  bool timerRunning;
  bool listFilled;
  std::function<void(CDtvPrograms&)> getter;
  bool parses;
};

// Targets for the getters under test. At namespace scope the lambdas can reach them without a
// capture; their contents are not checked.
LONG g_count;
DVBTProgramInfo g_dvbtA;
DVBTProgramInfoWEx g_dvbtWEx;
ATSCProgramInfo g_atscA;
ATSCProgramInfoWEx2 g_atscWEx2;

}  // namespace

// Similar getters differ in when they rebuild. The plain DVB-T count does so on network types 2, 3
// and 4, while its WEx form refuses 3. With a list already present the ATSC A getter for the
// current program leaves it alone, but the WEx2 one parses again. A running parse timer holds back
// the getters tried with it.
TEST(ProgramControl, EachVersionParsesUnderItsOwnCondition) {
  auto dvbtCount = [](CDtvPrograms& p) { p.GetDVBTProgramInfoCount(&g_count); };
  auto dvbtCountWEx = [](CDtvPrograms& p) { p.GetDVBTProgramInfoCountWEx(&g_count); };
  auto dvbsCount = [](CDtvPrograms& p) { p.GetDVBSProgramInfoCountW(&g_count); };
  auto atscCountWEx2 = [](CDtvPrograms& p) { p.GetATSCProgramInfoCountWEx2(&g_count); };
  auto dvbtCurrentA = [](CDtvPrograms& p) { p.GetDVBTProgramInfo(&g_dvbtA); };
  auto dvbtCurrentWEx = [](CDtvPrograms& p) { p.GetDVBTProgramWEx(&g_dvbtWEx); };
  auto atscCurrentA = [](CDtvPrograms& p) { p.GetATSCProgramInfo(&g_atscA); };
  auto atscCurrentWEx2 = [](CDtvPrograms& p) { p.GetATSCProgramInfoWEx2(&g_atscWEx2); };
  const ConditionCase cases[] = {
      {"DVB-T count on DVB-T", 2, false, false, dvbtCount, true},
      {"DVB-T count on DVB-S", 3, false, false, dvbtCount, true},
      {"DVB-T count on DVB-C", 4, false, false, dvbtCount, true},
      {"DVB-T count on ATSC", 1, false, false, dvbtCount, false},
      {"DVB-T count while the timer runs", 2, true, false, dvbtCount, false},
      {"DVB-T count with a list", 2, false, true, dvbtCount, false},
      {"DVB-T WEx count on DVB-T", 2, false, false, dvbtCountWEx, true},
      {"DVB-T WEx count on DVB-S", 3, false, false, dvbtCountWEx, false},
      {"DVB-S count on DVB-S", 3, false, false, dvbsCount, true},
      {"DVB-S count on DVB-T", 2, false, false, dvbsCount, false},
      {"ATSC WEx2 count on ATSC", 1, false, false, atscCountWEx2, true},
      {"ATSC WEx2 count with a list", 1, false, true, atscCountWEx2, false},
      {"DVB-T A current on DVB-C", 4, false, false, dvbtCurrentA, true},
      {"DVB-T WEx current on DVB-C", 4, false, false, dvbtCurrentWEx, false},
      {"ATSC A current with a list", 1, false, true, atscCurrentA, false},
      {"ATSC WEx2 current with a list", 1, false, true, atscCurrentWEx2, true},
      {"ATSC WEx2 current while the timer runs", 1, true, false, atscCurrentWEx2, false},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Host and programs are new for each row, so no list or log carries over.
    RecordingHost host;
    host.psi = FilterWith({{1, 0x100, ThreeAudioPmt()}});
    host.networkType = c.networkType;
    CDtvPrograms programs(host);
    if (c.listFilled) programs.lists.ParseDTVProgram();
    // Drops the log of the parse that filled the list, which would otherwise be counted as the
    // getter's. The timer is set only after this, so the preparation runs without it.
    host.ClearCalls();
    host.parseTimer = c.timerRunning;
    c.getter(programs);
    EXPECT_EQ(Parses(host), c.parses ? 1u : 0u);
  }
}

TEST(ProgramControl, CountsFollowTheReadyFlag) {
  RecordingHost host;
  host.psi = FilterWith({{1, 0x100, ThreeAudioPmt()}});
  // With the timer running the getters do not parse, so the list stays unready until the cancel
  // below.
  host.parseTimer = true;
  CDtvPrograms programs(host);
  // A preset of 99 shows that the S_FALSE answer still writes a zero.
  LONG count = 99;
  EXPECT_EQ(programs.GetDVBTProgramInfoCount(&count), S_FALSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(programs.GetATSCProgramInfoCountWEx(&count), S_FALSE);
  EXPECT_EQ(programs.GetDVBTProgramInfoCount(nullptr), E_POINTER);
  BOOL ok = 7;
  EXPECT_EQ(programs.IsParsingProgramOK(&ok), S_OK);
  EXPECT_EQ(ok, 0);

  // Cancelling stops the timer and marks the list ready although it is empty. The count therefore
  // changes from S_FALSE to S_OK while its value stays 0.
  EXPECT_EQ(programs.CancelParsingProgram(), S_OK);
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"kill parse timer"});
  EXPECT_EQ(programs.IsParsingProgramOK(&ok), S_OK);
  EXPECT_EQ(ok, 1);
  host.parseTimer = true;  // no parse from the getter: the cancelled run's (empty) list counts
  EXPECT_EQ(programs.GetDVBTProgramInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0);

  // Without the timer an empty list is parsed again even though it is marked ready, and the one
  // program appears.
  host.parseTimer = false;
  EXPECT_EQ(programs.GetDVBTProgramInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  DVBTProgramInfoW w;
  EXPECT_EQ(programs.GetDVBTProgramInfoByIndexW(0, &w), S_OK);
  EXPECT_EQ(w.PMTPID, 0x100);
  // With one program, index 1 and index -1 are both out of range and give S_FALSE; only a null
  // target is E_POINTER.
  EXPECT_EQ(programs.GetDVBTProgramInfoByIndexW(1, &w), S_FALSE);
  EXPECT_EQ(programs.GetDVBTProgramInfoByIndexW(-1, &w), S_FALSE);
  EXPECT_EQ(programs.GetDVBTProgramInfoByIndexW(0, nullptr), E_POINTER);

  // This host has no section filter, which gives E_POINTER even though the output pointer is
  // valid.
  RecordingHost bare;
  CDtvPrograms withoutFilter(bare);
  EXPECT_EQ(withoutFilter.IsParsingProgramOK(&ok), E_POINTER);
}

TEST(ProgramControl, CurrentRecordTakesTheMappedPidsAndTheListsTypes) {
  RecordingHost host;
  host.psi = FilterWith({{1, 0x100, ThreeAudioPmt()}});
  host.dvbt.SID = 1;
  host.dvbt.Frequency = 474000;
  // Deliberately unlike the type that the list derives from the streams, so the check for 1 below
  // shows which source wins.
  host.dvbt.ServiceType = 25;
  CopyTextField(host.dvbt.ServiceName, 260, u"Eins");
  CDtvPrograms programs(host);
  host.state = GraphState::Stopped;
  // The arguments are PMT PID, program number, video PID and audio PID. In this fixture the PMT
  // and the video happen to share the number 0x100.
  programs.mapping.SetDemuxProgram(0x100, 1, 0x100, 0x102);
  DVBTProgramInfoWEx wex;
  ASSERT_EQ(programs.GetDVBTProgramWEx(&wex), S_OK);
  EXPECT_EQ(wex.Frequency, 474000);
  EXPECT_EQ(wex.VideoPID, 0x100);
  EXPECT_EQ(wex.AudioPID, 0x102);
  EXPECT_EQ(wex.ServiceType, 1);  // the list's, from the streams
  EXPECT_EQ(wex.VideoType, 1);
  EXPECT_EQ(wex.AudioType, 1);
  DVBTProgramInfo a;
  ASSERT_EQ(programs.GetDVBTProgramInfo(&a), S_OK);
  EXPECT_STREQ(a.ServiceName, "Eins");
  EXPECT_TRUE(host.Logged("[DTV][GetDVBTProgramWEx][END]"));
}

TEST(ProgramControl, SevenCharacterAtscShortNameFitsTheNarrowField) {
  RecordingHost host;
  host.networkType = 1;
  // A running timer keeps the getter from parsing, so the record comes from the host's tuning data
  // alone.
  host.parseTimer = true;
  CopyTextField(host.atsc.ShortName, 15, u"KABCDEF");
  CDtvPrograms programs(host);
  ATSCProgramInfo a;
  // Filled with 0xEE so that the padding after the name must really be written: 7 letters and 8
  // zeros make up the 15 bytes compared.
  std::memset(&a, 0xEE, sizeof a);
  ASSERT_EQ(programs.GetATSCProgramInfo(&a), S_OK);
  EXPECT_EQ(std::memcmp(a.ShortName, "KABCDEF\0\0\0\0\0\0\0\0", 15), 0);
}

// Two programs to tune to: the first has MPEG and AC-3 tracks, the second an MPEG track at 0x121
// and an AAC one at 0x122.
class AudioSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.psi = FilterWith({{1, 0x100, ThreeAudioPmt()},
                            {2, 0x110, Pmt(2, 0x120, {{0x02, 0x120, {}}, {0x03, 0x121, {}}, {0x0F, 0x122, {}}})}});
  }
  // Maps a program without video, then clears the recorded calls so that a test sees only what its
  // own steps cause.
  void Tune(LONG program, LONG audio) {
    programs_.mapping.SetDemuxProgram(program == 1 ? 0x100 : 0x110, program, 0, audio);
    host_.ClearCalls();
  }
  RecordingHost host_;
  // Declared after host_ because it is built from it; members are constructed in this order and
  // destroyed in reverse.
  CDtvPrograms programs_{host_};
};

TEST_F(AudioSlots, ByIndexWalksTheTracksWithTheirLanguages) {
  Tune(1, 0x101);
  struct Track {
    LONG pid, ac3;
    const char* language;
  };
  const Track tracks[] = {{0x101, 0, "eng"}, {0x102, 1, "deu"}, {0x103, 1, "fra"}};
  LONG count = 0;
  ASSERT_EQ(programs_.mapping.GetAudioCount(&count), S_OK);
  ASSERT_EQ(count, 3);
  for (LONG i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    LONG pid = 0, ac3 = -1;
    // No byte starts as zero, so the string comparison also proves that the terminator in the
    // fourth byte is written.
    BYTE language[4] = {1, 1, 1, 1};
    ASSERT_EQ(programs_.mapping.GetAudioPID(i, &pid, &ac3, language), S_OK);
    EXPECT_EQ(pid, tracks[i].pid);
    EXPECT_EQ(ac3, tracks[i].ac3);
    EXPECT_STREQ(reinterpret_cast<char*>(language), tracks[i].language);
  }
  // An index past the last track must leave the caller's value alone, and the other outputs may be
  // null.
  LONG pid = 0x777;
  EXPECT_EQ(programs_.mapping.GetAudioPID(3, &pid, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(pid, 0x777);
}

// On ATSC the track known only by its descriptor is not counted, which leaves 0x101 and 0x102.
// Index 2 is then not found, yet the AC-3 flag is still set to 1.
TEST_F(AudioSlots, AtscCountsNoAc3DescriptorAndReportsAc3WhenNotFound) {
  host_.networkType = 1;
  Tune(1, 0x101);
  LONG count = 0;
  ASSERT_EQ(programs_.mapping.GetAudioCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  LONG ac3 = 0;
  EXPECT_EQ(programs_.mapping.GetAudioPID(2, nullptr, &ac3, nullptr), S_FALSE);
  EXPECT_EQ(ac3, 1);
}

TEST_F(AudioSlots, NextAudioWrapsToTheFirst) {
  Tune(1, 0x101);
  // Starts from 0x101, so the third step has to wrap from the last track to the first, and the
  // fourth shows that the walk goes on from there.
  const LONG walk[] = {0x102, 0x103, 0x101, 0x102};
  for (LONG expected : walk) {
    ASSERT_EQ(programs_.mapping.SetNextAudio(), S_OK);
    LONG pid = 0, index = -1;
    programs_.mapping.GetAudioPID(&pid);
    EXPECT_EQ(pid, expected);
    EXPECT_EQ(programs_.mapping.GetAudioCurrentIndex(&index), S_OK);
  }
  // 0x102 is AC-3: the flag follows the current track.
  EXPECT_TRUE(programs_.mapping.CurrentAudioIsAC3());
}

TEST_F(AudioSlots, SetAudioPidZeroChangesNothing) {
  Tune(1, 0x101);
  EXPECT_EQ(programs_.mapping.SetAudioPID(0), E_FAIL);
  // The zero must be turned down before anything reaches the host, so no stop or remap is
  // recorded.
  EXPECT_TRUE(host_.Calls().empty());
  LONG pid = 0;
  programs_.mapping.GetAudioPID(&pid);
  EXPECT_EQ(pid, 0x101);
}

TEST_F(AudioSlots, AacTrackSwitchesTheAudioChain) {
  Tune(2, 0x121);
  ASSERT_EQ(programs_.mapping.SetAudioPID(0x122), S_OK);
  // The order matters: the graph is stopped while the audio chain is exchanged, and the PIDs are
  // mapped once it runs again. The MPEG pin is cleared with 0, and 290 is 0x122 in decimal.
  EXPECT_EQ(host_.Calls(), (std::vector<std::string>{"stop", "switch audio AAC", "run", "map MPEG audio 0",
                                                      "map AAC audio 290"}));
  EXPECT_TRUE(programs_.mapping.Aac());
}

// The parse timer rebuilds the list while host threads read it and the tuning thread remaps;
// run under the sanitizers (./test --tsan for the races themselves).
TEST(ProgramControl, GettersReadWhileTheTimerRebuilds) {
  RecordingHost host;
  host.psi = FilterWith({{1, 0x100, ThreeAudioPmt()},
                         {2, 0x110, Pmt(2, 0x120, {{0x1B, 0x120, {}}, {0x0F, 0x122, {}}})}});
  host.parseTimer = true;  // only the timer thread parses
  CDtvPrograms programs(host);
  // One parse before the threads start, so that the readers may expect two programs from their
  // first pass.
  programs.lists.ParseDTVProgram();
  std::atomic<bool> stop{false};
  std::thread timer([&] {
    for (int i = 0; i < 200; ++i) programs.lists.ParseDTVProgram();
    // Set by the timer thread after its last rebuild; this ends both the tuner and the reading
    // loop.
    stop = true;
  });
  std::thread tuner([&] {
    for (int i = 0; !stop; ++i) programs.mapping.SetDemuxProgram(i % 2 ? 0x100 : 0x110, 1 + i % 2, 0, 0);
  });
  size_t reads = 0;
  while (!stop) {
    LONG count = 0, pid = 0;
    DVBTProgramInfoWEx wex;
    // Must hold on every pass: a reader may see the old list or the new one, but never an empty or
    // half-built one.
    EXPECT_EQ(programs.GetDVBTProgramInfoCountWEx(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(programs.GetDVBTProgramInfoByIndexWEx(1, &wex), S_OK);
    EXPECT_EQ(wex.SID, 2);
    // The answers from here on depend on what the tuner has just mapped, so they are not checked;
    // the calls are made for the overlap alone.
    programs.GetDVBTProgramWEx(&wex);
    programs.mapping.GetAudioCount(&count);
    programs.mapping.GetAudioPID(0, &pid, nullptr, nullptr);
    programs.mapping.SetNextAudio();
    ++reads;
  }
  // Both threads use host and programs, so they must be joined before these go out of scope.
  timer.join();
  tuner.join();
  EXPECT_GT(reads, 0u);
}

TEST(ProgramControl, SettingsAndPassThroughs) {
  RecordingHost host;
  CDtvPrograms programs(host);
  // 259 characters and a terminator make 260, which is accepted; the 300 characters below are
  // refused whole, not cut to fit.
  std::u16string path(259, u'a');
  EXPECT_EQ(programs.SetRRTStoragePath(path.c_str()), S_OK);
  EXPECT_EQ(programs.RRTStoragePath(), path);
  const std::u16string tooLong(300, u'b');
  EXPECT_EQ(programs.SetRRTStoragePath(tooLong.c_str()), E_INVALIDARG);
  EXPECT_EQ(programs.RRTStoragePath(), path);  // the old path is kept
  EXPECT_EQ(programs.SetRRTStoragePath(nullptr), E_POINTER);

  EXPECT_EQ(programs.SetModulationMode(8), S_OK);
  LONG mode = 0;
  EXPECT_EQ(programs.GetModulationMode(&mode), S_OK);
  EXPECT_EQ(mode, 8);
  // The two messages are compared literally: the setter's has a comma after the value, the
  // getter's has none.
  EXPECT_TRUE(host.Logged("[DTV][SetModulationMode][DEBUG]: 8, hr=0x0"));
  EXPECT_TRUE(host.Logged("[DTV][GetModulationMode][DEBUG]: 8 hr=0x0"));

  EXPECT_EQ(programs.SetCableMode(1), S_OK);
  EXPECT_EQ(programs.SetCablePlan(2), S_OK);
  EXPECT_EQ(programs.SetCountry(49), S_OK);
  EXPECT_EQ(programs.CableMode(), 1);
  EXPECT_EQ(programs.CablePlan(), 2);
  EXPECT_EQ(programs.Country(), 49);
}
