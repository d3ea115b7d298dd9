// The tools as a new user tries them: each answers --help with what it does and its options, refuses
// a bad number or an unusable file in words with a non-zero status, numbers the cards as the
// catalogue does, keeps its data in the configuration folder and keeps the libraries' own lines
// off the console.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "tools/tests/tool_runner.h"

namespace {

// The values index kTools, so the order here and the order of that table must stay the same; a
// tool added in one place only would make rows run the wrong program. kToolCount has to remain
// last, because it gives the table its size.
enum Tool { kTsplay, kDevctl, kDtvctl, kTune, kGraphmaster, kMultiview, kDtvprograms, kDtvguide, kRecordchain,
            kAtvctl, kAnalogcap, kPsidump, kGdicard, kProppage, kGraphrun, kRegsvr, kRegdump, kScramble,
            kPcap2ipdata, kToolCount };

// The name is the word the tool's help must open with and the label in failure messages. The path
// becomes argv[0], and posix_spawn takes it as it stands, without searching PATH.
struct ToolFile {
  const char* name;
  const char* path;
};
// Too many rows for kToolCount would not compile, but a missing row would: its pointers would be
// null and the help test would build a string from null.
constexpr ToolFile kTools[kToolCount] = {
    {"tsplay", TOOL_TSPLAY},       {"devctl", TOOL_DEVCTL},           {"dtvctl", TOOL_DTVCTL},
    {"tune", TOOL_TUNE},           {"graphmaster", TOOL_GRAPHMASTER}, {"multiview", TOOL_MULTIVIEW},
    {"dtvprograms", TOOL_DTVPROGRAMS}, {"dtvguide", TOOL_DTVGUIDE},   {"recordchain", TOOL_RECORDCHAIN},
    {"atvctl", TOOL_ATVCTL},       {"analogcap", TOOL_ANALOGCAP},     {"psidump", TOOL_PSIDUMP},
    {"gdicard", TOOL_GDICARD},     {"proppage", TOOL_PROPPAGE},       {"graphrun", TOOL_GRAPHRUN},
    {"regsvr", TOOL_REGSVR},       {"regdump", TOOL_REGDUMP},         {"scramble", TOOL_SCRAMBLE},
    {"pcap2ipdata", TOOL_PCAP2IPDATA},
};

// Streams made once with ffmpeg: a TV program; HEVC video and E-AC-3 sound, which no decoder here
// takes; a radio program listed before a TV program; and files that are no stream at all.
class ToolAnswers : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the slow encoding is paid for once. The tests
  // share the folder, and pictures asked for with "@name.png" land among the streams.
  static void SetUpTestSuite() {
    streams_ = new ScratchFolder;
    const std::string d = streams_->path();
    // One shell script makes everything. With "set -e" it stops at the first command that fails,
    // so one failed encoding makes the whole script fail. $f is left unquoted on purpose, so that
    // the shell splits it into ffmpeg and its options. In mixed.ts the maps number the streams 0
    // sound, 1 video and 2 sound; program 1 takes stream 0 alone, while program 2 takes 1 and 2.
    const std::string make =
        "set -e; cd '" + d + "'; f='ffmpeg -v error -y'; "
        "$f -f lavfi -i testsrc=duration=1:size=320x240:rate=25 -f lavfi -i sine=duration=1 -c:v mpeg2video "
        "-c:a mp2 -f mpegts tv.ts; "
        "$f -f lavfi -i testsrc=duration=1:size=320x240:rate=25 -f lavfi -i sine=duration=1 -c:v libx265 "
        "-x265-params log-level=none -c:a mp2 -f mpegts hevc.ts; "
        "$f -f lavfi -i sine=frequency=440:duration=1 -f lavfi -i testsrc=duration=1:size=320x240:rate=25 "
        "-f lavfi -i sine=frequency=880:duration=1 -map 0:a -map 1:v -map 2:a -c:a mp2 -c:v mpeg2video "
        "-program program_num=1:title=Radio:st=0 -program program_num=2:title=TV:st=1:st=2 -f mpegts mixed.ts; "
        "$f -f lavfi -i testsrc=duration=1:size=320x240:rate=25 -f lavfi -i sine=duration=1 -c:v mpeg2video "
        "-c:a eac3 -f mpegts eac3.ts; "
        ": > empty.ts; mkdir folder";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string text;
    // The sentence is 25 bytes long, so the file holds 50000 bytes: plenty to search, yet without
    // a single 0x47 ('G'), the byte each transport packet starts with.
    for (int i = 0; i < 2000; ++i) text += "no transport stream here ";
    WriteWhole(d + "/garbage.ts", text);
  }
  // Deleting the ScratchFolder also removes its folder from the disk, with the streams and any
  // pictures the rows wrote there.
  static void TearDownTestSuite() {
    delete streams_;
    streams_ = nullptr;
  }
  static ScratchFolder* streams_;
};
// Valid only between SetUpTestSuite and TearDownTestSuite; nothing outside the suite's tests may
// follow this pointer.
ScratchFolder* ToolAnswers::streams_ = nullptr;

