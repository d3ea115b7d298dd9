// The ring-buffer engine on its own: ring file rules, PID filter, round trips, pause, seek,
// wrap-around, overrun, short writes, the kept file and state races.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "filters/timeshift/ZelkTimeShifter.h"
#include "platform/com/combase.h"
#include "platform/testing/small_volume.h"
#include "platform/win32/utf.h"
#include "test_support.h"

namespace fs = std::filesystem;
using timeshift_test::Home;
using timeshift_test::Packets;
using timeshift_test::Recorder;
using timeshift_test::SequenceOf;

namespace {

constexpr LONGLONG kMB = 1048576;
constexpr int kPid = 0x100;

// Copies the half-open range [from, to). The bounds are not checked, so callers keep 0 <= from <=
// to <= size.
std::vector<BYTE> Slice(const std::vector<BYTE>& bytes, LONGLONG from, LONGLONG to) {
  return std::vector<BYTE>(bytes.begin() + from, bytes.begin() + to);
}

// Each test gets its own engine, recorder and folder; the folder carries the test's name, so ring
// files of different tests do not compete for a name. Playback arrives on the engine's reader
// thread, which is why tests wait on the recorder for a byte count before they compare.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_.Clear();
    // The engine starts with one reference, which TearDown gives back through Release; there is no
    // owner to forward other interfaces to.
    engine_ = new CZelkTimeShifter(nullptr);
    engine_->SetDeliveryCallback(&Recorder::Deliver, &recorder_);
    ASSERT_EQ(engine_->SetInputBufferSize(65536), S_OK);
    folder_ = Home() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Stop comes first because the reader thread delivers into recorder_, which dies with the
  // fixture. Stopping an engine that is already stopped only answers S_FALSE. Tests that loop over
  // cases call TearDown and SetUp themselves; the framework's own call then releases the last
  // engine made.
  void TearDown() override {
    engine_->Stop();
    engine_->Release();
  }

  // The path lives only for this call. It is a mutable string because the struct takes a plain
  // character pointer.
  HRESULT SetRing(LONGLONG sizeMB, bool keep = false, const std::string& name = "ZelkTS.ts") {
    std::u16string path = Utf8ToUtf16((folder_ / name).string());
    return engine_->SetBufferFile(TSBufferFileInfo{path.data(), sizeMB, static_cast<BYTE>(keep)});
  }
  // The caller owns the name buffer, and the engine fills it. After a name clash this returns the
  // numbered name, not the one asked for.
  std::string HeldName() {
    WCHAR name[kTSBufferPathChars] = {};
    TSBufferFileInfo info{name, 0, 0};
    EXPECT_EQ(engine_->GetBufferFile(&info), S_OK);
    return Utf16ToUtf8(name);
  }
  // The size in whole megabytes after the volume's limits were applied. The bytes the ring really
  // uses are slightly fewer, see RingBytes.
  LONGLONG HeldSizeMB() {
    WCHAR name[kTSBufferPathChars] = {};
    TSBufferFileInfo info{name, 0, 0};
    engine_->GetBufferFile(&info);
    return info.sizeMB;
  }
  // The switch and the ring file have to be set before Start, as a started engine refuses both
  // with E_FAIL. A failed ASSERT in here leaves only this helper, so a test that must not go on
  // wraps the call in ASSERT_NO_FATAL_FAILURE.
  void StartShifting(LONGLONG sizeMB, bool keep = false) {
    ASSERT_EQ(engine_->SetTimeShiftEnable(TRUE), S_OK);
    ASSERT_EQ(SetRing(sizeMB, keep), S_OK);
    const LONG pid = kPid;
    ASSERT_EQ(engine_->AddPIDs(1, &pid), S_OK);
    ASSERT_EQ(engine_->Start(), S_OK);
  }
  // Pushes in samples that do not line up with packets, then ends the input.
  void Push(const std::vector<BYTE>& bytes, size_t sample = 50000) {
    // With the default of 50000 bytes, the first sample holds 265 whole packets of 188 bytes and
    // 180 bytes of the next, so the splitter has to join packets across calls. A sample may not
    // exceed the 65536 bytes announced in SetUp.
    for (size_t at = 0; at < bytes.size(); at += sample) {
      const LONG length = static_cast<LONG>(std::min(sample, bytes.size() - at));
      ASSERT_EQ(engine_->WriteData(bytes.data() + at, length, FALSE), S_OK);
    }
    // Up to a megabyte can wait in the write cache; without the flush, a test with a short stream
    // would wait for bytes that have not reached the ring.
    engine_->FlushPending();
  }
  // The length held in the ring, not the total pushed: once the ring has lapped, it stays at the
  // ring's size. The -1 here and in the next two helpers shows up a call that left its result
  // unset.
  LONGLONG Written() {
    LONGLONG length = -1;
    engine_->GetWrittenLength(&length);
    return length;
  }
  // Counted from the oldest byte held, not from the start of the stream. In a lapped ring,
  // position p is therefore stream byte (end - ring size) + p.
  LONGLONG ReadPosition() {
    LONGLONG position = -1;
    engine_->GetReadPosition(&position);
    return position;
  }
  LONG State() {
    LONG state = -1;
    engine_->GetState(&state);
    return state;
  }

