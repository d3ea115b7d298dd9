// The disc pages over optical drives of the test's own (a mount table and device list injected,
// each drive a folder tree): what a disc holds (Video CD and Super Video CD tracks in name order,
// .ifo files in any case but not hidden ones), the disc page's sources, detection order, folder
// entry and failed starts (80), the DVD folder browser's play button (81), and the DVD drive
// setting (82).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/core/dvd_interfaces.h"
#include "platform/dshow/dvdnav/dvd_navigator.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/volume.h"
#include "platform/dshow/dvdnav/tests/looping_disc.h"
#include "platform/testing/eventually.h"
#include "player/pages/media/video/disc_files.h"
#include "player/pages/media/video/dvd_fs_path_page.h"
#include "player/pages/media/video/dvd_main_page.h"
#include "player/pages/media/video/setting_dvd_page.h"
#include "player/pages/media/video/video_fs_path_page.h"
#include "player/pages/media/video/video_main_page.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/pages/media/video/tests/video_fixture.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/popup_list.h"
#include "skin/strings.h"

namespace disc_pages_test {

namespace {

TEST(DiscFiles, TracksInNameOrderAndIfoFilesInAnyCaseButNotHidden) {
  TempTree tree;
  // Created out of name order: the directory keeps its own order, the tracks come by name.
  for (const char* name : {"vcd/MPEGAV/AVSEQ02.DAT", "vcd/MPEGAV/avseq01.dat", "vcd/MPEGAV/AVSEQ10.DAT",
                           "vcd/MPEGAV/notes.txt", "vcd/MPEGAV/.hidden.DAT", "svcd/mpeg2/b.mpg", "svcd/mpeg2/A.MPG",
                           "dvd/VIDEO_TS/VTS_01_0.IFO", "dvd/VIDEO_TS/VTS_01_1.VOB", "vobs/VTS_01_1.VOB",
                           "hidden/.VTS_01_0.IFO", "lower/video_ts.ifo"}) {
    tree.File(name);
  }
  tree.Folder("vcd/MPEGAV/sub.DAT");
  std::vector<CString> files;
  CollectVcdFiles(tree.Path("vcd"), files);
  std::vector<std::string> names;
  for (const CString& f : files) names.push_back(f.ToUtf8());
  EXPECT_EQ(names, (std::vector<std::string>{tree.Native("vcd/MPEGAV/avseq01.dat"), tree.Native("vcd/MPEGAV/AVSEQ02.DAT"),
                                             tree.Native("vcd/MPEGAV/AVSEQ10.DAT")}));
  CollectSvcdFiles(tree.Path("svcd"), files);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].ToUtf8(), tree.Native("svcd/mpeg2/A.MPG"));
  EXPECT_EQ(files[1].ToUtf8(), tree.Native("svcd/mpeg2/b.mpg"));
  struct Case {
    const char* folder;
    bool vcd, svcd;
    const char* ifo;  // relative, or empty
  };
  static constexpr Case kCases[] = {
      {"vcd", true, false, ""},
      {"svcd", false, true, ""},
      {"dvd/VIDEO_TS", false, false, "dvd/VIDEO_TS/VTS_01_0.IFO"},
      {"vobs", false, false, ""},
      {"hidden", false, false, ""},
      {"lower", false, false, "lower/video_ts.ifo"},
      {"missing", false, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(IsVcdDisc(tree.Path(c.folder)), c.vcd);
    EXPECT_EQ(IsSvcdDisc(tree.Path(c.folder)), c.svcd);
    const std::string expected = *c.ifo != 0 ? tree.Native(c.ifo) : std::string();
    EXPECT_EQ(FindIfoFile(tree.Path(c.folder)).ToUtf8(), expected);
    EXPECT_EQ(HasIfoFile(tree.Path(c.folder)), *c.ifo != 0);
  }
}

std::string ProbeCodec(const std::string& path) {
  std::string out;
  FILE* pipe = popen(("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of default=nw=1:nk=1 '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[256];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// An environment variable set until the end of the scope, then given back what it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A scratch folder of the test's own with a private runtime folder "run" in it, which
// XDG_RUNTIME_DIR names until the end of the scope.
struct ScratchRuntime {
  std::string scratch, run;
  std::unique_ptr<ScopedVariable> runtime;
  ScratchRuntime() {
    scratch = (std::filesystem::temp_directory_path() / "disc-files-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) ADD_FAILURE() << "no scratch folder";
    run = scratch + "/run";
    mkdir(run.c_str(), 0700);
    runtime = std::make_unique<ScopedVariable>("XDG_RUNTIME_DIR", run);
  }
  ~ScratchRuntime() {
    runtime.reset();
    std::filesystem::remove_all(scratch);
  }
  ScratchRuntime(const ScratchRuntime&) = delete;
  ScratchRuntime& operator=(const ScratchRuntime&) = delete;
};

TEST(DiscFiles, VideoCdImagesAreReadThroughTheDiscReaderTrackByTrackInNameOrder) {
  const std::string discs = CORVEXA_SAMPLE_DISCS;
  // The tracks are copied into the runtime folder: the test's own, removed at its end.
  ScratchRuntime runtime;
  const std::string& scratch = runtime.scratch;
  // A mounted disc is a folder in the mount table; the kernel's ISO file system shows a Video CD's
  // tracks there as files whose bytes are not the pictures (here a few bytes of text).
  const std::string table = scratch + "/mounts";
  setenv("CORVEXA_MOUNT_TABLE", table.c_str(), 1);
  struct Unmount {
    ~Unmount() {
      InstallBlockDeviceSource({});
      unsetenv("CORVEXA_MOUNT_TABLE");
    }
  } unmount;
  enum Drive { kImage, kMountedOptical, kMountedDisk };
  struct Case {
    const char* image;
    Drive drive;
    bool vcd, svcd;
    const char* codec;
    const char* first;
  };
  static constexpr Case kCases[] = {
      {"vcd.cue", kImage, true, false, "mpeg1video", "AVSEQ01.DAT.mpg"},
      {"svcd.cue", kImage, false, true, "mpeg2video", "AVSEQ01.MPG.mpg"},
      {"data.iso", kImage, false, false, "", ""},
      {"missing.cue", kImage, false, false, "", ""},
      // An optical drive's disc is read from the node it is mounted from, not from its folder.
      {"vcd.cue", kMountedOptical, true, false, "mpeg1video", "AVSEQ01.DAT.mpg"},
      {"svcd.cue", kMountedOptical, false, true, "mpeg2video", "AVSEQ01.MPG.mpg"},
      // Another drive's folder is what it lists.
      {"vcd.cue", kMountedDisk, true, false, "", "AVSEQ01.DAT"},
  };
  int mounts = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.image) + " as drive kind " + std::to_string(c.drive));
    const std::string image = discs + "/" + c.image;
    CString drive(image.c_str());
    if (c.drive != kImage) {
      const std::string point = scratch + "/mount" + std::to_string(++mounts);
      std::filesystem::create_directories(point + (c.vcd ? "/MPEGAV" : "/MPEG2"));
      std::ofstream(point + (c.vcd ? "/MPEGAV/AVSEQ01.DAT" : "/MPEG2/AVSEQ01.MPG")) << "not the pictures";
      std::ofstream(table, std::ios::trunc) << "/dev/sda1 / ext4 rw 0 0\n" << image << " " << point << " iso9660 ro 0 0\n";
      const bool optical = c.drive == kMountedOptical;
      InstallBlockDeviceSource(BlockDeviceSource{[image, optical](const std::string& node) {
                                                   BlockDeviceInfo info;
                                                   info.optical = optical && node == image;
                                                   return info;
                                                 },
                                                 [] { return std::vector<std::string>{}; }});
      drive = CString(point.c_str());
      if (c.drive == kMountedDisk) {
        EXPECT_TRUE(IsVcdDisc(drive));
        std::vector<CString> files;
        CollectVcdFiles(drive, files);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].ToUtf8(), point + "/MPEGAV/" + c.first);
        continue;
      }
    }
    EXPECT_EQ(IsVcdDisc(drive), c.vcd);
    EXPECT_EQ(IsSvcdDisc(drive), c.svcd);
    std::vector<CString> files;
    if (c.svcd) CollectSvcdFiles(drive, files);
    else CollectVcdFiles(drive, files);
    if (*c.codec == 0) {
      EXPECT_TRUE(files.empty());
      continue;
    }
    ASSERT_EQ(files.size(), 2u);
    const std::string first = files[0].ToUtf8(), second = files[1].ToUtf8();
    EXPECT_EQ(first.substr(first.rfind('/') + 1), c.first);
    EXPECT_EQ(first.rfind(runtime.run + "/corvexa-discs/", 0), 0u) << first;
    EXPECT_LT(first, second);
    for (const std::string& track : {first, second}) EXPECT_EQ(ProbeCodec(track), c.codec) << track;
    // A second look reads nothing again: the same files, untouched.
    const auto written = std::filesystem::last_write_time(first);
    std::vector<CString> again;
    if (c.svcd) CollectSvcdFiles(drive, again);
    else CollectVcdFiles(drive, again);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].ToUtf8(), first);
    EXPECT_EQ(std::filesystem::last_write_time(first), written);
  }
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What another user could have made in the runtime folder before the viewer opens a Video CD
// image: the copies go only into folders of the viewer's own closed to others, never through a
// link, and a file of the viewer's that a link names is left as it was. Another user is shown
// by modes and links (and, run as root, by a folder handed to another owner).
TEST(DiscFiles, TrackCopiesGoNowhereAnotherUserCouldHavePrepared) {
  const std::string image = std::string(CORVEXA_SAMPLE_DISCS) + "/vcd.cue";
  const CString drive(image.c_str());
  std::string key;
  uintmax_t firstSize = 0;
  {
    ScratchRuntime clean;
    std::vector<CString> files;
    CollectVcdFiles(drive, files);
    ASSERT_EQ(files.size(), 2u);
    const std::filesystem::path first = files[0].ToUtf8();
    key = first.parent_path().filename().string();
    firstSize = std::filesystem::file_size(first);
    ASSERT_EQ(first.filename(), "AVSEQ01.DAT.mpg");
    struct stat info {};
    ASSERT_EQ(lstat(first.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  using Plant = void (*)(const std::string& discs, const std::string& key, const std::string& victim);
  struct Case {
    const char* what;
    Plant plant;
    size_t tracks;
    bool needsRoot;
  };
  static const Case kCases[] = {
      {"the folder of copies open to others",
       [](const std::string& discs, const std::string&, const std::string&) {
         mkdir(discs.c_str(), 0700);
         chmod(discs.c_str(), 0777);
       },
       0, false},
      {"the folder of copies a link",
       [](const std::string& discs, const std::string&, const std::string& victim) {
         symlink(std::filesystem::path(victim).parent_path().c_str(), discs.c_str());
       },
       0, false},
      {"the folder of copies another's",
       [](const std::string& discs, const std::string&, const std::string&) {
         mkdir(discs.c_str(), 0700);
         if (chown(discs.c_str(), 4321, 4321) != 0) ADD_FAILURE() << "chown";
       },
       0, true},
      {"the disc's folder open to others",
       [](const std::string& discs, const std::string& key, const std::string&) {
         mkdir(discs.c_str(), 0700);
         mkdir((discs + "/" + key).c_str(), 0700);
         chmod((discs + "/" + key).c_str(), 0755);
       },
       0, false},
      {"the disc's folder a link",
       [](const std::string& discs, const std::string& key, const std::string& victim) {
         mkdir(discs.c_str(), 0700);
         symlink(std::filesystem::path(victim).parent_path().c_str(), (discs + "/" + key).c_str());
       },
       0, false},
      {"a track's copy a link",
       [](const std::string& discs, const std::string& key, const std::string& victim) {
         mkdir(discs.c_str(), 0700);
         mkdir((discs + "/" + key).c_str(), 0700);
         symlink(victim.c_str(), (discs + "/" + key + "/AVSEQ01.DAT.mpg").c_str());
       },
       1, false},
      {"a track's piece a link",
       [](const std::string& discs, const std::string& key, const std::string& victim) {
         mkdir(discs.c_str(), 0700);
         mkdir((discs + "/" + key).c_str(), 0700);
         symlink(victim.c_str(), (discs + "/" + key + "/AVSEQ01.DAT.mpg.part").c_str());
       },
       1, false},
      // Our own leftovers are mended: a piece of a copy cut short, a copy of the wrong length.
      {"a piece of ours left over",
       [](const std::string& discs, const std::string& key, const std::string&) {
         mkdir(discs.c_str(), 0700);
         mkdir((discs + "/" + key).c_str(), 0700);
         std::ofstream(discs + "/" + key + "/AVSEQ01.DAT.mpg.part") << "cut short";
       },
       2, false},
      {"a short copy of ours",
       [](const std::string& discs, const std::string& key, const std::string&) {
         mkdir(discs.c_str(), 0700);
         mkdir((discs + "/" + key).c_str(), 0700);
         std::ofstream(discs + "/" + key + "/AVSEQ01.DAT.mpg") << "cut short";
       },
       2, false},
  };
  static const std::string kVictimText = "the viewer's own 28 bytes..";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) continue;
    ScratchRuntime runtime;
    const std::string victimFolder = runtime.scratch + "/viewer";
    std::filesystem::create_directories(victimFolder);
    const std::string victim = victimFolder + "/notes.txt";
    std::ofstream(victim) << kVictimText;
    const std::string discs = runtime.run + "/corvexa-discs";
    c.plant(discs, key, victim);
    std::vector<CString> files;
    CollectVcdFiles(drive, files);
    EXPECT_EQ(files.size(), c.tracks);
    for (const CString& file : files) {
      const std::string path = file.ToUtf8();
      EXPECT_EQ(path.rfind(discs + "/" + key + "/", 0), 0u) << path;
      struct stat info {};
      ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
      EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
      if (path.ends_with("/AVSEQ01.DAT.mpg")) EXPECT_EQ(static_cast<uintmax_t>(info.st_size), firstSize);
      EXPECT_FALSE(std::filesystem::exists(path + ".part")) << path;
    }
    EXPECT_EQ(FileText(victim), kVictimText);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(victimFolder)) {
      EXPECT_EQ(entry.path().string(), victim);
      ++entries;
    }
    EXPECT_EQ(entries, 1u);
  }
}