// The libraries' own lines that must stay off the console without --verbose.
void ExpectQuietConsole(const std::string& what, const std::string& err) {
  // ALSA's library starts its own error lines with this text.
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << what << ": " << err;
  // libav's log prefixes a line with the component and its address, as in "[mpegts @ 0x55...]", so
  // the middle part matches whichever component is speaking.
  EXPECT_EQ(err.find(" @ 0x"), std::string::npos) << what << ": libav's line: " << err;
}

TEST_F(ToolAnswers, EveryToolSaysWhatItDoesAndItsOptionsAndMakesNothing) {
  for (const ToolFile& tool : kTools) {
    // A new folder for each tool, so that a file found afterwards can only have come from that
    // tool.
    ScratchFolder folder;
    // The scratch folder is the current folder as well as the home, so files made under a relative
    // name are seen too. RunToolWith removes its own capture files before it returns, which is why
    // the folder can be expected to be empty.
    const ToolResult r = RunToolWith({tool.path, "--help"}, folder.path(),
                                     {"CORVEXA_HOME=" + folder.path(), "HOME=" + folder.path(),
                                      "XDG_RUNTIME_DIR=" + folder.path(), "CORVEXA_HEADLESS=1"},
                                     {}, folder.path());
    EXPECT_EQ(r.status, 0) << tool.name << ": " << r.err;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix and not for the text somewhere in the help.
    EXPECT_EQ(r.out.rfind(std::string(tool.name) + ": ", 0), 0u) << tool.name << " says what it does first: " << r.out;
    EXPECT_NE(r.out.find("usage: " + std::string(tool.name)), std::string::npos) << tool.name << ": " << r.out;
    EXPECT_EQ(r.err, "") << tool.name;
    // gdicard once wrote a PNG named --help.
    EXPECT_TRUE(FolderContents(folder.path()).empty()) << tool.name << " made files for --help";
  }
}

// Which of the two captured outputs a row's text is looked for in.
enum Stream { kOut, kErr };

// One command line and what must come of it. Arguments a row leaves out are null pointers, and the
// first null ends the list, so a row cannot have a gap. A tenth argument would not compile.
struct Invocation {
  Tool tool;
  std::array<const char*, 9> args;  // a leading "@" stands for the folder of the streams
  // In these rows 2 goes with arguments refused as they are written, and 1 with well-formed ones
  // that name a card, file, program or display the tool cannot use.
  int status;
  Stream stream;
  const char* says;
};

