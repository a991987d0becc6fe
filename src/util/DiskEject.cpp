/*
 * Ejects a drive's medium, keeping the drive letter upper-cased and the text of the last eject
 * error.
 */
#include "util/DiskEject.h"

#include "platform/qt/MediaEject.h"
#include "platform/Volume.h"

namespace util {

void TDiskEject::SetDrive(char letter) {
  // Upper-casing lets Eject's A to Z check accept lower-case letters; other characters are stored
  // unchanged.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  m_drive = letter;
}

bool TDiskEject::Ejected() const {
  return !platform::diskFreeSpace(std::string(1, m_drive) + ":\\").has_value();
}

void TDiskEject::SetEjected(bool value) {
  if (!value) return;
  if (Ejected()) throw EDiskEject("No disk in drive!");
  Eject();
}

bool TDiskEject::Eject() {
  if (m_drive < 'A' || m_drive > 'Z') throw EDiskEject("Not a valid drive letter!");
  const platform::EjectResult result = platform::ejectMedium(m_drive);
  // The error text is replaced on every attempt, whether or not the medium was ejected.
  m_lastError = result.error;
  return result.ejected;
}

}  // namespace util