// A disc's directory record may name a track with any bytes: a name that climbs out of the
// folder is cut to its last component, and nothing is written outside the disc's folder.
TEST(DiscFiles, ATrackNamedOutsideTheFolderIsCopiedInsideIt) {
  ScratchRuntime runtime;
  const std::string discs = CORVEXA_SAMPLE_DISCS;
  const std::string image = runtime.scratch + "/climb.bin";
  std::string bytes = FileText(discs + "/vcd.bin");
  // Same length, so the directory record keeps its shape.
  const size_t at = bytes.find("AVSEQ01.DAT;1");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 13, "../../Z.DAT;1");
  std::ofstream(image, std::ios::binary) << bytes;
  std::string cue = FileText(discs + "/vcd.cue");
  const size_t name = cue.find("vcd.bin");
  ASSERT_NE(name, std::string::npos);
  cue.replace(name, 7, "climb.bin");
  std::ofstream(runtime.scratch + "/climb.cue") << cue;
  std::vector<CString> files;
  CollectVcdFiles(CString((runtime.scratch + "/climb.cue").c_str()), files);
  ASSERT_EQ(files.size(), 2u);
  const std::filesystem::path first = files[0].ToUtf8();
  EXPECT_EQ(first.filename(), "Z.DAT.mpg");
  EXPECT_EQ(first.parent_path().parent_path(), std::filesystem::path(runtime.run + "/corvexa-discs"));
  EXPECT_EQ(ProbeCodec(first.string()), "mpeg1video");
  // Only the two copies in the disc's folder, and the test's own files beside the runtime folder.
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime.scratch)) {
    if (entry.is_regular_file()) written.push_back(entry.path().string());
  }
  std::vector<std::string> expected{files[1].ToUtf8(), first.string(), runtime.scratch + "/climb.bin",
                                    runtime.scratch + "/climb.cue"};
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
}

