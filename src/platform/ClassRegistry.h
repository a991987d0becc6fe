#pragma once
// The class registry (the keys below HKEY_CLASSES_ROOT), kept per user as a
// text file in the REGEDIT4 format:
//
//   REGEDIT4
//
//   [HKEY_CLASSES_ROOT\.zip]
//   @="zip_auto_file"
//
// Key names are matched without regard to letter case and keep the spelling
// they were created with; values are compared as written. Only default
// (unnamed) string values are read and written; any other line of a key
// (named values, lines this reader does not understand) is kept as it was,
// so that rewriting the file loses nothing.
//
// Every change is written to the file at once, as a registry would: a step
// that fails leaves what the earlier steps wrote. A file whose permission
// bits allow no writing counts as read-only even for a user who could
// override them, the way a read-only file attribute would.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// $VMK_CLASS_REGISTRY when set, else $XDG_CONFIG_HOME/vmk-atlas/classes.reg
// ($HOME/.config when XDG_CONFIG_HOME is unset).
std::string classRegistryFile();

class ClassRegistry {
 public:
  explicit ClassRegistry(std::string file = classRegistryFile());

  // Reads the file. A missing file is an empty registry; false when the file
  // exists but cannot be read (the original system's code in lastError()).
  bool open();

  bool keyExists(std::string_view key) const;
  // Creates the key and its missing parents (writes the file when it added
  // any). False when the file cannot be written.
  bool createKey(std::string_view key);
  // The key's default value: nullopt when the key does not exist, "" when it
  // has no default value.
  std::optional<std::string> readDefault(std::string_view key) const;
  // Sets the default value of an existing key, or of a new one (created with
  // its parents). False when the file cannot be written.
  bool writeDefault(std::string_view key, const std::string& value);
  // Deletes the key and everything beneath it. True when it was deleted or
  // did not exist; false when the file cannot be written.
  bool deleteTree(std::string_view key);

  // The names of the key's direct sub-keys, in the order they were created.
  std::vector<std::string> subKeys(std::string_view key) const;

  const std::string& file() const { return m_file; }
  uint32_t lastError() const { return m_lastError; }

 private:
  struct Key {
    std::string path;                  // without the root, "\"-separated
    std::optional<std::string> value;  // the default value
    std::vector<std::string> otherLines;
  };

  Key* find(std::string_view key);
  const Key* find(std::string_view key) const;
  bool save();

  std::string m_file;
  std::vector<Key> m_keys;
  uint32_t m_lastError = 0;
};

}  // namespace platform
