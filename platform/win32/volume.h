// Volumes: the one reader of the mount table ($CORVEXA_MOUNT_TABLE when set, else
// /proc/self/mounts) and of statfs/statvfs. A drive is a volume: the root file system, the other
// local mounts (no pseudo or network file systems) and the optical drives, mounted or not. A
// drive is named by its mount point, or by its device node while nothing is mounted from it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

struct MountEntry {
  std::string device;      // "/dev/sda1", "proc", ...
  std::string mountPoint;  // octal escapes decoded
  std::string fsType;
};

// A block device as the device tree describes it.
struct BlockDeviceInfo {
  bool removable = false;
  bool optical = false;
  std::string label;  // the file system's label, empty when none
};

// What the volumes need of the device tree: a block device by node, and the optical drives'
// nodes. The default reads sysfs and udev's /dev/disk/by-label links; tests install their own.
struct BlockDeviceSource {
  std::function<BlockDeviceInfo(const std::string& devnode)> describe;
  std::function<std::vector<std::string>()> opticalDrives;
};
// Installs a source for the process until called again with an empty one.
void InstallBlockDeviceSource(BlockDeviceSource source);

// Every row of the mount table, in its order.
std::vector<MountEntry> ReadMountTable();
// Whether a row is a local file system (backed by a device of this machine, or the root).
bool IsLocalMount(const MountEntry& entry);
// The local mount points, each once, in mount-table order.
std::vector<std::string> LocalMountPoints();
// The mount holding `path` (the longest mount point above its real path); false when none.
bool FindVolume(const std::string& path, MountEntry* entry);

// The node the disc of an optical drive mounted at `mountPoint` is read from, as the mount table
// names it; empty when `mountPoint` is not where an optical drive is mounted.
std::string OpticalMountSource(const std::string& mountPoint);

// The virtual optical drives: the catalogue "VirtualDrives.txt" in the configuration folder
// (RegistryStoreFolder), one "name=path" a line, the path a DVD or data ISO image, a .cue sheet
// of a Video CD image or a disc's folder (relative paths from the catalogue's folder); blank
// lines and '#' comments are skipped, and so are entries whose path does not exist. A catalogue
// that is no regular file (a FIFO is never opened) or is over 1 MB gives no drives. Without a
// catalogue there, the one the program offered (OfferSampleDrives) is read.
struct VirtualDrive {
  std::string name;
  std::string path;  // absolute
};
std::string VirtualDriveCatalogue();
// "samples/VirtualDrives.txt" beside the platform libraries' folder (the build tree's, where the
// build makes the sample discs, as it makes the virtual tuner's multiplexes) when it is there, else
// empty.
std::string SampleDriveCatalogue();
// The catalogue read while the configuration folder has none: the player offers the samples at
// its start; a process that offers none (a tool, a test) lists only the user's drives. Empty: none.
void OfferSampleDrives(const std::string& catalogue);
std::vector<VirtualDrive> ReadVirtualDrives();

struct Drive {
  std::string name;  // mount point, device node of an unmounted optical drive, or virtual drive's path
  UINT type = DRIVE_UNKNOWN;
  std::string label;
};
// The drives: local volumes in table order, then optical drives with nothing mounted, then the
// virtual drives (optical, labelled with their catalogue name).
std::vector<Drive> ListDrives();

// The file-system name of a type: "FAT32" for vfat, "FAT" for msdos, else "NTFS".
std::u16string VolumeFileSystemName(const std::string& fsType);
// Free bytes for the caller and in all; false when the path cannot be examined.
bool VolumeFreeSpace(const std::string& path, uint64_t* available, uint64_t* total, uint64_t* totalFree);

// Bit i for drive i of ListDrives (at most 32).
DWORD GetLogicalDrives();
// The type of the drive a name or root names (a trailing '/' is ignored); DRIVE_NO_ROOT_DIR
// for anything that is not a drive.
UINT GetDriveTypeW(LPCWSTR rootPath);

CORVEXA_EXPORT_END
