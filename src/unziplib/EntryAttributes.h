#pragma once
// What an entry says about the file it came from, beyond its bytes: its
// name in the system's code page, its kind (file, folder, link), the
// permission bits to create it with and its modification time.

#include <sys/types.h>

#include <time.h>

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

struct Permissions {
  mode_t bits = 0666;
  // Unix bits a Unix host stored: given to the file as they are. Otherwise
  // the process's umask applies on top, as for any new file.
  bool exact = false;
};

// Permission bits for a new file: the Unix bits when a Unix host stored
// them (the set-user-id, set-group-id and sticky bits only with
// `keepSetId`), else read and write for all; write permission removed for
// read-only entries.
Permissions permissionsOf(const zipformat::CentralEntry& entry, bool keepSetId);

// The best modification time the entry holds: an NTFS time field (to the
// tenth of a microsecond), else an extended timestamp field (to the
// second, UTC), else the MS-DOS date and time (two seconds) read as local
// time.
struct timespec modificationTimeOf(const zipformat::CentralEntry& entry);

}  // namespace unziplib