  CZelkTimeShifter* engine_ = nullptr;
  Recorder recorder_;
  fs::path folder_;
};

// Bytes a ring of `mb` megabytes holds: a whole number of packets of every size.
LONGLONG RingBytes(LONGLONG mb) { return mb * kMB / CZelkTimeShifter::kRingGrid * CZelkTimeShifter::kRingGrid; }

// The packet start at or before `position` (188-byte packets).
LONGLONG PacketStart(LONGLONG position) { return position - position % 188; }

// Packets of kPid that fill about `mb` megabytes.
std::vector<BYTE> Megabytes(double mb, int packetSize = 188, uint32_t first = 0) {
  // The cast drops the fraction, so the stream ends on a whole packet: 2.5 MB at 188 bytes gives
  // 13943 packets, or 2621284 bytes.
  return Packets(static_cast<int>(mb * kMB / packetSize), packetSize, kPid, first);
}

}  // namespace

// A fresh engine for each packet size, so that nothing learned from the 188-byte stream carries
// over to the 204-byte one.
TEST_F(EngineTest, RoundTripIsByteIdenticalAt188And204Bytes) {
  for (int size : {188, 204}) {
    SCOPED_TRACE(size);
    TearDown();
    SetUp();
    StartShifting(10);
    const std::vector<BYTE> stream = Megabytes(2.5, size);
    // 4999 is a multiple of neither size: it is 26 packets of 188 bytes plus 111, or 24 of 204
    // plus 103, so the cuts wander through the packets.
    Push(stream, 4999);
    ASSERT_TRUE(recorder_.WaitForBytes(stream.size()));
    const auto all = recorder_.All();
    // The sizes must agree before the contents are compared, because the mismatch call in the
    // message takes no end for the second range.
    ASSERT_EQ(all.size(), stream.size());
    EXPECT_TRUE(all == stream) << "first difference at "
                               << std::mismatch(all.begin(), all.end(), stream.begin()).first - all.begin();
    const auto blocks = recorder_.Blocks();
    EXPECT_TRUE(blocks.front().discontinuity) << "the first block after a start marks the break";
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_FALSE(blocks[i].discontinuity) << i;
  }
}

// A break must neither lose the packet before it nor mark the wrong one. The second stream numbers
// its packets from 100000, so the two halves can be told apart.
TEST_F(EngineTest, InputDiscontinuityMarksThePacketWhereItLands) {
  StartShifting(10);
  const std::vector<BYTE> first = Megabytes(0.2);
  const std::vector<BYTE> second = Megabytes(0.2, 188, 100000);
  // With one packet per sample, a whole packet is still waiting when the break arrives; it belongs
  // before the mark.
  for (size_t at = 0; at < first.size(); at += 188) engine_->WriteData(first.data() + at, 188, FALSE);
  for (size_t at = 0; at < second.size(); at += 60000)
    engine_->WriteData(second.data() + at, static_cast<LONG>(std::min<size_t>(60000, second.size() - at)), at == 0);
  engine_->FlushPending();
  ASSERT_TRUE(recorder_.WaitForBytes(first.size() + second.size())) << recorder_.Bytes() << " of " << first.size() + second.size() << ", written " << Written();
  size_t at = 0;
  std::vector<size_t> marks;
  // The flag belongs to a block as a whole, so a mark at the right offset also proves that a new
  // block was begun there. The first stream is 1115 packets, which puts the second mark at 209620.
  for (const auto& block : recorder_.Blocks()) {
    if (block.discontinuity) marks.push_back(at);
    at += block.bytes.size();
  }
  EXPECT_EQ(marks, (std::vector<size_t>{0, first.size()})) << "the start and the first packet after the break";
  std::vector<BYTE> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_TRUE(recorder_.All() == both) << "the whole packet waiting at the break is kept";
}

