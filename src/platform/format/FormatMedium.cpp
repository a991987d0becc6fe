/*
 * Decides whether and how a drive's medium is formatted or relabelled, working from the drive
 * table's entry for the letter. Simulated drives are handled here against their host folder and
 * the table. Real devices go through handlers kept under a mutex and copied out before each call,
 * so setRealMediaHandlers can replace them while a format runs. Both canFormatMedium and
 * formatMedium refuse fixed, remote and no-root drives.
 */
#include "platform/format/FormatMedium.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/Volume.h"

namespace platform {
namespace {

std::mutex g_handlersMutex;
RealMediaHandlers g_handlers;

// A copy, so the handler runs without the lock held.
RealMediaHandlers handlers() {
  std::lock_guard lock(g_handlersMutex);
  return g_handlers;
}

bool formattable(const Drive& drive) {
  return drive.type != DriveType::Fixed && drive.type != DriveType::Remote &&
         drive.type != DriveType::NoRootDir;
}

// Takes a root such as "a:\" and gives its letter upper-cased; a root whose second character is
// not a colon gives '\0'.
char rootLetter(const std::string& root) {
  if (root.size() < 2 || root[1] != ':') return '\0';
  char c = root[0];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

void setRealMediaHandlers(RealMediaHandlers h) {
  std::lock_guard lock(g_handlersMutex);
  g_handlers = std::move(h);
}

// A simulated drive qualifies even with no medium, a case formatMedium reports; a real one needs a
// format handler and a known device.
bool canFormatMedium(char letter) {
  const auto drive = DriveTable::instance().find(letter);
  if (!drive || !formattable(*drive)) return false;
  if (drive->simulated) return true;
  return static_cast<bool>(handlers().format) && !drive->device.empty();
}

FormatOutcome formatMedium(char letter, const std::string& label, bool quick) {
  const auto drive = DriveTable::instance().find(letter);
  if (!drive) return {false, "the drive is not defined"};
  if (!formattable(*drive)) return {false, "fixed and network drives are not formatted"};
  if (!drive->simulated) {
    auto format = handlers().format;
    if (!format) return {false, "no format service for real devices"};
    return format(*drive, label, quick);
  }
  if (drive->hostRoot.empty()) return {false, "no medium in the drive"};
  // A simulated medium is its folder: a new file system is an empty folder.
  // A full format has nothing more to overwrite than a quick one.
  std::error_code ec;
  // Only the folder's contents are removed, never the folder itself. The first entry that cannot
  // be removed stops the format, and entries removed before it stay gone.
  if (!std::filesystem::is_directory(drive->hostRoot, ec)) return {false, "no medium in the drive"};
  for (const auto& entry : std::filesystem::directory_iterator(drive->hostRoot, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
    if (ec) return {false, "cannot erase " + entry.path().string() + ": " + ec.message()};
  }
  // Also catches a failure to open the folder, which leaves the loop empty.
  if (ec) return {false, ec.message()};
  // The drive is marked formatted and labelled only once the folder is empty.
  DriveTable::instance().setMediumUnformatted(letter, false);
  DriveTable::instance().setMediumLabel(letter, label);
  return {true, {}};
}

// A missing drive sets invalid drive. A simulated drive sets not ready without a folder and a
// general failure when unformatted. A real drive sets access denied when it has no handler or no
// device, or the handler fails.
bool setVolumeLabel(const std::string& root, const std::string& label) {
  const auto drive = DriveTable::instance().find(rootLetter(root));
  if (!drive) {
    setLastError(kErrorInvalidDrive);
    return false;
  }
  if (drive->simulated) {
    if (drive->hostRoot.empty()) {
      setLastError(kErrorNotReady);
      return false;
    }
    if (drive->unformatted) {
      setLastError(kErrorGenFailure);
      return false;
    }
    return DriveTable::instance().setMediumLabel(drive->letter, label);
  }
  auto setLabel = handlers().setLabel;
  if (!setLabel || drive->device.empty() || !setLabel(*drive, label)) {
    setLastError(kErrorAccessDenied);
    return false;
  }
  return true;
}

}  // namespace platform
