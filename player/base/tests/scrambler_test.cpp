/*
 * Tests a file cipher from its single steps up to whole files. The key is expanded to 256 bytes,
 * the schedule turns these into a permutation, and the data is then enciphered in chunks of up to
 * 256 bytes, with each byte chained to the one before it. The file and memory functions must agree
 * on the stored bytes, which a second implementation here recomputes. A stored file has the length
 * of its plain text and carries no header, so a wrong key or a damaged file still deciphers with
 * success, and the caller has to check the result.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/base/scrambler.h"
#include "player/base/xml_document.h"
#include "platform/testing/file_bytes.h"
#include "player/base/tests/test_folder_support.h"

namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  // Read as unsigned, because a negative char would be widened and print as eight digits instead
  // of two.
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out;
}

std::string Pattern(size_t size, unsigned seed = 7) {
  // The C++ standard fixes the output of mt19937, so a seed gives the same bytes on every platform
  // and a failure can be repeated.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::u16string Wide(const fs::path& path) { return Utf8ToUtf16(path.string()); }

// The algorithm written out once more, literally and byte by byte, as an oracle for the
// chunking of whole files.
std::string ReferenceEncipher(const std::string& plain, const std::string& key, unsigned char chain) {
  const size_t L = key.size();
  // Yields 0 at j == L, which stands for the zero that ends the key and takes part in the
  // expansion.
  auto k = [&](size_t j) -> unsigned char { return j < L ? static_cast<unsigned char>(key[j]) : 0; };
  unsigned char E[256];
  size_t p = 0, j = 0;
  int direction = 1;
  // Walks the key forward and back, adding one byte at either turn: the key length at the far end,
  // the current position at the start. One cycle takes 2L + 2 bytes, so "abc" gives a b c 3 0 c b
  // 7 and then starts again.
  while (p < 256) {
    E[p] = k(j);
    j += direction;
    if (j == 0) {
      direction = 1;
      // The added byte takes a place of its own, so the bound is tested again here; a turn may
      // fall right at the end of the table.
      if (++p < 256) E[p] = static_cast<unsigned char>(p);
    } else if (j == L) {
      direction = -1;
      if (++p < 256) E[p] = static_cast<unsigned char>(L);
    }
    ++p;
  }
  unsigned char S[256];
  for (int i = 0; i < 256; ++i) S[i] = static_cast<unsigned char>(i);
  // S starts as the numbers 0 to 255 and is changed by swaps alone, so it remains a permutation.
  for (int i = 0, jj = 0; i < 256; ++i) {
    jj = (jj + S[i] + E[i]) % 256;
    std::swap(S[i], S[jj]);
  }
  std::string out(plain.size(), '\0');
  // S is carried on from chunk to chunk, whereas the chaining byte starts afresh in each.
  // Resetting S as well would change everything after the first 256 bytes.
  for (size_t start = 0; start < plain.size(); start += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, plain.size() - start));
    unsigned char previous = chain;
    for (int i = 0; i < n; ++i) {
      const unsigned char x = static_cast<unsigned char>(plain[start + i]) ^ previous;
      // Indexes are taken modulo the chunk length, so the size of the last chunk affects its
      // bytes. The index a is 1 for every byte, or 0 in a chunk of one byte; the swap below is
      // what varies the keystream. Stored files depend on exactly this.
      const int a = 1 % n;
      const int b = S[a] % n;
      std::swap(S[a], S[b]);
      const unsigned char t = S[(S[a] + S[b]) % n];
      // The enciphered byte is what gets chained, so deciphering must chain the byte it reads and
      // not the one it produces.
      previous = x ^ t;
      out[start + i] = static_cast<char>(previous);
    }
  }
  return out;
}

class Scrambler : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("scrambler");
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(Scrambler, RoundTripRestoresEverySizeByteForByte) {
  // Sizes on both sides of one and two chunks, and a large file of 12288 full chunks with a rest
  // of 17 bytes.
  const size_t sizes[] = {0, 1, 255, 256, 257, 300, 512, 3 * 1024 * 1024 + 17};
  for (size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string plain = Pattern(size, static_cast<unsigned>(size));
    WriteBytes(folder_ / "plain", plain);
    ASSERT_EQ(kScrambleDone, EncipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "cipher").c_str(),
                                          kScramblerKey));
    const std::string cipher = ReadBytes(folder_ / "cipher");
    ASSERT_EQ(size, cipher.size());
    // A few bytes might come out unchanged by chance, and an empty file has to be equal, so very
    // short sizes are left out.
    if (size > 16) {
      EXPECT_NE(plain, cipher);
    }
    ASSERT_EQ(kScrambleDone, DecipherFile(Wide(folder_ / "cipher").c_str(), Wide(folder_ / "back").c_str(),
                                          kScramblerKey));
    EXPECT_TRUE(ReadBytes(folder_ / "back") == plain);

    // The memory helpers write and read the same stored bytes as the file functions.
    std::string inMemory;
    ASSERT_EQ(kScrambleDone, DecipherToMemory(Wide(folder_ / "cipher").c_str(), kScramblerKey, inMemory));
    EXPECT_TRUE(inMemory == plain);
    ASSERT_EQ(kScrambleDone,
              EncipherFromMemory(std::span(reinterpret_cast<const BYTE*>(plain.data()), plain.size()),
                                 Wide(folder_ / "cipher2").c_str(), kScramblerKey));
    EXPECT_TRUE(ReadBytes(folder_ / "cipher2") == cipher);
  }
}

TEST_F(Scrambler, WholeFilesMatchTheByteByByteAlgorithm) {
  // 300 bytes: a chunk of 256 (modulus 256) and one of 44 (modulus 44); 512: two full chunks.
  for (size_t size : {1u, 44u, 256u, 300u, 512u, 1000u}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string plain = Pattern(size, 99);
    WriteBytes(folder_ / "plain", plain);
    // This entry point takes narrow paths and a narrow key, which allows a key other than the
    // program's own.
    ASSERT_EQ(kScrambleDone, ScrambleFile((folder_ / "plain").c_str(), (folder_ / "cipher").c_str(), "Quartzite",
                                          kScrambleEncipher));
    EXPECT_EQ(Hex(ReferenceEncipher(plain, "Quartzite", kScramblerInitialChain)),
              Hex(ReadBytes(folder_ / "cipher")));
  }
}

TEST_F(Scrambler, ProgramKeyGivesPinnedBytes) {
  // If this fails, the key or the first chaining byte changed: every stored program list and
  // channel plan would become unreadable.
  const std::string plain = "<?xml version='1.0'?>\n<programs/>\n";
  WriteBytes(folder_ / "plain", plain);
  ASSERT_EQ(kScrambleDone,
            EncipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "cipher").c_str(), kScramblerKey));
  // Written as literals on purpose: comparing through the constants alone would let a change to
  // them pass unnoticed.
  EXPECT_EQ(std::u16string(u"Vextrolima"), std::u16string(kScramblerKey));
  EXPECT_EQ(0x6B, kScramblerInitialChain);
  // 34 bytes, one chunk (modulus 34), same length as the plain text.
  EXPECT_EQ("0958124dc001961281139b159a4680509f4e88568962bf2ebd33b526a62ab876a942",
            Hex(ReadBytes(folder_ / "cipher")));
  // Ties the pinned bytes to the reference as well, so a failure tells a changed cipher from a
  // changed constant.
  EXPECT_EQ(Hex(ReferenceEncipher(plain, "Vextrolima", 0x6B)), Hex(ReadBytes(folder_ / "cipher")));
}

TEST(ScrambleKey, ExpansionWalksTheKeyForwardAndBack) {
  // "abc": a b c, L=3, the terminating zero, back c b, position 7, and again from a.
  const BYTE key[] = {'a', 'b', 'c', 0};
  BYTE expanded[18 + 4];
  // The four spare bytes hold a marker that the expansion must leave alone. A length of 18 stops
  // in the middle of the third cycle of 8.
  std::fill(std::begin(expanded), std::end(expanded), 0xEE);
  ASSERT_EQ(1, ExpandScrambleKey(expanded, 18, key, 3));
  const BYTE expected[18] = {'a', 'b', 'c', 3, 0, 'c', 'b', 7, 'a', 'b', 'c', 3, 0, 'c', 'b', 15, 'a', 'b'};
  EXPECT_EQ(0, std::memcmp(expected, expanded, sizeof expected));
  for (int i = 18; i < 22; ++i) EXPECT_EQ(0xEE, expanded[i]) << "written past the end at " << i;
}

TEST(ScrambleKey, OneLetterKeyAlternatesWithPositionAndLength) {
  const BYTE key[] = {'Z', 0};
  BYTE expanded[8];
  ASSERT_EQ(1, ExpandScrambleKey(expanded, 8, key, 1));
  // With one letter the cycle is four bytes: the letter, the length 1, the terminating zero and
  // the position, which is 3 and then 7.
  const BYTE expected[8] = {'Z', 1, 0, 3, 'Z', 1, 0, 7};
  EXPECT_EQ(0, std::memcmp(expected, expanded, sizeof expected));
}

TEST(ScrambleKey, MissingBuffersAndBadLengthsAreRefused) {
  BYTE buffer[256] = {};
  BYTE state[256] = {};
  const BYTE key[] = {'k', 0};
  EXPECT_EQ(0, ExpandScrambleKey(nullptr, 256, key, 1));
  EXPECT_EQ(0, ExpandScrambleKey(buffer, 256, nullptr, 1));
  EXPECT_EQ(0, ExpandScrambleKey(buffer, 0, key, 1));
  EXPECT_EQ(0, ExpandScrambleKey(buffer, 256, key, 0));
  EXPECT_EQ(0, ScrambleKeySchedule(nullptr, state, 256));
  EXPECT_EQ(0, ScrambleKeySchedule(buffer, nullptr, 256));
  EXPECT_EQ(0, ScrambleKeySchedule(buffer, state, 0));
  EXPECT_EQ(0, ScrambleBlock(nullptr, buffer, state, 0, 10, 0));
  EXPECT_EQ(0, ScrambleBlock(buffer, nullptr, state, 0, 10, 0));
  EXPECT_EQ(0, ScrambleBlock(buffer, buffer, nullptr, 0, 10, 0));
  // A block holds 1 to 256 bytes. Zero, a negative length and 257, which is more than the state
  // has entries, are refused.
  EXPECT_EQ(0, ScrambleBlock(buffer, buffer, state, 0, 0, 0));
  EXPECT_EQ(0, ScrambleBlock(buffer, buffer, state, 0, -1, 0));
  EXPECT_EQ(0, ScrambleBlock(buffer, buffer, state, 0, 257, 0));
}

TEST(ScrambleKey, ScheduleMakesAPermutation) {
  const BYTE key[] = {'V', 'e', 'x', 0};
  BYTE expanded[256];
  BYTE state[256];
  ASSERT_EQ(1, ExpandScrambleKey(expanded, 256, key, 3));
  ASSERT_EQ(1, ScrambleKeySchedule(expanded, state, 256));
  // With 256 entries, a value seen twice would mean another one is missing.
  std::vector<int> seen(256, 0);
  for (BYTE b : state) ++seen[b];
  for (int i = 0; i < 256; ++i) EXPECT_EQ(1, seen[i]) << "value " << i;
}

TEST_F(Scrambler, ChangedByteChangesOnlyTheRestOfItsChunk) {
  // 600 bytes make chunks of 256, 256 and 88, and the changed byte 100 lies in the first.
  std::string plain = Pattern(600, 3);
  WriteBytes(folder_ / "a", plain);
  plain[100] = static_cast<char>(plain[100] ^ 0x5A);
  WriteBytes(folder_ / "b", plain);
  ASSERT_EQ(kScrambleDone, EncipherFile(Wide(folder_ / "a").c_str(), Wide(folder_ / "a.enc").c_str(), kScramblerKey));
  ASSERT_EQ(kScrambleDone, EncipherFile(Wide(folder_ / "b").c_str(), Wide(folder_ / "b.enc").c_str(), kScramblerKey));
  const std::string a = ReadBytes(folder_ / "a.enc");
  const std::string b = ReadBytes(folder_ / "b.enc");
  ASSERT_EQ(600u, a.size());
  ASSERT_EQ(600u, b.size());
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(a[i], b[i]) << "before the change, byte " << i;
  // Certain, not just likely: the keystream does not depend on the data, so chaining hands the
  // difference 0x5A on unchanged to each byte up to 255. At 256 the chain starts afresh and the
  // files agree again.
  for (size_t i = 100; i < 256; ++i) EXPECT_NE(a[i], b[i]) << "rest of the chunk, byte " << i;
  for (size_t i = 256; i < 600; ++i) EXPECT_EQ(a[i], b[i]) << "later chunk, byte " << i;
}

TEST_F(Scrambler, SameInputAndKeyGiveIdenticalFiles) {
  WriteBytes(folder_ / "plain", Pattern(5000));
  ASSERT_EQ(kScrambleDone, EncipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "1").c_str(), kScramblerKey));
  ASSERT_EQ(kScrambleDone, EncipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "2").c_str(), kScramblerKey));
  // Rules out a random or time-dependent part in the stored bytes.
  EXPECT_TRUE(ReadBytes(folder_ / "1") == ReadBytes(folder_ / "2"));
}

TEST_F(Scrambler, WrongKeyGivesDifferentTextOfTheSameLength) {
  const std::string plain = Pattern(1000);
  WriteBytes(folder_ / "plain", plain);
  ASSERT_EQ(kScrambleDone,
            EncipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "cipher").c_str(), kScramblerKey));
  // Reports success, since nothing in the file tells whether the key was right.
  ASSERT_EQ(kScrambleDone, DecipherFile(Wide(folder_ / "cipher").c_str(), Wide(folder_ / "back").c_str(), u"Wrongwrong"));
  const std::string back = ReadBytes(folder_ / "back");
  EXPECT_EQ(plain.size(), back.size());
  EXPECT_NE(plain, back);
}

TEST_F(Scrambler, MissingInputFailsAndCreatesNoOutput) {
  EXPECT_EQ(kScrambleCannotOpen,
            EncipherFile(Wide(folder_ / "absent").c_str(), Wide(folder_ / "out").c_str(), kScramblerKey));
  EXPECT_FALSE(fs::exists(folder_ / "out"));
  // Text from an earlier load must survive a failed one, so the string may be replaced on success
  // alone.
  std::string plain = "kept";
  EXPECT_EQ(kScrambleCannotOpen, DecipherToMemory(Wide(folder_ / "absent").c_str(), kScramblerKey, plain));
  EXPECT_EQ("kept", plain);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(Scrambler, EmptyKeyFailsAndLeavesNoOutputBehind) {
  WriteBytes(folder_ / "plain", "some text");
  EXPECT_EQ(kScrambleEmptyKey, EncipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "out").c_str(), u""));
  EXPECT_FALSE(fs::exists(folder_ / "out"));
  // An existing stored file is not touched by the failed run.
  WriteBytes(folder_ / "out", "previous");
  EXPECT_EQ(kScrambleEmptyKey, DecipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "out").c_str(), u""));
  EXPECT_EQ("previous", ReadBytes(folder_ / "out"));
  // The empty key is reported even when there is no data to encipher.
  EXPECT_EQ(kScrambleEmptyKey,
            EncipherFromMemory(std::span<const BYTE>(), Wide(folder_ / "out").c_str(), u""));
  EXPECT_EQ("previous", ReadBytes(folder_ / "out"));
  // Nothing but the two files is left in the folder (no temporary output).
  EXPECT_EQ(2, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
}

TEST_F(Scrambler, MissingArgumentsGiveMinusOne) {
  WriteBytes(folder_ / "plain", "x");
  const std::u16string plain = Wide(folder_ / "plain");
  const std::u16string out = Wide(folder_ / "out");
  // Each call leaves out one required pointer. This has its own code, distinct from a file that
  // cannot be opened or an empty key.
  EXPECT_EQ(kScrambleMissingArgument, EncipherFile(nullptr, out.c_str(), kScramblerKey));
  EXPECT_EQ(kScrambleMissingArgument, EncipherFile(plain.c_str(), nullptr, kScramblerKey));
  EXPECT_EQ(kScrambleMissingArgument, DecipherFile(plain.c_str(), out.c_str(), nullptr));
  EXPECT_EQ(kScrambleMissingArgument, ScrambleFile(nullptr, "x", "key", 0));
  std::string text;
  EXPECT_EQ(kScrambleMissingArgument, DecipherToMemory(nullptr, kScramblerKey, text));
  EXPECT_EQ(kScrambleMissingArgument, EncipherFromMemory({}, nullptr, kScramblerKey));
  EXPECT_FALSE(fs::exists(folder_ / "out"));
}

TEST_F(Scrambler, OutputInMissingFolderFails) {
  WriteBytes(folder_ / "plain", "x");
  // The missing folder is not created; the result is the same code as for a missing input.
  EXPECT_EQ(kScrambleCannotOpen, EncipherFile(Wide(folder_ / "plain").c_str(), Wide(folder_ / "no" / "out").c_str(),
                                              kScramblerKey));
}

TEST_F(Scrambler, FailureIsLoggedWithItsCode) {
  // The tracker keeps "msg.ini" in the working folder: work in the test's own folder.
  const fs::path previousDir = fs::current_path();
  // The working folder belongs to the whole process, so it is restored before the first ASSERT,
  // which could leave the test early.
  fs::current_path(folder_);
  std::vector<std::string> lines;
  DebugOutputSink previous = SetDebugOutputSink([&](std::u16string_view text) { lines.push_back(Utf16ToUtf8(text)); });
  KORVAN::LOG::InitConsoleLogging(1, u"");
  EXPECT_EQ(kScrambleCannotOpen,
            DecipherFile(Wide(folder_ / "absent").c_str(), Wide(folder_ / "out").c_str(), kScramblerKey));
  // The tracker goes first, while its folder and the sink are still in place. The sink must then
  // be replaced because it refers to the local vector.
  KORVAN::LOG::InfoTracker::DestroyInstance();
  SetDebugOutputSink(previous);
  fs::current_path(previousDir);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::string::npos, lines[0].find("Scrambler")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("Decipher")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("absent")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("(-2)")) << lines[0];
}

TEST_F(Scrambler, EncipheringOverTheInputItselfWorks) {
  const std::string plain = Pattern(1000);
  WriteBytes(folder_ / "file", plain);
  // Input and output are the same path, so the input must not be cut to zero before it has been
  // read.
  ASSERT_EQ(kScrambleDone, EncipherFile(Wide(folder_ / "file").c_str(), Wide(folder_ / "file").c_str(), kScramblerKey));
  // Compared with the reference because a pair of calls that did nothing would pass the round trip
  // too.
  EXPECT_EQ(ReferenceEncipher(plain, "Vextrolima", kScramblerInitialChain), ReadBytes(folder_ / "file"));
  ASSERT_EQ(kScrambleDone, DecipherFile(Wide(folder_ / "file").c_str(), Wide(folder_ / "file").c_str(), kScramblerKey));
  EXPECT_TRUE(ReadBytes(folder_ / "file") == plain);
}

TEST(ScrambleResult, OnlyTheExactSuccessValueCounts) {
  EXPECT_TRUE(ScrambleSucceeded(kScrambleDone));
  // Failure codes are mostly non-zero, so a plain truth test on the result would take -1 for
  // success.
  for (int code : {0, -1, -2, -3, -4, -5, -6, -7, -8, 2}) EXPECT_FALSE(ScrambleSucceeded(code)) << code;
}

TEST_F(Scrambler, TruncatedOrForeignFileDeciphersButDoesNotLoadAsXml) {
  // The stored file has no header, so deciphering cannot tell; the XML load that follows does.
  const std::string xml = "<?xml version='1.0' encoding='utf-8'?>\r\n<programs>\n\t<p>1</p>\n</programs>\r\n";
  ASSERT_EQ(kScrambleDone, EncipherFromMemory(std::span(reinterpret_cast<const BYTE*>(xml.data()), xml.size()),
                                              Wide(folder_ / "list").c_str(), kScramblerKey));
  const std::string stored = ReadBytes(folder_ / "list");
  // Cutting 20 of the 74 bytes changes the modulus of the single chunk from 74 to 54, so text
  // before the cut may be garbled too, not just the end lost.
  WriteBytes(folder_ / "truncated", stored.substr(0, stored.size() - 20));
  WriteBytes(folder_ / "foreign", xml);  // a plain file where a stored one belongs

  std::string plain;
  // The intact file goes first, to show that the loader accepts the text and that the later
  // refusals come from the damage.
  ASSERT_EQ(kScrambleDone, DecipherToMemory(Wide(folder_ / "list").c_str(), kScramblerKey, plain));
  {
    XmlDocument document;
    EXPECT_EQ(1, document.OpenBuffer(std::span(reinterpret_cast<const BYTE*>(plain.data()), plain.size())));
  }
  for (const char* name : {"truncated", "foreign"}) {
    SCOPED_TRACE(name);
    const std::string before = ReadBytes(folder_ / name);
    ASSERT_EQ(kScrambleDone, DecipherToMemory(Wide(folder_ / name).c_str(), kScramblerKey, plain));
    XmlDocument document;
    EXPECT_EQ(0, document.OpenBuffer(std::span(reinterpret_cast<const BYTE*>(plain.data()), plain.size())));
    // A failed load must leave the stored file as it was.
    EXPECT_EQ(before, ReadBytes(folder_ / name));
  }
}

}  // namespace
