// Where the backing files lie and who may touch them: the private runtime folder by default,
// folders of other users (or open to them) refused, files made new and never through a link,
// leftovers of dead processes removed; stubs and backing files that are FIFOs, huge or hold
// absurd times.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/dshow/sbe/sbe_ring.h"
#include "platform/dshow/sbe/sbe_settings.h"
#include "platform/dshow/sbe/sbe_stub.h"
#include "platform/dshow/sbe/stream_buffer_source.h"
#include "platform/dshow/sbe/tests/sbe_test_home.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/other_user.h"
#include "platform/win32/runtime_folder.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;

namespace {

// Tests build their paths from this folder, so one call site decides where their files lie.
const fs::path& Home() { return SbeTestHome(); }
// Binding a reference at namespace scope calls SbeTestHome() during static initialisation, so the
// home is set up before the first test body asks for a folder.
const fs::path& kHomeMadeFirst = SbeTestHome();
// REFERENCE_TIME counts units of 100 ns, so ten million of them make one second.
constexpr REFERENCE_TIME kSecond = 10000000;

// Fills in a profile with one transport stream and, by default, two slots (0 and 1). It touches no
// disk, so a test can work out BackingFilePath() from it before the ring exists and plant
// something there.
SbeProfile ProfileIn(const std::string& folder, const std::string& name, DWORD ringSize = 2) {
  SbeProfile profile;
  profile.folder = folder;
  profile.baseName = name;
  profile.ringSize = ringSize;
  CMediaType stream;
  stream.InitMediaType();
  stream.SetType(&MEDIATYPE_Stream);
  stream.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  profile.streams = {stream};
  return profile;
}

// A file that is missing or cannot be opened reads as an empty string, so comparing with a
// non-empty text also catches a victim that was deleted.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, and a
// later read or Create() sees the full text.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Uses lstat, so a link is described itself and not its target. The mask keeps the permission,
// set-id and sticky bits and drops the file type. A missing path gives 0, which cannot pass for
// the 0600 or 0700 the tests expect.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A process id that no process has right now: a child that has already ended.
pid_t DeadProcessId() {
  // The child leaves through _exit, so it runs no exit handlers and flushes none of the buffers it
  // inherited from the test process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  // The wait is needed for more than order: until the child is reaped it stays a zombie, and its
  // id still counts as a process.
  waitpid(child, &status, 0);
  return child;
}

}  // namespace

TEST(SbeFolder, DefaultFolderLiesInThePrivateRuntimeFolderNotTheSharedTemporaryOne) {
  const fs::path shared = fs::temp_directory_path() / ("corvexa-sbe-" + std::to_string(getuid()));
  // Noted before the ring is made, so that a folder left there by something else does not fail the
  // check at the end.
  const bool sharedWasThere = fs::exists(shared);
  const std::string runtime = RuntimeFolder();
  ASSERT_FALSE(runtime.empty());
  const std::string folder = Utf16ToUtf8(SbeDefaultDirectory());
  EXPECT_EQ(folder, runtime + "/sbe");
  EXPECT_NE(fs::path(folder).parent_path(), fs::temp_directory_path());

  std::shared_ptr<SbeRing> ring;
  ASSERT_EQ(S_OK, SbeRing::Create(ProfileIn(folder, "default"), kSecond, &ring));
  const BYTE payload[4] = {1, 2, 3, 4};
  ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid, 0, 0, payload, 4));
  EXPECT_EQ(ModeOf(folder), 0700u);
  // ModeOf() gives 0 for a missing file, so this also demands that both slots have a file after a
  // single append.
  for (DWORD slot = 0; slot < 2; ++slot) {
    const std::string path = SbeRing::BackingFilePath(ring->Profile(), slot);
    EXPECT_EQ(ModeOf(path), 0600u) << path;
  }
  if (!sharedWasThere) {
    EXPECT_FALSE(fs::exists(shared));
  }
}