TEST(DiscFiles, DeviceButtonsNumberTheCurrentWindowFirst) {
  struct Case {
    int windows, current;
    std::vector<std::pair<int, int>> numbers;
  };
  const Case cases[] = {
      {3, 1, {{1, 1}, {0, 2}, {2, 3}}},
      {3, 0, {{0, 1}, {1, 2}, {2, 3}}},
      {4, 3, {{3, 1}, {0, 2}, {1, 3}, {2, 4}}},
      {1, 0, {{0, 1}}},
      {0, 0, {}},
      {2, 2, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DvdDeviceButtonNumbers(c.windows, c.current), c.numbers) << c.windows << " " << c.current;
  }
}

// Two optical drives (the folders "drive_d" and "drive_e") and a fixed disk in the mount table.
class DiscPageTest : public VideoPageTest {
 protected:
  void SetUp() override {
    VideoPageTest::SetUp();
    tree_.Folder("drive_d");
    tree_.Folder("drive_e");
    const std::string table = tree_.Native("mounts");
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                         << "/dev/corvexa-test-sr0 " << tree_.Native("drive_d") << " iso9660 ro 0 0\n"
                         << "/dev/corvexa-test-sr1 " << tree_.Native("drive_e") << " iso9660 ro 0 0\n";
    setenv("CORVEXA_MOUNT_TABLE", table.c_str(), 1);
    InstallBlockDeviceSource(BlockDeviceSource{
        [](const std::string& node) {
          BlockDeviceInfo info;
          info.optical = node.rfind("/dev/corvexa-test-sr", 0) == 0;
          info.removable = info.optical;
          return info;
        },
        [] { return std::vector<std::string>{"/dev/corvexa-test-sr0", "/dev/corvexa-test-sr1"}; }});
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  }
  void TearDown() override {
    VideoPageTest::TearDown();
    InstallBlockDeviceSource({});
    unsetenv("CORVEXA_MOUNT_TABLE");
  }
  bool Enabled(int id) {
    CWnd* control = Main()->GetDlgItem(id);
    return control != nullptr && control->IsWindowEnabled();
  }
  static std::vector<std::string> Items(CBitmapComboBox* combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString text;
      combo->GetLBText(i, text);
      texts.push_back(text.ToUtf8());
    }
    return texts;
  }
  CDvdMainPage* OpenDisc() {
    EXPECT_TRUE(linker_->ActivatePage(kDvdMainPage, nullptr));
    return dynamic_cast<CDvdMainPage*>(linker_->GetActivePage());
  }
  static void Choose(CDvdMainPage* page, int index) {
    page->GetCombo()->SetCurSel(index);
    page->OnSourceSelected();
  }
  // Pumps the main window until the page has read the disc it was given: a DVD's program run, a
  // Video CD's tracks copied (a disc that loops in the reader takes its whole 8 s deadline; the
  // bound only keeps a fault from hanging the run).
  static bool UntilRead(CDvdMainPage* page) {
    return Eventually(
        [&] {
          PumpPages();
          return !page->Opening();
        },
        60000);
  }
  // Whether the page's own words change the picture below the title band (where the clock is
  // not): they are drawn, then taken away.
  bool WordsShown(CDvdMainPage* page) {
    Paint();
    const Screen withWords = Shot();
    page->ShowOwnTexts(FALSE);
    Paint();
    const Screen without = Shot();
    page->ShowOwnTexts(TRUE);
    Paint();
    if (withWords.pixels.size() != without.pixels.size()) return false;
    size_t changed = 0;
    for (size_t i = without.pixels.size() / 3; i < without.pixels.size(); ++i) {
      changed += (withWords.pixels[i] & 0xFFFFFFu) != (without.pixels[i] & 0xFFFFFFu);
    }
    return changed > 300u;
  }
  // The sample DVD's VIDEO_TS copied into a drive or folder.
  void CopySampleDvd(const std::string& folder) {
    const std::filesystem::path from = std::filesystem::path(CORVEXA_SAMPLE_DISCS) / "dvd_folder" / "VIDEO_TS";
    const std::filesystem::path to = std::filesystem::path(tree_.Native(folder)) / "VIDEO_TS";
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  }
};

