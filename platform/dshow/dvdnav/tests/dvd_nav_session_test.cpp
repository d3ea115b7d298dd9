// The navigator on the disc tools/make_sample_discs authors (a title menu with two buttons over
// a title of three chapters at 0, 3 and 6 s, nine seconds long), as an image and as a folder:
// domains, buttons and their moves, activation, menus, chapters and times; the packs a title
// plays open in ffprobe as MPEG-2 video with its sound; damaged and non-video discs fail.
#include "platform/dshow/dvdnav/dvd_nav_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dshow/dvdnav/tests/looping_disc.h"
#include "platform/dshow/dvdnav/tests/reader_processes.h"
#include "platform/testing/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDiscs = CORVEXA_SAMPLE_DISCS;

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[1024];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
  pclose(pipe);
  return out;
}

// The authored disc, as an image and as its folder.
const std::vector<std::string>& Sources() {
  static const std::vector<std::string> sources = {(kDiscs / "dvd.iso").string(), (kDiscs / "dvd_folder").string()};
  return sources;
}

TEST(DvdNavSession, TheMenuHasTheTwoAuthoredButtonsAndDownEnterPlaysChapterTwo) {
  for (const std::string& source : Sources()) {
    SCOPED_TRACE(source);
    DvdNavSession nav;
    ASSERT_TRUE(nav.Open(source)) << nav.LastError();
    EXPECT_EQ(nav.Domain(), DvdDomain::TitleSetMenu);
    ASSERT_EQ(nav.ButtonCount(), 2u);
    EXPECT_EQ(nav.CurrentButton(), 1u);
    const std::vector<DvdButtonArea> areas = nav.ButtonAreas();
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0].rect.left, 96, 2);
    EXPECT_NEAR(areas[0].rect.top, 296, 2);
    EXPECT_NEAR(areas[1].rect.left, 416, 2);
    EXPECT_NEAR(areas[1].rect.right, 624, 2);
    EXPECT_TRUE(nav.MoveButton(DvdButtonMove::Down));
    EXPECT_EQ(nav.CurrentButton(), 2u);
    EXPECT_TRUE(nav.MoveButton(DvdButtonMove::Up));
    EXPECT_EQ(nav.CurrentButton(), 1u);
    EXPECT_TRUE(nav.MoveButton(DvdButtonMove::Right));
    EXPECT_EQ(nav.CurrentButton(), 2u);
    ASSERT_TRUE(nav.ActivateButton());
    EXPECT_EQ(nav.Domain(), DvdDomain::Title);
    EXPECT_EQ(nav.Location().title, 1u);
    EXPECT_EQ(nav.Location().chapter, 2u);
    EXPECT_NEAR(nav.CurrentTime(), 3.0, 0.6);
  }
}

TEST(DvdNavSession, ChaptersAndTimesAreAsAuthored) {
  DvdNavSession nav;
  ASSERT_TRUE(nav.Open(Sources()[0])) << nav.LastError();
  EXPECT_EQ(nav.TitleCount(), 1u);
  ASSERT_EQ(nav.ChapterCount(1), 3u);
  EXPECT_EQ(nav.ChapterCount(2), 0u);
  const std::vector<double> starts = nav.ChapterStarts(1);
  ASSERT_EQ(starts.size(), 3u);
  const double authored[] = {0.0, 3.0, 6.0};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(starts[i], authored[i], 0.6) << i;
  EXPECT_NEAR(nav.TitleLength(1), 9.0, 0.6);
  EXPECT_EQ(nav.TitleLength(2), 0.0);
  ASSERT_TRUE(nav.PlayChapterInTitle(1, 3));
  EXPECT_EQ(nav.Location().chapter, 3u);
  EXPECT_NEAR(nav.CurrentTime(), 6.0, 0.6);
  EXPECT_FALSE(nav.PlayChapter(4));
  EXPECT_FALSE(nav.PlayChapter(0));
  ASSERT_TRUE(nav.PlayChapter(1));
  EXPECT_EQ(nav.Location().chapter, 1u);
}

