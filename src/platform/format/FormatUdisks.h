#pragma once
// Formatting and labelling real devices through UDisks2 on the system bus
// ($VMK_UDISKS_BUS may name another bus, for a test service): the medium's
// file system is unmounted, made anew as FAT (Block.Format, "vfat") with
// the label, and mounted again, after which the drive table is read again.

#include <string>

#include "platform/DriveTable.h"
#include "platform/format/FormatMedium.h"

namespace platform {

FormatOutcome udisksFormat(const Drive& drive, const std::string& label, bool quick);
bool udisksSetLabel(const Drive& drive, const std::string& label);

}  // namespace platform