TEST(SbeFolder, FoldersOthersMayWriteInAndADefaultFolderOpenToOthersAreRefused) {
  // One folder mode that Create() must refuse, with the text that names the case in a failure.
  struct Case {
    const char* name;
    const char* sub;  // under Home(), or null for the default folder
    mode_t mode;
  };
  constexpr Case kCases[] = {
      {"open to all", "open-to-all", 0777},
      {"group may write", "group-writes", 0770},
      {"shared like the temporary folder", "sticky", 01777},
      {"default folder readable by others", nullptr, 0755},
  };
  for (const Case& c : kCases) {
    const std::string folder = c.sub ? (Home() / c.sub).string() : Utf16ToUtf8(SbeDefaultDirectory());
    fs::create_directories(folder);
    // create_directories goes through the umask, which would turn 0777 into 0755 under a umask of
    // 022; chmod sets the exact bits the case is about.
    ASSERT_EQ(0, chmod(folder.c_str(), c.mode)) << c.name;
    std::shared_ptr<SbeRing> ring;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), SbeRing::Create(ProfileIn(folder, "refused"), kSecond, &ring))
        << c.name;
    EXPECT_FALSE(ring) << c.name;
    // The refusal has to come before a backing file is made, not after one was opened and dropped.
    EXPECT_FALSE(fs::exists(SbeRing::BackingFilePath(ProfileIn(folder, "refused"), 0))) << c.name;
    // Other tests use the default folder too, so it must be private again before the next one asks
    // for it.
    ASSERT_EQ(0, chmod(folder.c_str(), 0700)) << c.name;
  }
  // A folder only its owner may write in is taken, as a user's own recordings folder is.
  const std::string own = (Home() / "own-readable").string();
  fs::create_directories(own);
  // The same 0755 is refused for the default folder above and taken here: a folder the caller
  // names may be readable by others, as long as they cannot write in it.
  ASSERT_EQ(0, chmod(own.c_str(), 0755));
  std::shared_ptr<SbeRing> ring;
  EXPECT_EQ(S_OK, SbeRing::Create(ProfileIn(own, "taken"), kSecond, &ring));
}

TEST(SbeFolder, LinksPlacedAtTheBackingFileNamesAreNeverFollowed) {
  const std::string folder = (Home() / "linked").string();
  fs::create_directories(folder);
  const fs::path victim = Home() / "victim.txt";
  WriteText(victim, "the viewer's own text\n");
  const SbeProfile profile = ProfileIn(folder, "links");
  // Every name the ring will use is taken by a link before Create() runs, so opening a name
  // without care would write into the victim.
  for (DWORD slot = 0; slot < profile.ringSize; ++slot)
    ASSERT_EQ(0, symlink(victim.c_str(), SbeRing::BackingFilePath(profile, slot).c_str()));
  {
    std::shared_ptr<SbeRing> ring;
    ASSERT_EQ(S_OK, SbeRing::Create(profile, kSecond, &ring));
    std::vector<BYTE> payload(4096, 0x47);
    // Starts run from 0 to 7 seconds with one second passed to Create() and two slots, so the ring
    // goes over its slots repeatedly and reuse is tested as well as the first opening.
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid, i * kSecond, 0, payload.data(), 4096));
    for (DWORD slot = 0; slot < profile.ringSize; ++slot) {
      struct stat st {};
      // With stat a surviving link would look like the regular file it points to; lstat shows that
      // the name itself is now a regular file.
      ASSERT_EQ(0, lstat(SbeRing::BackingFilePath(profile, slot).c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode)) << slot;
      EXPECT_EQ(st.st_mode & 07777, 0600u) << slot;
    }
  }
  // Read after the ring has left its scope, so anything written while closing would show here too.
  EXPECT_EQ(ReadText(victim), "the viewer's own text\n");
}

