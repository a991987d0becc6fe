#pragma once
// Windows-form paths ("C:\data\a.zip") and their host counterparts.
//
// Everything above the platform layer speaks Windows-form paths. The drive
// table (DriveTable.h) decides which host folder a letter stands for; this
// module converts in both directions and resolves letter case the way the
// original file systems did: a component that does not exist as written
// matches an existing entry of its folder that differs only in case.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// True for "X:..." and for "\\server\share..." (network) paths.
bool isWindowsPath(std::string_view path);

// Host path (absolute or relative to the current folder) -> Windows form,
// choosing the drive whose host folder is the longest prefix (whole
// components: /media/ST is not a prefix of /media/STICK). "." and ".." are
// folded lexically; a trailing "/" stays as "\". "" when no drive holds
// the path (only possible when C: was unmapped).
std::string hostToWindows(std::string_view hostPath);

// Windows-form path -> host path. Components that do not exist as written are
// matched case-insensitively in their folder; the rest stays as written, so a
// name about to be created keeps the caller's spelling unless an entry that
// differs only in case exists. A path that is not in Windows form (no drive)
// is taken relative to the current folder. Empty for an unknown drive, a
// drive without a medium or an unformatted simulated medium (see
// resolveHostPath for the reason). A UNC path "\\server\share\..." is
// known when a network mount of that share (cifs, "//server/share") is in
// the table.
std::string windowsToHost(std::string_view winPath);

// windowsToHost with the reason of a failure: kErrorInvalidDrive for a
// letter (or share) that is not in the table, kErrorNotReady for a drive
// without a medium, kErrorGenFailure for an unformatted simulated medium;
// kErrorSuccess (0) otherwise. The path is "" on failure.
std::string resolveHostPath(std::string_view winPath, uint32_t& error);

// Accepts both forms: a host path is converted to Windows form first.
std::string toWindowsPath(std::string_view anyPath);

// The current folder in Windows form, with no trailing backslash (except for
// a drive root, "C:\").
std::string currentDirectory();

// Makes a Windows-form folder the process's current folder; false when it
// cannot be reached.
bool setCurrentDirectory(std::string_view winPath);

// Full Windows-form path: relative names are taken from the current folder,
// "/" becomes "\", "." and ".." components are folded (never above the
// root), the drive letter is upper case. "\x" is on the current drive;
// "E:x" is relative to the current folder when that is on E:, else to the
// root of E: (there is one current folder, not one per drive). A trailing separator
// stays. Empty stays empty.
std::string expandFileName(std::string_view path);

// The name parts split at the last "\", "/" or ":" (a "/" that slipped
// through still separates).
// "C:" for "C:\x\y.zip", "\\server\share" for UNC paths, "" otherwise.
std::string extractFileDrive(std::string_view path);
// Folder part including the trailing backslash: "C:\x\" for "C:\x\y.zip".
std::string extractFilePath(std::string_view path);
// Name part: "y.zip".
std::string extractFileName(std::string_view path);
// Extension with its dot: ".zip"; "" when there is none.
std::string extractFileExt(std::string_view path);
std::string changeFileExt(std::string_view path, std::string_view ext);

// Unicode upper / lower case of UTF-8 text.
std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