TEST_F(EngineTest, OnlyMappedPidsReachTheRing) {
  ASSERT_EQ(engine_->SetTimeShiftEnable(TRUE), S_OK);
  ASSERT_EQ(SetRing(10), S_OK);
  // 0x30 comes twice to show that mappings are counted; 9000 and -1 lie outside the 8192 possible
  // PIDs. The list keeps the order of first adding, without repeats.
  const LONG pids[] = {0x30, 0x20, 0x30, 9000, -1};
  ASSERT_EQ(engine_->AddPIDs(5, pids), S_OK);
  TSPIDList list{};
  ASSERT_EQ(engine_->GetPIDs(&list), S_OK);
  ASSERT_EQ(list.count, 2u) << "values no packet can carry are not mapped";
  EXPECT_EQ(list.pids[0], 0x30);
  EXPECT_EQ(list.pids[1], 0x20);
  // The list is allocated for the caller, who frees it.
  CoTaskMemFree(list.pids);
  const LONG once = 0x30;
  engine_->RemovePIDs(1, &once);
  EXPECT_TRUE(engine_->IsPIDMapped(0x30)) << "added twice, removed once";
  EXPECT_EQ(engine_->AddPIDs(1, nullptr), S_FALSE);
  EXPECT_EQ(engine_->GetPIDs(nullptr), E_INVALIDARG);

  ASSERT_EQ(engine_->Start(), S_OK);
  std::vector<BYTE> stream;
  // Packet i has sequence number i, and each third one, from i = 2, carries the unmapped PID 0x40.
  // That leaves 200 of 300 packets, and no surviving number may have remainder 2.
  for (int i = 0; i < 300; ++i) {
    const int pid = i % 3 == 0 ? 0x20 : i % 3 == 1 ? 0x30 : 0x40;
    const auto packet = Packets(1, 188, pid, static_cast<uint32_t>(i));
    stream.insert(stream.end(), packet.begin(), packet.end());
  }
  Push(stream, 1000);
  ASSERT_TRUE(recorder_.WaitForBytes(200 * 188));
  const std::vector<BYTE> got = recorder_.All();
  ASSERT_EQ(got.size(), 200u * 188u);
  for (size_t at = 0; at < got.size(); at += 188) EXPECT_NE(SequenceOf(&got[at]) % 3, 2u);

  // The second removal takes the count from one to zero, and only then does the PID stop being
  // mapped. This works on a started engine too.
  engine_->RemovePIDs(1, &once);
  EXPECT_FALSE(engine_->IsPIDMapped(0x30));
}

// An empty table means that nothing passes, not that everything does. The 1.5 MB exceed the write
// cache, so stored packets would have reached the ring even before the final flush.
TEST_F(EngineTest, EmptyPidTableWritesNothing) {
  ASSERT_EQ(engine_->SetTimeShiftEnable(TRUE), S_OK);
  ASSERT_EQ(SetRing(10), S_OK);
  ASSERT_EQ(engine_->Start(), S_OK);
  Push(Megabytes(1.5));
  EXPECT_EQ(Written(), 0);
  EXPECT_EQ(recorder_.Bytes(), 0u);
}

TEST_F(EngineTest, LengthsReadZeroBelow1024Bytes) {
  StartShifting(10);
  Push(Packets(5, 188, kPid));  // 940 bytes
  EXPECT_EQ(Written(), 0);
  EXPECT_EQ(ReadPosition(), 0);
  // The sixth packet brings the total to 1128 bytes, over the limit of 1024, and the full length
  // is then reported.
  Push(Packets(1, 188, kPid, 5));
  EXPECT_EQ(Written(), 6 * 188);
}

TEST_F(EngineTest, ResetPidsDropsPacketsStillInTheCache) {
  StartShifting(10);
  const std::vector<BYTE> old = Packets(100, 188, kPid);
  // Written directly and not through Push, whose flush would move the packets to the ring. These
  // 18800 bytes are far below the cache size, so they are still waiting when the PIDs change.
  for (size_t at = 0; at < old.size(); at += 188) engine_->WriteData(old.data() + at, 188, FALSE);
  const LONG remove = kPid, add = 0x200;
  ASSERT_EQ(engine_->ResetPIDs(1, &remove, 1, &add), S_OK);
  const std::vector<BYTE> fresh = Packets(100, 188, 0x200, 5000);
  Push(fresh, 188);
  // Twice this length would mean that packets of the old PID had survived the reset.
  EXPECT_EQ(Written(), static_cast<LONGLONG>(fresh.size()));
  ASSERT_TRUE(recorder_.WaitForBytes(fresh.size()));
  EXPECT_EQ(recorder_.All(), fresh);
}

