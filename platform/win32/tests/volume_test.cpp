/*
 * Tests drive lists, drive types, volume details and virtual drives against a made-up mount table.
 * Before each test the fixture builds a temporary folder, writes the table there, points the two
 * environment variables at its own paths and installs a source of block device facts; afterwards
 * it undoes this. Expected paths are therefore built from root_. The disk size is different: it is
 * compared with what statvfs reports for the real file system under that folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/file.h"
#include "platform/win32/utf.h"
#include "platform/win32/volume.h"

namespace {

// A mount table and a device tree of our own: a disk, a USB stick, a mounted DVD, an empty
// optical drive, and the pseudo and network file systems that are no drives.
class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-volume-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path can be stored in root_ only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/usb stick/Videos");
    std::filesystem::create_directories(root_ + "/dvd");
    table_ = root_ + "/mounts";
    // The temporary stream closes at the end of the statement, so the table is complete on disk
    // before anything reads it. The root line appears twice, yet the drive must be listed once.
    std::ofstream(table_) << "/dev/sda2 / ext4 rw 0 0\n"
                          << "proc /proc proc rw 0 0\n"
                          << "tmpfs /run tmpfs rw 0 0\n"
                          << "/dev/sdb1 " << Escaped(root_ + "/usb stick") << " vfat rw 0 0\n"
                          << "server:/share /net nfs rw 0 0\n"
                          << "/dev/sr0 " << root_ << "/dvd iso9660 ro 0 0\n"
                          << "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                          << "/dev/sda2 / ext4 rw 0 0\n";
    setenv("CORVEXA_MOUNT_TABLE", table_.c_str(), 1);
    // The configuration folder (and its virtual-drive catalogue) is the test's own.
    const char* home = std::getenv("CORVEXA_HOME");
    // Copied before setenv below, which may invalidate the pointer that getenv returned.
    savedHome_ = home != nullptr ? home : "";
    // Tells an unset variable from one set to an empty string, so TearDown can restore either
    // state exactly.
    hadHome_ = home != nullptr;
    setenv("CORVEXA_HOME", root_.c_str(), 1);
    InstallBlockDeviceSource(BlockDeviceSource{
        [](const std::string& node) {
          // Stands in for the hardware: the tests expect {true, false} to be a removable drive,
          // {true, true} an optical one, and the text to be the label.
          static const std::map<std::string, BlockDeviceInfo> kDevices = {
              {"/dev/sda2", {false, false, "system"}},
              {"/dev/sdb1", {true, false, "STICK"}},
              {"/dev/sr0", {true, true, "HOLIDAY"}},
              {"/dev/sr1", {true, true, ""}},
          };
          auto it = kDevices.find(node);
          // A node that is not in the table gets default facts instead of an error.
          return it == kDevices.end() ? BlockDeviceInfo{} : it->second;
        },
        [] { return std::vector<std::string>{"/dev/sr0", "/dev/sr1"}; }});
  }
  void TearDown() override {
    InstallBlockDeviceSource({});
    unsetenv("CORVEXA_MOUNT_TABLE");
    if (hadHome_) setenv("CORVEXA_HOME", savedHome_.c_str(), 1);
    else unsetenv("CORVEXA_HOME");
    std::filesystem::remove_all(root_);
  }
  // Fields in a mount table are separated by spaces, so a space inside a path is written as the
  // octal escape \040: "usb stick" becomes "usb\040stick". The tests expect the plain name back.
  static std::string Escaped(const std::string& path) {
    std::string out;
    for (char c : path) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
  }

  std::string root_;
  std::string table_;
  std::string savedHome_;
  bool hadHome_ = false;
};

TEST_F(VolumeTest, DrivesAreLocalMountsThenUnmountedOpticalDrives) {
  const std::vector<Drive> drives = ListDrives();
  // Must stop the test on a mismatch, because the loop below indexes expected[] by the size of
  // drives. /dev/sr0 is mounted and so appears under its folder; only /dev/sr1 appears under its
  // node name.
  ASSERT_EQ(drives.size(), 4u);
  struct Expected {
    std::string name;
    UINT type;
    const char* label;
  };
  const Expected expected[] = {{"/", DRIVE_FIXED, "system"},
                               {root_ + "/usb stick", DRIVE_REMOVABLE, "STICK"},
                               {root_ + "/dvd", DRIVE_CDROM, "HOLIDAY"},
                               {"/dev/sr1", DRIVE_CDROM, ""}};
  for (size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(drives[i].name, expected[i].name);
    EXPECT_EQ(drives[i].type, expected[i].type);
    EXPECT_EQ(drives[i].label, expected[i].label);
  }
  // One bit for each drive: four drives set the lowest four bits.
  EXPECT_EQ(GetLogicalDrives(), 0xFu);
}

TEST_F(VolumeTest, VirtualDrivesFollowTheRealOnesByTheirPathsLabelledWithTheirNames) {
  std::filesystem::create_directories(root_ + "/discs/dvd_folder");
  std::ofstream(root_ + "/discs/dvd.iso") << "image";
  std::ofstream(root_ + "/discs/vcd.cue") << "sheet";
  // Relative paths start at root_, the configuration folder. Three entries survive. The missing
  // image, the second entry for the same image, the line without a separator and the one with an
  // empty name are dropped. Spaces around the equals sign, a carriage return and a trailing slash
  // are removed.
  std::ofstream(root_ + "/VirtualDrives.txt") << "# the test's drives\n"
                                                << "Movie = discs/dvd.iso\r\n"
                                                << "\n"
                                                << "Folder=" << root_ << "/discs/dvd_folder/\n"
                                                << "Gone=discs/missing.iso\n"
                                                << "Again=discs/dvd.iso\n"
                                                << "no separator here\n"
                                                << "=discs/vcd.cue\n"
                                                << "Video CD=discs/vcd.cue\n";
  const std::vector<Drive> drives = ListDrives();
  ASSERT_EQ(drives.size(), 7u);
  struct Expected {
    std::string name;
    const char* label;
  };
  const Expected expected[] = {{root_ + "/discs/dvd.iso", "Movie"},
                               {root_ + "/discs/dvd_folder", "Folder"},
                               {root_ + "/discs/vcd.cue", "Video CD"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    // The four real drives take indexes 0 to 3, so the virtual ones start at 4.
    EXPECT_EQ(drives[4 + i].name, expected[i].name);
    EXPECT_EQ(drives[4 + i].type, DRIVE_CDROM);
    EXPECT_EQ(drives[4 + i].label, expected[i].label);
    EXPECT_EQ(GetDriveTypeW(Utf8ToUtf16(expected[i].name).c_str()), DRIVE_CDROM);
  }
}

// A catalogue put where no regular file of ours should be: a FIFO is not waited on (a writer
// stands ready, so a reader that opens it gets a drive instead of hanging), and a file past the
// bound is not taken in part.
TEST_F(VolumeTest, VirtualDrivesFromAFifoOrAHugeCatalogueAreNone) {
  const std::string catalogue = root_ + "/VirtualDrives.txt";
  ASSERT_EQ(mkfifo(catalogue.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so this has to run on a thread of
  // its own.
  std::thread writer([&] {
    const int fd = open(catalogue.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string line = "Planted=" + root_ + "\n";
    EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
  });
  const std::vector<VirtualDrive> fromFifo = ReadVirtualDrives();
  // Lets the writer go when the reader above never opened the FIFO.
  const int release = open(catalogue.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  // Closed only after the join, so that a reader exists while the thread writes; a write to a FIFO
  // without readers fails.
  if (release >= 0) close(release);
  EXPECT_TRUE(fromFifo.empty());

  std::filesystem::remove(catalogue);
  {
    // The inner scope closes the stream, so that everything is flushed before the catalogue is
    // read.
    std::ofstream huge(catalogue);
    huge << "Real=" << root_ << "\n";
    const std::string comment = "# " + std::string(1000, 'x') + "\n";
    // 1100 lines of 1003 bytes make about 1.1 million bytes. The valid entry comes first, so an
    // empty result shows that the file was refused as a whole and not cut at the bound.
    for (int i = 0; i < 1100; ++i) huge << comment;
  }
  EXPECT_TRUE(ReadVirtualDrives().empty());
  // Keeps exactly the first line: five bytes for "Real=", the path and the newline. The same entry
  // is then accepted, so the size was what ruled it out.
  std::filesystem::resize_file(catalogue, root_.size() + 6);
  const std::vector<VirtualDrive> small = ReadVirtualDrives();
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].name, "Real");
}

TEST_F(VolumeTest, DriveTypeByNameWithOrWithoutTrailingSeparator) {
  struct Case {
    std::string path;
    UINT type;
  };
  const Case cases[] = {
      {"/", DRIVE_FIXED},
      {root_ + "/usb stick", DRIVE_REMOVABLE},
      {root_ + "/usb stick/", DRIVE_REMOVABLE},
      {root_ + "/dvd", DRIVE_CDROM},
      {"/dev/sr1", DRIVE_CDROM},
      {root_ + "/usb stick/Videos", DRIVE_NO_ROOT_DIR},  // a folder, not a drive
      {"/proc", DRIVE_NO_ROOT_DIR},                       // pseudo file system
      {"/net", DRIVE_NO_ROOT_DIR},                        // network file system
      {"", DRIVE_NO_ROOT_DIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A path counts as a drive just when it names the mount point or device itself; a folder
    // inside a drive does not.
    EXPECT_EQ(GetDriveTypeW(Utf8ToUtf16(c.path).c_str()), c.type);
  }
}

TEST_F(VolumeTest, LocalMountPointsInTableOrderEachOnce) {
  EXPECT_EQ(LocalMountPoints(), (std::vector<std::string>{"/", root_ + "/usb stick", root_ + "/dvd"}));
}

TEST_F(VolumeTest, FileSystemNameAndFreeSpaceComeFromTheVolumeOfThePath) {
  WCHAR fsName[32];
  WCHAR label[64];
  ASSERT_TRUE(GetVolumeInformationW(Utf8ToUtf16(root_ + "/usb stick/Videos").c_str(), label, 64, nullptr, nullptr,
                                    nullptr, fsName, 32));
  // The table says vfat, and the caller gets the Windows name for it.
  EXPECT_EQ(std::u16string(fsName), u"FAT32");
  // The label is the last part of the mount folder, not the "STICK" that the device source reports
  // and ListDrives uses.
  EXPECT_EQ(std::u16string(label), u"usb stick");
  // A null label buffer of size 0 skips the label. The iso9660 mount is expected to be reported as
  // NTFS.
  ASSERT_TRUE(GetVolumeInformationW(Utf8ToUtf16(root_ + "/dvd").c_str(), nullptr, 0, nullptr, nullptr, nullptr, fsName,
                                    32));
  EXPECT_EQ(std::u16string(fsName), u"NTFS");

  struct statvfs vfs{};
  ASSERT_EQ(statvfs(root_.c_str(), &vfs), 0);
  // f_blocks counts in units of f_frsize; f_bsize serves when that field is zero.
  const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  ULARGE_INTEGER total{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(Utf8ToUtf16(root_).c_str(), nullptr, &total, nullptr));
  // The total is compared because it stays put, while free space can change between the two calls.
  EXPECT_EQ(total.QuadPart, vfs.f_blocks * unit);
  EXPECT_FALSE(GetDiskFreeSpaceExW(Utf8ToUtf16(root_ + "/missing").c_str(), nullptr, &total, nullptr));
}

TEST_F(VolumeTest, FindVolumeTakesTheLongestMountAbove) {
  MountEntry entry;
  // Both "/" and the stick's folder lie above this path, and the longer one wins.
  ASSERT_TRUE(FindVolume(root_ + "/usb stick/Videos", &entry));
  EXPECT_EQ(entry.device, "/dev/sdb1");
  // root_ is not a mount point itself, and the mounts below it do not count, so "/" is what
  // remains.
  ASSERT_TRUE(FindVolume(root_, &entry));
  EXPECT_EQ(entry.mountPoint, "/");
}

}  // namespace