TEST_F(DiscPageTest, DrivesPlayAsVideoCdThenSuperVideoCdThenDvdAndAFailedStartShowsNoDisc) {
  tree_.File("drive_d/MPEGAV/AVSEQ02.DAT");
  tree_.File("drive_d/MPEGAV/AVSEQ01.DAT");
  tree_.File("drive_d/MPEG2/AVSEQ01.MPG");  // both folders: a Video CD
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetCombo(), nullptr);
  const std::vector<std::string> items = Items(page->GetCombo());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], tree_.Native("drive_d"));
  EXPECT_EQ(items[1], tree_.Native("drive_e"));
  EXPECT_EQ(page->GetCombo()->GetItemData(2), kDvdSourceBrowse);
  Choose(page, 0);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_EQ(video_->played.size(), 2u);
  EXPECT_EQ(video_->played[0], tree_.Native("drive_d/MPEGAV/AVSEQ01.DAT"));
  EXPECT_EQ(video_->played[1], tree_.Native("drive_d/MPEGAV/AVSEQ02.DAT"));
  EXPECT_FALSE(page->StartFailed());
  EXPECT_TRUE(Enabled(kDvdTitleMenuId));
  // An empty drive is read as a DVD, off the window's thread; no disc opens, so the main window
  // is not asked to play one and the start fails into the no-disc picture.
  Choose(page, 1);
  EXPECT_TRUE(page->Opening());
  ASSERT_TRUE(UntilRead(page));
  EXPECT_TRUE(video_->dvdPlayed.empty());
  EXPECT_TRUE(page->StartFailed());
  EXPECT_FALSE(Enabled(kDvdTitleMenuId));
  EXPECT_FALSE(Enabled(kDvdFullVideoId));
  Paint();
  SaveScreen("disc_page_no_disc.png");
  // The picture says in words that the disc cannot be played: the page's own text lies on it.
  EXPECT_TRUE(WordsShown(page));
  // A Super Video CD.
  tree_.File("drive_e/MPEG2/B.MPG");
  tree_.File("drive_e/MPEG2/A.MPG");
  Choose(page, 1);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_EQ(video_->played.size(), 4u);
  EXPECT_EQ(video_->played[2], tree_.Native("drive_e/MPEG2/A.MPG"));
  EXPECT_FALSE(page->StartFailed());
  EXPECT_TRUE(Enabled(kDvdFullVideoId));
}

// A Video CD image's tracks are copied out of the disc off the window's thread, under the frame's
// busy indicator: while the first track's copy is held, a key posted to the window is handled and
// the page says it reads the disc. A second choice made meanwhile plays; the first disc, copied at
// last, plays nothing, nor does the same disc chosen again and left before its copy came.
TEST_F(DiscPageTest, AVideoCdCopiesWhileTheWindowAnswersAndTheLastChoicePlays) {
  const ScratchRuntime runtime;  // no copies kept from before: the tracks are copied
  const std::string image = std::string(CORVEXA_SAMPLE_DISCS) + "/vcd.cue";
  std::ofstream(VirtualDriveCatalogue()) << "Sample Video CD=" << image << "\n";
  tree_.File("drive_e/MPEG2/A.MPG");
  // The first copy waits for the test. One made on the window's thread is noted and goes on (held,
  // it would hang the window for good).
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false, onWindowThread = false;
  };
  const auto gate = std::make_shared<Gate>();
  const std::thread::id windowThread = std::this_thread::get_id();
  SetTrackCopyHook([gate, windowThread](const std::string&) {
    std::unique_lock hold(gate->lock);
    if (std::this_thread::get_id() == windowThread) {
      gate->onWindowThread = true;
      return;
    }
    if (gate->held) return;
    gate->held = true;
    gate->changed.notify_all();
    gate->changed.wait(hold, [&] { return gate->released; });
  });
  const auto release = [gate] {
    SetTrackCopyHook({});
    std::lock_guard hold(gate->lock);
    gate->released = true;
    gate->changed.notify_all();
  };
  struct Forget {
    std::function<void()> release;
    ~Forget() {
      release();
      std::filesystem::remove(VirtualDriveCatalogue());
    }
  } forget{release};
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  const std::vector<std::string> items = Items(page->GetCombo());
  ASSERT_EQ(items.size(), 4u);
  ASSERT_EQ(items[2], "Sample Video CD (" + image + ")");
  const size_t loadings = video_->loading.size();
  Choose(page, 2);
  {
    std::lock_guard hold(gate->lock);
    EXPECT_FALSE(gate->onWindowThread) << "a track was copied on the window's thread";
  }
  ASSERT_TRUE(page->Opening());
  {
    std::unique_lock hold(gate->lock);
    gate->changed.wait(hold, [&] { return gate->held; });
  }
  ASSERT_EQ(video_->loading.size(), loadings + 1);
  EXPECT_TRUE(video_->loading.back()) << "the busy indicator shows while the tracks copy";
  // A key posted to the window while the copy is held opens the source list.
  CBitmapComboBox* combo = page->GetCombo();
  combo->SetFocus();
  combo->PostMessage(WM_KEYDOWN, VK_RETURN, 0);
  combo->PostMessage(WM_KEYUP, VK_RETURN, 0);
  EXPECT_TRUE(PumpUntil([&] { return combo->IsDroppedDown(); }));
  combo->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  combo->SendMessage(WM_KEYUP, VK_ESCAPE, 0);
  PumpPages();
  EXPECT_TRUE(page->Opening());
  EXPECT_EQ(page->ShownTextId(), skin::str::kReadingTheDisc);
  EXPECT_TRUE(WordsShown(page));
  EXPECT_TRUE(video_->played.empty());
  // The Super Video CD chosen while the first disc still copies plays, and the busy indicator goes.
  Choose(page, 1);
  ASSERT_TRUE(UntilRead(page));
  EXPECT_EQ(video_->played, std::vector<std::string>{tree_.Native("drive_e/MPEG2/A.MPG")});
  EXPECT_FALSE(page->StartFailed());
  EXPECT_FALSE(video_->loading.back());
  // Chosen again, the Video CD waits behind its first copy; the page is left meanwhile, and the
  // busy indicator goes with it.
  Choose(page, 2);
  ASSERT_TRUE(page->Opening());
  EXPECT_TRUE(video_->loading.back());
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  EXPECT_FALSE(video_->loading.back());
  // The copies end at last; neither answer plays, on the page or back on it.
  release();
  const std::string copies = runtime.run + "/corvexa-discs";
  EXPECT_TRUE(PumpUntil([&] {
    std::error_code ec;
    size_t done = 0;
    for (const auto& folder : std::filesystem::directory_iterator(copies, ec)) {
      for (const auto& file : std::filesystem::directory_iterator(folder.path(), ec)) {
        done += file.path().extension() == ".mpg";
      }
    }
    return done == 2;
  }));
  for (int i = 0; i < 20; ++i) PumpPages();
  page = OpenDisc();
  ASSERT_NE(page, nullptr);
  PumpPages();
  EXPECT_EQ(video_->played, std::vector<std::string>{tree_.Native("drive_e/MPEG2/A.MPG")});
  EXPECT_FALSE(page->Opening());
  // Each showing of the busy indicator was matched by its hiding.
  const auto shown = std::count(video_->loading.begin() + static_cast<long>(loadings), video_->loading.end(), true);
  EXPECT_EQ(shown * 2, static_cast<long>(video_->loading.size() - loadings));
}