// A ring may take the free space less 100 MB. Asking for 150 MB with 160 MB free fits the volume
// but not the reserve, so it becomes 60; with 100 MB free nothing is left and the call fails. On
// FAT32 the size is also cut to 4095 MB.
TEST_F(EngineTest, RingSizeRules) {
  struct Case {
    const char* name;
    LONGLONG requestedMB;
    ULONGLONG freeMB;
    const char16_t* fileSystem;
    HRESULT result;
    LONGLONG sizeMB;
  } cases[] = {
      {"zero gives the default", 0, 100000, u"NTFS", S_OK, 100},
      {"negative gives the default", -7, 100000, u"NTFS", S_OK, 100},
      {"as asked", 250, 100000, u"NTFS", S_OK, 250},
      {"at the free space leaves 100 MB", 500, 500, u"NTFS", S_OK, 400},
      {"above the free space leaves 100 MB", 900, 500, u"NTFS", S_OK, 400},
      {"inside the reserve leaves 100 MB", 150, 160, u"NTFS", S_OK, 60},
      {"large on NTFS", 6000, 100000, u"NTFS", S_OK, 6000},
      {"FAT32 stays below 4 GB", 6000, 100000, u"FAT32", S_OK, 4095},
      {"FAT32 at the limit", 4095, 100000, u"FAT32", S_OK, 4095},
      {"unknown file system counts as FAT", 5000, 100000, u"", S_OK, 4095},
      {"101 MB free is enough", 1, 101, u"NTFS", S_OK, 1},
      {"100 MB free is not", 1, 100, u"NTFS", E_FAIL, 0},
      {"nothing free", 10, 0, u"NTFS", E_FAIL, 0},
  };
  for (const auto& c : cases) {
    // The query is replaced in each pass and reads the current case, so it has to be set before
    // SetRing.
    engine_->SetVolumeQuery([&](const std::string&) {
      VolumeInfo info;
      info.known = true;
      info.freeBytes = c.freeMB * kMB;
      info.fileSystem = c.fileSystem;
      return info;
    });
    EXPECT_EQ(SetRing(c.requestedMB), c.result) << c.name;
    if (c.result == S_OK) {
      EXPECT_EQ(HeldSizeMB(), c.sizeMB) << c.name;
    }
    engine_->ReleaseBufferFile();
  }
}

// A refused ring must not stop the picture. The second SetRing fails with 50 MB free, after the
// first ring was already let go, so the engine starts with no ring at all.
TEST_F(EngineTest, NoRoomForARingPassesTheStreamThrough) {
  ASSERT_EQ(engine_->SetTimeShiftEnable(TRUE), S_OK);
  ASSERT_EQ(SetRing(10), S_OK);
  const std::string first = HeldName();
  engine_->SetVolumeQuery([](const std::string&) {
    VolumeInfo info;
    info.known = true;
    info.freeBytes = 50 * kMB;
    info.fileSystem = u"NTFS";
    return info;
  });
  EXPECT_EQ(SetRing(10), E_FAIL);
  EXPECT_FALSE(fs::exists(first)) << "the earlier ring file was released";
  ASSERT_EQ(engine_->Start(), S_OK);
  const std::vector<BYTE> sample = Packets(3, 188, 0x999);
  // 100 bytes are less than a packet, and PID 0x999 is not mapped; splitting or filtering would
  // have held them back. In pass-through the block is delivered within this call, so the recorder
  // is read without waiting.
  EXPECT_EQ(engine_->WriteData(sample.data(), 100, TRUE), S_OK);
  const auto blocks = recorder_.Blocks();
  ASSERT_EQ(blocks.size(), 1u) << "passed on at once, unfiltered and uncut";
  EXPECT_EQ(blocks[0].bytes, Slice(sample, 0, 100));
  EXPECT_TRUE(blocks[0].discontinuity);
  EXPECT_EQ(engine_->Pause(), S_FALSE);
  BYTE enabled = 1;
  engine_->GetTimeShiftEnable(&enabled);
  EXPECT_EQ(enabled, 0) << "running without a ring file reads as time-shift off";
}

TEST_F(EngineTest, RingFileNames) {
  EXPECT_EQ(HeldName(), "ZelkTS.ts") << "before any file is set";
  fs::create_directories(folder_);
  // One byte is enough: a name counts as taken because the file exists, whatever it holds. With
  // the plain name and _1 gone, _2 is the first free one.
  std::ofstream(folder_ / "ZelkTS.ts") << "x";
  std::ofstream(folder_ / "ZelkTS_1.ts") << "x";
  ASSERT_EQ(SetRing(5), S_OK);
  EXPECT_EQ(HeldName(), (folder_ / "ZelkTS_2.ts").string());
  EXPECT_TRUE(fs::exists(folder_ / "ZelkTS_2.ts"));

  // The extension has to be in the file name itself. A dot in a folder name must not pass for one,
  // or the number would be put into the folder's name.
  struct Case {
    const char* name;
    std::string path;
  } refused[] = {
      {"no separator", "ZelkTS.ts"},
      {"no extension under a dotted folder", (folder_ / "dotted.dir" / "ZelkTS").string()},
      {"no extension", (folder_ / "ZelkTS").string()},
  };
  for (const auto& c : refused) {
    std::u16string path = Utf8ToUtf16(c.path);
    EXPECT_EQ(engine_->SetBufferFile(TSBufferFileInfo{path.data(), 5, 0}), E_FAIL) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder_ / "dotted_1.dir")) << "a folder is never numbered";
  EXPECT_FALSE(fs::exists(folder_ / "dotted.dir" / "ZelkTS"));
  EXPECT_EQ(engine_->SetBufferFile(TSBufferFileInfo{nullptr, 5, 0}), E_FAIL);

  std::u16string nested = Utf8ToUtf16((folder_ / "a" / "b" / "ring.ts").string());
  EXPECT_EQ(engine_->SetBufferFile(TSBufferFileInfo{nested.data(), 5, 0}), S_OK) << "folders are made";
  EXPECT_TRUE(fs::exists(folder_ / "a" / "b" / "ring.ts"));
  EXPECT_FALSE(fs::exists(folder_ / "ZelkTS_2.ts")) << "the replaced ring file is deleted";
}