TEST(DvdNavSession, TheTitleMenuComesBackFromTheTitleAndAPointSelectsItsButton) {
  DvdNavSession nav;
  ASSERT_TRUE(nav.Open(Sources()[0])) << nav.LastError();
  ASSERT_TRUE(nav.ActivateButton());
  ASSERT_EQ(nav.Domain(), DvdDomain::Title);
  ASSERT_TRUE(nav.ShowMenu(DvdMenu::Title));
  EXPECT_EQ(nav.Domain(), DvdDomain::TitleSetMenu);
  EXPECT_EQ(nav.ButtonCount(), 2u);
  EXPECT_TRUE(nav.SelectAtPosition(POINT{500, 330}));
  EXPECT_EQ(nav.CurrentButton(), 2u);
  EXPECT_FALSE(nav.SelectAtPosition(POINT{10, 10}));
  EXPECT_EQ(nav.CurrentButton(), 2u);
  EXPECT_FALSE(nav.SelectButton(3));
}

TEST(DvdNavSession, TheLastChaptersPacksAreMpeg2WithSoundAndTheMenuFollows) {
  DvdNavSession nav;
  ASSERT_TRUE(nav.Open(Sources()[0])) << nav.LastError();
  ASSERT_TRUE(nav.PlayChapterInTitle(1, 3));
  const ScratchFolder scratch("dvd_chapter3");
  ASSERT_FALSE(scratch.Path().empty());
  const fs::path out = scratch / "dvd_chapter3.mpg";
  std::ofstream file(out, std::ios::binary);
  std::vector<BYTE> pack;
  size_t packs = 0;
  while (nav.Domain() == DvdDomain::Title && nav.ReadPack(&pack)) {
    ASSERT_EQ(pack.size(), 2048u);
    ASSERT_EQ(pack[3], 0xBA) << packs;  // every pack starts with its header
    if (nav.Domain() == DvdDomain::Title) file.write(reinterpret_cast<const char*>(pack.data()), 2048);
    ++packs;
    ASSERT_LT(packs, 20000u);
  }
  file.close();
  EXPECT_GT(packs, 100u);
  // At the title's end the program calls the menu again.
  EXPECT_EQ(nav.Domain(), DvdDomain::TitleSetMenu);
  const std::string streams =
      Capture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out.string() + "'");
  EXPECT_NE(streams.find("mpeg2video"), std::string::npos) << streams;
  EXPECT_NE(streams.find("ac3"), std::string::npos) << streams;
  const std::string length =
      Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out.string() + "'");
  EXPECT_NEAR(std::stod(length.empty() ? "0" : length), 3.0, 0.7);
}

// Each title's audio stream with the coding it was authored with (the sound pin's type follows it).
TEST(DvdNavSession, TitlesTellTheirAudioCoding) {
  struct Row {
    const char* disc;
    ULONG title;
    DvdAudioCoding coding;
    const char* language;
  };
  static const Row kRows[] = {
      {"dvd_folder", 1, DvdAudioCoding::Ac3, ""},
      {"dvd_sound", 1, DvdAudioCoding::Mpeg, "en"},
      {"dvd_sound", 2, DvdAudioCoding::Lpcm, "de"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.disc) + " title " + std::to_string(row.title));
    DvdNavSession nav;
    ASSERT_TRUE(nav.Open((kDiscs / row.disc).string())) << nav.LastError();
    ASSERT_TRUE(nav.PlayChapterInTitle(row.title, 1));
    ASSERT_EQ(nav.AudioStreamCount(), 1u);
    EXPECT_EQ(nav.CurrentAudioStream(), 0);
    EXPECT_EQ(nav.AudioCoding(0), row.coding);
    EXPECT_EQ(nav.AudioLanguage(0), row.language);
    EXPECT_EQ(nav.AudioCoding(5), DvdAudioCoding::Other);  // no such stream
  }
}

TEST(DvdNavSession, DiscsWithoutAPlayableProgramFailTheirOpen) {
  const ScratchFolder scratch("damaged_dvd");
  ASSERT_FALSE(scratch.Path().empty());
  const fs::path damaged = scratch / "damaged_dvd";
  fs::copy(kDiscs / "dvd_folder", damaged, fs::copy_options::recursive);
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
    std::ofstream(damaged / "VIDEO_TS" / name, std::ios::binary | std::ios::trunc) << std::string(2048, '\x5A');
  }
  const std::vector<std::string> paths = {damaged.string(), (kDiscs / "data.iso").string(),
                                          (kDiscs / "missing.iso").string()};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    DvdNavSession nav;
    EXPECT_FALSE(nav.Open(path));
    EXPECT_FALSE(nav.IsOpen());
    EXPECT_FALSE(nav.LastError().empty());
    std::vector<BYTE> pack;
    EXPECT_FALSE(nav.ReadPack(&pack));
    EXPECT_EQ(nav.Domain(), DvdDomain::Stopped);
  }
}