// Rows run in this order against one shared folder. Refused rows therefore use the picture names
// p.png and m.png, which no successful row may write, or the check that a refused picture is
// absent would find an earlier one. A command that must say two things stands twice, as "--program
// 9" does: once for the refusal and once for the list of programs.
constexpr Invocation kInvocations[] = {
    // Numbers that are no numbers, or out of range.
    {kTsplay, {"--card", "abc"}, 2, kErr, "--card takes a whole number from 0 to 99, not \"abc\""},
    {kTsplay, {"--card", "0", "--channel", "x1"}, 2, kErr, "--channel takes a whole number"},
    {kTsplay, {"@tv.ts", "--program", "0"}, 2, kErr, "--program takes a whole number from 1 to 65535"},
    {kTsplay, {"@tv.ts", "--teletext", "1g0"}, 2, kErr, "--teletext takes a whole number"},
    {kTsplay, {"--card", "42", "--channel", "0", "--png", "@p.png"}, 1, kErr, "no virtual card 42"},
    {kDevctl, {"scan", "abc"}, 2, kErr, "the card takes a whole number from 0 to 99, not \"abc\""},
    {kDevctl, {"scan"}, 2, kErr, "scan takes a card number"},
    {kDevctl, {"preview", "0", "--seconds", "soon"}, 2, kErr, "--seconds takes a whole number"},
    {kDevctl, {"preview", "0", "--program", "-3"}, 2, kErr, "--program takes a whole number"},
    {kDevctl, {"watch", "0"}, 2, kErr, "no command \"watch\""},
    {kDevctl, {"scan", "42"}, 1, kErr, "card 42 has no device"},
    // The device layer's log only when asked for.
    {kDevctl, {"--list", "--verbose"}, 0, kErr, "[Controllayer"},
    {kDtvctl, {"--card", "0", "--program", "two"}, 2, kErr, "--program takes a whole number"},
    {kDtvctl, {"record", "--card", "0", "--format", "11", "--out", "@r.mpg"}, 2, kErr, "--format takes a whole number from 0 to 10"},
    {kDtvctl, {"--card", "abc", "--scan-only"}, 1, kErr, "no card \"abc\""},
    {kTune, {"--standard", "DVB-T", "--frequency", "474MHz"}, 2, kErr, "--frequency takes a whole number"},
    {kTune, {"--card", "abc", "--standard", "DVB-T", "--frequency", "474000", "--seconds", "1"}, 1, kErr, "no card \"abc\""},
    {kMultiview, {"@tv.ts", "100:101", "100:101", "--seconds", "x"}, 2, kErr, "--seconds takes a whole number"},
    {kDtvprograms, {"@tv.ts", "--type", "dvbt", "--map", "x"}, 2, kErr, "usage: dtvprograms"},
    {kRecordchain, {"dvd", "-t", "abc"}, 2, kErr, "-t takes a number"},
    {kRecordchain, {"dvd", "-t"}, 2, kErr, "-t needs a value"},
    {kRecordchain, {"divx"}, 2, kErr, "no record format \"divx\""},
    {kAtvctl, {"--seconds", "abc"}, 2, kErr, "--seconds takes a number"},
    {kAtvctl, {"record", "--format", "eleven"}, 2, kErr, "--format takes a whole number from 0 to 10"},
    {kAnalogcap, {"--channel", "x"}, 2, kErr, "--channel takes a whole number"},
    {kGraphmaster, {"--lsit"}, 2, kErr, "usage: graphmaster"},
    {kGdicard, {"--png"}, 2, kErr, "usage: gdicard"},
    // tsplay on what it cannot play.
    {kTsplay, {"@missing.ts", "--png", "@p.png"}, 1, kErr, "missing.ts: no such file"},
    {kTsplay, {"@folder", "--png", "@p.png"}, 1, kErr, "folder: a folder, not a file"},
    {kTsplay, {"@empty.ts", "--png", "@p.png"}, 1, kErr, "empty.ts: the file is empty"},
    {kTsplay, {"@garbage.ts", "--png", "@p.png"}, 1, kErr, "holds no program table (PAT)"},
    {kTsplay, {"@tv.ts", "--png", "@nowhere/p.png"}, 1, kErr, "nowhere does not exist"},
    {kTsplay, {"@tv.ts", "--png", "@folder"}, 1, kErr, "a folder: give a file name"},
    {kTsplay, {"@tv.ts", "--png", "/dev/full"}, 1, kErr, "cannot write the picture to /dev/full"},
    {kTsplay, {"@hevc.ts", "--png", "@p.png"}, 1, kErr, "HEVC (H.265) video (stream type 0x24)"},
    {kTsplay, {"@mixed.ts", "--program", "9", "--png", "@p.png"}, 1, kErr, "no program 9 in"},
    {kTsplay, {"@mixed.ts", "--program", "9", "--png", "@p.png"}, 1, kErr, "(its programs: 1 2)"},
    {kTsplay, {"@mixed.ts", "--program", "1", "--png", "@p.png"}, 1, kErr, "program 1 is a radio program"},
    {kTsplay, {"@tv.ts"}, 1, kErr, "no display to show the picture on"},
    {kTsplay, {"@eac3.ts"}, 1, kErr, "playing without sound: the sound is E-AC-3 audio (stream type 0x87)"},
    {kTsplay, {"@eac3.ts", "--png", "@eac3.png"}, 0, kErr, ""},
    // What plays: the TV program behind a radio one, and the radio program itself, headless.
    {kTsplay, {"@mixed.ts", "--png", "@mixed.png"}, 0, kErr, ""},
    {kTsplay, {"@mixed.ts", "--program", "2", "--png", "@two.png"}, 0, kErr, ""},
    {kTsplay, {"@tv.ts", "--png", "@tv.png"}, 0, kErr, ""},
    {kTsplay, {"@mixed.ts", "--program", "1"}, 0, kOut, "playing radio program 1 (sound only"},
    {kTsplay, {"@mixed.ts", "--program", "1"}, 0, kOut, "sound buffers played"},
    // The other stream tools on files that are not streams.
    {kMultiview, {"@empty.ts", "100:101", "200:201", "--png", "@m.png"}, 1, kErr, "the file is empty"},
    {kMultiview, {"@garbage.ts", "100:101", "200:201", "--png", "@m.png"}, 1, kErr, "holds no transport-stream packets"},
    {kMultiview, {"@tv.ts", "1ff0:101", "100:101", "--png", "@m.png"}, 1, kErr, "has no packets of video PID 0x1FF0"},
    {kMultiview, {"@tv.ts", "100:101", "100:101", "--png", "@folder"}, 1, kErr, "a folder: give a file name"},
    {kDtvprograms, {"@folder", "--type", "dvbt"}, 1, kErr, "a folder, not a file"},
    {kDtvprograms, {"@garbage.ts", "--type", "dvbt"}, 1, kErr, "no programs found in"},
    {kDtvprograms, {"@empty.ts", "--type", "dvbt"}, 1, kErr, "the file is empty"},
    {kRecordchain, {"dvd", "-o", "@folder"}, 1, kErr, "a folder: give a file name"},
    {kRecordchain, {"dvd", "-o", "@nowhere/r.mpg"}, 1, kErr, "nowhere does not exist"},
    {kDevctl, {"record", "0", "--seconds", "1", "@folder"}, 1, kErr, "a folder: give a file name"},
    {kGdicard, {"@nowhere/card.png"}, 1, kErr, "nowhere does not exist"},
};

