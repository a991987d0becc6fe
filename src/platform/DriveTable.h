#pragma once
// The drive table: which host folder each drive letter stands for.
//
// C: is the host root "/" (fixed). Mounted removable media get the next free
// letters from D: on, network file systems (nfs, cifs/smb, sshfs) likewise
// with the remote type. A drive map file adds or overrides letters. Tests and
// demonstrations use simulated removable drives: a letter whose current
// medium is a host folder with a label and a capacity; "no medium" is a
// missing folder, changing disks is swapping the folder.
//
// The map file is read from $VMK_DRIVE_MAP, else
// $XDG_CONFIG_HOME/vmk_atlas/drives.map (~/.config/... when unset). One
// letter a line, '#' starts a comment:
//     E: /srv/media/stick  removable  LABEL=BACKUP  CAPACITY=1457664
//     F: /mnt/share        remote
// Fields after the folder are optional; the type is one of removable,
// fixed, remote, cdrom, ramdisk; a removable entry is simulated (free space
// is capacity minus the bytes in the folder) when CAPACITY is given.
// Details: words are case-insensitive; double quotes group a folder or a
// label with blanks (LABEL="MY DISK"); "~/" is the home folder and a
// relative folder is taken from the map file's folder; CAPACITY takes an
// optional K, M or G suffix (powers of 1024); any entry with a CAPACITY is
// simulated, whatever its type; the word UNFORMATTED marks a simulated
// medium as unformatted; the type defaults to fixed; unknown words are
// ignored, and so are lines that do not start with a letter and a colon.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Drive types with the values the original system reports.
enum class DriveType : unsigned {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

struct Drive {
  char letter = 'C';            // upper case
  std::string hostRoot;         // host folder, no trailing '/' except for "/"
  DriveType type = DriveType::Fixed;
  std::string label;            // volume label (real media: from the system)
  int64_t capacity = -1;        // bytes; -1 = ask the file system
  bool simulated = false;       // a folder plays the part of the medium
  bool unformatted = false;     // simulated medium without a file system
  std::string device;           // block device of a real medium, if known
};

class DriveTable {
 public:
  // The process-wide table, filled on first use from the mounts and the map
  // file.
  static DriveTable& instance();

  // Forget everything (also the media remembered for simulated drives) and
  // rebuild from the system's mounts and the map file.
  void reload();
  // Back to only C: on "/", with no detection and no map file (tests);
  // remembered media are forgotten too.
  void resetToRootOnly();
  // Apply a map file on top of the current table; false when unreadable.
  bool loadMapFile(const std::string& hostPath);

  std::optional<Drive> find(char letter) const;
  std::vector<Drive> drives() const;
  // Bit (letter - 'A') set for every letter in the table.
  uint32_t logicalDriveMask() const;
  // The drive whose host folder is the longest prefix of hostPath.
  std::optional<Drive> driveForHostPath(const std::string& hostPath) const;

  // Adds or replaces a letter.
  void mapDrive(const Drive& drive);
  void unmapDrive(char letter);

  // Simulated removable drives. The letter stays defined while the medium
  // changes; the label and capacity belong to the medium (its host folder),
  // so a disk taken out and put back keeps them.
  void mapSimulatedDrive(char letter, DriveType type = DriveType::Removable);
  // Puts a medium (a host folder, which is not created here: a missing
  // folder reads as "no medium") into the drive and sets its label and
  // capacity (-1: the host file system's). A letter not in the table
  // becomes a simulated removable drive first.
  void insertMedium(char letter, const std::string& hostFolder,
                    const std::string& label, int64_t capacity,
                    bool unformatted = false);
  // Puts back a medium inserted before, with its remembered label/capacity.
  void reinsertMedium(char letter, const std::string& hostFolder);
  void removeMedium(char letter);
  // Sets the label of the medium in the drive (simulated drives only).
  bool setMediumLabel(char letter, const std::string& label);
  bool setMediumUnformatted(char letter, bool unformatted);

 private:
  DriveTable();
  struct Medium {
    std::string hostFolder;
    std::string label;
    int64_t capacity = -1;
    bool unformatted = false;
  };
  void detectMounts();
  Medium* mediumFor(const std::string& hostFolder);
  // The medium of `hostFolder`, remembered from now on when it is new
  // (without a label, with the capacity of the host file system).
  Medium& knownMedium(const std::string& hostFolder);
  // Shows `medium` in the simulated drive `letter`.
  void showMedium(char letter, const Medium& medium);

  mutable std::mutex m_mutex;
  std::vector<Drive> m_drives;     // sorted by letter
  std::vector<Medium> m_media;     // every simulated medium seen
};

}  // namespace platform