// Calls that do not fit the state answer S_FALSE and change nothing, while settings that shape the
// ring fail with E_FAIL once the engine is started, even in pass-through.
TEST_F(EngineTest, StateRules) {
  EXPECT_EQ(State(), kTimeShiftStopped);
  EXPECT_EQ(engine_->Pause(), S_FALSE) << "stopped";
  EXPECT_EQ(engine_->Resume(), S_FALSE);
  EXPECT_EQ(engine_->Stop(), S_FALSE);
  const std::vector<BYTE> data = Packets(1, 188, kPid);
  EXPECT_EQ(engine_->WriteData(data.data(), 188, FALSE), S_FALSE);
  ASSERT_EQ(engine_->Start(), S_OK);
  EXPECT_EQ(engine_->Pause(), S_FALSE) << "time-shift off";
  EXPECT_EQ(engine_->SetTimeShiftEnable(TRUE), E_FAIL);
  EXPECT_EQ(SetRing(5), E_FAIL);
  EXPECT_EQ(engine_->ReleaseBufferFile(), E_FAIL);
  EXPECT_EQ(engine_->Stop(), S_OK);
  EXPECT_EQ(engine_->Stop(), S_FALSE);

  StartShifting(5);
  EXPECT_EQ(engine_->Resume(), S_FALSE) << "not paused";
  // The ring is still empty, so the reader sleeps until 4096 bytes are there. It has to wake for
  // the pause request as well, or Pause would wait for a reader that gets no data.
  EXPECT_EQ(engine_->Pause(), S_OK) << "a reader waiting for data parks at once";
  EXPECT_EQ(State(), kTimeShiftPaused);
  EXPECT_EQ(engine_->Pause(), S_OK);
  EXPECT_EQ(engine_->Resume(), S_OK);
  EXPECT_EQ(State(), kTimeShiftRunning);
  // The name is taken before Stop, since the ring file is let go there.
  const std::string ring = HeldName();
  EXPECT_EQ(engine_->Stop(), S_OK) << "a reader waiting for data is woken";
  EXPECT_FALSE(fs::exists(ring)) << "not kept: deleted at stop";
}

TEST_F(EngineTest, PauseThenLappedByTheWriterResumesOneChunkAfterTheOldestByte) {
  StartShifting(3);
  const std::vector<BYTE> stream = Megabytes(8.2);
  // 2097140 bytes, whole packets that fit the ring of 3068160 without lapping it.
  const std::vector<BYTE> before = Slice(stream, 0, 2 * kMB / 188 * 188);
  Push(before);
  ASSERT_TRUE(recorder_.WaitForBytes(before.size()));
  ASSERT_EQ(engine_->Pause(), S_OK);
  // Clearing here is exact because Pause returns with the reader parked, so no late block can slip
  // in.
  recorder_.Clear();
  // Another 6501040 bytes, more than two full laps. The reader stood at 2097140, while the oldest
  // byte held is now 5530020, so its data has been overwritten.
  Push(Slice(stream, static_cast<LONGLONG>(before.size()), static_cast<LONGLONG>(stream.size())));
  const LONGLONG end = static_cast<LONGLONG>(stream.size());
  EXPECT_EQ(Written(), RingBytes(3)) << "the ring holds its size";
  EXPECT_EQ(recorder_.Bytes(), 0u) << "nothing while paused";
  const LONGLONG start = end - RingBytes(3);
  EXPECT_EQ(start % 188, 0) << "the oldest byte held is a packet start";
  // One chunk of 65536 bytes, rounded down to 348 packets, gives 65424.
  const LONGLONG resumeAt = PacketStart(CZelkTimeShifter::kChunkSize);
  EXPECT_EQ(ReadPosition(), resumeAt) << "the overrun moved the reader to a packet start";

  ASSERT_EQ(engine_->Resume(), S_OK);
  // The rest of the ring after the jump: 3068160 - 65424 = 3002736 bytes.
  ASSERT_TRUE(recorder_.WaitForBytes(static_cast<size_t>(end - start - resumeAt)));
  EXPECT_EQ(recorder_.All(), Slice(stream, start + resumeAt, end));
  EXPECT_EQ(recorder_.All().front(), 0x47);
  EXPECT_TRUE(recorder_.Blocks().front().discontinuity);
}

