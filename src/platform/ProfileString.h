#pragma once
// Profile strings: INI files read and written key by key, the way the
// original system's profile calls behave.
//
// Section and key names match ignoring letter case; a value is the text after
// the first '=' with surrounding blanks removed, and one pair of enclosing
// double quotes dropped. Every call reads the file afresh, so two IniFile
// objects on one file see each other's writes at once. Writing a value
// creates the file (readable and writable by its owner only) and the section
// when they are missing; a write that cannot be stored returns false and
// leaves the file as it was.

#include <string>
#include <vector>

namespace platform {

class IniFile {
 public:
  // `fileName` is in Windows form (or a host path).
  explicit IniFile(std::string fileName);

  const std::string& fileName() const { return m_fileName; }

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& defaultValue = {}) const;
  // The leading decimal (or "0x" hexadecimal) number of the value, else the
  // default.
  int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // "1"/"0" as the program stores them; any other number counts as true.
  bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // The key names of a section in file order, as written in the file.
  std::vector<std::string> readSectionKeys(const std::string& section) const;
  std::vector<std::string> readSections() const;
  bool sectionExists(const std::string& section) const;
  bool valueExists(const std::string& section, const std::string& key) const;

  bool writeString(const std::string& section, const std::string& key, const std::string& value);
  bool writeInteger(const std::string& section, const std::string& key, int value);
  bool writeBool(const std::string& section, const std::string& key, bool value);
  // Takes every right on the file from group and others (the owner keeps
  // reading and writing as before), for a file about to receive a secret.
  // True when done or when the file does not exist yet (a new file is
  // created for its owner only); false when the rights cannot be changed.
  bool restrictToOwner();
  // Removes one key; true also when there was nothing to remove.
  bool deleteKey(const std::string& section, const std::string& key);
  // Removes the section with all its keys; true also when it did not exist.
  bool eraseSection(const std::string& section);

 private:
  std::string m_fileName;
};

}  // namespace platform
