// The stored formats and settings of the stream-buffer engine: stub file bytes, backing-file
// ring (reuse, window, lapped readers, round trip, damaged files), configuration values.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <csignal>
#include <sys/resource.h>

#include "platform/com/comptr.h"
#include "platform/com/combase.h"
#include "platform/dshow/sbe/sbe_ring.h"
#include "platform/dshow/sbe/sbe_stub.h"
#include "platform/dshow/sbe/stream_buffer_config.h"
#include "platform/dshow/sbe/stream_buffer_sink.h"
#include "platform/testing/hex_bytes.h"
#include "platform/dshow/sbe/tests/sbe_test_home.h"
#include "platform/win32/utf.h"

namespace {

const std::filesystem::path& StoreHome() { return SbeTestHome(); }
// Binding this reference calls SbeTestHome during static initialisation, so the folder exists
// before the first test body runs. The function-local static then hands the same path to later
// callers.
const std::filesystem::path& kStoreHomeMadeFirst = SbeTestHome();

CMediaType TransportType() {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Stream);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  mt.bFixedSizeSamples = FALSE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = 0;
  return mt;
}

// Stream 0 is video with a five-byte format block and stream 1 is transport with none, so both the
// filled and the empty format case get stored. The ring tests share one folder, and the base name
// keeps their files apart.
SbeProfile TwoStreamProfile(const std::string& name, DWORD ringSize) {
  SbeProfile profile;
  profile.folder = (StoreHome() / "ring").string();
  profile.baseName = name;
  profile.ringSize = ringSize;
  CMediaType video;
  video.InitMediaType();
  video.SetType(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  const BYTE format[] = {1, 2, 3, 4, 5};
  video.SetFormat(format, sizeof format);
  profile.streams = {video, TransportType()};
  return profile;
}

// Gathers the hex digits first and pairs them afterwards, so spaces may fall anywhere: "0001 0001"
// gives 00 01 00 01. An odd digit left at the end is dropped.
std::vector<BYTE> Hex(const std::string& text) {
  std::vector<BYTE> out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<BYTE>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// REFERENCE_TIME counts units of 100 nanoseconds, so one second is 10,000,000 of them.
constexpr REFERENCE_TIME kStoreSecond = 10000000;

}  // namespace

// Pins the encoder to literal bytes, so a change of layout shows up even when encoder and decoder
// change together. Numbers are stored high byte first, and a string follows its two-byte length,
// as in 0004 before the four bytes of "/tmp". The same bytes are then decoded, which ties both
// directions to one layout.
TEST(SbeStubFile, WritesAndReadsBackTheFixedBytes) {
  SbeProfile profile;
  profile.folder = "/tmp";
  profile.baseName = "abc";
  profile.ringSize = 4;
  profile.streams = {TransportType()};
  const std::vector<BYTE> expected = Hex(
      "43565342"                           // "CVSB"
      "0001 0001"                          // version 1, one stream
      "0004 2f746d70"                      // folder "/tmp"
      "0003 616263"                        // base name "abc"
      "00000004"                           // ring of four files
      "E436EB83524F11CE9F530020AF0BA770"   // major type: stream
      "E06D8023DB4611CFB4D100805F6CBBEA"   // subtype: MPEG-2 transport
      "00000000000000000000000000000000"   // no format type
      "00 00 00000000"                     // variable size, not temporal, sample size 0
      "00000000"                           // no format bytes
      "CE52CE32");                         // CRC-32/MPEG-2
  EXPECT_EQ(EncodeSbeProfile(profile), expected);

  SbeProfile read;
  std::string error;
  ASSERT_TRUE(DecodeSbeProfile(expected, &read, &error)) << error;
  EXPECT_EQ(read.folder, "/tmp");
  EXPECT_EQ(read.baseName, "abc");
  EXPECT_EQ(read.ringSize, 4u);
  ASSERT_EQ(read.streams.size(), 1u);
  EXPECT_TRUE(read.streams[0] == TransportType());
}

TEST(SbeStubFile, RefusesEveryTruncationAndDamage) {
  const std::vector<BYTE> good = EncodeSbeProfile(TwoStreamProfile("stub", 4));
  SbeProfile read;
  std::string error;
  ASSERT_TRUE(DecodeSbeProfile(good, &read, &error)) << error;
  ASSERT_EQ(read.streams.size(), 2u);
  EXPECT_EQ(read.streams[0].cbFormat, 5u);
  // Tries each shorter prefix, from the empty input up to one byte less than the whole. A decoder
  // that reads past its input or accepts a missing tail fails here.
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<long>(length));
    EXPECT_FALSE(DecodeSbeProfile(cut, &read, &error)) << "cut at " << length;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<BYTE> damaged = good;
    // The XOR flips a single bit, so the byte is sure to differ from the good one. A CRC detects
    // any single-bit error, so even damage that leaves plausible field values has to be refused.
    damaged[at] ^= 0x10;
    EXPECT_FALSE(DecodeSbeProfile(damaged, &read, &error)) << "byte " << at;
  }
}