TEST_F(EngineTest, SeeksWhilePausedLandWhereTheRingHoldsData) {
  StartShifting(3);
  const std::vector<BYTE> stream = Megabytes(10.5);
  const LONGLONG early = 2 * kMB / 188 * 188;
  Push(Slice(stream, 0, early));
  ASSERT_TRUE(recorder_.WaitForBytes(static_cast<size_t>(early)));
  ASSERT_EQ(engine_->Pause(), S_OK);
  // The ring has not lapped yet, so offsets equal stream positions. An offset of 100000 falls in
  // packet 531 and lands on its start, 99828.
  struct Case {
    const char* name;
    LONGLONG offset, expected;
  } unwrapped[] = {
      {"inside, to the packet it falls in", 100000, PacketStart(100000)},
      {"negative clamps to the start", -5, 0},
      {"at the end, close to the start: the end", early, early},
      {"past the end", early + 99999, early},
  };
  for (const auto& c : unwrapped) {
    ASSERT_EQ(engine_->SeekReadPosition(&c.offset), S_OK);
    EXPECT_EQ(ReadPosition(), c.expected) << c.name;
  }
  Push(Slice(stream, early, static_cast<LONGLONG>(stream.size())));
  const LONGLONG end = static_cast<LONGLONG>(stream.size());
  const LONGLONG start = end - RingBytes(3);
  // The ring has lapped, and offsets count from stream byte 7941872. Going 100 chunks back is
  // 6553600 bytes, more than the ring's 3068160, so a seek past the end stops at 0. The two
  // extreme values would overflow if added to a stream position, so they have to be limited first.
  struct Case wrapped[] = {
      {"inside, back and forth", 2000000, PacketStart(2000000)},
      {"inside", 500000, PacketStart(500000)},
      {"past the end: 100 chunks back, but not before the start", end, 0},
      {"at the start", 0, 0},
      {"negative", -1000000, 0},
      {"as far as the type goes", std::numeric_limits<LONGLONG>::max(), 0},
      {"as far back as the type goes", std::numeric_limits<LONGLONG>::min(), 0},
      {"forth again", 1234567, PacketStart(1234567)},
  };
  // The reader stays parked throughout, so each position read is the one the seek set. The last
  // case decides where playback resumes: 1234567 becomes 1234408.
  for (const auto& c : wrapped) {
    ASSERT_EQ(engine_->SeekReadPosition(&c.offset), S_OK);
    EXPECT_EQ(ReadPosition(), c.expected) << c.name;
  }
  recorder_.Clear();
  ASSERT_EQ(engine_->Resume(), S_OK);
  const LONGLONG at = PacketStart(1234567);
  ASSERT_TRUE(recorder_.WaitForBytes(static_cast<size_t>(end - start - at)));
  EXPECT_EQ(recorder_.All(), Slice(stream, start + at, end));
  EXPECT_EQ(recorder_.All().front(), 0x47) << "a seek in a lapped ring starts on a packet";
  EXPECT_TRUE(recorder_.Blocks().front().discontinuity);
}

TEST_F(EngineTest, SeekPastTheEndOfABigRingGoesHundredChunksBack) {
  StartShifting(10);
  const std::vector<BYTE> stream = Megabytes(8);
  Push(stream);
  const LONGLONG end = static_cast<LONGLONG>(stream.size());
  // All the old data must have been delivered before the recorder is cleared, or the tail of it
  // would mix with the blocks after the seek.
  ASSERT_TRUE(recorder_.WaitForBytes(static_cast<size_t>(end)));
  recorder_.Clear();
  const LONGLONG offset = end + 1;
  ASSERT_EQ(engine_->SeekReadPosition(&offset), S_OK);
  // This ring holds more than 100 chunks, so the full distance applies. 6553600 bytes round down
  // to 34859 packets, or 6553492 bytes before the end.
  const LONGLONG back = PacketStart(CZelkTimeShifter::kSeekBackFromEnd);
  ASSERT_TRUE(recorder_.WaitForBytes(static_cast<size_t>(back)));
  EXPECT_EQ(recorder_.All(), Slice(stream, end - back, end));
  EXPECT_TRUE(recorder_.Blocks().front().discontinuity);
}

// One stream stays below the ring's 3068160 bytes, the other laps it twice. The file is not put
// back into stream order at the end.
TEST_F(EngineTest, KeptFileHoldsTheRingAsItLiesOnDisk) {
  struct Case {
    double mb;
  } cases[] = {{1.5}, {7.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mb);
    TearDown();
    SetUp();
    StartShifting(3, true);
    const std::string ring = HeldName();
    const std::vector<BYTE> stream = Megabytes(c.mb);
    const LONGLONG end = static_cast<LONGLONG>(stream.size());
    // No flush follows these writes, so Stop itself has to bring what waits in the cache to the
    // file.
    for (size_t at = 0; at < stream.size(); at += 188) engine_->WriteData(stream.data() + at, 188, FALSE);
    ASSERT_EQ(engine_->Stop(), S_OK);
    const LONGLONG written = end;
    const std::vector<BYTE> kept = timeshift_test::ReadWholeFile(ring);
    const LONGLONG held = RingBytes(3);
    ASSERT_EQ(static_cast<LONGLONG>(kept.size()), std::min(written, held));
    // Stream byte p lies at p % held: byte 7000000, for example, is found at 863680. The step of
    // 4099 is no multiple of 188, so the checks fall on changing places within the packets.
    for (LONGLONG p = std::max<LONGLONG>(0, written - held); p < written; p += 4099)
      ASSERT_EQ(kept[static_cast<size_t>(p % held)], stream[static_cast<size_t>(p)]) << p;
  }
}