// A disc whose menus jump to each other holds the reader for its whole deadline: meanwhile the
// page says it reads the disc and the window's thread goes on answering other threads' messages;
// then the disc cannot be played, in words, and the main window was never asked to play it.
TEST_F(DiscPageTest, ADiscThatLoopsIsReadWhileTheWindowAnswersAndEndsInWords) {
  const std::filesystem::path vob = std::filesystem::path(CORVEXA_SAMPLE_DISCS) / "dvd_folder" / "VIDEO_TS" / "VTS_01_1.VOB";
  ASSERT_TRUE(MakeLoopingDisc(tree_.Native("drive_d"), vob, tree_.Native("")));
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  Choose(page, 0);
  ASSERT_TRUE(page->Opening());
  // Another thread's message to the window is answered while the disc is still being read (the
  // reader's 8 s deadline is far off: the first pump answers it).
  std::atomic<bool> answered{false};
  const HWND window = Main()->m_hWnd;
  std::thread asker([&] {
    ::SendMessageW(window, WM_NULL, 0, 0);
    answered = true;
  });
  bool answeredWhileReading = false;
  EXPECT_TRUE(PumpUntil([&] {
    answeredWhileReading = answered && page->Opening();
    return answered.load();
  }));
  asker.join();
  EXPECT_FALSE(Enabled(kDvdTitleMenuId));
  EXPECT_TRUE(WordsShown(page));  // "Reading the disc" (or, once read, that it cannot be played)
  EXPECT_TRUE(answeredWhileReading);
  EXPECT_TRUE(video_->dvdPlayed.empty());
  ASSERT_TRUE(UntilRead(page));
  EXPECT_TRUE(video_->dvdPlayed.empty());
  EXPECT_TRUE(page->StartFailed());
  EXPECT_TRUE(WordsShown(page));  // "The disc cannot be played."
}

// A disc that opens is handed to the main window once read; the main window's refusal, or its
// reader failing while the disc plays (the video window's notice for the current device), ends in
// the no-disc picture. Another device's notice, or one while no disc plays, changes nothing.
TEST_F(DiscPageTest, AReadDiscPlaysAndAFailureWhilePlayingShowsTheNoDiscPicture) {
  CopySampleDvd("drive_d");
  frame_->AddVideoWindow(1);
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  Choose(page, 0);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_EQ(video_->dvdPlayed.size(), 1u);
  EXPECT_EQ(video_->dvdPlayed[0], tree_.Native("drive_d") + "/VIDEO_TS");
  EXPECT_FALSE(page->StartFailed());
  EXPECT_TRUE(Enabled(kDvdTitleMenuId));

  const WPARAM current = static_cast<WPARAM>(frame_->GetCurrentDeviceIndex() + 1);
  frame_->SetState(1);  // no disc plays: a late notice is not this disc's
  Main()->SendMessage(kDvdPlayFailedMessage, current, 0);
  EXPECT_FALSE(page->StartFailed());
  frame_->SetState(8);
  Main()->SendMessage(kDvdPlayFailedMessage, current + 1, 0);
  EXPECT_FALSE(page->StartFailed());
  Main()->SendMessage(kDvdPlayFailedMessage, current, 0);
  EXPECT_TRUE(page->StartFailed());
  EXPECT_FALSE(Enabled(kDvdTitleMenuId));
  EXPECT_TRUE(WordsShown(page));

  video_->dvdResult = 0;
  Choose(page, 0);
  ASSERT_TRUE(UntilRead(page));
  EXPECT_EQ(video_->dvdPlayed.size(), 2u);
  EXPECT_TRUE(page->StartFailed());
}

// The DVD readers a test starts, counted: while it lives the session finds a reader through
// $CORVEXA_APP_DIR that notes each start, then runs the real one. Each reader opens one disc.
class CountedReaders {
 public:
  explicit CountedReaders(const std::filesystem::path& folder) : log_(folder / "started") {
    std::filesystem::create_directories(folder);
    const std::filesystem::path reader = folder / "corvexa-dvdnav";
    std::ofstream(reader) << "#!/bin/sh\necho started >>'" << log_.string() << "'\nexec '" << SKIN_APP_FOLDER
                          << "/corvexa-dvdnav' \"$@\"\n";
    std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
    appFolder_ = std::make_unique<ScopedVariable>("CORVEXA_APP_DIR", folder.string());
  }
  int Started() const {
    std::ifstream in(log_);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

 private:
  std::filesystem::path log_;
  std::unique_ptr<ScopedVariable> appFolder_;
};

// A DVD start reads the disc once: the graph the main window makes for the disc (here its
// navigator alone, given the disc as the main window gives it) takes the disc as the page read it,
// and plays it from its menu.
TEST_F(DiscPageTest, ADiscStartReadsTheDiscOnce) {
  CopySampleDvd("drive_d");
  const CountedReaders readers(tree_.Native("readers"));
  ComPtr<IBaseFilter> navigator;
  video_->dvdStart = [&](const std::u16string& path) {
    navigator.Attach(CreateDvdNavigator());
    ComPtr<IDvdControl2> control;
    return navigator && navigator->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control)) == S_OK &&
                   control->SetDVDDirectory(path.c_str()) == S_OK
               ? 1
               : 0;
  };
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    Choose(page, 0);
    ASSERT_TRUE(UntilRead(page));
    ASSERT_EQ(video_->dvdPlayed.size(), static_cast<size_t>(start));
    EXPECT_FALSE(page->StartFailed());
    EXPECT_EQ(readers.Started(), start) << "one reading of the disc per start";
    ComPtr<IDvdInfo2> info;
    ASSERT_EQ(navigator->QueryInterface(IID_IDvdInfo2, reinterpret_cast<void**>(&info)), S_OK);
    DVD_DOMAIN domain{};
    ASSERT_EQ(info->GetCurrentDomain(&domain), S_OK);
    EXPECT_EQ(domain, DVD_DOMAIN_VideoTitleSetMenu);
  }
  video_->dvdStart = nullptr;
}

