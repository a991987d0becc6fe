#pragma once
// Giving a removable medium a new file system or a new label.
//
// Simulated media (DriveTable.h) are emptied, labelled and marked formatted
// in the drive table. Real devices go through handlers that the Qt part of
// the layer installs (UDisks2 over D-Bus, FormatUdisks.h); without them a
// real medium can be neither formatted nor labelled. Fixed and network
// drives are never formatted.

#include <functional>
#include <string>

#include "platform/DriveTable.h"

namespace platform {

struct FormatOutcome {
  bool formatted = false;
  std::string error;  // why not, for a message; empty on success
};

// True when the medium in `letter` can be formatted by this layer.
bool canFormatMedium(char letter);
// One FAT file system labelled `label`. A quick format leaves the old data
// area as it is; a full one overwrites it.
FormatOutcome formatMedium(char letter, const std::string& label, bool quick);

// Sets the label of the medium in `root` ("A:\"); false, with the last
// error set, when there is no medium or the label cannot be written.
bool setVolumeLabel(const std::string& root, const std::string& label);

struct RealMediaHandlers {
  std::function<FormatOutcome(const Drive&, const std::string& label, bool quick)> format;
  std::function<bool(const Drive&, const std::string& label)> setLabel;
};
// Installs the handlers for real devices (empty ones remove them).
void setRealMediaHandlers(RealMediaHandlers handlers);

}  // namespace platform