TEST_F(EngineTest, VolumeFullWhileTheRingGrowsWrapsItWhereItGotTo) {
  StartShifting(8);
  const std::string ring = HeldName();
  ASSERT_EQ(engine_->Pause(), S_OK);
  // The file may not grow past the limit, as on a volume another file has filled.
  struct sigaction ignore {};
  // By default, a write past the file-size limit ends the process with SIGXFSZ. With the signal
  // ignored, the write fails and the engine gets to handle it.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // 1.5 MB is above the megabyte a ring needs before it can wrap, so the stream goes on in a
  // smaller ring instead of failing.
  const LONGLONG limit = 1536 * 1024;
  rlimit small = old;
  // Only the soft limit is lowered, which lets the old value be restored without special rights.
  // The limit holds for the whole process, so it is lifted right after the push.
  small.rlim_cur = static_cast<rlim_t>(limit);
  setrlimit(RLIMIT_FSIZE, &small);
  const std::vector<BYTE> stream = Megabytes(4);
  Push(stream);
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);

  const LONGLONG end = static_cast<LONGLONG>(stream.size());
  // The new ring size is cut to whole packets: 1572864 becomes 8366 packets, or 1572808 bytes.
  // From here on, stream positions map to the file modulo this size.
  const LONGLONG reached = PacketStart(limit);
  EXPECT_EQ(Written(), reached) << "the ring ends where the volume filled up";
  EXPECT_LE(static_cast<LONGLONG>(fs::file_size(ring)), limit);
  const std::vector<BYTE> onDisk = timeshift_test::ReadWholeFile(ring);
  for (LONGLONG p = end - reached; p < end; p += 997)
    ASSERT_EQ(onDisk[static_cast<size_t>(p % reached)], stream[static_cast<size_t>(p)]) << p;

  // Live playback goes on from the ring as it now is.
  const LONGLONG read = ReadPosition();
  EXPECT_EQ(read % 188, 0);
  recorder_.Clear();
  ASSERT_EQ(engine_->Resume(), S_OK);
  ASSERT_TRUE(recorder_.WaitForBytes(static_cast<size_t>(reached - read)));
  EXPECT_EQ(recorder_.All(), Slice(stream, end - reached + read, end));
}

// Another program fills the volume right after the start: the ring cannot even hold a megabyte
// to wrap in. The writes fail as a full disk, so the filter can say so, instead of every flush
// being dropped without a word while the picture stands still.
TEST_F(EngineTest, AVolumeFullBeforeTheRingHeldAMegabyteFailsTheWritesAsAFullDisk) {
  const SmallVolume volume(folder_, kMB);
  // Without the right to mount, the file-size limit stands in for the full volume.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // The limit and the signal are touched only on this path, and the same condition guards putting
  // them back.
  if (!volume.Mounted()) {
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(kMB);
    setrlimit(RLIMIT_FSIZE, &small);
  }
  // The room there was when the time-shift started.
  engine_->SetVolumeQuery([](const std::string&) { return VolumeInfo{true, 4096 * kMB, u"NTFS"}; });
  ASSERT_NO_FATAL_FAILURE(StartShifting(8));
  const std::vector<BYTE> stream = Megabytes(3);
  // The results are collected and judged only after the limit is restored, so that a failed check
  // does not leave the process limited.
  std::vector<HRESULT> results;
  for (size_t at = 0; at < stream.size(); at += 50000)
    results.push_back(
        engine_->WriteData(stream.data() + at, static_cast<LONG>(std::min<size_t>(50000, stream.size() - at)), FALSE));
  if (!volume.Mounted()) {
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
  }
  const HRESULT full = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  const auto first = std::find(results.begin(), results.end(), full);
  ASSERT_NE(first, results.end()) << "no write said the volume is full";
  // The early writes succeed because they only fill the cache; the full volume shows at a later
  // one. The results must split cleanly into successes followed by failures.
  EXPECT_TRUE(std::all_of(results.begin(), first, [](HRESULT hr) { return hr == S_OK; }));
  EXPECT_TRUE(std::all_of(first, results.end(), [&](HRESULT hr) { return hr == full; })) << "it stays failed";
  EXPECT_EQ(engine_->WriteFailure(), full);
  EXPECT_LT(Written(), kMB);
  // A new start on a volume with room again starts clean.
  engine_->Stop();
  ASSERT_EQ(engine_->Start(), S_OK);
  EXPECT_EQ(engine_->WriteFailure(), S_OK);
}