TEST(SbeRingTest, ReusesTheOldestFileAtTheConfiguredCountAndSpan) {
  // Three files of ten seconds, a sample every second for 45 seconds.
  std::shared_ptr<SbeRing> ring;
  ASSERT_EQ(S_OK, SbeRing::Create(TwoStreamProfile("reuse", 3), 10 * kStoreSecond, &ring));
  REFERENCE_TIME earliest = 0, latest = 0;
  // A ring without records has no window, so the call reports false; from the first Append on it
  // must succeed.
  EXPECT_FALSE(ring->Window(&earliest, &latest));
  const BYTE payload[3] = {7, 8, 9};
  for (int second = 0; second < 45; ++second) {
    ASSERT_EQ(S_OK, ring->Append(1, kSbeStartValid, second * kStoreSecond, second * kStoreSecond, payload, 3));
    ASSERT_TRUE(ring->Window(&earliest, &latest));
    EXPECT_EQ(latest, second * kStoreSecond);
    // The window holds the current file and up to two full ones before it.
    const REFERENCE_TIME fileStart = (second / 10) * 10 * kStoreSecond;
    // At second 34 the current file began at 30, so the window opens at 30 - 20 = 10. During the
    // first three files the subtraction gives zero or less, and the maximum holds the start at 0.
    EXPECT_EQ(earliest, std::max<REFERENCE_TIME>(0, fileStart - 20 * kStoreSecond)) << "at " << second;
  }
  // The 45 records fill five spans of ten seconds, and the last three survive: 20 to 29, 30 to 39
  // and 40 to 44. Record numbers keep counting through reuse, so Oldest is 20 and End, one past
  // the last record, is 45. Record 34 is in span 3, which lands in slot 3 % 3 = 0.
  EXPECT_EQ(ring->FilesUsed(), 3u);
  EXPECT_EQ(ring->Oldest(), 20u);
  EXPECT_EQ(ring->End(), 45u);
  // No file spans more than its ten seconds.
  for (uint64_t n = ring->Oldest(); n < ring->End(); ++n) EXPECT_EQ(ring->SlotOf(n), (n / 10) % 3) << n;
}