// Each row is run, then checked for its exit status, its words, a quiet console and the presence
// or absence of its picture. The checks are EXPECTs, so one failing row does not hide those after
// it.
TEST_F(ToolAnswers, RefusesInWordsAndPlaysWhatItCan) {
  const std::string d = streams_->path() + "/";
  for (const Invocation& c : kInvocations) {
    std::vector<std::string> args = {kTools[c.tool].path};
    // The command as the table spells it, with "@" kept, so that a failure message points to its
    // row.
    std::string line = kTools[c.tool].name;
    bool verbose = false;
    for (const char* a : c.args) {
      if (!a) break;
      // A row with --verbose asks for log lines, so the quiet check further down must not apply to
      // it.
      verbose = verbose || std::string(a) == "--verbose";
      // "@tv.ts" becomes the streams' folder, a slash and "tv.ts"; anything else is passed on
      // unchanged.
      args.push_back(a[0] == '@' ? d + (a + 1) : a);
      line += std::string(" ") + a;
    }
    // Configuration starts empty for each row, so nothing one tool stores can change what the next
    // one answers. Only the streams' folder is carried over.
    ScratchFolder home;
    const ToolResult r = RunTool(args, home.path());
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.out << r.err;
    const std::string& said = c.stream == kOut ? r.out : r.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << line << " says: " << said;
    if (!verbose) ExpectQuietConsole(line, r.err);
    // A picture that plays is written and a refused one is not.
    if (!c.args[0]) continue;
    // This loop walks the whole array instead of stopping at the first null, hence the test of the
    // pointer before it is read.
    for (const char* a : c.args) {
      // Only pictures directly in the streams' folder count: "@p.png" is checked, while
      // "@nowhere/p.png" is left out because of its slash.
      if (a && a[0] == '@' && std::string(a).ends_with(".png") && std::string(a).find('/') == std::string::npos) {
        // Works both ways: with status 0 the file must exist, and with any other expected status
        // it must not.
        EXPECT_EQ(std::filesystem::exists(d + (a + 1)), c.status == 0) << line;
      }
    }
  }
}