// One thread writes, one seeks and asks for positions, and this one changes the state at random. A
// deadlock would show as a hang. The file is kept, so a Start after a Stop has a ring to run on
// again.
TEST_F(EngineTest, PauseSeekStopAndRestartRacesEndCleanly) {
  ASSERT_EQ(engine_->SetTimeShiftEnable(TRUE), S_OK);
  ASSERT_EQ(SetRing(2, true), S_OK);
  const LONG pid = kPid;
  engine_->AddPIDs(1, &pid);
  ASSERT_EQ(engine_->Start(), S_OK);
  std::atomic<bool> done{false};
  const std::vector<BYTE> stream = Megabytes(0.5);
  std::thread writer([&] {
    while (!done) {
      // The results are ignored, as writes are refused whenever the engine happens to be stopped.
      for (size_t at = 0; at < stream.size() && !done; at += 18800)
        engine_->WriteData(stream.data() + at, static_cast<LONG>(std::min<size_t>(18800, stream.size() - at)), FALSE);
    }
  });
  std::thread seeker([&] {
    // Fixed seeds repeat the same choices in each run; only the interleaving of the threads
    // varies.
    std::mt19937 random(7);
    while (!done) {
      // Offsets run from -1 MB to just below 2 MB: before the oldest byte, inside the ring, and
      // past its 1994304 bytes.
      const LONGLONG offset = static_cast<LONGLONG>(random() % (3 * kMB)) - kMB;
      engine_->SeekReadPosition(&offset);
      LONGLONG value = 0;
      engine_->GetReadPosition(&value);
      engine_->GetWrittenLength(&value);
      std::this_thread::yield();
    }
  });
  std::mt19937 random(11);
  for (int i = 0; i < 300; ++i) {
    switch (random() % 6) {
      case 0: engine_->Pause(); break;
      case 1: engine_->Resume(); break;
      case 2: engine_->Stop(); break;
      case 3: engine_->Start(); break;
      // PID 0x101 is not in the stream, so the stream's own PID stays mapped while the reset races
      // with the writer.
      case 4: {
        const LONG other = 0x101;
        engine_->ResetPIDs(1, &other, 1, &other);
        break;
      }
      default: engine_->FlushPending(); break;
    }
    LONGLONG length = 0;
    engine_->GetWrittenLength(&length);
    ASSERT_LE(length, 2 * kMB);
  }
  done = true;
  writer.join();
  seeker.join();
  // The random calls may leave the engine in any state, so it is stopped here before the state is
  // checked.
  engine_->Stop();
  EXPECT_EQ(State(), kTimeShiftStopped);
}

TEST_F(EngineTest, ResumeRacingStopNeverRestartsTheEngine) {
  // A kept file stays held after Stop, so a late start would really run the reader again.
  ASSERT_EQ(engine_->SetTimeShiftEnable(TRUE), S_OK);
  ASSERT_EQ(SetRing(2, true), S_OK);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(engine_->Start(), S_OK);
    ASSERT_EQ(engine_->Pause(), S_OK);
    // Both threads count themselves in and spin until the other is there, so Resume and Stop start
    // as close together as possible. Repeating this gives either one the chance to come first.
    std::atomic<int> ready{0};
    std::thread resumer([&] {
      ++ready;
      while (ready < 2) {
      }
      engine_->Resume();
    });
    ++ready;
    while (ready < 2) {
    }
    engine_->Stop();
    // The state is checked only after the join, as a Resume still under way could change it later.
    resumer.join();
    // Whichever came first, the engine ends stopped: a Resume after Stop answers S_FALSE.
    ASSERT_EQ(State(), kTimeShiftStopped) << "pass " << i;
  }
}

// The keep choice belongs to the file it was made for. Setting up a new ring, kept or not, must
// neither delete the earlier kept file nor write into it.
TEST_F(EngineTest, AKeptRingFileOutlivesTheNextRingFileSetUp) {
  StartShifting(3, true);
  const std::string kept = HeldName();
  const std::vector<BYTE> stream = Megabytes(1.5);
  Push(stream);
  ASSERT_EQ(engine_->Stop(), S_OK);
  // The 1572808 bytes fit the ring without lapping, so the file equals the stream from its first
  // byte to its last.
  ASSERT_EQ(timeshift_test::ReadWholeFile(kept), stream);
  for (bool keepNext : {false, true}) {
    SCOPED_TRACE(keepNext);
    ASSERT_EQ(SetRing(3, keepNext), S_OK);
    EXPECT_NE(HeldName(), kept) << "the kept file's name is taken: the new one is numbered";
    EXPECT_EQ(timeshift_test::ReadWholeFile(kept), stream) << "kept whole, whatever the next ring's choice";
  }
}
