/*
 * Checks how InfoReader loads an INI file or a registry tree into sorted sections and keys,
 * answers lookups from them and writes changes back. Each test works in a folder of its own,
 * writes raw bytes there, opens them with a reader and compares lookups or the resulting file. The
 * registry tests build on the same fixture and also move the registry store into that folder, so
 * their set-up and tear-down must run around the base ones. Changes reach the disk on Close or in
 * the destructor, which is why many readers live in a block that ends before the file is checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/info_reader.h"
#include "platform/testing/file_bytes.h"
#include "player/base/tests/test_folder_support.h"

namespace fs = std::filesystem;
using KORVAN::UTIL::InfoReader;

namespace {

std::u16string U(const std::string& text) { return Utf8ToUtf16(text); }

// Takes the folder from the running program's link in /proc, so it works on Linux only. The
// trailing slash belongs to the result, because "$APPPATH$skins" has none of its own.
std::u16string ProgramFolder() { return U(fs::read_symlink("/proc/self/exe").parent_path().string() + "/"); }

using Names = std::vector<std::u16string>;

// GoogleTest makes a new fixture object for each test, so no test sees the files of another.
class InfoReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("inireader");
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::u16string Path(const char* name) const { return U((folder_ / name).string()); }

  fs::path folder_;
};

// Must stay above kSample, which appends it: globals in one source file are initialised in the
// order in which they are defined.
const std::string kLongValue(5000, 'v');

// Comments, stray lines, a repeated section, LF and CR LF line ends, one line over 1,023 bytes.
const std::string kSample =
    "ignored=before any header\r\n"
    "# comment\r\n"
    "[General]\r\n"
    "Name=Corvexa\r\n"
    "a = b\r\n"          // nothing trimmed
    "=no key\r\n"        // starts with "=": ignored
    "no equals sign\r\n"
    "; not a comment=kept\r\n"  // only "#" starts a comment
    "Path=$APPPATH$skins\n"     // lone LF
    "Empty=\r\n"
    "Number=42abc\r\n"
    "Long=" + kLongValue + "\r\n"
    "After=long line\r\n"
    "[Old]\r\n"
    "gone=1\r\n"
    "# [Fake]\r\n"
    "[Old]\r\n"
    "kept=2\r\n"
    "[x\r\n"  // starts with "[" but no "]": ends the section, opens none
    "orphan=3\r\n"
    "[]\r\n"  // too short to be a header
    "[Tail]\r\n"
    "last=1";  // no line end at the end of the file

// Names come back ordered by code unit, hence ";" (0x3B) before the capitals and "a " last, its
// trailing space being part of the key. The second [Old] replaces the first, so "gone" is lost.
// "orphan" appears nowhere, because "[x" closed [Old] without opening a section.
TEST_F(InfoReaderTest, ReadsSectionsKeysAndValuesAsWritten) {
  WriteBytes(folder_ / "a.ini", kSample);
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
  EXPECT_EQ((Names{u"General", u"Old", u"Tail"}), reader.GetSections());
  EXPECT_EQ((Names{u"; not a comment", u"After", u"Empty", u"Long", u"Name", u"Number", u"Path", u"a "}),
            reader.GetKeys(u"General"));
  EXPECT_EQ((Names{u"kept"}), reader.GetKeys(u"Old"));
  EXPECT_EQ((Names{}), reader.GetKeys(u"Missing"));
  EXPECT_EQ(u" b", reader.GetString(u"General", u"a ", u"", false));
  EXPECT_EQ(U(kLongValue), reader.GetString(u"General", u"Long", u"", false));
  EXPECT_EQ(u"long line", reader.GetString(u"General", u"After", u"", false));
  EXPECT_EQ(u"1", reader.GetString(u"Tail", u"last", u"", false));
  EXPECT_EQ(u"", reader.GetString(u"Old", u"gone", u"", false));
}

// A stored value is expanded only when the flag asks for it, while a default is expanded
// regardless of the flag. Just the first placeholder is replaced, so a doubled one leaves the
// second standing.
TEST_F(InfoReaderTest, AppPathPlaceholderStandsForTheProgramFolder) {
  WriteBytes(folder_ / "a.ini", kSample);
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
  const std::u16string folder = ProgramFolder();
  const struct {
    const char* name;
    const char16_t* key;
    const char16_t* defaultValue;
    bool expand;
    std::u16string expected;
  } cases[] = {
      {"stored, expanded", u"Path", u"", true, folder + u"skins"},
      {"stored, as is", u"Path", u"", false, u"$APPPATH$skins"},
      {"missing, default expanded without the flag", u"Missing", u"$APPPATH$logs", false, folder + u"logs"},
      {"missing, only the first placeholder", u"Missing", u"$APPPATH$$APPPATH$", true, folder + u"$APPPATH$"},
      {"missing, plain default", u"Missing", u"plain", true, u"plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, reader.GetString(u"General", c.key, c.defaultValue, c.expand)) << c.name;
}

// The default covers a missing section, a missing key and an empty value. Text without leading
// digits is not missing: "Corvexa" gives 0, not 17, and "42abc" gives 42.
TEST_F(InfoReaderTest, NumbersFallBackToTheDefault) {
  // The sample has no final line end, so the added text begins with one; otherwise "[N]" would
  // become part of the value of "last".
  WriteBytes(folder_ / "a.ini", kSample + "\r\n[N]\r\nneg=-12\r\nspace=  7\r\n");
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
  const struct {
    const char16_t* section;
    const char16_t* key;
    int expected;
  } cases[] = {
      {u"General", u"Missing", 17},  // missing key
      {u"Nowhere", u"Number", 17},   // missing section
      {u"General", u"Empty", 17},    // empty value
      {u"General", u"Number", 42},   // digits then letters
      {u"N", u"neg", -12},
      {u"N", u"space", 7},
      {u"General", u"Name", 0},  // no digits at all
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, reader.GetInt(c.section, c.key, 17)) << Utf16ToUtf8(c.section) << "/" << Utf16ToUtf8(c.key);
}

// Saving rebuilds the file from what was loaded and does not patch it. Comments, stray lines and
// keys outside a section disappear, sections and keys come out in sorted order, and the lone LF
// becomes CR LF.
TEST_F(InfoReaderTest, ChangedFileIsRewrittenInMapOrder) {
  WriteBytes(folder_ / "a.ini", kSample);
  {
    InfoReader reader;
    ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
    EXPECT_EQ(1, reader.SetString(u"General", u"Name", u"Changed"));
    EXPECT_EQ(1, reader.SetInt(u"Added", u"Count", -3));
    EXPECT_EQ(1, reader.RemoveSection(u"Old"));
    // The section is already gone, so removing it again reports 0.
    EXPECT_EQ(0, reader.RemoveSection(u"Old"));
    EXPECT_EQ(1, reader.Close());
    EXPECT_EQ(0, reader.Close());  // nothing left to write
  }
  const std::string expected =
      "[Added]\r\n"
      "Count=-3\r\n"
      "[General]\r\n"
      "; not a comment=kept\r\n"
      "After=long line\r\n"
      "Empty=\r\n"
      "Long=" + kLongValue + "\r\n"
      "Name=Changed\r\n"
      "Number=42abc\r\n"
      "Path=$APPPATH$skins\r\n"  // placeholders stay unexpanded
      "a = b\r\n"
      "[Tail]\r\n"
      "last=1\r\n";
  EXPECT_EQ(expected, ReadBytes(folder_ / "a.ini"));
  // Nothing else is left in the folder: no backup or temporary file.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));

  // And it reads back the same.
  InfoReader again;
  ASSERT_EQ(1, again.Open(InfoReader::kIniFile, Path("a.ini")));
  EXPECT_EQ(U(kLongValue), again.GetString(u"General", u"Long", u"", false));
  EXPECT_EQ(-3, again.GetInt(u"Added", u"Count", 0));
}

// Without a change, Close must not rewrite the file, or the user's comments and line ends would be
// lost merely by reading it. The block also lets the destructor run before the bytes are compared.
TEST_F(InfoReaderTest, UnchangedFileIsNotWritten) {
  WriteBytes(folder_ / "a.ini", kSample);
  {
    InfoReader reader;
    ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
    EXPECT_EQ(0, reader.Close());
  }
  EXPECT_EQ(kSample, ReadBytes(folder_ / "a.ini"));
}

TEST_F(InfoReaderTest, DestructorWritesPendingChanges) {
  {
    InfoReader reader;
    // Open reports 0 but still remembers the path, so the setting made next can create the file.
    EXPECT_EQ(0, reader.Open(InfoReader::kIniFile, Path("new.ini")));  // missing file: nothing loaded
    reader.SetString(u"S", u"k", u"v");
  }
  EXPECT_EQ("[S]\r\nk=v\r\n", ReadBytes(folder_ / "new.ini"));
}

// A failed save must lose nothing: the old file keeps its bytes, no temporary file stays behind,
// and the changes remain pending until a later Close succeeds. Close also returns 0 when there was
// nothing to save, so that result alone does not tell a failure.
TEST_F(InfoReaderTest, FailedWriteKeepsTheOldFileAndTheChanges) {
  fs::create_directories(folder_ / "sub");
  WriteBytes(folder_ / "sub" / "a.ini", "[S]\r\nk=old\r\n");
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, U((folder_ / "sub" / "a.ini").string())));
  reader.SetString(u"S", u"k", u"new");
  fs::rename(folder_ / "sub", folder_ / "moved");  // the file's folder is gone: the write fails
  EXPECT_EQ(0, reader.Close());
  EXPECT_EQ("[S]\r\nk=old\r\n", ReadBytes(folder_ / "moved" / "a.ini"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_ / "moved"), fs::directory_iterator()));
  fs::rename(folder_ / "moved", folder_ / "sub");  // back: the pending change is still written
  EXPECT_EQ(1, reader.Close());
  EXPECT_EQ("[S]\r\nk=new\r\n", ReadBytes(folder_ / "sub" / "a.ini"));
}

// The second Open of the same kind returns 1 without loading b.ini, so a 1 is no proof that the
// file just named is the one in use. Asking for the reserved kind returns 0 and drops the loaded
// sections, and an unknown kind gives 0 too.
TEST_F(InfoReaderTest, OpeningTheSameKindAgainKeepsTheFirstSource) {
  WriteBytes(folder_ / "a.ini", "[A]\r\nk=1\r\n");
  WriteBytes(folder_ / "b.ini", "[B]\r\nk=2\r\n");
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
  EXPECT_EQ(1, reader.Open(InfoReader::kIniFile, Path("b.ini")));
  EXPECT_EQ((Names{u"A"}), reader.GetSections());
  EXPECT_EQ(0, reader.Open(InfoReader::kReserved, Path("b.ini")));
  EXPECT_TRUE(reader.GetSections().empty());
  EXPECT_EQ(0, reader.Open(9, Path("b.ini")));
}

// The order is B (0x42), a (0x61), b (0x62), then U+00E4, which the two bytes C3 A4 decode to.
// Upper and lower case are different names, and sections without keys are listed as well.
TEST_F(InfoReaderTest, SectionsOrderByCodeUnit) {
  WriteBytes(folder_ / "a.ini", "[b]\r\n[B]\r\n[\xC3\xA4]\r\n[a]\r\nz=1\r\nZ=2\r\n");
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
  EXPECT_EQ((Names{u"B", u"a", u"b", u"\u00e4"}), reader.GetSections());
  EXPECT_EQ((Names{u"Z", u"z"}), reader.GetKeys(u"a"));
}

// Adds a private registry store to the test folder. It also saves the environment variable and the
// working directory, since both belong to the whole process and would leak into later tests.
class RegistryTreeTest : public InfoReaderTest {
 protected:
  void SetUp() override {
    InfoReaderTest::SetUp();
    const char* previous = std::getenv("CORVEXA_HOME");
    // Copied into a string before setenv, which may invalidate the pointer from getenv. The empty
    // optional records that the variable was not set at all, so that TearDown can unset it again.
    previousHome_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("CORVEXA_HOME", folder_.c_str(), 1);
    // Stores opened earlier may still belong to the old home; closing them makes the next registry
    // call start from the new one.
    RegistryCloseStores();
    previousDir_ = fs::current_path();
  }
  void TearDown() override {
    // The order matters: leave the test folder and close the stores that live in it, then restore
    // the variable, and only at the end let the base class delete the folder.
    fs::current_path(previousDir_);
    RegistryCloseStores();
    if (previousHome_)
      setenv("CORVEXA_HOME", previousHome_->c_str(), 1);
    else
      unsetenv("CORVEXA_HOME");
    InfoReaderTest::TearDown();
  }

  static void SetValue(HKEY root, const char16_t* path, const char16_t* name, DWORD type, const void* data,
                       DWORD size) {
    HKEY key = nullptr;
    // Creates the key with any missing parents. A failed assertion ends only this helper, not the
    // test that called it.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
  }
  static void SetText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text) {
    // The size is in bytes and includes the terminator: "Corvexa" takes (7 + 1) x 2 = 16.
    SetValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
  }

  std::optional<std::string> previousHome_;
  fs::path previousDir_;
};

// A section is named by the full path of its key, root name included, and a key without values
// still becomes an empty section.
TEST_F(RegistryTreeTest, EveryKeyOfTheTreeBecomesASection) {
  const char16_t* base = u"Software\\Corvexa Test\\Tree";
  SetText(HKEY_CURRENT_USER, base, u"Name", u"Corvexa");
  SetText(HKEY_CURRENT_USER, base, u"Path", u"$APPPATH$data");
  const DWORD number = 0x00410042;  // bytes 42 00 41 00: read as text, "BA"
  SetValue(HKEY_CURRENT_USER, base, u"Number", REG_DWORD, &number, sizeof number);
  SetText(HKEY_CURRENT_USER, u"Software\\Corvexa Test\\Tree\\Devices", u"Count", u"2");
  SetText(HKEY_CURRENT_USER, u"Software\\Corvexa Test\\Tree\\Devices\\Tuner 1", u"Type", u"DVB-T");
  HKEY empty = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Corvexa Test\\Tree\\Empty", &empty));
  RegCloseKey(empty);
  // Neither of these two may show up: one is a sibling of the opened key, the other has the same
  // path under another root.
  SetText(HKEY_CURRENT_USER, u"Software\\Corvexa Test\\Other", u"x", u"not in the tree");
  SetText(HKEY_LOCAL_MACHINE, base, u"Machine", u"yes");

  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kRegistryTree, u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Tree"));
  EXPECT_EQ((Names{u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Tree",
                   u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Tree\\Devices",
                   u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Tree\\Devices\\Tuner 1",
                   u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Tree\\Empty"}),
            reader.GetSections());
  const std::u16string top = u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Tree";
  EXPECT_EQ((Names{u"Name", u"Number", u"Path"}), reader.GetKeys(top));
  EXPECT_EQ(u"Corvexa", reader.GetString(top, u"Name", u"", false));
  EXPECT_EQ(u"BA", reader.GetString(top, u"Number", u"", false));
  EXPECT_EQ(ProgramFolder() + u"data", reader.GetString(top, u"Path", u"", true));
  EXPECT_EQ(2, reader.GetInt(top + u"\\Devices", u"Count", 0));
  EXPECT_EQ(u"DVB-T", reader.GetString(top + u"\\Devices\\Tuner 1", u"Type", u"", false));
  EXPECT_TRUE(reader.GetKeys(top + u"\\Empty").empty());

  // Opens one level higher than before and under the other root, so Tree has to be found as a
  // subkey here.
  InfoReader machine;
  ASSERT_EQ(1, machine.Open(InfoReader::kRegistryTree, u"HKEY_LOCAL_MACHINE\\Software\\Corvexa Test"));
  EXPECT_EQ(u"yes", machine.GetString(u"HKEY_LOCAL_MACHINE\\Software\\Corvexa Test\\Tree", u"Machine", u"", false));
}

// The oversized value ends the reading of its key instead of being skipped, so "third" is lost as
// well although it is small. The order of the three writes matters, as only what comes before the
// big value survives.
TEST_F(RegistryTreeTest, ValueEnumerationStopsAtOversizedData) {
  const char16_t* base = u"Software\\Corvexa Test\\Big";
  SetText(HKEY_CURRENT_USER, base, u"first", u"1");
  const std::string big(16384, 'x');
  SetValue(HKEY_CURRENT_USER, base, u"big", REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
  SetText(HKEY_CURRENT_USER, base, u"third", u"3");
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kRegistryTree, u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Big"));
  EXPECT_EQ((Names{u"first"}), reader.GetKeys(u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\Big"));
}

TEST_F(RegistryTreeTest, OtherRootsMissingKeysAndBarePathsGiveZero) {
  // The value really exists, so the 0 for this path comes from the root, which is not one of the
  // two supported.
  SetText(HKEY_CLASSES_ROOT, u"Software\\X", u"v", u"1");
  // The other paths are a root without a subkey, a key that does not exist, a root name in lower
  // case and a path without any root.
  const char16_t* paths[] = {u"HKEY_CLASSES_ROOT\\Software\\X", u"HKEY_CURRENT_USER", u"HKEY_CURRENT_USER\\Missing\\Key",
                             u"hkey_current_user\\Software", u"Software\\X"};
  for (const char16_t* path : paths) {
    InfoReader reader;
    EXPECT_EQ(0, reader.Open(InfoReader::kRegistryTree, path)) << Utf16ToUtf8(path);
    EXPECT_TRUE(reader.GetSections().empty());
  }
}

TEST_F(RegistryTreeTest, RegistrySourceIsNeverWritten) {
  SetText(HKEY_CURRENT_USER, u"Software\\Corvexa Test\\W", u"v", u"1");
  fs::current_path(folder_);  // a write to the registry path as a file would land here
  // CORVEXA_HOME points to this folder too, so the registry store's own files may lie here. The
  // count is therefore compared with this starting value and not with zero.
  const auto before = std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
  {
    InfoReader reader;
    ASSERT_EQ(1, reader.Open(InfoReader::kRegistryTree, u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\W"));
    reader.SetString(u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\W", u"v", u"2");
    // Close answers 1 here although the registry keeps its old "1", so for a registry source the
    // result does not mean that the change was stored.
    EXPECT_EQ(1, reader.Close());
  }
  EXPECT_EQ(before, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  InfoReader again;
  ASSERT_EQ(1, again.Open(InfoReader::kRegistryTree, u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\W"));
  EXPECT_EQ(u"1", again.GetString(u"HKEY_CURRENT_USER\\Software\\Corvexa Test\\W", u"v", u"", false));
}

}  // namespace

namespace {

// What follows the first "]" on a header line is ignored. "[a]]" therefore names "a" once more and
// replaces the earlier section, so "one" is gone and "two" remains.
TEST_F(InfoReaderTest, SectionNameRunsToTheFirstClosingBracket) {
  WriteBytes(folder_ / "a.ini",
             "[a]b\r\n"        // text after the header is ignored
             "one=1\r\n"
             "[a]]\r\n"        // the name ends at the first "]"
             "two=2\r\n"
             "[Video] ; main\r\n"
             "three=3\r\n");
  InfoReader reader;
  ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
  EXPECT_EQ((Names{u"Video", u"a"}), reader.GetSections());
  EXPECT_EQ(u"2", reader.GetString(u"a", u"two", u"", false)) << "a named again keeps its last header's keys";
  EXPECT_EQ(u"3", reader.GetString(u"Video", u"three", u"", false));
}

// Every setting that is accepted reads back as it was set, and nothing else appears.
TEST_F(InfoReaderTest, WhatCannotBeOneLineIsRefusedAndTheRestRoundTrips) {
  // A refused text would read back as something else. Key "a=b" with value "x" would return as key
  // "a" with "b=x", "[evil]" as a header, "#hidden" as a comment, and "Gen]eral" as "Gen". An
  // equals sign or bracket inside a value is harmless, since a line is split at its first "=".
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    bool stored;
  } cases[] = {
      {u"General", u"Name", u"x\r\n[evil]\r\nowned=1", false},
      {u"General", u"Name", u"x\ny", false},
      {u"General", u"Na\rme", u"x", false},
      {u"Gen\neral", u"Name", u"x", false},
      {u"Gen]eral", u"Name", u"x", false},
      {u"General", u"a=b", u"x", false},
      {u"General", u"[evil]", u"x", false},
      {u"General", u"#hidden", u"x", false},
      {u"General", u"", u"x", false},
      {u"", u"Name", u"x", false},
      {u"General", u"Path", u"C:\\Program Files\\[x] = y", true},
      {u"Gen[eral", u"Name", u"=", true},
      {u"General", u"Key ", u" padded ", true},
  };
  for (const auto& c : cases) {
    const std::string name = Utf16ToUtf8(c.section) + "/" + Utf16ToUtf8(c.key) + "=" + Utf16ToUtf8(c.value);
    // Written anew for each case, because an accepted setting changes the file.
    WriteBytes(folder_ / "a.ini", "[General]\r\nName=old\r\n");
    {
      InfoReader reader;
      ASSERT_EQ(1, reader.Open(InfoReader::kIniFile, Path("a.ini")));
      EXPECT_EQ(c.stored ? 1 : 0, reader.SetString(c.section, c.key, c.value)) << name;
      // The result is not checked because it differs by case: a refused setting leaves nothing to
      // write.
      reader.Close();
    }
    InfoReader again;
    ASSERT_EQ(1, again.Open(InfoReader::kIniFile, Path("a.ini")));
    Names expectedSections{u"General"};
    // Placing the new section first matches the sorted order: "Gen[eral" comes before "General"
    // because "[" is 0x5B and "e" is 0x65.
    if (c.stored && std::u16string(c.section) != u"General") expectedSections.insert(expectedSections.begin(), c.section);
    EXPECT_EQ(expectedSections, again.GetSections()) << name;
    // No accepted case touches this key, so the old value must survive every one of them.
    EXPECT_EQ(u"old", again.GetString(u"General", u"Name", u"", false)) << name;
    if (c.stored) {
      EXPECT_EQ(std::u16string(c.value), again.GetString(c.section, c.key, u"missing", false)) << name;
    }
  }
}

// Opening a FIFO for reading normally waits for a writer, and /dev/zero, reached here through a
// link, never ends. Open has to refuse both without reading; if it did not, this test would hang
// instead of failing.
TEST_F(InfoReaderTest, FifoOrDeviceInPlaceOfTheFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((folder_ / "fifo.ini").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder_ / "zero.ini");
  for (const char* name : {"fifo.ini", "zero.ini"}) {
    InfoReader reader;
    EXPECT_EQ(0, reader.Open(InfoReader::kIniFile, Path(name))) << name;
    EXPECT_TRUE(reader.GetSections().empty()) << name;
  }
}

}  // namespace