// The player's own catalogue of virtual drives, as a user or the acceptance walk writes it into the
// configuration folder: the sample DVD image is offered by its name after the optical drives, and
// choosing it reads and plays the image's disc.
TEST_F(DiscPageTest, AVirtualDriveIsOfferedByItsNameAndItsDiscPlays) {
  const std::string image = std::string(CORVEXA_SAMPLE_DISCS) + "/dvd.iso";
  std::ofstream(VirtualDriveCatalogue()) << "Sample DVD=" << image << "\n";
  struct Forget {
    ~Forget() { std::filesystem::remove(VirtualDriveCatalogue()); }
  } forget;
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetCombo(), nullptr);
  const std::vector<std::string> items = Items(page->GetCombo());
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], tree_.Native("drive_d")) << "a drive without a label is named by itself";
  EXPECT_EQ(items[2], "Sample DVD (" + image + ")");
  EXPECT_EQ(page->GetCombo()->GetItemData(2), kDvdSourceDrive);
  Choose(page, 2);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_EQ(video_->dvdPlayed.size(), 1u);
  EXPECT_EQ(video_->dvdPlayed[0], image + "/VIDEO_TS");
  EXPECT_FALSE(page->StartFailed());
  EXPECT_TRUE(Enabled(kDvdTitleMenuId));
}

// What ./run starts with: the sample discs' catalogue the build writes beside them (the disc maker
// given a catalogue), offered by the player and read while the configuration folder has none. The page offers the sample
// DVD and Video CD after the optical drives, and both play; a catalogue of the user's own, even
// an empty one, takes its place.
TEST_F(DiscPageTest, TheSampleCatalogueOffersTheSampleDvdAndVideoCdUntilTheUserHasOne) {
  const std::string discs = CORVEXA_SAMPLE_DISCS;
  const std::string catalogue = tree_.Native("samples/VirtualDrives.txt");
  const std::string make = std::string(CORVEXA_SOURCE_DIR) + "/tools/make_sample_discs '" + discs + "' '" + catalogue + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  OfferSampleDrives(catalogue);
  struct Forget {
    ~Forget() {
      OfferSampleDrives("");
      std::filesystem::remove(VirtualDriveCatalogue());
    }
  } forget;
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetCombo(), nullptr);
  const std::string dvd = std::filesystem::canonical(discs + "/dvd.iso").string();
  const std::string vcd = std::filesystem::canonical(discs + "/vcd.cue").string();
  std::vector<std::string> items = Items(page->GetCombo());
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[2], "Sample DVD (" + dvd + ")");
  EXPECT_EQ(items[3], "Sample Video CD (" + vcd + ")");
  Choose(page, 3);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_EQ(video_->played.size(), 2u) << "the Video CD's two tracks";
  EXPECT_FALSE(page->StartFailed());
  Choose(page, 2);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_EQ(video_->dvdPlayed.size(), 1u);
  EXPECT_EQ(video_->dvdPlayed[0], dvd + "/VIDEO_TS");
  EXPECT_FALSE(page->StartFailed());
  linker_->ActivatePreviousPage();
  std::ofstream(VirtualDriveCatalogue()) << "# none\n";
  page = OpenDisc();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Items(page->GetCombo()).size(), 3u) << "the user's empty catalogue gives no virtual drives";
}

// While no disc plays the picture's place says so in words, instead of keeping what the window
// showed: before anything is chosen, and after choosing a drive with nothing in it (an optical
// drive with no disc mounted, listed by its node, or an empty mount). A disc that is there but
// cannot be played says that instead; a disc playing has no words.
TEST_F(DiscPageTest, ThePageSaysNoDiscWhileNothingPlaysAndForAnEmptyDrive) {
  CString words;
  ASSERT_TRUE(holder_->LoadStrById(skin::str::kNoDisc, words));
  EXPECT_EQ(words.ToUtf8(), "No disc");
  tree_.File("drive_d/MPEGAV/AVSEQ01.DAT");
  frame_->AddVideoWindow(1);
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->PlaysNothing());
  EXPECT_EQ(page->ShownTextId(), skin::str::kNoDisc);
  EXPECT_TRUE(WordsShown(page));
  SaveScreen("disc_page_nothing_chosen.png");
  struct Case {
    const char* what;
    int item;
    const char* file;  // put on drive_e first, or null
    int words;
  };
  const Case cases[] = {
      {"an empty mount", 1, nullptr, skin::str::kNoDisc},
      {"a data disc", 1, "drive_e/docs/readme.txt", skin::str::kTheDiscCannotBePlayed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file != nullptr) tree_.File(c.file);
    Choose(page, c.item);
    ASSERT_TRUE(UntilRead(page));
    EXPECT_TRUE(page->StartFailed());
    EXPECT_EQ(page->ShownTextId(), c.words);
    EXPECT_TRUE(WordsShown(page));
  }
  // A Video CD plays: the window shows it, with no words over it.
  Choose(page, 0);
  ASSERT_TRUE(UntilRead(page));
  frame_->SetState(5);
  EXPECT_FALSE(page->StartFailed());
  EXPECT_EQ(page->ShownTextId(), 0);
  EXPECT_FALSE(WordsShown(page));
  EXPECT_TRUE(DriveHoldsNoDisc(CString(tree_.Native("drive_gone").c_str())));
  EXPECT_FALSE(DriveHoldsNoDisc(CString((std::string(CORVEXA_SAMPLE_DISCS) + "/dvd.iso").c_str())));
}

// The source box opened before anything is chosen lights its first entry, so OK at once chooses
// and plays it; once a choice is made the list opens on that choice.
TEST_F(DiscPageTest, TheOpenSourceListLightsTheFirstDriveUntilOneIsChosen) {
  tree_.File("drive_d/MPEGAV/AVSEQ01.DAT");
  tree_.File("drive_e/MPEG2/AVSEQ01.MPG");
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  CBitmapComboBox* combo = page->GetCombo();
  ASSERT_NE(combo, nullptr);
  auto press = [&](UINT key) {
    combo->SendMessage(WM_KEYDOWN, key, 0);
    combo->SendMessage(WM_KEYUP, key, 0);
    PumpPages();
  };
  combo->SetFocus();
  press(VK_RETURN);
  ASSERT_TRUE(combo->IsDroppedDown());
  ASSERT_NE(combo->List(), nullptr);
  EXPECT_EQ(combo->List()->GetCurSel(), 0);
  press(VK_RETURN);
  EXPECT_FALSE(combo->IsDroppedDown());
  EXPECT_EQ(page->GetSelectedIndex(), 0);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_EQ(video_->played.size(), 1u);
  EXPECT_EQ(video_->played[0], tree_.Native("drive_d/MPEGAV/AVSEQ01.DAT"));
  Choose(page, 1);
  press(VK_RETURN);
  ASSERT_TRUE(combo->IsDroppedDown());
  EXPECT_EQ(combo->List()->GetCurSel(), 1) << "the list opens on the choice";
  press(VK_ESCAPE);
}