// Thirty records at five per file make six spans, of which two files keep the last two, records 20
// to 29.
TEST(SbeRingTest, LappedReaderFindsItsRecordGoneAndTheOldestStillThere) {
  std::shared_ptr<SbeRing> ring;
  ASSERT_EQ(S_OK, SbeRing::Create(TwoStreamProfile("lapped", 2), 5 * kStoreSecond, &ring));
  const BYTE payload[1] = {1};
  for (int second = 0; second < 30; ++second)
    ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid, second * kStoreSecond, 0, payload, 1));
  SbeSample sample;
  // The two misses have different codes. S_FALSE means the record was there and has been
  // overwritten, while E_BOUNDS means the number is not written yet. S_FALSE passes a SUCCEEDED
  // test, so a reader has to compare with S_OK before it uses the sample.
  EXPECT_EQ(S_FALSE, ring->Read(0, &sample));
  EXPECT_EQ(E_BOUNDS, ring->Read(30, &sample));
  ASSERT_EQ(S_OK, ring->Read(ring->Oldest(), &sample));
  EXPECT_EQ(sample.key, 20 * kStoreSecond);
  // Seeks land inside the window.
  EXPECT_EQ(ring->Find(0), ring->Oldest());
  // Find gives the first record whose key is at or after the time. A time beyond the last key
  // gives End, which is not yet readable, and one unit past 27 seconds moves on to record 28.
  EXPECT_EQ(ring->Find(100 * kStoreSecond), ring->End());
  EXPECT_EQ(ring->Find(27 * kStoreSecond + 1), 28u);
}

TEST(SbeRingTest, RoundTripKeepsBytesTimesAndFlagsAcrossFiles) {
  std::shared_ptr<SbeRing> ring;
  const SbeProfile profile = TwoStreamProfile("roundtrip", 8);
  ASSERT_EQ(S_OK, SbeRing::Create(profile, 2 * kStoreSecond, &ring));
  // The fixed seed repeats the same sizes and bytes on each run, so a failure can be reproduced.
  std::mt19937 random(5);
  std::vector<SbeSample> written;
  for (int i = 0; i < 200; ++i) {
    SbeSample s;
    s.stream = i % 2;
    // Multiples of 12 are even, so sync points fall on stream 0 alone.
    s.flags = static_cast<BYTE>(kSbeStartValid | kSbeStopValid | (i % 12 == 0 ? kSbeSyncPoint : 0));
    s.start = i * kStoreSecond / 20;
    s.stop = s.start + kStoreSecond / 20;
    // Sizes run from 0 to 2999 bytes, so an empty payload is a legal record too.
    s.bytes.resize(random() % 3000);
    for (BYTE& b : s.bytes) b = static_cast<BYTE>(random());
    ASSERT_EQ(S_OK, ring->Append(s.stream, s.flags, s.start, s.stop, s.bytes.data(), static_cast<DWORD>(s.bytes.size())));
    written.push_back(s);
  }
  // 200 records at 20 a second last ten seconds, which is five files of two seconds. The ring
  // allows eight, so no file is reused and record 0 must still be readable.
  EXPECT_EQ(ring->FilesUsed(), 5u);
  // An ASSERT that fails in here leaves the lambda, not the test, so the later steps still run.
  auto check = [&](SbeRing* r, const char* what) {
    ASSERT_EQ(r->Oldest(), 0u) << what;
    ASSERT_EQ(r->End(), written.size()) << what;
    for (size_t i = 0; i < written.size(); ++i) {
      SbeSample read;
      ASSERT_EQ(S_OK, r->Read(i, &read)) << what << " " << i;
      EXPECT_EQ(read.stream, written[i].stream);
      EXPECT_EQ(read.flags, written[i].flags);
      EXPECT_EQ(read.start, written[i].start);
      EXPECT_EQ(read.stop, written[i].stop);
      EXPECT_EQ(read.bytes, written[i].bytes) << what << " " << i;
    }
  };
  check(ring.get(), "live");
  // The same records from the files alone.
  std::shared_ptr<SbeRing> reopened;
  std::string error;
  // The first ring is still alive at this point, so Open must find the complete records in the
  // files without the writer having closed them.
  ASSERT_EQ(S_OK, SbeRing::Open(profile, &reopened, &error)) << error;
  check(reopened.get(), "reopened");
  // Record 60 starts at 60 / 20 = 3 seconds. It belongs to stream 0 and carries the sync-point
  // flag, since 60 % 12 is 0.
  EXPECT_EQ(reopened->Find(3 * kStoreSecond, 0), 60u);
}