TEST(DvdNavSession, ATitleOfNoPartsHasNoChaptersAndNoLength) {
  // The authored folder with its title's part count (title search pointer table, first entry,
  // bytes 2-3) set to zero in the manager's IFO and its backup: libdvdnav answers 0 for such a
  // title and has freed the array it hands back, so taking it again freed it twice.
  const ScratchFolder scratch("no_parts_dvd");
  ASSERT_FALSE(scratch.Path().empty());
  const fs::path disc = scratch / "no_parts_dvd";
  fs::copy(kDiscs / "dvd_folder", disc, fs::copy_options::recursive);
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
    std::fstream ifo(disc / "VIDEO_TS" / name, std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(ifo) << name;
    unsigned char sector[4] = {};  // the table's sector, at 0xC4, big-endian
    ifo.seekg(0xC4);
    ifo.read(reinterpret_cast<char*>(sector), 4);
    const std::streamoff table =
        2048LL * ((uint32_t{sector[0]} << 24) | (uint32_t{sector[1]} << 16) | (uint32_t{sector[2]} << 8) | sector[3]);
    ASSERT_GT(table, 0) << name;
    ifo.seekp(table + 8 + 2);  // 8-byte table header, then the entry's part count
    ifo.write("\0\0", 2);
    ASSERT_TRUE(ifo) << name;
  }
  DvdNavSession nav;
  ASSERT_TRUE(nav.Open(disc.string())) << nav.LastError();
  ASSERT_EQ(nav.TitleCount(), 1u);
  EXPECT_EQ(nav.ChapterCount(1), 0u);
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(nav.ChapterStarts(1).empty());
    EXPECT_EQ(nav.TitleLength(1), 0.0);
  }
  EXPECT_TRUE(nav.IsOpen());
}

// The title's packs come through the helper as the disc holds them: its one cell is the whole of
// VTS_01_1.VOB, so the packs read from chapter 1 to the menu are that file, sector by sector.
TEST(DvdNavSession, TheTitlesPacksAreTheDiscsSectorsByteForByte) {
  std::ifstream vob(kDiscs / "dvd_folder" / "VIDEO_TS" / "VTS_01_1.VOB", std::ios::binary);
  const std::string sectors((std::istreambuf_iterator<char>(vob)), std::istreambuf_iterator<char>());
  ASSERT_EQ(sectors.size() % 2048, 0u);
  ASSERT_GT(sectors.size(), 0u);
  DvdNavSession nav;
  ASSERT_TRUE(nav.Open((kDiscs / "dvd_folder").string())) << nav.LastError();
  ASSERT_TRUE(nav.PlayChapterInTitle(1, 1));
  std::vector<BYTE> pack;
  size_t at = 0;
  while (nav.Domain() == DvdDomain::Title && nav.ReadPack(&pack)) {
    if (nav.Domain() != DvdDomain::Title) break;  // the menu's first pack, read on from the title's end
    ASSERT_EQ(pack.size(), 2048u);
    ASSERT_LE(at + 2048, sectors.size());
    ASSERT_EQ(0, std::memcmp(pack.data(), sectors.data() + at, 2048)) << "sector " << at / 2048;
    at += 2048;
  }
  EXPECT_EQ(at, sectors.size());
  EXPECT_TRUE(nav.IsOpen());
  EXPECT_TRUE(nav.LastError().empty()) << nav.LastError();
}

