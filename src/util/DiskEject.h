#pragma once
// TDiskEject: ejects the medium of a removable drive.

#include <stdexcept>
#include <string>

namespace util {

class EDiskEject : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDiskEject {
 public:
  char Drive() const { return m_drive; }
  void SetDrive(char letter);

  // True when the drive holds no medium (its free space cannot be read).
  bool Ejected() const;
  // true: raises EDiskEject "No disk in drive!" when there is no medium,
  // else ejects; false does nothing.
  void SetEjected(bool value);

  // Ejects; false when the drive refused (the reason is in LastError()).
  // Raises EDiskEject for a drive that is not a letter.
  bool Eject();
  const std::string& LastError() const { return m_lastError; }

 private:
  char m_drive = 'A';
  std::string m_lastError;
};

}  // namespace util