// A sample has three times: start is what the caller gave, line is its place on a continuous time
// line, and key is the rising value that seeks use. Where the clock breaks, the line carries on
// from the last key instead of following the jump.
TEST(SbeRingTest, TimeLineKeepsRisingWhenTheSampleClockRestartsOrJumpsAndEachSampleKeepsItsPlace) {
  const SbeProfile profile = TwoStreamProfile("restart", 8);
  std::shared_ptr<SbeRing> ring;
  ASSERT_EQ(S_OK, SbeRing::Create(profile, 5 * kStoreSecond, &ring));
  const BYTE payload[1] = {1};
  // Ten seconds, a new run from zero, then a jump of an hour ahead; a picture reordered back a
  // little stays where the line is.
  std::vector<REFERENCE_TIME> starts;
  for (int s = 0; s < 10; ++s) starts.push_back(s * kStoreSecond);
  for (int s = 0; s < 10; ++s) starts.push_back(s * kStoreSecond);
  for (int s = 0; s < 5; ++s) starts.push_back((3600 + s) * kStoreSecond);
  starts.push_back((3600 + 3) * kStoreSecond);
  for (REFERENCE_TIME start : starts) ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid, start, 0, payload, 1));
  // In seconds: the restart at zero takes key 9 again and counts on to 18, and the jump to 3600
  // takes 18 again and counts on to 22. The last sample steps back by one second, but a key may
  // not fall, so it stays at 22.
  const std::vector<REFERENCE_TIME> keys = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                            18, 19, 20, 21, 22, 22};
  // Each sample's own place on that line: the reordered picture lies a second before its key.
  std::vector<REFERENCE_TIME> lines = keys;
  // Start 3603 is one second before 3604, whose place is 22, so the line says 21 while the key
  // stays at 22.
  lines.back() = 21;
  std::shared_ptr<SbeRing> reopened;
  std::string error;
  ASSERT_EQ(S_OK, SbeRing::Open(profile, &reopened, &error)) << error;
  // The reopened ring must give the same keys and lines as the live one, so both have to be
  // recoverable from the files.
  for (SbeRing* r : {ring.get(), reopened.get()})
    for (size_t i = 0; i < keys.size(); ++i) {
      SbeSample sample;
      ASSERT_EQ(S_OK, r->Read(i, &sample));
      EXPECT_EQ(sample.key, keys[i] * kStoreSecond) << i;
      EXPECT_EQ(sample.line, lines[i] * kStoreSecond) << i;
      EXPECT_EQ(sample.start, starts[i]) << i;
    }
  // Files are split by key, not by raw start: keys 0 to 22 in spans of five seconds need five
  // files, and the hour's jump adds none.
  EXPECT_EQ(ring->FilesUsed(), 5u);
}