TEST_F(ToolAnswers, PlaysTheTvProgramSilentlyOnTheConsole) {
  // The picture goes into this test's own folder, so it neither depends on nor disturbs the tv.png
  // of the table's rows.
  ScratchFolder home;
  const ToolResult r = RunTool({TOOL_TSPLAY, streams_->path() + "/tv.ts", "--png", home / "tv.png"}, home.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // No trace of the graph library, no libav or ALSA line: nothing at all.
  EXPECT_EQ(r.err, "");
  // Standard output must be silent as well; success shows in the exit status alone.
  EXPECT_EQ(r.out, "");
}

// The catalogue's card names in its order.
std::vector<std::string> CatalogueNames(const std::string& path) {
  // The catalogue is searched as text and not parsed as XML, so a card is found only when Name is
  // its first attribute, one space after "<Card".
  const std::string xml = ReadWhole(path);
  std::vector<std::string> names;
  const std::string open = "<Card Name=\"";
  // Each turn moves past the opening text before the next search, so the same card is never found
  // twice. For <Card Name="DVB-T" at position 0, the name starts at 12, the closing quote is at
  // 17, and the 5 characters between them are kept.
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
    at += open.size();
    const size_t end = xml.find('"', at);
    if (end == std::string::npos) break;
    if (end > at) names.push_back(xml.substr(at, end - at));
  }
  return names;
}

// A list's line for a card, "N: rest": its number's digits and the rest of the line.
bool ListedCard(const std::string& line, std::string* number, std::string* rest) {
  // "3: DVB-S" has one digit, then ": ", and gives number "3" and rest "DVB-S". The outputs are
  // written only once the line has passed every check, so a refused line leaves them alone.
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // The count of digits never exceeds the line's length, so compare cannot throw; a line that is
  // only a number simply fails to match.
  if (digits == 0 || line.compare(digits, 2, ": ") != 0) return false;
  // std::getline strips the newline but keeps a carriage return, and a line that has one is not
  // accepted as a card.
  if (line.find_first_of("\r\n", digits) != std::string::npos) return false;
  *number = line.substr(0, digits);
  *rest = line.substr(digits + 2);
  return true;
}