TEST(SbeFolder, AFolderAnotherUserMadeFirstWithLinksIsRefusedAndNothingOfOursIsWritten) {
  const std::string why = WhyNoOtherUser();
  // Acting as a second user is not possible everywhere; the text says why, and the test is skipped
  // instead of failing.
  if (!why.empty()) GTEST_SKIP() << why;
  // A place both users can reach, as the shared temporary folder is.
  const fs::path shared = Home() / "shared";
  fs::create_directories(shared);
  // The other user must be able to pass through the home to reach the shared folder. The mode goes
  // back to 0700 at the end.
  ASSERT_EQ(0, chmod(Home().c_str(), 0755));
  ASSERT_EQ(0, chmod(shared.c_str(), 01777));
  const fs::path victim = Home() / "viewer-notes.txt";
  WriteText(victim, "notes\n");
  const fs::path planted = shared / "planted";
  const SbeProfile profile = ProfileIn(planted.string(), "live");
  int status = -1;
  // The steps are joined with &&, so status 0 means that the folder and both links were made. The
  // folder gets mode 0777 whatever the umask, so file permissions alone would not keep us from
  // writing in it.
  RunAsOtherUser("mkdir -m 0777 " + planted.string() + " && ln -s " + victim.string() + " " +
                     SbeRing::BackingFilePath(profile, 0) + " && ln -s " + victim.string() + " " +
                     SbeRing::BackingFilePath(profile, 1),
                 &status);
  ASSERT_EQ(0, status);
  struct stat st {};
  ASSERT_EQ(0, lstat(planted.c_str(), &st));
  // Makes sure the folder really belongs to the other user; otherwise the refusal below could be
  // due to its mode alone.
  ASSERT_EQ(st.st_uid, kOtherUserId);

  std::shared_ptr<SbeRing> ring;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), SbeRing::Create(profile, kSecond, &ring));
  EXPECT_EQ(ReadText(victim), "notes\n");
  // The other user cannot read what we buffer in our own folder either.
  const std::string ours = Utf16ToUtf8(SbeDefaultDirectory());
  ASSERT_EQ(S_OK, SbeRing::Create(ProfileIn(ours, "private"), kSecond, &ring));
  const BYTE payload[3] = {'t', 'v', '!'};
  ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid, 0, 0, payload, 3));
  // cat fails when it may not open the file, and that failure is the expected result here.
  RunAsOtherUser("cat " + SbeRing::BackingFilePath(ring->Profile(), 0), &status);
  EXPECT_NE(0, status);
  ASSERT_EQ(0, chmod(Home().c_str(), 0700));
  // The shared folder is ours, so its sticky bit does not stop us from removing what the other
  // user put in it.
  fs::remove_all(shared);
}

TEST(SbeFolder, FilesOfADeadProcessGoAtTheNextStartAndThoseOfALiveOneStay) {
  const fs::path folder = Home() / "leftovers";
  fs::create_directories(folder);
  const std::string dead = std::to_string(DeadProcessId());
  // The parent waits for this test run, so its id belongs to a live process other than our own.
  const std::string live = std::to_string(getppid());
  // A file name and whether the sweep must remove it.
  struct Case {
    std::string name;
    bool goes;
  };
  // Three shapes go: stem.pid-number.slot.sbf with three slot digits, sink-pid-number.sbs, and
  // stem.sbs-tmp.pid. Apart from notes.txt, the odd names come close but break one part, such as
  // two or four slot digits, no number after the dash, or text after the end.
  const Case cases[] = {
      {"tv." + dead + "-1.000.sbf", true},         // backing files
      {"tv." + dead + "-1.001.sbf", true},
      {"my.tv." + dead + "-12.999.sbf", true},     // a stem with points of its own
      {"sink-" + dead + "-3.sbs", true},           // a stub
      {"tv.sbs-tmp." + dead, true},                // a stub half written
      {"tv." + live + "-1.000.sbf", false},        // a live process's
      {"sink-" + live + "-2.sbs", false},
      {"tv.sbs-tmp." + live, false},
      {"notes.txt", false},                        // names of other shapes
      {"tv." + dead + "-1.00.sbf", false},
      {"tv." + dead + "-1.0000.sbf", false},
      {"tv." + dead + "-.000.sbf", false},
      {"tv" + dead + "-1.000.sbf", false},
      {"tv." + dead + "-1.000.sbf.old", false},
      {"sink-" + dead + "-3.sbs.old", false},
      {"sink-" + dead + ".sbs", false},
      {"my-sink-" + dead + "-3.sbs", false},
      {"tv.sbs-tmp." + dead + "x", false},
      {"tv.sbs-tmp.", false},
      {"tv.99999999999-1.000.sbf", false},         // no process id that long
  };
  for (const Case& c : cases) WriteText(folder / c.name, "x");
  std::shared_ptr<SbeRing> ring;
  // Creating a ring in the folder is what sets off the sweep; its own base name "fresh" collides
  // with none of the cases.
  ASSERT_EQ(S_OK, SbeRing::Create(ProfileIn(folder.string(), "fresh"), kSecond, &ring));
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.goes) << c.name;
}

