#pragma once
// What an entry says about the file it came from, beyond its bytes: its
// name in the system's code page, its kind (file, folder, link), the
// permission bits to create it with and its modification time.

#include <sys/types.h>

#include <ctime>
#include <string>

#include "zipformat/CentralDirectory.h"

namespace unziplib {

// The stored name in UTF-8: names flagged as UTF-8, or from hosts that
// store their own code page, stay; names from MS-DOS, OS/2 and early NTFS
// hosts are in the OEM code page. This is the rule of the directory reader
// of the archive component, so the specifications the component takes from
// its listing match here.
std::string entryNameOf(const zipformat::CentralEntry& entry);

// A symbolic link stored by a Unix host.
bool isSymbolicLink(const zipformat::CentralEntry& entry);

// Permission bits for a new file: the Unix bits when a Unix host stored
// them (without set-id and sticky bits), else read and write for all;
// write permission removed for read-only entries. The umask applies on top.
mode_t permissionsOf(const zipformat::CentralEntry& entry);

// The modification time: the Unix time of an extended timestamp field when
// present, else the MS-DOS date and time read as local time.
std::time_t modificationTimeOf(const zipformat::CentralEntry& entry);

}  // namespace unziplib