// Each list is held against names read straight from the same catalogue file the tools are given,
// so a tool that renumbers or reorders the cards is caught.
TEST(ToolCards, EveryListNumbersTheCardsAsTheCatalogue) {
  const std::string catalogue = std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml";
  const std::vector<std::string> names = CatalogueNames(catalogue);
  // DVB-T, DVB-T/C, ATSC, DVB-S, the cable QAM card, the dual-CI card and the DVB-T/S2 card.
  ASSERT_EQ(names.size(), 7u);
  struct Lister {
    Tool tool;
    const char* args[2];
    bool everyCard;  // the device layer makes no device for a card it cannot drive
  };
  constexpr Lister kListers[] = {{kTune, {"--list"}, true},
                                 {kDtvctl, {"--list"}, true},
                                 {kGraphmaster, {"--list"}, true},
                                 {kDevctl, {"--list"}, false}};
  for (const Lister& l : kListers) {
    ScratchFolder home;
    // CORVEXA_VIRTUAL_TUNERS hands the tool the catalogue; an inherited value is replaced, since
    // RunToolWith drops variables that are set here.
    const ToolResult r = RunToolWith({kTools[l.tool].path, l.args[0]}, home.path(),
                                     {"CORVEXA_HOME=" + home.path(), "HOME=" + home.path(),
                                      "XDG_RUNTIME_DIR=" + home.path(), "CORVEXA_HEADLESS=1",
                                      "CORVEXA_VIRTUAL_TUNERS=" + catalogue});
    EXPECT_EQ(r.status, 0) << kTools[l.tool].name << r.err;
    EXPECT_EQ(r.err, "") << kTools[l.tool].name << ": a list says nothing else";
    // Counts matches over all lines of one tool's list, so a card listed twice raises it just as a
    // missing one lowers it.
    size_t found = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::string number, rest;
      if (!ListedCard(line, &number, &rest)) continue;
      for (size_t i = 0; i < names.size(); ++i) {
        // The whole name ("DVB-T" is also the start of "DVB-T/C"), alone or after a display
        // name's "virtual:N:".
        const size_t at = rest.find(names[i]), end = at + names[i].size();
        // In "virtual:1:DVB-T/C" the name "DVB-T" is found at 10 and ends at 15, where a "/"
        // follows, so it is passed over; "DVB-T/C" runs to the end of the line and counts. The
        // npos test must come first, because end means nothing when the name was not found.
        if (at == std::string::npos || (at > 0 && rest[at - 1] != ':') || (end < rest.size() && rest[end] != ' '))
          continue;
        ++found;
        // Cards are numbered from 0 in catalogue order. ListedCard let only digits through, so the
        // conversion meets no other characters.
        EXPECT_EQ(std::stoul(number), i) << kTools[l.tool].name << ": " << line;
      }
    }
    if (l.everyCard) {
      EXPECT_EQ(found, names.size()) << kTools[l.tool].name << ":\n" << r.out;
    }
    // Applies to devctl too, whose list may be shorter: without a minimum, a list in which no line
    // matched would pass unnoticed.
    EXPECT_GE(found, 3u) << kTools[l.tool].name << ":\n" << r.out;
  }
}

TEST(ToolData, DevctlKeepsTheGuideInTheConfigurationFolderNotTheCurrentOne) {
  ScratchFolder scratch;
  // The configuration folder is only named, not created, so the tool has to make it itself.
  const std::string config = scratch / "config", current = scratch / "current", home = scratch / "home";
  std::filesystem::create_directories(current);
  std::filesystem::create_directories(home);
  // CORVEXA_HOME is removed from the inherited environment, so a value set by whoever runs the
  // tests cannot take part. The captured output goes to the parent scratch folder, which keeps the
  // current folder free for the emptiness check.
  const ToolResult r = RunToolWith({TOOL_DEVCTL, "--list"}, scratch.path(),
                                   {"XDG_CONFIG_HOME=" + config, "HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                                    "CORVEXA_HEADLESS=1"},
                                   {"CORVEXA_HOME"}, current);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(config + "/corvexa/epg.dat")) << "the guide cache beside the registry";
  EXPECT_TRUE(std::filesystem::exists(config + "/corvexa/HKLM.db")) << "the registry";
  EXPECT_TRUE(FolderContents(current).empty()) << "nothing in the current folder";
  // And a new process reads it from there.
  const ToolResult epg = RunToolWith({TOOL_DEVCTL, "epg"}, scratch.path(),
                                     {"XDG_CONFIG_HOME=" + config, "HOME=" + home, "CORVEXA_HEADLESS=1"},
                                     {"CORVEXA_HOME"}, current);
  EXPECT_EQ(epg.status, 0) << epg.err;
  // The epg command ran in the same current folder, so it is held to the same rule as the list.
  EXPECT_TRUE(FolderContents(current).empty());
}

}  // namespace