TEST(SbeRingTest, RefusesDamagedOrTruncatedBackingFiles) {
  const SbeProfile profile = TwoStreamProfile("damaged", 2);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
  };
  // The offsets follow the file layout: the first record starts at byte 16 with its stream number,
  // its four-byte payload length is at 16 + 20, and the payload starts at 16 + 24. Cutting at 16 +
  // 24 + 10 thus leaves 10 of the 100 payload bytes. Stream 9 is out of range because the profile
  // has two streams.
  const Case cases[] = {
      {"record cut short", [](const std::string& path) { ASSERT_EQ(0, truncate(path.c_str(), 16 + 24 + 10)); }},
      {"header cut short", [](const std::string& path) { ASSERT_EQ(0, truncate(path.c_str(), 9)); }},
      {"stream out of range", [](const std::string& path) {
         int fd = open(path.c_str(), O_WRONLY);
         BYTE bad = 9;
         ASSERT_EQ(1, pwrite(fd, &bad, 1, 16));
         close(fd);
       }},
      {"length past the end", [](const std::string& path) {
         int fd = open(path.c_str(), O_WRONLY);
         BYTE big[4] = {0x00, 0xFF, 0xFF, 0xFF};
         ASSERT_EQ(4, pwrite(fd, big, 4, 16 + 20));
         close(fd);
       }},
      {"wrong magic", [](const std::string& path) {
         int fd = open(path.c_str(), O_WRONLY);
         ASSERT_EQ(1, pwrite(fd, "X", 1, 0));
         close(fd);
       }},
  };
  for (const Case& c : cases) {
    {
      // The inner block releases this ring before the damage is done, so Open meets files that no
      // writer still holds.
      std::shared_ptr<SbeRing> ring;
      ASSERT_EQ(S_OK, SbeRing::Create(profile, kStoreSecond, &ring));
      const BYTE payload[100] = {};
      // The starts are 0, 0.25, 0.5 and 0.75 seconds, inside the one-second span, so the four
      // records land in file 0, the one that gets damaged.
      for (int i = 0; i < 4; ++i) ASSERT_EQ(S_OK, ring->Append(1, kSbeStartValid, i * kStoreSecond / 4, 0, payload, 100));
    }
    c.damage(SbeRing::BackingFilePath(profile, 0));
    std::shared_ptr<SbeRing> reopened;
    std::string error;
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, SbeRing::Open(profile, &reopened, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(SbeRingTest, FullDiskKeepsWhatIsBuffered) {
  std::shared_ptr<SbeRing> ring;
  // The span of 100 seconds keeps the appends in one file, so the size limit is what stops them
  // and not a change of file.
  ASSERT_EQ(S_OK, SbeRing::Create(TwoStreamProfile("full", 2), 100 * kStoreSecond, &ring));
  std::vector<BYTE> payload(4096, 0x5A);
  ASSERT_EQ(S_OK, ring->Append(0, kSbeStartValid, 0, 0, payload.data(), 4096));
  // A file size limit stands in for a full disk.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored the
  // write fails with EFBIG, which the ring can report.
  signal(SIGXFSZ, SIG_IGN);
  // Just the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // privileges.
  struct rlimit limited = old;
  // A record takes 24 + 4096 = 4120 bytes after the 16-byte file header. Two records reach 8256
  // bytes and fit, while a third would need 12376.
  limited.rlim_cur = 10000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  HRESULT hr = S_OK;
  for (int i = 1; i < 5 && hr == S_OK; ++i) hr = ring->Append(0, kSbeStartValid, i, 0, payload.data(), 4096);
  // The limit covers the whole process, so it is lifted before the checks, which may themselves
  // write output.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), hr);
  // The refused record must not be counted: End stays at 2, and both earlier records still read
  // back whole.
  EXPECT_EQ(ring->End(), 2u);
  for (uint64_t n = 0; n < 2; ++n) {
    SbeSample read;
    ASSERT_EQ(S_OK, ring->Read(n, &read));
    EXPECT_EQ(read.bytes, payload);
  }
}

TEST(StreamBufferConfigTest, KeepsTheCatalogueBoundsUnderTheKeyAndReadsThemBack) {
  StoreHome();
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\SBE", &key));
  const std::u16string folder = Utf8ToUtf16((StoreHome() / "buffers").string());
  // The catalogue's bounds table, as it hands the values over.
  struct Row {
    DWORD minFiles, maxFiles, seconds;
  };
  for (const Row row : {Row{4, 6, 15}, Row{100, 102, 7200}, Row{4, 6, 7200}}) {
    HRESULT hr = S_OK;
    ComPtr<StreamBufferConfig> config(new StreamBufferConfig(nullptr, &hr));
    // The key goes in before the setters, because they store their values under it. The second
    // object below shares nothing with this one but the key, so what it returns came from the
    // registry.
    ASSERT_EQ(S_OK, config->SetHKEY(key));
    ASSERT_EQ(S_OK, config->SetBackingFileCount(row.minFiles, row.maxFiles));
    ASSERT_EQ(S_OK, config->SetBackingFileDuration(row.seconds));
    // The directory is set with a trailing slash and must come back without it.
    ASSERT_EQ(S_OK, config->SetDirectory((folder + u"/").c_str()));
    EXPECT_EQ(S_OK, config->SetNamespace(nullptr));

    ComPtr<StreamBufferConfig> again(new StreamBufferConfig(nullptr, &hr));
    ASSERT_EQ(S_OK, again->SetHKEY(key));
    DWORD minFiles = 0, maxFiles = 0, seconds = 0;
    LPWSTR directory = nullptr;
    ASSERT_EQ(S_OK, again->GetBackingFileCount(&minFiles, &maxFiles));
    ASSERT_EQ(S_OK, again->GetBackingFileDuration(&seconds));
    // GetDirectory returns a string that the caller owns and must release with CoTaskMemFree.
    ASSERT_EQ(S_OK, again->GetDirectory(&directory));
    EXPECT_EQ(minFiles, row.minFiles);
    EXPECT_EQ(maxFiles, row.maxFiles);
    EXPECT_EQ(seconds, row.seconds);
    EXPECT_EQ(std::u16string(directory), folder);
    CoTaskMemFree(directory);

    ComPtr<StreamBufferSink> sink(new StreamBufferSink(nullptr, &hr));
    // The sink loads the stored values as soon as it gets the key, so the configuration must be
    // written before this call.
    ASSERT_EQ(S_OK, sink->SetHKEY(key));
    EXPECT_EQ(sink->Settings().minFiles, row.minFiles);
    EXPECT_EQ(sink->Settings().durationSeconds, row.seconds);
  }
  RegCloseKey(key);
}

TEST(StreamBufferConfigTest, RefusesBadValuesAndIgnoresDamagedRegistryValues) {
  StoreHome();
  HRESULT hr = S_OK;
  ComPtr<StreamBufferConfig> config(new StreamBufferConfig(nullptr, &hr));
  // The refused counts are a minimum above the maximum and a minimum of one file. A directory must
  // be an absolute path, so a bare name and an empty string are both invalid, while a null pointer
  // has its own code.
  EXPECT_EQ(E_INVALIDARG, config->SetBackingFileCount(8, 6));
  EXPECT_EQ(E_INVALIDARG, config->SetBackingFileCount(1, 6));
  EXPECT_EQ(E_INVALIDARG, config->SetBackingFileDuration(0));
  EXPECT_EQ(E_INVALIDARG, config->SetDirectory(u"buffers"));
  EXPECT_EQ(E_INVALIDARG, config->SetDirectory(u""));
  EXPECT_EQ(E_POINTER, config->SetDirectory(nullptr));

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\SbeDamaged", &key));
  const char16_t text[] = u"12";
  const DWORD zero = 0;
  // Each value is wrong in its own way: a string where a number belongs, numbers of the right type
  // but zero, and a directory that is not absolute. The size 18 is eight characters and the
  // terminator at two bytes each.
  RegSetValueExW(key, u"BackingFileMin", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegSetValueExW(key, u"BackingFileMax", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
  RegSetValueExW(key, u"BackingFileDuration", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
  RegSetValueExW(key, u"Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"nofolder"), 18);
  ComPtr<StreamBufferConfig> damaged(new StreamBufferConfig(nullptr, &hr));
  // Damaged values do not make SetHKEY fail; each one falls back to its default.
  ASSERT_EQ(S_OK, damaged->SetHKEY(key));
  DWORD minFiles = 0, maxFiles = 0, seconds = 0;
  damaged->GetBackingFileCount(&minFiles, &maxFiles);
  damaged->GetBackingFileDuration(&seconds);
  // The expected numbers come from a default-constructed SbeSettings, so the test follows a change
  // of the defaults.
  SbeSettings defaults;
  EXPECT_EQ(minFiles, defaults.minFiles);
  EXPECT_EQ(maxFiles, defaults.maxFiles);
  EXPECT_EQ(seconds, defaults.durationSeconds);
  LPWSTR directory = nullptr;
  ASSERT_EQ(S_OK, damaged->GetDirectory(&directory));
  EXPECT_EQ(std::u16string(directory), SbeDefaultDirectory());
  CoTaskMemFree(directory);
  RegCloseKey(key);
}