// Opening the page gives the disc the current window: its picture in picture closes (a playback's
// own, or the current window when it is one), a preview or a recording stops; the page's places
// for the windows lose the one that went, and only when one went.
TEST_F(DiscPageTest, OpeningThePageClosesAPictureInPictureOrStopsAPreview) {
  struct Case {
    int state;
    int closed;  // what the main window reports
    const char* call;
    size_t places;  // of the two windows' places
  };
  static constexpr Case kCases[] = {
      {5, 1, "ClosePipOf 0", 1}, {5, 0, "ClosePipOf 0", 2}, {6, 1, "CloseCurrentPipWindow", 1},
      {2, 1, "StopCurrentState", 1}, {3, 1, "StopCurrentState", 1}, {8, 1, "", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    frame_->KeepVideoWindows(0);
    frame_->AddVideoWindow(c.state);
    frame_->AddVideoWindow(c.state);
    video_->pipClosed = c.closed;
    frame_->calls.clear();
    CDvdMainPage* page = OpenDisc();
    ASSERT_NE(page, nullptr);
    std::vector<std::string> expected;
    if (*c.call != 0) expected.push_back(c.call);
    EXPECT_EQ(frame_->calls, expected);
    EXPECT_EQ(page->GetMultiViewRectCount(), c.places);
    linker_->ActivatePreviousPage();
  }
}

// The numbered window buttons take their text colours from the layout's entry 3150 (a button of
// the page's own look), state by state, as the page's own buttons do from theirs.
TEST_F(DiscPageTest, TheWindowButtonsTakeTheColoursOfEntry3150InEveryState) {
  for (int i = 0; i < 3; ++i) frame_->AddVideoWindow(5);
  frame_->multiView = true;
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->DeviceButtonCaptions().size(), 3u);
  CWnd* windowButton = Main()->GetDlgItem(kDvdFirstDeviceButton + 1);
  CWnd* pageButton = Main()->GetDlgItem(kDvdFullVideoId);
  ASSERT_NE(windowButton, nullptr);
  ASSERT_NE(pageButton, nullptr);
  enum Look { kNormal, kFocused, kPressed, kDisabled };
  auto colour = [&](CWnd* button, Look look) {
    button->EnableWindow(look != kDisabled);
    if (look == kFocused || look == kPressed) button->SetFocus();
    else Main()->SetFocus();
    if (look == kPressed) button->SetCapture();
    CClientDC dc(Main());
    dc.SetTextColor(0x123456);
    page->OnCtlColor(&dc, button, WM_CTLCOLORBTN);
    const COLORREF got = dc.GetTextColor();
    if (look == kPressed) ReleaseCapture();
    button->EnableWindow(TRUE);
    return got;
  };
  std::vector<COLORREF> seen;
  for (Look look : {kNormal, kFocused, kPressed, kDisabled}) {
    SCOPED_TRACE(look);
    const COLORREF expected = colour(pageButton, look);
    EXPECT_NE(expected, 0x123456u);
    EXPECT_EQ(colour(windowButton, look), expected);
    seen.push_back(expected);
  }
  // The states differ, so each one above was told apart.
  EXPECT_NE(seen[kNormal], seen[kFocused]);
  EXPECT_NE(seen[kNormal], seen[kDisabled]);
}

TEST_F(DiscPageTest, TheBrowserPlaysOnlyInADvdFolderAndItsFolderReplacesTheLastOne) {
  // Discs that open: the page reads a folder's disc before the main window is asked to play it.
  CopySampleDvd("movies/first");
  CopySampleDvd("movies/second");
  tree_.File("movies/vobs/VTS_01_1.VOB");
  tree_.File("movies/hidden/.VTS_01_0.IFO");
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  const int before = page->GetSelectedIndex();
  Choose(page, 2);  // the browse entry
  auto* browser = dynamic_cast<CDvdFsPathPage*>(linker_->GetActivePage());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->ShowingDrives());  // the first time: the drive list
  EXPECT_FALSE(browser->IsPlayEnabled());
  struct Case {
    const char* folder;
    bool play;
  };
  static constexpr Case kCases[] = {{"movies/first/VIDEO_TS", true}, {"movies/vobs", false},
                                    {"movies/hidden", false},        {"movies", false},
                                    {"movies/second/VIDEO_TS", true}};
  for (const Case& c : kCases) {
    browser->ShowFolder(tree_.Path(c.folder));
    EXPECT_EQ(browser->IsPlayEnabled(), c.play) << c.folder;
  }
  browser->ShowFolder(tree_.Path("movies/first/VIDEO_TS"));
  browser->OnCtrl(kDvdPlayFolderId);
  page = dynamic_cast<CDvdMainPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(UntilRead(page));
  ASSERT_FALSE(video_->dvdPlayed.empty());
  EXPECT_EQ(video_->dvdPlayed.back(), FindIfoFile(tree_.Path("movies/first/VIDEO_TS")).ToUtf8());
  EXPECT_NE(page->GetSelectedIndex(), before);
  EXPECT_EQ(Items(page->GetCombo()).size(), 4u);  // two drives, the folder, browse
  // A second folder takes the first one's place.
  page->SelectFolder(tree_.Path("movies/second/VIDEO_TS"));
  const std::vector<std::string> items = Items(page->GetCombo());
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2], tree_.Native("movies/second/VIDEO_TS"));
  EXPECT_EQ(page->GetSelectedIndex(), 2);
  ASSERT_TRUE(UntilRead(page));
  EXPECT_EQ(video_->dvdPlayed.size(), 2u);
  EXPECT_EQ(video_->dvdPlayed.back(), FindIfoFile(tree_.Path("movies/second/VIDEO_TS")).ToUtf8());
  EXPECT_EQ(page->GetRememberedFolder(), tree_.Path("movies/second/VIDEO_TS"));
}

// A long folder shows in the source box as it fits: its last folder whole, the middle shortened,
// never cut at the box's right edge.
TEST_F(DiscPageTest, ALongFolderShowsInTheSourceBoxWithItsLastFolderWhole) {
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  const CString folder = tree_.Path(
      "a very long collection of films/from the summer holidays by the sea/the second disc of the set/VIDEO_TS");
  page->SelectFolder(folder);
  CBitmapComboBox* combo = page->GetCombo();
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(Items(combo)[static_cast<size_t>(page->GetSelectedIndex())], folder.ToUtf8());
  // What the box draws: the selected item with its own format, font and text rectangle.
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CFont* old = dc.SelectObject(combo->GetFont());
  const RECT area = combo->TextRect();
  std::u16string shown(folder.GetString());
  shown.resize(shown.size() + 4, u'\0');
  RECT r = area;
  ::DrawTextW(dc.GetSafeHdc(), shown.data(), folder.GetLength(), &r, combo->textFormat | DT_MODIFYSTRING);
  shown = std::u16string(shown.c_str());
  RECT needed{0, 0, 0, 0};
  dc.DrawText(shown.c_str(), static_cast<int>(shown.size()), &needed, DT_SINGLELINE | DT_CALCRECT);
  dc.SelectObject(old);
  const std::string text = CString(shown.c_str()).ToUtf8();
  EXPECT_LE(needed.right - needed.left, area.right - area.left) << text;
  EXPECT_NE(text.find("..."), std::string::npos) << text;
  EXPECT_TRUE(text.size() > 9 && text.compare(text.size() - 9, 9, "/VIDEO_TS") == 0) << text;
  EXPECT_EQ(text.compare(0, 8, folder.ToUtf8().substr(0, 8)), 0) << text << ": the start of the path leads";
}

