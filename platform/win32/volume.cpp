/*
 * Presents Linux mounts, optical drives and a catalogue of virtual drives as one Win32-style drive
 * list. ListDrives joins the three in that order, asking a replaceable BlockDeviceSource what a
 * device is; GetLogicalDrives and GetDriveTypeW build on that list, which is put together anew on
 * each call. FindVolume and OpticalMountSource go straight to the mount table. One lock guards the
 * installed source and the offered sample catalogue, and it is held only to copy or replace them,
 * not during file reads or callbacks.
 */
#include "platform/win32/volume.h"

#include <dlfcn.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/win32/debug.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"

namespace {

std::mutex g_sourceLock;

// Far more than any list of drives a person keeps.
constexpr size_t kMaxVirtualDriveCatalogueBytes = size_t{1} << 20;
BlockDeviceSource g_source;

// Octal escapes of the mount table ("\040" for a space).
std::string Unescape(const std::string& field) {
  // One pass over the field, so a decoded backslash is not read again: \134040 yields the four
  // characters \040, not a space. A backslash without three octal digits after it is kept as it
  // is.
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string octal = field.substr(i + 1, 3);
      if (octal.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(octal.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The kernel's view: /sys/class/block/<name>/removable, optical drives are the SCSI CD-ROMs
// (sr*), labels are udev's by-label links.
BlockDeviceInfo SysfsDescribe(const std::string& devnode) {
  BlockDeviceInfo info;
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(devnode, ec);
  const std::string name = ec ? std::filesystem::path(devnode).filename().string() : real.filename().string();
  info.optical = name.rfind("sr", 0) == 0;
  // A partition's own folder has no "removable"; its disk has.
  const std::string partitionDisk = "/sys/class/block/" + name + "/..";
  std::string removable = ReadLine("/sys/class/block/" + name + "/removable");
  // The kernel follows the class link before applying the two dots, so for sda1 this reads the
  // folder of sda. ReadLine gives an empty string for a missing file, which is what leads here.
  if (removable.empty()) removable = ReadLine(partitionDisk + "/removable");
  info.removable = removable == "1";
  for (const auto& link : std::filesystem::directory_iterator("/dev/disk/by-label", ec)) {
    std::error_code ec2;
    // When both paths fail to resolve they compare equal as empty paths; the ec2 test keeps such a
    // dangling link from lending its label.
    if (std::filesystem::canonical(link.path(), ec2) == real && !ec2) {
      info.label = link.path().filename().string();
      break;
    }
  }
  return info;
}

std::vector<std::string> SysfsOpticalDrives() {
  std::vector<std::string> nodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sr", 0) == 0) nodes.push_back("/dev/" + name);
  }
  // Directory order is not defined; sorting keeps the drives' places in the list, and so their
  // bits in GetLogicalDrives, from depending on it.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

BlockDeviceSource CurrentSource() {
  std::lock_guard lock(g_sourceLock);
  // Works on a copy, so callers run the callbacks without the lock, and fills each unset callback
  // on its own: a source may replace just one of the two.
  BlockDeviceSource source = g_source;
  if (!source.describe) source.describe = SysfsDescribe;
  if (!source.opticalDrives) source.opticalDrives = SysfsOpticalDrives;
  return source;
}

std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

void InstallBlockDeviceSource(BlockDeviceSource source) {
  std::lock_guard lock(g_sourceLock);
  g_source = std::move(source);
}

std::vector<MountEntry> ReadMountTable() {
  const char* injected = std::getenv("CORVEXA_MOUNT_TABLE");
  std::ifstream table(injected != nullptr && *injected != 0 ? injected : "/proc/self/mounts");
  std::vector<MountEntry> rows;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    MountEntry entry;
    // Fields are split while still escaped, since a decoded space in a mount point would break it
    // in two.
    if (!(fields >> entry.device >> entry.mountPoint >> entry.fsType)) continue;
    entry.device = Unescape(entry.device);
    entry.mountPoint = Unescape(entry.mountPoint);
    if (entry.mountPoint.empty() || entry.mountPoint[0] != '/') continue;
    rows.push_back(std::move(entry));
  }
  return rows;
}

bool IsLocalMount(const MountEntry& entry) {
  // File systems a device of this machine backs; a read-only image (squashfs) holds nothing
  // a user keeps. The root counts whatever backs it (an overlay in a container).
  static const std::set<std::string> kLocalWithoutDevice = {"overlay", "zfs", "btrfs"};
  // The order of the tests matters: a squashfs root still counts, while /dev/loop0 with squashfs
  // elsewhere does not. Sources outside /dev, such as tank/home on zfs, are judged by file system
  // type alone.
  if (entry.mountPoint == "/") return true;
  if (entry.device.rfind("/dev/", 0) == 0) return entry.fsType != "squashfs" && entry.fsType != "devtmpfs";
  return kLocalWithoutDevice.count(entry.fsType) != 0;
}

std::vector<std::string> LocalMountPoints() {
  std::vector<std::string> roots;
  for (const MountEntry& entry : ReadMountTable()) {
    if (!IsLocalMount(entry)) continue;
    if (std::find(roots.begin(), roots.end(), entry.mountPoint) == roots.end()) roots.push_back(entry.mountPoint);
  }
  return roots;
}

bool FindVolume(const std::string& path, MountEntry* entry) {
  std::error_code ec;
  // Resolves links and dots but accepts a path whose last parts do not exist, so a file about to
  // be created can be placed too.
  std::filesystem::path real = std::filesystem::weakly_canonical(path.empty() ? "/" : path, ec);
  if (ec) return false;
  const std::string text = real.string();
  size_t best = 0;
  bool found = false;
  for (const MountEntry& row : ReadMountTable()) {
    const std::string& point = row.mountPoint;
    // The character after the prefix must be a slash: /mnt/data covers /mnt/data/x but not
    // /mnt/database. Of the points covering /mnt/data/x the longest wins: / has 1 character, /mnt
    // has 4 and /mnt/data has 9.
    const bool covers =
        point == "/" || text == point || (text.rfind(point, 0) == 0 && text.size() > point.size() && text[point.size()] == '/');
    // A later row over the same point hides the earlier one.
    if (covers && point.size() >= best) {
      best = point.size();
      if (entry != nullptr) *entry = row;
      found = true;
    }
  }
  return found;
}

std::string OpticalMountSource(const std::string& mountPoint) {
  const std::string point = StripTrailingSlash(mountPoint);
  std::string source;
  // A later row over the same point hides the earlier one.
  for (const MountEntry& row : ReadMountTable()) {
    if (row.mountPoint == point) source = row.device;
  }
  return !source.empty() && CurrentSource().describe(source).optical ? source : std::string();
}

std::string VirtualDriveCatalogue() { return RegistryStoreFolder() + "/VirtualDrives.txt"; }

namespace {
std::string g_offeredCatalogue;  // guarded by g_sourceLock
}  // namespace

std::string SampleDriveCatalogue() {
  Dl_info info{};
  // Looks up the module that holds this very function, so the samples are sought near the library
  // or program it is linked into. For a module in app/bin that means app/bin/samples, then
  // app/samples.
  if (!dladdr(reinterpret_cast<const void*>(&SampleDriveCatalogue), &info) || !info.dli_fname) return {};
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(info.dli_fname, ec).parent_path();
  for (const std::filesystem::path& candidate : {folder / "samples", folder.parent_path() / "samples"}) {
    if (std::filesystem::exists(candidate / "VirtualDrives.txt", ec)) return (candidate / "VirtualDrives.txt").string();
  }
  return {};
}

void OfferSampleDrives(const std::string& catalogue) {
  std::lock_guard lock(g_sourceLock);
  g_offeredCatalogue = catalogue;
}

std::vector<VirtualDrive> ReadVirtualDrives() {
  std::vector<VirtualDrive> drives;
  // Read through the bounded reader: a FIFO or a device put in its place must not hold up the
  // drive list, nor an endless file fill the memory.
  std::string text;
  std::string file = VirtualDriveCatalogue();
  WholeFileRead read = ReadWholeRegularFile(file, text, kMaxVirtualDriveCatalogueBytes);
  // The user's catalogue, even an empty one, rules; without one the samples are offered.
  if (read == WholeFileRead::missing) {
    std::string samples;
    {
      std::lock_guard lock(g_sourceLock);
      samples = g_offeredCatalogue;
    }
    if (samples.empty()) return drives;
    file = samples;
    read = ReadWholeRegularFile(file, text, kMaxVirtualDriveCatalogueBytes);
  }
  if (read != WholeFileRead::ok) {
    if (read != WholeFileRead::missing) {
      OutputDebugStringA(("VirtualDrives.txt is no readable regular file of at most 1 MB: no virtual drives (" +
                          file + ")\n").c_str());
    }
    return drives;
  }
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::istringstream catalogue(text);
  std::string line;
  while (std::getline(catalogue, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // The first equals sign splits the line, so a path may contain more of them but a name may
    // not: Disc = img/a=b gives the name Disc and the path img/a=b.
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals <= first) continue;
    std::string name = line.substr(first, equals - first);
    std::string path = line.substr(equals + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    // For an all-blank path the search gives npos, which erases the whole string; the emptiness
    // test below then drops the line.
    path.erase(0, path.find_first_not_of(" \t"));
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (name.empty() || path.empty()) continue;
    std::filesystem::path full = path;
    // Relative paths count from the catalogue's own folder, not from the working directory.
    if (full.is_relative()) full = folder / full;
    std::error_code ec;
    full = std::filesystem::weakly_canonical(full, ec);
    if (ec || !std::filesystem::exists(full, ec)) continue;
    std::string text = full.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // Compared after links are resolved, so two spellings of one target give one drive, under the
    // name listed first.
    if (std::any_of(drives.begin(), drives.end(), [&](const VirtualDrive& d) { return d.path == text; })) continue;
    drives.push_back(VirtualDrive{std::move(name), std::move(text)});
  }
  return drives;
}

std::vector<Drive> ListDrives() {
  const BlockDeviceSource source = CurrentSource();
  std::vector<Drive> drives;
  std::set<std::string> mountedDevices;
  for (const MountEntry& entry : ReadMountTable()) {
    if (!IsLocalMount(entry)) continue;
    if (std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.name == entry.mountPoint; })) continue;
    Drive drive;
    drive.name = entry.mountPoint;
    drive.type = DRIVE_FIXED;
    if (entry.device.rfind("/dev/", 0) == 0) {
      mountedDevices.insert(entry.device);
      const BlockDeviceInfo info = source.describe(entry.device);
      drive.type = info.optical ? DRIVE_CDROM : info.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
      drive.label = info.label;
    }
    drives.push_back(std::move(drive));
  }
  for (const std::string& node : source.opticalDrives()) {
    // A mounted disc is already listed under its mount point; the drives added here have no mount
    // to be named by, so they take their device node.
    if (mountedDevices.count(node)) continue;
    Drive drive;
    drive.name = node;
    drive.type = DRIVE_CDROM;
    drive.label = source.describe(node).label;
    drives.push_back(std::move(drive));
  }
  for (VirtualDrive& entry : ReadVirtualDrives()) {
    if (std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.name == entry.path; })) continue;
    Drive drive;
    drive.name = std::move(entry.path);
    drive.type = DRIVE_CDROM;
    drive.label = std::move(entry.name);
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::u16string VolumeFileSystemName(const std::string& fsType) {
  if (fsType == "vfat") return u"FAT32";
  if (fsType == "msdos") return u"FAT";
  // A type not named above, ext4 for instance, is reported as NTFS.
  return u"NTFS";
}

bool VolumeFreeSpace(const std::string& path, uint64_t* available, uint64_t* total, uint64_t* totalFree) {
  struct statvfs vfs{};
  if (statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return false;
  // Block counts are in f_frsize units; f_bsize stands in when that is zero. With 4096-byte units,
  // 1000 available blocks give 4096000 bytes. f_bavail leaves out blocks reserved for privileged
  // users, which f_bfree includes.
  const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  if (available != nullptr) *available = vfs.f_bavail * unit;
  if (total != nullptr) *total = vfs.f_blocks * unit;
  if (totalFree != nullptr) *totalFree = vfs.f_bfree * unit;
  return true;
}

DWORD GetLogicalDrives() {
  const std::vector<Drive> drives = ListDrives();
  DWORD mask = 0;
  // Bits follow positions in the list, not drive letters: three drives give 7. The limit of 32
  // keeps the shift within the mask, so further drives are left out.
  for (size_t i = 0; i < drives.size() && i < 32; ++i) mask |= 1u << i;
  return mask;
}

UINT GetDriveTypeW(LPCWSTR rootPath) {
  if (rootPath == nullptr || *rootPath == 0) return DRIVE_NO_ROOT_DIR;
  // Listed names carry no trailing slash, so it is dropped before comparing. The match is exact: a
  // folder inside a drive gives DRIVE_NO_ROOT_DIR.
  const std::string name = StripTrailingSlash(NativePath(rootPath));
  for (const Drive& drive : ListDrives()) {
    if (drive.name == name) return drive.type;
  }
  return DRIVE_NO_ROOT_DIR;
}
