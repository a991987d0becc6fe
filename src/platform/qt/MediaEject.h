#pragma once
// Ejecting the medium of a drive: simulated drives lose their medium in the
// drive table; real ones are unmounted and ejected through UDisks2 on the
// system bus (powered off instead when the drive cannot eject, as USB sticks
// cannot). Fixed and network drives are never ejected.

#include <string>

namespace platform {

struct EjectResult {
  bool ejected = false;
  std::string error;  // why not, for the log; empty on success
};

EjectResult ejectMedium(char letter);

// True when UDisks2 answers on the system bus ($VMK_UDISKS_BUS may name
// another bus address, for a test service).
bool udisksAvailable();

}  // namespace platform
