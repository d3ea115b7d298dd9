// File names the platform cannot give back byte for byte are refused, not replaced by others.
#include <gtest/gtest.h>

#include "tools/tests/tool_runner.h"

namespace {

// Runs the scramble and graphrun tools on files whose names hold awkward bytes and checks exit
// status, error text and folder contents. The table of refused names drives both refusal tests,
// while a third test shows that a valid non-ASCII name survives a round trip. Each case gets its
// own scratch folder.
struct NameCase {
  const char* what;
  std::string name;
};

// In the first name 0xE9 announces a three-byte UTF-8 sequence, but a dot follows; in the second,
// 0x80 has no lead byte before it.
const NameCase kRefused[] = {
    {"Latin-1, not UTF-8", "lat\xe9.out"},
    {"a lone continuation byte", "x\x80y.out"},
    {"a backslash, which the platform reads as a folder separator", "a\\b.out"},
};

TEST(FileNames, ScrambleRefusesNamesItCannotKeepAndWritesNothing) {
  for (const NameCase& c : kRefused) {
    ScratchFolder home;
    std::filesystem::create_directory(home / "a");  // so that "a\b.out" could be misread as "a/b.out"
    WriteWhole(home / "plain", "some plain text\n");
    const auto before = FolderContents(home.path());
    // Tries the name first as output, then as input. Only the input case creates the file.
    for (bool asOutput : {true, false}) {
      const std::string named = home / c.name;
      if (!asOutput) WriteWhole(named, "some plain text\n");
      // Taken after the input file exists, so that file does not count as something the tool
      // wrote.
      const auto existing = FolderContents(home.path());
      ToolResult r = asOutput ? RunTool({TOOL_SCRAMBLE, "encipher", home / "plain", named}, home.path())
                              : RunTool({TOOL_SCRAMBLE, "encipher", named, home / "out"}, home.path());
      EXPECT_NE(r.status, 0) << c.what;
      EXPECT_NE(r.err.find("not UTF-8 or holds a backslash"), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(FolderContents(home.path()), existing) << c.what << ": nothing written";
      // Removing a name that was never created is no error, so this serves both rounds.
      std::filesystem::remove(named);
    }
    EXPECT_EQ(FolderContents(home.path()), before) << c.what;
  }
}

TEST(FileNames, ScrambleWritesExactlyTheUtf8NameItWasGiven) {
  ScratchFolder home;
  WriteWhole(home / "plain", "some plain text\n");
  const std::string name = "lat\xc3\xa9 \xe2\x82\xac.out";  // "laté €.out"
  ToolResult r = RunTool({TOOL_SCRAMBLE, "encipher", home / "plain", home / name}, home.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(home / name));
  // Reads the file back under the same name, which covers the input side too.
  r = RunTool({TOOL_SCRAMBLE, "decipher", home / name, home / "back"}, home.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadWhole(home / "back"), "some plain text\n");
}

TEST(FileNames, GraphrunRefusesNamesItCannotKeep) {
  for (const NameCase& c : kRefused) {
    ScratchFolder home;
    const std::string named = home / c.name;
    // The file exists, so a refusal cannot be for a missing one. The zeros might fail for other
    // reasons, hence the check of the message as well as the status.
    WriteWhole(named, std::string(188, '\0'));
    ToolResult r = RunTool({TOOL_GRAPHRUN, named}, home.path());
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.err.find("not UTF-8 or holds a backslash"), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