// The browser serves the remote alone: an arrow on its buttons takes the focus into the folder
// list, and an arrow the list passes on takes it out to Play (without this the keys went nowhere).
TEST_F(DiscPageTest, TheBrowsersArrowsEnterTheListAndLeaveItForPlay) {
  tree_.File("movies/first/VIDEO_TS/VTS_01_0.IFO");
  CDvdMainPage* page = OpenDisc();
  ASSERT_NE(page, nullptr);
  Choose(page, 2);  // the browse entry
  auto* browser = dynamic_cast<CDvdFsPathPage*>(linker_->GetActivePage());
  ASSERT_NE(browser, nullptr);
  browser->ShowFolder(tree_.Path("movies/first/VIDEO_TS"));
  CWnd* drives = Main()->GetDlgItem(kDvdDrivesId);
  ASSERT_NE(drives, nullptr);
  struct Step {
    UINT key;
    const char* focus;  // "list", or the control id
    int expectedId;
  };
  static constexpr Step kSteps[] = {{VK_RIGHT, "list", 0}, {VK_LEFT, "Play", kDvdPlayFolderId},
                                    {VK_LEFT, "list", 0},  {VK_RIGHT, "Play", kDvdPlayFolderId}};
  drives->SetFocus();
  for (const Step& step : kSteps) {
    browser->OnKeyDown(step.key, 1, 0);
    CWnd* focus = CWnd::GetFocus();
    ASSERT_NE(focus, nullptr) << step.focus;
    if (step.expectedId == 0) {
      EXPECT_EQ(focus->m_hWnd, browser->GetList()->m_hWnd) << step.focus;
      EXPECT_GE(browser->GetList()->GetCurSel(), 0) << "a row is selected";
    } else {
      EXPECT_EQ(focus->GetDlgCtrlID(), step.expectedId) << step.focus;
    }
  }
}

TEST_F(DiscPageTest, TheDvdDriveSettingKeepsTheStoredDriveOrTakesTheFirst) {
  // Without "DvdPath" the first drive is chosen.
  ASSERT_TRUE(linker_->ActivatePage(82, nullptr));
  auto* page = dynamic_cast<CSettingDvdPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetCombo(), nullptr);
  EXPECT_EQ(page->GetCombo()->GetCurSel(), 0);
  EXPECT_EQ(page->GetChosenPath().ToUtf8(), tree_.Native("drive_d"));
  linker_->ActivatePreviousPage();
  // A stored second drive is selected; default and save store the first.
  ASSERT_EQ(store_->SetDvdPath(tree_.Path("drive_e")), 0);
  ASSERT_TRUE(linker_->ActivatePage(82, nullptr));
  page = dynamic_cast<CSettingDvdPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetCombo()->GetCurSel(), 1);
  page->OnCtrl(kDvdDefaultId);
  EXPECT_EQ(page->GetCombo()->GetCurSel(), 0);
  page->OnCtrl(kDvdSaveId);
  CString stored;
  ASSERT_EQ(store_->GetDvdPath(stored), 0);
  EXPECT_EQ(stored.ToUtf8(), tree_.Native("drive_d"));
  // A stored drive that is gone: nothing selected, and saving writes nothing.
  ASSERT_EQ(store_->SetDvdPath(u"/media/gone"), 0);
  ASSERT_TRUE(linker_->ActivatePage(82, nullptr));
  page = dynamic_cast<CSettingDvdPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetCombo()->GetCurSel(), -1);
  page->OnCtrl(kDvdSaveId);
  ASSERT_EQ(store_->GetDvdPath(stored), 0);
  EXPECT_EQ(stored.ToUtf8(), "/media/gone");
}

TEST_F(DiscPageTest, WithoutDrivesTheDvdSettingCanOnlyGoBack) {
  InstallBlockDeviceSource(BlockDeviceSource{[](const std::string&) { return BlockDeviceInfo{}; },
                                             [] { return std::vector<std::string>{}; }});
  const std::string table = tree_.Native("mounts");
  std::ofstream(table, std::ios::trunc) << "/dev/sda1 / ext4 rw 0 0\n";
  ASSERT_TRUE(linker_->ActivatePage(82, nullptr));
  for (int id : {kDvdDefaultId, kDvdSaveId, kDvdDriveComboId}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(kDvdBackId));
  linker_->GetActivePage()->OnCtrl(kDvdBackId);
  EXPECT_EQ(linker_->GetActivePage()->GetPageId(), 1);
}

TEST_F(DiscPageTest, TheVideoBrowsersDriveRowsCarryTheirLabels) {
  InstallBlockDeviceSource(BlockDeviceSource{
      [](const std::string& node) {
        BlockDeviceInfo info;
        info.optical = node.rfind("/dev/corvexa-test-sr", 0) == 0;
        info.removable = info.optical;
        if (node == "/dev/corvexa-test-sr0") info.label = "HOLIDAYS";
        return info;
      },
      [] { return std::vector<std::string>{"/dev/corvexa-test-sr0", "/dev/corvexa-test-sr1"}; }});
  ASSERT_TRUE(linker_->ActivatePage(21, nullptr));
  linker_->GetActivePage()->OnCtrl(kVideoBrowserId);
  auto* browser = dynamic_cast<CVideoFsPathPage*>(linker_->GetActivePage());
  ASSERT_NE(browser, nullptr);
  browser->ShowDrives();
  CIconList* list = browser->GetList();
  std::vector<std::string> rows;
  for (int row = 0; row < list->GetItemCount(); ++row) rows.push_back(list->GetItemText(row, 0).ToUtf8());
  EXPECT_EQ(rows, (std::vector<std::string>{"/", "HOLIDAYS (" + tree_.Native("drive_d") + ")", tree_.Native("drive_e")}));
  // The second column is the drive alone; optical drives show the CD-ROM images.
  EXPECT_EQ(list->GetItemText(1, 1).ToUtf8(), tree_.Native("drive_d"));
  EXPECT_EQ(State(list, 1), 12);
  EXPECT_EQ(State(list, 2), 12);
  EXPECT_TRUE(browser->ShowingDrives());
}

}  // namespace

}  // namespace disc_pages_test