// One byte of the title set's IFO (and its backup) set to 0xFF where libdvdread and libdvdnav read
// past their tables and crash (found by damaging each byte of the authored disc in turn). The
// crash takes the reader's process down, not the caller's: the open fails in words, and the same
// session opens a good disc afterwards.
TEST(DvdNavSession, AnIfoThatCrashesTheReaderFailsTheOpenInWords) {
  struct Damage {
    std::streamoff offset;
    const char* what;
  };
  static const Damage kDamages[] = {
      {4096 + 1, "the titles' program chain count (255 instead of 1)"},
      {6144 + 1, "the menus' language unit count (255 instead of 1)"},
      {6144 + 16, "the menu language unit's program chain count (65281 instead of 1)"},
      {6144 + 280, "a byte of the menu's program chain"},
  };
  const ScratchFolder scratch("crashing_dvd");
  ASSERT_FALSE(scratch.Path().empty());
  // A sanitizer build's reader would spend seconds symbolizing each crash's report.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string before = sanitizer != nullptr ? sanitizer : "";
  ::setenv("ASAN_OPTIONS", (before + (before.empty() ? "" : ":") + "symbolize=0").c_str(), 1);
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    const fs::path disc = scratch / ("disc_" + std::to_string(damage.offset));
    fs::copy(kDiscs / "dvd_folder", disc, fs::copy_options::recursive);
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
      std::fstream ifo(disc / "VIDEO_TS" / name, std::ios::binary | std::ios::in | std::ios::out);
      ifo.seekp(damage.offset);
      ifo.put('\xFF');
      ASSERT_TRUE(ifo) << name;
    }
    DvdNavSession nav;
    EXPECT_FALSE(nav.Open(disc.string()));
    EXPECT_FALSE(nav.IsOpen());
    EXPECT_NE(nav.LastError().find("cannot be played"), std::string::npos) << nav.LastError();
    std::vector<BYTE> pack;
    EXPECT_FALSE(nav.ReadPack(&pack));
    EXPECT_EQ(nav.Domain(), DvdDomain::Stopped);
    ASSERT_TRUE(nav.Open(Sources()[0])) << nav.LastError();
    EXPECT_EQ(nav.ButtonCount(), 2u);
  }
  ::setenv("ASAN_OPTIONS", before.c_str(), 1);
}

// The reader dies while a title plays (as a crash in the middle of a disc would end it): the next
// call fails, the session closes and says why, and the same session opens the disc again.
TEST(DvdNavSession, AReaderThatDiesInATitleEndsTheSessionInWords) {
  DvdNavSession nav;
  ASSERT_TRUE(nav.Open(Sources()[0])) << nav.LastError();
  ASSERT_TRUE(nav.PlayChapterInTitle(1, 1));
  std::vector<BYTE> pack;
  ASSERT_TRUE(nav.ReadPack(&pack));
  const std::vector<pid_t> readers = ReaderProcesses();
  ASSERT_EQ(readers.size(), 1u);
  ASSERT_EQ(::kill(readers[0], SIGKILL), 0);
  EXPECT_FALSE(nav.ReadPack(&pack));
  EXPECT_FALSE(nav.IsOpen());
  EXPECT_NE(nav.LastError().find("crashed (signal 9)"), std::string::npos) << nav.LastError();
  EXPECT_NE(nav.LastError().find("cannot be played"), std::string::npos) << nav.LastError();
  EXPECT_EQ(nav.Domain(), DvdDomain::Stopped);
  EXPECT_EQ(nav.Location().title, 0u);
  EXPECT_TRUE(ReaderProcesses().empty());  // reaped, not left a zombie
  ASSERT_TRUE(nav.Open(Sources()[0])) << nav.LastError();
  EXPECT_TRUE(nav.LastError().empty()) << nav.LastError();
  EXPECT_EQ(ReaderProcesses().size(), 1u);
  nav.Close();
  EXPECT_TRUE(ReaderProcesses().empty());
}

// A disc whose menus' pre-commands jump to each other: libdvdnav loops inside one call for ever.
// The open fails in words once the reader has not answered in time, the caller goes on, and the
// same session opens a good disc afterwards.
TEST(DvdNavSession, MenusThatJumpToEachOtherFailTheOpenInsteadOfHanging) {
  const ScratchFolder scratch("looping_dvd");
  ASSERT_FALSE(scratch.Path().empty());
  ASSERT_TRUE(MakeLoopingDisc(scratch / "LOOP", kDiscs / "dvd_folder" / "VIDEO_TS" / "VTS_01_1.VOB", scratch.Path()));
  DvdNavSession nav;
  EXPECT_FALSE(nav.Open((scratch / "LOOP").string()));
  EXPECT_FALSE(nav.IsOpen());
  EXPECT_NE(nav.LastError().find("no answer"), std::string::npos) << nav.LastError();
  EXPECT_NE(nav.LastError().find("cannot be played"), std::string::npos) << nav.LastError();
  EXPECT_EQ(nav.Domain(), DvdDomain::Stopped);
  ASSERT_TRUE(nav.Open(Sources()[0])) << nav.LastError();
  EXPECT_EQ(nav.Domain(), DvdDomain::TitleSetMenu);
}

