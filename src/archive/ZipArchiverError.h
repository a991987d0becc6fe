#pragma once
// EZipArchiver: the archive engine's exception. It carries the catalogue id
// it was made from and whether the message is to be shown in a box.

#include <stdexcept>
#include <string>

namespace archive {

class EZipArchiver : public std::runtime_error {
 public:
  // Text from the catalogue (or the fallback naming the missing id).
  EZipArchiver(int id, bool display);
  // Catalogue text formatted with one integer / one string; shown.
  EZipArchiver(int id, int value);
  EZipArchiver(int id, const std::string& value);
  // Catalogue text followed by ": " and what the system said of the file
  // (which file, and why).
  EZipArchiver(int id, bool display, const std::string& detail);

  bool DisplayMessage() const { return m_display; }
  int MessageId() const { return m_id; }

 private:
  int m_id;
  bool m_display;
};

}  // namespace archive
