#pragma once
// Host-side helpers shared inside the platform layer (not for code above it):
// the mount table, errno -> original error codes, lexical host paths and the
// space used below a folder.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DriveTable.h"

namespace platform::host {

struct Mount {
  std::string mountPoint;  // unescaped, as the kernel reports it
  std::string fsType;      // "ext4", "vfat", "fuse.sshfs", ...
  std::string source;      // "/dev/sdb1", "//server/share", "host:/export"
  unsigned major = 0;
  unsigned minor = 0;
};

// /proc/self/mountinfo in mount order (empty when unreadable); the file
// named by VMK_MOUNT_INFO instead when that is set.
std::vector<Mount> readMounts();
// The same from any text in the mountinfo format.
std::vector<Mount> parseMountInfo(std::istream& in);

// What a mount is as a drive: CdRom for iso9660/udf, Remote for nfs, nfs4,
// cifs, smb3, smbfs and fuse.sshfs, Removable below /media/ or /run/media/
// (where desktops mount media) or when the kernel marks the disk removable
// (/sys/block/<disk>/removable); nullopt for everything else.
std::optional<DriveType> classifyMount(const Mount& mount);

// The drives the mounts give, lettered from D: on in mount order, skipping
// the letters in takenMask (bit per letter). The host root is never one of
// them (it is C:). A mount point mounted again keeps its letter. Labels of
// real media come from /dev/disk/by-label.
std::vector<Drive> drivesFromMounts(const std::vector<Mount>& mounts, uint32_t takenMask);
// The mount holding hostPath (longest mount point that is a prefix).
bool mountFor(const std::string& hostPath, Mount& out);

// The original system's error code for an errno value.
uint32_t errorFromErrno(int error);

// Absolute host path with "." and ".." folded and duplicate '/' removed;
// relative paths are taken from the current folder. Purely lexical. Keeps no
// trailing '/' except for "/".
std::string normalize(std::string_view path);

// True when `path` is `root` or lies below it (component-wise).
bool isUnder(const std::string& path, const std::string& root);

// Sum of the sizes of the regular files below folder (recursive, symbolic
// links not followed).
int64_t bytesUsed(const std::string& folder);

// Copies a regular file's bytes, permissions and times to a new file `to`
// (which must not exist). 0 on success, else an errno value; a partial
// copy is removed.
int copyRegularFile(const std::string& from, const std::string& to);

// Current folder of the process, "" when it cannot be read.
std::string currentFolder();

}  // namespace platform::host