TEST(SbeFolder, AStubWrittenOverALinkReplacesTheLinkNotItsTarget) {
  const fs::path victim = Home() / "stub-victim.txt";
  WriteText(victim, "keep me\n");
  const fs::path stub = Home() / "linked.sbs";
  ASSERT_EQ(0, symlink(victim.c_str(), stub.c_str()));
  const SbeProfile profile = ProfileIn((Home() / "stubbed").string(), "stub");
  ASSERT_EQ(S_OK, WriteSbeStub(stub.string(), profile));
  EXPECT_EQ(ReadText(victim), "keep me\n");
  // ModeOf() does not follow links, so 0600 here describes the new stub itself and not a link left
  // in place.
  EXPECT_EQ(ModeOf(stub), 0600u);
  SbeProfile read;
  std::string error;
  // Reading the stub back shows that a whole profile was written, not just that the link went
  // away.
  EXPECT_EQ(S_OK, ReadSbeStub(stub.string(), &read, &error)) << error;
  EXPECT_EQ(read.baseName, "stub");
}

TEST(SbeFolder, AFifoInPlaceOfTheStubOrABackingFileIsRefusedWithoutWaiting) {
  const fs::path folder = Home() / "fifos";
  fs::create_directories(folder);
  const fs::path stub = folder / "fifo.sbs";
  // Opening a FIFO for reading normally blocks until a writer appears. There is none here, so a
  // plain open would hang the test instead of returning an error.
  ASSERT_EQ(0, mkfifo(stub.c_str(), 0600));
  ComPtr<StreamBufferSource> source = MakeObject<StreamBufferSource>();
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, source->Load(Utf8ToUtf16(stub.string()).c_str(), nullptr));

  const SbeProfile profile = ProfileIn(folder.string(), "fifo");
  ASSERT_EQ(S_OK, WriteSbeStub((folder / "real.sbs").string(), profile));
  // The stub real.sbs is sound, so the failures that follow can come only from the FIFO standing
  // in slot 0.
  ASSERT_EQ(0, mkfifo(SbeRing::BackingFilePath(profile, 0).c_str(), 0600));
  std::shared_ptr<SbeRing> ring;
  std::string error;
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, SbeRing::Open(profile, &ring, &error));
  // A damaged record gives the same HRESULT, so the text is what proves the refusal was about the
  // file type.
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  source = MakeObject<StreamBufferSource>();
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, source->Load(Utf8ToUtf16((folder / "real.sbs").string()).c_str(), nullptr));
}