// The state letter of process `pid` in /proc ('Z' for a zombie), 0 when there is none.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// A reader looping inside libdvdnav at full speed is not left behind by a player that is killed
// meanwhile, nor by one that lives on: it ends with its player, and one request computing past
// its bound ends it in words.
TEST(DvdNavSession, AReaderLoopingOnADiscEndsWithItsPlayerAndAtItsBound) {
  const ScratchFolder scratch("looping_dvd");
  ASSERT_FALSE(scratch.Path().empty());
  ASSERT_TRUE(MakeLoopingDisc(scratch / "LOOP", kDiscs / "dvd_folder" / "VIDEO_TS" / "VTS_01_1.VOB", scratch.Path()));
  const std::string loop = (scratch / "LOOP").string();

  // A player (a child of this test) opens the disc and is killed while its reader loops; the
  // processor bound is far off, so only the player's end can end the reader.
  ::setenv("CORVEXA_DVDNAV_CPU_SECONDS", "600", 1);
  const pid_t player = ::fork();
  ASSERT_GE(player, 0);
  if (player == 0) {
    DvdNavSession nav;
    nav.Open(loop);
    ::_exit(0);
  }
  ::unsetenv("CORVEXA_DVDNAV_CPU_SECONDS");
  std::vector<pid_t> readers;
  for (int polls = 0; polls < 500 && readers.empty(); ++polls) {
    readers = ReaderProcesses(player);
    if (readers.empty()) ::usleep(10000);
  }
  ASSERT_EQ(::kill(player, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(player, &status, 0), player);
  ASSERT_EQ(readers.size(), 1u) << "the player's reader did not start";
  bool ended = false;
  // Bounded, so that a reader left spinning fails here (and is ended below) instead of hanging.
  for (int polls = 0; polls < 500 && !ended; ++polls) {
    const char state = ProcessState(readers[0]);
    ended = state == 0 || state == 'Z';
    if (!ended) ::usleep(10000);
  }
  if (!ended) ::kill(readers[0], SIGKILL);
  EXPECT_TRUE(ended) << "the reader outlived its player";

  // The player lives on but stops waiting: one request may compute for a second only.
  ::setenv("CORVEXA_DVDNAV_CPU_SECONDS", "1", 1);
  DvdNavSession nav;
  EXPECT_FALSE(nav.Open(loop));
  ::unsetenv("CORVEXA_DVDNAV_CPU_SECONDS");
  EXPECT_NE(nav.LastError().find("computed past its bound"), std::string::npos) << nav.LastError();
  EXPECT_NE(nav.LastError().find("cannot be played"), std::string::npos) << nav.LastError();
  EXPECT_TRUE(ReaderProcesses().empty());
}

TEST(DvdNavSession, APackWithScramblingBitsIsTold) {
  // Pack header (MPEG-2, no stuffing), then a video PES header whose flags byte is 10ss0000.
  struct Case {
    BYTE flags;
    BYTE streamId;
    bool scrambled;
  };
  static constexpr Case kCases[] = {
      {0x80, 0xE0, false}, {0x90, 0xE0, true}, {0xB0, 0xC0, true}, {0xA0, 0xBD, true}, {0x90, 0xBE, false},
  };
  for (const Case& c : kCases) {
    std::vector<BYTE> pack(2048, 0xFF);
    const BYTE header[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    std::copy(std::begin(header), std::end(header), pack.begin());
    const BYTE pes[] = {0, 0, 1, c.streamId, 0x07, 0xEC, c.flags, 0x80, 0x05};
    std::copy(std::begin(pes), std::end(pes), pack.begin() + 14);
    EXPECT_EQ(IsScrambledDvdPack(pack.data(), pack.size()), c.scrambled) << int(c.flags) << " " << int(c.streamId);
  }
  EXPECT_FALSE(IsScrambledDvdPack(nullptr, 2048));
  const BYTE shortPack[] = {0, 0, 1, 0xBA};
  EXPECT_FALSE(IsScrambledDvdPack(shortPack, sizeof shortPack));
}

}  // namespace