TEST(SbeFolder, ABackingFileOfMoreThanTwoGibibytesIsReopenedWhole) {
  // Records of the largest size; their payloads are holes, so the file costs no disk.
  const SbeProfile profile = ProfileIn((Home() / "huge").string(), "huge", 1);
  {
    std::shared_ptr<SbeRing> ring;
    // A span of a million seconds keeps all the records, which end at 130 seconds, in the ring's
    // single slot.
    ASSERT_EQ(S_OK, SbeRing::Create(profile, 1000000 * kSecond, &ring));
    const BYTE first[2] = {0x47, 0x1F};
    ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid | kSbeSyncPoint, 0, 0, first, 2));
  }
  const std::string path = SbeRing::BackingFilePath(profile, 0);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // To pass 2 GiB, 130 records need about 16.5 million bytes each; the check on the final offset
  // confirms that kSbeMaxRecordBytes is large enough.
  constexpr int kRecords = 130;
  // The first free byte: past the file header, the first record's header and its two payload
  // bytes.
  uint64_t at = kSbeBackingHeaderSize + kSbeRecordHeaderSize + 2;
  for (int i = 1; i <= kRecords; ++i) {
    // The record header as written by hand: flags in byte 1, the start time in bytes 4 to 11, the
    // payload length in bytes 20 to 23, the rest zero.
    BYTE header[kSbeRecordHeaderSize] = {};
    header[1] = kSbeStartValid;
    const uint64_t start = static_cast<uint64_t>(i) * kSecond;
    // Big-endian, highest byte first. For i = 1 the start is 10000000, or 0x989680, so bytes 9, 10
    // and 11 become 98, 96 and 80.
    for (int b = 0; b < 8; ++b) header[4 + b] = static_cast<BYTE>(start >> (56 - 8 * b));
    for (int b = 0; b < 4; ++b) header[20 + b] = static_cast<BYTE>(kSbeMaxRecordBytes >> (24 - 8 * b));
    ASSERT_EQ(static_cast<ssize_t>(sizeof header), pwrite(fd, header, sizeof header, static_cast<off_t>(at)));
    // Skips the payload without writing it; the gap becomes a hole that reads as zeros.
    at += sizeof header + kSbeMaxRecordBytes;
  }
  // Nothing was written after the last header, so the file would end there. This extends it over
  // the last payload, without which that record would be cut short.
  ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(at)));
  close(fd);
  ASSERT_GT(at, uint64_t{2} << 30);

  std::shared_ptr<SbeRing> reopened;
  std::string error;
  ASSERT_EQ(S_OK, SbeRing::Open(profile, &reopened, &error)) << error;
  // The appended record plus the 130 made by hand, so the last one has number 130 and starts at
  // 130 seconds.
  EXPECT_EQ(reopened->End(), uint64_t{kRecords + 1});
  SbeSample last;
  ASSERT_EQ(S_OK, reopened->Read(kRecords, &last));
  EXPECT_EQ(last.start, kRecords * kSecond);
  EXPECT_EQ(last.bytes.size(), size_t{kSbeMaxRecordBytes});
  unlink(path.c_str());
}

TEST(SbeFolder, RecordTimesNearTheEndsOfTheRangeAreRefusedOnReadAndKeptAsUntimedOnWrite) {
  const SbeProfile profile = ProfileIn((Home() / "times").string(), "times", 1);
  // Values at both ends of the signed 64-bit range, where adding or subtracting even a small span
  // would overflow.
  const REFERENCE_TIME extremes[] = {LLONG_MIN, LLONG_MIN + 1000, LLONG_MAX, LLONG_MAX - 7};
  {
    std::shared_ptr<SbeRing> ring;
    ASSERT_EQ(S_OK, SbeRing::Create(profile, 100 * kSecond, &ring));
    const BYTE payload[1] = {1};
    ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid, 5 * kSecond, 0, payload, 1));
    for (REFERENCE_TIME t : extremes) {
      ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid | kSbeStopValid, t, t, payload, 1));
      SbeSample sample;
      ASSERT_EQ(S_OK, ring->Read(ring->End() - 1, &sample));
      // The append succeeds, but the record loses its start time and takes the key of the timed
      // record before it, 5 seconds.
      EXPECT_EQ(sample.key, 5 * kSecond) << t;
      EXPECT_FALSE(sample.flags & kSbeStartValid) << t;
    }
    std::shared_ptr<SbeRing> reopened;
    std::string error;
    ASSERT_EQ(S_OK, SbeRing::Open(profile, &reopened, &error)) << error;
    // One timed record and four untimed ones: what the writer stored in place of the extremes must
    // be readable again.
    EXPECT_EQ(reopened->End(), 5u);
  }
  // The same times put into the file by hand are damage.
  const std::string path = SbeRing::BackingFilePath(profile, 0);
  for (REFERENCE_TIME t : extremes) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    BYTE bytes[8];
    // The cast to unsigned comes before the shift, so a negative time is taken apart by its bits.
    for (int b = 0; b < 8; ++b) bytes[b] = static_cast<BYTE>(static_cast<uint64_t>(t) >> (56 - 8 * b));
    // The start time sits 4 bytes into the first record's header. Each pass overwrites the same
    // eight bytes, so the cases do not add up.
    ASSERT_EQ(8, pwrite(fd, bytes, 8, kSbeBackingHeaderSize + 4));
    close(fd);
    std::shared_ptr<SbeRing> reopened;
    std::string error;
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, SbeRing::Open(profile, &reopened, &error)) << t;
    EXPECT_NE(error.find("damaged record"), std::string::npos) << error;
  }
}
